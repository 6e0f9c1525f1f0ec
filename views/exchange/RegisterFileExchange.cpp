/*
 * Turns the items and workplace rows of a register file into a JSON document, an overview workbook
 * or amount workbooks, and takes such documents and workbooks back in. Exports start with
 * BuildFileExport; its records are written as text, and both workbook exports parse that text
 * again before they put display rows through the shared work table and hand them to a report
 * preview. The amounts import goes the other way: a thread reads the items into a TAmountImport
 * while the caller's thread reads the workbook, then the sheets are matched to the file by the
 * JSON key in a fixed cell, amounts are rewritten in memory, and a CSV of the changes is uploaded.
 * The whole-file import checks the document's counts and sends its text on as a request. The row
 * and column constants and the key names tie the amount export to the import, so they have to
 * change together.
 */
#include "views/exchange/RegisterFileExchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

#include "data/base/UlvekException.h"
#include "data/base/LogDropped.h"
#include "data/files/FileUtils.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "data/text/Identifiers.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonScan.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "hazard/CodeSortKeys.h"
#include "hazard/HazardRecords.h"
#include "hazard/ItemInfo.h"
#include "hazard/VisualDataPrepare.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "reports/workbook/Workbook.h"
#include "reports/workbook/Xlsx.h"
#include "server/DataKeys.h"
#include "server/HTTPThread.h"
#include "server/ItemFiles.h"
#include "server/LanguageLists.h"
#include "server/PreviewExport.h"
#include "server/RequestBuilders.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// Row 4 of an amounts sheet holds the column keys in columns 1 to 10 and the JSON sheet key in
// column 11; the rows with amounts begin below it.
constexpr int kSheetKeyRow = 4;
constexpr int kSheetKeyColumn = 11;
constexpr int kSheetKeyColumns = 10;
constexpr const char* kExchangeTemplate = "report.xlsx";

// A data object passed in wins over the global one, which lets BuildFileExport work on a set other
// than GetAllData().
TAllData* ExchangeData(TAllData* given = nullptr) { return given ? given : GetAllData(); }

// The range check comes before the lookup, and the cast gives nullptr when the object is absent or
// of another type, so callers test a single result for "no register file".
TTableData* OpenFileData(LoadData table, TAllData* all) {
  if (!all || table < ldtable0 || table > ldtable49) return nullptr;
  return dynamic_cast<TTableData*>(all->GetObject(table));
}

// Item n of a JSON array text; empty when there is none.
QString ArrayItemText(const RawUTF8& array, size_t n) {
  // n counts from 0: for ["a","b"], n = 1 gives b. Text that does not parse and an item that is no
  // string both end in an empty result, not an exception.
  const json v = ParseJson<json>(array, nullptr, false);
  if (!v.is_array() || v.size() <= n || !v[n].is_string()) return {};
  return Utf8ToQ(v[n].get<std::string>());
}

// A JSON element as text: strings without quotes, anything else as written.
RawUTF8 ElementText(const json& v) {
  // The string "12" and the number 12 both give the text 12, null gives an empty text, and a
  // nested array comes out as compact JSON. Comparisons of ids rely on the first of these.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// An empty array passes too, as all_of holds for nothing; callers then loop over no entries.
bool IsArrayOfArrays(const json& v) {
  if (!v.is_array()) return false;
  return std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_array(); });
}

// ----- item documents read without building them: the amounts import
// touches every item of a file and only three of its members

// A JSON number as the JSON library writes it once read: whole numbers as
// integers (beyond 64 bits as doubles), others in its shortest form.
RawUTF8 ExchangeNormalNumber(std::string_view number) {
  // The text must be a checked JSON number, as front() is read without a test for an empty text.
  // Examples: 1.50 gives 1.5, and -0 is read as an integer and gives 0.
  const bool whole = number.find_first_of(".eE") == std::string_view::npos;
  if (whole) {
    // Negative numbers go through the signed type and the others through the unsigned one, so
    // whole numbers up to 18446744073709551615 keep their digits. Anything longer falls through to
    // the double below.
    if (number.front() == '-') {
      int64_t v = 0;
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
      if (ec == std::errc() && end == number.data() + number.size()) return std::to_string(v);
    } else {
      uint64_t v = 0;
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
      if (ec == std::errc() && end == number.data() + number.size()) return std::to_string(v);
    }
  }
  double d = 0;
  std::from_chars(number.data(), number.data() + number.size(), d);
  return json(d).dump();
}

// Whether ArrayOfArraysToText writes an element as a number (a JSON number
// within double's range).
bool ExchangeWrittenAsNumber(std::string_view text) {
  // The grammar alone is not enough: 1e999 is well formed, but from_chars reports it as out of
  // range, so AppendAouElementText writes it as a quoted text.
  if (!IsJSONNumber(text)) return false;
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(d);
}

