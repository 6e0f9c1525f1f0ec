// The all-files, comparison, amounts and inspection reports in the started
// program against the stand-in server, opened from the ribbon's "other
// reports" menu and driven as a user does: columns, values and register
// files picked from their lists, the required inputs left empty first, and
// each report written to a PDF from the preview window that the export
// button opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/ButtonedEdit.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "platform/MainThread.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/ReportAllFilesForm.h"
#include "reports/forms/ReportAmountForm.h"
#include "reports/forms/ReportCompareForm.h"
#include "reports/forms/ReportInspectForm.h"
#include "shell/FileGridHost.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/ReportDialogDriver.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek::test {
namespace {

// These ids must match rows of the sample data. The file id is compared with TFileGrid::FileID()
// in OpenFile, and the other two are handed to value lists as row ids.
constexpr int64_t kRdPrahaFile = 3860101;  // the first company's second register file
constexpr int64_t kRdH350 = 1907060;       // the statement's row in the statement list
constexpr int64_t kRdToluene = 5;

// Serves the lists whose rows are known by a fixed number. The lambda holds its own copy of the
// ids, so it does not depend on this function's parameter. Lists of files and columns are picked
// by text key through TempRowsWithKeys instead.
void RdPickIds(TUlvekEdit* edit, std::vector<int64_t> ids) {
  PickListRows(edit, [ids] { return ids; });
}

// What the next message dialog says; it is closed with its first button.
void RdReadDialog(QString& text) {
  // Has to be called before the click that brings up the message. The handler keeps a reference to
  // text, so the string must outlive the dialog; the tests declare it outside the body they run in
  // the program.
  OnNextDialog(
      [&text](TUlvekQuery* d) {
        // Callers wait for text to become non-empty. A dialog without a label leaves it empty, so
        // their wait runs to its limit and the check on the message fails.
        text = d->TextLabel ? d->TextLabel->text() : QString();
        ClickButton(d->Buttons.empty() ? nullptr : d->Buttons.front());
      },
      nullptr, 5000);
}

class ReportDialogsStartTest : public DesktopFixture {
 public:
  // Adds to the start arguments of the program, so it has to run before RunWithMainWindow.
  void LogInAs(const char* user, const char* password) { args << "/user" << user << "/pass" << password; }

  // Opens a report dialog from the ribbon's menu of other reports; use runs
  // with the dialog shown, which is closed afterwards.
  template <class T>
  static bool FromReportMenu(TMainForm& form, const char* item, const std::function<void(T&)>& use) {
    // Set by the handler as soon as the dialog appears and read after the menu click, which tells
    // a dialog that was used from one that never came.
    bool opened = false;
    // The handler is set up before any click, because a modal dialog can hold the click that opens
    // it until it closes. By then it would be too late to drive it.
    WhenModalDialog<T>(&form, [&opened, use](T* dialog) {
      opened = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      dialog->activateWindow();
      use(*dialog);
      // A return inside use leaves only that callback, so this click still closes the dialog when
      // a test gives up half way.
      QTest::mouseClick(dialog->btn_close, Qt::LeftButton, {}, QPoint(5, 5));
    });
    QTest::mouseClick(form.btn_reportother, Qt::LeftButton, {}, form.btn_reportother->rect().center());
    // The menu has to be on screen first, since the click below takes its position from
    // actionGeometry.
    if (!QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000)) return false;
    // item is the object name of the action, not its visible text, so a changed caption does not
    // break the lookup.
    QAction* action = form.menupopup->findChild<QAction*>(item);
    if (!action) return false;
    // The click goes to the menu at the place of the entry, so the entry is reached by mouse as a
    // user reaches it and not by triggering the action directly.
    QTest::mouseClick(form.menupopup, Qt::LeftButton, {}, form.menupopup->actionGeometry(action).center());
    // Waits until the dialog has been seen and is no longer the active modal widget. The limit of
    // 60 seconds has to cover everything use does, PDF exports included. The function's result
    // says that the dialog opened, not that it closed in time.
    QTest::qWaitFor([&] { return opened && !qobject_cast<T*>(QApplication::activeModalWidget()); }, 60000);
    return opened;
  }

