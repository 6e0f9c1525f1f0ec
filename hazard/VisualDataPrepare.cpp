/*
 * Turns compact stored lists and catalogue rows into JSON row texts, and some of them into work
 * tables. The list converters share one path: clear the rows, decode the text through Entries,
 * write one object per entry, and on an exception log it and hand back no rows. Studies are
 * appended to their work table, so LoadEccsStudies empties it before the first language. Key/value
 * lists replace their table's content and columns, and the name and values behind them are
 * remembered under listMutex, which lets RefillPickerList build the same list again in another
 * language.
 */
#include "hazard/VisualDataPrepare.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "data/base/LogDropped.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColViewItems.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/Database.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/DossierGrids.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ItemInfo.h"
#include "hazard/ReferenceLookups.h"
#include "platform/MainThread.h"
#include "server/DataKeys.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// Element k of a compact entry; an empty text when the entry is shorter.
RawUTF8 At(const TRawUTF8Array& entry, size_t k) { return k < entry.size() ? entry[k] : RawUTF8(); }
// A missing element, an empty text and a text that is no number all count as 0.
double NumberAt(const TRawUTF8Array& entry, size_t k) { return TextToFloatDef(TrimUTF8(At(entry, k)), 0); }

// The entries of a compact list; throws when the text is not an array of arrays.
TRawUTF8ArrayArray Entries(const RawUTF8& list) {
  // An empty list gives no entries, while a wrong shape throws, so callers can tell "nothing
  // stored" from "unreadable". The length of an entry is not checked: [["a","b"],["c"]] gives
  // entries of two and one elements, which is why they are read through At.
  const RawUTF8 t = TrimUTF8(list);
  if (IsJSONEmpty(t)) return {};
  const json doc = ParseJson<json>(t);  // throws on a text that is no JSON
  if (!doc.is_array()) throw std::runtime_error("not a list");
  for (const json& e : doc)
    if (!e.is_array()) throw std::runtime_error("not a list of lists");
  return VariantToArrayOfArrays(doc);
}

RawUTF8 CurrentLanguage() {
  TAllData* all = GetAllData();
  return all && all->State ? all->State->GetLanguage() : RawUTF8();
}

// An empty language stands for the current one. Callers use this to choose between the ordinary
// tables and a lookup in a named language.
bool IsDataLanguage(const RawUTF8& language) { return language.empty() || language == CurrentLanguage(); }

// A row is never skipped here, so the documents keep the number and order of the rows.
std::vector<json> Documents(const TJSONRows& rows) {
  std::vector<json> docs;
  docs.reserve(rows.size());
  for (const RawUTF8& r : rows) docs.push_back(ParseJSONOrNull(r));
  return docs;
}

// The divisor that turns an amount into a number of packages. A package size of 0 becomes 1, so
// the division stays defined and the per-package figures equal the plain amounts.
double PerPackage(double amount, const RawUTF8& unit) {
  const double q = QuantityToBaseUnit(unit, amount);
  return q == 0 ? 1 : q;
}

}  // namespace

// --- record data ---

void AouRowsToJSON(const RawUTF8& list, double packageAmount, const RawUTF8& unit, TJSONRows& rows) {
  rows.clear();
  try {
    TRawUTF8ArrayArray entries = Entries(list);
    // An empty list still produces one row, with this id and zero amounts, so empty rows after the
    // call mean that an exception was caught.
    if (entries.empty()) entries = {{"2000001", "0", "0", "0"}};
    const double q = PerPackage(packageAmount, unit);
    for (const TRawUTF8Array& e : entries) {
      const bool amounts = e.size() >= 2;
      const double rsp = amounts ? NumberAt(e, 1) : 0, skl = amounts ? NumberAt(e, 2) : 0,
                   prmn = amounts ? NumberAt(e, 3) : 0;
      // The fields ending in "_ks" are amounts divided by the package size: the entry
      // ["7","100","50","0"] with a package of 25 base units gives rsp_ks 4, skl_ks 2 and prmn_ks
      // 0.
      json row = {{"aou", TextToInt64Def(TrimUTF8(At(e, 0)), 0)},
                  {"rsp", rsp},
                  {"skl", skl},
                  {"prmn", prmn},
                  {"rsp_ks", rsp / q},
                  {"skl_ks", skl / q},
                  {"prmn_ks", prmn / q}};
      rows.push_back(row.dump());
    }
  } catch (const std::exception& e) {
    LogDroppedException(std::string("workplace amounts: ") + e.what());
    // Rows built before the exception are dropped as well, so the caller gets the whole list or
    // nothing.
    rows.clear();
  }
}

