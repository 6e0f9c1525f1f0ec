// The made-up example of the template format note, end to end up to the
// filling of single cells: a list sheet, a config sheet with filtered tables,
// a format with a part list, an expression with a parameter and the
// "customfooter" JSON expression, and the report user functions.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "reports/ReportUserFunctions.h"
#include "reports/template/TemplateRun.h"

namespace ulvek::test {
namespace {

class TemplateExampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wb.RenameSheet(0, QStringLiteral("List"));
    TWorksheet* list = wb.Sheet(0);
    list->SetText(1, 1, QStringLiteral("<#Title;Report>"));
    list->SetText(2, 1, QStringLiteral("<#PctW(<#Width0>;<#PageOrientation>)>"));
    list->SetText(3, 1, QStringLiteral("<#header.c0>"));
    list->SetText(3, 2, QStringLiteral("<#header.c1>"));
    list->SetText(4, 1, QStringLiteral("<#HTML(true)><#record.c0>"));
    list->SetText(4, 2, QStringLiteral("<#record.c1>"));
    list->SetText(4, 3, QStringLiteral("<#if(<#record.c1>=\"\";<#delete row>;)>"));
    list->SetText(6, 1, QStringLiteral("Count"));
    list->SetFormula(6, 2, QStringLiteral("COUNTA(B4:B5)"));
    list->SetText(7, 1, QStringLiteral("<#pct(<#record.c3>)>"));
    list->SetText(7, 2, QStringLiteral("<#if(<#record.Valid>=0;<#format cell(Warn)>;)>"));
    list->SetText(7, 3, QStringLiteral("<#format cell(fontformat;<#h_format>)><#name>"));
    list->HeaderFooter.DefaultFooter = QStringLiteral("&L<#customheader;><#customfooter;>&R&6 page &P of &N");

    TWorksheet* config = wb.AddSheet(QStringLiteral("<#Config>"));
    // the program's own pairs and keywords above row 10
    config->SetText(2, 1, QStringLiteral("Hazards"));
    config->SetNumber(2, 2, 4);
    config->SetText(3, 13, QStringLiteral("disablelogo"));
    config->SetText(10, 1, QStringLiteral("hlist"));
    config->SetText(10, 2, QStringLiteral("Record"));
    config->SetText(10, 3, QStringLiteral("Filter = 4"));
    config->SetText(10, 4, QStringLiteral("c0"));
    config->SetText(10, 8, QStringLiteral("Warn(Background;Font.Color)"));
    TCellFormat warn;
    warn.Fill.Pattern = TFillPattern::Solid;
    warn.Fill.FgColor = TCellColor::FromRgb(0xFFFF0000);
    warn.Font.Color = TCellColor::FromRgb(0xFFFFFFFF);
    config->SetCellFormat(10, 9, wb.AddFormat(warn));
    config->SetText(10, 13, QStringLiteral("customfooter"));
    config->SetText(10, 14,
                    QStringLiteral("{\"position\":\"RF\",\"text1\":\"<#RepPage>\",\"text2\":\"<#RepPageOf>\","
                                   "\"page\":true,\"fs\":8}"));
    config->SetText(11, 1, QStringLiteral("plist"));
    config->SetText(11, 2, QStringLiteral("Record"));
    config->SetText(11, 3, QStringLiteral("Filter = 6 AND Valid = 1"));
    config->SetText(11, 13, QStringLiteral("pct(v)"));
    config->SetText(11, 14, QStringLiteral("<#evaluate(<#v>*100)> %"));
    config->SetText(12, 13, QStringLiteral("autopagebreak"));

