/*
 * Applies a colour theme to controls, fonts and the system palette and compares the outcome with
 * the theme's own fields. The control cases call Style, which hands one object and one variant
 * number to ApplyThemeToControls, and then read colours and fonts back from the object. The
 * fixture installs its own TOS record, so the font kind, name and size are known, and a test can
 * change the record between two calls. The last fixture runs on a store instead and follows a
 * theme from its ldInfo row to the active, system and hook colours. Palette, system colours and
 * form settings are process-wide, so the tests that replace them put them back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <functional>
#include <memory>

#include "controls/BaseFormSettings.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/Themes.h"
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
#include "data/store/AllData.h"
#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

// Subclasses that the exact-class rules must not take for their parents.
class TEditSubclass : public TUlvekEdit {};
// Unlike the edit and tab set subclasses, this one is expected to be styled just like TUlvekPanel:
// the panel rule accepts derived classes, as UlvekPanelByVariantWithSubclasses checks.
class TPanelSubclass : public TUlvekPanel {};
class TTabSetSubclass : public TUlvekTabSet {};

// A theme whose fifty colours all differ, so a wrong colour cannot pass.
TUlvekColors DistinctTheme() {
  // Starts from a default TUlvekColors and overwrites each field listed by ColorFields, so a
  // colour added to that list gets a test value without a change here.
  TUlvekColors t;
  t.name = "Test";
  int count = 0;
  // ColorFields reports the length through count and returns the table. Each entry holds a pointer
  // to a member, which the loop applies to t.
  const TColorField* fields = ColorFields(count);
  // The step per field is constant, so no two fields are equal: the first gets 0x030517, the
  // second 0x060A1E, and a fiftieth 0x96FB6E. The values therefore stay below 0xB2B2B2, the colour
  // that an unstyled button shows, and cannot be mistaken for it.
  for (int i = 0; i < count; ++i) t.*(fields[i].Member) = 0x030507 * (i + 1) + 0x10;
  return t;
}

// Shares one theme, one TOS record and default settings among the tests. SetOS receives the
// address of os_, so a later change such as os_.FontKind = 4 takes effect without another SetOS
// call.
class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kind 3 is not one of the rounded kinds (4, 5 and 6), so square corners are expected wherever
    // a test does not change it.
    os_.FontKind = 3;
    os_.FontName = "Carlito";
    os_.FontSize = 9;
    SetOS(&os_);
  }
  // The installed pointer refers to a member of the fixture, so it has to be withdrawn before the
  // fixture is destroyed.
  void TearDown() override { SetOS(nullptr); }
  // Wraps one object and its variant into the two parallel lists that ApplyThemeToControls takes.
  void Style(QObject* o, int variant) { ApplyThemeToControls(theme_, {o}, {variant}); }
  // The default of 9 is the size put into os_ by SetUp. Controls with a larger font pass their own
  // number, such as 11 for a group box.
  void ExpectUIFont(const QFont& f, int points = 9) {
    EXPECT_EQ(f.family(), "Carlito");
    EXPECT_EQ(f.pointSize(), points);
  }
  // Edits draw what is typed with the Text role, while labels and plain widgets draw with
  // WindowText, so the two helpers are not interchangeable.
  static TColor Text(const QWidget* w) { return FromQColor(w->palette().color(QPalette::Text)); }
  static TColor WindowText(const QWidget* w) { return FromQColor(w->palette().color(QPalette::WindowText)); }

  TOS os_;
  TUlvekColors theme_ = DistinctTheme();
  // The fixture installs no settings of its own, so the modified colour and flag of the edits and
  // the check box are expected to equal these default values.
  const TAppSetting settings_{};
};

// --- SVG buttons ---

TEST_F(ThemeTest, SvgButtonVariantsTable) {
  const TUlvekColors& t = theme_;
  // One row per variant with the colours it must produce. A -1 in the drop-down columns means that
  // the variant leaves the drop-down part alone.
  struct Case {
    int variant;
    TColor bg, hot, fg, dis, border, dropInside, dropOutside, disabledFont;
  } cases[] = {
      {0, t.ButtonEdit, t.ButtonEditHot, t.ButtonEditFont, t.ButtonEditFont, t.ButtonEditBorder, t.Caption, t.GroupBox,
       t.FontHeader},
      {1, t.Button, t.ButtonHot, t.ButtonFont, t.ButtonDisabled, t.Button, t.ButtonFont, t.Button, t.FontHeader},
      {2, t.ButtonMenu, t.ButtonMenuHot, t.ButtonMenuFont, t.ButtonMenuDisabled, t.ButtonMenu, t.GroupBox, t.ButtonMenu,
       DarkenColor(t.ButtonMenuDisabled, 20)},
      {3, t.ButtonReport, t.ButtonReportHot, t.ButtonReportFont, t.ButtonDisabled, t.ButtonReport, t.ButtonReportFont,
       t.ButtonReportFont, t.FontHeader},
      {4, t.GroupBox, LightenColor(t.GroupBox, 1), t.FontHeader, t.ButtonDisabled, t.GroupBox, -1, -1, t.FontHeader},
      {6, t.Form, t.Form, t.ButtonPanelFont, t.ButtonPanel, t.Form, -1, -1, t.FontHeader},
      {7, t.ButtonPanel, t.ButtonPanel, t.ButtonPanelFont, t.ButtonPanel, t.ButtonPanel, -1, -1, t.FontHeader},
      {8, t.Form, t.Form, t.ButtonReport, t.Form, t.Form, t.GroupBox, t.ButtonReport, t.FontHeader},
      {9, t.Form, t.Form, t.Font, t.Font, t.Form, -1, -1, t.FontHeader},
      {10, t.ButtonPanel, t.ButtonPanelHot, t.ButtonPanelFont, t.Form, t.ButtonPanelBorder, t.Caption, t.GroupBox,
       t.FontHeader},
      {11, t.ButtonEdit, t.ButtonEditHot, t.ButtonEditFont, LightenColor(t.ButtonDisabled, 3), t.ButtonEditBorder,
       t.Caption, t.GroupBox, t.FontHeader},
      {12, t.ButtonEdit, t.ButtonEdit, t.ButtonEditFont, t.ButtonEditFont, t.ButtonEdit, -1, -1, t.FontHeader},
  };
  for (const auto& c : cases) {
    // The same variant can colour the arrow differently depending on where it is drawn: variant 1
    // uses ButtonFont inside the button and Button outside it.
    for (bool outside : {false, true}) {
      SCOPED_TRACE(testing::Message() << "variant " << c.variant << (outside ? " outside" : " inside"));
      TUlvekSVGButton b;
      b.DropDownOutSide = outside;
      // Both values differ from what styling sets, so they reveal whether it happened. A row with
      // -1 must leave the colour at -1 and the size at 3; the other rows must set their colour and
      // the size 6.
      b.ColorDropDown = -1;
      b.DropDownSize = 3;
      Style(&b, c.variant);
      EXPECT_EQ(b.ColorBackground, c.bg);
      EXPECT_EQ(b.ColorHotTrack, c.hot);
      EXPECT_EQ(b.ColorFont, c.fg);
      EXPECT_EQ(b.ColorDisabled, c.dis);
      EXPECT_EQ(b.ColorBorder, c.border);
      EXPECT_EQ(b.ColorDisabledFont, c.disabledFont);
      EXPECT_EQ(b.ColorDropDown, outside ? c.dropOutside : c.dropInside);
      EXPECT_EQ(b.DropDownSize, c.dropInside == -1 ? 3 : 6);
      // Only variant 7 changes the checked border, to its own background ButtonPanel. For the
      // other rows the initial 0xB2B2B2 has to survive.
      EXPECT_EQ(b.ColorBorderChecked, c.variant == 7 ? c.bg : 0xB2B2B2);
      ExpectUIFont(b.font());
      EXPECT_EQ(b.Rounded(), 0);  // no rounded style on this system kind
    }
  }
}

TEST_F(ThemeTest, SvgButtonVariantsThatLeaveTheButtonAlone) {
  // Numbers without a style, be they a gap such as 5 or out of range such as -1 and 99, must be
  // accepted and have no effect.
  for (int variant : {5, 13, 99, -1}) {
    SCOPED_TRACE(variant);
    TUlvekSVGButton b;
    // The whole font is compared, because a skipped button must not even receive the UI font name.
    const QFont before = b.font();
    Style(&b, variant);
    EXPECT_EQ(b.ColorBackground, 0xB2B2B2);
    EXPECT_EQ(b.ColorBorder, 0xB2B2B2);
    EXPECT_EQ(b.ColorFont, clBlack);
    EXPECT_EQ(b.font(), before);
    // The lookup itself also answers for unknown numbers, with an entry whose Styled flag is
    // false.
    EXPECT_FALSE(SvgButtonVariant(variant).Styled);
  }
}

TEST_F(ThemeTest, SvgButtonDropDownOffsetAndRounding) {
  // The offset is 8 only when the glyph is on the right and the variant styles a drop-down. The
  // left button lacks the first condition and the variant 9 button the second, so both have 4.
  TUlvekSVGButton right;
  right.Layout = TButtonLayout::blGlyphRight;
  Style(&right, 1);
  EXPECT_EQ(right.DropDownOutSideOffset, 8);
  TUlvekSVGButton left;
  Style(&left, 1);
  EXPECT_EQ(left.DropDownOutSideOffset, 4);
  TUlvekSVGButton noDropDown;
  noDropDown.Layout = TButtonLayout::blGlyphRight;
  Style(&noDropDown, 9);
  EXPECT_EQ(noDropDown.DropDownOutSideOffset, 4);
  // From here on the system kind is a rounded one, which gives buttons a radius of 2.
  os_.FontKind = 4;
  TUlvekSVGButton rounded;
  Style(&rounded, 1);
  EXPECT_EQ(rounded.Rounded(), 2);
  TUlvekSVGButton segoe;
  // Neither the family nor the styling order matters elsewhere, but a button that already has this
  // family when it is styled must still have it afterwards.
  segoe.setFont(QFont("Segoe UI", 20));
  Style(&segoe, 1);
  EXPECT_EQ(segoe.font().family(), "Segoe UI");  // that font is kept as it is
}

// --- one case per styled class ---

TEST_F(ThemeTest, EditAndItsSubclass) {
  TUlvekEdit e;
  Style(&e, 7);  // the variant does not matter
  const TUlvekColors& t = theme_;
  // The caption is a separate label, so the colour is checked twice: as the edit reports it and as
  // the label's palette holds it.
  EXPECT_EQ(e.LabelColor(), t.FontHeader);
  EXPECT_EQ(WindowText(e.LabelCaption()), t.FontHeader);
  EXPECT_EQ(Text(&e), t.Font);
  EXPECT_EQ(e.DisabledColor, t.Panel);
  EXPECT_EQ(e.DisabledTextColor, t.FontHeader);
  EXPECT_EQ(e.LabelCaption()->DisabledColor, t.FontHeader);
  EXPECT_EQ(e.FocusColor, t.Caption);
  EXPECT_EQ(e.ImageColor, t.FontHeader);
  EXPECT_EQ(e.ModifiedColor, static_cast<TColor>(settings_.Mod_color));
  EXPECT_EQ(e.ShowModified, settings_.Modified);
  EXPECT_FALSE(e.Rounded);
  ExpectUIFont(e.font());
  ExpectUIFont(e.LabelCaption()->font());

  // The rule for edits compares the exact class. A derived edit keeps its initial colours and
  // font, which is why the font is read before styling.
  TEditSubclass sub;
  const QFont before = sub.font();
  Style(&sub, 0);
  EXPECT_EQ(sub.FocusColor, clGrayText);
  EXPECT_EQ(sub.DisabledColor, clWindow);
  EXPECT_EQ(sub.font(), before);
}

TEST_F(ThemeTest, ComboListIsStyledAsItself) {
  // A combo list shares the focus, label and disabled text colours with an edit but has its own
  // rule, which adds PopupColor.
  TUlvekComboList c;
  Style(&c, 0);
  EXPECT_EQ(c.FocusColor, theme_.Caption);
  EXPECT_EQ(c.PopupColor, theme_.PopupIcon);
  EXPECT_EQ(c.LabelColor(), theme_.FontHeader);
  EXPECT_EQ(c.DisabledTextColor, theme_.FontHeader);
  EXPECT_EQ(c.LabelCaption()->DisabledColor, theme_.FontHeader);
  EXPECT_EQ(c.DisabledColor, clWindow);  // not an edit's setting
  EXPECT_EQ(Text(&c), theme_.Font);
  EXPECT_EQ(c.minimumHeight(), 21);
  ExpectUIFont(c.font());
}

TEST_F(ThemeTest, FormsTakeTheFormColour) {
  TUlvekBaseForm form;
  Style(&form, 3);
  EXPECT_EQ(form.Color(), theme_.Form);
  EXPECT_EQ(WindowText(&form), theme_.Font);
  ExpectUIFont(form.font());
  EXPECT_EQ(form.CaptionColor(), clSilver);  // only application forms take the caption colour

  // A bare QWidget given a resolution by SetFormPPI is coloured as a form too. Its colour sits in
  // the palette, and Qt fills a child widget with it only when autoFillBackground is on.
  QWidget plain;
  SetFormPPI(&plain, 96);
  Style(&plain, 0);
  EXPECT_EQ(FromQColor(plain.palette().color(QPalette::Window)), theme_.Form);
  EXPECT_TRUE(plain.autoFillBackground());
}

TEST_F(ThemeTest, StatusBar) {
  // The host is declared before the bar on purpose. Locals are destroyed in reverse order, so the
  // bar leaves its parent before the host would delete its children. The other tests with a host
  // on the stack depend on the same order.
  QWidget host;
  TUlvekStatusBar bar(&host);
  Style(&bar, 0);
  EXPECT_EQ(bar.ColorPanel(), theme_.StatusBar);
  EXPECT_EQ(bar.ProgressColor, theme_.vtHeader);
  EXPECT_EQ(bar.FontColor(), theme_.Font);
  EXPECT_EQ(bar.font().pointSize(), 10);  // one point above the UI size
  // Background and border share the StatusBar colour, and both bar colours are equal, so the
  // progress part shows neither a frame nor a blend.
  const TProgressStyle& s = bar.ProgressStyle();
  EXPECT_EQ(s.Color, theme_.StatusBar);
  EXPECT_EQ(s.BorderColor, theme_.StatusBar);
  EXPECT_EQ(s.BarColor, theme_.vtHeader);
  EXPECT_EQ(s.BarColor2, theme_.vtHeader);
  EXPECT_EQ(s.Steps, 11);
  EXPECT_TRUE(s.ShowText);
  EXPECT_TRUE(s.ShowPercent);
  EXPECT_FALSE(s.Smooth || s.Border || s.Gradient);
  // a status bar is a TUlvekPanel too, but its own rule wins
  EXPECT_NE(bar.Color(), theme_.GroupBox);
}

TEST_F(ThemeTest, GroupBoxScrollBoxMemoViewerMaskedEdit) {
  const TUlvekColors& t = theme_;
  TUlvekGroupBox box;
  Style(&box, 0);
  // The border is derived from the GroupBox colour, darkened by 8, and the scroll box below uses
  // the same shade.
  EXPECT_EQ(box.BorderColor, DarkenColor(t.GroupBox, 8));
  EXPECT_EQ(box.Color(), t.Form);
  EXPECT_EQ(box.FontColor, t.Font);
  EXPECT_FALSE(box.Ctl3D);
  // Group box captions and scroll box captions use 11 points although the system size in os_ is 9.
  EXPECT_EQ(box.BorderFontHeight(), 11);
  ExpectUIFont(box.font(), 11);
  EXPECT_EQ(box.Rounded, 0);
  // The border is 2 wide with square corners; with a rounded kind it becomes 1, as
  // RoundedStyleFollowsTheSystemKind checks.
  EXPECT_EQ(box.BorderWidth, 2);

  QWidget host;
  TUlvekScrollBox scroll(&host);
  Style(&scroll, 0);
  EXPECT_EQ(scroll.BorderColor, DarkenColor(t.GroupBox, 8));
  ExpectUIFont(scroll.CaptionFont(), 11);
  EXPECT_EQ(WindowText(scroll.CaptionLabel()), t.Font);

  TUlvekMemo memo;
  Style(&memo, 0);
  EXPECT_EQ(memo.BorderColor, t.Font);
  EXPECT_EQ(memo.FocusedColor, t.Caption);
  ExpectUIFont(memo.font());

  THtmlViewer viewer;
  Style(&viewer, 0);
  EXPECT_EQ(viewer.DefBackground, t.Form);
  EXPECT_EQ(viewer.DefFontColor, t.Font);
  EXPECT_EQ(viewer.DefHotSpotColor, t.Caption);
  EXPECT_EQ(viewer.DefVisitedLinkColor, t.GroupBox);
  EXPECT_EQ(viewer.DefOverLinkColor, t.Caption);
  EXPECT_EQ(viewer.DefFontName, "Carlito");

  TUlvekMaskedEdit masked;
  Style(&masked, 0);
  EXPECT_EQ(masked.FocusColor, t.Caption);
  EXPECT_EQ(Text(&masked), t.Font);
  EXPECT_EQ(WindowText(masked.LabelCaption()), t.FontHeader);
  EXPECT_EQ(masked.ModifiedColor, static_cast<TColor>(settings_.Mod_color));
  ExpectUIFont(masked.LabelCaption()->font());
}

TEST_F(ThemeTest, CheckBox) {
  TUlvekCheckBox box;
  // HTML mode is turned on before styling so that the inner HTML label can be checked for the UI
  // font as well.
  box.SetUseHTML(true);
  Style(&box, 0);
  EXPECT_EQ(box.ImageColor, theme_.Font);
  EXPECT_EQ(WindowText(&box), theme_.Font);
  // Here a fixed colour is expected, the same for whatever theme is applied, unlike the theme
  // fields around it.
  EXPECT_EQ(box.DisabledColor, 0x8E7F67);
  EXPECT_EQ(box.LinkColor, theme_.vtSearchFont);
  EXPECT_EQ(box.ModifiedColor, static_cast<TColor>(settings_.Mod_color));
  ExpectUIFont(box.HTML()->font());
  // One box is styled again for each kind, so MacStyle must be switched off again when the kind
  // goes from 5 to 6, not just switched on.
  for (int kind = 0; kind <= 6; ++kind) {
    os_.FontKind = static_cast<uint8_t>(kind);
    Style(&box, 0);
    EXPECT_EQ(box.MacStyle, kind == 5) << kind;
  }
}

TEST_F(ThemeTest, HTMLPanelByVariant) {
  const TUlvekColors& t = theme_;
  struct Case {
    int variant;
    TColor face, frame;
  } cases[] = {{0, t.PanelMetro, t.PanelMetro},
               {3, t.PanelMetro, t.PanelMetro},
               {1, t.Form, t.GroupBox},
               {2, t.Form, t.Form},
               {4, clSilver, clNone}};
  // Variants 0 and 3 paint face and frame alike, variant 1 is the one with a visible frame, and
  // variant 4 expects the plain clSilver and clNone instead of theme colours.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    QWidget host;
    TUlvekHTMLPanel panel(&host);
    Style(&panel, c.variant);
    EXPECT_EQ(panel.Color(), c.face);
    EXPECT_EQ(panel.BorderColor(), c.frame);
    // Variant 4 takes nothing from the theme, so the themed colours and fonts below do not apply
    // to it.
    if (c.variant == 4) continue;
    // The normal and pressed colours both equal the face, so pressing the panel does not change
    // how it looks.
    EXPECT_EQ(panel.NormalColor(), c.face);
    EXPECT_EQ(panel.DownColor(), c.face);
    EXPECT_EQ(panel.FontColor(), t.FontHeader);
    EXPECT_EQ(panel.HTML()->FontColor(), t.FontHeader);
    ExpectUIFont(panel.font());
    ExpectUIFont(panel.HTML()->font());
  }
}

TEST_F(ThemeTest, UlvekPanelByVariantWithSubclasses) {
  const TUlvekColors& t = theme_;
  struct Case {
    int variant;
    TColor color, panel, margin;
  } cases[] = {{0, t.GroupBox, t.Panel, t.Panel},       {1, t.GroupBox, t.Form, t.Form},
               {2, t.GroupBox, t.Form, t.Form},         {3, t.GroupBox, t.Form, t.Form},
               {5, t.vtHeader, t.vtHeader, t.vtHeader}, {4, -1, -1, -1}};  // -1: unchanged
  for (const auto& c : cases) {
    for (bool sub : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.variant << (sub ? " subclass" : ""));
      QWidget host;
      // The empty subclass has only a default constructor, so the parent is set afterwards. The
      // host outlives the pointer, which deletes the panel and thereby detaches it first.
      std::unique_ptr<TUlvekPanel> panel(sub ? new TPanelSubclass : new TUlvekPanel);
      panel->setParent(&host);
      // The rows with -1 compare against the state before styling, so these three values have to
      // be read before Style runs.
      const TColor color = panel->Color(), inner = panel->ColorPanel(), margin = panel->ColorMargin();
      Style(panel.get(), c.variant);
      EXPECT_EQ(panel->Color(), c.color == -1 ? color : c.color);
      EXPECT_EQ(panel->ColorPanel(), c.panel == -1 ? inner : c.panel);
      EXPECT_EQ(panel->ColorMargin(), c.margin == -1 ? margin : c.margin);
      EXPECT_EQ(panel->Rounded(), 0);
    }
  }
}

TEST_F(ThemeTest, UlvekPanelStylesButtonsOfItsChildPanelsOnly) {
  // The variant of a panel also decides the variant of the buttons one level deeper: 1 styles
  // none, 2 gives plain buttons variant 2 and tagged ones variant 8, and 3 gives both kinds
  // variant 6.
  for (int variant : {1, 2, 3}) {
    SCOPED_TRACE(variant);
    QWidget host;
    TUlvekPanel panel(&host);
    // The children are allocated with new and owned by their Qt parents, so destroying the panel
    // frees the whole tree.
    auto* direct = new TUlvekSVGButton(&panel);
    auto* sub = new TLabelPanel(&panel);
    auto* plain = new TUlvekSVGButton(sub);
    auto* tagged = new TUlvekSVGButton(sub);
    // The tag 999 singles out a button: under panel variant 2 it gets button variant 8 instead of
    // 2.
    tagged->Tag = 999;
    auto* inWidget = new QWidget(&panel);
    auto* other = new TUlvekSVGButton(inWidget);
    Style(&panel, variant);
    EXPECT_EQ(direct->ColorBackground, 0xB2B2B2);  // placed directly on the panel: untouched
    if (variant == 1) {
      EXPECT_EQ(plain->ColorBackground, 0xB2B2B2);
      EXPECT_EQ(sub->FontColor(), clWindowText);
      continue;
    }
    const TColor expectPlain = variant == 3 ? theme_.Form : theme_.ButtonMenu;                // variant 6 or 2
    const TColor expectTagged = variant == 3 ? theme_.ButtonPanelFont : theme_.ButtonReport;  // 6 or 8
    EXPECT_EQ(plain->ColorBackground, expectPlain);
    // The font colour is compared because the background cannot tell the two cases apart: button
    // variants 6 and 8 both use the Form colour there.
    EXPECT_EQ(tagged->ColorFont, expectTagged);
    EXPECT_EQ(other->ColorBackground, expectPlain);  // any windowed child counts
    EXPECT_EQ(sub->FontColor(), theme_.FontHeader);
    ExpectUIFont(sub->font());
  }
}

TEST_F(ThemeTest, LabelPanelsByVariant) {
  const TUlvekColors& t = theme_;
  struct Case {
    int variant;
    TColor font, color, border;
  } cases[] = {{0, t.FontHeader, t.PanelFilter, clNone},
               {1, t.Font, t.Panel, clNone},
               {2, t.Font, t.PanelMetro, clNone},
               {10, t.Font, t.Panel, t.vtLine},
               {3, clWindowText, clBtnFace, clNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    QWidget host;
    TLabelPanel panel(&host);
    // Only variant 1 sets a size, 12 points. The other variants must keep the size the panel
    // already had, whatever the default font is.
    const int pointsBefore = panel.font().pointSize();
    Style(&panel, c.variant);
    EXPECT_EQ(panel.FontColor(), c.font);
    EXPECT_EQ(panel.Color(), c.color);
    EXPECT_EQ(panel.BorderColor(), c.border);
    EXPECT_EQ(panel.font().family(), "Carlito");  // every variant takes the font name
    EXPECT_EQ(panel.font().pointSize(), c.variant == 1 ? 12 : pointsBefore);
  }
}

TEST_F(ThemeTest, TabSetByVariant) {
  const TUlvekColors& t = theme_;
  struct Case {
    int variant;
    TColor back, active, inactive;
  } cases[] = {{0, t.TabSetInactive, t.TabSetActive, t.TabSetInactive},
               {1, t.PanelMetro, t.TabSetActive, t.TabSetInactive},
               {2, t.Form, t.TabSetItemActive, t.TabSetItemInactive},
               {7, t.TabSetInactive, t.TabSetActive, t.TabSetInactive}};
  // Variant 7 has no colours of its own and gives the result of variant 0. Only the background
  // separates variant 1 from 0, while variant 2 changes all three columns.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    TUlvekTabSet tabs;
    Style(&tabs, c.variant);
    EXPECT_EQ(tabs.BackGroundColor, c.back);
    EXPECT_EQ(tabs.ActiveTabColor, c.active);
    EXPECT_EQ(tabs.ActiveTabBorderColor, c.active);
    // The border of an inactive tab takes the active tab's colour, not the inactive one.
    EXPECT_EQ(tabs.InActiveTabBorderColor, c.active);
    EXPECT_EQ(tabs.InActiveTabColor, c.inactive);
    EXPECT_EQ(tabs.FontColor, t.Font);
    EXPECT_EQ(tabs.CloseButtonColor, t.Font);
    EXPECT_EQ(tabs.ControlColor, t.ButtonMenu);
    ExpectUIFont(tabs.font());
  }
  // The tab set rule also needs the exact class, so a derived tab set keeps its white background.
  TTabSetSubclass sub;
  Style(&sub, 0);
  EXPECT_EQ(sub.BackGroundColor, clWhite);
}

TEST_F(ThemeTest, MenuPopupLabelsAndHtmlLabels) {
  const TUlvekColors& t = theme_;
  TUlvekMenuPopup menu;
  Style(&menu, 4);
  EXPECT_EQ(menu.ArrowColor, t.Font);
  EXPECT_EQ(menu.MenuBorderColor, t.PopupItem);
  EXPECT_EQ(menu.BackGroundColor, t.PopupItem);
  EXPECT_EQ(menu.StatusBackGroundColor, t.PopupItem);
  EXPECT_EQ(menu.DelimeterColor, t.GroupBox);
  EXPECT_EQ(menu.LeftColumnColor, t.PopupIcon);
  EXPECT_EQ(menu.DisabledFontColor, t.PopupIcon);
  EXPECT_EQ(menu.SelectedColor, t.PopupSelect);
  EXPECT_EQ(menu.FontColor, t.Font);
  EXPECT_EQ(menu.StatusFontColor, t.FontHeader);
  EXPECT_TRUE(menu.StatusFont.bold());
  EXPECT_EQ(menu.DefaultFontSize, 9);
  // not a control and no active form: 96 pixels per inch
  ExpectUIFont(menu.Font);
  ExpectUIFont(menu.StatusFont);

  // Variant 0 sets colour, font name and size, and variant 1 uses the header colour. Variant 2
  // takes the font name but not the theme's text colour.
  QLabel plain, header, other;
  Style(&plain, 0);
  Style(&header, 1);
  Style(&other, 2);
  EXPECT_EQ(WindowText(&plain), t.Font);
  ExpectUIFont(plain.font());
  EXPECT_EQ(WindowText(&header), t.FontHeader);
  EXPECT_EQ(header.font().family(), "Carlito");
  EXPECT_NE(WindowText(&other), t.Font);
  EXPECT_EQ(other.font().family(), "Carlito");

  TMYBoundLabel bound(nullptr);  // a label subclass is not a plain label
  const QFont before = bound.font();
  Style(&bound, 0);
  EXPECT_EQ(bound.font(), before);

  THtmlLabel html;
  Style(&html, 3);
  EXPECT_EQ(html.FontColor(), t.Font);
  ExpectUIFont(html.font());
}

TEST_F(ThemeTest, NullEntriesAndMissingVariants) {
  TUlvekTabSet a, b;
  // Variants are matched by position, and a null entry still uses up its place: the 5 belongs to
  // the null, the 1 to a, and b lies past the end of the list and falls back to 0.
  ApplyThemeToControls(theme_, {nullptr, &a, &b}, {5, 1});
  EXPECT_EQ(a.BackGroundColor, theme_.PanelMetro);      // variant 1
  EXPECT_EQ(b.BackGroundColor, theme_.TabSetInactive);  // no variant: 0
}

TEST_F(ThemeTest, RoundedStyleFollowsTheSystemKind) {
  // The kinds 3 and 7 lie just outside the rounded range 4 to 6, so both of its edges are covered.
  struct Case {
    int kind;
    bool rounded;
  } cases[] = {{3, false}, {4, true}, {5, true}, {6, true}, {7, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    os_.FontKind = static_cast<uint8_t>(c.kind);
    EXPECT_EQ(RoundedStyleOn(), c.rounded);
    QWidget host;
    TUlvekGroupBox box;
    TUlvekEdit edit;
    TUlvekTabSet tabs;
    TUlvekPanel panel(&host);
    TUlvekHTMLPanel tile(&host);
    TUlvekMemo memo;
    // A single call styles six different classes. The radius depends on the class: 16 for the HTML
    // panel and 10 for the others that take a number, while an edit only has a flag.
    ApplyThemeToControls(theme_, {&box, &edit, &tabs, &panel, &tile, &memo}, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(box.Rounded, c.rounded ? 10 : 0);
    EXPECT_EQ(box.BorderWidth, c.rounded ? 1 : 2);
    EXPECT_EQ(edit.Rounded, c.rounded);
    EXPECT_EQ(tabs.Rounded, c.rounded ? 10 : 0);
    EXPECT_EQ(panel.Rounded(), c.rounded ? 10 : 0);
    EXPECT_EQ(tile.Rounded(), c.rounded ? 16 : 0);
    EXPECT_EQ(memo.Rounded(), c.rounded ? 10 : 0);
  }
  os_.FontKind = 12;  // beyond the set's range: never a member
  // The number is put into a copy of the settings, which is then installed. The settings outlive
  // the test, so the entry is erased and the copy installed again; EXPECT does not stop the test,
  // so this also happens after a failed check.
  auto settings = BaseFormSettings();
  settings.RoundedStyleOS.insert(12);
  SetBaseFormSettings(settings);
  EXPECT_FALSE(RoundedStyleOn());
  settings.RoundedStyleOS.erase(12);
  SetBaseFormSettings(settings);
}

TEST_F(ThemeTest, UIFontNameAndSize) {
  QFont f("Serif", 20);
  f.setBold(true);
  QObject component;
  // A plain QObject is enough here: the font is passed by reference and changed in place, and the
  // component itself has no font.
  ApplyUIFont(&component, f);
  EXPECT_EQ(f.pointSize(), 9);
  EXPECT_EQ(f.family(), "Carlito");
  EXPECT_TRUE(f.bold());  // only name and size change
  // The size is given in points, so a resolution of 144 does not scale it: 12 stays 12. The form
  // with 144 below keeps its 11 points in the same way.
  ApplyUIFont(&component, f, 12, 144);
  EXPECT_EQ(f.pointSize(), 12);
  QWidget form;
  SetFormPPI(&form, 144);
  QWidget child(&form);
  SetThemeFont(theme_, &child, f, 11, -1);
  EXPECT_EQ(f.pointSize(), 11);
  // Without an explicit size the current system size is used, read at the time of the call, so the
  // new 10 applies at once.
  os_.FontSize = 10;
  SetThemeFont(theme_, &child, f);
  EXPECT_EQ(f.pointSize(), 10);
}

TEST_F(ThemeTest, RefreshFormFontsByExactClass) {
  QWidget form;
  SetFormPPI(&form, 96);
  auto* panel = new QWidget(&form);
  auto* tabs = new TUlvekTabSet(panel);
  auto* edit = new TUlvekEdit(panel);
  auto* box = new TUlvekCheckBox(panel);
  auto* button = new TUlvekSVGButton(panel);
  auto* label = new QLabel(panel);
  // The subclass sits beside a real edit under the same parent, so the class alone explains why
  // its font stays.
  auto* sub = new TEditSubclass;
  sub->setParent(panel);
  auto* owned = new TUlvekBaseForm(&form);
  // The flag makes the owned form a window of its own although it remains a child object. The
  // refresh has to stop there and leave its tab set alone.
  owned->setWindowFlag(Qt::Window);
  auto* ownedTabs = new TUlvekTabSet(owned);
  const QFont original = label->font();
  RefreshFormFonts(&form);
  // A null form is accepted and does nothing.
  RefreshFormFonts(nullptr);
  ExpectUIFont(tabs->font());
  ExpectUIFont(edit->font());
  ExpectUIFont(edit->LabelCaption()->font());
  ExpectUIFont(box->font());
  ExpectUIFont(button->font());
  EXPECT_EQ(label->font(), original);
  EXPECT_NE(sub->font().family(), "Carlito");
  EXPECT_NE(ownedTabs->font().family(), "Carlito");
}

// --- the system colours ---

TEST_F(ThemeTest, PaletteFollowsTheTheme) {
  QPalette base;
  // This colour is not from the theme, so finding it in the result shows that ThemePalette starts
  // from the base and replaces selected roles only.
  base.setColor(QPalette::Window, QColor(1, 2, 3));
  const QPalette p = ThemePalette(theme_, base);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    EXPECT_EQ(FromQColor(p.color(g, QPalette::WindowText)), theme_.Font);
    EXPECT_EQ(FromQColor(p.color(g, QPalette::Text)), theme_.Font);
    EXPECT_EQ(FromQColor(p.color(g, QPalette::HighlightedText)), theme_.Font);
    EXPECT_EQ(FromQColor(p.color(g, QPalette::Highlight)), theme_.vtSearch);
  }
  EXPECT_EQ(p.color(QPalette::Window), QColor(1, 2, 3));  // other roles kept

  // InstallThemePalette changes the application palette and the system colours for the whole
  // process, so the old palette is kept for the end of the test.
  const QPalette saved = QApplication::palette();
  InstallThemePalette(theme_);
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), theme_.Font);
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHTTEXT), theme_.Font);
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), theme_.vtSearch);
  // The symbolic colour must resolve to the same value that GetSysColor reports, since controls
  // may store clHighlight instead of a number.
  EXPECT_EQ(ResolveSysColor(clHighlight), theme_.vtSearch);
  EXPECT_EQ(FromQColor(QApplication::palette().color(QPalette::Highlight)), theme_.vtSearch);
  // Menus get a palette of their own, registered under the class name, whose background is
  // GroupBox.
  EXPECT_EQ(FromQColor(QApplication::palette("QMenu").color(QPalette::Window)), theme_.GroupBox);
  EXPECT_EQ(HookColors().name, "Test");
  EXPECT_EQ(HookColors().vtSearch, theme_.vtSearch);
  // Setting a palette without a class name also overrides the one registered for QMenu, so this
  // one call undoes both.
  QApplication::setPalette(saved);
  ResetSysColors();
}

// Makes the fixture's state and store the process-wide ones, because ApplyAppearanceTheme receives
// only a theme number and finds everything else there.
class AppearanceTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    // The base has to run first: it provides the state and all objects whose pointers are
    // installed next.
    StoreFixture::SetUp();
    SetAppState(state.get());
    SetAllData(all.get());
  }
  void TearDown() override {
    // The global pointers are cleared before the base tears down the objects behind them.
    SetAllData(nullptr);
    SetAppState(nullptr);
    QApplication::setPalette(saved_);
    ResetSysColors();
    StoreFixture::TearDown();
  }
  // Initialised when the fixture is constructed, thus before a test can install a theme.
  QPalette saved_ = QApplication::palette();
};

TEST_F(AppearanceTest, LoadsStoresAndInstallsTheTheme) {
  // The row is found by its name, Color followed by the theme number. vtSearch is given because it
  // becomes the highlight colour, which can be read back from the system colours.
  Insert(Open(ldInfo), 1, {{"name", "Color1"}, {"vtSearch", 0x123456}});
  ApplyAppearanceTheme(1);
  EXPECT_EQ(state->GetActiveColors().name, "Color1");
  EXPECT_EQ(state->GetActiveColors().vtSearch, 0x123456);
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), 0x123456);
  EXPECT_EQ(HookColors().name, "Color1");
  ApplyAppearanceTheme(7);  // any other number: theme 0, here the built-in one
  EXPECT_EQ(state->GetActiveColors().name, "Color0");
  // The highlight must change back from 0x123456, so falling back to theme 0 installs its colours
  // and does not merely rename the active ones.
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), BuiltInColors().vtSearch);
}

}  // namespace
}  // namespace ulvek
