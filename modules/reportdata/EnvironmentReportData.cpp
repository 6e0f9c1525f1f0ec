/*
 * Computes the data for two reports over one register file and fills their spreadsheet templates
 * with it. For each report a Build function reads the items and returns plain data, a Prepare
 * function sets the title and output name, and a Create function loads the template, hands over
 * the data and runs the report. Prepare has to come before Create, since sheet names and page
 * header are taken from the title. The water-hazard table carries its column keys in a closing
 * "keylist" row; the environmental data is one JSON object whose members become report values. The
 * environmental sums go through one accumulator, whether the items come as a table or as single
 * documents.
 */
#include "modules/reportdata/EnvironmentReportData.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "data/base/ThreadMessages.h"
#include "data/files/FileUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonScan.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "modules/transport/CMRReports.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "reports/page/PageUtils.h"
#include "reports/template/DataTable.h"
#include "reports/workbook/FormulaEvaluator.h"
#include "server/ItemAmounts.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

constexpr int kEnvMassUnits = 5;  // unit indexes 0..4 are masses
// With fewer keys than this the sheets are set upright: 9 keys give portrait, 10 leave the
// orientation alone.
constexpr int kEnvPortraitKeys = 10;
constexpr double kEnvHeaderRoom = 1.3;  // inches above the first row

// Digits with at most one inner point, such as 12.5, are converted directly; whatever else, such
// as 5-10 or an empty text, goes to RangeTextToFloat.
double EnvUpperNumber(std::string_view text) {
  // the usual amount, a plain decimal number, without the range reading
  if (!text.empty() && text.size() < 32 &&
      std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
      std::count(text.begin(), text.end(), '.') <= 1 && text.front() != '.' && text.back() != '.') {
    // from_chars ignores the locale, so the point is the decimal mark on every machine. A value it
    // can't represent falls through to the range reading.
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) return value;
  }
  // En and em dashes become plain hyphens, so that a range typed with either reaches the parser in
  // one form.
  QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  t.replace(QChar(0x2013), QLatin1Char('-')).replace(QChar(0x2014), QLatin1Char('-'));
  return RangeTextToFloat(t.trimmed(), true, 0);
}

// The members of a JSON list (or one value) as texts.
TTexts EnvListTexts(std::string_view text) {
  // a flat list of codes or ids (the usual form) is read in one pass; anything
  // else (escapes, nesting, a single value) by the parser
  if (!text.empty() && text.front() == '[' && text.find_first_of("\\{") == std::string_view::npos) {
    // The scan gives up at the first character it doesn't know, such as an inner bracket or the t
    // of true. What it collected is then dropped and the parser starts afresh. ["H300", 14] yields
    // H300 and 14.
    TTexts items;
    const size_t n = text.size();
    bool flat = true;
    for (size_t i = 1; i < n && flat;) {
      const char c = text[i];
      if (c == '"') {
        const size_t end = text.find('"', i + 1);
        if (end == std::string_view::npos) flat = false;
        else items.push_back(TrimUTF8(text.substr(i + 1, end - i - 1)));
        // Without a closing quote end is npos and i wraps to 0, but flat is already false and ends
        // the loop.
        i = end + 1;
      } else if ((c >= '0' && c <= '9') || c == '-') {
        size_t end = i;
        while (end < n && text[end] != ',' && text[end] != ']' && text[end] != ' ') ++end;
        // The number keeps its written form, because codes and ids are compared as texts later.
        items.emplace_back(text.substr(i, end - i));
        i = end;
      } else if (c == ']') {
        break;
      } else if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i;
      } else {
        flat = false;
      }
    }
    if (flat) return items;
  }
  // Only texts and numbers are taken from the parsed value; nested lists, objects, booleans and
  // nulls are passed over.
  TTexts out;
  const json parsed = ParseJSONOrNull(RawUTF8(text));
  auto one = [&out](const json& v) {
    if (v.is_string()) out.push_back(TrimUTF8(v.get<std::string>()));
    else if (v.is_number_integer()) out.push_back(std::to_string(v.get<int64_t>()));
    else if (v.is_number()) out.push_back(FloatToEnglishText(v.get<double>()));
  };
  if (parsed.is_array()) {
    for (const json& v : parsed) one(v);
  } else if (!parsed.is_null()) {
    one(parsed);
  }
  return out;
}

