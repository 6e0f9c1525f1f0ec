// After the program's own start against the stand-in server, the list of
// the hazard statements (the statement table fixed to type "H", as an H
// statement's pick list opens it) prints from its export button through the
// published "H_report.xlsx": the statements grouped by the template's
// pairs, shown in the preview window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "controls/LabelPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/VTFormList.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/PreviewForm.h"
#include "reports/workbook/Workbook.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek::test {
namespace {

// The sample company's administrator, who may report, logs in at the start.
class StatementListStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    LogInAsSampleAdministrator();
  }
};

TEST_F(StatementListStartTest, TheHazardStatementListPrintsGroupedThroughItsTemplate) {
  QString templateName, previewClass;
  QStringList codes, sections, seen;
  std::map<QString, int> groups;
  bool shotList = false, shotPreview = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TAllData* all = module.AllData();
    TBasicData* statements = all->GetObject(ldGHSHP);
    ASSERT_TRUE(statements);
    if (!statements->Columns || statements->Columns->empty()) statements->LoadColumns();
    ASSERT_TRUE(statements->Columns && !statements->Columns->empty()) << "the statement table has no column list";
    SetFixedFilter(*statements->Columns, {"typ"}, {"H"});
    TVTFormArgs args;
    args.Owner = &main;
    args.DataSet = statements;
    IVTForm* list = module.VTFormList()->GetForm(args);
    ASSERT_TRUE(list) << "the form list made no window";
    auto* form = dynamic_cast<TvtForm*>(list);
    ASSERT_TRUE(form);
    QTimer::singleShot(0, form, [&, form] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      templateName = form->TemplateName();
      shotList = SaveScreenshot(form, "statement_list_h");
      // the preview window comes up modally above the list; a timer looks
      // for it (no nested wait), the user looks and closes it
      auto* poll = new QTimer(form);
      poll->setInterval(100);
      QObject::connect(poll, &QTimer::timeout, form, [&, poll] {
        auto* preview = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
        if (!preview || !preview->isVisible()) return;
        poll->stop();
        previewClass = preview->metaObject()->className();
        shotPreview = SaveScreenshot(preview, "statement_list_h_preview");
        if (auto* p = dynamic_cast<TReportPreview*>(preview->Preview)) {
          for (const TColumnRecord& r : p->Records) groups[r.c[0]] = r.Filter;
          const TWorksheet& s = *p->Workbook->Sheet(0);
          for (int row = 1; row <= s.LastRow(); ++row) {
            const QString a = s.Value(row, 1).Text;
            if (a.startsWith('H') || a.startsWith(QStringLiteral("EUH"))) codes << a;
            else if (!a.isEmpty()) sections << a;
          }
        }
        test::PressEscape(preview);
      });
      poll->start();
      QTest::mouseClick(form->btn_export, Qt::LeftButton, {}, form->btn_export->rect().center());
      QTest::qWait(50);
      QTest::mouseClick(form->btn_close, Qt::LeftButton);
    });
    list->ShowModal();
    module.VTFormList()->CloseForm(list);
    module.VTFormList()->CloseFormOf(ldGHSHP);
  }));
  EXPECT_EQ(templateName, QStringLiteral("H_report.xlsx"));
  EXPECT_EQ(previewClass, QStringLiteral("ulvek::TPreviewForm")) << seen.join(", ").toStdString();
  // the sample's typed statements: H228 physical, H302 and H350 health,
  // H400/H410/H411 environment, EUH066 in none of the template's groups, H300 left out
  EXPECT_EQ(groups.count("H228") ? groups["H228"] : -99, 1);
  EXPECT_EQ(groups.count("H302") ? groups["H302"] : -99, 2);
  EXPECT_EQ(groups.count("H410") ? groups["H410"] : -99, 3);
  EXPECT_EQ(groups.count("EUH066") ? groups["EUH066"] : -99, -1);
  EXPECT_EQ(groups.count("H300"), 0u);
  EXPECT_EQ(groups.count("P102"), 0u);
  EXPECT_EQ(codes, (QStringList{"H228", "H302", "H350", "H400", "H410", "H411", "EUH066"}))
      << "in the order of the groups";
  EXPECT_TRUE(sections.contains(QStringLiteral("Nebezpečnost pro zdraví"))) << sections.join('|').toStdString();
  EXPECT_TRUE(shotList);
  EXPECT_TRUE(shotPreview);
}

}  // namespace
}  // namespace ulvek::test
