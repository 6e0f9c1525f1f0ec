// The pictures of a dragged grid row and of a dragged control.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/Artefacts.h"
#include "views/widgets/DragObjects.h"

namespace ulvek {
namespace {

// A row list that starts the drag of its row when the mouse moves with the button held.
class TRowSource : public QLabel {
 public:
  // The fixed size keeps the press at (20, 20) and the move to (40, 25) inside the label.
  explicit TRowSource(const QString& text) : QLabel(text) { setFixedSize(220, 40); }
  // Starts as a value the test does not expect, so that IgnoreAction at the end proves that Exec
  // ran and returned.
  Qt::DropAction Result = Qt::MoveAction;
  QString DraggedText;
  QPixmap DraggedPicture;
  QPoint DraggedHotSpot;

 protected:
  void mousePressEvent(QMouseEvent* e) override { pressed_ = e->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Moves without the left button or shorter than 4 pixels start nothing. The test goes from
    // (20, 20) to (40, 25), a Manhattan length of 20 + 5 = 25.
    if (!(e->buttons() & Qt::LeftButton) || (e->position().toPoint() - pressed_).manhattanLength() < 4) return;
    // The hyphen stands for the line break of the row's text, so "Methanol-Laboratoř" is dragged
    // as two lines.
    TVTDragObject object(this, 10, 70, text().replace('-', '\n'));
    auto* data = new QMimeData;
    data->setText(object.Text());
    QDrag* drag = object.Drag(data);
    // Text, picture and hot spot are noted before Exec, because the QDrag need not exist any more
    // once the drag has ended.
    DraggedText = object.Text();
    DraggedPicture = drag->pixmap();
    DraggedHotSpot = drag->hotSpot();
    Result = object.Exec(nullptr);
  }

 private:
  QPoint pressed_;
};

int OpaquePixels(const QImage& image, const QRect& area) {
  int n = 0;
  // QRect::bottom() and right() are the last pixels inside the rectangle, hence <= in both loops.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) ++n;
  return n;
}

TEST(DragObjectsTest, TextSizeByLength) {
  struct Case {
    int length;
    int points;
  };
  // 18 and 19 lie on the two sides of the limit: up to 18 characters are drawn at 8 points, longer
  // texts at 7.
  for (const Case& c : {Case{0, 8}, Case{18, 8}, Case{19, 7}, Case{60, 7}})
    EXPECT_EQ(DragTextPointSize(QString(c.length, 'x')), c.points) << c.length;
}

TEST(DragObjectsTest, CentredTextAndEllipsis) {
  QImage image(120, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font = painter.font();
  // The size is set explicitly so that what fits into the rectangle does not hang on the
  // application's default font size.
  font.setPointSize(8);
  painter.setFont(font);
  const QRect area(6, 10, 100, 40);
  const QString shortText = QStringLiteral("Aceton");
  // The result is the number of characters drawn, so a text that fits returns its full length.
  EXPECT_EQ(DrawCenteredText(painter, area, shortText), shortText.size());
  const QString longText = QStringLiteral("Hydroxid sodný šupinky technický v pytlích po dvaceti pěti kilogramech");
  QImage second(120, 60, QImage::Format_ARGB32_Premultiplied);
  second.fill(Qt::white);
  QPainter p2(&second);
  p2.setFont(font);
  const int drawn = DrawCenteredText(p2, area, longText);
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, longText.size());  // cut at the bottom with an ellipsis
  EXPECT_EQ(DrawCenteredText(p2, area, QString()), 0);
  painter.end();
  p2.end();
  // one line sits in the middle of the rectangle: the same ink above and below its middle
  auto inked = [](const QImage& img, int top, int bottom) {
    // Counts pixels darker than mid grey on the white ground. The rectangle spans y 10 to 49 with
    // its middle at 30, so the inked band 22 to 37 lies evenly around it.
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
  };
  EXPECT_EQ(inked(image, 0, 22), 0);  // nothing near the top of the rectangle
  EXPECT_GT(inked(image, 22, 38), 0);
  EXPECT_EQ(inked(image, 42, 60), 0);
}

TEST(DragObjectsTest, RowPicturesSwitchOnRefusalOnly) {
  QWidget grid;
  grid.resize(200, 100);
  TVTDragObject object(&grid, 10, 70, QStringLiteral("Aceton p.a.\nSklad hořlavin"));
  QSignalSpy changes(&object, &TVTDragObject::ImageChanged);
  EXPECT_TRUE(object.Accepted());
  EXPECT_EQ(object.ImageIndex(), 0);
  const QImage accepted = object.Picture(0).toImage();
  const QImage refused = object.Picture(1).toImage();
  ASSERT_FALSE(accepted.isNull());
  // Equal sizes let one picture replace the other during a drag without moving the hot spot.
  EXPECT_EQ(accepted.size(), refused.size());
  EXPECT_NE(accepted, refused);
  EXPECT_EQ(qAlpha(accepted.pixel(0, 0)), 0);  // the ground is transparent
  EXPECT_GT(OpaquePixels(accepted, accepted.rect()), accepted.width() * accepted.height() / 3);
  EXPECT_TRUE(test::SaveArtefact(accepted, "drag_row_accepted"));
  EXPECT_TRUE(test::SaveArtefact(refused, "drag_row_refused"));

  QDrag* drag = object.Drag();
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->hotSpot(), QPoint(10, 70));
  EXPECT_EQ(drag->pixmap().toImage(), accepted);
  // The cursors per action carry the two pictures as well, so a target that ignores the drag shows
  // the refused one.
  EXPECT_EQ(drag->dragCursor(Qt::CopyAction).toImage(), accepted);
  EXPECT_EQ(drag->dragCursor(Qt::IgnoreAction).toImage(), refused);

