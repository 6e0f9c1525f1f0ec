// The HTML output: the conversion's tables, the exporter's own parts (head,
// style, sheet menu, separators, watermark, logo margin) and the clean-up,
// compared with golden pages (tests/export/golden; ULVEK_UPDATE_GOLDEN=1
// writes them again).

#include "reports/export/HtmlExporter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include "reports/export/ExportError.h"
#include "reports/export/HtmlConversion.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

namespace ulvek {
namespace {

using test::ReadAll;

using test::FolderEntries;

// A page as the golden files hold it: Base64 data shortened, one element per
// line for a readable difference.
QString Normalised(const QByteArray& page) {
  QString text = QString::fromUtf8(page);
  // Encoded data of 16 characters or more is cut, so a golden page does not depend on the exact
  // bytes of a picture. Shorter data stays as it is.
  static const QRegularExpression base64(R"(;base64,[A-Za-z0-9+/=]{16,})");
  text.replace(base64, QStringLiteral(";base64,..."));
  text.replace(QStringLiteral("><"), QStringLiteral(">\n<"));
  return text;
}

void CompareWithGolden(const QByteArray& page, const QString& name) {
  const QString golden = QString::fromStdString(test::SourceDir()) + "/tests/export/golden/" + name + ".html";
  const QString normalised = Normalised(page);
  // Being set is enough, even to an empty value or to 0. The page is then written in its
  // normalised form and nothing is compared, so such a run says nothing about whether the page is
  // right.
  if (qEnvironmentVariableIsSet("ULVEK_UPDATE_GOLDEN")) {
    QFile out(golden);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << golden.toStdString();
    out.write(normalised.toUtf8());
    return;
  }
  QFile in(golden);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "golden page missing: " << golden.toStdString();
  const QStringList expected = QString::fromUtf8(in.readAll()).split('\n');
  const QStringList actual = normalised.split('\n');
  // Stops at the first line that differs, since one inserted line would shift all those after it.
  // The line counts are compared last and catch a page that matches but ends early or runs on.
  for (int i = 0; i < std::min(expected.size(), actual.size()); ++i)
    ASSERT_EQ(actual[i].toStdString(), expected[i].toStdString()) << name.toStdString() << " line " << i + 1;
  EXPECT_EQ(actual.size(), expected.size()) << name.toStdString();
}

// The exporter runs directly on the test's own thread here, without callbacks, so a failure or a
// cancel arrives as an exception from Export().
class HtmlExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ReportFontsReady());
    ASSERT_TRUE(dir_.isValid());
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  TPreviewOptions Options(const QString& file) const {
    TPreviewOptions o;
    o.OutputFile = Path(file);
    // The ampersand lets a test see that the title is escaped on its way into the page.
    o.Title = QStringLiteral("Register & list");
    return o;
  }
  // A small sheet with the kinds of cells the conversion meets.
  static std::unique_ptr<TWorkbook> SmallReport() {
    auto wb = std::make_unique<TWorkbook>();
    TWorksheet& s = *wb->Sheet(0);
    wb->RenameSheet(0, QStringLiteral("List"));
    TCellFormat bold = wb->DefaultFormat();
    bold.Font.Bold = true;
    bold.Fill.Pattern = TFillPattern::Solid;
    // The first byte is the alpha; the rest appears on the page as #ddeeff, which the watermark
    // test looks for.
    bold.Fill.FgColor = TCellColor::FromRgb(0xFFDDEEFF);
    bold.Alignment.Horizontal = THorizAlign::Center;
    bold.Border.Bottom.Style = TBorderStyle::Medium;
    const int header = wb->AddFormat(bold);
    s.SetValue(1, 1, TCellValue::FromText("Product <b>list</b> & more"), header);
    // The range is top, left, bottom, right: this one covers columns 1 to 3 of row 1 and becomes
    // colspan 3. The range {3, 2, 4, 2} further down covers rows 3 and 4 of column 2 and becomes
    // rowspan 2.
    s.MergeCells({1, 1, 1, 3});
    s.SetText(2, 1, "Name");
    s.SetNumber(2, 2, 12.5);
    TFont red;
    red.Color = TCellColor::FromRgb(0xFFFF0000);
    red.Bold = true;
    // Two runs, one with its own font and one without. The line break inside the second has to
    // come out as <br>.
    s.SetValue(2, 3, TCellValue::FromRichText({{"H225 ", red}, {"flammable\nliquid", std::nullopt}}));
    s.SetText(3, 1, QStringLiteral("tab\there, bell\x07 and \"quotes\" 'single'"));
    s.SetValue(3, 2, TCellValue::FromText("spans"));
    s.MergeCells({3, 2, 4, 2});
    s.SetText(4, 3, "last");
    s.SetColumnWidth(1, 20 * 256);
    s.SetRowHeight(2, 600);
    s.HeaderFooter.DefaultHeader = QStringLiteral("&LRegister&R&A");
    s.HeaderFooter.DefaultFooter = QStringLiteral("&CPage &P of &N");
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    s.AddPicture(png, 4, 1, 3, 2, QStringLiteral("logo"));
    return wb;
  }
  QTemporaryDir dir_;
};

