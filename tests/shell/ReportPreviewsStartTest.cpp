// Once the desktop program has started, the exports of the toolkit and the
// central-server services get real reports from the report engine: a
// preview that writes its workbook.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "server/ReportEngine.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

class ReportPreviewsStartTest : public test::DesktopFixture {};

TEST_F(ReportPreviewsStartTest, TheStartConnectsTheReportEngine) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("empty.xlsx"));
  bool made = false, workbook = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    std::unique_ptr<TPreview> preview =
        TSeam<IReportPreviews>::Get()->CreatePreview(nullptr, QStringLiteral("Seznam"), {});
    made = bool(preview);
    if (!preview) return;
    workbook = preview->GetWorkbook() != nullptr;
    preview->ExportWorkbook(file, TPreviewOutput::pfExcel);
  }));
  ASSERT_TRUE(made) << "the program's start-up leaves the exports without reports";
  EXPECT_TRUE(workbook);
  EXPECT_GT(QFileInfo(file).size(), 0) << "the preview wrote no workbook";
}

}  // namespace
}  // namespace ulvek
