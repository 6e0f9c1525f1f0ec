#pragma once
// The exposure-scenario report: one sheet per product of a register file,
// filled from the template "expscenar.xlsx" with the product's record, its
// composition, workplaces, hazard classes and exposure limits, followed by
// the template's further sheets.

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TReportPreview;
class TSQLUlvekTableDB;

inline constexpr const char* kExpScenarioTemplate = "expscenar.xlsx";
inline constexpr const char* kExpScenarioTitleKey = "btn_expscenar";

// The computed values of one product.
struct TExpScenarioComputed {
  QString Composition;  // "slvalue"
  QString Workplaces;   // "aouvalue"
  QString Classes;      // "classvalue"
  QString Pel, Npk, Oel, Stel;
};

// One product as the sheet takes it: its name and the report values in the
// order they are set.
struct TExpScenarioProduct {
  QString Name;
  nlohmann::ordered_json Record;
  std::vector<std::pair<QString, QString>> Values;
};

// The report values: every key of the record first, then the computed ones,
// so that a record key of the same name never replaces a computed value.
std::vector<std::pair<QString, QString>> ExpScenarioValues(const nlohmann::ordered_json& record,
                                                           const TExpScenarioComputed& computed);

// Reads one product of an item list (its record, composition, workplaces,
// classes and limits in the language); an empty record when the row is gone.
TExpScenarioProduct ReadExpScenarioProduct(LoadData listTable, int64_t id, const RawUTF8& language);

// Reads the products of one report in order: their rows a batch at a time,
// and each component, exposure limit, workplace and classification only once
// for the whole report. Gives what ReadExpScenarioProduct gives, product by
// product.
class TExpScenarioReader {
 public:
  TExpScenarioReader(LoadData listTable, std::vector<int64_t> ids, const RawUTF8& language);
  ~TExpScenarioReader();
  TExpScenarioReader(const TExpScenarioReader&) = delete;
  TExpScenarioReader& operator=(const TExpScenarioReader&) = delete;

  int Count() const;
  TExpScenarioProduct Product(int index);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// Fills the preview with count sheets, the i-th from productAt(i), from the
// template at templatePath. Nothing but the error workbook without a template.
void FillExpScenario(TReportPreview& p, int count, const std::function<TExpScenarioProduct(int)>& productAt,
                     const QString& templatePath);

// The report kind: the products are the rows of a result whose first column
// holds their ids in the item list listTable.
void CreateExpScenario(TReportPreview& p, const TSQLUlvekTableDB& products, LoadData listTable,
                       const QString& templatePath);

}  // namespace ulvek
