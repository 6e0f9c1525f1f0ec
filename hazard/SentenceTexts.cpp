#include "hazard/SentenceTexts.h"

#include "data/AllData.h"
#include "data/DataSets.h"
#include "data/Database.h"
#include "data/JsonUtils.h"
#include "data/SqlLists.h"
#include "data/State.h"

namespace ulvek {
namespace {

// The text without its first bracketed part: every "[part]" of it removed.
RawUTF8 RemoveBracketPart(const RawUTF8& text) {
  const size_t open = text.find('[');
  if (open == RawUTF8::npos) return text;
  const size_t close = text.find(']', open + 1);
  const RawUTF8 part = text.substr(open, close == RawUTF8::npos ? RawUTF8::npos : close - open + 1);
  if (close == RawUTF8::npos) return text;
  RawUTF8 out = text;
  for (size_t p = out.find(part); p != RawUTF8::npos; p = out.find(part, p)) out.erase(p, part.size());
  return out;
}

}  // namespace

void AddHPSentence(THPSentences& list, const THPSentence& sentence) { list.push_back(sentence); }

int FindHPSentenceByCode(const THPSentences& list, const RawUTF8& text, bool byCode) {
  for (size_t i = 0; i < list.size(); ++i)
    if ((byCode ? list[i].n : list[i].t) == text) return static_cast<int>(i);
  return -1;
}

THPSentences GetSentenceTexts(const RawUTF8& codes, const RawUTF8& language, bool inOrder) {
  THPSentences result;
  const RawUTF8 list = !codes.empty() && codes[0] == '(' ? codes : TextToSQLList(codes, false);
  auto ghshp = RegistryDataSet(ldGHSHP);
  if (list.empty() || !ghshp) return result;
  try {
    auto rows = ghshp->SelectInLanguage({"veta"}, false, "", "", language, "", qfIn, {"veta", "t"}, {list});
    if (!rows) return result;
    if (inOrder && IsJSONArrayText(codes)) rows->SortByValueList(codes, "veta");
    for (int r = 1; r <= rows->RowCount(); ++r)
      result.push_back({rows->GetID(r), RemoveBracketPart(RawUTF8(rows->GetU(r, "veta"))), RawUTF8(rows->GetU(r, "t")),
                        false, false});
  } catch (const std::exception&) {
    result.clear();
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
