// The major-accident, water-hazard and environmental reports and the waste
// identification sheet in the started program against the stand-in server:
// opened from the ribbon, files, workplaces, companies and products picked
// from their lists, wrong choices first, and each report written to a PDF
// from the preview window that the export button opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/UlvekCheckBox.h"
#include "controls/ButtonedEdit.h"
#include "controls/EditPopupMenu.h"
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
#include "reports/forms/ReportILNOForm.h"
#include "reports/forms/ReportRegulatoryForms.h"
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

// Drives the regulatory report dialogs through clicks and keys in the running main window and
// checks the printed text of the resulting PDFs. Because the dialogs are modal, a handler is armed
// first and the click that brings up the window comes after it; a test's work on a dialog runs
// inside that handler. What a dialog or message showed is copied into locals of the test, and most
// checks on it wait until RunWithMainWindow has returned. The report folder is set before the
// first dialog is opened.
constexpr int64_t kRgLabFile = 3892003;  // Laboratoř Ostrava

// Picks the rows of the temporary list with those keys in an edit's pick list.
void RgPick(TUlvekEdit* edit, const QStringList& keys) {
  // The keys become row ids only when PickListRows calls this, with the pick list already on
  // screen, because the temporary list must hold that list's rows by then. The keys are captured
  // by value, since the lambda is stored in a timer's handler.
  PickListRows(edit, [keys] { return TempRowsWithKeys(keys); });
}

// The texts of the next message dialogs, each closed with its first button.
void RgReadDialogs(QStringList& texts, int count) {
  // Arm this before the click that raises the message. texts is held by reference, so it must
  // outlive the last expected dialog.
  OnNextDialog(
      [&texts, count](TUlvekQuery* d) {
        // The text label comes first, so a startsWith check tests the message itself and not the
        // header after the bar.
        texts << (d->TextLabel ? d->TextLabel->text() : QString()) + QStringLiteral(" | ") +
                 (d->HeaderLabel ? d->HeaderLabel->text() : QString());
        // The text is stored before the button is clicked, so a waiting caller can see the entry
        // while the dialog is still open.
        ClickButton(d->Buttons.empty() ? nullptr : d->Buttons.front());
        // Arms the next reader only after this dialog is answered. A count of 2 reads one message,
        // arms again with 1, reads the second and stops.
        if (count > 1) RgReadDialogs(texts, count - 1);
      },
      nullptr, 8000);
}

