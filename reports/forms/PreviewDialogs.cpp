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
  QPrintDialog PrintDialog(&printer, owner);
  PrintDialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  PrintDialog.setMinMax(1, sheetCount);
  PrintDialog.setFromTo(1, sheetCount);
  printer.setCopyCount(1);
  if (PrintDialog.exec() != QDialog::Accepted) return false;
  if (PrintDialog.printRange() == QAbstractPrintDialog::PageRange) {
    range.FirstSheet = std::max(1, PrintDialog.fromPage());
    range.LastSheet = std::max(range.FirstSheet, PrintDialog.toPage());
  } else {
    range = TPrintRange{};
  }
  return true;
}

}  // namespace ulvek