// A raw JSON value as ElementText gives it from the parsed value; nullopt
// when it is malformed.
std::optional<RawUTF8> ExchangeRawElementText(std::string_view raw) {
  // The value must come without blanks around it, because the first character and the whole words
  // are compared as they stand. Strings, words and numbers are settled without building a tree;
  // the parser sees just what remains.
  if (raw.empty()) return std::nullopt;
  if (raw.front() == '"') return JsonUnquote(raw);
  if (raw == "null") return RawUTF8();
  if (raw == "true" || raw == "false") return RawUTF8(raw);
  if (IsJSONNumber(raw)) return ExchangeNormalNumber(raw);
  // Arrays, objects and malformed values get here. Writing the parsed value again also drops
  // blanks between elements, so [1, 2] becomes [1,2], the same as ElementText gives.
  const json v = ParseJson<json>(raw, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v.dump();
}

// The text of a member as MemberText gives it ("" when missing).
RawUTF8 ExchangeRawMemberText(std::string_view raw) {
  // A member the scan did not find has an empty view. A malformed value ends as the same empty
  // text, so callers cannot tell the two apart.
  if (raw.empty()) return {};
  return ExchangeRawElementText(raw).value_or(RawUTF8());
}

// Writes the five members RecordFromJson asks for. A tree kept from the export is used again to
// save a second parse; Data that is no JSON is stored as a JSON string, so no record is lost.
json RecordToJson(const TExportRecord& r) {
  json o = json::object();
  o["ID"] = r.ID;
  if (r.Parsed && !r.Parsed->is_discarded()) {
    o["Data"] = *r.Parsed;
  } else {
    json data = ParseJson<json>(r.Data, nullptr, false);
    o["Data"] = data.is_discarded() ? json(r.Data) : std::move(data);
  }
  o["Lang"] = r.Lang;
  o["IndexInt"] = r.IndexInt;
  o["IndexChar"] = r.IndexChar;
  return o;
}

// Five members in total and the five names present means that no other member is there. The record
// is written only after the last check, so a refused object leaves it as it was.
bool RecordFromJson(const json& o, TExportRecord& r) {
  if (!o.is_object() || o.size() != 5) return false;
  for (const char* k : {"ID", "Data", "Lang", "IndexInt", "IndexChar"})
    if (!o.contains(k)) return false;
  if (!o["ID"].is_number_integer() || !o["Lang"].is_string() || !o["IndexInt"].is_number_integer() ||
      !o["IndexChar"].is_string())
    return false;
  const int64_t indexInt = o["IndexInt"].get<int64_t>();
  // The value is read with 64 bits and refused when it does not fit 32, since the cast below would
  // otherwise change it silently.
  if (indexInt < INT32_MIN || indexInt > INT32_MAX) return false;
  r.ID = o["ID"].get<int64_t>();
  r.Data = o["Data"].dump();
  // Marks Data as the JSON library's own text, which AppendRecordText then copies without parsing.
  // Whoever changes Data afterwards has to clear the mark, as ApplyImportedAmount does.
  r.DataIsDump = true;
  r.Lang = o["Lang"].get<std::string>();
  r.IndexInt = static_cast<int32_t>(indexInt);
  r.IndexChar = o["IndexChar"].get<std::string>();
  return true;
}

// One bad record refuses the whole list. The records read before it stay in out, so callers must
// use out only after true; ParseFileExport reads into a document of its own for that reason.
bool RecordsFromJson(const json& a, TExportRecords& out) {
  if (!a.is_array()) return false;
  out.clear();
  out.reserve(a.size());
  for (const json& o : a) {
    TExportRecord r;
    if (!RecordFromJson(o, r)) return false;
    out.push_back(std::move(r));
  }
  return true;
}

// The languages of the workplace rows: every flagged one, or the data language.
TTexts ExportLanguages(TAllData* all, bool allLanguages) {
  // Without settings the language falls back to CZ, so there is a language to read the workplace
  // rows in even then.
  const RawUTF8 current = all && all->State ? all->State->GetLanguage() : RawUTF8("CZ");
  if (!allLanguages) return {current};
  TTexts languages;
  if (TBasicData* lang = all ? all->GetObject(ldLang) : nullptr) {
    try {
      // Result rows count from 1. A language flagged twice is taken once, as its workplace rows
      // would otherwise be exported and counted twice. When reading fails midway, the languages
      // found so far are kept.
      auto rows = lang->Select({"ulvek"}, "", 0, {"n"}, {"1"});
      for (int r = 1; rows && r <= rows->RowCount(); ++r) {
        const RawUTF8 n(rows->GetU(r, "n"));
        if (!n.empty() && std::find(languages.begin(), languages.end(), n) == languages.end()) languages.push_back(n);
      }
    } catch (const std::exception&) {
      LogDroppedException("reading the flagged languages of a register-file export");
    }
  }
  // Covers a missing language table, a failed read and no flagged row alike: the result has at
  // least one language.
  if (languages.empty()) languages.push_back(current);
  return languages;
}

// The whole trimmed text must be a number: " 12 " gives 12, while "12a", an empty text and
// 3000000000, which does not fit 32 bits, give 0. A caller cannot tell these from a real 0.
int32_t IndexIntOf(std::string_view text) {
  const RawUTF8 t = TrimUTF8(text);
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size() || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

// A number as the shortest text with a point.
RawUTF8 NumberText(double v) { return FloatToEnglishText(v); }

// The documents written through the work table and read back by the keys, in row order.
std::unique_ptr<TSQLUlvekTableDB> QueryThroughTemp(TAllData* all, const std::vector<RawUTF8>& documents,
                                                   const TTexts& keys) {
  // The work table is shared, so it is emptied again whether filling, reading or neither fails.
  // Callers use the result after that, and ExportWorkplaceAmounts fills the table anew for its
  // next workplace while it still holds the earlier results.
  TBasicData* temp = all ? all->GetObject(ldTemp) : nullptr;
  if (!temp) return nullptr;
  temp->EnsureTable();
  // A failed fill may have left some rows behind; they are deleted so that the next user of the
  // table does not read them.
  if (!temp->FillFromArray(documents, true, "A")) {
    temp->DeleteAll();
    return nullptr;
  }
  std::unique_ptr<TSQLUlvekTableDB> result;
  try {
    // The ids give the order of the rows back; the id column itself is then hidden so that it does
    // not show up as a column of the report.
    result = temp->Select({}, "order by id", qfOrderBy, keys, {});
    if (result) result->IDColumnHide();
  } catch (const std::exception&) {
    LogDroppedException("reading the rows of a register-file export");
  }
  temp->DeleteAll();
  return result;
}

// The callback is handed on only when the preview has no error and its output could be prepared.
// On false it was not passed to ExportPreview.
bool RunExcelExport(TReportPreview& preview, const QString& folder, const QString& name, const TExchangeDone& done) {
  if (preview.HasError) return false;
  if (!PreparePreviewOutput(preview, folder, name)) return false;
  QString written;
  ExportPreview(preview, TPreviewOutput::pfExcel, {}, written, done);
  return true;
}

// The name of a workplace of the file's workplace list; the id when it has none.
QString WorkplaceName(TAllData* all, LoadData list, const RawUTF8& id) {
  // The default -1 marks an id that is no number. Such an id, like one without a row or whose read
  // failed, is shown as it is, so the overview line still says which workplace it is about.
  TBasicData* workplaces = all ? all->GetObject(list) : nullptr;
  const int64_t rowId = TextToInt64Def(id, -1);
  if (!workplaces || rowId < 0) return Utf8ToQ(id);
  try {
    auto row = workplaces->SelectByID({"aou"}, 0, rowId);
    if (row && row->HasRows()) return row->GetString(1, row->FieldIndex("aou"));
  } catch (const std::exception&) {
    LogDroppedException("reading a workplace name for the overview");
  }
  return Utf8ToQ(id);
}

// Gives an empty text for a document that is no object, for a missing member and for null, so
// callers need no checks of their own before reading a member.
RawUTF8 MemberText(const json& doc, const char* key) {
  return doc.is_object() && doc.contains(key) ? ElementText(doc[key]) : RawUTF8();
}

}  // namespace

// Raises a program error over the owner and shows it (logged when asked).
void ShowExchangeError(QObject* owner, const QStringList& parts, TError code, bool log) {
  // The exception is thrown and caught on the spot: it never leaves this function, and the caller
  // goes on to return its own failure value.
  try {
    throw EUlvekException(parts, code, GetAllData(), owner);
  } catch (EUlvekException& e) {
    if (log) e.Log();
    e.Show();
  }
}

// Looks for the row whose "n" is the key and gives the text of the column. A missing table, a
// missing row and a failed read all give an empty text, which ArrayItemText in turn reads as no
// item.
RawUTF8 ExchangeTranslatorValue(const RawUTF8& key, const RawUTF8& column) {
  TAllData* all = GetAllData();
  TBasicData* translator = all ? all->GetObject(ldTranslator) : nullptr;
  if (!translator) return {};
  try {
    auto rows = translator->Select({"n"}, "", 0, {column}, {key});
    return rows && rows->HasRows() ? RawUTF8(rows->GetU(1, column)) : RawUTF8();
  } catch (const std::exception&) {
    LogDroppedException("reading a translator row of the register-file exchange");
    return {};
  }
}

// Goes down through arrays and objects and escapes string values only: {"a":"<b>"} becomes
// {"a":"&lt;b&gt;"}. Member names, numbers and booleans stay as they are, and the document passed
// in is not changed.
json EscapedMessageDocument(const json& document) {
  if (document.is_string()) return QToUtf8(Utf8ToQ(document.get<std::string>()).toHtmlEscaped());
  if (!document.is_structured()) return document;
  json out = document;
  for (auto it = out.begin(); it != out.end(); ++it) *it = EscapedMessageDocument(*it);
  return out;
}

// ---------------------------------------------------------------------------
// the document

json FileExportToJson(const TFileExport& d) {
  // Must give the same members in the same order as FileExportText, and the names ParseFileExport
  // asks for; a member added to one belongs in all three.
  json o = json::object();
  o["FileName"] = d.FileName;
  o["RemoteFileName"] = d.RemoteFileName;
  o["RowCount"] = d.RowCount;
  o["AouCount"] = d.AouCount;
  o["TimeStamp"] = QToUtf8(d.TimeStamp.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
  json rows = json::array(), aou = json::array();
  for (const auto& r : d.Rows) rows.push_back(RecordToJson(r));
  for (const auto& r : d.Aou) aou.push_back(RecordToJson(r));
  o["Rows"] = std::move(rows);
  o["Aou"] = std::move(aou);
  return o;
}

namespace {

// A record as FileExportToJson writes it, appended as text: the document is
// never gathered into one tree (a whole register file would be held twice).
void AppendRecordText(RawUTF8& out, const TExportRecord& r) {
  // The sources are tried from cheapest to dearest: Data that already is the library's text, the
  // tree kept from the export, and last a fresh parse.
  out += "{\"ID\":";
  out += std::to_string(r.ID);
  out += ",\"Data\":";
  if (r.DataIsDump) {
    out += r.Data;
  } else if (r.Parsed && !r.Parsed->is_discarded()) {
    out += r.Parsed->dump();
  } else {
    const json data = ParseJson<json>(r.Data, nullptr, false);
    // Data that does not parse is written as a quoted string, as RecordToJson does; put in raw, it
    // would break the document around it.
    out += data.is_discarded() ? json(r.Data).dump() : data.dump();
  }
  out += ",\"Lang\":";
  JsonAppendQuoted(out, r.Lang);
  out += ",\"IndexInt\":";
  out += std::to_string(r.IndexInt);
  out += ",\"IndexChar\":";
  JsonAppendQuoted(out, r.IndexChar);
  out += '}';
}

void AppendRecordsText(RawUTF8& out, const TExportRecords& rows) {
  out += '[';
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    AppendRecordText(out, rows[i]);
  }
  out += ']';
}

}  // namespace

// The size is a guess that spares the text most of its regrowing: 80 bytes a record for the names
// and numbers around Data and the code. Two records with 100 bytes of data and 10 of code reserve
// 256 + 2 * 190 = 636 bytes. A longer text still fits, as the string grows.
RawUTF8 FileExportText(const TFileExport& d) {
  size_t size = 256;
  for (const auto* rows : {&d.Rows, &d.Aou})
    for (const TExportRecord& r : *rows) size += r.Data.size() + r.IndexChar.size() + 80;
  RawUTF8 out;
  out.reserve(size);
  out += "{\"FileName\":";
  JsonAppendQuoted(out, d.FileName);
  out += ",\"RemoteFileName\":";
  JsonAppendQuoted(out, d.RemoteFileName);
  out += ",\"RowCount\":" + std::to_string(d.RowCount);
  out += ",\"AouCount\":" + std::to_string(d.AouCount);
  out += ",\"TimeStamp\":";
  JsonAppendQuoted(out, QToUtf8(d.TimeStamp.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))));
  out += ",\"Rows\":";
  AppendRecordsText(out, d.Rows);
  out += ",\"Aou\":";
  AppendRecordsText(out, d.Aou);
  out += '}';
  return out;
}

