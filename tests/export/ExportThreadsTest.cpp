// The export threads: each output from a thread with its progress and final
// callbacks on the main thread, the snapshot they work on, the end state on
// the window's workbook, cancelling, failures, and eight exports at once.

#include "reports/export/ExportThreads.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <csignal>

#include "reports/print/PrintingThread.h"
#include "reports/workbook/Xlsx.h"
#include "tests/support/PrintedText.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

using test::ReadAll;

using test::FolderEntries;
using test::RunTool;

// What the callbacks of one thread saw, and on which thread.
struct TSeen {
  std::vector<std::pair<int, QString>> Progress;
  bool Ended = false;
  bool Success = false;
  QString Text;
  // Both callbacks set this with |=, so a single call on the wrong thread stays recorded whatever
  // the later calls do.
  bool OffMainThread = false;
  // The returned callback keeps a pointer to this object, so a TSeen has to stay at its address
  // and outlive the thread that holds the callback. Its fields need no lock as long as the
  // callbacks run on the main thread, which also polls Ended.
  TProgressCallback ProgressCallback() {
    return [this](int percent, const QString& text) {
      OffMainThread |= QThread::currentThread() != qApp->thread();
      Progress.emplace_back(percent, text);
    };
  }
  TFinalCallback FinalCallback() {
    return [this](bool success, const QString& text) {
      OffMainThread |= QThread::currentThread() != qApp->thread();
      Ended = true;
      Success = success;
      Text = text;
    };
  }
};

// Runs the main thread's events until the final callback came.
bool WaitForEnd(const TSeen& seen, int ms = 60000) {
  // Callbacks reach the main thread through its event loop, so merely sleeping here would leave
  // Ended false. Each pass handles events for at most 20 ms, then the flag and the deadline are
  // looked at again.
  QElapsedTimer timer;
  timer.start();
  while (!seen.Ended && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // One more pass runs what is still queued, so a progress call arriving behind the final one is
  // already counted when the test looks at Progress.
  QCoreApplication::processEvents();
  return seen.Ended;
}

// pdftotext puts a form feed after each page, so a two-page file splits into two texts and an
// empty tail, which is dropped. When the tool fails, the empty output splits into one empty piece
// and the list comes back empty.
QStringList PageTexts(const QString& file) {
  QStringList pages = RunTool("pdftotext", {"-layout", file, "-"}).split('\f');
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// Sheet1..Sheet<n>, each with a text naming it, one page each.
std::unique_ptr<TWorkbook> NumberedSheets(int n) {
  // A new workbook already holds one sheet, which the tests find named Sheet1, so the loop adds
  // from 2 on: n = 3 adds Sheet2 and Sheet3.
  auto wb = std::make_unique<TWorkbook>();
  test::FillSheet(*wb, *wb->Sheet(0), 5);
  for (int i = 2; i <= n; ++i) test::FillSheet(*wb, *wb->AddSheet(QStringLiteral("Sheet%1").arg(i)), 5);
  return wb;
}

// GoogleTest makes a new fixture for each test, so dir_ starts empty and is removed with its
// contents afterwards. The checks rely on this when they compare the full folder listing, where a
// leftover temporary file would show.
class ExportThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ReportFontsReady());
    ASSERT_TRUE(dir_.isValid());
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // The progress words differ from the footer that FillSheet writes: "Strana 1 z 5" comes from a
  // thread's report, "Page 1 of 5" from the printed sheet, so a check cannot take one for the
  // other.
  TPreviewOptions Options(const QString& file) const {
    TPreviewOptions o;
    o.OutputFile = Path(file);
    o.PageWord = QStringLiteral("Strana");
    o.OfWord = QStringLiteral("z");
    o.CancelMessage = QStringLiteral("Export byl přerušen");
    o.Title = QStringLiteral("Report");
    return o;
  }
  // Made at first use, then shared by the outputs of a test. Asking for the file instead of
  // keeping a flag matters in EdgeCases, which empties the folder between its cases. The picture
  // lies among the outputs and so appears in folder listings.
  QString Watermark() {
    const QString file = Path("watermark.png");
    if (!QFile::exists(file)) {
      QImage image(60, 40, QImage::Format_ARGB32);
      image.fill(QColor(200, 30, 30, 80));
      image.save(file);
    }
    return file;
  }
  QTemporaryDir dir_;
};