  // Opens a register file as its tile does and waits for its rows.
  static bool OpenFile(TMainForm& form, int64_t fileId) {
    TSeam<IFileGridOpener>::Get()->OpenFileGrid(&form, fileId);
    TFileGrid* found = nullptr;
    // The grid is searched for anew on each poll, because it may appear only after the call above
    // has returned. A grid counts once it has the right file id, is not closing and has a binding;
    // the wait then goes on until it has finished opening.
    WaitMs(10000, [&] {
      for (QWidget* w : QApplication::allWidgets())
        if (auto* g = qobject_cast<TFileGrid*>(w); g && g->FileID() == fileId && !g->Closing() && g->Binding())
          found = g;
      return found != nullptr && !found->Opening();
    });
    // Rows can still be filled in after Opening() has turned false, so a report started at once
    // could meet a file that is only partly loaded.
    if (found) WaitMs(5000, [found] { return !found->BackFilling(); });
    return found != nullptr;
  }

  // Called first inside the running program, before a dialog is opened, so that reports are
  // written below the test's own directory. Without a state object the directory is made but the
  // report path stays as it was.
  void ReportsInto() {
    reports = dir.path() + "/reports/";
    QDir().mkpath(reports);
    if (tState* s = GetState()) s->SetReportPath(reports.toStdString());
  }
  QString reports;
};

// The all-files search for H350 as one user; the PDF's text.
TExportedReport SearchH350(TMainForm& form, const QString& shot, QString* beforeColumn,
                     QString* emptyColumn, bool* columnFocused) {
  // Stays as constructed when the dialog does not open or the callback leaves early. Its Pdf path
  // is then empty, and the callers' check that the file exists fails.
  TExportedReport report;
  const bool opened = ReportDialogsStartTest::FromReportMenu<TReportAllFilesForm>(
      form, "btn_reportallfiles", [&](TReportAllFilesForm& d) {
    // The pointers also choose the steps: a null one leaves its check out. columnFocused is
    // written only in the emptyColumn part, so those two have to be passed together.
    if (beforeColumn) {
      // a value before its column: the message, and no list opens
      RdReadDialog(*beforeColumn);
      QWidget* glyph = d.edt_submenu->RightButton()->Glyph;
      QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
      QTest::qWaitFor([&] { return !beforeColumn->isEmpty(); }, 5000);
      // The value list would be a modal TvtForm, so any other active modal widget, or none, passes
      // here.
      EXPECT_FALSE(qobject_cast<TvtForm*>(QApplication::activeModalWidget())) << "a value list opened";
    }
    if (emptyColumn) {
      RdReadDialog(*emptyColumn);
      QTest::mouseClick(d.btn_export, Qt::LeftButton, {}, QPoint(8, d.btn_export->height() / 2));
      QTest::qWaitFor([&] { return !emptyColumn->isEmpty(); }, 5000);
      // The focus may move only after the message has closed, hence a second wait. focusWidget()
      // of the dialog names the child that holds the focus within that window, even if the window
      // itself is not the active one.
      QTest::qWaitFor([&] { return d.focusWidget() == d.edt_list; }, 2000);
      *columnFocused = d.focusWidget() == d.edt_list;
    }
    // The column has to come before the value: the step above shows that the value field only
    // answers with a message while no column is set. The picked row id 1 becomes SearchKind 1.
    RdPickIds(d.edt_list, {1});  // hazard statements
    EXPECT_EQ(d.SearchKind, 1);
    RdPickIds(d.edt_submenu, {kRdH350});
    EXPECT_EQ(d.edt_submenu->text().left(4), QStringLiteral("H350"));
    if (d.edt_submenu->text().isEmpty()) return;  // nothing to report: the message would wait for a click
    EXPECT_TRUE(SaveScreenshot(&d, shot));
    report = ExportReportPdf(d, shot);
  });
  EXPECT_TRUE(opened) << "the menu opened no all-files report";
  return report;
}

