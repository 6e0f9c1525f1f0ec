/*
 * Works out the batch number that follows the current one, asks through the question seam whether
 * to use it and, on "Yes to all", also writes it to the item's record.
 */
#include "modules/reportdata/BatchNumbers.h"

#include "data/base/SeamLog.h"
#include "data/base/UlvekLog.h"
#include "server/RecordDocuments.h"

namespace ulvek {

int IBatchNumberQuestion::TNull::AskNextBatch(const QObject*, const QString&, const QString&) {
  LogSeamNotConnected(kSeamName);
  return mrDialogNo;
}

std::optional<QString> NextBatchNumber(const QString& batch) {
  if (batch.size() < 3) return std::nullopt;
  const QString ending = batch.right(3);
  // Comparing with '0' to '9' keeps out the digits of other scripts.
  for (const QChar c : ending)
    if (c < '0' || c > '9') return std::nullopt;
  // The remainder wraps 999 to 0 and the padding restores three digits: "A129" gives "A130",
  // "A999" gives "A000".
  const int next = (ending.toInt() + 1) % 1000;
  return batch.left(batch.size() - 3) + QStringLiteral("%1").arg(next, 3, 10, QChar('0'));
}

QString AskNextBatchNumber(const QObject* form, TBasicData* itemTable, const QString& batch, int64_t itemId) {
  const std::optional<QString> next = NextBatchNumber(batch);
  if (!next || *next == batch) return batch;
  const int answer = TSeam<IBatchNumberQuestion>::Get()->AskNextBatch(form, batch, *next);
  if (answer != mrDialogYes && answer != mrDialogYesToAll) return batch;
  if (answer == mrDialogYesToAll && itemTable) {
    // the item keeps the number for the labels to come
    TJSONData record(nullptr, {}, nullptr, false, itemId, itemTable);
    if (record.Valid && record.Count() > 0) {
      record.SetValue(0, "sarze", next->toStdString());
      record.Update(true);
    } else {
      // The new number is still returned for this label.
      TUlvekLog::Family().Add(sllWarning, "Batch number: the item " + std::to_string(itemId) + " could not be read");
    }
  }
  return *next;
}

}  // namespace ulvek
