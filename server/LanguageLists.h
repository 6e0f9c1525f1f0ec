#pragma once
// The language lists that screens offer, filled from the LANGUAGES table
// (one row per language: "n" code, "t" name, "n2" second code, and one
// column per list key holding "1" when the language belongs to that list).

#include <QString>
#include <vector>

#include "data/DataSets.h"
#include "data/UlvekTypes.h"

namespace ulvek {

class TAllData;

struct TLanguageItem {
  RawUTF8 Code;
  QString Text;  // "(n2) t" when the second code differs, else "t"
  bool operator==(const TLanguageItem&) const = default;
};
using TLanguageList = std::vector<TLanguageItem>;

// The default marker: the current data language alone.
constexpr const char* DefaultLanguageListKey = "UlvekDefLang";

// The languages of a list key: "all" every language; "eccslang" those of
// "pcnexport" followed by those of "cl" that are not listed yet or left out;
// any other key those whose column of that name holds "1"; each ordered by
// id. Nothing for a missing table or an unusable key.
TLanguageList LoadLanguageList(TAllData* allData, const RawUTF8& key, const TTexts& leaveOut = {});

}  // namespace ulvek