// An empty filter lets every workplace through. Otherwise the trimmed id has to equal an entry as
// text, so 07 and 7 would differ.
bool EnvWorkplaceChosen(const TTexts& filter, const RawUTF8& id) {
  return filter.empty() || std::find(filter.begin(), filter.end(), TrimUTF8(id)) != filter.end();
}

// Title, subtitle and output name of a report over one register file.
void EnvPreparePreview(TReportPreview& p, const RawUTF8& fileName, const RawUTF8& language, const char* titleKey) {
  p.Title = ReportTranslation(titleKey, "t", language);
  const QString shown = RegisterFileShownName(fileName);
  p.Subtitle = ReportTranslation("btn_file", "t", language) + QStringLiteral(": ") + shown;
  p.OutputFileName = SafeFileName(p.Title + QLatin1Char(' ') + shown);
}

// Callers check p.Report first, as it is dereferenced here. The functions get the preview's
// language instead of the desktop's.
void EnvRegister(TReportPreview& p, std::initializer_list<const char*> names) {
  TTextContext text = DesktopTextContext();
  text.Language = p.Language;
  for (const char* f : names) RegisterReportFunction(*p.Report, QString::fromLatin1(f), text);
}

}  // namespace

// Changes the template workbook, so it has to run before RunReport. The header and footer calls
// get just the workbook, which is why the loop moves ActiveSheet along and puts it back at the
// end. With everySheet it goes from the active sheet to the last one. A top margin already larger
// than the header room is kept.
void ComposeRegulatoryPage(TReportPreview& p, bool everySheet) {
  TWorkbook& tw = *p.TemplateWorkbook;
  const int first = tw.ActiveSheet;
  const int last = everySheet ? tw.SheetCount() - 1 : first;
  for (int s = first; s <= last; ++s) {
    tw.ActiveSheet = s;
    SetReportHeader(tw, p.Title, p.Subtitle, false, p.LogoFile, p.LogoLayout);
    SetReportFooter(tw, 1, p.PageText, true, false, 0, false, 0, p.Margins, p.OfText, ReportFooterTexts(p.AllData()));
    // the title and the subtitle take two header lines: the page starts below them
    if (TWorksheet* ws = tw.Active()) ws->PageSetup.TopMargin = std::max(ws->PageSetup.TopMargin, kEnvHeaderRoom);
  }
  tw.ActiveSheet = first;
}

// Works after any outcome: without a result workbook only the progress and DeleteEmptySheet steps
// are done.
void FinishRegulatoryPreview(TReportPreview& p) {
  p.ReportProgress({}, pkFinished, 100, 100);
  p.DeleteEmptySheet();
  if (p.Workbook) {
    // Taken after the placeholder sheet is deleted, because the loop below overwrites ActiveSheet.
    const int active = p.Workbook->ActiveSheet;
    for (int i = 0; i < p.Workbook->SheetCount(); ++i) {
      p.Workbook->ActiveSheet = i;
      SetHeaderLogo(*p.Workbook, p.LogoFile, false, p.LogoLayout);
    }
    // Deleting a sheet can leave the index past the end, and a RunReport result of 0 makes it -1;
    // both are pulled back into range.
    p.Workbook->ActiveSheet = std::clamp(active, 0, std::max(0, p.Workbook->SheetCount() - 1));
  }
}

// An empty list stands for every kind of failure: no store or state, no right to read the file, no
// list found, or an exception while reading.
TWorkplaceNames RegisterFileWorkplaces(const RawUTF8& fileName) {
  TWorkplaceNames names;
  TAllData* all = GetAllData();
  const tState* state = GetState();
  if (!all || !state || !MayReadRegisterFile(fileName)) return names;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    // An open file decides the source: if its paired list can't be had, the server is not asked
    // and the result stays empty.
    if (const auto open = all->GetShared(fileName)) {
      if (const auto list = all->GetShared(open->PairedAouList())) rows = list->Select({}, "", 0, {"aou"}, {});
    } else if (all->RequestIntoTable) {
      const json data = {{"t", fileName + "_aoulist"}, {"s", state->GetCustomerId()}, {"where", ""}};
      if (all->RequestIntoTable(ldLngTemp, "requestdata", data, state->GetLanguage()))
        if (const auto scratch = all->GetShared(ldLngTemp)) {
          // The answer was written to a scratch table, so the rows are selected before it is
          // emptied again.
          rows = scratch->Select({}, "", 0, {"aou"}, {});
          scratch->DeleteAll();
        }
    }
  } catch (const std::exception&) {
    // After an exception the list counts as absent.
    rows.reset();
  }
  // Result rows are numbered from 1, hence the inclusive upper bound.
  for (int r = 1; rows && r <= rows->RowCount(); ++r) names.emplace_back(rows->GetID(r), RawUTF8(rows->GetU(r, "aou")));
  return names;
}

