#pragma once
// Whole UTF-8 texts to QString and back. Unlike UTF8ToText these keep
// embedded zero bytes, for the sources that pass data through unchanged.

#include <QString>
#include <string>
#include <string_view>

namespace ulvek {

inline QString Utf8ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string QToUtf8(const QString& s) { return s.toStdString(); }

}  // namespace ulvek
