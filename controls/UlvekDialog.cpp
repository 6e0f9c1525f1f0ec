/*
 * Builds and runs the program's modal message, question and value dialogs, and a wait window that
 * can be cancelled. A caller fills the fields of a TUlvekQuery; Execute then calls Prepare, which
 * creates the buttons, measures the texts and sizes the window, shows it modally and returns the
 * raw answer. That answer is 100 plus the position of the pressed button, and MapDialogResult
 * turns it into the caller's code through a code list kept parallel to the captions. Prepare works
 * once, so the fields must be set before it. An embedded control is borrowed and goes back to its
 * former parent afterwards.
 */
#include "controls/UlvekDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/AppImages.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/ExporterSeam.h"
#include "controls/HtmlViewer.h"
#include "controls/Medit.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMarquee.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/settings/SystemInfo.h"
#include "data/store/AllData.h"
#include "data/text/JsonDepth.h"
#include "platform/Rounding.h"
#include "server/DataModule.h"
#include "server/RecordDocuments.h"
#include "server/ReportEngine.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The QPointer turns null by itself when the main form is destroyed, so readers get null instead
// of a dangling pointer. The function-local static is created on first use.
QPointer<QWidget>& MainFormPointer() {
  static QPointer<QWidget> form;
  return form;
}

// The two lists are parallel: the variant at a position belongs to the control at the same
// position.
void Theme(const std::vector<QObject*>& controls, const std::vector<int>& variants) {
  ApplyThemeToControls(ActiveTheme(), controls, variants);
}

// The caption of a code in the question dialog and its fallback text.
struct TCodeCaption {
  // Looked up in the caller's results, and copied to the code list when a button is made for it.
  int Code;
  const char* Key;       // translator row; empty: the fixed caption
  const char* Fallback;  // shown when the row is missing
};
// The order of the buttons, whatever the order of the caller's codes.
constexpr TCodeCaption kQueryCaptions[] = {
    {mrDialogOk, "", "Ok"},
    {mrDialogYes, "yes", "Ano"},
    {10, "yestoall", "Ano všem"},  // Yes to all
    {mrDialogNo, "no", "Ne"},
    {mrDialogOverwrite, "overwrite", "Přepsat"},
    {mrDialogCancel, "btn_cancel", "Zrušit"},
};

bool Contains(const std::vector<int>& v, int code) { return std::find(v.begin(), v.end(), code) != v.end(); }

// The translations "t" of keys; an empty map without a translator.
std::map<std::string, QString> Translations(const TTexts& keys) {
  std::map<std::string, QString> out;
  TAllData* all = GetAllData();
  // Without data or a translator the map stays empty, and callers fall back to their fixed
  // captions.
  if (!all || !all->GetObject(ldTranslator)) return out;
  auto rows = all->GetTranslations(keys);
  if (!rows || !rows->HasRows()) return out;
  for (const auto& k : keys) {
    // An empty translation is left out like a missing one, so a button cannot end up with a blank
    // caption.
    QString t = rows->LookupString(k, "n", "t");
    if (!t.isEmpty()) out[k] = t;
  }
  return out;
}

// Builds the captions of the question dialog and the code of each button.
void QueryCaptions(const std::vector<int>& results, QStringList& captions, std::vector<int>& codes) {
  const auto tr = Translations({"yes", "yestoall", "no", "btn_cancel", "overwrite"});
  // Walking the table instead of the results fixes the button order, gives a repeated code one
  // button and an unlisted code none. Results of cancel and yes, in that order, give the captions
  // "Ano", "Zrušit" and the codes yes, cancel.
  for (const TCodeCaption& c : kQueryCaptions) {
    if (!Contains(results, c.Code)) continue;
    // An empty key skips the lookup, so "Ok" keeps its fixed text in each language.
    auto it = *c.Key ? tr.find(c.Key) : tr.end();
    captions << (it != tr.end() ? it->second : QString::fromUtf8(c.Fallback));
    // Pushed together with the caption: position i in codes must describe button i, as
    // MapDialogResult counts on it.
    codes.push_back(c.Code);
  }
}

// The code of the dialog's answer: the pressed button's code, else the close rule.
int MapDialogResult(int buttonResult, const std::vector<int>& codes, const std::vector<int>& results) {
  // Buttons carry the tag 100 plus their position. With the codes yes and no, an answer of 101
  // gives index 1, which is no; an answer below 100 gives a negative index and ends in the close
  // rule.
  const int index = buttonResult - 100;
  if (index >= 0 && index < static_cast<int>(codes.size())) return codes[static_cast<size_t>(index)];
  // The Ok button added for a dialog without captions.
  if (index == 0 && codes.empty()) return results.empty() ? mrDialogOk : results.front();
  return ClosedDialogResult(results);
}

// The form a dialog centres on (none: the main form).
QWidget* CenteringForm(QWidget* g) {
  // While the current screen is 1, dialogs centre on the main form whatever their owner is.
  TAllData* all = GetAllData();
  if (all && all->CurrentScreen() == 1) return DialogMainForm();
  QWidget* owner = g ? g->parentWidget() : nullptr;
  if (!owner) return DialogMainForm();
  owner = owner->window();
  if (owner->parentWidget() && !owner->isWindow()) return DialogMainForm();
  // A window of another kind is climbed over through its own parent until a TUlvekBaseForm or a
  // window without a parent turns up. Each step goes one window up, so the recursion ends.
  if (!qobject_cast<TUlvekBaseForm*>(owner)) return owner->parentWidget() ? CenteringForm(owner) : owner;
  return owner;
}

// The status text without its bold tags.
QString WithoutBoldTags(QString text) {
  // Works on its own copy of the text. Used for measuring: "<b>12</b> s" must count as wide as "12
  // s".
  return text.remove(QStringLiteral("<b>"), Qt::CaseInsensitive).remove(QStringLiteral("</b>"), Qt::CaseInsensitive);
}

// The available area of the screen a dialog shows on.
QRect QueryWorkArea(const QWidget* w) {
  const QScreen* sc = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  // Without a screen the rectangle is invalid; callers test isValid before fitting or moving a
  // window.
  return sc ? sc->availableGeometry() : QRect();
}

// The status text as rich text: everything escaped but the bold tags.
QString StatusRichText(const QString& text) {
  // Escaping must come first and the bold tags be restored after it, or they would be escaped as
  // well. "<b>5</b> < 6" becomes "<b>5</b> &lt; 6".
  QString escaped = text.toHtmlEscaped();
  escaped.replace(QStringLiteral("&lt;b&gt;"), QStringLiteral("<b>"), Qt::CaseInsensitive);
  escaped.replace(QStringLiteral("&lt;/b&gt;"), QStringLiteral("</b>"), Qt::CaseInsensitive);
  return escaped;
}

bool IsLinkToOpen(const QString& target) {
  // A list of what may open, not of what may not: a file link, or a target without a scheme such
  // as "page.html", is refused. Trimming and lower case let " HTTPS:" count as https.
  const QString scheme = QUrl(target.trimmed()).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// Shown both when no exporter can be created for the button and when no preview can be made for
// the export.
const char* const kReportsNotAvailable = "Sestavy nejsou v této instalaci k dispozici.";

}  // namespace