std::vector<std::pair<int64_t, RawUTF8>> LZVCategoryNames(const RawUTF8& language) {
  std::vector<std::pair<int64_t, RawUTF8>> names;
  TAllData* all = GetAllData();
  const auto ds = all ? all->GetShared(ldLZV) : nullptr;
  const tState* state = GetState();
  // An empty language falls back to that of the state; if there is no state it stays empty and the
  // query takes all languages.
  const RawUTF8 lang = language.empty() && state ? state->GetLanguage() : language;
  if (!ds) return names;
  try {
    // The statement below goes straight to the database, so the table has to exist first.
    ds->EnsureTable();
    // The numbered parameter ?1 is used twice but bound once. For CZ the query gives the rows
    // marked CZ and those marked A.
    TSqlStatement s(ds->DB(), "select id, JsonGet(data,'no') from " + ds->TableName +
                                  " where (?1='' or lang=?1 or lang='A') order by id");
    s.Bind(1, TSqlValue(std::string(lang)));
    while (s.Step()) names.emplace_back(s.ColumnInt64(0), RawUTF8(s.ColumnText(1)));
  } catch (const std::exception&) {
    // Names read before the exception are dropped, so callers get the full list or none.
    names.clear();
  }
  return names;
}

// Works in two passes. The first sums amounts by workplace and category into records, with column
// 0 for _kg and column 1 for _l. The second writes one row per workplace, with data such as
// {"3a_kg":8.0}, and then the keylist row. Mode 1 converts volumes to mass and mode 2 masses to
// volume; other modes keep both columns apart.
std::unique_ptr<TSQLUlvekTableDB> LZVReportRows(const TSQLUlvekTableDB& items, const TWorkplaceNames& workplaces,
                                                const std::vector<std::pair<int64_t, RawUTF8>>& categoryNames,
                                                int mode, const RawUTF8& workplaceFilter) {
  lzv::TAouRecords records;
  const int cAou = items.FieldIndex("aou"), cLzv = items.FieldIndex("lzv"), cUnit = items.FieldIndex("jn"),
            cDensity = items.FieldIndex("hustota");
  // A column the table lacks reads as empty text, so the loop needs no checks of its own.
  auto cell = [&items](int r, int c) { return c >= 0 ? RawUTF8(items.GetU(r, c)) : RawUTF8(); };
  auto workplaceName = [&workplaces](int64_t id) {
    for (const auto& [wid, name] : workplaces)
      if (wid == id) return name;
    return RawUTF8();
  };
  // Drops blanks and lowers the case, so "3 A" becomes 3a and its keys 3a_kg and 3a_l. An id not
  // in the list gives an empty name, which keeps the category out of the result.
  auto categoryName = [&categoryNames](int64_t id) {
    for (const auto& [cid, no] : categoryNames)
      if (cid == id) {
        RawUTF8 name;
        for (char ch : no)
          if (ch != ' ') name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return name;
      }
    return RawUTF8();
  };
  if (!workplaces.empty()) {
    for (int r = 1; r <= items.RowCount(); ++r) {
      // Each entry of the list holds the workplace id at index 0 and the amount at index 2. An
      // item whose first entry has fewer than two fields is skipped whole.
      const auto rows = ParseJSONArrayOfArrays(cell(r, cAou));
      if (rows.empty() || rows.front().size() < 2) continue;
      std::vector<int64_t> ids;
      // Texts that are no positive number are ignored; an item left without any category adds
      // nothing.
      for (const RawUTF8& t : EnvListTexts(cell(r, cLzv)))
        if (const int64_t id = TextToInt64Def(t, 0); id > 0) ids.push_back(id);
      if (ids.empty()) continue;
      const RawUTF8 unit = cell(r, cUnit);
      // A unit with a negative index, like one beyond the masses, counts as not mass.
      const bool mass = [&] {
        const int index = UnitIndex(unit);
        return index >= 0 && index < kEnvMassUnits;
      }();
      double density = EnvUpperNumber(cell(r, cDensity));
      // A density of 0 becomes 1: conversion then leaves the figure as it is, and mode 2 never
      // divides by zero.
      if (density == 0) density = 1;
      for (const auto& row : rows) {
        if (row.size() < 3) continue;
        const int64_t wid = TextToInt64Def(row[0], 0);
        const RawUTF8 name = workplaceName(wid);
        double amount = EnvUpperNumber(row[2]);
        if (amount == 0 || name.empty()) continue;
        int column = mass ? 0 : 1;
        // With density 0.8, a volume of 10 becomes 8 in column 0 under mode 1, and a mass of 10
        // becomes 12.5 in column 1 under mode 2.
        if (mode == 1 && !mass) {
          amount *= density;
          column = 0;
        } else if (mode == 2 && mass) {
          amount /= density;
          column = 1;
        } else if (mode == 1 || mode == 2) {
          // The amount is already of the wanted kind here, so only the column is settled.
          column = mode == 1 ? 0 : 1;
        }
        // Records are found by name, not id: two ids sharing a name go into one record, which
        // holds the id met first.
        auto place = std::find_if(records.begin(), records.end(), [&](const lzv::TAouRecord& a) { return a.aou == name; });
        if (place == records.end()) {
          records.push_back({wid, name, {}});
          // push_back may move the vector's storage, so the iterator has to be taken anew; the
          // same holds for rec below.
          place = records.end() - 1;
        }
        for (int64_t id : ids) {
          auto rec = std::find_if(place->lzv.begin(), place->lzv.end(), [id](const lzv::TLZVRecord& l) { return l.ID == id; });
          if (rec == place->lzv.end()) {
            place->lzv.push_back({id, categoryName(id), {}, {0, 0}});
            rec = place->lzv.end() - 1;
          }
          // The full amount goes to each category of the item. With 10 in categories 3 and 5, both
          // rise by 10, so categories must not be added up to a stock total.
          rec->value[column] += amount;
        }
      }
    }
  }
  // The filter is applied after summing and compares ids as texts; an empty one keeps all
  // workplaces.
  const TTexts filter = PickedDataValues(workplaceFilter);
  if (!filter.empty())
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const lzv::TAouRecord& a) {
                                   return std::find(filter.begin(), filter.end(), std::to_string(a.ID)) == filter.end();
                                 }),
                  records.end());
  // A flat list, three cells per row in the order ID, aou, data that ReportRowsResult is given at
  // the end.
  std::vector<std::optional<std::string>> cells;
  if (!records.empty()) {
    // Serves as an ordered set: the keys keep the order in which they were first met, and the
    // value 1 carries no meaning.
    json keylist = json::object();
    int id = 0;
    for (lzv::TAouRecord& a : records) {
      json data = json::object();
      TTexts used;
      for (const lzv::TLZVRecord& l : a.lzv) {
        if (l.name.empty()) continue;
        for (int c = 0; c < 2; ++c) {
          // Written as a negated comparison so that NaN is left out along with zero and negative
          // sums.
          if (!(l.value[c] > 0)) continue;
          const RawUTF8 key = l.name + (c == 0 ? "_kg" : "_l");
          data[key] = l.value[c];
          if (std::find(used.begin(), used.end(), key) == used.end()) used.push_back(key);
          if (!keylist.contains(key)) keylist[key] = 1;
        }
      }
      if (!a.lzv.empty()) a.lzv.front().usednames = used;
      cells.emplace_back(std::to_string(++id));
      cells.emplace_back(a.aou);
      cells.emplace_back(data.dump());
    }
    // This row has to stay last, because CreateLZVPreview recognises it by its name and its
    // position. Its ID is the item count plus one, not the next workplace number.
    cells.emplace_back(std::to_string(items.RowCount() + 1));
    cells.emplace_back(std::string("keylist"));
    cells.emplace_back(keylist.dump());
  }
  return ReportRowsResult({"ID", "aou", "data"}, std::move(cells));
}