    // What a report kind hands over.
    std::vector<TColumnRecord> rows(4);
    auto row = [&](int i, const char* c0, const char* c1, const char* c3, int filter, int valid) {
      rows[size_t(i)].c[0] = QString::fromUtf8(c0);
      rows[size_t(i)].c[1] = QString::fromUtf8(c1);
      rows[size_t(i)].c[3] = QString::fromUtf8(c3);
      rows[size_t(i)].Filter = filter;
      rows[size_t(i)].Valid = valid;
    };
    row(0, "H318", "Causes serious eye damage", "0.5", 4, 1);
    row(1, "P280", "", "0.25", 6, 1);
    row(2, "H225", "Highly flammable", "0.1", 4, 0);
    row(3, "P210", "Keep away from heat", "1", 6, 0);
    report.AddTable(QStringLiteral("Record"), ColumnRecordTable(rows));
    std::vector<TColumnRecord> header(1);
    header[0].c[0] = QStringLiteral("Code"), header[0].c[1] = QStringLiteral("Text");
    report.AddTable(QStringLiteral("header"), ColumnRecordTable(header));
    report.SetValue(QStringLiteral("Width0"), 50.0);
    report.SetValue(QStringLiteral("PageOrientation"), 0.0);
    report.SetValue(QStringLiteral("RepPage"), QStringLiteral("page"));
    report.SetValue(QStringLiteral("RepPageOf"), QStringLiteral("of"));
    report.SetValue(QStringLiteral("h_format"), QStringLiteral("{\"name\":\"Carlito\",\"Size\":14}"));
    report.SetValue(QStringLiteral("name"), QStringLiteral("Acetone"));
    report.SetValue(QStringLiteral("imgghs0"), QByteArray("\x89PNG\r\n"));
    TTextContext text;
    text.Language = "EN";
    RegisterRunFunctions(report, text);
    for (const char* name : {"PctW", "fontformat", "fontresize", "numericformat"})
      RegisterReportFunction(report, QString::fromUtf8(name), text);
  }

  TWorkbook wb;
  TTemplateReport report{&wb};
};

TEST_F(TemplateExampleTest, ExampleTagsEvaluateToTheirValues) {
  ASSERT_EQ(report.ReadConfig(), 1);
  const TWorksheet& list = *wb.Sheet(0);

  EXPECT_EQ(report.EvaluateCell(list, 1, 1).Value.Text, QStringLiteral("Report"));
  // A2: column A becomes 50 characters wide, the cell stays empty.
  const TCellResult a2 = report.EvaluateCell(list, 2, 1);
  EXPECT_TRUE(a2.Value.IsEmpty());
  ASSERT_TRUE(a2.Action(TBuiltinTag::ColumnWidth));
  EXPECT_EQ(a2.Action(TBuiltinTag::ColumnWidth)->Number, 50);

  EXPECT_EQ(report.EvaluateCell(list, 3, 2).Value.Text, QStringLiteral("Text"));
  // The record row for each record; the one with an empty c1 asks for its row to go.
  QStringList deleted;
  for (int i = 0; i < 4; ++i) {
    const std::map<QString, int> rec{{QStringLiteral("record"), i}};
    const TCellResult a = report.EvaluateCell(list, 4, 1, rec);
    EXPECT_TRUE(a.HasAction(TBuiltinTag::Html));
    if (report.EvaluateCell(list, 4, 3, rec).HasAction(TBuiltinTag::DeleteRow)) deleted << a.Value.Text;
  }
  EXPECT_EQ(deleted, QStringList{QStringLiteral("P280")});
  // The formula is not touched.
  EXPECT_EQ(list.Cell(6, 2)->Formula->Text, QStringLiteral("COUNTA(B4:B5)"));

  // The config tables.
  auto hlist = report.Table(QStringLiteral("hlist"));
  ASSERT_EQ(hlist->RowCount(), 2);
  EXPECT_EQ(hlist->Value(0, 0).Text, QStringLiteral("H225"));
  EXPECT_EQ(hlist->Value(1, 0).Text, QStringLiteral("H318"));
  auto plist = report.Table(QStringLiteral("plist"));
  ASSERT_EQ(plist->RowCount(), 1);
  EXPECT_EQ(plist->Value(0, 0).Text, QStringLiteral("P280"));

  // The uses of the config sheet.
  const std::map<QString, int> second{{QStringLiteral("record"), 2}};
  EXPECT_EQ(report.EvaluateCell(list, 7, 1, second).Value.Text, QStringLiteral("10 %"));
  const TCellResult warn = report.EvaluateCell(list, 7, 2, {{QStringLiteral("record"), 2}});
  ASSERT_TRUE(warn.Action(TBuiltinTag::FormatCell));
  EXPECT_EQ(warn.Action(TBuiltinTag::FormatCell)->Format.Parts, uint32_t(fpBackground | fpFontColor));
  EXPECT_EQ(warn.Action(TBuiltinTag::FormatCell)->Format.Format.Fill.FgColor, TCellColor::FromRgb(0xFFFF0000));
  EXPECT_FALSE(report.EvaluateCell(list, 7, 2, {{QStringLiteral("record"), 0}}).HasAction(TBuiltinTag::FormatCell));
  const TCellResult font = report.EvaluateCell(list, 7, 3);
  EXPECT_EQ(font.Value.Text, QStringLiteral("Acetone"));
  ASSERT_TRUE(font.Action(TBuiltinTag::FormatCell));
  EXPECT_EQ(font.Action(TBuiltinTag::FormatCell)->Format.Format.Font.Name, QStringLiteral("Carlito"));
  EXPECT_EQ(font.Action(TBuiltinTag::FormatCell)->Format.Format.Font.Size, 14);

  // The footer: the template's JSON block, which the program reads after the run.
  TTagContext footer;
  footer.Where = QStringLiteral("List!footer");
  const TCellResult f = report.Evaluate(list.HeaderFooter.DefaultFooter, footer);
  const QString footerText = f.Value.Text;
  const int start = footerText.indexOf('{');
  const int end = footerText.lastIndexOf('}');
  ASSERT_GE(start, 0);
  const auto block = nlohmann::json::parse(footerText.mid(start, end - start + 1).toStdString());
  EXPECT_EQ(block["text1"], "page");
  EXPECT_EQ(block["text2"], "of");
  EXPECT_EQ(block["fs"], 8);
  EXPECT_TRUE(footerText.endsWith(QStringLiteral("&R&6 page &P of &N")));

  // A picture named "<#imgghs0;><#imgsize>": the picture value and the size tag.
  TTagContext picture;
  picture.Where = QStringLiteral("List!picture \"pictogram\"");
  const TCellResult p = report.Evaluate(QStringLiteral("<#imgghs0;><#imgsize>"), picture);
  EXPECT_EQ(p.Value.Kind, TTemplateKind::Picture);
  EXPECT_TRUE(p.HasAction(TBuiltinTag::ImgSize));
  const TCellResult none = report.Evaluate(QStringLiteral("<#imgghs1;><#imgsize>"), picture);
  EXPECT_TRUE(none.Value.IsEmpty());
}

