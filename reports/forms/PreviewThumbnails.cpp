/*
 * Lays out the document's pages as a centred column of small pictures and fills them in lazily.
 * Relayout works out each page's size and its top in content pixels; painting and hit testing turn
 * these into viewport positions through ThumbRect. paintEvent draws what images_ holds and
 * otherwise starts pending_, whose RenderNextInView renders one page, repaints its rectangle and
 * starts the timer again while more are missing. The layout has to be rebuilt whenever the pages
 * or the viewport's size change.
 */
#include "reports/forms/PreviewThumbnails.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "reports/forms/PagePreviewer.h"

namespace ulvek {

TPreviewThumbnails::TPreviewThumbnails(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  // a scroll area's viewport fills with its Base colour
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
  viewport()->setPalette(pal);
  verticalScrollBar()->setSingleStep(kWheelStep);
  UseFlatScrollBars(this);
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &TPreviewThumbnails::RenderNextInView);
}

TPreviewThumbnails::~TPreviewThumbnails() = default;

// The document is kept without ownership, so it has to stay valid until another one or null is
// set. The old one is disconnected first, or its changes would still reset this column.
void TPreviewThumbnails::SetDocument(TPreviewDocument* document) {
  if (document_) disconnect(document_, nullptr, this, nullptr);
  document_ = document;
  if (document_) connect(document_, &TPreviewDocument::Changed, this, &TPreviewThumbnails::DocumentChanged);
  DocumentChanged();
}

void TPreviewThumbnails::DocumentChanged() {
  images_.clear();
  selected_ = 0;
  Relayout();
  viewport()->update();
}

double TPreviewThumbnails::ThumbZoom(int page) const {
  const QSizeF paper = document_->PageSize(page);
  const int width = std::max(16, viewport()->width() - 2 * kGap);
  // A viewport 166 pixels wide leaves 150 for the picture, so paper 600 wide gets zoom 0.25 if
  // kMinZoom allows it. The limit of 1.0 keeps small paper from being enlarged.
  return paper.width() > 0 ? std::clamp(width / paper.width(), TPagePreviewer::kMinZoom, 1.0) : 0.1;
}

void TPreviewThumbnails::Relayout() {
  tops_.clear();
  sizes_.clear();
  // The zoom follows the viewport's width, so pictures drawn for the old layout may no longer fit
  // their rectangles.
  images_.clear();
  int y = kGap;
  const int pages = document_ ? document_->PageCount() : 0;
  for (int i = 0; i < pages; ++i) {
    const QSizeF paper = document_->PageSize(i);
    const double zoom = ThumbZoom(i);
    const QSize s(std::max(1, int(std::lround(paper.width() * zoom))),
                  std::max(1, int(std::lround(paper.height() * zoom))));
    tops_.push_back(y);
    sizes_.push_back(s);
    y += s.height() + kCaptionHeight + kGap;
  }
  // The end of the column closes the list: two pictures 200 pixels high give the tops 8 and 232
  // and the end 456. PageCount subtracts this entry.
  tops_.push_back(y);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
}

QRect TPreviewThumbnails::ThumbRect(int page) const {
  if (page < 0 || page >= PageCount()) return {};
  const QSize s = sizes_[page];
  return QRect(QPoint((viewport()->width() - s.width()) / 2, tops_[page] - verticalScrollBar()->value()), s);
}

void TPreviewThumbnails::SetSelectedPage(int page) {
  if (page == selected_ || page < 0 || page >= PageCount()) return;
  selected_ = page;
  const QRect r = ThumbRect(page);
  if (r.top() < 0 || r.bottom() > viewport()->height()) verticalScrollBar()->setValue(tops_[page] - kGap);
  viewport()->update();
}

void TPreviewThumbnails::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  if (!document_) return;
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  // The last page that starts at or above the visible top; the closing entry is left out of the
  // search. With the tops 8 and 232, scroll position 240 gives page 1, and position 0 gives -1,
  // which the loop raises to 0.
  const int first = int(std::upper_bound(tops_.begin(), tops_.end() - 1, top) - tops_.begin()) - 1;
  for (int i = std::max(0, first); i < PageCount() && tops_[i] < bottom; ++i) {
    const QRect r = ThumbRect(i);
    const QRect whole = r.adjusted(-3, -3, 3, 3 + kCaptionHeight);
    if (!whole.intersects(e->rect()) || r.bottom() + kCaptionHeight < 0) continue;
    if (i == selected_) p.fillRect(r.adjusted(-3, -3, 3, 3), palette().color(QPalette::Highlight));
    const auto it = images_.find(i);
    if (it != images_.end()) {
      p.drawImage(r.topLeft(), it->second);
    } else {
      // blank paper until its turn comes
      p.fillRect(r, Qt::white);
      p.setPen(QColor(0xC8, 0xC8, 0xC8));
      p.drawRect(r.adjusted(0, 0, -1, -1));
      // A timer already waiting is left alone. While held none is started; HoldRendering does that
      // on release.
      if (!held_ && !pending_.isActive()) pending_.start();
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(r.left(), r.bottom() + 1, r.width(), kCaptionHeight), Qt::AlignCenter, QString::number(i + 1));
  }
}

bool TPreviewThumbnails::InView(int page) const {
  const QRect r = ThumbRect(page);
  return !r.isEmpty() && r.bottom() >= 0 && r.top() < viewport()->height();
}

void TPreviewThumbnails::HoldRendering(bool hold) {
  if (hold == held_) return;
  held_ = hold;
  if (held_) pending_.stop();
  else if (isVisible()) pending_.start();
}

void TPreviewThumbnails::RenderNextInView() {
  if (!document_ || held_ || !isVisible()) return;
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  const int first = std::max(0, int(std::upper_bound(tops_.begin(), tops_.end() - 1, top) - tops_.begin()) - 1);
  int missing = -1, more = 0;
  // the first one may show only its caption
  for (int i = first; i < PageCount() && tops_[i] < bottom; ++i) {
    if (!InView(i) || images_.count(i)) continue;
    if (missing < 0) missing = i;
    else ++more;
  }
  // Pages scrolled out of view before their turn are passed over; a later paint that shows them
  // starts the timer again.
  if (missing < 0) return;
  images_.emplace(missing, document_->Render(missing, ThumbZoom(missing)));
  viewport()->update(ThumbRect(missing));
  if (more > 0) pending_.start();
}

void TPreviewThumbnails::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  Relayout();
}

void TPreviewThumbnails::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  for (int i = 0; i < PageCount(); ++i) {
    // A click counts for the same area that paintEvent uses: the page, its 3 pixel frame and the
    // caption. The 8 pixel gap keeps neighbouring frames apart.
    if (ThumbRect(i).adjusted(-3, -3, 3, 3 + kCaptionHeight).contains(pos)) {
      SetSelectedPage(i);
      emit PageClicked(i);
      return;
    }
  }
  QAbstractScrollArea::mousePressEvent(e);
}

void TPreviewThumbnails::wheelEvent(QWheelEvent* e) {
  ScrollBy(-(e->angleDelta().y() / 120) * kWheelStep);
  e->accept();
}

void TPreviewThumbnails::ScrollBy(int pixels) { verticalScrollBar()->setValue(verticalScrollBar()->value() + pixels); }

void TPreviewThumbnails::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace ulvek
