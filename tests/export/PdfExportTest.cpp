// The PDF output read back with poppler-utils (pages, paper, text, images)
// and qpdf (the outline).

#include "reports/export/PdfExport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <thread>

#include "reports/export/ExportError.h"
#include "tests/support/PrintedText.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

using test::FolderEntries;
using test::RunTool;

// Each test gets its own temporary folder and a new report workbook, exports to a PDF there, and
// reads the file back through command line tools. The static helpers turn the text output of those
// tools into page texts, sizes, counts and outline entries, so the checks rest on the finished
// file and not on what the exporter says of itself. The expected numbers all follow from one
// fixture: three visible sheets of 2, 1 and 2 pages, the last one landscape, and a hidden sheet.
class PdfExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without its
    // folder or with wb_ still null.
    ASSERT_TRUE(test::ReportFontsReady());
    ASSERT_TRUE(dir_.isValid());
    wb_ = test::ThreeSheetReport();
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // The text of each page.
  static QStringList PageTexts(const QString& file) {
    // pdftotext ends each page with a form feed, so five pages split into six pieces. Only that
    // last empty piece is dropped; a blank page in the middle keeps its place and the indexes stay
    // right.
    QStringList pages = RunTool("pdftotext", {"-layout", file, "-"}).split('\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
  }
  // "Page n size: w x h pts" of every page, as "w x h".
  static QStringList PageSizes(const QString& file, int pages) {
    // With a page range pdfinfo prints one numbered size line for each page. Without it there is a
    // single "Page size:" line, which the pattern below does not match.
    const QString info = RunTool("pdfinfo", {"-f", "1", "-l", QString::number(pages), file});
    QStringList sizes;
    static const QRegularExpression re(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
    for (auto it = re.globalMatch(info); it.hasNext();) {
      const auto m = it.next();
      // Rounding hides the fractions of a point: A4 is about 595.28 x 841.89 pts and comes out as
      // "595 x 842".
      sizes << QStringLiteral("%1 x %2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
    }
    return sizes;
  }
  static int PageCount(const QString& file) {
    static const QRegularExpression re(R"(Pages:\s+(\d+))");
    // Output without a "Pages:" line gives an empty capture and so 0, which fails a check for 5
    // pages.
    return re.match(RunTool("pdfinfo", {file})).captured(1).toInt();
  }
  static QJsonArray Outline(const QString& file) {
    const QString json = RunTool("qpdf", {"--json=2", "--json-key=outlines", file});
    // Text that is not JSON, or has no "outlines" key, also ends as an empty array.
    return QJsonDocument::fromJson(json.toUtf8()).object().value("outlines").toArray();
  }
  // Images on each page (1-based page numbers); their alpha masks are not counted.
  static std::map<int, int> ImagesPerPage(const QString& file) {
    std::map<int, int> perPage;
    const QStringList lines = RunTool("pdfimages", {"-list", file}).split('\n', Qt::SkipEmptyParts);
    // The list starts with two heading lines, the column names and a rule, so the images begin at
    // index 2.
    for (int i = 2; i < lines.size(); ++i) {
      const QStringList columns = lines[i].simplified().split(' ');
      // Column 0 is the page and column 2 the type; an alpha mask is listed as "smask" and passed
      // over. A page without images gets no key, so callers must look before they use at().
      if (columns.size() > 2 && columns[2] == "image") ++perPage[columns[0].toInt()];
    }
    return perPage;
  }

  // The folder and all in it are deleted with the fixture, after each test.
  QTemporaryDir dir_;
  std::unique_ptr<TWorkbook> wb_;
};

TEST_F(PdfExportTest, AllVisibleSheetsRunOnWithTheirPaperAndAnOutline) {
  // Guards the fixture: if fonts or rows shift the page breaks, this line fails first and says so,
  // before the page numbers below mislead.
  ASSERT_EQ(TWorkbookPages(*wb_, TPageScope::AllVisibleSheets).PageCount(), 5) << "fixture: 2 + 1 + 2 pages";
  const QString file = Path("report.pdf");
  TPdfExport pdf(*wb_);
  ASSERT_EQ(pdf.Export(file, TPageScope::AllVisibleSheets), TPdfExportResult::Written);

  EXPECT_EQ(PageCount(file), 5);
  EXPECT_EQ(PageSizes(file, 5), QStringList({"595 x 842", "595 x 842", "595 x 842", "842 x 595", "842 x 595"}));

  const QStringList pages = PageTexts(file);
  ASSERT_EQ(pages.size(), 5);
  const char* sheetOfPage[] = {"Products", "Products", "Workplaces", "Mixtures", "Mixtures"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 5").arg(i + 1))) << "page " << i + 1 << ":\n"
                                                                              << pages[i].toStdString();
  }
  // The title stands in the first row of a sheet, so it is looked for where a sheet begins:
  // indexes 0, 2 and 3 are pages 1, 3 and 4.
  for (int i : {0, 2, 3}) EXPECT_TRUE(pages[i].contains(QString("Sheet text ") + sheetOfPage[i])) << i;
  EXPECT_TRUE(pages[0].contains("2,001.00")) << "numbers as their format shows them";
  for (const QString& page : pages) EXPECT_FALSE(page.contains("Sheet text Hidden"));
  EXPECT_TRUE(test::PrintedTextIsClean(file));

  const QJsonArray outline = Outline(file);
  // One root entry holds the sheets as its kids. Its title is the exporter's default bookmark
  // name, which this test does not set.
  ASSERT_EQ(outline.size(), 1);
  const QJsonObject root = outline[0].toObject();
  EXPECT_EQ(root.value("title").toString(), "BookMark");
  EXPECT_EQ(root.value("destpageposfrom1").toInt(), 1);
  const QJsonArray kids = root.value("kids").toArray();
  ASSERT_EQ(kids.size(), 3);
  // Pages count from 1 over the whole file: Products fills 1 and 2, so Workplaces starts on 3 and,
  // being one page long, puts Mixtures on 4.
  const std::pair<const char*, int> expected[] = {{"Products", 1}, {"Workplaces", 3}, {"Mixtures", 4}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kids[i].toObject().value("title").toString(), expected[i].first);
    EXPECT_EQ(kids[i].toObject().value("destpageposfrom1").toInt(), expected[i].second);
  }
}

TEST_F(PdfExportTest, ActiveSheetAloneNumbersItsOwnPages) {
  // Sheet indexes count the hidden sheet too, so the third visible sheet, Mixtures, has index 3.
  wb_->ActiveSheet = 3;
  const QString file = Path("active.pdf");
  TPdfExport pdf(*wb_);
  // An empty name drops the whole outline, the sheet entries included, not just the root.
  pdf.BookmarkName.clear();
  ASSERT_EQ(pdf.Export(file, TPageScope::ActiveSheet), TPdfExportResult::Written);
  const QStringList pages = PageTexts(file);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_TRUE(pages[0].contains("Page 1 of 2"));
  EXPECT_TRUE(pages[1].contains("Page 2 of 2"));
  EXPECT_TRUE(pages[0].contains("Sheet text Mixtures"));
  EXPECT_TRUE(Outline(file).isEmpty()) << "no bookmark name, no outline";
}

TEST_F(PdfExportTest, OneSheetByIndexWithItsBookmark) {
  const QString file = Path("R Workplaces.pdf");
  TPdfExport pdf(*wb_);
  ASSERT_EQ(pdf.ExportSheet(file, 2), TPdfExportResult::Written);
  const QStringList pages = PageTexts(file);
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(pages[0].contains("Page 1 of 1"));
  const QJsonArray outline = Outline(file);
  ASSERT_EQ(outline.size(), 1);
  // A single sheet still sits below the root entry, so its title is read from the first kid.
  EXPECT_EQ(outline[0].toObject().value("kids").toArray()[0].toObject().value("title").toString(), "Workplaces");
}

TEST_F(PdfExportTest, ReportsEachPageAndRunsThePageEventOnIt) {
  TPdfExport pdf(*wb_);
  std::vector<std::pair<int, int>> progress;
  std::vector<std::tuple<int, int, int, int>> events;  // page, pages, width, height
  pdf.OnProgress = [&](int page, int pages) { progress.emplace_back(page, pages); };
  pdf.OnPage = [&](QPainter&, const TPdfPage& p) {
    events.emplace_back(p.Page, p.Pages, qRound(p.Size.width()), qRound(p.Size.height()));
  };
  ASSERT_EQ(pdf.Export(Path("p.pdf"), TPageScope::AllVisibleSheets), TPdfExportResult::Written);
  // The total is known from the first call on, and each page is reported once, in order.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  ASSERT_EQ(events.size(), 5u);
  // The page event measures in 1/96 inch, not in points: 595.28 x 96 / 72 is about 794 and 841.89
  // x 96 / 72 about 1123. The fifth page is landscape, so its sides are swapped.
  EXPECT_EQ(events[0], std::make_tuple(1, 5, 794, 1123));
  EXPECT_EQ(events[4], std::make_tuple(5, 5, 1123, 794));
}

TEST_F(PdfExportTest, WatermarkIsDrawnOverEveryPageAndAnUnreadableOneIsLeftOut) {
  const QString picture = Path("watermark.png");
  QImage image(60, 40, QImage::Format_ARGB32);
  // An alpha of 80 makes the picture partly transparent. ImagesPerPage leaves masks out, so the
  // expected count stays at one for each page.
  image.fill(QColor(200, 30, 30, 80));
  ASSERT_TRUE(image.save(picture));
  QFile junk(Path("junk.png"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();

  struct Case {
    const char* name;
    QString picture;
    int imagesPerPage;
  } cases[] = {{"readable", picture, 1}, {"unreadable", Path("junk.png"), 0}, {"missing", Path("none.png"), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Path(QString(c.name) + ".pdf");
    TPdfExport pdf(*wb_);
    pdf.OnPage = WatermarkPageEvent(c.picture);
    // A picture that cannot be read gives an empty function, so the export runs with no page event
    // at all instead of failing.
    EXPECT_EQ(bool(pdf.OnPage), c.imagesPerPage > 0);
    ASSERT_EQ(pdf.Export(file, TPageScope::AllVisibleSheets), TPdfExportResult::Written);
    const std::map<int, int> images = ImagesPerPage(file);
    for (int page = 1; page <= 5; ++page) EXPECT_EQ(images.count(page) ? images.at(page) : 0, c.imagesPerPage) << page;
    EXPECT_EQ(PageTexts(file).size(), 5);
    // The first and the landscape page, for a person to look at.
    for (int page : {1, 4})
      RunTool("pdftoppm", {"-png", "-r", "48", "-f", QString::number(page), "-l", QString::number(page), "-singlefile",
                           file, test::ArtefactsDir() + QStringLiteral("/export-pdf-%1-page%2").arg(c.name).arg(page)});
  }
}

TEST_F(PdfExportTest, OverwritesAnExistingFile) {
  const QString file = Path("report.pdf");
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older file");
  old.close();
  TPdfExport pdf(*wb_);
  ASSERT_EQ(pdf.Export(file, TPageScope::AllVisibleSheets), TPdfExportResult::Written);
  EXPECT_EQ(PageCount(file), 5);
  // The listing would also show a temporary file left beside the report.
  EXPECT_EQ(FolderEntries(dir_.path()), QStringList{"report.pdf"});
}

TEST_F(PdfExportTest, CancelStopsBetweenPagesAndLeavesNoFile) {
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "no earlier file");
    const QString file = Path("cancelled.pdf");
    // Both rounds use the same name, so each one starts from a known state.
    QFile::remove(file);
    if (earlier) {
      // The inner scope closes the file, which flushes "earlier" to disk before the folder is
      // listed and the export starts.
      QFile old(file);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("earlier");
    }
    const QStringList before = FolderEntries(dir_.path());
    TPdfExport pdf(*wb_);
    int last = 0;
    pdf.OnProgress = [&](int page, int) {
      last = page;
      // Cancel is called from inside the progress callback, while Export is still running. The
      // call for page 2 is then the last one, and Export returns Cancelled without throwing.
      if (page == 2) pdf.Cancel();
    };
    EXPECT_EQ(pdf.Export(file, TPageScope::AllVisibleSheets), TPdfExportResult::Cancelled);
    EXPECT_EQ(last, 2) << "no page after the cancel";
    EXPECT_EQ(FolderEntries(dir_.path()), before) << "nothing new in the folder";
    if (earlier) {
      QFile kept(file);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), "earlier");
    }
  }
}