TEST_F(HtmlExportTest, OneSheetHasNoMenuAndMatchesItsGolden) {
  auto wb = SmallReport();
  THTMLExporter exporter(*wb, Options("one.html"));
  exporter.Export();
  const QByteArray page = ReadAll(Path("one.html"));
  ASSERT_FALSE(page.isEmpty());
  EXPECT_FALSE(page.contains("dropdown noPrint")) << "a one-sheet page has no sheet menu";
  EXPECT_FALSE(page.contains("flx")) << "the class prefix is renamed";
  EXPECT_TRUE(page.contains("class='c1'"));
  EXPECT_TRUE(page.contains(".c1 {"));
  EXPECT_TRUE(page.contains("<title>Register &amp; list</title>"));
  EXPECT_TRUE(page.contains(kHtmlHeadMeta));
  // The style constant is written with "class = ", which the clean-up tightens on the whole page,
  // so the expected text needs the same change before it is searched for.
  EXPECT_TRUE(page.contains(QByteArray(kHtmlStyle).replace("class = ", "class=")));
  EXPECT_TRUE(page.contains("colspan=\"3\"")) << "the merged title";
  EXPECT_TRUE(page.contains("rowspan=\"2\""));
  EXPECT_TRUE(page.contains("Product &lt;b&gt;list&lt;/b&gt; &amp; more")) << "cell markup is escaped";
  EXPECT_TRUE(page.contains("<span style=\"")) << "rich runs as spans";
  EXPECT_TRUE(page.contains("flammable<br>liquid"));
  EXPECT_TRUE(page.contains("bell\xEF\xBF\xBD and &quot;quotes&quot; &#39;single&#39;"))
      << "control character replaced";
  EXPECT_TRUE(page.contains("<img src=\"data:image/png;base64,")) << "the picture as a data URI";
  EXPECT_TRUE(page.contains(">Register<")) << "the page header is shown below export mode 2";
  EXPECT_FALSE(page.contains("\r\n"));
  // With no line break in the page itself, the lines of the golden file come from the splitting in
  // Normalised alone.
  EXPECT_FALSE(page.contains("\n"));
  CompareWithGolden(page, "one-sheet");
}

TEST_F(HtmlExportTest, ThreeSheetsGetTheMenuAndSeparators) {
  auto wb = test::ThreeSheetReport();
  // A sheet name cannot hold "/": the closing tag is left out.
  ASSERT_TRUE(wb->RenameSheet(2, QStringLiteral("<b>x&<i>")));
  for (int i = 0; i < wb->SheetCount(); ++i) wb->Sheet(i)->PageSetup.PaperSize = 9;
  THTMLExporter exporter(*wb, Options("three.html"));
  exporter.Export();
  const QByteArray page = ReadAll(Path("three.html"));
  ASSERT_FALSE(page.isEmpty());
  // The menu: up arrow to the first sheet, the visible sheets, down arrow.
  const QByteArray menu =
      "<div class=\"dropdown noPrint\"><button class=\"dropbtn\">Menu</button><div class=\"dropdown-content\">"
      "<a href=\"#Sheet1\"><center>&#9650;</center></a><hr class=\"side\">"
      "<a href=\"#Sheet1\"><center>Products</center></a>"
      "<a href=\"#Sheet3\"><center>&lt;b&gt;x&amp;&lt;i&gt;</center></a>"
      "<a href=\"#Sheet4\"><center>Mixtures</center></a>"
      "<hr class=\"side\"><a href=\"#bottom\"><center>&#9660;</center></a></div></div></div><span id=\"Sheet1\"</span>";
  EXPECT_TRUE(page.contains(menu)) << page.left(4000).toStdString();
  EXPECT_FALSE(page.contains("<b>x")) << "a sheet name never reaches the page as markup";
  // Anchors carry the sheet's place in the workbook, hidden sheets counted: the second visible
  // sheet is Sheet3, and the number 2 is left out. The menu links above use the same numbers, so
  // both must change together.
  EXPECT_TRUE(page.contains("<div id=\"Sheet3\"/></div>"));
  EXPECT_TRUE(page.contains("<div id=\"Sheet4\"/></div>"));
  EXPECT_FALSE(page.contains("<div id=\"Sheet2\"")) << "the hidden sheet is not on the page";
  // Separators stand between sheets, so three visible sheets have two.
  EXPECT_EQ(page.count("<hr class=\"noPrint side\">"), 2);
  EXPECT_TRUE(page.contains("<div id=\"bottom\">"));
  EXPECT_FALSE(page.contains("Sheet text Hidden"));
  EXPECT_EQ(wb->ActiveSheet, 0);
  CompareWithGolden(page, "three-sheets");
}

