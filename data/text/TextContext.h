#pragma once
// The language and the number and date formats that one caller's texts are
// written in. Routines that format, translate or look up texts take one by
// const reference, so that callers on other threads (the web server's
// requests, each with its own user) never go through the session's settings.
// The desktop passes its own, built from the program's current language and
// the session's local formats.

#include <string_view>

#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"

namespace ulvek {

struct TTextContext {
  // The data language ("CZ", "EN", ...); empty when the caller has none.
  RawUTF8 Language;
  // The caller's own number and date formats.
  TFormatSettings Formats = CzechFormatSettings();

  // The language given, or the context's own when it is empty.
  const RawUTF8& LanguageOr(const RawUTF8& language) const { return language.empty() ? Language : language; }
  // The formats of texts in a language (the context's own when empty): the
  // English ones for "EN", "IE" and "MT", else the caller's.
  const TFormatSettings& FormatsFor(std::string_view language) const;
};

// The desktop's context: the program's current data language and the
// session's local formats (taken when called; a later language switch is
// not seen by a copy).
TTextContext DesktopTextContext();

}  // namespace ulvek