std::unique_ptr<TSQLUlvekTableDB> BuildLZVReport(const RawUTF8& fileName, const RawUTF8& language, int mode,
                                                 const RawUTF8& workplaces, const TMessageTargetPtr& window) {
  const auto items = RegisterFileItemRows(fileName, {"aou", "lzv", "jn", "hustota"});
  // Reading the workplaces can mean a server request, so it is done only when there are item rows.
  const TWorkplaceNames names = items && items->RowCount() > 0 ? RegisterFileWorkplaces(fileName) : TWorkplaceNames{};
  std::unique_ptr<TSQLUlvekTableDB> result;
  if (items && !names.empty()) {
    PostProgress({}, pkStarted, 1, 100, window, WM_REPORT_PROGRESS, 0);
    result = LZVReportRows(*items, names, LZVCategoryNames(language), mode, workplaces);
  } else {
    // Without items or workplaces the caller still gets a table with the same columns, just
    // without rows.
    result = ReportRowsResult({"ID", "aou", "data"}, {});
  }
  // Posted on both paths, even where no start was posted.
  PostProgress({}, pkFinished, 100, 100, window, WM_REPORT_PROGRESS, 0);
  return result;
}

void PrepareLZVPreview(TReportPreview& p, const RawUTF8& fileName, const RawUTF8& language) {
  EnvPreparePreview(p, fileName, language, "btn_replzv");
  // The result table carries no company, so it is set here from the file name; the environmental
  // report takes it from its document in CreateECOPreview.
  p.SetCompany(FileNumberByName(fileName));
}