  object.SetAccepted(true);  // the same answer again: nothing
  EXPECT_EQ(changes.count(), 0);
  object.SetAccepted(false);
  EXPECT_EQ(object.ImageIndex(), 1);
  // The QDrag taken earlier is still the same object; its pixmap is exchanged in place.
  EXPECT_EQ(drag->pixmap().toImage(), refused);
  object.SetAccepted(false);
  // Four answers are given in this test but only two differ from the one before, so the signal
  // comes once here and twice in the end, the second time with picture index 0.
  EXPECT_EQ(changes.count(), 1);
  object.SetAccepted(true);
  EXPECT_EQ(drag->pixmap().toImage(), accepted);
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes[1][0].toInt(), 0);
}

TEST(DragObjectsTest, TheDragGoesWithTheObject) {
  QWidget grid;
  QPointer<QDrag> drag;
  {
    TVTDragObject object(&grid, 10, 70, QStringLiteral("Toluen"));
    drag = object.Drag();
    ASSERT_TRUE(drag);
  }
  // Deletions requested with deleteLater wait for an event loop, which this test does not run, so
  // they are delivered by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(drag.isNull());
}

TEST(DragObjectsTest, AUserDragsARow) {
  TRowSource source(QStringLiteral("Methanol-Laboratoř"));
  source.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
  QTest::mousePress(&source, Qt::LeftButton, {}, QPoint(20, 20));
  // The event is built by hand because the handler reads buttons(): a move has no button of its
  // own, but the left one must be reported as held.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 25), source.mapToGlobal(QPointF(40, 25)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  // sendEvent is synchronous, so the whole drag, Exec included, is over when it returns.
  QApplication::sendEvent(&source, &move);
  QTest::mouseRelease(&source, Qt::LeftButton, {}, QPoint(40, 25));
  EXPECT_EQ(source.DraggedText, "Methanol\nLaboratoř");
  EXPECT_EQ(source.DraggedHotSpot, QPoint(10, 70));
  EXPECT_FALSE(source.DraggedPicture.isNull());
  EXPECT_EQ(source.Result, Qt::IgnoreAction);  // nothing took the row
}

TEST(DragObjectsTest, AControlShowsItsOwnPicture) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* row = new QLabel(QStringLiteral("Název obsahuje \"barva\""), &form);
  row->setStyleSheet("background: #dde8f0; padding: 4px;");
  layout->addWidget(row);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Called on the form alone; the property must reach the child label too.
  EnableDragImages(&form);
  EXPECT_TRUE(form.property("displayDragImage").toBool());
  EXPECT_TRUE(row->property("displayDragImage").toBool());

  TControlDragObject object(row, 5, 6);
  const QPixmap picture = object.GetDragImages();
  // The picture covers the whole control, so the hot spot (5, 6) can be given in the control's own
  // coordinates.
  EXPECT_EQ(picture.size(), row->size());
  QDrag* drag = object.Drag();
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->hotSpot(), QPoint(5, 6));
  EXPECT_EQ(drag->pixmap().size(), row->size());
  EXPECT_TRUE(test::SaveArtefact(picture.toImage(), "drag_control"));
}

}  // namespace
}  // namespace ulvek
