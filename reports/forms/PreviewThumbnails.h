#pragma once
// The thumbnails of the preview window: the pages of the preview document
// as small pictures in a column. A thumbnail is drawn only when it comes
// into view (a long report opens without drawing pages nobody looks at);
// a click shows that page in the page view.

#include <QAbstractScrollArea>
#include <QImage>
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
  bool IsRendered(int page) const { return images_.count(page) > 0; }
  int RenderedCount() const { return int(images_.size()); }
  // The thumbnail's rectangle in the viewport (empty for none).
  QRect ThumbRect(int page) const;
  // Scrolls the column by pixels (down for a positive number).
  void ScrollBy(int pixels);
  int SelectedPage() const { return selected_; }
  void SetSelectedPage(int page);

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

  TPreviewDocument* document_ = nullptr;
  std::vector<int> tops_;  // top of each thumbnail in content pixels, and the end
  std::vector<QSize> sizes_;
  std::map<int, QImage> images_;
  int selected_ = 0;
};

}  // namespace ulvek
