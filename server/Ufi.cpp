/*
 * Packs a VAT number and a formulation number into a 16-character code and unpacks it again.
 * GenerateUFI checks the number, turns it into an integer key, joins formulation, country group,
 * country code and key into 74 bits, writes these as 15 base-31 characters, shuffles them and puts
 * a check character in front. DecodeUFI takes the same steps backwards, so field widths, country
 * lists, alphabet and character order must stay in step on both sides. Generation and JSON
 * decoding report failure as a JSON object with an "error" field.
 */
#include "server/Ufi.h"

#include <QRegularExpression>
#include <array>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

namespace ulvek {
namespace {

// A character's position is its digit value. B, I, L, O and Z are absent, so a text holding one of
// them can't be decoded.
constexpr char kAlphabet[] = "0123456789ACDEFGHJKMNPQRSTUVWXY";
constexpr int kBase = 31;
// 28 bits of formulation number, 4 of group, 41 of country code and key together, and one low bit.
// 31^15 is larger than 2^74, so 15 characters are enough.
constexpr int kPayloadBits = 74;
constexpr int kKeyAndCodeBits = 41;
// New position k takes the character of old position kOrder[k].
constexpr std::array<int, 15> kOrder = {5, 4, 3, 7, 2, 8, 9, 10, 1, 0, 11, 6, 12, 13, 14};
// The inverse of kOrder: kOrder[0] is 5, so kUnorder[5] is 0. Change one only together with the
// other.
constexpr std::array<int, 15> kUnorder = {9, 8, 4, 2, 1, 0, 11, 3, 5, 6, 7, 10, 12, 13, 14};

// A country's place in its list is the code stored in the UFI, so reordering or inserting would
// change what existing codes decode to. These two already fill the group's single code bit.
const std::vector<const char*>& Group3() {
  static const std::vector<const char*> g = {"LT", "SE"};
  return g;
}
const std::vector<const char*>& Group4() {
  static const std::vector<const char*> g = {"HR", "IT", "LV", "NL"};
  return g;
}
const std::vector<const char*>& Group5() {
  static const std::vector<const char*> g = {"BG", "CZ", "IE", "ES", "PL", "RO", "SK", "CY", "IS", "BE", "DE", "EE",
                                             "GR", "NO", "PT", "AT", "DK", "FI", "HU", "LU", "MT", "SI", "LI"};
  return g;
}

// Code and key share 41 bits, so a longer country list leaves a smaller key: 41 bits for groups 0
// to 2, 40 for group 3, 37 for group 4 and 34 for group 5.
int CodeBitsOfGroup(int group) { return group < 3 ? 0 : group == 3 ? 1 : group == 4 ? 4 : 7; }

// Group and code of a country; false when the country has none.
bool GroupOf(const QString& country, int& group, int& code) {
  code = 0;
  // No VAT number is a case of its own, group 0, and not an error.
  if (country.isEmpty()) return group = 0, true;
  if (country == u"FR") return group = 1, true;
  if (country == u"GB") return group = 2, true;
  const std::pair<int, const std::vector<const char*>*> lists[] = {{3, &Group3()}, {4, &Group4()}, {5, &Group5()}};
  for (const auto& [g, list] : lists)
    for (size_t i = 0; i < list->size(); ++i)
      if (country == QLatin1String((*list)[i])) {
        group = g;
        code = static_cast<int>(i);
        return true;
      }
  return false;
}

struct VatRule {
  const char* country;
  std::vector<QRegularExpression> patterns;
  const char* example;
};

// Rules are found by country, not by prefix: Greek numbers start with EL but stand under GR, as
// CountryOfVAT maps them. Without a rule, CheckVATNumber falls back to a general pattern.
const std::vector<VatRule>& VatRules() {
  // The inner group keeps an alternation in a pattern between both anchors.
  auto re = [](const char* p) { return QRegularExpression(QStringLiteral("^(?:%1)$").arg(QLatin1String(p))); };
  static const std::vector<VatRule> rules = {
      {"FR", {re("FR[A-Z0-9]{2}[0-9]{9}")}, "FRAB123456789"},
      {"GB", {re("GB[0-9]{12}"), re("GB[A-Z]{2}[0-9]{3}")}, "GB123456789012, GBAB123"},
      {"LT", {re(R"(LT(?:\d{9}|\d{12}))")}, "LT123456789, LT123456789012"},
      {"SE", {re(R"(SE\d{9}01)")}, "SE12345678901"},
      {"HR", {re(R"(HR\d{11})")}, "HR12345678901"},
      {"IT", {re(R"(IT\d{11})")}, "IT12345678901"},
      {"LV", {re(R"(LV\d{11})")}, "LV12345678901"},
      {"NL", {re(R"(NL\d{9}B\d{2})"), re(R"(NL[A-Z0-9*+]{10}\d{2})")}, "NL123456789B01"},
      {"BG", {re(R"(BG\d{9,10})")}, "BG123456789"},
      {"CZ", {re(R"(CZ\d{8,10})")}, "CZ12345678"},
      {"IE", {re(R"(IE[0-9][A-Z*+][0-9]{5}[A-Z])"), re(R"(IE[0-9]{7}[A-Z])")}, "IE9*54321Y, IE9876543Z"},
      {"ES", {re("ES[A-Z]{1}[0-9]{7}[A-Z]{1}")}, "ESA1234567B"},
      {"PL", {re("PL[0-9]{10}")}, "PL1234567890"},
      {"RO", {re("RO[0-9]{1,9}")}, "RO123456789"},
      {"SK", {re(R"(SK\d{10})")}, "SK1234567890"},
      {"CY", {re("CY[0-9]{8}[A-Z]{1}")}, "CY78563421A"},
      {"IS", {re("IS[A-Z0-9]{6}")}, "ISAB3D5F"},
      {"BE", {re(R"(BE\d{9})")}, "BE123456789"},
      {"DE", {re(R"(DE\d{9})")}, "DE123456789"},
      {"EE", {re(R"(EE\d{9})")}, "EE123456789"},
      {"GR", {re(R"(EL\d{9})")}, "EL123456789"},
      {"NO", {re(R"(NO\d{9})")}, "NO123456789"},
      {"PT", {re(R"(PT\d{9})")}, "PT123456789"},
      {"AT", {re(R"(ATU\d{8})")}, "ATU12345678"},
      {"DK", {re(R"(DK\d{8})")}, "DK12345678"},
      {"FI", {re(R"(FI\d{8})")}, "FI12345678"},
      {"HU", {re(R"(HU\d{8})")}, "HU12345678"},
      {"LU", {re(R"(LU\d{8})")}, "LU12345678"},
      {"MT", {re(R"(MT\d{8})")}, "MT12345678"},
      {"SI", {re(R"(SI\d{8})")}, "SI12345678"},
  };
  return rules;
}

// v: digits 0..9, letters 10..35; L: letters 0..25.
int V(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
  return 0;
}
int L(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') ? u - 'A' : 0;
}
QChar Base36Char(int v) { return QChar(v < 10 ? '0' + v : 'A' + v - 10); }

// Any other character counts as a digit 0 and still shifts the number: "NL123456789B01" gives
// 123456789001, the country letters being mere leading zeros.
TUfiNumber DigitsOf(QStringView s) {
  TUfiNumber n = 0;
  for (QChar c : s) n = n * 10 + ((c >= u'0' && c <= u'9') ? c.unicode() - '0' : 0);
  return n;
}

// Only the digits, other characters skipped.
TUfiNumber DigitsOnly(QStringView s) {
  TUfiNumber n = 0;
  for (QChar c : s)
    if (c >= u'0' && c <= u'9') n = n * 10 + (c.unicode() - '0');
  return n;
}

QString Decimal(TUfiNumber n, int width = 0) {
  QString s;
  // Runs at least once, so 0 gives "0". width only pads; a longer number is not cut.
  do {
    s.prepend(QChar('0' + int(n % 10)));
    n /= 10;
  } while (n > 0);
  while (s.size() < width) s.prepend(u'0');
  return s;
}

constexpr TUfiNumber Pow10(int e) {
  TUfiNumber r = 1;
  while (e-- > 0) r *= 10;
  return r;
}

// The spaces in the lists keep a two-letter code from matching across two neighbours. An empty
// country would be found in any list, hence the test; 0 means no padding.
int PaddingOf(const QString& country) {
  static const std::pair<int, const char*> widths[] = {{12, "LT NL"},
                                                       {11, "SE HR IT LV"},
                                                       {10, "PL SK"},
                                                       {9, "BG RO BE DE EE GR NO PT"},
                                                       {8, "CZ AT DK FI HU LU MT SI"}};
  for (const auto& [w, list] : widths)
    if (!country.isEmpty() && QLatin1String(list).contains(country)) return w;
  return 0;
}

// The Irish letter weights: letters 0..25, "+" 26, "*" 27.
int IrishW(QChar c) { return c == u'+' ? 26 : c == u'*' ? 27 : L(c); }
QChar IrishChar(int w) { return w == 26 ? u'+' : w == 27 ? u'*' : QChar('A' + w); }

QString ErrorObject(const char* error, const char* key, const QString& value) {
  nlohmann::ordered_json j;
  j["error"] = error;
  j[key] = value.toStdString();
  // Bytes that are not valid UTF-8 are replaced, where the default handler would throw.
  return QString::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
QString ErrorObject(const QString& error, const char* key, const QString& value) {
  return ErrorObject(error.toStdString().c_str(), key, value);
}

// Weights run from 2 to 16, and the check character counts once, so that the total divides by 31.
// A sum of 60 leaves 29 and gives 2, since 62 is 2 times 31; a remainder of 0 gives 0 through the
// outer modulo. The characters must all be from kAlphabet.
int CheckValue(const QString& fifteen) {
  int sum = 0;
  for (int k = 0; k < 15; ++k) sum += int(QLatin1String(kAlphabet).indexOf(fifteen[k])) * (k + 2);
  return (kBase - sum % kBase) % kBase;
}

}  // namespace

QString CountryOfVAT(const QString& vat) {
  const QString v = vat.trimmed().toUpper();
  if (v.isEmpty() || v[0].isDigit()) return {};
  const QString c = v.left(2);
  return c == u"EL" ? QStringLiteral("GR") : c;
}

// An empty number is accepted, because a UFI can be made without one. example is filled once a
// country is known, also on success, and stays empty for a number that starts with a digit.
bool CheckVATNumber(const QString& vat, QString& example) {
  const QString v = vat.trimmed().toUpper();
  const QString country = CountryOfVAT(v);
  example.clear();
  if (v.isEmpty()) return true;
  if (country.isEmpty()) return false;
  for (const auto& rule : VatRules()) {
    if (country != QLatin1String(rule.country)) continue;
    example = QString::fromLatin1(rule.example);
    for (const auto& p : rule.patterns)
      if (p.match(v).hasMatch()) return true;
    return false;
  }
  // Countries without a rule need two letters and eight digits. LI passes this way and has a
  // group; an unlisted country also passes here but is refused later by GroupOf.
  example = country + QStringLiteral("12345678");
  static const QRegularExpression other(QStringLiteral("^[A-Z]{2}[0-9]{8}$"));
  return other.match(v).hasMatch();
}

// Tests only the shape of four groups of four. A letter outside kAlphabet, such as B, passes here
// and fails in DecodeUFI.
bool CheckUFIFormat(const QString& ufi, QString& sample) {
  static const QRegularExpression form(QStringLiteral("^[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}$"));
  sample = QString::fromLatin1(UfiSample);
  return form.match(ufi.trimmed().toUpper()).hasMatch();
}

// Expects trimmed, upper-case text that CheckVATNumber has accepted. VATNumberText turns the key
// back into text, so each country's formula must match there.
TUfiNumber VATNumberValue(const QString& vat, const QString& country) {
  const QString& v = vat;
  auto at = [&](int i) { return i < v.size() ? v[i] : QChar(u'0'); };
  // The two characters form a base-36 number above nine digits: FRAB123456789 gives 10 * 36 + 11 =
  // 371, so the key is 371123456789.
  if (country == u"FR") return TUfiNumber(V(at(2)) * 36 + V(at(3))) * Pow10(9) + DigitsOf(QStringView(v).mid(4));
  if (country == u"ES") return TUfiNumber(V(at(2)) * 36 + V(at(10))) * Pow10(7) + DigitsOf(QStringView(v).mid(3, 7));
  if (country == u"CY") return TUfiNumber(L(at(10))) * Pow10(8) + DigitsOf(QStringView(v).mid(2, 8));
  if (country == u"GB") {
    // The short form stays small: GBAB123 gives (0 * 26 + 1) * 1000 + 123 = 1123. Bit 40, added to
    // the long form below, tells the two apart, and twelve digits always fit under it.
    if (v.size() == 7) return TUfiNumber(L(at(2)) * 26 + L(at(3))) * 1000 + DigitsOf(QStringView(v).mid(4));
    return DigitsOnly(v) + (TUfiNumber(1) << 40);
  }
  if (country == u"IE") {
    static const QRegularExpression old(QStringLiteral("[0-9][A-Z*+][0-9]{5}[A-Z]"));
    if (old.match(v).hasMatch()) {
      const QString six = QString(at(2)) + v.mid(4, 5);
      // IE9*54321Y: "*" is 27 and Y is 24, so 27 * 26 + 24 = 726 stands above the digits 954321
      // and the key is 726954321. This form stays below 10^9.
      return TUfiNumber(IrishW(at(3)) * 26 + IrishW(v.back())) * Pow10(6) + DigitsOf(six);
    }
    const int second = v.size() > 10 ? L(v[10]) : 0;
    // IE9876543Z gives 9876543 + 25 * 10^7 = 259876543, to which bit 33 is added to mark the newer
    // form.
    return DigitsOnly(v) + TUfiNumber(L(at(9)) + 26 * second) * Pow10(7) + (TUfiNumber(1) << 33);
  }
  if (country == u"IS") {
    TUfiNumber n = 0;
    for (int i = 2; i < 8; ++i) n = n * 36 + V(at(i));
    return n;
  }
  return DigitsOf(v);
}

QString VATNumberText(TUfiNumber key, const QString& country) {
  if (country == u"FR") {
    const int a = int(key / Pow10(9));
    // The first character is the higher base-36 digit: 371 gives 10 and 11, so "AB". The nine
    // digits keep their leading zeros.
    return QStringLiteral("FR") + Base36Char(a / 36 % 36) + Base36Char(a % 36) + Decimal(key % Pow10(9), 9);
  }
  if (country == u"ES") {
    const int a = int(key / Pow10(7));
    return QStringLiteral("ES") + Base36Char(a / 36 % 36) + Decimal(key % Pow10(7), 7) + Base36Char(a % 36);
  }
  if (country == u"CY")
    return QStringLiteral("CY") + Decimal(key % Pow10(8), 8) + QChar('A' + int(key / Pow10(8) % 26));
  if (country == u"GB") {
    if (key >= (TUfiNumber(1) << 40)) return QStringLiteral("GB") + Decimal(key - (TUfiNumber(1) << 40));
    const int a = int(key / 1000);
    return QStringLiteral("GB") + QChar('A' + a / 26 % 26) + QChar('A' + a % 26) + Decimal(key % 1000, 3);
  }
  if (country == u"IE") {
    // Old-form keys are below 10^9 and new ones at least 2^33, so the size alone decides.
    if (key < Pow10(9)) {
      const QString six = Decimal(key % Pow10(6), 6);
      const int a = int(key / Pow10(6));
      return QStringLiteral("IE") + six[0] + IrishChar(a / 26 % 28) + six.mid(1) + IrishChar(a % 26);
    }
    const TUfiNumber m = key - (TUfiNumber(1) << 33);
    const int letters = int(m / Pow10(7));
    QString out = QStringLiteral("IE") + Decimal(m % Pow10(7), 7) + QChar('A' + letters % 26);
    if (letters / 26 % 26 != 0) out += QChar('A' + letters / 26 % 26);
    return out;
  }
  if (country == u"IS") {
    QString s;
    for (int i = 0; i < 6; ++i) {
      s.prepend(Base36Char(int(key % 36)));
      key /= 36;
    }
    return QStringLiteral("IS") + s;
  }
  return country + Decimal(key, PaddingOf(country));
}

// The result is either the code or a JSON object, which a caller can tell by its leading brace.
// The VAT text in an error is the caller's own, before trimming.
QString GenerateUFI(const QString& vat, int64_t formulationNumber) {
  const QString v = vat.trimmed().toUpper();
  QString example;
  if (!CheckVATNumber(v, example)) return ErrorObject(example, "vat", vat);
  if (formulationNumber < 0 || formulationNumber > UfiMaxFormulation) return ErrorObject("0-268435455", "vat", vat);
  const QString country = CountryOfVAT(v);
  int group = 0, code = 0;
  if (!GroupOf(country, group, code)) return ErrorObject("N/A", "vat", vat);
  const int codeBits = CodeBitsOfGroup(group);
  const int keyBits = kKeyAndCodeBits - codeBits;
  const TUfiNumber key = v.isEmpty() ? 0 : VATNumberValue(v, country);
  // A wider key would run into the country code. NL has 37 bits, so NL999999999B99, read as
  // 999999999099, is refused.
  if (key >> keyBits) return ErrorObject("N/A", "vat", vat);  // does not fit its field

  // Fields go in from the top down, in the order DecodeUFI takes them out. For CZ12345678 they are
  // the number, group 5 in 4 bits, code 1 in 7 bits and key 12345678 in 34 bits. The last shift
  // leaves the lowest bit 0.
  TUfiNumber n = TUfiNumber(formulationNumber);
  n = (n << 4) | TUfiNumber(group);
  n = (n << codeBits) | TUfiNumber(code);
  n = (n << keyBits) | key;
  n <<= 1;
  QString plain(15, u'0');
  // Division yields the lowest digit first, so the text is filled from its end; unused places
  // become "0" and the length is always 15.
  for (int i = 14; i >= 0; --i) {
    plain[i] = QLatin1Char(kAlphabet[int(n % kBase)]);
    n /= kBase;
  }
  QString reordered(15, u'0');
  for (int k = 0; k < 15; ++k) reordered[k] = plain[kOrder[k]];
  // The check character is computed over the shuffled text, the same order DecodeUFI sees.
  const QString all = QLatin1Char(kAlphabet[CheckValue(reordered)]) + reordered;
  return all.mid(0, 4) + u'-' + all.mid(4, 4) + u'-' + all.mid(8, 4) + u'-' + all.mid(12, 4);
}

QString GenerateRandomUFI(const QString& vat) {
  static std::mutex mutex;
  static std::mt19937_64 rng{std::random_device{}()};
  int64_t number;
  {
    // The generator is shared by all callers and not thread-safe, so the draw is locked. Nothing
    // here remembers numbers drawn before.
    std::lock_guard g(mutex);
    number = std::uniform_int_distribution<int64_t>(0, UfiMaxFormulation - 1)(rng);
  }
  return GenerateUFI(vat, number);
}

// A wrong check character alone does not fail the decoding: the result is true and CheckValid
// false, so callers must test both. On false, parts may be partly filled.
bool DecodeUFI(const QString& ufi, TUfiParts& parts, QString& error) {
  parts = {};
  QString sample;
  if (!CheckUFIFormat(ufi, sample)) {
    error = sample;
    return false;
  }
  QString text = ufi.trimmed().toUpper();
  text.remove(u'-');
  const QChar check = text[0];
  const QString fifteen = text.mid(1);
  // Set in advance for each failure below and cleared at the end.
  error = QStringLiteral("N/A");
  TUfiNumber n = 0;
  for (int i = 0; i < 15; ++i) {
    const qsizetype v = QLatin1String(kAlphabet).indexOf(fifteen[kUnorder[i]]);
    if (v < 0) return false;
    n = n * kBase + TUfiNumber(v);
  }
  if (QLatin1String(kAlphabet).indexOf(check) < 0) return false;
  // 15 characters can hold values a little above 2^74, which no packed number reaches.
  if (n >> kPayloadBits) return false;
  n >>= 1;
  int bits = kPayloadBits - 1;
  // Cuts fields from the top: 73 bits remain after the low one is dropped, 45 after the
  // formulation and 41 after the group. A count of 0 gives 0, as for the groups without a code.
  auto take = [&](int count) {
    bits -= count;
    return (n >> bits) & ((TUfiNumber(1) << count) - 1);
  };
  parts.Formulation = int64_t(take(28));
  const int group = int(take(4));
  const int codeBits = CodeBitsOfGroup(group);
  const int code = int(take(codeBits));
  const TUfiNumber key = take(bits);
  if (codeBits == 0) {
    parts.Country = group == 1 ? QStringLiteral("FR") : group == 2 ? QStringLiteral("GB") : QString();
  } else {
    const std::vector<const char*>* list = group == 3   ? &Group3()
                                           : group == 4 ? &Group4()
                                           : group == 5 ? &Group5()
                                                        : nullptr;
    // Four bits allow groups up to 15 and the code bits allow more codes than there are countries,
    // so both are checked before the list is read.
    if (!list || code >= int(list->size())) return false;
    parts.Country = QString::fromLatin1((*list)[size_t(code)]);
  }
  parts.Vat = VATNumberText(key, parts.Country);
  parts.CheckValid = QLatin1String(kAlphabet).indexOf(check) == CheckValue(fifteen);
  error.clear();
  return true;
}

// Stricter than DecodeUFI: a wrong check character is an error here. "id" carries the formulation
// number.
QString DecodeUFIToJSON(const QString& ufi) {
  TUfiParts parts;
  QString error;
  if (!DecodeUFI(ufi, parts, error)) return ErrorObject(error, "ufi", ufi);
  if (!parts.CheckValid) return ErrorObject("check character", "ufi", ufi);
  nlohmann::ordered_json j;
  j["country"] = parts.Country.toStdString();
  j["vat"] = parts.Vat.toStdString();
  j["id"] = parts.Formulation;
  return QString::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace ulvek
