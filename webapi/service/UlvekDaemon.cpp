/*
 * Runs the HTTP servers listed in the saved configuration and restarts them when they fail. Start
 * brings up data module, configuration, control channel, servers and timers; Stop ends timers and
 * channel before the rest. records_ mirrors the file under mu_, serverRecords_ is the copy the
 * servers' callbacks use under settingsMu_, and ConfigTick carries changes back to records_ and
 * the file. Failures noted by ConfigTick or a server make RestartTick rebuild the servers. Methods
 * called under mu_ take it again, so it has to be recursive; where both locks are held, mu_ comes
 * before settingsMu_.
 */
#include "webapi/service/UlvekDaemon.h"

#include <httplib.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "server/DataModule.h"
#include "server/Login.h"
#include "server/UpdateThread.h"
#include "webapi/server/HttpServer.h"
#include "webapi/service/ServiceCommandLine.h"
#include "webapi/service/ServiceNames.h"

namespace ulvek {
namespace {

using djson = nlohmann::ordered_json;
constexpr qsizetype kDaemonLogLimit = 1000;
constexpr int kStatusCheckSeconds = 10;
constexpr const char* kStatusOk = R"({"status":200,"msg":"OK"})";

// A missing member or one that is no string gives an empty text, so callers need no type check.
std::string DaemonText(const djson& doc, std::string_view name) {
  const djson* v = FindMemberNoCase(doc, name);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

QString DaemonQ(const std::string& text) { return QString::fromStdString(text); }

// A port the service accepts: a whole number from 1 to 65535.
bool ValidServicePort(const RawUTF8& port) {
  bool ok = false;
  const int n = QString::fromStdString(port).toInt(&ok);
  // The number must also read back the same: "8080" passes, "080" and "+80" do not, so a port has
  // one spelling.
  return ok && n >= 1 && n <= 65535 && QString::number(n) == QString::fromStdString(port);
}

std::string HttpGet(const std::string& url) {
  // "http://host:port/path": the client wants the origin and the path apart
  const size_t scheme = url.find("://");
  const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const std::string origin = url.substr(0, slash);
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  httplib::Client client(origin);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  client.enable_server_certificate_verification(false);
#endif
  // Both waits are bounded because ConfigTick makes this check on the timer thread with mu_ held.
  client.set_connection_timeout(kStatusCheckSeconds, 0);
  client.set_read_timeout(kStatusCheckSeconds, 0);
  auto answer = client.Get(path);
  return answer ? answer->body : std::string();
}

// The configuration lives in "service.ini" of the service folder only.
QString ServiceIniFile() { return ServiceFolder() + QStringLiteral("service.ini"); }

bool LoadServiceIni(TServiceWebRecords& records) {
  const std::optional<std::string> text = ReadWholeFile(ServiceIniFile());
  // False for a missing file as well as for an unreadable one; LoadConfiguration tells them apart
  // by asking beforehand whether the file exists.
  return text && ServiceWebRecordsFromJSON(records, *text);
}

// The file written, with " unable to save !!!!" when it could not be.
QString SaveServiceIni(const TServiceWebRecords& records) {
  const QString file = ServiceIniFile();
  QDir().mkpath(ServiceFolder());
  // ApplyServiceConfig recognises a failure by the closing "!!!!", so the two places must stay in
  // step.
  return WriteFileAtomic(file, ServiceWebRecordsToJSON(records)) ? file : file + QStringLiteral(" unable to save !!!!");
}

}  // namespace

// Config is JSON itself and goes in as a text. Bytes that are not valid UTF-8 are replaced, where
// dump would otherwise throw.
std::string ServiceStateToJSON(const TServiceState& s) {
  return djson{{"Cache", s.Cache.toStdString()},
               {"Temp", s.Temp.toStdString()},
               {"Service", s.Service.toStdString()},
               {"Config", s.Config},
               {"Start", s.Start.toString(Qt::ISODate).toStdString()}}
      .dump(-1, ' ', false, djson::error_handler_t::replace);
}

// Fills a local state first, so the caller's one stays as it was when the text holds no JSON
// object. Missing members come out empty and a missing start time invalid.
bool ServiceStateFromJSON(TServiceState& state, const std::string& json) {
  const djson doc = ParseJson<djson>(json, nullptr, false);
  if (!doc.is_object()) return false;
  TServiceState s;
  s.Cache = DaemonQ(DaemonText(doc, "Cache"));
  s.Temp = DaemonQ(DaemonText(doc, "Temp"));
  s.Service = DaemonQ(DaemonText(doc, "Service"));
  s.Config = DaemonText(doc, "Config");
  s.Start = QDateTime::fromString(DaemonQ(DaemonText(doc, "Start")), Qt::ISODate);
  state = s;
  return true;
}

// The ids pair with the fields as in the SettingsWriter of AddServerLocked, so a new id belongs in
// both. An unknown id or an empty field gives "[]", an empty JSON list.
RawUTF8 ServerSettingProvider(const TServiceWebRecord& r, int settingId) {
  const RawUTF8* value = nullptr;
  switch (settingId) {
    case 10: value = &r.EnClass; break;
    case 21: value = &r.WebColumns; break;
    case 87: value = &r.WebCompany; break;
    case 88: value = &r.WebFile; break;
    default: break;
  }
  return value && !value->empty() ? *value : RawUTF8("[]");
}

// Empty hooks get their defaults before anything uses them: lastRestart_ already needs Ticks, and
// EventLog needs verbose_ and settings_. The default Ticks is a steady clock, so setting the
// system time does not disturb the gap between restarts.
TUlvekDaemon::TUlvekDaemon(TDaemonOptions options) : o_(std::move(options)) {
  if (!o_.Now) o_.Now = [] { return QDateTime::currentDateTime(); };
  if (!o_.Ticks)
    o_.Ticks = [] {
      return static_cast<qint64>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count());
    };
  if (!o_.StatusCheck) o_.StatusCheck = HttpGet;
  if (!o_.NewServer) o_.NewServer = [] { return std::make_unique<TUlvekHttpServer>(true); };
  verbose_ = FindSwitch(QStringLiteral("v")) >= 0;
  clone_ = CloneOf(o_.Args);
  settings_ = TUlvekServerSettings::Of(clone_, o_.Version, verbose_);
  lastRestart_ = o_.Ticks();
  created_ = o_.Now();
  // the command line may hold a password: only the switches' names are told
  QStringList names;
  // "/IS:9000" is told as "/IS", and a parameter without a leading "/" or "-" is left out.
  for (const QString& a : o_.Args)
    if (a.startsWith(QChar('/')) || a.startsWith(QChar('-')))
      names << a.section(QChar(':'), 0, 0).section(QChar('='), 0, 0);
  EventLog(QStringLiteral("CreateService:\r\nParam: %1\r\nClone : %2\r\n").arg(names.join(QChar(' '))).arg(clone_));
}

// After an earlier Stop no thread, channel or server is left, so this second one finds nothing to
// take down.
TUlvekDaemon::~TUlvekDaemon() { Stop(); }

// Errors pass even without verbose. The line goes to the event hook and to the data module's log,
// the latter only for a module this daemon owns.
void TUlvekDaemon::EventLog(const QString& text, bool error) {
  if (!verbose_ && !error) return;
  if (o_.Event) o_.Event(settings_.ServiceName + QStringLiteral(": ") + text);
  if (dataModule_) dataModule_->WriteLog(text.toStdString(), created_.toString(Qt::ISODate).toStdString());
}

// Keeps the newest 1000 lines for LogLines: the 1001st drops the oldest. logMu_ is released before
// the line goes on to the data module or, without one, to the log family, so a slow write does not
// hold up LogLines. mu_ is not taken here.
void TUlvekDaemon::Log(const QString& title, const QString& text, bool error) {
  {
    std::lock_guard g(logMu_);
    log_ << title + QStringLiteral(": ") + text;
    if (log_.size() > kDaemonLogLimit) log_.removeFirst();
  }
  if (DataModul) DataModul->WriteLog(title.toStdString(), text.toStdString(), error ? sllError : sllInfo, error);
  else TUlvekLog::Family().Add(error ? sllError : sllInfo, (title + QStringLiteral(": ") + text).toStdString());
}

QStringList TUlvekDaemon::LogLines() const {
  std::lock_guard g(logMu_);
  return log_;
}

void TUlvekDaemon::ClearLog() {
  std::lock_guard g(logMu_);
  log_.clear();
}

QString TUlvekDaemon::StatusText() const {
  std::lock_guard g(mu_);
  return status_;
}

// Clones may share the folder and differ by the number that ends the channel name.
QString TUlvekDaemon::ChannelPath() const {
  const QString folder = o_.RuntimeFolder.isEmpty() ? ServiceRuntimeFolder(o_.System) : o_.RuntimeFolder;
  return (folder.endsWith(QChar('/')) ? folder : folder + QChar('/')) +
         ServiceNameOf(clone_, TServiceNameKind::snChannel);
}

TServiceWebRecords TUlvekDaemon::Records() const {
  std::lock_guard g(mu_);
  return records_;
}

// Copies the values out under the lock, so the list stays usable when a restart replaces the
// servers.
std::vector<TUlvekDaemon::TServerInfo> TUlvekDaemon::Servers() const {
  std::lock_guard g(mu_);
  std::vector<TServerInfo> out;
  for (const auto& s : servers_) out.push_back({s->ServerId, s->Port(), s->Running()});
  return out;
}

// The daemon keeps ownership: the pointer is good until the next restart, removal or Stop, and mu_
// no longer protects it after the return.
TUlvekHttpServer* TUlvekDaemon::Server(const RawUTF8& serverId) const {
  std::lock_guard g(mu_);
  const int i = IndexOfServer(serverId);
  return i < 0 ? nullptr : servers_[static_cast<size_t>(i)].get();
}

// Called with mu_ held. Takes the saved list or, failing that, writes a new one with a single
// server. A file that cannot be used is set aside and the port falls back to 8080; the /IS: switch
// counts only when no file existed, so later starts keep the configured port.
void TUlvekDaemon::LoadConfiguration() {
  const QString file = ServiceIniFile();
  const bool saved = QFileInfo::exists(file);
  records_.clear();
  if (LoadServiceIni(records_)) return;
  records_.clear();
  QString port = QStringLiteral("8080");
  if (saved) {
    // kept for whoever wants to see what was wrong with it
    QFile::remove(file + QStringLiteral(".invalid"));
    // QFile::rename does not overwrite, hence the removal of an older ".invalid" file before it.
    QFile::rename(file, file + QStringLiteral(".invalid"));
    Log(QStringLiteral("Configuration invalid"), file + QStringLiteral(".invalid"), true);
  } else if (const int i = FindSwitch(QStringLiteral("IS:"), true); i >= 0) {
    // the first start after /install: the installed port
    QString p = o_.Args[i];
    // "/IS:9000" leaves "9000"; a text that ValidServicePort refuses keeps 8080.
    p.remove(QStringLiteral("/IS:"), Qt::CaseInsensitive).remove(QStringLiteral("-IS:"), Qt::CaseInsensitive);
    if (ValidServicePort(p.trimmed().toStdString())) port = p.trimmed();
  }
  const RawUTF8 id = AddServiceWeb(records_, port.toStdString(), "[]", "[]", "1", NextFreeServerID(records_));
  // StartServers starts active records only, so the first one has to be active.
  records_[static_cast<size_t>(IndexOfServiceWeb(records_, id))].Active = true;
  const QString written = SaveServiceIni(records_);
  Log(QStringLiteral("Configuration Saved: "), written);
}

// Holds mu_ throughout, so ticks and control requests that need it wait until the start is
// complete. status_ names the step under way, for the caller to report when an exception leaves
// Start. An exception from the data module's creation or the login ends the start; a channel that
// cannot listen or a server that does not start is only logged.
void TUlvekDaemon::Start() {
  std::lock_guard g(mu_);
  EventLog(QStringLiteral("ServiceStart: Start"));
  // the data module first: it names the service folder that holds the configuration
  if (o_.DataModule && !DataModul) {
    status_ = QStringLiteral("ServiceStart: DataModul.Create");
    QStringList args = o_.Args;
    if (FindServiceSwitch(args, QStringLiteral("service")) < 0) args << QStringLiteral("/service");
    // Owned only when made here: with a module already present dataModule_ stays empty, and Stop
    // leaves that module alone.
    dataModule_ = std::make_unique<TDataModul>(args);
    dataModule_->DataModuleCreate();
  }
  LoadConfiguration();
  if (DataModul) {
    try {
      if (TAllData* all = DataModul->AllData()) all->LoadColumns();
      if (auto updater = DataModul->UpdThread())
        updater->SetOnAfterRequest(
            [this](const RawUTF8& answer, TRequestState, int status) { UpdateThreadEvent(answer, status); });
      Log(QStringLiteral("Service.Start "), QDate::currentDate().toString(Qt::ISODate));
      if (tState* s = AppState())
        Log(QStringLiteral("Path"), QStringLiteral("Temp: %1 Ini: %2 Service: %3")
                                        .arg(DaemonQ(s->TempPath), DaemonQ(s->IniPath), ServiceFolder()));
    } catch (const std::exception& e) {
      TUlvekLog::Family().Add(sllDebug, std::string("service start: ") + e.what());
    }
    status_ = QStringLiteral("ServiceStart: Login");
    ClearLogin();
    LoginAsWebService();
  }
  if (o_.Channel && !channel_.Running()) {
    status_ = QStringLiteral("ServiceStart: IPC.Create");
    // Access rules and OnRefused are set before channel_.Start, since requests can arrive from
    // then on.
    channel_.GroupMembers = o_.System;
    channel_.Mode = o_.ChannelMode;
    channel_.OnRefused = [this](uid_t uid, gid_t gid) {
      Log(QStringLiteral("IPC refused"), QStringLiteral("uid %1 gid %2").arg(uid).arg(gid), true);
    };
    QDir().mkpath(QFileInfo(ChannelPath()).path());
    if (!channel_.Start(ChannelPath(), [this](const std::string& r) { return ControlRequest(r); }))
      Log(QStringLiteral("IPC"), QStringLiteral("the control channel cannot listen on ") + ChannelPath(), true);
  }
  StartServers();
  // Switched on after the servers are set up, the same order as in RestartTick.
  if (DataModul)
    if (auto updater = DataModul->UpdThread()) updater->SetEnabled(true);
  if (o_.Machine) {
    const QString line = UpdateDescription(clone_, o_.Version, *o_.Machine);
    if (!line.isEmpty()) Log(QStringLiteral("Service.Description"), line);
  }
  EventLog(QStringLiteral("ServiceStart: Success"));
  configTicks_ = 0;
  statusFailed_ = false;
  StartTimers();
}

// Inactive records get a server object too, left unstarted, so ApplyServiceConfig can later start
// it without building a new one.
void TUlvekDaemon::StartServers() {
  for (const TServiceWebRecord& r : records_) {
    const int i = AddServerLocked(r.ServerID);
    if (i >= 0 && r.Active) StartServerLocked(*servers_[static_cast<size_t>(i)], r);
  }
}

// Called with mu_ held. An exception and a plain false count the same: the failure is logged and
// the daemon runs on. The status check later finds the active server silent and asks for a
// restart.
bool TUlvekDaemon::StartServerLocked(TUlvekHttpServer& server, const TServiceWebRecord& record) {
  bool started = false;
  try {
    started = server.Start();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllDebug, std::string("service server start: ") + e.what());
  }
  if (!started) {
    status_ = QStringLiteral("ServiceStart: HTTPServer not running ID:") + DaemonQ(record.ServerID);
    Log(QStringLiteral("HTTP Server not running"),
        QStringLiteral("ID:%1 port %2 (in use or not allowed)").arg(DaemonQ(record.ServerID), DaemonQ(record.Port)),
        true);
  }
  return started;
}

