#pragma once
// Helpers of the output tests: the report fonts, a filled three-sheet
// workbook, the command-line tools that read the files back (a missing tool
// fails the test with its name), and the listing of a folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "reports/render/FontSubstitution.h"
#include "reports/workbook/NumberFormat.h"
#include "reports/workbook/Workbook.h"

namespace ulvek::test {

// A written file's bytes; "<missing>" when it cannot be read, so that a
// comparison fails naming the cause.
inline QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool ReportFontsReady() {
  const TFontRegistration& r = RegisterReportFonts();
  for (const QString& file : r.Missing) ADD_FAILURE() << "report font missing: " << file.toStdString();
  return r.Missing.isEmpty();
}

// `rows` rows under a header row, three columns, thin borders, A4, the
// footer "Page &P of &N" and a text in A1 naming the sheet.
inline void FillSheet(TWorkbook& wb, TWorksheet& s, int rows, bool landscape = false) {
  TCellFormat body = wb.DefaultFormat();
  for (auto* b : {&body.Border.Left, &body.Border.Right, &body.Border.Top, &body.Border.Bottom})
    b->Style = TBorderStyle::Thin;
  const int text = wb.AddFormat(body);
  body.NumberFormat = NumberFormatFromCode("#,##0.00");
  const int number = wb.AddFormat(body);
  s.SetValue(1, 1, TCellValue::FromText("Sheet text " + s.Name()), text);
  for (int r = 2; r <= rows + 1; ++r) {
    s.SetValue(r, 1, TCellValue::FromText(QStringLiteral("Row %1").arg(r)), text);
    s.SetValue(r, 2, TCellValue::FromNumber(r * 1000.5), number);
    s.SetValue(r, 3, TCellValue::FromText(QStringLiteral("Item %1").arg(r)), text);
  }
  s.PageSetup.PaperSize = 9;
  if (landscape) s.PageSetup.Orientation = TOrientation::Landscape;
  s.HeaderFooter.DefaultFooter = QStringLiteral("&CPage &P of &N");
}

// Three visible sheets (two, one and two pages; the third landscape) and a
// hidden one between them.
inline std::unique_ptr<TWorkbook> ThreeSheetReport() {
  auto wb = std::make_unique<TWorkbook>();
  wb->RenameSheet(0, "Products");
  FillSheet(*wb, *wb->Sheet(0), 70);
  FillSheet(*wb, *wb->AddSheet("Hidden"), 5);
  wb->Sheet(1)->State = TSheetState::Hidden;
  FillSheet(*wb, *wb->AddSheet("Workplaces"), 10);
  FillSheet(*wb, *wb->AddSheet("Mixtures"), 40, true);
  return wb;
}

// A tool's standard output; the test fails when the tool is missing or
// fails.
inline QString RunTool(const QString& tool, const QStringList& args) {
  const QString path = QStandardPaths::findExecutable(tool);
  if (path.isEmpty()) {
    ADD_FAILURE() << "tool missing (tools/install-deps.sh installs it): " << tool.toStdString();
    return {};
  }
  QProcess p;
  p.start(path, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QStringList FolderEntries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace ulvek::test
