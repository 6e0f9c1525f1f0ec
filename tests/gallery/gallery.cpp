// Renders every control of the toolkit in its states (normal, hover, pressed,
// disabled, focused), in light and dark colours and at 96 and 144 PPI, into
// PNG files of a folder:  gallery <folder>
//
// Each PPI runs in a child process of its own. Qt 6 shows a screen of more
// than 96 DPI through its device pixel ratio (the logical DPI stays 96 and
// Qt scales all drawing), so a 144-PPI screen is QT_SCALE_FACTOR 1.5 and the
// images come out at 1.5 times the size, as on such a screen.

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTextStream>
#include <functional>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/EditPopupMenu.h"
#include "controls/Glyphs.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/Medit.h"
#include "controls/SvgEffects.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekAppForm.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekColorButton.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMarquee.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "controls/UlvekTabSet.h"
// themed pages
#include "controls/HtmlViewer.h"
#include "controls/Themes.h"
#include "controls/UlvekHTMLCredit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSlider.h"

using namespace ulvek;

namespace {

// One row of colours that the samples paint with. Name does more than label the files:
// CaptionColorOf, GalleryTheme and RenderAll compare it with "light" or "dark" to pick a branch,
// so changing a name here changes the colours of the themed pages too.
struct TTheme {
  const char* Name;
  TColor Face, Panel, Text, Accent, Border, Button, ButtonText, Hot;
};

// The values fill TTheme by position, so a new colour field needs a value in both rows at the same
// place. A third theme would take the dark branch in CaptionColorOf and GalleryTheme, but would
// not get the application palette that RenderAll installs for "dark" alone.
const TTheme kThemes[] = {
    {"light", 0xF0F0F0, 0xEBE4DA, 0x000000, 0xB07800, 0xA0A0A0, 0xE0E0E0, 0x202020, 0xF0D8B0},
    {"dark", 0x2D2D2D, 0x3C3C3C, 0xF0F0F0, 0xF0B040, 0x707070, 0x505050, 0xF0F0F0, 0x705838},
};

enum class TState { Normal, Hover, Pressed, Disabled, Focused };
// Pairs a state with the last part of the file name. RenderAll walks this table for the samples
// and for the base window, so a sample gives ten images per PPI: two themes times five states.
const std::pair<TState, const char*> kStates[] = {{TState::Normal, "normal"},
                                                  {TState::Hover, "hover"},
                                                  {TState::Pressed, "pressed"},
                                                  {TState::Disabled, "disabled"},
                                                  {TState::Focused, "focused"}};

// Used directly by the SVG button samples and, through TileImages(), as the "save" picture of the
// HTML panels.
const QByteArray kPicture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
    "<rect x=\"1.5\" y=\"1.5\" width=\"13\" height=\"13\" rx=\"2\" fill=\"#2E7D32\"/>"
    "<rect x=\"4\" y=\"2\" width=\"8\" height=\"5\" fill=\"#FFFFFF\"/>"
    "<rect x=\"4\" y=\"9\" width=\"8\" height=\"5\" fill=\"#FFC107\"/></svg>";

// Factor from the 96-PPI numbers in the samples to Qt's logical pixels. RenderAll sets it before
// the first sample is built. The device pixel ratio is left out on purpose: Qt already multiplies
// the drawing by it, and counting it here too would enlarge a 144-PPI image twice.
double g_scale = 1.0;
// Converts a length written for 96 PPI. With a factor of 1.0 the numbers stay as written; with
// 1.5, 8 would become 12.
int S(int v) { return ScaleValue(v, g_scale); }

// A host window in the theme's face colour, laid out for the current PPI.
std::unique_ptr<QWidget> MakeHost(const TTheme& t, QSize size) {
  auto host = std::make_unique<QWidget>();
  SetFormPPI(host.get(), GetMonitorDpi(host->screen()));
  // QWidget declares no property of this name, so this makes a dynamic one that Qt's own painting
  // ignores. The visible background comes from the palette's Window colour together with
  // autoFillBackground.
  host->setProperty("Color", t.Face);
  host->setAutoFillBackground(true);
  QPalette pal = host->palette();
  pal.setColor(QPalette::Window, ToQColor(t.Face));
  pal.setColor(QPalette::WindowText, ToQColor(t.Text));
  host->setPalette(pal);
  // The caller has already scaled the size with S(), so it must not be scaled again here.
  host->resize(size);
  return host;
}

// Delivers the event straight to the widget and returns when it has been handled, so no window
// system and no real pointer are involved. On a release the set of held buttons is empty, because
// Qt's buttons() no longer contains the button that has just gone up.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Brings a widget into one state by the events a user would cause. The position is in the target's
// own coordinates. It expects a window that is already shown and laid out, which is why RenderAll
// processes events before the call, and again afterwards so that the repaints arrive. Nothing here
// undoes a state, so each image needs fresh widgets.
void ApplyState(QWidget* target, TState s, QPoint at) {
  switch (s) {
    case TState::Normal: break;
    case TState::Hover: {
      // Two events are needed: the enter event says that the pointer is over the widget, the move
      // carries a position with no button held. QApplication passes such a move on only to widgets
      // with mouse tracking switched on; others see just the enter event.
      QEnterEvent e{QPointF(at), QPointF(at), QPointF(target->mapToGlobal(at))};
      QApplication::sendEvent(target, &e);
      QMouseEvent m(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
      QApplication::sendEvent(target, &m);
      break;
    }
    case TState::Pressed: {
      // The pointer enters first, as it would for a user, and the press follows. No release is
      // sent, so the control is still held down when the picture is taken.
      QEnterEvent e{QPointF(at), QPointF(at), QPointF(target->mapToGlobal(at))};
      QApplication::sendEvent(target, &e);
      SendMouse(target, QEvent::MouseButtonPress, at);
      break;
    }
    case TState::Disabled: target->setEnabled(false); break;
    case TState::Focused:
      // A widget gets the keyboard focus only while its window is the active one, so the window is
      // activated before setFocus. The Tab reason makes it look like keyboard focus, which some
      // controls show differently from focus gained by a click.
      target->window()->activateWindow();
      QApplication::setActiveWindow(target->window());
      target->setFocus(Qt::TabFocusReason);
      break;
  }
}

// One page of the gallery. Build runs anew for each theme and state on an empty host, so it must
// leave nothing behind that a later run depends on. Size is scaled by the caller, while positions
// inside Build are scaled there with S(). The widgets belong to the host through their Qt parent
// and go away with it.
struct TSample {
  const char* Name;
  QSize Size;  // at 96 PPI
  // Builds the sample on the host; returns the widget the state applies to and the point to use.
  std::function<QWidget*(QWidget* host, const TTheme& t, QPoint& at)> Build;
};

// Makes a button in the theme's colours. The host owns it, and the caller may go on changing it.
// The rectangle has to be scaled already.
TUlvekSVGButton* Button(QWidget* host, const TTheme& t, QRect r, const QString& caption) {
  auto* b = new TUlvekSVGButton(host);
  b->setGeometry(r);
  b->SetCaption(caption);
  b->ColorBackground = t.Button;
  b->ColorBorder = t.Border;
  b->ColorHotTrack = t.Hot;
  b->ColorFocus = t.Accent;
  b->ColorFont = t.ButtonText;
  // The disabled colours are derived from the button's own colours and the face behind it, so a
  // theme row needs no columns for them.
  b->ColorDisabled = BlendColors(t.Button, t.Face, 50);
  b->ColorDisabledFont = BlendColors(t.ButtonText, t.Face, 40);
  b->ColorDropDown = t.ButtonText;
  b->SetHotTrack(true);
  return b;
}

// ----- themed pages: the colour theme on each styled class, the slider, the
// image tiles and the credits -----

// The caption bar's colour of a theme: the built-in caption on the light pages, the
// panel colour on the dark ones.
TColor CaptionColorOf(const TTheme& t) {
  // Name is a plain char pointer, and == on two of those would compare addresses. QLatin1String
  // makes it a comparison of the text.
  return QLatin1String(t.Name) == QLatin1String("light") ? BuiltInColors().Caption : t.Panel;
}

// The built-in theme for the light pages; a dark one made from the gallery colours.
TUlvekColors GalleryTheme(const TTheme& t) {
  // The light theme returns this copy unchanged, so the light pages show exactly what the toolkit
  // has built in. The assignments below apply to the dark theme only.
  TUlvekColors c = BuiltInColors();
  if (QLatin1String(t.Name) == QLatin1String("light")) return c;
  c.name = "GalleryDark";
  int count = 0;
  const TColorField* fields = ColorFields(count);
  // The table gives a pointer to member for each listed colour, and the loop first sets them all
  // to the panel colour. A colour field added to the table later is then dark as well, instead of
  // keeping its light built-in value. The loop has to stay ahead of the assignments below, or it
  // would overwrite them.
  for (int i = 0; i < count; ++i) c.*(fields[i].Member) = t.Panel;
  c.Form = c.StatusBar = c.TabSetActive = c.PopupSelect = c.PopupIcon = c.ButtonDisabled = t.Face;
  c.Font = c.ButtonEditFont = c.ButtonPanelFont = c.ButtonPanelBorder = c.vtFont = t.Text;
  c.FontHeader = c.Caption = c.vtSearchFont = t.Accent;
  c.GroupBox = c.ButtonEditBorder = c.vtLine = c.vtHeader = c.TabSetItemInactive = t.Border;
  c.Button = c.ButtonMenu = c.TabSetItemActive = t.Button;
  c.ButtonHot = c.ButtonEditHot = c.ButtonMenuHot = c.ButtonPanelHot = t.Hot;
  c.ButtonFont = c.ButtonMenuFont = t.ButtonText;
  // The report button keeps fixed colours of its own here instead of taking them from the theme
  // row.
  c.ButtonReport = 0x164E7C;
  c.ButtonReportFont = 0xAEDBFF;
  c.PanelFilter = BlendColors(t.Accent, t.Panel, 30);
  c.vtSearch = t.Hot;
  return c;
}

const QByteArray kTilePicture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
    "<circle cx=\"8\" cy=\"8\" r=\"6.5\" fill=\"#1565C0\"/><rect x=\"7\" y=\"4\" width=\"2\" height=\"5\" "
    "fill=\"#FFFFFF\"/>"
    "<rect x=\"7\" y=\"10.5\" width=\"2\" height=\"2\" fill=\"#FFFFFF\"/></svg>";

// Built on the first call and kept until the program ends. The HTML panels are given its address,
// so a list local to a Build function would be gone by the time the host is painted.
const TSvgImageList& TileImages() {
  static const TSvgImageList list = [] {
    TSvgImageList l;
    l.Add("info", kTilePicture);
    // The order counts: "save" is added second, and the "Save" panel in the htmlpanel sample asks
    // for its picture by index 1 while the others ask by name.
    l.Add("save", kPicture);
    return l;
  }();
  return list;
}

// Appends the pages that show the theming code at work. In "themed-form" and "htmlpanel" the
// colours come from ApplyThemeToControls and a variant number per control; "slider" and "credits"
// set theirs from the gallery theme by hand.
void AddThemedSamples(std::vector<TSample>& s) {
  s.push_back({"themed-form", {540, 350}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 const TUlvekColors c = GalleryTheme(t);
                 // Two parallel lists: the variant at index i belongs to the control at index i.
                 // Both start with the host itself as variant 0, and the add helper appends to
                 // both at once, so they cannot get out of step.
                 std::vector<QObject*> controls{host};
                 std::vector<int> variants{0};
                 auto add = [&](QObject* o, int variant) {
                   controls.push_back(o);
                   variants.push_back(variant);
                 };
                 auto* edit = new TUlvekEdit(host);
                 edit->setGeometry(S(8), S(22), S(160), S(23));
                 edit->LabelCaption()->setText("Edit");
                 edit->setText("Acetone");
                 add(edit, 0);
                 auto* combo = new TUlvekComboList(host);
                 combo->setGeometry(S(180), S(22), S(160), S(23));
                 combo->LabelCaption()->setText("Combo list");
                 combo->SetItems({"Liquid", "Solid", "Gas"});
                 combo->SetItemIndex(0);
                 add(combo, 0);
                 auto* masked = new TUlvekMaskedEdit(host);
                 masked->setGeometry(S(352), S(22), S(120), S(23));
                 masked->LabelCaption()->setText("Masked edit");
                 // In a Qt input mask a 0 stands for an optional digit and the dashes are fixed,
                 // so the text set next, 200-66-2, fits the three groups exactly.
                 masked->setInputMask("000-00-0");
                 masked->setText("200-66-2");
                 add(masked, 0);
                 auto* check = new TUlvekCheckBox(host);
                 check->setGeometry(S(8), S(52), S(160), S(20));
                 check->SetCaption("Check box");
                 check->SetChecked(true);
                 add(check, 0);
                 // The two labels differ only in the variant number passed to add, so a difference
                 // between them in the picture comes from the theming.
                 auto* label = new QLabel("Label (variant 0)", host);
                 label->move(S(180), S(54));
                 add(label, 0);
                 auto* header = new QLabel("Label (variant 1)", host);
                 header->move(S(352), S(54));
                 add(header, 1);
                 auto* tabs = new TUlvekTabSet(host);
                 tabs->setGeometry(S(8), S(78), S(330), S(28));
                 tabs->AddTab("Substances");
                 tabs->AddTab("Mixtures");
                 tabs->AddTab("Workplaces");
                 tabs->SetActiveTabIndex(0);
                 add(tabs, 0);
                 auto* box = new TUlvekGroupBox(host);
                 box->setGeometry(S(8), S(112), S(200), S(70));
                 box->SetCaption("Group box");
                 add(box, 0);
                 // The memo is a child of the group box, so its position counts from there: (10,
                 // 22) inside a box at (8, 112) is (18, 134) on the host.
                 auto* memo = new TUlvekMemo(box);
                 memo->setGeometry(S(10), S(22), S(180), S(40));
                 memo->setPlainText("Memo in the group box");
                 add(memo, 0);
                 const int panelVariants[] = {0, 2, 10};
                 // The three panels stand below each other at y 112, 136 and 160. Each caption
                 // names its variant, so the picture can be read without the code.
                 for (int i = 0; i < 3; ++i) {
                   auto* p = new TLabelPanel(host);
                   p->setGeometry(S(220), S(112 + 24 * i), S(150), S(21));
                   p->SetCaption(QString("Panel, variant %1").arg(panelVariants[i]));
                   add(p, panelVariants[i]);
                 }
                 auto* html = new THtmlLabel(host);
                 html->setGeometry(S(380), S(112), S(150), S(40));
                 html->SetText("HTML label with a <a:x>link</a>");
                 add(html, 0);
                 auto* scroll = new TUlvekScrollBox(host);
                 scroll->setGeometry(S(380), S(166), S(150), S(40));
                 scroll->SetCaption("Scroll box");
                 scroll->SetBorderWidth(1);
                 add(scroll, 0);
                 auto* bar = new TUlvekPanel(host);
                 // Comes before setGeometry because the bar stands in the middle of this page, at
                 // a fixed place, and is not to be laid along an edge of the host.
                 SetAlign(bar, TAlign::alNone);
                 bar->setGeometry(S(8), S(190), S(524), S(40));
                 // AddPanel returns the index under which GetPanel finds the new part of the bar.
                 // The two buttons become children of that part, not of the bar.
                 const int sub = bar->AddPanel();
                 bar->GetPanel(sub)->resize(S(300), bar->GetPanel(sub)->height());
                 auto* menuButton = new TUlvekSVGButton(bar->GetPanel(sub));
                 menuButton->setGeometry(S(4), S(4), S(120), S(26));
                 menuButton->SetCaption("Panel button");
                 auto* reportButton = new TUlvekSVGButton(bar->GetPanel(sub));
                 reportButton->setGeometry(S(130), S(4), S(120), S(26));
                 reportButton->SetCaption("Tag 999");
                 // Neither of these two buttons is put into the lists; only the bar is, as variant
                 // 2. Whatever theming they get therefore reaches them by way of the bar, and the
                 // tag is what sets this one apart from its neighbour.
                 reportButton->Tag = 999;
                 add(bar, 2);
                 // Variant number and caption of the buttons in the row. They start at x 8, 138,
                 // 268 and 398, and the last one ends at 518, inside the page width of 540. A
                 // fifth button would not fit.
                 const std::pair<int, const char*> buttons[] = {
                     {0, "Variant 0"}, {1, "Variant 1"}, {3, "Report"}, {10, "Variant 10"}};
                 TUlvekSVGButton* first = nullptr;
                 for (int i = 0; i < 4; ++i) {
                   auto* b = new TUlvekSVGButton(host);
                   b->setGeometry(S(8 + 130 * i), S(238), S(120), S(28));
                   b->SetCaption(buttons[i].second);
                   b->SetHotTrack(true);
                   if (i == 0) first = b;
                   add(b, buttons[i].first);
                 }
                 auto* viewer = new THtmlViewer(host);
                 viewer->setGeometry(S(8), S(272), S(260), S(44));
                 add(viewer, 0);
                 auto* status = new TUlvekStatusBar(host);
                 status->setGeometry(0, S(326), S(540), S(24));
                 status->SetupPanels({S(160), S(200)}, {true, false}, true);
                 add(status, 0);
                 // Runs once all the controls exist, since it works on the finished lists.
                 // Anything created later on this page would keep its default colours.
                 ApplyThemeToControls(c, controls, variants);
                 // The document is loaded after the theme has been applied. The messagetable
                 // sample keeps the same order: default colours first, then LoadFromString.
                 viewer->LoadFromString("<p>HTML viewer, themed: <a href=\"x\">hot spot</a></p>");
                 if (TLabelPanel* panel0 = status->GetPanel(0)) panel0->SetCaption("Themed status bar");
                 at = QPoint(5, 5);
                 // The states act on the first button alone; the rest of the page looks the same
                 // in hover and pressed images.
                 return first;
               }});
  s.push_back({"slider", {280, 150}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 const TThumbstyle styles[] = {TThumbstyle::tsRoundedRect, TThumbstyle::tsGrip, TThumbstyle::tsCircle,
                                               TThumbstyle::tsTriangle};
                 // Read together with the styles above, one pair per slider. The last mode appears
                 // twice because there are four thumb shapes to show and three modes used here.
                 const TSliderMode modes[] = {TSliderMode::smSingle, TSliderMode::smMinMax, TSliderMode::smMinValueMax,
                                              TSliderMode::smMinValueMax};
                 TUlvekSlider* first = nullptr;
                 for (int i = 0; i < 4; ++i) {
                   auto* sl = new TUlvekSlider(host);
                   // The rows start at y 4, 40, 76 and 112 and are 35 high, so the last one ends
                   // at 147 on a page 150 high.
                   sl->setGeometry(S(8), S(4 + 36 * i), S(264), S(35));
                   sl->SetSliderMode(modes[i]);
                   sl->SetThumbStyle(styles[i]);
                   sl->SetColorBelow(t.Border);
                   sl->SetColorAbove(t.Border);
                   sl->SetColorBetween(t.Accent);
                   sl->SetColorThumb(t.Button);
                   sl->SetFlat(i == 0);
                   if (!first) first = sl;
                 }
                 // the zoom track of the report preview
                 first->SetRangeMin(10);
                 first->SetRangeMax(400);
                 first->SetTrackThickness(1);
                 first->SetButtonWidth(6);
                 first->SetPosition(100);
                 at = QPoint(S(20), S(20));
                 return first;
               }});
  s.push_back({"htmlpanel", {420, 110}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 const TUlvekColors c = GalleryTheme(t);
                 auto* left = new TUlvekHTMLPanel(host);
                 left->setGeometry(S(8), S(8), S(200), S(56));
                 // The panel receives a pointer to the shared list. The picture can then be chosen
                 // by name, as here, or by index, as on the next panel.
                 left->SetSVGImages(&TileImages());
                 left->SetImageName("info");
                 left->SetSizeRatio(0.25);
                 left->HTML()->SetText("<b>Safety data sheets</b><br>12 new");
                 auto* up = new TUlvekHTMLPanel(host);
                 up->setGeometry(S(216), S(8), S(96), S(96));
                 up->SetSVGImages(&TileImages());
                 up->SetImageIndex(1);
                 up->SetImagePosition(TImagePosition::ImageUp);
                 up->SetSizeRatio(0.5);
                 up->HTML()->SetText("<b>Save</b>");
                 auto* latched = new TUlvekHTMLPanel(host);
                 latched->setGeometry(S(320), S(8), S(92), S(56));
                 latched->SetSVGImages(&TileImages());
                 latched->SetImageName("save");
                 latched->SetSizeRatio(0.31);
                 latched->SetDownButton(true);
                 latched->HTML()->SetText("Down");
                 // The second list gives the variants in the same order as the panels: 0 for the
                 // left one, 1 for the one with the picture on top, 2 for the latched one.
                 ApplyThemeToControls(c, {left, up, latched}, {0, 1, 2});
                 // Set after the theming call, so that the theme cannot replace it. The panel is
                 // then put down by code and is down before any state is applied.
                 latched->SetDownColor(c.GroupBox);
                 latched->SetDown(true);
                 at = QPoint(S(30), S(20));
                 return left;
               }});
  s.push_back({"credits", {220, 120}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* credits = new TUlvekHTMLCredit(host);
                 credits->setGeometry(S(8), S(8), S(204), S(104));
                 credits->SetColor(t.Panel);
                 credits->SetFontColor(t.Text);
                 QString text;
                 // Each entry becomes one line ended by a break, so the empty string gives a blank
                 // line between the heading and the names.
                 for (const char* line : {"<b>Ulvek</b>", "Register of hazardous substances", "", "Programming", "Data",
                                          "Translations", "Testing", "Thanks to all users"})
                   text += QString::fromLatin1(line) + "<br>";
                 credits->SetHTMLText(text);
                 credits->Speed = 70;
                 credits->StartOffset = 80;
                 credits->StartScroll();
                 // Has to follow StartScroll, so that the scrolling is set up but no longer runs
                 // on the clock. The fixed number of steps, not the time the run takes, decides
                 // how far the text has moved, and the images stay comparable between runs.
                 credits->Timer()->stop();  // a still picture: some steps by hand
                 for (int i = 0; i < 40; ++i) credits->ScrollStep();
                 at = QPoint(5, 5);
                 return credits;
               }});
}