// Null before SetMainForm is called and again after the form is gone, so callers must test it.
QWidget* DialogMainForm() { return MainFormPointer(); }
void SetMainForm(QWidget* form) { MainFormPointer() = form; }

// The name is looked up in the dialog picture list by Prepare. An unknown kind gives an empty
// name.
QString DialogKindIcon(uint8_t kind) {
  switch (kind) {
    case dkQuestion: return QStringLiteral("question");
    case dkError: return QStringLiteral("error");
    case dkInformation: return QStringLiteral("info");
    case dkEditDialog: return QStringLiteral("edtdialog");
    case dkShield: return QStringLiteral("ushield");
    case dkReport: return QStringLiteral("reportqd");
    case dkCopy: return QStringLiteral("copy32");
    case dkUfi: return QStringLiteral("ufi");
    default: return {};
  }
}

// The answer when no button was pressed: cancel if offered, else no, else the last code given. Yes
// and no give no; a lone Ok gives Ok, as does an empty list.
int ClosedDialogResult(const std::vector<int>& results) {
  if (results.empty()) return mrDialogOk;
  if (Contains(results, mrDialogCancel)) return mrDialogCancel;
  if (Contains(results, mrDialogNo)) return mrDialogNo;
  return results.back();
}

QSize FormSizeFromText(const QString& text) {
  // A dimension the text does not mention stays 0, which ShowQueryDialog replaces with its own
  // minimum width or default height.
  QSize size(0, 0);
  for (const QString& line : text.split('\n')) {
    const bool height = line.contains(QStringLiteral("formheight"), Qt::CaseInsensitive);
    if (!height && !line.contains(QStringLiteral("formwidth"), Qt::CaseInsensitive)) continue;
    // The number of the line: its digits, wherever they stand.
    QString digits;
    // A point or comma counts once a digit has been read, and the next other character ends the
    // number. "formheight: 200px" yields the digits "200"; the colon before them is passed over.
    bool started = false;
    for (QChar c : line) {
      if (c.isDigit() || (started && (c == '.' || c == ','))) {
        digits += c;
        started = true;
      } else if (started) {
        break;
      }
    }
    const int v = RoundToInt(LenientTextToFloat(digits));
    // If a dimension is given on several lines, the last one stands.
    if (height) size.setHeight(v);
    else size.setWidth(v);
  }
  return size;
}

// ----- the picture ------------------------------------------------------------------

void TDialogIcon::paintEvent(QPaintEvent*) {
  // Without picture data the widget stays blank; otherwise the picture is stretched over the size
  // Prepare gave the widget.
  if (SVG.isEmpty()) return;
  QPainter p(this);
  DrawSvg(p, rect(), SVG);
}

// ----- the dialog -------------------------------------------------------------------

TUlvekQuery::TUlvekQuery(QWidget* owner) : TUlvekBaseForm(owner) {
  // Dialogs live on the stack or in a unique_ptr, so a deletion on close would destroy them a
  // second time. Their fields are also read after closing.
  setAttribute(Qt::WA_DeleteOnClose, false);
  const double s = GetScaleFactor(this);
  QWidget* main = DialogMainForm();
  // Decided once, at construction. ShowQueryDialog also reads it, to centre on the screen instead
  // of on an owner.
  AutoClose = main && main->isMinimized();
  if (AutoClose) {
    CloseTimer = new QTimer(this);
    CloseTimer->setSingleShot(true);
    // 5000 seconds, as long as the main window stays minimised.
    CloseTimer->setInterval(5000 * 1000);
    connect(CloseTimer, &QTimer::timeout, this, [this] {
      CloseTimer->stop();
      ButtonResult = mrDialogCancel;
      close();
    });
    CloseTimer->start();
  }
  // Side margin that keeps the texts clear of the picture: at scale 1 the picture spans 12 to 44
  // and the text starts at 60.
  messageMargin_ = RoundToInt(60 * s);
  resize(RoundToInt(350 * s), RoundToInt(140 * s));

  ButtonBar = new TUlvekPanel(this);
  ButtonBar->setObjectName(QStringLiteral("UlvekPanel"));
  ButtonBar->resize(width(), RoundToInt(43 * s));
  SetAlign(ButtonBar, TAlign::alBottom);
  SetAlignMargins(ButtonBar, QMargins(1, 0, 1, 1));
  // The bar holds one inner panel filling it, and buttons, check box, size grip and status text
  // are all children of that panel. BarPanel returns it.
  const int sub = ButtonBar->AddPanel();
  if (TLabelPanel* p = ButtonBar->GetPanel(sub)) {
    SetAlign(p, TAlign::alClient);
    SetAlignMargins(p, QMargins(), false);
  }

  MessagePane = new TLabelPanel(this);
  MessagePane->setObjectName(QStringLiteral("PanelTop"));
  MessagePane->SetCaption(QString());
  SetAlign(MessagePane, TAlign::alClient);
  SetAlignMargins(MessagePane, QMargins(1, 0, 1, 0));

  auto makeLabel = [this](const QMargins& m) {
    auto* l = new QLabel(MessagePane);
    // Texts come from data: never read them as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A first width for wrapping, 350 - 2 * 60 = 230 at scale 1; Prepare sets the final one.
    l->resize(width() - 2 * messageMargin_, l->height());
    SetAlign(l, TAlign::alTop);
    SetAlignMargins(l, m);
    return l;
  };
  HeaderLabel = makeLabel(QMargins(messageMargin_, 12, messageMargin_, 12));
  HeaderLabel->setObjectName(QStringLiteral("HeaderLabel"));
  TextLabel = makeLabel(QMargins(messageMargin_, 0, messageMargin_, 0));
  TextLabel->setObjectName(QStringLiteral("TextLabel"));

  Theme({this, MessagePane, ButtonBar, HeaderLabel, TextLabel}, {0, 1, 2, 0, 0});
  QFont paneFont = MessagePane->font();
  // Qt accepts only point sizes above zero, so an unset size leaves the pane's font as it is.
  if (TOS* os = GetOS(); os && os->FontSize > 0) paneFont.setPointSize(os->FontSize);
  MessagePane->setFont(paneFont);
  TextLabel->setFont(paneFont);
  SetCaptionColor(ActiveTheme().Caption);
  // Derived from the pane's font, so the header shares its family and differs in weight and size.
  QFont hf = paneFont;
  hf.setBold(true);
  hf.setPointSize(12);
  HeaderLabel->setFont(hf);
  SetColor(0xFFFFFF);
  MessagePane->SetColor(0xFFFFFF);

  if (TLabelPanel* p = BarPanel()) {
    SizeGrip = new TUlvekSizer(p);
    // Hidden until SetMinMaxButtons(true) turns resizing on.
    SizeGrip->hide();
    SizeGrip->OnMouseUpFinished = [this](TUlvekSizer*) {
      Realign(this);
      RefreshFrame(true, 0);
    };
  }
  FindFormControls();
  // Installed on the application, because a key press goes to the focused child and the dialog
  // itself might not see it. The destructor takes it out again.
  qApp->installEventFilter(this);
}

