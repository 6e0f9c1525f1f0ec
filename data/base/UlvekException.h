#pragma once
// EUlvekException: the one application exception. It carries an error kind
// (TError), composes its message from the translation row "e" + code and the
// parts the raising code gives, writes itself to the log (Log) and shows
// itself (Show), offering an error report.
//
// Showing needs the message dialog and sending the report needs the central
// server and the desktop's mail program; both come through seams (IErrorUi,
// IErrorReportSender, IScreenCapture) that the program's start-up connects
// to the toolkit (the data module adds the reload of the table definitions).

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "data/base/DialogResult.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekLog.h"
#include "platform/Seams.h"

namespace ulvek {

class TAllData;
class tState;
class EUlvekException;

// The error report as prepared here: the compressed log and the mail content.
struct TErrorReport {
  QString CompressedLog;           // "<unique id>.log.synlz" in the log folder
  nlohmann::ordered_json Content;  // "u", "m", "ur", "licno", "v", "os", "log" (Base64)
  // Texts of the prepared mail when the central server cannot take the report.
  QString UserName, Mail, RightsText, CustomerId;
};

// Shows the application exception: the message dialog of the toolkit.
class IErrorUi {
 public:
  static constexpr const char* kSeamName = "ErrorUi";
  class TNull;
  virtual ~IErrorUi() = default;
  // Shows the message dialog (message, caption, additional text, dialog kind,
  // owner); returns the dialog's answer (mrDialogYesVerified: the user asked
  // for the report).
  virtual TDialogResult ShowMessage(const EUlvekException& error, const QString& additionalText) = 0;
  // The plain error box when no translator exists.
  virtual void ShowErrorBox(const QString& message, const QString& caption) = 0;
};
class IErrorUi::TNull final : public IErrorUi {
 public:
  TDialogResult ShowMessage(const EUlvekException& error, const QString& additionalText) override;
  void ShowErrorBox(const QString& message, const QString& caption) override;
};

// Sends a prepared error report (adds the screenshot, sends it to the central
// server or prepares a mail).
class IErrorReportSender {
 public:
  static constexpr const char* kSeamName = "ErrorReportSender";
  class TNull;
  virtual ~IErrorReportSender() = default;
  // True when its files were handed to another program (the desktop's mail
  // program), which reads them later: they are then removed later.
  virtual bool SendReport(const EUlvekException& error, const TErrorReport& report) = 0;
};
class IErrorReportSender::TNull final : public IErrorReportSender {
 public:
  bool SendReport(const EUlvekException& error, const TErrorReport& report) override;
};

// A picture of the program's windows for error reports.
class IScreenCapture {
 public:
  static constexpr const char* kSeamName = "ScreenCapture";
  class TNull;
  virtual ~IScreenCapture() = default;
  // PNG bytes of the program's windows when the settings allow a screenshot
  // (the setting ExtendedError); empty otherwise.
  virtual QByteArray CaptureScreen() = 0;
};
class IScreenCapture::TNull final : public IScreenCapture {
 public:
  QByteArray CaptureScreen() override;
};

// Reloads the table definitions after an error in table headers (code 13).
class ITableDefinitions {
 public:
  static constexpr const char* kSeamName = "TableDefinitions";
  class TNull;
  virtual ~ITableDefinitions() = default;
  virtual void RefreshTableDefinitions() = 0;
};
class ITableDefinitions::TNull final : public ITableDefinitions {
 public:
  void RefreshTableDefinitions() override;
};

// Renders a JSON message document as HTML (CreateFromDocument).
class IHtmlMessageTable {
 public:
  static constexpr const char* kSeamName = "HtmlMessageTable";
  class TNull;
  virtual ~IHtmlMessageTable() = default;
  // width -1: computed; height factor -1: none.
  virtual QString HtmlMessageTable(const nlohmann::ordered_json& document, int width, double heightFactor) = 0;
};
class IHtmlMessageTable::TNull final : public IHtmlMessageTable {
 public:
  // the document's JSON text
  QString HtmlMessageTable(const nlohmann::ordered_json& document, int width, double heightFactor) override;
};

// How long files handed to the desktop's mail program are kept (it reads them
// while the user writes the mail).
inline constexpr int kHandedOverFileLifeMs = 10 * 60 * 1000;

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
  TDialogKind DialogKind = dkInformation;
  QPointer<QObject> Owner;  // null: the exception itself
  QString Caption;
  bool Logged = false;
  QStringList Parts;  // the first one prefixed "Error: " + member name + " "

  // The class name written as the method of the log's enter/leave pair.
  std::string OwnerName() const;
  // Writes the parts to the log (masked).
  void Log();
  // Shows the message (through IErrorUi); never throws.
  void Show();
  // Prepares the report and hands it to IErrorReportSender; never throws.
  void SendReport();
  // PNG bytes of the program's windows (with the setting ExtendedError),
  // else of the built-in placeholder picture; in Base64 when asked.
  QByteArray Screenshot(bool base64) const;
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

// The built-in placeholder picture sent instead of a screenshot (PNG).
QByteArray PlaceholderScreenshot();

}  // namespace ulvek
