// The desktop start against the stand-in central server, in folders of its
// own: splash, data module, main window, event loop and the orderly end, and
// the starts that end early (service running, another copy not answering).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/store/VTFormList.h"
#include "data/text/Utf8Qt.h"
#include "reports/forms/PreviewForm.h"
#include "reports/render/FontSubstitution.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "shell/ProgramBlock.h"
#include "shell/SingleInstance.h"
#include "shell/SplashForm.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

class DesktopStartTest : public test::DesktopFixture {};

// The program's default report folder lies on the desktop of the test's own
// home, and the date in a report's file name is all digits whatever the
// system's locale writes in its short dates (the C locale names the month).
TEST_F(DesktopStartTest, ReportsGoToTheDesktopWithAnAllDigitDate) {
  QString reportPath, date;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    reportPath = Utf8ToQ(module.AppSetting.ReportPath);
    date = TPreviewForm::getDate();
  }));
  EXPECT_TRUE(reportPath.startsWith(home)) << reportPath.toStdString();
  EXPECT_TRUE(reportPath.endsWith(QStringLiteral("/ulvek/"))) << reportPath.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^ \\d{1,4}[/-]\\d{1,2}[/-]\\d{1,4}$")).match(date).hasMatch())
      << date.toStdString();
  QString expected = FormatDate(QDate::currentDate(), LocalFormatSettings());
  expected.replace('.', '/');
  EXPECT_EQ(date, QStringLiteral(" ") + expected);
}

TEST_F(DesktopStartTest, SplashThenMainWindowThenAnOrderlyEndThatSavesTheCache) {
  TDesktopOptions o = Options();
  bool splashShown = false, ready = false;
  o.SplashShown = [&](TSplashForm& splash) {
    // before the data module: the splash is up and the program-wide reference set
    splashShown = splash.isVisible() && SplashForm == &splash && DataModul == nullptr;
  };
  o.MainFormReady = [&](TMainForm& form, TDataModul& module) {
    ready = true;
    EXPECT_EQ(SplashForm, nullptr);
    EXPECT_EQ(MainForm, &form);
    EXPECT_EQ(DataModul, &module);
    EXPECT_TRUE(module.FirstSyncDone);
    EXPECT_TRUE(module.DBReady);
    EXPECT_TRUE(module.SaveCacheOnExit);
    EXPECT_TRUE(module.DataFolderLocked);
    // the kept table views are swept every five minutes by the running program
    ASSERT_NE(module.VTFormList(), nullptr);
    EXPECT_TRUE(module.VTFormList()->SweepTimerActive());
    EXPECT_EQ(module.VTFormList()->SweepTimerInterval(), 300000);
    EXPECT_EQ(module.VTFormList()->TimeoutMinutes, 20);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  };
  EXPECT_EQ(RunDesktop(args, o), 0);
  EXPECT_TRUE(splashShown);
  EXPECT_TRUE(ready);
  EXPECT_TRUE(messages.isEmpty());
  // everything is gone, the cache saved and the copy's lock free again
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(SplashForm, nullptr);
  EXPECT_EQ(DataModul, nullptr);
  EXPECT_TRUE(QFileInfo::exists(CacheFile()));
  TSingleInstance next(InstanceName(DataFolderOf(args)), run);
  EXPECT_EQ(next.Claim(300), TSingleInstance::siFirst);
}

TEST_F(DesktopStartTest, ReportFontsAreRegisteredBeforeTheDataStartUp) {
  TDesktopOptions o = Options();
  bool registeredAtSplash = false;
  o.SplashShown = [&](TSplashForm&) { registeredAtSplash = ReportFontsRegistered(); };
  o.MainFormReady = [&](TMainForm&, TDataModul&) { QTimer::singleShot(0, [] { QCoreApplication::exit(0); }); };
  EXPECT_EQ(RunDesktop(args, o), 0);
  // before the data module (and its web server's threads) exist
  EXPECT_TRUE(registeredAtSplash);
  EXPECT_TRUE(RegisterReportFonts().Missing.isEmpty()) << RegisterReportFonts().Missing.join(", ").toStdString();
  for (const auto& e : TFontSubstitution::Table())
    EXPECT_TRUE(QFontDatabase::families().contains(e.Family)) << e.Family;
}

