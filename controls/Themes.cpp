/*
 * Gives the toolkit's controls their colours and fonts from a TUlvekColors theme.
 * ApplyAppearanceTheme loads a theme, hands it to the state and calls InstallThemePalette, which
 * stores the hook copy, empties the picture cache and sets the system colours and application
 * palettes. Existing controls are styled separately: ApplyThemeToControls sends each object to
 * StyleGraphic or StyleWindowed, which choose a Style function by class, and the variant number
 * then selects among its colour sets. Font family and size come from the system information rather
 * than the theme, so RefreshFormFonts can renew them alone.
 */
#include "controls/Themes.h"

#include "controls/ControlRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <array>
#include <typeinfo>

#include "controls/BaseFormSettings.h"
#include "controls/CheckBoxTheme.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/LabelPanel.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "controls/UlvekTabSet.h"
#include "data/settings/AppSetting.h"
#include "data/settings/State.h"
#include "data/settings/SystemInfo.h"
#include "platform/Guarded.h"
#include "server/DataModule.h"

namespace ulvek {

// Without a state the built-in colours serve, so callers get a usable theme at any time.
TUlvekColors ActiveTheme() {
  if (tState* s = GetState()) return s->GetActiveColors();
  return BuiltInColors();
}

namespace {

// A check box's disabled colour is fixed, not taken from the theme.
constexpr TColor kCheckBoxDisabledColor = 0x8E7F67;

// The system information the fonts come from (its defaults without a data module).
const TOS& UIOS() {
  if (const TOS* os = GetOS()) return *os;
  static const TOS defaults;
  return defaults;
}

// Returns a copy, read anew at each call, so a changed modified mark shows the next time a control
// is styled.
TAppSetting CurrentAppSetting() { return DataModul ? DataModul->AppSetting : TAppSetting{}; }

// Matches the class itself and not its subclasses, unlike qobject_cast; a null result lets the
// caller try the next class.
template <class T>
T* Exactly(QObject* o) {
  return IsExactly<T>(o) ? static_cast<T*>(o) : nullptr;
}

// Forms: the base window, dialogs, main windows and widgets marked as forms.
bool IsFormWidget(QWidget* w) {
  return qobject_cast<TUlvekBaseForm*>(w) || qobject_cast<QDialog*>(w) || qobject_cast<QMainWindow*>(w) || IsForm(w);
}

// The controls that are drawn on their parent rather than being windows of their own.
bool IsGraphicControl(QObject* o) {
  // These casts accept subclasses too, while StyleGraphic tests for the exact class: a class
  // derived from QLabel is sent there and keeps its own look.
  return qobject_cast<TUlvekSVGButton*>(o) || qobject_cast<QLabel*>(o) || qobject_cast<THtmlLabel*>(o) ||
         qobject_cast<TMyLabel*>(o);
}

// Starts from the widget's present font, so bold or italic survive; ApplyUIFont replaces just the
// size and the family. A size of -1 means the UI size.
void UIFontOn(QWidget* w, int size = -1) {
  QFont f = w->font();
  ApplyUIFont(w, f, size, -1);
  w->setFont(f);
}

void FontNameOn(QWidget* w) {
  QFont f = w->font();
  f.setFamily(UIOS().FontName);
  w->setFont(f);
}

void FontSizeOn(QWidget* w, int points) {
  QFont f = w->font();
  f.setPointSize(points);
  w->setFont(f);
}

// The colour text is drawn in, for widgets that take it from their palette.
void PaletteFontColor(QWidget* w, TColor c) {
  QPalette pal = w->palette();
  const QColor q = ToQColor(c);
  // Setting a role without naming a group covers the active, inactive and disabled groups alike,
  // so disabled text takes this colour as well.
  pal.setColor(QPalette::WindowText, q);
  pal.setColor(QPalette::Text, q);
  pal.setColor(QPalette::ButtonText, q);
  w->setPalette(pal);
}

// The background of input fields: the grid rows' colour, unless the theme's
// text does not read on it (a dark theme with light rows); then the first of
// the panel and form colours it reads on.
TColor FieldColor(const TUlvekColors& t) { return ReadableBackground(t.Font, {t.vtFirstLine, t.Panel, t.Form}); }

// Input fields: the field colour behind the text, in every colour group.
void PaletteField(QWidget* w, const TUlvekColors& t) {
  QPalette pal = w->palette();
  const QColor field = ToQColor(FieldColor(t));
  pal.setColor(QPalette::Base, field);
  // Greyed against the field colour rather than the theme's panel, because that is the background
  // the placeholder is drawn on.
  pal.setColor(QPalette::PlaceholderText, ToQColor(GreyedColor(t.Font, FieldColor(t))));
  w->setPalette(pal);
}

void PaletteBackground(QWidget* w, TColor c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ToQColor(c));
  w->setPalette(pal);
  // A child widget does not paint its Window colour by itself; without this flag the new
  // background would not show.
  w->setAutoFillBackground(true);
}

// --- the SVG-button variants ---

using M = TColor TUlvekColors::*;

// Names a theme colour for the table below; a lighten value of 0 takes it unchanged, and
// TThemeColorRef::Of resolves it later.
constexpr TThemeColorRef C(M member, uint8_t lighten = 0) { return TThemeColorRef{member, lighten}; }

// The row number is the variant, and StyleButtonsOfChildPanels passes 2, 6 and 8 as plain numbers,
// so new rows belong at the end. The rows hold pointers to theme members instead of colours, which
// is why one static table serves each theme.
const std::array<TSvgButtonVariant, 13>& SvgVariants() {
  using T = TUlvekColors;
  static const std::array<TSvgButtonVariant, 13> rows = {{
      // 0
      {true, C(&T::ButtonEdit), C(&T::ButtonEditHot), C(&T::ButtonEditFont), C(&T::ButtonEditFont), &T::Caption,
       &T::GroupBox, &T::ButtonEditBorder, false, false},
      // 1
      {true, C(&T::Button), C(&T::ButtonHot), C(&T::ButtonFont), C(&T::ButtonDisabled), &T::ButtonFont, &T::Button,
       nullptr, false, false},
      // 2
      {true, C(&T::ButtonMenu), C(&T::ButtonMenuHot), C(&T::ButtonMenuFont), C(&T::ButtonMenuDisabled), &T::GroupBox,
       &T::ButtonMenu, nullptr, true, false},
      // 3
      {true, C(&T::ButtonReport), C(&T::ButtonReportHot), C(&T::ButtonReportFont), C(&T::ButtonDisabled),
       &T::ButtonReportFont, &T::ButtonReportFont, nullptr, false, false},
      // 4
      {true, C(&T::GroupBox), C(&T::GroupBox, 1), C(&T::FontHeader), C(&T::ButtonDisabled), nullptr, nullptr, nullptr,
       false, false},
      // 5: left unchanged
      {},
      // 6
      {true, C(&T::Form), C(&T::Form), C(&T::ButtonPanelFont), C(&T::ButtonPanel), nullptr, nullptr, nullptr, false,
       false},
      // 7
      {true, C(&T::ButtonPanel), C(&T::ButtonPanel), C(&T::ButtonPanelFont), C(&T::ButtonPanel), nullptr, nullptr,
       nullptr, false, true},
      // 8
      {true, C(&T::Form), C(&T::Form), C(&T::ButtonReport), C(&T::Form), &T::GroupBox, &T::ButtonReport, nullptr, false,
       false},
      // 9
      {true, C(&T::Form), C(&T::Form), C(&T::Font), C(&T::Font), nullptr, nullptr, nullptr, false, false},
      // 10
      {true, C(&T::ButtonPanel), C(&T::ButtonPanelHot), C(&T::ButtonPanelFont), C(&T::Form), &T::Caption, &T::GroupBox,
       &T::ButtonPanelBorder, false, false},
      // 11
      {true, C(&T::ButtonEdit), C(&T::ButtonEditHot), C(&T::ButtonEditFont), C(&T::ButtonDisabled, 3), &T::Caption,
       &T::GroupBox, &T::ButtonEditBorder, false, false},
      // 12
      {true, C(&T::ButtonEdit), C(&T::ButtonEdit), C(&T::ButtonEditFont), C(&T::ButtonEditFont), nullptr, nullptr,
       nullptr, false, false},
  }};
  return rows;
}

// --- windowed controls ---

// What the edit and the masked edit take alike: the modified mark of the
// settings, the UI font on the field and its label, label and text colours.
template <class Edit>
void StyleEditMarks(const TUlvekColors& t, Edit* e) {
  const TAppSetting s = CurrentAppSetting();
  e->ShowModified = s.Modified;
  e->ModifiedColor = static_cast<TColor>(s.Mod_color);
  e->SetLabelColor(t.FontHeader);
}

template <class Edit>
void StyleEditField(const TUlvekColors& t, Edit* e) {
  // Sets fonts and palettes on the edit itself. Edits on a themed page skip this step and go
  // through ApplyThemeToPageEdit.
  UIFontOn(e);
  UIFontOn(e->LabelCaption());
  StyleEditMarks(t, e);
  PaletteFontColor(e, t.Font);
  PaletteField(e, t);
}

// An edit's own colours, which no palette carries.
void StyleEditColors(const TUlvekColors& t, TUlvekEdit* e) {
  // These are fields the edit paints from directly, so the palette set in StyleEditField does not
  // reach them, and the update at the end is needed to show them.
  e->DisabledColor = t.Panel;
  e->DisabledTextColor = t.FontHeader;
  e->SetLabelDisabledColor(t.FontHeader);
  e->FocusColor = t.Caption;
  e->ImageColor = t.FontHeader;
  e->update();
}

void StyleEdit(const TUlvekColors& t, TUlvekEdit* e) {
  if (RoundedStyleOn()) e->Rounded = true;
  StyleEditField(t, e);
  StyleEditColors(t, e);
}

void StyleForm(const TUlvekColors& t, QWidget* form) {
  if (auto* base = qobject_cast<TUlvekBaseForm*>(form)) {
    // The toolkit's base form takes its colour through its own setter; other forms get it as a
    // palette background.
    base->SetColor(t.Form);
    // Only application forms carry the theme's caption colour.
    if (form->inherits("ulvek::TUlvekAppForm")) base->SetCaptionColor(t.Caption);
  } else {
    PaletteBackground(form, t.Form);
  }
  UIFontOn(form);
  // Children without a palette or font of their own inherit both from the form, so controls that
  // are not styled one by one still follow it.
  PaletteFontColor(form, t.Font);
}

void StyleStatusBar(const TUlvekColors& t, TUlvekStatusBar* bar) {
  // the bar itself shows where no panel lies, and its panels' texts follow its font colour
  bar->SetColor(t.StatusBar);
  // Bar and panels share one colour, so the bar looks like a single strip.
  bar->SetColorPanel(t.StatusBar);
  for (int i = 0; i < bar->ListCount(); ++i)
    if (TLabelPanel* panel = bar->ListItem(i)) panel->SetFontColor(t.Font);
  UIFontOn(bar, UIOS().FontSize + 1);
  bar->ProgressColor = t.vtHeader;
  bar->SetFontColor(t.Font);
  // Background and border take the bar's colour, and both bar colours are equal with the gradient
  // off: an empty progress bar blends into the strip and the filled part is one flat colour.
  TProgressStyle style;
  style.Color = t.StatusBar;
  style.BorderColor = t.StatusBar;
  style.ShowText = true;
  style.Smooth = false;
  style.Border = false;
  style.BarColor = t.vtHeader;
  style.BarColor2 = t.vtHeader;
  style.Gradient = false;
  style.Steps = 11;
  style.Font = nullptr;  // the bar's own font
  style.FontColor = t.Font;
  style.ShowPercent = true;
  bar->SetProgressStyle(style);
}

void StyleGroupBox(const TUlvekColors& t, TUlvekGroupBox* box) {
  box->Ctl3D = false;
  box->BorderColor = DarkenColor(t.GroupBox, 8);
  box->SetColor(t.Form);
  // The same height is given to the border and to the caption font on the next line; change them
  // together.
  box->SetBorderFontHeight(11);
  UIFontOn(box, 11);
  box->FontColor = t.Font;
  if (RoundedStyleOn()) {
    box->Rounded = 10;
    box->BorderWidth = 1;
  }
  box->update();
}

// The variant picks a face and a frame colour. Variants 0, 2 and 3 use one colour for both, so the
// frame is visible in variant 1 alone. An unknown variant returns before anything is set and
// leaves the tile as it was.
void StyleHTMLPanel(const TUlvekColors& t, TUlvekHTMLPanel* panel, int variant) {
  TColor face, frame;
  switch (variant) {
    case 0:
    case 3:
      face = t.PanelMetro;
      frame = t.PanelMetro;
      break;
    case 1:
      face = t.Form;
      frame = t.GroupBox;
      break;
    case 2:
      face = t.Form;
      frame = t.Form;
      break;
    default: return;
  }
  FontNameOn(panel);
  // The base, pressed and normal colours are all the face colour, so these three states look
  // alike.
  panel->SetColor(face);
  panel->SetDownColor(face);
  panel->SetNormalColor(face);
  panel->SetFontColor(t.FontHeader);
  UIFontOn(panel);
  if (THtmlLabel* html = panel->HTML()) {
    // The colour and the font are changed inside one update pair, so the label does not lay out
    // its text for each of them.
    html->BeginUpdate();
    html->SetFontColor(t.FontHeader);
    UIFontOn(html);
    html->EndUpdate();
  }
  panel->SetBorderColor(frame);
  if (RoundedStyleOn()) panel->SetRounded(16);
}

// Reaches exactly two levels down: the buttons lying on the panel's child widgets, not those on
// the panel itself or deeper. With variant 3 they get button variant 6 whatever their tag;
// otherwise a button tagged 999 gets 8 and the others get 2.
void StyleButtonsOfChildPanels(const TUlvekColors& t, TUlvekPanel* panel, int variant) {
  for (QObject* child : panel->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || IsGraphicControl(w)) continue;
    for (QObject* grandChild : w->children())
      if (auto* button = Exactly<TUlvekSVGButton>(grandChild))
        StyleSvgButton(t, button, variant == 3 ? 6 : button->Tag == 999 ? 8 : 2);
    if (auto* sub = qobject_cast<TLabelPanel*>(w)) {
      sub->SetFontColor(t.FontHeader);
      UIFontOn(sub);
    }
  }
}

