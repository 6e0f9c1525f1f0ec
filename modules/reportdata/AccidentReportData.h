#pragma once
// The data of the major-accident report: every item of one or more register
// files (optionally some workplaces) is assigned to the hazard categories
// and named substances of the ACCIDENT table, its quantity in tonnes divided
// by the lower-tier and upper-tier qualifying quantity, the shares summed
// per category group, and the establishment's level decided.
//
//   auto doc = BuildAccidentReport(R"(["sklad_praha"])", "[]", "CZ", 2, 3, window);
//   if (!doc) ... Err_no_report_data
//   CreateAccidentPreview(preview, *doc, templatePath, title);
//
// Headless; main thread (or a request thread with its own window target).

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

class TJSONData;
class TReportPreview;
class TSQLUlvekTableDB;

// The printed columns of one report row.
struct TreportLine {
  QString Prod_id, Name, Substance, StateText, Cl, Category, Ammount, Storage;
  int State = 0;
  QString AmmountTN, N;
  double Limit = 0;
};

// One classified occurrence of an item.
struct TRepItem {
  int64_t ID = 0;
  uint8_t group = 0;
  bool Qualifies = false;
  bool Named = false;
  double factor = 1;
  TreportLine Line;
  bool HasLimits = true;
  std::array<double, 2> Ratio{0, 0};
  std::array<double, 2> Limits{0, 0};
  RawUTF8 Code;
  RawUTF8 SubstanceKey;
  bool Merged = false;
  double Quantity = 0;  // tonnes
};
using TReportItems = std::vector<TRepItem>;

// The run's totals.
struct TRepOut {
  int TierIndex = 0;
  uint8_t Level = 0;
  std::array<double, 4> LowerSums{}, UpperSums{}, Totals{};
  std::array<bool, 4> Listed{};
};

// One ACCIDENT row as the look-ups return it.
struct TAccidentRow {
  int64_t ID = 0;
  RawUTF8 v1, v2, acctyp, acchcode, cls, accrisk;
  double l = 0, l2 = 0;
  RawUTF8 status, vzplanuti, hmotnost;
};
using TAccidentRows = std::vector<TAccidentRow>;

// One item row with the look-ups of the run (refilled per item).
struct TFileItemInfo {
  RawUTF8 prod_id, nazev_prod, aou, items, cls, h, substance, jn, rep_sp, adr, baleni, zpsk;
  double hustota = 0;
  int skupenstvi = 0;
  TTexts Workplaces;                             // the filter; empty: every workplace
  std::vector<RawUTF8> ClassLimitedKeys;         // v1 of the rows limited to a class
  std::map<RawUTF8, QString> CategoryNames;      // ACCIDENTCODE n -> t
  std::map<RawUTF8, int> CategoryOrder;          // ACCIDENTCODE n -> o
  std::map<RawUTF8, QString> ClassNames;         // CLASS id -> name
  std::map<RawUTF8, QString> StorageNames;       // ZPSK id -> t
  std::map<int, QString> StateNames;             // STATE sid -> t
  QString CasText, MixtureText;                  // "reportacctext" t and t2
  int AmountDecimals = 0, SumDecimals = 0;
  QStringList PackageCounts;                     // of the current item
};

// Where the classification reads the ACCIDENT and ECCS tables; the
// program's reads the local tables, tests may hand their own.
struct TAccidentLookups {
  // ACCIDENT rows whose v1 is one of the codes, of that acctyp and accrisk, in table order.
  std::function<TAccidentRows(const TTexts& codes, int acctyp, int accrisk)> Accident;
  // The (CAS, index number) of each catalogue row among the ids that exists.
  std::function<std::vector<std::pair<RawUTF8, RawUTF8>>(const std::vector<int64_t>& ids)> Catalogue;
  // The item's UN number from its ADR code; empty without one.
  std::function<RawUTF8(const RawUTF8& adr)> UNNumber;
};
// The look-ups over the local tables (statements prepared once per text).
TAccidentLookups LocalAccidentLookups(const RawUTF8& language);

// The report flags of rep_sp (1 -> 1, 2 -> 2, 3 -> 4, 4 -> 8, 5 -> 16).
int AccidentReportFlags(const RawUTF8& repSp);
// The item's H codes with combined codes split ("H300/310" -> H300, H310).
TTexts ExpandHazardCodes(const RawUTF8& h);
// The chosen named row (index into rows; 0 by default).
size_t SelectNamedAccidentRow(const TAccidentRows& rows, int flags, const RawUTF8& unNumber);
// The chosen category row; none when no candidate is preferred.
std::optional<size_t> SelectCategoryAccidentRow(const TAccidentRows& rows, const TTexts& itemClasses,
                                                const TTexts& itemCodes, int flags,
                                                const std::map<RawUTF8, int>& codeOrder);
// Classifies one item, appending its occurrences; false when the item is
// rejected (rejectedKey: the first row's v1).
bool ClassifyAccidentItem(TFileItemInfo& info, const TAccidentLookups& lookups, TReportItems& items,
                          RawUTF8& rejectedKey);

// The report document over item rows (with the fields of the item row) per
// register file; nullopt when nothing qualifies or an item is rejected
// (rejected: the message text "file: prod_id, name\r\nkey").
struct TAccidentFileRows {
  RawUTF8 FileName;
  QString ShownName;
  const TSQLUlvekTableDB* Rows = nullptr;
};
std::optional<nlohmann::ordered_json> AccidentReportDocument(const std::vector<TAccidentFileRows>& files,
                                                             TFileItemInfo& info, const TAccidentLookups& lookups,
                                                             const TMessageTargetPtr& window, QString* rejected,
                                                             TRepOut* out = nullptr);
// The fields of an item row that the report reads.
const TTexts& AccidentItemFields();
// The look-up tables of a run in the language (names, orders, class-limited keys).
void PrepareAccidentInfo(TFileItemInfo& info, const RawUTF8& language);

// The report of register files (JSON array text of server table names);
// none when nothing qualifies or an item was rejected (then
// Err_invalid_h_class has been shown).
std::unique_ptr<TJSONData> BuildAccidentReport(const RawUTF8& files, const RawUTF8& workplaces,
                                               const RawUTF8& language, int amountDecimals, int sumDecimals,
                                               const TMessageTargetPtr& window);
// Fills "reportacc.xlsx" from the document.
void CreateAccidentPreview(TReportPreview& preview, const TJSONData& document, const QString& templateFile,
                           const QString& title);

}  // namespace ulvek
