// The page layout of report workbooks: header, footer, logo, custom blocks,
// the table picture, sheet names and column copies.

#include "reports/page/PageUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "reports/render/FontSubstitution.h"
#include "reports/render/RenderPage.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

// The font name keeps its quotes because a header code names a font as &"name".
const QString kFont = QStringLiteral("\"Calibri\"");
// Opens the centre section with an empty line in size 7, which moves the title down.
const QString kLead = QStringLiteral("&C&\"Calibri\"&7\n");
// The bold start of the title line. The tests add the title size after it, as in "&22 ", with a
// blank that keeps a title beginning with a digit from being read as part of the size.
const QString kBold = QStringLiteral("&C&B&8&\"Calibri\"");

// A picture of the given size: blue with a red top-left pixel.
QString WritePicture(const QTemporaryDir& dir, const QString& name, int width, int height, const char* format = "PNG") {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor(20, 60, 200));
  // The red pixel marks the picture's corner, so a test can find where it starts inside a frame.
  // JPEG does not keep single pixels exactly, so colour checks need the PNG form.
  image.setPixelColor(0, 0, Qt::red);
  const QString file = dir.filePath(name);
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(image.save(file, format)) << file.toStdString();
  return file;
}

// Gives a null image, of width and height 0, when the bytes are not a PNG.
QImage PngImage(const QByteArray& png) { return QImage::fromData(png, "PNG"); }

// --- header ---

struct THeaderCase {
  const char* Name;
  QString Title, Subtitle;
  QString Expected;
};

// Covers the choice of layout, the cut at 200 characters for title and subtitle together, and the
// reset of the other header settings.
TEST(PageUtilsTest, HeaderVariants) {
  // Together 230 characters, over the limit of 200. The title keeps its 150 and the subtitle is
  // cut to 46 characters plus " ...", which makes 50 and so still fits the short layout.
  const QString s80 = QString(80, QLatin1Char('s'));
  const QString t150 = QString(150, QLatin1Char('t'));
  // A title alone gets size 22, or 16 if it holds a carriage return. Without a title the header is
  // empty, logo code included. In template code a word joiner (U+2060) goes between "<" and "#",
  // so the text is no longer a tag but looks the same in print. The 250-character title keeps 196
  // characters plus " ...", again 200.
  const THeaderCase cases[] = {
      {"title and short subtitle", "Register", "Plant A", "&L&G" + kLead + kBold + "&22 Register\nPlant A"},
      {"subtitle of 50 is still short", "T", QString(50, 'x'), "&L&G" + kLead + kBold + "&22 T\n" + QString(50, 'x')},
      {"title alone", "Register", "", "&L&G&C&B&22&" + kFont + "\nRegister"},
      {"title alone with a carriage return", "Reg\rister", "", "&L&G&C&B&16&" + kFont + "\nReg\rister"},
      {"no title", "", "Plant A", ""},
      {"long title and subtitle are cut in the subtitle", t150, s80,
       "&L&G" + kLead + kBold + "&22 " + t150 + "\n" + QString(46, 's') + " ..."},
      {"long title alone is cut", QString(250, 'u'), "", "&L&G&C&B&22&" + kFont + "\n" + QString(196, 'u') + " ..."},
      {"template code in a title prints as written", "<#Total>", "a <#b> c",
       "&L&G" + kLead + kBold + QString::fromUtf8("&22 <\u2060#Total>\na <\u2060#b> c")},
  };
  for (const THeaderCase& c : cases) {
    TWorkbook wb;
    TWorksheet& s = *wb.Active();
    // The sheet starts with separate first and even headers and the opposite flags, so the checks
    // below fail if the call leaves them as they were.
    s.HeaderFooter.FirstHeader = "first";
    s.HeaderFooter.EvenHeader = "even";
    s.HeaderFooter.DiffFirstPage = true;
    s.HeaderFooter.DiffEvenPages = true;
    s.HeaderFooter.ScaleWithDoc = false;
    // An empty logo path counts as success, and the header still carries "&L&G" when there is a
    // title.
    EXPECT_TRUE(SetReportHeader(wb, c.Title, c.Subtitle, false, {}));
    EXPECT_EQ(s.HeaderFooter.DefaultHeader, c.Expected) << c.Name;
    EXPECT_TRUE(s.HeaderFooter.FirstHeader.isEmpty()) << c.Name;
    EXPECT_TRUE(s.HeaderFooter.EvenHeader.isEmpty()) << c.Name;
    EXPECT_FALSE(s.HeaderFooter.DiffFirstPage);
    EXPECT_FALSE(s.HeaderFooter.DiffEvenPages);
    EXPECT_TRUE(s.HeaderFooter.ScaleWithDoc);
    EXPECT_TRUE(s.HeaderFooter.AlignWithMargins);
  }
}