void StyleUlvekPanel(const TUlvekColors& t, TUlvekPanel* panel, int variant) {
  // Variants 1 to 3 share their colours and differ in the buttons: 1 leaves them alone, 2 and 3
  // restyle them. Other numbers, such as 4, keep the panel's colours but still get the rounding
  // and the repaint.
  switch (variant) {
    case 0:
      panel->SetColor(t.GroupBox);
      panel->SetColorPanel(t.Panel);
      panel->SetColorMargin(t.Panel);
      break;
    case 1:
    case 2:
    case 3:
      panel->SetColor(t.GroupBox);
      panel->SetColorPanel(t.Form);
      panel->SetColorMargin(t.Form);
      // Overwrites what the buttons had. If a button is also in the list given to
      // ApplyThemeToControls, the style applied last wins.
      if (variant != 1) StyleButtonsOfChildPanels(t, panel, variant);
      break;
    case 5:
      panel->SetColor(t.vtHeader);
      panel->SetColorPanel(t.vtHeader);
      panel->SetColorMargin(t.vtHeader);
      break;
    default: break;
  }
  if (RoundedStyleOn()) panel->SetRounded(10);
  panel->update();
}

void StylePanel(const TUlvekColors& t, TLabelPanel* panel, int variant) {
  // Only the family is set for each variant; the size stays the panel's own, except in variant 1,
  // which fixes it at 12.
  FontNameOn(panel);
  switch (variant) {
    case 0:
      panel->SetFontColor(t.FontHeader);
      panel->SetColor(t.PanelFilter);
      break;
    case 1:
      panel->SetFontColor(t.Font);
      panel->SetColor(t.Panel);
      FontSizeOn(panel, 12);
      break;
    case 2:
      panel->SetFontColor(t.Font);
      panel->SetColor(t.PanelMetro);
      break;
    case 10:
      panel->SetFontColor(t.Font);
      panel->SetColor(t.Panel);
      panel->SetBorderColor(t.vtLine);
      break;
    default: break;
  }
}

