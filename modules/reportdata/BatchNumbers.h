#pragma once
// The batch number of the next label: the last three characters count up
// (007 -> 008, 999 -> 000), and the user is asked whether to take it.

#include <QObject>
#include <QString>
#include <optional>

#include "data/base/DialogResult.h"
#include "platform/Seams.h"

namespace ulvek {

class TBasicData;

// The answer "Yes to all" of the batch question (the other answers are
// those of TDialogResult).
inline constexpr int mrDialogYesToAll = 10;
// The message row of the question (arguments: the current and the next number).
inline constexpr int kNextBatchQuestion = 28;

// The next batch number, or nothing when the number has fewer than three
// characters or its last three are not digits.
std::optional<QString> NextBatchNumber(const QString& batch);

// Asks the batch question with the program's message dialog.
class IBatchNumberQuestion {
 public:
  static constexpr const char* kSeamName = "BatchNumberQuestion";
  class TNull;
  virtual ~IBatchNumberQuestion() = default;
  // mrDialogYes, mrDialogYesToAll or any other answer.
  virtual int AskNextBatch(const QObject* form, const QString& current, const QString& next) = 0;
};
class IBatchNumberQuestion::TNull final : public IBatchNumberQuestion {
 public:
  // nobody to ask: the current number stays
  int AskNextBatch(const QObject* form, const QString& current, const QString& next) override;
};

// The batch number to use for the item: the next one when the user takes
// it; with "Yes to all" it is also stored under "sarze" in the item's
// record of the item table, which is saved.
QString AskNextBatchNumber(const QObject* form, TBasicData* itemTable, const QString& batch, int64_t itemId);

}  // namespace ulvek
