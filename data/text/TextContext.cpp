/*
 * Picks number and date formats by language and builds the desktop's context from the application
 * state.
 */
#include "data/text/TextContext.h"

#include "data/numbers/DateUtils.h"
#include "data/settings/State.h"

namespace ulvek {

const TFormatSettings& TTextContext::FormatsFor(std::string_view language) const {
  static const TFormatSettings english = EnglishFormatSettings();
  // The result may refer to this context's own Formats and must not outlive it.
  return UsesEnglishFormat(language.empty() ? std::string_view(Language) : language) ? english : Formats;
}

TTextContext DesktopTextContext() {
  TTextContext context;
  if (const tState* state = AppState()) context.Language = state->GetLanguage();
  context.Formats = LocalFormatSettings();
  return context;
}

}  // namespace ulvek
