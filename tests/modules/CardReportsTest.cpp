// The card reports over the sample templates: a general and a KHS card go
// to their template sheets, products of one name get sheets of their own,
// emergency cards shrink to 60 percent for good after a card with many
// statements, and a missing template gives the error workbook. The results
// are read back with the program's XLSX reader and with python3-openpyxl.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

#include "modules/cards/CardReports.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "reports/render/FontSubstitution.h"
#include "reports/workbook/Xlsx.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/modules/SafetyCardFixture.h"
#include "tests/support/PrintedText.h"
#include "tests/support/TestSupport.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek::test {
namespace {

// Uses EXPECT rather than ASSERT because the function returns a value: a missing template is
// reported here, and the test still runs on with the path.
QString CardSampleTemplate(const char* name) {
  const QString path = QString::fromStdString(SourceDir()) + "/tests/peer/templates/" + name;
  EXPECT_TRUE(QFileInfo::exists(path)) << "sample template missing: " << path.toStdString();
  return path;
}

// The texts of a sheet's column A, top to bottom.
QStringList CardColumnA(const TWorkbook& wb, int sheet) {
  // Sheets are counted from 0, rows and columns from 1. The list has 60 entries, empty cells
  // included, so an index is the row less one: at(0) is A1. A sheet that does not exist gives an
  // empty list, so callers check the sheet count before using at().
  QStringList out;
  const TWorksheet* s = wb.Sheet(sheet);
  for (int r = 1; s && r <= 60; ++r) out << s->Value(r, 1).Text;
  return out;
}

// Each test builds a card document with the base fixture's Build, fills a preview from a template
// file, and checks both the workbook and the number of errors shown on the way.
class CardReportsTest : public SafetyCardFixture {
 protected:
  // The base SetUp comes first, as the lines after it already use the state.
  void SetUp() override {
    SafetyCardFixture::SetUp();
    RegisterReportFonts();
    // Without a valid directory its path is empty, and the two paths below would turn into
    // "/data/" and "/reports/" at the root of the disk.
    ASSERT_TRUE(dir.isValid());
    state->TempPath = dir.path().toStdString() + "/data/";
    state->SetReportPath(dir.path().toStdString() + "/reports/");
    // From here each error message adds to the count and its text is kept, so a test can expect
    // exactly 0 or 1 and print the wording when it fails.
    CountShownErrors(*errorUi, shown, lastShown);
  }
  std::unique_ptr<TReportPreview> NewPreview() {
    return std::make_unique<TReportPreview>(nullptr, QStringLiteral("Karta"), nullptr, true, QStringLiteral("karta"),
                                            nullptr, "CZ", all.get());
  }
  // Saves the preview's workbook in the temporary directory, so the checks run on a real file and
  // not only on the objects in memory. A failed write is reported, and the path is returned all
  // the same.
  QString Written(const TReportPreview& p, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(WriteXlsxFile(*p.Workbook, path));
    return path;
  }

