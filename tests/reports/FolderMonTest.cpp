// The folder monitor in a temporary folder: its refusals with their texts,
// the notices of real file operations, and its end (at once when asked,
// by itself when the folder goes).

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "reports/monitor/FolderMon.h"

namespace ulvek {
namespace {

// Ceiling in milliseconds for each wait on the monitor. qWaitFor returns as soon as its condition
// holds, so a passing test need not spend it all.
constexpr int kWaitMs = 3000;

// The ASSERT macros of gtest need a function that returns void, and a failed one leaves just this
// helper: the failure is recorded, but the calling test goes on.
void WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(content);
  file.close();
}

// The message of the refusal that an action throws; empty when none.
QString Refusal(const std::function<void()>& action) {
  try {
    action();
  } catch (const EFolderMonError& e) {
    // Exceptions of other types pass through and fail the calling test.
    return e.Message();
  }
  return {};
}

class FolderMonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The final slash lets the tests append file names directly and matches the form in which
    // Folder() gives the path back.
    folder = dir.path() + "/";
    mon.OnChange = [this](TFolderMon&, const TFolderItemInfo& info) { seen.push_back(info); };
  }
  // Waits until the notices include the expected one.
  bool WaitFor(const TFolderItemInfo& expected) {
    // The search covers all notices since the last clear, so one that arrived during an earlier
    // wait still counts, and the order of arrival is not checked. qWaitFor runs the event loop
    // between looks.
    return QTest::qWaitFor([&] { return std::find(seen.begin(), seen.end(), expected) != seen.end(); }, kWaitMs);
  }
  QTemporaryDir dir;
  QString folder;
  TFolderMon mon;
  std::vector<TFolderItemInfo> seen;
};

TEST_F(FolderMonTest, RefusesToStartWithoutEventsOrFolder) {
  struct Case {
    const char* Name;
    QString Folder;
    TFolderEvents Events;
    const char* Message;
  };
  // The first row breaks both rules and expects the text about events, so the events are checked
  // before the folder.
  const Case cases[] = {
      {"no events", QString(), 0, kFolderMonNoEvents},
      {"no events, folder fine", QStringLiteral("<dir>"), 0, kFolderMonNoEvents},
      {"missing folder", QStringLiteral("<dir>/missing"), FolderEventBit(feFileName), kFolderMonNoFolder},
      {"no folder given", QString(), FolderEventBit(feFileName), kFolderMonNoFolder},
      {"a file, not a folder", QStringLiteral("<dir>/file.txt"), FolderEventBit(feFileName), kFolderMonNoFolder},
  };
  // Must exist before the loop, or the last row would test a missing path a second time.
  WriteFile(folder + "file.txt", "x");
  for (const Case& c : cases) {
    TFolderMon m;
    m.SetFolder(QString(c.Folder).replace("<dir>", dir.path()));
    m.SetEvents(c.Events);
    int activated = 0;
    m.OnActivated = [&](TFolderMon&) { ++activated; };
    EXPECT_EQ(Refusal([&] { m.Activate(); }), QString::fromLatin1(c.Message)) << c.Name;
    // A refused activation leaves the monitor inactive and does not call OnActivated.
    EXPECT_FALSE(m.Active()) << c.Name;
    EXPECT_EQ(activated, 0) << c.Name;
  }
  EXPECT_EQ(Refusal([] { TFolderMonWorker worker(nullptr); }), QString::fromLatin1(kFolderMonNoMonitor));
}

