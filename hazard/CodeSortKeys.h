#pragma once
// Numeric sort keys of hazard and precautionary statement codes (H300,
// H300/310, EUH066, P301/310) and of classification codes with separators
// (2.1, 12-3), which do not sort correctly as text; and the comparers that
// sort texts by them.
//
// Every routine here is pure: no shared state, safe from any thread, no
// locale (a fraction is read with a point whatever the user's decimal
// separator). The comparers run inside sorts of large arrays, so they
// allocate nothing for ordinary texts.

#include <cstdint>
#include <string_view>

namespace ulvek {

// The value of a classification code without a usable number (the largest
// 32-bit unsigned value): such codes sort after all others.
inline constexpr double KodSentinel = 4294967295.0;

// H317 gives 317, P301 301, H300/310 300 (like H300); EUH codes sort after
// every H and P code, in their numeric order. Digits after a "[" are ignored.
int64_t CodeSortKey(std::string_view text);
// -1, 0 or 1 by CodeSortKey.
int CompareCodeKeys(std::string_view a, std::string_view b);
int CompareCodeTexts(std::string_view a, std::string_view b);

// The value of a classification code: the digits before the first of "#",
// "(", "-", ".", "/", "_" are the whole part, the digits after it the
// fraction; other characters are skipped. 12-3 gives 12.3, A5 gives 5. A
// code whose whole part is 0 or missing (0.5, a text without digits) gives
// KodSentinel, and the whole part is capped there.
double KodValue(std::string_view text);
// -1, 0 or 1 by KodValue; a null text sorts first.
int CompareKod(std::string_view a, std::string_view b);
int CompareKod(const char* a, const char* b);

// The precautionary statement code a text starts with, when a blank follows
// it: "P301/310 Call a doctor" gives "P301/310"; empty when the text does
// not start so. Up to two combined parts (P303/361/353).
std::string_view PCodeOf(std::string_view text);
// The hazard statement code a text starts with, when a blank follows it:
// "EUH066 ..." (only this form in a text that contains "EUH" anywhere), else
// "H360Fd ...", "H300/310 ..." (up to two letters, up to two combined
// parts); empty when there is none.
std::string_view HCodeOf(std::string_view text);
// Statement texts by the code they start with (CompareCodeKeys of PCodeOf or
// HCodeOf); texts without a code compare as the empty code.
int ComparePCodes(std::string_view a, std::string_view b);
int CompareHCodes(std::string_view a, std::string_view b);

// By the number all digits of a text form (12a34 gives 1234; 0 without
// digits or beyond the 32-bit range).
int CompareDigits(std::string_view a, std::string_view b);

// The sort key of a class number such as 2.1: 100 x its whole part plus the
// digits written after its separator, so 1.1 < 1.2 < 1.10 < 2 and
// 10.1 < 10.2. The text is read leniently ("," as the separator, other
// characters dropped); an unreadable one gives 0.
double ClassNumberKey(std::string_view text);
// -1, 0 or 1 by ClassNumberKey; a null text counts as 0.
int CompareClassNumbers(std::string_view a, std::string_view b);
int CompareClassNumbers(const char* a, const char* b);

// The digits of the fraction of x as an integer, the fraction rounded to 10
// places first: 2.25 gives 25, 2.1 gives 1, 3 gives 0, -0.5 gives -5.
int64_t FractionDigits(double x);

}  // namespace ulvek
