// Whole template runs on workbooks built in code: bands with their details,
// column bands, cells with kinds, rich runs and HTML, the actions in their
// order, pictures, hyperlinks, conditional formats and validations, sheet
// names, headers and footers, the two events, the errors-in-result switch and
// the errors that stop a run.

#include "reports/template/TemplateRun.h"

#include <gtest/gtest.h>

#include "tests/template/TemplateTestSupport.h"

#include "reports/render/TextMeasurer.h"
#include "reports/workbook/Formula.h"

namespace ulvek::test {
namespace {

// Every character 6 pixels wide, lines 20 pixels high, digits 7 pixels.
class TStubMeasurer final : public TTextMeasurer {
 public:
  // The font is ignored, so ten characters are 60 pixels in any format. The autofit tests work out
  // their expected heights and widths from these three fixed figures.
  double TextWidth(const QString& text, const TFont&) const override { return 6.0 * text.size(); }
  double LineHeight(const TFont&) const override { return 20; }
  int MaxDigitWidth(const TFont&) const override { return 7; }
};

// A PNG of w x h pixels (only its header is read for sizes).
QByteArray Png(int w, int h) {
  // The length is given because the bytes contain zeros, at which a plain C string would end.
  QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // Width, then height, each as four bytes with the highest first: 20 becomes 0, 0, 0, 20.
  for (int v : {w, h})
    for (int shift : {24, 16, 8, 0}) png.append(char((v >> shift) & 0xFF));
  png.append(QByteArray("\x08\x06\0\0\0", 5));
  return png;
}

// The fixture is set up anew for each test: a workbook with one sheet "List", a report on it and
// the run options. Tests fill the sheet with Put, Name and Table, call Run once and read the sheet
// back. Everything is public because the builders in kBadTemplates work on the fixture from
// outside the class.
class TemplateRunTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The defined names in the tests refer to "List!", so the sheet needs this name before a run.
    wb.RenameSheet(0, QStringLiteral("List"));
    sheet = wb.Sheet(0);
    options.Measurer = &measurer;
  }
  // A leading "=" makes a formula, stored without the sign; anything else is stored as text, even
  // "1". A bad cell name fails the test but leaves only this helper, so the test body goes on.
  static void Put(TWorksheet* s, const char* cell, const QString& text) {
    int row = 0, col = 0;
    ASSERT_TRUE(ParseCellReference(cell, row, col)) << cell;
    if (text.startsWith('=')) s->SetFormula(row, col, text.mid(1));
    else s->SetText(row, col, text);
  }
  void Put(const char* cell, const char* text) { Put(sheet, cell, QString::fromUtf8(text)); }
  void Name(const char* name, const char* formula) {
    wb.DefinedNames.push_back({QString::fromUtf8(name), -1, QString::fromUtf8(formula), false, {}});
  }
  // The sheet is made on the first call, so tests that never ask for it run without one. The run
  // removes it from the workbook, so the pointer must not be used after Run.
  TWorksheet* Config() {
    if (!config) config = wb.AddSheet(QStringLiteral("<#Config>"));
    return config;
  }
  // A table of text columns; each row is a list of texts.
  void Table(const char* name, QStringList columns, const std::vector<QStringList>& rows) {
    auto t = std::make_shared<TDataTable>(columns);
    for (const QStringList& r : rows) {
      TTemplateValues values;
      for (const QString& v : r) values.push_back(TTemplateValue::FromText(v));
      t->AddRow(std::move(values));
    }
    report.AddTable(QString::fromUtf8(name), t);
  }
  void Run() { RunTemplate(report, options); }
  // An empty result means that the run raised no error. Other exception types are not caught and
  // fail the test.
  QString Error() {
    try {
      Run();
    } catch (const ETemplateError& e) {
      return e.Message();
    }
    return {};
  }
  // Column `col` of a sheet from row 1 to `last`, rows joined by "|";
  // formulas as "=text".
  static QString Column(const TWorksheet* s, int col, int last) {
    QStringList out;
    for (int row = 1; row <= last; ++row) {
      const TCell* c = s->Cell(row, col);
      // A missing cell and an empty one both give an empty text. The formula is looked at before
      // the value because a formula cell also carries its calculated result.
      out << (!c                                   ? QString()
              : c->Formula                         ? "=" + c->Formula->Text
              : c->Value.Kind == TCellKind::Number ? TemplateNumberText(c->Value.Number)
                                                   : c->Value.Text);
    }
    // Joining n rows gives n - 1 bars, so a bar at the end means that the last row asked for is
    // empty. Tests often ask for one row too many to show that nothing is left below.
    return out.join('|');
  }
  QString Column(int col, int last) const { return Column(sheet, col, last); }

  // Declared before the report, which gets its address, so the workbook is destroyed after it.
  TWorkbook wb;
  TWorksheet* sheet = nullptr;
  TWorksheet* config = nullptr;
  TTemplateReport report{&wb};
  TStubMeasurer measurer;
  TTemplateRunOptions options;
};

TEST_F(TemplateRunTest, ListWithXBandTotalsHtmlAndDeletedRow) {
  // The list example of the template note.
  Put("A1", "<#Title;Report>");
  Put("A3", "<#header.c0>");
  Put("B3", "<#header.c1>");
  Put("A4", "<#HTML(true)><#record.c0>");
  Put("B4", "<#record.c1>");
  // The record without text, P280, deletes its own row. For the others the empty third parameter
  // leaves the cell empty.
  Put("C4", "<#if(<#record.c1>=\"\";<#delete row>;)>");
  Put("A6", "Count");
  // The range takes in the spare row 5 so that it grows with the band: B4:B5 becomes B4:B7 for
  // three records. The X at the end of the band name then removes the spare row and P280 removes
  // its own, which leads back to B4:B5.
  Put("B6", "=COUNTA(B4:B5)");
  Name("__header__", "List!$3:$3");
  // "Count" starts in row 6, moves down two for the added records, up one for the row removed by X
  // and up one for P280, and ends in row 6 again.
  Name("__record__X", "List!$4:$4");
  Table("header", {"c0", "c1"}, {{"Code", "Text"}});
  Table("record", {"c0", "c1"}, {{"<b>H318</b>", "Eye damage"}, {"P280", ""}, {"H225", "Flammable"}});
  Run();
  EXPECT_EQ(Column(1, 7), "Report||Code|H318|H225|Count|");
  EXPECT_EQ(Column(2, 7), "||Text|Eye damage|Flammable|=COUNTA(B4:B5)|");
  // Recalculated: two data rows above the total.
  EXPECT_EQ(sheet->Cell(6, 2)->Value.Number, 2);
  // The HTML cell is bold rich text.
  const TCell* a4 = sheet->Cell(4, 1);
  ASSERT_EQ(a4->Value.Kind, TCellKind::RichText);
  ASSERT_EQ(a4->Value.Runs->size(), 1u);
  EXPECT_TRUE(a4->Value.Runs->front().Font->Bold);
  EXPECT_EQ(sheet->Cell(4, 3)->Value.Kind, TCellKind::Empty);
}

