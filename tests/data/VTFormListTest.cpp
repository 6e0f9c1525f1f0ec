#include "data/store/VTFormList.h"

#include <gtest/gtest.h>

#include <QObject>

#include "data/store/QueryResult.h"
#include "platform/MainThread.h"

#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

struct FakeForm : IVTForm {
  FakeForm(int table, int mode, int* alive) : table_(table), mode_(mode), alive_(alive) { ++*alive_; }
  ~FakeForm() override { --*alive_; }
  int Table() const override { return table_; }
  int Mode() const override { return mode_; }
  bool IsVisible() const override { return visible; }
  bool FreeOnCloseRequested() const override { return false; }
  int64_t RowCount() const override { return rows; }
  void Reload(const RawUTF8& q, int mode) override {
    query = q;
    mode_ = mode;
    ++reloads;
  }
  void WaitForRefresh(int) override {}
  void ShowAgain(QObject* owner, const TSQLUlvekTableDB* preselected, int options) override {
    shownFor = owner;
    shownChecked = preselected ? preselected->RowCount() : -1;
    shownOptions = options;
  }
  int table_, mode_;
  QObject* shownFor = nullptr;
  int shownChecked = -2, shownOptions = -1;
  int* alive_;
  bool visible = false;
  int64_t rows = 10000;
  RawUTF8 query;
  int reloads = 0;
};

class VTFormListTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    list = std::make_unique<TVTFormList>(
        [this](TBasicData* ds, int mode, int, const RawUTF8&) {
          return std::make_unique<FakeForm>(ds->Table, mode, &alive);
        },
        [this] { return now; });
    list->LowMemory = false;
    list->RowLimit = 1000;
  }
  void TearDown() override {
    list.reset();
    StoreFixture::TearDown();
  }
  int alive = 0;
  int64_t now = 0;
  std::unique_ptr<TVTFormList> list;
};

TEST_F(VTFormListTest, ReusesFreesAndSweeps) {
  TBasicData* eccs = Open(ldEccs);
  IVTForm* a = list->GetForm(eccs, true, 0, 0, "q1");
  ASSERT_NE(a, nullptr);
  // handed out twice without closing: a second form, freed when closed
  IVTForm* b = list->GetForm(eccs, true, 0, 0, "q2");
  ASSERT_NE(b, a);
  EXPECT_EQ(alive, 2);
  EXPECT_GE(list->CloseForm(b), 0);
  EXPECT_EQ(alive, 1);
  // a large data set stays for reuse and is reloaded
  EXPECT_EQ(list->CloseForm(a), -1);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(list->GetForm(eccs, true, 0, 0, "q3"), a);
  EXPECT_EQ(static_cast<FakeForm*>(a)->query, "q3");
  // another mode needs another form; the old one goes
  EXPECT_EQ(list->CloseForm(a), -1);
  IVTForm* c = list->GetForm(eccs, false, 2, 0, "q4");
  EXPECT_EQ(c->Mode(), 2);
  EXPECT_EQ(static_cast<FakeForm*>(c)->reloads, 0);  // a new form, not the old one reloaded
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(list->IsOpen(ldEccs));

  now = 10 * 60000;
  list->Sweep();
  EXPECT_EQ(alive, 1);
  now = 16 * 60000;  // TimeoutMinutes 15 after its hand-out at 0
  static_cast<FakeForm*>(c)->visible = true;
  list->Sweep();
  EXPECT_EQ(alive, 1);  // visible forms stay
  static_cast<FakeForm*>(c)->visible = false;
  list->Sweep();
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(list->IsOpen(ldEccs));
}

TEST_F(VTFormListTest, LowMemoryAlwaysFrees) {
  list->LowMemory = true;
  IVTForm* a = list->GetForm(Open(ldEccs), true, 0, 0, "");
  EXPECT_EQ(list->CloseForm(a), 0);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list->CloseFormOf(ldEccs), -1);
  list->GetForm(Open(ldMSDS), true, 0, 0, "");
  list->CloseAll();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list->Count(), 0);
}

// A form asked for by a window with rows to check: a new form is made for
// that window and those rows; a kept one is shown again for the new ones.
TEST_F(VTFormListTest, FormsAreMadeAndShownAgainForTheirOwnerAndPreselection) {
  std::vector<TVTFormArgs> made;
  TVTFormList withArgs(
      [&](const TVTFormArgs& a) {
        made.push_back(a);
        return std::make_unique<FakeForm>(a.DataSet->Table, a.Mode, &alive);
      },
      [this] { return now; });
  withArgs.LowMemory = false;
  withArgs.RowLimit = 1000;
  QObject mainWindow, editor;
  TBasicData* eccs = Open(ldEccs);
  auto checked = TSQLUlvekTableDB::FromCells({"ID"}, {"7", "9"});
  IVTForm* a = withArgs.GetForm(&mainWindow, eccs, true, 0, 0x40, "q1", checked.get());
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].Owner, &mainWindow);
  EXPECT_EQ(made[0].DataSet, eccs);
  EXPECT_EQ(made[0].Options, 0x40);
  EXPECT_EQ(made[0].Query, "q1");
  EXPECT_EQ(made[0].Preselected, checked.get());
  // kept (a large data set), then asked for by another window without rows
  EXPECT_EQ(withArgs.CloseForm(a), -1);
  EXPECT_EQ(withArgs.GetForm(&editor, eccs, true, 0, 0x80, "q2"), a);
  EXPECT_EQ(made.size(), 1u);
  auto* fake = static_cast<FakeForm*>(a);
  EXPECT_EQ(fake->shownFor, &editor);
  EXPECT_EQ(fake->shownChecked, -1);
  EXPECT_EQ(fake->shownOptions, 0x80);
  EXPECT_EQ(fake->query, "q2");
  EXPECT_EQ(withArgs.CloseForm(a), -1);
  EXPECT_EQ(withArgs.GetForm(&mainWindow, eccs, true, 0, 0, "q3", checked.get()), a);
  EXPECT_EQ(fake->shownFor, &mainWindow);
  EXPECT_EQ(fake->shownChecked, 2);
}

// The list sweeps on its own timer: a form unused for longer than the
// time-out goes without anyone calling Sweep.
TEST_F(VTFormListTest, ItsTimerSweeps) {
  ASSERT_TRUE(list->SweepTimerActive());
  EXPECT_EQ(list->SweepTimerInterval(), TVTFormList::SweepIntervalMs);
  EXPECT_EQ(TVTFormList::SweepIntervalMs, 300000);
  IVTForm* a = list->GetForm(Open(ldEccs), true, 0, 0, "");
  EXPECT_EQ(list->CloseForm(a), -1);  // kept
  list->SetSweepTimerInterval(20);
  now = 16 * 60000;
  WaitMs(5000, [&] { return alive == 0; });
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(list->IsOpen(ldEccs));
}

}  // namespace
}  // namespace ulvek