// Works from the last server to the first; an exception is logged and that server dropped, so the
// rest are still stopped. The record copies are cleared only when the servers whose callbacks read
// them are gone.
void TUlvekDaemon::FreeServers() {
  while (!servers_.empty()) {
    try {
      servers_.back()->Stop();
    } catch (const std::exception& e) {
      TUlvekLog::Family().Add(sllDebug, std::string("service server stop: ") + e.what());
    }
    servers_.pop_back();
  }
  std::lock_guard g(settingsMu_);
  serverRecords_.clear();
}

// The timers end before mu_ is taken: StopTimers waits for a running tick, which may itself need
// mu_, and with the lock held here both would wait for good.
void TUlvekDaemon::Stop() {
  StopTimers();
  // the channel's thread may wait for the lock below: it goes first
  if (channel_.Running()) channel_.Stop();
  std::lock_guard g(mu_);
  // Logged while the data module still exists, because Log writes through it.
  if (DataModul && dataModule_) Log(QStringLiteral("Service.Stop"), QDate::currentDate().toString(Qt::ISODate));
  try {
    FreeServers();
    if (dataModule_) {
      status_ = QStringLiteral("ServiceStop: DataModul.Free");
      dataModule_->DataModuleDestroy();
      dataModule_.reset();
    }
    records_.clear();
    EventLog(QStringLiteral("ServiceStop: Success"));
  } catch (const std::exception& e) {
    EventLog(status_ + QStringLiteral(" ") + QString::fromUtf8(e.what()), true);
  }
}