// Expects a table laid out by LZVReportRows and a preview set up by PrepareLZVPreview. A missing
// template or failed run is not returned: it shows in the preview's error state, and the closing
// steps run all the same.
void CreateLZVPreview(TReportPreview& p, const TSQLUlvekTableDB& table, const QString& templateFile, int mode) {
  const QString reportName = QStringLiteral("CreateLZVPreview");
  p.ReportProgress({}, pkStarted, 100, 1);
  p.SetLogoLeft(0);
  p.SetLogoZoom(0.7);
  p.LoadTemplate(templateFile);
  // The second name is provisional; after a run without error it becomes the name of the resulting
  // sheet.
  p.SheetNames = QStringList{p.Title, p.Title};
  bool portrait = false;
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templateFile), reportName, true);
  } else {
    p.ReportProgress(QStringLiteral("report"), pkProgress, 100, 10);
    p.OpenTemplate();
    if (p.TemplateWorkbook && p.Report) {
      // Functions and page layout have to be in place before RunReport works from the template.
      EnvRegister(p, {"JV", "Numeric"});
      ComposeRegulatoryPage(p, false);
      p.Records.clear();
      const int cAou = table.FieldIndex("aou"), cData = table.FieldIndex("data");
      for (int r = 1; r <= table.RowCount(); ++r) {
        const QString aou = QString::fromUtf8(table.GetU(r, cAou).data(), static_cast<int>(table.GetU(r, cAou).size()));
        const QString data =
            QString::fromUtf8(table.GetU(r, cData).data(), static_cast<int>(table.GetU(r, cData).size()));
        // Both tests are needed: a workplace that happens to be called keylist is still an
        // ordinary record if it stands further up.
        if (aou == QLatin1String("keylist") && r == table.RowCount()) {
          p.Report->SetValue(QStringLiteral("keylist"), data);
          const json keys = ParseJSONOrNull(data.toStdString());
          portrait = keys.is_object() && keys.size() < kEnvPortraitKeys;
        } else {
          p.AddRecord(1, {aou, data});
          if (r % 30 == 0) p.ReportProgress({}, pkProgress, table.RowCount(), r);
        }
      }
      // Hands over the collected records, so it belongs after the last AddRecord and before
      // RunReport.
      p.HandRecords();
      p.Report->SetValue(QStringLiteral("sumindex"), mode);
      // RunReport's result counts sheets from 1, ActiveSheet from 0.
      p.Workbook->ActiveSheet = p.RunReport(reportName, nullptr) - 1;
      if (!p.HasError) {
        Recalculate(*p.Workbook);
        if (const TWorksheet* ws = p.Workbook->Active()) p.SheetNames[1] = ws->Name();
        p.SheetNames[0] = p.Title;
      }
      p.Records.clear();
    }
  }
  FinishRegulatoryPreview(p);
  // Done on the result sheets after the closing steps. Without a keylist row portrait stays false
  // and the orientation is not touched.
  if (portrait && p.Workbook)
    for (int i = 0; i < p.Workbook->SheetCount(); ++i)
      if (TWorksheet* ws = p.Workbook->Sheet(i)) ws->PageSetup.Orientation = TOrientation::Portrait;
}

namespace {

// The environmental totals summed one item after another; the members come
// as the store gives them (texts unquoted, lists as their JSON text).
class TEnvEcoSums {
 public:
  explicit TEnvEcoSums(const RawUTF8& workplaceFilter) : filter_(PickedDataValues(workplaceFilter)) {}