void StyleTabSet(const TUlvekColors& t, TUlvekTabSet* tabs, int variant) {
  // The defaults are the look of variant 0. Variant 1 replaces just the strip behind the tabs,
  // variant 2 the strip and both tab colours.
  TColor back = t.TabSetInactive, active = t.TabSetActive, inactive = t.TabSetInactive;
  if (variant == 1) {
    back = t.PanelMetro;
  } else if (variant == 2) {
    back = t.Form;
    active = t.TabSetItemActive;
    inactive = t.TabSetItemInactive;
  }
  UIFontOn(tabs);
  tabs->FontColor = t.Font;
  tabs->CloseButtonColor = t.Font;
  tabs->ControlColor = t.ButtonMenu;
  tabs->BackGroundColor = back;
  tabs->ActiveTabColor = active;
  // Both borders take the active tab's colour: the active tab shows no outline, and inactive tabs
  // are framed in the colour of the active one.
  tabs->ActiveTabBorderColor = active;
  tabs->InActiveTabBorderColor = active;
  tabs->InActiveTabColor = inactive;
  if (RoundedStyleOn()) tabs->Rounded = 10;
  tabs->update();
}

void StyleComboList(const TUlvekColors& t, TUlvekComboList* combo) {
  UIFontOn(combo);
  UIFontOn(combo->LabelCaption());
  PaletteFontColor(combo, t.Font);
  PaletteField(combo, t);
  combo->FocusColor = t.Caption;
  combo->PopupColor = t.PopupIcon;
  combo->SetLabelColor(t.FontHeader);
  combo->DisabledTextColor = t.FontHeader;
  // The label's disabled colour equals its normal colour, so disabling the list does not change
  // its caption.
  combo->LabelCaption()->DisabledColor = t.FontHeader;
  combo->setMinimumHeight(21);
  if (RoundedStyleOn()) combo->Rounded = true;
  combo->update();
}

