// A filled template written as XLSX and read back twice: by our reader and,
// independently, by python3-openpyxl (values, formulas, merged cells, row
// heights; hyperlinks by our reader).

#include <gtest/gtest.h>

#include "tests/template/TemplateTestSupport.h"

#include <QTemporaryDir>
#include <algorithm>

#include "reports/template/TemplateRun.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek::test {
namespace {

// A list with an X band, a row deleted inside it, merged cells and a row
// height per record, a total; and a master-detail sheet.
std::unique_ptr<TWorkbook> FilledWorkbook() {
  auto wb = std::make_unique<TWorkbook>();
  wb->RenameSheet(0, QStringLiteral("List"));
  TWorksheet* list = wb->Sheet(0);
  list->SetText(1, 1, QStringLiteral("<#Title>"));
  list->SetText(3, 1, QStringLiteral("Code"));
  list->SetText(3, 2, QStringLiteral("Amount"));
  // The name __record__X below marks row 4 as the band, and the fill repeats it once for each row
  // of the table "record", so a tag such as <#record.c0> reads the record its copy stands for.
  list->SetText(4, 1, QStringLiteral("<#record.c0>"));
  list->SetText(4, 2, QStringLiteral("<#record.amount>"));
  // The > closes the inner tag, so the condition is amount = 0 and not amount >= 0. With amounts
  // 3, 0 and 4.5 only the H319 row is deleted. The empty last argument leaves the other rows
  // alone. The merge names row 4, yet it must follow each copy: C4:D4 for the first, C5:D5 for the
  // second.
  list->SetText(4, 3, QStringLiteral("<#if(<#record.amount>=0;<#delete row>;)><#merge range(C4:D4)>note"));
  // Heights are in twentieths of a point: 400 is the 20 points that openpyxl reports below.
  list->SetRowHeight(4, 400);
  list->Hyperlinks.push_back({{4, 1, 4, 1},
                              QStringLiteral("https://example.org/h/<#record.c0>?t=<#Title>"),
                              {},
                              QStringLiteral("<#record.c0>"),
                              {}});
  list->SetText(6, 1, QStringLiteral("Total"));
  // The sum spans the band row and the blank row 5 under it. After the fill the two remaining
  // records fill exactly rows 4 and 5, so the expected formula has the same text as the
  // template's.
  list->SetFormula(6, 2, QStringLiteral("SUM(B4:B5)"));
  wb->DefinedNames.push_back({QStringLiteral("__record__X"), -1, QStringLiteral("List!$4:$4"), false, {}});

  TWorksheet* md = wb->AddSheet(QStringLiteral("Orders"));
  md->SetText(1, 1, QStringLiteral("<#master.name>"));
  md->SetText(2, 2, QStringLiteral("<#detail.item>"));
  // The master band, rows 1 to 2, encloses the detail band, row 2, so each master row brings its
  // own run of detail rows.
  wb->DefinedNames.push_back({QStringLiteral("__master__"), -1, QStringLiteral("Orders!$1:$2"), false, {}});
  wb->DefinedNames.push_back({QStringLiteral("__detail__"), -1, QStringLiteral("Orders!$2:$2"), false, {}});
  // The relation master.id = detail.mid is read from this sheet. The fill consumes the sheet,
  // which is why two sheets and not three are expected after reading back.
  TWorksheet* config = wb->AddSheet(QStringLiteral("<#Config>"));
  config->SetText(10, 1, QStringLiteral("RELATIONSHIP"));
  config->SetText(10, 2, QStringLiteral("master->detail"));
  config->SetText(10, 3, QStringLiteral("id->mid"));

  TTemplateData data;
  auto records = std::make_shared<TDataTable>(QStringList{"c0", "amount"});
  records->AddRow({TTemplateValue::FromText("H225"), TTemplateValue::FromNumber(3)});
  records->AddRow({TTemplateValue::FromText("H319"), TTemplateValue::FromNumber(0)});
  records->AddRow({TTemplateValue::FromText("H336"), TTemplateValue::FromNumber(4.5)});
  data.Tables[QStringLiteral("record")] = records;
  auto masters = std::make_shared<TDataTable>(QStringList{"id", "name"});
  masters->AddRow({TTemplateValue::FromNumber(1), TTemplateValue::FromText("Acids")});
  masters->AddRow({TTemplateValue::FromNumber(2), TTemplateValue::FromText("Bases")});
  data.Tables[QStringLiteral("master")] = masters;
  auto details = std::make_shared<TDataTable>(QStringList{"mid", "item"});
  // The details are stored out of master order, with the item of master 2 first. Output that
  // merely followed the table order would put NaOH under Acids and fail.
  details->AddRow({TTemplateValue::FromNumber(2), TTemplateValue::FromText("NaOH")});
  details->AddRow({TTemplateValue::FromNumber(1), TTemplateValue::FromText("HCl")});
  details->AddRow({TTemplateValue::FromNumber(1), TTemplateValue::FromText("HNO3")});
  data.Tables[QStringLiteral("detail")] = details;
  data.Values[QStringLiteral("Title")] = TTemplateValue::FromText("Hazards");
  // The fill changes the workbook in place, so the data must be complete before this call.
  FillTemplate(*wb, data);
  return wb;
}

// ASSERT guards whatever later lines dereference or index, such as the workbook, the sheet count
// and the link count. EXPECT lets the remaining cell checks all report in one run.
TEST(TemplateRunXlsx, OurReaderAndOpenpyxlReadTheFilledWorkbook) {
  std::unique_ptr<TWorkbook> filled = FilledWorkbook();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("filled.xlsx"));
  QString error;
  ASSERT_TRUE(WriteXlsxFile(*filled, path, &error)) << error.toStdString();