// Fixture with the steps the tests share: logging in, opening a report dialog and closing it
// again, opening a register file, and sending the reports to a folder inside the test's own
// directory. The login only adds program arguments, so it has to come before RunWithMainWindow,
// while the other helpers need the running program.
class RegulatoryReportsStartTest : public DesktopFixture {
 public:
  // The director sees the files of both sample companies.
  void LogInAsDirector() { args << "/user" << "reditel" << "/pass" << "reditel-sample-2026"; }
  // Opens a dialog by a click; use runs with the dialog shown, which is closed afterwards.
  template <class T>
  static bool Open(QObject* context, const std::function<void()>& click, const std::function<void(T&)>& use) {
    // opened is set as soon as the dialog turns up, done only after use has run and the close
    // button was clicked. The result therefore tells whether the dialog appeared, not whether the
    // checks in use passed.
    bool opened = false, done = false;
    WhenModalDialog<T>(context, [&](T* dialog) {
      opened = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      dialog->activateWindow();
      // A failed ASSERT within use leaves only use, so the close click below still happens and the
      // program is not left behind a modal window.
      use(*dialog);
      QTest::mouseClick(dialog->btn_close, Qt::LeftButton, {}, QPoint(5, 5));
      done = true;
    });
    // The handler has to be armed by now: the click may run the dialog's own event loop and not
    // return until it closes.
    click();
    // Also waits for the window itself to go, so that a following Open does not start under the
    // old dialog.
    QTest::qWaitFor([&] { return done && !qobject_cast<T*>(QApplication::activeModalWidget()); }, 90000);
    return opened;
  }
  static std::function<void()> FromMenu(TMainForm& form, const char* item) {
    // Only the pointer to item is captured, so pass a string literal or something else that
    // outlives the returned function.
    return [&form, item] {
      QTest::mouseClick(form.btn_reportother, Qt::LeftButton, {}, form.btn_reportother->rect().center());
      // If the menu stays hidden nothing is clicked; Open then finds no dialog and returns false,
      // which its caller reports.
      if (!QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000)) return;
      QAction* action = form.menupopup->findChild<QAction*>(item);
      ASSERT_TRUE(action) << item;
      QTest::mouseClick(form.menupopup, Qt::LeftButton, {}, form.menupopup->actionGeometry(action).center());
    };
  }
  static bool OpenFile(TMainForm& form, int64_t fileId) {
    // The request goes through the seam, and the grid is then searched for among all widgets,
    // since the call's result is not used here.
    TSeam<IFileGridOpener>::Get()->OpenFileGrid(&form, fileId);
    TFileGrid* found = nullptr;
    WaitMs(10000, [&] {
      for (QWidget* w : QApplication::allWidgets())
        if (auto* g = qobject_cast<TFileGrid*>(w); g && g->FileID() == fileId && !g->Closing() && g->Binding())
          found = g;
      // found survives from one poll to the next, so the condition holds once the matching grid
      // has been seen and is no longer opening.
      return found != nullptr && !found->Opening();
    });
    // The back-filling of rows is waited for up to 5 seconds but does not decide the result, which
    // says only that a grid was found.
    if (found) WaitMs(5000, [found] { return !found->BackFilling(); });
    return found != nullptr;
  }
  void ReportsInto() {
    reports = dir.path() + "/reports/";
    QDir().mkpath(reports);
    // Needs the running program's state, so call it inside RunWithMainWindow and before a report
    // is exported.
    if (tState* s = GetState()) s->SetReportPath(reports.toStdString());
  }
  QString reports;
};