// The document is built in a local one and moved out at the end, so d is unchanged after false.
// Whether the counts agree with the rows is not tested here; that is the job of ExportCountsMatch.
bool ParseFileExport(std::string_view text, TFileExport& d) {
  json o;
  try {
    // This form of the parser throws on bad text, unlike the calls with false as the last
    // argument, which give a discarded value.
    o = ParseJson<json>(text.begin(), text.end());
  } catch (const std::exception&) {
    return false;  // truncated, or not UTF-8
  }
  if (!o.is_object()) return false;
  for (const char* k : {"FileName", "RemoteFileName", "TimeStamp"})
    if (!o.contains(k) || !o[k].is_string()) return false;
  // With both counts held between 0 and INT32_MAX, the casts below cannot change them.
  for (const char* k : {"RowCount", "AouCount"})
    if (!o.contains(k) || !o[k].is_number_integer() || o[k].get<int64_t>() < 0 || o[k].get<int64_t>() > INT32_MAX)
      return false;
  // Only their presence is tested here; RecordsFromJson refuses them later when they are no
  // arrays.
  if (!o.contains("Rows") || !o.contains("Aou")) return false;
  TFileExport r;
  r.FileName = o["FileName"].get<std::string>();
  r.RemoteFileName = o["RemoteFileName"].get<std::string>();
  r.RowCount = static_cast<int32_t>(o["RowCount"].get<int64_t>());
  r.AouCount = static_cast<int32_t>(o["AouCount"].get<int64_t>());
  // An unreadable time gives an invalid QDateTime and does not refuse the document.
  r.TimeStamp = QDateTime::fromString(Utf8ToQ(o["TimeStamp"].get<std::string>()), Qt::ISODate);
  if (!RecordsFromJson(o["Rows"], r.Rows) || !RecordsFromJson(o["Aou"], r.Aou)) return false;
  d = std::move(r);
  return true;
}

// AouCount counts rows over all exported languages: three workplaces in two languages make 6. A
// document whose lists were shortened or extended without its counts fails this test and is not
// sent by ImportFileExport.
bool ExportCountsMatch(const TFileExport& d) {
  return d.Rows.size() == static_cast<size_t>(d.RowCount) && d.Aou.size() == static_cast<size_t>(d.AouCount);
}

int CompareProductCodes(std::string_view a, std::string_view b) { return CompareKod(a, b); }

void AmountRowDocument(const std::vector<RawUTF8>& entry, const RawUTF8& productId, const RawUTF8& productName,
                       std::vector<RawUTF8>& rows, double packageSize, const RawUTF8& unit) {
  PackageRowToJSON(entry, productId, productName, rows, packageSize, unit);
}

int CompareExportRows(const TExportRecord& a, const TExportRecord& b) {
  return CompareProductCodes(a.IndexChar, b.IndexChar);
}

// The sort is stable, so items with equal codes keep the order they were read in, which
// BuildFileExport makes the order of ids. TAmountImport picks the first item of a code by the same
// rule without sorting.
void SortExportRows(TExportRecords& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TExportRecord& a, const TExportRecord& b) { return CompareExportRows(a, b) < 0; });
}

// Reads the items, sorts them by code and adds the rows of the paired workplace list for the
// languages asked for. The document is reset only once the table is known, so false leaves d as it
// was.
bool BuildFileExport(LoadData table, bool allLanguages, TFileExport& d, TAllData* allData) {
  TAllData* all = ExchangeData(allData);
  TTableData* items = OpenFileData(table, all);
  if (!items) return false;
  d = TFileExport{};
  d.FileName = QToUtf8(items->Name);
  d.RemoteFileName = items->ServerName;
  d.TimeStamp = QDateTime::currentDateTime();
  // True when either index column of the table holds the product code or the sheet number; the
  // keys are then taken from the document below. ReadAmountItems makes the same test, and both
  // have to agree on what an item's code is.
  const bool indexedKeys = items->IndexIntKey == "prod_id" || items->IndexCharKey == "prod_id" ||
                           items->IndexIntKey == "bl" || items->IndexCharKey == "bl";
  auto rows = items->Select({}, "order by id", qfOrderBy, {"data", "prod_id", "bl"}, {});
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    TExportRecord e;
    e.ID = rows->GetID(r);
    e.Data = RawUTF8(rows->GetU(r, "data"));
    // from the document itself where the table keeps a key in an index column
    // (a text code in the number index would read 0)
    if (indexedKeys) {
      // The parsed tree is shared with the record, so writing the export does not parse the same
      // document a second time.
      auto parsed = std::make_shared<const json>(ParseJson<json>(e.Data, nullptr, false));
      const json& doc = *parsed;
      e.IndexChar = doc.is_object() && doc.contains("prod_id") ? MemberText(doc, "prod_id") : RawUTF8(rows->GetU(r, "prod_id"));
      // A sheet number that is missing from the document is read from the column instead; text
      // that is no 32-bit number becomes 0 through IndexIntOf.
      e.IndexInt = IndexIntOf(doc.is_object() && doc.contains("bl") ? MemberText(doc, "bl") : RawUTF8(rows->GetU(r, "bl")));
      e.Parsed = std::move(parsed);
    } else {
      e.IndexChar = RawUTF8(rows->GetU(r, "prod_id"));
      e.IndexInt = IndexIntOf(rows->GetU(r, "bl"));
    }
    // Item rows carry the fixed mark "A" as language; the workplace rows further down carry the
    // language they were read in.
    e.Lang = "A";
    d.Rows.push_back(std::move(e));
  }
  d.RowCount = static_cast<int32_t>(d.Rows.size());
  SortExportRows(d.Rows);
  // A register file without a paired workplace list is still a full export: the result is true,
  // with no workplace rows and a count of 0.
  TBasicData* list = all->GetObject(items->PairedAouList());
  if (!list) return true;
  const RawUTF8 schema = all->State ? all->State->GetCustomerId() : RawUTF8();
  for (const RawUTF8& language : ExportLanguages(all, allLanguages)) {
    auto aou = list->SelectInLanguage({}, false, "", schema, language, "order by id", qfOrderBy, {"data", "rowid"}, {});
    int count = 0;
    for (int r = 1; aou && r <= aou->RowCount(); ++r) {
      TExportRecord e;
      e.ID = aou->GetID(r);
      // Falls back to the "rowid" column when the result gives no id. The id matters later,
      // because the amounts export matches it with the first element of the "aou" entries.
      if (e.ID == 0) e.ID = TextToInt64Def(aou->GetU(r, "rowid"), 0);
      e.Data = RawUTF8(aou->GetU(r, "data"));
      e.Lang = language;
      d.Aou.push_back(std::move(e));
      ++count;
    }
    d.AouCount += count;
  }
  return true;
}