TEST_F(ExportThreadsTest, PdfOfAllSheetsWithOutlineWatermarkAndRunningPageNumbers) {
  auto wb = test::ThreeSheetReport();
  TSeen seen;
  TPreviewOptions o = Options("report.pdf");
  o.WatermarkFile = Watermark();
  TPdfThread thread(wb.get(), o, seen.ProgressCallback(), seen.FinalCallback());
  // No event has been processed yet, so the constructor itself must have made this call. The
  // number of pages is still open then, hence the dots in the text.
  ASSERT_EQ(seen.Progress.size(), 1u) << "progress at once when the thread is made";
  EXPECT_EQ(seen.Progress[0], std::make_pair(1, QStringLiteral("Strana 1 z ...")));
  // The window goes on with its workbook: the thread has its own copy.
  thread.start();
  // Row 2 is printed on the first page, so a copy taken too late would show this text in pages[0].
  wb->Sheet(0)->SetText(2, 1, QStringLiteral("changed meanwhile"));
  ASSERT_TRUE(WaitForEnd(seen));
  EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
  EXPECT_EQ(seen.Text, o.OutputFile);
  EXPECT_FALSE(seen.OffMainThread) << "callbacks run on the main thread";
  // One report from the constructor and one for each of the 2 + 1 + 2 = 5 pages of the visible
  // sheets. The percentage is the share of pages done: 1 of 5 gives 20.
  ASSERT_EQ(seen.Progress.size(), 6u);
  EXPECT_EQ(seen.Progress[1], std::make_pair(20, QStringLiteral("Strana 1 z 5")));
  EXPECT_EQ(seen.Progress[5], std::make_pair(100, QStringLiteral("Strana 5 z 5")));

  const QStringList pages = PageTexts(o.OutputFile);
  ASSERT_EQ(pages.size(), 5);
  // The page number runs through the whole file and does not restart with a sheet: index 3, the
  // first page of Mixtures, reads "Page 4 of 5".
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 5").arg(i + 1))) << i;
  EXPECT_FALSE(pages[0].contains("changed meanwhile")) << "the snapshot was taken when the thread was made";
  EXPECT_TRUE(test::PrintedTextIsClean(o.OutputFile));
  const QJsonArray outline =
      QJsonDocument::fromJson(RunTool("qpdf", {"--json=2", "--json-key=outlines", o.OutputFile}).toUtf8())
          .object()
          .value("outlines")
          .toArray();
  ASSERT_EQ(outline.size(), 1);
  EXPECT_EQ(outline[0].toObject().value("title").toString(), "BookMark");
  QStringList titles;
  for (const auto& kid : outline[0].toObject().value("kids").toArray())
    titles << kid.toObject().value("title").toString();
  EXPECT_EQ(titles, QStringList({"Products", "Workplaces", "Mixtures"}));
  const QStringList images = RunTool("pdfimages", {"-list", o.OutputFile}).split('\n', Qt::SkipEmptyParts);
  int watermarks = 0;
  // pdfimages prints two heading lines, skipped by mid(2), then a row per image with its type in
  // the third column. The alpha of a half-transparent picture can be listed as a row of its own,
  // of type "smask", so counting rows alone could give too many.
  for (const QString& line : images.mid(2)) watermarks += line.simplified().split(' ').value(2) == "image" ? 1 : 0;
  EXPECT_EQ(watermarks, 5) << "the watermark on every page";
}