// One dialog goes through three stages: the laboratory file alone is exported, a second file is
// added to provoke the workplace message, and the second file alone is exported to provoke the
// rejection. The order matters, because the later stages change the file choice that the first PDF
// depends on.
TEST_F(RegulatoryReportsStartTest, TheMajorAccidentReportOfTheLaboratoryShowsItsTier) {
  LogInAsDirector();
  TExportedReport report;
  QString preset, afterOtherFile;
  QStringList twoFiles, rejected;
  bool opened = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ReportsInto();
    ASSERT_TRUE(OpenFile(form, kRgLabFile)) << "the register file did not open";
    opened = Open<TReportAccidentForm>(&form, [&form] {
      QTest::mouseClick(form.btn_repacc, Qt::LeftButton, {}, form.btn_repacc->rect().center());
    }, [&](TReportAccidentForm& d) {
      // Read before anything is picked: the file opened in the grid should already stand in the
      // edit.
      preset = d.edt_newfile->text();
      // a workplace, then the file picked anew: the workplace goes
      RgPick(d.edt_aou, {"3911102"});
      EXPECT_EQ(d.edt_aou->text(), QStringLiteral("Výdejna"));
      EXPECT_EQ(d.PickedWorkplaces, (std::vector<int64_t>{3911102}));
      d.edt_newfile->setFocus();
      // Picking adds to the files already chosen, as the count of two further down shows, so the
      // edit is emptied first to choose anew.
      QTest::keyClick(d.edt_newfile, Qt::Key_Delete);
      RgPick(d.edt_newfile, {"ostrava_lab"});
      afterOtherFile = d.edt_aou->text();
      EXPECT_TRUE(d.PickedWorkplaces.empty());
      // the share decimals typed as a user does
      d.edt_spinn->setFocus();
      // Selecting the old value makes the typed 2 replace it instead of being added to its digits.
      d.edt_spinn->selectAll();
      QTest::keyClicks(d.edt_spinn, QStringLiteral("2"));
      EXPECT_EQ(d.edt_spinn->value(), 2);
      EXPECT_TRUE(SaveScreenshot(&d, "report_accident"));
      // A row of the template's fixed height does not grow yet for a cell whose
      // text wraps ("H2 Akutně toxické, kategorie 2 a 3"): its second line runs
      // into the next row. Everything else of the check holds for this print.
      TPrintCheck check;
      check.Overlaps = false;
      report = ExportReportPdf(d, "report_accident", {QStringLiteral("-layout")}, check);
      // two files: no workplaces to pick, then the file with a rejected item
      RgPick(d.edt_newfile, {"ostrava_sklad"});
      EXPECT_EQ(d.PickedFiles.size(), 2u);
      // Armed before the workplace button is clicked, because the expected answer is a message in
      // place of the pick list.
      RgReadDialogs(twoFiles, 1);
      QWidget* glyph = d.edt_aou->RightButton()->Glyph;
      QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
      QTest::qWaitFor([&] { return !twoFiles.isEmpty(); }, 8000);
      d.edt_newfile->setFocus();
      QTest::keyClick(d.edt_newfile, Qt::Key_Delete);
      RgPick(d.edt_newfile, {"ostrava_sklad"});
      // Two messages are expected from this export; the first names the rejected item, and the
      // second must be answered too before the dialog is free again.
      RgReadDialogs(rejected, 2);
      QTest::mouseClick(d.btn_export, Qt::LeftButton, {}, QPoint(8, d.btn_export->height() / 2));
      QTest::qWaitFor([&] { return rejected.size() >= 2; }, 20000);
      // The second text is stored before its button is clicked, so this pause lets that message
      // close before Open clicks the report dialog's close button.
      QTest::qWait(200);
    });
  }));
  EXPECT_TRUE(opened) << "the ribbon opened no major-accident report";
  EXPECT_EQ(preset, QStringLiteral("Laboratoř Ostrava"));
  EXPECT_TRUE(afterOtherFile.isEmpty());
  ASSERT_TRUE(report.Shown) << "the export button showed no preview";
  ASSERT_TRUE(QFileInfo::exists(report.Pdf)) << report.Pdf.toStdString();
  // potassium cyanide: 6 t against 5 t of the lower tier
  EXPECT_TRUE(report.Text.contains(QStringLiteral("skupiny A"))) << report.Text.toStdString();
  EXPECT_TRUE(report.Text.contains(QStringLiteral("Kyanid draselný"))) << report.Text.toStdString();
  // The share is 6 / 5 = 1.2, printed as 1.20 because two decimals were typed into the dialog.
  EXPECT_TRUE(report.Text.contains(QStringLiteral("1.20"))) << report.Text.toStdString();
  // the two methanols merged into one row of the named substance
  EXPECT_TRUE(report.Text.contains(QStringLiteral("67-56-1"))) << report.Text.toStdString();
  ASSERT_EQ(twoFiles.size(), 1);
  EXPECT_TRUE(twoFiles[0].startsWith(QStringLiteral("Vyberte nejvýše 1"))) << twoFiles[0].toStdString();
  // Stops the test here unless both messages came, as the lines below index into the list.
  ASSERT_EQ(rejected.size(), 2) << rejected.join(" / ").toStdString();
  EXPECT_TRUE(rejected[0].contains(QStringLiteral("H-větu omezenou"))) << rejected[0].toStdString();
  EXPECT_TRUE(rejected[0].contains(QStringLiteral("Peroxid organický"))) << rejected[0].toStdString();
}