// The text is filled whether or not a file is asked for; with save false the file name is not
// used, and callers pass an empty one. The ending .json is added here, so names come without it. A
// short write counts as failure, and the text is filled then as well.
bool ExportRegisterFile(LoadData table, const QString& fileName, bool save, RawUTF8& text, bool allLanguages) {
  TFileExport d;
  if (!BuildFileExport(table, allLanguages, d)) return false;
  text = FileExportText(d);
  if (!save) return true;
  QFile f(fileName + QStringLiteral(".json"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// ---------------------------------------------------------------------------
// the items overview

QString FormatOverviewCell(LoadData table, int64_t itemId, const RawUTF8& key, const json& value,
                           const RawUTF8& language) {
  // Chooses the form of the cell by its key; keys without a case of their own go through the
  // grid's cell text at the end. An empty language keeps that of the desktop context.
  TAllData* all = GetAllData();
  TTextContext context = DesktopTextContext();
  if (!language.empty()) context.Language = language;
  QString text;
  if (key == "aou") {
    if (IsArrayOfArrays(value)) {
      QStringList lines;
      // The workplace list of a register file has the number of the file plus 50.
      const int list = static_cast<int>(table) + 50;
      for (const json& e : value) {
        // Entries may be shorter than four elements; the missing ones show as empty text. An entry
        // [5,1,2] gives the workplace name followed by "1, 2, " and nothing after it.
        auto at = [&](size_t k) { return k < e.size() ? Utf8ToQ(ElementText(e[k])) : QString(); };
        const QString name = WorkplaceName(all, static_cast<LoadData>(list), e.empty() ? RawUTF8() : ElementText(e[0]));
        // The arg() with four texts replaces the places in one pass, so a name that itself
        // contains %2 is not filled in.
        lines << QStringLiteral("%1: %2, %3, %4").arg(name, at(1), at(2), at(3));
      }
      text = lines.join(QStringLiteral("<br>"));
    }
  } else if (key == "items") {
    // When the composition cannot be read to its end, the records gathered before the exception
    // are still shown.
    TItemInfoRecords records;
    try {
      ItemInfosFromJSON(records, ElementText(value), 1, false, language);
    } catch (const std::exception&) {
      LogDroppedException("reading the composition of an item for the overview");
    }
    QStringList lines;
    for (const auto& r : records)
      lines << Utf8ToQ(ItemInfoName(r)) + QStringLiteral(", ") +
                   Utf8ToQ(ConcentrationText(r, context.FormatsFor(context.Language), " - ")) + QStringLiteral("%");
    text = lines.join(QStringLiteral("<br>"));
  } else if (key == "bl") {
    text = FormatDataValue(ElementText(value), "bl", static_cast<int>(ldMSDS), language, context);
  } else if (key == "datum_uziti") {
    // Only the first ten characters, the yyyy-MM-dd part, are read, so a time after the date does
    // no harm. A value that is no date is shown as written.
    const QDate date = QDate::fromString(Utf8ToQ(ElementText(value)).left(10), Qt::ISODate);
    text = date.isValid() ? Utf8ToQ(DateToLangText(context.Language, date, context)) : Utf8ToQ(ElementText(value));
  } else if (key == "adr") {
    const RawUTF8 code = ElementText(value);
    if (!code.empty()) {
      TADRInfo info;
      GetADRInfo(info, code);
      text = Utf8ToQ(FormatADRLine(info));
    }
  } else {
    TBasicData* items = all ? all->GetObject(table) : nullptr;
    text = TStaticVTAction::GetCellText(ElementText(value), language, items, table, key, 0, itemId);
  }
  // An empty list shows as an empty cell, not as a pair of brackets.
  return text == QStringLiteral("[]") ? QString() : text;
}

// Makes the export text for all languages and parses it again, so the overview shows what an
// export file would hold. The columns are not fixed: they are gathered from the members found in
// the items.
bool ExportItemsOverview(QObject* owner, LoadData table, const QString& folder, const TExchangeDone& done,
                         const QString& fileName) {
  TAllData* all = GetAllData();
  TFileExport d;
  RawUTF8 text;
  if (!ExportRegisterFile(table, {}, false, text, true) || !ParseFileExport(text, d) || d.Rows.empty()) {
    ShowExchangeError(owner, {}, Err_no_report_data, false);
    return false;
  }
  RawUTF8 urlPrefix;
  bool withUrl = false;
  if (const tState* state = all ? all->State : nullptr) {
    const json settings = state->GetSettings();
    // The member names of the settings are matched without regard to case, and the prefix is taken
    // only when it is a string.
    if (const json* p = FindMemberNoCase(settings, "urlprefix"); p && p->is_string()) urlPrefix = p->get<std::string>();
    // The switch may be stored as a boolean or as a number: true and 1 turn the links on, while 0
    // and any text leave them off.
    if (const json* f = FindMemberNoCase(settings, "OwnMSDSLinks"))
      withUrl = f->is_boolean() ? f->get<bool>() : (f->is_number() && f->get<double>() != 0);
  }
  const RawUTF8 language = all && all->State ? all->State->GetLanguage() : RawUTF8();
  TTexts columns;
  std::vector<RawUTF8> documents;
  for (const TExportRecord& row : d.Rows) {
    json doc = ParseJson<json>(row.Data, nullptr, false);
    if (!doc.is_object() || doc.empty()) {
      // An item without a readable document still takes its row, as an empty object.
      documents.push_back("{}");
      continue;
    }
    // These members are taken out before the columns are gathered, so they give neither cells nor
    // column heads.
    for (const char* removed : {"datum_bl", "mark", "ghs", "sl"}) doc.erase(removed);
    int64_t sheetId = 0;
    json shown = json::object();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      // A member becomes a column the first time an item has it, so the columns stand in the order
      // of first sight; items without that member have no value for it.
      if (std::find(columns.begin(), columns.end(), it.key()) == columns.end()) columns.push_back(it.key());
      if (it.key() == "bl") sheetId = TextToInt64Def(ElementText(it.value()), 0);
      shown[it.key()] = QToUtf8(FormatOverviewCell(table, row.ID, it.key(), it.value(), language));
    }
    // Set after the loop, as the sheet number is known only once "bl" was met, wherever it stands
    // in the document. It replaces a member of the same name; the test after the rows keeps the
    // column from being listed twice.
    if (withUrl) shown["url"] = BuildMsdsUrl(urlPrefix, sheetId);
    documents.push_back(shown.dump());
  }
  if (withUrl && std::find(columns.begin(), columns.end(), "url") == columns.end()) columns.push_back("url");
  auto result = QueryThroughTemp(all, documents, columns);
  if (!result) return false;
  TReportPreview preview(owner, fileName, nullptr, true, QStringLiteral("export"), nullptr, language, all);
  preview.Title = IncludeTrailingDelimiter(folder) + fileName;
  ExportQueryResult(preview, *result, all->GetObject(table));
  RunExcelExport(preview, folder, fileName, done);
  return true;
}

// ---------------------------------------------------------------------------
// the amounts workbook

const std::vector<const char*>& AmountSheetKeys() {
  // The order is that of the columns, and their number must equal kSheetKeyColumns, or
  // FindHeaderColumn would not reach the last ones. The keys in AmountKindOf have to occur here
  // too, since the import looks its column up by them.
  static const std::vector<const char*> keys = {"prod_id", "nazev_prod", "rsp",     "rsp_ks", "skl",
                                                "skl_ks",  "prmn",       "prmn_ks", "jn",     "baleni"};
  return keys;
}

// Spreads the items over one list of rows per workplace, reads these back as tables and writes
// them as sheets of one workbook or as a file each. The tables are all read before the first
// workbook is made, so a failed read leaves no part of the files behind.
bool ExportWorkplaceAmounts(QObject* owner, LoadData table, const QString& folder, const TExchangeDone& done,
                            bool separateFiles, const QString& fileName) {
  TAllData* all = GetAllData();
  TFileExport d;
  RawUTF8 text;
  if (!ExportRegisterFile(table, {}, false, text, false) || !ParseFileExport(text, d)) {
    ShowExchangeError(owner, {}, Err_no_report_data, false);
    return false;
  }
  QDir().mkpath(folder);
  // the workplaces, each once
  std::vector<std::pair<RawUTF8, RawUTF8>> workplaces;  // id, name
  for (const TExportRecord& r : d.Aou) {
    const RawUTF8 id = std::to_string(r.ID);
    // A workplace that comes again by id is passed over, so the name of its first row stands.
    if (std::any_of(workplaces.begin(), workplaces.end(), [&](const auto& w) { return w.first == id; })) continue;
    workplaces.emplace_back(id, MemberText(ParseJson<json>(r.Data, nullptr, false), "aou"));
  }
  if (d.Rows.empty()) {
    ShowExchangeError(owner, {}, Err_no_report_data, false);
    return false;
  }
  json keyRow = json::object();
  // The first row of a list holds the key names as its own values. The import finds its columns by
  // such a row, whatever the visible headings say.
  for (const char* k : AmountSheetKeys()) keyRow[k] = k;
  std::map<RawUTF8, TJSONRows> lists;
  // A list is made for each known workplace, so one without amounts still gets a sheet with just
  // the key row.
  for (const auto& w : workplaces) lists[w.first] = {keyRow.dump()};
  for (const TExportRecord& row : d.Rows) {
    const json doc = ParseJson<json>(row.Data, nullptr, false);
    if (!doc.is_object() || doc.empty() || !doc.contains("aou") || !IsArrayOfArrays(doc["aou"])) continue;
    const RawUTF8 productId = MemberText(doc, "prod_id"), name = MemberText(doc, "nazev_prod"),
                  unit = MemberText(doc, "jn");
    double packageSize = 0;
    // The result is not tested: an empty package size leaves 0, which counts as 1 in the
    // conversion of the import.
    ReadAmountNumber(MemberText(doc, "baleni"), packageSize);
    for (const json& e : doc["aou"]) {
      if (e.empty()) continue;
      // The first element of an entry is the workplace id. Both sides are compared as text, so 7
      // and "7" find the same list; entries of workplaces that are not in the document are left
      // out.
      auto list = lists.find(ElementText(e[0]));
      if (list == lists.end()) continue;
      TRawUTF8Array entry;
      for (const json& v : e) entry.push_back(ElementText(v));
      AmountRowDocument(entry, productId, name, list->second, packageSize, unit);
    }
  }
  TTexts keys(AmountSheetKeys().begin(), AmountSheetKeys().end());
  std::vector<std::unique_ptr<TSQLUlvekTableDB>> results;
  QStringList names, sheetKeys;
  for (const auto& w : workplaces) {
    auto result = QueryThroughTemp(all, lists[w.first], keys);
    if (!result) return false;
    results.push_back(std::move(result));
    names << Utf8ToQ(w.second);
    json key = json::object();
    // This is the JSON that ReadImportSheetKey expects: the server's table name and the workplace.
    // A numeric id is written as a number, and ElementText turns it into the same text on the way
    // back.
    key["t"] = d.RemoteFileName;
    const int64_t numeric = TextToInt64Def(w.first, -1);
    key["aou"] = numeric >= 0 ? json(numeric) : json(w.first);
    sheetKeys << Utf8ToQ(key.dump());
  }
  const RawUTF8 language = all && all->State ? all->State->GetLanguage() : RawUTF8();
  const QString title = Utf8ToQ(d.FileName);
  TBasicData* items = all->GetObject(table);
  // Takes plain pointers into results, which has to live until the last call. Tables, names and
  // keys run in step: entry i of each belongs to workplace i.
  auto exportOne = [&](const std::vector<const TSQLUlvekTableDB*>& parts, const QStringList& partNames,
                       const QStringList& partKeys, const QString& name) {
    TReportPreview preview(owner, name, nullptr, true, QStringLiteral("export"), nullptr, language, all);
    preview.Title = title;
    ExportProductAmounts(preview, parts, QString::fromLatin1(kExchangeTemplate), title, partNames, items, partKeys);
    return RunExcelExport(preview, folder, name, done);
  };
  if (separateFiles) {
    // The workplace name goes through SafeFileName, because it is free text and becomes part of a
    // file name.
    for (size_t i = 0; i < results.size(); ++i)
      exportOne({results[i].get()}, {names[int(i)]}, {sheetKeys[int(i)]},
                fileName + QStringLiteral("_") + SafeFileName(names[int(i)]));
  } else {
    std::vector<const TSQLUlvekTableDB*> parts;
    for (const auto& r : results) parts.push_back(r.get());
    exportOne(parts, names, sheetKeys, fileName);
  }
  return true;
}

// ---------------------------------------------------------------------------
// the amount import

RawUTF8 SheetCellText(const TWorksheet& sheet, int row, int col) {
  // A cell typed as a number and one typed as text give comparable texts: the number 12.5 reads as
  // 12.5 whatever the cell's format shows.
  const TCellValue v = sheet.Value(row, col);
  if (v.Kind == TCellKind::Number) return NumberText(v.Number);
  return QToUtf8(v.Text);
}

// An empty cell, other text or an object without both members leaves Valid false, which marks the
// sheet as none of ours. Table and workplace become text, so a numeric id compares with the
// elements of "aou".
TImportSheetKey ReadImportSheetKey(const TWorksheet& sheet) {
  TImportSheetKey key;
  const json o = ParseJson<json>(SheetCellText(sheet, kSheetKeyRow, kSheetKeyColumn), nullptr, false);
  if (!o.is_object() || !o.contains("t") || !o.contains("aou")) return key;
  key.Valid = true;
  key.Table = ElementText(o["t"]);
  key.Workplace = ElementText(o["aou"]);
  return key;
}

// Writes only one of the two results: the workplace when the sheet is of this file, otherTable
// when it is of another. With no key at all neither is touched, so an empty otherTable tells the
// caller that no file was named.
bool IsImportSheetOfFile(const TWorksheet& sheet, const RawUTF8& tableName, RawUTF8& workplace, RawUTF8& otherTable) {
  const TImportSheetKey key = ReadImportSheetKey(sheet);
  if (!key.Valid) return false;
  if (key.Table == tableName) {
    workplace = key.Workplace;
    return true;
  }
  otherTable = key.Table;
  return false;
}

// Columns count from 1, so 0 can stand for "not found". The sheet key in column 11 lies outside
// the search.
int FindHeaderColumn(const TWorksheet& sheet, const QString& key) {
  for (int c = 1; c <= kSheetKeyColumns; ++c)
    if (Utf8ToQ(SheetCellText(sheet, kSheetKeyRow, c)) == key) return c;
  return 0;
}

// Text 1 of the translator row is for a sheet that names no file; text 0 is put before the name of
// the register file the sheet does belong to. An unknown table name gives an empty text.
QString ImportSheetOwnerText(const RawUTF8& tableName) {
  const RawUTF8 texts = ExchangeTranslatorValue("e65", "v");
  if (tableName.empty()) return ArrayItemText(texts, 1);
  TAllData* all = GetAllData();
  TBasicData* files = all ? all->GetObject(ldFiles) : nullptr;
  if (!files) return {};
  try {
    auto rows = files->Select({"filename"}, "", qfLimit1, {"name"}, {tableName});
    if (!rows || !rows->HasRows()) return {};
    return ArrayItemText(texts, 0) + QStringLiteral(" ") + rows->GetString(1, rows->FieldIndex("name"));
  } catch (const std::exception&) {
    LogDroppedException("finding the register file of an amounts workbook");
    return {};
  }
}

// Maps the choice 0 to 5 to the column key, the place of the amount in an "aou" entry and whether
// it is counted in packages. Choice 2, for example, is "skl_ks", place 2, in packages. Place 0
// holds the workplace, so amounts start at 1. Other numbers give nullptr.
const TAmountKind* AmountKindOf(int kind) {
  static const TAmountKind kinds[] = {{"rsp_ks", 1, true}, {"rsp", 1, false}, {"skl_ks", 2, true},
                                      {"skl", 2, false},   {"prmn_ks", 3, true}, {"prmn", 3, false}};
  return kind >= 0 && kind < 6 ? &kinds[kind] : nullptr;
}

// Known units decide first: mass gives kg and the other known ones l. Only a unit the table does
// not know is judged by the letter g in it.
RawUTF8 AmountUnitText(std::string_view jn) {
  if (IsMassUnit(jn)) return "kg";
  if (UnitIndex(jn) >= 0) return "l";
  return jn.find('g') != std::string_view::npos ? "kg" : "l";
}

// "2,5" and "+2.5" both give 2.5; the plus is skipped because from_chars does not take one.
// "1.234,5" is refused, as it has two points after the replacement. After false the value may
// already hold the part that was read, so a caller that goes on has to reset it.
bool ReadAmountNumber(std::string_view text, double& value) {
  RawUTF8 t = TrimUTF8(text);
  std::replace(t.begin(), t.end(), ',', '.');
  if (t.empty()) return false;
  const char* first = t.data();
  if (*first == '+') ++first;
  const auto [p, ec] = std::from_chars(first, t.data() + t.size(), value);
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(value);
}

// An amount in packages is multiplied by the package size in the base unit: 3 packages of a size
// that comes to 25 give 75, and 3 of an unknown size stay 3. Other amounts pass through and only
// take the normal number form. Text that is no number counts as 0 here, so callers that must
// refuse it test it first.
RawUTF8 ConvertImportedAmount(std::string_view cellText, bool packages, std::string_view baleni, std::string_view jn) {
  double value = 0;
  if (!ReadAmountNumber(cellText, value)) value = 0;
  if (packages) {
    double size = 0;
    ReadAmountNumber(baleni, size);
    // as the export counted them: a package size of 0 counts as 1
    double base = QuantityToBaseUnit(jn, size);
    if (base == 0) base = 1;
    value *= base;
  }
  return NumberText(value);
}

namespace {

uint64_t CodeHash(std::string_view code) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a: the codes are short
  for (unsigned char c : code) h = (h ^ c) * 1099511628211ull;
  // Mixes the upper bits into the lower ones, since the lower bits choose the slot and the upper
  // 32 are kept as the tag.
  return h ^ (h >> 29);
}

}  // namespace

// Keeps a pointer to the rows and writes changes back into them. They must outlive this object and
// keep their order, because item i and record i are taken to be the same row.
TAmountImport::TAmountImport(TExportRecords& rows) : records_(&rows) {
  size_t bytes = 0;
  for (const TExportRecord& row : rows) bytes += row.Data.size() + row.IndexChar.size();
  Reserve(rows.size(), bytes);
  for (const TExportRecord& row : rows) AddItem(row.ID, row.IndexChar, ScanMembers(row.Data));
}

// The number of slots is a power of two, which lets a bit mask stand in for a remainder, and at
// least twice the count: 100 items give 256 slots. After growth the entries are placed again, as
// their slots depend on the size.
void TAmountImport::Reserve(size_t count, size_t textBytes) {
  items_.reserve(count);
  entries_.reserve(count);
  text_.reserve(textBytes);
  size_t size = 16;
  while (size < count * 2) size <<= 1;
  if (size > slots_.size()) {
    slots_.assign(size, 0);
    for (size_t e = 0; e < entries_.size(); ++e) PlaceEntry(e);
  }
}

// The names must stand in the order of the members of TMembers. The result is views into the
// document, good only while that text lives; AddItem copies them.
TAmountImport::TMembers TAmountImport::ScanMembers(std::string_view document) {
  std::string_view values[4];
  if (!JsonScanMembers(document, {"prod_id", "aou", "baleni", "jn"}, values)) return {};
  return {values[0], values[1], values[2], values[3]};
}

// Gives an offset and a length, not a pointer, because the shared text moves when it grows. Text
// is only ever appended: a rewritten "aou" leaves its old text behind. The offsets have 32 bits,
// so the whole text has to stay below 4 GiB.
TAmountImport::TSpan TAmountImport::Keep(std::string_view text) {
  const TSpan span{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())};
  text_ += text;
  return span;
}

