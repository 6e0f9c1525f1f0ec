/*
 * Makes the pictures shown under the mouse during a drag and runs the drag itself. Exec gets its
 * QDrag from Drag, which builds one when none exists and passes it to the virtual PrepareDrag, so
 * a subclass decides which pictures it carries. The grid-row variant renders two folder pictures
 * with the row's text and gives them to Qt as cursors for the copy and ignore actions. The drawing
 * functions need no drag object: they render an SVG resource into an image of fixed size and paint
 * wrapped, centred text over it.
 */
#include "views/widgets/DragObjects.h"

#include <QFont>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QVariant>
#include <mutex>

#include "controls/Colors.h"
#include "data/settings/State.h"
#include "data/settings/SystemInfo.h"

// The compiled-in resources of a static library are registered on first use.
static void InitDragResources() { Q_INIT_RESOURCE(drag); }

namespace ulvek {
namespace {

// Q_INIT_RESOURCE cannot be used inside a namespace, hence the function at global scope; call_once
// keeps the registration to a single run even when two threads draw first.
void EnsureResources() {
  static std::once_flag once;
  std::call_once(once, [] { InitDragResources(); });
}

constexpr QSize kDropPictureSize(128, 100);

QColor DragTextColor() {
  const tState* state = AppState();
  const TColor font = state ? state->GetActiveColors().Font : TUlvekColors{}.Font;
  return ToQColor(DarkenColor(font, 10));
}

QString UiFontName() {
  const TOS* os = GetOS();
  return os ? os->FontName : QString::fromLatin1(DesktopSansSerif);
}

struct TLaidLine {
  int start = 0;
  int length = 0;
};

}  // namespace

// --- TControlDragObject ---

TControlDragObject::TControlDragObject(QWidget* control, int hotSpotX, int hotSpotY)
    : control_(control), hotSpot_(hotSpotX, hotSpotY) {}

// The drag and its pictures go with the object.
TControlDragObject::~TControlDragObject() {
  // The control is the parent of the drag, so a control that went first took the drag with it and
  // the QPointer is already null here.
  if (drag_) drag_->deleteLater();
}

QPixmap TControlDragObject::GetDragImages() { return control_ ? control_->grab() : QPixmap(); }

void TControlDragObject::PrepareDrag(QDrag& drag) {
  drag.setPixmap(GetDragImages());
  drag.setHotSpot(hotSpot_);
}

QDrag* TControlDragObject::Drag(QMimeData* data) {
  if (!drag_) {
    // With the control gone there is no drag source; the data has not been taken over then and
    // still belongs to the caller.
    if (!control_) return nullptr;
    drag_ = new QDrag(control_);
    PrepareDrag(*drag_);
  }
  if (data) drag_->setMimeData(data);
  return drag_;
}

Qt::DropAction TControlDragObject::Exec(QMimeData* data, Qt::DropActions actions) {
  QDrag* drag = Drag(data ? data : new QMimeData);
  if (!drag) {
    delete data;
    return Qt::IgnoreAction;
  }
  const Qt::DropAction action = drag->exec(actions);
  // exec blocks until the drop and the control may die meanwhile, taking the drag along, so the
  // pointer is tested again. Clearing it makes the next run prepare a new drag with the pictures
  // of that moment.
  if (drag_) drag_->deleteLater();
  drag_.clear();
  return action;
}

// --- TVTDragObject ---

TVTDragObject::TVTDragObject(QWidget* control, int hotSpotX, int hotSpotY, const QString& text)
    : TControlDragObject(control, hotSpotX, hotSpotY), text_(text) {}

void TVTDragObject::MakePictures() {
  // The first picture stands for both; the text is fixed at construction, so they never need
  // redrawing.
  if (!pictures_[0].isNull()) return;
  pictures_[0] = QPixmap::fromImage(DrawDragText(QStringLiteral("DROPFOLDERC"), text_));
  pictures_[1] = QPixmap::fromImage(DrawDragText(QStringLiteral("DROPFOLDERM"), text_));
}

QPixmap TVTDragObject::Picture(int index) {
  MakePictures();
  return pictures_[index == 1 ? 1 : 0];
}

QPixmap TVTDragObject::GetDragImages() { return Picture(imageIndex_); }

void TVTDragObject::PrepareDrag(QDrag& drag) {
  MakePictures();
  drag.setPixmap(GetDragImages());
  drag.setHotSpot(hotSpot_);
  drag.setDragCursor(pictures_[0], Qt::CopyAction);
  drag.setDragCursor(pictures_[1], Qt::IgnoreAction);
}

void TVTDragObject::SetAccepted(bool accepted) {
  // A repeated answer neither sets the pixmap again nor emits the signal.
  if (accepted == accepted_) return;
  accepted_ = accepted;
  imageIndex_ = accepted ? 0 : 1;
  if (drag_) drag_->setPixmap(GetDragImages());
  emit ImageChanged(imageIndex_);
}

// --- drawing ---

void EnableDragImages(QWidget* control) {
  if (!control) return;
  control->setProperty("displayDragImage", true);
  for (QObject* child : control->children())
    if (auto* w = qobject_cast<QWidget*>(child)) w->setProperty("displayDragImage", true);
}

int DragTextPointSize(const QString& text) { return text.size() >= 19 ? 7 : 8; }

int DrawCenteredText(QPainter& painter, const QRect& rect, const QString& text) {
  if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0) return 0;
  const QFontMetrics metrics(painter.font());
  QTextLayout layout(text, painter.font());
  QTextOption option(Qt::AlignHCenter);
  // A word wider than the rectangle is broken inside instead of running over the edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  std::vector<TLaidLine> lines;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(rect.width());
    lines.push_back({line.textStart(), line.textLength()});
  }
  layout.endLayout();

  const int lineHeight = metrics.lineSpacing();
  // At least one line is drawn even in a rectangle lower than a line. For a height of 66 and a
  // spacing of 15, four lines fit; six laid lines are then cut to four, which take 60 pixels and
  // start 3 below the top.
  const int fitting = std::max(1, rect.height() / lineHeight);
  const bool cut = static_cast<int>(lines.size()) > fitting;
  const int shown = cut ? fitting : static_cast<int>(lines.size());
  const int textHeight = shown * lineHeight;
  int y = rect.top() + (textHeight < rect.height() ? (rect.height() - textHeight) / 2 : 0);
  int drawn = 0;
  for (int k = 0; k < shown; ++k) {
    QString piece = text.mid(lines[k].start, lines[k].length);
    // hard line breaks end a line; they are not drawn
    while (piece.endsWith(QChar::LineSeparator) || piece.endsWith('\n') || piece.endsWith('\r')) piece.chop(1);
    const bool last = k == shown - 1;
    if (last && cut) {
      // The last line of a cut text takes everything that is left; simplified turns its line
      // breaks into spaces, so the ellipsis falls at the right edge of one line.
      const QString rest = text.mid(lines[k].start).simplified();
      const QString elided = metrics.elidedText(rest, Qt::ElideRight, rect.width());
      // The ellipsis is not a character of the text and is left out of the count.
      drawn += std::max<int>(0, static_cast<int>(elided.size()) - (elided.endsWith(QChar(0x2026)) ? 1 : 0));
      piece = elided;
    } else {
      drawn += lines[k].length;
    }
    painter.drawText(QRect(rect.left(), y, rect.width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, piece);
    y += lineHeight;
  }
  return drawn;
}

QImage MakeDropBitmap(const QString& resourceName) {
  QImage image(kDropPictureSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  EnsureResources();
  QSvgRenderer renderer(QStringLiteral(":/drag/%1.svg").arg(resourceName));
  // An unknown name gives the empty transparent picture, on which DrawDragText still writes the
  // text.
  if (!renderer.isValid()) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(kDropPictureSize)));
  return image;
}

QImage DrawDragText(const QString& resourceName, const QString& text) {
  QImage image = MakeDropBitmap(resourceName);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(UiFontName());
  font.setBold(true);
  font.setPointSize(DragTextPointSize(text));
  painter.setFont(font);
  painter.setPen(DragTextColor());
  // the folder's front panel, above the badge
  const QRect area(QPoint(6, 10), QPoint(image.width() - 8, image.height() - 25));
  QString shown = text;
  // The pair is replaced before the single line feed, otherwise its carriage return would stay in
  // the text. QTextLayout breaks lines at the separator character, not at a line feed.
  shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  shown.replace('\n', QChar::LineSeparator);
  DrawCenteredText(painter, area, shown);
  return image;
}

}  // namespace ulvek
