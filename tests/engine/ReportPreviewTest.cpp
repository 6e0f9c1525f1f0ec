// One report from template to output workbook: the placeholder sheet, the
// runs appending their sheets, the error workbook and the page set-up.

#include <gtest/gtest.h>

#include <QFile>

#include "data/numbers/DateUtils.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"
#include "tests/engine/EngineTestSupport.h"

namespace ulvek::test {
namespace {

// The rows of the error workbook, by value.
enum TErrorRow {
  // Rows count from one, while sheet indexes count from zero. Rows 11 to 13 have no name here, so
  // erData needs its explicit value.
  erFunction = 3,
  erError = 4,
  erIndex = 5,
  erLic = 6,
  erCompany = 7,
  erUser = 8,
  erUlvek = 9,
  erOs = 10,
  erData = 14
};

class ReportPreviewTest : public EngineFixture {
 protected:
  // Reads column 2 of sheet 0, so it holds only while the error sheet comes first. A later good
  // run is appended behind it and leaves these reads valid.
  QString ErrorValue(const TReportPreview& p, TErrorRow row) { return OutText(*p.Workbook, 0, row, 2); }
};

TEST_F(ReportPreviewTest, ANewPreviewHoldsOnlyThePlaceholderSheet) {
  auto p = NewPreview("DE");
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("<#Tarvenholm Ulvek> Empty Sheet"));
  EXPECT_EQ(p->Language, "DE");
  EXPECT_EQ(p->Outputs, 103u);
  EXPECT_EQ(p->ColumnsPerPage, 8);
  EXPECT_EQ(p->ExportValue, 120);
  EXPECT_EQ(p->ExportMode, 1);
  EXPECT_DOUBLE_EQ(p->Margins[1], 0.9055118110237);
  EXPECT_EQ(p->LogoLayout.Left, 25);
  EXPECT_EQ(p->LogoLayout.Top, 0);
  EXPECT_DOUBLE_EQ(p->LogoLayout.Zoom, 1.0);
  EXPECT_FALSE(p->HasLogo);  // a company without pictures
  EXPECT_FALSE(p->UseWatermark);
  // Asking for the watermark is not enough to switch it on; with this fixture's company the flag
  // stays false.
  p->SetWatermark(true);
  EXPECT_FALSE(p->UseWatermark);
  EXPECT_FALSE(p->Workbook->Author.isEmpty());
}

TEST_F(ReportPreviewTest, TheCurrentLanguageServesWhenNoneIsGiven) {
  // Set before the preview is built, because the empty language argument is already resolved when
  // NewPreview returns.
  state->SetLanguage("EN");
  auto p = NewPreview("");
  EXPECT_EQ(p->Language, "EN");
}

TEST_F(ReportPreviewTest, ThreeRunsGiveThreeSheetsAndThePlaceholderGoes) {
  const QString path = WriteTemplate(*ValueTemplate(), QStringLiteral("value.xlsx"));
  auto p = NewPreview();
  // Each run loads and opens the template anew. SetValue stands between OpenTemplate and
  // RunReport, so that the value is there when the tags are filled.
  for (int run = 1; run <= 3; ++run) {
    p->LoadTemplate(path);
    p->OpenTemplate();
    p->Report->SetValue(QStringLiteral("Title"), QStringLiteral("run %1").arg(run));
    // The result is the sheet count of the output. The placeholder is still among the sheets, so
    // run 1 gives 2 and run 3 gives 4.
    EXPECT_EQ(p->RunReport(QStringLiteral("Three")), run + 1);
  }
  // A sheet other than the first is made active so that the reset to 0 by DeleteEmptySheet can be
  // seen.
  p->Workbook->ActiveSheet = 2;
  p->DeleteEmptySheet();
  ASSERT_EQ(p->Workbook->SheetCount(), 3);
  EXPECT_EQ(p->Workbook->ActiveSheet, 0);
  // With the placeholder gone the report sheets move down by one: run 1 is now sheet 0.
  for (int s = 0; s < 3; ++s) EXPECT_EQ(OutText(*p->Workbook, s, 1, 1), QStringLiteral("run %1").arg(s + 1));
  EXPECT_FALSE(p->TemplateStream);
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0);
}

