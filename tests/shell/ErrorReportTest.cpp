// What a user meets when something fails, through the program's own start-up
// against the stand-in central server: the error dialog with its offer of an
// error report, the report sent through the central server or handed to the
// desktop's mail program, the reload of the table definitions after an error
// in them, and a refused right.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTest>

#include "controls/DesktopMail.h"
#include "controls/UlvekCheckBox.h"
#include "data/base/UlvekException.h"
#include "data/codec/SynLZStream.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ToolkitSeamFakes.h"

namespace ulvek {
namespace {

// Raises program errors inside a running main window and checks what the user sees and what leaves
// the program. The tests plan the answers to coming dialogs first, then trigger the error, because
// the dialog is answered while the triggering call is still running. Results are gathered in
// locals outside the callback and compared once the window has closed. The outgoing side is
// observed through the server peer's recorded mails and requests and through a fake mail launcher,
// so no real mail program starts.
class ErrorReportTest : public test::DesktopFixture {
 protected:
  test::TFaked<test::TFakeMailLauncher> launcher;
};

// The user ticks the report box of the error dialog and confirms; then the
// next dialog (if any) is given to the follow-up.
void AskForTheReport(QStringList& shownTexts, const QString& shot,
                     std::function<void(TUlvekQuery*)> followUp = nullptr) {
  // The handler is registered here and runs later, when the dialog appears. It holds shownTexts by
  // reference, so the caller's list must outlive that dialog, while shot and followUp are copied.
  test::OnNextDialog([&shownTexts, shot, followUp](TUlvekQuery* d) {
    shownTexts << d->TextLabel->text();
    ASSERT_TRUE(d->VerifyBox) << "the dialog offers no report";
    EXPECT_TRUE(test::SaveScreenshot(d, shot));
    QTest::mouseClick(d->VerifyBox, Qt::LeftButton, {}, QPoint(5, d->VerifyBox->height() / 2));
    ASSERT_FALSE(d->Buttons.empty());
    // The follow-up is registered before the click, since confirming this dialog can bring up the
    // next one straight away.
    if (followUp) test::OnNextDialog(followUp, d);
    QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
  });
}

TEST_F(ErrorReportTest, ReportGoesThroughTheCentralServer) {
  bool mailProgram = false;
  // The assignment is also the return value: a launch would be recorded and reported as
  // successful.
  launcher->OnLaunch = [&](const QString&, const QStringList&) { return mailProgram = true; };
  QStringList shown, thanks;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    EUlvekException e({"TMainForm", "something failed"}, Err_connection_server, module.AllData(), &form);
    // Logged before it is shown, because the report is sent from the dialog and its log is checked
    // below for this very error.
    e.Log();
    // then the thanks for the report
    AskForTheReport(shown, "error-dialog-report-offer", [&](TUlvekQuery* d) {
      thanks << d->TextLabel->text();
      QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
    });
    e.Show();
  }));
  EXPECT_FALSE(mailProgram);
  EXPECT_EQ(thanks, QStringList{"Hlášení o chybě bylo odesláno. Děkujeme."});
  const auto mails = peer->Mails();
  ASSERT_EQ(mails.size(), 1u);
  const auto& mail = mails.front();
  EXPECT_EQ(mail.Subject, "Chyba vygenerovaná programem Ulvek");
  EXPECT_EQ(mail.Sender, "program@ulvek.cz");
  EXPECT_EQ(mail.Recipient, "chyby@ulvek.cz");
  EXPECT_EQ(mail.Kind, 3);
  EXPECT_FALSE(mail.Confirmation);
  const auto content = nlohmann::ordered_json::parse(mail.Content);
  for (const char* key : {"u", "m", "ur", "licno", "v", "os", "log", "screen"})
    EXPECT_TRUE(content.contains(key)) << key;
  EXPECT_EQ(content["licno"], "10001");
  // the guest's rights by name, not as a number
  EXPECT_FALSE(content["ur"].get<std::string>().empty());
  // Position 0 means the first character is not a digit. A purely numeric text such as "12" would
  // give npos, and "12 x" would give 2.
  EXPECT_EQ(content["ur"].get<std::string>().find_first_not_of("0123456789"), 0u);
  // the log as the program wrote it
  const QByteArray packed = QByteArray::fromBase64(QByteArray::fromStdString(content["log"].get<std::string>()));
  // Undoes the packing in reverse order: base64 first, then the SynLZ layout with the log's magic
  // number.
  std::string plain;
  ASSERT_TRUE(FileUnSynLZLayout(packed.toStdString(), SynLZMagicLog, plain));
  EXPECT_NE(plain.find("Error: Err_connection_server TMainForm"), std::string::npos);
  // a picture of the program's windows
  const QImage screen =
      QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(content["screen"].get<std::string>())), "PNG");
  // Data that can't be decoded gives a null image of width 0, so the size check covers that too.
  EXPECT_GT(screen.width(), 100);
  EXPECT_GT(screen.height(), 100);
}