TEST_F(HtmlExportTest, WatermarkBecomesTheBodyBackgroundWithoutCellColours) {
  auto wb = SmallReport();
  const QString picture = Path("mark.gif");
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The content is BMP under a ".gif" name, while the page calls it PNG. This shows that the bytes
  // are embedded as they are, with neither the name nor the content deciding the label.
  ASSERT_TRUE(image.save(picture, "BMP"));
  TPreviewOptions o = Options("wm.html");
  o.WatermarkFile = picture;
  o.ExportMode = 2;
  THTMLExporter(*wb, o).Export();
  const QByteArray page = ReadAll(Path("wm.html"));
  const QByteArray expected =
      "<body class=\"wm\" background=\"data:image/png;base64," + ReadAll(picture).toBase64() + "\">";
  EXPECT_TRUE(page.contains(expected)) << "the file's bytes, labelled PNG whatever they are";
  EXPECT_FALSE(page.contains("background-color:#ddeeff")) << "no cell background under a watermark";
  EXPECT_FALSE(page.contains(">Register<")) << "export mode 2 shows no page headers";
  CompareWithGolden(page, "watermark");

  // A missing picture does not make the export fail: it goes through, and the body has neither the
  // class nor the background.
  o.WatermarkFile = Path("missing.png");
  o.OutputFile = Path("nowm.html");
  THTMLExporter(*wb, o).Export();
  EXPECT_TRUE(ReadAll(Path("nowm.html")).contains("<body>")) << "a picture that cannot be read gives none";
}

TEST_F(HtmlExportTest, ALogoRaisesTheTopMarginForTheExportOnly) {
  auto wb = SmallReport();
  wb->AddSheet("Second");
  wb->Sheet(1)->SetText(1, 1, "second");
  wb->ActiveSheet = 1;
  wb->Sheet(0)->PageSetup.TopMargin = 0.5;
  TPreviewOptions o = Options("logo.html");
  // No file of this name is created; that a logo is set is enough to raise the margin.
  o.LogoFile = Path("logo.png");
  THTMLExporter(*wb, o).Export();
  EXPECT_TRUE(ReadAll(Path("logo.html")).contains("@page {margin:1.05in ")) << "1.05 inches during the export";
  EXPECT_DOUBLE_EQ(wb->Sheet(0)->PageSetup.TopMargin, 0.5) << "and 0.5 again afterwards";
  EXPECT_EQ(wb->ActiveSheet, 0);

  // 1.05 inches is a lower bound: 0.5 was raised to it above, while 1.5 is already larger and is
  // kept.
  wb->Sheet(0)->PageSetup.TopMargin = 1.5;
  o.OutputFile = Path("logo2.html");
  THTMLExporter(*wb, o).Export();
  EXPECT_TRUE(ReadAll(Path("logo2.html")).contains("@page {margin:1.5in ")) << "a larger margin stays";

  // Put back after a failure too.
  wb->Sheet(0)->PageSetup.TopMargin = 0.5;
  o.OutputFile = Path("no-folder/logo.html");
  // The margin is changed in the caller's workbook, so it has to be put back on the way out of an
  // exception as well.
  EXPECT_THROW(THTMLExporter(*wb, o).Export(), EExportFailed);
  EXPECT_DOUBLE_EQ(wb->Sheet(0)->PageSetup.TopMargin, 0.5);
}

TEST_F(HtmlExportTest, OnePagePerSheetWithoutMenu) {
  auto wb = test::ThreeSheetReport();
  wb->ActiveSheet = 2;
  TPreviewOptions o = Options("ignored.html");
  o.FilePerSheet = true;
  o.SheetFilePrefix = "R ";
  THTMLExporter(*wb, o).Export();
  // Unlike the single page, the output per sheet includes the hidden sheet. The name given as
  // OutputFile is not used.
  EXPECT_EQ(FolderEntries(dir_.path()),
            QStringList({"R Hidden.html", "R Mixtures.html", "R Products.html", "R Workplaces.html"}));
  const QByteArray page = ReadAll(Path("R Workplaces.html"));
  EXPECT_TRUE(page.contains("Sheet text Workplaces"));
  EXPECT_FALSE(page.contains("Sheet text Products"));
  EXPECT_FALSE(page.contains("dropdown noPrint")) << "no menu in per-sheet pages";
  EXPECT_EQ(wb->ActiveSheet, 0);
}

