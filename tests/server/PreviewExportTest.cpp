/*
 * Exercises two output paths: exporting a prepared report to a file or the printer, and turning
 * legislation HTML into a PDF. The export tests use a fake report engine that records its calls,
 * so they check which engine method is chosen, the final file name and the completion callback
 * while no report is rendered. Preparation puts a path without extension into the preview's
 * options; the export adds the extension, makes the name unique and writes it back there. The
 * legislation tests pin the scanning and rewriting of HTML on short strings, then run the
 * converter and inspect the PDF bytes and the progress a window receives.
 */
#include "server/PreviewExport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>

#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/settings/ServiceConfig.h"
#include "server/Pictograms.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek {
namespace {

// A report engine stand-in that records what the export asks of it.
class FakePreview : public TPreview {
 public:
  // One engine call. The brace lists in ExportWorkbook and ExportTo fill the first four members by
  // position and Record sets the other two, so reordering the members breaks those lists.
  struct Call {
    QString Kind;  // "ExportTo" or "ExportWorkbook"
    QString File;
    TPreviewOutput Output;
    int Copies = 0;
    bool CallbackSet = false;        // the export's own progress callback came along
    int Index = 0;
  };
  std::vector<Call> Calls;
  // Makes Record throw after it has stored the call, so a test still sees the attempt that failed.
  bool Fail = false;

  TWorkbook* GetWorkbook() override { return nullptr; }
  void ExportWorkbook(const QString& fileName, TPreviewOutput output) override {
    // The workbook route takes neither copies nor a callback, so the record shows 0 copies and
    // CallbackSet stays false.
    Record({"ExportWorkbook", fileName, output, 0});
  }
  void ExportTo(const QString& fileName, TPreviewOutput output, const TPreviewOptions&, int copies,
                const TReportProgressCallback& progress) override {
    Record({"ExportTo", fileName, output, copies}, static_cast<bool>(progress));
  }

