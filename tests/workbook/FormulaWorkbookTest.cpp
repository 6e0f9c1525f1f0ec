// A list-like workbook filled the way a report fills it: rows inserted inside
// its ranges, some deleted, recalculated and written. python3-openpyxl reads
// the formulas and the cached values back.

#include <gtest/gtest.h>

#include "reports/workbook/FormulaEvaluator.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek {
namespace {

// Checks workbook formulas from editing through to the written file. The first test fills a
// template by inserting, copying and deleting rows, which must shift ranges, relative references
// and a defined name together. It then recalculates before writing, so that the Python script can
// compare both the formula texts and the results stored beside them. The second test builds shared
// formula groups by hand and passes them through the project's own writer and reader, so it needs
// no Python.
nlohmann::json ReadFormulas(const QString& path) {
  if (!test::RequirePythonModule("openpyxl", "python3-openpyxl")) return {};
  const test::TPythonRun r = test::RunPython({test::WorkbookFixture("openpyxl_formulas.py"), path});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  if (r.ExitCode != 0) return {};
  return nlohmann::json::parse(r.Out.toStdString());
}

// The template: a header row, one band row (row 2) with an empty row below
// it, totals under the band and lookups and dates beside.
std::unique_ptr<TWorkbook> ListTemplate() {
  auto wb = std::make_unique<TWorkbook>();
  TWorksheet& s = *wb->Sheet(0);
  s.SetText(1, 1, "Item");
  s.SetText(1, 2, "Amount");
  s.SetText(1, 3, "Price");
  s.SetFormula(2, 4, "B2*C2");
  // Rows are later inserted at row 3, which lies inside B2:B3, so the range becomes B2:B6;
  // deleting one row leaves B2:B5.
  s.SetFormula(4, 2, "SUM(B2:B3)");  // grows with every inserted row
  s.SetFormula(4, 3, "SUM(C2:C2)");  // stays on the band's first row
  s.SetFormula(4, 4, "ROUND(SUM(D2:D3),1)");
  s.SetFormula(5, 2, "COUNTA(A2:A3)");
  s.SetFormula(5, 4, "IF(B4>10,\"large\",\"small\")");
  s.SetFormula(6, 2, "VLOOKUP(\"Resin\",A2:C3,2,FALSE)");
  s.SetFormula(6, 4, "CONCATENATE(UPPER(LEFT(A2,3)),\"-\",TEXT(DATE(2024,1,31)+B4,\"dd.mm.yyyy\"))");
  s.SetFormula(7, 2, "AVERAGE(B2:B3)");
  s.SetFormula(7, 4, "IFERROR(MATCH(\"Nope\",A2:A3,0),-1)");
  // The name has to follow its cell: $B$4 becomes $B$7 after the insert and $B$6 after the delete,
  // while the text of Total*2 stays the same.
  wb->SetName({"Total", -1, "Sheet1!$B$4", false, {}});
  s.SetFormula(8, 2, "Total*2");
  return wb;
}

TEST(FormulaWorkbook, FilledListGrowsShrinksAndComputes) {
  auto wb = ListTemplate();
  TWorksheet& s = *wb->Sheet(0);
  // Four records: the band row is copied below itself, as a report does.
  const struct {
    const char* Item;
    double Amount, Price;
  } records[] = {{"Acetone", 4, 2.5}, {"Benzene", 1, 10}, {"Resin", 7, 1.25}, {"Wax", 3, 0.5}};
  // Rows 3 to 5 become free for records two to four. The empty row moves to 6 and the totals to 7.
  ASSERT_TRUE(s.InsertRows(3, 3));
  for (int i = 0; i < 4; ++i) {
    const int row = 2 + i;
    // The copy comes before the setters because it also brings along Acetone's item and numbers,
    // which the next lines replace. What remains of it is column D, where B2*C2 turns into B3*C3
    // and so on.
    if (i > 0) s.CopyCells(s, {2, 1, 2, 4}, row, 1);
    s.SetText(row, 1, records[i].Item);
    s.SetNumber(row, 2, records[i].Amount);
    s.SetNumber(row, 3, records[i].Price);
  }
  // "Benzene" is dropped again.
  ASSERT_TRUE(s.DeleteRows(3, 1));
  const TRecalcResult r = Recalculate(*wb);
  EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join("; ").toStdString();
  EXPECT_TRUE(r.CycleCells.isEmpty());

  QTemporaryDir dir;
  const QString path = test::WriteTemp(dir, *wb, "list.xlsx");
  const nlohmann::json got = ReadFormulas(path);
  ASSERT_FALSE(got.is_null());
  // Rows: 2 Acetone, 3 Resin, 4 Wax, 5 empty, 6 totals.
  const std::map<std::string, std::string> formulas = {
      {"Sheet1!D2", "=B2*C2"},
      {"Sheet1!D3", "=B3*C3"},
      {"Sheet1!D4", "=B4*C4"},
      {"Sheet1!B6", "=SUM(B2:B5)"},
      {"Sheet1!C6", "=SUM(C2:C2)"},
      {"Sheet1!D6", "=ROUND(SUM(D2:D5),1)"},
      {"Sheet1!B7", "=COUNTA(A2:A5)"},
      {"Sheet1!D7", "=IF(B6>10,\"large\",\"small\")"},
      {"Sheet1!B8", "=VLOOKUP(\"Resin\",A2:C5,2,FALSE)"},
      {"Sheet1!D8", "=CONCATENATE(UPPER(LEFT(A2,3)),\"-\",TEXT(DATE(2024,1,31)+B6,\"dd.mm.yyyy\"))"},
      {"Sheet1!B9", "=AVERAGE(B2:B5)"},
      {"Sheet1!D9", "=IFERROR(MATCH(\"Nope\",A2:A5,0),-1)"},
      {"Sheet1!B10", "=Total*2"},
  };
  EXPECT_EQ(got["formulas"].size(), formulas.size()) << got["formulas"].dump();
  // A missing cell reads as "?", so it fails the comparison under its own name.
  for (const auto& [cell, f] : formulas) EXPECT_EQ(got["formulas"].value(cell, std::string("?")), f) << cell;
  const nlohmann::json values = got["values"];
  // After the delete the amounts are 4, 7 and 3, which gives 14 and the average 14/3, as the empty
  // row 5 does not count. The products 10, 8.75 and 1.5 sum to 20.25, rounded to 20.3. 31 January
  // plus 14 days is 14 February.
  const nlohmann::json want = {
      {"Sheet1!D2", {"n", 10}},       {"Sheet1!D3", {"n", 8.75}},
      {"Sheet1!D4", {"n", 1.5}},      {"Sheet1!B6", {"n", 14}},
      {"Sheet1!C6", {"n", 2.5}},      {"Sheet1!D6", {"n", 20.3}},
      {"Sheet1!B7", {"n", 3}},        {"Sheet1!D7", {"s", "large"}},
      {"Sheet1!B8", {"n", 7}},        {"Sheet1!D8", {"s", "ACE-14.02.2024"}},
      {"Sheet1!B9", {"n", 14.0 / 3}}, {"Sheet1!D9", {"n", -1}},
      {"Sheet1!B10", {"n", 28}},
  };
  for (const auto& [cell, v] : want.items()) {
    // The check must stop the test here, since operator[] on a const json object requires the key
    // to exist.
    ASSERT_TRUE(values.contains(cell)) << cell;
    EXPECT_EQ(values[cell][0], v[0]) << cell;
    if (v[0] == "n") EXPECT_NEAR(values[cell][1].get<double>(), v[1].get<double>(), 1e-12) << cell;
    else EXPECT_EQ(values[cell][1], v[1]) << cell;
  }
  EXPECT_EQ(wb->FindName("Total")->Formula, "Sheet1!$B$6");
}

TEST(FormulaWorkbook, SharedFormulasOfAReadFileAreExpanded) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  for (int r = 1; r <= 3; ++r) s.SetNumber(r, 1, r);
  s.SetFormula(1, 2, "A1*$A$1+1", TCellValue::FromNumber(2));
  // The formula is copied before it is changed into the group's master, which carries the text and
  // the range B1:B3.
  auto master = std::make_shared<TFormula>(*s.Cell(1, 2)->Formula);
  master->Type = TFormula::Shared;
  master->SharedIndex = 0;
  master->Ref = "B1:B3";
  s.SetFormula(1, 2, master);
  for (int r = 2; r <= 3; ++r) {
    // A child has no text of its own, just the index that ties it to the master. Reading has to
    // derive A2*$A$1+1 and A3*$A$1+1 from the master's text.
    auto child = std::make_shared<TFormula>();
    child->Type = TFormula::Shared;
    child->SharedIndex = 0;
    s.SetNumber(r, 2, 0);
    s.SetFormula(r, 2, child);
  }
  // A shared group whose text this parser does not read stays shared.
  s.SetFormula(1, 3, "A1+", TCellValue::FromNumber(0));
  auto odd = std::make_shared<TFormula>(*s.Cell(1, 3)->Formula);
  odd->Type = TFormula::Shared;
  odd->SharedIndex = 1;
  odd->Ref = "C1:C2";
  s.SetFormula(1, 3, odd);
  auto oddChild = std::make_shared<TFormula>();
  oddChild->Type = TFormula::Shared;
  oddChild->SharedIndex = 1;
  s.SetNumber(2, 3, 0);
  s.SetFormula(2, 3, oddChild);

  auto back = ReadXlsx(WriteXlsx(wb));
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  const TWorksheet& b = *back.Workbook->Sheet(0);
  EXPECT_EQ(b.Cell(1, 2)->Formula->Text, "A1*$A$1+1");
  EXPECT_EQ(b.Cell(2, 2)->Formula->Text, "A2*$A$1+1");
  EXPECT_EQ(b.Cell(3, 2)->Formula->Text, "A3*$A$1+1");
  EXPECT_EQ(b.Cell(3, 2)->Formula->Type, TFormula::Normal);
  EXPECT_EQ(b.Cell(1, 3)->Formula->Type, TFormula::Shared) << "opening never fails on a formula";
  EXPECT_EQ(b.Cell(2, 3)->Formula->Text, "");
  Recalculate(*back.Workbook);
  // The stored result was 0, so 4 (3*1+1) shows that the expanded formula was really computed.
  EXPECT_EQ(b.Value(3, 2).Number, 4);
}

}  // namespace
}  // namespace ulvek
