// The frame of the report kinds: the steps in order, the error workbook for
// no data and for a missing template, and the end that always comes.

#include <gtest/gtest.h>

#include "data/base/ThreadMessages.h"
#include "reports/engine/ReportKind.h"
#include "tests/engine/EngineTestSupport.h"

namespace ulvek::test {
namespace {

// Checks in what order RunReportKind calls the four callbacks of a report kind and where it stops
// early. ListKind builds a kind whose callbacks write their name to steps before doing their work,
// so the list left after a run is the path it took. The tests compare that path, then read the
// workbook: two records for a full run, an error sheet otherwise.
class ReportKindTest : public EngineFixture {
 protected:
  // The callbacks keep a pointer to the fixture, so a kind must not outlive its test. hasData is
  // copied into SelectData, whose return value decides whether the run goes on.
  TReportKind ListKind(const QString& templatePath, bool hasData) {
    TReportKind kind;
    kind.ReportName = QStringLiteral("CreateTestPreview");
    kind.TemplateName = templatePath;
    kind.Prepare = [this](TReportPreview& p) {
      steps << "prepare";
      p.SetLogoLeft(0);
      p.SetLogoZoom(0.9);
    };
    kind.SelectData = [this, hasData](TReportPreview&) {
      steps << "select";
      return hasData;
    };
    kind.SetTitles = [this](TReportPreview& p) {
      steps << "titles";
      p.Title = QStringLiteral("Substances");
      p.SheetNames = {p.Title};
    };
    kind.HandData = [this](TReportPreview& p) {
      steps << "data";
      p.AddRecord(0, {QStringLiteral("Aceton")});
      p.AddRecord(0, {QStringLiteral("Toluen")});
    };
    return kind;
  }
  QStringList steps;
};

TEST_F(ReportKindTest, TheStepsRunInOrderAndTheRecordsReachTheTemplate) {
  // The defined name __Record__ makes row 1 a band that repeats for each record. The two records
  // from HandData therefore land in rows 1 and 2.
  auto wb = ValueTemplate(QStringLiteral("<#Record.c0>"));
  TDefinedName band;
  band.Name = QStringLiteral("__Record__");
  band.Formula = QStringLiteral("List!$1:$1");
  wb->SetName(band);
  auto p = NewPreview();
  RunReportKind(*p, ListKind(WriteTemplate(*wb, QStringLiteral("kind.xlsx")), true));
  EXPECT_EQ(steps, (QStringList{"prepare", "select", "titles", "data"}));
  ASSERT_EQ(p->Workbook->SheetCount(), 1);
  EXPECT_EQ(OutText(*p->Workbook, 0, 1, 1), QStringLiteral("Aceton"));
  EXPECT_EQ(OutText(*p->Workbook, 0, 2, 1), QStringLiteral("Toluen"));
  // Left 0 and zoom 0.9 are set in Prepare and must still hold after the run.
  EXPECT_EQ(p->LogoLayout.Left, 0);
  EXPECT_DOUBLE_EQ(p->LogoLayout.Zoom, 0.9);
  EXPECT_EQ(shown, 0);
}

TEST_F(ReportKindTest, NoDataAndAMissingTemplateGiveTheErrorWorkbookShownOnce) {
  struct TCase {
    const char* Name;
    bool HasData;
    bool TemplateThere;
    QString Error;
    QStringList Steps;
  };
  // The case without data gets a template that exists, so the lack of data is the one possible
  // cause of its error.
  const QString path = WriteTemplate(*ValueTemplate(), QStringLiteral("there.xlsx"));
  const QString missing = dir.path() + "/missing_report.xlsx";
  // The expected steps show the stopping point: without data the run ends after select, and with a
  // missing template it goes on to titles but does not reach data.
  const TCase cases[] = {
      {"no data", false, true, QStringLiteral("Nenalezena data"), {"prepare", "select"}},
      {"no template", true, false, MissingTemplateMessage(missing), {"prepare", "select", "titles"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both are shared by the cases and would otherwise carry over from the first to the second.
    steps.clear();
    shown = 0;
    auto p = NewPreview();
    RunReportKind(*p, ListKind(c.TemplateThere ? path : missing, c.HasData));
    EXPECT_EQ(steps, c.Steps);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(p->Workbook->SheetCount(), 1);
    EXPECT_EQ(p->Workbook->Sheet(0)->Name(), QStringLiteral("Error"));
    EXPECT_EQ(OutText(*p->Workbook, 0, 4, 2), c.Error);
    EXPECT_EQ(OutText(*p->Workbook, 0, 3, 2), QStringLiteral("CreateTestPreview"));
  }
}

TEST(MissingTemplateMessage, KeepsTheStoredReplacementCharacters) {
  // The bytes EF BF BD are the replacement character U+FFFD in UTF-8, expected twice. The literal
  // is split before "ablonu" because a and b are hex digits and would be read as part of the
  // escape.
  EXPECT_EQ(MissingTemplateMessage(QStringLiteral("report.xlsx")).toUtf8(),
            QByteArray("Nelze nahr\xEF\xBF\xBDt \xEF\xBF\xBD"
                       "ablonu report.xlsx"));
}

}  // namespace
}  // namespace ulvek::test