// A subtitle of more than 50 characters is broken into lines of at most 160, and the title shrinks
// as lines are added: 22 for one line, 19 for two, 17 for three.
TEST(PageUtilsTest, LongSubtitlesAreWrappedAndSizedByTheirLines) {
  // Words of nine letters and a blank: 16 to a 160-character line.
  auto words = [](int count) {
    QStringList w;
    // The number is padded to five digits, so each word has nine characters and n words joined by
    // blanks have 10n - 1: 59 for 6 words, 189 for 19 and 199 for 20. With the title "T" the
    // longest makes exactly 200 and is not cut.
    for (int i = 0; i < count; ++i) w << QStringLiteral("word%1").arg(i, 5, 10, QLatin1Char('0'));
    return w.join(QLatin1Char(' '));
  };
  struct TCase {
    int Words;
    int Lines;
    const char* TitleSize;
    const char* SubtitleStyle;
  } cases[] = {{6, 1, "&22 ", "&B&8 "}, {20, 2, "&19 ", "&B&8 "}, {19, 2, "&19 ", "&B&8 "}};
  for (const TCase& c : cases) {
    TWorkbook wb;
    const QString subtitle = words(c.Words);
    // Guards the test data: with 50 characters or fewer the short layout would be used and the
    // expected start would not apply.
    ASSERT_GE(subtitle.size(), 51);
    SetReportHeader(wb, "T", subtitle, false, {});
    const QString h = wb.Active()->HeaderFooter.DefaultHeader;
    const QString start = "&L&G" + kLead + kBold + c.TitleSize + "T\n" + c.SubtitleStyle;
    EXPECT_TRUE(h.startsWith(start)) << h.toStdString();
    // What follows the fixed start is the wrapped subtitle alone, so its line breaks can be
    // counted.
    const QStringList lines = h.mid(start.size()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), c.Lines) << c.Words;
    for (const QString& line : lines) EXPECT_LE(line.size(), 160);
    // Joining the lines with blanks must give back the subtitle: a break takes the place of one
    // blank and no word is lost or split.
    EXPECT_EQ(lines.join(QLatin1Char(' ')), subtitle);
  }
  // Three lines: a break early in the first line and only late in the
  // second. (The 200-character limit leaves no room for four.)
  TWorkbook wb;
  // "a " plus 159 letters is 161 characters, one too many for a line, so the first break comes
  // right after "a". The 159 letters then fill the second line and the 30 go to the third. With
  // the title the text has 193 characters, below the limit.
  const QString three = "a " + QString(159, QLatin1Char('x')) + " " + QString(30, QLatin1Char('y'));
  SetReportHeader(wb, "T", three, false, {});
  EXPECT_EQ(wb.Active()->HeaderFooter.DefaultHeader, "&L&G" + kLead + kBold + "&17 T\n&B&8 a\n" +
                                                         QString(159, QLatin1Char('x')) + "\n" +
                                                         QString(30, QLatin1Char('y')));
}

// With the fourth argument true the sheet's own header stays and the title and subtitle are
// ignored. The logo code is put in front unless the header already starts with it.
TEST(PageUtilsTest, TemplateHeaderIsKeptWithTheLogoCode) {
  struct TCase {
    const char* Own;
    const char* Expected;
  } cases[] = {
      {"&L&G&CTemplate", "&L&G&CTemplate"},
      {"&CTemplate", "&L&G&CTemplate"},
      {"Template", "&L&G&Template"},
      {"", "&L&G&"},
  };
  for (const TCase& c : cases) {
    TWorkbook wb;
    wb.Active()->HeaderFooter.DefaultHeader = c.Own;
    SetReportHeader(wb, "Title <#x>", "Sub", true, {});
    EXPECT_EQ(wb.Active()->HeaderFooter.DefaultHeader, QString(c.Expected)) << c.Own;
  }
}

// --- logo ---

