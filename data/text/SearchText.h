#pragma once
// The text the quick search of a grid compares.

#include <QString>

namespace ulvek {

// Every character becomes exactly one character (so that hits keep their
// positions): letters with diacritics their base letters (ł l, ß s, ø o,
// æ a ...), other characters outside US-ASCII "?", and A-Z lower case.
QString SearchNormalText(const QString& text);

}  // namespace ulvek
