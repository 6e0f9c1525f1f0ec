#pragma once
// The label rules: rows of the label table ("label") keyed by their type,
// each holding a rule of up to four parameters and a text. Lists inside a
// rule (H or P codes, font settings) are JSON array texts.

#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TLLRule {
  RawUTF8 typ;
  RawUTF8 p1, p2, p3, p4;
  RawUTF8 t;
};
using TLLRules = std::vector<TLLRule>;

// Reads the rules of a type in a language (empty = the current one). Without
// append the rules are replaced, with it the new ones follow. Sort mode -1
// keeps the order of the table; 1, 2 and 3 sort all rules ascending by the
// integer value of p1, p2 or p3 (a text that is no number counts as 0).
void LoadLLRules(TLLRules& rules, const RawUTF8& type, const RawUTF8& language, int sortMode, bool append);
void SortLLRules(TLLRules& rules, int sortMode);
// The first rule whose type followed by p3 is the code; an empty rule when none is.
TLLRule FindLLRule(const TLLRules& rules, const RawUTF8& code);

}  // namespace ulvek