TEST_F(ReportPreviewTest, TheRunsCommonValuesReachTheTemplate) {
  // The text after a semicolon is the default for an unset value. It is empty for the last two
  // tags, so a missing page text would not fail the run but leave a gap, which the comparison
  // below detects.
  auto wb = ValueTemplate(QStringLiteral("<#Licno>|<#RepLang>|<#RepPage;>|<#RepPageOf;>"));
  auto p = NewPreview("EN");
  p->LoadTemplate(WriteTemplate(*wb, QStringLiteral("common.xlsx")));
  p->OpenTemplate();
  p->RunReport(QStringLiteral("Common"));
  EXPECT_EQ(OutText(*p->Workbook, 1, 1, 1), QStringLiteral("CUST1|EN|") + p->PageText + '|' + p->OfText);
}

TEST_F(ReportPreviewTest, SelectedSheetsAreCopiedWhenAsked) {
  auto wb = ValueTemplate(QStringLiteral("one"));
  wb->AddSheet(QStringLiteral("Two"))->SetText(1, 1, QStringLiteral("two"));
  wb->AddSheet(QStringLiteral("Three"))->SetText(1, 1, QStringLiteral("three"));
  const QString path = WriteTemplate(*wb, QStringLiteral("three.xlsx"));
  struct TCase {
    bool CopySelected;
    std::vector<int> Sheets;
    QStringList Expected;
  };
  // The list holds one-based sheet numbers and its order is the order of the output: {3, 1} gives
  // "three", then "one". Without the flag the first sheet alone is run; with the flag and an empty
  // list all of them are.
  const TCase cases[] = {
      {false, {}, {"one"}},
      {true, {}, {"one", "two", "three"}},
      {true, {3, 1}, {"three", "one"}},
      {true, {1, 2, 3, 1}, {"one", "two", "three"}},  // more sheets listed than there are: all
  };
  for (const TCase& c : cases) {
    auto p = NewPreview();
    p->LoadTemplate(path);
    p->OpenTemplate();
    // The placeholder counts too, so {3, 1} returns 1 + 2 = 3.
    EXPECT_EQ(p->RunReport(QStringLiteral("Copy"), nullptr, nullptr, &c.Sheets, c.CopySelected), 1 + c.Expected.size());
    p->DeleteEmptySheet();
    QStringList got;
    for (int s = 0; s < p->Workbook->SheetCount(); ++s) got << OutText(*p->Workbook, s, 1, 1);
    EXPECT_EQ(got, c.Expected);
  }
}

TEST_F(ReportPreviewTest, TheErrorWorkbookHoldsTheValues) {
  state->SetActiveCompany(0);
  TUser user;
  user.UserName = "novak";
  state->SetActiveUser(user);
  auto p = NewPreview();
  // No JSON is passed to ReportError below, so this record becomes the content of the data row: an
  // array whose first element has the second text under "c1".
  p->AddRecord(0, {QStringLiteral("Aceton"), QStringLiteral("67-64-1")});
  // The last argument asks for the message to be shown, which raises the counter to 1.
  p->ReportError(QStringLiteral("Nenalezena data"), QStringLiteral("CreateListPreview"), true);
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("Error"));
  EXPECT_EQ(ErrorValue(*p, erFunction), QStringLiteral("CreateListPreview"));
  EXPECT_EQ(ErrorValue(*p, erError), QStringLiteral("Nenalezena data"));
  // No index was passed, and the row stays empty instead of showing a default number.
  EXPECT_EQ(ErrorValue(*p, erIndex), QString());
  EXPECT_EQ(ErrorValue(*p, erLic), QStringLiteral("CUST1"));
  EXPECT_EQ(ErrorValue(*p, erCompany), QStringLiteral("0"));
  EXPECT_EQ(ErrorValue(*p, erUser), QStringLiteral("novak"));
  EXPECT_EQ(ErrorValue(*p, erUlvek), QStringLiteral("9.1.2"));
  EXPECT_EQ(ErrorValue(*p, erOs), QStringLiteral("Linux test"));
  EXPECT_EQ(nlohmann::json::parse(ErrorValue(*p, erData).toStdString())[0]["c1"], "67-64-1");
  EXPECT_TRUE(p->Workbook->Sheet(0)->HeaderFooter.DefaultHeader.contains(QStringLiteral("reportu")));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(lastShown.value(0).contains(QStringLiteral("Nenalezena data")), true);
  // placeholder gone already: deleting it changes nothing
  p->DeleteEmptySheet();
  EXPECT_EQ(p->Workbook->SheetCount(), 1);
}

