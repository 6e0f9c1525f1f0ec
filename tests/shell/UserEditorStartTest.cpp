// The user editor through the program's own start against the stand-in
// central server: a user changes his password from the main window's user
// menu (a wrong old password is refused by the server with 401, the right one
// is accepted, and the next login takes the new password); an administrator
// edits users from the user list's editor: the second administrator may be
// demoted, the only one may not, and a directory user is picked from a
// private LDAP directory and stored with its domain in upper case and a new
// directory id.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "controls/ButtonedEdit.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "server/DirectoryAccounts.h"
#include "server/Login.h"
#include "shell/LDAPForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "tests/support/PrivateSlapd.h"
#include "tests/support/TestSupport.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

template <class T>
T* Child(QWidget* dialog, const char* name) {
  return dialog ? dialog->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Replaces the text of an edit as a user does: click, select all, type.
void TypeInto(TUlvekEdit* edit, const QString& text) {
  ASSERT_TRUE(edit);
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(10, edit->height() / 2));
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  if (!text.isEmpty()) QTest::keyClicks(edit, text);
}

void ChooseType(QWidget* dialog, int index) {
  auto* combo = Child<TUlvekComboList>(dialog, "cmb_usertyp");
  ASSERT_TRUE(combo);
  QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(10, combo->height() / 2));
  TPopupForm* popup = combo->Menu()->PopupWindow();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(index).center());
}

// The grid row showing a text in one of its columns; -1 when none.
int GridRow(TvtForm& list, const QString& text) {
  QAbstractItemModel* model = list.vt->model();
  for (int r = 0; r < model->rowCount(); ++r)
    for (int c = 0; c < model->columnCount(); ++c)
      if (model->index(r, c).data().toString() == text) return r;
  return -1;
}

