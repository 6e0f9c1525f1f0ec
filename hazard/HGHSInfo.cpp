/*
 * Loads the hazard rows a classification text selects, adds their texts in a language and answers
 * queries on the resulting list. LoadHGHSInfo selects the rows, appends them as elements and has
 * the texts and signal words filled in. ShortenHGHSInfo applies the precedence between classes: it
 * may insert rows, and it sets the flags that masks test. The first element holds the language and
 * the shortened mark for the whole list. GetGHSSymbols and the queries given a mask of element
 * flags shorten the list themselves when that has not happened, so they can change it.
 */
#include "hazard/HGHSInfo.h"

#include <QString>
#include <algorithm>
#include <memory>

#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ClassShorter.h"
#include "hazard/CodeSortKeys.h"
#include "hazard/SentenceTexts.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The columns of a hazard-statement row, in the order the rows are read.
const TTexts kRowColumns = {"h", "class", "dng", "ghstyp", "ghs", "pdur", "pdop", "post", "climit"};

void AddUniqueText(TTexts& texts, const RawUTF8& text) {
  if (!ContainsText(texts, text)) texts.push_back(text);
}

bool HasClassId(const std::vector<int32_t>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The items of a ";"-separated text or a JSON array, trimmed.
TTexts ListTexts(const RawUTF8& text) {
  TTexts items = IsJSONArrayText(text) ? JSONArrayToRawUTF8Array(text) : SplitAtSeparator(text, ";");
  for (auto& item : items) item = TrimUTF8(item);
  return items;
}

// Runs a query over "hghs"; nullptr when the table is missing or the query fails.
std::unique_ptr<TSQLUlvekTableDB> SelectRows(const TTexts& fields, const TTexts& lists, const TTexts& columns) {
  // Each item of lists is a finished SQL list in parentheses for the field at the same place. To
  // the caller a failed query looks like a missing table.
  auto hghs = RegistryDataSet(ldHGHS);
  if (!hghs) return nullptr;
  try {
    return hghs->Select(fields, "", qfIn, columns, lists);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The rows a classification text selects, in the order the text implies.
std::unique_ptr<TSQLUlvekTableDB> SelectClassificationRows(const RawUTF8& text) {
  // This test must come before the one for "H", as "GHS" contains that letter. An array such as
  // ["GHS02","GHS07"] selects by pictogram alone, an object by pictogram and "ghs" value.
  if (text.find("GHS") != RawUTF8::npos) {
    const json doc = ParseJSONOrNull(text);
    if (doc.is_array()) {
      const RawUTF8 list = TextToSQLList(text, false);
      return list.empty() ? nullptr : SelectRows({"ghstyp"}, {list}, kRowColumns);
    }
    if (!doc.is_object() || doc.empty()) return nullptr;
    // The first member: a pictogram code and the list of its "ghs" values.
    const RawUTF8 name = doc.begin().key();
    const json& value = doc.begin().value();
    RawUTF8 values;
    if (value.is_string()) values = value.get<std::string>();
    else if (value.is_array()) values = JSONArrayToSQLList(value.dump(), true);
    else values = "(" + value.dump() + ")";
    return SelectRows({"ghstyp", "ghs"}, {"(" + QuoteSQLText(name) + ")", values}, kRowColumns);
  }
  // One "H" anywhere makes the whole text a list of statements, otherwise it is read as class ids:
  // "H225;H319" searches column h, "3;15" column class.
  const bool statements = text.find('H') != RawUTF8::npos;
  const RawUTF8 list = TextToSQLList(text, !statements);
  if (list.empty()) return nullptr;
  auto rows = SelectRows({statements ? "h" : "class"}, {list}, kRowColumns);
  // An "in" query does not keep the order of its values, so the rows are put back into the order
  // of the text.
  if (rows) rows->SortByValues(ListTexts(text), statements ? "h" : "class");
  return rows;
}

// Splits combined codes at "/" and gives every piece the prefix it lacks.
void AddSplitCodes(TTexts& out, const RawUTF8& code, bool precautionary) {
  // "H301/311" gives H301 and H311. A leading "E" counts as complete so that EUH codes stay whole,
  // and codes already in out are not added again.
  for (const RawUTF8& part : SplitAtSeparator(code, "/")) {
    RawUTF8 piece = TrimUTF8(part);
    if (piece.empty()) continue;
    if (precautionary) {
      if (piece[0] != 'P') piece.insert(0, "P");
    } else if (piece[0] != 'H' && piece[0] != 'E') {
      piece.insert(0, "H");
    }
    AddUniqueText(out, piece);
  }
}

// Every bit of the mask must be set in the flags; mask 0 therefore selects all elements.
bool Selected(const THGHSInfoRecord& r, uint8_t mask) { return (r.flags & mask) == mask; }

// Mask 0 must not shorten: ShortenHGHSInfo itself calls GetHazardClassIds with 0 to get the
// classes it starts from.
void ShortenWhenMasked(THGHSInfo& info, uint8_t mask) {
  if (mask != 0 && !info.empty() && !info[0].shortened) ShortenHGHSInfo(info);
}

// The "v" of the INFO row "symbolsort"; empty without one.
RawUTF8 SymbolSortRow() {
  RawUTF8 text;
  auto info = RegistryDataSet(ldInfo);
  if (!info) return {};
  try {
    auto rows = info->SelectByN({"symbolsort"}, {}, "v");
    if (rows && rows->HasRows()) text = RawUTF8(rows->GetU(1, "v"));
  } catch (const std::exception&) {
    text.clear();
  }
  return text;
}

// The pictogram order: the data module's cached "symbolsort"; without a data
// module the INFO row itself.
RawUTF8 SymbolSortText() {
  RawUTF8 text;
  if (DataModul) {
    DataModul->TranslateText("symbolsort", {}, text);
    return text;
  }
  return SymbolSortRow();
}

// texts runs parallel to codes: a code without a sentence leaves an empty text at its place, so
// both can be read with one index.
void FillTexts(const THPSentences& sentences, const TTexts& codes, TTexts& texts) {
  texts.assign(codes.size(), RawUTF8{});
  for (size_t k = 0; k < codes.size(); ++k) {
    const int i = FindHPSentenceByCode(sentences, codes[k], true);
    if (i >= 0) texts[k] = sentences[i].t;
  }
}

}  // namespace

// --- loading ---

void AppendHGHSRows(THGHSInfo& info, const TSQLUlvekTableDB& rows, RawUTF8& codeList, RawUTF8& classList,
                    int position) {
  const int climitColumn = rows.FieldIndex("climit");
  TTexts codes;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    THGHSInfoRecord e;
    e.h = RawUTF8(rows.GetU(r, "h"));
    e.classid = static_cast<int>(rows.GetAsInt64(r, rows.FieldIndex("class")));
    e.dng = static_cast<int>(rows.GetAsInt64(r, rows.FieldIndex("dng")));
    e.ghstyp = RawUTF8(rows.GetU(r, "ghstyp"));
    e.ghs = RawUTF8(rows.GetU(r, "ghs"));
    e.pdur = JSONArrayToRawUTF8Array(rows.GetU(r, "pdur"));
    e.pdop = JSONArrayToRawUTF8Array(rows.GetU(r, "pdop"));
    e.post = JSONArrayToRawUTF8Array(rows.GetU(r, "post"));
    e.climit = climitColumn >= 0 ? rows.GetAsFloat(r, climitColumn) : 0;
    e.pdurtexts.resize(e.pdur.size());
    e.pdoptexts.resize(e.pdop.size());
    e.posttexts.resize(e.post.size());

    // The codes are gathered before the element is moved into the list, which may leave its texts
    // empty. Statement and P codes go into one list for a common text search; classList takes the
    // form "3,15,".
    codes.push_back(e.h);
    for (const TTexts* list : {&e.pdur, &e.post, &e.pdop}) codes.insert(codes.end(), list->begin(), list->end());
    classList += std::to_string(e.classid) + ",";
    if (position < 0 || static_cast<size_t>(position) >= info.size()) info.push_back(std::move(e));
    else info.insert(info.begin() + position, std::move(e));
  }
  if (!codes.empty()) codeList = MergeJSONArrays({codeList, RawUTF8ArrayToJSON(codes)});
}

// Appends to info without emptying it, so a caller that wants a fresh list clears it first. The
// language is kept because rows added while shortening need texts in it too.
void LoadHGHSInfo(THGHSInfo& info, const RawUTF8& text, const RawUTF8& language, bool addTexts) {
  if (IsJSONEmpty(text)) return;
  auto rows = SelectClassificationRows(text);
  RawUTF8 codeList, classList;
  if (rows) AppendHGHSRows(info, *rows, codeList, classList);
  if (info.empty()) return;
  info[0].shortened = false;
  info[0].language = language;
  if (addTexts) AddHGHSTexts(info, classList, codeList, language);
}

void AddHGHSTexts(THGHSInfo& info, const RawUTF8& classList, const RawUTF8& codeList, const RawUTF8& language) {
  // class texts
  RawUTF8 classes = classList;
  while (!classes.empty() && classes.back() == ',') classes.pop_back();
  // The trailing comma of classList is gone by now, as "(3,15,)" is not valid SQL. After a failed
  // query the work goes on with the statement texts.
  if (auto classTable = RegistryDataSet(ldClass); classTable && !classes.empty()) {
    try {
      auto rows =
          classTable->SelectInLanguage({"id"}, false, "", "", language, "", qfIn, {"cl", "t"}, {"(" + classes + ")"});
      for (int r = 1; rows && r <= rows->RowCount(); ++r) {
        const int64_t id = rows->GetID(r);
        for (auto& e : info)
          if (e.classid == id) {
            e.classtext = RawUTF8(rows->GetU(r, "t"));
            e.classcode = RawUTF8(rows->GetU(r, "cl"));
          }
      }
    } catch (const std::exception&) {
    }
  }
  // statement texts
  const RawUTF8 codes = TextToSQLList(codeList, false);
  if (auto ghshp = RegistryDataSet(ldGHSHP); ghshp && !codes.empty()) {
    try {
      auto rows = ghshp->SelectInLanguage({"veta"}, false, "", "", language, "", qfIn, {"veta", "t"}, {codes});
      for (int r = 1; rows && r <= rows->RowCount(); ++r) {
        const std::string_view veta = rows->GetU(r, "veta");
        if (!veta.empty() && veta[0] == 'P') continue;
        for (auto& e : info)
          if (e.h == veta) e.htext = RawUTF8(rows->GetU(r, "t"));
      }
    } catch (const std::exception&) {
    }
  }
  // P texts
  if (!codes.empty()) {
    const THPSentences sentences = GetSentenceTexts(codeList, language, false);
    for (auto& e : info) {
      FillTexts(sentences, e.pdur, e.pdurtexts);
      FillTexts(sentences, e.pdop, e.pdoptexts);
      FillTexts(sentences, e.post, e.posttexts);
    }
  }
  // signal words
  const bool anyLevel = std::any_of(info.begin(), info.end(), [](const auto& e) { return e.dng > 0; });
  RawUTF8 warning, danger;
  if (anyLevel) {
    warning = GetReportDefText("warning", language);
    danger = GetReportDefText("danger", language);
  }
  for (auto& e : info) e.signal = e.dng == 1 ? warning : e.dng == 2 ? danger : RawUTF8{};
}

void ClearHGHSInfo(THGHSInfo& info) { info.clear(); }

// --- precedence ---

void ShortenHGHSInfo(THGHSInfo& info) {
  if (info.empty()) return;
  info[0].shortened = true;
  std::vector<int> ids = GetHazardClassIds(info, 0);
  const TClassShorterResult result = TStaticClassShorter::Shorten(TClassIds(ids.begin(), ids.end()));

  for (int32_t added : result.Added) {
    // An added class that the list already has is not loaded again, but its elements still get
    // hfAdded below.
    if (FindHazardClass(info, added) >= 0) continue;
    // Cutting the last item works as long as "climit" stays at the end of kRowColumns.
    // AppendHGHSRows sets climit to 0 for such rows.
    TTexts columns(kRowColumns.begin(), kRowColumns.end() - 1);  // no "climit": added rows have none
    auto rows = SelectRows({"class"}, {"(" + std::to_string(added) + ")"}, columns);
    if (!rows || !rows->HasRows()) continue;
    // Behind the last row of classes 8 to 12, else at the end.
    int position = -1;
    // With classes 3, 9 and 15 the search from the end stops at index 1 and gives position 2, in
    // front of 15. A position found here is at least 1, so the first element keeps its place and
    // with it the data of the whole list.
    for (int i = static_cast<int>(info.size()) - 1; i >= 0; --i)
      if (info[i].classid >= 8 && info[i].classid <= 12) {
        position = i + 1;
        break;
      }
    RawUTF8 codeList, classList;
    AppendHGHSRows(info, *rows, codeList, classList, position);
    AddHGHSTexts(info, classList, codeList, info[0].language);
  }

  // Flags go by class id, so elements of one class get the same ones. The order counts where a
  // class is in several result lists: Removed takes back the pictogram of Kept, Added gives it
  // again, and Merged comes last and takes it away. A class in none of them is just active.
  for (auto& e : info) {
    uint8_t f = hfActive;
    if (HasClassId(result.Kept, e.classid)) f |= hfPictogram;
    if (HasClassId(result.Removed, e.classid)) {
      f |= hfHideCode | hfHideClass;
      f &= static_cast<uint8_t>(~(hfActive | hfPictogram));
    }
    if (HasClassId(result.Added, e.classid)) f |= hfAdded | hfHideClass | hfPictogram;
    if (HasClassId(result.Merged, e.classid)) {
      f |= hfHideCode;
      f &= static_cast<uint8_t>(~hfPictogram);
    }
    e.flags = f;
  }
}

// --- queries ---

void ReloadSymbolOrder() {
  // Reads the row itself and not SymbolSortText, which can return the cached text that is to be
  // replaced. An empty cache is left alone.
  TTextCache* cache = DataModul ? DataModul->TextCache() : nullptr;
  if (cache && cache->Count() > 0) cache->Add("symbolsort", SymbolSortRow());
}

// Shortens even when all pictograms are wanted, so rows added by precedence count too. Two or more
// codes are put into the stored order, which also filters: a code it does not name is left out. A
// single code, or a missing order, skips this step.
TTexts GetGHSSymbols(THGHSInfo& info, bool allPictograms) {
  TTexts collected;
  if (info.empty()) return collected;
  if (!info[0].shortened) ShortenHGHSInfo(info);
  for (const auto& e : info)
    if (!e.ghstyp.empty() && (allPictograms || (e.flags & hfPictogram))) AddUniqueText(collected, e.ghstyp);
  if (collected.size() < 2) return collected;
  const RawUTF8 orderText = SymbolSortText();
  if (IsJSONEmpty(orderText)) return collected;
  TTexts ordered;
  for (const RawUTF8& code : ListTexts(orderText))
    if (ContainsText(collected, code)) AddUniqueText(ordered, code);
  return ordered;
}

RawUTF8 GetGHSSymbolNumbers(THGHSInfo& info, bool allPictograms) {
  RawUTF8 out;
  for (const RawUTF8& code : GetGHSSymbols(info, allPictograms)) {
    if (!out.empty()) out += ", ";
    out += code;
  }
  // "GHS02, GHS07" becomes "02, 07"; the search goes on at the place of the cut.
  for (size_t p = out.find("GHS"); p != RawUTF8::npos; p = out.find("GHS", p)) out.erase(p, 3);
  return out;
}

bool GetItemGHS(const nlohmann::ordered_json& value) { return VariantToBool(value); }

bool GetItemGHS(LoadData list, int64_t rowId) {
  if (list == ldNone) return false;
  auto ds = RegistryDataSet(list);
  if (!ds) return false;
  try {
    auto rows = ds->SelectByID({"ghs"}, 0, rowId);
    if (!rows || !rows->HasRows()) return false;
    return GetItemGHS(rows->GetVariant(1, rows->FieldIndex("ghs")));
  } catch (const std::exception&) {
    return false;
  }
}

TTexts GetHStatements(THGHSInfo& info, uint8_t mask) {
  ShortenWhenMasked(info, mask);
  TTexts out;
  for (const auto& e : info)
    if (Selected(e, mask)) AddSplitCodes(out, e.h, false);
  return out;
}

TTexts GetPStatements(const THGHSInfo& info) {
  TTexts out;
  for (const auto& e : info)
    for (const RawUTF8& code : e.pdur) AddSplitCodes(out, code, true);
  return out;
}

std::vector<int> GetHazardClassIds(THGHSInfo& info, uint8_t mask) {
  ShortenWhenMasked(info, mask);
  std::vector<int> ids;
  for (const auto& e : info)
    if (Selected(e, mask) && std::find(ids.begin(), ids.end(), e.classid) == ids.end()) ids.push_back(e.classid);
  return ids;
}

// Codes stay whole and may repeat, unlike in GetHStatements; elements that precedence added are
// left out.
TTexts GetHCodes(const THGHSInfo& info) {
  TTexts out;
  for (const auto& e : info)
    if (!(e.flags & hfAdded)) out.push_back(e.h);
  return out;
}

RawUTF8 GetHazardClassText(const THGHSInfo& info, int classId, bool shortText) {
  const int i = FindHazardClass(info, classId);
  if (i < 0) return {};
  // The condition covers both tests together: the short code is returned when shortText or EnClass
  // is set.
  return shortText || GetDataKeyContext().EnClass ? info[i].classcode : info[i].classtext;
}

int FindHazardClass(const THGHSInfo& info, int classId) {
  for (size_t i = 0; i < info.size(); ++i)
    if (info[i].classid == classId) return static_cast<int>(i);
  return -1;
}

int FindHGHSCode(const THGHSInfo& info, const RawUTF8& code) {
  for (size_t i = 0; i < info.size(); ++i)
    if (info[i].h == code) return static_cast<int>(i);
  return -1;
}

std::vector<int> FindHGHSCodes(const THGHSInfo& info, const RawUTF8& code) {
  std::vector<int> out;
  for (size_t i = 0; i < info.size(); ++i)
    if (info[i].h == code) out.push_back(static_cast<int>(i));
  return out;
}

int GetMaxDangerLevel(const THGHSInfo& info) {
  int level = 0;
  for (const auto& e : info) level = std::max(level, e.dng);
  return level;
}

// Returns the word of the first element with the highest level. QString does the upper case
// because an ASCII conversion would miss accented letters.
RawUTF8 GetSignalWord(const THGHSInfo& info) {
  const int level = GetMaxDangerLevel(info);
  if (level == 0) return {};
  for (const auto& e : info)
    if (e.dng == level) return QString::fromStdString(e.signal).toUpper().toStdString();
  return {};
}

RawUTF8 HGHSInfoValuesJSON(THGHSInfo& info, const RawUTF8& key, uint8_t mask) {
  const RawUTF8 k = LowerCaseASCII(key);
  const bool sorted = (mask & HGHSSortValues) != 0;
  auto byCode = [](const RawUTF8& a, const RawUTF8& b) { return CompareCodeTexts(a, b) < 0; };
  if (k == "h" || k == "pdur") {
    // Statements are taken with mask 0, so the mask decides just about sorting here and the list
    // is not shortened.
    TTexts codes = k == "h" ? GetHStatements(info, 0) : GetPStatements(info);
    if (sorted) std::stable_sort(codes.begin(), codes.end(), byCode);
    return RawUTF8ArrayToJSON(codes);
  }
  if (k == "class") {
    // HGHSSortValues shares the mask with the element flags but asks for sorting; left in,
    // Selected would demand it of every element.
    std::vector<int> ids = GetHazardClassIds(info, static_cast<uint8_t>(mask & ~HGHSSortValues));
    if (sorted)
      std::stable_sort(ids.begin(), ids.end(),
                       [&](int a, int b) { return byCode(std::to_string(a), std::to_string(b)); });
    return json(ids).dump();
  }
  return "[]";
}

bool IsBKNeeded(const THGHSInfo& info) {
  if (info.empty()) return false;
  auto infoTable = RegistryDataSet(ldInfo);
  if (!infoTable) return false;
  TTexts codes;
  try {
    auto rows = infoTable->SelectByN({"bkneed"}, {}, "v");
    if (!rows || !rows->HasRows()) return false;
    codes = JSONArrayToRawUTF8Array(rows->GetU(1, "v"));
  } catch (const std::exception&) {
    return false;
  }
  // Compares whole codes, and elements added by precedence count here, unlike in HasAnyHCode.
  return std::any_of(info.begin(), info.end(), [&](const auto& e) { return ContainsText(codes, e.h); });
}

// An item that is no string is compared by its JSON text. Combined codes are not split: "H301"
// does not match an element with "H301/311".
bool HasAnyHCode(const THGHSInfo& info, const RawUTF8& codesJson) {
  const json codes = ParseJSONOrNull(codesJson);
  if (!codes.is_array()) return false;
  const TTexts hCodes = GetHCodes(info);
  for (const auto& c : codes)
    if (ContainsText(hCodes, c.is_string() ? c.get<std::string>() : c.dump())) return true;
  return false;
}

}  // namespace ulvek