void StyleCheckBox(const TUlvekColors& t, TUlvekCheckBox* box) {
  // the box's font reaches its HTML caption: one layout for font and colours
  // (a caption not made yet takes font and colours when it is made)
  THtmlLabel* html = box->MadeHTML();
  if (html) html->BeginUpdate();
  UIFontOn(box);
  PaletteFontColor(box, t.Font);
  // Has to stay between BeginUpdate and EndUpdate, since it also sets the link colour of the HTML
  // caption.
  StyleCheckBoxColors(t, box);
  if (html) {
    UIFontOn(html);
    html->EndUpdate();
  }
}

void StyleScrollBox(const TUlvekColors& t, TUlvekScrollBox* box) {
  // The caption font is kept apart from the widget's font, so it is read, changed and handed back
  // instead of going through UIFontOn.
  QFont f = box->CaptionFont();
  ApplyUIFont(box, f, 11, -1);
  box->SetCaptionFont(f);
  if (QLabel* label = box->CaptionLabel()) PaletteFontColor(label, t.Font);
  box->BorderColor = DarkenColor(t.GroupBox, 8);
  if (RoundedStyleOn()) box->Rounded = 10;
  box->update();
}

void StyleMemo(const TUlvekColors& t, TUlvekMemo* memo) {
  UIFontOn(memo);
  PaletteFontColor(memo, t.Font);
  PaletteField(memo, t);
  memo->BorderColor = t.Font;
  memo->FocusedColor = t.Caption;
  if (RoundedStyleOn()) memo->SetRounded(10);
  memo->update();
}

