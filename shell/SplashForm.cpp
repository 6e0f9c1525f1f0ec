#include "shell/SplashForm.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>

#include "controls/Colors.h"
#include "data/base/ProgramVersion.h"
#include "controls/LabelPanel.h"
#include "controls/WindowUtils.h"
#include "data/base/ThreadMessages.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "platform/MainThread.h"

namespace ulvek {

TSplashForm* SplashForm = nullptr;

namespace {

// The caption starts this far left of its place and slides right by one
// pixel a tick while it is left of kIndentEnd.
// The slide runs kCaptionLeft in from the panel's left edge, so that no
// letter of the name is ever cut off.
constexpr int kCaptionLeft = 50;
constexpr int kIndentStart = kCaptionLeft - 50;
constexpr int kIndentEnd = kCaptionLeft + 40;
constexpr int kLastTick = 80;
constexpr int kTickMs = 10;

QFont SplashFont(int pixels) {
  QFont f(DesktopFontFamily(QStringLiteral("Tahoma")));
  f.setPixelSize(pixels);
  return f;
}

// The version caption: "ULVEK major.minor.release".
QString VersionCaption() {
  const QString version =
      QCoreApplication::applicationVersion().isEmpty() ? ProgramVersion() : QCoreApplication::applicationVersion();
  const QStringList parts = version.split(QChar('.'));
  auto part = [&](int i) { return i < parts.size() && !parts[i].isEmpty() ? parts[i] : QStringLiteral("0"); };
  return QStringLiteral("ULVEK %1.%2.%3").arg(part(0), part(1), part(2));
}

QPixmap Logo(const QSize& size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer svg(QStringLiteral(":/pictograms/mainicon.svg"));
  if (svg.isValid()) {
    QPainter p(&pixmap);
    const int side = std::min(size.width(), size.height());
    svg.render(&p, QRectF(0, (size.height() - side) / 2.0, side, side));
  }
  return pixmap;
}

}  // namespace

QStringList BuiltInSplashTexts() {
  return {QStringLiteral("Získávám data ze serveru"), QStringLiteral("Zapisuji data")};
}

QString SplashProgressText(const TThreadProgressInfo& info, const QStringList& texts) {
  const QString first = texts.isEmpty() ? QString() : texts.first();
  if (!info.Downloading) return first;
  if (info.Percent < 100) return QString::number(info.Percent) + QStringLiteral(" %");
  return first + QStringLiteral(": ") + QString::fromStdString(info.Text);
}

TSplashForm::TSplashForm(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("SplashForm"));
  setFixedSize(SplashWidth, SplashHeight);
  setFont(SplashFont(11));
  setAttribute(Qt::WA_OpaquePaintEvent);

  panelTop_ = new TLabelPanel(this);
  panelTop_->setObjectName(QStringLiteral("PanelTop"));
  panelTop_->setGeometry(0, 0, SplashWidth, 26);
  panelTop_->SetColor(SplashColor);
  panelTop_->RoundRight = true;

  image1_ = new QLabel(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setGeometry(13, 18, 100, 39);
  image1_->setPixmap(Logo(QSize(100, 39)));

  // filling the client area below PanelTop, 80 pixels from the top and 100 from the bottom
  labelPanel1_ = new TLabelPanel(this);
  labelPanel1_->setObjectName(QStringLiteral("LabelPanel1"));
  labelPanel1_->setGeometry(0, 26 + 80, SplashWidth, SplashHeight - 26 - 80 - 100);
  labelPanel1_->SetColor(SplashColor);
  labelPanel1_->RoundRight = true;
  labelPanel1_->setFont(SplashFont(37));
  labelPanel1_->SetAlignment(TAlignment::taLeftJustify);
  labelPanel1_->SetEllipsis(false);
  image1_->raise();

  pctLabel_ = new QLabel(this);
  pctLabel_->setObjectName(QStringLiteral("pctlabel"));
  pctLabel_->setGeometry(24, 231, SplashWidth - 48, 14);
  initLbl_ = new QLabel(QStringLiteral("Inicializuji aplikaci"), this);
  initLbl_->setObjectName(QStringLiteral("InitLbl"));
  initLbl_->setGeometry(24, 245, SplashWidth - 48, 14);
  for (QLabel* l : {pctLabel_, initLbl_}) l->setTextFormat(Qt::PlainText);

  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(kTickMs);
  connect(timer1_, &QTimer::timeout, this, &TSplashForm::Step);

  // creation: the labels start at white darkened by 40 %, the caption left of its place
  const TColor start = DarkenColor(clWhite, 40);
  SetLabelColor(initLbl_, start, initColor_);
  SetLabelColor(pctLabel_, start, pctColor_);
  labelPanel1_->SetFontColor(start);
  labelPanel1_->SetIndent(kIndentStart);
  labelPanel1_->SetCaption(VersionCaption());
  counter_ = 0;
  timer1_->start();

  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });
}