TEST_F(DesktopStartTest, SplashStaysUntilItsAnimationHasEnded) {
  TDesktopOptions o = Options();
  bool ended = false, endedBeforeGone = false, gone = false;
  o.SplashShown = [&](TSplashForm& splash) {
    QObject::connect(&splash, &TSplashForm::AnimationEnded, [&] { ended = true; });
    QObject::connect(&splash, &QObject::destroyed, [&] {
      gone = true;
      endedBeforeGone = ended;
    });
  };
  o.MainFormReady = [&](TMainForm&, TDataModul&) { QTimer::singleShot(0, [] { QCoreApplication::exit(0); }); };
  EXPECT_EQ(RunDesktop(args, o), 0);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(endedBeforeGone) << "the splash closed before its caption animation ended";
}

TEST_F(DesktopStartTest, TerminationSignalEndsInOrderAndSavesTheCache) {
  TDesktopOptions o = Options();
  o.MainFormReady = [&](TMainForm&, TDataModul&) { QTimer::singleShot(50, [] { ::raise(SIGTERM); }); };
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(RunDesktop(args, o), 0);
  EXPECT_LT(t.elapsed(), 60000);
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(DataModul, nullptr);
  EXPECT_TRUE(QFileInfo::exists(CacheFile()));
  // the default action of SIGTERM is back
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(DesktopStartTest, RunningServiceStopsTheStartBeforeAnyWindow) {
  serviceState = "inactive\nactivating\n";
  EXPECT_EQ(RunDesktop(args, Options()), 0);
  EXPECT_EQ(messages, QStringList{ServiceRunningMessage()});
  EXPECT_EQ(splashes, 0);
  EXPECT_FALSE(QFileInfo::exists(data));
}

TEST_F(DesktopStartTest, AnotherCopyThatDoesNotAnswerIsReportedAndThisOneEnds) {
  TSingleInstance running(InstanceName(DataFolderOf(args)), run);
  ASSERT_EQ(running.Claim(300), TSingleInstance::siFirst);
  TDesktopOptions o = Options();
  o.InstanceAnswerMs = 300;
  EXPECT_EQ(RunDesktop(args, o), 0);
  EXPECT_EQ(messages, QStringList{InstanceNoAnswerMessage()});
  EXPECT_EQ(splashes, 0);
  EXPECT_FALSE(QFileInfo::exists(data + "cache"));
}

// A second start while the program sits in the tray: the running copy
// answers it at once and then asks its question, which says what it asks,
// however long the user takes to answer it.
TEST_F(DesktopStartTest, ASecondStartWhileInTheTrayIsAnsweredBeforeTheQuestion) {
  TDesktopOptions o = Options();
  std::thread other;
  std::atomic<int> claim{-1};
  QString question;
  int screenAfter = -1;
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(3); });
  o.MainFormReady = [&](TMainForm& form, TDataModul&) {
    form.Metro()->ShowScreen(scTray);
    // the user reads the question for longer than the second start waits
    test::OnNextDialog(
        [&](TUlvekQuery* d) {
          question = d->TextLabel ? d->TextLabel->text() : QString();
          ASSERT_FALSE(d->Buttons.empty());
          test::ClickButton(d->Buttons.front());  // Yes: the window comes back
          QTimer::singleShot(0, [&] {
            screenAfter = MainForm ? MainForm->Screen() : -1;
            QCoreApplication::exit(0);
          });
        },
        nullptr, 10000, 1500);
    other = std::thread([&] {
      TSingleInstance second(InstanceName(DataFolderOf(args)), run);
      claim = second.Claim(800);
    });
    safety.start(30000);
  };
  EXPECT_EQ(RunDesktop(args, o), 0);
  if (other.joinable()) other.join();
  EXPECT_EQ(claim.load(), TSingleInstance::siHandedOver);
  EXPECT_FALSE(question.trimmed().isEmpty());
  EXPECT_EQ(screenAfter, scHome);
}

// The main window's key preview keeps the last key (the long loops of the
// grids stop on Escape kept there).
TEST_F(DesktopStartTest, TheMainWindowKeepsItsLastKey) {
  int last = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    form.LastKey = 0;
    QTest::keyClick(QApplication::focusWidget() && QApplication::focusWidget()->window() == &form
                        ? QApplication::focusWidget()
                        : static_cast<QWidget*>(&form),
                    Qt::Key_Down);
    last = form.LastKey;
  }));
  EXPECT_EQ(last, 40);
}

}  // namespace
}  // namespace ulvek
