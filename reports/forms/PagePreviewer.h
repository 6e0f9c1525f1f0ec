#pragma once
// The page view of the preview window: a report workbook's printed pages,
// as the renderer cuts and draws them, one under the other at a zoom, with
// fitting to the page, its width or its height. Only the pages in view are
// drawn; a few drawn pages are kept for scrolling back.
//
// TPreviewDocument is what the page view and the thumbnails show: the
// workbook's pages (of the active sheet, or of all visible sheets), cut
// once and cut again after Invalidate.

#include <QAbstractScrollArea>
#include <QImage>
#include <QObject>
#include <future>
#include <map>
#include <memory>
#include <vector>

namespace ulvek {

class TWorkbook;
class TWorkbookPages;

class TPreviewDocument : public QObject {
  Q_OBJECT
 public:
  explicit TPreviewDocument(TWorkbook* workbook, QObject* parent = nullptr);
  ~TPreviewDocument() override;

  TWorkbook* Workbook() const { return workbook_; }
  void SetWorkbook(TWorkbook* workbook);
  // Pages of all visible sheets (true) or of the active sheet (false).
  bool AllVisibleSheets() const { return allSheets_; }
  void SetAllVisibleSheets(bool all);

  int PageCount();
  // A page's paper in page pixels (96 per inch).
  QSizeF PageSize(int page);
  // Starts cutting the pages on the page render thread, so that a window
  // builds its controls meanwhile; the page count and sizes wait for it,
  // and a page drawn ahead is drawn from these pages. The workbook must
  // stay unchanged until Settle.
  void CutAhead();
  // A page drawn at a zoom (1 = 96 pixels per inch).
  QImage Render(int page, double zoom);
  // The workbook changed (sheet, pictures, a reload): the pages are cut
  // again at the next use and the views repaint.
  void Invalidate();
  // Starts drawing a page at a zoom on the page render thread; Render of
  // that page at that zoom then takes the drawn image (waiting for it when
  // it is not done yet). The workbook must stay unchanged until Settle.
  void RenderAhead(int page, double zoom);
  // Waits for the pages being cut and a page being drawn ahead: before
  // anything changes the workbook.
  void Settle();
  bool RenderingAhead() const { return ahead_ != nullptr || cut_ != nullptr; }
  // Pages whose image drawn ahead was shown.
  int PagesDrawnAhead() const { return drawnAhead_; }

 signals:
  void Changed();

 private:
  TWorkbookPages& Pages();
  // Takes the pages cut ahead once they are done (nothing without a cut).
  void TakeCut();
  struct TAheadPage;
  struct TCut;
  TWorkbook* workbook_;
  bool allSheets_ = false;
  std::shared_ptr<TWorkbookPages> pages_;
  // The page count and sizes of the pages cut ahead, read while a page is
  // drawn from them on the render thread.
  std::vector<QSizeF> sizes_;
  QSizeF noPage_;  // the paper of a page out of range
  bool sized_ = false;
  std::unique_ptr<TCut> cut_;
  std::unique_ptr<TAheadPage> ahead_;
  int drawnAhead_ = 0;
};

enum class TAutoFit { None, Page, Width, Height };

// Gives a scroll area's bars the program's look with flat shades.
void UseFlatScrollBars(QAbstractScrollArea* area);

class TPagePreviewer : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TPagePreviewer(QWidget* parent = nullptr);
  ~TPagePreviewer() override;

  static constexpr double kMinZoom = 0.05, kMaxZoom = 4.0;
  static constexpr int kPageGap = 12;  // pixels between pages and around them

  TPreviewDocument* Document() const { return document_; }
  void SetDocument(TPreviewDocument* document);

  double Zoom() const { return zoom_; }
  // A fixed zoom (autofit off), kept inside kMinZoom..kMaxZoom.
  void SetZoom(double zoom);
  TAutoFit AutoFit() const { return autoFit_; }
  // Fits the current page to the view now and after every resize.
  void SetAutoFit(TAutoFit fit);

  // The page at the top of the view (0-based) and scrolling to one.
  int CurrentPage() const;
  void ShowPage(int page);
  // Starts drawing the page at the top on the page render thread, for the
  // first paint to show (a window opening draws it while it builds itself).
  void RenderCurrentPageAhead();
  // Pages drawn since the document was set (each drawing of a page counts).
  int RenderCount() const { return renderCount_; }

 signals:
  void ZoomChanged(double zoom);
  // After a paint that drew at least one page.
  void PagesPainted();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void DocumentChanged();
  void Relayout();
  void ApplyAutoFit();
  // The zoom the autofit gives a view of that size.
  double FittedZoom(const QSize& view);
  QSize ZoomedSize(int page);
  const QImage& PageImage(int page);

  TPreviewDocument* document_ = nullptr;
  double zoom_ = 1.0;
  TAutoFit autoFit_ = TAutoFit::None;
  std::vector<int> tops_;  // the top of each page in content pixels, and the end
  int contentWidth_ = 0;
  std::map<int, QImage> images_;  // pages drawn at the current zoom
  int renderCount_ = 0;
};

}  // namespace ulvek
