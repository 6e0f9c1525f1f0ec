/*
 * Turns a classified mixture's record and the wizard's stored answers into values for the printed
 * documents. The helpers at the top read loosely typed JSON, where a position or flag may be a
 * number or its text, and the functions below them build on these. The limit functions decide
 * which components may be dropped, and the wizard section joins stored answers with the question
 * rows of the database by question name. Nothing is kept between calls except what AddToMsds921
 * leaves in the caller's groups.
 */
#include "hazard/ClassProtocolData.h"

#include <algorithm>
#include <cmath>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/text/TextUtils.h"
#include "hazard/HGHSInfo.h"
#include "hazard/WizardAnswers.h"
#include "hazard/WizardConditions.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// A cell of a classification row as text: whole numbers without a
// fraction, so that 1 and 1.0 both read "1".
RawUTF8 CellText(const json& row, size_t index) {
  if (!row.is_array() || index >= row.size()) return {};
  const json& v = row[index];
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Below 1e15 a whole double fits int64_t and is exact, so the cast loses nothing: 2.0 gives
    // "2", while 0.5 goes on to dump() and gives "0.5".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
    return v.dump();
  }
  if (v.is_string()) return TrimUTF8(v.get<std::string>());
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  return v.is_null() ? RawUTF8() : v.dump();
}

double CellNumber(const json& row, size_t index) {
  if (!row.is_array() || index >= row.size()) return 0;
  return VariantToFloat(row[index]);
}

bool HasCas(const TPelRecords& rows, const RawUTF8& cas) {
  // Trims the row's side only; the caller passes cas trimmed and not empty, because an empty one
  // would match rows that have no number.
  return std::any_of(rows.begin(), rows.end(), [&](const TPelRecord& r) { return TrimUTF8(r.cas) == cas; });
}

// The lowest limit below which the component is left out of the lists.
double ComponentListLimit(const TClassificationItem& item) {
  double limit = 100000;
  std::vector<int> classes, limited;
  for (const json& row : item.classforcalculation) {
    if (!row.is_array() || row.size() <= 5) continue;
    const RawUTF8 cls = CellText(row, 0);
    if (cls.empty() || cls == "0" || cls == "-1000") continue;
    const int id = static_cast<int>(TextToInt64Def(cls, 0));
    if (id == 0) continue;
    if (std::find(classes.begin(), classes.end(), id) == classes.end()) classes.push_back(id);
    if (CellText(row, 5) == "1") {
      limit = std::min(limit, CellNumber(row, 3));
      if (std::find(limited.begin(), limited.end(), id) == limited.end()) limited.push_back(id);
    }
  }
  if (classes.empty()) return limit;
  json ids = json::array();
  for (int id : classes) ids.push_back(id);
  THGHSInfo info;
  LoadHGHSInfo(info, ids.dump(), {}, false);
  // A class with a specific limit is passed over here, so its general limit cannot lower the
  // result. With a specific limit of 5 for class 10 and a general limit of 1 for class 20 the
  // result is 1; with class 10 alone it is 5, whatever its general limit.
  for (const THGHSInfoRecord& r : info)
    if (std::find(limited.begin(), limited.end(), r.classid) == limited.end()) limit = std::min(limit, r.climit);
  return limit;
}

// The document of the INFO row "msds921": the member "data" of the row's
// document (the column of that name is the whole document); null without one.
json Msds921Document() {
  auto row = QuietSelect(ldInfo, {"n"}, "", qfLimit1, {"data"}, {"msds921"});
  if (!row) return nullptr;
  json doc = ParseJSONOrNull(row->GetU(1, "data"));
  if (!doc.is_object()) return nullptr;
  // A member "data" that is no object ends the search with null; the outer document is not tried
  // in its place.
  if (const json* inner = FindMemberNoCase(doc, "data")) return inner->is_object() ? *inner : json(nullptr);
  doc.erase("n");  // the groups stand in the row's document itself
  return doc;
}

// --- the wizard section ---