TEST_F(HtmlExportTest, FailuresNameTheFileAndLeaveNothing) {
  auto wb = SmallReport();
  struct Case {
    const char* name;
    QString file;
    std::function<void(TWorkbook&)> prepare;
  } cases[] = {
      {"missing folder", Path("none/x.html"), {}},
      {"a folder of that name", Path("folder.html"), [this](TWorkbook&) { QDir(dir_.path()).mkdir("folder.html"); }},
      {"no visible sheet", Path("hidden.html"), [](TWorkbook& w) { w.Sheet(0)->State = TSheetState::Hidden; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy, so a sheet hidden for one case does not stay hidden for the
    // next.
    auto copy = wb->Clone();
    // The first case has no preparation, and calling an empty std::function would throw.
    if (c.prepare) c.prepare(*copy);
    TPreviewOptions o = Options("x");
    o.OutputFile = c.file;
    try {
      THTMLExporter(*copy, o).Export();
      ADD_FAILURE() << "no failure";
    } catch (const EExportFailed& e) {
      EXPECT_TRUE(e.Message.contains(c.file)) << e.Message.toStdString();
    }
    // Asks for a regular file, because in the second case a folder of that name exists and has to
    // remain.
    EXPECT_FALSE(QFileInfo(c.file).isFile());
  }
  QDir(dir_.path()).rmdir("folder.html");
  EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty()) << FolderEntries(dir_.path()).join(", ").toStdString();
}

TEST_F(HtmlExportTest, CancelBeforeTheFileIsWrittenLeavesNone) {
  auto wb = test::ThreeSheetReport();
  THTMLExporter exporter(*wb, Options("c.html"));
  // The request is made before Export() and has to be kept until then. It ends in its own
  // exception type, so a caller can tell a cancel from a failure.
  exporter.Cancel();
  EXPECT_THROW(exporter.Export(), EExportCancelled);
  EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty());
}

TEST(HtmlCleanUpTest, LiteralsThenExpressions) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {".flx3 {color:red}", ".c3 {color:red}"},
      {"<td class = 'flx12'>", "<td class='c12'>"},
      {"<tr  style = \"height:20px\">", "<tr style=\"height:20px\">"},
      {"</tr>\r\n<tr>", "</tr><tr>"},
      {"</td> <td>", "</td><td>"},
      {"</td>  <td>", "</td><td>"},
      {"</tr> <tr>", "</tr><tr>"},
      {"<p>\t\n text</p>", "<p> text</p>"},      // white space but blanks after a tag end
      {"<p>text \n\t</p>", "<p>text </p>"},      // ... and before a tag start
      {"<p> </p><i>  </i>", "<p></p><i></i>"},   // one or two blanks between tags
      {"<p>a  b</p>", "<p>a  b</p>"},            // blanks inside text stay
      {"<p>   </p>", "<p>   </p>"},              // three blanks are text
      {"<b>\xC3\xA9\n</b>", "<b>\xC3\xA9</b>"},  // UTF-8 text
      {"<b>\xFF\n</b>", "<b>\xFF</b>"},          // invalid UTF-8 does not stop it
  };
  // In "<p>text \n\t</p>" the line feed and the tab before the tag go and the blank stays, giving
  // "<p>text </p>". Blanks are dropped only where one or two of them are all that stands between
  // two tags.
  for (const Case& c : cases) EXPECT_EQ(THTMLExporter::CleanUp(c.in).toStdString(), std::string(c.out)) << c.in;
}

TEST(HtmlEscapeTest, MarkupControlsAndSurrogates) {
  EXPECT_EQ(THtmlConversion::Escape("<a href='x'>&\"</a>"),
            QStringLiteral("&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;"));
  // CR LF has to count as one break: taking the two characters singly would give "a<br><br>b".
  EXPECT_EQ(THtmlConversion::Escape(QStringLiteral("a\r\nb\nc\rd")), QStringLiteral("a<br>b<br>c<br>d"));
  EXPECT_EQ(THtmlConversion::Escape(QString(QChar(0x01)) + "x" + QChar(0x7F)), QStringLiteral("\uFFFDx\uFFFD"));
  // Half of a surrogate pair is no character and is replaced, while the complete pair in the next
  // check passes unchanged. Escape therefore cannot judge each QChar without its neighbour.
  EXPECT_EQ(THtmlConversion::Escape(QString(QChar(0xD800)) + "y"), QStringLiteral("\uFFFDy"));
  EXPECT_EQ(THtmlConversion::Escape(QStringLiteral("\U0001F600")), QStringLiteral("\U0001F600"));
}

}  // namespace
}  // namespace ulvek