// Appends without clearing, unlike the list converters around it, so a caller can gather rows of
// several products. The amounts stand at positions 1 to 3 as in AouRowsToJSON; element 0 is not
// used. Exceptions are not caught here.
void PackageRowToJSON(const TRawUTF8Array& entry, const RawUTF8& productId, const RawUTF8& productName, TJSONRows& rows,
                      double amount, const RawUTF8& unit) {
  if (entry.empty()) return;
  const double q = PerPackage(amount, unit);
  const double rsp = NumberAt(entry, 1), skl = NumberAt(entry, 2), prmn = NumberAt(entry, 3);
  json row = {{"prod_id", productId}, {"nazev_prod", productName}, {"rsp", rsp},   {"rsp_ks", rsp / q},
              {"skl", skl},           {"skl_ks", skl / q},         {"prmn", prmn}, {"prmn_ks", prmn / q},
              {"jn", unit},           {"baleni", amount}};
  rows.push_back(row.dump());
}

// Elements are taken by position, and a shorter entry gives empty texts: one with four elements
// has an empty "r" and "url".
void UfiHistoryToJSON(const RawUTF8& list, TJSONRows& rows) {
  rows.clear();
  try {
    for (const TRawUTF8Array& e : Entries(list))
      rows.push_back(json{
          {"date", At(e, 0)},
          {"lng", At(e, 1)},
          {"uuid", At(e, 2)},
          {"ufi", At(e, 3)},
          {"r", At(e, 4)},
          {"url",
           At(e, 5)}}.dump());
  } catch (const std::exception& e) {
    LogDroppedException(std::string("UFI history: ") + e.what());
    rows.clear();
  }
}

void TradeNamesToJSON(const RawUTF8& list, TJSONRows& rows) {
  rows.clear();
  try {
    for (const TRawUTF8Array& e : Entries(list)) {
      // The type is optional in an entry: ["Name","EN"] gets the type "0".
      const RawUTF8 typ = At(e, 2);
      rows.push_back(json{{"tn", At(e, 0)}, {"lng", At(e, 1)}, {"tntyp", typ.empty() ? RawUTF8("0") : typ}}.dump());
    }
  } catch (const std::exception& e) {
    LogDroppedException(std::string("trade names: ") + e.what());
    rows.clear();
  }
}

namespace {

void EmptyCustomStudies() { ReplaceWorkTable(ldCustomStudy, {}); }

// Appends documents after the rows the table holds (ids continue).
bool AppendWorkRows(LoadData table, const std::vector<json>& documents, const RawUTF8& language) {
  // A null work table is reported as false, before anything is written.
  std::shared_ptr<TBasicData> ds = MainThreadWorkTable(table);
  if (!ds) return false;
  ds->EnsureTable();
  TSqlDatabase& db = ds->DB();
  TSqlTransaction tx(db);
  // Ids count per language: if the highest id for "EN" is 4, the next two documents get 5 and 6,
  // while a language without rows starts at 1. The highest id is read in the same transaction that
  // inserts the rows.
  int64_t id = TextToInt64Def(
      db.Scalar("select coalesce(max(ID),0) from " + ds->TableName + " where Lang=?", {language}).value_or("0"), 0);
  for (const json& d : documents)
    db.Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {++id, language, d.dump()});
  tx.Commit();
  // The rows went in by direct SQL, so the table object's own count has to be brought up to date.
  ds->UpdateRowCount();
  return true;
}

}  // namespace