TEST_F(ReportDialogsStartTest, AllFilesFindsH350InTheFilesOfBothCompanies) {
  LogInAs("reditel", "reditel-sample-2026");
  TExportedReport report;
  QString beforeColumn, emptyColumn;
  bool columnFocused = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ReportsInto();
    report = SearchH350(form, "report_all_files", &beforeColumn, &emptyColumn, &columnFocused);
  }));
  EXPECT_EQ(beforeColumn, QStringLiteral("Hodnota musí být vyplněna."));
  EXPECT_FALSE(emptyColumn.isEmpty());
  EXPECT_TRUE(columnFocused) << "the empty column did not get the focus";
  ASSERT_TRUE(report.Shown) << "the export button showed no preview";
  EXPECT_EQ(report.Title, QStringLiteral("Všechny soubory"));
  // The subtitle carries the bare code, although the field's text merely begins with H350; a
  // subtitle that went on with the statement's wording would fail here.
  EXPECT_TRUE(report.Subtitle.endsWith(QStringLiteral(": H350"))) << report.Subtitle.toStdString();
  ASSERT_TRUE(QFileInfo::exists(report.Pdf)) << report.Pdf.toStdString();
  EXPECT_TRUE(report.Pdf.endsWith(QStringLiteral(".pdf")));
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Lak s formaldehydem K1"))) << report.Text.toStdString();
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Pigment kadmiová žluť"))) << report.Text.toStdString();
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Bystrá chemie a.s."))) << report.Text.toStdString();
}

// Runs the same search as the test before and changes only the user, so a difference in the files
// listed comes from the login. The input checks are left out by passing null pointers.
TEST_F(ReportDialogsStartTest, AllFilesShowsARestrictedUserOnlyHisCompanysFiles) {
  LogInAs("kontrolor", "kontrolor-sample-2026");
  TExportedReport report;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ReportsInto();
    report = SearchH350(form, "report_all_files_restricted", nullptr, nullptr, nullptr);
  }));
  ASSERT_TRUE(QFileInfo::exists(report.Pdf)) << report.Pdf.toStdString();
  // Also guards the two checks below, which would pass on an empty text as well.
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Lak s formaldehydem K1"))) << report.Text.toStdString();
  EXPECT_FALSE(report.Text.contains(QStringLiteral("Pigment"))) << report.Text.toStdString();
  EXPECT_FALSE(report.Text.contains(QStringLiteral("Bystrá chemie"))) << report.Text.toStdString();
}

TEST_F(ReportDialogsStartTest, TwoFilesCompareWithOnlyTheDifferingProducts) {
  LogInAs("reditel", "reditel-sample-2026");
  TExportedReport report;
  QString oneFile, noColumn, offered;
  bool fileFocused = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ReportsInto();
    EXPECT_TRUE(FromReportMenu<TReportCompareForm>(form, "btn_repcomp", [&](TReportCompareForm& d) {
      for (const TReportFile& f : d.OfferedFiles) offered += f.Name + ";";
      // one file is not a comparison
      PickListRows(d.edt_newfile, [] { return TempRowsWithKeys({"sklad_brno"}); });
      RdReadDialog(oneFile);
      QTest::mouseClick(d.btn_export, Qt::LeftButton, {}, QPoint(8, d.btn_export->height() / 2));
      QTest::qWaitFor([&] { return !oneFile.isEmpty(); }, 5000);
      QTest::qWaitFor([&] { return d.focusWidget() == d.edt_newfile; }, 2000);
      fileFocused = d.focusWidget() == d.edt_newfile;
      // the one file cleared by key, then both picked
      d.edt_newfile->setFocus();
      // Delete has to empty PickedFiles as well as the shown text, because the picks below start
      // from nothing and the test counts them.
      QTest::keyClick(d.edt_newfile, Qt::Key_Delete);
      EXPECT_TRUE(d.PickedFiles.empty());
      PickListRows(d.edt_newfile, [] { return TempRowsWithKeys({"sklad_brno"}); });
      PickListRows(d.edt_newfile, [] { return TempRowsWithKeys({"ostrava_sklad"}); });
      // The second pick is added to the first and does not replace it, and the names stand in the
      // order in which they were picked.
      EXPECT_EQ(d.edt_newfile->text(), QStringLiteral("Sklad Brno, Sklad Ostrava"));
      EXPECT_EQ(d.PickedFiles.size(), 2u);
      if (d.PickedFiles.size() != 2) return;  // the report would stop at a message
      // no column yet
      RdReadDialog(noColumn);
      QTest::mouseClick(d.btn_export, Qt::LeftButton, {}, QPoint(8, d.btn_export->height() / 2));
      QTest::qWaitFor([&] { return !noColumn.isEmpty(); }, 5000);
      PickListRows(d.edt_column, [] { return TempRowsWithKeys({"rsp"}); });
      EXPECT_EQ(d.ColumnKey, "rsp");
      // A single click must turn the option on, so it has to start unchecked; otherwise the next
      // line fails.
      QTest::mouseClick(d.chck_difonly, Qt::LeftButton, {}, QPoint(8, d.chck_difonly->height() / 2));
      EXPECT_TRUE(d.chck_difonly->Checked());
      EXPECT_TRUE(SaveScreenshot(&d, "report_compare"));
      report = ExportReportPdf(d, "report_compare");
    })) << "the menu opened no comparison";
  }));
  EXPECT_TRUE(offered.contains(QStringLiteral("Sklad Ostrava"))) << offered.toStdString();
  EXPECT_EQ(oneFile, QStringLiteral("Vyberte alespoň 2 položky."));
  EXPECT_TRUE(fileFocused);
  EXPECT_FALSE(noColumn.isEmpty());
  ASSERT_TRUE(QFileInfo::exists(report.Pdf)) << report.Pdf.toStdString();
  EXPECT_EQ(report.Title, QStringLiteral("Porovnání souborů registru"));
  // The chosen files and the chosen columns stand on two lines of one string, parted by a carriage
  // return and a line feed.
  EXPECT_EQ(report.Subtitle, QStringLiteral("Soubor: Sklad Brno, Sklad Ostrava\r\nSloupce: Roční spotřeba"));
  // 25 l against 40 l, and products of one file only
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Ethanol 96 %"))) << report.Text.toStdString();
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Pigment kadmiová žluť"))) << report.Text.toStdString();
  // 5 against 5 and 2.5 against 2.50 are the same
  EXPECT_FALSE(report.Text.contains(QStringLiteral("šupinky"))) << report.Text.toStdString();
  // The amounts have to be compared as numbers: as texts, 2.5 and 2.50 differ and the product
  // would be listed.
  EXPECT_FALSE(report.Text.contains(QStringLiteral("Methanol"))) << report.Text.toStdString();
}

