#pragma once
// TUlvekDaemon: the web API as a background service. It runs one web server
// per configured record, logs in as the service user, keeps the central
// server's synchronisation going, saves the web settings that browser
// administrators change (every 30 s), checks each server's status every
// 30th of those runs, restarts all servers at night and when a server failed
// its check or a browser reported an error (every 600 s), and answers the
// configuration window over the control channel.
//
// One mutex guards the server list, the records and the channel's work
// against the two timers, the channel thread and the caller; each server's
// copy of its record has a lock of its own, so a server's workers never wait
// for the service while it stops that server.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/settings/ServiceConfig.h"
#include "webapi/service/ControlChannel.h"
#include "webapi/service/ServiceCommandLine.h"

namespace ulvek {

class TUlvekHttpServer;
class TDataModul;

// The daemon's answer to "status".
std::string ServiceStateToJSON(const TServiceState& state);
bool ServiceStateFromJSON(TServiceState& state, const std::string& json);

// The web setting a server of the service answers for a setting id: 10
// EnClass, 21 WebColumns, 87 WebCompany, 88 WebFile; "[]" otherwise.
RawUTF8 ServerSettingProvider(const TServiceWebRecord& record, int settingId);

// The first free four-digit server id ("0001" upward).
inline RawUTF8 NextFreeServerID(const TServiceWebRecords& records) { return NewServiceID(records, 1); }

// The names of an instance and whether its events are written.
struct TUlvekServerSettings {
  QString ServiceName, DisplayName, Description;
  bool VerboseLog = false;
  static TUlvekServerSettings Of(int clone, const QString& version, bool verbose);
};

struct TDaemonOptions {
  QStringList Args;  // the command line without the program
  QString Version;
  // The local time and a millisecond tick count (tests give their own).
  std::function<QDateTime()> Now;
  std::function<qint64()> Ticks;
  // A GET of a server's status address; the body, empty when nothing came.
  std::function<std::string(const std::string& url)> StatusCheck;
  // Makes a server object (the program's: taking its options from the settings).
  std::function<std::unique_ptr<TUlvekHttpServer>()> NewServer;
  // Start creates the data module (in service mode) and logs in.
  bool DataModule = true;
  // The timer thread and the control channel run.
  bool Timers = true;
  bool Channel = true;
  // The runtime folder of the channel (empty: the service's), whether the
  // service's group may use it, and the socket's mode.
  QString RuntimeFolder;
  bool System = false;
  unsigned ChannelMode = 0600;
  int ConfigIntervalMs = 30000;
  int RestartIntervalMs = 600000;
  // The machine whose unit's description Start brings up to date; none: left alone.
  std::optional<TServiceMachine> Machine;
  // Event lines (written only with the switch "v"): standard error in the service.
  std::function<void(const QString& line)> Event;
};

class TUlvekDaemon {
 public:
  explicit TUlvekDaemon(TDaemonOptions options);
  ~TUlvekDaemon();
  TUlvekDaemon(const TUlvekDaemon&) = delete;
  TUlvekDaemon& operator=(const TUlvekDaemon&) = delete;

  void Start();
  void Stop();
  void ConfigTick();
  void RestartTick();
  void UpdateThreadEvent(const std::string& answer, int httpStatus);

  int AddServer(const RawUTF8& serverId);
  int IndexOfServer(const RawUTF8& serverId) const;
  void RemoveServer(const RawUTF8& serverId);
  void UpdateRecord(const TServiceWebRecord& record);
  void EventLog(const QString& text, bool error = false);

  // The channel's handler: the text of a request to the text of its answer.
  std::string ControlRequest(const std::string& request);
  // A request {"command", "data"} to its answer; empty for an unknown command.
  std::string ExecuteCommand(const std::string& request);
  // The index of a switch of the daemon's command line (see FindServiceSwitch).
  int FindSwitch(const QString& name, bool contains = false) const;
  const TUlvekServerSettings& Settings() const { return settings_; }
  std::string ApplyServiceConfig(const std::string& data);
  TServiceState GetState() const;

  int Clone() const { return clone_; }
  bool Verbose() const { return verbose_; }
  QString StatusText() const;
  QString ChannelPath() const;
  // What tests look at: the records, the servers (id, port, running) and the log.
  TServiceWebRecords Records() const;
  struct TServerInfo {
    RawUTF8 ServerId, Port;
    bool Running = false;
  };
  std::vector<TServerInfo> Servers() const;
  TUlvekHttpServer* Server(const RawUTF8& serverId) const;
  QStringList LogLines() const;
  void ClearLog();

 private:
  void Log(const QString& title, const QString& text, bool error = false);
  void LoadConfiguration();
  void StartServers();
  void FreeServers();
  int AddServerLocked(const RawUTF8& serverId);
  bool StartServerLocked(TUlvekHttpServer& server, const TServiceWebRecord& record);
  void SetServerRecord(const TServiceWebRecord& record);
  void TimerLoop();
  void StartTimers();
  void StopTimers();
  QString TempFolder() const;

  TDaemonOptions o_;
  TUlvekServerSettings settings_;
  int clone_ = 0;
  bool verbose_ = false;
  QDateTime created_;
  qint64 lastRestart_ = 0;
  int configTicks_ = 0;
  bool statusFailed_ = false;
  QString status_;

  mutable std::recursive_mutex mu_;  // servers, records, status, channel work
  std::vector<std::unique_ptr<TUlvekHttpServer>> servers_;
  TServiceWebRecords records_;
  // the servers' own copies of their records, read by their workers
  mutable std::mutex settingsMu_;
  std::vector<TServiceWebRecord> serverRecords_;

  std::unique_ptr<TDataModul> dataModule_;
  TControlServer channel_;

  std::mutex timerMu_;
  std::condition_variable timerWake_;
  bool timersStop_ = false;
  std::thread timers_;

  mutable std::mutex logMu_;
  QStringList log_;
};

}  // namespace ulvek
