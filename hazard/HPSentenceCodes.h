#pragma once
// The statements of a list of codes with their texts from the statement
// table, for lists that must keep every code the item names.

#include "hazard/SentenceTexts.h"

namespace ulvek {

// The statements of the codes in the order of the codes, each shown, with
// the "t" of the statement row whose "veta" is the code in the language
// (empty = the current one); a code without a row keeps an empty text.
void LoadHPSentencesByCodes(THPSentences& list, const TTexts& codes, const RawUTF8& language);

}  // namespace ulvek
