// A dark colour theme on the controls a form styles: text reads on its field,
// on the page and in the status bar, glyphs take the text colour, and
// disabled controls look disabled. Screenshots go to the artefacts folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

#include "controls/Colors.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/LabelPanel.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekColorButton.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSlider.h"
#include "controls/UlvekTabSet.h"
#include "data/settings/SystemInfo.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

// The three greys have equal bytes, so they are the same in RGB and BGR order; kAccent is the one
// whose hue depends on the order.
constexpr TColor kPage = 0x2D2D2D, kDarkPanel = 0x3C3C3C, kLightText = 0xF0F0F0, kAccent = 0x40B0F0;

// A dark theme as a user would make one: dark pages and panels, light text.
// With lightRows the grid rows stay white, as in a theme changed only in part.
TUlvekColors DarkTheme(bool lightRows) {
  // Starting from the built-in theme gives valid values to whatever the loop below does not reach.
  TUlvekColors c = BuiltInColors();
  c.name = lightRows ? "DarkLightRows" : "Dark";
  int count = 0;
  const TColorField* fields = ColorFields(count);
  // This must come before the single assignments: it covers the fields listed by ColorFields with
  // the panel colour, so none of them keeps a light built-in value, and the lines below then
  // override some of them.
  for (int i = 0; i < count; ++i) c.*(fields[i].Member) = kDarkPanel;
  c.Form = c.StatusBar = c.TabSetActive = c.PopupSelect = c.PopupIcon = c.ButtonDisabled = kPage;
  c.Font = c.ButtonEditFont = c.ButtonPanelFont = c.vtFont = kLightText;
  c.FontHeader = c.Caption = c.vtSearchFont = kAccent;
  c.GroupBox = c.vtLine = c.vtHeader = 0x707070;
  // Light text on a white row has a contrast of only about 1.1 by the WCAG formula, so this
  // variant shows whether a control copes with a theme whose own colours do not fit together.
  if (lightRows) c.vtFirstLine = 0xFFFFFF;
  return c;
}

// The contrast of the strongest ink in an area against the area's commonest
// colour (its background); inked counts the pixels that stand out at all.
double InkContrast(const QImage& image, const QRect& area, int* inked = nullptr) {
  // Pixels are counted by colour. The alpha byte is forced to opaque, so pixels that differ in
  // alpha alone count as one colour.
  std::map<QRgb, int> counts;
  // The area is given in image pixels and clipped to the image. If nothing is left, both loops are
  // skipped and the result is a contrast of 1.0 with no ink.
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  QRgb back = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) {
      // The comparison is strict and the map runs in ascending order, so of two equally common
      // colours the lower value becomes the background.
      most = n;
      back = rgb;
    }
  double best = 1.0;
  int n = 0;
  for (const auto& [rgb, count] : counts) {
    const double ratio = ContrastRatio(FromQColor(QColor(back)), FromQColor(QColor(rgb)));
    // Shades within 1.3 of the background, such as the faint edges of smoothed glyphs, do not
    // count as ink. The best ratio still considers each colour, even one of a single pixel, so
    // callers check the count as well.
    if (ratio > 1.3) n += count;
    best = std::max(best, ratio);
  }
  if (inked) *inked = n;
  return best;
}

