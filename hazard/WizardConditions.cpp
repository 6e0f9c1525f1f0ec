/*
 * Decides which wizard questions are shown and which answers are given automatically, by testing
 * the JSON conditions of question rows against the facts of one item. BuildWizardFilter gathers
 * these facts into a TWizardFilter, and EvaluateCondition runs the tests of one condition against
 * it. WizardQuestionRows reads and sorts the rows of a page, which PageQualifies and
 * AutoAnswerPage2 then walk through. The filter has to be filled before conditions are evaluated,
 * since the tests read its stored facts and do not go back to the item.
 */
#include "hazard/WizardConditions.h"

#include <QString>
#include <algorithm>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ComponentClassData.h"
#include "server/Pictograms.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

RawUTF8 ValueText(const json& v) {
  // Null counts as empty text and a number becomes its JSON text, so 3 and "3" are the same value
  // in the list tests.
  if (v.is_null()) return {};
  return v.is_string() ? TrimUTF8(v.get<std::string>()) : v.dump();
}

RawUTF8 ConditionMemberText(const json& item, const char* key) {
  const json* v = item.is_object() ? FindMemberNoCase(item, key) : nullptr;
  return v ? ValueText(*v) : RawUTF8();
}

// A condition's value: its items for an array, else one item.
struct TConditionValue {
  bool Present = false;
  TTexts List;
};

TConditionValue ConditionValue(const json& condition, const char* key) {
  TConditionValue out;
  const json* v = FindMemberNoCase(condition, key);
  // A missing, null or blank member leaves Present false, so EvaluateCondition skips that test
  // instead of failing it.
  if (!v || ValueText(*v).empty()) return out;
  out.Present = true;
  if (v->is_array()) {
    for (const json& x : *v) out.List.push_back(ValueText(x));
  } else {
    out.List.push_back(ValueText(*v));
  }
  return out;
}

json CodesArray(const TTexts& codes) {
  json a = json::array();
  for (const RawUTF8& c : codes) a.push_back(c);
  return a;
}

// The first column of a stored dossier document's "s" (rows of studies).
TTexts StoredStudyTypes(const RawUTF8& document) {
  TTexts types;
  const json doc = ParseJSONOrNull(document);
  if (!doc.is_object()) return types;
  const json* s = FindMemberNoCase(doc, "s");
  if (!s || !s->is_array()) return types;
  for (const json& row : *s) {
    // One row that is not a filled array discards the types already read as well, so a malformed
    // document matches no study type.
    if (!row.is_array() || row.empty()) return {};
    types.push_back(ValueText(row[0]));
  }
  return types;
}

}  // namespace

TWizardFilter BuildWizardFilter(const json& item, const TItemInfoRecords& components) {
  TWizardFilter f;
  f.components = components;
  const RawUTF8 state = ConditionMemberText(item, "skupenstvi");
  // A missing or unreadable state becomes -1, which keeps aerosol false.
  const int code = state.empty() ? -1 : static_cast<int>(TextToInt64Def(state, -1));
  // The minus keeps the exact stored state apart from the base state in one list: stored code 3 is
  // matched by "-3", while a plain "3" means a base state or an aerosol.
  f.rawstate = "-" + state;
  f.aerosol = code == 3;
  f.basestate = BaseTransportType(code);
  f.basestatetext = std::to_string(f.basestate);
  const RawUTF8 flash = ConditionMemberText(item, "bvzplanuti"), boil = ConditionMemberText(item, "bvaru"), ph = ConditionMemberText(item, "ph");
  // Without a value, -1 stands in, and the "bvzpl" test relies on exactly that number.
  f.bvzplanuti = ItemRangeValue(flash, false, -1);
  f.bvaru = ItemRangeValue(boil, false, -1);
  f.ph = ItemPHValue(ph, 7);
  for (const TItemInfoRecord& c : components)
    for (const RawUTF8& h : ComponentHCodes(ComponentClassData(c)))
      if (!h.empty()) AddRawUTF8Unique(f.hcodes, h);
  return f;
}