TEST_F(ReportPreviewTest, TheErrorDataIsTheIndexedObjectOrTheRecords) {
  const nlohmann::json data = nlohmann::json::parse(R"([{"id":1},{"id":2,"n":"Toluen"}])");
  auto p = NewPreview();
  // The index counts from zero, so 1 picks the object with id 2. That object alone is written, as
  // compact JSON, and the comparison below depends on its exact text.
  p->ReportError(QStringLiteral("broken"), QStringLiteral("Item"), false, &data, 1);
  EXPECT_EQ(ErrorValue(*p, erIndex), QStringLiteral("1"));
  EXPECT_EQ(ErrorValue(*p, erData), QStringLiteral(R"({"id":2,"n":"Toluen"})"));
  EXPECT_EQ(shown, 0);  // not shown when not asked
}

TEST(CutDataText, TenThousandCharactersNeverHalfACharacter) {
  EXPECT_EQ(CutDataText(QStringLiteral("short")), QStringLiteral("short"));
  const QString plain(12000, QChar('x'));
  EXPECT_EQ(CutDataText(plain).size(), 10000);
  // a character outside the basic plane straddling the limit is left out whole
  QString straddling(9999, QChar('a'));
  // The added character takes two UTF-16 units, at positions 9999 and 10000. A plain cut after
  // 10000 units would keep only its first half, so the result has to be one unit shorter than the
  // limit.
  straddling += QString::fromUcs4(U"\U0001F600") + QStringLiteral("tail");
  const QString cut = CutDataText(straddling);
  EXPECT_EQ(cut.size(), 9999);
  EXPECT_TRUE(cut.toUtf8().isValidUtf8());
  // Converting half a surrogate pair to UTF-8 replaces it with another character, and the bytes
  // would still be valid. Only reading the text back and comparing it shows such a loss.
  EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut);
}

TEST_F(ReportPreviewTest, ATemplateErrorGivesTheErrorWorkbookAndTheNextRunStartsFresh) {
  const QString broken = WriteTemplate(*ValueTemplate(QStringLiteral("<#NoSuchValue>")), QStringLiteral("bad.xlsx"));
  auto p = NewPreview();
  p->AddRecord(0, {QStringLiteral("row")});
  p->LoadTemplate(broken);
  p->OpenTemplate();
  // Set on the report object that is about to fail. If the next run reused that object, its tag
  // would print this text instead of the default "gone".
  p->Report->SetValue(QStringLiteral("Leftover"), QStringLiteral("from the failed run"));
  // The error sheet takes the place of the placeholder, so a failed first run returns 1 and not 2.
  EXPECT_EQ(p->RunReport(QStringLiteral("CreateBroken")), 1);
  EXPECT_TRUE(p->HasError);
  EXPECT_EQ(shown, 1);  // logged and shown once
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_TRUE(ErrorValue(*p, erError).contains(QStringLiteral("NoSuchValue"))) << ErrorValue(*p, erError).toStdString();
  EXPECT_EQ(ErrorValue(*p, erFunction), QStringLiteral("CreateBroken"));

  // the next run: a fresh report object, its sheet behind the error sheet
  p->LoadTemplate(WriteTemplate(*ValueTemplate(QStringLiteral("<#Leftover;gone>")), QStringLiteral("ok.xlsx")));
  p->OpenTemplate();
  // One error sheet and one report sheet; there is no placeholder left to count.
  EXPECT_EQ(p->RunReport(QStringLiteral("CreateGood")), 2);
  EXPECT_EQ(OutText(*p->Workbook, 1, 1, 1), QStringLiteral("gone"));
  EXPECT_EQ(shown, 1);
}

TEST_F(ReportPreviewTest, ATemplateThatIsNoWorkbookEndsInTheErrorWorkbook) {
  const QString path = dir.path() + "/notes.xlsx";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is plain text, not a workbook");
  // Closing writes the buffered text to disk before LoadTemplate looks at the file.
  f.close();
  auto p = NewPreview();
  p->LoadTemplate(path);
  // Finding the file is enough to set the name; the unreadable content matters only in the steps
  // after this.
  ASSERT_FALSE(p->TemplateName.isEmpty());
  p->OpenTemplate();
  // The failure does not reach the caller as an exception. It shows in the returned count, in
  // HasError and in the error workbook.
  EXPECT_EQ(p->RunReport(QStringLiteral("CreateNotes")), 1);
  EXPECT_TRUE(p->HasError);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(ErrorValue(*p, erError).contains(QStringLiteral("notes.xlsx")));
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("Error"));
}

