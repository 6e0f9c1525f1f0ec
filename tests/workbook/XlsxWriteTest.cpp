// What we write, read back by us and by python3-openpyxl; the order of the
// sheet part's elements; the header-picture parts against golden files; an
// amounts workbook edited by openpyxl.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <pugixml.hpp>

#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek {
namespace {

using nlohmann::json;
using test::LoadWorkbookFixture;
using test::OpenpyxlDump;
using test::ReadWorkbookFixture;
using test::WriteTemp;

// Takes one entry out of a finished workbook held in memory. The checks are EXPECT because gtest's
// ASSERT macros return without a value and do not compile in a function that returns one; after a
// failure the test goes on with whatever was read.
QByteArray Part(const QByteArray& xlsx, const std::string& name) {
  TZipReader zip;
  QString error;
  EXPECT_TRUE(zip.Open(xlsx, {}, &error)) << error.toStdString();
  QByteArray out;
  EXPECT_TRUE(zip.Read(name, out, &error)) << error.toStdString();
  return out;
}

// Fixture and copy go through the same openpyxl dump, so the measure is what another program sees
// of both files, not what our own reader makes of them.
TEST(WriteXlsx, OpenpyxlReadsWhatWeWriteOfAReadWorkbook) {
  auto wb = LoadWorkbookFixture("features.xlsx");
  ASSERT_TRUE(wb);
  QTemporaryDir dir;
  const QString ours = WriteTemp(dir, *wb, "ours.xlsx");
  const json theirs = OpenpyxlDump(test::WorkbookFixture("features.xlsx"));
  const json back = OpenpyxlDump(ours);
  // Must stay ahead of the lookups below: indexing a const null json by key throws, which would
  // hide that the dump itself gave nothing.
  ASSERT_FALSE(theirs.is_null());
  ASSERT_FALSE(back.is_null());
  // Everything openpyxl sees of the original it sees of our copy; the one
  // exception is the creation time, which the copy does not keep.
  EXPECT_EQ(back["names"], theirs["names"]);
  EXPECT_EQ(back["active"], theirs["active"]);
  EXPECT_EQ(back["creator"], theirs["creator"]);
  // An ASSERT, since the loop counts by the original's sheets and would index past the end of a
  // shorter copy.
  ASSERT_EQ(back["sheets"].size(), theirs["sheets"].size());
  for (size_t i = 0; i < theirs["sheets"].size(); ++i) {
    const json& a = theirs["sheets"][i];
    const json& b = back["sheets"][i];
    // The walk is over the keys of the original's dump, so a field added to the dump is compared
    // without a change here.
    for (const auto& [key, value] : a.items()) EXPECT_EQ(b[key], value) << "sheet " << i << ", " << key;
  }
}

// One workbook is filled through the model and judged twice: by openpyxl's dump, against literal
// values, and by our own reader, against the objects still in memory. The model must therefore not
// change after it is written.
TEST(WriteXlsx, ANewWorkbookWithEveryFeatureReadsBackInOpenpyxlAndInUs) {
  TWorkbook wb;
  wb.Author = "Publisher";
  wb.LastSavedBy = "Publisher";
  ASSERT_TRUE(wb.RenameSheet(0, "Main"));
  // This reference is used again after AddSheet below, so the workbook must not move its existing
  // sheets when one is added.
  TWorksheet& s = *wb.Sheet(0);
  s.SetText(1, 1, "text & <markup> \"quoted\"");
  // In doubles the sum is 0.30000000000000004, not 0.3. It needs 17 significant digits to survive
  // as text, so a writer that rounds to 15 fails the check of B1.
  s.SetNumber(1, 2, 0.1 + 0.2);
  s.SetValue(1, 3, TCellValue::FromBoolean(false));
  s.SetFormula(2, 1, "SUM(B1:B1)", TCellValue::FromNumber(0.30000000000000004));
  // The literal is split because a hex escape takes every hex digit after it: joined, \x01 and the
  // c of "char" would become the one character 0x1C. The text _x0041_ is itself spelled like the
  // format's escape for "A", so the writer has to escape it or it would come back as "A".
  s.SetText(2, 2,
            "control\x01"
            "char and _x0041_ literal");
  TCellFormat date;
  date.NumberFormat = NumberFormatFromCode("dd.mm.yyyy");
  // 45351 is a day count in the 1900 date system: 45292 is 1 January 2024, and 59 days on is 29
  // February, the date expected in A3.
  s.SetValue(3, 1, TCellValue::FromNumber(45351), wb.AddFormat(date));
  TCellFormat pct;
  pct.NumberFormat = {10, "0.00%"};
  s.SetValue(3, 2, TCellValue::FromNumber(0.5), wb.AddFormat(pct));
  TFont boldFont;
  boldFont.Bold = true;
  // The second run has no font of its own. openpyxl gives the runs joined, hence "bold normal"
  // below; the fonts are compared only after our own read.
  s.SetValue(4, 1, TCellValue::FromRichText({{"bold", boldFont}, {" normal", std::nullopt}}));
  // Widths are in 1/256 of a character: 26624 / 256 = 104.0, as the dump shows for column A. A
  // width of 0 hides the column, which the dump reports as a flag for C.
  s.SetColumnWidth(1, 26624);
  s.SetColumnWidth(3, 0);
  // Heights are in twentieths of a point: 600 / 20 = 30.0. As with columns, 0 hides the row.
  s.SetRowHeight(2, 600);
  s.SetRowHeight(5, 0);
  // The order is top, left, bottom, right, counted from 1, which gives A6:C7. The print area below
  // follows the same order: {1, 1, 20, 5} is $A$1:$E$20.
  s.MergeCells({6, 1, 7, 3});
  TWorksheet& hidden = *wb.AddSheet("Hidden");
  hidden.State = TSheetState::Hidden;
  hidden.SetText(1, 1, "h");
  wb.SetPrintArea(0, {1, 1, 20, 5});
  wb.SetPrintTitles(0, 1, 2);
  wb.SetName({"Amount", -1, "Main!$B$1", false, {}});
  TPageSetup& p = s.PageSetup;
  p.PaperSize = 9;
  p.Orientation = TOrientation::Landscape;
  p.FitToPage = true;
  p.FitWidth = 1;
  // Zero sets no limit on the height: the sheet is fitted to one page across and as many down as
  // it needs. It has to be written out, because a missing fitToHeight counts as 1.
  p.FitHeight = 0;
  p.HorizontalDpi = p.VerticalDpi = 600;
  p.CenterHorizontally = true;
  p.LeftMargin = 0.4;
  p.FooterMargin = 0.2;
  p.RowBreaks = {10};
  p.FirstPageNumber = 2;
  p.UseFirstPageNumber = true;
  THeaderFooter& hf = s.HeaderFooter;
  // &L and &C open the left and centre sections, and &G marks where a section's picture goes. Each
  // &G here is matched by a picture set for the same section below; the dump splits the string
  // into left, centre and right, with null for an empty one.
  hf.DefaultHeader = "&L&G&CReport";
  hf.DefaultFooter = "&C&G";
  hf.FirstHeader = "&CFirst";
  hf.DiffFirstPage = true;
  hf.AlignWithMargins = false;
  const QByteArray logo = ReadWorkbookFixture("logo.png");
  hf.Picture(THeaderFooterSection::LeftHeader) = {logo, "logo.png", 40, 20};
  hf.Picture(THeaderFooterSection::CenterFooter) = {ReadWorkbookFixture("table.png"), "footerimg", 771, 45};
  ASSERT_TRUE(s.AddPicture(ReadWorkbookFixture("photo.png"), 8, 2, 3, 1, "pictograms"));
  s.Hyperlinks.push_back({{9, 1, 9, 1}, "https://example.org/", {}, "site", {}});
  s.Comments.push_back({9, 2, "Ulvek", "note"});

  QTemporaryDir dir;
  const QString path = WriteTemp(dir, wb, "new.xlsx");
  const json d = OpenpyxlDump(path);
  ASSERT_FALSE(d.is_null());
  EXPECT_EQ(d["creator"], "Publisher");
  EXPECT_EQ(d["lastModifiedBy"], "Publisher");
  // Print area and print titles are stored as defined names too, but the dump lists them with
  // their sheet, so Amount stands alone here.
  EXPECT_EQ(d["names"], json::parse(R"([["Amount","Main!$B$1"]])"));
  const json& m = d["sheets"][0];
  EXPECT_EQ(m["name"], "Main");
  EXPECT_EQ(d["sheets"][1]["state"], "hidden");
  // A dumped cell is its type, its value and its number format, in that order.
  EXPECT_EQ(m["cells"]["A1"], json::parse(R"(["s","text & <markup> \"quoted\"","General"])"));
  EXPECT_EQ(m["cells"]["B1"][1], 0.30000000000000004);
  EXPECT_EQ(m["cells"]["C1"], json::parse(R"(["b",false,"General"])"));
  EXPECT_EQ(m["cells"]["A2"][1], "=SUM(B1:B1)");
  // openpyxl leaves the escape of a control character as it is; the
  // literal text that looks like an escape reads back unchanged.
  EXPECT_TRUE(m["cells"]["B2"][1].get<std::string>().ends_with("char and _x0041_ literal")) << m["cells"]["B2"];
  EXPECT_EQ(m["cells"]["A3"], json::parse(R"(["d","2024-02-29T00:00:00","dd.mm.yyyy"])"));
  EXPECT_EQ(m["cells"]["B3"], json::parse(R"(["n",0.5,"0.00%"])"));
  EXPECT_EQ(m["cells"]["A4"][1], "bold normal");
  EXPECT_EQ(m["widths"]["A"], json::parse("[104.0,false]"));
  EXPECT_EQ(m["widths"]["C"][1], true);
  EXPECT_EQ(m["heights"]["2"], json::parse("[30.0,false]"));
  EXPECT_EQ(m["heights"]["5"][1], true);
  EXPECT_EQ(m["merged"], json::parse(R"(["A6:C7"])"));
  EXPECT_EQ(m["printArea"], json::parse(R"(["$A$1:$E$20"])"));
  EXPECT_EQ(m["printTitleRows"], "$1:$2");
  const json& pg = m["page"];
  EXPECT_EQ(pg["paperSize"], 9);
  EXPECT_EQ(pg["orientation"], "landscape");
  EXPECT_EQ(pg["fitToPage"], true);
  EXPECT_EQ(pg["fitToHeight"], 0);
  EXPECT_EQ(pg["horizontalDpi"], 600);
  EXPECT_EQ(pg["verticalDpi"], 600);
  EXPECT_EQ(pg["hCentered"], true);
  EXPECT_EQ(pg["firstPageNumber"], 2);
  // The dump gives margins by position: the first is the left one, the last the footer's.
  EXPECT_EQ(pg["margins"][0], 0.4);
  EXPECT_EQ(pg["margins"][5], 0.2);
  EXPECT_EQ(pg["rowBreaks"], json::parse("[10]"));
  EXPECT_EQ(m["header"], json::parse(R"(["&G","Report",null])"));
  EXPECT_EQ(m["footer"], json::parse(R"([null,"&G",null])"));
  EXPECT_EQ(m["firstHeader"], "First");
  EXPECT_EQ(m["hfFlags"][0], true);
  EXPECT_EQ(m["hfFlags"][3], false);
  ASSERT_EQ(m["images"].size(), 1u);
  EXPECT_EQ(m["images"][0]["kind"], "OneCellAnchor");
  // Anchor cells count from 0, so 8 and 2 become 7 and 1. Offsets are in EMU, 9525 to a pixel at
  // 96 dpi: 1 pixel is 9525 and 3 pixels are 28575.
  EXPECT_EQ(m["images"][0]["from"], json::parse("[7,1,9525,28575]"));
  EXPECT_EQ(m["hyperlinks"]["A9"][0], "https://example.org/");
  EXPECT_EQ(m["comments"]["B9"], json::parse(R"(["note","Ulvek"])"));

  // And we read it back the same, header pictures included.
  auto back = ReadXlsxFile(path);
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  const TWorksheet& b = *back.Workbook->Sheet(0);
  EXPECT_EQ(b.Value(1, 1), s.Value(1, 1));
  // Here the control character counts as well: our reader has to undo the escape that openpyxl
  // leaves in place.
  EXPECT_EQ(b.Value(2, 2), s.Value(2, 2));
  EXPECT_EQ(b.Value(4, 1), s.Value(4, 1));
  EXPECT_EQ(b.ColumnWidth(1), 26624);
  EXPECT_EQ(b.RowHeight(2), 600);
  EXPECT_EQ(b.PageSetup, s.PageSetup);
  EXPECT_EQ(b.HeaderFooter, s.HeaderFooter);
  EXPECT_EQ(b.Pictures, s.Pictures);
  EXPECT_EQ(b.Comments, s.Comments);
  EXPECT_EQ(back.Workbook->DefinedNames, wb.DefinedNames);
}

// The schema defines the sheet's children as a sequence, and a strict reader may refuse a file
// that breaks it. Each child is looked up in WorksheetElementOrder, and its position must not fall
// below that of the child before it.
TEST(WriteXlsx, TheSheetPartsElementsComeInTheOrderTheFormatPrescribes) {
  auto wb = LoadWorkbookFixture("features.xlsx");
  ASSERT_TRUE(wb);
  TWorksheet& s = *wb->Sheet(0);
  // Comments are drawn through a VML part, so this one gives the sheet the legacyDrawing element
  // required below.
  s.Comments.push_back({20, 1, "a", "b"});
  const QByteArray xlsx = WriteXlsx(*wb);
  pugi::xml_document doc;
  const QByteArray sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
  ASSERT_TRUE(doc.load_buffer(sheet.constData(), size_t(sheet.size())));
  const auto& order = WorksheetElementOrder();
  // Starts below the first position, so that an element at position 0 is not taken for a repeat.
  int last = -1;
  std::vector<std::string> seen;
  for (pugi::xml_node n : doc.document_element().children()) {
    const std::string name = n.name();
    auto it = std::find_if(order.begin(), order.end(), [&](const char* o) { return name == o; });
    ASSERT_NE(it, order.end()) << "unknown element " << name;
    const int at = int(it - order.begin());
    EXPECT_GE(at, last) << name << " after " << (seen.empty() ? "" : seen.back());
    // conditionalFormatting may repeat; nothing else does.
    if (at == last) {
      EXPECT_EQ(name, "conditionalFormatting");
    }
    last = at;
    seen.push_back(name);
  }
  // The loop above judges only the elements it meets; this list makes sure that the ones whose
  // order matters were there at all.
  for (const char* must :
       {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "mergeCells",
        "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions", "pageMargins", "pageSetup",
        "headerFooter", "rowBreaks", "colBreaks", "drawing", "legacyDrawing", "legacyDrawingHF"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), must), seen.end()) << must;
}