  // Sums the item's amount over the chosen workplaces, then adds it to each total whose set shares
  // a code with the item. An item may count in several: one with H300 and H410 raises both
  // eco14_5A and eco14_5C.
  void Add(std::string_view name, std::string_view h, std::string_view lzv, std::string_view aou,
           std::string_view unit, std::string_view density) {
    // Codes are compared whole, which is why combined ones have entries of their own: H300/310
    // would not match H300.
    static const TTexts kSetA = {"H330", "H310", "H300", "H300/310", "H300/310/330", "H300/330"};
    static const TTexts kSetB = {"H331", "H311", "H301", "H301/331", "H301/311/331", "H301/311"};
    static const TTexts kSetC = {"H400", "H410"};
    static const TTexts kSetD = {"H411", "H412", "H413"};
    static const TTexts kSetE = {"EUH029"};
    // These are texts because EnvListTexts gives texts: [14] and ["14"] both match.
    static const TTexts kWaterA = {"1", "14", "15", "16"};
    static const TTexts kWaterB = {"3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"};
    static const TTexts kWaterC = {"17", "18", "19", "20", "21", "22", "23", "24", "25"};
    double amount = 0;
    // With 200 at workplace 3 and 300 at workplace 7, a filter of 3 gives 200 and an empty filter
    // 500.
    for (const auto& row : ParseJSONArrayOfArrays(aou))
      if (row.size() > 2 && EnvWorkplaceChosen(filter_, row[0])) amount += EnvUpperNumber(row[2]);
    if (amount == 0) return;
    const double tonnes = AmountToTonnes(unit, 4, true, EnvUpperNumber(density), amount);
    const TTexts codes = EnvListTexts(h);
    // Product names are collected for the first two sets only; the remaining sets just add up.
    if (Meets(kSetA, codes)) {
      e_.eco14_5A += tonnes;
      Append(e_.eco14_5AT, name);
    }
    if (Meets(kSetB, codes)) {
      e_.eco14_5B += tonnes;
      Append(e_.eco14_5BT, name);
    }
    if (Meets(kSetC, codes)) e_.eco14_5C += tonnes;
    if (Meets(kSetD, codes)) e_.eco14_5D += tonnes;
    if (Meets(kSetE, codes)) e_.eco14_5E += tonnes;
    const TTexts water = EnvListTexts(lzv);
    // Unlike the totals above, these three add the amount as read, not the tonnes.
    if (Meets(kWaterA, water)) e_.eco9_6A += amount;
    if (Meets(kWaterB, water)) e_.eco9_6B += amount;
    if (Meets(kWaterC, water)) e_.eco9_6C += amount;
  }

  std::optional<TEcoRecord> Result() const {
    // The texts are tested too, because an item whose tonnes come out as 0 still leaves its name
    // behind.
    const bool empty = e_.eco14_5A == 0 && e_.eco14_5B == 0 && e_.eco14_5C == 0 && e_.eco14_5D == 0 &&
                       e_.eco14_5E == 0 && e_.eco9_6A == 0 && e_.eco9_6B == 0 && e_.eco9_6C == 0 &&
                       e_.eco14_5AT.isEmpty() && e_.eco14_5BT.isEmpty();
    if (empty) return std::nullopt;
    return e_;
  }

 private:
  // One shared entry is enough, and several still count the item once: H330 with H310 adds its
  // tonnes to the first total a single time. An empty list meets no set.
  static bool Meets(const TTexts& set, const TTexts& values) {
    return std::any_of(values.begin(), values.end(),
                       [&](const RawUTF8& v) { return std::find(set.begin(), set.end(), v) != set.end(); });
  }
  static void Append(QString& text, std::string_view name) {
    if (!text.isEmpty()) text += QStringLiteral(", ");
    text += QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  }

  TTexts filter_;
  TEcoRecord e_;
};

// Reads named members of item documents as the store's JsonGet gives them,
// all in one pass over a document's text.
class TEnvMemberReader {
 public:
  static constexpr size_t kMost = 8;
  // Names beyond kMost are cut off. The reader keeps views, so the name texts have to outlive it,
  // as string literals do.
  explicit TEnvMemberReader(std::initializer_list<std::string_view> names) : count_(std::min(names.size(), kMost)) {
    std::copy_n(names.begin(), count_, names_.begin());
  }