TEST(PageUtilsTest, LogoGeometry) {
  QTemporaryDir dir;
  struct TCase {
    const char* Name;
    // Size of the source picture in pixels. For display it is fitted into a box of 270 x 90, so
    // "tall" with 50 x 150 is shown as 30 x 90.
    int Width, Height;
    TLogoLayout Layout;
    // The PNG keeps the source pixels and adds clear space at the left and top: "tall" gives 265 +
    // 50 = 315 by 15 + 150 = 165.
    int FramedWidth, FramedHeight;  // left space + width, top space + height
    // The left space pushes the picture to the right of the box. For "tall" it is the offset 25 -
    // 30 + 270 = 265.
    int LeftSpace, TopSpace;
    // The size reported for the page, which differs from the size of the PNG: for "tall" it is 25
    // + 30 = 55 by 15 + 90 = 105.
    int DisplayWidth, DisplayHeight;
  } cases[] = {
      // 90 x 90 display; square: left offset counts as 4, space 4 + 4.
      {"square", 100, 100, {}, 108, 115, 8, 15, 94, 105},
      // 270 x 45, right-aligned after a 25-pixel offset.
      {"wide", 540, 90, {}, 565, 150, 25, 60, 295, 60},
      // stretched to the box: 270 x 90.
      {"small", 100, 50, {}, 125, 65, 25, 15, 295, 105},
      // 180 x 90 scaled by 0.9 to 162 x 81; a left offset below 5.
      {"zoomed, no offset", 300, 150, {0, 0, 0.9}, 304, 174, 4, 24, 162, 96},
      // 180 x 90 at zoom 1 with an offset of 40: 40 - 180 + 270.
      {"offset", 300, 150, {40, 10, 1.0}, 430, 175, 130, 25, 220, 105},
      // tall: 30 x 90.
      {"tall", 50, 150, {}, 315, 165, 265, 15, 55, 105},
  };
  for (const TCase& c : cases) {
    const QString file = WritePicture(dir, QStringLiteral("%1.png").arg(c.Name), c.Width, c.Height);
    const TPagePicture logo = PrepareLogoImage(file, c.Layout);
    ASSERT_FALSE(logo.IsEmpty()) << c.Name;
    EXPECT_EQ(logo.Width, c.DisplayWidth) << c.Name;
    EXPECT_EQ(logo.Height, c.DisplayHeight) << c.Name;
    const QImage framed = PngImage(logo.Png);
    EXPECT_EQ(framed.width(), c.FramedWidth) << c.Name;
    EXPECT_EQ(framed.height(), c.FramedHeight) << c.Name;
    // The marked pixel has to sit exactly where the clear space ends, with the plain blue beside
    // it. This also shows that the picture was not resampled, which would blend the two colours.
    EXPECT_EQ(framed.pixelColor(c.LeftSpace, c.TopSpace), QColor(Qt::red)) << c.Name;
    EXPECT_EQ(framed.pixelColor(c.LeftSpace + 1, c.TopSpace + 1), QColor(20, 60, 200)) << c.Name;
    EXPECT_EQ(framed.pixelColor(0, 0).alpha(), 0) << c.Name;
    // Keeps the next check from reading column -1 should a case without left space be added.
    if (c.LeftSpace > 0) {
      EXPECT_EQ(framed.pixelColor(c.LeftSpace - 1, c.TopSpace).alpha(), 0) << c.Name;
    }
  }
  // The file was written by the loop above and is still there because the temporary folder lives
  // until the end of the test.
  EXPECT_TRUE(test::SaveArtefact(PngImage(PrepareLogoImage(dir.filePath("wide.png")).Png), "page_logo_wide"));
}

// The last argument of SetHeaderLogo says whether the header text is changed along with the
// picture.
TEST(PageUtilsTest, HeaderLogoIsPlacedAndRemoved) {
  QTemporaryDir dir;
  const QString logo = WritePicture(dir, "logo.jpg", 200, 100, "JPEG");
  TWorkbook wb;
  TWorksheet& s = *wb.Active();
  s.HeaderFooter.DefaultHeader = "&CTitle";
  ASSERT_TRUE(SetHeaderLogo(wb, logo, true));
  EXPECT_EQ(s.HeaderFooter.DefaultHeader, "&L&G&CTitle");
  const THeaderFooterPicture& p = s.HeaderFooter.Picture(THeaderFooterSection::LeftHeader);
  EXPECT_EQ(p.FileName, "logo.jpg");
  int w = 0, h = 0;
  EXPECT_TRUE(PngSize(p.Data, w, h)) << "a JPEG logo goes in as PNG";
  // 200 x 100 fits the 270 x 90 box as 180 x 90; the offset of 25 and the top space of 15 are
  // added.
  EXPECT_EQ(p.Width, 180 + 25);
  EXPECT_EQ(p.Height, 105);
  ASSERT_TRUE(SetHeaderLogo(wb, logo, true));
  EXPECT_EQ(s.HeaderFooter.DefaultHeader, "&L&G&CTitle") << "the code is not doubled";

  // An empty path removes the logo: the picture's bytes and the "&L&G" in front of the text both
  // go.
  ASSERT_TRUE(SetHeaderLogo(wb, {}, true));
  EXPECT_EQ(s.HeaderFooter.DefaultHeader, "&CTitle");
  EXPECT_TRUE(s.HeaderFooter.Picture(THeaderFooterSection::LeftHeader).Data.isEmpty());

  // Without header update the text stays as it is.
  s.HeaderFooter.DefaultHeader = "&L&G&CTitle";
  SetHeaderLogo(wb, {}, false);
  EXPECT_EQ(s.HeaderFooter.DefaultHeader, "&L&G&CTitle");
}

