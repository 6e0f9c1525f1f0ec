// The login dialog and the about box over the running program's main
// window, against the stand-in server with its sample data.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controls/ButtonedEdit.h"
#include "controls/HtmlMarkup.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "shell/AboutBox.h"
#include "shell/LoginForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

// Runs the login dialog and the about box inside the started program, with its main window as
// their parent. Each test does its work in a callback given to RunWithMainWindow, copies what it
// sees into local variables, and compares them after the call has returned and its result has been
// checked.
class LoginAboutDesktopTest : public DesktopFixture {};

TEST_F(LoginAboutDesktopTest, ASampleUserLogsInThroughTheDialog) {
  RawUTF8 user;
  QString header;
  const bool ran = RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TLoginForm login(&form);
    // The actions are registered before Execute, since that call returns only once the dialog has
    // been answered.
    OnNextDialog([&](TUlvekQuery* d) {
      header = d->HeaderLabel->text();
      d->activateWindow();
      QTest::mouseClick(login.edt_user, Qt::LeftButton, {}, QPoint(10, 8));
      QTest::keyClicks(login.edt_user, QStringLiteral("skladnik"));
      QTest::mouseClick(login.edt_password, Qt::LeftButton, {}, QPoint(10, 8));
      QTest::keyClicks(login.edt_password, QStringLiteral("skladnik-sample-2026"));
      QTest::keyClick(login.edt_password, Qt::Key_Return);  // on to Ok
      ClickButton(d->getButton(100));
    });
    EXPECT_TRUE(login.Execute());
    if (tState* s = GetState()) user = s->GetActiveUser().UserName;
  });
  ASSERT_TRUE(ran);
  EXPECT_EQ(header, QStringLiteral("Přihlásit uživatele"));
  EXPECT_EQ(user, "skladnik");
}

TEST_F(LoginAboutDesktopTest, TheAboutBoxShowsTheSampleTexts) {
  QString title, web;
  const bool ran = RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TAboutBox box(&form, QStringLiteral("99.0.0"));
    box.show();
    // A failed ASSERT here leaves only the callback; title and web then stay empty and the
    // comparisons below fail as well.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(300);
    title = box.windowTitle();
    web = StripLabelMarkup(box.aboutw->Caption());
    SaveScreenshot(&box, "about-box-program");
    box.close();
  });
  ASSERT_TRUE(ran);
  EXPECT_EQ(title, QStringLiteral(" O programu"));
  // Stripping the markup puts nothing between the two texts of the caption, so "Webová stránka"
  // and "Novinky a kontakty na webu" run together.
  EXPECT_EQ(web, QStringLiteral("Webová stránkaNovinky a kontakty na webu"));
}

}  // namespace
}  // namespace ulvek::test
