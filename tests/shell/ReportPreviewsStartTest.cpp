// Once the desktop program has started, the exports of the toolkit and the
// central-server services get real reports from the report engine: a
// preview for the current company in the session's language, holding the
// placeholder sheet until a report kind fills it.

#include <gtest/gtest.h>

#include "data/settings/State.h"
#include "reports/engine/ReportPreview.h"
#include "server/ReportEngine.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

class ReportPreviewsStartTest : public test::DesktopFixture {};

TEST_F(ReportPreviewsStartTest, TheStartConnectsTheReportEngine) {
  bool made = false, engine = false, placeholder = false;
  RawUTF8 language, reportLanguage;
  QString folder;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    language = GetState()->GetLanguage();
    std::unique_ptr<TPreview> preview =
        TSeam<IReportPreviews>::Get()->CreatePreview(nullptr, QStringLiteral("Seznam"), {});
    made = bool(preview);
    if (auto* report = dynamic_cast<TReportPreview*>(preview.get())) {
      engine = true;
      reportLanguage = report->Language;
      folder = report->OutputFolder;
      const TWorkbook* wb = report->GetWorkbook();
      placeholder = wb->SheetCount() == 1 && wb->Sheet(0)->Name() == QString::fromLatin1(kEmptySheetName);
    }
  }));
  ASSERT_TRUE(made) << "the program's start-up leaves the exports without reports";
  EXPECT_TRUE(engine);
  EXPECT_EQ(reportLanguage, language);
  EXPECT_TRUE(placeholder);
  EXPECT_TRUE(folder.contains(QStringLiteral("Seznam"))) << folder.toStdString();
}

}  // namespace
}  // namespace ulvek