// Replaces the copy with the same id or adds one, so an id appears once in serverRecords_.
void TUlvekDaemon::SetServerRecord(const TServiceWebRecord& record) {
  std::lock_guard g(settingsMu_);
  for (TServiceWebRecord& r : serverRecords_)
    if (r.ServerID == record.ServerID) {
      r = record;
      return;
    }
  serverRecords_.push_back(record);
}

int TUlvekDaemon::AddServer(const RawUTF8& serverId) {
  std::lock_guard g(mu_);
  return AddServerLocked(serverId);
}

// Needs mu_ held and a record with this id in records_; without one the result is -1. The new
// server is not started and takes the last index.
int TUlvekDaemon::AddServerLocked(const RawUTF8& serverId) {
  const int r = IndexOfServiceWeb(records_, serverId);
  if (r < 0) return -1;
  const TServiceWebRecord& record = records_[static_cast<size_t>(r)];
  std::unique_ptr<TUlvekHttpServer> server = o_.NewServer();
  server->SetPort(record.Port);
  server->ServerId = record.ServerID;
  SetServerRecord(record);
  // Both callbacks lock settingsMu_ only. With mu_ they could wait for a thread that holds it
  // while stopping this very server.
  server->SettingsProvider = [this](TUlvekHttpServer& s, int id) {
    std::lock_guard g(settingsMu_);
    for (const TServiceWebRecord& rec : serverRecords_)
      if (rec.ServerID == s.ServerId) return ServerSettingProvider(rec, id);
    return RawUTF8("[]");
  };
  // Changes only the copy; records_ and the file follow in ConfigTick once SettingsChanged is set.
  // Other ids are ignored.
  server->SettingsWriter = [this](TUlvekHttpServer& s, int id, const RawUTF8& value) {
    std::lock_guard g(settingsMu_);
    for (TServiceWebRecord& rec : serverRecords_)
      if (rec.ServerID == s.ServerId) {
        if (id == 10) rec.EnClass = value;
        else if (id == 21) rec.WebColumns = value;
        else if (id == 87) rec.WebCompany = value;
        else if (id == 88) rec.WebFile = value;
      }
  };
  servers_.push_back(std::move(server));
  return static_cast<int>(servers_.size()) - 1;
}

