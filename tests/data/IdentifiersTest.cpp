/*
 * Covers unique identifiers and GUID texts, MIME types by file name, file checksums, deletion of a
 * file's variants, and path and array helpers. The tests that need real files write them with
 * TouchWith into a QTemporaryDir, which removes its folder when the test ends.
 */
#include "data/text/Identifiers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

namespace ulvek {
namespace {

// A failed ASSERT returns from this helper only; the calling test is marked as failed but runs on.
void TouchWith(const QString& path, const QByteArray& content = {}) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

TEST(Identifiers, UniqueIdentifiersNeverRepeat) {
  std::set<QString> seen;
  const QRegularExpression fileSafe("^[0-9A-F]{24}$");
  for (int i = 0; i < 40000; ++i) {  // more than one second's counter
    const QString id = NewUniqueIdentifier();
    ASSERT_TRUE(fileSafe.match(id).hasMatch()) << id.toStdString();
    ASSERT_TRUE(seen.insert(id).second) << "repeated at " << i;
  }
}

TEST(Identifiers, GuidText) {
  const QRegularExpression layout("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  const QString a = NewGUIDText(), b = NewGUIDText();
  EXPECT_TRUE(layout.match(a).hasMatch()) << a.toStdString();
  EXPECT_EQ(a.size(), 36);
  EXPECT_NE(a, b);
}

// The type follows the extension, compared with its case, so "D.XLSX" is unknown. An unknown
// extension empties the name as well as the type.
TEST(Identifiers, OfficeMimeTypes) {
  struct Case {
    const char* path;
    const char* name;
    const char* mime;
  } cases[] = {
      {R"(C:\x\report.xlsx)", "report.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"/tmp/a.b/list.xls", "list.xls", "application/vnd.ms-excel"},
      {"m.xlsm", "m.xlsm", "application/vnd.ms-excel.sheet.macroEnabled.12"},
      {"d.docx", "d.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"d.doc", "d.doc", "application/msword"},
      {"d.pdf", "", ""},
      {"D.XLSX", "", ""},
      {"noext", "", ""},
  };
  for (const auto& c : cases) {
    const auto [name, mime] = OfficeMimeType(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(mime, c.mime) << c.path;
  }
}

TEST(Identifiers, FileCrc) {
  QTemporaryDir dir;
  TouchWith(dir.filePath("f"), "123456789");
  // This is the well-known CRC-32C check value for the digits 1 to 9. A file that cannot be read
  // gives eight zeros instead of an error.
  EXPECT_EQ(StringCrc32cHex(dir.filePath("f")), "E3069283");
  EXPECT_EQ(StringCrc32cHex(dir.filePath("missing")), "00000000");
  QByteArray big(200000, 'x');
  TouchWith(dir.filePath("big"), big);
  EXPECT_EQ(StringCrc32cHex(dir.filePath("big")).size(), 8);
}

TEST(Identifiers, DeleteFileVariantsKeepsOthersAndFolders) {
  QTemporaryDir dir;
  for (const char* n : {"report.xlsx", "report.pdf", "report.tar.gz", "report", "reports.xlsx", "other.pdf"})
    TouchWith(dir.filePath(n));
  QDir(dir.path()).mkdir("report.d");
  // Goes by the name before the first dot: "report.tar.gz" is deleted too, while "report" without
  // a dot, "reports.xlsx" and the folder "report.d" stay.
  DeleteFileVariants(dir.path() + "/", "report.xlsx");
  // Sorting by name makes the comparison independent of the order in which the file system lists
  // its entries.
  QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  EXPECT_EQ(left, QStringList({"other.pdf", "report", "report.d", "reports.xlsx"}));
}

// A joined path ends with one slash, and a part that already has its slash does not get a second
// one. No parts give an empty text, not "/".
TEST(Identifiers, JoinPathAndArrayDelete) {
  EXPECT_EQ(JoinPath({"C:", "data"}), "C:/data/");
  EXPECT_EQ(JoinPath({"/home/", "u", "x/"}), "/home/u/x/");
  EXPECT_EQ(JoinPath({}), "");
  std::vector<int> v = {1, 2, 3};
  EXPECT_TRUE(DeleteDynArrayItem(v, 1));
  EXPECT_EQ(v, (std::vector<int>{1, 3}));
  // After the deletion two items are left, so index 2 is now past the end.
  EXPECT_FALSE(DeleteDynArrayItem(v, 2));
  EXPECT_FALSE(DeleteDynArrayItem(v, -1));
}

}  // namespace
}  // namespace ulvek
