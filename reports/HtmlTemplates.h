#pragma once
// The small HTML pages shown inside the program's windows (classification
// summary, composition list, message tables): logic-less Mustache templates
// kept in the program's resources as "<NAME>_HTML".

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The template text of "<name>_HTML" (name matched without regard to case);
// empty when there is none.
RawUTF8 LoadHtmlTemplate(const RawUTF8& name);
// Renders the template over the context (a JSON object; names looked up
// without regard to case); empty for a missing template, and empty (with a
// warning in the log) when the rendering passes the renderer's bounds.
RawUTF8 RenderHtmlTemplate(const RawUTF8& name, const nlohmann::ordered_json& context);

}  // namespace ulvek