TEST_F(FolderMonTest, FolderAndEventsChangeOnlyWhileInactive) {
  mon.SetFolder(dir.path());
  EXPECT_EQ(mon.Folder(), folder);  // with its delimiter
  mon.SetEvents(FolderEventBit(feFileName));
  int activated = 0, deactivated = 0;
  mon.OnActivated = [&](TFolderMon&) { ++activated; };
  mon.OnDeactivated = [&](TFolderMon&) { ++deactivated; };
  mon.Activate();
  ASSERT_TRUE(mon.Active());
  mon.Activate();  // already active: nothing happens
  EXPECT_EQ(activated, 1);

  // the same folder in other letter case is the same folder
  EXPECT_EQ(Refusal([&] { mon.SetFolder(dir.path().toUpper()); }), QString());
  EXPECT_EQ(Refusal([&] { mon.SetFolder(folder.toLower()); }), QString());
  // Accepting the path in other letter case does not replace the spelling that was set first.
  EXPECT_EQ(mon.Folder(), folder);
  EXPECT_EQ(Refusal([&] { mon.SetFolder(folder + "other"); }), QString::fromLatin1(kFolderMonFolderWhileActive));
  // Setting the value already held is accepted even while active; a different one is refused.
  EXPECT_EQ(Refusal([&] { mon.SetEvents(FolderEventBit(feFileName)); }), QString());
  EXPECT_EQ(Refusal([&] { mon.SetEvents(FolderEventBit(feLastWrite)); }),
            QString::fromLatin1(kFolderMonEventsWhileActive));
  // The refused calls have changed neither setting.
  EXPECT_EQ(mon.Folder(), folder);
  EXPECT_EQ(mon.Events(), FolderEventBit(feFileName));

  mon.Deactivate();
  EXPECT_FALSE(mon.Active());
  EXPECT_EQ(deactivated, 1);
  mon.Deactivate();  // already inactive
  EXPECT_EQ(deactivated, 1);
  // This folder does not exist, yet the setter takes it: existence is a matter for Activate.
  mon.SetFolder(folder + "other");
  mon.SetEvents(FolderEventBit(feLastWrite));
  EXPECT_EQ(mon.Folder(), folder + "other/");
  EXPECT_EQ(mon.Events(), FolderEventBit(feLastWrite));
}

TEST_F(FolderMonTest, FilterFlagsOfTheEvents) {
  // Flags of single events are combined with OR: 0x1 and 0x10 give 0x11. The full set 0xFF becomes
  // 0x17F, where 0x80 stays unset and 0x100 is set, so the event bits cannot simply be passed on
  // as the filter.
  const std::pair<TFolderEvents, uint32_t> cases[] = {
      {0, 0},
      {FolderEventBit(feFileName), 0x1},
      {FolderEventBit(feDirName), 0x2},
      {FolderEventBit(feFileName) | FolderEventBit(feLastWrite), 0x11},
      {FolderEventBit(feSecurity), 0x100},
      {0xFF, 0x17F},
  };
  for (auto [events, filter] : cases) EXPECT_EQ(FolderEventFilter(events), filter) << int(events);
}

TEST_F(FolderMonTest, ReportsAddedRemovedRenamedAndWritten) {
  mon.SetFolder(folder);
  mon.SetEvents(FolderEventBit(feFileName) | FolderEventBit(feLastWrite));
  // The first file is written right after this call, so the test relies on the watch being in
  // place when Activate returns.
  mon.Activate();
  WriteFile(folder + "a.txt", "one");
  EXPECT_TRUE(WaitFor({"a.txt", faAdded}));
  EXPECT_TRUE(WaitFor({"a.txt", faModified}));  // closed after writing
  // One rename gives two notices, the old name and the new one, each with its own action.
  ASSERT_TRUE(QFile::rename(folder + "a.txt", folder + "b.txt"));
  EXPECT_TRUE(WaitFor({"a.txt", faRenamedOld}));
  EXPECT_TRUE(WaitFor({"b.txt", faRenamedNew}));
  ASSERT_TRUE(QFile::remove(folder + "b.txt"));
  EXPECT_TRUE(WaitFor({"b.txt", faRemoved}));
  // folders are not file names
  ASSERT_TRUE(QDir().mkdir(folder + "sub"));
  // Written after the folder was made, so that once its notice is here, one for "sub" should have
  // come too and the count of zero below means something.
  WriteFile(folder + "c.txt", "x");
  ASSERT_TRUE(WaitFor({"c.txt", faAdded}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), TFolderItemInfo{"sub", faAdded}), 0);
}

