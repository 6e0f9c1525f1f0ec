/*
 * Computes the sizes and decisions behind the main window's layout from plain numbers, touching no
 * widget and keeping no state. Results feed one another: whether the news column fits decides what
 * it shows, which in turn decides how its height is split, and the tab found under the mouse
 * decides whether rows may drop there.
 */
#include "shell/MainLayout.h"

#include "platform/Rounding.h"

namespace ulvek {

namespace {

int Round(double v) { return RoundToInt(v); }

}  // namespace

// The band is chosen by the width with the density divided out, then scaled back. At scale 1, 800
// pixels give gap 12 and width 71; a language other than "CZ" makes that 9 and 74.
TRibbonMetrics RibbonMetrics(int clientWidth, int ppi, const RawUTF8& language) {
  const double s = DensityScale(ppi);
  const int w = Round(clientWidth / s);
  int gap = 15, width = 74;
  if (w >= 600 && w <= 719) {
    gap = 2;
    width = 68;
  } else if (w >= 720 && w <= 769) {
    gap = 6;
    width = 69;
  } else if (w >= 770 && w <= 819) {
    gap = 12;
    width = 71;
  }
  // longer captions than the Czech ones
  if (language != "CZ") {
    width += 3;
    if (gap > 2) gap -= 3;
  }
  const bool scaled = ppi > 0 && ppi != 96;
  if (scaled) {
    gap -= Round(2 * s);
    if (gap <= 2) gap = Round(3 * s);
    width -= Round(4 * s);
  }
  TRibbonMetrics m;
  m.Gap = Round(s * gap);
  m.Width = Round(s * width);
  m.DropDownSize = Round(6 * s);
  m.DropDownOutSideOffset = Round(4 * s) + (scaled ? 1 : 0);
  return m;
}

bool NewsColumnShown(int clientWidth, int ppi) { return clientWidth > 780.0 * DensityScale(ppi); }

THomeColumnVisibility HomeColumnVisibility(bool newsColumnShown, int chatSize, bool editRight) {
  THomeColumnVisibility v;
  if (!newsColumnShown) return v;
  v.News = true;
  v.Chat = chatSize != 4;
  v.ChatEdit = v.Chat && editRight;
  return v;
}

// Example: column 600, edit 30 with top 4, label 20, margins 10, chat size 2. Then f is 256, g is
// 51, news gets 358 and chat the remaining 178.
TNewsChatHeights NewsChatHeights(int columnHeight, int editTop, int editHeight, int labelHeight, int bottomMargins,
                                 int chatSize, bool chatShown) {
  TNewsChatHeights h;
  if (!chatShown) {
    h.News = columnHeight;
    return h;
  }
  // integer halves, as the column is split in whole pixels
  const int f = columnHeight / 2 - editHeight - labelHeight / 2 - editTop;
  const int g = f / 5;
  h.News = f;
  if (chatSize >= 1 && chatSize <= 3) h.News = f + chatSize * g;
  h.Chat = columnHeight - h.News - editTop - editHeight - labelHeight - bottomMargins;
  return h;
}

// The right edge belongs to the next tab, and a tab of width 0 cannot be hit.
int TabIndexAtX(const std::vector<int>& widths, int firstShown, int startX, int x) {
  if (firstShown < 0 || x < startX) return -1;
  int right = startX;
  for (size_t i = static_cast<size_t>(firstShown); i < widths.size(); ++i) {
    right += widths[i];
    if (x < right) return static_cast<int>(i);
  }
  return -1;
}

bool RowDropAllowed(int openFiles, int tabUnderMouse, int activeTab) {
  return openFiles > 1 && tabUnderMouse >= 0 && tabUnderMouse != activeTab;
}

}  // namespace ulvek
