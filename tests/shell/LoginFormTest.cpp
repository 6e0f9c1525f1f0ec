// The login dialog as a user works it: a shown dialog over a window, typed
// keys and mouse clicks, against the stand-in central server.

#include "shell/LoginForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "server/RecordDocuments.h"
#include "tests/controls/DialogDriver.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Fixture that works the login dialog with real key and mouse events and then looks at three
// places: the user in the application state, the requests the peer received, and the errors caught
// by the fakes. A test hands its actions to RunDialog, which runs them while Execute is waiting,
// so checks on the open dialog belong in the actions and checks on the outcome after RunDialog.
// The peer's requests and the recorded errors add up over a whole test, which matters where one
// test opens several dialogs.
class LoginFormTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    SetAppState(state.get());
    SetAllData(all.get());
    LoadSampleRows({{ldTranslator, "translator"}});
    StartServerServices();
    // The one account the tests log in with. Its mail address matters too: a lost-password request
    // for "reader" is granted with this address and refused with another one.
    peer->PutAccount("CUST1", "reader", "pw-reader",
                     json{{"id", 3850530},
                          {"data", {{"username", "reader"}, {"mail", "reader@example.invalid"}, {"userlevel", 5}}}});
    // Errors meant for the user are recorded instead of shown, and answered with Ok, so no message
    // box waits for a click in the middle of a test.
    errorUi->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shownErrors.push_back({e.Code, e.Caption, e.Message});
      return mrDialogOk;
    };
    // Request errors arrive by a separate route from the messages above; those not meant to be
    // shown are dropped here.
    requestErrors->OnReportError = [this](int kind, const QObject*, const QString&, bool show, bool) {
      if (show) reported.push_back(kind);
    };
    SetMainForm(&window);
    window.resize(900, 700);
    window.show();
    // The tests depend on clicks and keyboard focus, so the window has to be on screen first. A
    // failed ASSERT in SetUp makes the test body be skipped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the services stop while the data and the state
    // they were started with are still set.
    SetMainForm(nullptr);
    StopServerServices();
    SetAllData(nullptr);
    SetAppState(nullptr);
    PeerFixture::TearDown();
  }

  // Runs the dialog with the user's actions once it is shown; the dialog is
  // closed afterwards when the actions left it open.
  bool RunDialog(TLoginForm& form, const std::function<void(TUlvekQuery*)>& user) {
    OnNextDialog([&form, user](TUlvekQuery* d) {
      // Makes sure the dialog caught is the one this form opened. On a mismatch the ASSERT leaves
      // the callback and the user's actions don't run.
      ASSERT_EQ(form.Dialog(), d);
      QTest::qWait(20);
      user(d);
    });
    return form.Execute();
  }

  // A click into a field (it takes the focus), then the text typed.
  static void TypeInto(QWidget* field, const QString& text) {
    // The click lands near the left edge at half height. keyClicks would deliver text to the field
    // even without focus, so the check after the click is what proves that a user could really
    // type there.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, field->height() / 2));
    ASSERT_EQ(QApplication::focusWidget(), field) << field->objectName().toStdString();
    QTest::keyClicks(field, text);
  }
  // A field by name (while shown, the fields live in the dialog).
  static TUlvekEdit* Field(const TLoginForm& form, const char* name) {
    for (TUlvekEdit* e : {form.edt_user, form.edt_password, form.edt_usermail})
      if (e->objectName() == QLatin1String(name)) return e;
    // A misspelt name gives null, which a caller would pass straight on to TypeInto.
    return nullptr;
  }
  static void PressKey(int key) {
    // The key goes to whichever widget has the focus, not to a named field, so a sequence of keys
    // follows the focus as the dialog moves it.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key));
  }
  static void TickLostPassword(TUlvekQuery* d) {
    ASSERT_NE(d->VerifyBox, nullptr);
    // A click toggles the box: a second call takes the tick away again and hides the mail field.
    QTest::mouseClick(d->VerifyBox, Qt::LeftButton, {}, QPoint(6, d->VerifyBox->height() / 2));
  }
  int LoginRequests() const {
    int n = 0;
    // Counts every login request since the test began, successful or not; lost-password requests
    // are counted through LostPasswordRequests instead.
    for (const auto& r : peer->Requests())
      if (r.Path == "/api/login/") ++n;
    return n;
  }
  RawUTF8 ActiveUser() const {
    const TUser u = state->GetActiveUser();
    // An inactive user gives an empty name, so comparing with "" means that nobody is logged in.
    return u.Active ? u.UserName : RawUTF8();
  }

  // Holds copies of the exception's parts, because the exception is only passed by reference and
  // the checks run after the dialog has closed.
  struct TShownError {
    TError Code;
    QString Caption, Message;
  };
  std::vector<TShownError> shownErrors;
  std::vector<int> reported;
  TFaked<TFakeErrorUi> errorUi;
  TFaked<TFakeRequestErrors> requestErrors;
  QWidget window;
};