int TUlvekDaemon::IndexOfServer(const RawUTF8& serverId) const {
  std::lock_guard g(mu_);
  for (size_t i = 0; i < servers_.size(); ++i)
    if (servers_[i]->ServerId == serverId) return static_cast<int>(i);
  return -1;
}

// The server is stopped before it is erased, and its record copy goes last, when its callbacks can
// no longer ask for it. An unknown id changes nothing.
void TUlvekDaemon::RemoveServer(const RawUTF8& serverId) {
  std::lock_guard g(mu_);
  const int i = IndexOfServer(serverId);
  if (i < 0) return;
  servers_[static_cast<size_t>(i)]->Stop();
  servers_.erase(servers_.begin() + i);
  std::lock_guard s(settingsMu_);
  std::erase_if(serverRecords_, [&](const TServiceWebRecord& r) { return r.ServerID == serverId; });
}

// Takes over just the four settings that SettingsWriter can change; Port and Active stay as they
// are and change through ApplyServiceConfig.
void TUlvekDaemon::UpdateRecord(const TServiceWebRecord& record) {
  std::lock_guard g(mu_);
  const int i = IndexOfServiceWeb(records_, record.ServerID);
  if (i < 0) return;
  TServiceWebRecord& r = records_[static_cast<size_t>(i)];
  r.WebColumns = record.WebColumns;
  r.WebCompany = record.WebCompany;
  r.WebFile = record.WebFile;
  r.EnClass = record.EnClass;
}