TEST(PageUtilsTest, LogoThatIsNoPictureLeavesTheHeaderWithoutLogo) {
  QTemporaryDir dir;
  const QString text = dir.filePath("logo.png");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is no picture");
  // Closing writes out the buffered text, so the file has its content before it is read as a logo.
  f.close();
  // Three ways to fail: a file with a picture's extension but other content, a file that does not
  // exist, and a folder.
  const QString files[] = {text, dir.filePath("missing.png"), dir.path()};
  for (const QString& file : files) {
    TWorkbook wb;
    EXPECT_TRUE(PrepareLogoImage(file).IsEmpty());
    // The false result concerns the logo alone. The title is written all the same, and the code
    // "&L&G" stays in the header.
    EXPECT_FALSE(SetReportHeader(wb, "Title", "", false, file)) << file.toStdString();
    EXPECT_TRUE(wb.Active()->HeaderFooter.Picture(THeaderFooterSection::LeftHeader).Data.isEmpty());
    EXPECT_EQ(wb.Active()->HeaderFooter.DefaultHeader, "&L&G&C&B&22&" + kFont + "\nTitle");
    // Unlike the call above, this one takes the logo code out of the header when the picture
    // cannot be loaded. It works on the header left by that call, so the order matters.
    EXPECT_FALSE(SetHeaderLogo(wb, file, true));
    EXPECT_EQ(wb.Active()->HeaderFooter.DefaultHeader, "&C&B&22&" + kFont + "\nTitle");
  }
}

// --- footer ---

TEST(PageUtilsTest, FooterAndPrintSetUp) {
  TWorkbook wb;
  TWorksheet& s = *wb.Active();
  s.HeaderFooter.FirstFooter = "first";
  const TFooterTexts texts{"(c) Maker", "https://example.test/", "15.12.2026"};
  // The order is left, top, right, bottom, header, footer. The six values differ, so a mix-up
  // shows in the checks below.
  const TPageMargins margins{0.1, 0.2, 0.3, 0.4, 0.05, 0.06};
  SetReportFooter(wb, 1, "Strana", true, false, 0, true, 0, margins, "z", texts);
  // The two tags stand in front of the footer as places for custom blocks. They are not meant for
  // print: BuildHeaderFooter removes any that are left. &P and &N are the codes for the page
  // number and the number of pages.
  EXPECT_EQ(s.HeaderFooter.DefaultFooter,
            "<#customheader;><#customfooter;>&L&7&\"Calibri\"       (c) Maker      https://example.test/      "
            "15.12.2026&R&6Strana &P z &N      ");
  EXPECT_TRUE(s.HeaderFooter.FirstFooter.isEmpty());
  const TPageSetup& p = s.PageSetup;
  EXPECT_EQ(p.HorizontalDpi, 600);
  EXPECT_EQ(p.VerticalDpi, 600);
  EXPECT_EQ(p.PaperSize, 9);
  EXPECT_DOUBLE_EQ(p.LeftMargin, 0.1);
  EXPECT_DOUBLE_EQ(p.TopMargin, 0.2);
  EXPECT_DOUBLE_EQ(p.RightMargin, 0.3);
  EXPECT_DOUBLE_EQ(p.BottomMargin, 0.4);
  EXPECT_DOUBLE_EQ(p.HeaderMargin, 0.05);
  EXPECT_DOUBLE_EQ(p.FooterMargin, 0.06);
  EXPECT_TRUE(p.CenterHorizontally);
  EXPECT_TRUE(p.CenterVertically);
  EXPECT_TRUE(p.FitToPage);
  EXPECT_EQ(p.FitWidth, 1);
  EXPECT_EQ(p.FitHeight, 0);
  EXPECT_EQ(p.PageOrder, TPageOrder::OverThenDown);

  // With no page label and the template's set-up kept, the footer consists of the two tags alone;
  // the maker's texts are left out too.
  TWorkbook plain;
  TWorksheet& q = *plain.Active();
  SetReportFooter(plain, 1, "", false, true, 0, true, 0, margins, "z", texts);
  EXPECT_EQ(q.HeaderFooter.DefaultFooter, "<#customheader;><#customfooter;>");
  // Compared with a freshly made TPageSetup, so the test does not repeat the default value.
  EXPECT_DOUBLE_EQ(q.PageSetup.LeftMargin, TPageSetup{}.LeftMargin) << "margins only when asked";
  EXPECT_FALSE(q.PageSetup.CenterHorizontally) << "the template's own page set-up is kept";
  EXPECT_FALSE(q.PageSetup.FitToPage);
  EXPECT_EQ(q.PageSetup.PaperSize, 9);

  // Fitting to the page and centring are separate: here the first is off while horizontal centring
  // stays on.
  TWorkbook noFit;
  SetReportFooter(noFit, 1, "Page", false, false, 0, false, -1, margins, "of", texts);
  EXPECT_FALSE(noFit.Active()->PageSetup.FitToPage);
  EXPECT_TRUE(noFit.Active()->PageSetup.CenterHorizontally);
  EXPECT_FALSE(noFit.Active()->PageSetup.CenterVertically);
}

// --- custom blocks ---

struct TBlockCase {
  const char* Name;
  QString Header, Footer;
  QString ExpectedHeader, ExpectedFooter;
  int PictureWidth = 0;  // a table picture of that width
};

