// The conventions templates add to the template language: the config
// keywords, the "Translate" sheet, "#image" cells and the record table.

#include <gtest/gtest.h>

#include "reports/render/Paginator.h"
#include "reports/template/TemplateError.h"
#include "tests/engine/EngineTestSupport.h"

namespace ulvek::test {
namespace {

// --- config keywords ---

struct TKeywordCase {
  // Becomes part of the test's name, so it must be unique within its suite and hold only letters,
  // digits and underscores.
  const char* Name;
  int Row;
  const char* Text;
  // Whether the keyword takes effect: the logo path is cleared in one suite, FitHeight becomes 0
  // in the other.
  bool Applies;
};

// The parameter interface is mixed in because EngineFixture is already a test class; TestWithParam
// would bring in a second test base.
class DisableLogoTest : public EngineFixture, public ::testing::WithParamInterface<TKeywordCase> {};

TEST_P(DisableLogoTest, TheKeywordInColumnMRemovesTheLogo) {
  const TKeywordCase c = GetParam();
  auto wb = ValueTemplate();
  TWorksheet* config = wb->AddSheet(QStringLiteral("<#Config>"));
  // Column 13 is column M.
  config->SetText(c.Row, 13, QString::fromUtf8(c.Text));
  auto p = NewPreview();
  // Must be filled before the template is opened, since the check is whether opening clears it. No
  // such file is needed.
  p->LogoFile = QStringLiteral("/logos/1_logo.png");
  p->LoadTemplate(WriteTemplate(*wb, QStringLiteral("t.xlsx")));
  ASSERT_FALSE(p->TemplateName.isEmpty());
  p->OpenTemplate();
  EXPECT_EQ(p->LogoFile.isEmpty(), c.Applies);
  ASSERT_TRUE(p->TemplateWorkbook);
  // Looking through the config sheet must not leave it as the active one.
  EXPECT_EQ(p->TemplateWorkbook->ActiveSheet, 0);
}

// The cases mark the limits of the search: row 500 is still read and row 501 is not. The cell must
// hold exactly the lower-case word, so a capital letter or an added "s" is enough to miss.
INSTANTIATE_TEST_SUITE_P(Rows, DisableLogoTest,
                         ::testing::Values(TKeywordCase{"Row1", 1, "disablelogo", true},
                                           TKeywordCase{"Row500", 500, "disablelogo", true},
                                           TKeywordCase{"Row501", 501, "disablelogo", false},
                                           TKeywordCase{"UpperCase", 5, "DisableLogo", false},
                                           TKeywordCase{"OtherWord", 5, "disablelogos", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Needs no engine fixture: the function under test is static and works on a workbook in memory.
class AutoPageBreakTest : public ::testing::TestWithParam<TKeywordCase> {};

TEST_P(AutoPageBreakTest, TheKeywordFromRow10FitsTheReportSheetToItsWidth) {
  const TKeywordCase c = GetParam();
  auto wb = ValueTemplate();
  wb->Sheet(0)->PageSetup.FitToPage = true;
  // One page high to begin with, so a keyword that is not found leaves 1. A height of 0 means as
  // many pages as needed, with only the width fitted.
  wb->Sheet(0)->PageSetup.FitHeight = 1;
  TWorksheet* config = wb->AddSheet(QStringLiteral("<#Config>"));
  config->SetText(12, 1, QStringLiteral("something"));  // the config sheet's last row is 12
  // In the FarBelow case this write itself extends the sheet to row 400, and the keyword is still
  // found there.
  config->SetText(c.Row, 13, QString::fromUtf8(c.Text));
  TReportPreview::ApplyAutoPageBreak(*wb);
  EXPECT_EQ(wb->Sheet(0)->PageSetup.FitHeight == 0, c.Applies);
  EXPECT_EQ(wb->ActiveSheet, 0);
}

// Here the search starts at row 10, so row 9 is just too early, and unlike "disablelogo" the word
// counts in any mix of capitals.
INSTANTIATE_TEST_SUITE_P(Rows, AutoPageBreakTest,
                         ::testing::Values(TKeywordCase{"Row10", 10, "autopagebreak", true},
                                           TKeywordCase{"Row9", 9, "autopagebreak", false},
                                           TKeywordCase{"AnyCase", 11, "AutoPageBREAK", true},
                                           TKeywordCase{"FarBelow", 400, "autopagebreak", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ConfigFilters, PairsAreReadFromAThenC) {
  auto wb = ValueTemplate();
  TWorksheet* config = wb->AddSheet(QStringLiteral("<#Config>"));
  config->SetText(2, 1, QStringLiteral("Flammable"));
  // Values are rounded to the nearest whole number: 2.6 gives 3, where cutting off would give 2,
  // and -1.4 further down gives -1.
  config->SetNumber(2, 2, 2.6);
  config->SetText(4, 1, QStringLiteral("Toxic"));
  config->SetNumber(4, 2, 7);
  config->SetText(8, 1, QStringLiteral("row 8 is not read"));
  // Row 3 lies between the two filled rows of column A, yet this pair comes last in the result:
  // the pairs of A and B are read to the end before those of C and D.
  config->SetText(3, 3, QStringLiteral("Žíravé"));
  config->SetNumber(3, 4, -1.4);
  const auto pairs = TReportPreview::ReadConfigFilters(*wb);
  const std::vector<std::pair<QString, int>> expected = {
      {QStringLiteral("Flammable"), 3}, {QStringLiteral("Toxic"), 7}, {QStringLiteral("Žíravé"), -1}};
  EXPECT_EQ(pairs, expected);
  // Unlike the keyword searches above, reading the filters leaves the config sheet active, so a
  // caller cannot count on the sheet that was active before.
  EXPECT_EQ(wb->Active()->Name(), QStringLiteral("<#Config>"));
}

TEST(ConfigFilters, AWorkbookWithoutConfigSheetFails) {
  auto wb = ValueTemplate();
  // A missing config sheet is an error, not an empty list of pairs.
  EXPECT_THROW(TReportPreview::ReadConfigFilters(*wb), ETemplateError);
}

// --- the "Translate" sheet ---

std::unique_ptr<TWorkbook> TranslatedTemplate(const QStringList& languages) {
  auto wb = ValueTemplate(QStringLiteral("Počet"));
  // "&C" is the spreadsheet code that starts the centre section of a header.
  wb->Sheet(0)->HeaderFooter.DefaultHeader = QStringLiteral("&CHlavička");
  TWorksheet* tr = wb->AddSheet(QStringLiteral("Translate"));
  tr->SetText(1, 1, QStringLiteral("Sheet"));
  tr->SetText(1, 2, QStringLiteral("Cell"));
  // Language columns start at column 3, behind the sheet and cell columns.
  for (int i = 0; i < languages.size(); ++i) tr->SetText(1, 3 + i, languages[i]);
  // Writes the texts in the order of the language columns, so with DE and EN the first text is
  // German and the second English.
  auto row = [&](int r, const QString& sheet, const QString& cell, const QStringList& texts) {
    tr->SetText(r, 1, sheet);
    tr->SetText(r, 2, cell);
    for (int i = 0; i < texts.size(); ++i) tr->SetText(r, 3 + i, texts[i]);
  };
  row(2, QStringLiteral("List"), QStringLiteral("A1"), {QStringLiteral("Anzahl"), QStringLiteral("Count")});
  // "sheet" in the cell column is no address but stands for the sheet's name, just as "header"
  // below stands for its page header.
  row(3, QStringLiteral("List"), QStringLiteral("sheet"), {QStringLiteral("Liste"), QStringLiteral("Items")});
  // after the rename, the group still addresses the sheet
  row(4, QStringLiteral("List"), QStringLiteral("B2"), {QStringLiteral("zwei"), QStringLiteral("two")});
  // The doubled backslash puts a backslash and an "n" into the cell, as someone typing in a table
  // would. The expected headers hold a real line break in their place.
  row(5, QStringLiteral("List"), QStringLiteral("header"),
      {QStringLiteral("&CKopf\\nZeile"), QStringLiteral("&CHead\\nLine")});
  // malformed rows: a number as cell, a number as language text, a sheet that is not there
  tr->SetText(6, 1, QStringLiteral("List"));
  tr->SetNumber(6, 2, 7);
  tr->SetText(6, 3, QStringLiteral("lost"));
  tr->SetText(7, 1, QStringLiteral("List"));
  tr->SetText(7, 2, QStringLiteral("C3"));
  // The number stands in the first language column for cell C3, which the test expects to remain
  // empty.
  tr->SetNumber(7, 3, 12);
  row(8, QStringLiteral("Missing"), QStringLiteral("A1"), {QStringLiteral("x"), QStringLiteral("y")});
  return wb;
}

struct TTranslateCase {
  const char* Name;
  const char* Language;
  // The language to use when the wanted one has no column; an empty text means there is none.
  const char* Fallback;
  const char* A1;  // expected; the sheet's name and header follow the same column
  const char* SheetName;
  const char* Header;
};

class TranslateSheetTest : public ::testing::TestWithParam<TTranslateCase> {};

TEST_P(TranslateSheetTest, TheLanguageColumnIsChosenAndTheSheetRemoved) {
  const TTranslateCase c = GetParam();
  auto wb = TranslatedTemplate({QStringLiteral("DE"), QStringLiteral("EN")});
  TReportPreview::ApplyTranslateSheet(*wb, c.Language, c.Fallback);
  EXPECT_EQ(wb->SheetIndex(QStringLiteral("Translate")), -1);
  ASSERT_EQ(wb->SheetCount(), 1);
  EXPECT_EQ(OutText(*wb, 0, 1, 1), QString::fromUtf8(c.A1));
  EXPECT_EQ(wb->Sheet(0)->Name(), QString::fromUtf8(c.SheetName));
  // In the table the header's row comes after the one renaming the sheet, so a lookup by current
  // name only would leave the Czech header here.
  EXPECT_EQ(wb->Sheet(0)->HeaderFooter.DefaultHeader, QString::fromUtf8(c.Header));
  EXPECT_EQ(OutText(*wb, 0, 3, 3), QString());  // malformed rows change nothing
}

// AT is served by the DE column without a fallback. PL has no column and takes EN when that is the
// fallback. CZ has none either but keeps the template's own texts, even with EN offered as
// fallback.
INSTANTIATE_TEST_SUITE_P(
    Languages, TranslateSheetTest,
    ::testing::Values(TTranslateCase{"German", "DE", "", "Anzahl", "Liste", "&CKopf\nZeile"},
                      TTranslateCase{"AustrianTakesGerman", "AT", "", "Anzahl", "Liste", "&CKopf\nZeile"},
                      TTranslateCase{"CzechWithoutColumnStays", "CZ", "EN", "Počet", "List", "&CHlavička"},
                      TTranslateCase{"FallbackLanguage", "PL", "EN", "Count", "Items", "&CHead\nLine"},
                      TTranslateCase{"NoColumnNoFallback", "PL", "", "Počet", "List", "&CHlavička"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TranslateSheet, ATableWithoutCellColumnTranslatesNothingButGoes) {
  auto wb = ValueTemplate(QStringLiteral("Počet"));
  TWorksheet* tr = wb->AddSheet(QStringLiteral("Translate"));
  tr->SetText(1, 1, QStringLiteral("Sheet"));
  // The language stands where the "Cell" heading belongs. Without that column no text has a
  // target, but the sheet is still removed so that it does not appear in the report.
  tr->SetText(1, 2, QStringLiteral("EN"));
  tr->SetText(2, 1, QStringLiteral("List"));
  tr->SetText(2, 2, QStringLiteral("Count"));
  TReportPreview::ApplyTranslateSheet(*wb, "EN", "");
  EXPECT_EQ(wb->SheetCount(), 1);
  EXPECT_EQ(OutText(*wb, 0, 1, 1), QStringLiteral("Počet"));
}

// --- pictures in cells ---

TEST(ImagesPerRow, FullPicturesPlusOneForALargeRest) {
  // The expected counts follow steps of 45 pixels, with one more picture when over 30 pixels
  // remain, and at least one in total. Width 75 is 45 + 30 and gives 1; 76 leaves 31 and gives 2;
  // 121 is 2 * 45 + 31 and gives 3.
  const std::pair<int, int> cases[] = {{0, 1},  {30, 1},  {44, 1},  {45, 1},  {75, 1}, {76, 2},
                                       {90, 2}, {100, 2}, {120, 2}, {121, 3}, {135, 3}};
  for (const auto& [width, perRow] : cases) EXPECT_EQ(TReportPreview::ImagesPerRow(width), perRow) << width;
}

// A column width (1/256 character) that is that many pixels wide.
int WidthOfPixels(int pixels) {
  // Tries the widths in rising order, up to 100 characters, and returns the smallest that fits.
  // This avoids having to invert the rounding in the conversion.
  for (int w = 0; w < 256 * 100; ++w)
    if (ColumnWidthToPixels(w, 7) == pixels) return w;
  return -1;
}

class ImageCellsTest : public EngineFixture {};

TEST_F(ImageCellsTest, ThreePictogramsInA100PixelColumnMakeTwoRowsOfTwo) {
  auto wb = ValueTemplate(QStringLiteral("Pictograms"));
  TWorksheet& s = *wb->Sheet(0);
  const int width = WidthOfPixels(100);
  // Stops the test if no width matched, as the search then returns -1.
  ASSERT_GT(width, 0);
  s.SetColumnWidth(2, width);
  s.SetText(2, 2, QStringLiteral("#imageGHS02;GHS07;GHS09"));
  s.SetText(3, 2, QStringLiteral("GHS05 without the tag"));
  s.SetText(1, 2, QStringLiteral("#imageGHS01"));  // row 1 is the caption row, never replaced
  auto p = NewPreview();
  p->ReplaceImageCells(*wb);
  // The three pictograms are drawn into one picture for the cell.
  ASSERT_EQ(s.Pictures.size(), 1u);
  // 100 pixels hold two pictures per row, so each is 100 / 2 = 50 pixels. Three of them need two
  // rows, which makes the whole picture 100 by 100.
  EXPECT_EQ(p->ImageList.Size(), 50);
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(s.Pictures[0].Data, w, h));
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(s.Pictures[0].From.Row, 2);
  EXPECT_EQ(s.Pictures[0].From.Col, 2);
  // A pixel is 15 twips, so two rows of 50 pixels take 1500, and with the 30 added the height is
  // 1530.
  EXPECT_EQ(s.RowHeight(2), 2 * 50 * 15 + 30);  // the row grows to the pictures
  EXPECT_EQ(OutText(*wb, 0, 2, 2), QString());
  EXPECT_EQ(OutText(*wb, 0, 1, 2), QStringLiteral("#imageGHS01"));
  EXPECT_EQ(OutText(*wb, 0, 3, 2), QStringLiteral("GHS05 without the tag"));
}

TEST_F(ImageCellsTest, AHighRowCentresThePicturesAndTheSizeStaysForLaterCells) {
  auto wb = ValueTemplate(QStringLiteral("Pictograms"));
  TWorksheet& s = *wb->Sheet(0);
  s.SetColumnWidth(2, WidthOfPixels(100));
  s.SetColumnWidth(3, WidthOfPixels(200));
  // More than the pictures need, so the height has to stay as it is and the spare room is shared
  // out above and below.
  s.SetRowHeight(2, 3000);
  s.SetText(2, 2, QStringLiteral("#imageGHS02"));
  s.SetText(2, 3, QStringLiteral("#imageGHS02;NOSUCHPICTURE;GHS06"));
  auto p = NewPreview();
  p->ReplaceImageCells(*wb);
  ASSERT_EQ(s.Pictures.size(), 2u);
  EXPECT_EQ(s.RowHeight(2), 3000);
  // needed: 1 row of 50 px = 780 twips; offset (3000 - 780 + 30) / 2 / 15 = 75, plus one pixel
  EXPECT_EQ(s.Pictures[0].From.RowOffset, 76 * EmuPerPixel);
  // the unknown name is left out; the size of the first cell (50) stays
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(s.Pictures[1].Data, w, h));
  EXPECT_EQ(p->ImageList.Size(), 50);
  EXPECT_EQ(h, 50);
  // Two known pictures of 50 pixels side by side; the picture is not stretched to the 200 pixels
  // of its column.
  EXPECT_EQ(w, 100);
}

TEST_F(ImageCellsTest, AColumnOfWidthZeroGetsNoPictureButLosesTheTag) {
  auto wb = ValueTemplate(QStringLiteral("Pictograms"));
  TWorksheet& s = *wb->Sheet(0);
  s.SetColumnWidth(2, 0);
  s.SetText(2, 2, QStringLiteral("#imageGHS02;GHS07"));
  auto p = NewPreview();
  // ImagesPerRow gives 1 even for width 0, but there are no pixels to draw on. The cell is emptied
  // all the same, or the tag would be printed as text.
  p->ReplaceImageCells(*wb);
  EXPECT_TRUE(s.Pictures.empty());
  EXPECT_EQ(OutText(*wb, 0, 2, 2), QString());
}

// --- the record table ---

TEST_F(EngineFixture, AddRecordKeepsTwentyValues) {
  auto p = NewPreview();
  QStringList values;
  // A record has the slots c[0] to c[19], so the values 20 to 24 are dropped without an error.
  for (int i = 0; i < 25; ++i) values << QString::number(i);
  p->AddRecord(3, values, 2);
  // Only one value is given: the other slots stay empty and Valid takes its default of 1.
  p->AddRecord(0, {QStringLiteral("one")});
  ASSERT_EQ(p->Records.size(), 2u);
  EXPECT_EQ(p->Records[0].c[19], QStringLiteral("19"));
  EXPECT_EQ(p->Records[0].Filter, 3);
  EXPECT_EQ(p->Records[0].Valid, 2);
  EXPECT_EQ(p->Records[1].c[1], QString());
  EXPECT_EQ(p->Records[1].Valid, 1);
  const nlohmann::json json = nlohmann::json::parse(p->RecordsToJSON());
  ASSERT_EQ(json.size(), 2u);
  // Twenty values plus Filter and Valid; empty slots are written as well.
  EXPECT_EQ(json[0].size(), 22u);
  EXPECT_EQ(json[0]["c19"], "19");
  EXPECT_EQ(json[1]["c0"], "one");
  EXPECT_EQ(json[1]["Filter"], 0);
}

TEST_F(EngineFixture, ArraysGiveOneRowPerElementOfTheFirst) {
  auto p = NewPreview();
  // The first array alone sets the number of rows. It has three elements, so the "w" of the longer
  // third array is lost.
  p->AddRecordsFromArrays(4, {R"(["a","b","c"])", R"([1,2])", R"(["x","y","z","w"])"});
  ASSERT_EQ(p->Records.size(), 3u);
  EXPECT_EQ(p->Records[1].c[0], QStringLiteral("b"));
  // Numbers in the arrays are stored as text.
  EXPECT_EQ(p->Records[1].c[1], QStringLiteral("2"));
  EXPECT_EQ(p->Records[2].c[1], QString());  // the shorter array gives an empty column
  EXPECT_EQ(p->Records[2].c[2], QStringLiteral("z"));
  EXPECT_EQ(p->Records[2].Filter, 4);
}

TEST_F(EngineFixture, VariantRowsAreRichTextInOrderOrReversed) {
  auto p = NewPreview();
  const nlohmann::json rows = nlohmann::json::parse(R"([["<b>H225</b>", "a < b"], ["H301", "it's"]])");
  p->AddRecordsFromVariant(rows, 1, true, true);
  ASSERT_EQ(p->Records.size(), 2u);
  EXPECT_EQ(p->Records[0].c[0], QStringLiteral("H301"));
  EXPECT_EQ(p->Records[0].c[1], QStringLiteral("it&#39;s"));
  // Markup such as <b> is kept, while loose special characters are escaped so that they cannot be
  // taken for markup.
  EXPECT_EQ(p->Records[1].c[0], QStringLiteral("<b>H225</b>"));
  EXPECT_EQ(p->Records[1].c[1], QStringLiteral("a &lt; b"));
  // Adding always appends, so the records of the first call have to be cleared before the sizes
  // and positions below can hold.
  p->Records.clear();
  // In a flat array each element becomes a record of its own, with its text in c[0].
  p->AddRecordsFromVariant(nlohmann::json::parse(R"(["one", "two & three"])"), 2, true, false);
  ASSERT_EQ(p->Records.size(), 2u);
  EXPECT_EQ(p->Records[0].c[0], QStringLiteral("one"));  // reversing is for arrays of arrays only
  EXPECT_EQ(p->Records[1].c[0], QStringLiteral("two &amp; three"));
}

// --- finding templates ---

TEST_F(EngineFixture, AMissingFileLeavesNoTemplateName) {
  auto p = NewPreview();
  p->LoadTemplate(dir.path() + "/nothing.xlsx");
  // A missing file raises no exception; the empty name is how the caller can tell.
  EXPECT_TRUE(p->TemplateName.isEmpty());
  EXPECT_FALSE(p->TemplateStream);
}

TEST_F(EngineFixture, TheProgramsReportResourcesAreFoundWithoutRegardToCase) {
  InitReportResources();
  const QByteArray exact = ResourceToBytes(QStringLiteral("FILE_REPORTERROR"));
  ASSERT_FALSE(exact.isEmpty()) << "the error template is not among the resources";
  EXPECT_EQ(ResourceToBytes(QStringLiteral("file_reporterror")), exact);
  // An unknown name gives empty bytes, which is why the first lookup above is checked for content
  // before it serves as reference.
  EXPECT_TRUE(ResourceToBytes(QStringLiteral("FILE_NOSUCH")).isEmpty());
}

TEST_F(EngineFixture, TheErrorTemplateComesFromTheResourcesAndReplacesTheOutput) {
  auto p = NewPreview();
  // A second sheet next to the placeholder, to show that the whole output is replaced and not just
  // the placeholder.
  p->Workbook->AddSheet(QStringLiteral("Report"));
  p->LoadTemplate(QStringLiteral("ReportError.xlsx"));
  EXPECT_EQ(p->TemplateName, QStringLiteral("ReportError.xlsx"));
  // The error workbook has gone straight into the output, so no stream is kept for OpenTemplate to
  // read.
  EXPECT_FALSE(p->TemplateStream);
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("Error"));
  // opening after a resource template does nothing
  p->OpenTemplate();
  EXPECT_FALSE(p->TemplateWorkbook);
}

}  // namespace
}  // namespace ulvek::test