TUlvekQuery::~TUlvekQuery() {
  // Done first, so that no key press reaches the filter while the dialog is being taken apart.
  qApp->removeEventFilter(this);
  // An exception leaving a destructor would end the program, so it is caught and logged here.
  try {
    // The embedded control belongs to its caller: give it back before the
    // pane (its parent here) is destroyed.
    if (bodyTaken_ && BodyControl) {
      BodyControl->hide();
      BodyControl->setParent(BodyParent);
    }
    FocusEdit = nullptr;
  } catch (...) {
    LogDroppedException("giving back the body of a query dialog");
  }
}

// Null when the bar or its panel does not exist; callers test for it.
TLabelPanel* TUlvekQuery::BarPanel() const { return ButtonBar ? ButtonBar->GetPanel(0) : nullptr; }

void TUlvekQuery::SetMinMaxButtons(bool value) {
  TUlvekBaseForm::SetMinMaxButtons(value);
  if (!SizeGrip) return;
  SizeGrip->setVisible(value);
  if (value) {
    TLabelPanel* sub = BarPanel();
    if (!sub) return;
    // the bar grows for the grip but never shrinks under its buttons
    if (sub->height() < SizeGrip->height()) {
      // Keeps the difference between bar and panel: with a bar of 43, a panel of 40 and a grip of
      // 50, the bar becomes 50 + 43 - 40 = 53.
      ButtonBar->resize(ButtonBar->width(), SizeGrip->height() + ButtonBar->height() - sub->height());
      sub->resize(sub->width(), SizeGrip->height());
    }
    SizeGrip->move(sub->width() - SizeGrip->width(), sub->height() - SizeGrip->height());
    TAlignLayout::Of(sub)->SetAnchors(SizeGrip, akRight | akBottom);
  }
}

TUlvekSVGButton* TUlvekQuery::getButton(int modalResult) const {
  // Accepts either a button's tag or a dialog code, the tag first. With the codes yes and no, both
  // 101 and mrDialogNo find the second button; an unknown value gives null.
  for (TUlvekSVGButton* b : Buttons)
    if (b && b->Tag == modalResult) return b;
  const auto code = std::find(ButtonCodes.begin(), ButtonCodes.end(), modalResult);
  const auto index = static_cast<size_t>(code - ButtonCodes.begin());
  // The two lists may differ in length, since the export button has no code, so the index is
  // checked against the buttons.
  return code != ButtonCodes.end() && index < Buttons.size() ? Buttons[index] : nullptr;
}

int TUlvekQuery::MeasureText(const QLabel* label, const QString& text, int width) const {
  QFontMetrics fm(label->font());
  // The height of 100000 leaves room for wrapped text of practically any length, and a width of at
  // least 1 keeps the rectangle valid when the margins use up the dialog.
  return fm.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap | Qt::AlignLeft, text).height();
}

int TUlvekQuery::LabelTopMargin(const QLabel* label, int iconHeight) const {
  // Centres a short label on the picture.
  int l = 12 + (iconHeight / 2 + 12 - label->height()) / 2;
  // With a picture of 32 and a label 20 high the margin is 12 + (16 + 12 - 20) / 2 = 16. A header
  // 10 high would get 21 and is raised to 18. The label's height at the time of the call counts,
  // so moving the call past a resize changes the result.
  if (label == HeaderLabel && l > 18) l -= 3;
  return l;
}

// Called once by Prepare, after the caption list is complete. Each caption makes one button, and
// its position there becomes the button's tag.
void TUlvekQuery::BuildButtons() {
  const double s = GetScaleFactor(this);
  TLabelPanel* sub = BarPanel();
  if (!sub) return;
  int bw = RoundToInt(70 * s);
  const QFontMetrics fm(font());
  // All buttons share one width, 70 at scale 1. The first caption wider than 50 sets it instead: a
  // text of 64 gives 64 + 16 = 80.
  for (const QString& c : ButtonCaptions) {
    const int tw = fm.horizontalAdvance(c);
    if (tw > RoundToInt(50 * s)) {
      bw = tw + RoundToInt(16 * s);
      break;
    }
  }
  // The gap above and below a button, which grows with the screen density; the button height is
  // the panel height less twice this value.
  int m;
  switch (PixelsPerInch()) {
    case 96: m = 2; break;
    case 120: m = 4; break;
    case 144: m = 6; break;
    case 168: m = 8; break;
    default: m = RoundToInt(4 * s); break;
  }
  TAlignLayout* layout = TAlignLayout::Of(sub);
  // Held until EnableAlign at the end, so the row is laid out once, with the margins and positions
  // of all buttons known.
  layout->DisableAlign();
  for (int i = 0; i < ButtonCaptions.size(); ++i) {
    auto* b = new TUlvekSVGButton(sub);
    const bool last = i == ButtonCaptions.size() - 1;
    // A marker Prepare appends for dialogs with a report source, not a caption: it turns into the
    // export button on the left.
    const bool report = ButtonCaptions[i] == QLatin1String("#report#");
    b->SetHotTrack(true);
    b->SetRounded(0);
    // The position, not the dialog code; MapDialogResult and getButton translate between the two.
    b->Tag = 100 + i;
    // The press handler decides whether the dialog closes (a button press
    // may be refused by OnButtonClick), so the button sets no result itself.
    b->ModalResult = 0;
    b->Cancel = false;
    b->resize(bw, sub->height() - 2 * m);
    if (report) {
      b->setObjectName(QStringLiteral("btn_export"));
      b->SetTabStop(false);
      b->SetCaption(QStringLiteral("Export"));
      b->Layout = TButtonLayout::blGlyphLeft;
      b->SetSVGImageList(&ToolList());
      b->SetImageName(QStringLiteral("output"));
      b->Margin = 0;
      b->resize(bw + RoundToInt(20 * s), b->height());
      layout->SetAlign(b, TAlign::alLeft);
      layout->SetMargins(b, QMargins(RoundToInt(16 * s), m, 0, m));
      // The marker comes last, so the button before it was not treated as the last one and got no
      // right margin. It gets one here, to keep the row off the edge of the bar.
      if (i > 0) {
        TUlvekSVGButton* prev = Buttons.back();
        QMargins pm = layout->Margins(prev);
        pm.setRight(RoundToInt(12 * s));
        layout->SetMargins(prev, pm);
      }
      if (TAllData* all = GetAllData()) TranslateComponents(this, all->GetObject(ldTranslator), {b});
      Theme({b}, {3});
      TExporterSetup setup;
      setup.ReportName = QStringLiteral("r");
      setup.MainButton = b;
      // May yield no exporter; the button then stays and its click explains that reports are
      // unavailable.
      Exporter = CreateExporter(this, setup);
      if (Exporter) {
        // The preview is built when an export starts, not when the dialog opens.
        Exporter->OnBeforeExport = [this] { BeforeExport(); };
        Exporter->SetVisible(false);
        Exporter->SetReportName(QStringLiteral("UlvekDefLang"));
        Exporter->SetOutputsOnMainButton(true);
      } else {
        b->OnClick = [this] { ShowMessageText(QString::fromUtf8(kReportsNotAvailable), {}, {}, dkInformation, this); };
      }
    } else {
      b->setObjectName(QStringLiteral("Button%1").arg(i));
      b->SetCaption(ButtonCaptions[i]);
      b->SetTabStop(true);
      layout->SetAlign(b, TAlign::alRight);
      layout->SetMargins(b, QMargins(RoundToInt(8 * s), m, last ? 12 : 0, m));
      Theme({b}, {1});
      b->OnClick = [this, b] { PressButton(b); };
    }
    layout->SetAlignWithMargins(b, true);
    // Right-aligned buttons keep the order of their positions: captions left to right.
    layout->SetPosition(b, QPoint(RoundToInt(i * 70 * s), m));
    b->show();
    Buttons.push_back(b);
  }
  // Tab order follows the captions.
  for (size_t i = 1; i < Buttons.size(); ++i) setTabOrder(Buttons[i - 1], Buttons[i]);
  layout->EnableAlign();
}