TEST_F(ReportDialogsStartTest, TheAmountsAboveAThousandKilogramsAndTheItemsOfOneSubstance) {
  LogInAsSampleAdministrator();
  TExportedReport above, toluene;
  bool minimumOff = false, fileOpen = false;
  QString caption;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ReportsInto();
    // The amounts dialog is given no file in this test. It reports on the file opened here, which
    // the caption with "Sklad Praha" confirms.
    fileOpen = OpenFile(form, kRdPrahaFile);
    // A failed ASSERT returns only from this lambda. The caption and both reports then stay empty,
    // and the checks after the run fail too.
    ASSERT_TRUE(fileOpen) << "the register file did not open";
    EXPECT_TRUE(FromReportMenu<TReportAmountForm>(form, "btn_repamount", [&](TReportAmountForm& d) {
      caption = d.PanelTop->Caption();
      EXPECT_EQ(d.edt_amount->text(), QStringLiteral("1000"));
      EXPECT_TRUE(SaveScreenshot(&d, "report_amount"));
      // The first export uses the preset minimum of 1000 with no substance chosen. The second one
      // runs in the same dialog, so picking the substance is the only change between them.
      above = ExportReportPdf(d, "report_amount");
      RdPickIds(d.edt_ein, {kRdToluene});
      minimumOff = !d.edt_amount->isEnabled();
      EXPECT_TRUE(SaveScreenshot(&d, "report_amount_substance"));
      toluene = ExportReportPdf(d, "report_amount_substance");
    })) << "the menu opened no amounts report";
  }));
  EXPECT_EQ(caption, QStringLiteral("Množství látek - Sklad Praha"));
  ASSERT_TRUE(QFileInfo::exists(above.Pdf)) << above.Pdf.toStdString();
  // toluene: 1,500 l of thinner at 0.87 kg/l with 80 %, and 18 kg of lacquer with 30 %
  EXPECT_TRUE(above.Text.contains(QStringLiteral("Toluen"))) << above.Text.toStdString();
  // 1,500 l × 0.87 kg/l = 1,305 kg of thinner, of which 80 % is 1,044 kg. The lacquer adds 18 kg ×
  // 30 % = 5.4 kg, together 1,049.40 kg. A report that left out the density or the lacquer would
  // show another figure.
  EXPECT_TRUE(above.Text.contains(QStringLiteral("1049.40"))) << above.Text.toStdString();
  // sodium hydroxide reaches 1,000 kg exactly: not above
  EXPECT_FALSE(above.Text.contains(QStringLiteral("Hydroxid"))) << above.Text.toStdString();
  EXPECT_FALSE(above.Text.contains(QStringLiteral("Aceton"))) << above.Text.toStdString();
  EXPECT_TRUE(minimumOff) << "a chosen substance left the minimum on";
  ASSERT_TRUE(QFileInfo::exists(toluene.Pdf)) << toluene.Pdf.toStdString();
  EXPECT_TRUE(toluene.Text.contains(QStringLiteral("Ředidlo S6300"))) << toluene.Text.toStdString();
  // The lacquer holds only 5.4 kg of toluene and is still listed, so the minimum of 1000 does not
  // apply once a substance is chosen.
  EXPECT_TRUE(toluene.Text.contains(QStringLiteral("Lak s formaldehydem K1"))) << toluene.Text.toStdString();
  EXPECT_FALSE(toluene.Text.contains(QStringLiteral("Louh"))) << toluene.Text.toStdString();
}

