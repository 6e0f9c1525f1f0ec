// The list reports that fetch the list template by its name from the
// stand-in central server: a message table's document, and the list exports
// of the import and export dialog read back by python3-openpyxl.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "reports/engine/ListReports.h"
#include "reports/render/FontSubstitution.h"
#include "reports/workbook/Xlsx.h"
#include "server/UpdateThread.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ReportServerFixture.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek::test {
namespace {

// Feeds small JSON documents and in-memory results to the list reports and checks the finished
// workbook. A preview from NewPreview is handed to one report function, which fills its Workbook,
// Title and ColumnWidths. Three of the tests' outputs are then saved under the fixture's dir and
// read back, either with ReadXlsxFile or with OpenpyxlDump, so that the file itself is judged. The
// fixture's shown and lastShown hold how many messages the run raised and their text, and they are
// checked before the cells.
class ListReportsServerTest : public ReportServerFixture {
 protected:
  // Scans the row from the left and returns the first exact match. Columns count from 1, so 0 is
  // free to mean that the text is not in the row, and a test can compare with 0 to prove an
  // absence.
  static int ColumnOf(const TWorksheet& sheet, int row, const QString& text) {
    for (int c = 1; c <= sheet.LastColumn(); ++c)
      if (sheet.Value(row, c).Text == text) return c;
    return 0;
  }
};

TEST_F(ListReportsServerTest, AMessageTableWithoutAFourthWidthPrintsThreeColumnsAndItsNoteAfterAnEmptyRow) {
  auto p = NewPreview();
  // The document mixes forms on purpose: the width keys differ in letter case, one width is a
  // string, and the first item is an object while the second is an array. The widths still have to
  // come out as 20, 30 and 50. As there is no fourth width, member d of the header and of the
  // first item has no column to go to.
  const RawUTF8 doc = R"({"Label":"Chybějící listy","T0Width":20,"t1width":30,"t2Width":"50",
    "Header":{"a":"Kód","b":"Název","c":"Stav","d":"navíc"},
    "items":[{"a":"1","b":"Líh","c":"ok","d":"navíc"},["2","Aceton","chybí"]],
    "ptext":"Poznámka pod čarou","items2":[["x","y","z"]]})";
  ReportHTMLList(*p, doc);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  EXPECT_EQ(p->ColumnWidths, (std::vector<int>{20, 30, 50}));
  EXPECT_EQ(p->Title, QStringLiteral("Chybějící listy"));
  const QString path = dir.filePath("message.xlsx");
  // The fatal checks here and below guard the lines that follow, which dereference the workbook
  // and its first sheet.
  ASSERT_TRUE(WriteXlsxFile(*p->Workbook, path));
  const TXlsxReadResult back = ReadXlsxFile(path);
  ASSERT_TRUE(back.Workbook);
  ASSERT_EQ(back.Workbook->SheetCount(), 1);
  const TWorksheet& s = *back.Workbook->Sheet(0);
  EXPECT_EQ(s.Name(), QStringLiteral("Chybějící listy"));
  // Captions stand in row 3, so the two items fall in rows 4 and 5, the note in row 7 and the
  // single row of items2 in row 9, with rows 6 and 8 left empty.
  EXPECT_EQ(s.Value(3, 1).Text, QStringLiteral("Kód"));
  EXPECT_EQ(s.Value(3, 3).Text, QStringLiteral("Stav"));
  EXPECT_EQ(ColumnOf(s, 3, QStringLiteral("navíc")), 0) << "a member beyond the columns is left out";
  EXPECT_EQ(s.Value(4, 2).Text, QStringLiteral("Líh"));
  EXPECT_EQ(s.Value(5, 2).Text, QStringLiteral("Aceton"));
  EXPECT_TRUE(s.Value(6, 1).Text.isEmpty()) << "an empty row before the note";
  EXPECT_EQ(s.Value(7, 1).Text, QStringLiteral("Poznámka pod čarou"));
  EXPECT_TRUE(s.Value(8, 1).Text.isEmpty()) << "an empty row before the second table";
  EXPECT_EQ(s.Value(9, 3).Text, QStringLiteral("z"));
  EXPECT_GT(s.ColumnWidth(3), 0);
  // Width 0 stands for a column that is not shown, so this and the line before put the edge of the
  // table between columns 3 and 4.
  EXPECT_EQ(s.ColumnWidth(4), 0) << "three columns only";
  EXPECT_TRUE(s.HeaderFooter.DefaultHeader.contains(QStringLiteral("Chybějící listy")));
}

