/*
 * Tests editor field text against a fixed table of regular expressions and takes e-mail addresses
 * apart by hand. CheckFieldFormat finds the rule of a kind and hands out its sample text on a
 * mismatch. CheckEmailList splits its text and passes each piece to IsValidEmail, which has
 * IsEmailPartChars test both sides of the "@". The rule table is the only shared state and is
 * constant once built.
 */
#include "data/text/Validators.h"

#include <QRegularExpression>
#include <array>

namespace ulvek {
namespace {

struct FieldRule {
  const char* kind;
  QRegularExpression pattern;
  QString hint;
};

// The patterns end with \z rather than $ so that a trailing line break does not pass.
const std::array<FieldRule, 8>& Rules() {
  // Built on the first call and kept, so later checks reuse the same expression objects.
  static const std::array<FieldRule, 8> rules = {{
      {"ic", QRegularExpression(QStringLiteral(R"(^[0-9]{8}\z)")), QStringLiteral("12345678")},
      {"psc", QRegularExpression(QStringLiteral(R"(^[0-9]{5}\z)")), QStringLiteral("12345")},
      {"dic", QRegularExpression(QStringLiteral(R"(^(?:CZ|DE|GB|SK|NL|FR)[0-9]{8,10}\z)")),
       QStringLiteral("CZ12345678(90)")},
      {"tel", QRegularExpression(QStringLiteral(R"(^[+]{0,1}[0-9]{9,18}\z)")),
       QStringLiteral("\n123456789 (+420123456789) (00420123456789)")},
      {"cas", QRegularExpression(QStringLiteral(R"(^[0-9]{2,6}-[0-9]{2}-[0-9]{1}\z)")), QStringLiteral("50-00-1")},
      {"ein", QRegularExpression(QStringLiteral(R"(^[0-9]{3}-[0-9]{3}-[0-9]{1}\z)")), QStringLiteral("237-439-4")},
      {"url",
       QRegularExpression(
           QStringLiteral(R"(^(?:http(s)?:\/\/)?[\w.-]+(?:\.[\w\.-]+)+[\w\-\._~:/?#[\]@!\$&'\(\)\*\+,;=.]+\z)")),
       QStringLiteral("https://www.ulvek.cz")},
      {"dossierurl",
       QRegularExpression(
           QStringLiteral(R"(https://echa\.europa\.eu/.*registration-dossier.*registered-dossier/[0-9]+/?\z)")),
       QStringLiteral("https://echa.europa.eu/cs/registration-dossier/-/registered-dossier/15858")},
  }};
  return rules;
}

bool IsEmailChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_';
}

}  // namespace

bool CheckFieldFormat(const QString& kind, const QString& value, QString& hint) {
  for (const auto& rule : Rules()) {
    if (kind != QLatin1String(rule.kind)) continue;
    if (rule.pattern.match(value).hasMatch()) return true;
    hint = rule.hint;
    return false;
  }
  return true;
}

// An empty text passes here; IsValidEmail does its own length checks first.
bool IsEmailPartChars(const QString& text) {
  for (QChar c : text)
    if (!IsEmailChar(c)) return false;
  return true;
}

bool IsValidEmail(const QString& address) {
  const qsizetype at = address.indexOf(u'@');
  // Covers both a missing "@" (-1) and one in first place (0).
  if (at <= 0) return false;
  const QString local = address.left(at);
  // A second "@" stays in the domain part and fails its character check.
  const QString domain = address.mid(at + 1);
  if (domain.size() < 4) return false;
  const qsizetype dot = domain.indexOf(u'.');  // 0-based; the rule counts from 1
  // "b.cz" passes (2 > 2 is false), while "ab.c" fails (3 > 2).
  if (dot < 0 || dot + 1 > domain.size() - 2) return false;
  return IsEmailPartChars(local) && IsEmailPartChars(domain);
}

bool CheckEmailList(const QString& text, QString& hint) {
  QString invalid;
  bool ok = !text.isEmpty();
  if (ok) {
    // Empty pieces are kept by the split, so a trailing ";" makes the list invalid.
    for (const QString& address : text.split(u';')) {
      if (!IsValidEmail(address)) {
        invalid = address;
        ok = false;
        break;
      }
    }
  }
  if (!ok) hint = QStringLiteral("jan.novak@firma.cz;john.smith@company.com\n[") + invalid + u']';
  return ok;
}

}  // namespace ulvek
