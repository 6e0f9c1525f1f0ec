#include "hazard/SentenceTexts.h"

#include <algorithm>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "data/store/RecordRoutines.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"

namespace ulvek {
namespace {

// Appends the sentences of one query over the statement table.
void AppendSentences(THPSentences& result, const TSQLUlvekTableDB& rows) {
  for (int r = 1; r <= rows.RowCount(); ++r)
    result.push_back(
        {rows.GetID(r), RemoveBracketPart(RawUTF8(rows.GetU(r, "veta"))), RawUTF8(rows.GetU(r, "t")), false, false});
}

}  // namespace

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

int FindHPSentenceByCode(const THPSentences& list, const RawUTF8& text, bool byCode) {
  for (size_t i = 0; i < list.size(); ++i)
    if ((byCode ? list[i].n : list[i].t) == text) return static_cast<int>(i);
  return -1;
}

void SortLanguages(THPSentences& list, bool withCN) {
  const TTexts order = LanguageOrder(LoadCachedLanguageCodes(GetAllData()), withCN);
  auto position = [&order](const RawUTF8& code) {
    const auto it = std::find(order.begin(), order.end(), code);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  };
  std::stable_sort(list.begin(), list.end(),
                   [&](const THPSentence& a, const THPSentence& b) { return position(a.n) < position(b.n); });
}

THPSentences GetSentenceTexts(const RawUTF8& codes, const RawUTF8& language, bool inOrder) {
  THPSentences result;
  // A bracketed list is read item by item like the other forms: its items are bound, never run as SQL.
  const RawUTF8 list = !codes.empty() && codes[0] == '(' ? codes : TextToSQLList(codes, false);
  auto ghshp = RegistryDataSet(ldGHSHP);
  if (list.empty() || ParseSQLList(list).empty() || !ghshp) return result;
  const bool current = language.empty() || !ghshp->State || language == ghshp->State->GetLanguage();
  const bool customer = current && list.find('[') != RawUTF8::npos;
  auto query = [&](uint16_t rowFlags) {
    auto rows = ghshp->SelectInLanguage({"veta"}, false, "", "", language, "", qfIn | rowFlags, {"veta", "t"}, {list});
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

THPSentences FilterSentencesByInfoList(const THPSentences& sentences, LoadData table, const RawUTF8& groupName) {
  if (table != ldPCNL) return sentences;
  THPSentences result;
  auto row = QuietSelect(ldInfo, {"n"}, "", 0, {"data"}, {"pcnl"});
  const nlohmann::ordered_json doc = row ? ParseJSONOrNull(row->GetU(1, "data")) : nlohmann::ordered_json();
  if (!doc.is_object()) return result;
  TTexts codes;
  if (!groupName.empty()) {
    codes = VariantToRawUTF8Array(DocGetVar(doc, groupName));
  } else {
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "n") codes.push_back(it.key());
  }
  for (const RawUTF8& code : codes) {
    int k = FindHPSentenceByCode(sentences, code, true);
    if (k < 0) k = FindHPSentenceByCode(sentences, code, false);
    if (k >= 0) result.push_back(sentences[k]);
  }
  return result;
}

RawUTF8 GetReportDefText(const RawUTF8& name, const RawUTF8& language) {
  auto defs = RegistryDataSet(ldReportDefs);
  if (!defs) return {};
  RawUTF8 lang = language;
  if (lang.empty() && defs->State) lang = defs->State->GetLanguage();
  try {
    auto rows = defs->Select({"n", "lang"}, "", 0, {"t"}, {name, lang});
    return rows && rows->HasRows() ? RawUTF8(rows->GetU(1, "t")) : RawUTF8{};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace ulvek