// One hit in the list is enough. An entry of "-2" matches whatever the item's state is.
bool FilterStateMatches(const TWizardFilter& filter, const TTexts& list) {
  return ContainsText(list, "-2") || ContainsText(list, filter.basestatetext) ||
         (filter.aerosol && ContainsText(list, "3")) || ContainsText(list, filter.rawstate);
}

bool ComponentsHaveStudyType(const TWizardFilter& filter, const TTexts& list) {
  for (const TItemInfoRecord& c : filter.components) {
    // Components of other sources are passed over before their class data is fetched.
    if (c.Source != 0 && c.Source != 2) continue;
    const TComponentClassData data = ComponentClassData(c);
    if (data.Source == 0) {
      // the stored dossier's document: the first column of its study rows
      for (const RawUTF8& typ : StoredStudyTypes(data.Dossier.json))
        if (ContainsText(list, typ)) return true;
    } else {
      for (const RawUTF8& typ : list)
        if (DossierHasStudyType(data.Dossier, typ)) return true;
    }
  }
  return false;
}

bool FilterHasHCode(const TWizardFilter& filter, const TTexts& list) {
  // An empty list matches nothing, because any_of over no codes is false.
  return std::any_of(list.begin(), list.end(), [&](const RawUTF8& h) { return ContainsText(filter.hcodes, h); });
}

// A component counts once, however many of the codes it carries. With carriers at 10 and 25 the
// sum is 35 and the largest is 25; without a carrier the result is 0.
double ComponentConcentration(const TWizardFilter& filter, const RawUTF8& codes, bool sum) {
  const TTexts wanted = JSONArrayToRawUTF8Array(codes);
  double value = 0;
  for (const TItemInfoRecord& c : filter.components) {
    const TComponentClassData data = ComponentClassData(c);
    const TTexts carried = ComponentHCodes(data);
    const bool matches =
        std::any_of(wanted.begin(), wanted.end(), [&](const RawUTF8& h) { return ContainsText(carried, h); });
    if (!matches) continue;
    if (sum) value += c.ConcTo;
    else value = std::max(value, c.ConcTo);
  }
  return value;
}

// The tests are joined by "and": the first one that fails ends the evaluation. matched is written
// by the "nwk" test alone, so callers pass it in empty.
bool TWizardConditions::EvaluateCondition(const RawUTF8& condition, RawUTF8& matched) const {
  const json doc = ParseJSONOrNull(TrimUTF8(condition));
  if (!doc.is_object()) return true;
  const TConditionValue state = ConditionValue(doc, "state"), d = ConditionValue(doc, "d"),
                        itemh = ConditionValue(doc, "itemh"), hm = ConditionValue(doc, "hm"),
                        ph = ConditionValue(doc, "ph"), bvzpl = ConditionValue(doc, "bvzpl"),
                        nwk = ConditionValue(doc, "nwk"), version = ConditionValue(doc, "version");
  if (state.Present && !FilterStateMatches(Filter, state.List)) return false;
  // A "d" test has the last word: once the state has passed, the study types decide and the
  // members tested below are not looked at.
  if (d.Present) return ComponentsHaveStudyType(Filter, d.List);
  if (itemh.Present && !FilterHasHCode(Filter, itemh.List)) return false;
  if (hm.Present) {
    const double limit = TextToFloatDef(hm.List.front(), 0);
    // The limit itself does not pass: with a limit of 10, a largest concentration of 10 fails and
    // 10.5 holds.
    if (!(ComponentConcentration(Filter, CodesArray(itemh.List).dump(), false) > limit)) return false;
  }
  // "atox" always holds
  if (ph.Present && !(Filter.ph < 2 || Filter.ph > 11.5)) return false;
  // Holds when at least one of the two bounds is missing, not when both are known.
  if (bvzpl.Present && !(Filter.bvzplanuti == -1 || Filter.bvaru == -1)) return false;
  // In manual mode this test is skipped, so it neither rejects the condition nor sets matched.
  if (nwk.Present && Automatic) {
    // The limit is stored as a fraction and compared as a percentage: 0.25 becomes 25, and the
    // concentration must exceed 25.
    const double limit = TextToFloatDef(nwk.List.front(), 0) * 100;
    bool holds = false;
    if (!itemh.List.empty()) {
      for (const RawUTF8& code : itemh.List) {
        // Set before the test, so that on success it names the code that exceeded the limit. The
        // codes are summed one by one, not together, and the first to pass wins.
        matched = code;
        if (ComponentConcentration(Filter, CodesArray({code}).dump(), true) > limit) {
          holds = true;
          break;
        }
      }
    } else {
      // Without H codes the limit applies to the whole composition.
      double total = 0;
      for (const TItemInfoRecord& c : Filter.components) total += c.ConcTo;
      holds = total > limit;
    }
    if (!holds) return false;
  }
  if (version.Present && TextToInt64Def(version.List.front(), 0) < 1) return false;
  return true;
}

