#pragma once
// The water-hazard report (each workplace's amounts per water-hazard
// category, by mass, volume or converted) and the environmental report
// (tonnes by sets of hazard statements, amounts by sets of water-hazard
// categories) of one register file, optionally some workplaces.
//
//   auto table = BuildLZVReport("sklad_praha", "CZ", 0, "[]", window);   // rows, then "keylist"
//   auto eco = BuildEcoReport("sklad_praha", "[]", "CZ", window);        // none: nothing counted
//
// Headless; main thread.

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "platform/Messages.h"

namespace ulvek {

class TJSONData;
class TReportPreview;
class TSQLUlvekTableDB;

namespace lzv {

// One category at a workplace: the kilogram and the litre column.
struct TLZVRecord {
  int64_t ID = 0;
  RawUTF8 name;
  TTexts usednames;
  std::array<double, 2> value{0, 0};
};
using TLZVRecords = std::vector<TLZVRecord>;

// One workplace of the water-hazard report (not an item's workplace entry).
struct TAouRecord {
  int64_t ID = 0;
  RawUTF8 aou;
  TLZVRecords lzv;
};
using TAouRecords = std::vector<TAouRecord>;

}  // namespace lzv

// The page of a report over one template sheet (every sheet): the title,
// subtitle and logo in the header, the page texts in the footer.
void ComposeRegulatoryPage(TReportPreview& preview, bool everySheet);
// The closing steps, also after a failed run: progress finished, the
// placeholder sheet deleted, the logo in the header of every sheet.
void FinishRegulatoryPreview(TReportPreview& preview);

// A register file's workplaces (id, name) in list order.
using TWorkplaceNames = std::vector<std::pair<int64_t, RawUTF8>>;
// The workplaces of a register file: its open list, else the central
// server's "<file>_aoulist".
TWorkplaceNames RegisterFileWorkplaces(const RawUTF8& fileName);

// The result table (ID, aou, data) over item rows ("aou", "lzv", "jn",
// "hustota"); categoryNames: LZV row id -> "no".
std::unique_ptr<TSQLUlvekTableDB> LZVReportRows(const TSQLUlvekTableDB& items, const TWorkplaceNames& workplaces,
                                                const std::vector<std::pair<int64_t, RawUTF8>>& categoryNames,
                                                int mode, const RawUTF8& workplaceFilter);
// The LZV rows' "no" by id in the language.
std::vector<std::pair<int64_t, RawUTF8>> LZVCategoryNames(const RawUTF8& language);
std::unique_ptr<TSQLUlvekTableDB> BuildLZVReport(const RawUTF8& fileName, const RawUTF8& language, int mode,
                                                 const RawUTF8& workplaces, const TMessageTargetPtr& window);
void PrepareLZVPreview(TReportPreview& preview, const RawUTF8& fileName, const RawUTF8& language);
void CreateLZVPreview(TReportPreview& preview, const TSQLUlvekTableDB& table, const QString& templateFile, int mode);

// The environmental totals.
struct TEcoRecord {
  double eco14_5A = 0, eco14_5B = 0, eco14_5C = 0, eco14_5D = 0, eco14_5E = 0;
  double eco9_6A = 0, eco9_6B = 0, eco9_6C = 0;
  QString eco14_5AT, eco14_5BT, eco14_5CT, eco14_5DT, eco14_5ET, eco9_6AT, eco9_6BT, eco9_6CT;
};
// The totals over item rows ("nazev_prod", "h", "lzv", "aou", "jn",
// "hustota"); nullopt when every total and text stayed empty.
std::optional<TEcoRecord> EcoReportTotals(const TSQLUlvekTableDB& items, const RawUTF8& workplaceFilter);
// The same totals over item documents that rows hands to its reader one by
// one (ForEachRegisterFileItem, ForEachItemDocument); read tells whether
// rows gave any document.
std::optional<TEcoRecord> EcoReportTotalsOf(const std::function<bool(const TItemDocumentReader&)>& rows,
                                            const RawUTF8& workplaceFilter, bool* read = nullptr);
nlohmann::ordered_json EcoRecordToJSON(const TEcoRecord& record);
std::unique_ptr<TJSONData> BuildEcoReport(const RawUTF8& fileName, const RawUTF8& workplaces,
                                          const RawUTF8& language, const TMessageTargetPtr& window);
void PrepareEcoPreview(TReportPreview& preview, const RawUTF8& fileName, const RawUTF8& language);
void CreateECOPreview(TReportPreview& preview, const TJSONData& document, const QString& templateFile);

}  // namespace ulvek
