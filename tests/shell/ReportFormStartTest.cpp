// The common frame of the report dialogs in the started program against the
// stand-in central server: the width rule, Escape and F1, the progress bar
// in the status bar, a report without rows and a report with rows through
// the list report into the preview window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/AlignLayout.h"
#include "data/base/ThreadMessages.h"
#include "data/files/FileUtils.h"
#include "data/store/QueryResult.h"
#include "platform/SeamOverride.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/ReportDialogDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "server/ReportEngine.h"
#include "reports/workbook/Workbook.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

// A report dialog with one required input; its report lists `rows` rows.
class TProbeReportForm final : public TReportForm {
 public:
  // The name is more than a label: given kReportUserFormName, the same class keeps the narrower
  // width. rows chooses the path through BuildReport, where 0 ends at the "no data" message and 3
  // leads to the preview.
  TProbeReportForm(QWidget* owner, const QString& name, int rows) : TReportForm(owner, name), rows_(rows) {
    SetReportCaption(QStringLiteral("Seznam látek"));
    box = MakeAligned<TUlvekGroupBox>(this, "gb_input", TAlign::alTop, 80);
    SetAlignMargins(box, QMargins(8, 8, 8, 8));
    box->SetCaption(QStringLiteral("Výběr"));
    edit = new TUlvekEdit(box);
    edit->setObjectName(QStringLiteral("edt_name"));
    edit->setGeometry(12, 30, 300, 22);
    // The required field is filled in from the start, so RequireText passes and a click on the
    // export button goes straight on to BuildReport.
    edit->setText(QStringLiteral("Sklad Brno"));
    HelpContext = 1234;
    AdjustHeight({box}, 2, true);
    Loaded();
  }
  // Counts before it checks, so a test can tell a click that never arrived from one that was
  // refused. BuildReport runs only if the required text is there.
  void CheckInput(QObject*) override {
    ++checks;
    if (RequireText(edit, edit->text(), QStringLiteral("Název"))) BuildReport();
  }
  void BuildReport() override {
    // Lives until the method returns, so it also spans the early return for a report without rows.
    TReportBuild build(*this);
    TakeChosenOutput();
    // One flat vector, row by row, with two cells for each row in the order of the column names.
    // Three rows give six cells, from "Látka 1" and "64-17-1" to "Látka 3" and "64-17-3"; zero
    // rows give an empty vector.
    std::vector<std::optional<std::string>> cells;
    for (int r = 1; r <= rows_; ++r) {
      cells.emplace_back("Látka " + std::to_string(r));
      cells.emplace_back("64-17-" + std::to_string(r));
    }
    auto result = TSQLUlvekTableDB::FromCells({"nazev", "cas"}, cells);
    // Comes before NewPreview, so an empty report leaves no preview behind in the exporter, which
    // the test without rows checks.
    if (NoReportData(result.get())) return;
    TReportPreview& p = NewPreview(QStringLiteral("Seznam"));
    p.Title = ReportCaption;
    // Widths, alignments and the header texts below each have one entry per column and have to
    // grow together with the column names given to FromCells.
    p.ColumnWidths = {70, 30};
    p.ColumnAligns = {0, 0};
    // The list gets a bare pointer to the rows, while result keeps them alive until the method
    // ends.
    ReportList(p, {result.get()}, {}, {}, {p.Title}, {QStringLiteral("Název"), QStringLiteral("CAS")},
               QStringLiteral("report.xlsx"));
    built = p.Workbook->SheetCount();
  }
  TUlvekGroupBox* box = nullptr;
  TUlvekEdit* edit = nullptr;
  // The tests expect exactly 1 after a single click on the export button; 2 would mean that one
  // click ran the check twice.
  int checks = 0;
  int built = 0;

 private:
  int rows_;
};

// Stands in for the desktop while a TSeamOverride is in place. It notes each target and reports
// success, so the F1 test can see the help address without a browser starting.
class TRecordingOpener final : public IDesktopOpener {
 public:
  bool Open(const QString& target) override {
    Opened << target;
    return true;
  }
  QStringList Opened;
};

