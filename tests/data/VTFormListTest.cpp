#include "data/VTFormList.h"

#include <gtest/gtest.h>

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
  int table_, mode_;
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

}  // namespace
}  // namespace ulvek