  // Our reader.
  TXlsxReadResult back = ReadXlsxFile(path);
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  ASSERT_EQ(back.Workbook->SheetCount(), 2);
  const TWorksheet& list = *back.Workbook->Sheet(0);
  EXPECT_EQ(list.Value(4, 1).Text, "H225");
  EXPECT_EQ(list.Value(5, 1).Text, "H336");
  // Three records less the deleted one leave rows 4 and 5, and Total is still on row 6, so the
  // template's blank row 5 does not remain between them.
  EXPECT_EQ(list.Value(6, 1).Text, "Total");
  EXPECT_EQ(list.Cell(6, 2)->Formula->Text, "SUM(B4:B5)");
  // 3 + 4.5 = 7.5. The deleted record had amount 0, so this sum cannot show the deletion; the row
  // checks above do.
  EXPECT_EQ(list.Value(6, 2).Number, 7.5);
  // A link per record, evaluated with it; the deleted record's went with its row.
  ASSERT_EQ(list.Hyperlinks.size(), 2u);
  // Sorted by row in a copy, because the sheet is const and the test should not depend on the
  // order in which links are read.
  std::vector<THyperlink> links = list.Hyperlinks;
  std::sort(links.begin(), links.end(),
            [](const THyperlink& a, const THyperlink& b) { return a.Range.Top < b.Range.Top; });
  EXPECT_EQ(links[0].Range, (TCellRange{4, 1, 4, 1}));
  EXPECT_EQ(links[0].Target, "https://example.org/h/H225?t=Hazards");
  EXPECT_EQ(links[0].Display, "H225");
  EXPECT_EQ(links[1].Range, (TCellRange{5, 1, 5, 1}));
  EXPECT_EQ(links[1].Target, "https://example.org/h/H336?t=Hazards");
  EXPECT_EQ(links[1].Display, "H336");

  // python3-openpyxl.
  const nlohmann::json dump = OpenpyxlDump(path);
  ASSERT_FALSE(dump.is_null());
  ASSERT_EQ(dump["sheets"].size(), 2u);
  const auto& s = dump["sheets"][0];
  EXPECT_EQ(s["name"], "List");
  // Element 1 of a cell's entry is its value. For a formula it is the text with a leading "=", as
  // for B6.
  EXPECT_EQ(s["cells"]["A1"][1], "Hazards");
  EXPECT_EQ(s["cells"]["A3"][1], "Code");
  EXPECT_EQ(s["cells"]["A4"][1], "H225");
  EXPECT_EQ(s["cells"]["B4"][1], 3);
  EXPECT_EQ(s["cells"]["A5"][1], "H336");
  EXPECT_EQ(s["cells"]["B5"][1], 4.5);
  EXPECT_EQ(s["cells"]["A6"][1], "Total");
  EXPECT_EQ(s["cells"]["B6"][1], "=SUM(B4:B5)");
  // An absent cell is tested with contains(), since operator[] on a const json object requires the
  // key to exist.
  EXPECT_FALSE(s["cells"].contains("A7"));
  EXPECT_EQ(s["merged"], nlohmann::json::array({"C4:D4", "C5:D5"}));
  EXPECT_EQ(s["heights"]["4"][0], 20);
  EXPECT_EQ(s["heights"]["5"][0], 20);
  // The record height must not spread to the Total row that moved up against the band.
  EXPECT_FALSE(s["heights"].contains("6"));
  const auto& o = dump["sheets"][1];
  EXPECT_EQ(o["name"], "Orders");
  // Acids takes row 1 with its two items on rows 2 and 3, which pushes Bases to row 4 and NaOH to
  // row 5.
  EXPECT_EQ(o["cells"]["A1"][1], "Acids");
  EXPECT_EQ(o["cells"]["B2"][1], "HCl");
  EXPECT_EQ(o["cells"]["B3"][1], "HNO3");
  EXPECT_EQ(o["cells"]["A4"][1], "Bases");
  EXPECT_EQ(o["cells"]["B5"][1], "NaOH");
  EXPECT_FALSE(o["cells"].contains("B6"));
}

}  // namespace
}  // namespace ulvek::test