TEST_F(TemplateExampleTest, WithoutCustomExpressionsTheFooterBlocksAreEmpty) {
  // A template that does not define them gets nothing.
  TTagContext footer;
  footer.Where = QStringLiteral("List!footer");
  EXPECT_EQ(report.Evaluate(QStringLiteral("<#customheader;><#customfooter;>x"), footer).Value.Text,
            QStringLiteral("x"));
}

TEST_F(TemplateExampleTest, TheWholeExampleRuns) {
  wb.DefinedNames.push_back({QStringLiteral("__header__"), -1, QStringLiteral("List!$3:$3"), false, {}});
  wb.DefinedNames.push_back({QStringLiteral("__record__X"), -1, QStringLiteral("List!$4:$4"), false, {}});
  QStringList events;
  TTemplateRunOptions options;
  options.BeforeRun = [&] { events << QStringLiteral("30"); };
  options.AfterRun = [&] { events << QStringLiteral("45"); };
  RunTemplate(report, options);
  EXPECT_EQ(events, (QStringList{"30", "45"}));
  ASSERT_EQ(wb.SheetCount(), 1);  // the config sheet is gone
  const TWorksheet& list = *wb.Sheet(0);
  EXPECT_EQ(list.Value(1, 1).Text, QStringLiteral("Report"));
  // PctW's column width reaches column A, in characters; A2 stays empty.
  EXPECT_EQ(list.ColumnWidth(1), 50 * 256);
  EXPECT_EQ(list.Value(2, 1).Kind, TCellKind::Empty);
  EXPECT_EQ(list.Value(3, 2).Text, QStringLiteral("Text"));
  // Four records, P280 (empty c1) deleted, and the X band's empty row gone.
  QStringList codes;
  for (int row = 4; row <= 6; ++row) codes << list.Value(row, 1).Text;
  EXPECT_EQ(codes, (QStringList{"H318", "H225", "P210"}));
  EXPECT_EQ(list.Value(7, 1).Text, QStringLiteral("Count"));
  EXPECT_EQ(list.Cell(7, 2)->Formula->Text, QStringLiteral("COUNTA(B4:B6)"));
  EXPECT_EQ(list.Value(7, 2).Number, 3);
  // The user format's font reached its cell.
  EXPECT_EQ(wb.Format(list.CellFormat(8, 3)).Font.Name, QStringLiteral("Carlito"));
  EXPECT_EQ(list.Value(8, 3).Text, QStringLiteral("Acetone"));
  // The footer holds the template's JSON block for the program to read.
  EXPECT_TRUE(list.HeaderFooter.DefaultFooter.contains(QStringLiteral("\"text1\":\"page\"")))
      << list.HeaderFooter.DefaultFooter.toStdString();
}

}  // namespace
}  // namespace ulvek::test
