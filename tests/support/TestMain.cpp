#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/HangReport.h"
#include "tests/support/RunTests.h"
#include "tests/support/TestScope.h"

// gcc 12 knows no __has_feature; it says __SANITIZE_THREAD__ instead.
#if defined(__SANITIZE_THREAD__)
#define ULVEK_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ULVEK_TEST_TSAN 1
#endif
#endif

#if defined(ULVEK_TEST_TSAN)
// Debian's cpp-httplib (used by the stand-in central server) is a shared
// library built without the sanitizer: the hand-overs between its worker
// threads are invisible, so its own calls of intercepted functions (memcmp,
// new) would be reported as races. Our handlers running inside it are still
// checked. The same holds for Qt's and the C library's own locks (the event
// queue a posted message goes into, the time-zone lock of the date routines):
// copies made under them show as races, so stacks through those libraries are
// left out; races in our own code are still reported.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n"
         "race:libQt6Core.so.6\n"
         "race:libQt6Gui.so.6\n"
         "race:libQt6Widgets.so.6\n"
         "race:tzset_internal\n";
}
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#if defined(ULVEK_TEST_TSAN)
  // The Fusion style paints its gradients (the scroll bars of a long page)
  // on Qt's own thread pool, whose hand-overs the sanitizer cannot see in Qt's
  // uninstrumented libraries; the plain style paints on the main thread, and
  // none of our threads are touched by the choice.
  QApplication::setStyle("Windows");
#endif
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ulvek::test::TTestScopeListener);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ulvek::test::THangReportListener);
  return ulvek::test::RunTests();
}
