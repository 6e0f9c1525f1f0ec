// The reports' direct export reaches the printer once the desktop program
// has started (the printer output lives in a library with widgets, which
// the headless export library cannot call on its own).

#include <gtest/gtest.h>

#include "reports/export/SyncExport.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

class DirectExportPrinterTest : public test::DesktopFixture {};

TEST_F(DirectExportPrinterTest, TheStartRegistersThePrinterOutput) {
  SetWorkbookPrinter({});
  bool registered = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) { registered = HasWorkbookPrinter(); }));
  EXPECT_TRUE(registered) << "the program's start-up leaves the direct export without printer";
}

}  // namespace
}  // namespace ulvek