TEST_F(TemplateRunTest, MasterDetailFollowsTheRelationship) {
  Put("A1", "Orders");
  Put("A2", "<#master.name>");
  Put("B3", "<#detail.item>");
  // The position counts from 0 and the row count covers only the current master's details, hence
  // "0/3" under Acids and "0/2" under Bases.
  Put("C3", "<#detail.#RowPos>/<#detail.#RowCount>");
  Put("A4", "end of <#master.name>");
  Put("A6", "=COUNTA(B2:B5)");
  Put("D2", "=$A$6");
  Name("__master__", "List!$2:$4");
  // The detail band lies inside the master band's rows 2 to 4, which makes it repeat within each
  // master block.
  Name("__detail__", "List!$3:$3");
  Table("master", {"id", "name"}, {{"1", "Acids"}, {"2", "Bases"}, {"3", "Salts"}});
  // The details are mixed on purpose: each master picks its own and keeps them in table order, so
  // Acids gets HCl, H2SO4, HNO3.
  Table("detail", {"mid", "item"}, {{"2", "NaOH"}, {"1", "HCl"}, {"1", "H2SO4"}, {"2", "KOH"}, {"1", "HNO3"}});
  Put(Config(), "A10", "RELATIONSHIP");
  Put(Config(), "B10", "master->detail");
  // Matches the master's "id" with the detail's "mid"; the arrow has the same direction as in the
  // cell before it.
  Put(Config(), "C10", "id->mid");
  Run();
  // Salts has no details: its detail row goes.
  EXPECT_EQ(Column(1, 13), "Orders|Acids||||end of Acids|Bases|||end of Bases|Salts|end of Salts|");
  EXPECT_EQ(Column(2, 10), "||HCl|H2SO4|HNO3|||NaOH|KOH|");
  EXPECT_EQ(Column(3, 9), "||0/3|1/3|2/3|||0/2|1/2");
  // The total under the bands covers every row they grew to.
  EXPECT_EQ(Column(1, 14).section('|', 13, 13), "=COUNTA(B2:B13)");
  // Every master block's absolute reference to the total follows it.
  EXPECT_EQ(Column(4, 11), "|=$A$14|||||=$A$14||||=$A$14");
  EXPECT_EQ(wb.SheetCount(), 1);  // the config sheet is gone
}

// With nothing in a config sheet to link the tables, x and y appear under both masters. Each block
// grows from two rows to three, so the second starts in row 4.
TEST_F(TemplateRunTest, DetailWithoutRelationshipRunsAllItsRowsPerMaster) {
  Put("A1", "<#master.name>");
  Put("B2", "<#detail.item>");
  Name("__master__", "List!$1:$2");
  Name("__detail__", "List!$2:$2");
  Table("master", {"name"}, {{"a"}, {"b"}});
  Table("detail", {"item"}, {{"x"}, {"y"}});
  Run();
  EXPECT_EQ(Column(1, 6), "a|||b||");
  EXPECT_EQ(Column(2, 6), "|x|y||x|y");
}

TEST_F(TemplateRunTest, ColumnBandsGrowRightAndXDeletesTheColumnAfter) {
  Put("A1", "Year");
  Put("B1", "<#years.y>");
  Put("B2", "=B1*2");
  Put("D1", "Sum");
  // The sum reaches the blank column C so that it grows with the band: B2:C2 becomes B2:E2, and
  // the X deletion of the column after the band shortens it to B2:D2.
  Put("D2", "=SUM(B2:C2)");
  sheet->SetColumnWidth(2, 12 * 256);
  // II marks a band of whole columns, so everything to the right moves: "Sum" goes from D two to
  // the right and one back, to E.
  Name("II_years_IIX", "List!$B:$B");
  Table("years", {"y"}, {{"2024"}, {"2025"}, {"2026"}});
  Run();
  EXPECT_EQ(sheet->Value(1, 2).Text, "2024");
  EXPECT_EQ(sheet->Value(1, 4).Text, "2026");
  EXPECT_EQ(sheet->Value(1, 5).Text, "Sum");
  // The relative reference moves with its copy, so the third year refers to its own column D.
  EXPECT_EQ(sheet->Cell(2, 4)->Formula->Text, "D1*2");
  EXPECT_EQ(sheet->Cell(2, 5)->Formula->Text, "SUM(B2:D2)");
  for (int col = 2; col <= 4; ++col) EXPECT_EQ(sheet->ColumnWidth(col), 12 * 256) << col;
}

TEST_F(TemplateRunTest, PartialColumnBandMovesOnlyItsRows) {
  Put("A1", "<#t.v>");
  Put("B1", "right of the band");
  Put("B2", "below, stays");
  Name("I_t_I", "List!$A$1:$A$1");
  Table("t", {"v"}, {{"1"}, {"2"}});
  Run();
  EXPECT_EQ(sheet->Value(1, 2).Text, "2");
  EXPECT_EQ(sheet->Value(1, 3).Text, "right of the band");
  EXPECT_EQ(sheet->Value(2, 2).Text, "below, stays");
}

TEST_F(TemplateRunTest, EmptyBandDeletesItsRowsAndEmptyFixedBandKeepsThem) {
  // Settled: an empty band removes its rows; an empty FIXED band only its values.
  Put("A1", "top");
  Put("A2", "<#t.v>");
  Put("A3", "<#t.v>");
  Put("A4", "bottom");
  // The bold format marks the fixed band's row, so the test can tell a kept row from one that was
  // deleted and replaced by an empty one below.
  sheet->SetCellFormat(3, 1, wb.AddFormat([] {
    TCellFormat f;
    f.Font.Bold = true;
    return f;
  }()));
  Name("__t__", "List!$2:$2");
  // The ALIAS part gives the second band a name of its own while both bands still read table "t".
  Name("__t..ALIAS..fixed__FIXED", "List!$3:$3");
  Table("t", {"v"}, {});
  Run();
  // Only row 2 is deleted, so the fixed row moves up to row 2 with its value gone and "bottom"
  // follows in row 3.
  EXPECT_EQ(Column(1, 4), "top||bottom|");
  EXPECT_TRUE(wb.Format(sheet->CellFormat(2, 1)).Font.Bold);
}