TEST_F(LoginFormTest, TheDialogShowsTheTranslatedFieldsAndStartsOnTheUserName) {
  TLoginForm form(&window);
  RunDialog(form, [&](TUlvekQuery* d) {
    EXPECT_EQ(d->HeaderLabel->text(), QStringLiteral("Přihlásit uživatele"));
    // The second caption is taken from the dialog itself, so this line pins down that there are
    // exactly two buttons and that the first is Ok, but leaves the text of the other open.
    EXPECT_EQ(Captions(d), QStringList({"Ok", d->Buttons.back()->Caption()}));
    EXPECT_EQ(d->VerifyBox->Caption(), QStringLiteral("Zapomenuté heslo"));
    EXPECT_EQ(QApplication::focusWidget(), form.edt_user);
    EXPECT_EQ(form.edt_user->LabelCaption()->text(), QStringLiteral("Uživatel"));
    EXPECT_EQ(form.edt_password->LabelCaption()->text(), QStringLiteral("Heslo"));
    EXPECT_EQ(form.edt_password->EditType(), TEditControlType::AEPassword);
    EXPECT_EQ(form.edt_password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form.edt_usermail->isVisible());
    EXPECT_EQ(d->HelpContext, TLoginForm::kHelpContext);
    SaveScreenshot(d, "login-dialog");

    // the lost-password mode: the e-mail field appears and the dialog grows by as much as the box
    const int dialogHeight = d->height(), boxHeight = form.gb_login->height(), boxTop = form.gb_login->y();
    // The sizes were measured just before this tick; everything below compares against them, so
    // nothing may resize the dialog in between.
    TickLostPassword(d);
    EXPECT_TRUE(form.edt_usermail->isVisible());
    EXPECT_EQ(form.edt_usermail->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(form.edt_usermail->EmptyText, QStringLiteral("adresa pro zaslání nového hesla"));
    const int grown = form.gb_login->height() - boxHeight;
    // The box must gain more than the bare height of the field, as the spacing around it needs
    // room too. The dialog then has to grow by exactly the same amount.
    EXPECT_GT(grown, form.edt_usermail->height());
    EXPECT_EQ(d->height() - dialogHeight, grown);
    EXPECT_EQ(form.gb_login->y(), boxTop);
    // The margin left under the mail field: a field ending at 138 needs a box 150 high.
    EXPECT_EQ(form.gb_login->height() - (form.edt_usermail->y() + form.edt_usermail->height()), 12);
    QTest::qWait(50);
    SaveScreenshot(d, "login-dialog-lostpassword");
    TickLostPassword(d);
    EXPECT_FALSE(form.edt_usermail->isVisible());
    EXPECT_EQ(form.edt_usermail->focusPolicy(), Qt::NoFocus);
    // Unticking must give back all the added height, otherwise the dialog would creep larger with
    // each toggle.
    EXPECT_EQ(d->height(), dialogHeight);
    PressKey(Qt::Key_Escape);
  });
}

TEST_F(LoginFormTest, EnterInThePasswordMovesOnAndOkLogsIn) {
  TLoginForm form(&window);
  bool enterKeptItOpen = false;
  const bool ok = RunDialog(form, [&](TUlvekQuery* d) {
    // The blanks around the name and the password are typed on purpose: the login must succeed in
    // spite of them, while the kept answer still has the name with its blanks.
    TypeInto(form.edt_user, QStringLiteral("  reader  "));
    PressKey(Qt::Key_Return);  // on to the password
    QTest::qWait(20);
    ASSERT_EQ(QApplication::focusWidget(), form.edt_password);
    QTest::keyClicks(form.edt_password, QStringLiteral(" pw-reader "));
    PressKey(Qt::Key_Return);
    // Has to be read before the next Return, which presses Ok and sends the login. At this point
    // the dialog must still be open and no request sent.
    enterKeptItOpen = d->isVisible() && LoginRequests() == 0;
    EXPECT_EQ(QApplication::focusWidget(), d->getButton(100));
    PressKey(Qt::Key_Return);  // Ok
  });
  EXPECT_TRUE(enterKeptItOpen);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ActiveUser(), "reader");
  EXPECT_EQ(LoginRequests(), 1);
  EXPECT_TRUE(shownErrors.empty());
  // the kept answer has the texts as typed
  ASSERT_NE(form.Result(), nullptr);
  EXPECT_EQ(form.Result()->GetObject(0).value("result", 0), mrDialogOk);
  EXPECT_EQ(form.Result()->GetObject(0).value("edt_user", std::string()), "  reader  ");
  EXPECT_FALSE(form.Result()->GetObject(0).contains("edt_password")) << "the kept answer holds no password";
}

