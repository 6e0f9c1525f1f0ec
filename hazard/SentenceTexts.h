#pragma once
// Statement lists and the texts the hazard information reads from the
// reference tables: the statements of codes from the sentence table
// "ghshp", and the report-definition texts ("warning", "danger").

#include <cstdint>
#include <vector>

#include "data/UlvekTypes.h"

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

// The sentences of the codes (a ";"-separated text, a JSON array or a
// bracketed list) in a language (empty = the current one); with inOrder and
// a JSON array they follow the order of the array. Each code is written
// without its bracketed part. Empty for no codes.
THPSentences GetSentenceTexts(const RawUTF8& codes, const RawUTF8& language, bool inOrder);

// The text "t" of the report-definition row of a name in a language (empty =
// the current one); empty when there is none.
RawUTF8 GetReportDefText(const RawUTF8& name, const RawUTF8& language);

}  // namespace ulvek
