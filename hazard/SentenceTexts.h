#pragma once
// Statement lists and the texts the hazard information reads from the
// reference tables: the statements of codes from the sentence table
// "ghshp", and the report-definition texts ("warning", "danger").

#include <cstdint>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// A hazard or precautionary statement (or a language: code and name).
struct THPSentence {
  int64_t id = 0;  // row id in the sentence table; 0 when built from codes
  RawUTF8 n;       // the code
  RawUTF8 t;       // the text
  bool v = false;  // chosen for output
  bool e = false;  // a second mark carried along
};
using THPSentences = std::vector<THPSentence>;

void AddHPSentence(THPSentences& list, const THPSentence& sentence);
// Index of the first entry whose code (byCode) or text equals the text exactly; -1 when none.
int FindHPSentenceByCode(const THPSentences& list, const RawUTF8& text, bool byCode);

// Sorts a list of languages (code in n) by the language order: the cached
// language codes are read from the language table again, and the preferred
// codes (with withCN also "CN") come first; a code outside the order sorts
// before all others. Each sort works on its own copy of the order.
void SortLanguages(THPSentences& list, bool withCN);

// The text without its first bracketed part: the part between the first "["
// and the following "]" is taken and every "[part]" removed. A text without
// a closed bracket comes back unchanged.
RawUTF8 RemoveBracketPart(const RawUTF8& text);

// The sentences of the codes (a ";"-separated text, a JSON array or a
// bracketed list, whose items are bound) in a language (empty = the current
// one); with inOrder and a JSON array they follow the order of the array.
// Each code is written without its bracketed part. In the current language,
// codes with a bracketed part also name the customer's own sentences: those
// follow the reference ones. Empty for no codes.
THPSentences GetSentenceTexts(const RawUTF8& codes, const RawUTF8& language, bool inOrder);

// For the PCN list table (ldPCNL) the sentences named by the INFO row "pcnl":
// with a group name those of that member (a JSON array of codes), else those
// of every member but "n", in the order of the codes; a code names the
// sentence whose code or text it is. Any other table: the sentences unchanged.
THPSentences FilterSentencesByInfoList(const THPSentences& sentences, LoadData table, const RawUTF8& groupName);

// The text "t" of the report-definition row of a name in a language (empty =
// the current one); empty when there is none.
RawUTF8 GetReportDefText(const RawUTF8& name, const RawUTF8& language);

}  // namespace ulvek