// The sample company's administrator, who may report, logs in at the start.
class ReportFormStartTest : public test::DesktopFixture {
 protected:
  // The base fixture is set up first and the login is added to it, before a test starts the
  // program. The guest fixture below leaves this step out.
  void SetUp() override {
    DesktopFixture::SetUp();
    LogInAsSampleAdministrator();
  }
};

// The guest of the sample company may not report.
class GuestReportFormStartTest : public test::DesktopFixture {};

TEST_F(GuestReportFormStartTest, WithoutTheReportRightTheDialogIsNotReadyAndSaysWhy) {
  // Starts as true, the opposite of what is expected, so the test cannot pass if the body never
  // runs.
  bool ready = true;
  QStringList shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    // Must exist before the probe, because the refusal is shown while the dialog is being
    // constructed. Both are gone when the lambda ends, so their results are copied out.
    test::TDialogConfirmer confirmer;
    TProbeReportForm probe(&form, QStringLiteral("ProbeReportForm"), 3);
    ready = probe.Ready;
    shown = confirmer.Shown;
  }));
  EXPECT_FALSE(ready);
  EXPECT_EQ(shown.size(), 1) << shown.join(" / ").toStdString();
}

TEST_F(ReportFormStartTest, EveryReportDialogButTheUsersOneIsAHundredPixelsWider) {
  int wide = 0, designed = 0;
  bool ready = false, userReady = false;
  QStringList refused;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    // Held by a pointer so that it can be dropped before the dialog is shown. It answers messages
    // during the two constructions only, and what it saw goes into the failure text below.
    std::unique_ptr<test::TDialogConfirmer> guard = std::make_unique<test::TDialogConfirmer>();
    TProbeReportForm probe(&form, QStringLiteral("ProbeReportForm"), 3);
    // Same class and same row count as the probe; only the name differs, so a difference in width
    // can come from nothing else.
    TProbeReportForm user(&form, QString::fromLatin1(kReportUserFormName), 3);
    ready = probe.Ready;
    userReady = user.Ready;
    refused = guard->Shown;
    guard.reset();
    wide = probe.width();
    designed = user.width();
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    EXPECT_TRUE(test::SaveScreenshot(&probe, "report-form"));
    EXPECT_EQ(probe.PanelTop->Caption(), QStringLiteral("Seznam látek"));
    EXPECT_EQ(probe.TemplateOwner, "ulvek");
    EXPECT_FALSE(probe.ReportLanguage.empty());
    probe.close();
  }));
  EXPECT_TRUE(ready) << "the dialog is not ready although the server answers and the user may report: "
                     << refused.join(" / ").toStdString();
  EXPECT_TRUE(userReady);
  EXPECT_EQ(designed, TReportForm::kClientWidth);
  EXPECT_EQ(wide, TReportForm::kClientWidth + 100);
}

TEST_F(ReportFormStartTest, EscapeClosesTheDialogOnlyAndF1OpensItsHelpButCtrlF1DoesNot) {
  auto opener = std::make_shared<TRecordingOpener>();
  bool closed = false, ownerVisible = false, escapeUp = false;
  int result = 0;
  QStringList afterF1, afterCtrlF1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSeamOverride<IDesktopOpener> desktop(opener);
    // Created on the heap because its destruction is part of the test: the delete below has to
    // happen at a chosen moment, while Escape is still held.
    auto* probe = new TProbeReportForm(&form, QStringLiteral("ProbeReportForm"), 3);
    probe->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe));
    probe->activateWindow();
    probe->edit->setFocus();
    // Ctrl+F1 is pressed first, while the list of opened targets is still empty. After a plain F1
    // the list would hold an entry and could not show that Ctrl+F1 opened nothing.
    QTest::keyClick(probe->edit, Qt::Key_F1, Qt::ControlModifier);
    afterCtrlF1 = opener->Opened;
    QTest::keyClick(probe->edit, Qt::Key_F1);
    afterF1 = opener->Opened;
    // Escape goes down and stays down while the dialog closes; it comes up later
    QTest::keyPress(probe->edit, Qt::Key_Escape);
    closed = !probe->isVisible();
    result = probe->ModalResult();
    // Has to be set before the delete, which does not return while Escape is down. The release
    // comes from this timer during that wait; without it the key would never come up.
    QTimer::singleShot(300, [probe] {
      QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : probe, Qt::Key_Escape);
    });
    delete probe;  // waits until Escape is up
    // Read right after the delete: had the destructor not waited, the 300 ms would not have passed
    // and Escape would still be down.
    escapeUp = !TStaticActions::EscapeDown();
    ownerVisible = form.isVisible();
  }));
  EXPECT_TRUE(afterCtrlF1.isEmpty()) << afterCtrlF1.join(", ").toStdString();
  ASSERT_EQ(afterF1.size(), 1) << "F1 opened no help";
  EXPECT_TRUE(afterF1.front().startsWith("http")) << afterF1.front().toStdString();
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, mrDialogCancel);
  EXPECT_TRUE(escapeUp) << "the dialog went before Escape was released";
  EXPECT_TRUE(ownerVisible) << "the held Escape closed the window below";
}

