// The edit-report round trip without a spreadsheet program: the copy is
// saved into the edit folder and handed to the desktop, and a spreadsheet
// program's lock files and saves are made by hand in the folder. One
// message "saved" per save while the copy is open, one "closed" when its
// lock file goes; nothing for a save without lock file; no second copy
// while the first is open.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "data/base/ThreadMessages.h"
#include "data/settings/State.h"
#include "reports/monitor/UlvekFolderMon.h"
#include "reports/workbook/Workbook.h"
#include "reports/workbook/Xlsx.h"
#include "server/ReportEngine.h"
#include "tests/support/SeamFakes.h"

namespace ulvek {
namespace {

class WorkbookPreview : public TPreview {
 public:
  WorkbookPreview() { workbook.Sheet(0)->SetText(1, 1, "first"); }
  TWorkbook* GetWorkbook() override { return &workbook; }
  void ExportWorkbook(const QString&, TPreviewOutput) override {}
  void ExportTo(const QString&, TPreviewOutput, const TPreviewOptions&, int, const TReportProgressCallback&) override {}
  TWorkbook workbook;
};

// How a spreadsheet program marks the copy open, and how it saves.
struct TProgram {
  const char* Name;
  QString (*LockName)(const QString& copy);
  bool SavesByRename;
};
const TProgram kPrograms[] = {
    {"office", [](const QString& copy) { return "~$" + copy.mid(2); }, true},
    {"office, short name", [](const QString& copy) { return "~$" + copy; }, true},
    {"libreoffice", [](const QString& copy) { return ".~lock." + copy + "#"; }, false},
};

class EditRoundTripTest : public ::testing::TestWithParam<TProgram> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    state.CachePath = (dir.path() + "/cache/").toStdString();
    SetAppState(&state);
    opener->OnOpen = [this](const QString& target) { opened << target; };
    target = TMessageTarget::Attach(&receiver, [this](const TWindowMessage& message) -> int64_t {
      TThreadProgressInfo info;
      if (message.Msg == WM_WORKBOOK_CHANGED && DecodeProgressMessage(message, info)) posted.push_back(info);
      return 0;
    });
  }
  void TearDown() override { SetAppState(nullptr); }

  QString Folder() const { return dir.path() + "/cache/edtpreview/"; }
  // the workbooks in the folder, without the office program's lock files
  // ("~$" + name ends as the copy does)
  QStringList Copies() const {
    QStringList files = QDir(Folder()).entryList({"*.xlsx"}, QDir::Files);
    files.removeIf([](const QString& f) { return f.startsWith(QLatin1String("~$")); });
    return files;
  }

  void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
  }
  // A save of the copy with a changed first cell, as the program does it.
  void Save(const QString& copy, const QString& text, bool byRename) {
    TWorkbook changed;
    changed.Sheet(0)->SetText(1, 1, text);
    const QByteArray bytes = WriteXlsx(changed);
    if (byRename) {
      Write(Folder() + "tmp1234.tmp", bytes);
      ASSERT_TRUE(QFile::remove(Folder() + copy));
      ASSERT_TRUE(QFile::rename(Folder() + "tmp1234.tmp", Folder() + copy));
    } else {
      Write(Folder() + copy, bytes);
    }
  }
  // Lets the notices arrive (the folder is quiet afterwards).
  void Settle() { QTest::qWait(300); }
  bool WaitForPosts(size_t count) {
    return QTest::qWaitFor([&] { return posted.size() >= count; }, 3000);
  }

  QTemporaryDir dir;
  tState state;
  test::TFaked<test::TFakeDesktopOpener> opener;
  QStringList opened;
  QObject receiver;
  TMessageTargetPtr target;
  std::vector<TThreadProgressInfo> posted;
  WorkbookPreview preview;
};