// Runs each test on a host window painted in the page colour, once per theme variant. The
// parameter is passed to DarkTheme as lightRows. Tests create their controls as children of host_,
// then call ShowStyled, then grab the picture.
class DarkThemeTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    os_.FontKind = 3;
    os_.FontSize = 9;
    // SetOS receives the address of a member, so TearDown has to reset it before the fixture goes
    // away.
    SetOS(&os_);
    theme_ = DarkTheme(GetParam());
    host_ = std::make_unique<QWidget>();
    QPalette pal = host_->palette();
    pal.setColor(QPalette::Window, ToQColor(kPage));
    host_->setPalette(pal);
    // Without this a child-less area of the host need not be filled with the Window colour set
    // above.
    host_->setAutoFillBackground(true);
    host_->resize(560, 260);
  }
  void TearDown() override {
    // The host goes first and takes its child controls with it, while the OS settings are still in
    // place.
    host_.reset();
    SetOS(nullptr);
  }
  // The theme is applied before the window is shown, and the events are processed so that painting
  // is done before a grab. ASSERT_TRUE needs a void function; when it fails it leaves this helper,
  // not the calling test.
  void ShowStyled(const std::vector<QObject*>& controls, const std::vector<int>& variants = {}) {
    ApplyThemeToControls(theme_, controls, variants);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    QApplication::processEvents();
  }
  // The theme name is part of the file name, so the two variants do not overwrite each other's
  // pictures, for example dark-theme-Dark-fields and dark-theme-DarkLightRows-fields.
  QString Name(const char* what) const {
    return QStringLiteral("dark-theme-%1-%2").arg(QString::fromStdString(theme_.name), QLatin1String(what));
  }

  TOS os_;
  TUlvekColors theme_;
  std::unique_ptr<QWidget> host_;
};

TEST_P(DarkThemeTest, InputFieldsShowTheirTextOnAFieldItReadsOn) {
  auto* edit = new TUlvekEdit(host_.get());
  edit->setGeometry(8, 20, 200, 24);
  edit->setText("Acetone acetone");
  auto* masked = new TUlvekMaskedEdit(host_.get());
  masked->setGeometry(220, 20, 160, 24);
  masked->setText("200-66-2 200-66-2");
  auto* combo = new TUlvekComboList(host_.get());
  combo->setGeometry(8, 70, 200, 24);
  combo->SetItems({"Liquid liquid", "Solid"});
  combo->SetItemIndex(0);
  auto* memo = new TUlvekMemo(host_.get());
  memo->setGeometry(220, 70, 200, 60);
  memo->setPlainText("Keep away from heat");
  auto* check = new TUlvekCheckBox(host_.get());
  check->setGeometry(8, 140, 160, 22);
  check->SetCaption("Flammable");
  check->SetChecked(true);
  ShowStyled({edit, masked, combo, memo, check});
  test::SaveScreenshot(host_.get(), Name("fields"));
  const struct {
    QWidget* Field;
    const char* Name;
  } fields[] = {{edit, "edit"}, {masked, "masked edit"}, {combo, "combo list"}, {memo, "memo"}};
  for (const auto& f : fields) {
    // inside the frame: the field's own background and its text
    const QImage img = f.Field->grab().toImage();
    int inked = 0;
    // For the edit of 200 by 24 this is columns 4 to 173 and rows 4 to 19: the frame is left out,
    // and so are the 26 columns at the right end.
    const double contrast = InkContrast(img, QRect(4, 4, img.width() - 30, img.height() - 8), &inked);
    // 4.5 is the contrast WCAG asks for normal text at level AA.
    EXPECT_GE(contrast, 4.5) << f.Name;
    EXPECT_GT(inked, 20) << f.Name << ": no text drawn";
    // The palette is checked besides the pixels, since the pixels prove only the text drawn now.
    EXPECT_GE(ContrastRatio(FromQColor(f.Field->palette().color(QPalette::Text)),
                            FromQColor(f.Field->palette().color(QPalette::Base))),
              4.5)
        << f.Name;
  }
  // the check mark on the box's own fill
  EXPECT_GE(ContrastRatio(check->ImageColor, check->CheckBackGroundColor), 4.5);
}

TEST_P(DarkThemeTest, TheApplicationPaletteGivesFieldsAReadableBackground) {
  const QPalette p = ThemePalette(theme_, QPalette(Qt::white));
  // The disabled group is left out, as its text is meant to be fainter.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
    EXPECT_GE(ContrastRatio(FromQColor(p.color(g, QPalette::Text)), FromQColor(p.color(g, QPalette::Base))), 4.5);
  // and the built-in light theme keeps its white fields
  const QPalette light = ThemePalette(BuiltInColors(), QPalette(Qt::white));
  EXPECT_EQ(light.color(QPalette::Base), QColor(Qt::white));
}

