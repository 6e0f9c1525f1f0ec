// The transport reports over the sample templates: the consignment note of
// page documents (road pages numbered on, air and sea pages counted, sheets
// named with the page label), the ADR form of items, and a whole note from
// the lines to the PDF.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>

#include "data/store/QueryResult.h"
#include "modules/transport/CMRClass.h"
#include "modules/transport/CMRDocument.h"
#include "modules/transport/CMRReports.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "reports/render/FontSubstitution.h"
#include "server/DataKeys.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/modules/CMRDocumentFixture.h"
#include "tests/support/PrintedText.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

QString SampleTemplate(const char* name) {
  const QString path = QString::fromStdString(SourceDir()) + "/tests/peer/templates/" + name;
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A missing template
  // is reported here and the path is still returned.
  EXPECT_TRUE(QFileInfo::exists(path)) << "sample template missing: " << path.toStdString();
  return path;
}

// Needs the pdftotext program on the path. The final "-" sends the text to standard output instead
// of a file. If the program does not start, a marker text comes back and shows up in the messages
// of the failing checks.
QString PdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!p.waitForStarted(10000)) return QStringLiteral("<pdftotext does not start>");
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The keys of a page document, none of which a reader should see.
QStringList CmrDocumentKeys() {
  return {"supl", "recip", "carrier", "load", "unload", "car", "UL", "CMRTyp", "Items", "pagelabel", "iatatgw"};
}

// Adds to the note fixture what a report needs: fonts, folders of its own and a count of the
// errors shown. The tests check shown after making a preview, since a failed report shows a
// message and leaves an error workbook instead of throwing.
class CMRReportsTest : public CMRDocumentFixture {
 protected:
  void SetUp() override {
    CMRDocumentFixture::SetUp();
    // Fonts are registered before any preview is made, so that every report of a test is laid out
    // with the same ones.
    RegisterReportFonts();
    ASSERT_TRUE(dir.isValid());
    // Both folders lie inside the temporary directory, so whatever a report writes goes away with
    // the fixture. The check of dir above must pass first, or the paths would start from an empty
    // one.
    state->TempPath = dir.path().toStdString() + "/data/";
    state->SetReportPath(dir.path().toStdString() + "/reports/");
    CountShownErrors(*errorUi, shown, lastShown);
  }
  std::unique_ptr<TReportPreview> NewPreview() {
    return std::make_unique<TReportPreview>(nullptr, QStringLiteral("CMR"), nullptr, true, QStringLiteral("CMR"),
                                            nullptr, "CZ", all.get());
  }
  // Makes a page document by hand, without a store or counter. The kind ("CMR", "doklad", "Iata"
  // or "Imdg") is the key set to 1, which decides the sheet made from the page. Items holds the
  // lines as json text, not as an array, just as in a built page.
  static json Page(const char* kind, const char* label, const std::vector<std::string>& products) {
    json lines = json::array();
    for (const std::string& p : products)
      lines.push_back(json::array({p, "Výrobek " + p, "1", "10 l", "", "", "", "10", "e30=", "", "0", "", "0", ""}));
    // All pages get the same number, as Build gives them; the report does the counting.
    json page = {{kind, 1}, {"No", 202612150041}, {"pagelabel", label}, {"Items", lines.dump()}};
    return page;
  }

  QTemporaryDir dir;
  TFaked<TFakeErrorUi> errorUi;
  std::atomic<int> shown{0};
  QStringList lastShown;
};