// The edge cases of the threads as a table: each runs one thread and checks
// the files it leaves and its final callback.
TEST_F(ExportThreadsTest, EdgeCases) {
  // The loop calls these functions in the order of the fields. The options have to be changed
  // before the thread is made, as it receives them in its constructor, and the check runs once the
  // thread object is gone.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TWorkbook>()> workbook;
    std::function<void(TPreviewOptions&)> options;
    // Returns a new object that the loop takes into a unique_ptr. No case sets FreeOnTerminate,
    // since a thread that deletes itself must not have a second owner.
    std::function<TProgressThread*(TWorkbook*, const TPreviewOptions&, TSeen&)> make;
    std::function<void(const TWorkbook&, const TSeen&)> check;
  };
  auto pdf = [](TWorkbook* w, const TPreviewOptions& o, TSeen& s) {
    return new TPdfThread(w, o, s.ProgressCallback(), s.FinalCallback());
  };
  auto excel = [](TWorkbook* w, const TPreviewOptions& o, TSeen& s) {
    return new TExcelThread(w, o, s.ProgressCallback(), s.FinalCallback());
  };
  const Case cases[] = {
      {"PDF, one file per sheet, prefix \"R \"",
       [] {
         auto wb = NumberedSheets(3);
         // Starting on another sheet makes the 0 found afterwards a result of the export. The case
         // with the missing folder shows the other side: after a failure the active sheet is still
         // 1.
         wb->ActiveSheet = 1;
         return wb;
       },
       [](TPreviewOptions& o) {
         // With one file per sheet the name is made of the prefix, the sheet name and the thread's
         // own extension. The XLSX case below still carries "report.pdf" as its output file and
         // yields "R Sheet1.xlsx".
         o.FilePerSheet = true;
         o.SheetFilePrefix = "R ";
       },
       pdf,
       [this](const TWorkbook& wb, const TSeen& seen) {
         EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
         EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"R Sheet1.pdf", "R Sheet2.pdf", "R Sheet3.pdf"}));
         EXPECT_TRUE(PageTexts(Path("R Sheet2.pdf")).value(0).contains("Sheet text Sheet2"));
         EXPECT_EQ(wb.ActiveSheet, 0) << "sheet 1 active afterwards";
       }},
      {"a \".json\" output is tab-separated text",
       [] {
         auto wb = std::make_unique<TWorkbook>();
         wb->Sheet(0)->SetText(1, 1, "a");
         wb->Sheet(0)->SetText(1, 5, "e");
         wb->Sheet(0)->SetNumber(2, 2, 2.5);
         return wb;
       },
       [this](TPreviewOptions& o) { o.OutputFile = Path("out.json"); }, excel,
       [this](const TWorkbook&, const TSeen& seen) {
         EXPECT_TRUE(seen.Success);
         // A byte order mark comes first, CR LF parts the rows and none follows the last. Columns
         // 1 and 5 of row 1 are four tabs apart; row 2 ends at its own last cell. The literal is
         // split because an "a" directly after \xBF would be read as another hex digit.
         EXPECT_EQ(ReadAll(Path("out.json")), QByteArray("\xEF\xBB\xBF"
                                                         "a\t\t\t\te\r\n\t2.5"))
             << "the sparse row keeps its last cell";
         EXPECT_EQ(seen.Progress.back(), std::make_pair(50, QStringLiteral("Page 1 of 1")));
       }},
      {"PDF with an unreadable watermark succeeds without it", [] { return NumberedSheets(1); },
       [this](TPreviewOptions& o) {
         // The local QFile closes when this function returns, so the bytes are on disk before the
         // thread is made.
         QFile junk(Path("junk.png"));
         junk.open(QIODevice::WriteOnly);
         junk.write("not a picture");
         o.WatermarkFile = Path("junk.png");
         o.OutputFile = Path("plain.pdf");
       },
       pdf,
       [this](const TWorkbook&, const TSeen& seen) {
         EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
         EXPECT_EQ(RunTool("pdfimages", {"-list", Path("plain.pdf")}).split('\n', Qt::SkipEmptyParts).size(), 2)
             << "no image";
       }},
      {"XLSX, one file per sheet, each with the watermark in its header",
       [] {
         auto wb = NumberedSheets(2);
         wb->ActiveSheet = 1;
         return wb;
       },
       [this](TPreviewOptions& o) {
         o.FilePerSheet = true;
         o.SheetFilePrefix = "R ";
         o.WatermarkFile = Watermark();
       },
       excel,
       [this](const TWorkbook& wb, const TSeen& seen) {
         EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
         EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"R Sheet1.xlsx", "R Sheet2.xlsx", "watermark.png"}));
         for (const char* name : {"Sheet1", "Sheet2"}) {
           const TXlsxReadResult read = ReadXlsxFile(Path(QStringLiteral("R %1.xlsx").arg(name)));
           // An ASSERT in this lambda leaves the lambda alone: one unreadable file ends the checks
           // of this case, and the loop goes on with the next.
           ASSERT_TRUE(read.Workbook) << read.Error.toStdString();
           ASSERT_EQ(read.Workbook->SheetCount(), 1);
           const TWorksheet& s = *read.Workbook->Sheet(0);
           EXPECT_EQ(s.Name(), name);
           EXPECT_EQ(s.Value(1, 1).Text, QStringLiteral("Sheet text %1").arg(name));
           // &G is the header code that stands for the picture, so the header text needs it
           // besides the picture's data.
           EXPECT_TRUE(s.HeaderFooter.DefaultHeader.endsWith("\n&G"));
           const THeaderFooterPicture& pic = s.HeaderFooter.Picture(THeaderFooterSection::CenterHeader);
           EXPECT_FALSE(pic.Data.isEmpty());
           EXPECT_EQ(pic.Width, 600);
           EXPECT_EQ(pic.Height, 410);
         }
         EXPECT_EQ(seen.Progress[1], std::make_pair(50, QStringLiteral("Strana 1 z 2")));
         EXPECT_EQ(seen.Progress[2], std::make_pair(100, QStringLiteral("Strana 2 z 2")));
         EXPECT_EQ(wb.ActiveSheet, 0);
       }},
      {"XLSX, one file, the watermark in the active sheet's header; the window's workbook keeps none",
       [] { return NumberedSheets(2); },
       [this](TPreviewOptions& o) {
         o.OutputFile = Path("whole.xlsx");
         o.WatermarkFile = Watermark();
       },
       excel,
       [this](const TWorkbook& wb, const TSeen& seen) {
         EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
         const TXlsxReadResult read = ReadXlsxFile(Path("whole.xlsx"));
         ASSERT_TRUE(read.Workbook) << read.Error.toStdString();
         EXPECT_EQ(read.Workbook->SheetCount(), 2);
         // Sheet 0 is the active one here and gets the watermark. The window's workbook has no
         // header afterwards, which shows that the thread changed its own copy.
         EXPECT_FALSE(read.Workbook->Sheet(0)->HeaderFooter.Picture(THeaderFooterSection::CenterHeader).Data.isEmpty());
         EXPECT_TRUE(read.Workbook->Sheet(1)->HeaderFooter.DefaultHeader.isEmpty());
         EXPECT_TRUE(wb.Sheet(0)->HeaderFooter.DefaultHeader.isEmpty());
         EXPECT_EQ(seen.Progress.back(), std::make_pair(50, QStringLiteral("Strana 1 z 1")));
       }},
      {"a folder that cannot be written: failure naming the file, workbook unchanged",
       [] {
         auto wb = NumberedSheets(2);
         wb->ActiveSheet = 1;
         return wb;
       },
       [this](TPreviewOptions& o) { o.OutputFile = Path("missing/report.pdf"); }, pdf,
       [this](const TWorkbook& wb, const TSeen& seen) {
         EXPECT_FALSE(seen.Success);
         EXPECT_TRUE(seen.Text.contains(Path("missing/report.pdf"))) << seen.Text.toStdString();
         EXPECT_EQ(wb.ActiveSheet, 1);
         EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty());
       }},
      {"a workbook without visible sheets fails",
       [] {
         auto wb = NumberedSheets(1);
         wb->Sheet(0)->State = TSheetState::Hidden;
         return wb;
       },
       [](TPreviewOptions&) {}, pdf,
       [this](const TWorkbook&, const TSeen& seen) {
         EXPECT_FALSE(seen.Success);
         EXPECT_TRUE(seen.Text.contains(Path("report.pdf"))) << seen.Text.toStdString();
         EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty());
       }},
      {"a text file that cannot be written reports the failure", [] { return NumberedSheets(1); },
       [this](TPreviewOptions& o) {
         // A folder already holds the name, so no file can be put there. The ".txt" ending makes
         // TExcelThread write text instead of a workbook.
         QDir(dir_.path()).mkdir("taken.txt");
         o.OutputFile = Path("taken.txt");
       },
       excel,
       [this](const TWorkbook&, const TSeen& seen) {
         EXPECT_FALSE(seen.Success);
         EXPECT_TRUE(seen.Text.contains(Path("taken.txt"))) << seen.Text.toStdString();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& entry : FolderEntries(dir_.path())) {
      // An entry is either a file or an empty folder. remove() fails on the folder and rmdir() on
      // the file, so calling both clears either kind without asking which it is.
      QFile::remove(Path(entry));
      QDir(dir_.path()).rmdir(entry);
    }
    auto wb = c.workbook();
    TPreviewOptions o = Options("report.pdf");
    c.options(o);
    // Locals are destroyed in reverse order, so seen and wb outlive the thread. This matters if
    // the ASSERT below leaves early: the thread's destructor can still run the final callback,
    // which writes to seen.
    TSeen seen;
    std::unique_ptr<TProgressThread> thread(c.make(wb.get(), o, seen));
    thread->start();
    ASSERT_TRUE(WaitForEnd(seen));
    thread.reset();
    EXPECT_FALSE(seen.OffMainThread);
    c.check(*wb, seen);
  }
}

