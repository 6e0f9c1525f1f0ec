// The file export dialog as a user meets it: the dialog shown offscreen,
// the file name typed, Ok pressed; each refused answer names its field,
// which gets the focus, and the dialog stays open without writing anything.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "modules/legislation/forms/FileExportForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {
namespace {

// Checks first the helpers that build the target path, then the form itself in a running dialog.
// Each form test hands its steps to Run, which registers them for the next dialog and calls
// Execute; the steps type, press and look around while the dialog is up, and what they note in
// local variables is checked after it has closed. Refusals go through the fixture's fake message
// UI into errors and errorParts. The forms are built with type 1, which stands for PDF here.
TEST(FileExportPathTest, TheExtensionIsAddedOnceAndTheFolderEndsInOneSeparator) {
  struct {
    QString Folder, Name;
    int Type;
    QString Expected;
  } cases[] = {
      {"/tmp/out", "report", 1, "/tmp/out/report.pdf"},
      {"/tmp/out/", "report.PDF", 1, "/tmp/out/report.PDF"},
      {" /tmp/out/ ", " report ", 0, "/tmp/out/report.xlsx"},
      {"/tmp/out", "report.pdf.txt", 1, "/tmp/out/report.pdf.txt.pdf"},
      {"/tmp/out", "data", 4, "/tmp/out/data.json"},
      {"/tmp/out", "notes", 5, "/tmp/out/notes.txt"},
  };
  // Blanks around the folder and the name are cut off, and an extension already there counts in
  // either case: "report.PDF" stays as it is. Only the very end of the name matters, so
  // "report.pdf.txt" with type 1 becomes "report.pdf.txt.pdf".
  for (const auto& c : cases)
    EXPECT_EQ(FileExportFullPath(c.Folder, c.Name, FileExportExtension(c.Type)), c.Expected) << c.Name.toStdString();
}

// A data store with a translator, so that a refusal reaches the user as the
// program's error message with its kind.
class FileExportFormTest : public PeerFixture {
 protected:
  // A failed ASSERT in the base SetUp returns from that function only, so the fatal state is asked
  // for before its objects are used.
  void SetUp() override {
    PeerFixture::SetUp();
    if (HasFatalFailure()) return;
    SetAllData(all.get());
    ASSERT_TRUE(Open(ldTranslator));
    ASSERT_TRUE(dir.isValid());
    owner.resize(600, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // Takes the place of the message box: it records the error and returns at once, so a refusal
    // does not wait for anybody.
    errorUi->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      errors << e.Code;
      errorParts << e.Parts.join(" | ");
      return mrDialogOk;
    };
  }
  // The global store pointer is cleared before the base fixture goes down, so nothing reaches the
  // store through it from then on.
  void TearDown() override {
    SetAllData(nullptr);
    PeerFixture::TearDown();
  }

  // Runs the dialog; the user's steps run inside it, then the user cancels
  // unless the steps closed it.
  bool Run(TFileExportForm& form, const std::function<void(TUlvekQuery*)>& steps) {
    // The steps must be registered before Execute, which returns only once the dialog is closed.
    // For the same reason they can be captured by reference.
    OnNextDialog([&](TUlvekQuery* d) {
      // Focus and key events are dependable only once the window is really shown.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      steps(d);
    });
    return form.Execute();
  }
  // Replaces the text through key events, as typing does, instead of setText. Each character
  // travels as the event's text with Key_unknown, so '/' or ':' needs no key code of its own. An
  // empty text just clears the edit.
  static void TypeName(TUlvekEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
  }
  // Relies on Ok being the first of the dialog's buttons.
  static void PressOk(TUlvekQuery* d) { ClickButton(d->Buttons.front()); }