TEST_F(CMRReportsTest, PagesOfTheConsignmentNote) {
  // Eight entries but seven sheets: the empty object at the end has no kind and must be passed
  // over without an error.
  const std::vector<json> pages = {Page("CMR", " (1/3)", {"A", "B"}), Page("CMR", " (2/3)", {"C"}),
                                   Page("CMR", " (3/3)", {"D"}),      Page("doklad", "", {"A"}),
                                   Page("Iata", " (1/2)", {"A"}),     Page("Iata", " (2/2)", {"B"}),
                                   Page("Imdg", "", {"A"}),           json::object()};
  auto p = NewPreview();
  CreateCMRPreview(*p, pages, SampleTemplate("cmr.xlsx"), QStringLiteral("Nákladní list"));
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  const TWorkbook& wb = *p->Workbook;
  ASSERT_EQ(wb.SheetCount(), 7);
  // Road pages add their position to the shared number: 202612150041, then 42 and 43. The
  // transport document shows no number, and air and sea pages count from 1, each on their own.
  const QStringList titles = {"Nákladní list CMR č. 202612150041 (1/3)",
                              "Nákladní list CMR č. 202612150042 (2/3)",
                              "Nákladní list CMR č. 202612150043 (3/3)",
                              "Přepravní doklad ADR",
                              "Shipper's Declaration 1 (1/2)",
                              "Shipper's Declaration 2 (2/2)",
                              "Dangerous Goods Declaration 1"};
  QStringList names;
  for (int s = 0; s < wb.SheetCount(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(OutText(wb, s, 1, 1), titles[s]);
    names << wb.Sheet(s)->Name();
  }
  // The label " (1/3)" becomes "(1-3)" because Excel allows no slash in a sheet name.
  EXPECT_EQ(names[0], "CMR (1-3)");
  EXPECT_EQ(names[1], "CMR (2-3)");
  EXPECT_EQ(names[4], "CMR (1-2)");
  // removeDuplicates returns how many names it dropped, so 0 means all seven differ. The pages
  // without a label, the transport document and the sea page, are the ones that could clash.
  EXPECT_EQ(names.removeDuplicates(), 0) << names.join(", ").toStdString();
  // the record table "item": one row per line of the page
  EXPECT_EQ(OutText(wb, 0, 10, 1), "A");
  // The table starts at row 10, so the second line of a page lands in row 11.
  EXPECT_EQ(OutText(wb, 0, 11, 1), "B");
  EXPECT_EQ(OutText(wb, 0, 11, 2), "Výrobek B");
  EXPECT_EQ(OutText(wb, 1, 10, 1), "C");
  EXPECT_NE(OutText(wb, 1, 11, 1), "B");  // each page has its own lines
}

// Fills an item table with three products, two of which have an ADR record in Records(). The
// third, Voda, points to "999", which is not among them, and stands for an item without a form.
class ADRFormReportTest : public CMRReportsTest {
 protected:
  void SetUp() override {
    CMRReportsTest::SetUp();
    // The file row with ID 5 is written before CreateObject opens the item table for that same ID.
    Insert(Open(ldFiles), 5, {{"name", "Sklad"}, {"filename", "f5"}, {"no", 1}});
    ASSERT_EQ(all->CreateObject(ldtable0, 5), ldtable0);
    TBasicData* items = Open(ldtable0);
    Insert(items, 1,
           {{"nazev_prod", "Barva"}, {"adr", "30001"}, {"jn", "l"}, {"skupenstvi", "3"}, {"h", "[\"H225\"]"}});
    Insert(items, 2, {{"nazev_prod", "Sprej"}, {"adr", "30004"}, {"jn", "kg"}, {"skupenstvi", "5"}});
    Insert(items, 3, {{"nazev_prod", "Voda"}, {"adr", "999"}, {"jn", "l"}});
  }
  // Makes the table if needed and writes one row under a fixed ID, going past the data classes
  // straight to the database.
  void Insert(TBasicData* ds, int64_t id, const json& data) {
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {id, std::string("A"), data.dump()});
  }
  // The central server's records of the two ADR rows.
  static std::vector<json> Records() {
    // The two records differ where the form branches: a limited quantity against "0", a two-part
    // lq2 against a plain E0, and UN 1950 with its own wording. In podlimit the first part is the
    // category and the second the amount per transport unit, 333.
    return {json{{"id", "30001"},
                 {"un", "1263"},
                 {"t", "BARVA"},
                 {"a_c", "3"},
                 {"lq1", "5 L"},
                 {"lq2", "<b>E2<br>NA</b> / 30 ml"},
                 {"cbz", "3"},
                 {"dangercode", "33"},
                 {"podlimit", "2;333"}},
            json{{"id", "30004"},
                 {"un", "1950"},
                 {"t", "AEROSOLY"},
                 {"a_c", "2"},
                 {"lq1", "0"},
                 {"lq2", "<b>E0</b>"},
                 {"cbz", "2.1"},
                 {"dangercode", "23"},
                 {"podlimit", "2;333"}}};
  }
};

