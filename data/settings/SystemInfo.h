#pragma once
// TOS: the operating system, host and user, and the user-interface font the
// program draws with. On Linux the fonts of the Windows table all become the
// desktop's sans-serif ("Sans Serif", resolved by the font configuration).

#include <QString>
#include <cstdint>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TOSFont {
  uint8_t FontKind;
  const char* WindowsFontName;  // "Tahoma", "Segoe UI", "Segoe WP"
};
// The font kind and Windows font of a Windows version number (0 unknown,
// 1..28 from 2000 to Server 2019; anything else as unknown).
TOSFont FontForWindowsVersion(int version);

inline constexpr const char* DesktopSansSerif = "Sans Serif";

class TOS {
 public:
  TOS();
  uint8_t FontKind = 3;
  RawUTF8 OSText;
  RawUTF8 Host;
  RawUTF8 User;
  bool Wow64 = false;
  QString FontName = QString::fromLatin1(DesktopSansSerif);
  int FontSize = 8;
};

// The data module's TOS; nullptr without one.
TOS* GetOS();
void SetOS(TOS* os);

}  // namespace ulvek