  // Declared first of these members, so it is destroyed last of them; its destructor removes the
  // files the test wrote.
  QTemporaryDir dir;
  TFaked<TFakeErrorUi> errorUi;
  std::atomic<int> shown{0};
  QStringList lastShown;
};

TEST_F(CardReportsTest, GeneralAndKhsCardsComeFromTheirTemplateSheets) {
  TSafetyCardRequest request;
  request.PPE = ScFlags({0, 1, 3, 4});
  auto doc = Build({kScCorrosive, kScMethanol}, request);
  ASSERT_TRUE(doc);
  auto p = NewPreview();
  // The title has blanks around it on purpose; the preview must hold it trimmed.
  CreateSafetyCardPreview(*p, *doc, CardSampleTemplate("safetycard.xlsx"), QStringLiteral("  Bezpečnostní karta "));
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  EXPECT_EQ(p->Title, QStringLiteral("Bezpečnostní karta"));
  const QString path = Written(*p, "cards.xlsx");

  const TXlsxReadResult back = ReadXlsxFile(path);
  ASSERT_TRUE(back.Workbook);
  ASSERT_EQ(back.Workbook->SheetCount(), 2);
  EXPECT_EQ(back.Workbook->Sheet(0)->Name(), QStringLiteral("Kyselina sírová 96 %"));
  EXPECT_EQ(back.Workbook->Sheet(1)->Name(), QStringLiteral("Methanol technický"));
  const QStringList general = CardColumnA(*back.Workbook, 0), khs = CardColumnA(*back.Workbook, 1);
  EXPECT_EQ(general.at(0), QStringLiteral("Bezpečnostní karta pracoviště"));
  EXPECT_TRUE(general.contains(QStringLiteral("Při styku s kůží"))) << general.join('|').toStdString();
  EXPECT_TRUE(general.contains(QStringLiteral("H314"))) << "the record table's H rows";
  EXPECT_EQ(khs.at(0), QStringLiteral("Karta KHS: toxické látky"));
  EXPECT_TRUE(khs.contains(QStringLiteral("Manipulace"))) << khs.join('|').toStdString();
  // This heading stands on the general card, so finding it here would mean the KHS card was filled
  // from the wrong sheet.
  EXPECT_FALSE(khs.contains(QStringLiteral("Při styku s kůží")));

  const auto dump = OpenpyxlDump(path);
  // The dump is const, and operator[] on a const JSON object with a missing key is undefined, so
  // the test has to stop here if the key is absent.
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  EXPECT_EQ(dump["sheets"][0]["name"], "Kyselina sírová 96 %");
  EXPECT_EQ(dump["sheets"][1]["name"], "Methanol technický");
  EXPECT_EQ(dump["sheets"][0]["page"]["fitToPage"], true) << "the general card fits one page";
  EXPECT_EQ(back.Workbook->Sheet(0)->PageSetup.FitHeight, 1);
  EXPECT_EQ(back.Workbook->Sheet(0)->PageSetup.FitWidth, 1);
  EXPECT_EQ(dump["sheets"][1]["page"]["fitToPage"], false);
}

// The card's page has no top margin: its title, the first row, must still
// be printed whole on the page, as must everything below it.
TEST_F(CardReportsTest, PrintedCardsKeepTheirTitlesOnThePage) {
  TSafetyCardRequest request;
  request.PPE = ScFlags({0, 1, 3, 4});
  auto doc = Build({kScCorrosive, kScMethanol}, request);
  ASSERT_TRUE(doc);
  auto p = NewPreview();
  CreateSafetyCardPreview(*p, *doc, CardSampleTemplate("safetycard.xlsx"), QStringLiteral("Bezpečnostní karta"));
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  const QString pdf = dir.filePath("cards.pdf");
  // Checks the printed result, since a title cut off by the page edge would still be present in
  // the workbook's cells.
  p->ExportTo(pdf, TPreviewOutput::pfPdf, TPreviewOptions{});
  const QString printed = ReadPrintedPdf(pdf).Simplified();
  EXPECT_TRUE(printed.contains(QStringLiteral("Bezpečnostní karta pracoviště"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Karta KHS: toxické látky"))) << printed.toStdString();
  EXPECT_TRUE(PrintedTextIsClean(pdf));
}

TEST_F(CardReportsTest, ProductsOfOneNameGetSheetsOfTheirOwn) {
  auto doc = Build({kScCorrosive, kScWaterGlass});
  ASSERT_TRUE(doc);
  // Both records get the same name, with four characters that a sheet name may not hold: "[", "]",
  // ":" and "/".
  for (TJSONDataRecord& r : doc->Records) r.Document["nazev_prod"] = "Směs [A]: 1/2";
  auto p = NewPreview();
  CreateSafetyCardPreview(*p, *doc, CardSampleTemplate("safetycard.xlsx"), QStringLiteral("Karta"));
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  const auto dump = OpenpyxlDump(Written(*p, "same.xlsx"));
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  ASSERT_EQ(dump["sheets"].size(), 2u);
  const std::string first = dump["sheets"][0]["name"], second = dump["sheets"][1]["name"];
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.find_first_of("[]:*?/\\"), std::string::npos) << name;
    // Each forbidden character becomes one underscore, so "[A]: 1/2" reads "_A__ 1_2". Only the
    // start is compared, because whatever makes the names differ may follow it.
    EXPECT_EQ(name.rfind("Směs _A__ 1_2", 0), 0u) << name;
  }
}

TEST_F(CardReportsTest, EmergencyCardsStayAtSixtyPercentAfterFifteenStatements) {
  auto doc = Build({kScCorrosive, kScFifteen, kScPlant});
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->Count(), 3);
  // a small card, the big one, a small one after it
  std::swap(doc->Records[1], doc->Records[2]);
  // The swap depends on the order in which Build returns the records. This stops the test if the
  // big card is not in the middle, where the expected scales would mean nothing.
  ASSERT_GE(CardContentSize(*doc, 1), 14);
  EXPECT_EQ(CardContentSize(*doc, 0), 2);
  auto p = NewPreview();
  CreateESafetyCardPreview(*p, *doc, CardSampleTemplate("ecard.xlsx"), QStringLiteral("Havarijní karta"));
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  const auto dump = OpenpyxlDump(Written(*p, "ecards.xlsx"));
  ASSERT_TRUE(dump.contains("sheets")) << dump.dump();
  ASSERT_EQ(dump["sheets"].size(), 3u);
  std::vector<int> scales;
  for (const auto& s : dump["sheets"]) scales.push_back(s["page"]["scale"].get<int>());
  // The first card has size 2 and keeps 66; the second reaches 14 and drops to 60; the third is
  // small but stays at 60, because the scale is carried from card to card.
  EXPECT_EQ(scales, (std::vector<int>{66, 60, 60}));
  const QStringList b = [&] {
    QStringList texts;
    // Sheet 1 is the big card, whose statements are looked for in column B.
    for (int r = 1; r <= 20; ++r) texts << p->Workbook->Sheet(1)->Value(r, 2).Text;
    return texts;
  }();
  EXPECT_TRUE(b.join('|').contains(QStringLiteral("H411 "))) << b.join('|').toStdString();
}

TEST_F(CardReportsTest, ScaleSteps) {
  struct TCase {
    int Largest, Before, Scale;
  };
  // Sizes up to 9 keep the scale, 10 and 11 give 64, 12 and 13 give 62, and 14 or more gives 60.
  // The last case starts from 60 with size 3 and stays there: a small card never raises the scale
  // again.
  for (const TCase& c : {TCase{0, 66, 66}, TCase{9, 66, 66}, TCase{10, 66, 64}, TCase{11, 66, 64}, TCase{12, 64, 62},
                         TCase{13, 66, 62}, TCase{14, 62, 60}, TCase{30, 66, 60}, TCase{3, 60, 60}})
    EXPECT_EQ(EmergencyCardScale(c.Largest, c.Before), c.Scale) << c.Largest;
}

TEST_F(CardReportsTest, MissingTemplateGivesTheErrorWorkbook) {
  auto doc = Build({kScCorrosive});
  ASSERT_TRUE(doc);
  auto p = NewPreview();
  // Nothing has written this file to the temporary directory, so opening the template must fail.
  CreateSafetyCardPreview(*p, *doc, dir.filePath("none.xlsx"), QStringLiteral("Karta"));
  EXPECT_EQ(shown.load(), 1);
  EXPECT_TRUE(lastShown.join(" ").contains(QStringLiteral("none.xlsx"))) << lastShown.join(" | ").toStdString();
  // After the error the preview still holds a workbook with at least one sheet.
  EXPECT_GE(p->Workbook->SheetCount(), 1);
}

}  // namespace
}  // namespace ulvek::test