bool TWizardConditions::PageQualifies(const std::vector<json>& rows) const {
  for (const json& row : rows) {
    if (!row.is_object() || ConditionMemberText(row, "typ") == "caption") continue;
    const json* condition = QuestionMember(row, "condition");
    if (!condition) return true;
    // A row with both a condition and "visible" cannot make the page appear by itself; the value
    // of "visible" is not read.
    if (QuestionMember(row, "visible")) continue;
    RawUTF8 matched;
    if (EvaluateCondition(ValueText(*condition), matched)) return true;
  }
  return false;
}

void TWizardConditions::AutoAnswerPage2(const std::vector<json>& rows, TWizardResults& results) const {
  for (const json& row : rows) {
    if (!row.is_object()) continue;
    if (ConditionMemberText(row, "typ") == "caption") continue;
    const json* condition = QuestionMember(row, "condition");
    // without a condition there is nothing to decide the answer by
    if (!condition || ValueText(*condition).empty()) continue;
    RawUTF8 matched;
    const RawUTF8 text = ValueText(*condition);
    if (!EvaluateCondition(text, matched)) continue;
    const json doc = ParseJSONOrNull(text);
    RawUTF8 answer;
    if (doc.is_object() && FindMemberNoCase(doc, "nwn")) {
      answer = "[1]";
    } else {
      const TTexts codes = doc.is_object() ? ConditionValue(doc, "itemh").List : TTexts();
      // The answer is the position of the matched code in "itemh": for ["H300","H310"] with H310
      // matched it is [1]. A code that is not found gives [0].
      const int at = RawUTF8ArrayIndexOf(codes, matched);
      answer = "[" + std::to_string(at < 0 ? 0 : at) + "]";
    }
    AddResult(results, MakeResult(2, ConditionMemberText(row, "n"), answer));
  }
}

// The pointer leads into row, so it is valid only while that row lives unchanged.
const json* QuestionMember(const json& row, const char* key) {
  return row.is_object() ? FindMemberNoCase(row, key) : nullptr;
}

std::vector<json> WizardQuestionRows(int page) {
  struct TRow {
    double order;
    json data;
  };
  std::vector<TRow> found;
  if (auto rows = QuietSelect(ldClassWizard, {}, "", 0, {"data"}, {}))
    for (int r = 1; r <= rows->RowCount(); ++r) {
      json data = ParseStoredJSON(rows->GetU(r, "data"));
      const json* p = QuestionMember(data, "page");
      // A row without a page, or whose page cannot be read as a number, is left out.
      if (!p || TextToInt64Def(ValueText(*p), -1) != page) continue;
      const json* o = QuestionMember(data, "o");
      // Braced members are initialised from left to right, so o, which points into data, is read
      // before data is moved away.
      found.push_back({o ? TextToFloatDef(ValueText(*o), 0) : 0, std::move(data)});
    }
  // The sort is stable, so rows with equal "o" keep the order in which they were read; a missing
  // "o" sorts as 0.
  std::stable_sort(found.begin(), found.end(), [](const TRow& a, const TRow& b) { return a.order < b.order; });
  std::vector<json> out;
  for (TRow& r : found) out.push_back(std::move(r.data));
  return out;
}

}  // namespace ulvek