// Custom blocks are JSON objects written into the footer text. BuildHeaderFooter takes them out,
// puts their texts into the section named by "position", and returns a picture if a block holds a
// table.
TEST(PageUtilsTest, CustomBlocks) {
  const QString tags = QStringLiteral("<#customheader;><#customfooter;>");
  // A usual footer with a left and a right section, used to see which parts a block replaces and
  // which it leaves alone.
  const QString standard = QStringLiteral("&L&7Notice&R&6Strana &P z &N      ");
  const TBlockCase cases[] = {
      {"page numbers in the right footer", "&CTitle",
       R"({"position":"RF","page":true,"text1":"Strana","text2":"z","fs":8,"add":"D"})" + tags + standard, "&CTitle",
       "&L&7Notice&R&8  Strana &P z &N     "},
      {"appended to the centre header", "&L&G&CTitle&RRight", R"({"Position":"CH","Text1":"Extra@@text"})" + standard,
       "&L&G&CTitleExtra text&RRight", standard},
      {"new section appended", "&CTitle", R"({"position":"CF","text1":"a\\nb","text3":"!"})" + standard, "&CTitle",
       standard + "&Ca\nb!"},
      {"any other position is the left header", "&CTitle", R"({"position":"XX","text1":"L"})", "&CTitle&LL", ""},
      {"a table replaces the footer", "&CTitle",
       tags + R"({"position":"CF","fs":7,"table":["One","Two","Three"]})" + standard, "&CTitle", "&C&G", 771},
      {"table width", "", R"({"position":"CF","fs":"8","tw":500,"table":["A"]})", "", "&C&G", 500},
      {"no JSON object: dropped, the rest applied", "&CTitle",
       R"({oops}{"position":"RF","text1":"R","add":"D"}[1,2])" + standard, "&CTitle", "[1,2]&L&7Notice&RR"},
      {"a group that is no object is dropped", "", R"({"position":"LF"} {1})", "", " &L"},
      {"no position: dropped", "&CTitle", R"({"text1":"lost"})" + standard, "&CTitle", standard},
      {"a table without an integer size: dropped", "",
       R"({"position":"CF","table":["A"]}{"position":"CF","fs":"big","table":["A"]})" + standard, "", standard},
      {"an unclosed brace stays", "", "&Lx{ no end", "", "&Lx{ no end"},
      {"a block whose text is a brace group", "", R"({"position":"LF","text1":"{","text3":"\u007d"})", "", "&L"},
      {"nested braces end at the first closing one", "", R"({"position":"LF","text1":"{}"})", "", R"("})"},
      {"only the tags", "&CTitle", tags, "&CTitle", ""},
  };
  for (const TBlockCase& c : cases) {
    TWorkbook wb;
    TWorksheet& s = *wb.Active();
    s.HeaderFooter.DefaultHeader = c.Header;
    s.HeaderFooter.DefaultFooter = c.Footer;
    // The table picture is returned to the caller; in the footer text a table leaves just the code
    // "&C&G".
    const TPagePicture table = BuildHeaderFooter(wb);
    EXPECT_EQ(s.HeaderFooter.DefaultHeader, c.ExpectedHeader) << c.Name;
    EXPECT_EQ(s.HeaderFooter.DefaultFooter, c.ExpectedFooter) << c.Name;
    if (c.PictureWidth) {
      ASSERT_FALSE(table.IsEmpty()) << c.Name;
      EXPECT_EQ(table.Width, c.PictureWidth);
      // The height is 45 whatever the width; the width is 771 unless "tw" gives another.
      EXPECT_EQ(table.Height, 45);
      const QImage image = PngImage(table.Png);
      EXPECT_EQ(image.width(), c.PictureWidth);
      EXPECT_EQ(image.height(), 45);
    } else {
      EXPECT_TRUE(table.IsEmpty()) << c.Name;
    }
  }
}

TEST(PageUtilsTest, CustomBlockMargins) {
  TWorkbook wb;
  TWorksheet& s = *wb.Active();
  // The margin keys are single letters in either case, and a value may be a number or a number in
  // quotes. The block has no "r" or "h", so the right and header margins must keep their defaults.
  s.HeaderFooter.DefaultFooter = R"({"position":"LF","l":0.25,"T":"0.5","b":1,"f":0.1})";
  BuildHeaderFooter(wb);
  EXPECT_DOUBLE_EQ(s.PageSetup.LeftMargin, 0.25);
  EXPECT_DOUBLE_EQ(s.PageSetup.TopMargin, 0.5);
  EXPECT_DOUBLE_EQ(s.PageSetup.BottomMargin, 1);
  EXPECT_DOUBLE_EQ(s.PageSetup.FooterMargin, 0.1);
  EXPECT_DOUBLE_EQ(s.PageSetup.RightMargin, TPageSetup{}.RightMargin);
  EXPECT_DOUBLE_EQ(s.PageSetup.HeaderMargin, TPageSetup{}.HeaderMargin);
}