TEST_P(DarkThemeTest, StatusBarTextReadsAndTheBarIsDarkToItsEnd) {
  auto* bar = new TUlvekStatusBar(host_.get());
  bar->setGeometry(0, 230, 560, 25);
  bar->SetupPanels({160, 200}, {true, false}, true);
  bar->GetPanel(0)->SetCaption("Themed status bar");
  ShowStyled({bar});
  // a panel made after the styling writes in the bar's colour too
  bar->GetPanel(2)->SetCaption("Later panel");
  // Lets the caption set after the styling be painted before the picture is taken.
  QApplication::processEvents();
  test::SaveScreenshot(bar, Name("statusbar"));
  const QImage img = bar->grab().toImage();
  // Panel 1 has no caption and therefore no ink to measure.
  for (int i : {0, 2}) {
    // The geometry is relative to the bar, and so is the grabbed picture, so no mapping is needed.
    const QRect panel = bar->GetPanel(i)->geometry();
    int inked = 0;
    EXPECT_GE(InkContrast(img, panel, &inked), 4.5) << "panel " << i;
    EXPECT_GT(inked, 20) << "panel " << i;
  }
  // where no panel lies, the bar shows the theme's status-bar colour
  EXPECT_EQ(img.pixelColor(img.width() - 40, 4), ToQColor(theme_.StatusBar));
}

TEST_P(DarkThemeTest, MessageTableReadsOnTheDarkPage) {
  THtmlViewer* viewer = CreateHtmlViewer(host_.get(), nullptr, false, {});
  viewer->setGeometry(8, 8, 420, 200);
  // The viewer is styled while still empty, so the table loaded next has to get its colours from
  // what the styling left in the viewer.
  ShowStyled({viewer});
  viewer->LoadFromString(BuildHtmlMessageTable(
      R"({"label":"Two items were not saved:","head":["Item","Reason"],
          "rows":[{"i":"Acetone","r":"Amount missing"},{"i":"Ethanol","r":"Out of range"}],
          "pozn":"Correct the items and save again."})"));
  QApplication::processEvents();
  test::SaveScreenshot(viewer, Name("messagetable"));
  int inked = 0;
  EXPECT_GE(InkContrast(viewer->grab().toImage(), viewer->rect(), &inked), 4.5);
  EXPECT_GT(inked, 100);
}

TEST_P(DarkThemeTest, LabelGlyphsTakeTheTextColour) {
  auto* label = new THtmlLabel(host_.get());
  label->setGeometry(8, 8, 200, 30);
  label->SetColor(kPage);
  // The code points lie in the Unicode private use area, so an ordinary text font has no standard
  // glyphs for them.
  label->SetText("<FN:IcoMoon>" + QString(QChar(0xE915)) + QChar(0xE903) + QChar(0xE907) + "</FN>");
  ShowStyled({label});
  test::SaveScreenshot(label, Name("label-glyphs"));
  int inked = 0;
  EXPECT_GE(InkContrast(label->grab().toImage(), label->rect(), &inked), 4.5);
  EXPECT_GT(inked, 20);
}