// Each call saves the settings that servers changed; each 30th call also asks the active servers
// for their status.
void TUlvekDaemon::ConfigTick() {
  std::lock_guard g(mu_);
  ++configTicks_;
  for (const auto& server : servers_) {
    // exchange reads and clears the flag in one step, so a change made after this point sets it
    // again and is saved by the next tick.
    if (!server->SettingsChanged.exchange(false)) continue;
    TServiceWebRecord copy;
    {
      std::lock_guard s(settingsMu_);
      for (const TServiceWebRecord& r : serverRecords_)
        if (r.ServerID == server->ServerId) copy = r;
    }
    if (copy.ServerID.empty()) continue;
    UpdateRecord(copy);
    SaveServiceIni(records_);
    Log(QStringLiteral("HTTP Config Changed"),
        QStringLiteral("%1 %2 %3")
            .arg(DaemonQ(server->ServerName()), DaemonQ(server->BaseURL()), DaemonQ(server->ServerId)));
  }
  // The counter was raised above, so the check runs when it reaches 30 and counting starts again
  // from 0.
  if (configTicks_ > 29) {
    for (const auto& server : servers_) {
      const int r = IndexOfServiceWeb(records_, server->ServerId);
      // a server the configuration keeps stopped has nothing to answer
      if (r < 0 || !records_[static_cast<size_t>(r)].Active) continue;
      const std::string answer = o_.StatusCheck(server->BaseURL() + "api/status/");
      const QString text =
          QStringLiteral("%1 %2 %3").arg(DaemonQ(server->ServerName()), DaemonQ(server->BaseURL()), DaemonQ(answer));
      Log(QStringLiteral("HTTP Service check"), text);
      // The answer must match character for character; HttpGet's empty text for a failed request
      // counts as a failure too. The flag only asks for a restart, which RestartTick carries out.
      if (answer != kStatusOk) {
        statusFailed_ = true;
        Log(QStringLiteral("HTTP Service not available"), text, true);
      }
    }
    configTicks_ = 0;
  }
}

