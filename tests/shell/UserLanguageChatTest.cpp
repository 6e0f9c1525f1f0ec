// The main window serving its user against the stand-in central server, in
// the program's own desktop start: logging in through the login dialog,
// switching the language from Czech to English, sending a chat message and
// seeing it after the next synchronisation, the about box from the help
// button and logging out. Screenshots of the main window at a narrow and a
// wide width go to the test artefacts.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include "controls/HtmlViewer.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "server/HTTPThread.h"
#include "server/UpdateThread.h"
#include "shell/AboutBox.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class UserLanguageChatTest : public DesktopFixture {
 protected:
  static void ClickMenuItem(QMenu* menu, QAction* item) {
    ASSERT_TRUE(menu->isVisible());
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    PumpFor(50);
  }
  static QMenu* OpenLoginMenu(TMainForm& form) {
    QTest::mouseClick(form.LoginButton, Qt::LeftButton, {}, form.LoginButton->rect().center());
    PumpFor(50);
    return form.loginpopup;
  }
  static QAction* LoginItem(TMainForm& form, const char* name) { return form.loginpopup->findChild<QAction*>(name); }
  // The seconds of the local clock read as if it were UTC.
  static int64_t LocalClockSeconds() {
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), QTimeZone::utc()).toSecsSinceEpoch();
  }
};