TSplashForm::~TSplashForm() {
  if (SplashForm == this) SplashForm = nullptr;
}

void TSplashForm::SetLabelColor(QLabel* label, TColor color, TColor& store) {
  store = color;
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(pal);
}

bool TSplashForm::Animating() const { return timer1_->isActive(); }

void TSplashForm::Step() {
  // a tick that comes due while an earlier one processes events is dropped
  if (inStep_) return;
  inStep_ = true;
  if (labelPanel1_->Indent() < kIndentEnd) labelPanel1_->SetIndent(labelPanel1_->Indent() + 1);
  labelPanel1_->SetFontColor(LightenColor(labelPanel1_->FontColor(), counter_ == 0 ? 5 : 3));
  const bool wasActive = timer1_->isActive();
  const bool keep = counter_ < kLastTick && labelPanel1_->Indent() < kIndentEnd;
  if (!keep) timer1_->stop();
  const bool ended = wasActive && !keep;
  if (ended) labelPanel1_->SetFontColor(clWhite);
  // the main thread is busy with the data start-up: keep the window painted
  if (counter_ % 5 == 0) QCoreApplication::processEvents();
  ++counter_;
  SetLabelColor(initLbl_, labelPanel1_->FontColor(), initColor_);
  SetLabelColor(pctLabel_, labelPanel1_->FontColor(), pctColor_);
  inStep_ = false;
  if (ended) emit AnimationEnded();
}

void TSplashForm::FinishAnimation() {
  if (!Animating()) return;
  // the ticks left at their interval, and some room for a busy event loop
  const int left = std::max(0, kLastTick + 1 - counter_) * kTickMs + 1000;
  WaitMs(left, [this] { return !Animating(); });
  if (Animating()) {
    // the time is up: show the end state rather than a half-lit caption
    while (Animating() && counter_ <= kLastTick + 1) Step();
  }
}

void TSplashForm::SetInitText(const QString& text) { initLbl_->setText(text); }
QString TSplashForm::InitText() const { return initLbl_->text(); }
QString TSplashForm::ProgressText() const { return pctLabel_->text(); }

QStringList TSplashForm::ProgressTexts() {
  if (!texts_) {
    // the translator row "splash" in the current language, looked up once the registry exists
    if (TAllData* all = GetAllData()) {
      if (auto translator = all->GetShared(ldTranslator)) {
        try {
          texts_ = translator->Select({"n"}, "", qfLimit1, {"v"}, {"splash"});
        } catch (const std::exception&) {
        }
      }
      if (!texts_) texts_ = TSQLUlvekTableDB::CreateEmpty();
    }
  }
  QStringList texts;
  if (texts_ && texts_->HasRows() && texts_->FieldIndex("v") >= 0)
    for (const std::string& t : texts_->GetJSONToArray(1, "v")) texts << QString::fromStdString(t);
  return texts.isEmpty() ? BuiltInSplashTexts() : texts;
}

int64_t TSplashForm::HandleMessage(const TWindowMessage& message) {
  switch (message.Msg) {
    case WM_INFO_NOTIFICATION: {
      TThreadProgressInfo info;
      DecodeProgressMessage(message, info);
      pctLabel_->setText(SplashProgressText(info, ProgressTexts()));
      return 1;
    }
    case WM_UPDATE_NOTIFICATION: {
      TUpdateRecord update;
      DecodeUpdateMessage(message, update);
      return 1;
    }
    default: return 0;
  }
}

void TSplashForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(SplashColor));
}

void TSplashForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // centred on the screen
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

}  // namespace ulvek