 private:
  void Record(Call call, bool progressGiven = false) {
    call.CallbackSet = progressGiven;
    // Read during the call, so the tests see the index the engine would see and not the one left
    // after the export.
    call.Index = CurrentReportIndex();
    Calls.push_back(call);
    if (Fail) throw std::runtime_error("disk full");
  }
};

TEST(PreviewExportTest, Extensions) {
  // The printer writes no file and 7 names no kind; both give an empty extension instead of an
  // error.
  const std::pair<TPreviewOutput, const char*> cases[] = {
      {TPreviewOutput::pfExcel, ".xlsx"}, {TPreviewOutput::pfPdf, ".pdf"},     {TPreviewOutput::pfHTML, ".html"},
      {TPreviewOutput::pfXML, ".xml"},    {TPreviewOutput::pfJson, ".json"},   {TPreviewOutput::pfTxt, ".txt"},
      {TPreviewOutput::pfPrinter, ""},    {static_cast<TPreviewOutput>(7), ""}};
  for (auto [output, ext] : cases) EXPECT_EQ(PreviewOutputExtension(output), ext) << static_cast<int>(output);
}

// A stored report choice names the engine's own output kind, by the stored number.
TEST(PreviewExportTest, StoredReportChoiceNamesTheEngineOutput) {
  const std::pair<int, const char*> cases[] = {{0, ".xlsx"}, {1, ".pdf"}, {2, ".html"}, {3, ".xml"},
                                               {4, ".json"}, {5, ".txt"}, {6, ""}};
  for (auto [number, ext] : cases) {
    const std::string stored = R"({"Typ":1,"Lang":"EN","Output":)" + std::to_string(number) + R"(,"Fast":false})";
    TReportOutPut choice;
    ReportOutputFromJSON(choice, stored);
    EXPECT_EQ(static_cast<int>(choice.Output), number);
    EXPECT_EQ(PreviewOutputExtension(choice.Output), ext) << number;
    // Writing the choice back must give the same text, so key order and spacing are checked as
    // well as the values.
    EXPECT_EQ(ReportOutputToJSON(choice), stored);
  }
}

TEST(PreviewExportTest, TimeStampFileName) {
  // The colons of the time become underscores, since Windows does not allow a colon in a file
  // name. Milliseconds take three digits, so 5 is written as 005 in the next check.
  EXPECT_EQ(TimeStampFileName(QDateTime(QDate(2024, 5, 6), QTime(14, 3, 7, 123))), "2024-05-06 14_03_07.123Z");
  EXPECT_EQ(TimeStampFileName(QDateTime(QDate(2025, 12, 31), QTime(0, 0, 0, 5))), "2025-12-31 00_00_00.005Z");
}

TEST(PreviewExportTest, PrepareMakesTheFolderAndFillsTheOptions) {
  QTemporaryDir dir;
  FakePreview preview;
  preview.Title = "Seznam";
  preview.Subtitle = "Sklad 1";
  preview.LogoFile = "/logo.png";
  preview.WatermarkFile = "/mark.png";
  preview.Options.PageWord = "Strana";
  // Neither reports nor company exists yet, so the whole chain has to be created. The file name is
  // appended directly, which is why the folder ends in a slash.
  const QString folder = dir.path() + "/reports/company/";
  ASSERT_TRUE(PreparePreviewOutput(preview, folder, "list"));
  EXPECT_TRUE(QDir(folder).exists());
  EXPECT_EQ(preview.Options.OutputFile, folder + "list");
  EXPECT_TRUE(preview.Options.FreeOnTerminate);
  EXPECT_EQ(preview.Options.Title, "Seznam");
  EXPECT_EQ(preview.Options.Subtitle, "Sklad 1");
  EXPECT_EQ(preview.Options.LogoFile, "/logo.png");
  EXPECT_EQ(preview.Options.WatermarkFile, "/mark.png");
  EXPECT_EQ(preview.Options.PageWord, "Strana");  // the rest is kept

  // An empty name falls back to a time stamp. Only its form can be matched, because the value
  // depends on the clock.
  ASSERT_TRUE(PreparePreviewOutput(preview, folder, ""));
  const QString name = preview.Options.OutputFile.mid(folder.size());
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d_\d\d_\d\d\.\d{3}Z$)").match(name).hasMatch())
      << name.toStdString();
}

TEST(PreviewExportTest, FolderThatCannotBeMadeIsError52) {
  QTemporaryDir dir;
  // A plain file stands where a parent folder is needed, so creating sub below it fails whatever
  // rights the test runs with.
  QFile file(dir.path() + "/plain");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  QStringList shown;
  test::TFaked<test::TFakeErrorUi> ui;
  // Both ways of showing an error add to one list, so the size check below also proves that the
  // user is told just once.
  ui->OnShowErrorBox = [&](const QString&, const QString& caption) { shown << caption; };
  ui->OnShowMessage = [&](const EUlvekException& e, const QString&) {
    EXPECT_EQ(e.Code, Err_invalid_name);
    shown << e.Parts.value(0);
    return mrDialogOk;
  };
  FakePreview preview;
  // A recognisable value: after the failure it shows that the output path was left alone.
  preview.Options.OutputFile = "unchanged";
  const QString folder = dir.path() + "/plain/sub/";
  EXPECT_FALSE(PreparePreviewOutput(preview, folder, "x"));
  EXPECT_EQ(preview.Options.OutputFile, "unchanged");
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains(folder));  // the folder is the error's argument
}