// The header-picture drawing and its relationships, byte for byte.
TEST(WriteXlsx, HeaderPicturesAreALegacyDrawingAsGolden) {
  TWorkbook wb;
  THeaderFooter& hf = wb.Sheet(0)->HeaderFooter;
  // Three picture marks in two strings, two of them in the header, so the golden drawing covers
  // several shapes and both header and footer.
  hf.DefaultHeader = "&L&G&C&G";
  hf.DefaultFooter = "&C&G";
  hf.Picture(THeaderFooterSection::LeftHeader) = {ReadWorkbookFixture("logo.png"), "logo.png", 40, 20};
  hf.Picture(THeaderFooterSection::CenterHeader) = {ReadWorkbookFixture("watermark.png"), "watermark", 600, 410};
  hf.Picture(THeaderFooterSection::CenterFooter) = {ReadWorkbookFixture("table.png"), "footerimg", 771, 45};
  const QByteArray xlsx = WriteXlsx(wb);
  for (const auto& [part, golden] : std::vector<std::pair<std::string, QString>>{
           {"xl/drawings/vmlDrawing1.vml", "golden_vmlDrawingHF.vml"},
           {"xl/drawings/_rels/vmlDrawing1.vml.rels", "golden_vmlDrawingHF.vml.rels"},
           {"xl/worksheets/_rels/sheet1.xml.rels", "golden_sheet_hf.xml.rels"}}) {
    EXPECT_EQ(Part(xlsx, part).toStdString(), ReadWorkbookFixture(golden).toStdString()) << part;
  }
  const QByteArray sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
  // The id has to be the one the sheet's relationships part gives to the drawing; if they differ,
  // the pictures are not found.
  EXPECT_TRUE(sheet.contains("<legacyDrawingHF r:id=\"rIdw1\"/>")) << sheet.toStdString();
  const QByteArray types = Part(xlsx, "[Content_Types].xml");
  // A package must declare a content type for its parts, here by file extension.
  EXPECT_TRUE(types.contains(
      "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"));
  EXPECT_TRUE(types.contains("<Default Extension=\"png\" ContentType=\"image/png\"/>"));
}

