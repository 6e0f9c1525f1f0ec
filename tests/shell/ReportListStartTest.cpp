// The list report dialog in the started program against the stand-in
// server, driven as a user does: the list kind and the second list picked
// from their pick lists, the options clicked, the export button pressed and
// the preview window read and closed. The SVHC report opens from the main
// window's SVHC button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>

#include "controls/ButtonedEdit.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/VTFormList.h"
#include "modules/reportdata/ListReportData.h"
#include "platform/MainThread.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/ReportListForm.h"
#include "reports/workbook/Workbook.h"
#include "shell/FileGridHost.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/WorkbookCells.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek::test {
namespace {

constexpr int64_t kSampleFileId = 2000001;  // sklad_brno: workplaces "Sklad hořlavin" and "Laboratoř"
constexpr uint32_t kAllOutputs = 103;
constexpr uint32_t kPdfAndPrinter = 103 & 218;

// What a preview showed.
struct TShown {
  QString Title, Subtitle;
  QStringList Sheets;
  std::map<QString, int> Groups;  // statement code -> record filter
  int Columns = 0;
  QString File;  // the workbook written to XLSX
  uint32_t Outputs = 0;
};

// Calls handle once with the next visible modal window of type T, from a
// timer (no nested wait), while the caller's own action runs the window.
template <class T>
QTimer* WhenReportModal(QObject* context, std::function<void(T*)> handle) {
  auto* poll = new QTimer(context);
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, context, [poll, handle] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    handle(w);
  });
  poll->start();
  return poll;
}

// Opens the pick list of an edit with its button and checks the row of an id.
void Pick(TUlvekEdit* edit, int64_t id) {
  WhenReportModal<TvtForm>(edit, [id](TvtForm* list) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    TVgWrap* wrap = list->Wrapper();
    int row = -1;
    for (int n = 0; wrap && n < static_cast<int>(wrap->Tree()->Nodes.size()); ++n)
      if (wrap->NodeID(n) == id) row = wrap->RowOfNode(n);
    EXPECT_GE(row, 0) << "no row " << id << " in the pick list";
    if (row >= 0) {
      const QRect cell = list->vt->visualRect(list->vt->model()->index(row, 0));
      QTest::mouseClick(list->vt->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    }
    QTest::mouseClick(list->btn_ok, Qt::LeftButton);
  });
  QWidget* glyph = edit->RightButton()->Glyph;
  QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
}

void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }

// Presses the export button; the preview window that comes up is read, its
// workbook written to a file in folder, and closed.
TShown Export(TReportListForm& dialog, const QString& folder, const QString& name) {
  TShown shown;
  WhenReportModal<TPreviewForm>(&dialog, [&](TPreviewForm* window) {
    EXPECT_TRUE(SaveScreenshot(window, name + "_preview"));
    if (auto* p = dynamic_cast<TReportPreview*>(window->Preview)) {
      shown.Title = p->Title;
      shown.Subtitle = p->Subtitle;
      for (const TColumnRecord& r : p->Records) shown.Groups[r.c[0]] = r.Filter;
      for (int s = 0; s < p->Workbook->SheetCount(); ++s) shown.Sheets << p->Workbook->Sheet(s)->Name();
      shown.Columns = static_cast<int>(p->ColumnWidths.size());
      shown.File = folder + "/" + name + ".xlsx";
      p->ExportWorkbook(shown.File, TPreviewOutput::pfExcel);
    }
    test::PressEscape(window);
  });
  QTest::mouseClick(dialog.btn_export, Qt::LeftButton, {}, dialog.btn_export->rect().center());
  QTest::qWait(50);
  shown.Outputs = dialog.Exporter->Outputs;
  return shown;
}

// The sample company's administrator, who may report, logs in at the start.
class ReportListStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    LogInAsSampleAdministrator();
  }
  // Opens the sample register file as its tile does, and waits for its rows.
  static bool OpenSampleFile(TMainForm& form) {
    TSeam<IFileGridOpener>::Get()->OpenFileGrid(&form, kSampleFileId);
    TFileGrid* found = nullptr;
    WaitMs(10000, [&] {
      for (QWidget* w : QApplication::allWidgets())
        if (auto* g = qobject_cast<TFileGrid*>(w); g && g->FileID() == kSampleFileId && !g->Closing() && g->Binding())
          found = g;
      return found != nullptr && !found->Opening();
    });
    if (found) WaitMs(5000, [found] { return !found->BackFilling(); });
    return found != nullptr;
  }
  // The dialog the SVHC button of the main window opens, handled in turn.
  static void FromSvhcButton(TMainForm& form, const std::function<void(TReportListForm&)>& use) {
    WhenReportModal<TReportListForm>(&form, [use](TReportListForm* dialog) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      use(*dialog);
      QTest::mouseClick(dialog->btn_close, Qt::LeftButton, {}, QPoint(5, 5));
    });
    QTest::mouseClick(form.btn_svhc, Qt::LeftButton, {}, form.btn_svhc->rect().center());
  }
};