// Adds to what the table holds, which lets a caller load several languages one after another. An
// exception empties the whole table, including rows of earlier calls. An empty list adds nothing
// and counts as success.
bool StudiesToCustomStudy(const RawUTF8& list, const RawUTF8& language) {
  try {
    std::vector<json> docs;
    for (const TRawUTF8Array& e : Entries(list))
      docs.push_back({{"osi", TextToInt64Def(TrimUTF8(At(e, 0)), 0)},
                      {"study", At(e, 1)},
                      {"oecd", At(e, 2)},
                      {"route", At(e, 3)},
                      {"result", At(e, 4)},
                      {"organism", At(e, 5)}});
    if (!docs.empty()) AppendWorkRows(ldCustomStudy, docs, language);
    return true;
  } catch (const std::exception& e) {
    LogDroppedException(std::string("custom studies: ") + e.what());
    EmptyCustomStudies();
    return false;
  }
}

bool LoadEccsStudies(const RawUTF8& language, int64_t eccsId) {
  // Emptied before the first check, so that the early returns do not leave the studies of another
  // entry in the table.
  EmptyCustomStudies();
  auto ds = RegistryDataSet(ldECCSInfo);
  if (!ds) return false;
  try {
    const RawUTF8 current = CurrentLanguage();
    if (language.empty() || language == current) {
      auto rows = ds->Select({"eccsid"}, "", qfTypedValues | qfLimit1, {"s"}, {std::to_string(eccsId)});
      if (!rows || rows->RowCount() == 0) return false;
      const RawUTF8 s(rows->GetU(1, "s"));
      // A row without studies is a success with an empty table; only a missing row is a failure.
      return IsJSONEmpty(s) || StudiesToCustomStudy(s, current);
    }
    // every language's studies in their own language
    auto rows = ds->Select({"eccsid"}, "", qfTypedValues, {"lang", "s"}, {std::to_string(eccsId)});
    if (!rows) return false;
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const RawUTF8 s(rows->GetU(r, "s"));
      if (IsJSONEmpty(s)) continue;
      // By the time this fails StudiesToCustomStudy has emptied the table, so the languages loaded
      // before do not remain as a partial set.
      if (!StudiesToCustomStudy(s, RawUTF8(rows->GetU(r, "lang")))) return false;
    }
    return true;
  } catch (const std::exception& e) {
    LogDroppedException(std::string("catalogue studies: ") + e.what());
    return false;
  }
}

void DossierClassesToJSON(const TDossierInfo& info, TJSONRows& rows) {
  rows.clear();
  // A working copy from which each used code is removed, so one listed code serves one class at
  // most. If two classes both accept "H315" and the dossier lists it once, the first class gets it
  // and the second stays without a code.
  TTexts codes = info.h;
  static const TTextContext english{"EN", EnglishFormatSettings()};
  for (size_t k = 0; k < info.cl.size(); ++k) {
    THGHSInfo ghs;
    LoadHGHSInfo(ghs, info.cl[k], {}, false);
    RawUTF8 taken;
    for (auto it = codes.begin(); it != codes.end() && taken.empty(); ++it)
      if (std::any_of(ghs.begin(), ghs.end(), [&](const THGHSInfoRecord& r) { return r.h == *it; })) {
        taken = *it;
        // The erase invalidates the iterator, so the loop has to be left right after it.
        codes.erase(it);
        break;
      }
    // m, scllow and sclhigh run parallel to cl, and a position they lack gives 0. The "h" member
    // is a text that itself holds a JSON array, such as ["H315"], or is empty when no code was
    // found. Class names are formatted in English whatever language is current.
    rows.push_back(json{{"cl", FormatDataValue(info.cl[k], "class", ldClass, {}, english).toStdString()},
                        {"m", k < info.m.size() ? info.m[k] : 0},
                        {"sllow", k < info.scllow.size() ? info.scllow[k] : 0.0},
                        {"slhigh", k < info.sclhigh.size() ? info.sclhigh[k] : 0.0},
                        {"h", taken.empty() ? RawUTF8() : json::array({taken}).dump()}}
                       .dump());
  }
}

