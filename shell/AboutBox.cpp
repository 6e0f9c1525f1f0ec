/*
 * Builds the about dialog in code, fills it from the translator and the program state, and scrolls
 * the credits once it is shown. The constructor creates the controls before FormCreate writes
 * their captions, since FormCreate uses them without a null test. The first showEvent starts the
 * scrolling through FormActivate. SetFormStyle can run earlier than all of this and leaves early
 * while the controls are missing.
 */
#include "shell/AboutBox.h"

#include <QFile>
#include <QShowEvent>
#include <charconv>

#include "controls/CloseBar.h"
#include "controls/AlignLayout.h"
#include "controls/AppImages.h"
#include "controls/ButtonedEdit.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekHTMLCredit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/settings/State.h"
#include "data/settings/SystemInfo.h"
#include "data/text/TextUtils.h"
#include "platform/Rounding.h"
#include "shell/HomePages.h"
#include "shell/MetroClass.h"

namespace ulvek {
namespace {

// The pictures of the link panels, from the toolkit's icons.
const TSvgImageList& LinkImages() {
  // Built on first use and kept until the program ends, because the link panels hold a pointer to
  // it.
  static TSvgImageList list = [] {
    // Must come before the files are opened, or their resource paths would not exist yet.
    ToolList();  // registers the icon resources
    TSvgImageList l;
    const std::pair<const char*, const char*> files[] = {
        {"help", "help.svg"}, {"web", "globe.svg"}, {"info", "dlg-info.svg"}, {"logo", "app.svg"}};
    for (const auto& [name, file] : files) {
      QFile f(QStringLiteral(":/icons/") + QLatin1String(file));
      // A picture that cannot be opened is left out and the rest still load.
      if (f.open(QIODevice::ReadOnly)) l.Add(QLatin1String(name), f.readAll());
    }
    return l;
  }();
  return list;
}

// The major, minor and release numbers of a version text joined by dots
// ("2.0.63.1" -> "2.0.63").
QString ReleaseVersion(const QString& version) {
  // A text of three parts or fewer keeps its parts: "2.0" stays "2.0".
  QStringList parts = version.trimmed().split('.');
  while (parts.size() > 3) parts.removeLast();
  return parts.join('.');
}

// The credits: the product and the free software it is built with.
QString CreditsText(const QString& intro) {
  QString text;
  if (!intro.isEmpty()) text += intro + QStringLiteral("<BR><BR>");
  text += QStringLiteral(
      "<FS:11><B>ULVEK</B></FS><BR>"
      "Register nebezpečných chemických látek a směsí<BR><BR>"
      "<B>Qt</B><BR>The Qt Company Ltd. and contributors<BR><BR>"
      "<B>SQLite</B><BR>D. Richard Hipp and contributors<BR><BR>"
      "<B>JSON for Modern C++</B><BR>Niels Lohmann<BR><BR>"
      "<B>libcurl</B><BR>Daniel Stenberg and contributors<BR><BR>"
      "<B>cpp-httplib</B><BR>Yuji Hirose<BR><BR>"
      "<B>OpenSSL</B><BR>The OpenSSL Project<BR>");
  return text;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* owner, const QString& latestVersion)
    : TUlvekAppForm(owner), LatestVersion(latestVersion.trimmed()) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowFlag(Qt::Window, true);
  resize(425, 484);
  setMinimumSize(250, 275);

  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, 70);
  auto* logo = MakeAligned<TDialogIcon>(PanelTop, "Image1", TAlign::alLeft, 48);
  logo->SVG = LinkImages().SvgText(LinkImages().IndexOfName(QStringLiteral("logo")));
  SetAlignMargins(logo, QMargins(16, 10, 8, 10));
  Image1 = logo;
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  // The icon takes 16 + 48 + 8 = 72 from the left edge, so an indent of 80 starts the caption
  // clear of it.
  PanelTop->SetIndent(80);

  const TCloseBar closeBar = AddCloseBar(this);
  PanelBottom = closeBar.Panel;
  btn_close = closeBar.Close;

  // Three panels of 58 with a top margin of 4 need 3 * 62 = 186; the other 16 are room for the box
  // itself, 202 in total.
  gb = MakeAligned<TUlvekGroupBox>(this, "gb", TAlign::alBottom, 3 * 62 + 16);
  SetAlignMargins(gb, QMargins(8, 4, 8, 4));
  // The captions here are fallbacks, shown when the translator has no title for the panel. The
  // last element is the member that receives the created panel.
  const std::tuple<const char*, const char*, const char*, TUlvekHTMLPanel**> links[] = {
      {"abouth", "Napoveda", "help", &abouth},
      {"aboutw", "Webova stranka", "web", &aboutw},
      {"aboutv", "Posledni verze", "info", &aboutv}};
  for (const auto& [name, caption, image, slot] : links) {
    auto* panel = MakeAligned<TUlvekHTMLPanel>(gb, name, TAlign::alTop, 58);
    panel->SetTyp(TLabelPanelTyp::lptHTML);
    panel->SetSVGImages(&LinkImages());
    panel->SetImageName(QLatin1String(image));
    panel->SetCaption(QString::fromUtf8(caption));
    panel->setCursor(Qt::PointingHandCursor);
    SetAlignMargins(panel, QMargins(6, 4, 6, 0));
    *slot = panel;
  }
  // Set after the loop, which fills these members. The web page and the version panel share one
  // handler and are told apart by the panel passed.
  abouth->OnClick = [this] { abouthClick(); };
  aboutw->OnClick = [this] { aboutwClick(aboutw); };
  aboutv->OnClick = [this] { aboutwClick(aboutv); };