TEST_F(ReportListStartTest, TheSvhcReportOpensWithTheThirdListChosenAndPrintsItForPdfAndPrinterOnly) {
  bool opened = false, listHidden = false, itemsEnabled = true, shot = false;
  int kind = -1;
  QString chosen, caption;
  TShown shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    FromSvhcButton(form, [&](TReportListForm& dialog) {
      opened = true;
      kind = dialog.ListKind;
      listHidden = dialog.edt_list->isHidden();
      chosen = dialog.edt_submenu->text();
      caption = dialog.PanelTop->Caption();
      itemsEnabled = dialog.chck_report->isEnabled();
      shot = SaveScreenshot(&dialog, "report_list_svhc");
      shown = Export(dialog, dir.path(), "report_list_svhc");
    });
  }));
  ASSERT_TRUE(opened) << "the SVHC button opened no list report";
  EXPECT_EQ(kind, lkSVHC);
  EXPECT_TRUE(listHidden);
  EXPECT_EQ(chosen, QStringLiteral("Příloha XVII REACH – omezení"));
  EXPECT_EQ(caption, QStringLiteral("Látky SVHC"));
  EXPECT_FALSE(itemsEnabled) << "items offered without an open register file";
  EXPECT_TRUE(shot);
  EXPECT_EQ(shown.Subtitle, QStringLiteral("Příloha XVII REACH – omezení"));
  EXPECT_EQ(shown.Title, QStringLiteral("Látky ze seznamu"));
  EXPECT_EQ(XlsxSheetText(shown.File, 0, 4, 4), QStringLiteral("Toluen")) << "the one substance on list S";
  EXPECT_EQ(shown.Outputs, kPdfAndPrinter);
}

TEST_F(ReportListStartTest, TheHazardStatementsPrintThroughTheirTemplateGroupedByItsPairs) {
  bool shot = false;
  QString templateName;
  int kind = 0;
  TShown shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TReportListForm dialog(&form, false);
    ASSERT_TRUE(dialog.Ready);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Pick(dialog.edt_list, lkHazard);
    kind = dialog.ListKind;
    templateName = dialog.TemplateName;
    shot = SaveScreenshot(&dialog, "report_list");
    shown = Export(dialog, dir.path(), "report_list_h");
  }));
  EXPECT_EQ(kind, lkHazard);
  EXPECT_EQ(templateName, QStringLiteral("H_report.xlsx"));
  EXPECT_TRUE(shot);
  EXPECT_EQ(shown.Groups.count("H228") ? shown.Groups["H228"] : -99, 1);
  EXPECT_EQ(shown.Groups.count("H302") ? shown.Groups["H302"] : -99, 2);
  EXPECT_EQ(shown.Groups.count("H410") ? shown.Groups["H410"] : -99, 3);
  EXPECT_EQ(shown.Groups.count("EUH066") ? shown.Groups["EUH066"] : -99, -1);
  EXPECT_EQ(shown.Groups.count("P102"), 0u);
  EXPECT_EQ(shown.Outputs, kAllOutputs);
}

TEST_F(ReportListStartTest, WithItemsEachWorkplaceGetsASheetNamedAfterIt) {
  bool fileOpen = false, itemsEnabled = false;
  TShown shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    fileOpen = OpenSampleFile(form);
    ASSERT_TRUE(fileOpen) << "the sample register file did not open";
    FromSvhcButton(form, [&](TReportListForm& dialog) {
      itemsEnabled = dialog.chck_report->isEnabled();
      Click(dialog.chck_report);
      Click(dialog.chck_aou);
      EXPECT_TRUE(SaveScreenshot(&dialog, "report_list_svhc_items"));
      shown = Export(dialog, dir.path(), "report_list_workplaces");
    });
  }));
  EXPECT_TRUE(itemsEnabled);
  EXPECT_EQ(shown.Sheets, (QStringList{"Sklad hořlavin", "Laboratoř"}));
  // read back from the written file
  EXPECT_EQ(XlsxSheetNames(shown.File), (QStringList{"Sklad hořlavin", "Laboratoř"}));
  EXPECT_EQ(shown.Outputs, kAllOutputs);
  EXPECT_EQ(shown.Columns, 9);
}