TEST_F(ReportDialogsStartTest, TheInspectionListsTheWrongSafetyCardFlagAndFlammabilityClass) {
  LogInAsSampleAdministrator();
  TExportedReport report;
  QString noCheck, noFile;
  bool fileHidden = false, fileShownAgain = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ReportsInto();
    EXPECT_TRUE(FromReportMenu<TReportInspectForm>(form, "btn_repinspection", [&](TReportInspectForm& d) {
      EXPECT_TRUE(SaveScreenshot(&d, "report_inspect"));
      // the library hides the file
      PickComboEntry(d.cmb_datatyp, 1);
      // isHidden() is true only if the field itself was hidden, not merely something around it.
      // isVisible() below needs the field and all its parents to be shown, so each check uses the
      // stricter question.
      fileHidden = d.edt_newfile->isHidden();
      PickComboEntry(d.cmb_datatyp, 0);
      fileShownAgain = d.edt_newfile->isVisible();
      // no file chosen
      RdReadDialog(noFile);
      QTest::mouseClick(d.btn_export, Qt::LeftButton, {}, QPoint(8, d.btn_export->height() / 2));
      QTest::qWaitFor([&] { return !noFile.isEmpty(); }, 5000);
      // no check chosen
      PickListRows(d.edt_newfile, [] { return TempRowsWithKeys({"sklad_praha"}); });
      // Each click toggles a box. All four have to start checked for this loop to leave none set,
      // which is what the message read next depends on.
      for (TUlvekCheckBox* c : {d.chck_class, d.chck_pel, d.chck_bozp, d.chck_th})
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
      RdReadDialog(noCheck);
      QTest::mouseClick(d.btn_export, Qt::LeftButton, {}, QPoint(8, d.btn_export->height() / 2));
      QTest::qWaitFor([&] { return !noCheck.isEmpty(); }, 5000);
      // Only two of the four checks are turned on again, so the report covers just the safety card
      // flag and the flammability class.
      for (TUlvekCheckBox* c : {d.chck_bozp, d.chck_th})
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
      report = ExportReportPdf(d, "report_inspect");
    })) << "the menu opened no inspection report";
  }));
  EXPECT_TRUE(fileHidden) << "the library still asks for a file";
  EXPECT_TRUE(fileShownAgain);
  EXPECT_EQ(noFile, QStringLiteral("Hodnota musí být vyplněna."));
  EXPECT_EQ(noCheck, QStringLiteral("Vyberte alespoň jednu položku."));
  ASSERT_TRUE(QFileInfo::exists(report.Pdf)) << report.Pdf.toStdString();
  EXPECT_EQ(report.Subtitle, QStringLiteral("Sklad Praha"));
  // the lye needs a safety card that is not set; the thinner's flash point of 4 °C is class I, not III
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Louh sodný 50 %"))) << report.Text.toStdString();
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Nesouhlasí s výpočtem podle H-vět"))) << report.Text.toStdString();
  // The finding quotes the stored class together with the flash point and the boiling range it was
  // judged by, so the test also proves that these values were read from the item.
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Třída hořlavosti III. neodpovídá bodu vzplanutí 4 a bodu varu 56-110")))
      << report.Text.toStdString();
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Ředidlo S6300"))) << report.Text.toStdString();
  // The lacquer belongs to Sklad Praha too, as the amounts test shows, so it is missing here
  // because it has no finding and not because it is in another file.
  EXPECT_FALSE(report.Text.contains(QStringLiteral("Lak s formaldehydem"))) << "an item in order was listed";
}

}  // namespace
}  // namespace ulvek::test