// The amounts workbook of a register file: the key row in row 4 with a hidden
// JSON key in K4, edited in a spreadsheet program and read again.
TEST(WriteXlsx, AnAmountsWorkbookEditedByOpenpyxlReadsBackWithTheEdit) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetText(1, 1, "Amounts");
  s.SetText(3, 1, "Item");
  s.SetText(3, 2, "Amount");
  s.SetText(4, 1, "Acetone");
  s.SetNumber(4, 2, 12.5);
  s.SetText(4, 11, "{\"file\":17,\"rows\":[1001,1002]}");
  // Zero width hides column K, the eleventh. The JSON key must come through the edit unchanged and
  // still out of sight.
  s.SetColumnWidth(11, 0);
  s.SetText(5, 1, "Ethanol");
  s.SetNumber(5, 2, 3);
  QTemporaryDir dir;
  const QString path = WriteTemp(dir, wb, "amounts.xlsx");
  const QString edited = dir.filePath("edited.xlsx");
  ASSERT_TRUE(test::RequirePythonModule("openpyxl", "python3-openpyxl"));
  // The edit goes to a second file and touches B5 alone, that is row 5, column 2, where 3 becomes
  // 7.25. The other checks show that the rest stayed.
  const auto run =
      test::RunPython({test::WorkbookFixture("openpyxl_dump.py"), "--edit", path, edited, "Sheet1", "B5", "7.25"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  auto back = ReadXlsxFile(edited);
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  const TWorksheet& b = *back.Workbook->Sheet(0);
  EXPECT_EQ(b.Value(5, 2), TCellValue::FromNumber(7.25));
  EXPECT_EQ(b.Value(4, 2), TCellValue::FromNumber(12.5));
  EXPECT_EQ(b.Value(4, 11), TCellValue::FromText("{\"file\":17,\"rows\":[1001,1002]}"));
  EXPECT_TRUE(b.ColumnHidden(11));
  EXPECT_EQ(b.LastRow(), 5);
}

// Nothing that differs between two calls, such as the current time or an unstable order of parts,
// may get into the output, and writing must not alter the workbook.
TEST(WriteXlsx, TheSameWorkbookGivesTheSameBytes) {
  auto wb = LoadWorkbookFixture("features.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(WriteXlsx(*wb), WriteXlsx(*wb));
}

}  // namespace
}  // namespace ulvek