TEST_F(ListReportsServerTest, AMessageTableThatIsNoJsonOrHasNoItemsEndsWithoutACrash) {
  {
    auto p = NewPreview();
    // Input that cannot be parsed has to raise exactly one message and still leave a workbook with
    // a sheet in it.
    ReportHTMLList(*p, "<html>no table</html>");
    EXPECT_EQ(shown, 1) << "nothing to print is said";
    EXPECT_GE(p->Workbook->SheetCount(), 1);
  }
  {
    auto p = NewPreview();
    // The counterpart of the first test: a fourth width is given, so four columns are expected and
    // column 4 is visible even though there are no rows to fill it.
    ReportHTMLList(*p, R"({"label":"Bez řádků","t0Width":50,"t1Width":25,"t2Width":25,"t3Width":10})");
    EXPECT_FALSE(p->HasError);
    EXPECT_EQ(p->ColumnWidths.size(), size_t(4));
    ASSERT_EQ(p->Workbook->SheetCount(), 1);
    EXPECT_GT(p->Workbook->Sheet(0)->ColumnWidth(4), 0);
  }
}

// A result of the product amounts of one workplace (the columns the import
// and export dialog hands over).
std::unique_ptr<TSQLUlvekTableDB> Amounts(int rows, int first) {
  // FromCells takes one flat list, row after row, so the inner list must hold ten values in the
  // order of the ten column names below. Amounts(2, 10) gives P10 and P11 as keys, and the second
  // row starts P11, Výrobek 11, "2,5", "1".
  std::vector<std::optional<std::string>> cells;
  for (int r = 0; r < rows; ++r) {
    const std::string n = std::to_string(first + r);
    for (const std::string& v : std::vector<std::string>{"P" + n, "Výrobek " + n, std::to_string(r + 1) + ",5", std::to_string(r), "10",
                                 "1", "0", "0", "kg", "5 l"})
      cells.emplace_back(v);
  }
  return TSQLUlvekTableDB::FromCells(
      {"prod_id", "nazev_prod", "rsp", "rsp_ks", "skl", "skl_ks", "prmn", "prmn_ks", "jn", "baleni"}, cells);
}

TEST_F(ListReportsServerTest, ProductAmountsGiveOneSheetPerWorkplaceWithItsKeyInAHiddenK4) {
  TBasicData items(all.get(), false, ldtable0);
  // Just two of the ten result columns get a caption here. The other eight have no description,
  // which is what the check of C3 relies on.
  items.Columns = std::make_shared<TColumnsInfo>();
  for (auto [key, caption] : {std::pair{"prod_id", "Kód výrobku"}, std::pair{"nazev_prod", "Název výrobku"}}) {
    TColumnInfo c;
    c.Key = key;
    c.Caption = caption;
    items.Columns->push_back(c);
  }
  // The start numbers 1, 10 and 20 keep the product keys of the three workplaces apart, so a row
  // that landed on the wrong sheet would be noticed.
  auto brno = Amounts(3, 1), dilna = Amounts(2, 10), brno2 = Amounts(1, 20);
  // The names include a duplicate and a colon, neither of which a sheet name may have in Excel.
  // They are expected back as "Sklad Brno 1" and "Dílna_ lakovna".
  const QStringList names = {QStringLiteral("Sklad Brno"), QStringLiteral("Dílna: lakovna"), QStringLiteral("Sklad Brno")};
  // The keys differ in aou alone, so they tell the two sheets with the same workplace name apart.
  const QStringList keys = {QStringLiteral(R"({"t":"sklad_brno","aou":3883001})"),
                            QStringLiteral(R"({"t":"sklad_brno","aou":3883002})"),
                            QStringLiteral(R"({"t":"sklad_brno","aou":3883003})")};
  auto p = NewPreview();
  // Results, names and keys belong together by position. The results go in as plain pointers while
  // the three local variables keep ownership, so these must outlive the call.
  ExportProductAmounts(*p, {brno.get(), dilna.get(), brno2.get()}, QStringLiteral("report.xlsx"),
                       QStringLiteral("Sklad chemikálií"), names, &items, keys);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  const QString path = dir.filePath("amounts.xlsx");
  ASSERT_TRUE(WriteXlsxFile(*p->Workbook, path));
  const nlohmann::json dump = OpenpyxlDump(path);
  // Reading a missing key of a const JSON value is undefined, so the presence of a key is asserted
  // before it is used, here and in the loop. The dump is streamed to show what came instead.
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  ASSERT_EQ(dump["sheets"].size(), size_t(3)) << dump.dump().substr(0, 400);
  const std::vector<std::string> sheetNames = {"Sklad Brno", "Dílna_ lakovna", "Sklad Brno 1"};
  for (size_t i = 0; i < 3; ++i) {
    const nlohmann::json& s = dump["sheets"][i];
    EXPECT_EQ(s["name"], sheetNames[i]);
    ASSERT_TRUE(s["cells"].contains("K4")) << s["cells"].dump();
    // Element 1 of a dumped cell is its value, while element 1 of a width or height entry is the
    // hidden flag.
    EXPECT_EQ(s["cells"]["K4"][1], keys[int(i)].toStdString());
    ASSERT_TRUE(s["widths"].contains("K")) << s["widths"].dump();
    EXPECT_TRUE(s["widths"]["K"][1].get<bool>()) << "column K is not hidden";
    // A header part without text is not a string in the dump, and get would throw on it, so it is
    // replaced with an empty string. The two parts are joined because the test does not care which
    // of them carries the text.
    const std::string header = s["header"][0].is_string() ? s["header"][0].get<std::string>() : std::string();
    const std::string center = s["header"][1].is_string() ? s["header"][1].get<std::string>() : std::string();
    EXPECT_NE((header + center).find("Sklad chemikálií"), std::string::npos) << header << " | " << center;
    // The header is compared with the workplace name as given, colon and number of repeats
    // untouched, unlike the sheet name.
    EXPECT_NE((header + center).find(names[int(i)].toStdString()), std::string::npos) << header << " | " << center;
    EXPECT_EQ(s["cells"]["A3"][1], "Kód výrobku");
    EXPECT_EQ(s["cells"]["C3"][1], "rsp") << "a column no list describes keeps its key";
    EXPECT_EQ(s["page"]["orientation"], "landscape");
  }
  // the rows of each workplace, the first one visible
  EXPECT_EQ(dump["sheets"][0]["cells"]["B4"][1], "Výrobek 1");
  EXPECT_EQ(dump["sheets"][0]["cells"]["B6"][1], "Výrobek 3");
  // Row 5 is the second data row, so with a start number of 10 it holds product 10 + 1.
  EXPECT_EQ(dump["sheets"][1]["cells"]["A5"][1], "P11");
  // A row without an entry in heights counts as visible. The order of the two conditions matters,
  // as the flag may be read only when the entry exists.
  EXPECT_FALSE(dump["sheets"][0]["heights"].contains("4") && dump["sheets"][0]["heights"]["4"][1].get<bool>())
      << "the first product's row was hidden";
}

