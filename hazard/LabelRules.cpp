/*
 * Reads label rules from JSON documents in the label table, orders them by a numeric parameter and
 * finds one by its code. Lookup takes the first match, so the order left by loading or sorting
 * decides between rules with equal codes.
 */
#include "hazard/LabelRules.h"

#include <algorithm>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

RawUTF8 Field(const nlohmann::ordered_json& doc, const char* name) { return VariantToUTF8Text(DocGetVar(doc, name)); }

int64_t RuleNumber(const TLLRule& rule, int sortMode) {
  const RawUTF8& text = sortMode == 1 ? rule.p1 : sortMode == 2 ? rule.p2 : rule.p3;
  return TextToInt64Def(TrimUTF8(text), 0);
}

}  // namespace

void LoadLLRules(TLLRules& rules, const RawUTF8& type, const RawUTF8& language, int sortMode, bool append) {
  if (!append) rules.clear();
  if (auto rows = QuietSelectInLanguage(ldLabel, {"typ"}, 0, {"data"}, {type}, language)) {
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const nlohmann::ordered_json doc = ParseJSONOrNull(rows->GetU(r, "data"));
      if (!doc.is_object()) continue;
      // The values follow the member order of TLLRule, which must stay in step.
      rules.push_back(
          {Field(doc, "typ"), Field(doc, "p1"), Field(doc, "p2"), Field(doc, "p3"), Field(doc, "p4"), Field(doc, "t")});
    }
  }
  // Rules kept by append are sorted too.
  SortLLRules(rules, sortMode);
}

void SortLLRules(TLLRules& rules, int sortMode) {
  if (sortMode < 1 || sortMode > 3) return;
  // Stable, so equal numbers keep their order: p1 values 10, x, 2 become x, 2, 10.
  std::stable_sort(rules.begin(), rules.end(), [sortMode](const TLLRule& a, const TLLRule& b) {
    return RuleNumber(a, sortMode) < RuleNumber(b, sortMode);
  });
}

// Code "A12" fits typ "A" with p3 "12" and also "A1" with "2".
TLLRule FindLLRule(const TLLRules& rules, const RawUTF8& code) {
  for (const TLLRule& rule : rules)
    if (rule.typ + rule.p3 == code) return rule;
  return {};
}

}  // namespace ulvek
