// The label report over the stand-in server's template "label.xlsx": the
// finished label (the multi-language size side by side, another size with
// only the first document), the print preparation with one sheet per
// language, the template's sheets cut down to the page, and the written
// XLSX and PDF read back.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "data/files/PreviewOutput.h"
#include "reports/engine/ReportPreview.h"
#include "reports/labels/LabelDocument.h"
#include "reports/labels/LabelReport.h"
#include "reports/workbook/Workbook.h"
#include "reports/workbook/Xlsx.h"
#include "tests/labels/LabelRows.h"
#include "tests/support/PrintedText.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// A missing template is recorded as a failure, but ADD_FAILURE does not leave the function, so the
// path is still returned and the test runs on into its own checks.
QString LabelTemplate() {
  const QString path = SourcePath(QStringLiteral("tests/peer/templates/label.xlsx"));
  if (!QFile::exists(path))
    ADD_FAILURE() << "missing fixture " << path.toStdString() << " (made by tests/peer/templates/make_templates.py)";
  return path;
}

// Row and column count from 0 here and from 1 in the worksheet, so (17, 0) reads cell A18. Number
// cells come back as text, which lets a count of 2 be compared with "2". A sheet that does not
// exist reads as an empty string, the same as an empty cell.
QString CellText(const TWorkbook& wb, int sheet, int row, int col) {
  const TWorksheet* ws = wb.Sheet(sheet);
  if (!ws) return {};
  const TCellValue v = ws->Value(row + 1, col + 1);
  return v.Kind == TCellKind::Number ? QString::number(v.Number) : v.Text;
}

// Names come in workbook order, so comparing the whole list checks the number and order of the
// sheets as well.
QStringList SheetNames(const TWorkbook& wb) {
  QStringList names;
  for (int s = 0; s < wb.SheetCount(); ++s) names << wb.Sheet(s)->Name();
  return names;
}

class LabelReportTest : public HazardRowsFixture {
 protected:
  // The order matters: the base fixture comes first because reg is used right after it, and the
  // rows must be stored before the label is made, since PutLabelRows creates the item table
  // ldtable0 when it is absent and writes the item kLabelMixture into it.
  void SetUp() override {
    HazardRowsFixture::SetUp();
    InitReportResources();
    PutLabelRows(*reg.state, *reg.all);
    label = std::make_unique<TLabelData>(nullptr, kLabelMixture, reg.all->GetObject(ldtable0));
    label->SetProducerID(kLabelProducer);
    label->SetDistributorID(0);
  }
  // The documents of the label under these names and languages.
  std::vector<json> Documents(int size, bool preparation, const std::vector<std::pair<const char*, const char*>>& langs) {
    // One label object is renamed for each pair, so the documents differ in name and "lang" while
    // the item and its statements stay the same. A document that cannot be built is reported and
    // left out, so the result can be shorter than langs.
    std::vector<json> docs;
    for (const auto& [name, lang] : langs) {
      label->Name = name;
      auto doc = BuildLabelData(*label, size, false, preparation, true);
      EXPECT_TRUE(doc.has_value());
      // EXPECT_TRUE above does not stop the loop, so this guards the access to an empty optional.
      if (!doc) continue;
      (*doc)["lang"] = lang;
      docs.push_back(*doc);
    }
    return docs;
  }
  // The preview owns the finished workbook, so a reference taken to it holds only as long as the
  // returned pointer lives.
  std::unique_ptr<TReportPreview> Run(const std::vector<json>& docs, int output, int size) {
    auto p = std::make_unique<TReportPreview>(nullptr, QStringLiteral("label"), nullptr, false, QStringLiteral("label"),
                                              nullptr, "CZ", reg.all.get());
    CreateLabelPreview(*p, docs, LabelTemplate(), QStringLiteral("Etiketa Velikost"), output, size);
    return p;
  }
  std::unique_ptr<TLabelData> label;
};