void TUlvekDaemon::RestartTick() {
  std::lock_guard g(mu_);
  bool forced = statusFailed_;
  for (const auto& server : servers_)
    if (server->ErrorReported.load()) forced = true;
  // Cleared once read, so one failed check causes one restart and not another on each tick.
  statusFailed_ = false;
  const QDateTime now = o_.Now();
  const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  Log(QStringLiteral("AutoRestart Routine entered"), QStringLiteral("AutoStart Routine ") + stamp);
  // From 01:00 to 01:09 a restart needs 600000 ms since the last one. After one at 01:02 a tick at
  // 01:07 sees only 300000 and does nothing, and at 01:12 the window has closed. A forced restart
  // needs neither the hour nor the gap.
  const bool night = now.time().hour() == 1 && now.time().minute() < 10 && o_.Ticks() - lastRestart_ >= 600000;
  if (!forced && !night) return;
  lastRestart_ = o_.Ticks();
  const QString text = stamp + (forced ? QStringLiteral(", forced") : QString());
  Log(QStringLiteral("AutoRestart"), QStringLiteral("Restarting ") + text);
  auto updater = DataModul ? DataModul->UpdThread() : nullptr;
  // The updater pauses while the servers are torn down and rebuilt.
  if (updater) updater->SetEnabled(false);
  try {
    FreeServers();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllDebug, std::string("service restart: ") + e.what());
  }
  // the channel stays: it may be answering this very moment
  LoadConfiguration();
  StartServers();
  if (updater) updater->SetEnabled(true);
  Log(QStringLiteral("AutoRestart"), QStringLiteral("Restarted ") + text);
}

// Reports status 404 to 600 only; 403 and below pass silently. The answer is cut to 512 bytes, so
// a whole error page does not fill the log.
void TUlvekDaemon::UpdateThreadEvent(const std::string& answer, int httpStatus) {
  if (httpStatus < 404 || httpStatus > 600) return;
  const QString text = QStringLiteral("HTTP %1 RetVal: %2").arg(httpStatus).arg(DaemonQ(answer.substr(0, 512)));
  Log(QStringLiteral("Error"),
      QStringLiteral("Error %1 RetVal: %2").arg(httpStatus).arg(DaemonQ(answer.substr(0, 512))), true);
  if (verbose_) Log(QStringLiteral("UpdThread Event"), text);
}

