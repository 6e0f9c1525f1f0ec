#pragma once
// Record texts as report cell texts. Record texts may hold the tags b, i
// and br, which the template language's rich text keeps; every other markup
// character is escaped so that the cell shows it as written.

#include <QString>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// A text with "#$NoPatch$#" comes back with only those markers removed.
// Otherwise, character by character: "&" -> "&amp;", "'" -> "&#39;"; "<"
// kept before "BR", "B>", "I>", "/I", "/B" (any case), dropped in the last
// two places, else "&lt;"; ">" kept after "BR", "/B", "/I", "<I", "<B" (any
// case), dropped in the first two places, else "&gt;"; "\" dropped.
QString ReportRichText(const RawUTF8& text);

}  // namespace ulvek