void Tick(QWidget* dialog, const char* name) {
  auto* box = Child<TUlvekCheckBox>(dialog, name);
  ASSERT_TRUE(box);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The text of the next error dialog, answered with its button.
void ReadNextError(QString& text, TUlvekQuery* except) {
  OnNextDialog(
      [&text](TUlvekQuery* e) {
        text = e->HeaderLabel->text() + " | " + e->TextLabel->text();
        if (!e->Buttons.empty()) ClickButton(e->Buttons.front());
      },
      except);
}

class UserEditorStartTest : public DesktopFixture {
 protected:
  QMenu* OpenLoginMenu(TMainForm& form) {
    QTest::mouseClick(form.LoginButton, Qt::LeftButton, {}, form.LoginButton->rect().center());
    QTest::qWait(50);
    return form.loginpopup;
  }
  // The user list's editor of a row, as the list asks the program's registry.
  std::unique_ptr<IRecordEditor> ListEditor(TMainForm& form, TDataModul& module, int64_t id) {
    TEditorArgs args;
    args.Owner = &form;
    args.Table = ldUser;
    args.DataSet = module.AllData()->GetObject(ldUser);
    args.Schema = peer::SampleCustomerId;
    args.ID = id;
    return ProgramEditorRegistry()->CreateEditor(TEditorKind::ekUser, args);
  }
  // The bind password is a secret of keys.json.
  void UseDirectoryBindSecret() {
    QFile keys(ini + "keys.json");
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keys.write(QByteArray::fromStdString(json{{"CentralServerUrl", peer->URL()},
                                              {"CustomerId", peer::SampleCustomerId},
                                              {"DirectoryBindPassword", TPrivateSlapd::kReaderPassword}}
                                             .dump()));
  }
  // The directory of the settings: the private directory's base and reader,
  // with the keys given.
  static void ConfigureDirectory(const json& keys) {
    json settings = GetState()->GetSettings();
    settings["ldapbase"] = TPrivateSlapd::kBase;
    settings["ldapbinddn"] = TPrivateSlapd::kReader;
    for (const auto& [key, value] : keys.items()) settings[key] = value;
    GetState()->SetSettings(settings);
  }
  // What an administrator met who opened the picker after the directory
  // failed, then added a register user.
  struct TFailedPick {
    bool ldapOffered = false, created = false, loggedIn = false;
    int64_t listed = -1;
    QStringList errors;
    QString account = QStringLiteral("unread");
    qint64 pickerMs = -1;
    // with cancelWhileSearching: the search was shown over the list, the
    // window answered the whole time, and the longest wait between two ticks
    bool searchShown = false;
    qint64 longestTickGapMs = -1;
  };
  // The directory works when the editor opens; breakDirectory makes it fail
  // before the administrator opens the picker.
  // With cancelWhileSearching the user closes the picker while the directory
  // has not answered yet.
  TFailedPick PickFromFailingDirectory(TPrivateSlapd& slapd, const std::function<void()>& breakDirectory,
                                       const char* shotName, bool cancelWhileSearching = false) {
    TFailedPick r;
    UseDirectoryBindSecret();
    EXPECT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
      ConfigureDirectory({{"ldapurl", slapd.Url()}, {"ldapstarttls", false}});
      ASSERT_TRUE(RequestLogin(&form, "spravce", "spravce-sample-2026"));
      auto editor = ListEditor(form, module, -1);
      ASSERT_TRUE(editor && editor->Ready());
      OnNextDialog([&](TUlvekQuery* d) {
        d->activateWindow();
        auto* ldap = Child<TUlvekCheckBox>(d, "chck_ldap");
        r.ldapOffered = ldap && ldap->isVisible();
        if (!r.ldapOffered) return;
        breakDirectory();
        Tick(d, "chck_ldap");
        // the user answers every error with its first button and, once no
        // error came for a while, closes the empty picker
        QList<QPointer<TUlvekQuery>> seen;
        QElapsedTimer quiet;
        bool closed = false;
        QTimer watch;
        watch.setInterval(20);
        QElapsedTimer sinceTick;
        QObject::connect(&watch, &QTimer::timeout, [&] {
          if (sinceTick.isValid() && !closed) r.longestTickGapMs = std::max(r.longestTickGapMs, sinceTick.elapsed());
          sinceTick.start();
          if (TUlvekQuery* e = ShownDialog(d)) {
            if (!seen.contains(e)) {
              seen << e;
              r.errors << e->HeaderLabel->text() + " | " + e->TextLabel->text();
              if (r.errors.size() == 1) SaveScreenshot(e, QString::fromLatin1(shotName) + "-error");
              ClickButton(e->Buttons.front());
            }
            quiet.invalidate();
            return;
          }
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<TvtLDAPForm*>(w); picker && picker->isVisible() && !closed) {
              if (picker->Searching()) {
                r.searchShown = r.searchShown || (picker->lbl_ldapsearch && picker->lbl_ldapsearch->isVisible());
                if (!cancelWhileSearching || !quiet.isValid() || quiet.elapsed() < 500) {
                  if (!quiet.isValid()) quiet.start();
                  return;
                }
                SaveScreenshot(picker, QString::fromLatin1(shotName) + "-searching");
                r.listed = picker->RowCount();
                closed = true;
                QTest::mouseClick(picker->btn_cancel, Qt::LeftButton);
                return;
              }
              if (!quiet.isValid()) quiet.start();
              if (quiet.elapsed() < 300) return;
              r.listed = picker->RowCount();
              SaveScreenshot(picker, QString::fromLatin1(shotName));
              closed = true;
              QTest::mouseClick(picker->btn_cancel, Qt::LeftButton);
            }
        });
        watch.start();
        QElapsedTimer picking;
        picking.start();
        QWidget* glyph = Child<TUlvekEdit>(d, "edt_user")->RightButton()->Glyph;
        QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
        r.pickerMs = picking.elapsed();
        // an error arriving late would still be counted
        QTest::qWait(300);
        watch.stop();
        r.account = Child<TUlvekEdit>(d, "edt_user")->text();

        // a register user instead
        Tick(d, "chck_ldap");
        TypeInto(Child<TUlvekEdit>(d, "edt_user"), "kolar");
        TypeInto(Child<TUlvekEdit>(d, "edt_password"), "Kolar-Heslo-2");
        TypeInto(Child<TUlvekEdit>(d, "edt_newpassword"), "Kolar-Heslo-2");
        TypeInto(Child<TUlvekEdit>(d, "edt_usermail"), "kolar@example.cz");
        ClickButton(d->getButton(100));
      });
      r.created = editor->ShowModal();
      ClearLogin();
      r.loggedIn = RequestLogin(&form, "kolar", "Kolar-Heslo-2");
    }));
    return r;
  }
  // The directory works when the editor opens, then takes connections and
  // never answers.
  TFailedPick PickFromSilentDirectory(const char* shotName, bool cancelWhileSearching) {
    TPrivateSlapd slapd(FixtureDir() + "/ldap", false);
    QTcpServer silent;
    if (!slapd.Start() || !silent.listen(QHostAddress::LocalHost)) {
      ADD_FAILURE() << "no directory to start from: " << slapd.Error();
      return {};
    }
    const std::string url = "ldap://127.0.0.1:" + std::to_string(silent.serverPort());
    return PickFromFailingDirectory(
        slapd, [&] { ConfigureDirectory({{"ldapurl", url}, {"ldapstarttls", false}}); }, shotName,
        cancelWhileSearching);
  }
  // withinMs: the picker's opening; the session's account is asked for once.
  static void ExpectOneErrorAndRegisterUser(const TFailedPick& r, qint64 withinMs = 5000) {
    EXPECT_TRUE(r.ldapOffered) << "the directory was not offered while it worked";
    EXPECT_EQ(r.listed, 0);
    ASSERT_EQ(r.errors.size(), 1) << r.errors.join('\n').toStdString();
    EXPECT_LT(r.pickerMs, withinMs) << "the picker did not come back";
    EXPECT_EQ(r.account, "");
    EXPECT_TRUE(r.created);
    EXPECT_TRUE(r.loggedIn);
  }
  static int64_t UserLevel(TDataModul& module, const char* name) {
    auto rows = module.AllData()->GetObject(ldUser)->Select({"username"}, "", qfLimit1, {"userlevel"}, {name});
    return rows && rows->RowCount() > 0 ? rows->GetAsInt64(1, rows->FieldIndex("userlevel")) : -1;
  }
};