TEST_F(ReportPreviewTest, AppendingTakesTheFirstSheetOfTheOther) {
  auto p = NewPreview();
  auto empty = NewPreview();
  // A preview holding nothing but its placeholder has no sheet to give, and a null pointer is
  // accepted as well.
  p->AppendPreview(empty.get(), QStringLiteral("nothing"));
  p->AppendPreview(nullptr, QStringLiteral("nothing"));
  ASSERT_EQ(p->Workbook->SheetCount(), 1);  // unchanged
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("<#Tarvenholm Ulvek> Empty Sheet"));

  auto other = NewPreview();
  other->Title = QStringLiteral("Other title");
  other->LoadTemplate(WriteTemplate(*ValueTemplate(QStringLiteral("appended")), QStringLiteral("a.xlsx")));
  other->OpenTemplate();
  other->RunReport(QStringLiteral("Other"));
  // Makes the report sheet the first one, which is the sheet an append takes.
  other->DeleteEmptySheet();
  // The first sheet appended replaces the placeholder of p, so the count stays 1. Characters that
  // a sheet name may not contain become underscores.
  p->AppendPreview(other.get(), QStringLiteral("Sheet/1?"));
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("Sheet_1_"));
  EXPECT_EQ(OutText(*p->Workbook, 0, 1, 1), QStringLiteral("appended"));
  EXPECT_EQ(p->Title, QStringLiteral("Other title"));
  // The same source can be appended again. Sheet names must be unique within a workbook, so the
  // cleaned name gets a number, and the new sheet becomes the active one.
  p->AppendPreview(other.get(), QStringLiteral("Sheet/1?"));
  ASSERT_EQ(p->Workbook->SheetCount(), 2);
  EXPECT_EQ(p->Workbook->ActiveSheet, 1);
  EXPECT_EQ(p->Workbook->Sheet(1)->Name(), QStringLiteral("Sheet_1_ 1"));
}

TEST_F(ReportPreviewTest, RenamingKeepsTheActiveSheet) {
  auto p = NewPreview();
  p->Workbook->AddSheet(QStringLiteral("Two"));
  // The second sheet is active while the first is renamed, so a rename that left its target active
  // would be noticed.
  p->Workbook->ActiveSheet = 1;
  p->RenameSheet(QStringLiteral("A:B"), 1);
  // Sheet numbers count from one here. Number 3 does not exist in a workbook of two sheets and is
  // passed over without an error.
  p->RenameSheet(QStringLiteral("ignored"), 3);
  EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("A_B"));
  EXPECT_EQ(p->Workbook->ActiveSheet, 1);
}

TEST_F(ReportPreviewTest, TheFileNameComesFromAOneRowQueryOrThePrefixAndDate) {
  // The cells are listed row by row under the column names: two cells make one row, the four below
  // make two.
  auto one = TSQLUlvekTableDB::FromCells({"ID", "n"}, {std::string("1"), std::string("Sklad: Brno")});
  auto two = TSQLUlvekTableDB::FromCells({"ID", "n"},
                                         {std::string("1"), std::string("a"), std::string("2"), std::string("b")});
  auto p = NewPreview();
  p->SetFileName(one.get(), QStringLiteral("ILNO"));
  EXPECT_EQ(p->OutputFileName, QStringLiteral("Sklad_ Brno"));
  // With two rows there is no single name to take, so the prefix and today's date are used.
  p->SetFileName(two.get(), QStringLiteral("ILNO"));
  QString date = FormatDate(QDate::currentDate(), DesktopTextContext().Formats);
  // Blanks go and dots become dashes, so a date written as "d. m. yyyy" ends as "d-m-yyyy".
  date.remove(' ');
  date.replace('.', '-');
  EXPECT_EQ(p->OutputFileName, QStringLiteral("ILNO ") + date);
  EXPECT_FALSE(p->OutputFileName.contains('.'));
  p->SetFileName(nullptr, QString());
  EXPECT_EQ(p->OutputFileName, QString());
  p->Title = QStringLiteral("List: all");
  // Called for its side effect: the file name is empty at this point, so it is filled from the
  // title, with the colon replaced.
  p->GetWorkbook();
  EXPECT_EQ(p->OutputFileName, QStringLiteral("List_ all"));
}