QString TUlvekDaemon::TempFolder() const {
  const tState* s = AppState();
  return s ? DaemonQ(s->TempPath) : QString();
}

// The records are turned into text under mu_, so Config cannot show a half-made change. The paths
// stay empty while there is no application state.
TServiceState TUlvekDaemon::GetState() const {
  std::lock_guard g(mu_);
  TServiceState state;
  if (const tState* s = AppState()) {
    state.Cache = DaemonQ(s->CachePath);
    state.Temp = DaemonQ(s->TempPath);
    state.Service = ServiceFolder();
  }
  state.Config = ServiceWebRecordsToJSON(records_);
  state.Start = created_;
  return state;
}

TUlvekServerSettings TUlvekServerSettings::Of(int clone, const QString& version, bool verbose) {
  TUlvekServerSettings s;
  s.ServiceName = ServiceNameOf(clone, TServiceNameKind::snService);
  s.DisplayName = ServiceNameOf(clone, TServiceNameKind::snDisplay);
  s.Description = ServiceDescription(clone, version);
  s.VerboseLog = verbose;
  return s;
}

int TUlvekDaemon::FindSwitch(const QString& name, bool contains) const {
  return FindServiceSwitch(o_.Args, name, contains);
}

std::string TUlvekDaemon::ControlRequest(const std::string& request) { return ExecuteCommand(request); }

// A request is a JSON object with the texts "command" and "data"; for "serviceconfig" and "log"
// data holds JSON again, as a string. Requests that are unreadable, unknown or refused are
// answered with an empty text.
std::string TUlvekDaemon::ExecuteCommand(const std::string& request) {
  const djson doc = ParseJson<djson>(request, nullptr, false);
  if (!doc.is_object()) return {};
  const std::string command = DaemonText(doc, "command");
  const std::string data = DaemonText(doc, "data");
  if (command == "status") {
    EventLog(QStringLiteral("IPCRequst: Status"));
    return ServiceStateToJSON(GetState());
  }
  if (command == "serviceconfig") {
    {
      std::lock_guard g(mu_);
      // A refresh that throws is logged and does not keep the new configuration from being
      // applied.
      try {
        for (const auto& server : servers_) server->ForceRefresh();
      } catch (const std::exception& e) {
        TUlvekLog::Family().Add(sllDebug, std::string("service force refresh: ") + e.what());
      }
    }
    EventLog(QStringLiteral("IPCRequst: SaveConfig ") + DaemonQ(data));
    return ApplyServiceConfig(data);
  }
  if (command == "log") {
    const djson entry = ParseJson<djson>(data, nullptr, false);
    if (entry.is_object() && !entry.empty()) Log(DaemonQ(DaemonText(entry, "m")), DaemonQ(DaemonText(entry, "t")));
    return "OK";
  }
  if (command == "temp") return TempFolder().toStdString();
  if (command == "serverreload") {
    EventLog(QStringLiteral("HttpServer: ForceRefresh ") + DaemonQ(data));
    std::lock_guard g(mu_);
    for (const auto& server : servers_) server->ForceRefresh();
    return "OK";
  }
  return {};
}