void TAmountImport::PlaceEntry(size_t entry) {
  // Starts at the slot given by the lower hash bits and steps on to the next free one, wrapping
  // round at the end. This ends only because Reserve leaves free slots.
  size_t slot = entries_[entry].Hash & (slots_.size() - 1);
  while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
  // A slot holds the upper half of the hash and the entry's number plus one, so entry 0 is stored
  // as 1 and a slot of 0 means free.
  slots_[slot] = (entries_[entry].Hash >> 32 << 32) | (entry + 1);
}

// Adds a row for each item, also for one with a blank code, so that row numbers stay those of the
// records. Only items with a code get an entry for the search.
void TAmountImport::AddItem(int64_t id, std::string_view code, const TMembers& members) {
  const size_t row = items_.size();
  TItem item;
  item.ID = id;
  item.Code = Keep(code);
  item.ProductId = Keep(members.ProductId);
  item.Aou = Keep(members.Aou);
  item.Baleni = Keep(members.Baleni);
  item.Jn = Keep(members.Jn);
  items_.push_back(item);
  const std::string_view trimmed = TrimUTF8View(code);
  if (trimmed.empty()) return;
  const uint64_t hash = CodeHash(trimmed);
  // Codes are the same when they match without the blanks around them, while the comparison for
  // the first item uses the codes as written. On a tie the earlier item stays first.
  if (TCodeEntry* entry = FindCode(trimmed, hash)) {
    // as the sorted export has them: the first of a code by product code
    if (CompareProductCodes(code, Text(items_[entry->First].Code)) < 0) entry->First = row;
    ++entry->Count;
    return;
  }
  // Grows before the new entry would fill more than half of the slots: the ninth code in 16 slots
  // asks for 18 and leads to 32. The very first code makes the table.
  if ((entries_.size() + 1) * 2 > slots_.size()) Reserve(std::max<size_t>(entries_.size() * 2, 8), 0);
  TCodeEntry entry;
  // Points into the code just kept for the item instead of storing it again: for a code with two
  // blanks in front the entry starts two bytes later. This works because the trimmed view lies
  // inside the given code.
  entry.Code = {static_cast<uint32_t>(item.Code.At + (trimmed.data() - code.data())),
                static_cast<uint32_t>(trimmed.size())};
  entry.Hash = hash;
  entry.First = row;
  entry.Count = 1;
  entries_.push_back(entry);
  PlaceEntry(entries_.size() - 1);
}

