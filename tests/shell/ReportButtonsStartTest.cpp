// Once the desktop program has started, the forms' export buttons are real
// controllers with their menus, and a direct export through the engine
// fills the report's "#file#" cells with its file name.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "controls/ExporterSeam.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "server/PreviewExport.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/WorkbookCells.h"

namespace ulvek {
namespace {

class ReportButtonsStartTest : public test::DesktopFixture {};

TEST_F(ReportButtonsStartTest, TheStartConnectsTheExportButtonsAndTheFilePlaceholders) {
  QTemporaryDir dir;
  bool made = false, dropDown = false;
  QString cell, restored;
  QString file;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    // a form's export button
    TUlvekSVGButton button(&form);
    TExporterSetup setup;
    setup.ReportName = QStringLiteral("ulvek");
    setup.MainButton = &button;
    std::unique_ptr<IExporter> exporter = CreateExporter(&form, setup);
    made = bool(exporter);
    if (exporter) exporter->SetOutputsOnMainButton(true);
    dropDown = button.DropDownButton && button.DropDownPopup && button.DropDownPopup->Items()->Count() == 4;

    // a direct export of a report with a "#file#" cell
    std::unique_ptr<TPreview> preview =
        TSeam<IReportPreviews>::Get()->CreatePreview(nullptr, QStringLiteral("Seznam"), {});
    if (!preview) return;
    test::SetFirstSheetText(preview->GetWorkbook(), 40, 2, QStringLiteral("#file#"));
    preview->ReplaceFileMarks = true;
    if (!PreparePreviewOutput(*preview, dir.path(), QStringLiteral("Sklad"))) return;
    ExportPreview(*preview, TPreviewOutput::pfExcel, {}, file, {});
    cell = test::XlsxFirstSheetText(file, 40, 2);
    TSeam<IFilePlaceholders>::Get()->RestoreFilePlaceholder(preview->GetWorkbook(), preview->Options);
    restored = test::FirstSheetText(preview->GetWorkbook(), 40, 2);
  }));
  EXPECT_TRUE(made) << "the program's start-up leaves the forms without export buttons";
  EXPECT_TRUE(dropDown) << "the export button lists no outputs";
  EXPECT_EQ(QFileInfo(file).fileName(), "Sklad.xlsx");
  EXPECT_EQ(cell, "Sklad.xlsx") << "the file placeholder was not filled";
  EXPECT_EQ(restored, "#file#");
}

}  // namespace
}  // namespace ulvek