// Picks the record "id" from the list in "Data" and deletes, adds or changes that one only; other
// records in the list are ignored. A refused request returns an empty text before records_ is
// touched, a completed one returns the new state.
std::string TUlvekDaemon::ApplyServiceConfig(const std::string& data) {
  const djson doc = ParseJson<djson>(data, nullptr, false);
  if (!doc.is_object() || doc.empty()) return {};
  const std::string operation = DaemonText(doc, "operation");
  const std::string id = DaemonText(doc, "id");
  TServiceWebRecords list;
  if (!ServiceWebRecordsFromJSON(list, DaemonText(doc, "Data"))) return {};
  const int r = IndexOfServiceWeb(list, id);
  if (r < 0) return {};
  const TServiceWebRecord asked = list[static_cast<size_t>(r)];
  std::lock_guard g(mu_);
  const int own = IndexOfServiceWeb(records_, asked.ServerID);
  if (operation == "delete") {
    // The last record cannot be deleted, so the service keeps a server to run.
    if (records_.size() <= 1 || own < 0) return {};
    DeleteServiceWeb(records_, asked.ServerID);
    // Saved before the server is stopped, so the deletion is on disk even if stopping throws.
    SaveServiceIni(records_);
    RemoveServer(asked.ServerID);
  } else {
    if (!ValidServicePort(asked.Port)) return {};
    if (own < 0) {
      AddServiceWeb(records_, asked.Port, asked.WebColumns, asked.WebCompany, asked.EnClass, asked.ServerID);
      // Has to be set before AddServerLocked, which copies the record for the server's callbacks.
      records_.back().WebFile = asked.WebFile;
      const int i = AddServerLocked(asked.ServerID);
      if (asked.Active && i >= 0) {
        // The outcome is not asked: the record stays active and is saved, so a later restart tries
        // the port again.
        StartServerLocked(*servers_[static_cast<size_t>(i)], asked);
        records_.back().Active = true;
        // AddServerLocked made its copy before Active was set, so the copy is renewed.
        SetServerRecord(records_.back());
      }
    } else {
      TServiceWebRecord& mine = records_[static_cast<size_t>(own)];
      mine.Port = asked.Port;
      mine.WebColumns = asked.WebColumns;
      mine.WebCompany = asked.WebCompany;
      mine.WebFile = asked.WebFile;
      mine.EnClass = asked.EnClass;
      mine.Active = asked.Active;
      int i = IndexOfServer(mine.ServerID);
      // a record whose server went missing gets one again
      if (i < 0) i = AddServerLocked(mine.ServerID);
      TUlvekHttpServer& server = *servers_[static_cast<size_t>(i)];
      SetServerRecord(mine);
      // The port is changed while the server is stopped; an inactive record leaves it stopped.
      server.Stop();
      server.SetPort(mine.Port);
      if (mine.Active) StartServerLocked(server, mine);
    }
  }
  const QString file = SaveServiceIni(records_);
  if (!file.endsWith(QLatin1String("!!!!"))) Log(QStringLiteral("Reconfigure Server Configuration Saved: "), file);
  return ServiceStateToJSON(GetState());
}

// Does nothing while a timer thread exists, because assigning to a joinable std::thread would end
// the process.
void TUlvekDaemon::StartTimers() {
  if (!o_.Timers || timers_.joinable()) return;
  {
    std::lock_guard g(timerMu_);
    timersStop_ = false;
  }
  timers_ = std::thread([this] { TimerLoop(); });
}

// The flag is set under timerMu_, so the loop cannot miss it between its test and its wait. A call
// from the timer thread itself skips the join, since a thread cannot join itself.
void TUlvekDaemon::StopTimers() {
  {
    std::lock_guard g(timerMu_);
    timersStop_ = true;
  }
  timerWake_.notify_all();
  if (timers_.joinable() && timers_.get_id() != std::this_thread::get_id()) timers_.join();
}

void TUlvekDaemon::TimerLoop() {
  using clock = std::chrono::steady_clock;
  auto nextConfig = clock::now() + std::chrono::milliseconds(o_.ConfigIntervalMs);
  auto nextRestart = clock::now() + std::chrono::milliseconds(o_.RestartIntervalMs);
  std::unique_lock lock(timerMu_);
  while (!timersStop_) {
    timerWake_.wait_until(lock, std::min(nextConfig, nextRestart), [this] { return timersStop_; });
    if (timersStop_) break;
    const auto now = clock::now();
    // Unlocked during the ticks so that StopTimers can set its flag at once; its join still waits
    // for the running tick to finish.
    lock.unlock();
    try {
      if (now >= nextConfig) {
        // Set before the tick, so one that throws waits for its next turn, and counted from now,
        // so a long delay is not made up by a burst of ticks. ConfigTick goes first, which lets a
        // failed status check trigger a restart in the same round.
        nextConfig = now + std::chrono::milliseconds(o_.ConfigIntervalMs);
        ConfigTick();
      }
      if (now >= nextRestart) {
        nextRestart = now + std::chrono::milliseconds(o_.RestartIntervalMs);
        RestartTick();
      }
    } catch (const std::exception& e) {
      // An exception must not leave the thread function, as that would end the process. A
      // RestartTick skipped by a throwing ConfigTick is still due and runs in the next round.
      TUlvekLog::Family().Add(sllError, std::string("service timer: ") + e.what());
    }
    lock.lock();
  }
}

}  // namespace ulvek