TEST(PageUtilsTest, TablePicture) {
  // The checks for text below look for drawn pixels, so the report fonts have to be registered
  // first.
  ASSERT_TRUE(RegisterReportFonts().Missing.isEmpty());
  // The frame takes the upper 30 of the 45 rows, and the cells share the width inside its
  // two-pixel border.
  const TPagePicture table = DrawFooterTable({"Zpracoval", "Schválil", "Datum"}, 771, 45, 8);
  const QImage image = PngImage(table.Png);
  ASSERT_EQ(image.size(), QSize(771, 45));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(1, 20), QColor(Qt::black)) << "the frame is two pixels wide";
  EXPECT_EQ(image.pixelColor(2, 20).alpha(), 0);
  EXPECT_EQ(image.pixelColor(770, 20), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(400, 29), QColor(Qt::black)) << "the frame's bottom edge";
  EXPECT_EQ(image.pixelColor(400, 30).alpha(), 0) << "the bottom 15 pixels stay clear";
  // Separators between the three cells of (771 - 4) / 3 = 255 pixels.
  EXPECT_EQ(image.pixelColor(2 + 255, 20), QColor(Qt::black));
  // The separator is two pixels wide as well, at columns 256 and 257; by column 259 the next cell
  // is clear.
  EXPECT_EQ(image.pixelColor(2 + 255 - 1, 20), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(2 + 255 + 2, 20).alpha(), 0);
  // Text inside each cell, 12 pixels in.
  auto inked = [&](int left, int right) {
    // Searches the columns from left up to but not including right, in rows 4 to 27. The frame's
    // edges lie outside these rows and are not taken for text.
    for (int x = left; x < right; ++x)
      for (int y = 4; y < 28; ++y)
        if (image.pixelColor(x, y).alpha() > 0) return true;
    return false;
  };
  // Text starts 12 pixels after the two-pixel frame, at column 14, so the columns before it must
  // be empty.
  EXPECT_FALSE(inked(3, 14));
  EXPECT_TRUE(inked(14, 120));
  // The same inset in the second cell: 2 + 255 + 14 = 271. The third cell starts another 255
  // pixels further on.
  EXPECT_TRUE(inked(2 + 255 + 14, 2 + 255 + 120));
  EXPECT_TRUE(inked(2 + 510 + 14, 2 + 510 + 120));
  EXPECT_TRUE(test::SaveArtefact(image, "page_footer_table"));
}

TEST(PageUtilsTest, FooterPictureGoesToEverySheet) {
  TWorkbook wb;
  // A second sheet is needed to show that the picture is not limited to the active one.
  wb.AddSheet("Two");
  const TPagePicture table = DrawFooterTable({"A"}, 300, 45, 7);
  ApplyFooterImage(wb, table);
  for (int i = 0; i < 2; ++i) {
    const THeaderFooterPicture& p = wb.Sheet(i)->HeaderFooter.Picture(THeaderFooterSection::CenterFooter);
    EXPECT_EQ(p.Data, table.Png);
    EXPECT_EQ(p.FileName, "footerimg");
    EXPECT_EQ(p.Width, 300);
    EXPECT_EQ(p.Height, 45);
  }
}

// A page of a report as a reader sees it: logo, title, footer, table picture.
TEST(PageUtilsTest, ComposedPageLooksRight) {
  // The steps follow the order of a report run: header and footer are written, the tags are
  // replaced, the blocks are applied, and the page is drawn last.
  ASSERT_TRUE(RegisterReportFonts().Missing.isEmpty());
  QTemporaryDir dir;
  QImage logo(400, 120, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it is cleared before anything is drawn; the area outside
  // the rounded corners stays transparent.
  logo.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before the image
    // is saved.
    QPainter p(&logo);
    p.setBrush(QColor(18, 55, 79));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(0, 0, 400, 120, 20, 20);
    p.setPen(Qt::white);
    QFont f(TFontSubstitution::Family("Calibri"));
    f.setPixelSize(60);
    p.setFont(f);
    p.drawText(QRect(0, 0, 400, 120), Qt::AlignCenter, "LOGO");
  }
  ASSERT_TRUE(logo.save(dir.filePath("logo.png")));
  TWorkbook wb;
  TWorksheet& s = *wb.Active();
  for (int r = 1; r <= 30; ++r) s.SetText(r, 1, QStringLiteral("Row %1").arg(r));
  // Column widths are counted in 1/256 of a character, so this is 30 characters.
  s.SetColumnWidth(1, 30 * 256);
  ASSERT_TRUE(SetReportHeader(wb, "Seznam látek", "Provozovna Praha, sklad 2", false, dir.filePath("logo.png")));
  const TPageMargins margins{0.4, 1.2, 0.4, 0.9, 0.2, 0.3};
  SetReportFooter(wb, 1, "Strana", true, false, 0, false, 0, margins, "z",
                  {"Copyright © 2026 Ulvek", "https://www.ulvek.cz/", "15.12.2026"});
  // What the run makes of the tags: the template defines no custom header
  // and a custom footer with one block.
  s.HeaderFooter.DefaultFooter.replace("<#customheader;>", "");
  // This has to come before BuildHeaderFooter, which would drop the tag and with it the place for
  // the block. The block sits in the footer, but its position RH sends the text to the right
  // section of the header.
  s.HeaderFooter.DefaultFooter.replace("<#customfooter;>", R"({"position":"RH","text1":"Interní","fs":9})");
  BuildHeaderFooter(wb);
  const QImage page = RenderPage(wb, TPageScope::ActiveSheet, 0, 1.0);
  ASSERT_FALSE(page.isNull());
  // Saved before the checks on its content, so the picture is there to look at when one of them
  // fails.
  EXPECT_TRUE(test::SaveArtefact(page, "page_header_footer"));
  // The logo's dark blue is in the top-left corner of the page.
  bool logoSeen = false;
  // Looks for one pixel of exactly the logo's fill colour. The plain areas keep that colour when
  // the logo is scaled; blended edges would not match.
  for (int x = 0; x < 300 && !logoSeen; ++x)
    for (int y = 0; y < 120 && !logoSeen; ++y) logoSeen = page.pixelColor(x, y) == QColor(18, 55, 79);
  EXPECT_TRUE(logoSeen);
  EXPECT_FALSE(s.HeaderFooter.DefaultFooter.contains("<#"));
  EXPECT_TRUE(s.HeaderFooter.DefaultHeader.endsWith("&R&9  Interní"));
}

