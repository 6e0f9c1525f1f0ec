#pragma once
// The questions the report windows ask: whether to overwrite an output file
// ("m5"), where the finished file lies ("m15") and the print dialog with
// the sheet range. The program asks through the message dialog and
// QPrintDialog (the default object); tests connect a fake that answers.

#include <QString>

#include "data/base/DialogResult.h"
#include "platform/Seams.h"

class QPrinter;
class QWidget;

namespace ulvek {

// The sheets a print covers (1-based; a last sheet of -1: all from the first).
struct TPrintRange {
  int FirstSheet = 1;
  int LastSheet = -1;
};

class IReportQuestions {
 public:
  static constexpr const char* kSeamName = "ReportQuestions";
  class TDefault;
  virtual ~IReportQuestions() = default;
  // "m5" with the file name and its free alternative: 6 takes the
  // alternative, 15 overwrites, 2 cancels.
  virtual TDialogResult AskOverwrite(QWidget* owner, const QString& fileName, const QString& alternative) = 0;
  // "m15" with the file made; 14 asks to open its folder.
  virtual TDialogResult ShowFileCreated(QWidget* owner, const QString& fileName) = 0;
  // The print dialog over the printer, sheets 1..sheetCount offered as its
  // pages; false when cancelled.
  virtual bool ChoosePrint(QWidget* owner, QPrinter& printer, int sheetCount, TPrintRange& range) = 0;
};

class IReportQuestions::TDefault final : public IReportQuestions {
 public:
  TDialogResult AskOverwrite(QWidget* owner, const QString& fileName, const QString& alternative) override;
  TDialogResult ShowFileCreated(QWidget* owner, const QString& fileName) override;
  bool ChoosePrint(QWidget* owner, QPrinter& printer, int sheetCount, TPrintRange& range) override;
};

}  // namespace ulvek