// Gives each test its own temporary folder, a fake preview whose path is that folder plus
// "report", and members that catch what the export hands back.
class ExportPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() + "/";
    preview.Options.OutputFile = folder + "report";
  }
  void Export(TPreviewOutput output) {
    // Only the counter is reset. If the callback did not run, doneOk and doneName would still show
    // the previous export, so the counter is what proves a call.
    doneCalls = 0;
    ExportPreview(
        preview, output, [](int, const QString&) {}, fileName,
        [this](bool ok, const QString& name) {
          ++doneCalls;
          doneOk = ok;
          doneName = name;
        });
  }
  QTemporaryDir dir;
  QString folder;
  FakePreview preview;
  QString fileName;
  int doneCalls = 0;
  bool doneOk = false;
  QString doneName;
};

TEST_F(ExportPreviewTest, EveryOutputKind) {
  struct Case {
    TPreviewOutput Output;
    const char* Kind;
    const char* Name;  // after the folder
  };
  // PDF and HTML are page outputs and go through ExportTo; the other file kinds go through
  // ExportWorkbook.
  const Case cases[] = {{TPreviewOutput::pfExcel, "ExportWorkbook", "report.xlsx"},
                        {TPreviewOutput::pfPdf, "ExportTo", "report.pdf"},
                        {TPreviewOutput::pfHTML, "ExportTo", "report.html"},
                        {TPreviewOutput::pfXML, "ExportWorkbook", "report.xml"},
                        {TPreviewOutput::pfJson, "ExportWorkbook", "report.json"},
                        {TPreviewOutput::pfTxt, "ExportWorkbook", "report.txt"}};
  for (const Case& c : cases) {
    // The export writes the final name back into the options. Without this line the second case
    // would start from report.xlsx instead of report.
    preview.Options.OutputFile = folder + "report";
    preview.Calls.clear();
    // Differs from the -1 expected below, which shows that the export resets the index before it
    // reaches the engine.
    SetCurrentReportIndex(5);
    Export(c.Output);
    ASSERT_EQ(preview.Calls.size(), 1u) << c.Name;
    const auto& call = preview.Calls[0];
    EXPECT_EQ(call.Kind, c.Kind) << c.Name;
    EXPECT_EQ(call.Output, c.Output) << c.Name;
    EXPECT_EQ(call.File, folder + c.Name);
    // the page outputs get the export's progress with the call
    EXPECT_EQ(call.CallbackSet, call.Kind == "ExportTo") << c.Name;
    EXPECT_EQ(call.Index, -1) << c.Name;
    EXPECT_EQ(fileName, folder + c.Name);
    EXPECT_EQ(preview.Options.OutputFile, folder + c.Name);
    EXPECT_EQ(doneCalls, 1);
    EXPECT_TRUE(doneOk);
    EXPECT_EQ(doneName, fileName);
  }
}

TEST_F(ExportPreviewTest, PrinterPrintsOneCopy) {
  Export(TPreviewOutput::pfPrinter);
  ASSERT_EQ(preview.Calls.size(), 1u);
  EXPECT_EQ(preview.Calls[0].Kind, "ExportTo");
  EXPECT_EQ(preview.Calls[0].Output, TPreviewOutput::pfPrinter);
  EXPECT_EQ(preview.Calls[0].Copies, 1);
  // Printing has no file, so the word PRINT takes the place of a path, both in the returned name
  // and in the callback.
  EXPECT_EQ(fileName, "PRINT");
  EXPECT_EQ(doneName, "PRINT");
  EXPECT_TRUE(doneOk);
}

TEST_F(ExportPreviewTest, PathIsMadeUnique) {
  QFile existing(folder + "report.pdf");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  Export(TPreviewOutput::pfPdf);
  // The way the name is made unique is left open: it only has to differ from the taken one and
  // keep its beginning and extension. The engine must get the same name as the caller, or the
  // caller would be pointed at the older file.
  EXPECT_NE(fileName, folder + "report.pdf");
  EXPECT_TRUE(fileName.startsWith(folder + "report"));
  EXPECT_TRUE(fileName.endsWith(".pdf"));
  EXPECT_EQ(preview.Calls.at(0).File, fileName);
}