TEST_F(TemplateRunTest, ValuesKeepTheirKindAndTextsConcatenate) {
  // A tag alone in its cell hands over the value with its kind; as soon as other text stands
  // beside it, as in A2, the result is text. The empty default in A4 prevents the error for an
  // undefined name and leaves the cell empty.
  Put("A1", "<#n>");
  Put("A2", "<#n> kg");
  Put("A3", "<#b>");
  Put("A4", "<#missing;>");
  // The formula tag turns the finished text into a formula, so the number is written into it
  // first: "2.5*2".
  Put("A5", "<#formula>=<#n>*2");
  Put("A6", "<#pic>");
  report.SetValue(QStringLiteral("n"), 2.5);
  report.SetValue(QStringLiteral("b"), true);
  report.SetValue(QStringLiteral("pic"), Png(2, 2));
  Run();
  EXPECT_EQ(sheet->Value(1, 1), TCellValue::FromNumber(2.5));
  EXPECT_EQ(sheet->Value(2, 1), TCellValue::FromText("2.5 kg"));
  EXPECT_EQ(sheet->Value(3, 1), TCellValue::FromBoolean(true));
  EXPECT_EQ(sheet->Value(4, 1).Kind, TCellKind::Empty);
  EXPECT_EQ(sheet->Cell(5, 1)->Formula->Text, "2.5*2");
  EXPECT_EQ(sheet->Value(5, 1).Number, 5);  // recalculated
  // A picture value puts nothing into a cell.
  EXPECT_EQ(sheet->Value(6, 1).Kind, TCellKind::Empty);
}

TEST_F(TemplateRunTest, WholeRecordsAndCaptionsFillTheCellsToTheRight) {
  // "**" writes the column captions and "*" the values of the record, both from the tag's cell to
  // the right. Table "t" has three columns, so B to D are filled. The captions stand outside the
  // band and appear once.
  Put("B1", "<#t.**>");
  Put("B2", "<#t.*>");
  Name("__t__", "List!$2:$2");
  Table("t", {"code", "name", "note"}, {{"H225", "Flammable", "x"}, {"H319", "Eye", "y"}});
  Run();
  EXPECT_EQ(Column(2, 3), "code|H225|H319");
  EXPECT_EQ(Column(3, 3), "name|Flammable|Eye");
  EXPECT_EQ(Column(4, 3), "note|x|y");
}

TEST_F(TemplateRunTest, ImagePositionAlignsThePictureInItsFrame) {
  TSheetPicture p;
  // The first position parameter is vertical, the second horizontal. The size tag enlarges the 20
  // x 20 logo until it meets the frame's height of 50, so no room is left vertically and 100 - 50
  // = 50 pixels horizontally.
  p.Name = QStringLiteral("<#logo><#imgsize><#imgpos(center;right;0;0)>");
  p.Kind = TAnchorKind::OneCell;
  p.From = {1, 1, 0, 0};
  p.Width = 100 * EmuPerPixel;
  p.Height = 50 * EmuPerPixel;
  p.Data = Png(1, 1);
  sheet->Pictures.push_back(p);
  report.SetValue(QStringLiteral("logo"), Png(20, 20));
  Run();
  ASSERT_EQ(sheet->Pictures.size(), 1u);
  const TSheetPicture& out = sheet->Pictures.front();
  // 50 x 50 at the right of a 100 x 50 frame: 50 px in, which is inside column A (64 px).
  EXPECT_EQ(out.Width, 50 * EmuPerPixel);
  EXPECT_EQ(out.Height, 50 * EmuPerPixel);
  EXPECT_EQ(out.From, (TAnchorPoint{1, 1, 0, 50 * EmuPerPixel}));
  EXPECT_EQ(out.Data, Png(20, 20));
}

TEST_F(TemplateRunTest, RichTextRunsKeepTheFontWhereEachTagStarts) {
  TFont bold, red;
  bold.Bold = true;
  red.Color = TCellColor::FromRgb(0xFFFF0000);
  // "Name: " plain, "<#name>" bold, " (<#code>)" red.
  sheet->SetValue(1, 1, TCellValue::FromRichText({{"Name: ", std::nullopt}, {"<#name>", bold}, {" (<#code>)", red}}));
  report.SetValue(QStringLiteral("name"), "Acetone");
  report.SetValue(QStringLiteral("code"), "67-64-1");
  Run();
  const TCellValue v = sheet->Value(1, 1);
  ASSERT_EQ(v.Kind, TCellKind::RichText);
  // The brackets around the code were in the red run, so they stay red with the value put between
  // them. A run without a font of its own remains without one.
  const std::vector<TRichRun> expected{{"Name: ", std::nullopt}, {"Acetone", bold}, {" (67-64-1)", red}};
  EXPECT_EQ(*v.Runs, expected);
  EXPECT_EQ(v.Text, "Name: Acetone (67-64-1)");
}

TEST_F(TemplateRunTest, HtmlCellsShowReportRichTextAndJoinedValues) {
  // Record texts as the report builders escape them, and values joined by "<br>".
  Put("A1", "<#HTML(true)><#text>");
  Put("A2", "<#HTML(true)><#hvalue>");
  Put("A3", "<#HTML(false)><#text>");
  report.SetValue(QStringLiteral("text"), "Fe<b>2</b>O<i>3</i> &amp; &#39;x&#39; a&lt;c<br>next");
  report.SetValue(QStringLiteral("hvalue"), "H225<br>H319<br>H336");
  Run();
  const TCellValue a1 = sheet->Value(1, 1);
  ASSERT_EQ(a1.Kind, TCellKind::RichText);
  EXPECT_EQ(a1.Text, "Fe2O3 & 'x' a<c\nnext");
  // Both start as false, so the test also fails if no run holds exactly "2" or "3", that is, if
  // the markup did not split the text.
  bool sawBold = false, sawItalic = false;
  for (const TRichRun& r : *a1.Runs) {
    if (r.Text == "2") sawBold = r.Font && r.Font->Bold;
    if (r.Text == "3") sawItalic = r.Font && r.Font->Italic;
  }
  EXPECT_TRUE(sawBold);
  EXPECT_TRUE(sawItalic);
  // Line breaks alone need no fonts, so the cell becomes plain text and not rich text.
  EXPECT_EQ(sheet->Value(2, 1), TCellValue::FromText("H225\nH319\nH336"));
  // With HTML(false) the tags and entities stay in the cell as written.
  EXPECT_EQ(sheet->Value(3, 1).Text, report.Value(QStringLiteral("text"))->Text);
}