TEST_P(EditRoundTripTest, SavesAndCloseOfTheCopy) {
  const TProgram& program = GetParam();
  TUlvekPreviewFolderThread watch(target, preview);
  ASSERT_TRUE(watch.Active()) << watch.WatchError().toStdString();
  // the copy lies in the edit folder of the cache folder, named by the time
  const QString copy = watch.FileName();
  EXPECT_TRUE(QRegularExpression("^\\d{13}\\.xlsx$").match(copy).hasMatch()) << copy.toStdString();
  EXPECT_EQ(Copies(), QStringList{copy});
  EXPECT_EQ(opened, QStringList{Folder() + copy});
  const auto read = ReadXlsxFile(Folder() + copy);
  ASSERT_TRUE(read.Workbook);
  EXPECT_EQ(read.Workbook->Sheet(0)->Value(1, 1).Text, "first");

  // the program opens the copy
  Write(Folder() + program.LockName(copy), "user");
  Settle();
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(IsLockFileOf(program.LockName(copy), copy));
  EXPECT_EQ(watch.LockFileName(), program.LockName(copy));

  // two saves: one message each
  for (const QString text : {"second", "third"}) {
    const size_t before = posted.size();
    Save(copy, text, program.SavesByRename);
    ASSERT_TRUE(WaitForPosts(before + 1)) << text.toStdString();
    Settle();
    ASSERT_EQ(posted.size(), before + 1) << "one message per save";
    EXPECT_EQ(posted.back().State, kWorkbookSaved);
    EXPECT_EQ(QString::fromStdString(posted.back().Text), Folder() + copy);
    const auto saved = ReadXlsxFile(QString::fromStdString(posted.back().Text));
    ASSERT_TRUE(saved.Workbook);
    EXPECT_EQ(saved.Workbook->Sheet(0)->Value(1, 1).Text, text);
  }

  // the edit button again while the copy is open: no second copy
  watch.Reopen(preview);
  EXPECT_EQ(Copies(), QStringList{copy});
  EXPECT_EQ(opened.size(), 1);

  // the program closes the copy
  ASSERT_TRUE(QFile::remove(Folder() + program.LockName(copy)));
  ASSERT_TRUE(WaitForPosts(3));
  EXPECT_EQ(posted.back().State, kWorkbookClosed);
  EXPECT_EQ(QString::fromStdString(posted.back().Text), Folder() + copy);
  EXPECT_FALSE(watch.Active());
  EXPECT_TRUE(watch.LockFileName().isEmpty());
  // the window deletes the copy; the watch has ended already
  ASSERT_TRUE(QFile::remove(Folder() + copy));
  Settle();
  EXPECT_EQ(posted.size(), 3u);

  // the next use of the button hands out a fresh copy under a new name
  preview.workbook.Sheet(0)->SetText(1, 1, "fourth");
  watch.Reopen(preview);
  ASSERT_TRUE(watch.Active());
  EXPECT_NE(watch.FileName(), copy);
  EXPECT_EQ(Copies(), QStringList{watch.FileName()});
  EXPECT_EQ(opened.size(), 2);
  EXPECT_EQ(opened.back(), Folder() + watch.FileName());
}

INSTANTIATE_TEST_SUITE_P(Programs, EditRoundTripTest, ::testing::ValuesIn(kPrograms), [](const auto& info) {
  QString name = QString::fromLatin1(info.param.Name);
  return name.replace(QRegularExpression("[^A-Za-z]"), "_").toStdString();
});

TEST_F(EditRoundTripTest, NothingWithoutTheCopysLockFile) {
  TUlvekPreviewFolderThread watch(target, preview);
  ASSERT_TRUE(watch.Active());
  const QString copy = watch.FileName();
  // a save while no lock file was seen
  Save(copy, "unseen", true);
  Save(copy, "unseen too", false);
  // the lock file of another workbook, and that one's save and close
  Write(Folder() + "~$other.xlsx", "user");
  Write(Folder() + "other.xlsx", "x");
  ASSERT_TRUE(QFile::remove(Folder() + "~$other.xlsx"));
  Settle();
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(watch.Active());
  EXPECT_TRUE(watch.LockFileName().isEmpty());
}

TEST(EditLockFiles, Names) {
  const struct {
    const char* Name;
    const char* Workbook;
    bool Lock;
  } cases[] = {
      {"~$1734262622123.xlsx", "1734262622123.xlsx", true},
      {"~$34262622123.xlsx", "1734262622123.xlsx", true},
      {".~lock.1734262622123.xlsx#", "1734262622123.xlsx", true},
      {".~lock.1734262622123.xlsx", "1734262622123.xlsx", false},
      {"~$other.xlsx", "1734262622123.xlsx", false},
      {"1734262622123.xlsx", "1734262622123.xlsx", false},
      {"~$a.xlsx", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLockFileOf(c.Name, c.Workbook), c.Lock) << c.Name;
}

TEST(EditFolder, UnderTheCacheFolderOrRefused) {
  QTemporaryDir dir;
  tState state;
  state.CachePath = (dir.path() + "/c/").toStdString();
  SetAppState(&state);
  EXPECT_EQ(TUlvekPreviewFolderThread::EditFolder(), dir.path() + "/c/edtpreview/");
  // a folder that cannot be made: saving the copy reaches the caller
  QFile blocker(dir.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  state.CachePath = (dir.path() + "/file/").toStdString();
  WorkbookPreview preview;
  EXPECT_THROW(TUlvekPreviewFolderThread(nullptr, preview), EFolderMonError);
  SetAppState(nullptr);
}

}  // namespace
}  // namespace ulvek
