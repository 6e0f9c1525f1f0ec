// Checks against LibreOffice (label "reference"): a list report of five
// pages with print titles and a page-numbered footer prints the same pages
// in LibreOffice as here (tests/support/ReferencePages.h). Skipped, visibly,
// when LibreOffice or pdftoppm is not installed
// (tools/install-deps.sh --with-reference).

#include <gtest/gtest.h>

#include "tests/render/RenderTestSupport.h"
#include "tests/support/ReferencePages.h"

namespace ulvek {
namespace {

std::unique_ptr<TWorkbook> ListReport() {
  auto wb = std::make_unique<TWorkbook>();
  TWorksheet& s = *wb->Sheet(0);
  test::FillList(*wb, s, 200, 5);
  wb->SetPrintTitles(0, 1, 1);
  s.HeaderFooter.DefaultFooter = "&Rpage &P of &N";
  return wb;
}

class Reference : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pages = new test::TReferencePages(QStringLiteral(ULVEK_SOFFICE), QStringLiteral(ULVEK_PDFTOPPM), "render");
    if (!pages->Available() || !test::ReportFontsReady()) return;
    pages->Add("list", ListReport());
    pages->Convert();
  }
  static void TearDownTestSuite() {
    delete pages;
    pages = nullptr;
  }
  void SetUp() override {
    if (!pages->Available()) GTEST_SKIP() << test::TReferencePages::SkipReason();
    ASSERT_TRUE(test::ReportFontsReady());
  }
  static test::TReferencePages* pages;
};
test::TReferencePages* Reference::pages = nullptr;

TEST_F(Reference, ListReportPrintsTheSamePagesAsLibreOffice) { pages->ComparePages("list"); }

}  // namespace
}  // namespace ulvek