TEST_F(TemplateRunTest, FormatTagsApplyRowThenRangeThenCellInTheOrderWritten) {
  TCellFormat red, blue, big;
  red.Fill = {TFillPattern::Solid, TCellColor::FromRgb(0xFFFF0000), {}, {}};
  blue.Fill = {TFillPattern::Solid, TCellColor::FromRgb(0xFF0000FF), {}, {}};
  big.Font.Size = 20;
  Put(Config(), "H10", "red(Background)");
  Config()->SetCellFormat(10, 9, wb.AddFormat(red));
  Put(Config(), "H11", "blue(Background)");
  Config()->SetCellFormat(11, 9, wb.AddFormat(blue));
  Put(Config(), "H12", "big(Font.Size)");
  Config()->SetCellFormat(12, 9, wb.AddFormat(big));
  // The cell's own format wins over the row's though written first.
  Put("A1", "<#format cell(blue)><#format row(red)>x");
  Put("B1", "y");
  Put("A2", "<#format cell(big)><#format cell(red)><#format range(A3:B3;blue)>z");
  Put("A3", "1");
  Put("B3", "2");
  // A user format gets the place and its parameters.
  Put("A4", "<#format cell(shade;12)>w");
  TFormatTarget seen;
  report.SetUserFormat(QStringLiteral("shade"), [&seen](const TFormatTarget& t, const TTemplateValues& p) {
    seen = t;
    TPartialFormat f;
    f.Format.Font.Size = p.at(0).Number;
    // Only the parts named here are applied; the rest of the returned format is ignored.
    f.Parts = fpFontSize;
    return f;
  });
  Run();
  auto fill = [&](int r, int c) { return wb.Format(sheet->CellFormat(r, c)).Fill.FgColor.Argb; };
  EXPECT_EQ(fill(1, 1), 0xFF0000FFu);
  EXPECT_EQ(fill(1, 2), 0xFFFF0000u);
  EXPECT_EQ(fill(2, 1), 0xFFFF0000u);
  // Row 2 has both the size of "big" and the fill of "red": two cell formats add up when they set
  // different parts.
  EXPECT_EQ(wb.Format(sheet->CellFormat(2, 1)).Font.Size, 20);
  EXPECT_EQ(fill(3, 1), 0xFF0000FFu);
  EXPECT_EQ(fill(3, 2), 0xFF0000FFu);
  EXPECT_EQ(wb.Format(sheet->CellFormat(4, 1)).Font.Size, 12);
  EXPECT_EQ(seen.Range, (TCellRange{4, 1, 4, 1}));
  EXPECT_EQ(sheet->Value(1, 1).Text, "x");
}

TEST_F(TemplateRunTest, MergeSizesAndBreaksRepeatWithTheBand) {
  // The merge range is written for the template row and moves with each copy, so the third record
  // merges A4:C4. The height of 30 points is stored as 600 twips.
  Put("A2", "<#t.v><#merge range(A2:C2)><#row height(30)><#page break>");
  Put("D2", "<#column width(20)>");
  // Only the record "b" hides its row, which is row 3; the heights are therefore checked in rows 2
  // and 4.
  Put("E2", "<#if(<#t.v>=\"b\";<#row height(hide)>;)>");
  Put("F1", "<#column width(hide)>");
  Name("__t__", "List!$2:$2");
  Table("t", {"v"}, {{"a"}, {"b"}, {"c"}});
  Run();
  const std::vector<TCellRange> merged{{2, 1, 2, 3}, {3, 1, 3, 3}, {4, 1, 4, 3}};
  EXPECT_EQ(sheet->MergedCells, merged);
  EXPECT_EQ(sheet->RowHeight(2), 600);  // points, in twips
  EXPECT_EQ(sheet->RowHeight(4), 600);
  EXPECT_TRUE(sheet->RowHidden(3));
  EXPECT_EQ(sheet->ColumnWidth(4), 20 * 256);  // characters
  EXPECT_TRUE(sheet->ColumnHidden(6));
  EXPECT_EQ(sheet->PageSetup.RowBreaks, (std::vector<int>{2, 3, 4}));
}

TEST_F(TemplateRunTest, PageBreaksStopAtTheLimit) {
  Put("A1", "<#t.v><#page break>");
  Name("__t__", "List!$1:$1");
  // Ten records more than the limit. The surplus breaks are dropped without an error, and the
  // first ones are kept.
  std::vector<QStringList> rows(MaxManualPageBreaks + 10, QStringList{"x"});
  Table("t", {"v"}, rows);
  Run();
  EXPECT_EQ(sheet->PageSetup.RowBreaks.size(), size_t(MaxManualPageBreaks));
  EXPECT_EQ(sheet->PageSetup.RowBreaks.front(), 1);
}

TEST_F(TemplateRunTest, DeletionsOfRowsColumnsAndRanges) {
  Put("A1", "keep");
  Put("A2", "<#delete row>gone");
  Put("A3", "next");
  Put("C1", "<#delete column>");
  Put("D1", "d");
  // The range is an address in the template. It still hits x and y although the deletion of row 2
  // moves them to row 5. The "_" closes the gap from below for A and B only, so D6 moves up just
  // for the deleted row.
  Put("A5", "<#delete range(A6:B6;_)>");
  Put("A6", "x");
  Put("B6", "y");
  Put("D6", "stays");
  Put("A7", "up");
  Run();
  // Row 2 went (so row 3 is now row 2), column C went, cells A6:B6 moved up.
  EXPECT_EQ(Column(1, 6), "keep|next|||up|");
  EXPECT_EQ(sheet->Value(1, 3).Text, "d");
  EXPECT_EQ(sheet->Value(5, 3).Text, "stays");
}

