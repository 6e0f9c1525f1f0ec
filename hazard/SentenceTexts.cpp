/*
 * Loads hazard and precautionary sentences from the statement table and searches, sorts, filters
 * and lists them in memory. The loaders bring their different code forms to one SQL list and bind
 * it to an "in" query; failures end in an empty list, not in an exception. The same record also
 * serves for languages, with the language code in n, and SortLanguages remembers its order under a
 * mutex for later comparisons. Report definition texts are looked up here as well, first in the
 * cached rows and then in the rows of another language.
 */
#include "hazard/SentenceTexts.h"
#include "hazard/HPSentenceCodes.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "data/base/LogDropped.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "data/store/RecordRoutines.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

// Appends the sentences of one query over the statement table.
void AppendSentences(THPSentences& result, const TSQLUlvekTableDB& rows) {
  for (int r = 1; r <= rows.RowCount(); ++r)
    result.push_back(
        {rows.GetID(r), RemoveBracketPart(RawUTF8(rows.GetU(r, "veta"))), RawUTF8(rows.GetU(r, "t")), false, false});
}

}  // namespace

// Takes the first bracketed part and removes each exact repeat of it; a different part stays.
// "P280[a]+P281[a]" gives "P280+P281", while "P280[a]+P281[b]" gives "P280+P281[b]". A bracket
// that is never closed leaves the text as it is.
RawUTF8 RemoveBracketPart(const RawUTF8& text) {
  const size_t open = text.find('[');
  if (open == RawUTF8::npos) return text;
  const size_t close = text.find(']', open + 1);
  if (close == RawUTF8::npos) return text;
  const RawUTF8 part = text.substr(open, close - open + 1);
  RawUTF8 out = text;
  for (size_t p = out.find(part); p != RawUTF8::npos; p = out.find(part, p)) out.erase(p, part.size());
  return out;
}

void AddHPSentence(THPSentences& list, const THPSentence& sentence) { list.push_back(sentence); }

// Compares exactly, case included, and gives the first match or -1.
int FindHPSentenceByCode(const THPSentences& list, const RawUTF8& text, bool byCode) {
  for (size_t i = 0; i < list.size(); ++i)
    if ((byCode ? list[i].n : list[i].t) == text) return static_cast<int>(i);
  return -1;
}