TEST_F(LoginFormTest, EnterInThePasswordGoesToTheMailFieldInLostPasswordMode) {
  TLoginForm form(&window);
  RunDialog(form, [&](TUlvekQuery* d) {
    // The tick comes first because it decides where Return leads: with the mail field shown it
    // goes there, without it to the Ok button, as the test above expects.
    TickLostPassword(d);
    TypeInto(form.edt_password, QStringLiteral("x"));
    PressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.edt_usermail);
    EXPECT_TRUE(d->isVisible());
    PressKey(Qt::Key_Escape);
  });
  EXPECT_EQ(LoginRequests(), 0);
}

TEST_F(LoginFormTest, EscapeInAnyFieldCancels) {
  for (const char* field : {"edt_user", "edt_password", "edt_usermail"}) {
    TLoginForm form(&window);
    const bool ok = RunDialog(form, [&](TUlvekQuery* d) {
      // Without the tick the mail field is hidden and couldn't be clicked in the third round. The
      // other two rounds tick it as well, so all three run in the same mode.
      TickLostPassword(d);
      TUlvekEdit* edit = Field(form, field);
      TypeInto(edit, QStringLiteral("reader@example.invalid"));
      PressKey(Qt::Key_Escape);
      EXPECT_FALSE(d->isVisible()) << field;
    });
    EXPECT_FALSE(ok) << field;
    ASSERT_NE(form.Result(), nullptr);
    // A cancelled dialog still leaves a result behind, with the cancel code in it, so a caller can
    // tell it from a form that was never run.
    EXPECT_EQ(form.Result()->GetObject(0).value("result", 0), mrDialogCancel) << field;
  }
  EXPECT_EQ(LoginRequests(), 0);
  EXPECT_EQ(ActiveUser(), "");
}

TEST_F(LoginFormTest, AGrantedLostPasswordRequestClosesWithoutALogin) {
  TLoginForm form(&window);
  QString message;
  const bool ok = RunDialog(form, [&](TUlvekQuery* d) {
    TypeInto(form.edt_user, QStringLiteral("  reader "));
    // The password is the right one, so a login would succeed if the form tried it; the empty
    // active user below shows that the ticked box takes precedence.
    TypeInto(form.edt_password, QStringLiteral("pw-reader"));
    TickLostPassword(d);
    TypeInto(form.edt_usermail, QStringLiteral("  Reader@Example.INVALID  "));
    // the message about the sent password comes after the dialog
    OnNextDialog(
        [&](TUlvekQuery* m) {
          message = m->TextLabel->text();
          ClickButton(m->Buttons.front());
        },
        d);
    // The handler for the message must already be in place, because this click closes the dialog
    // and the message follows before RunDialog returns.
    ClickButton(d->getButton(100));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(ActiveUser(), "") << "a lost-password request logs nobody in";
  const auto arrived = peer->LostPasswordRequests();
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].User, "reader");
  EXPECT_EQ(arrived[0].Mail, "reader@example.invalid");
  EXPECT_EQ(arrived[0].Lic, "CUST1");
  EXPECT_TRUE(arrived[0].Granted);
  EXPECT_EQ(message, QStringLiteral("Nové heslo bylo odesláno na adresu reader@example.invalid."));
  EXPECT_TRUE(shownErrors.empty());
}