TEST_F(ADRFormReportTest, OneSheetPerItemWithAnADRRecord) {
  auto rows = QuietSelect(ldtable0, {}, "", 0, {"nazev_prod"}, {});
  ASSERT_TRUE(rows);
  // All three items go in, so the two sheets below show that the report itself leaves one out.
  ASSERT_EQ(rows->RowCount(), 3);
  auto p = NewPreview();
  CreateADRPreview(*p, Records(), *rows, ldtable0, SampleTemplate("adrform.xlsx"));
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  const TWorkbook& wb = *p->Workbook;
  ASSERT_EQ(wb.SheetCount(), 2);  // the item without a record has no sheet
  EXPECT_EQ(wb.Sheet(0)->Name(), "Barva");
  EXPECT_EQ(wb.Sheet(1)->Name(), "Sprej");
  EXPECT_EQ(OutText(wb, 0, 1, 1), "Barva");
  EXPECT_EQ(OutText(wb, 0, 3, 2), "1263");
  // the limited quantity with its texts
  EXPECT_EQ(OutText(wb, 0, 8, 2), "5 L na vnitřní obal<br>5 L na kus");
  // Row 8 gives the limit per inner packaging and per piece, row 9 only the one per piece, both
  // from the single lq1 value "5 L".
  EXPECT_EQ(OutText(wb, 0, 9, 2), "5 L na kus");
  // "NA" as the second part: both parts "not allowed", footnotes beside a danger label
  const QString lq2 = OutText(wb, 0, 10, 2);
  EXPECT_TRUE(lq2.contains("Vnitřní obal Nepovoleno<br>Vnější obal Nepovoleno")) << lq2.toStdString();
  EXPECT_TRUE(lq2.contains("*  Vyňaté množství")) << lq2.toStdString();
  EXPECT_EQ(OutText(wb, 0, 13, 2), "2");  // liquid (3) as transport type 2
  // "0": no limited quantity; E0: no footnotes; UN 1950: the aerosol wording
  EXPECT_EQ(OutText(wb, 1, 8, 2), "");
  EXPECT_EQ(OutText(wb, 1, 9, 2), "");
  const QString sprayLq2 = OutText(wb, 1, 10, 2);
  EXPECT_TRUE(sprayLq2.contains("Vnitřní obal E0")) << sprayLq2.toStdString();
  EXPECT_FALSE(sprayLq2.contains("*")) << sprayLq2.toStdString();
  // Put together from dangercode 23 in bold and the 333 of podlimit; the word in brackets is added
  // for UN 1950.
  EXPECT_EQ(OutText(wb, 1, 11, 2), "<b>23</b><br>333 kg na dopravní jednotku (aerosoly)");
  // State 5 gives transport type 2 as well, so the two states share one type.
  EXPECT_EQ(OutText(wb, 1, 13, 2), "2");
}

TEST_F(ADRFormReportTest, NoRecordNothingToReport) {
  // Selects only the item without a record, so the report has rows but nothing to print.
  auto rows = QuietSelect(ldtable0, {"nazev_prod"}, "", 0, {"nazev_prod"}, {"Voda"});
  ASSERT_TRUE(rows);
  auto p = NewPreview();
  CreateADRPreview(*p, Records(), *rows, ldtable0, SampleTemplate("adrform.xlsx"));
  // Exactly one message: the missing data must not be reported once more further on.
  EXPECT_EQ(shown.load(), 1);
  EXPECT_TRUE(lastShown.join(" ").contains(QString::fromUtf8(kNoDataMessage))) << lastShown.join(" | ").toStdString();
  EXPECT_GE(p->Workbook->SheetCount(), 1);  // the error workbook, never a workbook without sheets
}