TEST_F(ExportPreviewTest, UnknownKindWritesNothing) {
  Export(static_cast<TPreviewOutput>(9));
  // No engine method fits this kind, so the name keeps its missing extension. The callback still
  // runs once, and a caller waiting for it is not left hanging.
  EXPECT_TRUE(preview.Calls.empty());
  EXPECT_EQ(fileName, folder + "report");
  EXPECT_EQ(doneCalls, 1);
}

TEST_F(ExportPreviewTest, ErrorReachesTheCallerAfterDoneWithFalse) {
  preview.Fail = true;
  // The fake throws inside the engine call. The counter is 1 although Export never returned
  // normally, so the callback ran before the exception left the export, and it already had the
  // name with its extension.
  EXPECT_THROW(Export(TPreviewOutput::pfPdf), std::runtime_error);
  EXPECT_EQ(doneCalls, 1);
  EXPECT_FALSE(doneOk);
  EXPECT_EQ(doneName, folder + "report.pdf");
}

TEST_F(ExportPreviewTest, FilePlaceholdersWhenMarked) {
  QStringList seen;
  test::TFaked<test::TFakeFilePlaceholders> placeholders;
  // Notes the path at the time of the replacement, which must be the final name, and fills in
  // texts that must end up in the preview's options.
  placeholders->OnReplace = [&](TWorkbook*, const TPreviewOptions& options, TPreviewOptions& filled) {
    seen << options.OutputFile;
    filled.Texts = QStringList{"#file#", "report.xlsx"};
  };
  Export(TPreviewOutput::pfExcel);
  EXPECT_TRUE(seen.isEmpty());  // not marked
  preview.ReplaceFileMarks = true;
  // The first export left report.xlsx here, so the path is set back before the second one.
  preview.Options.OutputFile = folder + "report";
  Export(TPreviewOutput::pfExcel);
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0], fileName);
  EXPECT_EQ(preview.Options.Texts, (QStringList{"#file#", "report.xlsx"}));
}

// --- legislation texts ---