TEST_F(ReportPreviewTest, TextContentGoesLineByLineIntoColumnA) {
  auto p = NewPreview();
  // Lines are split at the line feed alone, so these four lines fill rows 1 to 4.
  p->SetTextContent(QStringLiteral("first\nsecond\r\nthird <souborobsah>\nlast"), QStringLiteral("Export: CZ"));
  const TWorksheet& s = *p->Workbook->Active();
  EXPECT_EQ(s.Name(), QStringLiteral("Export_ CZ"));
  EXPECT_EQ(p->Title, QStringLiteral("Export: CZ"));
  // Only the sheet's own name is cleaned; the title and this list keep the colon as given.
  EXPECT_EQ(p->SheetNames, QStringList{QStringLiteral("Export: CZ")});
  EXPECT_EQ(OutText(*p->Workbook, 0, 1, 1), QStringLiteral("first"));
  EXPECT_EQ(OutText(*p->Workbook, 0, 2, 1), QStringLiteral("second\r"));  // a CR LF text keeps its CR
  EXPECT_EQ(OutText(*p->Workbook, 0, 4, 1), QStringLiteral("last"));
  // The line with <souborobsah> stays in row 3, but at height 0 it takes up no space.
  EXPECT_EQ(s.RowHeight(3), 0);
  EXPECT_EQ(s.PageSetup.PaperSize, 9);
  EXPECT_EQ(s.PageSetup.HorizontalDpi, 600);
}

TEST_F(ReportPreviewTest, TitlesInTheHeaderPrintAsWrittenNotAsTemplateCode) {
  auto p = NewPreview();
  // Licno is a value the run knows, CUST1 in this fixture, so a title treated as template text
  // would show it.
  p->Title = QStringLiteral("Sklad <#Licno>");
  p->Subtitle = QStringLiteral("<#RepLang> list");
  p->LoadTemplate(WriteTemplate(*ValueTemplate(QStringLiteral("body")), QStringLiteral("titles.xlsx")));
  p->OpenTemplate();
  // Placed between opening and running, so the header it composes goes through the run's tag
  // processing.
  p->ComposePage();
  EXPECT_EQ(p->RunReport(QStringLiteral("Titles")), 2);
  const QString header = p->Workbook->Sheet(1)->HeaderFooter.DefaultHeader;
  EXPECT_FALSE(header.contains(QStringLiteral("CUST1"))) << header.toStdString();
  // U+2060 is the word joiner, which has no width. Between "<" and "#" it breaks up the tag
  // opening while the printed title looks the same.
  EXPECT_TRUE(header.contains(QStringLiteral("Sklad <\u2060#Licno>"))) << header.toStdString();
  EXPECT_TRUE(header.contains(QStringLiteral("<\u2060#RepLang> list"))) << header.toStdString();
  EXPECT_EQ(shown, 0);
}

TEST_F(ReportPreviewTest, ALogoThatIsNoPictureLeavesTheReportWithoutLogo) {
  const QString logo = dir.path() + "/logo.png";
  QFile f(logo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();
  auto p = NewPreview();
  p->LogoFile = logo;
  // Set by hand together with the file name, so that the run starts out expecting a logo and has
  // to withdraw the flag itself.
  p->HasLogo = true;
  p->Title = QStringLiteral("List");
  p->LoadTemplate(WriteTemplate(*ValueTemplate(QStringLiteral("body")), QStringLiteral("logo.xlsx")));
  p->OpenTemplate();
  p->ComposePage();
  EXPECT_EQ(p->RunReport(QStringLiteral("Logo")), 2);
  EXPECT_FALSE(p->HasError);
  EXPECT_FALSE(p->HasLogo);
  EXPECT_TRUE(p->Workbook->Sheet(1)->HeaderFooter.Picture(THeaderFooterSection::LeftHeader).Data.isEmpty());
  EXPECT_EQ(shown, 0);
}

TEST_F(ReportPreviewTest, MarginsAreCopiedInOrder) {
  auto p = NewPreview();
  p->SetMargins({1, 2, 3});
  // A shorter list replaces the margins from the front; the remaining three keep their defaults.
  EXPECT_EQ(p->Margins, (TPageMargins{1, 2, 3, 0.669291338582677, 0, 0}));
}

}  // namespace
}  // namespace ulvek::test