// Lists the pages in the order they are rendered. The names become parts of file names, so each
// must be unique; a second page of the same name would overwrite the images of the first. They
// must also stay clear of the prefixes "baseform", "appform" and "dialog" used by the other
// renderers.
std::vector<TSample> Samples() {
  std::vector<TSample> s;
  s.push_back({"labelpanel", {260, 150}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* flat = new TLabelPanel(host);
                 flat->setGeometry(S(8), S(8), S(240), S(30));
                 flat->SetColor(t.Panel);
                 flat->SetFontColor(t.Text);
                 flat->SetBorderColor(t.Border);
                 flat->SetAlignment(TAlignment::taLeftJustify);
                 flat->SetCaption("Flat label panel with a long caption that ends in an ellipsis");
                 auto* round = new TLabelPanel(host);
                 round->setGeometry(S(8), S(44), S(240), S(30));
                 round->SetColor(t.Panel);
                 round->SetFontColor(t.Text);
                 round->SetRounded(18);
                 round->SetBorderColor(t.Accent);
                 round->SetBorderWidth(1);
                 round->SetCaption("Rounded 18, centred");
                 auto* html = new TLabelPanel(host);
                 html->setGeometry(S(8), S(80), S(240), S(30));
                 html->SetColor(t.Panel);
                 html->SetFontColor(t.Text);
                 html->SetTyp(TLabelPanelTyp::lptHTML);
                 // The inner HTML part is reached only after the type has been set to lptHTML; the
                 // progress panel below keeps the same order with lptProgress and Progress().
                 html->HTML()->SetLinkColor(t.Accent);
                 // The arg() call belongs to the first piece of text only. The glyph markup and
                 // the link are joined on afterwards, so a percent sign in them could not be taken
                 // for a placeholder.
                 html->SetCaption(QString("<b>HTML</b> <FC:%1>colour</FC> ").arg(ColorToHTML(t.Accent)) +
                                  FormatGlyphHTML(QString(QChar(0xE73E)), t.Accent, "10") + " <a:x>link</a>");
                 auto* prog = new TLabelPanel(host);
                 prog->setGeometry(S(8), S(116), S(240), S(26));
                 prog->SetColor(t.Panel);
                 prog->SetTyp(TLabelPanelTyp::lptProgress);
                 TProgressStyle ps;
                 ps.Color = t.Face;
                 ps.BarColor = ps.BarColor2 = t.Accent;
                 ps.FontColor = t.Text;
                 prog->Progress()->SetProgressStyle(ps);
                 prog->Progress()->SetPosition(64);
                 at = QPoint(5, 5);
                 // The states act on the flat panel; the rounded, HTML and progress panels look
                 // alike in the hover and pressed images.
                 return flat;
               }});
  s.push_back({"statusbar", {420, 60}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* bar = new TUlvekStatusBar(host);
                 bar->SetColor(t.Panel);
                 bar->SetColorPanel(t.Panel);
                 bar->SetFontColor(t.Text);
                 bar->GripColor = t.Border;
                 // Starts from the style the bar already has and changes colours only, so its
                 // other settings stay. The label panel sample starts from a default
                 // TProgressStyle instead.
                 TProgressStyle ps = bar->ProgressStyle();
                 ps.Color = ps.BorderColor = t.Panel;
                 ps.BarColor = ps.BarColor2 = t.Accent;
                 ps.FontColor = t.Text;
                 bar->SetProgressStyle(ps);
                 bar->SetupPanels({S(90), S(120), S(160)}, {true, false, false}, true);
                 // The loop comes after SetupPanels, because the list items it colours are those
                 // made for the panels.
                 for (int i = 0; i < bar->ListCount(); ++i) bar->ListItem(i)->SetFontColor(t.Text);
                 bar->GetPanel(0)->SetCaption(FormatGlyphHTML(QString(QChar(0xE1E0)), t.Accent, "9") + " Ready");
                 bar->GetPanel(1)->SetTyp(TLabelPanelTyp::lptProgress);
                 bar->GetPanel(1)->Progress()->SetPosition(40);
                 bar->GetPanel(2)->SetCaption("<b>3</b> items");
                 // A point close to the lower right corner, taken from the bar's size at this
                 // moment, so that hover and press land at that end of the bar and not on its
                 // first panel.
                 at = QPoint(bar->width() - 5, bar->height() - 8);
                 return bar;
               }});
  s.push_back({"marquee", {420, 40}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* bar = new TUlvekStatusBar(host);
                 bar->SetColor(t.Panel);
                 bar->SetFontColor(t.Text);
                 bar->SetupPanels({S(100)}, {false}, true);
                 bar->ShowMarquee(true, "A very long status text that scrolls: <b>bold part</b> and <i>italic</i>");
                 // Moves the text by a fixed number of ticks, so the picture shows it part of the
                 // way along whatever the speed of the machine.
                 for (int i = 0; i < 15; ++i) bar->Marquee()->Tick();
                 at = QPoint(5, 5);
                 // The marquee inside the bar is the target, so hover and press go to the moving
                 // text and not to the bar around it.
                 return bar->Marquee();
               }});
  s.push_back({"svgbutton", {140, 44}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* b = Button(host, t, QRect(S(8), S(8), S(120), S(28)), "Save");
                 b->SetSVG(kPicture);
                 at = QPoint(5, 5);
                 return b;
               }});
  s.push_back({"svgbutton-rounded", {140, 44}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* b = Button(host, t, QRect(S(8), S(8), S(120), S(28)), "Rounded");
                 b->SetRounded(3);
                 b->SetSVG(kPicture);
                 at = QPoint(5, 5);
                 return b;
               }});
  s.push_back({"svgbutton-dropdown", {140, 44}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* b = Button(host, t, QRect(S(8), S(8), S(120), S(28)), "Options");
                 b->DropDownButton = true;
                 b->DropDownPosition = TDropDownPosition::dpRight;
                 b->DropDownSize = S(6);
                 at = QPoint(5, 5);
                 return b;
               }});
  s.push_back({"svgbutton-check", {140, 44}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* b = Button(host, t, QRect(S(8), S(8), S(120), S(28)), "Checked");
                 b->SetUseCheckGlyph(true);
                 b->DropDownPosition = TDropDownPosition::dpRight;
                 // The button is down before any state is applied, so the check glyph is shown in
                 // its checked form in the normal image as well.
                 b->SetDown(true);
                 at = QPoint(5, 5);
                 return b;
               }});
  s.push_back({"tabset", {360, 40}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* tabs = new TUlvekTabSet(host);
                 tabs->setGeometry(S(8), S(8), S(340), S(24));
                 tabs->BackGroundColor = t.Face;
                 tabs->ActiveTabColor = t.Panel;
                 tabs->InActiveTabColor = t.Face;
                 tabs->ActiveTabBorderColor = t.Accent;
                 tabs->InActiveTabBorderColor = t.Border;
                 tabs->ControlColor = t.Text;
                 tabs->FontColor = t.Text;
                 tabs->ShowCloseButton = true;
                 tabs->ShowCloseButtonOnlyActiveTab = true;
                 static QMenu menu;
                 tabs->DropDownMenu = &menu;
                 for (const char* c : {"Substances", "Mixtures", "Register 2026", "Workplaces", "Labels", "Reports"})
                   tabs->AddTab(c);
                 tabs->SelectTab(2);
                 TSpan l, r, d;
                 // Asks the control where its own parts lie instead of assuming a position, once
                 // the size, the tabs and the close button options are set. The point is one pixel
                 // inside the second of the three spans, so hover and press reach that control
                 // part and not a tab.
                 tabs->ControlPanelSpans(l, r, d);
                 at = QPoint(r.From + 1, S(10));
                 return tabs;
               }});
  s.push_back({"groupbox", {260, 100}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* a = new TUlvekGroupBox(host);
                 a->setGeometry(S(8), S(8), S(115), S(84));
                 a->SetColor(t.Face);
                 a->FontColor = t.Text;
                 a->BorderColor = t.Border;
                 a->Ctl3D = false;
                 a->SetCaption("Square");
                 auto* b = new TUlvekGroupBox(host);
                 b->setGeometry(S(135), S(8), S(115), S(84));
                 b->SetColor(t.Face);
                 b->FontColor = t.Text;
                 b->BorderColor = t.Accent;
                 b->BorderWidth = 1;
                 b->Rounded = 12;
                 b->SetCaption("Rounded");
                 at = QPoint(5, 5);
                 return a;
               }});
  s.push_back({"scrollbox", {200, 100}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* box = new TUlvekScrollBox(host);
                 box->setGeometry(S(8), S(16), S(180), S(76));
                 box->BorderColor = t.Border;
                 box->SetBorderWidth(1);
                 box->Rounded = 10;
                 box->SetCaption("Workplaces");
                 // The caption is a label with a palette of its own, so the box's colours do not
                 // reach it. palette() gives a value that cannot be changed in place; it is
                 // copied, altered and set again.
                 QPalette pal = box->CaptionLabel()->palette();
                 pal.setColor(QPalette::WindowText, ToQColor(t.Text));
                 pal.setColor(QPalette::Window, ToQColor(t.Face));
                 box->CaptionLabel()->setPalette(pal);
                 // The label fills its background with the face colour, so the caption stands on a
                 // plain patch and not on the border line. The viewport below is left unfilled,
                 // and there the host's colour shows through.
                 box->CaptionLabel()->setAutoFillBackground(true);
                 box->viewport()->setAutoFillBackground(false);
                 at = QPoint(5, 5);
                 return box;
               }});
  s.push_back({"colorbutton", {180, 40}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 // The panel covers the whole host, and the button lies on it, not on the host.
                 // Closing colours of the page therefore come from the panel.
                 auto* panel = new TLabelPanel(host);
                 panel->setGeometry(0, 0, S(180), S(40));
                 panel->SetColor(t.Face);
                 auto* b = new TUlvekColorButton(panel);
                 b->setGeometry(S(8), S(9), S(160), S(22));
                 b->SetCaption("Modified values");
                 b->SetSelectedColor(0x0000C0);
                 QPalette pal = b->palette();
                 pal.setColor(QPalette::WindowText, ToQColor(t.Text));
                 b->setPalette(pal);
                 // Answers at once that no colour was picked and leaves the argument alone. A
                 // dialog opened here would wait for a user, and the run would stand still.
                 b->PickColor = [](TColor&) { return false; };
                 at = QPoint(5, 5);
                 return b;
               }});
  s.push_back({"edits", {360, 150}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 // One row per edit type to be shown. The first has no text, so the picture shows
                 // the hint from EmptyText; the others have contents that suit their type.
                 const struct {
                   TEditControlType Type;
                   const char* Caption;
                   const char* Text;
                   bool Rounded;
                 } rows[] = {{TEditControlType::AEText, "Name", "", false},
                             {TEditControlType::AEExtendedFloatNegative, "pH", "2 - 4,5", false},
                             {TEditControlType::AEDate, "Revision date", "12.05.2024", true},
                             {TEditControlType::AESpin, "Copies", "3", false},
                             {TEditControlType::AEPassword, "Password", "secret", false},
                             {TEditControlType::AESearch, "Search", "acetone", true}};
                 TUlvekEdit* first = nullptr;
                 int i = 0;
                 for (const auto& r : rows) {
                   auto* e = new TUlvekEdit(host);
                   // The Czech settings are given before the type and the text, because the
                   // samples are written in that format: a comma in "2 - 4,5" and the date as
                   // 12.05.2024.
                   e->SetFormatSettings(CzechFormatSettings());
                   e->SetEditType(r.Type);
                   e->SetUseFontForImage(true);  // as the forms set their edits up
                   e->Rounded = r.Rounded;
                   e->EmptyText = QStringLiteral("type a name");
                   e->LabelCaption()->setText(r.Caption);
                   e->SetLabelColor(t.Text);
                   e->ImageColor = t.Accent;
                   QPalette pal = e->palette();
                   pal.setColor(QPalette::Base, ToQColor(t.Panel));
                   pal.setColor(QPalette::Text, ToQColor(t.Text));
                   e->setPalette(pal);
                   // Two columns, filled row by row. Edit 3, for example, gets x 8 + 1 * 176 = 184
                   // and y 20 + 1 * 44 = 64, and ends at 352 on a page 360 wide. The 44 per row
                   // leaves room for the label above each edit.
                   e->setGeometry(S(8 + (i % 2) * 176), S(20 + (i / 2) * 44), S(168), S(21));
                   e->setText(r.Text);
                   // Marks the second edit only, after its text has been set, so that one edit of
                   // the page shows the modified look.
                   if (i == 1) e->SetModified(true);
                   if (!first) first = e;
                   ++i;
                 }
                 at = QPoint(5, 5);
                 return first;
               }});
  s.push_back({"inputs", {360, 130}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* combo = new TUlvekComboList(host);
                 combo->SetStyle(TComboBoxStyle::csDropDownList);
                 combo->SetItems({"Liquid", "Solid", "Gas"});
                 combo->SetItemIndex(0);
                 combo->LabelCaption()->setText("State");
                 combo->SetLabelColor(t.Text);
                 combo->ImageColor = t.Accent;
                 combo->setGeometry(S(8), S(20), S(160), S(21));
                 auto* check = new TUlvekCheckBox(host);
                 check->SetCaption("Flammable");
                 check->SetChecked(true);
                 check->ImageColor = t.Accent;
                 QPalette pal = check->palette();
                 pal.setColor(QPalette::WindowText, ToQColor(t.Text));
                 check->setPalette(pal);
                 check->setGeometry(S(184), S(20), S(160), S(21));
                 auto* plain = new TUlvekCheckBox(host);
                 plain->SetCaption("Modified");
                 plain->SetModified(true);
                 plain->setGeometry(S(184), S(44), S(160), S(21));
                 auto* memo = new TUlvekMemo(host);
                 memo->setPlainText("Keep away from heat, hot surfaces, sparks, open flames.");
                 memo->BorderColor = t.Border;
                 memo->SetRounded(8);
                 memo->setGeometry(S(8), S(70), S(336), S(52));
                 auto* grip = new TUlvekSizer(host);
                 grip->Color = t.Text;
                 // Put into the lower right corner by the host's real size, which is scaled
                 // already, so only the 16 pixels of distance are written out.
                 grip->move(host->width() - 16, host->height() - 16);
                 at = QPoint(5, 5);
                 return combo;
               }});
  s.push_back({"menu", {240, 200}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* menu = new TUlvekMenuPopup(host);
                 menu->LeftImages = true;
                 menu->StatusBarVisible = true;
                 menu->SetStatusBarText("Output");
                 // Add returns the new item, so its properties can be set in the same statement.
                 // The "-" further down makes a separator line, and items added to an item form
                 // its sub-menu.
                 menu->Items()->Add("Print")->ShortCut = "Ctrl+P";
                 menu->Items()->Add("Export to PDF")->Checked = true;
                 menu->Items()->Add("-");
                 TMenuItem* more = menu->Items()->Add("More formats");
                 more->Add("XLSX");
                 more->Add("HTML");
                 menu->Items()->Add("Disabled")->Enabled = false;
                 (void)t;
                 // The popup has to be open before it can be grabbed, and it may be closed only
                 // once the pixmap has been taken. The pixmap is a copy, so the picture survives
                 // CloseWindows.
                 menu->Popup(0, 0);
                 // the menu window drawn into the host, so that it shows in the picture
                 auto* shot = new QLabel(host);
                 shot->setPixmap(menu->PopupWindow()->grab());
                 shot->move(S(8), S(8));
                 shot->adjustSize();
                 menu->CloseWindows();
                 at = QPoint(5, 5);
                 // The label is the target here, not the menu. The states cannot highlight a menu
                 // row; a disabled label, however, draws its pixmap greyed.
                 return shot;
               }});
  // The menu's status bar with HTML and with a wrapped long text, and a
  // sub-menu chain, in the theme's colours.
  s.push_back({"menu-states", {700, 230}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 const TUlvekColors colors = GalleryTheme(t);
                 // Builds the same menu for each of the three pictures, so that they differ only
                 // in the status text and the opened branch. The theme is applied before anything
                 // else is set. Positions matter for the chain below: "More formats" is item 1 of
                 // the menu, and "Data" is item 2 of its sub-menu.
                 auto make = [&](int minWidth) {
                   auto* menu = new TUlvekMenuPopup(host);
                   ApplyThemeToControls(colors, {menu}, {0});
                   menu->StatusBarVisible = true;
                   menu->MinWidth = minWidth;
                   menu->LeftImages = true;
                   menu->Items()->Add("Print")->ShortCut = "Ctrl+P";
                   TMenuItem* more = menu->Items()->Add("More formats");
                   more->Add("XLSX");
                   more->Add("HTML");
                   TMenuItem* data = more->Add("Data");
                   data->Add("XML");
                   data->Add("JSON")->Checked = true;
                   menu->Items()->Add("-");
                   menu->Items()->Add("Close");
                   return menu;
                 };
                 // Takes a plain QWidget and casts it back, so it must be called with a QLabel, as
                 // all three calls do. The x values 8, 168 and 328 are 160 apart, which leaves a
                 // gap of 20 beside a menu of the minimum width 140.
                 auto show = [&](QWidget* picture, const QPixmap& pixmap, int x) {
                   auto* label = qobject_cast<QLabel*>(picture);
                   label->setPixmap(pixmap);
                   label->move(S(x), S(8));
                   label->adjustSize();
                 };
                 // HTML status text
                 TUlvekMenuPopup* html = make(140);
                 html->SetStatusBarHTMLText("<b>Acetone</b><br>CAS 67-64-1, <i>flammable</i>");
                 html->Popup(0, 0);
                 auto* first = new QLabel(host);
                 show(first, html->PopupWindow()->grab(), 8);
                 html->CloseWindows();
                 // a plain text too wide for the bar wraps, the bar grows
                 TUlvekMenuPopup* wrapped = make(140);
                 wrapped->SetStatusBarText("Choose the output of the safety data sheet");
                 wrapped->Popup(0, 0);
                 show(new QLabel(host), wrapped->PopupWindow()->grab(), 168);
                 wrapped->CloseWindows();
                 // the chain: "More formats", then "Data" opened
                 TUlvekMenuPopup* chain = make(-1);
                 chain->SetStatusBarText("Output");
                 chain->Popup(0, 0);
                 TPopupForm* top = chain->PopupWindow();
                 // The row is selected and then clicked, which opens its sub-menu; only then does
                 // Child() give the next window. The same two calls repeat one level down with
                 // index 2.
                 top->SetItemIndex(1);
                 top->ClickRow(1);
                 TPopupForm* formats = top->Child();
                 formats->SetItemIndex(2);
                 formats->ClickRow(2);
                 QRect all;
                 // Collects the rectangle around the open windows by following Child() until it is
                 // null. The first round starts from an empty QRect, which a union ignores, so the
                 // result does not get stretched to the origin.
                 for (TPopupForm* w = top; w; w = w->Child()) all |= w->geometry();
                 const qreal dpr = top->devicePixelRatioF();
                 // The pixmap is made in device pixels and then told its ratio, so the painter
                 // below can work in logical units. At a ratio of 1.5 an area of 200 by 100
                 // becomes 300 by 150 pixels. The transparent fill matters where no window covers
                 // the area, as a new pixmap has undefined contents.
                 QPixmap picture(all.size() * dpr);
                 picture.setDevicePixelRatio(dpr);
                 picture.fill(Qt::transparent);
                 {
                   // The inner block ends the painter before the pixmap is handed on; a pixmap
                   // should not be used elsewhere while it is still being painted on.
                   QPainter p(&picture);
                   // Window positions are on the screen, so the corner of the common area is taken
                   // off: with that corner at (10, 4), a window at (150, 30) is drawn at (140,
                   // 26). A child is drawn after its parent and so lies on top where they overlap.
                   for (TPopupForm* w = top; w; w = w->Child())
                     p.drawPixmap(w->geometry().topLeft() - all.topLeft(), w->grab());
                 }
                 show(new QLabel(host), picture, 328);
                 chain->CloseWindows();
                 at = QPoint(5, 5);
                 return first;
               }});
  s.push_back({"htmllabel", {260, 70}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* l = new THtmlLabel(host);
                 l->setGeometry(S(8), S(8), S(244), S(54));
                 l->SetFontColor(t.Text);
                 l->SetLinkColor(t.Accent);
                 // The three characters between the font tags are private-use code points. They
                 // have a shape only in the named icon font, so the tags must enclose them and
                 // nothing else.
                 l->SetText("<fs:8>small</fs> <b>bold</b> <i>italic</i> <FC:#C00000>red</FC><br><FN:IcoMoon>" +
                            QString(QChar(0xE915)) + QChar(0xE903) + QChar(0xE907) +
                            "</FN> glyphs and a <a:https://example.org>link</a>");
                 at = QPoint(5, 5);
                 return l;
               }});
  // --- message table and the edit popup menu ---
  s.push_back({"messagetable", {420, 220}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 THtmlViewer* viewer = CreateHtmlViewer(host, host, true, QMargins(S(8), S(8), S(8), S(8)));
                 // The default colours come first and the text second, so the document is built
                 // with the theme's colours and not with those the viewer starts with.
                 viewer->DefBackground = t.Face;
                 viewer->DefFontColor = t.Text;
                 // The JSON covers the cases worth seeing: a label with markup, a header row, a
                 // reason that contains the character given as "br", and a note below the table.
                 viewer->LoadFromString(BuildHtmlMessageTable(
                     R"({"br":"|","label":"<b>Two items</b> were not saved:",
                         "head":["Item","Reason"],
                         "rows":[{"i":"Acetone","r":"Amount missing"},{"i":"Ethanol","r":"Concentration|out of range"}],
                         "pozn":"Correct the items and save again."})"));
                 at = QPoint(5, 5);
                 return viewer;
               }});
  s.push_back({"editmenu", {240, 320}, [](QWidget* host, const TTheme& t, QPoint& at) {
                 auto* edit = new TUlvekEdit(host);
                 edit->setGeometry(S(8), S(8), S(200), S(24));
                 edit->SetEditType(TEditControlType::AETranslator);
                 edit->setText("Acetone");
                 auto* menu = new TEditPopupMenu(host);
                 menu->MenuItem(emTranslate)->OnClick = [](TMenuItem*) {};
                 menu->SetTranslateCaptions("Translate (EN)", "Add And Translate (EN)");
                 // Popups are placed in screen coordinates, hence mapToGlobal on the edit's lower
                 // left corner. The edit is fully set up before the call, since the menu is opened
                 // for this edit. The window is then grabbed into a label, as in the menu sample.
                 menu->PopupFor(edit, edit->mapToGlobal(QPoint(0, edit->height())));
                 auto* shot = new QLabel(host);
                 shot->setPixmap(menu->PopupWindow()->grab());
                 shot->move(S(8), S(36));
                 shot->adjustSize();
                 menu->CloseWindows();
                 (void)t;
                 at = QPoint(5, 5);
                 return shot;
               }});
  // Added last, so the themed pages are rendered after the plain ones; the order has no other
  // effect.
  AddThemedSamples(s);
  return s;
}