void EccsComponentsToJSON(LoadData table, const RawUTF8& code, const RawUTF8& language, TJSONRows& rows) {
  rows.clear();
  auto ds = RegistryDataSet(table);
  if (!ds) return;
  std::unique_ptr<TSQLUlvekTableDB> items;
  try {
    // Fetches every row without a condition, because the component ids stand inside the "items"
    // text and can be tested only after it is decoded.
    items = ds->Select({}, "", 0, {"prod_id", "nazev_prod", "items"}, {});
  } catch (const std::exception& e) {
    LogDroppedException(std::string("register components: ") + e.what());
    return;
  }
  const bool current = IsDataLanguage(language);
  TFormatSettings formats = LocalFormatSettings();
  for (int r = 1; items && r <= items->RowCount(); ++r) {
    const RawUTF8 list(items->GetU(r, "items"));
    if (IsJSONEmpty(list)) continue;
    TItemInfoRecords components;
    ItemInfosFromJSON(components, list, 2, false, {});
    TItemInfoRecords inLanguage;
    for (size_t k = 0; k < components.size(); ++k) {
      const TItemInfoRecord* c = &components[k];
      if (!EccsListContains(code, c->ID)) continue;
      if (!current) {
        // The list is decoded a second time only once a component matches, and then reused for the
        // row's other matches. Both decodings come from the same text, so position k pairs them;
        // if the second is shorter, the first reading is used.
        if (inLanguage.empty()) ItemInfosFromJSON(inLanguage, list, 2, false, language);
        if (k < inLanguage.size()) c = &inLanguage[k];
      }
      rows.push_back(json{{"prod_id", RawUTF8(items->GetU(r, "prod_id"))},
                          {"nazev_prod", RawUTF8(items->GetU(r, "nazev_prod"))},
                          {"i", c->IndexNumber},
                          {"c", c->CASNumber},
                          {"e", c->ECNumber},
                          {"text", ItemInfoName(*c)},
                          {"hm", ConcentrationText(*c, formats)}}
                         .dump());
    }
  }
}

void HazardClassRows(const TTexts& classes, const TTexts& hCodes, RawUTF8& selection, TJSONRows& rows) {
  rows.clear();
  // Set before the query, so a failed one still leaves the caller a valid JSON array.
  selection = "[]";
  auto found = QuietSelect(ldHGHS, {}, "", 0, {"class", "h"}, {});
  if (!found) return;
  static const TTextContext english{"EN", EnglishFormatSettings()};
  std::map<RawUTF8, int> perClass;
  // Counted ahead, because the selection below depends on whether a class has a single row.
  for (int r = 1; r <= found->RowCount(); ++r) ++perClass[RawUTF8(found->GetU(r, "class"))];
  json selected = json::array();
  auto contains = [](const TTexts& list, const RawUTF8& v) {
    return std::find(list.begin(), list.end(), v) != list.end();
  };
  for (int r = 1; r <= found->RowCount(); ++r) {
    const RawUTF8 cls(found->GetU(r, "class"));
    const RawUTF8 h(found->GetU(r, "h"));
    if (cls == "0" || cls.empty()) continue;
    rows.push_back(json{
        {"cl", FormatDataValue(cls, "class", ldClass, {}, english).toStdString()},
        {"h", h},
        {"clid", cls}}.dump());
    // A class with a single row is selected by the class alone; one with several rows also needs
    // its H code. If a class has rows for H300 and H301 and hCodes holds H301, only the second is
    // selected. The number stored is the position in rows counted from 1, taken after the push, so
    // skipped classes do not count.
    if (contains(classes, cls) && (perClass[cls] == 1 || contains(hCodes, h)))
      selected.push_back(static_cast<int>(rows.size()));
  }
  selection = selected.dump();
}

