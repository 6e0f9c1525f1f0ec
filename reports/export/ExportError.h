#pragma once
// The failure of an output: the message names the file. The outputs leave
// nothing under the output name when they throw it.

#include <QString>
#include <stdexcept>

namespace ulvek {

class EExportFailed : public std::runtime_error {
 public:
  explicit EExportFailed(const QString& message) : std::runtime_error(message.toStdString()), Message(message) {}
  QString Message;
};

// An output stopped by its Cancel before it was complete.
class EExportCancelled : public EExportFailed {
 public:
  explicit EExportCancelled(const QString& fileName)
      : EExportFailed(QStringLiteral("%1: the export was cancelled").arg(fileName)) {}
};

}  // namespace ulvek
