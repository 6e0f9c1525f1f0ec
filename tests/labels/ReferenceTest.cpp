// Checks against LibreOffice (label "reference"): the shipped label template
// filled as the program fills it (two finished sizes, one with two languages
// side by side, and the print preparation with a sheet per language) prints
// the same pages in LibreOffice as here (tests/support/ReferencePages.h),
// all through one soffice run. Skipped, visibly, when LibreOffice or
// pdftoppm is not installed (tools/install-deps.sh --with-reference).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <memory>

#include "reports/engine/ReportPreview.h"
#include "reports/labels/LabelDocument.h"
#include "reports/labels/LabelReport.h"
#include "reports/render/FontSubstitution.h"
#include "tests/labels/LabelRows.h"
#include "tests/support/ReferencePages.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class Reference : public HazardRowsFixture {
 protected:
  void SetUp() override {
    HazardRowsFixture::SetUp();
    pages = std::make_unique<TReferencePages>(QStringLiteral(ULVEK_SOFFICE), QStringLiteral(ULVEK_PDFTOPPM), "labels");
    if (!pages->Available()) GTEST_SKIP() << TReferencePages::SkipReason();
    ASSERT_TRUE(RegisterReportFonts().Missing.isEmpty());
    InitReportResources();
    PutLabelRows(*reg.state, *reg.all);
    label = std::make_unique<TLabelData>(nullptr, kLabelMixture, reg.all->GetObject(ldtable0));
    label->SetProducerID(kLabelProducer);
    label->SetDistributorID(0);
  }
  // The label of these names and languages in a size, as the report makes it.
  std::unique_ptr<TWorkbook> Label(int size, int output, const std::vector<std::pair<const char*, const char*>>& langs) {
    std::vector<json> docs;
    for (const auto& [name, lang] : langs) {
      label->Name = name;
      auto doc = BuildLabelData(*label, size, false, output == kLabelPrintPreparation, true);
      EXPECT_TRUE(doc.has_value());
      if (!doc) continue;
      (*doc)["lang"] = lang;
      docs.push_back(*doc);
    }
    TReportPreview p(nullptr, QStringLiteral("label"), nullptr, false, QStringLiteral("label"), nullptr, "CZ",
                     reg.all.get());
    const QString path = SourcePath(QStringLiteral("tests/peer/templates/label.xlsx"));
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    CreateLabelPreview(p, docs, path, QStringLiteral("Etiketa"), output, size);
    EXPECT_FALSE(p.HasError);
    return std::move(p.Workbook);
  }
  std::unique_ptr<TReferencePages> pages;
  std::unique_ptr<TLabelData> label;
};

TEST_F(Reference, LabelsPrintTheSamePagesAsLibreOffice) {
  QElapsedTimer clock;
  clock.start();
  pages->Add("label-size1", Label(1, kLabelFinished, {{"Ředidlo R", "CZ"}}));
  pages->Add("label-size4", Label(4, kLabelFinished, {{"Ředidlo R", "CZ"}, {"Thinner R", "EN"}}));
  pages->Add("label-preparation",
             Label(1, kLabelPrintPreparation, {{"Ředidlo R", "CZ"}, {"Thinner R", "EN"}, {"Verdünner R", "DE"}}));
  pages->Convert();
  RecordProperty("soffice_ms", int(pages->ConversionMs));
  for (const char* name : {"label-size1", "label-size4", "label-preparation"}) {
    SCOPED_TRACE(name);
    pages->ComparePages(name);
  }
  RecordProperty("label_ms", int(clock.elapsed()));
}

}  // namespace
}  // namespace ulvek::test