// Execute calls this itself; TWaitDialog calls it directly because it shows the window without
// waiting. A second call does nothing, so the buttons are not created twice.
void TUlvekQuery::Prepare() {
  if (prepared_) return;
  prepared_ = true;
  const double s = GetScaleFactor(this);
  // A report description inside the HTML text brings the export button with it. The marker is
  // appended last and adds no code, so the codes still match the buttons before it.
  ReportSource = StringBetween(QStringLiteral("<source>"), QStringLiteral("</source>"), HTMLText);
  // Such a dialog may have no codes; MapDialogResult has a case of its own for this button.
  if (ButtonCaptions.isEmpty()) ButtonCaptions << QStringLiteral("Ok");
  if (!ReportSource.isEmpty()) ButtonCaptions << QStringLiteral("#report#");
  int clientWidth = width();
  BuildButtons();
  // The room the buttons leave for the check box.
  int w = clientWidth;
  // Each button takes its width plus 8, and the last one 12 more. At scale 1, two buttons of 70 in
  // a width of 350 leave 350 - 78 - 90 = 182.
  for (TUlvekSVGButton* b : Buttons)
    if (b->objectName() != QLatin1String("btn_export"))
      w -= b->width() + RoundToInt(8 * s) + (b == Buttons.back() ? 12 : 0);

  Icon = new TDialogIcon(MessagePane);
  Icon->setObjectName(QStringLiteral("Image"));
  const int iconSize = RoundToInt(32 * s);
  Icon->setGeometry(12, 12, iconSize, iconSize);
  const int imageIndex = IndexOfSVGImage(DialogList(), IconName);
  if (imageIndex >= 0) Icon->SVG = DialogList().SvgText(imageIndex);
  Icon->show();
  const int barHeight = ButtonBar->height();
  // The least height, which keeps the whole picture visible beside a short text: 32 + 24 + 43 = 99
  // at scale 1.
  const int minH = iconSize + 2 * 12 + barHeight;
  int t = 0;

  if (!VerifyCaption.isEmpty()) {
    if (TLabelPanel* sub = BarPanel()) {
      VerifyBox = new TUlvekCheckBox(sub);
      VerifyBox->setObjectName(QStringLiteral("Verification"));
      VerifyBox->setLayoutDirection(layoutDirection());
      VerifyBox->SetCaption(VerifyCaption);
      // Clicked with the mouse but skipped by the keyboard focus, which stays with the buttons or
      // the embedded control.
      VerifyBox->setFocusPolicy(Qt::NoFocus);
      const int boxWidth = QFontMetrics(VerifyBox->font()).horizontalAdvance(VerifyCaption) + RoundToInt(20 * s);
      VerifyBox->setGeometry(14, RoundToInt(3 * s), boxWidth, RoundToInt(20 * s));
      // Widens the dialog by what is missing. With 182 left and a box of 200, 14 + 200 + 8 = 222
      // is needed, so 40 is added.
      if (w < 14 + boxWidth + 8) clientWidth += 14 + boxWidth - w + 8;
      Theme({VerifyBox}, {0});
      // The starting state; PressButton copies the final one to Verified.
      VerifyBox->SetChecked(Flags & kVerifyChecked);
      VerifyBox->show();
    }
  }

  // The labels' own visibility reads false until the dialog is shown: the
  // layout goes by what will show.
  const bool headerShown = !HeaderText.isEmpty(), textShown = !MessageText.isEmpty();
  HeaderLabel->setVisible(headerShown);
  if (headerShown) {
    // Measured at the width the label will get, 350 - 4 - 120 = 226 at scale 1, because wrapping
    // decides the height.
    const int h = MeasureText(HeaderLabel, HeaderText, clientWidth - 4 - 2 * messageMargin_);
    const int top = LabelTopMargin(HeaderLabel, iconSize);
    SetAlignMargins(HeaderLabel, QMargins(messageMargin_, top, messageMargin_, 12));
    HeaderLabel->setText(HeaderText);
    HeaderLabel->resize(clientWidth - 4 - 2 * messageMargin_, h);
    t += h + top + 12;
  }
  TextLabel->setVisible(textShown);
  if (textShown) {
    // Long messages get a quarter more width, 400 becoming 500, so that they wrap into fewer
    // lines.
    if (MessageText.size() > 80) clientWidth = RoundToInt(clientWidth * 1.25);
    int lw = clientWidth - 4 - 2 * messageMargin_;
    const int h = MeasureText(TextLabel, MessageText, lw);
    // A word too long to wrap sticks out of the given width. Dialog and label then grow by the
    // same amount: a label width of 226 and a word of 300 add 84 to both.
    const int d =
        QFontMetrics(TextLabel->font()).boundingRect(QRect(0, 0, lw, 100000), Qt::TextWordWrap, MessageText).width();
    if (lw < d) {
      clientWidth += d - lw + 10;
      lw += d - lw + 10;
    }
    TextLabel->setText(MessageText);
    TextLabel->resize(lw, h);
    int top = 0, height = h;
    // Without a header the message stands beside the picture and is centred on it; below a header
    // it follows without a gap of its own.
    if (!headerShown) {
      top = LabelTopMargin(TextLabel, iconSize);
      // Happens for a label 52 high beside a picture of 32: 12 + (16 + 12 - 52) / 2 = 0. It then
      // gets 8 above it and 8 more in height.
      if (top == 0) {
        top = 8;
        height += 8;
      }
      TextLabel->resize(lw, height);
    }
    SetAlignMargins(TextLabel, QMargins(messageMargin_, top, messageMargin_, 0));
    t += height + top;
  }
  StackTopControls({HeaderLabel, TextLabel});

  const int y0 = 12;
  if (DialogMode == kModeControl && BodyControl) {
    int y = headerShown ? HeaderLabel->height() + 12 : 12;
    if (textShown) y += TextLabel->height();
    // At least 52, so the control starts below the picture even without texts: 52 + 12 = 64. The
    // same room is left under it, so a control 150 high makes the pane 150 + 2 * 64 = 278.
    y = std::max(y, 52) + 12;
    // The control decides the width: 300 wide with margins of 60 gives 420.
    clientWidth = BodyControl->width() + 2 * messageMargin_;
    t = BodyControl->height() + 2 * y;
    // Must be read before setParent below, as it is where Execute or the destructor returns the
    // control to.
    BodyParent = BodyControl->parentWidget();
    bodyTaken_ = BodyControl->parentWidget() != MessagePane;
    BodyControl->setParent(MessagePane);
    BodyControl->move(messageMargin_, y);
    BodyControl->setAutoFillBackground(false);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    BodyControl->show();
    // Kept because Realign below may move the control; the bounds are applied again after it.
    bodyBounds_ = BodyControl->geometry();
  } else {
    // Header and message together need 3 * 12 + 12 = 48 more than their own heights, a single text
    // 12.
    t = headerShown && textShown ? t + 3 * y0 + 12 : y0 + t;
  }
  t = std::max(t, minH);

  int clientHeight = CaptionBar()->height() + barHeight + t + 2;
  switch (PixelsPerInch()) {
    case 96: break;
    case 120: clientHeight += 6; break;
    case 144: clientHeight += 12; break;
    case 168: clientHeight += 18; break;
    default: clientHeight += 24; break;
  }
  // a dialog taller or wider than the work area is fitted to it: its body
  // is anchored on every side, so a scroll box in it scrolls
  const QRect area = QueryWorkArea(this);
  if (area.isValid()) {
    clientWidth = std::min(clientWidth, area.width());
    clientHeight = std::min(clientHeight, area.height());
  }
  resize(clientWidth, clientHeight);
  // The pane's final height is needed just below and is known once the children are aligned.
  Realign(this);
  if (BodyControl && DialogMode == kModeControl) {
    // The embedded control follows the dialog on every side; in a dialog
    // fitted to the screen it ends above the bottom margin of its pane.
    QRect r = bodyBounds_;
    // The control's top margin is kept free below it too. In a pane 600 high with a top of 64, a
    // control of 700 is cut to 600 - 128 = 472.
    const int bottomRoom = MessagePane->height() - 2 * r.top();
    if (r.height() > bottomRoom && bottomRoom > 0) r.setHeight(bottomRoom);
    BodyControl->setGeometry(r);
    SetAlign(BodyControl, TAlign::alNone);
    TAlignLayout::Of(MessagePane)->SetAnchors(BodyControl, akLeft | akTop | akRight | akBottom);
  }
  PlaceOnScreen();
}

