#pragma once
// Reading numbers typed in Czech, Slovak and English habits (decimal commas
// and points, ranges, pH ranges), writing them in the user's decimal style,
// and quantities with units. Reading never depends on the C locale and
// never throws: unreadable input gives the default, 0 or -1.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"

namespace ulvek {

class TAllData;

// --- reading numbers ---
// "," reads as "."; one leading blank is skipped; a later blank ends the
// number ("12 kg" gives 12); anything else that is not a decimal number
// gives the default.
double TextToFloatDef(std::string_view text, double defaultValue);
double StringToFloatDef(const QString& text, double defaultValue);
inline double TextToFloat(std::string_view text) { return TextToFloatDef(text, 0); }
double BufferToFloatDef(const char* buffer, size_t count, double defaultValue);
// Commas as points, blanks removed, all but "-", "." and digits dropped; 0 when unreadable.
double LenientTextToFloat(const QString& text);
// One end of a value or range text ("2-5", "-5-10", "(10-20)").
double RangeTextToFloat(const QString& text, bool upper, double defaultValue);
// The representative pH of a value or range (2-4 gives 2, 9-11 gives 11, 6-8 gives 7).
double PHValueOfRange(const QString& text, double defaultValue);
inline bool FloatInRange(double value, double lower, double upper) { return lower <= value && value <= upper; }
// The smallest integer not below the value (clamped to the 32-bit range; 0 for NaN).
int CeilInt(double value);
// Decimal integers; -1 (or the default) when empty or not an integer.
int TextToInt(std::string_view text);
int64_t TextToInt64(std::string_view text);
int64_t TextToInt64Def(std::string_view text, int64_t defaultValue);
// Leading non-digits skipped, then only digits (ID42 gives 42, 42x gives 0).
int64_t ParseIntAfterPrefix(std::string_view text);
// All digits joined (12a34 gives 1234); 0 without digits or beyond 32 bits.
int DigitsToInt(std::string_view text);
// A whole 32-bit integer: leading blanks, a sign, decimal or hexadecimal ($1F, 0x1F).
bool IsIntegerText(std::string_view text);
bool IsIntegerString(const QString& text);
bool IsNumberText(std::string_view text);
bool IsNumberString(const QString& text);

// --- writing numbers ---
// General form with at most 10 (or precision) significant digits; the
// decimal mark of the settings. The forms without settings write in the
// desktop's local formats: library code passes the caller's.
QString FloatToLocalText(double value, const TFormatSettings& settings);
QString FloatToLocalText(double value);
QString FloatToLocalTextPrec(int precision, double value, const TFormatSettings& settings);
QString FloatToLocalTextPrec(int precision, double value);
QString FloatToLocalTextDigits(int precision, double value);
// Rounded to n decimals, fixed notation, right-aligned in at least 8 characters.
QString FormatFixed(int decimals, double value, const TFormatSettings& settings);
QString FormatFixed(int decimals, double value);
RawUTF8 Int64ToText(int64_t value);
// The shortest general text with a point (English form), as used in stored quantities.
RawUTF8 FloatToEnglishText(double value);

// --- quantities and units ---
// Index in the unit table (0..4 mass, 5..9 volume), -1 when unknown; case ignored.
int UnitIndex(std::string_view unit);
// The value in kilograms or litres; unchanged for an unknown unit.
double QuantityToBaseUnit(std::string_view unit, double value);
// For a volume unit, quantity times density (0 counts as 1); else unchanged.
double VolumeToMass(std::string_view unit, double quantity, double density);
double ApplyDensity(bool multiply, double value, double density);
bool IsMassUnit(std::string_view unit);

// The unit words of the info table: "dpunit" (removed from quantity texts)
// and "dpunittransfer" (converted by their ratios).
struct TUnitWords {
  std::vector<RawUTF8> Remove;
  std::vector<RawUTF8> Transfer;
  std::vector<double> Ratios;
};
// Reads the two rows of the info table; empty lists when a row is missing.
TUnitWords LoadUnitWords(TAllData* allData);
// The first "dpunit" word that occurs in the text; empty when none.
RawUTF8 FindUnitWord(std::string_view text, const TUnitWords& words);
RawUTF8 FindUnitWord(std::string_view text);
// The word occurs at byte position 2 or later and the byte before it is a blank or a digit.
bool PrecededByNumber(std::string_view text, std::string_view word);
// Removes the "dpunit" words, then converts the first transfer word found
// after a number by its ratio.
RawUTF8 ConvertQuantityUnit(std::string_view text, const TUnitWords& words);
RawUTF8 ConvertQuantityUnit(std::string_view text);

}  // namespace ulvek