TEST_F(UserEditorStartTest, AUserChangesHisPasswordAndTheServerChecksTheOldOne) {
  QString refusal, header;
  bool focusOnOld = false, loginNew = false, loginOld = true, saved = false;
  QString caption;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(RequestLogin(&form, "skladnik", "skladnik-sample-2026"));
    OnNextDialog([&](TUlvekQuery* d) {
      header = d->HeaderLabel->text();
      d->activateWindow();
      // a user without administration sees only his login data
      EXPECT_FALSE(Child<QWidget>(d, "gb_typ")->isVisible());
      EXPECT_EQ(Child<TUlvekEdit>(d, "edt_user")->text(), "skladnik");
      TypeInto(Child<TUlvekEdit>(d, "edt_password"), "not-my-password");
      TypeInto(Child<TUlvekEdit>(d, "edt_newpassword"), "  Nove-Heslo-77 ");
      ASSERT_TRUE(SaveScreenshot(d, "user-editor-own"));
      ReadNextError(refusal, d);
      ClickButton(d->getButton(100));
      // refused: the dialog stays with the focus on the old password
      QTest::qWait(50);
      EXPECT_TRUE(d->isVisible());
      focusOnOld = d->focusWidget() == Child<TUlvekEdit>(d, "edt_password");
      TypeInto(Child<TUlvekEdit>(d, "edt_password"), "skladnik-sample-2026");
      ClickButton(d->getButton(100));
      saved = !d->isVisible();
    });
    QMenu* menu = OpenLoginMenu(form);
    QAction* edit = menu->findChild<QAction*>("popup_useredit");
    ASSERT_TRUE(edit && edit->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(edit).center());
    QTest::qWait(50);
    caption = form.LoginButton->Caption();
    // the server took the new password (trimmed) and dropped the old one
    ClearLogin();
    loginOld = RequestLogin(&form, "skladnik", "skladnik-sample-2026");
    loginNew = RequestLogin(&form, "skladnik", "Nove-Heslo-77");
  }));
  EXPECT_EQ(header, QStringLiteral("Uživatel"));
  EXPECT_TRUE(refusal.contains(QStringLiteral("Původní heslo není správné"))) << refusal.toStdString();
  EXPECT_TRUE(focusOnOld);
  EXPECT_TRUE(saved);
  EXPECT_EQ(caption, "skladnik");
  EXPECT_FALSE(loginOld);
  EXPECT_TRUE(loginNew);
}

