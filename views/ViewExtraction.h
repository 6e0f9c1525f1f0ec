#pragma once
// The rows a grid shows, as the texts the user sees, turned into a report
// table, with total rows of the summed amount columns.

#include <functional>
#include <memory>
#include <vector>

#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/text/TextContext.h"
#include "platform/Seams.h"

namespace ulvek {

// Tables[0]: the visible rows and columns; Tables[1]: the total rows. The
// texts are in the context's language (empty: the language the tables were
// loaded in), the totals in its formats.
void BuildViewReportTable(TGridTree& tree, const TTextContext& text, LoadData list, bool fill,
                          const std::vector<int64_t>& ids, const RawUTF8& options,
                          std::vector<std::unique_ptr<TSQLUlvekTableDB>>& tables);

// --- what the extraction reads of its surroundings ----------------------------------

// Test seam: the report switches of the application settings (pictograms and
// transport labels as images). The default object reads the data module's
// settings; the program connects nothing, tests connect fixed switches.
class IReportSymbolSwitches {
 public:
  static constexpr const char* kSeamName = "ReportSymbolSwitches";
  class TNull;
  virtual ~IReportSymbolSwitches() = default;
  virtual bool GHSSymbol() = 0;
  virtual bool ADRSymbol() = 0;
};
class IReportSymbolSwitches::TNull final : public IReportSymbolSwitches {
 public:
  bool GHSSymbol() override;  // the data module's settings
  bool ADRSymbol() override;
};

// Fills the picker list (TEMP2, else TEMP) again in a language for the picker
// name the table views keep. The null object leaves the rows as they are.
class IPickerLists {
 public:
  static constexpr const char* kSeamName = "PickerLists";
  class TNull;
  virtual ~IPickerLists() = default;
  virtual void FillPickerList(const RawUTF8& language) = 0;
};
class IPickerLists::TNull final : public IPickerLists {
 public:
  void FillPickerList(const RawUTF8& language) override;
};

// --- sums ----------------------------------------------------------------------------

// The summation options of the report dialog.
struct TSumaOptions {
  int32_t RoundIndex = 0;  // 0 by unit, 1 all in kilograms, 2 all in litres
  int32_t Round = 2;       // decimals of the totals
  bool SumAouSolo = false;
  TTexts AouSolo;  // workplace ids
};
// An empty text gives the defaults; a member missing from a document is 0,
// false or empty.
TSumaOptions SumaOptionsFromJson(const RawUTF8& text);

struct TSumaRow {
  double Kg = 0;
  double Litres = 0;
  bool Summed = false;
};
using TSumaRows = std::vector<TSumaRow>;

struct TSumarizationRecord {
  RawUTF8 Caption;  // the translated word for the total
  bool HasKg = false;
  bool HasLitres = false;
  TSumaRows Rows;  // one per view column
};

bool InitSumarization(TSumarizationRecord& record, const TColViewItems& columns);
// Adds one cell's amount to its column's total by the key's kind and the mode
// (0 by unit, 1 kilograms, 2 litres).
void AddCellToSumarization(TSumarizationRecord& record, const RawUTF8& value, const RawUTF8& unit,
                           const RawUTF8& density, const RawUTF8& key, int column, int mode, LoadData list,
                           int64_t rowId, const TTexts& workplaceIds);
// One value per column: the total (FormatFixed in the context's formats) or
// a blank; the label "<total> (Kg):" or "(l):", in the context's language, in
// the first column without a total.
std::vector<RawUTF8> SumarizationRowValues(TSumarizationRecord& record, bool kilograms, int decimals,
                                           const TTextContext& text);
bool HasSumarization(const TSumarizationRecord& record);

// The workplace amounts of a cell limited to the workplaces given.
RawUTF8 FilterAouAmounts(const RawUTF8& value, const RawUTF8& key, const TTexts& workplaces);
bool RowPassesIdFilter(const std::vector<int64_t>& ids, int64_t id);

}  // namespace ulvek
