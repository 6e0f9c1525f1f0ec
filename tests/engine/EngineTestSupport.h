#pragma once
// A data store without central server for one report, templates written
// into a temporary folder, and a count of the errors shown to the user.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "reports/engine/ReportPreview.h"
#include "reports/workbook/Xlsx.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {

// Counts what the fake error UI shows (a message, or without a translator a
// plain box) and keeps the parts of the last one.
inline void CountShownErrors(TFakeErrorUi& ui, std::atomic<int>& shown, QStringList& lastShown) {
  ui.OnShowMessage = [&shown, &lastShown](const EUlvekException& e, const QString&) {
    ++shown;
    lastShown = e.Parts;
    return mrDialogOk;
  };
  ui.OnShowErrorBox = [&shown, &lastShown](const QString& message, const QString&) {
    ++shown;
    lastShown = QStringList{message};
  };
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    state = std::make_unique<tState>();
    state->SetCustomerId("CUST1");
    state->TempPath = dir.path().toStdString() + "/data/";
    state->VersionText = "9.1.2";
    state->OSText = "Linux test";
    all = std::make_unique<TAllData>(nullptr, state.get());
    CountShownErrors(*errorUi, shown, lastShown);
  }
  void TearDown() override {
    all.reset();
    state.reset();
  }
  std::unique_ptr<TReportPreview> NewPreview(const RawUTF8& language = "CZ") {
    return std::make_unique<TReportPreview>(nullptr, QString(), nullptr, true, QString(), nullptr, language, all.get());
  }
  // Writes a template into the temporary folder; its full path.
  QString WriteTemplate(const TWorkbook& wb, const QString& name) {
    const QString path = dir.path() + '/' + name;
    EXPECT_TRUE(WriteXlsxFile(wb, path)) << name.toStdString();
    return path;
  }

  QTemporaryDir dir;
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  TFaked<TFakeErrorUi> errorUi;
  std::atomic<int> shown{0};
  QStringList lastShown;
};

// A one-sheet template "List" whose A1 shows a value.
inline std::unique_ptr<TWorkbook> ValueTemplate(const QString& tag = QStringLiteral("<#Title;>")) {
  auto wb = std::make_unique<TWorkbook>();
  wb->RenameSheet(0, QStringLiteral("List"));
  wb->Sheet(0)->SetText(1, 1, tag);
  return wb;
}

// The text of a cell of the output ("" for none).
inline QString OutText(const TWorkbook& wb, int sheet, int row, int col) {
  const TWorksheet* s = wb.Sheet(sheet);
  if (!s) return QStringLiteral("<no sheet>");
  const TCellValue v = s->Value(row, col);
  if (v.Kind == TCellKind::Number) return QString::number(v.Number);
  return v.Text;
}

}  // namespace ulvek::test