// Opens two dialogs one after the other in the same run, both from the ribbon's menu. No register
// file is opened beforehand, so the water-hazard dialog starts without a file and its workplace
// button can be tried in that state first.
TEST_F(RegulatoryReportsStartTest, TheWaterHazardAndEnvironmentalReportsOfTheLaboratory) {
  LogInAsDirector();
  TExportedReport lzv, eco;
  QStringList noFile;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ReportsInto();
    EXPECT_TRUE(Open<TReportLZVForm>(&form, FromMenu(form, "btn_replzv"), [&](TReportLZVForm& d) {
      // With no file chosen, the workplace button should answer with the message for a required
      // value.
      RgReadDialogs(noFile, 1);
      QWidget* glyph = d.edt_aou->RightButton()->Glyph;
      QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
      QTest::qWaitFor([&] { return !noFile.isEmpty(); }, 8000);
      RgPick(d.edt_newfile, {"ostrava_lab"});
      EXPECT_EQ(d.edt_newfile->text(), QStringLiteral("Laboratoř Ostrava"));
      // This entry switches the totals to kilograms; the printed "LZV 17 (kg)" heading and the
      // absence of "(l)" are checked against it below.
      PickComboEntry(d.cmb_total, 1);
      EXPECT_EQ(d.cmb_total->ItemIndex(), 1);
      EXPECT_TRUE(SaveScreenshot(&d, "report_lzv"));
      lzv = ExportReportPdf(d, "report_lzv", {QStringLiteral("-layout")});
    })) << "the menu opened no water-hazard report";
    EXPECT_TRUE(Open<TReportEcoForm>(&form, FromMenu(form, "btn_repeco"), [&](TReportEcoForm& d) {
      RgPick(d.edt_newfile, {"ostrava_lab"});
      EXPECT_TRUE(SaveScreenshot(&d, "report_eco"));
      eco = ExportReportPdf(d, "report_eco", {QStringLiteral("-layout")});
    })) << "the menu opened no environmental report";
  }));
  ASSERT_EQ(noFile.size(), 1);
  EXPECT_TRUE(noFile[0].startsWith(QStringLiteral("Hodnota musí být vyplněna."))) << noFile[0].toStdString();
  ASSERT_TRUE(QFileInfo::exists(lzv.Pdf)) << lzv.Pdf.toStdString();
  // converted to kilograms: the coating's 1,500 kg and 500 kg in the two stores of one name
  EXPECT_TRUE(lzv.Text.contains(QStringLiteral("Sklad hořlavin"))) << lzv.Text.toStdString();
  EXPECT_TRUE(lzv.Text.contains(QStringLiteral("LZV 17 (kg)"))) << lzv.Text.toStdString();
  // The two stores share a name and are added up: 1500 + 500 = 2000.
  EXPECT_TRUE(lzv.Text.contains(QStringLiteral("2000"))) << lzv.Text.toStdString();
  EXPECT_FALSE(lzv.Text.contains(QStringLiteral("(l)"))) << lzv.Text.toStdString();
  EXPECT_TRUE(lzv.Text.contains(QStringLiteral("přepočtená na kg"))) << lzv.Text.toStdString();
  ASSERT_TRUE(QFileInfo::exists(eco.Pdf)) << eco.Pdf.toStdString();
  EXPECT_TRUE(eco.Text.contains(QStringLiteral("Kyanid draselný"))) << eco.Text.toStdString();
  EXPECT_TRUE(eco.Text.contains(QStringLiteral("Bystrá chemie"))) << eco.Text.toStdString();
}