void FillMsdsTemplateTextSC() {
  TAllData* all = GetAllData();
  if (!all) return;
  if (IsMainThread())
    if (auto text = all->GetShared(ldMSDSTemplateText); text && text->Columns) {
      // The changes go into a copy that then replaces the list, so whoever still holds the old
      // column list sees no change.
      auto columns = std::make_shared<TColumnsInfo>(*text->Columns);
      for (TColumnInfo& c : *columns) {
        if (c.Key == "msdstkey") c.Format = 1;
        if (c.Key == "lng") c.Width = 40;
      }
      text->Columns = columns;
    }
  // The column is named twice and joined by qfOr, which asks for rows whose typ is either of the
  // two values.
  auto rows = QuietSelect(ldMsdsTemplate, {"typ", "typ"}, "", qfOr, {"oddil", "t", "shortcut", "d"}, {"GBVF", "GBV"});
  std::vector<std::pair<RawUTF8, json>> lines;
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    const RawUTF8 section(rows->GetU(r, "oddil"));
    RawUTF8 desc(rows->GetU(r, "d"));
    if (desc.empty()) desc = RawUTF8(rows->GetU(r, "t"));
    // For section "8.1" the text "8.1. Controls" becomes ". Controls" here, and the steps below
    // strip the dot and the blank to leave "Controls".
    if (!section.empty()) desc = ReplaceAllText(desc, section, "");
    // the dots that followed the section number go too, also after a blank
    desc = TrimUTF8(desc);
    size_t dots = 0;
    while (dots < desc.size() && desc[dots] == '.') ++dots;
    desc = TrimUTF8(desc.substr(dots));
    json key = TextToFloatDef(TrimUTF8(section), 0);
    lines.emplace_back(section, json{{"key", key}, {"desc", desc}, {"value", RawUTF8(rows->GetU(r, "shortcut"))}});
  }
  // Compares sections as numbers, so "10" follows "9", which text order would turn round. Sections
  // that are no number count as 0 and come before the positive ones. The stable sort keeps the
  // query's order among equal sections.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
    return TextToFloatDef(TrimUTF8(a.first), 0) < TextToFloatDef(TrimUTF8(b.first), 0);
  });
  std::vector<json> docs;
  for (auto& l : lines) docs.push_back(std::move(l.second));
  ReplaceWorkTable(ldMSDSTemplateTextSC, docs);
}

// --- key/value lists ---

void AddKeyValue(const RawUTF8& key, const RawUTF8& value, TJSONRows& rows) {
  rows.push_back(json{{"key", key}, {"value", value}}.dump());
}