TEST_F(ExportThreadsTest, HtmlProgressClimbsByOneEvery250msWithOneSheet) {
  // A sheet big enough to take a while.
  auto wb = std::make_unique<TWorkbook>();
  test::FillSheet(*wb, *wb->Sheet(0), 100000);
  TSeen seen;
  THTMLThread thread(wb.get(), Options("big.html"), seen.ProgressCallback(), seen.FinalCallback());
  // Started before the thread, so the measured time covers the whole export and the upper bound on
  // the reports below holds.
  QElapsedTimer clock;
  clock.start();
  thread.start();
  ASSERT_TRUE(WaitForEnd(seen));
  EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
  ASSERT_GE(seen.Progress.size(), 2u) << "the export took " << clock.elapsed() << " ms";
  // A single sheet offers no share of sheets to report, so report i simply says i percent: 1, 2, 3
  // and so on.
  for (size_t i = 1; i < seen.Progress.size(); ++i) {
    EXPECT_EQ(seen.Progress[i].first, int(i)) << i;
    EXPECT_EQ(seen.Progress[i].second, QStringLiteral("Strana 1 z 1"));
  }
  // The division is of integers: 1100 ms allow 4 + 1 = 5 reports. There is no matching lower
  // bound, as reports may come late on a busy machine.
  EXPECT_LE(int(seen.Progress.size()) - 1, clock.elapsed() / 250 + 1);
}