// Compares the tags first, so the entries and their texts are looked at only on a likely hit. A
// free slot ends the search, and one is there as the table is at most half full. The pointer is
// good until the next AddItem, which may move the entries.
TAmountImport::TCodeEntry* TAmountImport::FindCode(std::string_view code, uint64_t hash) {
  if (slots_.empty()) return nullptr;
  const uint64_t tag = hash >> 32 << 32;
  for (size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
    const uint64_t v = slots_[slot];
    if (v == 0) return nullptr;
    if ((v & 0xFFFFFFFF00000000ull) != tag) continue;
    TCodeEntry& entry = entries_[(v & 0xFFFFFFFFull) - 1];
    if (entry.Hash == hash && Text(entry.Code) == code) return &entry;
  }
}

TAmountImport::TMembers TAmountImport::ItemMembers(size_t row) const {
  const TItem& item = items_[row];
  // The views point into the shared text and are good only until the next Keep.
  return {Text(item.ProductId), Text(item.Aou), Text(item.Baleni), Text(item.Jn)};
}

// The codes come without the blanks around them and in byte order, so the list does not depend on
// the order of the items.
std::vector<RawUTF8> TAmountImport::DuplicateCodes() const {
  std::vector<RawUTF8> codes;
  for (const TCodeEntry& entry : entries_)
    if (entry.Count > 1) codes.emplace_back(Text(entry.Code));
  std::sort(codes.begin(), codes.end());
  return codes;
}

namespace {

// A JSON integer that every reading and writing of an element gives back
// as it is: no sign but '-', no leading zero, no "-0", at most 15 digits.
bool IsPlainJsonInteger(std::string_view raw) {
  // Numbers that pass may be copied as they stand, without a round through text. "-0" and "007"
  // are refused because the library would not write them that way; 15 digits are held exactly by a
  // double too.
  size_t i = !raw.empty() && raw[0] == '-' ? 1 : 0;
  const size_t digits = raw.size() - i;
  if (digits == 0 || digits > 15) return false;
  if (raw[i] == '0') return digits == 1 && i == 0;
  for (; i < raw.size(); ++i)
    if (raw[i] < '0' || raw[i] > '9') return false;
  return true;
}

// Appends an element text as ArrayOfArraysToText writes it, after the
// numbers were brought into the JSON library's form.
void AppendAouElementText(RawUTF8& out, std::string_view text) {
  // The kind of the element before does not matter, only its text: "1.50" is written as 1.5
  // without quotes, even if it was a string.
  if (ExchangeWrittenAsNumber(text)) out += ExchangeNormalNumber(text);
  else if (text == "true" || text == "false" || text == "null") out += text;
  else JsonAppendQuoted(out, text);
}

}  // namespace

namespace {

// Calls element(raw) for each element of a JSON array text, in order; false
// when the text is no array or element says so.
template <class TElementFn>
bool ForEachArrayElement(std::string_view text, TElementFn element) {
  // Elements are handed out before the rest of the array was seen, so on false the callback has
  // already run for some, and what it wrote has to be thrown away. An empty array is valid and
  // gives no call.
  size_t p = JsonSkipWs(text, 0);
  if (p >= text.size() || text[p] != '[') return false;
  p = JsonSkipWs(text, p + 1);
  if (p < text.size() && text[p] == ']') return JsonSkipWs(text, p + 1) == text.size();
  while (p < text.size()) {
    const size_t end = JsonSkipValue(text, p);
    // Stops at a value that cannot be skipped and also when the callback refuses an element.
    if (end == std::string_view::npos || !element(text.substr(p, end - p))) return false;
    p = JsonSkipWs(text, end);
    if (p < text.size() && text[p] == ',') {
      p = JsonSkipWs(text, p + 1);
      continue;
    }
    // After an element only a comma or the closing bracket may come, and nothing but blanks after
    // the bracket.
    return p < text.size() && text[p] == ']' && JsonSkipWs(text, p + 1) == text.size();
  }
  return false;
}

// Adds one entry of "aou" (an array) to out with the converted amount at
// position when its first element is the workplace, padded to four
// elements; false when it is no array.
bool AppendRewrittenAouEntry(std::string_view entry, std::string_view workplace, size_t position,
                             std::string_view converted, RawUTF8& out) {
  out += '[';
  size_t count = 0;
  bool match = false;
  // the element as ElementText gives it, numbers then brought into the JSON
  // library's form; a plain integer is written back as it is
  auto append = [&](std::string_view element, bool plain) {
    if (count) out += ',';
    // Settled at the first element and kept for the rest of the entry, so the workplace has to
    // stand first.
    if (count == 0) match = element == workplace;
    // The padding comes through here as well, so an amount can be set at a place the entry did not
    // have: [7] with workplace 7, place 3 and amount 75 becomes [7,0,0,75]. [7,10,0] with place 2
    // becomes [7,10,75,0].
    if (match && count == position) AppendAouElementText(out, converted);
    else if (plain) out += element;
    else AppendAouElementText(out, element);
    ++count;
  };
  const bool array = ForEachArrayElement(entry, [&](std::string_view element) {
    if (IsPlainJsonInteger(element)) {
      append(element, true);
      return true;
    }
    const std::optional<RawUTF8> text = ExchangeRawElementText(element);
    if (text) append(*text, false);
    return text.has_value();
  });
  // The output is cut off in the middle at this point; the false goes up to ApplyImportedAmount,
  // which then leaves the item alone.
  if (!array) return false;
  while (count < 4) append("0", false);
  out += ']';
  return true;
}

}  // namespace

// The entries of other workplaces keep their amounts but are brought into the same written form. A
// workplace without an entry gets none: the result is then true with no amount changed. The input
// must not be a view into out, which is cleared first.
bool RewriteAouAmounts(std::string_view raw, std::string_view workplace, size_t position, std::string_view converted,
                       RawUTF8& out) {
  out.clear();
  out += '[';
  bool first = true;
  const bool array = ForEachArrayElement(raw, [&](std::string_view entry) {
    if (!first) out += ',';
    first = false;
    return AppendRewrittenAouEntry(entry, workplace, position, converted, out);
  });
  if (!array) return false;
  out += ']';
  return true;
}