// --- sheet names ---

TEST(PageUtilsTest, ValidSheetNames) {
  TWorkbook wb;
  // The names already in use. "List" and "List 1" are both taken, so the next free name is "List
  // 2"; "LONG" shows that case is ignored when names are compared, while the result keeps the case
  // it was given.
  wb.RenameSheet(0, "List");
  wb.AddSheet("List 1");
  wb.AddSheet("LONG");
  const QString forty = "0123456789012345678901234567890123456789";
  struct TCase {
    QString Name;
    // Without a workbook no name counts as taken, and just the characters, the blanks at the ends
    // and the length are put right.
    const TWorkbook* Workbook;
    QChar Replace;
    // 0 means no number. Any other number is appended after a blank and the name is shortened to
    // make room: " 12" takes three characters, so 28 of the 31 remain.
    int Suffix;
    QString Expected;
  } cases[] = {
      {"Sheet/1?", nullptr, '_', 0, "Sheet_1_"},
      {"a\\b*c[d]e:f", nullptr, '-', 0, "a-b-c-d-e-f"},
      {"List", &wb, '_', 0, "List 2"},
      {"list", &wb, '_', 0, "list 2"},
      {"long", &wb, '_', 0, "long 1"},
      {"Other", &wb, '_', 0, "Other"},
      {forty, nullptr, '_', 12, forty.left(28) + " 12"},
      {forty, nullptr, '_', 3, forty.left(29) + " 3"},
      {forty, nullptr, '_', 100, forty.left(27) + " 100"},
      {forty, nullptr, '_', 0, forty.left(31)},
      {"  padded  ", nullptr, '_', 0, "padded"},
  };
  for (const TCase& c : cases) {
    const QString name = MakeValidSheetName(c.Name, c.Workbook, c.Replace, c.Suffix);
    EXPECT_EQ(name, c.Expected) << c.Name.toStdString();
    EXPECT_LE(name.size(), 31);
  }
  // Looking for a free name must not change which sheet is active.
  wb.ActiveSheet = 2;
  MakeValidSheetName("List", &wb);
  EXPECT_EQ(wb.ActiveSheet, 2);
}

TEST(PageUtilsTest, SafeSheetNames) {
  // The form expected when "/" is replaced by "_": the changed name, a blank and four random
  // characters. With "-" as the replacement no random part is added.
  const QRegularExpression random(QStringLiteral("^a_b [0-9A-Za-z]{4}$"));
  TWorkbook wb;
  wb.AddSheet("Taken");
  wb.ActiveSheet = 0;
  SetSheetNameSafe("a/b", wb, '-');
  EXPECT_EQ(wb.Sheet(0)->Name(), "a-b");
  // The name belongs to the second sheet, so the first gets a number; the last check makes sure
  // the second keeps its own.
  SetSheetNameSafe("Taken", wb, '-');
  EXPECT_EQ(wb.Sheet(0)->Name(), "Taken 1");
  SetSheetNameSafe("a/b", wb, '_');
  EXPECT_TRUE(random.match(wb.Sheet(0)->Name()).hasMatch()) << wb.Sheet(0)->Name().toStdString();
  // An empty name leaves nothing to build on, so the result is the four random characters alone.
  SetSheetNameSafe("", wb, '_');
  EXPECT_EQ(wb.Sheet(0)->Name().size(), 4) << wb.Sheet(0)->Name().toStdString();
  // A name that needs no replacement stays unchanged, even with "_".
  SetSheetNameSafe("Fine name", wb, '_');
  EXPECT_EQ(wb.Sheet(0)->Name(), "Fine name");
  EXPECT_EQ(wb.Sheet(1)->Name(), "Taken");
}