TEST_F(LabelReportTest, MultiLanguageSizeFillsTheLanguagesSideBySide) {
  // Size 4 is the multi-language size: both documents land on the one sheet named by the first
  // document's "pagename".
  const auto docs = Documents(4, false, {{"Ředidlo R", "CZ"}, {"Thinner R", "EN"}});
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0]["pagename"], "ETK4_GHS3_P2");
  auto p = Run(docs, kLabelFinished, 4);
  ASSERT_FALSE(p->HasError);
  const TWorkbook& wb = *p->Workbook;
  EXPECT_EQ(SheetNames(wb), QStringList({"ETK4_GHS3_P2"}));
  // The first document starts in column A and the second in column F, five columns on, in the same
  // rows. The second one's fields carry the suffix 1.
  EXPECT_EQ(CellText(wb, 0, 0, 0), "Ředidlo R");
  EXPECT_EQ(CellText(wb, 0, 0, 5), "Thinner R");  // "name1"
  EXPECT_TRUE(CellText(wb, 0, 4, 0).contains("H225")) << CellText(wb, 0, 4, 0).toStdString();
  EXPECT_TRUE(CellText(wb, 0, 4, 5).contains("H225"));  // "hlist1"
  EXPECT_EQ(CellText(wb, 0, 17, 0), "2");               // datacount
  // The file name takes the title, then the name and language of the first document, even though
  // two are on the sheet.
  EXPECT_EQ(p->OutputFileName, "Etiketa Velikost Ředidlo R CZ");
}

// Both documents are handed over, yet the sheet may show the first alone. The count in A18 is
// still 2, because it tells how many documents came in and not how many were filled.
TEST_F(LabelReportTest, OtherSizeFillsOnlyTheFirstDocument) {
  const auto docs = Documents(1, false, {{"Ředidlo R", "CZ"}, {"Thinner R", "EN"}});
  auto p = Run(docs, kLabelFinished, 1);
  ASSERT_FALSE(p->HasError);
  const TWorkbook& wb = *p->Workbook;
  EXPECT_EQ(SheetNames(wb), QStringList({"ETK1_GHS3_P1"}));
  EXPECT_EQ(CellText(wb, 0, 0, 0), "Ředidlo R");
  EXPECT_EQ(CellText(wb, 0, 17, 0), "2");
  // Looks through 20 rows by 15 columns, 300 cells in all, so a second name is found wherever it
  // might slip in.
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 15; ++c) EXPECT_FALSE(CellText(wb, 0, r, c).contains("Thinner")) << r << "," << c;
  // The name comes from the distributor row kLabelProducer that SetUp chose for the label.
  EXPECT_TRUE(CellText(wb, 0, 10, 0).contains("Vzorová chemie s.r.o.")) << CellText(wb, 0, 10, 0).toStdString();
}

TEST_F(LabelReportTest, PrintPreparationHasOneSheetPerLanguage) {
  const auto docs = Documents(1, true, {{"Ředidlo R", "CZ"}, {"Thinner R", "EN"}, {"Verdünner R", "DE"}});
  // In preparation the page name is PREVIEW whatever the size, and the finished sheets are named
  // after each document's "lang" instead.
  ASSERT_EQ(docs[0]["pagename"], "PREVIEW");
  auto p = Run(docs, kLabelPrintPreparation, 1);
  ASSERT_FALSE(p->HasError);
  const TWorkbook& wb = *p->Workbook;
  EXPECT_EQ(SheetNames(wb), QStringList({"CZ", "EN", "DE"}));
  EXPECT_EQ(p->SheetNames, QStringList({"CZ", "EN", "DE"}));
  EXPECT_EQ(CellText(wb, 1, 0, 0), "Thinner R (EN)");
  // the statements of the record table, one row each
  QStringList column;
  // Reads column A of the third sheet, the DE one, and searches it as one text, because the row in
  // which a statement lands depends on how many records come before it. The bar keeps neighbouring
  // cells from running together into a false match.
  for (int r = 0; r < 30; ++r) column << CellText(wb, 2, r, 0);
  EXPECT_TRUE(column.join('|').contains("H225")) << column.join('|').toStdString();
  // The pictogram shows up here as a file name written into a cell of the same column.
  EXPECT_TRUE(column.join('|').contains("ghs02.png"));
  EXPECT_NEAR(wb.Sheet(0)->PageSetup.TopMargin, 0.27, 1e-9);
}

// The template kept by the preview may hold the sheet of the chosen size and the configuration
// sheet, nothing else. The loop alone would also accept a template with neither, so the last check
// makes sure that the page sheet was there to be filled and that the configuration sheet is gone
// from the result.
TEST_F(LabelReportTest, OnlyThePageSheetAndConfigStayBeforeTheRun) {
  const auto docs = Documents(2, false, {{"Ředidlo R", "CZ"}});
  auto p = Run(docs, kLabelFinished, 2);
  ASSERT_TRUE(p->TemplateWorkbook);
  for (const QString& name : SheetNames(*p->TemplateWorkbook))
    EXPECT_TRUE(name == "ETK2_GHS3_P1" || name == "<#Config>") << name.toStdString();
  EXPECT_EQ(SheetNames(*p->Workbook), QStringList({"ETK2_GHS3_P1"}));
}