INSTANTIATE_TEST_SUITE_P(Themes, DarkThemeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LightRows" : "DarkRows"; });

// Disabled controls look disabled: their picture changes and their ink fades.
TEST(DisabledLookTest, DisabledControlsDifferFromEnabledOnes) {
  const QByteArray picture =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
      "<rect x=\"1\" y=\"1\" width=\"14\" height=\"14\" fill=\"#2E7D32\"/></svg>";
  // Declared before the table and the loop, because a tile is given its address; the list must
  // outlive the hosts that hold the tile.
  TSvgImageList images;
  images.Add("tile", picture);
  // The makers set their colours by hand instead of applying a theme, so a failure here points at
  // the disabled painting and not at the theme code.
  const struct {
    const char* Name;
    std::function<QWidget*(QWidget* host)> Make;
  } controls[] = {
      {"tabset",
       [](QWidget* host) {
         auto* tabs = new TUlvekTabSet(host);
         tabs->setGeometry(8, 8, 340, 24);
         tabs->BackGroundColor = kPage;
         tabs->ActiveTabColor = kDarkPanel;
         tabs->InActiveTabColor = kPage;
         tabs->FontColor = kLightText;
         tabs->ControlColor = kLightText;
         tabs->ShowCloseButton = true;
         for (const char* c : {"Substances", "Mixtures", "Register 2026", "Workplaces", "Labels", "Reports"})
           tabs->AddTab(c);
         tabs->SelectTab(2);
         return tabs;
       }},
      {"slider",
       [](QWidget* host) {
         auto* slider = new TUlvekSlider(host);
         slider->setGeometry(8, 8, 260, 35);
         slider->SetSliderMode(TSliderMode::smMinMax);
         slider->SetColorBelow(0x707070);
         slider->SetColorAbove(0x707070);
         slider->SetColorBetween(kAccent);
         slider->SetColorThumb(0x505050);
         return slider;
       }},
      {"colorbutton",
       [](QWidget* host) {
         auto* panel = new TLabelPanel(host);
         panel->setGeometry(8, 8, 180, 40);
         panel->SetColor(kPage);
         auto* button = new TUlvekColorButton(panel);
         button->setGeometry(8, 9, 160, 22);
         button->SetCaption("Modified values");
         button->SetSelectedColor(0x0000C0);
         QPalette pal = button->palette();
         pal.setColor(QPalette::WindowText, ToQColor(kLightText));
         button->setPalette(pal);
         // The panel is returned, not the button. Disabling a parent disables its children in Qt,
         // so this row tests a button that is disabled indirectly.
         return panel;
       }},
      {"htmlpanel",
       [&images](QWidget* host) {
         auto* tile = new TUlvekHTMLPanel(host);
         tile->setGeometry(8, 8, 200, 56);
         tile->SetColor(kDarkPanel);
         tile->SetSVGImages(&images);
         tile->SetImageName("tile");
         tile->SetSizeRatio(0.25);
         tile->HTML()->SetFontColor(kLightText);
         tile->HTML()->SetText("<b>Safety data sheets</b><br>12 new");
         return tile;
       }},
  };
  for (const auto& c : controls) {
    // A new host for each control; it lives on the stack and deletes the control at the end of the
    // pass.
    QWidget host;
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, ToQColor(kPage));
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    host.resize(360, 80);
    QWidget* control = c.Make(&host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << c.Name;
    QApplication::processEvents();
    const QImage enabled = control->grab().toImage();
    test::SaveArtefact(enabled, QStringLiteral("disabled-look-%1-enabled").arg(c.Name));
    control->setEnabled(false);
    QApplication::processEvents();
    const QImage disabled = control->grab().toImage();
    test::SaveArtefact(disabled, QStringLiteral("disabled-look-%1-disabled").arg(c.Name));
    // The loop below reads both pictures at the same coordinates, so different sizes have to end
    // the test here.
    ASSERT_EQ(enabled.size(), disabled.size()) << c.Name;
    int changed = 0;
    // Each comparison adds 0 or 1, so the sum is the number of differing pixels.
    for (int y = 0; y < enabled.height(); ++y)
      for (int x = 0; x < enabled.width(); ++x) changed += enabled.pixel(x, y) != disabled.pixel(x, y);
    EXPECT_GT(changed, 30) << c.Name << ": the disabled control looks like the enabled one";
    // the ink fades, or (a picture) loses its colour
    const auto colour = [](const QImage& img) {
      // The strongest HSV saturation in the picture, from 0 for pure greys up to 255.
      int most = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) most = std::max(most, img.pixelColor(x, y).hsvSaturation());
      return most;
    };
    // One of the two is enough. A picture may keep its contrast when it turns grey, but then its
    // strongest saturation must drop below half, for example from 160 to under 80.
    EXPECT_TRUE(InkContrast(disabled, disabled.rect()) < InkContrast(enabled, enabled.rect()) ||
                colour(disabled) < colour(enabled) / 2)
        << c.Name << ": the disabled look neither fades nor loses colour";
  }
}

}  // namespace
}  // namespace ulvek
