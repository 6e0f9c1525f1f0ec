/*
 * Covers the program's exception from its code and text parts to the dialog, the log and the error
 * report. Message, caption, dialog kind and the permission to report are worked out when the
 * exception is created, from the translator rows of the given data sets; Log writes to the program
 * log, and Show hands the result to the user interface, with the offer to report once it has been
 * logged. Fakes stand in for the dialog, the report sender, the screen capture and the table
 * definitions. The log, the registered data sets and the secret values are shared by the whole
 * program.
 */
#include "data/base/UlvekException.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "data/codec/SecretMask.h"
#include "data/codec/SynLZStream.h"
#include "data/files/FileUtils.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/SeamFakes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Gives each test a store with Czech message rows and a real log in a temporary folder. A row is
// found by its n member: e followed by the error code, so e54 belongs to ERR_ADR_CMR with the code
// 54.
class ExceptionTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    // The base set-up comes first because it provides the state. The log is pointed to the
    // temporary folder before any test can write to it.
    state->LogPath = (dir.path() + "/log/").toStdString();
    TUlvekLogSettings s;
    s.Folder = QString::fromStdString(state->LogPath);
    s.Levels = DefaultLogLevels(false);
    TUlvekLog::Family().Setup(s);
    translator = Open(ldTranslator);
    int id = 1;
    for (auto [n, t] :
         std::initializer_list<std::pair<const char*, const char*>>{{"ecaption", "Chyba programu"},
                                                                    {"elog", "Odeslat hlášení?"},
                                                                    {"e5", "Server nedostupný"},
                                                                    {"e9", "Lze otevřít nejvýše %d souborů"},
                                                                    {"e10", "Inicializace selhala"},
                                                                    {"e11", "Žádná data"},
                                                                    {"e21", "Firma % nenalezena"},
                                                                    {"e22", "Neplatná hodnota"},
                                                                    {"e23", "Šablona"},
                                                                    {"e25", "Chybí logo"},
                                                                    {"e33", "Nedostatečná práva"},
                                                                    {"e42", "Nejste přihlášen"},
                                                                    {"e46", "Nelze odeslat"},
                                                                    {"e49", "Více hodnot"},
                                                                    {"e50", "Nejvýše"},
                                                                    {"e54", "ADR"},
                                                                    {"e61", "Soubor % neexistuje"},
                                                                    {"e65", "Import selhal"},
                                                                    {"e73", "Nelze uložit"},
                                                                    {"e76", "Nelze smazat"},
                                                                    {"e79", "Dossier"},
                                                                    {"e81", "Filtr"},
                                                                    {"e83", "vlastní"},
                                                                    {"e93", "NTLM"},
                                                                    {"e13", "Hlavičky"}})
      Insert(translator, id++, {{"n", n}, {"t", t}}, "CZ");
  }
  void TearDown() override {
    // The log is shared, so it is closed before the store goes; the temporary folder is removed
    // later, together with the members.
    TUlvekLog::Family().Close();
    StoreFixture::TearDown();
  }
  std::string LogText() {
    // Without the flush, lines still held in the buffer would be missing from the text read. A log
    // that cannot be read gives an empty text.
    TUlvekLog::Family().Flush();
    return ReadWholeFile(TUlvekLog::Family().FileName()).value_or("");
  }
  QTemporaryDir dir;
  TBasicData* translator = nullptr;
};

// One expected outcome: what an exception with this code and these parts must show, and whether it
// may be reported.
struct MessageCase {
  TError code;
  QStringList parts;
  QString message;
  QString caption;
  int kind;
  bool report;
};