  QTemporaryDir dir;
  QWidget owner;
  TFaked<TFakeErrorUi> errorUi;
  // Filled side by side with errorParts, one entry each per message, so the same index means the
  // same message.
  QList<TError> errors;
  QStringList errorParts;
};

TEST_F(FileExportFormTest, ANameTypedIntoAFolderNotYetThereIsConfirmedAndTheFolderIsMade) {
  const QString folder = dir.path() + "/reports/legislativa";
  TFileExportForm form(&owner, 1, "Export", "258/2000", folder);
  EXPECT_EQ(form.edt_file->text(), "258-2000") << "a name is made safe with '-'";
  EXPECT_EQ(form.Title(), "Export: PDF");
  bool firstIsPath = false, shot = false;
  const bool ok = Run(form, [&](TUlvekQuery* d) {
    // Has to be read before TypeName moves the focus to the file name.
    firstIsPath = d->focusWidget() == form.edt_path || QApplication::focusWidget() == form.edt_path;
    TypeName(form.edt_file, "zakon");
    shot = SaveScreenshot(d, "file_export_dialog");
    PressOk(d);
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(firstIsPath) << "the folder comes first";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(form.FullPath(), folder + "/zakon.pdf");
  EXPECT_TRUE(form.OpenAfterExport()) << "checked by default";
  EXPECT_TRUE(QDir(folder).exists()) << "the folder is made";
  EXPECT_FALSE(QFile::exists(form.FullPath())) << "the dialog writes nothing";
}

// One refused answer. Only one of the two fields is bad in each row, so the error and the focus
// can be tied to that field.
struct TRefusal {
  const char* Name;
  QString Folder;  // "%T" is the test's folder
  QString FileName;
  TError Error;
  bool FolderFocused;
};

TEST_F(FileExportFormTest, EachRefusalNamesItsFieldAndKeepsTheDialogOpen) {
  // A plain file stands where "%T/afile/sub" needs a folder, so making that folder fails whatever
  // rights the test runs with.
  QFile blocker(dir.path() + "/afile");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const TRefusal cases[] = {
      {"an empty folder", "", "zakon", Err_Empty, true},
      {"a folder that is no path", "relative/folder", "zakon", Err_invalid_name, true},
      {"a name with a slash", "%T/out", "a/b", Err_invalid_name, false},
      {"a name with a forbidden character", "%T/out", "a:b", Err_invalid_name, false},
      {"a folder that cannot be made", "%T/afile/sub", "zakon", Err_invalid_name, true},
  };
  for (const TRefusal& c : cases) {
    // The lists belong to the fixture and would otherwise still hold the previous case's message,
    // breaking the count of one below.
    errors.clear();
    errorParts.clear();
    QString folder = c.Folder;
    folder.replace("%T", dir.path());
    TFileExportForm form(&owner, 1, "Export", "x", folder);
    bool stillOpen = false;
    QWidget* focused = nullptr;
    const bool ok = Run(form, [&](TUlvekQuery* d) {
      TypeName(form.edt_file, c.FileName);
      PressOk(d);
      // Lets the event loop deliver the refusal and the change of focus before both are read.
      QTest::qWait(50);
      stillOpen = d->isVisible();
      focused = QApplication::focusWidget();
      if (std::string(c.Name) == "a name with a slash") SaveScreenshot(d, "file_export_refused_name");
      // the user gives up
      QTest::keyClick(form.edt_file, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok) << c.Name;
    EXPECT_TRUE(stillOpen) << c.Name;
    // Must be fatal: front() on an empty list below would be undefined.
    ASSERT_EQ(errors.size(), 1) << c.Name;
    EXPECT_EQ(errors.front(), c.Error) << c.Name;
    QWidget* field = c.FolderFocused ? static_cast<QWidget*>(form.edt_path) : form.edt_file;
    EXPECT_EQ(focused, field) << c.Name;
    // The message has to carry the caption of the refused field, taken from the form so that the
    // test does not depend on its wording.
    EXPECT_TRUE(errorParts.front().contains(c.FolderFocused ? form.edt_path->LabelCaption()->text()
                                                            : form.edt_file->LabelCaption()->text()))
        << c.Name << ": " << errorParts.front().toStdString();
    EXPECT_FALSE(QFile::exists(form.FullPath())) << c.Name;
  }
  // Two cases ask for "%T/out" with a bad name. The folder is still absent, so the name is checked
  // before any folder is made.
  EXPECT_FALSE(QDir(dir.path() + "/out").exists()) << "a refused name makes no folder";
}

TEST_F(FileExportFormTest, AFileThatAnotherProgramHoldsLockedIsRefusedWithItsPath) {
  const QString path = dir.path() + "/zakon.pdf";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Known content, so that the end of the test can show that the refused answer neither emptied
  // nor replaced the file.
  file.write("%PDF-1.4 old");
  file.close();
  // another process holds a lock on the file while the user confirms
  QProcess holder;
  // The lock needs a process of its own, because fcntl locks never conflict within the process
  // that holds them. "r+" gives the write access an exclusive lock requires without truncating the
  // file.
  holder.start("/usr/bin/python3", {"-c",
                                    "import fcntl,sys,time\n"
                                    "f=open(sys.argv[1],'r+')\n"
                                    "fcntl.lockf(f,fcntl.LOCK_EX)\n"
                                    "print('locked',flush=True)\n"
                                    "time.sleep(60)\n",
                                    path});
  // The script prints only after it has the lock, and flushes because output to a pipe is
  // buffered. Without this wait the dialog could be confirmed before the lock exists.
  ASSERT_TRUE(holder.waitForReadyRead(60000)) << "python3 holds the lock";
  TFileExportForm form(&owner, 1, "Export", "zakon", dir.path());
  const bool ok = Run(form, [&](TUlvekQuery* d) {
    PressOk(d);
    QTest::qWait(50);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form.edt_file);
    QTest::keyClick(form.edt_file, Qt::Key_Escape);
  });
  holder.kill();
  // The lock ends with the process, so its end is awaited before the same path is tried again.
  holder.waitForFinished();
  EXPECT_FALSE(ok);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.front(), Err_File_used);
  EXPECT_TRUE(errorParts.front().contains(path)) << errorParts.front().toStdString();
  QFile kept(path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("%PDF-1.4 old"));
  // unlocked, the same answer passes
  TFileExportForm again(&owner, 1, "Export", "zakon", dir.path());
  // The file still exists here, so it was the lock and not the file's presence that led to the
  // refusal.
  EXPECT_TRUE(Run(again, [&](TUlvekQuery* d) { PressOk(d); }));
}

TEST_F(FileExportFormTest, EscapeInAnEditCancels) {
  TFileExportForm form(&owner, 1, "Export", "zakon", dir.path());
  bool closed = false;
  const bool ok = Run(form, [&](TUlvekQuery* d) {
    form.edt_file->setFocus();
    QTest::keyClick(form.edt_file, Qt::Key_Escape);
    // Run cancels a dialog that the steps leave open, so a false result alone would not show that
    // Escape closed it. This is read before Run can step in.
    closed = !d->isVisible();
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
}  // namespace ulvek::test
