/*
 * Turns VAT numbers and formulation numbers into UFI codes and decodes them again, checking that
 * every pair in the tables survives the round trip and that bad input is refused. Generating and
 * decoding both return a text, and a failure comes back in that same text as a JSON object with an
 * "error" member. For this reason most tests parse the result before they look at it. DecodeUFI is
 * the lower layer: it fills the parts and reports the check character separately, while
 * DecodeUFIToJSON turns a wrong one into an error.
 */
#include "server/Ufi.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ulvek {
namespace {

// A text that is not a JSON object is recorded as a failure but still gives an empty object, so
// the checks that follow read empty values and the test carries on.
QJsonObject Json(const QString& text) {
  const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
  EXPECT_TRUE(d.isObject()) << text.toStdString();
  return d.object();
}

// The third column differs from the first where encoding loses the spelling. Short Lithuanian and
// Romanian numbers come back padded with zeros, the B of a Dutch number as 0, EL as GR, and ATU
// without its U. An empty VAT number is allowed and decodes to "0" with no country.
TEST(Ufi, RoundTripsPerCountry) {
  struct Case {
    const char* vat;
    const char* country;
    const char* decodedVat;
  } cases[] = {
      {"", "", "0"},
      {"FRAB123456789", "FR", "FRAB123456789"},
      {"FR1Z123456789", "FR", "FR1Z123456789"},
      {"GB123456789012", "GB", "GB123456789012"},
      {"GBAB123", "GB", "GBAB123"},
      {"LT123456789", "LT", "LT000123456789"},
      {"LT123456789012", "LT", "LT123456789012"},
      {"SE12345678901", "SE", "SE12345678901"},
      {"HR12345678901", "HR", "HR12345678901"},
      {"IT12345678901", "IT", "IT12345678901"},
      {"LV12345678901", "LV", "LV12345678901"},
      {"NL123456789B01", "NL", "NL123456789001"},
      {"BG1234567890", "BG", "BG1234567890"},
      {"CZ12345678", "CZ", "CZ12345678"},
      {"CZ1234567890", "CZ", "CZ1234567890"},
      {"IE9*54321Y", "IE", "IE9*54321Y"},
      {"IE9+54321Y", "IE", "IE9+54321Y"},
      {"IE1A23456B", "IE", "IE1A23456B"},
      {"IE9876543Z", "IE", "IE9876543Z"},
      {"ESA1234567B", "ES", "ESA1234567B"},
      {"PL1234567890", "PL", "PL1234567890"},
      {"RO12", "RO", "RO000000012"},
      {"SK1234567890", "SK", "SK1234567890"},
      {"CY78563421A", "CY", "CY78563421A"},
      {"ISAB3D5F", "IS", "ISAB3D5F"},
      {"BE123456789", "BE", "BE123456789"},
      {"DE123456789", "DE", "DE123456789"},
      {"EE123456789", "EE", "EE123456789"},
      {"EL123456789", "GR", "GR123456789"},
      {"NO123456789", "NO", "NO123456789"},
      {"PT123456789", "PT", "PT123456789"},
      {"ATU12345678", "AT", "AT12345678"},
      {"DK12345678", "DK", "DK12345678"},
      {"FI12345678", "FI", "FI12345678"},
      {"HU12345678", "HU", "HU12345678"},
      {"LU12345678", "LU", "LU12345678"},
      {"MT12345678", "MT", "MT12345678"},
      {"SI12345678", "SI", "SI12345678"},
      {"LI12345678", "LI", "LI12345678"},
  };
  // Four groups of four from an alphabet of 31 characters, which leaves out B, I, L, O and Z.
  const QRegularExpression form("^[0-9ACDEFGHJKMNPQRSTUVWXY]{4}(-[0-9ACDEFGHJKMNPQRSTUVWXY]{4}){3}$");
  for (const auto& c : cases) {
    // Both ends of the permitted range are included, so a field that is one bit too narrow would
    // show at the maximum.
    for (int64_t f : {int64_t(0), int64_t(1), int64_t(123456), UfiMaxFormulation}) {
      const QString ufi = GenerateUFI(c.vat, f);
      ASSERT_TRUE(form.match(ufi).hasMatch()) << c.vat << " " << ufi.toStdString();
      const QJsonObject j = Json(DecodeUFIToJSON(ufi));
      EXPECT_EQ(j["country"].toString(), c.country) << c.vat;
      EXPECT_EQ(j["vat"].toString(), c.decodedVat) << c.vat;
      EXPECT_EQ(j["id"].toInteger(), f) << c.vat;
    }
  }
}

// Spaces around the input and the case of its letters don't matter, neither when generating nor
// when decoding.
TEST(Ufi, NormalisedInputsGiveTheSameCode) {
  EXPECT_EQ(GenerateUFI("  cz12345678 ", 7), GenerateUFI("CZ12345678", 7));
  const QString ufi = GenerateUFI("CZ12345678", 7);
  EXPECT_EQ(DecodeUFIToJSON(ufi.toLower()), DecodeUFIToJSON(ufi));
  EXPECT_EQ(DecodeUFIToJSON(" " + ufi + " "), DecodeUFIToJSON(ufi));
}

// The error member tells the user what would be accepted: a sample number for the country, the
// range of formulation numbers, or "N/A" where no sample can help. It is empty when the VAT number
// has no country prefix.
TEST(Ufi, RejectedInputs) {
  struct Case {
    const char* vat;
    int64_t formulation;
    const char* error;
  } cases[] = {
      {"DE12345678", 1, "DE123456789"},
      {"123456789", 1, ""},
      {"LT123456789X", 1, "LT123456789, LT123456789012"},
      {"XY123", 1, "XY12345678"},
      {"XY12345678", 1, "N/A"},  // passes the default pattern but has no country code
      {"CZ12345678", 268435456, "0-268435455"},
      {"CZ12345678", 300000000, "0-268435455"},
      {"CZ12345678", -1, "0-268435455"},
      {"NL999999999B99", 1, "N/A"},  // key over its 37 bits
      {"CZ\"\\1", 1, "CZ12345678"},  // quote and backslash stay valid JSON
  };
  for (const auto& c : cases) {
    const QString out = GenerateUFI(c.vat, c.formulation);
    const QJsonObject j = Json(out);
    EXPECT_EQ(j["error"].toString(), c.error) << c.vat;
    // The VAT number is returned exactly as it was given, including the quote and backslash of the
    // last case.
    EXPECT_EQ(j["vat"].toString(), QString(c.vat)) << c.vat;
    // The error member comes first, so a refusal can be recognised from the start of the text
    // without parsing it.
    EXPECT_TRUE(out.startsWith("{\"error\":")) << out.toStdString();
  }
}

TEST(Ufi, DecodingErrors) {
  const QString ufi = GenerateUFI("CZ12345678", 4711);
  // Another check character: reported, not accepted.
  const QString alphabet = "0123456789ACDEFGHJKMNPQRSTUVWXY";
  QString wrong = ufi;
  // Takes the next character of the alphabet, with the remainder by 31 wrapping Y round to 0. The
  // result always differs from the original and is still a permitted character, so only the check
  // can fail.
  wrong[0] = alphabet[(alphabet.indexOf(ufi[0]) + 1) % 31];
  EXPECT_EQ(Json(DecodeUFIToJSON(wrong))["error"].toString(), "check character");
  TUfiParts parts, good;
  QString error;
  // DecodeUFI returns true here although the check character is wrong. Callers must look at
  // CheckValid as well as the return value.
  ASSERT_TRUE(DecodeUFI(wrong, parts, error));  // the parts are still readable
  ASSERT_TRUE(DecodeUFI(ufi, good, error));
  EXPECT_FALSE(parts.CheckValid);
  EXPECT_TRUE(good.CheckValid);
  EXPECT_EQ(parts.Vat, good.Vat);
  EXPECT_EQ(parts.Formulation, 4711);
  // A swapped pair of payload characters is caught by the check character.
  QString swapped = ufi;
  // Positions 5 and 6 lie inside the second group, as the first dash is at 4. If both characters
  // happen to be equal the swap changes nothing, hence the condition below.
  std::swap(swapped[5], swapped[6]);
  if (swapped != ufi) {
    EXPECT_TRUE(Json(DecodeUFIToJSON(swapped)).contains("error"));
  }

  // A text of the wrong form is answered with the sample code. One of the right form that can't be
  // converted gets "N/A": fifteen characters of value 30 make 31^15 - 1, which is just over 2^74.
  struct Case {
    QString text;
    const char* error;
  } cases[] = {
      {QString(ufi).remove('-'), UfiSample}, {"ABC", UfiSample}, {"", UfiSample},
      {"I000-0000-0000-0000", "N/A"},  // I is not in the alphabet
      {"YYYY-YYYY-YYYY-YYYY", "N/A"},  // more than 74 bits
  };
  for (const auto& c : cases) {
    const QJsonObject j = Json(DecodeUFIToJSON(c.text));
    EXPECT_EQ(j["error"].toString(), c.error) << c.text.toStdString();
    EXPECT_EQ(j["ufi"].toString(), c.text);
  }
}

TEST(Ufi, ChecksAndHelpers) {
  QString example;
  EXPECT_TRUE(CheckVATNumber("", example));
  EXPECT_TRUE(CheckVATNumber("el123456789", example));
  EXPECT_EQ(example, "EL123456789");
  // Without a country prefix there is no sample to offer, so the example is cleared and no longer
  // holds the one from the call before.
  EXPECT_FALSE(CheckVATNumber("9*54321Y", example));
  EXPECT_EQ(example, "");
  // Only the prefix counts here, so the country is found although "el123" is too short to be a
  // valid number.
  EXPECT_EQ(CountryOfVAT(" el123 "), "GR");
  EXPECT_EQ(CountryOfVAT("1CZ"), "");
  QString sample;
  EXPECT_TRUE(CheckUFIFormat(" h110-v0v9-j000-r7sd ", sample));
  EXPECT_EQ(sample, UfiSample);
  EXPECT_FALSE(CheckUFIFormat("H110V0V9J000R7SD", sample));
  EXPECT_EQ(VATNumberText(VATNumberValue("FRAB123456789", "FR"), "FR"), "FRAB123456789");
  // Letters count from A = 0, so AB is 0 * 26 + 1 = 1, and the three digits follow: 1 * 1000 + 123
  // = 1123.
  EXPECT_EQ(VATNumberValue("GBAB123", "GB"), TUfiNumber(1 * 1000 + 123));
  // Six characters read as one number in base 36, with A = 10, B = 11, D = 13 and F = 15.
  EXPECT_EQ(VATNumberValue("ISAB3D5F", "IS"), TUfiNumber(((((10 * 36 + 11) * 36 + 3) * 36 + 13) * 36 + 5) * 36 + 15));
}

// The VAT number is the same in both codes, so the difference can only come from the formulation
// number.
TEST(Ufi, RandomCodesDiffer) {
  const QString a = GenerateRandomUFI("CZ12345678"), b = GenerateRandomUFI("CZ12345678");
  EXPECT_NE(a, b);
  EXPECT_EQ(Json(DecodeUFIToJSON(a))["vat"].toString(), "CZ12345678");
}

TEST(Ufi, PublishedSample) {
  // The sample code shown to users is itself a valid UFI.
  TUfiParts parts;
  QString error;
  ASSERT_TRUE(DecodeUFI(UfiSample, parts, error)) << error.toStdString();
  EXPECT_TRUE(parts.CheckValid);
}

}  // namespace
}  // namespace ulvek