TEST_F(UserEditorStartTest, AnAdministratorKeepsOneAdministratorAndAddsADirectoryUser) {
  TPrivateSlapd slapd(FixtureDir() + "/ldap", true);
  ASSERT_TRUE(slapd.Start()) << slapd.Error();
  UseDirectoryBindSecret();
  QString demoteError, pickerPath, pickerAccount;
  int administratorsAfter = -1, listed = -1;
  bool secondDemoted = false, pickerChecked = false, created = false;
  json stored;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ConfigureDirectory({{"ldapurl", slapd.Url()}, {"ldapcacert", slapd.CACertFile()}});
    ASSERT_TRUE(RequestLogin(&form, "spravce", "spravce-sample-2026"));
    ASSERT_EQ(CountUsersWithRight(urAdmin), 2);

    // the second administrator becomes an ordinary user
    auto editor = ListEditor(form, module, 3887060);
    ASSERT_TRUE(editor && editor->Ready());
    OnNextDialog([&](TUlvekQuery* d) {
      d->activateWindow();
      ChooseType(d, 0);
      ASSERT_TRUE(SaveScreenshot(d, "user-editor-administrator"));
      ClickButton(d->getButton(100));
    });
    secondDemoted = editor->ShowModal();
    administratorsAfter = CountUsersWithRight(urAdmin);

    // the only one stays
    editor = ListEditor(form, module, 2000001);
    ASSERT_TRUE(editor && editor->Ready());
    OnNextDialog([&](TUlvekQuery* d) {
      d->activateWindow();
      ChooseType(d, 1);
      ReadNextError(demoteError, d);
      ClickButton(d->getButton(100));
      QTest::qWait(50);
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(d->focusWidget(), Child<TUlvekEdit>(d, "edt_user"))
          << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "none");
      test::PressEscape(Child<TUlvekEdit>(d, "edt_user"));
    });
    EXPECT_FALSE(editor->ShowModal());

    // a new user from the directory
    editor = ListEditor(form, module, -1);
    ASSERT_TRUE(editor && editor->Ready());
    OnNextDialog([&](TUlvekQuery* d) {
      d->activateWindow();
      auto* ldap = Child<TUlvekCheckBox>(d, "chck_ldap");
      ASSERT_TRUE(ldap && ldap->isVisible()) << "no directory offered";
      Tick(d, "chck_ldap");
      auto* user = Child<TUlvekEdit>(d, "edt_user");
      EXPECT_FALSE(Child<TUlvekEdit>(d, "edt_password")->isEnabled());
      // the first opening: the user double-clicks the account; the second
      // opening shows it checked
      for (int opening = 0; opening < 2; ++opening) {
        QTimer watch;
        watch.setInterval(30);
        QObject::connect(&watch, &QTimer::timeout, [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<TvtLDAPForm*>(w); picker && picker->isVisible()) {
              watch.stop();
              // the directory answers on a thread of its own
              EXPECT_TRUE(QTest::qWaitFor([&] { return !picker->Searching(); }, 15000)) << "the directory never answered";
              if (opening == 0) {
                pickerPath = picker->edt_ldap->text();
                pickerAccount = picker->edt_user->text();
                listed = static_cast<int>(picker->RowCount());
                const int row = GridRow(*picker, "ALPHA\\user05");
                EXPECT_GE(row, 0) << "the account is not listed";
                if (row >= 0) {
                  const QPoint cell = picker->vt->visualRect(picker->vt->model()->index(row, 1)).center();
                  QTest::mouseClick(picker->vt->viewport(), Qt::LeftButton, {}, cell);
                  QTest::mouseDClick(picker->vt->viewport(), Qt::LeftButton, {}, cell);
                }
                SaveScreenshot(picker, "directory-picker");
              } else {
                pickerChecked = picker->PickedLoginName() == "ALPHA\\user05";
              }
              QTest::mouseClick(picker->btn_ok, Qt::LeftButton);
            }
        });
        watch.start();
        QWidget* glyph = user->RightButton()->Glyph;
        QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
        watch.stop();
        EXPECT_EQ(user->text(), "ALPHA\\user05");
      }
      ASSERT_TRUE(SaveScreenshot(d, "user-editor-directory"));
      ClickButton(d->getButton(100));
    });
    created = editor->ShowModal();
    auto rows = module.AllData()->GetObject(ldUser)->Select({"username"}, "", qfLimit1, {"data"}, {"ALPHA\\user05"});
    if (rows && rows->RowCount() > 0) stored = json::parse(std::string(rows->GetU(1, "data")), nullptr, false);
  }));
  EXPECT_TRUE(secondDemoted);
  EXPECT_EQ(administratorsAfter, 1);
  EXPECT_TRUE(demoteError.contains(QStringLiteral("Posledního správce nelze smazat"))) << demoteError.toStdString();
  EXPECT_EQ(pickerPath, "LDAP://ou=Top,dc=alpha,dc=beta");
  EXPECT_EQ(pickerAccount, QString::fromStdString("uid=" + slapd.SessionUser() + ",ou=Lab,ou=Top,dc=alpha,dc=beta"));
  EXPECT_EQ(listed, 28);  // the users below the unit Top
  EXPECT_TRUE(pickerChecked);
  EXPECT_TRUE(created);
  ASSERT_TRUE(stored.is_object()) << "the directory user was not stored";
  EXPECT_EQ(stored["username"], "ALPHA\\user05");
  EXPECT_GT(stored.value("ldapid", int64_t(0)), 3887060);
  EXPECT_EQ(stored["ldap"], stored["ldapid"]);
  EXPECT_EQ(stored["mail"], "");
}

