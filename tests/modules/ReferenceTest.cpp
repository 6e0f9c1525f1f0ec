// Checks against LibreOffice (label "reference"): the shipped report
// templates filled as the program fills them print the same pages in
// LibreOffice as here (tests/support/ReferencePages.h). Skipped, visibly,
// when LibreOffice or pdftoppm is not installed
// (tools/install-deps.sh --with-reference).

#include <gtest/gtest.h>

#include <atomic>

#include "modules/cards/CardReports.h"
#include "modules/transport/CMRReports.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportPreview.h"
#include "reports/render/FontSubstitution.h"
#include "reports/template/TemplateRun.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/modules/SafetyCardFixture.h"
#include "tests/support/ReferencePages.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

QString ShippedTemplate(const char* name) {
  return QString::fromStdString(SourceDir()) + "/tests/peer/templates/" + name;
}

// A consignment-note page of the note's page documents, its lines those products.
json NotePage(const char* kind, const char* label, const std::vector<std::string>& products) {
  json lines = json::array();
  for (const std::string& p : products)
    lines.push_back(json::array({p, "Výrobek " + p, "1", "10 l", "", "", "", "10", "e30=", "", "0", "", "0", ""}));
  return {{kind, 1}, {"No", 202612150041}, {"pagelabel", label}, {"Items", lines.dump()}};
}

// The list template run as a list report does it: captions, records and a sum.
std::unique_ptr<TWorkbook> ListReport() {
  TXlsxReadResult read = ReadXlsxFile(ShippedTemplate("report.xlsx"));
  EXPECT_TRUE(read.Workbook) << read.Error.toStdString();
  if (!read.Workbook) return nullptr;
  TTemplateReport report(read.Workbook.get());
  report.SetValue("Width0", 30);
  report.SetValue("Width1", 50);
  report.SetValue("Width2", 20);
  report.SetValue("Align2", 2);
  report.SetValue("PageOrientation", 0);
  report.SetValue("ColumnCount", 3);
  for (const char* name : {"PctW", "fontformat"}) EXPECT_TRUE(RegisterReportFunction(report, name, TTextContext{}));
  std::vector<TColumnRecord> captions(1), records, sums(1);
  captions[0].c = {"Název", "CAS", "Množství"};
  const char* names[] = {"Aceton", "Toluen", "Ethanol", "Kyselina sírová 96 %", "Methanol technický"};
  const char* cas[] = {"67-64-1", "108-88-3", "64-17-5", "7664-93-9", "67-56-1"};
  double total = 0;
  for (int i = 0; i < 70; ++i) {
    TColumnRecord r;
    const double amount = 2.5 * (i % 9 + 1);
    total += amount;
    r.c = {QStringLiteral("%1 (%2)").arg(names[i % 5]).arg(i + 1), cas[i % 5], QString::number(amount)};
    records.push_back(r);
  }
  sums[0].c = {"Celkem", "", QString::number(total)};
  report.AddTable("header", ColumnRecordTable(captions));
  report.AddTable("record", ColumnRecordTable(records));
  report.AddTable("sum", ColumnRecordTable(sums));
  try {
    RunTemplate(report, {});
  } catch (const ETemplateError& e) {
    ADD_FAILURE() << e.what();
    return nullptr;
  }
  return std::move(read.Workbook);
}

class Reference : public SafetyCardFixture {
 protected:
  void SetUp() override {
    SafetyCardFixture::SetUp();
    pages = std::make_unique<TReferencePages>(QStringLiteral(ULVEK_SOFFICE), QStringLiteral(ULVEK_PDFTOPPM), "modules");
    if (!pages->Available()) GTEST_SKIP() << TReferencePages::SkipReason();
    ASSERT_TRUE(RegisterReportFonts().Missing.isEmpty());
    const QString data = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("reference/modules-data");
    QDir(data).removeRecursively();
    state->TempPath = (data + "/data/").toStdString();
    state->SetReportPath((data + "/reports/").toStdString());
    CountShownErrors(*errorUi, shown, lastShown);
  }
  std::unique_ptr<TReportPreview> NewPreview(const char* title) {
    return std::make_unique<TReportPreview>(nullptr, QString::fromUtf8(title), nullptr, true, QString::fromUtf8(title),
                                            nullptr, "CZ", all.get());
  }
  std::unique_ptr<TReferencePages> pages;
  TFaked<TFakeErrorUi> errorUi;
  std::atomic<int> shown{0};
  QStringList lastShown;
};

// The pages of a consignment note: road pages numbered on, the transport
// document, the air and sea declarations.
TEST_F(Reference, TheConsignmentNotePrintsTheSamePagesAsLibreOffice) {
  auto note = NewPreview("CMR");
  CreateCMRPreview(*note,
                   {NotePage("CMR", " (1/2)", {"A", "B", "C"}), NotePage("CMR", " (2/2)", {"D"}),
                    NotePage("doklad", "", {"A", "B"}), NotePage("Iata", "", {"A"}), NotePage("Imdg", "", {"B"})},
                   ShippedTemplate("cmr.xlsx"), QStringLiteral("Nákladní list"));
  ASSERT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  ASSERT_TRUE(note->Workbook);
  pages->Add("consignment", std::move(note->Workbook));
  pages->Convert();
  RecordProperty("soffice_ms", int(pages->ConversionMs));
  pages->ComparePages("consignment");
}

// The safety card (fitted to one page, top-aligned texts in tall rows) and
// the list template (columns sized by the caller, fitted to the page's
// width, captions centred, records top-aligned).
TEST_F(Reference, TheSafetyCardAndTheListTemplatePrintTheSamePagesAsLibreOffice) {
  TSafetyCardRequest request;
  request.PPE = ScFlags({0, 1, 3, 4});
  auto doc = Build({kScCorrosive, kScMethanol}, request);
  ASSERT_TRUE(doc);
  auto card = NewPreview("Karta");
  CreateSafetyCardPreview(*card, *doc, ShippedTemplate("safetycard.xlsx"), QStringLiteral("Bezpečnostní karta"));
  ASSERT_EQ(shown.load(), 0) << lastShown.join(" | ").toStdString();
  ASSERT_TRUE(card->Workbook);
  auto list = ListReport();
  ASSERT_TRUE(list);
  pages->Add("safetycard", std::move(card->Workbook));
  pages->Add("listreport", std::move(list));
  pages->Convert();
  for (const char* name : {"safetycard", "listreport"}) {
    SCOPED_TRACE(name);
    pages->ComparePages(name);
  }
}

}  // namespace
}  // namespace ulvek::test