TEST_F(PdfExportTest, FailuresNameTheFileAndLeaveNothing) {
  const QString existing = Path("existing.pdf");
  QFile old(existing);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("keep");
  old.close();
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.pdf"));

  TWorkbook hiddenOnly;
  // A new workbook already has sheet 0. Here it has rows but is hidden, while emptySheets below
  // keeps its sheet as constructed; both end with the same reason.
  test::FillSheet(hiddenOnly, *hiddenOnly.Sheet(0), 3);
  hiddenOnly.Sheet(0)->State = TSheetState::Hidden;
  TWorkbook emptySheets;

  struct Case {
    const char* name;
    const TWorkbook* workbook;
    QString file;
    bool overwrite;
    const char* reason;
  } cases[] = {
      {"folder missing", wb_.get(), Path("no/such/folder/out.pdf"), true, "folder does not exist"},
      {"a folder has the name", wb_.get(), Path("folder.pdf"), true, "a folder has this name"},
      {"overwriting not allowed", wb_.get(), existing, false, "exists already"},
      {"no visible sheet", &hiddenOnly, Path("hidden.pdf"), true, "no visible sheet"},
      {"nothing to print", &emptySheets, Path("empty.pdf"), true, "no visible sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList before = FolderEntries(dir_.path());
    TPdfExport pdf(*c.workbook);
    pdf.AllowOverwritingFiles = c.overwrite;
    try {
      pdf.Export(c.file, TPageScope::AllVisibleSheets);
      // Reached only when Export returns. It records the failure without leaving the loop, so the
      // other cases still run.
      ADD_FAILURE() << "no failure";
    } catch (const EExportFailed& e) {
      // The message must name the target file as well as the reason, since the caller may show
      // nothing else.
      EXPECT_TRUE(e.Message.contains(c.file)) << e.Message.toStdString();
      EXPECT_TRUE(e.Message.contains(c.reason)) << e.Message.toStdString();
    }
    EXPECT_EQ(FolderEntries(dir_.path()), before);
  }
  QFile kept(existing);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep");
  // The fixture's sheets have indexes 0 to 3, so 9 is out of range and throws the same exception
  // type.
  EXPECT_THROW(TPdfExport(*wb_).ExportSheet(Path("x.pdf"), 9), EExportFailed);
}

TEST_F(PdfExportTest, ThreadsExportTheSameWorkbookAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so no lock is needed. A slot stays at -1 when its export
  // threw, and the check after the join reports it.
  std::vector<int> results(kThreads, -1);
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      try {
        // The exporter belongs to one thread; only the workbook is shared, and all threads read it
        // at the same time.
        TPdfExport pdf(*wb_);
        pdf.OnPage = [](QPainter& p, const TPdfPage& page) {
          p.fillRect(QRectF(0, 0, 20, 20), Qt::red);
          (void)page;
        };
        results[size_t(i)] = int(pdf.Export(Path(QStringLiteral("t%1.pdf").arg(i)), TPageScope::AllVisibleSheets));
      } catch (const EExportFailed&) {
      }
    });
  // The results may be read only after the join, and a std::thread destroyed while still joinable
  // would end the process.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[size_t(i)], int(TPdfExportResult::Written)) << i;
    const QStringList pages = PageTexts(Path(QStringLiteral("t%1.pdf").arg(i)));
    ASSERT_EQ(pages.size(), 5) << i;
    EXPECT_TRUE(pages[4].contains("Page 5 of 5")) << i;
  }
}

}  // namespace
}  // namespace ulvek
