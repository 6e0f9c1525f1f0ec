#pragma once
// A single-line edit with a small clickable glyph at its left and right
// edge. Each side is a TEditButton carrying its settings and a glyph child
// window drawn inside the edit; the text margins keep typed text clear of a
// visible glyph. The typed edit paints the glyphs itself (PaintOverride).

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <vector>

class QMenu;

namespace ulvek {

class TButtonedEdit2;

// The pictures a buttoned edit shows, all of one size.
class TEditImageList : public QObject {
  Q_OBJECT
 public:
  TEditImageList(int width, int height, QObject* parent = nullptr) : QObject(parent), Width(width), Height(height) {}
  int Width, Height;
  std::vector<QImage> Images;
  void Add(const QImage& image) {
    Images.push_back(image);
    emit Changed();
  }
 signals:
  void Changed();
};

enum class TButtonPosition { bpLeft = 0, bpRight = 1 };
enum class TGlyphState { gsNormal = 0, gsHot = 1, gsPressed = 2 };

class TEditButton {
 public:
  class TGlyph : public QWidget {
   public:
    explicit TGlyph(TEditButton* button);
    TEditButton* Button;
    TGlyphState State = TGlyphState::gsNormal;
    std::function<void(TGlyph*, QPainter&)> PaintOverride;
    std::function<void()> OnClick;  // gets the edit as sender through the edit's handlers

   protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
  };

  TEditButton(TButtonedEdit2* edit, TButtonPosition position);
  virtual ~TEditButton();
  TEditButton(const TEditButton&) = delete;
  TEditButton& operator=(const TEditButton&) = delete;

  TButtonedEdit2* Edit;
  TGlyph* Glyph;
  TButtonPosition Position;
  QPointer<QMenu> DropDownMenu;

  int ImageIndex() const { return FImageIndex; }
  int HotImageIndex() const { return FHotImageIndex; }
  int PressedImageIndex() const { return FPressedImageIndex; }
  int DisabledImageIndex() const { return FDisabledImageIndex; }
  void SetImageIndex(int v);
  void SetHotImageIndex(int v);
  void SetPressedImageIndex(int v);
  void SetDisabledImageIndex(int v);
  // The image index drawn in the glyph's present state (-1 none).
  int CurrentImageIndex() const;
  bool Enabled() const;
  void SetEnabled(bool v);
  QString Hint() const;
  void SetHint(const QString& v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  virtual void UpdateGlyphBounds();

 private:
  int FImageIndex = -1, FHotImageIndex = -1, FPressedImageIndex = -1, FDisabledImageIndex = -1;
  bool FVisible = false;
};

class TButtonedEdit2 : public QLineEdit {
  Q_OBJECT
 public:
  explicit TButtonedEdit2(QWidget* parent = nullptr);
  ~TButtonedEdit2() override;

  TEditButton* LeftButton() const { return FLeft; }
  TEditButton* RightButton() const { return FRight; }
  TEditImageList* Images() const { return FImages; }
  void SetImages(TEditImageList* images);

  std::function<void(TButtonedEdit2*)> OnLeftButtonClick;
  std::function<void(TButtonedEdit2*)> OnRightButtonClick;

  virtual void UpdateTextMargins();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void ImagesChanged();
  TEditButton* FLeft = nullptr;
  TEditButton* FRight = nullptr;
  QPointer<TEditImageList> FImages;
  QMetaObject::Connection FLink, FGone;
};

}  // namespace ulvek
