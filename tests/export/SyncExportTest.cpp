// A finished workbook written at once in the calling thread, to each
// output, with its errors, and from many threads at once.

#include "reports/export/SyncExport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <atomic>
#include <thread>

#include "reports/export/ExportError.h"
#include "reports/print/WorkbookPrinter.h"
#include "reports/workbook/Xlsx.h"
#include "tests/support/PrintedText.h"
#include "tests/export/ExportTestSupport.h"

namespace ulvek {
namespace {

using test::ReadAll;

using test::FolderEntries;
using test::RunTool;

// Each test hands a finished workbook to ExportWorkbook or ExportTo, which write it before they
// return, and then reads the result from a temporary folder of its own. PDF files are checked with
// command line tools, xlsx files by reading them back, text and HTML by their bytes. Errors are
// expected as exceptions, with the folder listing showing that nothing was left behind. The
// printer output goes through a registered function instead of a file name, so the test that sets
// one must clear it again.
class SyncExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ReportFontsReady());
    ASSERT_TRUE(dir_.isValid());
    wb_ = test::ThreeSheetReport();
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Watermark() {
    QImage mark(60, 40, QImage::Format_ARGB32);
    mark.fill(QColor(255, 0, 0, 60));
    const QString file = Path("mark.png");
    // ASSERT_TRUE needs a function that returns void, so this is an EXPECT. The picture lies in
    // the test's own folder and shows up in its listing.
    EXPECT_TRUE(mark.save(file));
    return file;
  }
  static int PdfImages(const QString& file) {
    const QStringList lines = RunTool("pdfimages", {"-list", file}).split('\n', Qt::SkipEmptyParts);
    int images = 0;
    // Skips the two heading lines of the list. Only rows of type "image" count, so a transparent
    // watermark is one image and its mask adds nothing.
    for (int i = 2; i < lines.size(); ++i) {
      const QStringList columns = lines[i].simplified().split(' ');
      if (columns.size() > 2 && columns[2] == "image") ++images;
    }
    return images;
  }
  QTemporaryDir dir_;
  std::unique_ptr<TWorkbook> wb_;
};

TEST_F(SyncExportTest, OutputsAbovePrinterWriteNothing) {
  // The numbers are cast past the printer's output. Both calls must return quietly: an exception
  // would fail the test, and a file would show in the listing.
  for (int output : {7, 8, 255}) {
    ExportWorkbook(*wb_, Path("out.any"), TPreviewOutput(output));
    ExportTo(*wb_, Path("out.any"), TPreviewOutput(output), TPreviewOptions{});
  }
  EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty());
}

TEST_F(SyncExportTest, TextOutputsGiveTheSameTabSeparatedText) {
  // The text outputs write the active sheet alone, which is why the first row below is the title
  // of Workplaces.
  wb_->ActiveSheet = 2;  // "Workplaces"
  ExportWorkbook(*wb_, Path("a.xml"), TPreviewOutput::pfXML);
  ExportWorkbook(*wb_, Path("a.json"), TPreviewOutput::pfJson);
  ExportWorkbook(*wb_, Path("a.txt"), TPreviewOutput::pfTxt);
  const QByteArray text = ReadAll(Path("a.txt"));
  EXPECT_EQ(ReadAll(Path("a.xml")), text);
  EXPECT_EQ(ReadAll(Path("a.json")), text);
  ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF"));
  // The first three bytes are the UTF-8 byte order mark. Splitting at the line feed leaves a
  // carriage return on every row but the last, which has no line end.
  const QList<QByteArray> rows = text.mid(3).split('\n');
  EXPECT_EQ(rows.size(), 11);
  EXPECT_EQ(rows[0], "Sheet text Workplaces\r");
  // Cells are separated by tabs and numbers appear as formatted, so the value in row 2 reads
  // "2,001.00".
  EXPECT_EQ(rows[1], "Row 2\t2,001.00\tItem 2\r");
  EXPECT_FALSE(text.endsWith("\r\n")) << "no line end after the last row";
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"a.json", "a.txt", "a.xml"}));
}

