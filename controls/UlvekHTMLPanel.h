#pragma once
// A clickable tile: an image beside or above an HTML label, with hover and an
// optional latching "down" state.
//
// The image comes from an SVG list (by name, else by index) or from a plain
// list of pictures (by index). The HTML label is the panel's HTML() child,
// built by the panel when it gets a parent and again when its PPI changes.

#include <QPointer>
#include <functional>

#include "controls/LabelPanel.h"

namespace ulvek {

class TSvgImageList;
class TEditImageList;

enum class TImagePosition { ImageLeft = 0, ImageUp = 1 };

class TUlvekHTMLPanel : public TLabelPanel {
  Q_OBJECT
 public:
  explicit TUlvekHTMLPanel(QWidget* parent = nullptr);
  ~TUlvekHTMLPanel() override;

  bool HotTrack = true;
  TColor NormalColor() const { return normalColor_; }
  void SetNormalColor(TColor c);
  bool DownButton() const { return downButton_; }
  void SetDownButton(bool on);
  bool Down() const { return down_; }
  // Acts only on a latching panel (DownButton).
  void SetDown(bool on);
  TImagePosition ImagePosition() const { return imagePosition_; }
  void SetImagePosition(TImagePosition position);
  TColor DownColor() const { return downColor_; }
  void SetDownColor(TColor c);
  QString ImageName() const { return imageName_; }
  void SetImageName(const QString& name);
  double SizeRatio() const { return sizeRatio_; }
  // Stores the ratio and lays the HTML label out.
  void SetSizeRatio(double ratio);
  int ImageShiftTop = 4;
  int ImageShiftLeft = 6;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  // The image source: an SVG list or a list of pictures (setting one clears the other).
  const TSvgImageList* SVGImages() const { return svgImages_; }
  void SetSVGImages(const TSvgImageList* list);
  TEditImageList* Images() const { return images_; }
  void SetImages(TEditImageList* list);

  std::function<void()> OnClick;
  // Mouse moves over the HTML label, in the label's coordinates.
  std::function<void(QWidget* sender, Qt::KeyboardModifiers shift, int x, int y)> OnMouseMove;

  // Frees the HTML label (keeping its text and borders) and builds it again.
  void RebuildHTML();
  // A click on the HTML label: toggles Down on a latching panel, then clicks the panel.
  void HTMLClick();
  void Click();

  // Geometry, for painting and tests.
  // Where the SizeRatio writer puts the HTML label.
  TRect HTMLRect() const;
  // The image's area before the insets.
  TRect GetImageRect() const;
  // Where an SVG image is drawn now (insets, rounded shift and hover applied).
  TRect SVGImageRect() const;
  // Where a picture of the plain list is drawn now (x = 4 when disabled).
  QPoint PictureOrigin() const;
  // The SVG text shown, empty when none.
  QByteArray GetImageSVG() const;
  int FindSVGByName(const QString& name) const;
  int HoverOffset() const { return hoverOffset_; }
  // The face colour the state asks for.
  TColor StateColor() const { return downButton_ && down_ ? downColor_ : normalColor_; }

 signals:
  void Clicked();

 protected:
  void PaintPanel(QPainter& p) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SyncColor();
  bool OverHTML(const QPoint& pos) const;
  void ShiftBorders(int delta);

  TColor normalColor_ = clSilver;
  bool downButton_ = false;
  bool down_ = false;
  TImagePosition imagePosition_ = TImagePosition::ImageLeft;
  TColor downColor_ = clGray;
  QString imageName_;
  double sizeRatio_ = 0.2;
  int imageIndex_ = -1;
  const TSvgImageList* svgImages_ = nullptr;
  QPointer<TEditImageList> images_;
  int hoverOffset_ = 0;
  int builtPPI_ = 0;  // the PPI the HTML label was built for
  bool pressed_ = false;
};

}  // namespace ulvek