void StyleHtmlViewer(const TUlvekColors& t, THtmlViewer* viewer) {
  viewer->DefBackground = t.Form;
  viewer->DefFontColor = t.Font;
  viewer->DefHotSpotColor = t.Caption;
  viewer->DefVisitedLinkColor = t.GroupBox;
  viewer->DefOverLinkColor = t.Caption;
  viewer->DefFontName = UIOS().FontName;
  // Comes last, after the defaults above have their new values.
  viewer->ApplyDefaults();
}

void StyleMaskedEdit(const TUlvekColors& t, TUlvekMaskedEdit* e) {
  StyleEditField(t, e);
  FontNameOn(e->LabelCaption());
  e->FocusColor = t.Caption;
  e->update();
}

// The tests run from top to bottom and the first match wins, so the order matters where a widget
// fits several of them. The two qobject_cast tests also accept subclasses; that is how a TPanel
// reaches StylePanel. A widget that matches nothing keeps its look.
void StyleWindowed(const TUlvekColors& t, QWidget* w, int variant) {
  if (auto* e = Exactly<TUlvekEdit>(w)) return StyleEdit(t, e);
  if (IsFormWidget(w)) return StyleForm(t, w);
  if (auto* bar = Exactly<TUlvekStatusBar>(w)) return StyleStatusBar(t, bar);
  if (auto* box = Exactly<TUlvekGroupBox>(w)) return StyleGroupBox(t, box);
  if (auto* tile = Exactly<TUlvekHTMLPanel>(w)) return StyleHTMLPanel(t, tile, variant);
  if (auto* host = qobject_cast<TUlvekPanel*>(w)) return StyleUlvekPanel(t, host, variant);
  if (auto* panel = qobject_cast<TLabelPanel*>(w)) return StylePanel(t, panel, variant);
  if (auto* tabs = Exactly<TUlvekTabSet>(w)) return StyleTabSet(t, tabs, variant);
  if (auto* combo = Exactly<TUlvekComboList>(w)) return StyleComboList(t, combo);
  if (auto* box = Exactly<TUlvekCheckBox>(w)) return StyleCheckBox(t, box);
  if (auto* box = Exactly<TUlvekScrollBox>(w)) return StyleScrollBox(t, box);
  if (auto* memo = Exactly<TUlvekMemo>(w)) return StyleMemo(t, memo);
  if (auto* viewer = Exactly<THtmlViewer>(w)) return StyleHtmlViewer(t, viewer);
  if (auto* masked = Exactly<TUlvekMaskedEdit>(w)) return StyleMaskedEdit(t, masked);
}