// Runs at the end of Prepare, since centring needs the final size. Without a form to centre on,
// the middle of the screen is used.
void TUlvekQuery::PlaceOnScreen() {
  QWidget* f = nullptr;
  if (CenterOnOwner && HasOwner) {
    f = CenteringForm(this);
    if (!f) f = DialogMainForm();
  }
  QRect area;
  if (f && f != this) {
    area = f->frameGeometry();
  } else if (QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen()) {
    area = sc->availableGeometry();
  }
  if (!area.isValid()) return;
  // Half the area less half the dialog: an owner at x 100, 1000 wide, and a dialog of 350 give 100
  // + 500 - 175 = 425.
  QPoint at(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
  // centred on its owner, yet never past an edge of the work area
  if (const QRect work = QueryWorkArea(this); work.isValid()) {
    // The right edge is limited first and the left edge last, so a dialog wider than the area
    // still shows its left side. QRect::right() is one less than left plus width, hence the + 1.
    at.setX(std::max(work.left(), std::min(at.x(), work.right() + 1 - width())));
    at.setY(std::max(work.top(), std::min(at.y(), work.bottom() + 1 - height())));
  }
  move(at);
}

// Blocks until the dialog closes and returns the raw answer, which callers pass to
// MapDialogResult.
int TUlvekQuery::Execute() {
  Prepare();
  SetMinMaxButtons(false);
  ShowModal();
  const int result = ButtonResult;
  // Returned before the function ends, so ShowValuesDialog can read the control's values while the
  // dialog object still exists. Clearing the flag keeps the destructor from doing it again.
  if (bodyTaken_ && BodyControl) {
    BodyControl->hide();
    BodyControl->setParent(BodyParent);
    bodyTaken_ = false;
  }
  return result;
}

void TUlvekQuery::showEvent(QShowEvent* e) {
  TUlvekBaseForm::showEvent(e);
  // A show event comes each time the window is shown again, but the content must be loaded and the
  // focus set a single time.
  if (!activated_) {
    activated_ = true;
    Activate();
  }
}

void TUlvekQuery::Activate() {
  if (auto* viewer = qobject_cast<THtmlViewer*>(BodyControl.data())) {
    const TUlvekColors theme = ActiveTheme();
    viewer->DefBackground = Color();
    if (TOS* os = GetOS()) viewer->DefFontName = os->FontName;
    viewer->DefHotSpotColor = theme.vtSearchFont;
    viewer->DefOverLinkColor = theme.vtSearchFont;
    viewer->DefVisitedLinkColor = theme.vtSearchFont;
    // The report's table description travels with the text but is not shown.
    QString shown = HTMLText;
    const qsizetype start = shown.indexOf(QStringLiteral("<source>"), 0, Qt::CaseInsensitive);
    const qsizetype end = shown.indexOf(QStringLiteral("</source>"), start, Qt::CaseInsensitive);
    // The 9 is the length of "</source>". In "ab<source>x</source>cd" start is 2 and end is 11, so
    // 11 + 9 - 2 = 18 characters go and "abcd" is left. HTMLText itself stays whole.
    if (start >= 0 && end > start) shown.remove(start, end + 9 - start);
    viewer->LoadFromString(shown);
    // Links from data open only through the safe opener, and only web and mail links.
    connect(viewer, &THtmlViewer::HotSpotClick, this, [](const QString& target) {
      if (IsLinkToOpen(target)) ExecuteFile(target);
    });
    // Extends the viewer 8 to the left; its right edge stays where it was.
    viewer->setGeometry(viewer->x() - 8, viewer->y(), viewer->width() + 8, viewer->height());
  }
  // Called after the HTML is loaded and before the focus is chosen, so the callback finds the
  // content ready and can still set FocusEdit.
  if (OnDialogShow) OnDialogShow(this);
  activateWindow();
  RefreshFrame(true, 100);
  QWidget* focus = FocusEdit;
  if (!focus) {
    const int index = std::max(0, DefaultButton);
    focus = index < static_cast<int>(Buttons.size()) ? Buttons[static_cast<size_t>(index)]
                                                     : (Buttons.empty() ? nullptr : Buttons.front());
  }
  // A disabled control cannot take the focus, so the first button gets it instead.
  if (focus && focus->isEnabled()) {
    focus->setFocus(Qt::OtherFocusReason);
  } else if (!Buttons.empty()) {
    Buttons.front()->setFocus(Qt::OtherFocusReason);
  }
}

void TUlvekQuery::PressButton(TUlvekSVGButton* button) {
  if (!button) return;
  // Verified and ButtonResult are set before OnButtonClick, so the callback can read both when it
  // decides whether the dialog may close.
  if (VerifyBox) Verified = VerifyBox->Checked();
  ButtonResult = button->Tag;
  bool canClose = true;
  if (OnButtonClick) OnButtonClick(this, canClose);
  // The 1 merely ends the modal loop; the answer is in ButtonResult.
  if (canClose) SetModalResult(1);
}

bool TUlvekQuery::eventFilter(QObject* watched, QEvent* event) {
  // The receiver first: events for plain objects may come from other threads
  // through Qt's queue, whose locking the thread sanitizer cannot see, so this
  // filter reads only the events of widgets.
  if (watched->isWidgetType() && event->type() == QEvent::KeyPress && isVisible()) {
    auto* w = static_cast<QWidget*>(watched);
    // The filter sees the keys of the whole program, so those of other windows must pass through.
    if (w->window() == this) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        // Closes without a button press, so OnButtonClick is not asked. Returning true keeps the
        // key from the focused control.
        close();
        return true;
      }
      // Works once ShowHelpButton has made help available; with Ctrl held the key goes on to the
      // control.
      if (key->key() == Qt::Key_F1 && !(key->modifiers() & Qt::ControlModifier) && HelpShown) {
        OpenHelp();
        return true;
      }
    }
  }
  return TUlvekBaseForm::eventFilter(watched, event);
}

