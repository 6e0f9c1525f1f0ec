// The report templates through the program's own start against the stand-in
// central server: the template table arrives with the reference data, and
// the list template is fetched for the sample customer, who has a variant
// of its own, and for everyone else.

#include <gtest/gtest.h>

#include "data/files/FileUtils.h"
#include "server/ItemFiles.h"
#include "shell/MainForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

class SampleTemplatesStartTest : public DesktopFixture {};

TEST_F(SampleTemplatesStartTest, TheStartedProgramFetchesTheListTemplateAndTheCustomersOwn) {
  bool own = false;
  RawUTF8 owner;
  QString ownPath, commonPath;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    own = HasOwnTemplate("report.xlsx");
    owner = TemplateOwner("report.xlsx", "", peer::SampleCustomerId);
    ownPath = GetItemFile(nullptr, "report.xlsx", "CZ", peer::SampleCustomerId, nullptr, 1);
    commonPath = GetItemFile(nullptr, "report.xlsx", "EN", CommonFileOwner, nullptr, 1);
  }));
  EXPECT_TRUE(own);
  EXPECT_EQ(owner, peer::SampleCustomerId);
  const QString templates = QString::fromStdString(SourceDir() + "/tests/peer/templates/");
  ASSERT_EQ(ownPath, data + "template/10001/report.xlsx");
  ASSERT_EQ(commonPath, data + "template/report.xlsx");
  EXPECT_EQ(ReadWholeFile(ownPath), ReadWholeFile(templates + "10001/report.xlsx"));
  EXPECT_EQ(ReadWholeFile(commonPath), ReadWholeFile(templates + "report.xlsx"));
  EXPECT_TRUE(ReadWholeFile(commonPath).has_value());
}

}  // namespace
}  // namespace ulvek::test
