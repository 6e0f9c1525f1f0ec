#include "reports/forms/PagePreviewer.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "reports/render/RenderPage.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

// ----- TPreviewDocument -----

namespace {

// One long-lived thread draws pages ahead: a thread keeps its own font
// caches, so a fresh thread per window would load the report fonts anew.
QThreadPool& PageRenderPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool(QCoreApplication::instance());
    p->setObjectName(QStringLiteral("PageRenderPool"));
    p->setMaxThreadCount(1);
    return p;
  }();
  return *pool;
}

// A page lies on white paper, so every pixel is opaque: taken as an image
// without alpha it is copied onto the window instead of blended, with the
// same pixels.
QImage OpaquePage(QImage image) {
  if (image.format() == QImage::Format_ARGB32_Premultiplied) image.reinterpretAsFormat(QImage::Format_RGB32);
  return image;
}

// The program's style with flat scroll bars: the gradients of its groove,
// handle and buttons take a fill of every row, a noticeable part of the
// window's first paint, for shades a user hardly tells from plain colours.
class TFlatScrollBarStyle : public QProxyStyle {
 public:
  // A colour with an alpha laid over an opaque one.
  static QColor Over(const QColor& top, int alpha, const QColor& under) {
    const auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QColor button = bar->palette.button().color();
    const QColor groove = button.darker(106);
    // the outline as it shows over the groove, opaque: plain fills only
    const QColor edge = Over(bar->palette.window().color().darker(140), 180, groove);
    painter->save();
    const QRect r = bar->rect;
    painter->fillRect(r, groove);
    painter->fillRect(horizontal ? QRect(r.left(), r.top(), r.width(), 1) : QRect(r.left(), r.top(), 1, r.height()), edge);
    const auto part = [&](SubControl sub) { return proxy()->subControlRect(control, bar, sub, widget); };
    const auto shade = [&](SubControl sub) {
      if (!(bar->activeSubControls & sub)) return button.lighter(104);
      return (bar->state & State_Sunken) ? button.darker(110) : button.lighter(110);
    };
    const auto box = [&](const QRect& b, const QColor& fill) {
      painter->fillRect(b, edge);
      painter->fillRect(b.adjusted(1, 1, -1, -1), fill);
    };
    if (bar->subControls & SC_ScrollBarSlider) {
      const QRect slider = part(SC_ScrollBarSlider);
      box(slider.adjusted(horizontal ? -1 : 0, horizontal ? 0 : -1, horizontal ? 0 : 1, horizontal ? 1 : 0),
          shade(SC_ScrollBarSlider));
    }
    const struct {
      SubControl Sub;
      PrimitiveElement Arrow;
    } lines[] = {{SC_ScrollBarSubLine, horizontal ? PE_IndicatorArrowLeft : PE_IndicatorArrowUp},
                 {SC_ScrollBarAddLine, horizontal ? PE_IndicatorArrowRight : PE_IndicatorArrowDown}};
    for (const auto& line : lines) {
      if (!(bar->subControls & line.Sub)) continue;
      const QRect b = part(line.Sub);
      box(b, shade(line.Sub));
      QStyleOption arrow(*bar);
      arrow.rect = b.adjusted(2, 2, -2, -2);
      proxy()->drawPrimitive(line.Arrow, &arrow, painter, widget);
    }
    painter->restore();
  }
};

}  // namespace

void UseFlatScrollBars(QAbstractScrollArea* area) {
  static TFlatScrollBarStyle* style = [] {
    auto* made = new TFlatScrollBarStyle;
    made->setParent(QCoreApplication::instance());
    return made;
  }();
  area->verticalScrollBar()->setStyle(style);
  area->horizontalScrollBar()->setStyle(style);
}

// The pages cut on the render thread, with their count and sizes for the
// window to lay itself out by while a page is drawn from them.
struct TCutPages {
  std::shared_ptr<TWorkbookPages> Pages;
  std::vector<QSizeF> Sizes;
  QSizeF NoPage;
};

struct TPreviewDocument::TAheadPage {
  int Page;
  double Zoom;
  std::future<QImage> Image;
};