// ----- application form: its caption buttons, translated -----------------------

struct TGalleryRow {
  // The texts are stored under the keys n, t and h of the row's JSON. A missing text is written as
  // an empty string and never as null, because the JSON library builds a std::string from the
  // pointer.
  const char *N, *T, *H;
};

// The application form in Czech and English, from a small translator table.
int RenderAppForms(const QString& folder, int dpi) {
  static const std::pair<const char*, std::vector<TGalleryRow>> kLanguages[] = {
      {"cz",
       {{"mtr_help", "", "Otevře nápovědu"},
        {"edt_lang", "", "Jazyk dat"},
        {"btn_readonly", "", "Jen pro čtení"},
        {"btn_save", "Uložit", "Uloží záznam"},
        {"edt_name", "Název", "Název položky"},
        {"ribbon_hints", R"(["Domů","Nastavení","Soubory","Nápověda"])", ""}}},
      {"en",
       {{"mtr_help", "", "Opens the help"},
        {"edt_lang", "", "Language of the data"},
        {"btn_readonly", "", "Read only"},
        {"btn_save", "Save", "Saves the record"},
        {"edt_name", "Name", "Name of the item"},
        {"ribbon_hints", R"(["Home","Settings","Files","Help"])", ""}}},
  };
  // Declared before the data object, which keeps a pointer to it. C++ destroys locals in reverse
  // order, so the data object goes first and its pointer stays valid to the end.
  tState state;
  state.SetCustomerId("GALLERY");
  TAllData all(nullptr, &state);
  // Set before the translator is created and EnsureTable is called, since there is no prepared
  // database to open here.
  all.CreateTables = true;
  all.CreateObject(ldTranslator);
  TBasicData* translator = all.GetObject(ldTranslator);
  // Without a translator there is nothing to show, and the function reports no files. This return
  // comes before the toolkit context is set, so there is nothing to take back.
  if (!translator) return 0;
  translator->EnsureTable();
  // From here on the toolkit refers to the local data object. It has to be detached again before
  // this function returns, as done at the end, or later dialogs would use an object that no longer
  // exists.
  SetToolkitContext(&all, nullptr);
  int files = 0;
  for (const auto& [lang, rows] : kLanguages) {
    // The table holds one language at a time. Emptying it lets the IDs start again from 1 for the
    // second language without clashing with the rows of the first.
    translator->DeleteAll();
    int64_t id = 1;
    // Only the table name is joined into the statement; the values are bound to the question
    // marks, so quotes and accented letters in the texts need no escaping.
    for (const TGalleryRow& r : rows)
      state.Database()->Execute(
          "insert into " + translator->TableName + "(ID,Lang,Data) values(?,?,?)",
          {id++, std::string(lang), nlohmann::ordered_json{{"n", r.N}, {"typ", 2}, {"t", r.T}, {"h", r.H}}.dump()});
    for (const TTheme& t : kThemes) {
      // The form is made anew for each language and theme, so it is filled while the table holds
      // the right language and no text of the previous round remains.
      TUlvekAppForm form;
      form.setWindowTitle("Ulvek");
      form.SetColor(t.Face);
      // the caption bar and its buttons in the program's own colours
      form.SetCaptionColor(CaptionColorOf(t));
      form.CreateCaptionButton(4);
      form.CreateCaptionButton(6);
      form.resize(S(560), S(200));
      auto* edit = new TUlvekEdit(&form);
      // The object names equal the first column of the table, which is what ties a control to its
      // row. The save button is made with an empty caption, so a caption seen in the picture must
      // have come from the table.
      edit->setObjectName("edt_name");
      edit->SetLabelColor(t.Text);
      edit->setGeometry(S(16), S(70), S(240), S(24));
      auto* save = Button(&form, t, QRect(S(16), S(120), S(100), S(30)), QString());
      save->setObjectName("btn_save");
      // Called when the edit and the button exist and have their names, and before the form is
      // shown, so that the first painting already has the final texts.
      form.Loaded();
      form.show();
      QApplication::processEvents();
      // The three texts replace their places in one pass and the number fills the one left over,
      // giving for example gallery/appform-cz-dark-144.png.
      const QString file = QString("%1/appform-%2-%3-%4.png").arg(folder, lang, t.Name).arg(dpi);
      if (form.grab().save(file)) ++files;
    }
  }
  SetToolkitContext(nullptr, nullptr);
  // The control registry is global and outlives the forms made here. It is emptied so that the
  // dialogs rendered next start without entries from this function.
  AllControls().Clear();
  return files;
}

