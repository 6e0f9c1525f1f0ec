#pragma once
// EUlvekException: the one application exception. It carries an error kind
// (TError), composes its message from the translation row "e" + code and the
// parts the raising code gives, writes itself to the log (Log) and shows
// itself (Show), offering an error report.
//
// Showing needs the message dialog and sending the report needs the central
// server; both come through TErrorHooks, which do nothing until the toolkit
// and the central-server client connect them.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "data/ErrorKinds.h"
#include "data/UlvekLog.h"

namespace ulvek {

class TAllData;
class tState;
class EUlvekException;

// The error report as prepared here: the compressed log and the mail content.
struct TErrorReport {
  QString CompressedLog;          // "<unique id>.log.synlz" in the log folder
  nlohmann::ordered_json Content;  // "u", "m", "ur", "licno", "v", "os", "log" (Base64)
};

struct TErrorHooks {
  // Shows the message dialog (message, caption, additional text, dialog kind,
  // owner); returns the dialog's result (14: the user asked for the report).
  std::function<int(const EUlvekException&, const QString& additionalText)> ShowMessage;
  // The plain error box when no translator exists.
  std::function<void(const QString& message, const QString& caption)> ShowErrorBox;
  // Sends a prepared report (adds the screenshot, sends it or prepares a mail).
  std::function<void(const EUlvekException&, const TErrorReport&)> SendReport;
  // Reloads the table definitions after an error in table headers (code 13).
  std::function<void()> RefreshTableDefinitions;
  // Renders a JSON message document as HTML (CreateFromDocument): width -1
  // computed, height factor -1 none.
  std::function<QString(const nlohmann::ordered_json&, int width, double heightFactor)> HtmlMessageTable;
};
void SetErrorHooks(TErrorHooks hooks);
TErrorHooks GetErrorHooks();

class EUlvekException : public std::runtime_error {
 public:
  // The usual way to raise a program error: level error, report allowed,
  // state taken from the registry.
  EUlvekException(const QStringList& parts, TError code, TAllData* allData, QObject* owner = nullptr);
  // For background threads: no registry, so no translation and no report.
  static EUlvekException CreateWithState(const QStringList& parts, TError code, tState* state,
                                         TLogLevel level = sllError);
  // Code 83 with the text and the document rendered as a message table.
  static EUlvekException CreateFromDocument(const QString& text, const nlohmann::ordered_json& document,
                                            QObject* owner = nullptr);

  const char* what() const noexcept override { return messageUtf8_.c_str(); }

  QString Message;
  TError Code;
  bool ReportAllowed = true;
  TAllData* AllData = nullptr;
  tState* State = nullptr;
  TLogLevel Level = sllError;
  uint8_t DialogKind = 4;
  QPointer<QObject> Owner;  // null: the exception itself
  QString Caption;
  bool Logged = false;
  QStringList Parts;  // the first one prefixed "Error: " + member name + " "

  // The class name written as the method of the log's enter/leave pair.
  std::string OwnerName() const;
  // Writes the parts to the log (masked).
  void Log();
  // Shows the message (through the hooks); never throws.
  void Show();
  // Prepares the report and hands it to the hooks; never throws.
  void SendReport();
  // True when the report can be offered now.
  bool CanOfferReport() const;

 private:
  EUlvekException(TError code);
  void Compose(const QStringList& parts);
  void AfterCreate();
  std::string messageUtf8_;
};

// Prepares an error report: flushes the log, compresses the log file (its
// lines masked once more) into the log folder and fills the mail content.
// False when there is no log file to send.
bool PrepareErrorReport(tState* state, TErrorReport& report);

}  // namespace ulvek
