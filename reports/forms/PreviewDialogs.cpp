/*
 * Puts the report window's questions to the user through translated message boxes and the Qt print
 * dialog, and hands the answer back as a dialog result or a sheet range.
 */
#include "reports/forms/PreviewDialogs.h"

#include <QPrintDialog>
#include <QPrinter>

#include "controls/UlvekDialog.h"
#include "data/text/TextUtils.h"

namespace ulvek {

TDialogResult IReportQuestions::TDefault::AskOverwrite(QWidget* owner, const QString& fileName,
                                                       const QString& alternative) {
  const std::vector<TFormatValue> names = {fileName.toStdString(), alternative.toStdString()};
  // the program's own text names the files too when the message row is missing
  return ShowTranslatedQuestion(5, names, {mrDialogYes, mrDialogOverwrite, mrDialogCancel}, owner,
                                FormatText("Soubor % již existuje. Uložit jako %?", names));
}

TDialogResult IReportQuestions::TDefault::ShowFileCreated(QWidget* owner, const QString& fileName) {
  const std::vector<TFormatValue> name = {fileName.toStdString()};
  return ShowTranslatedQuestion(15, name, {mrDialogOk}, owner, FormatText("Soubor % byl vytvořen.", name));
}

bool IReportQuestions::TDefault::ChoosePrint(QWidget* owner, QPrinter& printer, int sheetCount, TPrintRange& range) {
  QPrintDialog PrintDialog(&printer, owner);
  PrintDialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  // The dialog's page numbers stand for sheets here, so its limits run from 1 to the sheet count.
  PrintDialog.setMinMax(1, sheetCount);
  PrintDialog.setFromTo(1, sheetCount);
  printer.setCopyCount(1);
  if (PrintDialog.exec() != QDialog::Accepted) return false;
  if (PrintDialog.printRange() == QAbstractPrintDialog::PageRange) {
    // A dialog that reports 0 for both ends gives sheet 1 to 1, and a last sheet below the first
    // is raised to it: 3 to 2 becomes 3 to 3.
    range.FirstSheet = std::max(1, PrintDialog.fromPage());
    range.LastSheet = std::max(range.FirstSheet, PrintDialog.toPage());
  } else {
    range = TPrintRange{};
  }
  return true;
}

}  // namespace ulvek