TEST_F(ExportThreadsTest, HtmlProgressOfSeveralSheetsIsTheSheetsShare) {
  auto wb = std::make_unique<TWorkbook>();
  test::FillSheet(*wb, *wb->Sheet(0), 15000);
  test::FillSheet(*wb, *wb->AddSheet("Second"), 15000);
  TSeen seen;
  TPreviewOptions o = Options("two.html");
  o.FilePerSheet = true;
  THTMLThread thread(wb.get(), o, seen.ProgressCallback(), seen.FinalCallback());
  thread.start();
  ASSERT_TRUE(WaitForEnd(seen));
  EXPECT_TRUE(seen.Success);
  // How many reports come depends on the speed of the machine, so none is required. Those that
  // come must name one of the two sheets: 1 of 2 is 50 percent, 2 of 2 is 100.
  for (size_t i = 1; i < seen.Progress.size(); ++i) {
    const auto& [percent, text] = seen.Progress[i];
    EXPECT_TRUE((percent == 50 && text == "Strana 1 z 2") || (percent == 100 && text == "Strana 2 z 2"))
        << percent << " " << text.toStdString();
  }
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"Second.html", "Sheet1.html"}));
}

// Cancelling each kind of thread: cancelled before it starts (every kind)
// and in the middle of a long PDF.
TEST_F(ExportThreadsTest, CancellingEachKindReportsTheCancelMessageAndLeavesNoFile) {
  auto wb = test::ThreeSheetReport();
  struct Kind {
    const char* name;
    const char* file;
    std::function<TProgressThread*(TWorkbook*, const TPreviewOptions&, TSeen&)> make;
  } kinds[] = {
      {"PDF", "c.pdf",
       [](TWorkbook* w, const TPreviewOptions& o, TSeen& s) {
         return new TPdfThread(w, o, s.ProgressCallback(), s.FinalCallback());
       }},
      {"HTML", "c.html",
       [](TWorkbook* w, const TPreviewOptions& o, TSeen& s) {
         return new THTMLThread(w, o, s.ProgressCallback(), s.FinalCallback());
       }},
      {"XLSX", "c.xlsx",
       [](TWorkbook* w, const TPreviewOptions& o, TSeen& s) {
         return new TExcelThread(w, o, s.ProgressCallback(), s.FinalCallback());
       }},
      {"text", "c.txt",
       [](TWorkbook* w, const TPreviewOptions& o, TSeen& s) {
         return new TExcelThread(w, o, s.ProgressCallback(), s.FinalCallback());
       }},
      {"printer", "c-print.pdf",
       [this](TWorkbook* w, const TPreviewOptions& o, TSeen& s) {
         // Printing into a PDF gives the test a file to look for. Its name comes from the printer,
         // not from OutputFile, and has to equal the file name of this Kind for the check in the
         // loop. The thread then owns the printer.
         auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
         printer->setOutputFormat(QPrinter::PdfFormat);
         printer->setOutputFileName(Path("c-print.pdf"));
         return new TPrintingThread(w, 1, -1, o, s.ProgressCallback(), s.FinalCallback(), std::move(printer));
       }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    TSeen seen;
    std::unique_ptr<TProgressThread> thread(k.make(wb.get(), Options(k.file), seen));
    // The request comes before start(), so the thread has to remember it until it runs. start()
    // must still follow, as the test waits for the final callback of that run.
    thread->Terminate();
    thread->start();
    ASSERT_TRUE(WaitForEnd(seen));
    EXPECT_FALSE(seen.Success);
    EXPECT_EQ(seen.Text, QStringLiteral("Export byl přerušen"));
    EXPECT_FALSE(QFile::exists(Path(k.file)));
  }
  EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty()) << FolderEntries(dir_.path()).join(", ").toStdString();

  // In the middle: a PDF of some hundred pages, cancelled at its first page.
  auto big = std::make_unique<TWorkbook>();
  test::FillSheet(*big, *big->Sheet(0), 12000);
  TSeen seen;
  std::unique_ptr<TPdfThread> thread;
  TProgressCallback progress = [&](int percent, const QString& text) {
    seen.Progress.emplace_back(percent, text);
    // The first call comes from the constructor, while `thread` is still null, so the second is
    // the earliest at which Terminate() can be called. Testing for equality makes the request just
    // once.
    if (seen.Progress.size() == 2) thread->Terminate();
  };
  thread = std::make_unique<TPdfThread>(big.get(), Options("long.pdf"), progress, seen.FinalCallback());
  thread->start();
  ASSERT_TRUE(WaitForEnd(seen));
  EXPECT_FALSE(seen.Success);
  EXPECT_EQ(seen.Text, QStringLiteral("Export byl přerušen"));
  EXPECT_LT(seen.Progress.size(), 100u) << "stopped early";
  thread.reset();
  EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty());
}

