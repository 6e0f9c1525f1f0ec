#pragma once
// Text in the Windows code page of Central Europe (1250), the single-byte
// form the central server expects for text digests. Characters without a
// byte in that page become "?".

#include <QString>
#include <string>

namespace ulvek {

std::string ToWindows1250(const QString& text);

}  // namespace ulvek