TEST_F(ErrorReportTest, WithoutTheCentralServerTheReportIsHandedToTheMailProgram) {
  QString program;
  QStringList arguments;
  bool attachmentsThere = false;
  launcher->OnLaunch = [&](const QString& p, const QStringList& a) {
    program = p;
    arguments = a;
    // Starts true and is only narrowed by missing files, so a launch without attachments would
    // also leave it true; the count of two below rules that out. Existence is tested at the moment
    // of launch.
    attachmentsThere = true;
    for (int i = 0; i + 1 < a.size(); ++i)
      if (a[i] == "--attach") attachmentsThere = attachmentsThere && QFileInfo::exists(a[i + 1]);
    return true;
  };
  QStringList shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // Stopped only once the main window is up, so the start itself still has its server.
    peer->Stop();
    EUlvekException e({"TMainForm", "function SendMail test"}, Err_connection_server, module.AllData(), &form);
    e.Log();
    AskForTheReport(shown, "error-dialog-report-offer");
    e.Show();
  }));
  EXPECT_EQ(shown, QStringList{"Spojení s centrálním serverem selhalo."});
  EXPECT_EQ(program, "xdg-email");
  ASSERT_FALSE(arguments.isEmpty());
  EXPECT_EQ(arguments.last(), "podpora@ulvek.cz");
  const int subject = arguments.indexOf("--subject");
  ASSERT_GE(subject, 0);
  EXPECT_EQ(arguments.value(subject + 1), "Chyba vygenerovaná programem Ulvek");
  // Without "--body", indexOf gives -1 and this reads argument 0, which the greeting check then
  // rejects.
  const QString body = arguments.value(arguments.indexOf("--body") + 1);
  EXPECT_TRUE(body.startsWith("Dobrý den,\r\n\r\nZasílám Vám výpis chyb.\r\n\r\n")) << body.toStdString();
  EXPECT_TRUE(body.contains("Licence: 10001\r\n\r\n")) << body.toStdString();
  EXPECT_TRUE(body.endsWith("S pozdravem"));
  // the compressed log and the screenshot, still there for the mail program
  QStringList attached;
  for (int i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == "--attach") attached << arguments[i + 1];
  ASSERT_EQ(attached.size(), 2);
  EXPECT_TRUE(attached[0].endsWith(".log.synlz"));
  EXPECT_TRUE(attached[1].endsWith(".png"));
  EXPECT_TRUE(attachmentsThere);
}

TEST_F(ErrorReportTest, ErrorInTheTableDefinitionsLoadsThemAgain) {
  // Equal starting values make the final comparison fail if the callback leaves early, as an
  // ASSERT inside it ends only the callback.
  int64_t before = -1, after = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // stale definitions: one of them lost locally
    auto info = module.AllData()->GetShared(ldTableInfo);
    ASSERT_TRUE(info);
    const int64_t rows = info->RowCount.load();
    ASSERT_GT(rows, 0);
    module.State()->Database()->Execute("delete from " + info->TableName + " where ID=(select min(ID) from " +
                                        info->TableName + ")");
    // The raw SQL bypasses the held row count, so it is refreshed by hand: with 50 rows, before
    // becomes 49.
    info->UpdateRowCount();
    before = info->RowCount.load();
    // Forgets the requests of the start, so that a "requestupdate" found below must come from the
    // error.
    peer->ClearRequests();
    test::OnNextDialog([](TUlvekQuery* d) { d->close(); });
    // Constructing the exception is enough to start the reload: neither Log nor Show is called,
    // and the row count is read directly afterwards.
    EUlvekException e({"TvtForm"}, Err_table_headers, module.AllData(), &form);
    after = info->RowCount.load();
    EXPECT_EQ(after, rows);
    bool synchronised = false;
    for (const auto& r : peer->Requests()) synchronised = synchronised || r.Function == "requestupdate";
    EXPECT_TRUE(synchronised);
  }));
  EXPECT_LT(before, after);
}

TEST_F(ErrorReportTest, RefusedRightIsShownToTheUser) {
  QStringList shown;
  // Starts true, so the false expected at the end can only come from HasRight.
  bool granted = true;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_TRUE(module.State()->GetActiveUser().Active) << "the guest is logged in";
    test::OnNextDialog([&](TUlvekQuery* d) {
      shown << d->TextLabel->text();
      EXPECT_TRUE(test::SaveScreenshot(d, "rights-refused"));
      QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
    });
    granted = module.State()->HasRight({urAdmin}, false, &form);
  }));
  EXPECT_FALSE(granted);
  EXPECT_EQ(shown, QStringList{"K této akci nemáte oprávnění."});
}

}  // namespace
}  // namespace ulvek
