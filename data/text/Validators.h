#pragma once
// Checks of the record editors' input fields (company and VAT numbers,
// postcodes, telephone, CAS and EC numbers, web addresses, dossier links) and
// of e-mail addresses. They never raise: false, with a hint of the expected
// form.

#include <QString>

namespace ulvek {

// True when value passes the rule of the field kind ("ic", "psc", "dic",
// "tel", "cas", "ein", "url", "dossierurl"); any other kind has no rule. On
// failure hint is set to the kind's sample; it is left alone on success.
bool CheckFieldFormat(const QString& kind, const QString& value, QString& hint);

// Letters A-Z and a-z, digits, "-", "." and "_" only.
bool IsEmailPartChars(const QString& text);
// A non-empty local part, "@", and a domain of at least 4 characters with a
// dot followed by at least two characters; both parts of IsEmailPartChars.
bool IsValidEmail(const QString& address);
// Addresses separated by ";" (not trimmed), all valid and at least one. On
// failure hint holds two sample addresses and the first invalid one in brackets.
bool CheckEmailList(const QString& text, QString& hint);

}  // namespace ulvek