TEST_F(ListReportsServerTest, AQueryResultExportsItsColumnsFiftyWideUnderTheTitleExport) {
  TBasicData table(all.get(), false, ldEccs);
  table.Columns = std::make_shared<TColumnsInfo>();
  TColumnInfo c;
  // The one described column is the second of the result, so its caption has to be matched by key
  // and not by position.
  c.Key = "cas";
  c.Caption = "Číslo CAS";
  table.Columns->push_back(c);
  // Rows count from 1 and columns from 0 in these texts: v44 is row 4, fifth column, and belongs
  // in E7 because the data starts in row 4.
  std::vector<std::optional<std::string>> cells;
  for (int r = 1; r <= 4; ++r)
    for (int col = 0; col < 5; ++col) cells.emplace_back("v" + std::to_string(r) + std::to_string(col));
  auto result = TSQLUlvekTableDB::FromCells({"nazev", "cas", "es", "h", "p"}, cells);
  auto p = NewPreview();
  ExportQueryResult(*p, *result, &table);
  EXPECT_FALSE(p->HasError);
  // Round brackets build five elements of 50 each; braces would build the two elements 5 and 50.
  EXPECT_EQ(p->ColumnWidths, std::vector<int>(5, 50));
  EXPECT_EQ(p->Title, QStringLiteral("Export"));
  const QString path = dir.filePath("export.xlsx");
  ASSERT_TRUE(WriteXlsxFile(*p->Workbook, path));
  const nlohmann::json dump = OpenpyxlDump(path);
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  ASSERT_EQ(dump["sheets"].size(), size_t(1));
  const nlohmann::json& s = dump["sheets"][0];
  // The sheet name is in lower case while the title and the page header say "Export".
  EXPECT_EQ(s["name"], "export");
  EXPECT_EQ(s["cells"]["A3"][1], "nazev");
  EXPECT_EQ(s["cells"]["B3"][1], "Číslo CAS");
  EXPECT_EQ(s["cells"]["E3"][1], "p");
  EXPECT_EQ(s["cells"]["E7"][1], "v44");
  // F is the first column past the five of the result.
  ASSERT_TRUE(s["widths"].contains("F")) << s["widths"].dump();
  EXPECT_TRUE(s["widths"]["F"][1].get<bool>()) << "a sixth column is shown";
  EXPECT_NE(s["header"].dump().find("Export"), std::string::npos) << s["header"].dump();
}

}  // namespace
}  // namespace ulvek::test