  // False for a document that is no object; members not there are empty.
  bool Read(std::string_view doc, std::array<std::string_view, kMost>& out) {
    // The views handed out point into doc, into unquoted_ or at literals. They hold only while doc
    // lives and until the next Read.
    std::array<std::string_view, kMost> raw{};
    if (!JsonScanMemberList(doc, names_.data(), count_, raw.data())) return false;
    for (size_t i = 0; i < count_; ++i) {
      // a name written in another case is found as the store finds it
      TJsonMember m = raw[i].empty() ? JsonFindMember(doc, names_[i]) : TJsonMember{KindOf(raw[i]), raw[i]};
      out[i] = Text(m, i);
    }
    return true;
  }

 private:
  // The first character is enough to tell the kind of a complete JSON value. raw must not be
  // empty, which Read checks beforehand.
  static TJsonValueKind KindOf(std::string_view raw) {
    switch (raw.front()) {
      case '"': return TJsonValueKind::String;
      case '[': return TJsonValueKind::Array;
      case '{': return TJsonValueKind::Object;
      case 't': return TJsonValueKind::True;
      case 'f': return TJsonValueKind::False;
      case 'n': return TJsonValueKind::Null;
      default: return TJsonValueKind::Number;
    }
  }

  std::string_view Text(const TJsonMember& m, size_t slot) {
    switch (m.Kind) {
      case TJsonValueKind::String: {
        // A text without a backslash needs no copy: the view simply leaves out the quotes.
        const std::string_view inner = m.Raw.substr(1, m.Raw.size() - 2);
        if (inner.find('\\') == std::string_view::npos) return inner;
        // Each member has its own buffer, so two escaped texts of one document don't overwrite
        // each other. A text that can't be unquoted reads as empty.
        return JsonUnquoteInto(m.Raw, unquoted_[slot]) ? std::string_view(unquoted_[slot]) : std::string_view();
      }
      case TJsonValueKind::True: return "1";
      case TJsonValueKind::False: return "0";
      case TJsonValueKind::Number:
      case TJsonValueKind::Array:
      case TJsonValueKind::Object: return m.Raw;
      default: return {};
    }
  }

  std::array<std::string_view, kMost> names_{};
  size_t count_ = 0;
  std::array<std::string, kMost> unquoted_;  // reused for texts with escapes
};

}  // namespace

std::optional<TEcoRecord> EcoReportTotals(const TSQLUlvekTableDB& items, const RawUTF8& workplaceFilter) {
  const int cName = items.FieldIndex("nazev_prod"), cH = items.FieldIndex("h"), cLzv = items.FieldIndex("lzv"),
            cAou = items.FieldIndex("aou"), cUnit = items.FieldIndex("jn"), cDensity = items.FieldIndex("hustota");
  // A missing column reads as empty text, just as a missing member does in EcoReportTotalsOf.
  auto cell = [&items](int r, int c) { return c >= 0 ? items.GetU(r, c) : std::string_view(); };
  TEnvEcoSums sums(workplaceFilter);
  for (int r = 1; r <= items.RowCount(); ++r)
    sums.Add(cell(r, cName), cell(r, cH), cell(r, cLzv), cell(r, cAou), cell(r, cUnit), cell(r, cDensity));
  return sums.Result();
}

std::optional<TEcoRecord> EcoReportTotalsOf(const std::function<bool(const TItemDocumentReader&)>& rows,
                                            const RawUTF8& workplaceFilter, bool* read) {
  TEnvEcoSums sums(workplaceFilter);
  // The order has to match the parameters of TEnvEcoSums::Add, since the members are passed on by
  // position.
  TEnvMemberReader members({"nazev_prod", "h", "lzv", "aou", "jn", "hustota"});
  std::array<std::string_view, TEnvMemberReader::kMost> m{};
  int64_t count = 0;
  const bool ok = rows([&](std::string_view doc) {
    // Counted before parsing, so a document that is no object still counts as read, though it adds
    // nothing.
    ++count;
    if (members.Read(doc, m)) sums.Add(m[0], m[1], m[2], m[3], m[4], m[5]);
  });
  // The sums gathered so far are returned even after a failed read, so a caller that needs
  // complete totals has to look at this flag.
  if (read) *read = ok && count > 0;
  return sums.Result();
}