// ----- message and question dialogs ---------------------------------------------------
// One image per dialog kind, laid out as shown (the theme styles them).
int RenderDialogs(const QString& folder, int dpi) {
  // Describes one dialog. An empty Icon means the icon that belongs to Kind, a Text that starts
  // with <html> is shown in a viewer instead of as plain text, and an empty Verify gives an empty
  // check box caption.
  struct TDialogPage {
    const char* Name;
    uint8_t Kind;
    const char* Icon;
    QString Header;
    QString Text;
    QStringList Captions;
    QString Verify;
  };
  const TDialogPage pages[] = {
      {"information", dkInformation, "", "Hotovo", "Seznam látek byl uložen.", {"Ok"}, ""},
      {"warning", 1, "warning", "Pozor", "Některé látky nemají bezpečnostní list.", {"Ok", "Zrušit"}, ""},
      {"error", dkError, "", "Chyba programu", "Centrální server není dostupný.", {"Ok"}, "Odeslat hlášení o chybě"},
      {"question", dkQuestion, "", "Mazání", "Smazat vybrané položky?", {"Ano", "Ne", "Zrušit"}, "Nezobrazovat"},
      {"long-header",
       dkQuestion,
       "",
       "Smazání položek\nz registru\nnebezpečných látek",
       "Vybrané položky budou smazány ze všech pracovišť.",
       {"Ano", "Ne"},
       ""},
      {"html",
       dkInformation,
       "",
       "Kontrola dat",
       "<html>\n<!-- formwidth 360 -->\n<h3>Nalezené chyby</h3><table border=1 cellpadding=3>"
       "<tr><th>Položka</th><th>Chyba</th></tr><tr><td>Aceton</td><td>chybí UFI</td></tr></table>"
       "<p><a href='https://example.org'>Nápověda</a></p><source>{\"label\":\"Chyby\"}</source></html>",
       {"Ok"},
       ""},
  };
  int files = 0;
  for (const TDialogPage& page : pages) {
    TUlvekQuery d(nullptr);
    d.IconName = *page.Icon ? QString::fromLatin1(page.Icon) : DialogKindIcon(page.Kind);
    d.HeaderText = page.Header;
    d.ButtonCaptions = page.Captions;
    d.VerifyCaption = page.Verify;
    // The start of the text alone decides. The HTML page therefore has to begin with exactly this
    // tag, without a space or line break in front.
    if (page.Text.startsWith("<html>")) {
      auto* viewer = new THtmlViewer(&d);
      // The width is at least 300: if FormSizeFromText gives 360, the viewer is 360 wide, and if
      // it gives less, 300 holds. The height is fixed.
      viewer->resize(std::max(300, FormSizeFromText(page.Text).width()), 150);
      d.DialogMode = TUlvekQuery::kModeControl;
      d.BodyControl = viewer;
      d.HTMLText = page.Text;
    } else {
      d.MessageText = page.Text;
    }
    // Called when the texts, the captions and the body are all in place, because the layout is
    // made from them. It comes before show(), so the picture has the final size.
    d.Prepare();
    d.SetMinMaxButtons(false);
    // show() returns at once, while a modal exec() would wait for someone to press a button.
    // processEvents then lets the dialog paint before it is grabbed.
    d.show();
    QApplication::processEvents();
    if (d.grab().save(QString("%1/dialog-%2-%3.png").arg(folder, page.Name).arg(dpi))) ++files;
    d.close();
  }
  // An input form hosted in the dialog, as the values dialog shows it.
  auto renderHosted = [&](TMedit& edit, uint8_t kind, const char* name, const QString& header = {}) {
    TUlvekQuery d(nullptr);
    d.IconName = DialogKindIcon(kind);
    d.HeaderText = header.isEmpty() ? edit.Title : header;
    d.ButtonCaptions = QStringList{"Ok", "Zrušit"};
    d.DialogMode = TUlvekQuery::kModeControl;
    d.BodyControl = edit.cPanel;
    d.Prepare();
    d.SetMinMaxButtons(false);
    d.show();
    QApplication::processEvents();
    if (d.grab().save(QString("%1/dialog-%2-%3.png").arg(folder, name).arg(dpi))) ++files;
    d.close();
  };
  // The input dialog (one edit with a check box and a list).
  {
    TMedit edit(nullptr, {"Aceton"}, {" "}, "Název položky", "Použít pro všechny", "Druh", R"(["látka","směs"])", false,
                1, 0, dkEditDialog);
    renderHosted(edit, dkEditDialog, "input");
  }
  // The list: a value dialog around a combo list.
  {
    TMedit edit(nullptr, {}, {}, "Vyberte jazyk", "", "Jazyk", R"(["CZ","EN","SK","DE"])", false, 1, 0, dkQuestion);
    // This form is created without start values, so the choice is set by hand to have an entry
    // showing in the list.
    edit.edt_0->setText("CZ");
    renderHosted(edit, dkQuestion, "list");
  }
  // The input form under a header of three lines.
  {
    TMedit edit(nullptr, {"Aceton"}, {" "}, "Název položky", "", "", "", false, 1, 0, dkEditDialog);
    renderHosted(edit, dkEditDialog, "input-long-header", "Nová položka\nregistru\nnebezpečných látek");
  }
  return files;
}