TEST_F(ReportFormStartTest, TheProgressBarAddsPercentsUpTo99RestartsAndEmptiesWhenDone) {
  std::vector<int> positions;
  std::vector<bool> bars;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TProbeReportForm probe(&form, QStringLiteral("ProbeReportForm"), 3);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    TLabelPanel* panel = probe.StatusBar->GetPanel(TReportForm::kProgressPanel);
    ASSERT_TRUE(panel);
    // Notes the kind of the panel and the position of its bar. A position of -1 means that the
    // panel has no bar at all, which differs from a bar at 0.
    auto note = [&] {
      bars.push_back(panel->Typ() == TLabelPanelTyp::lptProgress);
      positions.push_back(panel->Progress() ? panel->Progress()->Position() : -1);
    };
    const TMessageTargetPtr target = probe.ProgressTarget();
    // Each post carries a step, not a total: 60 gives 60, then 50 more would make 110 and is held
    // at 99, and the next 10 starts again at 10. The panel is read with no wait between, so each
    // message has to be applied by the time PostProgress returns.
    PostProgress({}, pkProgress, 60, 100, target, WM_REPORT_PROGRESS, 5);
    note();
    PostProgress({}, pkProgress, 50, 100, target, WM_REPORT_PROGRESS, 5);
    note();
    EXPECT_TRUE(test::SaveScreenshot(&probe, "report-form-progress"));
    PostProgress({}, pkProgress, 10, 100, target, WM_REPORT_PROGRESS, 5);
    note();
    PostProgress({}, pkFinished, 100, 100, target, WM_REPORT_PROGRESS, 5);
    note();
    EXPECT_TRUE(panel->Typ() == TLabelPanelTyp::lptHTML);
  }));
  // The final 0 shows that the bar object is still there after pkFinished, although the panel has
  // gone back to its HTML kind.
  EXPECT_EQ(positions, (std::vector<int>{60, 99, 10, 0}));
  EXPECT_EQ(bars, (std::vector<bool>{true, true, true, false}));
}