TEST_F(UserEditorStartTest, ADirectoryThatIsDownLeavesTheEditorToRegisterUsers) {
  TPrivateSlapd slapd(FixtureDir() + "/ldap", false);
  ASSERT_TRUE(slapd.Start()) << slapd.Error();
  const std::string url = slapd.Url();
  slapd.Stop();
  bool ldapOffered = true, created = false, loggedIn = false;
  QString mailError;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ConfigureDirectory({{"ldapurl", url}, {"ldapstarttls", false}});
    ASSERT_TRUE(RequestLogin(&form, "spravce", "spravce-sample-2026"));
    auto editor = ListEditor(form, module, -1);
    ASSERT_TRUE(editor && editor->Ready());
    OnNextDialog([&](TUlvekQuery* d) {
      d->activateWindow();
      ldapOffered = Child<TUlvekCheckBox>(d, "chck_ldap")->isVisible();
      TypeInto(Child<TUlvekEdit>(d, "edt_user"), "novak");
      TypeInto(Child<TUlvekEdit>(d, "edt_password"), "Novak-Heslo-1");
      TypeInto(Child<TUlvekEdit>(d, "edt_newpassword"), "Novak-Heslo-1");
      TypeInto(Child<TUlvekEdit>(d, "edt_usermail"), "novak@");
      ReadNextError(mailError, d);
      ClickButton(d->getButton(100));
      TypeInto(Child<TUlvekEdit>(d, "edt_usermail"), "Novak@Example.CZ");
      ClickButton(d->getButton(100));
    });
    created = editor->ShowModal();
    // the new user logs in with his password
    ClearLogin();
    loggedIn = RequestLogin(&form, "novak", "Novak-Heslo-1");
  }));
  EXPECT_FALSE(ldapOffered);
  EXPECT_FALSE(mailError.isEmpty());
  EXPECT_TRUE(created);
  EXPECT_TRUE(loggedIn);
}

TEST_F(UserEditorStartTest, ThePickerOfADirectoryGoneDownShowsOneErrorAndAnEmptyList) {
  TPrivateSlapd slapd(FixtureDir() + "/ldap", false);
  ASSERT_TRUE(slapd.Start()) << slapd.Error();
  const TFailedPick r = PickFromFailingDirectory(slapd, [&] { slapd.Stop(); }, "directory-picker-down");
  ExpectOneErrorAndRegisterUser(r);
}

TEST_F(UserEditorStartTest, ThePickerOfADirectoryRefusingTheBindShowsOneErrorAndAnEmptyList) {
  TPrivateSlapd slapd(FixtureDir() + "/ldap", false);
  ASSERT_TRUE(slapd.Start()) << slapd.Error();
  const TFailedPick r = PickFromFailingDirectory(
      slapd, [] { ConfigureDirectory({{"ldapbinddn", "cn=intruder,dc=alpha,dc=beta"}}); }, "directory-picker-refused");
  ExpectOneErrorAndRegisterUser(r);
}

TEST_F(UserEditorStartTest, ThePickerOfADirectoryThatNeverAnswersShowsOneErrorAndAnEmptyList) {
  const TFailedPick r = PickFromSilentDirectory("directory-picker-silent", false);
  // one wait of the directory's timeout (10 s), not one per reading of the account
  ExpectOneErrorAndRegisterUser(r, 15000);
}

// The directory is read on a thread of its own: the picker opens at once,
// shows the search over its list, answers the user all the while and closes
// on Cancel without waiting for the directory's timeout.
TEST_F(UserEditorStartTest, ThePickerOfADirectoryThatNeverAnswersMayBeCancelledWhileItSearches) {
  const TFailedPick r = PickFromSilentDirectory("directory-picker-cancelled", true);
  EXPECT_TRUE(r.searchShown) << "no search shown over the list";
  EXPECT_GE(r.longestTickGapMs, 0);
  EXPECT_LT(r.longestTickGapMs, 1000) << "the window stood still while the directory was asked";
  EXPECT_EQ(r.listed, 0);
  EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
  // the directory's timeout is 10 s: the picker was closed long before
  EXPECT_LT(r.pickerMs, 5000) << "the picker waited for the directory";
  EXPECT_EQ(r.account, "");
  EXPECT_TRUE(r.created);
  EXPECT_TRUE(r.loggedIn);
}

}  // namespace
}  // namespace ulvek::test