TEST_F(LabelReportTest, WrittenWorkbookAndPdfReadBack) {
  const auto docs = Documents(1, false, {{"Ředidlo R", "CZ"}});
  auto p = Run(docs, kLabelFinished, 1);
  ASSERT_FALSE(p->HasError);
  // The directory and the files in it are deleted when the test ends, so everything has to be read
  // back before that.
  QTemporaryDir dir;
  const QString xlsx = dir.filePath("label.xlsx");
  p->ExportWorkbook(xlsx, TPreviewOutput::pfExcel);
  const TXlsxReadResult back = ReadXlsxFile(xlsx);
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  EXPECT_EQ(CellText(*back.Workbook, 0, 0, 0), "Ředidlo R");
#ifdef ULVEK_PYTHON3
  // A second reader, independent of this program, opens the file as well: a mistake made alike in
  // the program's own writer and reader would cancel out in the check above.
  const nlohmann::json dump = OpenpyxlDump(xlsx);
  ASSERT_TRUE(dump.contains("sheets"));
  EXPECT_EQ(dump["sheets"][0]["name"], "ETK1_GHS3_P1");
  EXPECT_EQ(dump["sheets"][0]["cells"]["A1"][1], "Ředidlo R");
  EXPECT_GE(dump["sheets"][0]["images"].size(), 1u);  // the pictogram
#endif
  const QString pdf = dir.filePath("label.pdf");
  p->ExportWorkbook(pdf, TPreviewOutput::pfPdf);
  QProcess text;
  // The dash sends the text to standard output. The wait is limited to 30 seconds and also fails
  // when pdftotext cannot be started, so a machine without it fails this test instead of skipping
  // it.
  text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  // Line breaks and runs of blanks become single blanks, so the searches below do not depend on
  // how the page breaks its lines.
  const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
  EXPECT_TRUE(printed.contains("Ředidlo R")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("Nebezpečí"));
  EXPECT_TRUE(PrintedTextIsClean(pdf));
}

// A label printed without a company chosen names the supplier the item
// names: its name, address and telephone follow the company caption.
TEST_F(LabelReportTest, PrintedLabelNamesTheItemsProducer) {
  // Replaces the label of SetUp, which has a producer set, by a new one without SetProducerID, so
  // the company has to come from the item's own producer_id.
  label = std::make_unique<TLabelData>(nullptr, kLabelSupplied, reg.all->GetObject(ldtable0));
  auto doc = BuildLabelData(*label, 1, false, false, true);
  ASSERT_TRUE(doc.has_value());
  auto p = Run({*doc}, kLabelFinished, 1);
  ASSERT_FALSE(p->HasError);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("label.pdf");
  p->ExportWorkbook(pdf, TPreviewOutput::pfPdf);
  const QString printed = ReadPrintedPdf(pdf).Simplified();
  // The caption is the ETK_D0 text, followed by name, street, town and first telephone of the row
  // kItemProducer. The item also names a supplier, but the producer is the one expected here.
  EXPECT_TRUE(printed.contains("Výrobce Chemie Vzorek a.s. Průmyslová 5 Pardubice +420 466 000 000"))
      << printed.toStdString();
  EXPECT_TRUE(PrintedTextIsClean(pdf));
}

// The paths are overwritten after the document is built, so one logo names a file that does not
// exist and the other is empty. Neither may count as an error or keep the rest of the label from
// being filled.
TEST_F(LabelReportTest, ALogoFileThatIsMissingGivesNoLogo) {
  auto docs = Documents(1, false, {{"Ředidlo R", "CZ"}});
  docs[0]["producer_logo"] = "/nonexistent/21_dlogo.png";
  docs[0]["distributor_logo"] = "";
  auto p = Run(docs, kLabelFinished, 1);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(CellText(*p->Workbook, 0, 0, 0), "Ředidlo R");
}

// The empty TemplateName shows that no template was taken. The output name is still composed,
// since it needs the title and the first document but not the template.
TEST_F(LabelReportTest, MissingTemplateLeavesNoRun) {
  const auto docs = Documents(1, false, {{"Ředidlo R", "CZ"}});
  TReportPreview p(nullptr, QStringLiteral("label"), nullptr, false, QStringLiteral("label"), nullptr, "CZ",
                   reg.all.get());
  CreateLabelPreview(p, docs, QStringLiteral("/nonexistent/label.xlsx"), QStringLiteral("Etiketa"), 1, 1);
  EXPECT_TRUE(p.TemplateName.isEmpty());
  EXPECT_EQ(p.OutputFileName, "Etiketa Ředidlo R CZ");
}

}  // namespace
}  // namespace ulvek::test
