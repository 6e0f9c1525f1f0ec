// An edit with buttons at its edges under the user's own mouse and keyboard
// on the X server: Tab goes into the edit and on out of it, both ways,
// never stopping on a button; a click on a button runs that button's action
// and no other, a click on the text runs none, and a press on a button let
// go away from it is no click.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "controls/ButtonedEdit.h"
#include "tests/support/RealWindows.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

// A plain edit, the buttoned edit (a button at each edge) and a plain edit.
struct TButtonedWindow {
  TButtonedWindow() {
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("buttoned edit"));
    auto* layout = new QVBoxLayout(window.get());
    before = new QLineEdit(window.get());
    edit = new TButtonedEdit2(window.get());
    after = new QLineEdit(window.get());
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(edit), static_cast<QWidget*>(after)})
      layout->addWidget(w);
    images = new TEditImageList(16, 16, window.get());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::darkGray);
    images->Add(picture);
    edit->SetImages(images);
    for (TEditButton* b : {edit->LeftButton(), edit->RightButton()}) {
      b->SetImageIndex(0);
      b->SetVisible(true);
    }
    edit->OnLeftButtonClick = [this](TButtonedEdit2*) { ++leftRuns; };
    edit->OnRightButtonClick = [this](TButtonedEdit2*) { ++rightRuns; };
    window->resize(360, 130);
  }
  static QPoint Middle(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
  std::unique_ptr<QWidget> window;
  QLineEdit *before = nullptr, *after = nullptr;
  TButtonedEdit2* edit = nullptr;
  TEditImageList* images = nullptr;
  int leftRuns = 0, rightRuns = 0;
};

std::string FocusName() {
  QWidget* f = QApplication::focusWidget();
  return f ? f->metaObject()->className() : "nothing";
}

TEST(ButtonedEditInputTest, TabGoesThroughTheEditAndNeverOntoItsButtons) {
  ASSERT_TRUE(OnRealWindows());
  TButtonedWindow w;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  ASSERT_TRUE(w.edit->LeftButton()->Glyph->isVisible() && w.edit->RightButton()->Glyph->isVisible());
  ASSERT_TRUE(XClick(TButtonedWindow::Middle(w.before)));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.before; }, 5000));
  const struct {
    const char* Key;
    QWidget* To;
  } steps[] = {{"Tab", w.edit}, {"Tab", w.after}, {"shift+Tab", w.edit}, {"shift+Tab", w.before}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Key);
    ASSERT_TRUE(XKey(QString::fromLatin1(s.Key)));
    EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == s.To; }, 5000)) << "the focus is on " << FocusName();
  }
  // the edit takes typed text while it has the focus
  ASSERT_TRUE(XKey(QStringLiteral("Tab")));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.edit; }, 5000));
  ASSERT_TRUE(XType(QStringLiteral("Aceton")));
  EXPECT_TRUE(WaitUntil([&] { return w.edit->text() == QLatin1String("Aceton"); }, 5000)) << w.edit->text().toStdString();
  EXPECT_EQ(w.leftRuns + w.rightRuns, 0);
}

TEST(ButtonedEditInputTest, AClickOnAButtonRunsItsActionAndAClickOnTheTextRunsNone) {
  ASSERT_TRUE(OnRealWindows());
  TButtonedWindow w;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  ASSERT_TRUE(w.edit->LeftButton()->Glyph->isVisible() && w.edit->RightButton()->Glyph->isVisible());
  const struct {
    const char* Name;
    QPoint At;
    int Left, Right;
  } clicks[] = {
      {"right button", TButtonedWindow::Middle(w.edit->RightButton()->Glyph), 0, 1},
      {"left button", TButtonedWindow::Middle(w.edit->LeftButton()->Glyph), 1, 1},
      {"text", TButtonedWindow::Middle(w.edit), 1, 1},
      {"right button again", TButtonedWindow::Middle(w.edit->RightButton()->Glyph), 1, 2},
  };
  // the presses the edit and its buttons have had: a click that runs nothing has arrived too
  int releases = 0;
  struct TReleases : QObject {
    int* Count;
    explicit TReleases(int* count) : Count(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) ++*Count;
      return false;
    }
  } counter(&releases);
  for (QObject* o : {static_cast<QObject*>(w.edit), static_cast<QObject*>(w.edit->LeftButton()->Glyph),
                     static_cast<QObject*>(w.edit->RightButton()->Glyph)})
    o->installEventFilter(&counter);
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.Name);
    const int before = releases;
    ASSERT_TRUE(XClick(c.At));
    ASSERT_TRUE(WaitUntil([&] { return releases > before && QGuiApplication::mouseButtons() == Qt::NoButton; }, 5000));
    EXPECT_EQ(w.leftRuns, c.Left);
    EXPECT_EQ(w.rightRuns, c.Right);
  }
  // pressed on the right button and let go over the text: no click
  const int before = releases;
  ASSERT_TRUE(XPress(TButtonedWindow::Middle(w.edit->RightButton()->Glyph)));
  ASSERT_TRUE(XMouseMove(TButtonedWindow::Middle(w.edit)));
  ASSERT_TRUE(XRelease());
  ASSERT_TRUE(WaitUntil([&] { return releases > before && QGuiApplication::mouseButtons() == Qt::NoButton; }, 5000));
  EXPECT_EQ(w.rightRuns, 2) << "a press let go away from the button ran it";
  EXPECT_EQ(w.leftRuns, 1);
}

}  // namespace
}  // namespace ulvek
