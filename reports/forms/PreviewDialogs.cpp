#include "reports/forms/PreviewDialogs.h"

#include <QPrintDialog>
#include <QPrinter>

#include "controls/UlvekDialog.h"

namespace ulvek {

TDialogResult IReportQuestions::TDefault::AskOverwrite(QWidget* owner, const QString& fileName,
                                                       const QString& alternative) {
  return ShowTranslatedQuestion(5, {fileName.toStdString(), alternative.toStdString()},
                                {mrDialogYes, mrDialogOverwrite, mrDialogCancel}, owner,
                                "Soubor % již existuje. Uložit jako %?");
}

TDialogResult IReportQuestions::TDefault::ShowFileCreated(QWidget* owner, const QString& fileName) {
  return ShowTranslatedQuestion(15, {fileName.toStdString()}, {mrDialogOk}, owner, "Soubor % byl vytvořen.");
}

bool IReportQuestions::TDefault::ChoosePrint(QWidget* owner, QPrinter& printer, int sheetCount, TPrintRange& range) {
  QPrintDialog dialog(&printer, owner);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setMinMax(1, sheetCount);
  dialog.setFromTo(1, sheetCount);
  printer.setCopyCount(1);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
    range.FirstSheet = std::max(1, dialog.fromPage());
    range.LastSheet = std::max(range.FirstSheet, dialog.toPage());
  } else {
    range = TPrintRange{};
  }
  return true;
}

}  // namespace ulvek
