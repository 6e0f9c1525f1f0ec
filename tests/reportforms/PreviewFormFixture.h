#pragma once
// The preview window over reports the engine filled from templates written
// by the test: a data store without central server, a report folder in a
// temporary folder, the questions answered by a fake, the errors shown and
// the files opened counted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "reports/forms/PreviewDialogs.h"
#include "reports/forms/PreviewForm.h"
#include "tests/reportforms/ReportFixtures.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek::test {

// Answers the window's questions as the test says and remembers them.
struct TFakeReportQuestions final : IReportQuestions {
  using Interface = IReportQuestions;
  TDialogResult OverwriteAnswer = mrDialogYes;
  int OverwriteAsked = 0;
  QString AskedName, AskedAlternative;
  bool PrintAccepted = true;
  TPrintRange Range;
  QString PrintFile;  // the PDF the printer writes
  int PrintAsked = 0;
  int SheetsOffered = 0;

  TDialogResult AskOverwrite(QWidget*, const QString& fileName, const QString& alternative) override {
    ++OverwriteAsked;
    AskedName = fileName;
    AskedAlternative = alternative;
    return OverwriteAnswer;
  }
  TDialogResult ShowFileCreated(QWidget*, const QString&) override { return mrDialogOk; }
  bool ChoosePrint(QWidget*, QPrinter& printer, int sheetCount, TPrintRange& range) override {
    ++PrintAsked;
    SheetsOffered = sheetCount;
    if (!PrintAccepted) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PrintFile);
    range = Range;
    return true;
  }
};

// Waits (processing events) until the condition holds; false after the time.
template <class F>
bool Eventually(F condition, int ms = 5000) {
  return QTest::qWaitFor(condition, ms);
}

// Remembers the keys under which window positions are loaded and saved.
struct TFakePositionStore final : IFormPositionStore {
  using Interface = IFormPositionStore;
  std::vector<RawUTF8> Loaded, Saved;
  bool Load(QWidget*, const RawUTF8& key) override {
    Loaded.push_back(key);
    return false;
  }
  void Save(QWidget*, const RawUTF8& key) override { Saved.push_back(key); }
};

class PreviewFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReportFontsAvailable());
    ASSERT_TRUE(dir.isValid());
    state = std::make_unique<tState>();
    state->SetCustomerId("CUST1");
    state->TempPath = dir.path().toStdString() + "/data/";
    state->SetReportPath(dir.path().toStdString() + "/reports/");
    all = std::make_unique<TAllData>(nullptr, state.get());
    // an empty translator: errors reach the error window with their codes,
    // the window's own texts fall back to its built-in ones
    all->CreateTables = true;
    all->CreateObject(ldTranslator);
    all->GetObject(ldTranslator)->EnsureTable();
    SetAppState(state.get());
    SetAllData(all.get());
    errorUi->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shownCodes.push_back(int(e.Code));
      return mrDialogOk;
    };
    opener->OnOpen = [this](const QString& target) { opened.push_back(target); };
    placeholders->OnReplace = [this](TWorkbook*, const TPreviewOptions& options, TPreviewOptions&) {
      replacedFor.push_back(options.OutputFile);
    };
    placeholders->OnRestore = [this](TWorkbook*, const TPreviewOptions& options) {
      restoredFor.push_back(options.OutputFile);
    };
  }
  void TearDown() override {
    form.reset();
    SetAllData(nullptr);
    SetAppState(nullptr);
    all.reset();
    state.reset();
  }

  QString ReportFolder() const { return dir.path() + "/reports/out/"; }

  // A report of `sheets` sheets ("List 1", ...) of `rows` rows each, filled
  // by the engine from a template whose A1 shows the title.
  std::unique_ptr<TPreview> Filled(int sheets, int rows, const QString& title = QStringLiteral("Seznam látek")) {
    return FilledReport(all.get(), dir.path(), sheets, rows, title, ReportFolder(), QStringLiteral("Seznam"));
  }

  // The window shown over a preview, activated, as a user meets it.
  TPreviewForm* Open(TPreview& preview) {
    form = std::make_unique<TPreviewForm>(nullptr, &preview);
    form->resize(1100, 760);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QApplication::processEvents();
    return form.get();
  }

  void Click(QWidget* w) {
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not shown";
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
  }
  // A check box is clicked on its box (its caption passes clicks on itself).
  void ClickBox(QWidget* box) {
    ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString() << " is not shown";
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
  }
  // Waits for the end of the running export (its final feedback).
  void WaitForEnd() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->ExportRunning; }, 60000)) << "the export did not end";
  }
  // Types a new file name into the file edit as a user does.
  void TypeFileName(const QString& name) {
    QTest::mouseClick(form->edt_file, Qt::LeftButton);
    form->edt_file->selectAll();
    QTest::keyClick(form->edt_file, Qt::Key_Delete);
    if (!name.isEmpty()) QTest::keyClicks(form->edt_file, name);
  }

  QTemporaryDir dir;
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  TFaked<TFakeErrorUi> errorUi;
  TFaked<TFakeDesktopOpener> opener;
  TFaked<TFakeReportQuestions> questions;
  TFaked<TFakeFilePlaceholders> placeholders;
  TFaked<TFakePositionStore> positions;
  std::vector<int> shownCodes;
  std::vector<QString> opened;
  std::vector<QString> replacedFor, restoredFor;
  std::unique_ptr<TPreviewForm> form;

 private:
  int templates_ = 0;
};

}  // namespace ulvek::test