namespace {

// What a list table was last filled with, enough to build it again. An empty name means that the
// table holds no picker list.
struct TRememberedList {
  RawUTF8 Name;
  TTexts Values;
};
// Guards remembered. Remembered hands out a copy, so no reference into the map is used outside the
// lock.
std::mutex listMutex;
std::map<int, TRememberedList> remembered;  // by list table

TRememberedList Remembered(LoadData table) {
  std::lock_guard g(listMutex);
  auto it = remembered.find(table);
  return it == remembered.end() ? TRememberedList{} : it->second;
}

void Remember(LoadData table, const RawUTF8& name, const TTexts& values) {
  std::lock_guard g(listMutex);
  remembered[table] = {name, values};
}

// The translator "t" of keys in a language; the key itself when there is none.
std::map<RawUTF8, RawUTF8> Captions(const TTexts& keys, const RawUTF8& language) {
  std::map<RawUTF8, RawUTF8> out;
  // Each key starts as its own caption, so callers can use at() for the keys they passed, even
  // when the store is missing or the lookup throws.
  for (const RawUTF8& k : keys) out[k] = k;
  TAllData* all = GetAllData();
  if (!all) return out;
  try {
    auto rows = all->GetTranslations(keys, 0, IsDataLanguage(language) ? RawUTF8() : language);
    for (const RawUTF8& k : keys) {
      const RawUTF8 t = rows ? rows->LookupU(k, "n", "t") : RawUTF8();
      if (!t.empty()) out[k] = t;
    }
  } catch (const std::exception& e) {
    LogDroppedException(std::string("list captions: ") + e.what());
  }
  return out;
}

// Writes a key/value list with its column list and title.
void WriteKeyValueList(LoadData table, const TJSONRows& rows, const RawUTF8& title, const RawUTF8& language) {
  // If the rows are not written, the columns and title stay untouched too, so a new title does not
  // end up over old rows.
  if (!ReplaceWorkTable(table, Documents(rows))) return;
  TAllData* all = GetAllData();
  auto ds = all ? all->GetShared(table) : nullptr;
  if (!ds) return;
  // A new column list is built in full and then put in place, instead of changing the one in use.
  auto columns = std::make_shared<TColumnsInfo>();
  LoadTableColumns(all, *columns, "keyvalue", IsDataLanguage(language) ? RawUTF8() : language);
  SetTableTitle(*columns, title);
  ds->Columns = columns;
}

// Key goes into the row as it is; Caption is a translator key, and is shown itself when it has no
// translation.
struct TFixedKey {
  const char* Key;
  const char* Caption;
};
// The order of the entries is the order of the rows.
constexpr TFixedKey ReportListKeys[] = {
    {"h", "popup_h"},
    {"p", "popup_p"},
    {"class", "popup_class"},
    {"GHS", "popup_ghs"},
    {"prod", "edt_producer_id"},
    {"subst", "btn_svhc"},
    {"adr", "btn_adr"},
    {"msds", "btn_msds"},
    {"pelnpk", "popup_pel"},
    {"pelnpkeu", "popup_oel"},
};
// "h" stands twice in this list, as the report form expects it.
constexpr TFixedKey AllFilesKeys[] = {
    {"h", "popup_h"},
    {"p", "popup_p"},
    {"class", "popup_class"},
    {"producer_id", "edt_producer_id"},
    {"bkneed", "chck_bkneed"},
    {"supplier", "edt_supplier"},
    {"bl", "btn_msds"},
    {"items", "substance"},
    {"adr", "btn_adr"},
    {"nazev_prod", "edt_nazev_prod"},
    {"skupenstvi", "cmb_skupenstvi"},
    {"lzv", "edt_lzv"},
    {"h", "cmb_ghstyp"},
    {"stav_pouzivani", "edt_stav_pouzivani"},
    {"zpusob_skladovani", "edt_zpusob_skladovani"},
    {"skl_trida", "edt_skl_trida"},
    {"statusl", "edt_statusl"},
    {"trida_horlavosti", "edt_trida_horlavosti"},
    {"prod_id", "edt_prod_id"},
};

// The captions are fetched in one lookup, then the rows are added by walking the array again.
// Walking the caption map instead would sort the rows and could not give one key two captions.
template <size_t N>
void FixedKeys(const TFixedKey (&keys)[N], const RawUTF8& language, TJSONRows& rows) {
  TTexts captionKeys;
  for (const TFixedKey& k : keys) captionKeys.push_back(k.Caption);
  const auto captions = Captions(captionKeys, language);
  for (const TFixedKey& k : keys) AddKeyValue(k.Key, captions.at(k.Caption), rows);
}

bool ComparableColumn(const TColumnInfo& c) {
  // "aou" is left out here because FillPickerList adds it on its own between the two column sets.
  static const TTexts excluded = {"prod_id", "rsp_ks", "skl_ks", "prmn_ks", "aou"};
  return !c.Caption.empty() && !c.Key.empty() && ColumnTypeCode("cal") != c.TypeCode &&
         std::find(excluded.begin(), excluded.end(), c.Key) == excluded.end();
}

}  // namespace

RawUTF8 PickerListName(LoadData table) { return Remembered(table).Name; }