// --- drawn controls and components ---

void StyleMenuPopup(const TUlvekColors& t, TUlvekMenuPopup* menu) {
  // Border, background and status area share one colour, so the menu appears as a single surface,
  // set off by the left column and the delimiters.
  menu->ArrowColor = t.Font;
  menu->MenuBorderColor = t.PopupItem;
  menu->BackGroundColor = t.PopupItem;
  menu->StatusBackGroundColor = t.PopupItem;
  menu->DelimeterColor = t.GroupBox;
  menu->LeftColumnColor = t.PopupIcon;
  menu->DisabledFontColor = t.PopupIcon;
  menu->SelectedColor = t.PopupSelect;
  menu->FontColor = t.Font;
  menu->StatusFontColor = t.FontHeader;
  // The two fonts are fields of the menu, so they are changed in place; UIFontOn would alter a
  // widget's font instead.
  ApplyUIFont(menu, menu->Font);
  ApplyUIFont(menu, menu->StatusFont);
  menu->StatusFont.setBold(true);
  menu->DefaultFontSize = UIOS().FontSize;
}

void StyleLabel(const TUlvekColors& t, QLabel* label, int variant) {
  FontNameOn(label);
  // Variant 0 takes the text colour and the UI size, variant 1 the header colour with the label's
  // own size. Any other variant changes just the font family.
  if (variant == 0) {
    PaletteFontColor(label, t.Font);
    UIFontOn(label);
  } else if (variant == 1) {
    PaletteFontColor(label, t.FontHeader);
  }
}

void StyleHtmlLabel(const TUlvekColors& t, THtmlLabel* html) {
  html->BeginUpdate();
  UIFontOn(html);
  html->SetFontColor(t.Font);
  html->SetLinkColor(t.vtSearchFont);
  html->EndUpdate();
}

// Also receives the objects that are not widgets. Those of a class not listed here are left
// unchanged.
void StyleGraphic(const TUlvekColors& t, QObject* o, int variant) {
  if (auto* button = Exactly<TUlvekSVGButton>(o)) return StyleSvgButton(t, button, variant);
  if (auto* menu = Exactly<TUlvekMenuPopup>(o)) return StyleMenuPopup(t, menu);
  if (auto* label = Exactly<QLabel>(o)) return StyleLabel(t, label, variant);
  if (auto* html = Exactly<THtmlLabel>(o)) return StyleHtmlLabel(t, html);
}

// The hook copy of the theme; written on the main thread, read from any.
TGuarded<TUlvekColors>& HookStore() {
  // Created on first use; until InstallThemePalette has run it holds a default-constructed theme.
  static TGuarded<TUlvekColors> colors;
  return colors;
}

}  // namespace

// The colours alone, without fonts, so a caller can recolour a box and keep its font.
// StyleCheckBox adds the rest.
void StyleCheckBoxColors(const TUlvekColors& t, TUlvekCheckBox* box) {
  box->ImageColor = t.Font;
  box->CheckBackGroundColor = FieldColor(t);  // the box is a field: its mark must read on it
  box->DisabledColor = kCheckBoxDisabledColor;
  box->ModifiedColor = static_cast<TColor>(CurrentAppSetting().Mod_color);
  box->LinkColor = t.vtSearchFont;
  box->MacStyle = UIOS().FontKind == 5;
  // Null while the caption has not been made yet; LinkColor above already holds the colour on the
  // box.
  if (THtmlLabel* html = box->MadeHTML()) html->SetLinkColor(t.vtSearchFont);
  box->update();
}