TEST_F(SyncExportTest, XlsxPdfAndHtml) {
  ExportWorkbook(*wb_, Path("r.xlsx"), TPreviewOutput::pfExcel);
  const TXlsxReadResult back = ReadXlsxFile(Path("r.xlsx"));
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  // The xlsx keeps the hidden sheet, so it has four sheets where the PDF outline below has three
  // entries.
  EXPECT_EQ(back.Workbook->SheetCount(), 4);
  // Rows and columns count from 1: row 5, column 3 holds "Item 5".
  EXPECT_EQ(back.Workbook->Sheet(0)->Value(5, 3).Text, "Item 5");

  // A PDF over an existing file replaces it; the sheets' bookmarks sit under
  // "BookMark"; the watermark of the options is on every page.
  QFile old(Path("r.pdf"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old content");
  // Closing flushes the old content, so the export really meets an existing file.
  old.close();
  ExportWorkbook(*wb_, Path("r.pdf"), TPreviewOutput::pfPdf);
  EXPECT_TRUE(ReadAll(Path("r.pdf")).startsWith("%PDF"));
  EXPECT_TRUE(test::PrintedTextIsClean(Path("r.pdf")));
  const QJsonArray outline =
      QJsonDocument::fromJson(RunTool("qpdf", {"--json=2", "--json-key=outlines", Path("r.pdf")}).toUtf8())
          .object()
          .value("outlines")
          .toArray();
  ASSERT_EQ(outline.size(), 1);
  EXPECT_EQ(outline[0].toObject().value("title").toString(), "BookMark");
  EXPECT_EQ(outline[0].toObject().value("kids").toArray().size(), 3);
  // The two-step call without options draws no watermark, which makes this the baseline for the
  // five images counted below.
  EXPECT_EQ(PdfImages(Path("r.pdf")), 0);

  TPreviewOptions options;
  options.WatermarkFile = Watermark();
  std::vector<std::pair<int, int>> progress;
  ExportTo(*wb_, Path("w.pdf"), TPreviewOutput::pfPdf, options, 1,
           [&](int page, int pages) { progress.emplace_back(page, pages); });
  EXPECT_EQ(PdfImages(Path("w.pdf")), 5) << "one watermark on each of the five pages";
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress.back(), std::make_pair(5, 5));

  // HTML: the file name of the call wins over the options' output file.
  options.OutputFile = Path("elsewhere.html");
  ExportTo(*wb_, Path("r.html"), TPreviewOutput::pfHTML, options);
  const QString html = QString::fromUtf8(ReadAll(Path("r.html")));
  EXPECT_TRUE(html.contains("Item 5"));
  EXPECT_FALSE(QFile::exists(Path("elsewhere.html")));
}

// A watermark that cannot be read leaves the report without one; the export
// itself goes through.
TEST_F(SyncExportTest, UnreadableWatermarkGivesPagesWithoutIt) {
  QFile text(Path("text.png"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no picture");
  text.close();
  // Three ways to be unreadable: a file that is no picture, a name that does not exist, and a
  // folder.
  const QString files[] = {Path("text.png"), Path("missing.png"), dir_.path()};
  int n = 0;
  for (const QString& mark : files) {
    TPreviewOptions options;
    options.WatermarkFile = mark;
    for (TPreviewOutput output : {TPreviewOutput::pfPdf, TPreviewOutput::pfHTML, TPreviewOutput::pfExcel}) {
      // The running number keeps the names apart over all nine exports. The extension is only the
      // number of the output, so the format comes from the argument and not from the file name.
      const QString out = Path(QStringLiteral("out%1.%2").arg(n++).arg(int(output)));
      ExportTo(*wb_, out, output, options);
      // QFileInfo gives size 0 for a file that does not exist, so this catches a missing file as
      // well as an empty one.
      EXPECT_TRUE(QFileInfo(out).size() > 0) << mark.toStdString() << " " << int(output);
      if (output == TPreviewOutput::pfPdf) {
        EXPECT_EQ(PdfImages(out), 0) << mark.toStdString();
      }
    }
  }
}

TEST_F(SyncExportTest, FailuresRaiseAndLeaveNoFile) {
  const QString missingFolder = Path("no/such/folder/out");
  // The cases cover a missing folder for each file format, a folder given as the file, and an
  // empty name. All must raise the same exception type.
  struct TCase {
    TPreviewOutput Output;
    QString File;
  } cases[] = {
      {TPreviewOutput::pfExcel, missingFolder + ".xlsx"},
      {TPreviewOutput::pfPdf, missingFolder + ".pdf"},
      {TPreviewOutput::pfHTML, missingFolder + ".html"},
      {TPreviewOutput::pfTxt, missingFolder + ".txt"},
      {TPreviewOutput::pfXML, missingFolder + ".xml"},
      {TPreviewOutput::pfJson, missingFolder + ".json"},
      {TPreviewOutput::pfTxt, dir_.path()},
      {TPreviewOutput::pfPdf, QString()},
      {TPreviewOutput::pfExcel, QString()},
      {TPreviewOutput::pfTxt, QString()},
  };
  for (const TCase& c : cases) {
    EXPECT_THROW(ExportWorkbook(*wb_, c.File, c.Output), EExportFailed) << int(c.Output) << " " << c.File.toStdString();
  }
  EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty());

  // A failed export over an older file keeps it as it was.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("kept"));
  // The target name is taken by a folder, so the write cannot succeed; the folder must still be
  // there and nothing may be added beside it.
  EXPECT_THROW(ExportWorkbook(*wb_, Path("kept"), TPreviewOutput::pfTxt), EExportFailed);
  EXPECT_TRUE(QFileInfo(Path("kept")).isDir());
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"kept"}));
}