// Writes zero totals and empty texts too, so a template finds each name set. The keys are the
// names under which CreateECOPreview passes the values on.
json EcoRecordToJSON(const TEcoRecord& e) {
  json doc = json::object();
  const std::pair<const char*, double> numbers[] = {{"eco14_5A", e.eco14_5A}, {"eco14_5B", e.eco14_5B},
                                                    {"eco14_5C", e.eco14_5C}, {"eco14_5D", e.eco14_5D},
                                                    {"eco14_5E", e.eco14_5E}, {"eco9_6A", e.eco9_6A},
                                                    {"eco9_6B", e.eco9_6B},   {"eco9_6C", e.eco9_6C}};
  for (const auto& [key, value] : numbers) doc[key] = value;
  const std::pair<const char*, const QString*> texts[] = {
      {"eco14_5AT", &e.eco14_5AT}, {"eco14_5BT", &e.eco14_5BT}, {"eco14_5CT", &e.eco14_5CT},
      {"eco14_5DT", &e.eco14_5DT}, {"eco14_5ET", &e.eco14_5ET}, {"eco9_6AT", &e.eco9_6AT},
      {"eco9_6BT", &e.eco9_6BT},   {"eco9_6CT", &e.eco9_6CT}};
  for (const auto& [key, value] : texts) doc[key] = value->toStdString();
  return doc;
}

// Returns null both when the rows could not be read and when nothing was counted.
std::unique_ptr<TJSONData> BuildEcoReport(const RawUTF8& fileName, const RawUTF8& workplaces,
                                          const RawUTF8& language, const TMessageTargetPtr& window) {
  (void)language;
  std::unique_ptr<TJSONData> document;
  // the rows are summed as they are read: no table of them is kept
  bool read = false;
  const auto totals = EcoReportTotalsOf(
      [&fileName](const TItemDocumentReader& reader) { return ForEachRegisterFileItem(fileName, reader); }, workplaces,
      &read);
  if (read) {
    PostProgress({}, pkStarted, 1, 100, window, WM_REPORT_PROGRESS, 0);
    if (totals) {
      json doc = EcoRecordToJSON(*totals);
      const int64_t company = FileNumberByName(fileName);
      json companyDoc = json::object();
      if (TAllData* all = GetAllData())
        if (const auto ds = all->GetShared(ldCompany); ds && company > 0) {
          const auto rows = ds->SelectByID({"data"}, 0, company);
          if (rows && rows->RowCount() > 0) companyDoc = ParseJSONOrNull(rows->GetU(1, "data"));
        }
      // A company that is not found or not an object becomes an empty object, so the member always
      // has the same type.
      doc["company"] = companyDoc.is_object() ? companyDoc : json::object();
      // CreateECOPreview reads this id back to set the company.
      doc["company_id"] = company;
      document.reset(TJSONData::CreateFromJSON(nullptr, doc.dump()));
    }
  }
  PostProgress({}, pkFinished, 100, 100, window, WM_REPORT_PROGRESS, 0);
  return document;
}

void PrepareEcoPreview(TReportPreview& p, const RawUTF8& fileName, const RawUTF8& language) {
  EnvPreparePreview(p, fileName, language, "btn_repeco");
}

void CreateECOPreview(TReportPreview& p, const TJSONData& document, const QString& templateFile) {
  const QString reportName = QStringLiteral("CreateECOPreview");
  p.ReportProgress({}, pkStarted, 100, 1);
  p.SetLogoLeft(0);
  p.SetLogoZoom(0.7);
  p.LoadTemplate(templateFile);
  p.SheetNames = QStringList{p.Title};
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templateFile), reportName, true);
  } else {
    p.ReportProgress(QStringLiteral("report"), pkProgress, 100, 10);
    // A document without entries still runs the report, only with no values set.
    const json doc = document.Count() > 0 ? document.GetObject(0) : json::object();
    const json* company = FindMemberNoCase(doc, "company_id");
    // Set before the template is opened and the header composed; a missing or non-integer id
    // counts as 0.
    p.SetCompany(company && company->is_number_integer() ? company->get<int64_t>() : 0);
    p.OpenTemplate();
    if (p.TemplateWorkbook && p.Report) {
      EnvRegister(p, {"JV", "Numeric"});
      ComposeRegulatoryPage(p, false);
      // Each top-level member becomes a report value under its own key, so one added in
      // BuildEcoReport reaches the template without a change here.
      for (auto it = doc.begin(); it != doc.end(); ++it)
        p.Report->SetValue(QString::fromStdString(it.key()), ReportMemberText(it.value()));
      p.Workbook->ActiveSheet = p.RunReport(reportName, nullptr) - 1;
      if (!p.HasError) Recalculate(*p.Workbook);
    }
  }
  FinishRegulatoryPreview(p);
}

}  // namespace ulvek