// Gives the id of the changed item, or -1 when the cell is no number, the code is unknown or the
// item has no usable "aou"; the item and its record are then as before. Sheets are applied one
// after another, and each call builds on the "aou" the last one left.
int64_t TAmountImport::ApplyImportedAmount(const RawUTF8& productId, const RawUTF8& workplace, const RawUTF8& cellText,
                                           const TAmountKind& kind, RawUTF8& converted, size_t* rowIndex) {
  double number = 0;
  // Refuses a blank or wrong cell before the conversion, which would take it as 0 and overwrite
  // the stored amount.
  if (!ReadAmountNumber(cellText, number)) return -1;
  const std::string_view code = TrimUTF8View(productId);
  const TCodeEntry* entry = code.empty() ? nullptr : FindCode(code, CodeHash(code));
  if (!entry) return -1;
  // When several items share a code, only the first of them is changed; DuplicateCodes reports
  // such codes to the caller.
  const size_t row = entry->First;
  // These views go stale once the new "aou" is kept below, so they are used up before that.
  const TMembers members = ItemMembers(row);
  if (members.Aou.empty()) return -1;
  converted = ConvertImportedAmount(cellText, kind.Packages, ExchangeRawMemberText(members.Baleni),
                                    ExchangeRawMemberText(members.Jn));
  if (!RewriteAouAmounts(members.Aou, workplace, size_t(kind.Position), converted, rewritten_)) return -1;
  // only "aou" is written again: the rest of the document stays as it is
  items_[row].Aou = Keep(rewritten_);
  if (records_) {
    TExportRecord& record = (*records_)[row];
    // The scan gives a view into Data, so the difference of the two pointers is the place of the
    // old array, and only that stretch is replaced.
    std::string_view aou;
    JsonScanMembers(record.Data, {"aou"}, &aou);
    const size_t at = static_cast<size_t>(aou.data() - record.Data.data());
    record.Data.replace(at, aou.size(), rewritten_);
    // The kept tree still has the old amounts and must go, or the next export would write them.
    // Clearing the mark as well makes AppendRecordText parse the new text.
    record.Parsed.reset();
    record.DataIsDump = false;
  }
  if (rowIndex) *rowIndex = row;
  return items_[row].ID;
}

// Fields stand in quotes whatever they hold, which lets a semicolon or line break in a code pass.
// A quote inside is doubled: a"b is written as "a""b". The line gets no line break here.
void AppendAmountCsvLine(RawUTF8& text, std::string_view productId, std::string_view aou, std::string_view unit,
                         std::string_view amounts) {
  bool first = true;
  for (const std::string_view field : {productId, aou, unit, amounts}) {
    if (!first) text += ';';
    first = false;
    text += '"';
    for (size_t from = 0;;) {
      const size_t quote = field.find('"', from);
      if (quote == std::string_view::npos) {
        text.append(field, from);
        break;
      }
      // Copies up to and including the quote found; the line after adds the second one.
      text.append(field, from, quote + 1 - from);
      text += '"';
      from = quote + 1;
    }
    text += '"';
  }
}

RawUTF8 AmountCsvLine(const RawUTF8& productId, const RawUTF8& aou, const RawUTF8& unit, const RawUTF8& amounts) {
  RawUTF8 line;
  AppendAmountCsvLine(line, productId, aou, unit, amounts);
  return line;
}

