/*
 * Exercises name cleaning and, on real files in temporary folders, unique names, copying,
 * deletion, mapped reads and atomic writes. The OutputFolderTest cases add a store, so that output
 * folders and info texts come from table rows. The two tests of ExecuteFile install the fixture's
 * state with SetAppState before their first call, catch the accepted targets in a fake opener, and
 * set the state back to nullptr before the fixture goes away. The last test covers the font table
 * and the system texts.
 */
#include "data/files/FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "data/settings/SystemInfo.h"
#include "data/text/InfoTexts.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/SeamFakes.h"

namespace ulvek {
namespace {

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on.
void Touch(const QString& f) { ASSERT_TRUE(WriteFileAtomic(f, "x")); }

TEST(FileUtils, KnownFoldersEndWithADelimiter) {
  for (TKnownFolder k : {kfTemp, kfProgramData, kfRoamingAppData, kfDesktop, kfDocuments}) {
    // Callers can append a file name directly, because the delimiter is part of the result and is
    // '/' on every platform.
    QString f = GetKnownFolder(k);
    EXPECT_FALSE(f.isEmpty()) << k;
    EXPECT_TRUE(f.endsWith('/')) << f.toStdString();
  }
  EXPECT_TRUE(ProgramFolder().endsWith('/'));
}

TEST(FileUtils, SafeFileName) {
  EXPECT_EQ(SafeFileName("a:b?c.xlsx"), "a_b_c.xlsx");
  // Each forbidden character is replaced one for one, so the length stays the same. The inner dots
  // may stay, because without separators around them they no longer name a parent folder.
  EXPECT_EQ(SafeFileName("x/../y\\z|*<>\"\t"), "x_.._y_z______");
  EXPECT_EQ(SafeFileName(".."), "__");
  EXPECT_EQ(SafeFileName("."), "_");
  // Using '.' as the replacement would turn ".." into itself again, so '_' is used here in spite
  // of the argument.
  EXPECT_EQ(SafeFileName("..", '.'), "__");
  EXPECT_EQ(SafeFileName("Sklad č. 1"), "Sklad č. 1");

  // The 13 characters of the folder count towards the limit of 259, which leaves 246 for the name:
  // 242 letters plus ".pdf". A name without an extension is cut to 241, and so is the one ending
  // in ".abcdefg".
  const QString folder = "/tmp/reports/";
  QString cut = SafeFileName(QString(300, 'a') + ".pdf", '_', folder);
  EXPECT_EQ(folder.size() + cut.size(), 259);
  EXPECT_TRUE(cut.endsWith(".pdf"));
  QString noExt = SafeFileName(QString(300, 'b'), '_', folder);
  EXPECT_EQ(folder.size() + noExt.size() + 5, 259);  // room kept for ".xlsx"
  QString longExt = SafeFileName(QString(300, 'c') + ".abcdefg", '_', folder);
  EXPECT_EQ(folder.size() + longExt.size() + 5, 259);
  EXPECT_EQ(SafeFileName("short.txt", '_', folder), "short.txt");
}

TEST(FileUtils, UniqueNamesAndSuffixes) {
  QTemporaryDir dir;
  Touch(dir.path() + "/report.xlsx");
  Touch(dir.path() + "/report(1).xlsx");
  // The first free number is taken: (1) exists, so the result is (2). UniqueFileName returns the
  // bare name, UniqueFilePath the whole path.
  EXPECT_EQ(UniqueFileName(dir.path(), "report.xlsx"), "report(2).xlsx");
  EXPECT_EQ(UniqueFileName(dir.path(), "other.xlsx"), "other.xlsx");
  EXPECT_EQ(UniqueFilePath(dir.path() + "/report.xlsx"), dir.path() + "/report(2).xlsx");
  EXPECT_EQ(AddFileNameSuffix("a.txt", "2"), "a_2.txt");
  EXPECT_EQ(AddFileNameSuffix("a.txt", ""), "a.txt");
  EXPECT_EQ(AddFileNameSuffix("noext", "2"), "noext_2");
  // the suffix goes before the extension at the end, wherever else its text occurs
  const std::pair<const char*, const char*> cases[] = {
      {"a.pdf.pdf", "a.pdf_CZ.pdf"},
      {"label.xlsx.backup.xlsx", "label.xlsx.backup_CZ.xlsx"},
      {"report.doc.docx", "report.doc_CZ.docx"},
      {"x.txt", "x_CZ.txt"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(AddFileNameSuffix(name, "CZ"), expected) << name;
}

TEST(FileUtils, FolderTests) {
  QTemporaryDir dir;
  EXPECT_TRUE(IsFolderWritable(dir.path()));
  // Asking whether a folder is writable must leave no chk.tmp in it.
  EXPECT_FALSE(QFile::exists(dir.path() + "/chk.tmp"));
  EXPECT_FALSE(IsFolderWritable(dir.path() + "/missing"));
  EXPECT_FALSE(IsFolderWritable(""));
  // A file that does not exist counts as unlocked, so a caller may go on and create it.
  EXPECT_TRUE(IsFileUnlocked(dir.path() + "/none"));
  Touch(dir.path() + "/f");
  EXPECT_TRUE(IsFileUnlocked(dir.path() + "/f"));
  EXPECT_TRUE(IsValidPath(dir.path() + "/a b/c.xlsx"));
  // Unix file systems accept '?' in a name; the rule is that of the program and holds on every
  // platform.
  EXPECT_FALSE(IsValidPath(dir.path() + "/a?b/c.xlsx"));
  EXPECT_FALSE(IsValidPath(""));
  EXPECT_FALSE(IsValidPath(dir.path() + "/" + QString(300, 'x')));
}

TEST(FileUtils, CopyAndDeleteFolders) {
  QTemporaryDir dir;
  const QString src = dir.path() + "/src", dst = dir.path() + "/dst";
  // The folder sub holds no file of its own, so the copy has to create folders on the way down to
  // b.txt. The target folder does not exist yet either.
  QDir().mkpath(src + "/sub/deeper");
  Touch(src + "/a.txt");
  Touch(src + "/sub/deeper/b.txt");
  EXPECT_TRUE(CopyFolderContents(src, dst));
  EXPECT_TRUE(QFile::exists(dst + "/a.txt"));
  EXPECT_TRUE(QFile::exists(dst + "/sub/deeper/b.txt"));
  // Failure comes in two forms that callers must handle: an existing target file throws, while a
  // missing source folder only returns false.
  EXPECT_THROW(CopyFolderContents(src, dst), std::filesystem::filesystem_error);  // existing target file
  EXPECT_FALSE(CopyFolderContents(dir.path() + "/none", dst));

  // An empty path, a relative path, the root and the home folder must all be refused, the last
  // even with a slash at its end. The calls use the real file system, so the refusal has to come
  // before anything is removed.
  DeleteFolder("", true);
  DeleteFolder("relative/path", true);
  DeleteFolder("/", true);
  DeleteFolder(QDir::homePath().toStdString() + "/", true);
  EXPECT_TRUE(QDir::home().exists());
  DeleteFolder(dst.toStdString(), false);
  EXPECT_FALSE(QDir(dst).exists());
  DeleteFolder(dst.toStdString(), true);  // missing: no error
}

TEST(FileUtils, MapFileAndAtomicWrites) {
  QTemporaryDir dir;
  const QString f = dir.path() + "/data.bin";
  EXPECT_EQ(MapFile(f), nullptr);
  // The explicit length keeps the part after the zero byte; a plain C string would end at "abc".
  // The view must return all seven bytes.
  ASSERT_TRUE(WriteFileAtomic(f, std::string("abc\0def", 7)));
  auto m = MapFile(f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->View(), std::string_view("abc\0def", 7));
  ASSERT_TRUE(WriteFileAtomic(f, ""));
  // An empty file gives a valid mapping of size 0, whereas a missing one gives nullptr. The
  // operating system refuses to map zero bytes, so this case needs its own handling.
  auto empty = MapFile(f);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Size(), 0);
  EXPECT_FALSE(WriteFileAtomic(dir.path() + "/missing/x", "y"));
  // Hidden files are listed too, so a temporary whose name starts with a dot would also be
  // counted.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left behind
}

// Two downloads of one file may finish at once: both writes succeed and the
// file is whole, one or the other.
TEST(FileUtils, ConcurrentAtomicWritesOfOneFileBothSucceed) {
  QTemporaryDir dir;
  const QString f = dir.path() + "/template.xlsx";
  // Different letters and lengths make a mixed or shortened file equal to neither text.
  const std::string a(200000, 'a'), b(150000, 'b');
  // Both threads may increment this, hence the atomic. The result is checked only after both
  // joins, when no writer is running any more.
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& content) {
    for (int i = 0; i < 50; ++i)
      if (!WriteFileAtomic(f, content)) ++failures;
  };
  std::thread first(writer, std::cref(a)), second(writer, std::cref(b));
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  const auto content = ReadWholeFile(f);
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(*content == a || *content == b);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

class OutputFolderTest : public test::StoreFixture {};

TEST_F(OutputFolderTest, CompanyAndRegisterNamesAreSafe) {
  state->SetReportPath("/reports");
  // The colon and the slash both become '_', so a company name cannot add a folder level to the
  // path.
  Insert(Open(ldCompany), 7, {{"n", "ACME: a/s"}});
  state->ActiveCompany = 7;
  // A register named ".." would otherwise lead back out of the labels folder.
  EXPECT_EQ(GetOutputFolder(all.get(), "labels", ".."), "/reports/ACME_ a_s/labels/__/");
  EXPECT_EQ(GetOutputFolder(all.get(), ""), "/reports/ACME_ a_s/");
  // Company 8 has no row, so its level is left out of the path while the register name is still
  // cleaned.
  state->ActiveCompany = 8;
  EXPECT_EQ(GetOutputFolder(all.get(), "", "Sklad/1"), "/reports/Sklad_1/");
}

TEST_F(OutputFolderTest, InfoTextsWithDefaults) {
  EXPECT_EQ(GetCopyrightText(all.get()), QString::fromUtf8(DefaultCopyrightText));
  TBasicData* info = Open(ldInfo);
  Insert(info, 1, {{"n", "company"}, {"c", "Výrobce a.s."}});
  Insert(info, 2, {{"n", "app"}, {"web", ""}});
  EXPECT_EQ(GetCompanyName(all.get()), "Výrobce a.s.");
  EXPECT_EQ(GetWebAddress(all.get()), QString::fromUtf8(DefaultWebAddress));  // empty field
  // An empty field name returns the whole row as JSON.
  EXPECT_EQ(GetInfoText(all.get(), "company", "", "-"), R"({"n":"company","c":"Výrobce a.s."})");
  // A text that is not a field of the row gives the default, even one written to close a quoted
  // SQL text.
  EXPECT_EQ(GetInfoText(all.get(), "company", "c') or 1=1 --", "-"), "-");
}

TEST_F(OutputFolderTest, ExecuteFileOpensOnlySafeTargets) {
  QTemporaryDir dir;
  // Files below TempPath may be opened. outside.pdf lies beside that folder and serves as the
  // counterexample.
  state->TempPath = (dir.path() + "/data/").toStdString();
  QDir().mkpath(dir.path() + "/data");
  Touch(dir.path() + "/data/report.pdf");
  Touch(dir.path() + "/outside.pdf");
  Touch(dir.path() + "/data/run.sh");
  QFile(dir.path() + "/data/run.sh").setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  // Scripts without the execute bit are still programs: refused by type and by content.
  for (const char* name : {"/data/tool.py", "/data/notes.txt"}) {
    QFile f(dir.path() + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho hi\n");
  }
  SetAppState(state.get());
  QStringList opened;
  // Has to stay ahead of the fake opener: an allowed target still returns false while nothing can
  // open it.
  EXPECT_FALSE(ExecuteFile(dir.path() + "/data/report.pdf"));  // no opener connected yet
  test::TFaked<test::TFakeDesktopOpener> opener;
  opener->OnOpen = [&](const QString& t) { opened << t; };
  EXPECT_TRUE(ExecuteFile("report.pdf", dir.path() + "/data"));
  // With an empty file name the folder itself is the target.
  EXPECT_TRUE(ExecuteFile("", dir.path() + "/data"));
  EXPECT_TRUE(ExecuteFile("https://www.example.com/a b"));
  EXPECT_TRUE(ExecuteFile("mailto:help@example.com"));
  EXPECT_FALSE(ExecuteFile(dir.path() + "/outside.pdf"));
  EXPECT_FALSE(ExecuteFile(dir.path() + "/data/run.sh"));
  EXPECT_FALSE(ExecuteFile(dir.path() + "/data/tool.py"));
  EXPECT_FALSE(ExecuteFile(dir.path() + "/data/notes.txt"));
  // The text starts with the allowed folder but resolves to outside.pdf, so the check must work on
  // the resolved path.
  EXPECT_FALSE(ExecuteFile(dir.path() + "/data/../outside.pdf"));
  EXPECT_FALSE(ExecuteFile("file:///etc/passwd"));
  EXPECT_FALSE(ExecuteFile("", ""));
  // The file, the folder, the web address and the mail address reached the opener; none of the
  // refused targets did.
  EXPECT_EQ(opened.size(), 4);
  SetAppState(nullptr);
}

TEST_F(OutputFolderTest, WhatTheProgramWroteOpensWhereverItLies) {
  QTemporaryDir dir;
  state->TempPath = (dir.path() + "/data/").toStdString();
  QDir().mkpath(dir.path() + "/data");
  QDir().mkpath(dir.path() + "/chosen/sheets");
  for (const char* name : {"/chosen/export.xlsx", "/chosen/other.pdf", "/chosen/sheets/a.xlsx", "/chosen/tool.sh"})
    Touch(dir.path() + name);
  QFile(dir.path() + "/chosen/tool.sh").setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  SetAppState(state.get());
  test::TFaked<test::TFakeDesktopOpener> opener;
  QStringList opened;
  opener->OnOpen = [&](const QString& t) { opened << t; };
  RememberWrittenFile(dir.path() + "/chosen/export.xlsx");
  // Remembered with a slash at the end but opened below without one, so both forms must compare
  // equal.
  RememberWrittenFile(dir.path() + "/chosen/sheets/");
  RememberWrittenFile(dir.path() + "/chosen/tool.sh");  // written, but a program
  RememberWrittenFile(dir.path() + "/chosen/missing.pdf");
  struct TCase {
    const char* Target;
    bool Opens;
  };
  // Remembering covers exactly the entry given: the folder sheets opens, but neither the file
  // inside it nor its parent does. A remembered file must still exist and must not be a program.
  const TCase cases[] = {
      {"/chosen/export.xlsx", true},  {"/chosen/../chosen/export.xlsx", true}, {"/chosen/sheets", true},
      {"/chosen/other.pdf", false},   {"/chosen", false},                      {"/chosen/tool.sh", false},
      {"/chosen/missing.pdf", false}, {"/chosen/sheets/a.xlsx", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(ExecuteFile(dir.path() + c.Target), c.Opens) << c.Target;
  EXPECT_EQ(opened.size(), 3);
  SetAppState(nullptr);
}

TEST(SystemInfo, FontTableAndSystemTexts) {
  struct Case {
    int version;
    uint8_t kind;
    const char* font;
  };
  // Version 29 lies beyond the known ones and falls back to Tahoma with kind 0. Versions 22 and 26
  // share a font name and differ only in kind, so both fields are compared.
  for (const Case& c : {Case{0, 0, "Tahoma"}, Case{1, 0, "Tahoma"}, Case{5, 0, "Tahoma"}, Case{6, 1, "Segoe UI"},
                        Case{13, 1, "Segoe UI"}, Case{20, 2, "Segoe WP"}, Case{21, 2, "Segoe WP"},
                        Case{22, 3, "Segoe UI"}, Case{26, 4, "Segoe UI"}, Case{29, 0, "Tahoma"}}) {
    TOSFont f = FontForWindowsVersion(c.version);
    EXPECT_EQ(f.FontKind, c.kind) << c.version;
    EXPECT_STREQ(f.WindowsFontName, c.font) << c.version;
  }
  TOS os;
  // These texts depend on the machine, so only their presence is checked.
  EXPECT_FALSE(os.OSText.empty());
  EXPECT_FALSE(os.Host.empty());
  EXPECT_FALSE(os.User.empty());
  EXPECT_EQ(os.FontSize, 8);
  EXPECT_EQ(os.FontName, "Sans Serif");
  // Constructing a TOS does not register it as the global one.
  EXPECT_EQ(GetOS(), nullptr);
}

}  // namespace
}  // namespace ulvek