TEST(LegislationHtmlTest, ElementScan) {
  // Tag names match in either case and the class is looked up among several words, so the first
  // paragraph is found. The result keeps the source's spelling and the nested tag.
  const QString html = R"(<div><P Class="x finfo">Info <b>bold</b></P><p class="finfo">second</p></div>)";
  EXPECT_EQ(FindFirstElement(html, "p", "finfo").OuterHtml, R"(<P Class="x finfo">Info <b>bold</b></P>)");
  // A class has to match as a whole word; fin is only the beginning of finfo.
  EXPECT_TRUE(FindFirstElement(html, "p", "fin").OuterHtml.isEmpty());
  // a paragraph ends where a block starts or its parent closes
  EXPECT_EQ(FindFirstElement(R"(<p class="finfo">a<div>b</div>)", "p", "finfo").OuterHtml, R"(<p class="finfo">a)");
  EXPECT_EQ(FindFirstElement(R"(<td><p class="finfo">a</td>)", "p", "finfo").OuterHtml, R"(<p class="finfo">a)");
  // comments and scripts are passed over
  EXPECT_TRUE(FindFirstElement(R"(<!-- <p class="finfo">x</p> --><script>"<p class='finfo'>"</script>)", "p", "finfo")
                  .OuterHtml.isEmpty());

  // Covers values in double quotes, in single quotes and without quotes, and an upper-case name
  // that is looked up in lower case. A closing angle bracket inside a quoted value does not end
  // the tag.
  const auto images = FindEmptyElements(
      R"(<img src="http://a/1.png" width=10 HEIGHT='20'><IMG alt="a>b" src="http://a/?x=1&amp;y=2"/>)", "img");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].OuterHtml, R"(<img src="http://a/1.png" width=10 HEIGHT='20'>)");
  EXPECT_EQ(images[0].Attributes.value("width"), "10");
  EXPECT_EQ(images[0].Attributes.value("height"), "20");
  EXPECT_EQ(images[1].OuterHtml, R"(<IMG alt="a>b" src="http://a/?x=1&amp;y=2"/>)");
  // The attribute is decoded, so the entity becomes a plain ampersand, while OuterHtml above keeps
  // the raw text.
  EXPECT_EQ(images[1].Attributes.value("src"), "http://a/?x=1&y=2");
}

TEST(LegislationHtmlTest, InfoParagraphRemovedAndImagesEmbedded) {
  // The entry for local.png shows that being in the map is not enough: an address without http is
  // left as it is. The tag for b.png stays too, because the map does not hold it.
  const TLegislationImages images{{"http://img/a.png", "AAA"}, {"local.png", "BBB"}};
  const QString html =
      R"(<h1>Zákon</h1><p class="finfo">Účinnost od 1.1.</p><p>Text</p><p class="finfo">druhý</p>)"
      R"(<img src="http://img/a.png" width="50" height="40"><img src="http://img/b.png"><img src="local.png">)";
  // Only the first finfo paragraph is removed. The embedded tag takes over width and height, and
  // its type is jpg although the address ends in png.
  const QString expected = QStringLiteral(R"(<h1>Zákon</h1><p>Text</p><p class="finfo">druhý</p>)") +
                           ImageTag("AAA", "50", "40", "jpg") + R"(<img src="http://img/b.png"><img src="local.png">)";
  EXPECT_EQ(PrepareLegislationHtml(html, images), expected);
}

TEST(LegislationHtmlTest, TwoIdenticalImagesAreBothEmbedded) {
  const TLegislationImages images{{"https://img/a.png", "AAA"}};
  const QString img = R"(<img src="https://img/a.png">)";
  // The two tags are the same text, so the second must be neither skipped nor confused with the
  // first. Missing sizes reach ImageTag as empty strings.
  const QString out = PrepareLegislationHtml("<p>" + img + "</p><p>" + img + "</p>", images);
  EXPECT_EQ(out, "<p>" + ImageTag("AAA", "", "", "jpg") + "</p><p>" + ImageTag("AAA", "", "", "jpg") + "</p>");
}

TEST(LegislationHtmlTest, PlainTextUnchanged) {
  const QString html = "<html><body><h2>§ 1</h2><p class=\"text\">Obsah &amp; více</p></body></html>";
  EXPECT_EQ(PrepareLegislationHtml(html, {}), html);
}

// Collects the progress records sent to a window.
class ProgressWindow {
 public:
  ProgressWindow() {
    Target = TMessageTarget::Attach(&owner, [this](const TWindowMessage& m) -> int64_t {
      TThreadProgressInfo info;
      // Other messages and records that cannot be decoded are passed over, so Steps holds only
      // report progress.
      if (m.Msg == WM_REPORT_PROGRESS && DecodeProgressMessage(m, info))
        Steps.push_back({info.Kind, static_cast<int>(info.Position)});
      return 1;
    });
  }
  // Declared before Target, so it exists when Attach takes its address and is destroyed after the
  // pointer.
  QObject owner;
  TMessageTargetPtr Target;
  // Kind and position of each record, in order of arrival.
  std::vector<std::pair<int, int>> Steps;
};

int CountOf(const QByteArray& data, const QByteArray& what) {
  int n = 0;
  // Moves on by one byte after a hit, so overlapping matches count separately: "aa" occurs twice
  // in "aaa", at 0 and at 1.
  for (qsizetype at = data.indexOf(what); at >= 0; at = data.indexOf(what, at + 1)) ++n;
  return n;
}

// The pages of a PDF that Qt wrote ("/Type /Page" also begins "/Type /Pages").
int PageCount(const QByteArray& pdf) {
  // The character after the name tells a page from the page tree. The search reads raw bytes, so
  // it relies on page objects being written uncompressed.
  return CountOf(pdf, "/Type /Page\n") + CountOf(pdf, "/Type /Page ") + CountOf(pdf, "/Type /Page/") +
         CountOf(pdf, "/Type /Page>");
}

QByteArray PngBytes(QRgb colour) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  // The buffer writes straight into bytes, so the array is complete once save returns.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(LegislationPdfTest, PdfInMemoryWithImagesAndProgress) {
  ProgressWindow window;
  QObject legislationWindow;
  const TLegislationImages images{{"http://img/a.png", PngBytes(qRgb(200, 10, 10))},
                                  {"http://img/b.png", PngBytes(qRgb(10, 200, 10))}};
  const QString html = R"(<h1>Zákon č. 350/2011 Sb.</h1><p class="finfo">info</p>)"
                       R"(<p>Text <img src="http://img/a.png" width="40" height="30"></p>)"
                       R"(<p><img src="http://img/b.png"></p>)";
  QByteArray result;
  // With an empty file name the PDF itself comes back in result.
  LegislationHtmlToPdf(&legislationWindow, html, images, result, false, {}, window.Target, nullptr);
  ASSERT_TRUE(result.startsWith("%PDF"));
  EXPECT_EQ(PageCount(result), 1);
  EXPECT_GE(CountOf(result, "/Subtype /Image"), 2);     // both images are in the document
  EXPECT_TRUE(legislationWindow.children().isEmpty());  // the converter is gone
  // Order and values are both pinned: the position never goes back and the last record is kind 2
  // at 100.
  const std::vector<std::pair<int, int>> expected{{1, 10}, {0, 10}, {1, 30}, {1, 40}, {1, 70}, {2, 100}};
  EXPECT_EQ(window.Steps, expected);
}

TEST(LegislationPdfTest, LongTextToFileHasSeveralPages) {
  QTemporaryDir dir;
  QString html = "<h1>Vyhláška</h1>";
  for (int i = 1; i <= 300; ++i) html += QStringLiteral("<p>§ %1 Odstavec s textem předpisu.</p>").arg(i);
  const QString file = dir.path() + "/law.pdf";
  QByteArray result;
  LegislationHtmlToPdf(nullptr, html, {}, result, false, file, nullptr, nullptr);
  // With a file name, result holds the path in UTF-8 instead of the document.
  EXPECT_EQ(result, file.toUtf8());
  QFile pdf(file);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  const int pages = PageCount(bytes);
  // The bounds are wide because the line breaks, and so the page count, depend on the fonts
  // installed.
  EXPECT_GE(pages, 3);
  EXPECT_LE(pages, 30);

  QByteArray landscape;
  LegislationHtmlToPdf(nullptr, html, {}, landscape, true, {}, nullptr, nullptr);
  // the same lines on shorter pages
  EXPECT_GT(PageCount(landscape), pages);
  EXPECT_LT(PageCount(landscape), pages * 2);
  // The long side of A4 is 297 mm, and 297 / 25.4 * 72 gives 841.89 points, which may be written
  // cut to 841 or rounded to 842.
  EXPECT_TRUE(landscape.contains("/MediaBox [0 0 841") || landscape.contains("/MediaBox [0 0 842"));
}

TEST(LegislationPdfTest, FileThatCannotBeWrittenReportsDoneAndThrows) {
  ProgressWindow window;
  QByteArray result;
  EXPECT_THROW(
      LegislationHtmlToPdf(nullptr, "<p>x</p>", {}, result, false, "/nonexistent/dir/law.pdf", window.Target, nullptr),
      EUlvekException);
  // Stops the test on an empty list, since back would then be undefined. The closing record must
  // arrive despite the failure, so that the window can end its progress display.
  ASSERT_FALSE(window.Steps.empty());
  EXPECT_EQ(window.Steps.back(), (std::pair<int, int>{2, 100}));
  EXPECT_TRUE(result.isEmpty());
}

}  // namespace
}  // namespace ulvek
