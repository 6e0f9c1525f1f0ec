// The template lint: every template the repository ships passes it with
// what it uses listed, and a template full of what the engine does not take
// gets each of those named at its place.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "reports/workbook/Xlsx.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

ulvek::test::TProgramRun RunLint(const QStringList& arguments) {
  return ulvek::test::RunProgram(ulvek::test::BuiltTool(QStringLiteral("ulvek-template-lint")), arguments);
}

// The folders of the templates the repository ships: the stand-in server's
// and the program's own.
QStringList ShippedTemplateFolders() {
  return {ulvek::test::SourcePath(QStringLiteral("tests/peer/templates")),
          ulvek::test::SourcePath(QStringLiteral("resources"))};
}

// Every template the repository ships (owners' folders included).
QStringList ShippedTemplates() {
  // Sorted because the order in which a folder is walked depends on the file system; the lint then
  // gets its arguments in the same order on each machine.
  QStringList files;
  for (const QString& folder : ShippedTemplateFolders()) {
    QDirIterator it(folder, {"*.xlsx"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  files.sort();
  return files;
}

// The lint lists some things as plain texts and others as objects with a "name", and both end up
// here as names. Repeats collapse, so the size of the result counts distinct names.
std::set<std::string> Set(const json& a) {
  std::set<std::string> s;
  for (const auto& v : a) s.insert(v.is_string() ? v.get<std::string>() : v["name"].get<std::string>());
  return s;
}

// A subset test: names in s beyond the items do not make it fail. Where nothing extra may appear,
// the tests compare whole sets or check the size too.
bool Contains(const std::set<std::string>& s, std::initializer_list<const char*> items) {
  return std::all_of(items.begin(), items.end(), [&](const char* i) { return s.count(i) > 0; });
}

// Runs the lint twice over the same files, first for the JSON form and then for the readable one.
// All templates must be free of problems; the detailed model is compared for the one named
// report.xlsx.
TEST(UlvekTemplateLintTest, EveryShippedTemplatePasses) {
  if (kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  const QStringList files = ShippedTemplates();
  // Guards against a run that passes because it found no templates to look at.
  ASSERT_GE(files.size(), 2) << "no templates in " << ShippedTemplateFolders().join(" and ").toStdString()
                             << " (tests/peer/templates/make_templates.py makes the stand-in's)";
  const ulvek::test::TProgramRun run = RunLint(QStringList{"--json"} + files);
  ASSERT_EQ(run.Code, 0) << run.Out.toStdString() << run.Err.toStdString();
  const json all = json::parse(run.Out.toStdString());
  // The JSON output is an array with one element per file given.
  ASSERT_EQ(all.size(), size_t(files.size()));
  for (const json& t : all) {
    SCOPED_TRACE(t["file"].get<std::string>());
    EXPECT_EQ(t["problems"], json::array());
    // The slash makes this the whole file name, so "old_report.xlsx" would not match while
    // "owner/report.xlsx" does.
    if (!QString::fromStdString(t["file"]).endsWith(QLatin1String("/report.xlsx"))) continue;
    // the list template's data model, as the lint found it
    EXPECT_EQ(Set(t["bands"]), (std::set<std::string>{"__header__", "__record__X", "__sum__"}));
    std::set<std::string> tables;
    for (const auto& b : t["bands"]) tables.insert(b["table"]);
    EXPECT_EQ(tables, (std::set<std::string>{"header", "record", "sum"}));
    const auto fields = Set(t["fields"]), values = Set(t["values"]);
    EXPECT_TRUE(Contains(fields, {"header.c0", "header.c9", "record.c0", "record.c9", "sum.c0", "sum.c9"}));
    EXPECT_TRUE(Contains(values, {"Width0", "Width9", "Align0", "Align9", "PageOrientation", "ColumnCount", "Title"}));
    // The line above proves only that seven of the names are there. The count pins the rest, so a
    // value added to the template or dropped from it has to be reflected here.
    EXPECT_EQ(values.size(), 23u);  // nothing beyond them
    EXPECT_EQ(Set(t["functions"]), (std::set<std::string>{"PctW"}));
    EXPECT_EQ(Set(t["formulaFunctions"]), (std::set<std::string>{"COUNTA"}));
    EXPECT_EQ(Set(t["config"]["formats"]), (std::set<std::string>{"a0", "a1", "a2"}));
    // Tags of the other kinds, such as fields and values, are compared through their own lists, so
    // they are filtered out here.
    const auto builtins = [&] {
      std::set<std::string> s;
      for (const auto& tag : t["tags"])
        if (tag["kind"] == "builtin") s.insert(tag["name"]);
      return s;
    }();
    EXPECT_EQ(builtins, (std::set<std::string>{"if", "defined", "row height", "column width", "format cell"}));
    // A vector and not a set, because the order of the sheets and a repeated role matter.
    std::vector<std::string> roles;
    for (const auto& s : t["sheets"]) roles.push_back(s["role"]);
    EXPECT_EQ(roles, (std::vector<std::string>{"report", "translate", "config"}));
  }
  // the readable form says so too
  const ulvek::test::TProgramRun text = RunLint(files);
  EXPECT_EQ(text.Code, 0);
  EXPECT_NE(text.Out.indexOf("band __record__X = List!$4:$4 (table \"record\")"), -1) << text.Out.toStdString();
  // One such line is expected for each file, so a template missing from the readable output shows
  // up as a lower count.
  EXPECT_EQ(text.Out.count("no problems"), files.size());
}

// Makes a real picture in memory, so that the workbook test needs no image file. The buffer writes
// straight into bytes, which is complete once save returns.
QByteArray SmallPng() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Builds one workbook in which column A of the first sheet holds a fault per row, so that row n
// gives the problem at "An", and column B holds things that must raise none. The footer, the
// defined names and the config sheet add theirs. The lint has to report exactly these, and still
// list what the template uses.
TEST(UlvekTemplateLintTest, NamesWhatTheEngineDoesNotTakeAtItsPlace) {
  if (kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  TWorkbook wb;
  ASSERT_TRUE(wb.RenameSheet(0, "Bad"));
  TWorksheet& s = *wb.Sheet(0);
  s.SetText(1, 1, "<#regex(true;a;b)>");
  s.SetText(2, 1, "<#include(other.xlsx)>");
  s.SetText(3, 1, "<#if(FOO(<#n>)=1;a;b)>");
  s.SetText(4, 1, "<#nofunction(1)>");
  // Two formats in one cell, of which only the first is a problem. The second takes a parameter,
  // and its inner tag must turn up among the values as "f".
  s.SetText(5, 1, "<#format cell(nothere)><#format cell(fontformat;<#f>)>");
  s.SetText(6, 1, "<#imgsize>");
  // Left without its closing bracket on purpose, to make the tag parser complain.
  s.SetText(7, 1, "<#record.c0");
  s.SetFormula(8, 1, "BOGUS(1)+SUM(A1:A2)");
  s.SetText(9, 1, "<#config>");
  // fine: a value with a default, a user function, a field, a config expression, a sheet removed from a cell
  s.SetText(1, 2, "<#Title;x> <#PctW(50;1)> <#record.c1> <#pct(<#record.c2>)>");
  s.SetText(2, 2, "<#if(<#Title;x>=\"x\";;<#delete sheet>)>");
  s.HeaderFooter.DefaultFooter = "&C<#customfooter;><#dbvalue(record;0;0)>";
  // Row 2, column 3 is the cell C2 that the picture list is checked for below. The tags sit in the
  // picture's name, where picture tags belong.
  ASSERT_TRUE(s.AddPicture(SmallPng(), 2, 3, 0, 0, "<#imgghs1;><#imgdelete>"));
  auto name = [&](const char* n, const char* range) {
    TDefinedName d;
    d.Name = n;
    d.Formula = range;
    wb.SetName(d);
  };
  // A range of whole rows, refused for the prefix of its name alone.
  name("KEEPROWS_one", "Bad!$1:$2");
  // Rows 10 to 11 here and 11 to 12 in the next name share row 11, yet neither range holds the
  // other, so they cannot be nested as bands.
  name("__record__", "Bad!$10:$11");
  name("__header__", "Bad!$11:$12");  // overlaps without containing
  // An ordinary name: it raises no problem but must still be listed.
  name("plain", "Bad!$A$1");
  // The tag in its name is what marks this as the config sheet. Row 10 fills two separate lists
  // side by side: a table in columns 1 to 3 and an expression in columns 13 and 14.
  TWorksheet* c = wb.AddSheet("<#Config>");
  ASSERT_NE(c, nullptr);
  c->SetText(10, 1, "hlist");  // a table of its own over a handed one
  c->SetText(10, 2, "record");
  c->SetText(10, 3, "Filter = 4");
  c->SetText(10, 13, "pct(v)");
  c->SetText(10, 14, "<#evaluate(<#v>*100)> %");
  // Placed below the good table, so that the test can tell "stopped at this row" from "read
  // nothing at all".
  c->SetText(11, 1, "unique");  // the engine reads row by row: this one stops it
  c->SetText(11, 2, "DISTINCT(record)");
  QTemporaryDir dir;
  const QString path = dir.filePath("bad.xlsx");
  QString error;
  ASSERT_TRUE(WriteXlsxFile(wb, path, &error)) << error.toStdString();

  const ulvek::test::TProgramRun run = RunLint({"--json", path});
  // Exit code 1 means the file was read and has problems; a file that cannot be read gives 2, as
  // the last test shows.
  ASSERT_EQ(run.Code, 1) << run.Out.toStdString() << run.Err.toStdString();
  const json r = json::parse(run.Out.toStdString())[0];
  std::vector<std::pair<std::string, std::string>> problems;
  for (const auto& p : r["problems"]) problems.emplace_back(p["where"], p["what"]);
  const std::pair<const char*, const char*> expected[] = {
      {"Bad!A1", "tag \"regex\" is not supported"},
      {"Bad!A2", "tag \"include\" is refused"},
      {"Bad!A3", "unknown function FOO in expression \"FOO(<#n>)=1\""},
      {"Bad!A4", "\"nofunction\" is neither a config expression nor a function"},
      {"Bad!A5", "format \"nothere\" is not defined"},
      {"Bad!A6", "tag \"imgsize\" belongs in a picture's name"},
      {"Bad!A7", ""},  // the parser's own message
      {"Bad!A8", "unknown function BOGUS in formula \"BOGUS(1)+SUM(A1:A2)\""},
      {"Bad!A9", "tag \"config\" belongs in a sheet name"},
      {"Bad!footer", "tag \"dbvalue\" is not supported"},
      {"KEEPROWS_one", "keep-together ranges (KEEPROWS_) are not supported"},
      {"Bad!A11", "band \"__header__\" overlaps band \"__record__\""},  // the engine's band tree
      {"<#Config>!B11", "DISTINCT is not supported"},                   // the engine's config sheet
  };
  for (const auto& [where, what] : expected) {
    SCOPED_TRACE(where);
    // The place is matched by its beginning and the message by a part of it. "Bad!A1" is thus also
    // the start of "Bad!A11", and it is the message that keeps the two apart. The empty text for
    // A7 accepts whatever message stands there.
    const bool found = std::any_of(problems.begin(), problems.end(), [&](const auto& p) {
      return p.first.rfind(where, 0) == 0 && p.second.find(what) != std::string::npos;
    });
    EXPECT_TRUE(found) << r["problems"].dump(1);
  }
  // Each expected problem was found above, so equal counts, 13 on both sides, mean that nothing
  // else was reported, the good cells of column B included.
  EXPECT_EQ(problems.size(), std::size(expected)) << r["problems"].dump(1);
  // and what it uses is listed all the same
  EXPECT_TRUE(Contains(Set(r["values"]), {"Title", "n", "f", "customfooter", "imgghs1"}));
  EXPECT_TRUE(Contains(Set(r["functions"]), {"PctW"}));
  EXPECT_TRUE(Contains(Set(r["expressions"]), {"pct"}));
  // One table and not two: the second source ended the reading.
  ASSERT_EQ(r["config"]["tables"].size(), 1u);  // read up to the source it does not support
  EXPECT_EQ(r["config"]["tables"][0]["name"], "hlist");
  EXPECT_EQ(r["config"]["tables"][0]["filter"], "Filter = 4");
  EXPECT_TRUE(Contains(Set(r["fields"]), {"record.c1", "record.c2"}));
  EXPECT_TRUE(Contains(Set(r["formats"]), {"nothere", "fontformat"}));
  EXPECT_TRUE(Contains(Set(r["formulaFunctions"]), {"SUM"}));
  // The two band names are missing from this list because bands are reported apart from ordinary
  // names.
  EXPECT_EQ(Set(r["names"]), (std::set<std::string>{"KEEPROWS_one", "plain"}));
  ASSERT_EQ(r["pictures"].size(), 1u);
  EXPECT_EQ(r["pictures"][0]["name"], "<#imgghs1;><#imgdelete>");
  EXPECT_EQ(r["pictures"][0]["cell"], "C2");
  // the parameter of the config expression is no report value
  for (const auto& t : r["tags"]) {
    // The tag comes from the definition of pct(v), where v stands for whatever the caller passes
    // in, as <#record.c2> does in cell B1.
    if (t["tag"] == "<#v>") {
      EXPECT_EQ(t["kind"], "parameter");
    }
  }
}

// Both a call without files and a file that is no workbook end with 2, which keeps them apart from
// a template with problems.
TEST(UlvekTemplateLintTest, WrongUseAndUnreadableFiles) {
  if (kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  EXPECT_EQ(RunLint({}).Code, 2);
  QTemporaryDir dir;
  const QString path = dir.filePath("not.xlsx");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("no zip");
  // Closed before the lint starts, since the bytes may otherwise still sit in this process's
  // buffer.
  f.close();
  const ulvek::test::TProgramRun run = RunLint({path});
  EXPECT_EQ(run.Code, 2);
  // With several files on a command line, the message is of use only if it names the one that
  // failed.
  EXPECT_NE(run.Err.indexOf("not.xlsx"), -1);
}

}  // namespace
}  // namespace ulvek::test