TEST_F(SyncExportTest, PrinterOutputGoesToTheRegisteredPrinter) {
  // The registered printer outlives a single test, so it is cleared first. An empty function
  // counts as none, and printing then throws.
  SetWorkbookPrinter({});
  EXPECT_FALSE(HasWorkbookPrinter());
  EXPECT_THROW(ExportWorkbook(*wb_, {}, TPreviewOutput::pfPrinter), EExportFailed);

  int copiesSeen = 0;
  // The function holds references to locals of this test and to the fixture, so it must not stay
  // registered after the test ends.
  SetWorkbookPrinter([&](const TWorkbook& workbook, int copies, const TSyncExportProgress& progress) {
    copiesSeen = copies;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Path("printed.pdf"));
    // Passing in a QPrinter set to PDF sends the pages to a file, so the test needs no real
    // device.
    PrintWorkbookNow(workbook, copies, progress, &printer);
  });
  EXPECT_TRUE(HasWorkbookPrinter());
  int pages = 0;
  ExportTo(*wb_, {}, TPreviewOutput::pfPrinter, TPreviewOptions{}, 2, [&](int, int n) { pages = n; });
  EXPECT_EQ(copiesSeen, 2);
  // The total reported is the 5 pages of the workbook, even with two copies asked for.
  EXPECT_EQ(pages, 5);
  EXPECT_TRUE(ReadAll(Path("printed.pdf")).startsWith("%PDF"));
  ExportTo(*wb_, {}, TPreviewOutput::pfPrinter, TPreviewOptions{}, 0);
  // A count of 0 is raised to 1 before the registered function sees it.
  EXPECT_EQ(copiesSeen, 1) << "at least one copy";
  SetWorkbookPrinter({});
}

// The web server's document routes export from many request threads at once,
// each its own workbook: every file is what the same export gives alone.
TEST_F(SyncExportTest, ManyThreadsAtOnceGiveWhatEachGivesAlone) {
  const QString watermark = Watermark();
  const std::pair<TPreviewOutput, const char*> outputs[] = {{TPreviewOutput::pfPdf, "pdf"},
                                                            {TPreviewOutput::pfHTML, "html"},
                                                            {TPreviewOutput::pfExcel, "xlsx"},
                                                            {TPreviewOutput::pfTxt, "txt"}};
  // PDF and xlsx files are compared by what can be read from them, the others byte for byte. For
  // xlsx that is the sheet count and one cell far down the last sheet; a file that cannot be read
  // gives an empty result.
  auto contents = [&](TPreviewOutput output, const QString& file) -> QByteArray {
    if (output == TPreviewOutput::pfPdf) return RunTool("pdftotext", {"-layout", file, "-"}).toUtf8();
    if (output == TPreviewOutput::pfExcel) {
      const TXlsxReadResult r = ReadXlsxFile(file);
      return r.Workbook
                 ? QByteArray::number(r.Workbook->SheetCount()) + r.Workbook->Sheet(3)->Value(41, 3).Text.toUtf8()
                 : QByteArray();
    }
    return ReadAll(file);
  };
  auto fixedWorkbook = [] {
    auto wb = test::ThreeSheetReport();
    // Fixed dates keep any output that carries them the same from one run to the next; otherwise
    // equal exports could differ by the clock.
    wb->Modified = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    wb->Created = wb->Modified;
    return wb;
  };
  std::map<TPreviewOutput, QByteArray> alone;
  for (const auto& [output, ext] : outputs) {
    auto wb = fixedWorkbook();
    TPreviewOptions options;
    options.WatermarkFile = watermark;
    const QString file = Path(QStringLiteral("alone.%1").arg(ext));
    ExportTo(*wb, file, output, options);
    alone[output] = contents(output, file);
    // An empty reference would match an empty result from a thread, so it has to be ruled out
    // before the comparison.
    ASSERT_FALSE(alone[output].isEmpty()) << ext;
  }

  constexpr int kThreads = 32;
  std::vector<std::unique_ptr<TWorkbook>> workbooks;
  // All workbooks are built before the first thread starts, so the threads overlap in the export
  // itself and share no workbook.
  for (int i = 0; i < kThreads; ++i) workbooks.push_back(fixedWorkbook());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // The outputs take turns, eight threads for each: thread 5 has 5 % 4 = 1 and writes t5.html.
      const auto& [output, ext] = outputs[i % 4];
      TPreviewOptions options;
      options.WatermarkFile = watermark;
      try {
        ExportTo(*workbooks[size_t(i)], Path(QStringLiteral("t%1.%2").arg(i).arg(ext)), output, options);
      } catch (const std::exception&) {
        // An exception that left the thread function would end the whole process, so it is counted
        // here. The counter is atomic because several threads may fail at once.
        ++failures;
      }
    });
  }
  // The files are complete only after the join, so they are read and compared in this thread
  // afterwards.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (int i = 0; i < kThreads; ++i) {
    const auto& [output, ext] = outputs[i % 4];
    const QString file = Path(QStringLiteral("t%1.%2").arg(i).arg(ext));
    EXPECT_EQ(contents(output, file), alone[output]) << file.toStdString();
  }
}

}  // namespace
}  // namespace ulvek
