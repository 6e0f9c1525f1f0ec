/*
 * Turns a substance dossier into the lines of one of five grid sections: studies, results of a
 * study, DNEL, PNEC and study details. GetDossierGridTable has BuildDossierGridLines choose the
 * section's builder, which fills JSON documents keyed by column name. Those documents then go two
 * ways: into the section's work table in the database, and into an in-memory table that is
 * returned. Fixed texts come from translator entries and column captions in the requested
 * language. The work table is reached through the global TAllData and only on the main thread; the
 * returned rows don't depend on it.
 */
#include "hazard/DossierGrids.h"

#include <algorithm>

#include "data/base/LogDropped.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/Database.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/DossierTerms.h"
#include "platform/MainThread.h"

namespace ulvek {

using json = nlohmann::ordered_json;

// --- shared helpers ---

json TranslatorEntry(const RawUTF8& key, const RawUTF8& language) {
  TAllData* all = GetAllData();
  if (!all) return json::object();
  std::shared_ptr<TBasicData> ds;
  const RawUTF8 current = all->State ? all->State->GetLanguage() : RawUTF8();
  // An empty language means the current one. Another language is loaded into ldExtTranslator
  // instead, so ldTranslator keeps serving the current language. Failures end in an empty object,
  // from which TranslatorItem reads empty texts.
  if (language.empty() || language == current) ds = all->GetShared(ldTranslator);
  else if (all->EnsureLanguage(language, "ulvek", ldExtTranslator, "translator")) ds = all->GetShared(ldExtTranslator);
  if (!ds) return json::object();
  try {
    auto rows = ds->Select({"n"}, "", qfLimit1, {"data"}, {key});
    if (rows && rows->RowCount() > 0) {
      json doc = ParseJSONOrNull(rows->GetU(1, "data"));
      if (doc.is_object()) return doc;
    }
  } catch (const std::exception& e) {
    LogDroppedException(std::string("translator entry ") + key + ": " + e.what());
  }
  return json::object();
}

RawUTF8 TranslatorItem(const json& entry, const char* member, size_t n) {
  json items = DocGetVar(entry, member);
  // The member may hold its array as JSON text inside the document, so a string is parsed a second
  // time before indexing.
  if (items.is_string()) items = ParseJSONOrNull(items.get<std::string>());
  if (!items.is_array() || n >= items.size()) return {};
  return VariantToUTF8Text(items[n]);
}

// Creates the table object on first use. Off the main thread it gives null before touching
// TAllData, which makes ReplaceWorkTable return false without writing.
std::shared_ptr<TBasicData> MainThreadWorkTable(LoadData table) {
  if (!IsMainThread()) return nullptr;
  TAllData* all = GetAllData();
  if (!all) return nullptr;
  if (!all->GetObject(table)) all->CreateObject(table);
  return all->GetShared(table);
}

bool ReplaceWorkTable(LoadData table, const std::vector<json>& documents, const RawUTF8& language) {
  std::shared_ptr<TBasicData> ds = MainThreadWorkTable(table);
  if (!ds) return false;
  std::vector<RawUTF8> texts;
  texts.reserve(documents.size());
  for (const json& d : documents) texts.push_back(d.dump());
  try {
    ds->EnsureTable();
    TSqlTransaction tx(ds->DB());
    // An empty list needs DeleteAll, otherwise the lines of the previously shown dossier would
    // stay in the table.
    const bool ok = texts.empty() ? ds->DeleteAll() : ds->FillFromArray(texts, true, language);
    tx.Commit();
    return ok;
  } catch (const std::exception& e) {
    LogDroppedException(std::string("work table ") + ds->TableName + ": " + e.what());
    return false;
  }
}

// Cells are laid out line by line in column order, one for each column of each document, because
// FromCells gets only the column names and a flat list. Members that aren't in the column list are
// left out.
std::unique_ptr<TSQLUlvekTableDB> RowsOfDocuments(const TTexts& columns, const std::vector<json>& documents) {
  std::vector<std::optional<std::string>> cells;
  cells.reserve(columns.size() * documents.size());
  for (const json& d : documents)
    for (const RawUTF8& c : columns) {
      const json* v = d.is_object() && d.contains(c) ? &d[c] : nullptr;
      // A missing member still takes its place as an empty text; skipping it would shift the later
      // cells. The "result" column of StudyLines, which its documents never set, comes out this
      // way.
      cells.emplace_back(v ? VariantToUTF8Text(*v) : RawUTF8());
    }
  return TSQLUlvekTableDB::FromCells(std::vector<std::string>(columns.begin(), columns.end()), std::move(cells));
}

// --- the sections ---

namespace {

// Zero and negative numbers count as not given and show as an empty text instead of 0.
json NumberOrEmpty(int value) { return value > 0 ? json(value) : json(""); }
RawUTF8 BlankIfEmpty(const RawUTF8& text) { return text.empty() ? RawUTF8(" ") : text; }
bool IsBlankText(const RawUTF8& text) { return TrimUTF8(text).empty(); }

const TDossierStudy* StudyAt(const TDossierInfo& info, int index) {
  return index >= 0 && static_cast<size_t>(index) < info.studies.size() ? &info.studies[index] : nullptr;
}

// A result entry as the grids show it: the translated value (or the value),
// then ", " and the key when there is one.
RawUTF8 GridResultText(const TDossierResult& r, const RawUTF8& language) {
  // Without a translation the raw value is shown, so a term unknown to the translator isn't lost.
  RawUTF8 text = TranslateDossierTerm("L", r.value, language);
  if (text.empty()) text = r.value;
  if (!IsBlankText(r.key)) text += ", " + r.key;
  return text;
}

// "OECD n" (when set) and the purpose, joined with ", ".
RawUTF8 GuidelineText(int oecd, const RawUTF8& purpose) {
  RawUTF8 out = oecd > 0 ? "OECD " + std::to_string(oecd) : RawUTF8();
  if (!purpose.empty()) AppendSeparated(out, purpose, ", ");
  return out;
}

// Here index is a position in StudyTypes, not a study. The table and columns are set before the
// range check, so an index out of range gives an empty grid that still has its columns.
void StudyLines(const TDossierInfo& info, int index, TDossierGridLines& out) {
  out.Table = ldDossierStudy;
  out.Columns = {"study", "r", "year", "oecd", "url", "arow", "route", "result"};
  if (index < 0 || index >= static_cast<int>(StudyTypes.size())) return;
  for (size_t s = 0; s < info.studies.size(); ++s) {
    const TDossierStudy& st = info.studies[s];
    if (st.typ != StudyTypes[index]) continue;
    // A study without results, or whose results hold only blanks in both key and value, gets no
    // line.
    if (std::none_of(st.result.begin(), st.result.end(),
                     [](const TDossierResult& r) { return !IsBlankText(r.key) || !IsBlankText(r.value); }))
      continue;
    // "arow" is the position in info.studies, counted over skipped studies too, which is the index
    // StudyResultLines expects. If only studies 0 and 2 match, the two lines carry 0 and 2.
    out.Lines.push_back({{"arow", static_cast<int>(s)},
                         {"study", st.name},
                         {"r", NumberOrEmpty(st.reliability)},
                         {"year", NumberOrEmpty(st.reference_year)},
                         {"oecd", NumberOrEmpty(st.oecd)},
                         {"url", st.url},
                         {"route", st.route}});
  }
}

// Unlike in StudyLines, index is a position in info.studies. Guideline, route and organism belong
// to the study, so they are worked out once and repeated on each result line.
void StudyResultLines(const TDossierInfo& info, int index, const RawUTF8& language, TDossierGridLines& out) {
  out.Table = ldDossierStudyD;
  out.Columns = {"typ", "result", "exp", "org"};
  const TDossierStudy* st = StudyAt(info, index);
  if (!st) return;
  const RawUTF8 purpose = st->purposeflag.empty() ? RawUTF8() : TranslateDossierTerm("S", st->purposeflag, language);
  const RawUTF8 typ = GuidelineText(st->oecd, purpose);
  const RawUTF8 route = TranslateDossierTerm("R", st->route, language);
  const RawUTF8 organism = TranslateDossierTerm("A", st->organism, language);
  for (const TDossierResult& r : st->result) {
    if (IsBlankText(r.key) && IsBlankText(r.value)) continue;
    out.Lines.push_back({{"typ", typ}, {"result", GridResultText(r, language)}, {"exp", route}, {"org", organism}});
  }
}

int DnelIndex(std::string_view key) {
  for (size_t d = 0; d < DnelKeys.size(); ++d)
    if (key == DnelKeys[d]) return static_cast<int>(d);
  return -1;
}

// The column list of a table by its registry name (no data set needed).
void RegistryTableColumns(LoadData table, const RawUTF8& language, TColumnsInfo& columns) {
  columns.clear();
  const TRecordClass* cls = TableRegistry()[table].RecordClass;
  if (cls) LoadTableColumns(GetAllData(), columns, cls->TableName, language);
}

// The captions of a work table's columns in a language.
json CaptionLine(LoadData table, const TTexts& keys, const RawUTF8& language) {
  TColumnsInfo columns;
  RegistryTableColumns(table, language, columns);
  json line = json::object();
  for (const RawUTF8& k : keys) line[k] = BlankIfEmpty(ColumnByName(columns, k).Caption);
  return line;
}

void DnelLines(const TDossierInfo& info, int index, const RawUTF8& language, TDossierGridLines& out) {
  out.Table = ldDnel;
  out.Columns = {"es", "ce", "te", "tu", "u", "v"};
  // Index only switches the section on: a negative one gives no lines, any other the same full
  // list.
  if (index < 0) return;
  const json eccs = TranslatorEntry("eccsinfotxt", language);
  const json dnel = TranslatorEntry("dnelinfotxt", language);
  auto item = [&](size_t n) { return TranslatorItem(dnel, "v", n); };
  out.Lines.push_back(CaptionLine(ldDnel, out.Columns, language));
  for (int r = 1; r <= 18; ++r) {
    RawUTF8 es, ce, te, tu;
    // Group texts appear only on certain rows; the others stay empty and become a single blank
    // when the line is written.
    if (r == 5) es = TranslatorItem(eccs, "v", 9);
    else if (r == 14) es = TranslatorItem(eccs, "v", 10);
    if (r == 2 || r == 10) ce = item(0);
    else if (r == 6 || r == 14) ce = item(1);
    else if (r == 17) ce = item(2);
    // Rows 1 to 16 repeat the items 5, 6, 3, 4: row 7 gives (7 - 1) % 4 = 2, so item 3. The last
    // two rows each combine a pair.
    if (r == 17) te = item(5) + " " + item(6);
    else if (r == 18) te = item(3) + " " + item(4);
    else te = item(std::array<size_t, 4>{5, 6, 3, 4}[(r - 1) % 4]);
    // Even rows take item 8 only up to row 16; row 18 falls back to item 7 like the odd ones.
    tu = (r <= 16 && r % 2 == 0) ? item(8) : item(7);
    // Rows follow DnelDisplayOrder while info.dnel is indexed by DnelKeys, so the key is looked up
    // to get from one order to the other. A key not found keeps its row, with a blank value.
    const int d = DnelIndex(DnelDisplayOrder[r - 1]);
    const RawUTF8 value = d >= 0 ? ConvertQuantityUnit(info.dnel[d]) : RawUTF8();
    out.Lines.push_back({{"es", BlankIfEmpty(es)},
                         {"ce", BlankIfEmpty(ce)},
                         {"te", BlankIfEmpty(te)},
                         {"tu", BlankIfEmpty(tu)},
                         {"u", " " + TranslatorItem(dnel, "v2", r - 1)},
                         {"v", BlankIfEmpty(value)}});
  }
}

// The text split at its first blank: the part before it (first) or after it.
RawUTF8 HalfOf(const RawUTF8& text, bool first) {
  // "a b c" gives "a" and "b c". A text without a blank belongs wholly to the first half, and the
  // second is empty.
  const size_t blank = text.find(' ');
  if (blank == RawUTF8::npos) return first ? text : RawUTF8();
  return first ? text.substr(0, blank) : text.substr(blank + 1);
}

void PnecLines(const TDossierInfo& info, int index, const RawUTF8& language, TDossierGridLines& out) {
  out.Table = ldPNEC;
  out.Columns = {"sln", "s", "pnec", "u", "v"};
  if (index < 0) return;
  const json eccs = TranslatorEntry("eccsinfotxt", language);
  const json pnec = TranslatorEntry("pnecinfotxt", language);
  TColumnsInfo infoColumns;
  RegistryTableColumns(ldECCSInfo, language, infoColumns);
  int firstPn = -1;
  // Row r takes the caption of column firstPn + r - 1, so the columns from the first "pn" key on
  // must stand together and in the order of info.pnec. Rows past the last column get a blank
  // caption.
  for (size_t c = 0; c < infoColumns.size() && firstPn < 0; ++c)
    if (infoColumns[c].Key.rfind("pn", 0) == 0) firstPn = static_cast<int>(c);
  out.Lines.push_back(CaptionLine(ldPNEC, out.Columns, language));
  for (int r = 1; r <= 9; ++r) {
    RawUTF8 sln;
    // One translated text is spread over two neighbouring rows: item 11 over rows 3 and 4, item 22
    // over rows 7 and 8.
    if (r == 3 || r == 4) sln = HalfOf(TranslatorItem(eccs, "v", 11), r == 3);
    else if (r == 7 || r == 8) sln = HalfOf(TranslatorItem(eccs, "v", 22), r == 7);
    RawUTF8 s;
    if (firstPn >= 0 && static_cast<size_t>(firstPn + r - 1) < infoColumns.size())
      s = infoColumns[firstPn + r - 1].Caption;
    out.Lines.push_back({{"sln", BlankIfEmpty(sln)},
                         {"s", BlankIfEmpty(s)},
                         {"pnec", BlankIfEmpty(TranslatorItem(pnec, "v", r - 1))},
                         {"u", BlankIfEmpty(TranslatorItem(pnec, "v2", r - 1))},
                         {"v", " " + ConvertQuantityUnit(info.pnec[r - 1])}});
  }
}

// Index is a position in StudyTypes as in StudyLines, but studies without usable results are kept
// here.
void StudyDetailLines(const TDossierInfo& info, int index, const RawUTF8& language, TDossierGridLines& out) {
  out.Table = ldDossierStudy;
  out.Columns = {"study", "oecd", "result", "organism", "route", "r", "year", "purpose", "ucel", "ro", "po"};
  if (index < 0 || index >= static_cast<int>(StudyTypes.size())) return;
  static const std::array<const char*, 3> defaultRoutes = {"oral", "dermal", "inhalation"};
  for (const TDossierStudy& st : info.studies) {
    if (st.typ != StudyTypes[index]) continue;
    RawUTF8 result;
    for (const TDossierResult& r : st.result) AppendSeparated(result, GridResultText(r, language), "<br>");
    RawUTF8 route = st.route;
    // A blank route, or the text "null", is replaced by the usual one for the first three study
    // types: index 1 gives "dermal". The limit of 3 also keeps the array access in range. "ro"
    // below still carries the stored route.
    if ((IsBlankText(route) || route == "null") && index < 3) route = defaultRoutes[index];
    const RawUTF8 purpose = st.purposeflag.empty() ? RawUTF8() : TranslateDossierTerm("S", st.purposeflag, language);
    out.Lines.push_back({{"study", st.name},
                         {"oecd", st.oecd > 0 ? "OECD " + std::to_string(st.oecd) : RawUTF8()},
                         {"result", result},
                         {"organism", TranslateDossierTerm("A", st.organism, language)},
                         {"route", TranslateDossierTerm("R", route, language)},
                         {"r", NumberOrEmpty(st.reliability)},
                         {"year", NumberOrEmpty(st.reference_year)},
                         {"purpose", purpose},
                         {"ucel", GuidelineText(st.oecd, purpose)},
                         {"ro", st.route},
                         {"po", st.purposeflag}});
  }
}

}  // namespace

bool BuildDossierGridLines(const TDossierInfo& info, int index, int section, const RawUTF8& language,
                           TDossierGridLines& out) {
  // Clears lines left from an earlier call. The result is false only for an unknown section; a bad
  // index still returns true, with columns and no lines.
  out = TDossierGridLines{};
  switch (section) {
    case dsStudies: StudyLines(info, index, out); return true;
    case dsStudyResults: StudyResultLines(info, index, language, out); return true;
    case dsDnel: DnelLines(info, index, language, out); return true;
    case dsPnec: PnecLines(info, index, language, out); return true;
    case dsStudyDetails: StudyDetailLines(info, index, language, out); return true;
    default: return false;
  }
}

std::unique_ptr<TSQLUlvekTableDB> GetDossierGridTable(const TDossierInfo& info, int index, int section,
                                                      const RawUTF8& language) {
  TDossierGridLines lines;
  if (!BuildDossierGridLines(info, index, section, language, lines)) return nullptr;
  // The outcome is not needed, since the returned rows are built from the same lines in memory and
  // are complete even when the work table couldn't be written.
  ReplaceWorkTable(lines.Table, lines.Lines);
  return RowsOfDocuments(lines.Columns, lines.Lines);
}

}  // namespace ulvek
