#pragma once
// Small requests to the central server and two checks on local tables: the
// connection test, the availability check, mail, remote service commands,
// the multi-record operation, the upload of one row ("updatedata"), the
// language flags and which tables the user may edit.
//
// Each request creates a thread of the right kind, registers it under the
// caller, sends one named request, reads the answer and removes its own
// registry entry. None raises to its caller.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"
#include "platform/Seams.h"
#include "server/RequestState.h"

namespace ulvek {

class TAllData;
class TThreadPool;
class THTTPUpdateThread;
class THTTPPendingThread;
class TVTFormList;

// The program's shared services that the requests use; set by the data module.
struct TServerServices {
  TAllData* AllData = nullptr;
  TThreadPool* Pool = nullptr;
  std::shared_ptr<THTTPUpdateThread> UpdateThread;
  // The open table views (main thread).
  TVTFormList* VTFormList = nullptr;
};
void SetServerServices(TServerServices services);

// Shows (when asked) and logs (when asked) an error of a request; the
// program connects it to the application exception. Not connected: errors go
// to the log only (when asked).
class IRequestErrors {
 public:
  static constexpr const char* kSeamName = "RequestErrors";
  class TNull;
  virtual ~IRequestErrors() = default;
  virtual void ReportError(int errorKind, const QObject* owner, const QString& detail, bool show, bool log) = 0;
};
class IRequestErrors::TNull final : public IRequestErrors {
 public:
  void ReportError(int errorKind, const QObject* owner, const QString& detail, bool show, bool log) override;
};
TServerServices ServerServices();
// The registry the services name, else the running one; nullptr without either.
TAllData* ServicesAllData();
// Reports an error of a request through IRequestErrors.
void ReportServerError(const TServerServices& s, int kind, const QObject* owner, const QString& detail, bool show,
                       bool log);

// The answer of the connection test when the server does not answer.
constexpr const char* OfflineTestAnswer = R"({"http":"NA","db":"NA"})";

// True when the global update thread exists and its last request reached the
// server (an answer other than 503; before its first request: true); error 44
// otherwise, shown unless silent.
bool CheckServerAvailable(const QObject* owner, bool silent);
RawUTF8 TestServerConnection(const QObject* owner, bool silent);
bool SendMail(const RawUTF8& sender, const RawUTF8& recipient, const RawUTF8& subject, int kind, bool silent,
              const QObject* owner, bool confirmation, const RawUTF8& content);
// raw: parameter is a JSON text put in "p1" as it is (when it parses).
bool RequestServiceCommand(const QObject* owner, const RawUTF8& command, const RawUTF8& parameter, RawUTF8& answer,
                           bool raw = false, const RawUTF8& parameter2 = {});
std::shared_ptr<THTTPPendingThread> RequestMultiOperation(const QObject* form, TMessageTargetPtr window,
                                                          const nlohmann::ordered_json& data, int pollIntervalMs,
                                                          const RawUTF8& suffix);
bool RequestUpdateData(const QObject* form, const RawUTF8& table, const RawUTF8& schema, RawUTF8& answer,
                       const RawUTF8& language, int state, int64_t indexInt, const RawUTF8& indexChar, int64_t rowId,
                       const nlohmann::ordered_json& data);

bool LanguageFlagSet(const RawUTF8& language, const RawUTF8& column);
bool CanEditTable(LoadData table);

}  // namespace ulvek
