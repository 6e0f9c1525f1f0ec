/*
 * Prepares the environment and the scheme before the application object exists, then hands over to
 * googletest and returns the result of RunTests.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "browser/LegislationScheme.h"
#include "tests/support/RunTests.h"
#include "tests/support/TestScope.h"

int main(int argc, char** argv) {
  // A platform already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // the web engine runs here as root (CI) and without a GPU
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Qt WebEngine needs custom schemes registered before the application is created.
  ulvek::RegisterLegislationScheme();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ulvek::test::TTestScopeListener);
  return ulvek::test::RunTests();
}