TEST(PageUtilsTest, RandomTextDrawsFromLettersAndDigits) {
  EXPECT_TRUE(RandomText(0).isEmpty());
  const QString text = RandomText(2000);
  EXPECT_EQ(text.size(), 2000);
  EXPECT_TRUE(QRegularExpression("^[0-9A-Za-z]+$").match(text).hasMatch());
  // Two texts of 16 characters from 62 letters and digits practically never agree by chance, so
  // equal ones would mean that each call starts the same sequence again.
  EXPECT_NE(RandomText(16), RandomText(16));
}

// --- columns side by side ---

TEST(PageUtilsTest, CopySheetRowsPutsColumnsSideBySide) {
  TWorkbook source;
  TWorksheet& from = *source.Active();
  // The reference taken above is used after this call, so adding a sheet must not move the
  // existing ones in memory.
  source.AddSheet("Other");
  from.SetText(1, 1, "A1");
  from.SetNumber(2, 2, 22);
  // The third column lies outside the two that are copied; its target, column 5, must stay empty.
  from.SetText(3, 3, "not copied");
  from.SetColumnWidth(1, 3000);
  from.SetColumnWidth(2, 5000);
  from.SetRowHeight(1, 600);
  from.SetRowHeight(2, 200);
  TWorkbook dest;
  dest.AddSheet("Target");
  TWorksheet& to = *dest.Sheet(1);
  to.SetText(1, 4, "kept");
  // An empty source cell clears its target too. The copy covers the whole block and not just the
  // filled cells.
  to.SetText(2, 3, "overwritten by an empty cell");
  to.SetRowHeight(2, 400);
  to.SetRowHeight(5, 700);
  // Two columns go to column 3 and the one after it on sheet 1. The result is 3 + 2 = 5, the next
  // free column, where a further copy could start.
  EXPECT_EQ(CopySheetRows(source, dest, 0, 3, 2, 1), 5);
  EXPECT_EQ(dest.ActiveSheet, 1);
  EXPECT_EQ(to.Value(1, 3).Text, "A1");
  EXPECT_EQ(to.Value(2, 4).Number, 22);
  EXPECT_EQ(to.Value(2, 3).Kind, TCellKind::Empty);
  EXPECT_EQ(to.Value(1, 4).Kind, TCellKind::Empty) << "the source column's empty cell is copied";
  EXPECT_EQ(to.Value(3, 5).Kind, TCellKind::Empty);
  EXPECT_EQ(to.ColumnWidth(3), 3000);
  EXPECT_EQ(to.ColumnWidth(4), 5000);
  EXPECT_EQ(to.RowHeight(1), 600);
  // Row 2 is 200 high in the source and 400 in the target, so the target keeps 400. Side by side,
  // the contents of both must fit.
  EXPECT_EQ(to.RowHeight(2), 400) << "the larger of both heights";
  EXPECT_EQ(to.RowHeight(5), 700) << "rows below the source keep theirs";
}

// --- bytes ---

TEST(PageUtilsTest, BytesOfFilesResourcesAndPictures) {
  QTemporaryDir dir;
  const QString jpeg = WritePicture(dir, "p.jpg", 30, 20, "JPEG");
  // The file is a JPEG, but its bytes are handed on as PNG, as PngSize confirms below.
  const TPagePicture png = LoadPngFile(jpeg);
  EXPECT_EQ(png.Width, 30);
  EXPECT_EQ(png.Height, 20);
  int w = 0, h = 0;
  EXPECT_TRUE(PngSize(png.Png, w, h));
  EXPECT_TRUE(LoadPngFile(dir.filePath("none.png")).IsEmpty());
  EXPECT_EQ(FileToBytes(jpeg).size(), QFile(jpeg).size());
  // An empty path and a folder both give empty bytes instead of an error.
  EXPECT_TRUE(FileToBytes({}).isEmpty());
  EXPECT_TRUE(FileToBytes(dir.path()).isEmpty());
  EXPECT_TRUE(ResourceToBytes("NO_SUCH_RESOURCE").isEmpty());
  // A name that leads out of the resource folder yields nothing, just like an unknown one.
  EXPECT_TRUE(ResourceToBytes("../html/msgtable.html").isEmpty());
  EXPECT_TRUE(ResourceToBytes({}).isEmpty());
  EXPECT_TRUE(StreamToBytes(QImage()).isEmpty());
  // The pixels of this image were never set, so just the size is compared after the way through
  // PNG; the unequal sides would reveal a swap of width and height.
  EXPECT_EQ(QImage::fromData(StreamToBytes(QImage(7, 5, QImage::Format_RGB32)), "PNG").size(), QSize(7, 5));
}

}  // namespace
}  // namespace ulvek