// A reference without a member gives clNone, which is what the empty table row resolves to.
TColor TThemeColorRef::Of(const TUlvekColors& theme) const {
  if (!Member) return clNone;
  const TColor c = theme.*Member;
  return Lighten ? LightenColor(c, Lighten) : c;
}

// Numbers outside the table, such as -1 or 13, give the same unstyled variant as row 5, and
// StyleSvgButton then leaves the button alone.
TSvgButtonVariant SvgButtonVariant(int variant) {
  if (variant < 0 || variant >= static_cast<int>(SvgVariants().size())) return {};
  return SvgVariants()[static_cast<size_t>(variant)];
}

void StyleSvgButton(const TUlvekColors& t, TUlvekSVGButton* button, int variant) {
  if (!button) return;
  const TSvgButtonVariant v = SvgButtonVariant(variant);
  if (!v.Styled) return;
  button->ColorBackground = v.Bg.Of(t);
  // The border first disappears into the background; a variant with a border colour of its own
  // replaces it further down. Variant 1 has none and stays borderless, while variant 0 ends with
  // ButtonEditBorder.
  button->SetColorBorder(v.Bg.Of(t));
  button->ColorHotTrack = v.Hot.Of(t);
  button->ColorDisabled = v.Dis.Of(t);
  button->ColorDisabledFont = t.FontHeader;
  button->ColorFont = v.Fg.Of(t);
  // A button already set to Segoe UI keeps its family and size; the others take the UI font.
  if (button->font().family() != QLatin1String("Segoe UI")) UIFontOn(button);
  if (RoundedStyleOn()) button->SetRounded(2);
  // Only the inside colour is tested, but either may be used, so a table row must name both
  // drop-down colours or neither.
  if (v.DropInside) {
    button->ColorDropDown = button->DropDownOutSide ? t.*v.DropOutside : t.*v.DropInside;
    button->DropDownSize = 6;
    if (button->Layout == TButtonLayout::blGlyphRight) button->DropDownOutSideOffset = 8;
  }
  if (v.Border) button->SetColorBorder(t.*v.Border);
  if (v.DarkerDisabledFont) button->ColorDisabledFont = DarkenColor(t.ButtonMenuDisabled, 20);
  // Reads the background set above, so it has to come after that assignment.
  if (v.CheckedBorderIsBackground) button->ColorBorderChecked = button->ColorBackground;
  button->update();
}

// The lists are matched by index, and a missing variant counts as 0: with three controls and
// variants {2}, the first gets 2 and the others 0. Null controls are skipped but still use up
// their position, so the pairs after them stay aligned.
void ApplyThemeToControls(const TUlvekColors& theme, const std::vector<QObject*>& controls,
                          const std::vector<int>& variants) {
  for (size_t i = 0; i < controls.size(); ++i) {
    QObject* o = controls[i];
    if (!o) continue;
    const int variant = i < variants.size() ? variants[i] : 0;
    // Objects that are not widgets are sorted out here, which makes the static_cast in the other
    // branch valid.
    if (IsGraphicControl(o) || !o->isWidgetType()) StyleGraphic(theme, o, variant);
    else StyleWindowed(theme, static_cast<QWidget*>(o), variant);
  }
}

// Sets the palette once on the page; Qt passes it on to children without their own, so the edits
// need no palette each. ApplyThemeToPageEdit supplies what a palette cannot carry.
void ApplyThemeToEditPage(const TUlvekColors& theme, QWidget* page) {
  if (!page) return;
  PaletteFontColor(page, theme.Font);
  PaletteField(page, theme);
}

void ApplyThemeToPageEdit(const TUlvekColors& theme, TUlvekEdit* edit) {
  if (!edit) return;
  if (RoundedStyleOn()) edit->Rounded = true;
  // Leaves out StyleEditField on purpose of the split: fonts and palettes are not touched for the
  // single edit.
  StyleEditMarks(theme, edit);
  StyleEditColors(theme, edit);
}

void ApplyUIFont(QObject*, QFont& font, int size, int) {
  // The toolkit's fonts are point sizes, which Qt draws at the density of the
  // screen the control is on; the control's PPI therefore needs no handling.
  if (size == -1) size = UIOS().FontSize;
  // Qt rejects point sizes of 0 or less, so a size of 0, for example, becomes 1. Weight and slant
  // are not touched.
  font.setPointSize(std::max(1, size));
  font.setFamily(UIOS().FontName);
}