TEST_F(ReportFormStartTest, AReportWithoutRowsSaysSoAndOneWithRowsShowsItsListInThePreview) {
  QStringList shown;
  int emptyChecks = 0;
  bool emptyPreview = true, emptyWindow = false;
  int rowsChecks = 0, sheets = 0;
  bool previewShown = false, previewFreed = false;
  QString previewTitle, firstRow, lastRow;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    {
      TProbeReportForm probe(&form, QStringLiteral("ProbeReportForm"), 0);
      probe.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
      // Set up before the click, since the message has to be closed by this handler for the test
      // to go on.
      test::OnNextDialog([&](TUlvekQuery* d) {
        shown << d->MessageText;
        QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(probe.btn_export, Qt::LeftButton, {}, probe.btn_export->rect().center());
      // Gives events that are still queued a chance to run, so a preview window that came up late
      // would be found by the search below.
      QTest::qWait(50);
      emptyChecks = probe.checks;
      emptyPreview = probe.Exporter->Preview() != nullptr;
      // Looks through the top-level windows by class name, with the namespace as Qt reports it.
      // Renaming or moving TPreviewForm would make this search find nothing, and the check would
      // pass without meaning anything.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QString(w->metaObject()->className()) == "ulvek::TPreviewForm") emptyWindow = true;
    }
    {
      // three rows: the list shows in the preview window, which the user closes
      TProbeReportForm probe(&form, QStringLiteral("ProbeReportForm"), 3);
      probe.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
      // Title and cells are read inside the handler, because the preview is freed once its window
      // closes.
      test::WhenModalDialog<TPreviewForm>(&probe, [&](TPreviewForm* window) {
        previewShown = QTest::qWaitForWindowExposed(window);
        previewTitle = window->Preview->Title;
        if (TWorkbook* wb = window->Preview->GetWorkbook(); wb && wb->SheetCount() > 0) {
          sheets = wb->SheetCount();
          // Searches a block of cells instead of fixed places, so title or header rows may move.
          // The name of row 1 and the number of row 3 together show that both columns and the
          // whole range from first to last row arrived.
          for (int r = 1; r <= 20; ++r)
            for (int c = 1; c <= 4; ++c) {
              const QString text = wb->Sheet(0)->Value(r, c).Text;
              if (text == QStringLiteral("Látka 1")) firstRow = text;
              if (text == QStringLiteral("64-17-3")) lastRow = text;
            }
        }
        test::SaveScreenshot(window, "report-form-preview");
        // Closes the modal preview, without which the export click below would stay held.
        test::PressEscape(window);
      });
      QTest::mouseClick(probe.btn_export, Qt::LeftButton, {}, probe.btn_export->rect().center());
      rowsChecks = probe.checks;
      // Read straight after the click, with no wait, so the exporter has to let go of its preview
      // before the click returns.
      previewFreed = probe.Exporter->Preview() == nullptr;
    }
  }));
  EXPECT_EQ(emptyChecks, 1);
  ASSERT_EQ(shown.size(), 1) << "no message for a report without rows";
  EXPECT_FALSE(emptyPreview) << "the exporter kept a preview of nothing";
  EXPECT_FALSE(emptyWindow) << "a preview window of nothing";
  EXPECT_EQ(rowsChecks, 1);
  EXPECT_TRUE(previewShown) << "no preview window for a report with rows";
  EXPECT_EQ(previewTitle, QStringLiteral("Seznam látek"));
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(firstRow, QStringLiteral("Látka 1"));
  EXPECT_EQ(lastRow, QStringLiteral("64-17-3"));
  EXPECT_TRUE(previewFreed) << "the preview outlived its window";
}

TEST_F(ReportFormStartTest, TheStartedProgramPrintsAMessageTableThroughTheListReport) {
  int sheets = 0;
  QString first, note;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    // The test owns this preview and needs no dialog or exporter; both services are taken from the
    // seams that the started program filled.
    std::unique_ptr<TPreview> preview =
        TSeam<IReportPreviews>::Get()->CreatePreview(&form, QStringLiteral("Seznam"), "CZ");
    ASSERT_TRUE(preview);
    TSeam<IReportHtmlList>::Get()->ReportHTMLList(
        *preview, R"({"label":"Kontrola","t0Width":30,"t1Width":40,"t2Width":30,"Header":["Kód","Text","Stav"],)"
                  R"("items":[["H225","Vysoce hořlavá kapalina","ok"]],"ptext":"Konec"})");
    TWorkbook* wb = preview->GetWorkbook();
    ASSERT_TRUE(wb);
    sheets = wb->SheetCount();
    // Cells count from 1 and sheets from 0. Row 4, column 2 holds the second text of the only
    // item, and the closing "ptext" stands in row 6, column 1.
    first = wb->Sheet(0)->Value(4, 2).Text;
    note = wb->Sheet(0)->Value(6, 1).Text;
  }));
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(first, QStringLiteral("Vysoce hořlavá kapalina"));
  EXPECT_EQ(note, QStringLiteral("Konec"));
}

}  // namespace
}  // namespace ulvek