// The member of a question, named by a letter and, from 1 on, a number.
const json* NumberedMember(const json& question, const char* letter, int64_t k) {
  const std::string name = k < 1 ? std::string(letter) : letter + std::to_string(k);
  return QuestionMember(question, name.c_str());
}

// A position in an answer: a whole number, or a text of one; -1 otherwise.
int64_t AnswerPosition(const json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 3.0 gives 3 and 2.5 gives -1; the bound of 1e9 keeps the cast within range.
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e9 ? static_cast<int64_t>(d) : -1;
  }
  if (value.is_string()) return TextToInt64Def(TrimUTF8(value.get<std::string>()), -1);
  return -1;
}

// {question text: chosen answer text} of one answered question; null when
// the answer names no place among the question's answers.
json AnsweredQuestion(const json& question, const json& answer) {
  if (!question.is_object() || !answer.is_array() || answer.empty()) return nullptr;
  const auto at = [&](int64_t i) -> const json* {
    return i >= 0 && static_cast<size_t>(i) < answer.size() ? &answer[static_cast<size_t>(i)] : nullptr;
  };
  const json* n = QuestionMember(question, "n");
  const bool qatox = n && n->is_string() && n->get<std::string>() == "qatox";
  // Normally the last entry counts and its place names the members: [1, 0, 2] has k = 2, so entry
  // 2 of "v2" is chosen under the title "t2". An answer of one entry has k = 0 and uses "t" and
  // "v".
  int64_t k = static_cast<int64_t>(answer.size()) - 1;
  const json* chosen = &answer.back();
  if (qatox) {
    // Here the first entry says which place to read: [1, 3, 0] gives k = 1, and the 3 found there
    // picks entry 3 of "v1" under "t1". A place beyond the answer's end leaves chosen null.
    k = AnswerPosition(answer.front());
    chosen = at(k);
  }
  if (k < 1) chosen = &answer.front();
  if (!chosen) return nullptr;
  const int64_t p = AnswerPosition(*chosen);
  const json* title = NumberedMember(question, "t", k);
  const json* values = NumberedMember(question, "v", k);
  if (!title || !values || !values->is_array()) return nullptr;
  if (p < 0 || static_cast<size_t>(p) >= values->size()) return nullptr;
  json member = json::object();
  member[VariantToUTF8Text(*title)] = (*values)[static_cast<size_t>(p)];
  return member;
}

bool IsQuestionKind(int kind) { return kind >= WizardQuestionKindFirst && kind <= WizardQuestionKindLast; }

}  // namespace

RawUTF8 WizardResultText(const TWizardResults& results, int kind, const RawUTF8& key, const RawUTF8& defaultValue,
                         const RawUTF8& field) {
  for (const TWizardResult& r : results) {
    if (r.page != kind || r.name != key) continue;
    const RawUTF8 value = ResultText(r);
    if (field.empty()) return value;
    const json doc = ParseJSONOrNull(value);
    if (!doc.is_object()) return defaultValue;
    const json* member = FindMemberNoCase(doc, field);
    return member ? VariantToUTF8Text(*member) : defaultValue;
  }
  return defaultValue;
}

RawUTF8 WizardProductName(const TWizardResults& results) {
  return EditAnswerValue(WizardResultText(results, WizardDocumentSettingsKind, "msdsname", ""));
}

TMsdsTextFlags ReadMsdsTextFlags(const TWizardResults& results) {
  const json value = ParseJSONOrNull(WizardResultText(results, WizardDocumentSettingsKind, "msdstext", "[]"));
  // A setting that is missing or no array gives an empty list, and both switches then stay off.
  const TTexts flags = value.is_array() ? VariantToTextArray(value) : TTexts{};
  TMsdsTextFlags out;
  out.LabelTextOnly = flags.size() > 0 && TrimUTF8(flags[0]) == "1";
  out.HideBelowLimits = flags.size() > 1 && TrimUTF8(flags[1]) == "1";
  return out;
}