TEST_F(FolderMonTest, SubfoldersOnlyWhenAsked) {
  // Made before activation, so that making the folders causes no notices of its own.
  ASSERT_TRUE(QDir().mkpath(folder + "sub/deep"));
  for (const bool subtree : {false, true}) {
    // Each pass starts with an empty list and uses its own file name; a name from the first pass
    // would already exist in the second and would not be an addition.
    seen.clear();
    mon.WatchSubtree = subtree;
    mon.SetFolder(folder);
    mon.SetEvents(FolderEventBit(feFileName));
    mon.Activate();
    const QString name = subtree ? "two.txt" : "one.txt";
    WriteFile(folder + "sub/deep/" + name, "x");
    WriteFile(folder + "marker" + name, "x");  // a notice of the top folder comes in any case
    ASSERT_TRUE(WaitFor({"marker" + name, faAdded}));
    // Leaves a late notice from the subfolder some time to arrive after the marker's.
    QTest::qWait(50);
    // Names are reported relative to the watched folder, with forward slashes.
    const bool reported = std::count(seen.begin(), seen.end(), TFolderItemInfo{"sub/deep/" + name, faAdded}) > 0;
    EXPECT_EQ(reported, subtree);
    // Activate does nothing on an active monitor, so without this the second pass would not start
    // with the new WatchSubtree.
    mon.Deactivate();
  }
}

TEST_F(FolderMonTest, DeactivateEndsTheWorkerAtOnceAndDropsLateNotices) {
  mon.SetFolder(folder);
  mon.SetEvents(FolderEventBit(feFileName));
  mon.Activate();
  WriteFile(folder + "queued.txt", "x");  // a notice that may still be on its way
  QElapsedTimer clock;
  clock.start();
  // The test runs no event loop between the write and this call, so a notice waiting there has not
  // been handled yet.
  mon.Deactivate();
  EXPECT_LT(clock.elapsed(), 1000);  // no waiting for a change in the folder
  WriteFile(folder + "after.txt", "x");
  // Runs the event loop, which gives a notice left over from before or after the deactivation its
  // chance to show up wrongly.
  QTest::qWait(200);
  EXPECT_TRUE(seen.empty());
  // a new activation hears only its own notices
  mon.Activate();
  WriteFile(folder + "again.txt", "x");
  EXPECT_TRUE(WaitFor({"again.txt", faAdded}));
  // The wait proves that the new notice came; this proves that neither queued.txt nor after.txt
  // came with it.
  for (const TFolderItemInfo& info : seen) EXPECT_EQ(info.FileName, "again.txt");
}

TEST_F(FolderMonTest, AVanishedFolderDeactivatesTheMonitor) {
  // A folder inside the temporary one, so that it can be removed and made again while its parent
  // stays.
  const QString watched = folder + "watched/";
  ASSERT_TRUE(QDir().mkpath(watched));
  mon.SetFolder(watched);
  mon.SetEvents(FolderEventBit(feFileName));
  int deactivated = 0;
  mon.OnDeactivated = [&](TFolderMon&) { ++deactivated; };
  mon.Activate();
  ASSERT_TRUE(QDir(watched).removeRecursively());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !mon.Active(); }, kWaitMs));
  // The monitor ended without a call to Deactivate, and still announced it exactly once.
  EXPECT_EQ(deactivated, 1);
  // made again, it can be watched again
  ASSERT_TRUE(QDir().mkpath(watched));
  // Folder, events and handlers are not set again: they outlast the monitor's own deactivation.
  mon.Activate();
  WriteFile(watched + "x.txt", "x");
  EXPECT_TRUE(WaitFor({"x.txt", faAdded}));
}

}  // namespace
}  // namespace ulvek