namespace {

// The order the last SortLanguages used, for comparisons made without one.
std::mutex gLastOrderMutex;
// Hold gLastOrderMutex while using the reference this returns.
TTexts& LastOrder() {
  static TTexts order;
  return order;
}

// -1 for a code that is not in the order, which makes unknown languages sort ahead of the known
// ones.
int PositionIn(const TTexts& order, const RawUTF8& code) {
  const auto it = std::find(order.begin(), order.end(), code);
  return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

}  // namespace

// The sort is stable, so entries with the same or an unknown language keep their relative order.
// The order is moved into LastOrder only after sorting, because the comparison still refers to it.
void SortLanguages(THPSentences& list, bool withCN) {
  TTexts order = LanguageOrder(LoadCachedLanguageCodes(GetAllData()), withCN);
  std::stable_sort(list.begin(), list.end(), [&order](const THPSentence& a, const THPSentence& b) {
    return CompareSentenceLanguage(a, b, order) < 0;
  });
  std::lock_guard lock(gLastOrderMutex);
  LastOrder() = std::move(order);
}

int CompareSentenceLanguage(const THPSentence& a, const THPSentence& b, const TTexts& order) {
  const int pa = PositionIn(order, a.n), pb = PositionIn(order, b.n);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// Uses the order of the latest SortLanguages call anywhere in the program. Before the first such
// call the order is empty and all sentences compare equal. Each call copies the order under the
// lock, so a sort should pass its own order.
int CompareSentenceLanguage(const THPSentence& a, const THPSentence& b) {
  return CompareSentenceLanguage(a, b, LastLanguageOrder());
}

TTexts LastLanguageOrder() {
  std::lock_guard lock(gLastOrderMutex);
  return LastOrder();
}

bool DeleteHPSentence(THPSentences& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  list.erase(list.begin() + index);
  return true;
}

// Sentences from LoadHPSentences and LoadHPSentencesByCodes carry no row id, so this suits lists
// filled by GetSentenceTexts.
int FindHPSentence(const THPSentences& list, int64_t id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return static_cast<int>(i);
  return -1;
}

// Carries over n, t and v alone; an entry already in the destination keeps its id.
void CopyHPSentences(THPSentences& destination, const THPSentences& source) {
  destination.resize(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    destination[i].n = source[i].n;
    destination[i].t = source[i].t;
    destination[i].v = source[i].v;
  }
}

// An empty filter takes all sentences, "v" those with v set, and anything else must be a JSON
// array of codes, or the result is empty. Mode 0 gives codes, 1 texts, and other values code,
// separator and text. The order is that of the list, not of the filter.
TTexts HPSentencesToList(const THPSentences& list, int mode, const RawUTF8& filter, const RawUTF8& separator) {
  TTexts result;
  const bool all = filter.empty(), chosen = filter == "v";
  TTexts codes;
  if (!all && !chosen) {
    const nlohmann::ordered_json doc = ParseJSONOrNull(filter);
    if (!doc.is_array()) return result;
    for (const auto& item : doc)
      if (item.is_string()) codes.push_back(item.get<std::string>());
  }
  for (const THPSentence& s : list) {
    const bool selected = all || (chosen ? s.v : std::find(codes.begin(), codes.end(), s.n) != codes.end());
    if (!selected) continue;
    result.push_back(mode == 0 ? s.n : mode == 1 ? s.t : s.n + separator + s.t);
  }
  return result;
}

RawUTF8 HPSentenceCodesJSON(const THPSentences& list) {
  TTexts codes;
  codes.reserve(list.size());
  for (const THPSentence& s : list) codes.push_back(s.n);
  return RawUTF8ArrayToJSON(codes);
}

// Accepts a JSON array or codes separated by ";": "H315; ;H319" gives H315 and H319, as blank
// items are dropped. Codes without a row are missing from the result, and the order is the
// query's; LoadHPSentencesByCodes keeps the caller's order and gaps.
void LoadHPSentences(THPSentences& list, const RawUTF8& codes, const RawUTF8& language) {
  list.clear();
  if (IsJSONEmpty(codes)) return;
  RawUTF8 sqlList;
  if (IsJSONArrayText(codes)) {
    sqlList = TextToSQLList(codes, false);
  } else {
    TTexts items;
    for (const RawUTF8& item : SplitAtSeparator(codes, ";"))
      if (RawUTF8 code = TrimUTF8(item); !code.empty()) items.push_back(std::move(code));
    if (!items.empty()) sqlList = RawUTF8ArrayToSQLList(items, false);
  }
  auto ghshp = RegistryDataSet(ldGHSHP);
  if (sqlList.empty() || ParseSQLList(sqlList).empty() || !ghshp) return;
  try {
    auto rows = ghshp->SelectInLanguage({"veta"}, false, "", "", language, "", qfIn, {"veta", "t"}, {sqlList});
    for (int r = 1; rows && r <= rows->RowCount(); ++r)
      list.push_back({0, RawUTF8(rows->GetU(r, "veta")), RawUTF8(rows->GetU(r, "t")), true, false});
  } catch (const std::exception& e) {
    LogDroppedException(std::string("LoadHPSentences: ") + e.what());
    // Drops sentences read before the failure, so callers see either the full result or none.
    list.clear();
  }
}

void LoadHPSentencesFromCodes(THPSentences& list, const TTexts& codes, const RawUTF8& language) {
  LoadHPSentences(list, RawUTF8ArrayToJSONText(codes, false), language);
}

// Returns sentences with their row ids and v unset, and with the bracket part removed from the
// code, so a bracketed code cannot be found again in the result by its full form.
THPSentences GetSentenceTexts(const RawUTF8& codes, const RawUTF8& language, bool inOrder) {
  THPSentences result;
  // A bracketed list is read item by item like the other forms: its items are bound, never run as SQL.
  const RawUTF8 list = !codes.empty() && codes[0] == '(' ? codes : TextToSQLList(codes, false);
  auto ghshp = RegistryDataSet(ldGHSHP);
  if (list.empty() || ParseSQLList(list).empty() || !ghshp) return result;
  const bool current = language.empty() || !ghshp->State || language == ghshp->State->GetLanguage();
  // Bracketed codes in the current language take two queries, one for reference rows and one for
  // customer rows. The customer sentences therefore follow all reference ones, and inOrder sorts
  // within each group, not across them.
  const bool customer = current && list.find('[') != RawUTF8::npos;
  auto query = [&](uint16_t rowFlags) {
    auto rows = ghshp->SelectInLanguage({"veta"}, false, "", "", language, "", qfIn | rowFlags, {"veta", "t"}, {list});
    // Sorting needs the caller's JSON array; for other forms of codes inOrder has no effect.
    if (rows && inOrder && IsJSONArrayText(codes)) rows->SortByValueList(codes, "veta");
    return rows;
  };
  try {
    if (auto rows = query(customer ? qfReferenceRows : 0)) AppendSentences(result, *rows);
    if (customer)
      if (auto own = query(qfCustomerRows)) AppendSentences(result, *own);
  } catch (const std::exception&) {
    result.clear();
  }
  return result;
}

// Tables other than ldPCNL pass through unchanged. For ldPCNL the result follows the order of the
// info document, and a missing document gives an empty list.
THPSentences FilterSentencesByInfoList(const THPSentences& sentences, LoadData table, const RawUTF8& groupName) {
  if (table != ldPCNL) return sentences;
  THPSentences result;
  auto row = QuietSelect(ldInfo, {"n"}, "", 0, {"data"}, {"pcnl"});
  const nlohmann::ordered_json doc = row ? ParseJSONOrNull(row->GetU(1, "data")) : nlohmann::ordered_json();
  if (!doc.is_object()) return result;
  TTexts codes;
  // A group name takes the codes of that one member; without a name the member names themselves
  // are the codes, except "n", the row's own name.
  if (!groupName.empty()) {
    codes = VariantToRawUTF8Array(DocGetVar(doc, groupName));
  } else {
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "n") codes.push_back(it.key());
  }
  for (const RawUTF8& code : codes) {
    // The entry may hold the sentence's text instead of its code, so the text is tried second; an
    // entry that matches neither is left out.
    int k = FindHPSentenceByCode(sentences, code, true);
    if (k < 0) k = FindHPSentenceByCode(sentences, code, false);
    if (k >= 0) result.push_back(sentences[k]);
  }
  return result;
}

// The first row found wins, even when its text is empty. The order of the look-ups matters: "lng"
// before "lang", and another language's rows last.
RawUTF8 GetReportDefText(const RawUTF8& name, const RawUTF8& language) {
  auto defs = RegistryDataSet(ldReportDefs);
  if (!defs) return {};
  RawUTF8 lang = language;
  if (lang.empty() && defs->State) lang = defs->State->GetLanguage();
  try {
    // a definition names its language in "lng"; its row is stored for all languages
    auto rows = defs->Select({"n", "lng"}, "", 0, {"t"}, {name, lang});
    if (rows && rows->HasRows()) return RawUTF8(rows->GetU(1, "t"));
    // rows kept per language by an older cache
    rows = defs->Select({"n", "lang"}, "", 0, {"t"}, {name, lang});
    if (rows && rows->HasRows()) return RawUTF8(rows->GetU(1, "t"));
  } catch (const std::exception&) {
    return {};
  }
  // the cache holds the data language's rows: another language's come from the central server
  if (!defs->State || lang.empty() || EqualsNoCaseASCII(lang, defs->State->GetLanguage())) return {};
  auto rows = QuietSelectInLanguage(ldReportDefs, {"n"}, qfLimit1, {"t"}, {name}, UpperCaseUTF8(lang));
  return rows ? RawUTF8(rows->GetU(1, "t")) : RawUTF8{};
}

// Gives exactly one sentence for each code, in the order given and with duplicates kept. A code
// without a row stays in the list with an empty text, so positions in codes and list match.
void LoadHPSentencesByCodes(THPSentences& list, const TTexts& codes, const RawUTF8& language) {
  list.clear();
  if (codes.empty()) return;
  THPSentences found;
  LoadHPSentencesFromCodes(found, codes, language);
  for (const RawUTF8& code : codes) {
    THPSentence s;
    s.n = code;
    s.v = true;
    if (const int k = FindHPSentenceByCode(found, code, true); k >= 0) s.t = found[k].t;
    list.push_back(std::move(s));
  }
}

}  // namespace ulvek