void TUlvekQuery::OpenHelp() {
  // Without the data module a help request does nothing.
  if (!DataModul) return;
  bool callHelp = false;
  DataModul->ShowHelp(10, HelpContext, callHelp);
}

void TUlvekQuery::ShowHelpButton() {
  TUlvekQuickButton* b = HelpButton();
  if (!b) return;
  b->Images = &ToolList();
  b->ImageIndex = ToolList().IndexOfName(QStringLiteral("help"));
  if (TOS* os = GetOS()) {
    QFont f = b->font();
    f.setFamily(os->FontName);
    b->setFont(f);
  }
  // Copies font, caption and width from the main form's help button, so that the two look alike.
  if (auto* mainForm = qobject_cast<TUlvekBaseForm*>(DialogMainForm()))
    if (TUlvekQuickButton* mb = mainForm->HelpButton()) {
      b->setFont(mb->font());
      b->SetCaption(mb->Caption());
      b->resize(mb->width(), b->height());
    }
  b->OnClick = [this] { OpenHelp(); };
  b->show();
  // Follows the change of width and visibility, both of which affect the row of caption buttons.
  AlignCaptionButtons();
  // From here on F1 opens the help as well.
  HelpShown = true;
}

// Expects the buttons to exist, as the text takes the room to their left, so it is called after
// Prepare. The first call creates a plain label and a marquee in the same place; each new text
// goes to the label if it fits, else to the marquee.
void TUlvekQuery::SetStatusText(const QString& text) {
  TLabelPanel* sub = BarPanel();
  if (!sub) return;
  TUlvekSVGButton* first = nullptr;
  for (TUlvekSVGButton* b : Buttons)
    if (b->objectName() != QLatin1String("btn_export")) {
      first = b;
      break;
    }
  if (!StatusMarquee) {
    StatusMarquee = new TUlvekMarquee(this, 26, false, QString());
    StatusMarquee->setParent(sub);
    // Ends 8 before the first button: at x 190 the width is 190 - 8 - 12 = 170, reaching from 12
    // to 182. The lower bound of 0 covers a bar without that room.
    const int left = first ? first->x() : sub->width();
    StatusMarquee->setGeometry(12, first ? first->y() + 1 : 0, std::max(0, left - 8 - 12), 22);
    StatusMarquee->hide();
    TAlignLayout::Of(sub)->SetAnchors(StatusMarquee, akLeft | akRight | akBottom);
    StatusLabel = new QLabel(sub);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setTextFormat(Qt::RichText);
    StatusLabel->setFont(TextLabel->font());
    StatusLabel->setGeometry(StatusMarquee->geometry().translated(0, 4));
    TAlignLayout::Of(sub)->SetAnchors(StatusLabel, akLeft | akRight | akBottom);
    StatusLabel->show();
  } else {
    // The choice below goes by the label's width, so it is first matched to the marquee's.
    StatusLabel->resize(StatusMarquee->width(), StatusLabel->height());
  }
  // Repeating the same text must not restart a running marquee.
  if (text == StatusText) return;
  StatusText = text;
  // Measured without the tags, which take no room on screen.
  const int tw = QFontMetrics(TextLabel->font()).horizontalAdvance(WithoutBoldTags(text));
  if (tw > StatusLabel->width()) {
    StatusMarquee->SetText(text);
    StatusMarquee->show();
    StatusMarquee->SetActive(true);
    StatusLabel->hide();
  } else {
    if (StatusMarquee->Active()) {
      StatusMarquee->hide();
      StatusMarquee->SetActive(false);
    }
    // The label reads rich text, so any markup except bold is escaped and appears as typed.
    StatusLabel->setText(StatusRichText(text));
    StatusLabel->show();
  }
}

// Called by the exporter when an export starts: fills a preview from the report source and hands
// it over.
void TUlvekQuery::BeforeExport() {
  if (!Exporter) return;
  setProperty("ModalResult", 0);
  // Qt stacks override cursors, so each way out of this method needs exactly one restore, the
  // early return included.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    const RawUTF8 language = GetState() ? GetState()->GetLanguage() : RawUTF8();
    std::unique_ptr<TPreview> preview =
        TSeam<IReportPreviews>::Get()->CreatePreview(this, QStringLiteral("Seznam"), language);
    if (!preview) {
      Exporter->FreePreview();
      QApplication::restoreOverrideCursor();
      ShowMessageText(QString::fromUtf8(kReportsNotAvailable), {}, {}, dkInformation, this);
      return;
    }
    const RawUTF8 source = ReportSource.toStdString();
    // The preview is filled before the exporter takes ownership; after the move the local pointer
    // is empty.
    TSeam<IReportHtmlList>::Get()->ReportHTMLList(*preview, source);
    Exporter->SetPreview(std::move(preview));
    const json doc = ParseJson<json>(source, nullptr, false);
    // Anything but an object with a text "label" leaves the exporter's title unchanged. The label
    // is turned into a file name first.
    if (doc.is_object() && doc.contains("label") && doc["label"].is_string())
      Exporter->SetTitle(SafeFileName(QString::fromStdString(doc["label"].get<std::string>()), '_'));
  } catch (...) {
    // A failure part way drops the preview, and the cursor is still restored below.
    Exporter->FreePreview();
  }
  QApplication::restoreOverrideCursor();
}

// ----- show routines ------------------------------------------------------------------