TEST_F(ExportThreadsTest, DestroyingARunningThreadWaitsAndStillRunsItsFinalCallback) {
  auto wb = test::ThreeSheetReport();
  TSeen seen;
  {
    TPdfThread thread(wb.get(), Options("d.pdf"), seen.ProgressCallback(), seen.FinalCallback());
    thread.start();
  }  // no events processed: the destructor runs the final callback itself
  // No events were processed, so the destructor must have set this. Success shows that it waits
  // for the export to finish and does not cancel it.
  EXPECT_TRUE(seen.Ended);
  EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
  EXPECT_FALSE(seen.OffMainThread);
  const size_t before = seen.Progress.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.Progress.size(), before) << "progress still queued after the thread is gone is dropped";
}

TEST_F(ExportThreadsTest, AFireAndForgetThreadDeletesItself) {
  auto wb = test::ThreeSheetReport();
  TSeen seen;
  TPreviewOptions o = Options("f.txt");
  // Such a thread must be created with new and have no other owner. The QPointer turns null when
  // the object is deleted, so the test can see the deletion without touching freed memory.
  o.FreeOnTerminate = true;
  QPointer<TExcelThread> thread = new TExcelThread(wb.get(), o, {}, seen.FinalCallback());
  thread->start();
  ASSERT_TRUE(WaitForEnd(seen));
  // The object may still exist when the final callback has run, so its deletion gets a wait and a
  // time limit of its own.
  QElapsedTimer clock;
  clock.start();
  while (thread && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(thread.isNull());
  EXPECT_TRUE(seen.Success);
}

TEST_F(ExportThreadsTest, PrintingSheetsTwoToThreeOfFive) {
  auto wb = NumberedSheets(5);
  wb->ActiveSheet = 4;
  const QString file = Path("printed.pdf");
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(file);
  TSeen seen;
  // Sheet numbers count from 1 and both ends are included: 2 and 3 print Sheet2 and Sheet3.
  TPrintingThread thread(wb.get(), 2, 3, Options("print"), seen.ProgressCallback(), seen.FinalCallback(),
                         std::move(printer));
  thread.start();
  ASSERT_TRUE(WaitForEnd(seen));
  EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
  const QStringList pages = PageTexts(file);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_TRUE(pages[0].contains("Sheet text Sheet2"));
  EXPECT_TRUE(pages[1].contains("Sheet text Sheet3"));
  EXPECT_TRUE(pages[0].contains("Page 1 of 1")) << "each sheet printed alone";
  // One report from the constructor and one for each printed sheet. Each sheet is counted alone,
  // so the first of the two already says 100 percent.
  EXPECT_EQ(seen.Progress.size(), 3u);
  EXPECT_EQ(seen.Progress[1], std::make_pair(100, QStringLiteral("Strana 1 z 1")));
  EXPECT_EQ(wb->ActiveSheet, 0);
  // The first printed page, for a person to look at.
  RunTool("pdftoppm", {"-png", "-r", "48", "-f", "1", "-l", "1", "-singlefile", file,
                       test::ArtefactsDir() + QStringLiteral("/export-print-sheet2")});
  const QString info = RunTool("pdfinfo", {file});
  // A4 in points: 210 mm / 25.4 * 72 is about 595.3, which the pattern accepts with or without its
  // fraction.
  EXPECT_TRUE(info.contains(QRegularExpression(R"(Page size:\s+595(\.\d+)? x 842)"))) << info.toStdString();
}

TEST_F(ExportThreadsTest, PrintingAllSheetsFromTheSecondRunsThePageNumbersOn) {
  auto wb = NumberedSheets(4);
  const QString file = Path("all.pdf");
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(file);
  TSeen seen;
  // An end of -1 means up to the last sheet. Unlike the closed range 2 to 3 above, the sheets then
  // share one page count.
  TPrintingThread thread(wb.get(), 2, -1, Options("print"), seen.ProgressCallback(), seen.FinalCallback(),
                         std::move(printer));
  thread.start();
  ASSERT_TRUE(WaitForEnd(seen));
  EXPECT_TRUE(seen.Success) << seen.Text.toStdString();
  const QStringList pages = PageTexts(file);
  ASSERT_EQ(pages.size(), 3);
  for (int i = 0; i < 3; ++i) {
    // Counting starts at the first printed page, not at the sheet's place in the workbook: i = 0
    // expects "Page 1 of 3" on Sheet2.
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 3").arg(i + 1))) << i;
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Sheet text Sheet%1").arg(i + 2))) << i;
  }
}

// The file system refuses a write after some bytes (a file size limit for
// the process): every kind of output fails naming its file and leaves the
// older file under the output name as it was.
TEST_F(ExportThreadsTest, AWriteThatFailsMidwayLeavesTheOlderFile) {
  auto wb = test::ThreeSheetReport();
  struct Kind {
    const char* file;
    std::function<TProgressThread*(const TPreviewOptions&, TSeen&)> make;
  } kinds[] = {
      {"w.pdf", [&](const TPreviewOptions& o, TSeen& s) { return new TPdfThread(wb.get(), o, {}, s.FinalCallback()); }},
      {"w.html",
       [&](const TPreviewOptions& o, TSeen& s) { return new THTMLThread(wb.get(), o, {}, s.FinalCallback()); }},
      {"w.xlsx",
       [&](const TPreviewOptions& o, TSeen& s) { return new TExcelThread(wb.get(), o, {}, s.FinalCallback()); }},
      {"w.txt",
       [&](const TPreviewOptions& o, TSeen& s) { return new TExcelThread(wb.get(), o, {}, s.FinalCallback()); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.file);
    const QString file = Path(k.file);
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    TSeen seen;
    std::unique_ptr<TProgressThread> thread(k.make(Options(k.file), seen));
    // The size limit and the signal handler belong to the whole process. Both are saved and put
    // back, or later tests could not write their files.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored the write merely fails, and the export can report it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowering the soft limit alone keeps the hard one, so the process may raise it again without
    // special rights. Each output has to be larger than 1000 bytes to meet the limit.
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    thread->start();
    // The result is asserted only after the limit is lifted, because ASSERT returns at once and
    // would leave the process limited. The reset comes first, so that no worker is still writing
    // when the limit goes.
    const bool ended = WaitForEnd(seen);
    thread.reset();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(seen.Success);
    EXPECT_TRUE(seen.Text.contains(file)) << seen.Text.toStdString();
    EXPECT_EQ(ReadAll(file), QByteArray("an older file"));
  }
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList({"w.html", "w.pdf", "w.txt", "w.xlsx"}))
      << "no temporary file left";
}

// Eight outputs of one filled report in eight threads at once: each the same
// as the same output made alone.
TEST_F(ExportThreadsTest, EightExportsAtOnceGiveWhatEachGivesAlone) {
  auto wb = test::ThreeSheetReport();
  // XLSX files are compared byte for byte below, so the workbook gets fixed dates and nothing
  // taken from them can differ between two exports.
  wb->Modified = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  wb->Created = wb->Modified;
  enum TKind { Pdf, Html, Xlsx, Text };
  auto make = [&](TKind kind, const QString& file, TSeen& seen) -> std::unique_ptr<TProgressThread> {
    TPreviewOptions o = Options(file);
    // The first call creates the picture on the main thread and later calls find it there, so it
    // is not rewritten while an export reads it.
    o.WatermarkFile = Watermark();
    switch (kind) {
      case Pdf: return std::make_unique<TPdfThread>(wb.get(), o, seen.ProgressCallback(), seen.FinalCallback());
      case Html: return std::make_unique<THTMLThread>(wb.get(), o, seen.ProgressCallback(), seen.FinalCallback());
      // Xlsx and Text share a class; the extension of the output file decides which of the two it
      // writes.
      default: return std::make_unique<TExcelThread>(wb.get(), o, seen.ProgressCallback(), seen.FinalCallback());
    }
  };
  const std::pair<TKind, const char*> outputs[] = {{Pdf, "pdf"}, {Html, "html"}, {Xlsx, "xlsx"}, {Text, "txt"}};
  auto contents = [&](TKind kind, const QString& file) -> QByteArray {
    // A PDF can carry its creation time and a file identifier, so equal exports may differ in
    // their bytes. The text of the pages is compared instead.
    if (kind == Pdf) return PageTexts(file).join('\f').toUtf8();
    return ReadAll(file);
  };
  // Alone.
  std::map<int, QByteArray> alone;
  for (const auto& [kind, ext] : outputs) {
    TSeen seen;
    const QString file = QStringLiteral("alone.%1").arg(ext);
    auto thread = make(kind, file, seen);
    thread->start();
    ASSERT_TRUE(WaitForEnd(seen));
    ASSERT_TRUE(seen.Success) << seen.Text.toStdString();
    alone[kind] = contents(kind, Path(file));
    // Two empty results would count as equal further down, so an empty one stops the test here.
    ASSERT_FALSE(alone[kind].isEmpty());
  }
  // Eight at once, two of each kind.
  std::vector<std::unique_ptr<TSeen>> seen;
  std::vector<std::unique_ptr<TProgressThread>> threads;
  std::vector<std::pair<TKind, QString>> files;
  for (int copy = 0; copy < 2; ++copy)
    for (const auto& [kind, ext] : outputs) {
      // Kept on the heap because the callbacks hold its address, which a growing vector of plain
      // TSeen values would change.
      seen.push_back(std::make_unique<TSeen>());
      files.emplace_back(kind, QStringLiteral("parallel%1.%2").arg(copy).arg(ext));
      threads.push_back(make(kind, files.back().second, *seen.back()));
    }
  for (auto& t : threads) t->start();
  // Waiting for one thread runs the main thread's events for all of them, so the callbacks of the
  // others come in meanwhile and a later wait may end at once.
  for (auto& s : seen) ASSERT_TRUE(WaitForEnd(*s));
  threads.clear();
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].second.toStdString());
    EXPECT_TRUE(seen[i]->Success) << seen[i]->Text.toStdString();
    EXPECT_FALSE(seen[i]->OffMainThread);
    EXPECT_EQ(contents(files[i].first, Path(files[i].second)), alone[files[i].first]);
  }
}

}  // namespace
}  // namespace ulvek