bool HasWorkplaceLimit(const RawUTF8& cas, const TClassificationRecord& rec) {
  const RawUTF8 trimmed = TrimUTF8(cas);
  if (trimmed.empty()) return false;
  return HasCas(rec.pelnpk.stel, trimmed) || HasCas(rec.pelnpk.oel, trimmed);
}

bool HasSpecificLimitRow(const TClassificationItem& item) {
  return std::any_of(item.classification.begin(), item.classification.end(),
                     [](const json& row) { return CellText(row, 5) == "1"; });
}

TIDArray GetUnlistedComponents(const TClassificationItems& items, bool hideBelowLimits,
                               const TClassificationRecord& rec) {
  TIDArray unlisted;
  if (!hideBelowLimits) return unlisted;
  for (const TClassificationItem& item : items) {
    if (HasWorkplaceLimit(item.cas, rec)) continue;
    // A concentration equal to the limit is left out too: at a limit of 1, a component with 1 goes
    // and one with 1.5 stays.
    if (item.hmotnost <= ComponentListLimit(item)) unlisted.push_back(item.id);
  }
  return unlisted;
}

void AddToMsds921(TTexts& groups, int classCode, const RawUTF8& text) {
  if (classCode <= 0) return;
  const json doc = Msds921Document();
  if (doc.is_null()) return;
  const json* cnt = FindMemberNoCase(doc, "cnt");
  const int64_t count = cnt ? VariantToInt64(*cnt) : 0;
  if (count <= 0 || count > 1000) return;
  // Only grows the list, so texts from earlier calls stay and the same list can be passed for one
  // class after another.
  if (groups.size() < static_cast<size_t>(count)) groups.resize(static_cast<size_t>(count));
  // The groups are the document's values in order; "cnt" itself is none.
  int64_t p = 0;
  // ordered_json keeps the members in the order they were read, which gives each group its number.
  // "cnt" does not use one up: with the members "a", "cnt", "b", a is group 0 and b is group 1.
  for (auto it = doc.begin(); it != doc.end() && p < count; ++it) {
    if (it.key() == "cnt") continue;
    const int64_t group = p++;
    for (const RawUTF8& code : VariantToTextArray(it.value()))
      if (TextToInt64Def(TrimUTF8(code), 0) == classCode) {
        AppendSeparated(groups[static_cast<size_t>(group)], text, "<br>");
        return;
      }
  }
}

void AddProtocolWizardSection(json& doc, const TWizardResults& results, const RawUTF8& language) {
  json wizard = json::object();
  TTexts keys;
  for (const TWizardResult& r : results)
    if (IsQuestionKind(r.page)) keys.push_back(r.name);
  // With no answered question the table is not read, and "wizard" is still written as an empty
  // object.
  if (!keys.empty())
    if (auto rows = QuietSelectInLanguage(ldClassWizard, {}, 0, {"n", "data"}, {}, language))
      for (int r = 1; r <= rows->RowCount(); ++r) {
        const json question = ParseStoredJSON(rows->GetU(r, "data"));
        const json* n = question.is_object() ? QuestionMember(question, "n") : nullptr;
        if (!n || !n->is_string()) continue;
        const RawUTF8 name = n->get<std::string>();
        if (std::find(keys.begin(), keys.end(), name) == keys.end()) continue;
        for (const TWizardResult& result : results) {
          if (!IsQuestionKind(result.page) || result.name != name) continue;
          json member = AnsweredQuestion(question, ParseJSONOrNull(ResultText(result)));
          if (!member.is_null()) wizard[name] = std::move(member);
          // The first result of the name settles it, even when its answer gave no member.
          break;
        }
      }
  doc["wizard"] = std::move(wizard);
  // Counts the stored results themselves, so an answer also counts when its question was not found
  // above.
  int fcount = 0, zcount = 0, ecount = 0;
  for (const TWizardResult& r : results) {
    if (r.page == 2) ++fcount;
    if (r.page == 3) ++zcount;
    if (r.page == 4 && r.name != "qozon") ++ecount;
  }
  doc["fcount"] = fcount;
  doc["zcount"] = zcount;
  doc["ecount"] = ecount;
}

}  // namespace ulvek