  HTMLCredit = MakeAligned<TUlvekHTMLCredit>(this, "HTMLCredit", TAlign::alClient);
  SetAlignMargins(HTMLCredit, QMargins(12, 8, 12, 4));

  FormCreate();
  Loaded();
}

TAboutBox::~TAboutBox() = default;

QString TAboutBox::genLabelForButton(const QString& title, const QString& hint) const {
  const TColor text = ActiveTheme().Font;
  // The arguments fill the % signs from left to right: title size, title, colour, hint size, hint.
  // Changing the markup means keeping that order.
  return QString::fromStdString(FormatText("<LS:4><FS: %>%</FS><BR><FC:%><FS: %><B>%</B></FS></FC></LS>",
                                           {11, title, static_cast<int64_t>(text), 8, hint}));
}

int64_t TAboutBox::VersionToInt(const QString& version) {
  if (version.isEmpty()) return -1;
  const std::string digits = QString(version).replace('.', '0').toStdString();
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be digits: "2.0b" becomes "200b", stops at the "b" and gives -1, as does a
  // number too large for 64 bits.
  if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
  return value;
}

void TAboutBox::FormCreate() {
  SetMinMaxButtons(false);
  tState* state = GetState();
  // Without a state the version is empty and the caption is the product name alone.
  const QString version = state ? QString::fromStdString(state->VersionText) : QString();
  PanelTop->SetCaption(QStringLiteral("ULVEK ") + version);

  const auto text = [](const char* key, const char* field) { return TranslatorValue(key, field); };
  setWindowTitle(QStringLiteral(" ") + text("about", "t"));
  for (TUlvekHTMLPanel* panel : {abouth, aboutw, aboutv}) {
    // The object name is also the translator key, so renaming a panel loses its texts.
    const QByteArray key = panel->objectName().toLatin1();
    QString title = text(key.constData(), "t");
    if (title.isEmpty()) title = panel->Caption();
    panel->SetCaption(genLabelForButton(title, text(key.constData(), "h")));
  }

  // a newer version counts part by part from the left, never by the joined number
  const QString running = ReleaseVersion(version);
  // Joined as in VersionToInt, 2.0.63 would be 200063 and 2.1.0 only 20100, which puts the older
  // one on top. With no announced version the flag stays false.
  FIsLatest = !LatestVersion.isEmpty() && CompareVersions(running, LatestVersion) >= 0;
  QString title = text("aboutv", "t");
  if (title.isEmpty()) title = aboutv->Caption();
  // The newest version shows the hint "h"; otherwise the announced version is put into the text
  // "t2".
  const QString second = FIsLatest
                             ? text("aboutv", "h")
                             : QString::fromStdString(FormatText(text("aboutv", "t2").toStdString(), {LatestVersion}));
  aboutv->SetCaption(genLabelForButton(title, second));

  HTMLCredit->SetHTMLText(CreditsText(text("aboutm", "t")));
}

void TAboutBox::FormActivate() {
  HTMLCredit->SetColor(Color());
  HTMLCredit->Speed = 70;
  HTMLCredit->StartOffset = 120;
  HTMLCredit->StartScroll();
}

void TAboutBox::showEvent(QShowEvent* e) {
  TUlvekAppForm::showEvent(e);
  // Qt sends a show event again when a hidden or minimised window comes back; the flag keeps the
  // credits from starting over.
  if (activated_) return;
  activated_ = true;
  FormActivate();
}

void TAboutBox::abouthClick() { HelpButtonClick(); }

void TAboutBox::aboutwClick(TUlvekHTMLPanel* sender) { OpenInfoLink(sender == aboutv ? "webdl" : "web"); }

void TAboutBox::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  const TUlvekColors theme = ActiveTheme();
  if (!btn_close) return;  // the base constructor styles before the controls exist
  // The second list runs parallel to the first, one entry for each of the six controls; extend
  // both together.
  ApplyThemeToControls(theme, {btn_close, PanelTop, PanelBottom, abouth, aboutw, aboutv}, {0, 0, 0, 0, 0, 0});
  QFont credit = HTMLCredit->font();
  if (TOS* os = GetOS()) credit.setFamily(os->FontName);
  HTMLCredit->setFont(credit);
  if (THtmlLabel* html = HTMLCredit->HTML()) html->SetFontColor(theme.Font);
  QFont title = PanelTop->font();
  title.setPointSize(18);
  title.setBold(true);
  PanelTop->setFont(title);
  // -1 means keep the top margin of 10 set by the constructor, which is the case at 96 dpi.
  int margin = -1;
  switch (PixelsPerInch()) {
    case 96: break;
    case 120: margin = 10; break;
    case 144: margin = 12; break;
    case 168: margin = 14; break;
    // At other resolutions the 10 is scaled: a factor of 2 gives 20.
    default: margin = RoundToInt(10 * GetScaleFactor(this)); break;
  }
  if (margin >= 0) {
    // Read back first, so that the other three margins stay as they are.
    QMargins m = TAlignLayout::Of(PanelTop)->Margins(Image1);
    m.setTop(margin);
    SetAlignMargins(Image1, m);
  }
}

}  // namespace ulvek
