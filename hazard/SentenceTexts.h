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
// Removes the entry at an index; false for an index out of range.
bool DeleteHPSentence(THPSentences& list, int index);
// Index of the first entry with the id; -1 when none.
int FindHPSentence(const THPSentences& list, int64_t id);
// Index of the first entry whose code (byCode) or text equals the text exactly; -1 when none.
int FindHPSentenceByCode(const THPSentences& list, const RawUTF8& text, bool byCode);

// Sorts a list of languages (code in n) by the language order: the cached
// language codes are read from the language table again, and the preferred
// codes (with withCN also "CN") come first; a code outside the order sorts
// before all others. The sort is stable. Each sort works on its own copy of
// the order, which is also kept as the last order (see below), so sorts on
// several threads never share one.
void SortLanguages(THPSentences& list, bool withCN);
// -1, 0 or 1 by the positions of the codes in a language order (-1 for a
// code that is not in it).
int CompareSentenceLanguage(const THPSentence& a, const THPSentence& b, const TTexts& order);
// The same by the order the last SortLanguages used (read under a lock);
// with no sort yet every code counts as unknown.
int CompareSentenceLanguage(const THPSentence& a, const THPSentence& b);
TTexts LastLanguageOrder();

// Gives the destination the source's length and the source's code, text and
// choice; the id and the second mark of entries that existed stay, new
// entries have 0 and false.
void CopyHPSentences(THPSentences& destination, const THPSentences& source);
// One text per selected entry: mode 0 the code, mode 1 the text, any other
// mode code, separator and text. The filter: empty selects every entry, "v"
// the chosen ones, any other text is a JSON array of codes (a text that is
// no such array selects nothing).
TTexts HPSentencesToList(const THPSentences& list, int mode, const RawUTF8& filter, const RawUTF8& separator);
// The codes of all entries as a JSON array of strings, in list order.
RawUTF8 HPSentenceCodesJSON(const THPSentences& list);
// Fills the list with the statements of the codes (a JSON array or a
// ";"-separated text, whose items are bound) in a language (empty = the
// current one), in the order of the statement table, each chosen. Codes
// without a statement give no entry; an empty codes text an empty list.
void LoadHPSentences(THPSentences& list, const RawUTF8& codes, const RawUTF8& language);
void LoadHPSentencesFromCodes(THPSentences& list, const TTexts& codes, const RawUTF8& language);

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
