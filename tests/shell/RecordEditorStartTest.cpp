// After the program's own start, the record editor builds a code list of the
// sample data from the definitions the program synchronised, and editors
// opened over each other keep the update thread from polling until the
// last of them is gone.

#include <gtest/gtest.h>

#include <QTest>

#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "editors/EditDetailForm.h"
#include "server/UpdateThread.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

class RecordEditorStartTest : public test::DesktopFixture {};

TEST_F(RecordEditorStartTest, NestedEditorsKeepTheUpdateThreadOffUntilBothAreClosed) {
  bool hadThread = false, loaded = false, offWithOuter = false, offWithBoth = false, offAfterInner = false,
       onAfterBoth = false;
  size_t texts = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    std::shared_ptr<THTTPUpdateThread> thread = module.UpdThread();
    hadThread = thread != nullptr;
    if (!thread) return;
    thread->SetEnabled(true);
    TAllData* all = module.AllData();
    if (!all->GetObject(ldHP)) all->CreateObject(ldHP);
    TBasicData* hp = all->GetObject(ldHP);
    hp->LoadColumns();

    auto* outer = new TvtEditDetailForm(&form, 0, hp, "outer", {}, -1);
    loaded = outer->RecordLoaded;
    texts = outer->MultiLangEdits.size();
    offWithOuter = !thread->IsEnabled();
    auto* inner = new TvtEditDetailForm(outer, edFieldTabs, hp, "inner", {}, -1);
    offWithBoth = !thread->IsEnabled();
    delete inner;
    offAfterInner = !thread->IsEnabled();
    delete outer;
    onAfterBoth = thread->IsEnabled();
  }));
  ASSERT_TRUE(hadThread) << "the program started without an update thread";
  EXPECT_TRUE(loaded) << "the sample code list did not open";
  // two per-language columns in the program's two languages
  EXPECT_EQ(texts, 4u);
  EXPECT_TRUE(offWithOuter);
  EXPECT_TRUE(offWithBoth);
  EXPECT_TRUE(offAfterInner) << "the inner editor switched polling on while the outer one was open";
  EXPECT_TRUE(onAfterBoth);
}

}  // namespace
}  // namespace ulvek