TEST_F(ReportListStartTest, TheSheetsOfAProducerAndAnOwnListWithAnAmpersand) {
  TShown sheets, own;
  QString producerLabel;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TReportListForm dialog(&form, false);
    ASSERT_TRUE(dialog.Ready);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // the safety data sheets of the sample producer
    Pick(dialog.edt_list, lkMSDS);
    ASSERT_TRUE(dialog.edt_submenu->isVisible());
    producerLabel = dialog.edt_submenu->LabelCaption()->text();
    Pick(dialog.edt_submenu, 1);  // the first producer: "Chemie Vzorek a.s."
    sheets = Export(dialog, dir.path(), "report_list_msds");
    // the customer's own SVHC list, whose title holds "&"
    Pick(dialog.edt_list, lkSVHC);
    Pick(dialog.edt_submenu, 6);  // after the reference lists and the own lists R and X
    own = Export(dialog, dir.path(), "report_list_own");
  }));
  EXPECT_EQ(producerLabel, QStringLiteral("Výrobce"));
  EXPECT_EQ(sheets.Columns, 3) << "no producer column with a chosen producer";
  EXPECT_EQ(sheets.Subtitle, QStringLiteral("Výrobce: Chemie Vzorek a.s."));
  EXPECT_EQ(sheets.Title, QStringLiteral("Knihovna bezpečnostních listů dodavatelů")) << "cut to 40 characters";
  // the producer's sheets: the library's degreaser and mixture of mixtures, and the paint
  EXPECT_EQ(XlsxSheetText(sheets.File, 0, 4, 1), QStringLiteral("Odmašťovač B"));
  EXPECT_EQ(XlsxSheetText(sheets.File, 0, 5, 1), QStringLiteral("Směs směsí C"));
  EXPECT_EQ(XlsxSheetText(sheets.File, 0, 6, 1), QStringLiteral("Syntetická barva S 2013"));
  EXPECT_EQ(own.Subtitle, QStringLiteral("Sledované látky && směsi"));
  EXPECT_EQ(own.Outputs, kPdfAndPrinter);
}

// A table view prints what its grid shows: the exposure limits found by
// the search, under the list's title with the search in the subtitle.
TEST_F(ReportListStartTest, ATableViewPrintsItsGridAsAList) {
  TShown shown;
  std::vector<int> widths, aligns;
  int shownRows = 0, printedRows = 0;
  QString firstCell;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TAllData* all = module.AllData();
    TBasicData* limits = all->GetObject(ldPelNpk);
    ASSERT_TRUE(limits);
    if (!limits->Columns || limits->Columns->empty()) limits->LoadColumns();
    TVTFormArgs args;
    args.Owner = &main;
    args.DataSet = limits;
    auto* form = dynamic_cast<TvtForm*>(module.VTFormList()->GetForm(args));
    ASSERT_TRUE(form);
    QTimer::singleShot(0, form, [&, form] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      form->edt_search->setFocus();
      QTest::keyClicks(form->edt_search, "tolu");
      EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Wrapper()->SearchTimer.isActive(); }, 3000));
      shownRows = form->Wrapper()->VisibleCount();
      WhenReportModal<TPreviewForm>(form, [&](TPreviewForm* window) {
        EXPECT_TRUE(SaveScreenshot(window, "table_view_report_preview"));
        if (auto* p = dynamic_cast<TReportPreview*>(window->Preview)) {
          shown.Title = p->Title;
          shown.Subtitle = p->Subtitle;
          widths = p->ColumnWidths;
          aligns = p->ColumnAligns;
          const QString file = dir.path() + "/table_view.xlsx";
          p->ExportWorkbook(file, TPreviewOutput::pfExcel);
          for (int row = 4; row < 10; ++row) printedRows += XlsxSheetText(file, 0, row, 1) == QStringLiteral("Toluen");
          firstCell = XlsxSheetText(file, 0, 4, 1);
        }
        test::PressEscape(window);
      });
      QTest::mouseClick(form->btn_export, Qt::LeftButton, {}, form->btn_export->rect().center());
      QTest::qWait(50);
      QTest::mouseClick(form->btn_close, Qt::LeftButton);
    });
    form->ShowModal();
    module.VTFormList()->CloseForm(form);
    module.VTFormList()->CloseFormOf(ldPelNpk);
  }));
  EXPECT_EQ(shown.Title, QStringLiteral("Expoziční limity PEL a NPK-P"));
  EXPECT_EQ(shown.Subtitle, QStringLiteral("Hledat: tolu"));
  EXPECT_EQ(shownRows, 2) << "the sample has two limits of toluene";
  EXPECT_EQ(printedRows, shownRows);
  EXPECT_EQ(firstCell, QStringLiteral("Toluen"));
  ASSERT_EQ(widths.size(), 4u);
  int sum = 0;
  for (int w : widths) sum += w;
  EXPECT_EQ(sum, 100) << "the widths are per cent of the page";
  EXPECT_EQ(widths[0], 42) << "200 of 480 pixels";
  EXPECT_EQ(aligns.size(), 4u);
}

}  // namespace
}  // namespace ulvek::test
