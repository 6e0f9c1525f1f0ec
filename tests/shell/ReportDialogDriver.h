#pragma once
// Driving the report dialogs of the started program as a user does: waiting
// for the next modal window, picking rows of the temporary list by their
// keys in an edit's pick list, choosing a combo entry from its drop-down,
// and reading a written PDF's text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "controls/ButtonedEdit.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/ReportForm.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "tests/support/PrintedText.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek::test {

// Calls handle once with the next visible modal window of type T.
template <class T>
void WhenModalDialog(QObject* context, std::function<void(T*)> handle) {
  auto* poll = new QTimer(context);
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, context, [poll, handle] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    handle(w);
  });
  poll->start();
}

// The rows of the temporary list whose key is one of the keys.
inline std::vector<int64_t> TempRowsWithKeys(const QStringList& keys) {
  std::vector<int64_t> ids;
  const auto temp = GetAllData() ? GetAllData()->GetShared(ldTemp) : nullptr;
  const auto rows = temp ? temp->Select({}, "", 0, {"key"}, {}) : nullptr;
  for (int r = 1; rows && r <= rows->RowCount(); ++r)
    if (keys.contains(QString::fromStdString(std::string(rows->GetU(r, "key"))))) ids.push_back(rows->GetID(r));
  return ids;
}

// Opens an edit's pick list with its button, clicks the rows (ids known
// once the list is shown) and confirms.
inline void PickListRows(TUlvekEdit* edit, std::function<std::vector<int64_t>()> ids) {
  WhenModalDialog<TvtForm>(edit, [ids](TvtForm* list) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    TVgWrap* wrap = list->Wrapper();
    for (int64_t id : ids()) {
      int row = -1;
      for (int n = 0; wrap && n < static_cast<int>(wrap->Tree()->Nodes.size()); ++n)
        if (wrap->NodeID(n) == id) row = wrap->RowOfNode(n);
      if (row < 0) {
        QStringList shown;
        for (int n = 0; wrap && n < static_cast<int>(wrap->Tree()->Nodes.size()) && n < 60; ++n)
          shown << QString::number(wrap->NodeID(n));
        ADD_FAILURE() << "no row " << id << " in the pick list: " << shown.join(',').toStdString();
        continue;
      }
      const QRect cell = list->vt->visualRect(list->vt->model()->index(row, 0));
      QTest::mouseClick(list->vt->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    }
    QTest::mouseClick(list->btn_ok, Qt::LeftButton);
  });
  QWidget* glyph = edit->RightButton()->Glyph;
  QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
}

// Picks an entry of a combo list from its drop-down.
inline void PickComboEntry(TUlvekComboList* list, int index) {
  // a list one may type into drops down from its button
  QWidget* glyph = !list->isReadOnly() && list->RightButton() ? list->RightButton()->Glyph : nullptr;
  if (glyph && glyph->isVisible()) QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
  else QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->Menu()->PopupWindow() != nullptr; }, 2000)) << "no drop-down";
  TPopupForm* window = list->Menu()->PopupWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_LT(index, window->RowCount());
  QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(index).center());
}

// The text of a PDF file (pdftotext, with extra options such as "-layout").
inline QString PdfFileText(const QString& pdf, const QStringList& options = {}) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                             QStringLiteral("-")});
  if (!p.waitForStarted(10000)) return QStringLiteral("<pdftotext does not start>");
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A report that the export button brought up, written to a PDF from its
// preview window.
struct TExportedReport {
  QString Title, Subtitle, Pdf, Text;
  bool Shown = false;
  uint32_t Outputs = 0;  // what the preview offered
};

// Chooses the export button, screenshots the preview window, writes the PDF
// and reads its text (pdftotext with the options); the PDF is kept under
// the name, beside the report and in the artefacts.
inline TExportedReport ExportReportPdf(TReportForm& dialog, const QString& name, const QStringList& options = {},
                                       const TPrintCheck& check = {}) {
  TExportedReport report;
  WhenModalDialog<TPreviewForm>(&dialog, [&report, name](TPreviewForm* window) {
    report.Shown = QTest::qWaitForWindowExposed(window);
    report.Title = window->Preview->Title;
    report.Subtitle = window->Preview->Subtitle;
    if (auto* p = dynamic_cast<TReportPreview*>(window->Preview)) report.Outputs = p->Outputs;
    QTest::qWait(100);
    EXPECT_TRUE(SaveScreenshot(window, name + "_preview"));
    QTest::mouseClick(window->btn_pdf0, Qt::LeftButton, {}, QPoint(8, window->btn_pdf0->height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->ExportRunning && window->PanelPrinting->isVisible(); }, 20000))
        << "the PDF was not written";
    report.Pdf = window->Preview->Options.OutputFile;
    test::PressEscape(window);
  });
  QTest::mouseClick(dialog.btn_export, Qt::LeftButton, {}, QPoint(8, dialog.btn_export->height() / 2));
  (void)QTest::qWaitFor([&] { return !qobject_cast<TPreviewForm*>(QApplication::activeModalWidget()); }, 30000);
  QTest::qWait(50);
  if (!report.Pdf.isEmpty() && QFileInfo::exists(report.Pdf)) {
    report.Text = PdfFileText(report.Pdf, options);
    EXPECT_TRUE(PrintedTextIsClean(report.Pdf, {}, check)) << name.toStdString();
    // kept under the test's own name, so that the next report of the dialog is not asked to overwrite it
    const QString kept = QFileInfo(report.Pdf).absolutePath() + "/" + name + ".pdf";
    QFile::remove(kept);
    if (QFile::rename(report.Pdf, kept)) report.Pdf = kept;
    QFile::remove(ArtefactsDir() + "/" + name + ".pdf");
    QFile::copy(report.Pdf, ArtefactsDir() + "/" + name + ".pdf");
  }
  return report;
}

}  // namespace ulvek::test
