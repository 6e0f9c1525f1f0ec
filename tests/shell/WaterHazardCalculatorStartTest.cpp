// After the program's own start against the stand-in server: a window
// holding a mixture (here a test host in place of the item editor) opens the
// list of water-hazard classes from its field's pick button; the list's
// calculator button works out the mixture's class from the reference
// points, asks, and checks the class's row. A mixture in no class unchecks
// every class row.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "hazard/ItemInfo.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "views/GridModel.h"
#include "views/PickHost.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/StaticActions.h"

namespace ulvek::test {
namespace {

// The window that opens the list, with the composition it holds.
class TMixtureHost : public QWidget, public IPickHost {
 public:
  TMixtureHost() {
    setWindowTitle(QStringLiteral("Směs"));
    auto* layout = new QVBoxLayout(this);
    Field = new TUlvekEdit(this);
    Field->setObjectName(QStringLiteral("edt_lzv"));
    layout->addWidget(Field);
    AllControls().GetObject(Field)->SetPickAction(ldLZV, 0, 0, 0);
    TStaticActions::SetupEdit(Field, TEditControlType::AEButton, -1);
    resize(320, 60);
  }
  const std::vector<TItemInfoRecord>* GetComposition() const override { return &Components; }
  TUlvekEdit* Field;
  TItemInfoRecords Components;
};

// A component classified by its Annex VI rows.
TItemInfoRecord AnnexComponent(TTexts codes, std::vector<int> factors, double upper) {
  TItemInfoRecord r;
  r.Source = 1;
  r.Annex.h = std::move(codes);
  r.Annex.m = std::move(factors);
  r.ConcFrom = 0;
  r.ConcTo = upper;
  return r;
}

class WaterHazardCalculatorStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }
};

// The check states of the class rows, by their class as the grid shows it;
// the list's other rows (the categories of the Czech water law) under "other",
// checked when any of them is.
std::map<QString, bool> ClassChecks(TvtForm& list) {
  std::map<QString, bool> checks;
  TVgWrap* rows = list.Wrapper();
  int code = -1;
  for (int c = 0; c < rows->columnCount(); ++c)
    if (rows->ColumnFieldName(c) == "no") code = c;
  for (int node = 0; node < rows->Tree()->RootNodeCount(); ++node) {
    const QString text = rows->CellText(node, code);
    const bool checked = rows->Tree()->Nodes[size_t(node)].CheckState == csCheckedNormal;
    if (text.startsWith(QLatin1String("WGK"))) checks[text] = checked;
    else checks[QStringLiteral("other")] = checks[QStringLiteral("other")] || checked;
  }
  return checks;
}

TEST_F(WaterHazardCalculatorStartTest, TheMixturesClassIsAskedForAndItsRowChecked) {
  bool listShown = false, buttonShown = false, shot = false;
  QString caption;
  QStringList asked;
  std::map<QString, bool> afterClass, afterNone;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    TMixtureHost host;
    // H410 takes precedence over H400: 6 points, weighted by the M-factor 10: WGK3 at 30 %
    host.Components = {AnnexComponent({"H400", "H410"}, {10, 10}, 30), AnnexComponent({"H302"}, {0}, 50)};
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    OnPickListShown([&](TvtForm* pick) {
      listShown = QTest::qWaitForWindowExposed(pick);
      auto* list = dynamic_cast<TvtEditForm*>(pick);
      ASSERT_TRUE(list);
      QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->Tree()->RootNodeCount() >= 3; }, 5000);
      buttonShown = list->btn_merge->isVisible();
      caption = list->btn_merge->Caption();
      // the question is answered Yes; the first time its window is kept as a picture
      QTimer answer;
      QObject::connect(&answer, &QTimer::timeout, [&] {
        TUlvekQuery* d = ShownDialog();
        if (!d || d->Buttons.empty()) return;
        asked << (d->TextLabel ? d->TextLabel->text() : QString());
        if (!shot) {
          QImage picture = pick->grab().toImage();
          shot = SaveArtefact(picture, "wgk-list") && SaveScreenshot(d, "wgk-question");
        }
        Click(d->Buttons.front(), QPoint(3, 3));
      });
      answer.start(20);
      QTest::mouseClick(list->btn_merge, Qt::LeftButton, {}, list->btn_merge->rect().center());
      QTest::qWaitFor([&] { return asked.size() == 1; }, 5000);
      QTest::qWait(50);
      afterClass = ClassChecks(*list);
      // the same mixture diluted to 0.1 %: no class
      host.Components = {AnnexComponent({"H400", "H410"}, {10, 10}, 0.1)};
      QTest::mouseClick(list->btn_merge, Qt::LeftButton, {}, list->btn_merge->rect().center());
      QTest::qWaitFor([&] { return asked.size() == 2; }, 5000);
      QTest::qWait(50);
      afterNone = ClassChecks(*list);
      QTest::mouseClick(list->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    });
    QTest::mouseClick(host.Field->RightButton()->Glyph, Qt::LeftButton);
    QTest::qWait(100);
  }));
  ASSERT_TRUE(listShown) << "the list of water-hazard classes did not open";
  EXPECT_TRUE(buttonShown);
  EXPECT_EQ(caption, QStringLiteral("AWsV (WGK)"));
  ASSERT_EQ(asked.size(), 2) << asked.join(" / ").toStdString();
  EXPECT_TRUE(asked[0].contains(QStringLiteral("WGK3"))) << asked[0].toStdString();
  EXPECT_TRUE(asked[1].contains(QStringLiteral("žádné třídy"))) << asked[1].toStdString();
  EXPECT_EQ(afterClass, (std::map<QString, bool>{{"WGK1", false}, {"WGK2", false}, {"WGK3", true}, {"other", false}}));
  EXPECT_EQ(afterNone, (std::map<QString, bool>{{"WGK1", false}, {"WGK2", false}, {"WGK3", false}, {"other", false}}));
  EXPECT_TRUE(shot);
}

}  // namespace
}  // namespace ulvek::test
