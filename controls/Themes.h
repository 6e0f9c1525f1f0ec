#pragma once
// Styling of controls by the colour theme: every form passes its controls to
// ApplyThemeToControls with a small style number (variant) per control, and
// the control's class decides which theme colours and fonts it takes.
//
// Most classes are matched exactly (a subclass is not styled as its parent);
// forms, TUlvekPanel and label-panel descendants are matched with their
// subclasses. The system colours of window text, highlight and highlighted
// text follow the theme through the application palette (InstallThemePalette).

#include <QFont>
#include <QPalette>
#include <vector>

#include "data/base/UlvekColors.h"

class QObject;
class QWidget;

namespace ulvek {

class TUlvekEdit;
class TUlvekSVGButton;

// The session's colour theme, or the built-in one before there is a session.
TUlvekColors ActiveTheme();

// Styles controls[i] with variants[i]; a null entry is skipped. Missing
// variants count as 0.
void ApplyThemeToControls(const TUlvekColors& theme, const std::vector<QObject*>& controls,
                          const std::vector<int>& variants);
// A page of many edits styled at once: the theme's text and field colours go
// on the page, which its edits inherit, and each edit then takes only its own
// settings (ApplyThemeToPageEdit); the edits keep the page's font. What the
// page's other controls show is unchanged: they read other colours.
void ApplyThemeToEditPage(const TUlvekColors& theme, QWidget* page);
void ApplyThemeToPageEdit(const TUlvekColors& theme, TUlvekEdit* edit);
// The UI font of the system information (name and point size; size -1 is the
// UI size). The PPI is accepted for the callers' sake: Qt draws point sizes at
// the density of the control's screen.
void ApplyUIFont(QObject* control, QFont& font, int size = -1, int ppi = -1);
void SetThemeFont(const TUlvekColors& theme, QObject* control, QFont& font, int size = -1, int ppi = -1);
// Re-applies the UI font to the fonts of a form's components.
void RefreshFormFonts(QWidget* form);
// True when the rounded style of the operating-system kind is on.
bool RoundedStyleOn();

// --- SVG buttons ---

// A theme colour, optionally lightened by a percentage.
struct TThemeColorRef {
  TColor TUlvekColors::*Member = nullptr;
  uint8_t Lighten = 0;
  TColor Of(const TUlvekColors& theme) const;
};

// One SVG-button variant: background, hot-track, text and disabled colours,
// and what follows them (drop-down colours, a distinct border, and the two
// variant-specific touches).
struct TSvgButtonVariant {
  bool Styled = false;  // false: the button is left unchanged
  TThemeColorRef Bg, Hot, Fg, Dis;
  // Drop-down colour inside (P) and outside (Q) the button; none when null.
  TColor TUlvekColors::*DropInside = nullptr;
  TColor TUlvekColors::*DropOutside = nullptr;
  TColor TUlvekColors::*Border = nullptr;
  bool DarkerDisabledFont = false;  // disabled font = ButtonMenuDisabled darkened by 20
  bool CheckedBorderIsBackground = false;
};

// The variant's row; a row with Styled false for 5, negative and above 12.
TSvgButtonVariant SvgButtonVariant(int variant);
void StyleSvgButton(const TUlvekColors& theme, TUlvekSVGButton* button, int variant);

// --- system colours ---

// The copy of the theme the system colours follow.
TUlvekColors HookColors();
// The palette with window text, text and highlighted text in the theme's
// Font colour and the highlight in its vtSearch colour; other roles from base.
QPalette ThemePalette(const TUlvekColors& theme, const QPalette& base);
// Stores the theme as the hook copy, remaps the system colours 8, 13 and 14,
// installs the theme palette as the application's and gives menus the
// theme's GroupBox colour.
void InstallThemePalette(const TUlvekColors& theme);
// Loads theme 0 or 1 (any other number gives 0) from the info table, makes it
// the active theme of the global state and installs its palette.
void ApplyAppearanceTheme(int themeNumber);

}  // namespace ulvek