TDialogResult ShowQueryDialog(const RawUTF8& text, const RawUTF8& header, const std::vector<int>& results,
                              QWidget* owner, const RawUTF8& verifyCaption, uint8_t kind, const QString& iconName,
                              int defaultButton, int /*autoCloseTime*/) {
  QApplication::beep();
  // Replaced before HasOwner is set, so a dialog without a named owner still centres on the window
  // in use, if there is one.
  if (!owner) owner = QApplication::activeWindow();
  TUlvekQuery dialog(owner);
  // An owner that goes with a minimised main window is no place to centre on; the screen is used.
  dialog.CenterOnOwner = !dialog.AutoClose;
  dialog.DialogMode = TUlvekQuery::kModeMessage;
  dialog.IconName = iconName.isEmpty() ? DialogKindIcon(kind) : iconName;
  dialog.Flags = 0;
  dialog.HasOwner = owner != nullptr;
  std::vector<int> codes;
  QueryCaptions(results, dialog.ButtonCaptions, codes);
  // The dialog's copy serves getButton; the local list maps the answer below.
  dialog.ButtonCodes = codes;
  dialog.DefaultButton = defaultButton != 0 ? defaultButton : static_cast<int>(results.size()) + 99;
  dialog.HeaderText = QString::fromStdString(header);
  const QString body = QString::fromStdString(text);
  // An HTML text switches to a viewer as the embedded control, while any other text goes to the
  // plain label.
  if (body.toLower().contains(QStringLiteral("<html>"))) {
    dialog.DialogMode = TUlvekQuery::kModeControl;
    // A child of the dialog, so it is destroyed together with it.
    auto* viewer = new THtmlViewer(&dialog);
    viewer->setObjectName(QStringLiteral("HtmlViewer"));
    QSize size = FormSizeFromText(body);
    // The width is at least 300, and a height is supplied if the text has none: "formwidth=200"
    // alone gives 300 by 150.
    size.setWidth(std::max(size.width(), 300));
    if (size.height() <= 0) size.setHeight(150);
    viewer->resize(size);
    dialog.BodyControl = viewer;
    dialog.HTMLText = body;
  } else {
    dialog.MessageText = body;
  }
  if (!verifyCaption.empty()) dialog.VerifyCaption = QString::fromStdString(verifyCaption);
  const int d = dialog.Execute();
  int result = MapDialogResult(d, codes, results);
  // The ticked box changes the answer for Ok and yes alone; no, cancel and the rest come back as
  // they are.
  if (dialog.Verified && (result == mrDialogOk || result == mrDialogYes)) result = mrDialogYesVerified;
  return static_cast<TDialogResult>(result);
}

TDialogResult ShowMessageText(const QString& text, const QString& header, const QString& verifyCaption, uint8_t kind,
                              QWidget* owner) {
  // With Ok as the single code, pressing the button and closing the window both give mrDialogOk,
  // or mrDialogYesVerified if the box was ticked and the button pressed.
  return ShowQueryDialog(text.toStdString(), header.toStdString(), {mrDialogOk}, owner, verifyCaption.toStdString(),
                         kind);
}

TDialogResult ShowMessageTextUTF8(const RawUTF8& text, const RawUTF8& header, const RawUTF8& verifyCaption,
                                  uint8_t kind, QWidget* owner) {
  return ShowQueryDialog(text, header, {mrDialogOk}, owner, verifyCaption, kind);
}