// Each refused input keeps the dialog open with the error shown and the focus
// on the field concerned.
TEST_F(LoginFormTest, RefusedInputKeepsTheDialogOpenWithTheFocusOnTheField) {
  // One refused input: what is typed, the error expected and the object name of the field that
  // must have the focus afterwards. An empty Mail means the box stays unticked and Ok tries a
  // login.
  struct Case {
    const char* Name;
    QString User, Password, Mail;  // a mail ticks the lost-password box
    TError Error;
    const char* Focus;
  };
  // The first four cases ask for a password and the last two log in. Of the four, the blank name
  // and the malformed address are stopped before a request is sent, so only the unknown address
  // and the unknown user reach the peer.
  const Case cases[] = {
      {"blank name asking for a password", "   ", "", "reader@example.invalid", Err_value_required, "edt_user"},
      {"invalid address", "reader", "", "reader(at)example", Err_invalid_value, "edt_usermail"},
      {"address the server does not know", "reader", "", "other@example.invalid", Err_lost_password, "edt_user"},
      {"unknown user asking for a password", "nobody", "", "reader@example.invalid", Err_lost_password, "edt_user"},
      {"wrong password", "reader", "wrong", "", Err_login, "edt_user"},
      {"blank name logging in", "  ", "pw-reader", "", Err_login, "edt_user"},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that exactly one error can be expected below. The peer's list isn't
    // cleared, which is why its count is checked once after the loop.
    shownErrors.clear();
    TLoginForm form(&window);
    const bool ok = RunDialog(form, [&](TUlvekQuery* d) {
      TypeInto(form.edt_user, c.User);
      TypeInto(form.edt_password, c.Password);
      if (!c.Mail.isEmpty()) {
        TickLostPassword(d);
        TypeInto(form.edt_usermail, c.Mail);
      }
      ClickButton(d->getButton(100));
      EXPECT_TRUE(d->isVisible()) << c.Name;
      // Checked while the dialog is still open, before Escape ends it.
      EXPECT_EQ(QApplication::focusWidget(), Field(form, c.Focus)) << c.Name;
      PressKey(Qt::Key_Escape);
    });
    EXPECT_FALSE(ok) << c.Name << ": Escape after a refused Ok is no Ok";
    ASSERT_EQ(shownErrors.size(), 1u) << c.Name;
    EXPECT_EQ(shownErrors[0].Code, c.Error) << c.Name;
    // Only the malformed address has its wording checked: the caption names the field and the
    // message quotes the typed text in brackets.
    if (c.Error == Err_invalid_value) {
      EXPECT_EQ(shownErrors[0].Caption, QStringLiteral("E-mail"));
      EXPECT_TRUE(shownErrors[0].Message.contains(QStringLiteral("[reader(at)example]")))
          << shownErrors[0].Message.toStdString();
    }
    EXPECT_EQ(ActiveUser(), "") << c.Name;
  }
  const auto arrived = peer->LostPasswordRequests();
  ASSERT_EQ(arrived.size(), 2u) << "only well-formed requests reach the server";
  EXPECT_FALSE(arrived[0].Granted);
  EXPECT_FALSE(arrived[1].Granted);
}

TEST_F(LoginFormTest, WithoutTheServerTheLoginSaysSoAndTheDialogCloses) {
  // the program has not reached the server since it went down
  StopServerServices();
  StartServerServices(false);
  // The peer goes down before the dialog opens, so the first request the login makes already
  // fails.
  peer->Stop();
  TLoginForm form(&window);
  RunDialog(form, [&](TUlvekQuery* d) {
    TypeInto(form.edt_user, QStringLiteral("reader"));
    TypeInto(form.edt_password, QStringLiteral("pw-reader"));
    ClickButton(d->getButton(100));
    // Unlike a refused login, which keeps the dialog open for another try, a missing connection
    // closes it.
    EXPECT_FALSE(d->isVisible());
  });
  // Exactly one error is expected, and by the request route, not as a message from the form.
  EXPECT_EQ(reported, std::vector<int>({Err_no_connection}));
  EXPECT_TRUE(shownErrors.empty()) << "no second error after the connection error";
  EXPECT_EQ(ActiveUser(), "");
}

TEST_F(LoginFormTest, AHiddenAddressDoesNotTurnTheLoginIntoAPasswordRequest) {
  TLoginForm form(&window);
  const bool ok = RunDialog(form, [&](TUlvekQuery* d) {
    TickLostPassword(d);
    TypeInto(form.edt_usermail, QStringLiteral("reader@example.invalid"));
    // The address typed before is not deleted by the test, so the form has to go by the tick and
    // not by whether the mail field holds text.
    TickLostPassword(d);  // changed one's mind
    TypeInto(form.edt_user, QStringLiteral("reader"));
    TypeInto(form.edt_password, QStringLiteral("pw-reader"));
    ClickButton(d->getButton(100));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(ActiveUser(), "reader");
  EXPECT_TRUE(peer->LostPasswordRequests().empty());
}

}  // namespace
}  // namespace ulvek::test
