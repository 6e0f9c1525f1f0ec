/*
 * Folds a string to lower-case US-ASCII with one table lookup per UTF-16 unit. The table is filled
 * on the first call and then shared, read-only, by later calls.
 */
#include "data/text/SearchText.h"

#include <utility>

namespace ulvek {

namespace {

// One US-ASCII character per UTF-16 unit, lower-cased; built once.
struct TSearchCharTable {
  char16_t Map[0x10000];
  TSearchCharTable() {
    static const std::pair<char16_t, char16_t> kExtra[] = {
        {u'ł', 'l'}, {u'Ł', 'l'}, {u'ß', 's'}, {u'ẞ', 's'}, {u'đ', 'd'}, {u'Đ', 'd'}, {u'ø', 'o'}, {u'Ø', 'o'},
        {u'æ', 'a'}, {u'Æ', 'a'}, {u'œ', 'o'}, {u'Œ', 'o'}, {u'ı', 'i'}, {u'þ', 't'}, {u'Þ', 't'}, {u'ð', 'd'},
        {u'Ð', 'd'}, {u'ħ', 'h'}, {u'Ħ', 'h'}, {u'ŀ', 'l'}, {u'Ŀ', 'l'}, {u'ŧ', 't'}, {u'Ŧ', 't'}, {u'ƒ', 'f'},
    };
    for (uint32_t u = 0; u < 0x10000; ++u) {
      char16_t out = '?';
      if (u < 128) {
        out = static_cast<char16_t>(u >= 'A' && u <= 'Z' ? u + 32 : u);
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        // Each half of a surrogate pair gives its own "?", so the length does not change.
        out = '?';
      } else {
        // Canonical decomposition puts the base letter first: "Č" gives "C" and a caron, and only
        // the "C" is used, lowered to "c".
        const QString d = QString(QChar(static_cast<char16_t>(u))).normalized(QString::NormalizationForm_D);
        if (!d.isEmpty() && d[0].unicode() < 128 && d[0].isLetter()) {
          const char16_t b = d[0].unicode();
          out = static_cast<char16_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        }
      }
      Map[u] = out;
    }
    // Must follow the loop, which leaves "?" for these letters because they have no canonical
    // decomposition.
    for (const auto& [from, to] : kExtra) Map[from] = to;
  }
};

}  // namespace

QString SearchNormalText(const QString& text) {
  static const auto* table = new TSearchCharTable();
  QString out(text.size(), Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  const char16_t* i = reinterpret_cast<const char16_t*>(text.constData());
  for (qsizetype k = 0; k < text.size(); ++k) o[k] = table->Map[i[k]];
  return out;
}

}  // namespace ulvek
