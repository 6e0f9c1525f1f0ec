/*
 * Turns a record text into cell text in one of two ways. A text that holds the marker skips all
 * escaping and only loses its markers. Any other text is walked once, character by character, and
 * what becomes of an angle bracket depends on the two characters beside it, read from the input
 * and not from the output built so far.
 */
#include "reports/page/ReportRichText.h"

namespace ulvek {

namespace {

bool IsOneOf(const QString& pair, std::initializer_list<const char*> candidates) {
  for (const char* c : candidates)
    if (pair == QLatin1String(c)) return true;
  return false;
}

}  // namespace

QString ReportRichText(const RawUTF8& text) {
  static const std::string marker = "#$NoPatch$#";
  if (text.find(marker) != std::string::npos) {
    std::string plain = text;
    // The search resumes at the erased place, so a marker directly behind another is found too.
    for (size_t at = plain.find(marker); at != std::string::npos; at = plain.find(marker, at))
      plain.erase(at, marker.size());
    return QString::fromStdString(plain);
  }
  // Characters, not UTF-16 units: a character outside the basic plane
  // counts once, as the tag checks count characters.
  const QList<uint> chars = QString::fromStdString(text).toUcs4();
  const int n = int(chars.size());
  auto upperPair = [&](int from) {
    QString pair;
    for (int k = from; k < from + 2 && k >= 0 && k < n; ++k)
      pair += QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[k]), 1);
    return pair.toUpper();
  };
  QString out;
  out.reserve(n + n / 8);
  for (int i = 0; i < n; ++i) {  // i is 0-based here; the rules count from 1
    const uint c = chars[i];
    switch (c) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '\'': out += QStringLiteral("&#39;"); break;
      case '\\': break;
      case '<':
        // Two characters must follow the bracket: in "a<b" n is 3 and i is 1, so 4 > 3 drops it.
        if (i + 1 + 2 > n) break;
        out += IsOneOf(upperPair(i + 1), {"BR", "B>", "I>", "/I", "/B"}) ? QStringLiteral("<") : QStringLiteral("&lt;");
        break;
      case '>':
        if (i + 1 < 3) break;
        out += IsOneOf(upperPair(i - 2), {"BR", "/B", "/I", "<I", "<B"}) ? QStringLiteral(">") : QStringLiteral("&gt;");
        break;
      default: out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1);
    }
  }
  return out;
}

}  // namespace ulvek
