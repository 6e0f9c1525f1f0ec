#pragma once
// The one failure of a template run. Its message names the place:
// "<sheet>!<cell>: <what>" (or "<sheet>!header", a picture's name ...).

#include <QString>
#include <stdexcept>

namespace ulvek {

enum class TTemplateErrorClass : uint8_t {
  Syntax,       // tag not closed, ")" or quote missing, wrong parameter count
  Name,         // value, expression, function, table, field or format not defined
  Structure,    // config sheet malformed, bands
  Type,         // a parameter of the wrong kind
  User,         // a user function or format failed (its message)
  Limit,        // nesting, recursion, length
  Refused,      // include, SQL, USER TABLE, swap series
  Unsupported,  // a form of the language this engine does not support yet
};

class ETemplateError : public std::runtime_error {
 public:
  ETemplateError(TTemplateErrorClass kind, const QString& what, const QString& where = {});
  TTemplateErrorClass Kind;
  QString What;   // what went wrong
  QString Where;  // "<sheet>!<cell>"; empty until the place is known
  QString Message() const { return Where.isEmpty() ? What : Where + QStringLiteral(": ") + What; }
  // The same error placed (a place already set is kept).
  ETemplateError At(const QString& where) const;
};

}  // namespace ulvek
