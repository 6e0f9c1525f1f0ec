#pragma once
// The thumbnails of the preview window: the pages of the preview document
// as small pictures in a column. A thumbnail is drawn only when it comes
// into view (a long report opens without drawing pages nobody looks at),
// and not within the paint that finds it missing: the column shows blank
// paper first and draws the pages in view one per pass of the event loop,
// so that the window's first paint (the page view's page) waits for none
// of them and scrolling stays smooth. A click shows that page in the page
// view.

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <map>

namespace ulvek {

class TPreviewDocument;

class TPreviewThumbnails : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TPreviewThumbnails(QWidget* parent = nullptr);
  ~TPreviewThumbnails() override;

  static constexpr int kGap = 8;             // pixels around the thumbnails
  static constexpr int kCaptionHeight = 16;  // the page number under each
  static constexpr int kWheelStep = 40;      // pixels per wheel notch

  TPreviewDocument* Document() const { return document_; }
  void SetDocument(TPreviewDocument* document);

  int PageCount() const { return int(tops_.size()) - 1 < 0 ? 0 : int(tops_.size()) - 1; }
  // Whether a page's thumbnail has been drawn since the last change.
  // Thumbnails in view are drawn in the passes of the event loop after
  // the paint that showed them missing.
  bool IsRendered(int page) const { return images_.count(page) > 0; }
  int RenderedCount() const { return int(images_.size()); }
  // The thumbnail's rectangle in the viewport (empty for none).
  QRect ThumbRect(int page) const;
  // Scrolls the column by pixels (down for a positive number).
  void ScrollBy(int pixels);
  int SelectedPage() const { return selected_; }
  void SetSelectedPage(int page);
  // While held, missing thumbnails show blank paper and none is drawn;
  // releasing draws those in view.
  void HoldRendering(bool hold);
  bool RenderingHeld() const { return held_; }

 signals:
  void PageClicked(int page);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void DocumentChanged();
  void Relayout();
  double ThumbZoom(int page) const;
  // Draws the first missing thumbnail still in view, and asks for the
  // next pass while others are missing.
  void RenderNextInView();
  bool InView(int page) const;

  TPreviewDocument* document_ = nullptr;
  std::vector<int> tops_;  // top of each thumbnail in content pixels, and the end
  std::vector<QSize> sizes_;
  std::map<int, QImage> images_;
  QTimer pending_;  // a missing thumbnail in view waits for it
  int selected_ = 0;
  bool held_ = false;
};

}  // namespace ulvek