// Renders everything for the PPI this process runs at: the samples, the base window, the
// application forms and the dialogs. Only images that were really written are counted. The result
// is an exit code: 0 when at least one was saved, 1 when none was.
int RenderAll(const QString& folder) {
  // Creates missing parent folders too, and an existing folder is no obstacle, so the second child
  // process can write into the folder of the first.
  QDir().mkpath(folder);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The true PPI, used in file names only. With a logical 96 and a ratio of 1.5 it is 144; the
  // added 0.5 turns the cut of the cast into rounding. Without a screen the ratio counts as 1.
  const int dpi = static_cast<int>(GetMonitorDpi(screen) * (screen ? screen->devicePixelRatio() : 1.0) + 0.5);
  // Here the pixel ratio is left out, unlike in the line above, because Qt applies it itself when
  // drawing.
  g_scale = GetMonitorDpi(screen) / 96.0;
  int files = 0;
  // A copy by value, taken before a theme touches the application palette, so that the original
  // can be put back after the dark pass.
  const QPalette plain = QApplication::palette();
  for (const TTheme& t : kThemes) {
    // the dark pass runs as the program does with a dark theme: the
    // application palette (text and field colours) follows the theme
    const bool dark = QLatin1String(t.Name) == QLatin1String("dark");
    // Installed before Samples() builds anything, so the controls are created under the dark
    // palette and take their default text and field colours from it.
    if (dark) InstallThemePalette(GalleryTheme(t));
    for (const TSample& sample : Samples()) {
      for (const auto& [state, stateName] : kStates) {
        // Each state gets a new host with new widgets, because a press without release or a
        // disabled control would otherwise show in the next image. The unique_ptr deletes the host
        // and its children at the end of each round.
        auto host = MakeHost(t, QSize(S(sample.Size.width()), S(sample.Size.height())));
        QPoint at;
        QWidget* target = sample.Build(host.get(), t, at);
        // Shown and processed before the state is applied, so that sizes, positions and focus
        // refer to a window that exists. The second processEvents handles the repaints the state
        // has asked for.
        host->show();
        QApplication::processEvents();
        ApplyState(target, state, at);
        QApplication::processEvents();
        // Gives for example gallery/slider-light-144-hover.png. The PPI is part of the name
        // because both child processes write into the same folder.
        const QString file = QString("%1/%2-%3-%4-%5.png").arg(folder, sample.Name, t.Name).arg(dpi).arg(stateName);
        if (host->grab().save(file)) ++files;
      }
    }
    // The base window as a whole, with a status bar and a button bar.
    for (const auto& [state, stateName] : kStates) {
      TUlvekBaseForm form;
      form.setWindowTitle("Ulvek - register of hazardous substances");
      form.SetColor(t.Face);
      // the caption bar and its buttons in the program's own colours
      form.SetCaptionColor(CaptionColorOf(t));
      form.CreateCaptionButton(4);
      form.AlignCaptionButtons();
      form.resize(S(520), S(300));
      auto* bar = new TUlvekStatusBar(&form);
      bar->SetColor(t.Panel);
      bar->SetColorPanel(t.Panel);
      bar->SetFontColor(t.Text);
      bar->SetupPanels({S(120), S(120), S(200)}, {true, false, false}, true);
      // As in the status bar sample, the items are coloured after SetupPanels has made them.
      for (int i = 0; i < bar->ListCount(); ++i) bar->ListItem(i)->SetFontColor(t.Text);
      auto* buttons = new TUlvekPanel(&form);
      buttons->setObjectName("UlvekPanel");
      // Only the height is chosen here. The width is left as it is, since the alignment to the
      // bottom edge stretches the bar across the form.
      buttons->resize(buttons->width(), S(44));
      buttons->SetColor(t.Face);
      buttons->SetColorMargin(t.Face);
      buttons->SetColorPanel(t.Face);
      SetAlign(buttons, TAlign::alBottom);
      auto* ok = Button(buttons, t, QRect(S(8), S(8), S(100), S(28)), "OK");
      ok->SetRounded(3);
      // Comes after the status bar and the named button bar have been added, because it can find
      // only what is already on the form. The status text is set after it for the same reason.
      form.FindFormControls();
      form.show();
      QApplication::processEvents();
      form.SetStatusText("Connected to the central server", 0);
      TUlvekQuickButton* max = form.GetCaptionButton(1);
      // Focus goes to the OK button, the other states to the caption button. The cast is needed
      // because the two pointers have different types, and the conditional expression must have
      // one type for both.
      ApplyState(state == TState::Focused ? static_cast<QWidget*>(ok) : max, state, QPoint(5, 5));
      QApplication::processEvents();
      const QString file = QString("%1/baseform-%2-%3-%4.png").arg(folder, t.Name).arg(dpi).arg(stateName);
      if (form.grab().save(file)) ++files;
    }
    if (dark) {
      // Undoes the dark palette and then maps the system colours from the restored one. Dark is
      // the last theme, so without this the application forms and dialogs rendered below would
      // inherit its colours.
      QApplication::setPalette(plain);
      MapSysColorsFromPalette(plain);
    }
  }
  files += RenderAppForms(folder, dpi);
  files += RenderDialogs(folder, dpi);
  QTextStream(stdout) << files << " images at " << dpi << " PPI in " << folder << "\n";
  return files > 0 ? 0 : 1;
}

}  // namespace