TEST_F(UserLanguageChatTest, LogInSwitchLanguageChatAboutAndLogOut) {
  bool aboutShown = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    form.resize(1100, 820);
    PumpFor(200);
    ASSERT_EQ(form.LoginButton->Caption(), "guest");

    // the guest logs out; the button offers the login in Czech
    ClickMenuItem(OpenLoginMenu(form), LoginItem(form, "popup_userlogout"));
    EXPECT_FALSE(module.State()->GetActiveUser().Active);
    EXPECT_EQ(form.LoginButton->Caption(), QStringLiteral("Přihlásit"));

    // the login dialog: name and password typed, Enter in the password field, then Ok
    bool dialogSeen = false;
    OnNextDialog([&](TUlvekQuery* d) {
      dialogSeen = true;
      auto* user = d->findChild<TUlvekEdit*>("edt_user");
      auto* password = d->findChild<TUlvekEdit*>("edt_password");
      ASSERT_TRUE(user && password);
      QTest::mouseClick(user, Qt::LeftButton, {}, user->rect().center());
      QTest::keyClicks(user, "spravce");
      QTest::mouseClick(password, Qt::LeftButton, {}, password->rect().center());
      QTest::keyClicks(password, "spravce-sample-2026");
      EXPECT_TRUE(SaveScreenshot(d, "main_login_dialog"));
      QTest::keyClick(password, Qt::Key_Return);
      PumpFor(20);
      if (d->isVisible()) ClickButton(d->Buttons.front());
    });
    ClickMenuItem(OpenLoginMenu(form), LoginItem(form, "popup_userlogin"));
    QElapsedTimer wait;
    wait.start();
    while (!module.State()->GetActiveUser().Active && wait.elapsed() < 20000) PumpFor(50);
    EXPECT_TRUE(dialogSeen);
    ASSERT_TRUE(module.State()->GetActiveUser().Active);
    EXPECT_EQ(module.State()->GetActiveUser().UserName, "spravce");
    EXPECT_EQ(form.LoginButton->Caption(), "spravce");

    // from here on no error may be shown: a dialog would be confirmed and listed
    auto errors = std::make_unique<TDialogConfirmer>();

    // narrow: no news column; wide: news and chat with the chat edit
    form.resize(700, 820);
    PumpFor(150);
    EXPECT_FALSE(form.mtr_news->isVisibleTo(&form));
    EXPECT_TRUE(SaveScreenshot(&form, "main_narrow"));
    form.resize(1280, 820);
    PumpFor(150);
    EXPECT_TRUE(form.mtr_news->isVisibleTo(&form));
    EXPECT_TRUE(form.mtr_chat->isVisibleTo(&form));
    EXPECT_TRUE(form.edt_chat->isVisibleTo(&form));
    EXPECT_TRUE(SaveScreenshot(&form, "main_wide"));

    // the language menu lists the interface languages, Czech checked
    ASSERT_NE(form.LanguageButton, nullptr);
    QTest::mouseClick(form.LanguageButton, Qt::LeftButton, {}, form.LanguageButton->rect().center());
    PumpFor(50);
    QMenu* languages = form.lngPopup;
    ASSERT_TRUE(languages->isVisible());
    QAction *czech = nullptr, *english = nullptr;
    for (QAction* a : languages->actions()) {
      if (a->data().toString() == "CZ") czech = a;
      if (a->data().toString() == "EN") english = a;
    }
    ASSERT_TRUE(czech && english);
    EXPECT_TRUE(czech->isChecked());
    EXPECT_FALSE(english->isChecked());
    EXPECT_EQ(english->text(), "EN English");
    peer->ClearRequests();
    ClickMenuItem(languages, english);
    EXPECT_FALSE(form.LanguageChanging());
    EXPECT_TRUE(form.LanguageButton->isEnabled());
    EXPECT_EQ(module.AppSetting.Language, "EN");
    EXPECT_EQ(module.State()->GetLanguage(), "EN");
    EXPECT_TRUE(module.SaveCacheOnExit.load());
    // the package was downloaded and the window speaks English
    bool packageAsked = false;
    for (const auto& r : peer->Requests())
      if (r.Path.find("file") != std::string::npos || r.Function.find("file") != std::string::npos) packageAsked = true;
    EXPECT_TRUE(packageAsked);
    EXPECT_EQ(form.lbl_news->Caption(), "News");
    EXPECT_EQ(form.lbl_recent->Caption(), "Recent files");
    // the choice is kept in the local settings
    EXPECT_EQ(module.AllData()->GetLocalIni("ls").value("Language", ""), "EN");

    // a blank message sends nothing
    const int64_t before = peer->RowCount("chat", peer::SampleCustomerId);
    QTest::mouseClick(form.edt_chat, Qt::LeftButton, {}, form.edt_chat->rect().center());
    QTest::keyClicks(form.edt_chat, "   ");
    QTest::keyClick(form.edt_chat, Qt::Key_Return);
    PumpFor(100);
    EXPECT_EQ(peer->RowCount("chat", peer::SampleCustomerId), before);
    form.edt_chat->clear();

    // a message: saved on the central server, then seen after the next synchronisation
    // typed on a US keyboard
    const QString message = QStringLiteral("Aceton je na sklade, 4 x 25 l.");
    const int64_t sentAt = LocalClockSeconds();
    QTest::keyClicks(form.edt_chat, message);
    QTest::keyClick(form.edt_chat, Qt::Key_Return);
    PumpFor(100);
    EXPECT_TRUE(form.edt_chat->text().isEmpty());
    json saved;
    for (const json& row : peer->Rows("chat", peer::SampleCustomerId)) {
      const json data =
          row["data"].is_string() ? json::parse(row["data"].get<std::string>(), nullptr, false) : row["data"];
      if (data.is_object() && data.value("t", "") == message.toStdString()) saved = data;
    }
    ASSERT_FALSE(saved.is_null()) << "the chat message did not arrive";
    EXPECT_EQ(saved.value("u", ""), "spravce");
    EXPECT_NEAR(saved.value("h", int64_t(0)), sentAt, 60);
    ASSERT_TRUE(module.UpdThread());
    module.UpdThread()->TriggerAndWait(true, 60000);
    wait.restart();
    while (!form.mtr_chat->Html().contains(message.toHtmlEscaped()) && wait.elapsed() < 20000) PumpFor(50);
    EXPECT_TRUE(form.mtr_chat->Html().contains(message.toHtmlEscaped())) << form.mtr_chat->Html().toStdString();

    // the help caption button on the home screen opens the about box
    ASSERT_EQ(form.Screen(), scHome);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<TAboutBox*>(w); box && box->isVisible()) {
          aboutShown = true;
          box->close();
        }
    });
    closer.start(100);
    TUlvekQuickButton* help = form.HelpButton();
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
    PumpFor(50);
    closer.stop();
    EXPECT_TRUE(aboutShown);

    // logging out: the button offers the login, in English now
    ClickMenuItem(OpenLoginMenu(form), LoginItem(form, "popup_userlogout"));
    EXPECT_FALSE(module.State()->GetActiveUser().Active);
    EXPECT_EQ(form.LoginButton->Caption(), "Login");
    EXPECT_TRUE(errors->Shown.isEmpty()) << errors->Shown.join("\n").toStdString();
  }));
}

}  // namespace
}  // namespace ulvek::test
