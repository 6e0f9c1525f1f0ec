// The windows a form opens lie whole inside the available area of their
// opener's screen, however the opener stands at the screen's edges: a window
// the form owns, and a pick list centred on a narrower form.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "controls/UlvekAppForm.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "tests/support/RealWindows.h"
#include "tests/xcb/ToolkitFixture.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A form of the program, moved with its frame to a place on the screen.
std::unique_ptr<TUlvekAppForm> Opener(QPoint frameTopLeft, QSize size) {
  auto form = std::make_unique<TUlvekAppForm>(nullptr);
  form->setObjectName(QStringLiteral("opener"));
  form->resize(size);
  if (!ShowAndWait(form.get())) return nullptr;
  form->move(frameTopLeft);
  if (!WaitUntil([&] { return form->frameGeometry().topLeft() == frameTopLeft; })) return nullptr;
  return form;
}

// The corners of the screen an opener stands at, and how far it reaches out.
struct TPlace {
  const char* Name;
  bool Right, Bottom;
};
const TPlace kPlaces[] = {
    {"top left", false, false}, {"top right", true, false}, {"bottom left", false, true}, {"bottom right", true, true}};

QPoint CornerFor(const TPlace& p, QSize frame) {
  const QRect a = WorkArea();
  return {p.Right ? a.right() + 1 - frame.width() : a.left(), p.Bottom ? a.bottom() + 1 - frame.height() : a.top()};
}

TEST(PlacementTest, AWindowAFormOpensLiesOnTheScreenAtEveryCorner) {
  ASSERT_TRUE(OnRealWindows());
  for (const TPlace& p : kPlaces) {
    SCOPED_TRACE(p.Name);
    auto opener = Opener(CornerFor(p, QSize(300, 200) + QSize(2, 30)), QSize(300, 200));
    ASSERT_TRUE(opener);
    // a window of the form, wider and taller than it, centred on it
    TUlvekAppForm child(opener.get());
    child.setWindowFlag(Qt::Window);
    child.setObjectName(QStringLiteral("owned window"));
    child.resize(640, 420);
    child.move(opener->geometry().center() - QPoint(320, 210));
    ASSERT_TRUE(ShowAndWait(&child));
    QString why;
    EXPECT_TRUE(InsideAvailableScreen(&child, &why)) << why.toStdString();
  }
}

class PickerPlacementTest : public ToolkitFixture {
 protected:
  std::shared_ptr<TSQLUlvekTableDB> Rows() { return OneColumnRows("Látka", 3860100, 30); }
  TBasicData* List() { return OneColumnList("Látka", "Látky"); }
};

// The catalogue picker is centred on the item editor that opens it; an
// editor at the screen's edge used to put it partly off the screen.
TEST_F(PickerPlacementTest, APickListOpensWholeOnTheScreenBesideAnEditorAtTheEdge) {
  ASSERT_TRUE(OnRealWindows());
  for (const TPlace& p : kPlaces) {
    SCOPED_TRACE(p.Name);
    auto opener = Opener(CornerFor(p, QSize(260, 180) + QSize(2, 30)), QSize(260, 180));
    ASSERT_TRUE(opener);
    TvtForm picker(nullptr, Rows(), 0, List(), {});
    picker.resize(700, 460);
    picker.SetParentForm(opener.get());
    QString why = QStringLiteral("the pick list was not seen");
    bool inside = false;
    QTimer::singleShot(0, [&] {
      if (WaitUntil([&] { return picker.isVisible() && picker.windowHandle() && picker.windowHandle()->isExposed(); }))
        inside = WaitUntil([&] { return InsideAvailableScreen(&picker, &why); }, 3000);
      picker.close();
    });
    picker.ShowModal();
    EXPECT_TRUE(inside) << why.toStdString();
  }
}

}  // namespace
}  // namespace ulvek