TEST_F(ExceptionTest, MessagesByCode) {
  // The text of the ecaption row, which is the caption when a code does not supply one of its own.
  const QString C = "Chyba programu";
  // How the parts are used depends on the code. Err_ARES puts the first part in place of the
  // percent sign, Err_Template appends it, Err_invalid_value makes it the caption and appends the
  // second. For Err_open_filelimit the part x is not used: the number 50 fills the placeholder.
  // Err_invalid_importXLS adds a second part on a line of its own.
  const std::vector<MessageCase> cases = {
      {Err_init, {"TDataModul", "OpenDBConnection LD:5"}, "Inicializace selhala", C, 3, true},
      {Err_connection_server, {"HTML mod"}, "Server nedostupný", C, 3, true},
      {Err_open_filelimit, {"x"}, "Lze otevřít nejvýše 50 souborů", C, 4, true},
      {Err_no_report_data, {"p"}, "", "Žádná data", 4, true},
      {Err_ARES, {"12345678"}, "Firma 12345678 nenalezena", "ARES", 4, true},
      {Err_invalid_value, {"a", "b"}, "Neplatná hodnota b", "a", 4, true},
      {Err_Template, {"t.xlsx"}, "Šablona t.xlsx", C, 4, true},
      {Err_no_logo, {"a", "logo.png"}, "logo.png Chybí logo", "a", 4, true},
      {Err_mail_notsent, {"a"}, "Nelze odeslat", "E-mail", 4, true},
      {Err_multiple_Values, {"x", "y"}, "Více hodnot x y.", C, 4, true},
      {Err_max_multiple_values, {"x", "y", "z"}, "Nejvýše x y.", "z", 4, true},
      {ERR_ADR_CMR, {"a", "b", "c"}, "abc", "ADR", 4, true},
      {Err_file_not_exists, {"f.txt"}, "Soubor f.txt neexistuje", C, 4, true},
      {Err_invalid_importXLS, {"a"}, "Import selhal", "a", 4, true},
      {Err_invalid_importXLS, {"a", "row 5"}, "Import selhal\r\nrow 5", "a", 4, true},
      {Err_write_configfile, {"/x/ulvek.ini"}, "Nelze uložit", "/x/ulvek.ini", 3, true},
      {Err_UnableDeleteAou, {"a"}, "a", "Nelze smazat", 4, false},
      {Err_Dossier, {"text"}, "text", "Dossier", 4, true},
      {Err_Filter, {"a"}, "Filtr", "a", 4, false},
      {ERR_custom, {"cap", "body"}, "body", "cap", 4, false},
      {Err_NTLM_User_not_defined, {"u"}, "NTLM", "u", 4, false},
      {Err_user_rights, {}, "Nedostatečná práva", C, 4, true},
      {Err_File_used, {"P1"}, "", "P1", 4, true},  // no message row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ErrorName(c.code)) + " " + c.parts.join('|').toStdString());
    // Everything checked below is already set by the constructor; neither Log nor Show is called.
    EUlvekException e(c.parts, c.code, all.get());
    EXPECT_EQ(e.Message, c.message);
    EXPECT_EQ(e.Caption, c.caption);
    EXPECT_EQ(e.DialogKind, c.kind);
    EXPECT_EQ(e.ReportAllowed, c.report);
    // The standard text of the exception is the same message in UTF-8.
    EXPECT_EQ(std::string(e.what()), c.message.toStdString());
  }
}