bool FillPickerList(const RawUTF8& name, const TTexts& values, const RawUTF8& language, TJSONRows* out) {
  // The current language and any other one have separate tables, so filling a list for a foreign
  // language leaves the one in ldTemp alone.
  const LoadData table = IsDataLanguage(language) ? ldTemp : ldTemp2;
  const RawUTF8 lang = IsDataLanguage(language) ? RawUTF8() : language;
  TAllData* all = GetAllData();
  TJSONRows rows;
  RawUTF8 titleKey;
  TTexts kept = values;
  if (name == "ureportsort") {
    titleKey = "edt_sort";
    // Without values the ones remembered for ldTemp are used, so a list in a second language can
    // follow the same view. The first value is the view's id; with none the id is -1.
    if (kept.empty()) kept = Remembered(ldTemp).Values;
    const int64_t viewId = kept.empty() ? -1 : TextToInt64Def(TrimUTF8(kept[0]), -1);
    auto view = QuietSelectByID(ldView, {"cols"}, viewId);
    TColViewItems items;
    if (view) LoadViewColumns(items, RawUTF8(view->GetU(1, "cols")), nullptr, false);
    TColumnsInfo table, aoui;
    LoadTableColumns(all, table, "table", lang);
    LoadTableColumns(all, aoui, "aoui", lang);
    for (size_t k = 0; k < items.size(); ++k) {
      // The caption is looked for in the "table" columns, then in the "aoui" columns, and last the
      // column's key stands in.
      RawUTF8 caption = ColumnByName(table, items[k].Key).Caption;
      if (caption.empty()) caption = ColumnByName(aoui, items[k].Key).Caption;
      if (caption.empty()) caption = items[k].Key;
      // The row's key is the column's position in the view, counted from 0, and not the column's
      // own key.
      AddKeyValue(std::to_string(k), caption, rows);
    }
  } else if (name == "rlist") {
    titleKey = "list";
    FixedKeys(ReportListKeys, language, rows);
  } else if (name == "rallfiles") {
    titleKey = "columns";
    FixedKeys(AllFilesKeys, language, rows);
  } else if (name == "rcompare") {
    titleKey = "columns";
    TColumnsInfo table, aoui;
    LoadTableColumns(all, table, "table", lang);
    LoadTableColumns(all, aoui, "aoui", lang);
    for (const TColumnInfo& c : table)
      if (ComparableColumn(c)) AddKeyValue(c.Key, c.Caption, rows);
    const TColumnInfo aou = ColumnByName(table, "aou");
    AddKeyValue("aou", aou.Caption.empty() ? RawUTF8("aou") : aou.Caption, rows);
    for (const TColumnInfo& c : aoui)
      if (ComparableColumn(c)) AddKeyValue(c.Key, c.Caption, rows);
  } else {
    // An unknown name leaves the tables, the remembered list and out unchanged.
    return false;
  }
  const RawUTF8 title = Captions({titleKey}, language).at(titleKey);
  // On other threads the tables and the remembered list stay as they are, and the rows reach the
  // caller through out alone.
  if (IsMainThread()) {
    WriteKeyValueList(table, rows, title, language);
    // Remembers kept instead of values, so a view id taken over from an earlier fill is there for
    // the next one.
    Remember(table, name, kept);
  }
  if (out) *out = std::move(rows);
  return true;
}

void FillKeyValueList(const TJSONRows& rows, const RawUTF8& title) {
  if (!IsMainThread()) return;
  WriteKeyValueList(ldTemp, rows, title, {});
  // The empty name makes RefillPickerList return false, so it does not write an earlier picker
  // list over these rows.
  Remember(ldTemp, {}, {});
}

bool RefillPickerList(const RawUTF8& language) {
  // Works on a copy, because FillPickerList stores a new entry for the table while the name and
  // values are still in use.
  const TRememberedList list = Remembered(ldTemp);
  if (list.Name.empty()) return false;
  // For a language other than the current one the list goes to ldTemp2, while ldTemp remains the
  // source for later refills.
  return FillPickerList(list.Name, list.Values, language);
}

void FillInfoMailTypes(const RawUTF8& language) {
  const json entry = TranslatorEntry("cmb_mtyp", IsDataLanguage(language) ? RawUTF8() : language);
  json names = DocGetVar(entry, "v");
  // The names may be stored as an array or as a text that holds one. Their positions make the
  // keys, "mtyp0" for the first and "mtyp1" for the second, so reordering the names changes what
  // each key means. Without an array an empty list is written.
  if (names.is_string()) names = ParseJSONOrNull(names.get<std::string>());
  TJSONRows rows;
  if (names.is_array())
    for (size_t i = 0; i < names.size(); ++i)
      AddKeyValue("mtyp" + std::to_string(i), VariantToUTF8Text(names[i]), rows);
  TColumnsInfo infomail;
  LoadTableColumns(GetAllData(), infomail, "infomail", IsDataLanguage(language) ? RawUTF8() : language);
  WriteKeyValueList(ldInfoMailTyp, rows, TableTitle(infomail), language);
}

}  // namespace ulvek