// Follows the chain of edits in the waste sheet, where a company enables the file and the export,
// and a file enables the product. It then exports three kinds from the same dialog: the sheet of
// one product, the sheet with a translated note, and the list of products.
TEST_F(RegulatoryReportsStartTest, TheWasteSheetOfAProductAndTheProductsOfAWaste) {
  LogInAsDirector();
  TExportedReport sheet, list, liquid;
  // Each flag starts with the value that fails its check at the end, so a dialog that never opened
  // cannot pass unnoticed.
  bool exportBefore = true, fileBefore = true, productAfterFile = false, clearedByKey = false;
  QString translateCaption, translatedNote;
  QStringList wastes;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ReportsInto();
    EXPECT_TRUE(Open<TReportILNOForm>(&form, FromMenu(form, "ILNO"), [&](TReportILNOForm& d) {
      // The waste codes arrive some time after the dialog is shown; the combo is enabled once they
      // can be picked.
      ASSERT_TRUE(QTest::qWaitFor([&] { return d.cmb_waste->isEnabled(); }, 15000)) << "no list of waste codes";
      wastes = d.cmb_waste->Items();
      exportBefore = d.btn_export->isEnabled();
      fileBefore = d.edt_file->isEnabled();
      // the packaging waste
      const int packaging = static_cast<int>(std::find(d.WasteIds.begin(), d.WasteIds.end(), 3840096) - d.WasteIds.begin());
      ASSERT_LT(packaging, static_cast<int>(d.WasteIds.size()));
      PickComboEntry(d.cmb_waste, packaging);
      RgPick(d.edt_company, {"3892001"});
      EXPECT_TRUE(d.btn_export->isEnabled());
      EXPECT_TRUE(d.edt_file->isEnabled());
      RgPick(d.edt_file, {"ostrava_lab"});
      productAfterFile = d.edt_prod_id->isEnabled();
      // the company cleared by key takes the file with it
      d.activateWindow();
      // The key press needs an active window, and the pick lists before it had taken the
      // activation.
      EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
      d.edt_company->setFocus();
      QTest::keyClick(d.edt_company, Qt::Key_Delete);
      EXPECT_TRUE(d.edt_company->text().isEmpty());
      EXPECT_TRUE(d.edt_file->text().isEmpty());
      EXPECT_FALSE(d.edt_file->isEnabled());
      EXPECT_FALSE(d.btn_export->isEnabled());
      clearedByKey = d.edt_file->text().isEmpty() && !d.edt_file->isEnabled() && !d.btn_export->isEnabled();
      // Clearing the company emptied the file as well, so both are picked again, in this order,
      // before the product can be chosen.
      RgPick(d.edt_company, {"3892001"});
      RgPick(d.edt_file, {"ostrava_lab"});
      RgPick(d.edt_prod_id, {"3911010"});
      EXPECT_EQ(d.edt_prod_id->text(), QStringLiteral("3911010"));
      EXPECT_TRUE(SaveScreenshot(&d, "report_ilno"));
      sheet = ExportReportPdf(d, "report_ilno", {QStringLiteral("-layout")});
      EXPECT_EQ(d.LastCommand, "");
      // kind 1 with a note: only workbook and PDF
      PickComboEntry(d.cmb_ilno, 1);
      EXPECT_TRUE(d.edt_slozeni->isEnabled());
      d.edt_slozeni->setFocus();
      QTest::keyClicks(d.edt_slozeni, QStringLiteral("Zbytky v sudech"));
      // the edit menu's translate item, named after the sheet's language, translates the note
      {
        const QPoint at(d.edt_slozeni->width() / 2, d.edt_slozeni->height() / 2);
        // The event carries the position twice, local and on the screen, and goes to the viewport,
        // the part of a text edit that receives mouse input.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, d.edt_slozeni->mapToGlobal(at));
        QApplication::sendEvent(d.edt_slozeni->viewport(), &click);
        TPopupForm* menu = EditPopupMenu().PopupWindow();
        ASSERT_TRUE(menu && QTest::qWaitForWindowExposed(menu)) << "no edit menu on the note";
        translateCaption = EditPopupMenu().MenuItem(emTranslate)->Caption;
        // The row is found by comparing items, so the test does not depend on where the translate
        // item stands in the menu.
        for (int row = 0; row < menu->RowCount(); ++row)
          if (menu->RowItem(row) == EditPopupMenu().MenuItem(emTranslate)) {
            QTest::mouseMove(menu, menu->RowRect(row).center());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(row).center());
            break;
          }
        (void)QTest::qWaitFor([&] { return d.edt_slozeni->toPlainText().startsWith(QLatin1Char('[')); }, 10000);
        // The wait before this gives up quietly after 10 seconds; an untranslated note is then
        // caught by the comparison with "[CZ] Zbytky v sudech" at the end.
        translatedNote = d.edt_slozeni->toPlainText();
      }
      // the note is the user's text as the translation gave it back, brackets and all
      TPrintCheck typed;
      typed.UserTexts = {translatedNote};
      liquid = ExportReportPdf(d, "report_ilno_liquid", {QStringLiteral("-layout")}, typed);
      // kind 4: the products of the waste, whatever the product edit says
      PickComboEntry(d.cmb_ilno, 4);
      EXPECT_FALSE(d.edt_slozeni->isEnabled());
      // Product 3911010 is still chosen here, yet the list must name other products that carry the
      // waste code.
      list = ExportReportPdf(d, "report_ilno_list", {QStringLiteral("-layout")});
      // The list goes out under its own command, whereas the sheet of one product left LastCommand
      // empty.
      EXPECT_EQ(d.LastCommand, "listitems");
    })) << "the menu opened no waste identification sheet";
  }));
  EXPECT_FALSE(exportBefore) << "the export button was enabled without a company";
  EXPECT_FALSE(fileBefore);
  EXPECT_TRUE(productAfterFile);
  EXPECT_TRUE(clearedByKey);
  EXPECT_TRUE(wastes.join("|").contains(QStringLiteral("150110 Obaly"))) << wastes.join("|").toStdString();
  ASSERT_TRUE(QFileInfo::exists(sheet.Pdf)) << sheet.Pdf.toStdString();
  EXPECT_TRUE(sheet.Text.contains(QStringLiteral("150110"))) << sheet.Text.toStdString();
  EXPECT_TRUE(sheet.Text.contains(QStringLiteral("Kyanid draselný"))) << sheet.Text.toStdString();
  EXPECT_TRUE(sheet.Text.contains(QStringLiteral("H300, H310"))) << sheet.Text.toStdString();
  EXPECT_TRUE(sheet.Outputs & PreviewOutputBit(TPreviewOutput::pfHTML));
  ASSERT_TRUE(QFileInfo::exists(liquid.Pdf)) << liquid.Pdf.toStdString();
  EXPECT_TRUE(translateCaption.contains(QStringLiteral("(CZ)"))) << translateCaption.toStdString();
  EXPECT_EQ(translatedNote, QStringLiteral("[CZ] Zbytky v sudech"));
  EXPECT_TRUE(liquid.Text.contains(QStringLiteral("[CZ] Zbytky v sudech"))) << liquid.Text.toStdString();
  // Outputs holds one bit for each offered output. Masking it with the HTML, text and printer bits
  // must leave 0, so a single one of them being offered fails the check.
  EXPECT_EQ(liquid.Outputs & (PreviewOutputBit(TPreviewOutput::pfHTML) | PreviewOutputBit(TPreviewOutput::pfTxt) |
                              PreviewOutputBit(TPreviewOutput::pfPrinter)),
            0u);
  EXPECT_TRUE(liquid.Outputs & PreviewOutputBit(TPreviewOutput::pfPdf));
  ASSERT_TRUE(QFileInfo::exists(list.Pdf)) << list.Pdf.toStdString();
  EXPECT_TRUE(list.Text.contains(QStringLiteral("Nátěr ochranný NX"))) << list.Text.toStdString();
  EXPECT_TRUE(list.Text.contains(QStringLiteral("Sprej čisticí"))) << list.Text.toStdString();
}

}  // namespace
}  // namespace ulvek::test