TEST_F(TemplateRunTest, AutofitMeasuresThroughTheMeasurer) {
  TCellFormat wrap;
  wrap.Alignment.WrapText = true;
  const int wrapped = wb.AddFormat(wrap);
  // Ten characters of 7 pixels plus 5 pixels of padding. "aaaa bbbb" takes 54 pixels and fits into
  // 70; a third word would need 84.
  sheet->SetColumnWidth(1, 10 * 256);  // 75 px: 70 px of text
  Put("A1", "<#text><#row height(autofit)>");
  sheet->SetCellFormat(1, 1, wrapped);
  Put("A2", "<#text><#row height(autofit;200;0;10;dont grow)>");
  sheet->SetCellFormat(2, 1, wrapped);
  // The longest text in the column counts, so "short" has no effect on the width.
  Put("B3", "<#column width(autofit)>abcdefghij");
  Put("B4", "short");
  Put("C1", "<#column width(autofit;100;2;1;5)>a long long text");

  report.SetValue(QStringLiteral("text"), "aaaa bbbb cccc dddd");
  Run();
  // Four words of 24 px, two a line in 70 px: two lines of 20 px = 30 points.
  EXPECT_EQ(sheet->RowHeight(1), 30 * 20);
  // Doubled it would be 60 points, but it may not grow past its height.
  EXPECT_EQ(sheet->RowHeight(2), sheet->DefaultRowHeight);
  // 60 px of text + 5 px padding at 7 px a digit.
  EXPECT_EQ(sheet->ColumnWidth(2), int(std::lround(65.0 / 7 * 256)));
  // At most 5 characters.
  EXPECT_EQ(sheet->ColumnWidth(3), 5 * 256);
}

TEST_F(TemplateRunTest, AutofitSettingsAdjustAutofitsWithoutAdjustment) {
  // The settings stand below the rows they affect, so they must be known before heights are
  // measured. A1 gives no adjustment and takes 150 % plus 2 points, 15 * 1.5 + 2 = 24.5. A2 brings
  // its own 100 and 0 and stays at 15.
  Put("D9", "<#autofit settings(selected;keep;150;2)>");
  Put("A1", "x<#row height(autofit)>");
  Put("A2", "x<#row height(autofit;100;0)>");
  Run();
  // One line of 20 px is 15 points; times 150 % plus 2 points.
  EXPECT_EQ(sheet->RowHeight(1), int(std::lround((15 * 1.5 + 2) * 20)));
  EXPECT_EQ(sheet->RowHeight(2), 15 * 20);
}

TEST_F(TemplateRunTest, PicturesFollowTheirRecordsAndVanishWithoutValue) {
  // A picture in the band, named by the record's picture field.
  TSheetPicture inBand;
  // The empty default is what lets the record without a picture drop the picture and not raise an
  // error.
  inBand.Name = QStringLiteral("<#t.pic;><#imgsize>");
  inBand.Kind = TAnchorKind::OneCell;
  inBand.From = {2, 2, 0, 0};
  inBand.Width = 40 * EmuPerPixel;
  inBand.Height = 20 * EmuPerPixel;
  inBand.Data = Png(1, 1);
  inBand.Extension = QStringLiteral("png");
  sheet->Pictures.push_back(inBand);
  // Pictograms outside the band: one with a value, one without.
  TSheetPicture ghs = inBand;
  ghs.Name = QStringLiteral("<#imgghs1;>");
  ghs.From = {6, 1, 0, 0};
  sheet->Pictures.push_back(ghs);
  ghs.Name = QStringLiteral("<#imgghs2;><#imgsize>");
  ghs.From = {6, 2, 0, 0};
  sheet->Pictures.push_back(ghs);
  ghs.Name = QStringLiteral("plain logo");
  ghs.From = {6, 3, 0, 0};
  sheet->Pictures.push_back(ghs);
  Put("A2", "<#t.name>");
  Name("__t__", "List!$2:$2");
  auto t = std::make_shared<TDataTable>(QStringList{"name", "pic"});
  t->AddRow({TTemplateValue::FromText("with"), TTemplateValue::FromPicture(Png(10, 10))});
  t->AddRow({TTemplateValue::FromText("without"), {}});
  t->AddRow({TTemplateValue::FromText("wide"), TTemplateValue::FromPicture(Png(80, 10))});
  report.AddTable(QStringLiteral("t"), t);
  report.SetValue(QStringLiteral("imgghs1"), Png(30, 30));
  Run();
  // Keyed by the top left cell. The pointers lead into the sheet's own list, which must not change
  // while the map is used.
  std::map<QString, const TSheetPicture*> byCell;
  for (const TSheetPicture& p : sheet->Pictures) byCell[CellReference(p.From.Row, p.From.Col)] = &p;
  // Records 1 and 3 have pictures, fitted into 40 x 20 keeping their shape;
  // record 2's picture is gone, and so is the pictogram without a value.
  ASSERT_EQ(byCell.size(), 4u) << QStringList(QStringList{}).join(',').toStdString();
  // Asserted before use, because the map's [] would add a null pointer for a missing key. The 10 x
  // 10 picture doubles to 20 x 20, limited by height; the 80 x 10 one halves to 40 x 5, limited by
  // width.
  ASSERT_TRUE(byCell.count("B2"));
  EXPECT_EQ(byCell["B2"]->Width, 20 * EmuPerPixel);
  EXPECT_EQ(byCell["B2"]->Height, 20 * EmuPerPixel);
  EXPECT_FALSE(byCell.count("B3"));
  ASSERT_TRUE(byCell.count("B4"));
  EXPECT_EQ(byCell["B4"]->Width, 40 * EmuPerPixel);
  EXPECT_EQ(byCell["B4"]->Height, 5 * EmuPerPixel);
  // Without a size tag the new picture fills the template's frame.
  ASSERT_TRUE(byCell.count("A8"));
  EXPECT_EQ(byCell["A8"]->Data, Png(30, 30));
  EXPECT_EQ(byCell["A8"]->Width, 40 * EmuPerPixel);
  EXPECT_FALSE(byCell.count("B8"));
  ASSERT_TRUE(byCell.count("C8"));
  EXPECT_EQ(byCell["C8"]->Name, "plain logo");
  EXPECT_EQ(Column(1, 4), "|with|without|wide");
}