// A note from its lines to the PDF: two ADR categories and a limited
// quantity, all four outputs; then a line without ADR joins.
TEST_F(CMRReportsTest, WholeNoteToPdf) {
  // Points are the quantity times the factor of the category: A gives 10 x 3 = 30 and B 20 x 1 =
  // 20. C is in limited quantity packaging and adds nothing; if it counted, category 3 would be 24
  // and the total 54.
  Line("A", "30001", "2", 10, 1);
  Line("B", "30002", "3", 20, 1);
  Line("C", "30001", "3", 4, 1, {{"adrpack", "1882451"}});  // limited quantity packaging
  TUlimitRecord r = Compute();
  RawUTF8 message;
  ASSERT_TRUE(TCMRClass::CheckMixedLoading(message)) << message;
  EXPECT_EQ(TCMRClass::CommonOutputs(r), CMROutputs({oCMR, oIMDG, oIATA}));
  TCMRDataRecord h = Header(true, true, true, true);
  // Replaces the fixed status of Header and adds the points. This must happen before Build, which
  // copies them into the pages; otherwise the line of points in the PDF would stay empty.
  h.Status = TCMRClass::NoteStatus(r);
  h.CategoryPoints = TCMRClass::PointsByCategory(r);
  h.Points = TCMRClass::TotalPoints(r);
  EXPECT_EQ(h.Status, 2);
  EXPECT_EQ(h.Points, 50);
  const auto pages = Build(h, r);
  ASSERT_EQ(pages.size(), 4u);
  auto p = NewPreview();
  CreateCMRPreview(*p, pages, SampleTemplate("cmr.xlsx"), QStringLiteral("Nákladní list"));
  EXPECT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  ASSERT_EQ(p->Workbook->SheetCount(), 4);
  const QString pdf = dir.filePath("cmr.pdf");
  p->ExportTo(pdf, TPreviewOutput::pfPdf, TPreviewOptions{});
  const QString text = PdfText(pdf);
  // The first road page adds 0 to the note number, so the PDF shows the drawn number itself.
  const QString number = QString::number(TodayBase() + 7);
  EXPECT_TRUE(text.contains("Nákladní list CMR č. " + number)) << text.toStdString();
  EXPECT_TRUE(text.contains("Přepravní doklad ADR")) << text.toStdString();
  EXPECT_TRUE(text.contains("Shipper's Declar")) << text.toStdString();
  EXPECT_TRUE(text.contains("Dangerous Goods Declar")) << text.toStdString();
  EXPECT_TRUE(text.contains("Výrobek C")) << text.toStdString();
  // the parties by name and address, the points by category, the lines' UN numbers and units
  const QString plain = ReadPrintedPdf(pdf).Simplified();
  // Each party is printed by name although the header holds only its row id, which shows that the
  // lookup reached the sheet. Categories without points stay blank instead of showing 0.
  for (const char* expected : {"Odesílatel: Vzorová chemie s.r.o.", "Příjemce: Barvy Ostrava s.r.o.",
                               "Dopravce: Rychlá doprava a.s.", "Vozidlo: 1B2 3456",
                               "kat. 1: , kat. 2: 30, kat. 3: 20, kat. 4: , celkem: 50", "1263", "3082", "10 l"})
    EXPECT_TRUE(plain.contains(QString::fromUtf8(expected))) << expected << "\n" << plain.toStdString();
  EXPECT_TRUE(PrintedTextIsClean(pdf, CmrDocumentKeys()));

  // a line without ADR: no air or sea, and the transport document keeps the ADR lines only
  Line("D", "", "", 5, 0);
  // The totals above were taken before line D existed, so they are computed again; one line
  // without ADR is enough to leave only the road output.
  r = Compute();
  EXPECT_EQ(TCMRClass::CommonOutputs(r), CMROutputs({oCMR}));
  const auto second = Build(Header(true, true, false, false), r);
  ASSERT_EQ(second.size(), 2u);
  // Four lines still fit one road page, so the two pages are the road page with all lines and the
  // transport document with three.
  EXPECT_EQ(PageLines(second[0]).size(), 4u);
  const json documentLines = PageLines(second[1]);
  ASSERT_EQ(documentLines.size(), 3u);
  for (const json& line : documentLines) EXPECT_NE(line[0], "D");
  // A new preview, so that no sheet of the first note can reach the second PDF.
  auto q = NewPreview();
  CreateCMRPreview(*q, second, SampleTemplate("cmr.xlsx"), QStringLiteral("Nákladní list"));
  const QString secondPdf = dir.filePath("cmr2.pdf");
  q->ExportTo(secondPdf, TPreviewOutput::pfPdf, TPreviewOptions{});
  const QString secondText = PdfText(secondPdf);
  EXPECT_TRUE(secondText.contains("Výrobek D")) << secondText.toStdString();
  EXPECT_FALSE(secondText.contains("Shipper")) << secondText.toStdString();
  EXPECT_TRUE(PrintedTextIsClean(secondPdf, CmrDocumentKeys()));
}

}  // namespace
}  // namespace ulvek::test
