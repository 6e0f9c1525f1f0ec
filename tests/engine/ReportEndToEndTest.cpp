// A report of the sample company against the stand-in central server: the
// company's logo and watermark downloaded, the server's list template
// fetched, 30 rows with pictograms and a custom footer block, and the
// workbook written as PDF, XLSX and HTML; the error workbook for a missing
// template and a template error; eight reports built and exported at once.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "data/text/TextContext.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportPreview.h"
#include "reports/render/FontSubstitution.h"
#include "reports/workbook/Xlsx.h"
#include "server/UpdateThread.h"
#include "tests/support/PrintedText.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ReportServerFixture.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek::test {
namespace {

// Builds one list report from start to finish and exports it in three formats, then does the same
// under errors and in parallel. RunList plays the part of the calling code: it sets the titles,
// loads and opens the template, hands over values and tables, and runs the report. Its return
// value is the sheet count, 2 for a fresh preview that succeeds and 1 when an error workbook takes
// over. The exported files are judged from outside by the PDF tools, by openpyxl and by reading
// their bytes.
constexpr int kRows = 30, kCols = 4;

// Returns what the tool prints. A tool that cannot be started gives a marker text with its name,
// which then appears in the message of the failing check.
QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000)) return QStringLiteral("<cannot start %1>").arg(program);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class ReportEndToEndTest : public ReportServerFixture {
 protected:
  // The list report of 30 substances with pictograms, as the list reports
  // hand the server's list template its data; the sheet count.
  static int RunList(TReportPreview& p, bool withTables = true) {
    p.ReplaceImageTags = true;
    p.Title = QStringLiteral("Sklad Brno");
    p.Subtitle = QStringLiteral("Látky na skladě");
    p.SheetNames = {p.Title};
    p.LoadTemplate(QStringLiteral("report.xlsx"));
    // An empty TemplateName is the sign that loading failed. Opening is then skipped, and the
    // sheet count returned is that of the workbook left by ReportError.
    if (p.TemplateName.isEmpty()) {
      p.ReportError(QStringLiteral("Nelze nahrát šablonu report.xlsx"), QStringLiteral("CreateListPreview"), true);
      return p.Workbook->SheetCount();
    }
    p.OpenTemplate();
    p.ComposePage();
    // The values and tables go into this object, so it is taken after the template is opened and
    // the page composed, and filled before RunReport.
    TTemplateReport& r = *p.Report;
    const int widths[kCols] = {30, 15, 20, 12};
    // Names run from Width0 to Width3 and Align0 to Align3, in step with the members of the column
    // records.
    for (int c = 0; c < kCols; ++c) {
      r.SetValue(QStringLiteral("Width%1").arg(c), widths[c]);
      r.SetValue(QStringLiteral("Align%1").arg(c), 0);
    }
    r.SetValue(QStringLiteral("ColumnCount"), kCols);
    r.SetValue(QStringLiteral("PageOrientation"), 0);
    // the footer's block tag takes this definition
    r.SetValue(QStringLiteral("customfooter"),
               QStringLiteral(R"({"position":"CF","text1":"Sklad Brno,@@30 položek","add":"D","fs":7})"));
    // Registered before the run under the name by which a template can call it.
    RegisterReportFunction(r, QStringLiteral("PctW"), DesktopTextContext());
    // Without the tables the run is meant to fail on the missing "header", which gives the error
    // test its template error.
    if (withTables) {
      // The captions are an ordinary one-row table, so they travel the same way as the records.
      std::vector<TColumnRecord> header(1);
      header[0].c = {QStringLiteral("Název"), QStringLiteral("CAS"), QStringLiteral("Piktogramy"),
                     QStringLiteral("Množství")};
      const char* pictograms[] = {"GHS02;GHS07", "GHS05", "GHS06;GHS08;GHS09"};
      // The number is padded to two digits, so the texts run from "Látka 01" to "Látka 30". The
      // pictogram groups repeat every three rows with two, one and three symbols, and a row still
      // ends up with a single picture.
      for (int i = 0; i < kRows; ++i)
        p.AddRecord(0, {QStringLiteral("Látka %1").arg(i + 1, 2, 10, QChar('0')), QStringLiteral("64-17-%1").arg(i),
                        QStringLiteral("#image") + pictograms[i % 3], QStringLiteral("%1 kg").arg(i * 5)});
      r.AddTable(QStringLiteral("header"), ColumnRecordTable(header));
      r.AddTable(QStringLiteral("record"), ColumnRecordTable(p.Records));
      // There is no summary row, but the table is handed over empty so that its name is known to
      // the report.
      r.AddTable(QStringLiteral("sum"), ColumnRecordTable({}));
    }
    const int sheets = p.RunReport(QStringLiteral("CreateListPreview"));
    // Sheet indexes start at 0, so with two sheets this activates index 1, the one just added.
    p.Workbook->ActiveSheet = sheets - 1;
    return sheets;
  }

};