TEST_F(TemplateRunTest, SheetNamesHeadersAndFootersAreEvaluated) {
  sheet->HeaderFooter.DefaultHeader = QStringLiteral("&L<#title>&R&P");
  // The names have empty defaults: customheader is defined nowhere and vanishes, while
  // customfooter comes from the config sheet. Codes such as &P stay untouched.
  sheet->HeaderFooter.DefaultFooter = QStringLiteral("<#customheader;><#customfooter;>&R&6 page &P of &N");
  sheet->HeaderFooter.FirstFooter = QStringLiteral("first <#title>");
  ASSERT_TRUE(wb.RenameSheet(0, QStringLiteral("<#title> <#kind>")));
  TWorksheet* second = wb.AddSheet(QStringLiteral(".raw"));
  Put(second, "A1", QStringLiteral("<#title>"));
  TWorksheet* gone = wb.AddSheet(QStringLiteral("<#if(<#drop>;<#delete sheet>;)>"));
  ASSERT_TRUE(gone);
  // An error here would stop the run, so this shows that the sheet's name is evaluated, and the
  // sheet dropped, before its cells are filled.
  Put(gone, "A1", QStringLiteral("<#undefined>"));  // never filled
  TWorksheet* hidden = wb.AddSheet(QStringLiteral("<#sheet visible(hide)>Hidden"));
  Put(Config(), "M10", "customfooter");
  // The text of a config expression may hold tags itself; they are evaluated where the name is
  // used.
  Put(Config(), "N10", "{\"text1\":\"<#title>\"}");
  report.SetValue(QStringLiteral("title"), "Acids/Bases [2026]");
  report.SetValue(QStringLiteral("kind"), "list");
  report.SetValue(QStringLiteral("drop"), true);
  Run();
  // Left are the first sheet, "raw" and "Hidden"; the config sheet and the dropped one are gone.
  ASSERT_EQ(wb.SheetCount(), 3);
  // The slash and the square brackets become "_" in the sheet name, while the header and footer
  // keep the title as it is.
  EXPECT_EQ(wb.Sheet(0)->Name(), "Acids_Bases _2026_ list");
  EXPECT_EQ(wb.Sheet(1)->Name(), "raw");
  EXPECT_EQ(wb.Sheet(1)->Value(1, 1).Text, "<#title>");  // a "." sheet is left as it is
  EXPECT_EQ(wb.Sheet(2), hidden);
  EXPECT_EQ(hidden->Name(), "Hidden");
  EXPECT_EQ(hidden->State, TSheetState::Hidden);
  EXPECT_EQ(sheet->HeaderFooter.DefaultHeader, "&LAcids/Bases [2026]&R&P");
  EXPECT_EQ(sheet->HeaderFooter.DefaultFooter, "{\"text1\":\"Acids/Bases [2026]\"}&R&6 page &P of &N");
  EXPECT_EQ(sheet->HeaderFooter.FirstFooter, "first Acids/Bases [2026]");
}

TEST_F(TemplateRunTest, ConfigTablesFilterOneTableIntoGroups) {
  // The grouping of the hazard list: one record table told apart by Filter.
  Put("A1", "H statements");
  Put("A2", "<#hstat.c0>");
  Put("A3", "P statements");
  Put("A4", "<#pstat.c0>");
  Name("__hstat__", "List!$2:$2");
  Name("__pstat__", "List!$4:$4");
  std::vector<TColumnRecord> rows(5);
  const char* codes[] = {"P280", "H318", "P210", "H225", "H319"};
  const int filters[] = {6, 4, 6, 4, 5};
  // H319 has filter 5, which neither group asks for, so it must not appear in the result.
  for (int i = 0; i < 5; ++i) rows[size_t(i)].c[0] = codes[i], rows[size_t(i)].Filter = filters[i];
  report.AddTable(QStringLiteral("Record"), ColumnRecordTable(rows));
  // The columns hold the new table's name, its source, the filter and the sort column. "hstat" is
  // sorted by c0, so H225 comes before H318; "pstat" names no column and keeps the source order,
  // P280 before P210.
  Put(Config(), "A10", "hstat");
  Put(Config(), "B10", "Record");
  Put(Config(), "C10", "Filter = 4");
  Put(Config(), "D10", "c0");
  Put(Config(), "A11", "pstat");
  // Written in lower case on purpose: the source table is found regardless of case.
  Put(Config(), "B11", "record");
  Put(Config(), "C11", "Filter = 6");
  Run();
  EXPECT_EQ(Column(1, 7), "H statements|H225|H318|P statements|P280|P210|");
}

TEST_F(TemplateRunTest, TheFirstRecordLandsInRowFour) {
  // The amounts workbook reads its key row at row 4 of the list template.
  Put("A1", "<#Title>");
  // No band covers rows 2 and 3, so the header tags add no rows and the record band starts in row
  // 4 as in the template.
  Put("A2", "<#header.c0>");
  Put("A3", "<#header.c1>");
  Put("A4", "<#record.c0>");
  Put("K4", "<#record.c1>");
  Put("A5", "<#sum.c0>");
  Name("__record__", "List!$4:$4");
  // Bands may touch. The three records fill rows 4 to 6 and push the sum band from row 5 to row 7.
  Name("__sum__", "List!$5:$5");
  report.SetValue(QStringLiteral("Title"), "Amounts");
  Table("header", {"c0", "c1"}, {{"Register", "Site"}});
  Table("record", {"c0", "c1"}, {{"key", "{\"k\":1}"}, {"item 1", ""}, {"item 2", ""}});
  Table("sum", {"c0"}, {{"Total"}});
  Run();
  EXPECT_EQ(Column(1, 7), "Amounts|Register|Site|key|item 1|item 2|Total");
  EXPECT_EQ(sheet->Value(4, 11).Text, "{\"k\":1}");
}

TEST_F(TemplateRunTest, TheTwoEventsComeBeforeAndAfterTheRun) {
  QStringList seen;
  Put("A1", "<#probe>");
  // The function is called while cells are filled, so its entry in the list marks when the run
  // itself takes place between the two events.
  report.SetUserFunction(QStringLiteral("probe"), [&seen](const TTemplateValues&) {
    seen << "fill";
    return TTemplateValue::FromText("x");
  });
  options.BeforeRun = [&] { seen << "before"; };
  options.AfterRun = [&] { seen << "after"; };
  Run();
  EXPECT_EQ(seen, (QStringList{"before", "fill", "after"}));
}