struct TPreviewDocument::TCut {
  std::shared_future<TCutPages> Done;
};

TPreviewDocument::TPreviewDocument(TWorkbook* workbook, QObject* parent) : QObject(parent), workbook_(workbook) {}

TPreviewDocument::~TPreviewDocument() { Settle(); }

void TPreviewDocument::SetWorkbook(TWorkbook* workbook) {
  Settle();
  workbook_ = workbook;
  Invalidate();
}

void TPreviewDocument::SetAllVisibleSheets(bool all) {
  if (all == allSheets_) return;
  Settle();
  allSheets_ = all;
  Invalidate();
}

void TPreviewDocument::CutAhead() {
  Settle();
  pages_.reset();
  sizes_.clear();
  sized_ = false;
  if (!workbook_) return;
  auto promise = std::make_shared<std::promise<TCutPages>>();
  cut_ = std::make_unique<TCut>(TCut{promise->get_future().share()});
  const TWorkbook* workbook = workbook_;
  const TPageScope scope = allSheets_ ? TPageScope::AllVisibleSheets : TPageScope::ActiveSheet;
  PageRenderPool().start([promise, workbook, scope] {
    try {
      TCutPages cut;
      cut.Pages = std::make_shared<TWorkbookPages>(*workbook, scope);
      const int pages = cut.Pages->PageCount();
      cut.Sizes.reserve(size_t(std::max(0, pages)));
      for (int i = 0; i < pages; ++i) cut.Sizes.push_back(cut.Pages->PageSize(i));
      cut.NoPage = cut.Pages->PageSize(-1);
      promise->set_value(std::move(cut));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
}

void TPreviewDocument::TakeCut() {
  if (!cut_) return;
  std::unique_ptr<TCut> cut = std::move(cut_);
  try {
    const TCutPages& done = cut->Done.get();
    pages_ = done.Pages;
    sizes_ = done.Sizes;
    noPage_ = done.NoPage;
    sized_ = true;
  } catch (const std::exception&) {
    // cut again here, where a failure reaches the caller
  }
}

void TPreviewDocument::RenderAhead(int page, double zoom) {
  if (ahead_) {
    ahead_->Image.wait();
    ahead_.reset();
  }
  if (!workbook_) return;
  auto promise = std::make_shared<std::promise<QImage>>();
  ahead_ = std::make_unique<TAheadPage>(TAheadPage{page, zoom, promise->get_future()});
  // Drawn from the pages being cut or cut ahead, whose copied sizes are all
  // the window reads meanwhile (it draws from them only after Settle);
  // without them the thread cuts its own.
  std::shared_future<TCutPages> cut = cut_ ? cut_->Done : std::shared_future<TCutPages>();
  std::shared_ptr<TWorkbookPages> cutPages = sized_ ? pages_ : nullptr;
  const TWorkbook* workbook = workbook_;
  const TPageScope scope = allSheets_ ? TPageScope::AllVisibleSheets : TPageScope::ActiveSheet;
  PageRenderPool().start([promise, cut, cutPages, workbook, scope, page, zoom]() mutable {
    try {
      // the cut was queued first on this one thread: it is done by now
      if (cut.valid()) cutPages = cut.get().Pages;
      QImage image = cutPages ? RenderPage(*cutPages, page, zoom) : RenderPage(*workbook, scope, page, zoom);
      cutPages.reset();
      cut = {};
      promise->set_value(OpaquePage(std::move(image)));
    } catch (...) {
      cutPages.reset();
      cut = {};
      promise->set_exception(std::current_exception());
    }
  });
}

void TPreviewDocument::Settle() {
  if (ahead_) {
    ahead_->Image.wait();
    ahead_.reset();
  }
  TakeCut();
}

TWorkbookPages& TPreviewDocument::Pages() {
  TakeCut();
  if (!pages_) {
    static const TWorkbook empty;
    const TWorkbook& wb = workbook_ ? *workbook_ : empty;
    pages_ = std::make_shared<TWorkbookPages>(wb, allSheets_ ? TPageScope::AllVisibleSheets : TPageScope::ActiveSheet);
  }
  return *pages_;
}

int TPreviewDocument::PageCount() {
  TakeCut();
  return sized_ ? int(sizes_.size()) : Pages().PageCount();
}

QSizeF TPreviewDocument::PageSize(int page) {
  TakeCut();
  if (sized_) return page >= 0 && page < int(sizes_.size()) ? sizes_[size_t(page)] : noPage_;
  return Pages().PageSize(page);
}

QImage TPreviewDocument::Render(int page, double zoom) {
  if (ahead_ && ahead_->Page == page && ahead_->Zoom == zoom) {
    std::future<QImage> image = std::move(ahead_->Image);
    ahead_.reset();
    try {
      QImage drawn = image.get();
      ++drawnAhead_;
      return drawn;
    } catch (const std::exception&) {
      // drawn here again below, where a failure reaches the caller
    }
  }
  // another page or zoom: the one drawn ahead is of no use now
  Settle();
  return OpaquePage(RenderPage(Pages(), page, zoom));
}

void TPreviewDocument::Invalidate() {
  Settle();
  pages_.reset();
  sizes_.clear();
  sized_ = false;
  emit Changed();
}

// ----- TPagePreviewer -----

TPagePreviewer::TPagePreviewer(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // a scroll area's viewport fills with its Base colour
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, QColor(0x80, 0x80, 0x80));
  viewport()->setPalette(pal);
  verticalScrollBar()->setSingleStep(40);
  horizontalScrollBar()->setSingleStep(40);
  UseFlatScrollBars(this);
}

TPagePreviewer::~TPagePreviewer() = default;

void TPagePreviewer::SetDocument(TPreviewDocument* document) {
  if (document_) disconnect(document_, nullptr, this, nullptr);
  document_ = document;
  renderCount_ = 0;
  if (document_) connect(document_, &TPreviewDocument::Changed, this, &TPagePreviewer::DocumentChanged);
  DocumentChanged();
}

void TPagePreviewer::DocumentChanged() {
  images_.clear();
  ApplyAutoFit();
  Relayout();
  viewport()->update();
}

void TPagePreviewer::SetZoom(double zoom) {
  autoFit_ = TAutoFit::None;
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return;
  const int page = CurrentPage();
  zoom_ = zoom;
  images_.clear();
  Relayout();
  ShowPage(page);
  viewport()->update();
  emit ZoomChanged(zoom_);
}

void TPagePreviewer::SetAutoFit(TAutoFit fit) {
  autoFit_ = fit;
  const int page = CurrentPage();
  ApplyAutoFit();
  Relayout();
  ShowPage(page);
  viewport()->update();
}

void TPagePreviewer::ApplyAutoFit() {
  if (autoFit_ == TAutoFit::None || !document_ || document_->PageCount() == 0) return;
  const double zoom = FittedZoom(viewport()->size());
  if (std::abs(zoom - zoom_) > 1e-9) {
    zoom_ = zoom;
    images_.clear();
    emit ZoomChanged(zoom_);
  }
}

double TPagePreviewer::FittedZoom(const QSize& view) {
  const QSizeF paper = document_->PageSize(std::max(0, CurrentPage()));
  if (paper.width() <= 0 || paper.height() <= 0) return zoom_;
  const double w = std::max(1, view.width() - 2 * kPageGap);
  const double h = std::max(1, view.height() - 2 * kPageGap);
  double zoom = zoom_;
  switch (autoFit_) {
    case TAutoFit::Page: zoom = std::min(w / paper.width(), h / paper.height()); break;
    case TAutoFit::Width: zoom = w / paper.width(); break;
    case TAutoFit::Height: zoom = h / paper.height(); break;
    case TAutoFit::None: break;
  }
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

QSize TPagePreviewer::ZoomedSize(int page) {
  const QSizeF paper = document_->PageSize(page);
  return QSize(std::max(1, int(std::lround(paper.width() * zoom_))),
               std::max(1, int(std::lround(paper.height() * zoom_))));
}

void TPagePreviewer::Relayout() {
  tops_.clear();
  contentWidth_ = 0;
  int y = kPageGap;
  const int pages = document_ ? document_->PageCount() : 0;
  for (int i = 0; i < pages; ++i) {
    const QSize s = ZoomedSize(i);
    tops_.push_back(y);
    y += s.height() + kPageGap;
    contentWidth_ = std::max(contentWidth_, s.width() + 2 * kPageGap);
  }
  tops_.push_back(y);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
}

int TPagePreviewer::CurrentPage() const {
  if (tops_.size() < 2) return 0;
  const int y = verticalScrollBar()->value() + kPageGap;
  const auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
  return std::max(0, int(it - tops_.begin()) - 1);
}

void TPagePreviewer::ShowPage(int page) {
  if (page < 0 || page + 1 >= int(tops_.size())) return;
  verticalScrollBar()->setValue(tops_[page] - kPageGap);
}

const QImage& TPagePreviewer::PageImage(int page) {
  auto it = images_.find(page);
  if (it != images_.end()) return it->second;
  // keep the pages near the view only
  while (images_.size() >= 8) {
    auto far = std::max_element(images_.begin(), images_.end(), [page](const auto& a, const auto& b) {
      return std::abs(a.first - page) < std::abs(b.first - page);
    });
    images_.erase(far);
  }
  ++renderCount_;
  return images_.emplace(page, document_->Render(page, zoom_)).first->second;
}

void TPagePreviewer::RenderCurrentPageAhead() {
  if (!document_ || document_->PageCount() == 0) return;
  double zoom = zoom_;
  if (autoFit_ != TAutoFit::None) {
    // A window not shown yet has not laid out its viewport: the view is
    // the area inside the frame, less the vertical bar that a document
    // taller than the area brings.
    QSize view = maximumViewportSize();
    zoom = FittedZoom(view);
    const int pages = document_->PageCount();
    const double tall = kPageGap + pages * (document_->PageSize(0).height() * zoom + kPageGap);
    if (tall > view.height() && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
      view.rwidth() -= verticalScrollBar()->sizeHint().width();
      zoom = FittedZoom(view);
    }
  }
  const int page = CurrentPage();
  if (images_.count(page) == 0) document_->RenderAhead(page, zoom);
}

void TPagePreviewer::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  // the viewport paints its own grey around the pages (it does not fill
  // itself first: the pages would cover most of that fill)
  const QColor grey = viewport()->palette().color(QPalette::Base);
  if (!document_ || tops_.size() < 2) {
    for (const QRect& r : e->region()) p.fillRect(r, grey);
    return;
  }
  const int top = verticalScrollBar()->value();
  const int left = horizontalScrollBar()->value();
  const int bottom = top + viewport()->height();
  const int pages = int(tops_.size()) - 1;
  struct TShown {
    int Page;
    QRect Rect;
  };
  std::vector<TShown> shown;
  QRegion around = e->region();
  auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, top) - tops_.begin() - 1;
  for (int i = std::max<long>(0, first); i < pages && tops_[i] < bottom; ++i) {
    const QSize s = ZoomedSize(i);
    const int x = std::max(kPageGap, (std::max(contentWidth_, viewport()->width()) - s.width()) / 2) - left;
    const QRect r(QPoint(x, tops_[i] - top), s);
    if (!r.intersects(e->rect())) continue;
    shown.push_back({i, r});
    around -= r;
  }
  for (const QRect& r : around) p.fillRect(r, grey);
  for (const TShown& page : shown) {
    p.fillRect(page.Rect.translated(3, 3), QColor(0x50, 0x50, 0x50));
    const QImage& image = PageImage(page.Page);
    if (image.size() != page.Rect.size()) p.fillRect(page.Rect, grey);
    p.drawImage(page.Rect.topLeft(), image);
  }
  if (!shown.empty()) emit PagesPainted();
}

void TPagePreviewer::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  const int page = CurrentPage();
  ApplyAutoFit();
  Relayout();
  if (autoFit_ != TAutoFit::None) ShowPage(page);
}

void TPagePreviewer::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace ulvek
