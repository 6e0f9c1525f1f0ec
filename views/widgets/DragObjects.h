#pragma once
// The pictures that follow the mouse while something is dragged inside the
// program: a control's own picture (the filter rows of the filter dialog),
// and, for a grid row, a folder with the row's text that turns grey with a
// no-entry sign while the target under the mouse refuses the row.
//
// Both sit on QDrag: the accepted and the refused picture become the drag
// cursors of the copy and the ignore action, so the window system switches
// them as the targets answer; SetAccepted keeps the drag's own picture in
// step where the platform shows that one.

#include <QDrag>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;
class QMimeData;

namespace ulvek {

class TControlDragObject : public QObject {
  Q_OBJECT
 public:
  // Owned by the caller; the control may go first.
  TControlDragObject(QWidget* control, int hotSpotX, int hotSpotY);
  ~TControlDragObject() override;

  QWidget* Control() const { return control_; }
  QPoint HotSpot() const { return hotSpot_; }
  // The picture shown under the mouse: the control as it looks now.
  virtual QPixmap GetDragImages();
  // The drag of the control with this object's pictures; owned by the
  // control, made once. The mime data is handed over.
  QDrag* Drag(QMimeData* data = nullptr);
  // Runs the drag (blocks until the drop) and returns the action taken.
  Qt::DropAction Exec(QMimeData* data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);

 protected:
  virtual void PrepareDrag(QDrag& drag);
  QPointer<QWidget> control_;
  QPoint hotSpot_;
  QPointer<QDrag> drag_;
};

class TVTDragObject : public TControlDragObject {
  Q_OBJECT
 public:
  TVTDragObject(QWidget* control, int hotSpotX, int hotSpotY, const QString& text);

  const QString& Text() const { return text_; }
  bool Accepted() const { return accepted_; }
  int ImageIndex() const { return imageIndex_; }
  // The folder picture of the current answer (0 accepted, 1 refused).
  QPixmap GetDragImages() override;
  // Picture 0 (accepted) or 1 (refused), made on first use.
  QPixmap Picture(int index);
  // The target's answer while a drag runs: nothing when unchanged, else the
  // picture switches.
  void SetAccepted(bool accepted);

 signals:
  void ImageChanged(int imageIndex);

 protected:
  void PrepareDrag(QDrag& drag) override;

 private:
  void MakePictures();
  QString text_;
  bool accepted_ = true;
  int imageIndex_ = 0;
  QPixmap pictures_[2];
};

// Lets the drag picture show over a form and its direct child controls.
void EnableDragImages(QWidget* control);

// Draws a text word-wrapped and centred in the rectangle, centred
// vertically when shorter, ending with an ellipsis where it is cut at the
// bottom; returns the number of characters of the text drawn.
int DrawCenteredText(QPainter& painter, const QRect& rect, const QString& text);
// A drag picture ("DROPFOLDERC" or "DROPFOLDERM") on a transparent ground.
QImage MakeDropBitmap(const QString& resourceName);
// The picture with the drag text drawn on it.
QImage DrawDragText(const QString& resourceName, const QString& text);
// The point size of the drag text: 8, and 7 from 19 characters on.
int DragTextPointSize(const QString& text);

}  // namespace ulvek