TEST_F(TemplateRunTest, ErrorsInResultFileWritesCellErrorsIntoTheirCells) {
  // With this switch the run goes on after a bad cell. The cell gets "Error: " and the message
  // without the place, and later cells are still filled, as A4 shows.
  Put(Config(), "M10", "<#ErrorsInResultFile>");
  Put("A1", "<#nothing>");
  Put("A2", "<#row height(tall)>");
  Put("A3", "<#if(1;2>");
  Put("A4", "fine <#x>");
  report.SetValue(QStringLiteral("x"), "yes");
  Run();
  EXPECT_EQ(sheet->Value(1, 1).Text, "Error: \"nothing\" is not defined");
  EXPECT_TRUE(sheet->Value(2, 1).Text.startsWith("Error: row height: "));
  EXPECT_TRUE(sheet->Value(3, 1).Text.startsWith("Error: "));
  EXPECT_EQ(sheet->Value(4, 1).Text, "fine yes");
}

TEST_F(TemplateRunTest, SemiAbsoluteReferencesFollowTheBlock) {
  Put(Config(), "M10", "<#Semi Absolute References>");
  Put("A1", "<#t.v>");
  Put("B1", "=$A$1*2");
  // This target lies outside the band. It moves once for the row added, to $A$10, and not again by
  // the offset of the second block, while $A$1 inside the band becomes the block's own $A$2.
  Put("C1", "=$A$9");
  Name("__t__", "List!$1:$1");
  Table("t", {"v"}, {{"1"}, {"2"}});
  Run();
  EXPECT_EQ(sheet->Cell(2, 2)->Formula->Text, "$A$2*2");
  EXPECT_EQ(sheet->Cell(2, 3)->Formula->Text, "$A$10");
}

// A hyperlink as "cell target|location|display" (tooltip as written).
QString LinkText(const THyperlink& l) {
  // Both bars are written even when parts are empty. The tooltip is left out because the test
  // checks it separately.
  return CellReference(l.Range.Top, l.Range.Left) + ' ' + l.Target + '|' + l.Location + '|' + l.Display;
}

struct THyperlinkCase {
  const char* Name;
  const char* Cell;
  const char* Target;
  const char* Location;
  const char* Display;
  // Must be written in sorted order, since the test sorts only the links it found.
  std::vector<const char*> Expected;  // LinkText of each resulting link, sorted
};

class TemplateRunHyperlinkTest : public TemplateRunTest, public ::testing::WithParamInterface<THyperlinkCase> {};

// A band on row 3 with two records; a value "Base".
TEST_P(TemplateRunHyperlinkTest, AddressesAndDisplayTextsAreTagText) {
  const THyperlinkCase& c = GetParam();
  Put("A3", "<#record.code>");
  Name("__record__", "List!$3:$3");
  Table("record", {"code"}, {{"H225"}, {"H319"}});
  report.SetValue(QStringLiteral("Base"), QStringLiteral("https://example.org"));
  // Turns the cell name into the one-cell range that the link covers.
  int row = 0, col = 0;
  ASSERT_TRUE(ParseCellReference(c.Cell, row, col));
  sheet->Hyperlinks.push_back({{row, col, row, col},
                               QString::fromUtf8(c.Target),
                               QString::fromUtf8(c.Location),
                               QString::fromUtf8(c.Display),
                               QStringLiteral("tip <#Base>")});
  Run();
  QStringList got, expected;
  for (const THyperlink& l : sheet->Hyperlinks) {
    got << LinkText(l);
    EXPECT_EQ(l.Tooltip, "tip <#Base>");  // not evaluated
  }
  for (const char* e : c.Expected) expected << QString::fromUtf8(e);
  got.sort();
  // Comparing the joined lists also catches a link too many or too few.
  EXPECT_EQ(got.join('\n'), expected.join('\n'));
}

// A link in the band is copied for each record, even without tags, and its tags see that record. A
// link below moves down by the one added row. "<x>" is no tag, as it lacks the "#".
const THyperlinkCase kHyperlinkCases[] = {
    {"AboveTheBand", "B1", "<#Base>/list", "", "<#Title;Hazards>", {"B1 https://example.org/list||Hazards"}},
    {"InTheBandPerRecord",
     "B3",
     "<#Base>/h/<#record.code>",
     "",
     "<#record.code> (<#record.#RowPos>)",
     {"B3 https://example.org/h/H225||H225 (0)", "B4 https://example.org/h/H319||H319 (1)"}},
    {"LocationInTheBand", "C3", "", "'<#record.code>'!A1", "", {"C3 |'H225'!A1|", "C4 |'H319'!A1|"}},
    {"BelowTheBandMovesAndIsEvaluated", "A5", "<#Base>", "", "", {"A6 https://example.org||"}},
    {"WithoutTagsUnchanged",
     "A3",
     "https://example.org/<x>",
     "",
     "a < b",
     {"A3 https://example.org/<x>||a < b", "A4 https://example.org/<x>||a < b"}},
};

// Name becomes part of the test name, so it may hold only letters and digits and must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, TemplateRunHyperlinkTest, ::testing::ValuesIn(kHyperlinkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Conditional formats and data validations inside a band follow the
// spreadsheet's insert rules: they move, and a range reaching the row after
// the band grows; they are not copied with the block.
struct TRangeXmlCase {
  const char* Name;
  const char* Sqref;
  // Three records insert two rows between rows 3 and 4. B3 is above them and stays, B3:B4 spans
  // them and grows to B3:B6, and B5 moves to B7.
  const char* Expected;
};

class TemplateRunRangeXmlTest : public TemplateRunTest, public ::testing::WithParamInterface<TRangeXmlCase> {};

TEST_P(TemplateRunRangeXmlTest, ConditionalFormatsAndValidationsMoveAndGrow) {
  const TRangeXmlCase& c = GetParam();
  Put("A3", "<#record.code>");
  Name("__record__", "List!$3:$3");
  Table("record", {"code"}, {{"H225"}, {"H319"}, {"H336"}});
  const QByteArray sqref(c.Sqref);
  sheet->ConditionalFormats.push_back(
      "<conditionalFormatting xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" sqref=\"" + sqref +
      "\"><cfRule type=\"expression\" priority=\"1\"><formula>A3=\"H319\"</formula></cfRule></conditionalFormatting>");
  sheet->DataValidations =
      "<dataValidations xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\">"
      "<dataValidation type=\"list\" sqref=\"" +
      sqref + "\"><formula1>$A$3:$A$4</formula1></dataValidation></dataValidations>";
  Run();
  ASSERT_EQ(sheet->ConditionalFormats.size(), 1u);
  // The closing quote belongs to the search text; without it, "B3" would also match a range such
  // as B3:B6.
  const QByteArray expected = QByteArray("sqref=\"") + c.Expected + '"';
  EXPECT_NE(sheet->ConditionalFormats[0].indexOf(expected), -1) << sheet->ConditionalFormats[0].toStdString();
  EXPECT_NE(sheet->DataValidations.indexOf(expected), -1) << sheet->DataValidations.toStdString();
  // The blank after the element name keeps the enclosing dataValidations element from being
  // counted.
  EXPECT_EQ(sheet->DataValidations.count("<dataValidation "), 1);
  // The list source reaching the row after the band grows with it.
  EXPECT_NE(sheet->DataValidations.indexOf("$A$3:$A$6"), -1) << sheet->DataValidations.toStdString();
}

