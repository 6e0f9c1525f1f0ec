// The pictogram precedence rules, the pictogram order and the class order
// follow the reference data: the central server changes them while the
// program runs, a synchronisation brings the rows, and the hazard
// information shows the change without a restart.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <nlohmann/json.hpp>

#include "hazard/ClassShorter.h"
#include "hazard/HGHSInfo.h"
#include "server/HTTPThread.h"
#include "server/RequestState.h"
#include "server/UpdateThread.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

class ClassRulesFollowTest : public test::DesktopFixture {};

// Skin corrosion (class 5, GHS05) with skin irritation (class 6, GHS07), and
// the class order of eye irritation (7) and skin corrosion (5).
struct TSeen {
  TTexts Pictograms;
  TTexts ClassOrder;
};

TSeen Look() {
  THGHSInfo info;
  LoadHGHSInfo(info, "[5,6]", {}, false);
  TSeen seen;
  seen.Pictograms = GetGHSSymbols(info, false);
  TStaticClassIndex::SortClassIds({"5", "7"}, seen.ClassOrder);
  return seen;
}

TEST_F(ClassRulesFollowTest, ChangedRulesTakeEffectAfterASynchronisation) {
  TSeen before, after;
  bool synchronised = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    before = Look();
    // the central server drops the rule of class 5, puts GHS07 before GHS05
    // and renames eye irritation so that it sorts after skin corrosion
    peer->PutRow("info", "ulvek", 10041, {{"n", "classshort"}, {"data", {{"4", {6, 7}}}}}, "A", "classshort");
    peer->PutRow(
        "info", "ulvek", 1,
        {{"n", "symbolsort"}, {"v", {"GHS01", "GHS02", "GHS03", "GHS04", "GHS06", "GHS08", "GHS07", "GHS05", "GHS09"}}},
        "A", "symbolsort");
    for (const char* lang : {"CZ", "EN"})
      peer->PutRow("class", "ulvek", 7, {{"cl", "Skin Sens. 1"}, {"t", "Senzibilizace kůže, kategorie 1"}}, lang,
                   "Skin Sens. 1");
    synchronised = module.UpdThread() && module.UpdThread()->TriggerAndWait(true, 30000) == rsOk;
    // the reactions reach the main thread as posted calls
    QElapsedTimer waited;
    waited.start();
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      after = Look();
    } while (after.Pictograms.size() < 2 && waited.elapsed() < 10000);
  }));
  EXPECT_EQ(before.Pictograms, TTexts({"GHS05"}));
  EXPECT_EQ(before.ClassOrder, TTexts({"7", "5"}));  // Eye Irrit. 2, Skin Corr. 1A
  ASSERT_TRUE(synchronised);
  EXPECT_EQ(after.Pictograms, TTexts({"GHS07", "GHS05"}));
  EXPECT_EQ(after.ClassOrder, TTexts({"5", "7"}));  // Skin Corr. 1A, Skin Sens. 1
}

}  // namespace
}  // namespace ulvek