// The theme has no part in the result; the font depends on the size and the system information.
void SetThemeFont(const TUlvekColors&, QObject* control, QFont& font, int size, int ppi) {
  ApplyUIFont(control, font, size, ppi);
}

void RefreshFormFonts(QWidget* form) {
  if (!form) return;
  // Walks the widget tree with its own stack, starting at the children, so the font of the form
  // itself is not set here.
  std::vector<QObject*> pending(form->children().begin(), form->children().end());
  while (!pending.empty()) {
    QObject* o = pending.back();
    pending.pop_back();
    auto* w = qobject_cast<QWidget*>(o);
    // The walk stops at an owned form and its whole subtree. Forms embedded as plain children, and
    // windows that are not forms, are still searched.
    if (!w || (w->isWindow() && IsFormWidget(w))) continue;  // owned forms keep their fonts
    if (IsExactly<TUlvekTabSet>(w) || IsExactly<TUlvekSVGButton>(w) || IsExactly<TUlvekCheckBox>(w)) {
      UIFontOn(w);
    } else if (auto* e = Exactly<TUlvekEdit>(w)) {
      UIFontOn(e);
      UIFontOn(e->LabelCaption());
    }
    // Children are followed for each visited widget, including classes whose own font is not
    // changed, since a plain container may hold edits or buttons.
    for (QObject* c : w->children()) pending.push_back(c);
  }
}

bool RoundedStyleOn() {
  // The system information decides when there is any, else the form settings do. A kind outside 0
  // to 7, or one missing from RoundedStyleOS, means square corners.
  const int kind = GetOS() ? GetOS()->FontKind : BaseFormSettings().FontKind;
  return kind >= 0 && kind <= 7 && BaseFormSettings().RoundedStyleOS.count(kind) > 0;
}

// Gives back the theme stored by the last InstallThemePalette, which need not be the one
// ActiveTheme returns.
TUlvekColors HookColors() { return HookStore().Get(); }

QPalette ThemePalette(const TUlvekColors& theme, const QPalette& base) {
  QPalette p = base;
  const QColor text = ToQColor(theme.Font);
  // text fields get a background the theme's text reads on
  const TColor field = FieldColor(theme);
  // The disabled group is left out here, so its text and highlight roles stay those of the base
  // palette, except for the greyed field text set below.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::WindowText, text);
    p.setColor(g, QPalette::Text, text);
    p.setColor(g, QPalette::HighlightedText, text);
    p.setColor(g, QPalette::Highlight, ToQColor(theme.vtSearch));
  }
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(g, QPalette::Base, ToQColor(field));
  // Greyed against the field colour, so disabled text can still be told from its background.
  p.setColor(QPalette::Disabled, QPalette::Text, ToQColor(GreyedColor(theme.Font, field)));
  return p;
}

void InstallThemePalette(const TUlvekColors& theme) {
  HookStore().Set(theme);
  // pictures kept in the former theme's colours are not drawn again
  ClearSvgImageCache();
  SetSysColor(COLOR_WINDOWTEXT, theme.Font);
  SetSysColor(COLOR_HIGHLIGHTTEXT, theme.Font);
  SetSysColor(COLOR_HIGHLIGHT, theme.vtSearch);
  // The hook copy, the cache and the system colours are already done by now; the palettes need a
  // QApplication and are skipped without one.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Built on the present palette, so roles that ThemePalette does not set carry over from one
  // theme to the next.
  const QPalette p = ThemePalette(theme, QApplication::palette());
  QApplication::setPalette(p);
  // Menus use the same palette with the group box colour behind their items, registered for the
  // class QMenu.
  QPalette menu = p;
  menu.setColor(QPalette::Window, ToQColor(theme.GroupBox));
  menu.setColor(QPalette::Base, ToQColor(theme.GroupBox));
  QApplication::setPalette(menu, "QMenu");
}

void ApplyAppearanceTheme(int themeNumber) {
  TUlvekColors theme;
  // Number 1 selects theme 1; any other number, negative ones included, falls back to theme 0.
  LoadColorTheme(theme, themeNumber == 1 ? 1 : 0);
  // The state gets the theme before the palettes change, so code that reacts to the new palette
  // and calls ActiveTheme reads the same colours. Styling the controls again is left to
  // ApplyThemeToControls.
  if (tState* state = GetState()) state->SetActiveColors(theme);
  InstallThemePalette(theme);
}

}  // namespace ulvek