// Line breaks stand between lines only, so the last line has none, as in the file WriteAmountCsv
// makes.
RawUTF8 AmountCsvText(const std::vector<RawUTF8>& lines) {
  RawUTF8 text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

namespace {

// The items of a file with their codes as the export has them: only the
// members the import reads and writes ("prod_id", "aou", "baleni", "jn"),
// picked out of each document as the rows come, without a result table of
// them (nor sorted: TAmountImport finds the first of a code itself). A
// document that is no valid object has none and is skipped later.
void ReadAmountItems(TTableData& items, TAmountImport& import) {
  // A table that is not set up gives no items, and each code in the workbook is then counted as
  // skipped.
  if (!items.Initialised()) return;
  const bool indexedKeys = items.IndexIntKey == "prod_id" || items.IndexCharKey == "prod_id" ||
                           items.IndexIntKey == "bl" || items.IndexCharKey == "bl";
  // a code kept only in an index column is read from there
  const std::string fallback = indexedKeys ? items.ColumnSQL("prod_id") : std::string("NULL");
  // Where no index column holds the code, NULL stands in for it, so that column 2 exists in either
  // case. The order of ids decides which of two equal codes is first.
  const std::string sql = "select id, data, " + fallback + " as code from " + items.TableName + " order by id";
  // the last count is a good guess of the size: the members and codes take some 50 bytes
  const auto expected = static_cast<size_t>(std::max<int64_t>(items.RowCount.load(), 0));
  import.Reserve(expected, expected * 64);
  TSqlStatement rows(items.DB(), sql);
  RawUTF8 code;
  while (rows.Step()) {
    // The views point into the current row, so AddItem has to copy them before the next Step().
    const TAmountImport::TMembers members = TAmountImport::ScanMembers(rows.ColumnText(1));
    // The code in the document wins; the column counts only for a document without that member.
    if (!members.ProductId.empty()) code = ExchangeRawMemberText(members.ProductId);
    else code.assign(rows.ColumnText(2));
    import.AddItem(rows.ColumnInt64(0), code, members);
  }
}

// The text of a cell of a row of a sheet, as SheetCellText reads it.
void RowCellText(const TRowInfo& row, int col, RawUTF8& text) {
  // The text is filled in place so that the loop over the rows can use one buffer again and again.
  // The binary search needs the cells in order of their columns, and a column without a cell gives
  // an empty text.
  text.clear();
  auto it = std::lower_bound(row.Cells.begin(), row.Cells.end(), col, [](const TCell& c, int v) { return c.Col < v; });
  if (it == row.Cells.end() || it->Col != col) return;
  if (it->Value.Kind == TCellKind::Number) {
    const double v = it->Value.Number;
    char buf[64];
    // Writes the shortest form that reads back as the same number; 64 characters are more than a
    // double needs for that. Values that are not finite go the slower way through NumberText.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (std::isfinite(v) && ec == std::errc()) text.assign(buf, end);
    else text = NumberText(v);
    return;
  }
  text = QToUtf8(it->Value.Text);
}

// The CSV of the changes, written to the file in pieces; the items changed
// (-1 when the file could not be written).
int WriteAmountCsv(const QString& fileName, const TAmountImport& import,
                   const std::vector<std::pair<size_t, RawUTF8>>& changes) {
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
  // Pieces of 1 MiB; the extra 4096 bytes take the line that goes past the limit before the text
  // is flushed.
  constexpr size_t kPiece = 1 << 20;
  RawUTF8 text;
  text.reserve(kPiece + 4096);
  auto flush = [&f, &text] {
    const bool written = f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    text.clear();
    return written;
  };
  int lines = 0;
  for (const auto& [at, amounts] : changes) {
    const TAmountImport::TMembers members = import.ItemMembers(at);
    // Counts the line and puts the break before each line but the first.
    if (lines++) text += "\r\n";
    // "aou" was written by the import in the JSON library's own form
    AppendAmountCsvLine(text, ExchangeRawMemberText(members.ProductId), members.Aou,
                        AmountUnitText(ExchangeRawMemberText(members.Jn)), amounts);
    if (text.size() >= kPiece && !flush()) return -1;
  }
  if (!flush()) return -1;
  // The error is asked for after closing, because Qt buffers writes and a failure may show only
  // when the last of them reach the disk.
  f.close();
  return f.error() == QFileDevice::NoError ? lines : -1;
}

}  // namespace

// Nothing in the database changes here: the amounts are rewritten in memory and leave as a CSV for
// the custom import. The result says how many items changed, how many rows were skipped, which
// codes are double and whether the upload started.
TAmountImportResult ImportAmountsWorkbook(QObject* owner, TMessageTargetPtr target, LoadData table,
                                          const QString& fileName, TFileUpload& uploads, int kind,
                                          TCustomImportUpload& pending) {
  TAmountImportResult result;
  TAllData* all = GetAllData();
  TTableData* items = OpenFileData(table, all);
  if (!items) return result;
  // 5. (first) the file's items as they are (the workplace rows are not
  // needed here), read by a thread of its own while this one reads the
  // workbook: neither needs the other, and the user waits for the longer of
  // the two only. The reading thread takes the database lock, which this
  // one does not hold here; the table is made (when missing) before.
  if (items->Initialised()) items->EnsureTable();
  TAmountImport import;
  // An exception that leaves a thread's function ends the program, so it is caught there, kept
  // here and thrown again by the calling thread.
  std::exception_ptr readFailure;
  // The thread works on locals of this function by reference, so no way out may come before the
  // join.
  std::thread itemReader([items, &import, &readFailure] {
    try {
      ReadAmountItems(*items, import);
    } catch (...) {
      readFailure = std::current_exception();
    }
  });
  // 1. the workbook, within the reader's limits
  TXlsxReadResult read;
  try {
    read = ReadXlsxFile(fileName);
  } catch (...) {
    // Destroying a thread that was not joined ends the program, so the failed read of the workbook
    // waits for the other thread before it goes on up.
    itemReader.join();
    throw;
  }
  itemReader.join();
  // Looked at only after the join, when the other thread can no longer write it.
  if (readFailure) std::rethrow_exception(readFailure);
  if (!read.Workbook) {
    ShowExchangeError(owner, {fileName, QString()}, Err_invalid_importXLS, false);
    return result;
  }
  const TWorkbook& book = *read.Workbook;
  // 2. - 3. a sheet of this file
  bool found = false;
  // One matching sheet is enough to accept the workbook. Otherwise otherTable holds the file named
  // by the last sheet with a key, and the message tells the user where the workbook belongs.
  RawUTF8 otherTable, workplace;
  for (int s = 0; s < book.SheetCount() && !found; ++s)
    if (const TWorksheet* sheet = book.Sheet(s)) found = IsImportSheetOfFile(*sheet, items->ServerName, workplace, otherTable);
  if (!found) {
    ShowExchangeError(owner, {fileName, ImportSheetOwnerText(otherTable)}, Err_invalid_importXLS, false);
    return result;
  }
  // 4. the amount
  const TAmountKind* amount = AmountKindOf(kind);
  if (!amount) {
    ShowExchangeError(owner, {fileName, ArrayItemText(ExchangeTranslatorValue("e65", "v"), 1)}, Err_invalid_importXLS,
                      false);
    return result;
  }
  // 6. - 8. every sheet of this file
  std::vector<std::pair<size_t, RawUTF8>> changes;  // item's row, converted amounts
  // Has one number for each item, -1 while it is unchanged, and leads straight to its entry in
  // changes without a search.
  std::vector<int32_t> changeOf;                     // row -> its entry
  RawUTF8 code, cell, converted;
  for (int s = 0; s < book.SheetCount(); ++s) {
    const TWorksheet* sheet = book.Sheet(s);
    RawUTF8 sheetWorkplace, ignored;
    // Sheets of other files are passed over silently, and each remaining sheet brings its own
    // workplace.
    if (!sheet || !IsImportSheetOfFile(*sheet, items->ServerName, sheetWorkplace, ignored)) continue;
    const int valueColumn = FindHeaderColumn(*sheet, QString::fromLatin1(amount->Key));
    const int codeColumn = FindHeaderColumn(*sheet, QStringLiteral("prod_id"));
    // A sheet without the chosen amount or without the codes is left out as a whole; its rows do
    // not count as skipped.
    if (!valueColumn || !codeColumn) continue;
    if (changes.capacity() == 0) changes.reserve(std::min(sheet->Rows().size(), import.ItemCount()));
    // the rows in order straight from the sheet (rows without cells do not exist there)
    for (auto rowIt = sheet->Rows().upper_bound(kSheetKeyRow); rowIt != sheet->Rows().end(); ++rowIt) {
      RowCellText(rowIt->second, codeColumn, code);
      // Rows without a code are ignored and not counted. Those with a code that fail, through an
      // unknown code or a cell that is no number, go into Skipped.
      if (TrimUTF8View(code).empty()) continue;
      RowCellText(rowIt->second, valueColumn, cell);
      size_t at = 0;
      if (import.ApplyImportedAmount(code, sheetWorkplace, cell, *amount, converted, &at) < 0) {
        ++result.Skipped;
        continue;
      }
      if (changeOf.empty()) changeOf.assign(import.ItemCount(), -1);
      if (changeOf[at] < 0) {
        changeOf[at] = static_cast<int32_t>(changes.size());
        changes.emplace_back(at, converted);
      } else {
        // An item changed again, on another sheet or in a further row, keeps its one CSV line: the
        // amounts 75 and 20 end as "75,20", in the order they were met.
        RawUTF8& amounts = changes[size_t(changeOf[at])].second;
        amounts += ',';
        amounts += converted;
      }
    }
  }
  result.Duplicates = import.DuplicateCodes();
  // Without a change there is no CSV and no upload; the skipped rows and double codes are still
  // reported.
  if (changes.empty()) return result;
  // 9. the CSV of the changes, uploaded for the custom import
  const RawUTF8 lic = all->State ? all->State->GetCustomerId() : RawUTF8();
  const QString folder = all->State ? IncludeTrailingDelimiter(Utf8ToQ(all->State->TempPath)) : QString();
  QDir().mkpath(folder);
  // The new identifier in the name keeps two imports of the same customer from writing to one
  // file.
  result.CsvFile = folder + Utf8ToQ(lic) + QStringLiteral(".") + NewUniqueIdentifier() + QStringLiteral(".csv");
  const int written = WriteAmountCsv(result.CsvFile, import, changes);
  if (written < 0) {
    ShowExchangeError(owner, {result.CsvFile}, Err_upload, false);
    return result;
  }
  result.Changed = written;
  // The parameter is the place of the amount in an entry, 1 to 3, and not the choice 0 to 5:
  // choice 2 sends "2", choice 5 sends "3".
  result.Started = UploadCustomImportFile(owner, std::move(target), table, result.CsvFile,
                                          std::to_string(amount->Position), uploads, lic, pending);
  // The file is deleted only when the upload did not start; after a start it is still needed for
  // reading.
  if (!result.Started) QFile::remove(result.CsvFile);
  return result;
}

// Starts one upload at a time for each table. It tells the caller only whether the upload was
// started; how it ended is left to the message target.
bool UploadCustomImportFile(QObject* owner, TMessageTargetPtr target, LoadData table, const QString& fileName,
                            const RawUTF8& parameter, TFileUpload& uploads, const RawUTF8& lic,
                            TCustomImportUpload& pending) {
  if (HasPendingUpload(uploads, table)) {
    ShowExchangeError(owner, {}, Err_Upload_Progress, false);
    return false;
  }
  const int index = AddUploadFile(uploads, table);
  // A reference into the list of uploads, so nothing may be added to that list before its last use
  // below.
  TUPloadFileRecord& record = uploads[size_t(index)];
  record.Lic = lic;
  record.FileName = QToUtf8(QFileInfo(fileName).fileName());
  // Filled before the upload starts, so it is complete when an answer comes. The file name is kept
  // only when there is a parameter; the upload record has the name without its folder.
  pending = TCustomImportUpload{table, parameter.empty() ? QString() : fileName, parameter, lic, true};
  UploadFile(fileName, 0, owner, false, std::move(target), record.RowID);
  return true;
}

// ---------------------------------------------------------------------------
// the whole-file import

bool ReadExportFile(const QString& fileName, TFileExport& document) {
  // A file that cannot be opened and one that is no export both give false, and the document is
  // then unchanged.
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  return ParseFileExport(std::string_view(bytes.constData(), size_t(bytes.size())), document);
}

// Gives the thread of the request, or nullptr when nothing was sent. The rows are not compared
// with the table here; the text goes to the server together with the wish to empty the table
// first.
std::shared_ptr<THTTPStaticThread> ImportFileExport(QObject* owner, TMessageTargetPtr target, LoadData table,
                                                    const TFileExport& document, bool emptyFirst) {
  TAllData* all = GetAllData();
  TTableData* items = OpenFileData(table, all);
  if (!items) return nullptr;
  // The counts written at export time are compared with the rows present before anything is sent,
  // which matters most when the table is to be emptied first.
  if (!ExportCountsMatch(document)) {
    ShowExchangeError(owner, {Utf8ToQ(document.FileName)}, Err_invalid_import, true);
    return nullptr;
  }
  const RawUTF8 lic = all->State ? all->State->GetCustomerId() : RawUTF8();
  // Records read from a file carry the mark DataIsDump, so their data goes into the text without
  // being parsed again.
  auto thread = RequestTableImport(owner, std::move(target), items->ServerName, lic, emptyFirst, FileExportText(document));
  if (!thread) ShowExchangeError(owner, {Utf8ToQ(document.FileName)}, Err_invalid_import, true);
  return thread;
}

// Joins the two steps for callers that have only a file name. The document can be local, since the
// request gets a text made from it.
std::shared_ptr<THTTPStaticThread> ImportJSONFile(QObject* owner, TMessageTargetPtr target, LoadData table,
                                                  const QString& fileName, bool emptyFirst) {
  TFileExport document;
  if (!ReadExportFile(fileName, document)) {
    ShowExchangeError(owner, {fileName}, Err_invalid_import, true);
    return nullptr;
  }
  return ImportFileExport(owner, std::move(target), table, document, emptyFirst);
}

}  // namespace ulvek