TEST_F(ReportEndToEndTest, TheSampleCompanysListReportIsWrittenAsPdfXlsxAndHtml) {
  auto p = NewPreview();
  // Logo and watermark are asserted first, because the header and watermark checks further down
  // make no sense without them.
  ASSERT_TRUE(p->HasLogo) << "the sample company's logo was not downloaded";
  ASSERT_FALSE(p->WatermarkFile.isEmpty()) << "the sample company's watermark was not downloaded";
  // A file that is not a readable image loads as a null QImage, so this tests the content and not
  // just that something was stored.
  EXPECT_FALSE(QImage(p->LogoFile).isNull());
  p->SetWatermark(true);
  EXPECT_TRUE(p->UseWatermark);
  EXPECT_FALSE(p->PageText.isEmpty()) << "no report-definition text \"page\" in CZ";

  // Two sheets: the empty one of a new preview and the report. The empty one has to be deleted
  // before Sheet(0) can mean the report.
  EXPECT_EQ(RunList(*p), 2);
  p->DeleteEmptySheet();
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  const TWorksheet& sheet = *p->Workbook->Sheet(0);
  EXPECT_EQ(sheet.Pictures.size(), size_t(kRows));
  // In Excel's header codes &L opens the left section and &G marks the place of a picture. The
  // code and the picture data are separate, so both are checked.
  EXPECT_TRUE(sheet.HeaderFooter.DefaultHeader.startsWith(QStringLiteral("&L&G")));
  EXPECT_FALSE(sheet.HeaderFooter.Picture(THeaderFooterSection::LeftHeader).Data.isEmpty());
  // The @@ in the footer definition comes out as a space.
  EXPECT_TRUE(sheet.HeaderFooter.DefaultFooter.contains(QStringLiteral("Sklad Brno, 30 položek")))
      << sheet.HeaderFooter.DefaultFooter.toStdString();
  EXPECT_FALSE(sheet.HeaderFooter.DefaultFooter.contains(QStringLiteral("<#customfooter")));

  TPreviewOptions options;
  options.WatermarkFile = p->WatermarkFile;
  options.Title = p->Title;
  // PDF: outline, watermark, "page n of N"
  const QString pdf = dir.filePath("list.pdf");
  p->ExportTo(pdf, TPreviewOutput::pfPdf, options);
  ASSERT_TRUE(QFileInfo(pdf).size() > 0);
  // Runs of white space and line breaks become single spaces, so a phrase that the page layout
  // broke up can still be found.
  const QString text = RunTool(QStringLiteral("pdftotext"), {pdf, "-"}).simplified();
  EXPECT_TRUE(text.contains(QStringLiteral("Látka 30"))) << text.left(400).toStdString();
  // Gives the page word, 1, the word for "of" and the total, as printed on the first page.
  const QString pageOfN = QStringLiteral("%1 1 %2").arg(p->PageText, p->OfText);
  EXPECT_TRUE(text.contains(pageOfN)) << pageOfN.toStdString() << " not in " << text.right(400).toStdString();
  EXPECT_TRUE(PrintedTextIsClean(pdf));
  QFile pdfFile(pdf);
  ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
  const QByteArray pdfBytes = pdfFile.readAll();
  EXPECT_TRUE(pdfBytes.contains("/Outlines"));
  // pdfimages lists one picture per line, so comparing line counts compares the number of
  // pictures; the heading lines are the same for both files.
  const QString images = RunTool(QStringLiteral("pdfimages"), {"-list", pdf});
  // the watermark is a picture over the whole page, besides logo and pictograms
  const QString plainPdf = dir.filePath("plain.pdf");
  // Exports the same workbook with default options, which name no watermark file, as the measure
  // for the picture count.
  p->ExportTo(plainPdf, TPreviewOutput::pfPdf, TPreviewOptions{});
  const QString plainImages = RunTool(QStringLiteral("pdfimages"), {"-list", plainPdf});
  EXPECT_GT(images.count('\n'), plainImages.count('\n')) << images.toStdString();
  EXPECT_TRUE(PrintedTextIsClean(plainPdf));

  // XLSX: openpyxl reads the values and the header; the header picture is the logo
  const QString xlsx = dir.filePath("list.xlsx");
  p->ExportTo(xlsx, TPreviewOutput::pfExcel, options);
  const nlohmann::json dump = OpenpyxlDump(xlsx);
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  const nlohmann::json& s = dump["sheets"][0];
  bool first = false, last = false;
  // The cells are searched by value, so the test does not depend on the row where the records
  // begin.
  for (const auto& [ref, v] : s["cells"].items()) {
    if (v[1] == "Látka 01") first = true;
    if (v[1] == "Látka 30") last = true;
  }
  EXPECT_TRUE(first && last) << s["cells"].dump();
  EXPECT_TRUE(QString::fromStdString(s["header"][0].is_string() ? s["header"][0].get<std::string>() : "")
                  .contains(QStringLiteral("&G")))
      << s["header"].dump();
  // The header text proves the &G code alone. The picture bytes are fetched through the program's
  // own reader and decoded.
  const TXlsxReadResult back = ReadXlsxFile(xlsx);
  ASSERT_TRUE(back.Workbook);
  const QByteArray logo = back.Workbook->Sheet(0)->HeaderFooter.Picture(THeaderFooterSection::LeftHeader).Data;
  EXPECT_FALSE(QImage::fromData(logo).isNull()) << "the header picture part holds no logo";

  // HTML
  const QString html = dir.filePath("list.html");
  // A copy, so that the output file is set for HTML without touching the shared options.
  TPreviewOptions htmlOptions = options;
  htmlOptions.OutputFile = html;
  p->ExportTo(html, TPreviewOutput::pfHTML, htmlOptions);
  QFile htmlFile(html);
  ASSERT_TRUE(htmlFile.open(QIODevice::ReadOnly)) << html.toStdString();
  EXPECT_TRUE(QString::fromUtf8(htmlFile.readAll()).contains(QStringLiteral("Látka 30")));
}