const TRangeXmlCase kRangeXmlCases[] = {
    {"OnTheBandRowStays", "B3", "B3"},
    {"ReachingTheRowAfterGrows", "B3:B4", "B3:B6"},
    {"BelowMoves", "B5", "B7"},
    {"AboveStays", "B1:B2", "B1:B2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TemplateRunRangeXmlTest, ::testing::ValuesIn(kRangeXmlCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Build prepares the fixture just before the run. Message is the complete expected text including
// its place, not a part of it.
struct TBadTemplate {
  const char* Message;
  std::function<void(TemplateRunTest&)> Build;
};

class TemplateRunErrorTest : public TemplateRunTest, public ::testing::WithParamInterface<TBadTemplate> {};

TEST_P(TemplateRunErrorTest, TheErrorNamesItsPlace) {
  GetParam().Build(*this);
  // A run without an error gives an empty text, which matches no message in the table.
  EXPECT_EQ(Error(), QString::fromUtf8(GetParam().Message));
}

const TBadTemplate kBadTemplates[] = {
    {"List!B2: \"nothing\" is not defined", [](TemplateRunTest& t) { t.Put("B2", "<#nothing>"); }},
    {"List!A3: row height: \"tall\" is not a size", [](TemplateRunTest& t) { t.Put("A3", "<#row height(tall)>"); }},
    {"List!A1: delete range: shift must be __, _, I_ or II_, not \"x\"",
     [](TemplateRunTest& t) { t.Put("A1", "<#delete range(A2:B2;x)>"); }},
    {"List!A1: merge range: \"A0\" is not a range", [](TemplateRunTest& t) { t.Put("A1", "<#merge range(A0)>"); }},
    {"List!A2: table \"nosuch\" of band \"__nosuch__\" not defined",
     [](TemplateRunTest& t) { t.Name("__nosuch__", "List!$2:$2"); }},
    {"List!A3: band \"__b__\" overlaps band \"__a__\"",
     [](TemplateRunTest& t) {
       // Both tables are defined so that the run gets past the check for missing tables. The bands
       // share row 3, but neither contains the other, so they cannot be master and detail.
       t.Table("a", {"v"}, {{"1"}});
       t.Table("b", {"v"}, {{"1"}});
       t.Name("__a__", "List!$2:$3");
       t.Name("__b__", "List!$A$3:$B$4");
     }},
    {"List!A2: FIXED band \"__a__FIXED\" may not have the detail band \"__b__\"",
     [](TemplateRunTest& t) {
       t.Table("a", {"v"}, {{"1"}});
       t.Table("b", {"v"}, {{"1"}});
       // Row 3 lies fully inside rows 2 to 3, which would be a valid detail if the outer band were
       // not FIXED.
       t.Name("__a__FIXED", "List!$2:$3");
       t.Name("__b__", "List!$3:$3");
     }},
    {"List!A1: boom",
     [](TemplateRunTest& t) {
       t.Put("A1", "<#fail>");
       // An ordinary exception from a user function also has to come out as a template error with
       // its cell; otherwise Error() would not catch it.
       t.report.SetUserFunction(QStringLiteral("fail"),
                                [](const TTemplateValues&) -> TTemplateValue { throw std::runtime_error("boom"); });
     }},
    {"List!A1: tag \"include\" is refused", [](TemplateRunTest& t) { t.Put("A1", "<#include(x)>"); }},
    {"List!XFD1: band \"II_t_II\" needs more than 16384 columns",
     [](TemplateRunTest& t) {
       // Two records are needed: the first fits into the last column, the second would need one
       // more.
       t.Table("t", {"v"}, {{"1"}, {"2"}});
       t.Name("II_t_II", "List!$XFD:$XFD");
     }},
    {"List!A1048576: band \"__t__\" needs more than 1048576 rows",
     [](TemplateRunTest& t) {
       t.Table("t", {"v"}, {{"1"}, {"2"}});
       t.Name("__t__", "List!$1048576:$1048576");
     }},
    {"List!picture \"<#nothing>\": \"nothing\" is not defined",
     [](TemplateRunTest& t) {
       // A picture error gives the picture's name, with the tag as written, in place of a cell.
       TSheetPicture p;
       p.Name = QStringLiteral("<#nothing>");
       p.Data = Png(1, 1);
       t.sheet->Pictures.push_back(p);
     }},
    {"List!C3 hyperlink: \"nothing\" is not defined",
     [](TemplateRunTest& t) {
       t.sheet->Hyperlinks.push_back({{3, 3, 3, 3}, QStringLiteral("https://example.org/<#nothing>"), {}, {}, {}});
     }},
    {"List!header: \"nothing\" is not defined",
     [](TemplateRunTest& t) { t.sheet->HeaderFooter.DefaultFooter = QStringLiteral("&C<#nothing>"); }},
    {"List!A1: <#formula>: \"=1+\" is not a formula", [](TemplateRunTest& t) { t.Put("A1", "<#formula>=1+"); }},
    {"List!C3: charts are not supported",
     [](TemplateRunTest& t) {
       // The anchor counts rows and columns from 0, so column 2 and row 2 are reported as C3.
       t.sheet->RawAnchors.push_back(
           "<xdr:twoCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row>"
           "</xdr:from><xdr:graphicFrame><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></a:graphic></xdr:graphicFrame>"
           "</xdr:twoCellAnchor>");
     }},
};

// There is no name function here, as the messages are not valid test names. The cases are
// numbered, and inserting one changes the numbers after it.
INSTANTIATE_TEST_SUITE_P(Cases, TemplateRunErrorTest, ::testing::ValuesIn(kBadTemplates));

}  // namespace
}  // namespace ulvek::test