TEST_F(ExceptionTest, LogTextNamesTheKind) {
  EUlvekException e({"TDataModul", "OpenDBConnection LD:5"}, Err_init, all.get());
  e.Log();
  EXPECT_TRUE(e.Logged);
  std::string text = LogText();
  // The lines are framed by an enter and a leave line. The kind stands with the first part on one
  // line, and the second part follows on its own.
  EXPECT_NE(text.find("enter EUlvekException\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR Error: Err_init TDataModul\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR OpenDBConnection LD:5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("leave EUlvekException\n"), std::string::npos);

  EUlvekException noParts({}, Err_user_rights, all.get());
  noParts.Log();
  // Without parts, the line ends right after the name of the kind.
  EXPECT_NE(LogText().find("ERROR  Error: Err_user_rights\n"), std::string::npos);

  // every kind writes its own member name
  for (const auto& kind : ErrorKinds) {
    // Built from the state instead of the data sets, with the log level given, so that each kind
    // is written as a warning. The line end in the searched text keeps one name from matching a
    // longer one.
    auto w = EUlvekException::CreateWithState({"part"}, kind.Code, state.get(), sllWarning);
    w.Log();
    EXPECT_NE(LogText().find("warn  Error: " + std::string(kind.Name) + " part\n"), std::string::npos) << kind.Name;
  }

  state->LogEnabled = false;
  EUlvekException off({"not written"}, Err_init, all.get());
  off.Log();
  // With logging off, Logged stays false, and Show takes that as a reason not to offer a report.
  EXPECT_FALSE(off.Logged);
  EXPECT_EQ(LogText().find("not written"), std::string::npos);
}

TEST(ErrorKinds, TableIsCompleteAndOrdered) {
  // 98 is what the numbers 0 to 102 give without the gaps 1, 2, 38, 45 and 48.
  EXPECT_EQ(std::size(ErrorKinds), 98u);
  int previous = -1;
  for (const auto& k : ErrorKinds) {
    // Strictly rising codes also rule out duplicates; starting from -1 allows the code 0.
    EXPECT_GT(k.Code, previous);
    previous = k.Code;
  }
  for (int reserved : {1, 2, 38, 45, 48, 103}) EXPECT_FALSE(IsErrorCode(reserved)) << reserved;
  EXPECT_EQ(ErrorName(0), "Err_Unique_Value");
  EXPECT_EQ(ErrorName(54), "ERR_ADR_CMR");
  EXPECT_EQ(ErrorName(67), "err_show_edited_msds");
  EXPECT_EQ(ErrorName(102), "Err_onecolumn");
}

TEST_F(ExceptionTest, AccessStringIsHiddenEverywhere) {
  json settings = {{"accstring", "ACC-1234-5678"}};
  // The settings must be in place before the exception is created, because its texts are made
  // then.
  state->SetSettings(settings);
  auto e = EUlvekException::CreateWithState({"conn ACC-1234-5678", "again ACC-1234-5678 and ACC-1234-5678"},
                                            Err_connection_server, state.get());
  // Each occurrence is replaced, two in the second part alone. No translator is at hand, so the
  // message is simply the parts, one per line, and the caption is the first part.
  EXPECT_EQ(e.Message, "conn hidden\r\nagain hidden and hidden");
  EXPECT_EQ(e.Caption, "conn hidden");
  e.Log();
  EXPECT_EQ(LogText().find("ACC-1234-5678"), std::string::npos);
}

TEST_F(ExceptionTest, WithoutTranslatorOnlyTheConfigFileCaption) {
  // These data sets have no translator opened, so no message row can be found.
  auto empty = std::make_unique<TAllData>(nullptr, state.get());
  EUlvekException e({"/etc/x"}, Err_write_configfile, empty.get());
  // This caption is built into the program, since a failure to write the configuration must be
  // readable even without translations. The message falls back to the part.
  EXPECT_EQ(e.Caption, "Nelze uložit konfigurační soubor");
  EXPECT_EQ(e.Message, "/etc/x");
  QString boxMessage;
  test::TFaked<test::TFakeErrorUi> ui;
  // Without a translator, the plain error box is used instead of the full message dialog, so this
  // is the callback to watch.
  ui->OnShowErrorBox = [&](const QString& m, const QString&) { boxMessage = m; };
  e.Show();
  EXPECT_EQ(boxMessage, "/etc/x");
}

TEST_F(ExceptionTest, ShowOffersTheReportOnlyAfterLog) {
  QString extra;
  int shown = 0;
  TErrorReport sent;
  json content;
  test::TFaked<test::TFakeErrorUi> ui;
  ui->OnShowMessage = [&](const EUlvekException&, const QString& more) {
    ++shown;
    extra = more;
    return mrDialogYesVerified;
  };
  test::TFaked<test::TFakeErrorReportSender> sender;
  sender->OnSendReport = [&](const EUlvekException&, const TErrorReport& r) {
    // The report is copied because it is examined after Show has returned, but the compressed log
    // must be checked here, while the file still exists.
    sent = r;
    EXPECT_TRUE(QFile::exists(r.CompressedLog));
    return false;
  };
  // The names of the rights are a list: the user below has uRedit and urReport, which the report
  // must turn into Editace and Sestavy.
  Insert(translator, 900, {{"n", "userrights"}, {"v", {"Přihlášení", "Editace", "Sestavy"}}}, "CZ");
  TUser user;
  user.Active = true;
  user.UserName = "novak";
  user.UserRights = {uRedit, urReport};
  state->SetActiveUser(user);
  SetAllData(all.get());
  // Registered before the exception is created and logged, so the value can be masked in the log
  // that goes into the report.
  RegisterSecretValue("TopSecretPw");
  EUlvekException e({"TForm", R"(login {"password":"TopSecretPw"})"}, Err_init, all.get());
  e.Show();  // not logged: no offer, yet the user may still ask
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(extra.isEmpty());

  e.Log();
  e.Show();
  EXPECT_EQ(extra, "Odeslat hlášení?");
  // The file name is known but the file is gone, even though the sender returned false: removal
  // does not depend on success.
  ASSERT_FALSE(sent.CompressedLog.isEmpty());
  EXPECT_FALSE(QFile::exists(sent.CompressedLog));  // removed after sending
  // The log is unpacked in reverse order: from base64 to the packed bytes, and from those, with
  // the marker of log files, to plain text.
  QByteArray packed = QByteArray::fromBase64(QByteArray::fromStdString(sent.Content["log"].get<std::string>()));
  std::string plain;
  ASSERT_TRUE(FileUnSynLZLayout(packed.toStdString(), SynLZMagicLog, plain));
  // Shows that the log has real content; an empty text would also pass the search for the password
  // that follows.
  EXPECT_NE(plain.find("Error: Err_init TForm"), std::string::npos);
  EXPECT_EQ(plain.find("TopSecretPw"), std::string::npos);
  EXPECT_EQ(sent.Content["licno"], "CUST1");
  // the rights as their names, as the maker reads them
  EXPECT_EQ(sent.Content["ur"], "Editace, Sestavy");
  EXPECT_EQ(sent.Content["u"], "novak");
  EXPECT_EQ(sent.RightsText, "Editace, Sestavy");
  // The shared pointer is cleared because the data sets belong to the fixture, and later tests
  // must not reach them through it.
  SetAllData(nullptr);
  ForgetSecretValues();

  // a kind that allows no report is never offered
  EUlvekException f({"a"}, Err_Filter, all.get());
  f.Log();
  // The offer from the earlier Show is still in extra, so it becomes empty only if this call
  // passes an empty text.
  f.Show();
  EXPECT_TRUE(extra.isEmpty());
}

// A refused right is shown at once, with the message of its code, and is not
// logged (so no report is offered); a quiet test shows nothing.
TEST_F(ExceptionTest, RefusedRightIsShownWithItsMessage) {
  struct Case {
    bool active;
    TUserRights user, requested;
    const char* shown;  // nullptr: granted, nothing shown
  } cases[] = {
      {false, {urAdmin}, {urReport}, "Nejste přihlášen"},
      {true, {urAdmUsers}, {urAdmin}, "Nedostatečná práva"},
      {true, {urReport}, {uRedit}, "Nedostatečná práva"},
      {true, {urReport}, {uRedit, urReport}, nullptr},
  };
  QStringList shown, extras;
  test::TFaked<test::TFakeErrorUi> ui;
  ui->OnShowMessage = [&](const EUlvekException& e, const QString& more) {
    shown << e.Message;
    extras << more;
    EXPECT_FALSE(e.Logged);
    return mrDialogOk;
  };
  // HasRight is given no data sets, so the message of the refusal comes from the ones registered
  // here.
  SetAllData(all.get());
  for (const auto& c : cases) {
    shown.clear();
    TUser u;
    u.Active = c.active;
    u.UserRights = c.user;
    state->SetActiveUser(u);
    // With true the test is quiet. It runs first, while the list is empty, so any message it
    // showed would be caught.
    EXPECT_EQ(state->HasRight(c.requested, true), c.shown == nullptr);
    EXPECT_TRUE(shown.isEmpty()) << "a quiet test shows nothing";
    EXPECT_EQ(state->HasRight(c.requested, false), c.shown == nullptr);
    EXPECT_EQ(shown, c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList{});
  }
  // The extras are not cleared between cases: three refusals out of four give three entries, each
  // empty because nothing was logged.
  EXPECT_EQ(extras, QStringList({"", "", ""}));
  SetAllData(nullptr);
  EXPECT_EQ(LogText().find("Err_user_rights"), std::string::npos);
}

// Without the setting, the report carries the placeholder picture; with a
// capture, the program's windows.
TEST_F(ExceptionTest, ScreenshotIsTheCaptureOrThePlaceholder) {
  EUlvekException e({"x"}, Err_init, all.get());
  // No capture has been installed yet, so this is the placeholder the later results are compared
  // with.
  const QByteArray placeholder = e.Screenshot(false);
  // These eight bytes open every PNG file.
  EXPECT_TRUE(placeholder.startsWith("\x89PNG\r\n\x1a\n"));
  // With true the same picture comes as base64 text, with false as raw bytes.
  EXPECT_EQ(e.Screenshot(true), placeholder.toBase64());
  test::TFaked<test::TFakeScreenCapture> capture;
  capture->OnCaptureScreen = [] { return QByteArray("\x89PNG-windows"); };
  EXPECT_EQ(e.Screenshot(false), QByteArray("\x89PNG-windows"));
  // An empty capture counts as none, and the placeholder is used again.
  capture->OnCaptureScreen = [] { return QByteArray(); };  // the setting is off
  EXPECT_EQ(e.Screenshot(false), placeholder);
}

TEST_F(ExceptionTest, TableHeaderErrorReloadsDefinitions) {
  // Dates other than 0 are set first; otherwise the reset to 0 checked below could not be seen.
  Open(ldTableInfo)->SetLastModifiedDate(0, "99");
  translator->SetLastModifiedDate(0, "99");
  int refreshed = 0;
  test::TFaked<test::TFakeTableDefinitions> definitions;
  definitions->OnRefresh = [&] { ++refreshed; };
  // Creating the exception is enough: it asks for fresh definitions once and sets both dates back
  // to 0, without Log or Show.
  EUlvekException e({"x"}, Err_table_headers, all.get());
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(all->GetObject(ldTableInfo)->GetLastModifieddate(0), "0");
  EXPECT_EQ(translator->GetLastModifieddate(0), "0");
}

}  // namespace
}  // namespace ulvek
