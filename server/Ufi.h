#pragma once
// Unique Formula Identifiers (UFI) of poison-centre notifications: a check
// character and 15 base-31 characters packing a 74-bit payload of the
// formulation number (28 bits), the country group (4 bits), the country code
// within the group (0, 1, 4 or 7 bits), the company key made from the VAT
// number (41 bits minus the code bits) and a closing 0 bit, with the
// characters reordered; written as four groups of four separated by "-".
//
// All results are texts; errors are JSON objects {"error":...,"vat"|"ufi":...}.

#include <QString>
#include <cstdint>

namespace ulvek {

__extension__ typedef unsigned __int128 TUfiNumber;

constexpr int64_t UfiMaxFormulation = 0xFFFFFFF;  // 268435455
constexpr const char* UfiSample = "H110-V0V9-J000-R7SD";

// The UFI of a VAT number and formulation number; an error object when the
// VAT number fails its check, its country has no code, its key does not fit,
// or the formulation number lies outside 0..268435455.
QString GenerateUFI(const QString& vat, int64_t formulationNumber);
// GenerateUFI with a formulation number drawn from 0..268435454 (the random
// generator is seeded once per process).
QString GenerateRandomUFI(const QString& vat);

// The parts of a UFI.
struct TUfiParts {
  QString Country;  // empty for no country
  QString Vat;      // the VAT number in the conversion's form
  int64_t Formulation = 0;
  bool CheckValid = false;  // the check character matches
};
// Decodes a UFI; false (with an error text) for a wrong form, characters
// outside the alphabet, a value over 74 bits or an unknown country code. A
// wrong check character still decodes, with CheckValid false.
bool DecodeUFI(const QString& ufi, TUfiParts& parts, QString& error);
// {"country":..,"vat":..,"id":..}, or an error object for a wrong form, a
// wrong check character or an undecodable code.
QString DecodeUFIToJSON(const QString& ufi);

// Whether the VAT number passes its country's pattern; example is the
// country's example text (empty for a number beginning with a digit).
bool CheckVATNumber(const QString& vat, QString& example);
// Whether the trimmed, capitalised text has the four-groups form; sample is UfiSample.
bool CheckUFIFormat(const QString& ufi, QString& sample);
// The country of a VAT number ("EL" becomes "GR"); empty for an empty text or
// one beginning with a digit.
QString CountryOfVAT(const QString& vat);
// The company key of a (trimmed, capitalised) VAT number.
TUfiNumber VATNumberValue(const QString& vat, const QString& country);
// The VAT number text of a company key.
QString VATNumberText(TUfiNumber key, const QString& country);

}  // namespace ulvek