namespace ulvek {
namespace {

// A chart and a table the model does not read survive a read and a write
// with their relationships; a copy into another workbook leaves them behind.
TEST(WriteXlsx, PartsTheModelDoesNotReadAreKeptWithTheirSheet) {
  auto wb = test::LoadWorkbookFixture("carried.xlsx");
  ASSERT_TRUE(wb);
  const TWorksheet& s = *wb->Sheet(0);
  EXPECT_EQ(s.Pictures.size(), 1u);
  // The picture is taken into the model, while the chart's anchor stays raw and is written back
  // with its sheet.
  EXPECT_EQ(s.RawAnchors.size(), 1u) << "the chart's anchor";
  QTemporaryDir dir;
  const QString path = test::WriteTemp(dir, *wb, "carried.xlsx");
  const json d = test::OpenpyxlDump(path);
  ASSERT_FALSE(d.is_null());
  EXPECT_EQ(d["sheets"][0]["charts"], 1);
  EXPECT_EQ(d["sheets"][0]["tables"], json::parse(R"(["Amounts"])"));
  EXPECT_EQ(d["sheets"][0]["images"].size(), 1u);
  // Twice through us: still one chart, one table.
  auto again = ReadXlsxFile(path);
  ASSERT_TRUE(again.Workbook) << again.Error.toStdString();
  // The second round starts from our own output, so carried parts must be written in a form that
  // our reader picks up again.
  const QString path2 = test::WriteTemp(dir, *again.Workbook, "carried2.xlsx");
  const json d2 = test::OpenpyxlDump(path2);
  EXPECT_EQ(d2["sheets"][0]["charts"], 1);
  EXPECT_EQ(d2["sheets"][0]["tables"], json::parse(R"(["Amounts"])"));

  TWorkbook other;
  TWorksheet* copy = other.CopySheetFrom(*wb, 0);
  ASSERT_TRUE(copy);
  // Raw anchors and parts hang on relationships of the source workbook; the picture belongs to the
  // model and goes along.
  EXPECT_TRUE(copy->RawAnchors.empty());
  EXPECT_TRUE(copy->RawParts.empty());
  EXPECT_EQ(copy->Pictures.size(), 1u);
}

}  // namespace
}  // namespace ulvek
