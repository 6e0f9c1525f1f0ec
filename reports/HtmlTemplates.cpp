// Placeholder until the template work lands.
#include "reports/HtmlTemplates.h"

namespace ulvek {

RawUTF8 LoadHtmlTemplate(const RawUTF8&) { return {}; }
RawUTF8 RenderHtmlTemplate(const RawUTF8&, const nlohmann::ordered_json&) { return {}; }

}  // namespace ulvek