TEST_F(ReportEndToEndTest, AMissingTemplateAndATemplateErrorGiveTheErrorWorkbook) {
  auto p = NewPreview();
  p->LoadTemplate(QStringLiteral("nosuch_report.xlsx"));
  ASSERT_TRUE(p->TemplateName.isEmpty());
  p->ReportError(QStringLiteral("Nelze nahrát šablonu nosuch_report.xlsx"), QStringLiteral("CreateNoSuch"), true);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("Error"));
  // The error sheet holds the message in row 4 of column 2, and the later checks of errors look in
  // the same cell.
  EXPECT_EQ(p->Workbook->Sheet(0)->Value(4, 2).Text, QStringLiteral("Nelze nahrát šablonu nosuch_report.xlsx"));
  EXPECT_TRUE(p->Workbook->Sheet(0)->Value(7, 2).Text.startsWith(QStringLiteral("2000001 Vzorová chemie")));
  // the next run on the same preview starts fresh and appends its sheet
  EXPECT_EQ(RunList(*p), 2);
  EXPECT_FALSE(p->HasError);

  auto q = NewPreview();
  EXPECT_EQ(RunList(*q, false), 1);  // the template's tables were never handed over
  EXPECT_TRUE(q->HasError);
  // The count runs on across both previews: one message from the missing template and one from
  // this failed run.
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(q->Workbook->Sheet(0)->Value(4, 2).Text.contains(QStringLiteral("header")))
      << q->Workbook->Sheet(0)->Value(4, 2).Text.toStdString();
  // After a template error the same preview can be used again, with the same result of error sheet
  // plus report.
  EXPECT_EQ(RunList(*q), 2);
}

TEST_F(ReportEndToEndTest, EightThreadsBuildAndExportReportsAtOnce) {
  // the company pictures and the template are local once one report had them
  {
    // The inner block ends before the threads start, so this preview is gone by then.
    auto first = NewPreview();
    ASSERT_EQ(RunList(*first), 2);
  }
  std::vector<std::thread> threads;
  // Sized in advance so that a thread writes to its own element alone. That needs no lock, as long
  // as the vectors are not resized while the threads run.
  std::vector<int> sheets(8, 0);
  std::vector<qint64> sizes(8, 0);
  std::vector<std::unique_ptr<TReportPreview>> previews;
  // All previews are made on the main thread before the first worker starts.
  for (int i = 0; i < 8; ++i) previews.push_back(NewPreview());
  // The number i is captured by value because the loop goes on counting while the threads run; the
  // rest is captured by reference and outlives them through the join.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      TReportPreview& p = *previews[size_t(i)];
      // Gives zooms from 0.5 to 1.2. A layout shared between the reports would show up as a wrong
      // zoom below.
      p.SetLogoZoom(0.5 + i * 0.1);  // each report its own layout
      sheets[size_t(i)] = RunList(p);
      p.DeleteEmptySheet();
      TPreviewOptions options;
      options.WatermarkFile = p.WatermarkFile;
      const QString file = dir.filePath(QStringLiteral("thread%1.pdf").arg(i));
      p.ExportTo(file, TPreviewOutput::pfPdf, options);
      sizes[size_t(i)] = QFileInfo(file).size();
    });
  // Nothing the threads wrote is read before all of them have ended.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    // The count was taken before DeleteEmptySheet, hence 2. On failure the cell of the error
    // message is printed along with it.
    EXPECT_EQ(sheets[size_t(i)], 2) << i << ": "
                                    << previews[size_t(i)]->Workbook->Sheet(0)->Value(4, 2).Text.toStdString();
    EXPECT_GT(sizes[size_t(i)], 0) << i;
    EXPECT_FALSE(previews[size_t(i)]->HasError) << i;
    EXPECT_DOUBLE_EQ(previews[size_t(i)]->LogoLayout.Zoom, 0.5 + i * 0.1);
    EXPECT_TRUE(PrintedTextIsClean(dir.filePath(QStringLiteral("thread%1.pdf").arg(i))));
  }
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace ulvek::test