// The program plays two parts. Started by a user it draws nothing itself and starts one copy of
// itself per PPI; the copy finds ULVEK_GALLERY_CHILD in its environment and does the rendering.
int main(int argc, char** argv) {
  // The offscreen platform needs no display. A value set by the user is kept, so the gallery can
  // also be run on a real platform; the child processes inherit the choice.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool child = !qEnvironmentVariableIsEmpty("ULVEK_GALLERY_CHILD");
  if (child) {
    QApplication app(argc, argv);
    // Done before any control is made, so that the system colours the controls use match the
    // palette of this application.
    MapSysColorsFromPalette(app.palette());
    return RenderAll(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery"));
  }
  // The parent only starts processes and needs its own path for that, so an application object
  // without a user interface is enough.
  QCoreApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
  int rc = 0;
  for (int dpi : {96, 144}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ULVEK_GALLERY_CHILD", "1");
    // Qt reads the scale factor when the application object starts, so it cannot be changed within
    // one run; this is why each PPI has a process of its own. The values are 96 / 96 = 1 and 144 /
    // 96 = 1.5.
    env.insert("QT_SCALE_FACTOR", QString::number(dpi / 96.0));
    p.setProcessEnvironment(env);
    // The children's output goes straight to the parent's console, so their summary lines and Qt's
    // warnings can be seen.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {folder});
    // The children run one after the other, each with up to two minutes. A child that does not
    // start, takes too long or returns an error sets the result to 1, but the loop goes on, so the
    // other PPI is still rendered.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) rc = 1;
  }
  return rc;
}