namespace {
// A steady clock does not jump when the system time is changed, so the waiting time stays right.
qint64 SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// Time counts from construction, but no window is created here; Cancelled does that when it is
// polled.
TWaitDialog::TWaitDialog(QWidget* owner, QString header, QString text, int showAfterMs)
    : owner_(owner), header_(std::move(header)), text_(std::move(text)), showAfterMs_(showAfterMs),
      started_(SteadyMs()) {}

TWaitDialog::~TWaitDialog() {
  if (dialog_) dialog_->hide();
}

// The working code must call this repeatedly: it opens the window, updates the seconds and reports
// a cancel. Once true, the answer stays true.
bool TWaitDialog::Cancelled() {
  if (cancelled_) return true;
  const qint64 waited = SteadyMs() - started_;
  // Short work shows no window: with a delay of 500, a poll at 300 ms does nothing and one at 620
  // ms opens it.
  if (!dialog_ && waited >= showAfterMs_) {
    QWidget* owner = owner_ ? owner_.data() : QApplication::activeWindow();
    dialog_ = std::make_unique<TUlvekQuery>(owner);
    TUlvekQuery& d = *dialog_;
    d.setObjectName(QStringLiteral("wait_dialog"));
    d.CenterOnOwner = true;
    d.DialogMode = TUlvekQuery::kModeMessage;
    d.IconName = DialogKindIcon(dkInformation);
    d.HasOwner = owner != nullptr;
    std::vector<int> codes;
    QueryCaptions({mrDialogCancel}, d.ButtonCaptions, codes);
    d.ButtonCodes = codes;
    d.DefaultButton = 100;
    d.HeaderText = header_;
    d.MessageText = text_;
    // Leaves the close flag alone, so the press also closes the window.
    d.OnButtonClick = [this](TUlvekQuery*, bool&) { cancelled_ = true; };
    // Needed here because Execute is not used, and before SetStatusText, which places itself
    // beside the buttons.
    d.Prepare();
    d.SetMinMaxButtons(false);
    // modal for the windows behind it, while the waiting code runs the events
    d.setWindowModality(Qt::ApplicationModal);
    // Returns at once, unlike ShowModal, so the work can go on.
    d.show();
  }
  if (dialog_) {
    // Escape or the caption's close button hide it: that cancels too
    if (!dialog_->isVisible()) cancelled_ = true;
    // Whole seconds, rounded down: 2750 ms shows "2 s". The text is set when the number changes,
    // not at each poll.
    const int seconds = static_cast<int>(waited / 1000);
    if (!cancelled_ && seconds != secondsShown_) {
      secondsShown_ = seconds;
      dialog_->SetStatusText(QStringLiteral("%1 s").arg(seconds));
    }
    if (cancelled_) dialog_->hide();
  }
  return cancelled_;
}

TMessageTexts GetMessageTexts(int number) {
  TMessageTexts out;
  TAllData* all = GetAllData();
  TBasicData* translator = all ? all->GetObject(ldTranslator) : nullptr;
  // No translator, a negative number or a failed read all give empty texts instead of an error.
  if (!translator || number < 0) return out;
  try {
    // The key is "m" and the number, so message 12 is read from the rows "m12".
    auto rows = translator->Select({"n"}, "", 0, {"typ", "t", "c", "v"}, {"m" + std::to_string(number)});
    if (!rows) return out;
    // Message rows are of kind "4" (stored as a text or a number).
    for (int r = 1; r <= rows->RowCount(); ++r) {
      if (rows->GetU(r, "typ") != "4") continue;
      out.Text = std::string(rows->GetU(r, "t"));
      out.Header = std::string(rows->GetU(r, "c"));
      out.Verify = std::string(rows->GetU(r, "v"));
      // The first row of the right kind counts.
      break;
    }
  } catch (...) {
    LogDroppedException("reading message text " + std::to_string(number));
  }
  return out;
}

void ShowTranslatedMessage(int number, QWidget* owner, const RawUTF8& argument) {
  TMessageTexts m = GetMessageTexts(number);
  // Without an argument the text is shown as stored, with no formatting applied.
  if (!argument.empty()) FormatInPlace(m.Text, {argument});
  ShowQueryDialog(m.Text, m.Header, {mrDialogOk}, owner, {}, dkInformation);
}

TDialogResult ShowTranslatedQuestion(int number, const std::vector<TFormatValue>& arguments,
                                     const std::vector<int>& results, QWidget* owner, const RawUTF8& fallback,
                                     int defaultButton) {
  TMessageTexts m = GetMessageTexts(number);
  if (m.Text.empty() && m.Header.empty()) {
    // Clears the check box caption as well, so a question shown from the fallback has neither
    // header nor check box. The arguments are not applied to the fallback.
    m = {};
    m.Text = fallback;
  } else if (!arguments.empty()) {
    m.Text = FormatText(m.Text, arguments);
  }
  return ShowQueryDialog(m.Text, m.Header, results, owner, m.Verify, dkQuestion, {}, defaultButton);
}

// The form of the answer depends on the options: plain text by default, JSON with value and check
// when there is a check box, and combo added when there are combo items. A cancel gives
// cancelValue unchanged.
RawUTF8 ShowInputDialog(const QString& caption, const RawUTF8& value, QWidget* owner, const RawUTF8& cancelValue,
                        const TInputDialogOptions& options) {
  const bool withCombo = !options.ComboItems.empty();
  const RawUTF8 comboCaption = withCombo && options.ComboCaption.empty() ? RawUTF8(" ") : options.ComboCaption;
  TMedit edit(owner, {value}, {" "}, caption.toStdString(), options.CheckCaption, withCombo ? comboCaption : "",
              options.ComboItems, options.ReadOnly, 1, options.EditKind, options.Kind);
  if (edit.Execute(owner) != mrDialogOk) return cancelValue;
  const RawUTF8 text = edit.Values.empty() ? RawUTF8() : edit.Values.front();
  // "combo" is the index of the entry, and -1 means that none is selected.
  if (withCombo) return json{{"value", text}, {"check", edit.IsChecked()}, {"combo", edit.cmb->ItemIndex()}}.dump();
  if (!options.CheckCaption.empty()) return json{{"value", text}, {"check", edit.IsChecked()}}.dump();
  return text;
}

// Reads the direct children of one container and does not descend further. Two children of the
// same name share a key, and the later one wins.
void CollectControlValues(QWidget* container, json& doc) {
  if (!container) return;
  for (QObject* o : container->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // The object name is the JSON key, so a child without one cannot be reported.
    if (!w || w->objectName().isEmpty()) continue;
    const std::string name = w->objectName().toStdString();
    if (auto* box = qobject_cast<TUlvekCheckBox*>(w)) {
      doc[name] = box->Checked();
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      doc[name] = check->isChecked();
    } else if (auto* combo = qobject_cast<TUlvekComboList*>(w)) {
      // Tested before the edit, as the combo list is itself a TUlvekEdit; its entry index is
      // wanted, not its text.
      doc[name] = combo->ItemIndex();
    } else if (w->metaObject() == &TUlvekEdit::staticMetaObject) {
      // The exact class is required, so other classes derived from TUlvekEdit are left out rather
      // than reported by their text.
      doc[name] = static_cast<TUlvekEdit*>(w)->text().toStdString();
    }
  }
}

TJSONData* ShowValuesDialog(QWidget* owner, const std::vector<int>& results, QWidget* control, const QString& header,
                            int defaultButton, uint8_t kind, std::function<void(TUlvekQuery*)> onDialogShow,
                            std::function<void(TUlvekQuery*, bool&)> onButtonClick, const QString& verifyCaption,
                            bool verifyChecked, const QString& iconName) {
  TUlvekQuery dialog(owner);
  if (control) control->move(0, control->y());
  dialog.BodyControl = control;
  dialog.OnDialogShow = std::move(onDialogShow);
  dialog.OnButtonClick = std::move(onButtonClick);
  dialog.DialogMode = TUlvekQuery::kModeControl;
  dialog.CenterOnOwner = true;
  dialog.DefaultButton = defaultButton;
  dialog.IconName = iconName.isEmpty() ? DialogKindIcon(kind) : iconName;
  if (verifyChecked) dialog.Flags |= TUlvekQuery::kVerifyChecked;
  // Preset, because PressButton is what updates it: a dialog closed in another way reports the
  // starting state.
  dialog.Verified = verifyChecked;
  dialog.VerifyCaption = verifyCaption;
  dialog.HasOwner = owner != nullptr;
  // A single blank is not empty, so the header line keeps its place above the control.
  dialog.HeaderText = header.isEmpty() ? QStringLiteral(" ") : header;

  const auto tr = Translations({"yes", "no", "btn_cancel", "btn_next", "btn_prev"});
  // without a translator row a button keeps a caption of its own
  auto t = [&tr](const char* key, const char* fallback) {
    auto it = tr.find(key);
    return it == tr.end() ? QString::fromUtf8(fallback) : it->second;
  };
  // As in the question dialog, the table's order is the button order, with captions and codes
  // added in pairs.
  const std::pair<int, QString> table[] = {
      {mrDialogPrevious, QStringLiteral("< ") + t("btn_prev", "Zpět")},
      {mrDialogNext, t("btn_next", "Další") + QStringLiteral(" >")},
      {mrDialogOk, QStringLiteral("Ok")},
      {mrDialogYes, t("yes", "Ano")},
      {mrDialogNo, t("no", "Ne")},
      {mrDialogCancel, t("btn_cancel", "Zrušit")},
      {mrDialogTest, QStringLiteral("Test")},
  };
  std::vector<int> codes;
  for (const auto& [code, caption] : table)
    if (Contains(results, code)) {
      dialog.ButtonCaptions << caption;
      codes.push_back(code);
    }
  dialog.ButtonCodes = codes;
  const int d = MapDialogResult(dialog.Execute(), codes, results);
  json doc = json::object();
  doc["result"] = d;
  doc["verify"] = dialog.Verified;
  // The control's values are added for Ok and yes; for other answers the document holds just
  // "result" and "verify".
  if ((d == mrDialogOk || d == mrDialogYes) && control) {
    CollectControlValues(control, doc);
    // Adds the second level, the children of each child, for fields grouped in panels.
    for (QObject* o : control->children())
      if (auto* child = qobject_cast<QWidget*>(o)) CollectControlValues(child, doc);
  }
  return TJSONData::CreateFromJSON(owner, doc.dump());
}

RawUTF8 NamesValuesToJSON(const std::vector<RawUTF8>& names, const std::vector<json>& values) {
  json doc = json::object();
  // A name without a value becomes null and surplus values are ignored: the names a, b with the
  // single value 1 give {"a":1,"b":null}. The order of the names is kept.
  for (size_t i = 0; i < names.size(); ++i) doc[names[i]] = i < values.size() ? values[i] : json();
  return doc.dump();
}

// ----- the application exception ----------------------------------------------------

TDialogResult TDialogErrorUi::ShowMessage(const EUlvekException& error, const QString& additionalText) {
  // The owner may be gone or not be a widget; the null that results makes ShowQueryDialog take the
  // active window.
  QWidget* owner = qobject_cast<QWidget*>(error.Owner.data());
  return static_cast<TDialogResult>(
      ShowMessageText(error.Message, error.Caption, additionalText, error.DialogKind, owner));
}

void TDialogErrorUi::ShowErrorBox(const QString& message, const QString& caption) {
  ShowMessageText(message, caption, {}, dkError, nullptr);
}

}  // namespace ulvek
