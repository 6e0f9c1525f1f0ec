#include "server/DataModule.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimeZone>
#include <charconv>

#include "data/base/LogDropped.h"
#include "data/base/ProgramVersion.h"
#include "data/base/SeamLog.h"
#include "data/base/UlvekException.h"
#include "data/codec/SecretMask.h"
#include "data/codec/Secrets.h"
#include "data/codec/ServerToken.h"
#include "data/files/FileUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/settings/SystemInfo.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/store/VTFormList.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/Validators.h"
#include "platform/DomainUser.h"
#include "server/DirectoryAccounts.h"
#include "platform/MainThread.h"
#include "platform/Rounding.h"
#include "platform/Seams.h"
#include "server/DataKeys.h"
#include "server/FileTransfer.h"
#include "server/Login.h"
#include "server/ReferenceCache.h"
#include "server/QtTranslations.h"
#include "server/ServerRequests.h"
#include "server/StartNotices.h"
#include "server/TableRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

TDataModul* DataModul = nullptr;

namespace {

using json = nlohmann::ordered_json;

constexpr size_t kTextCacheBytes = 16u << 20;
constexpr int kFirstSyncTimeoutMs = 1000000;
constexpr const char* kInstallFile = "install.ini";
constexpr const char* kLockFile = "ulvek.lock";

// The keys read for the text cache.
const TTexts kCachedKeys = {"yes",         "no",       "date",     "cmb_typmsds",   "typ",
                            "revision",    "btn_copy", "btn_move", "chck_allowurl", "btn_edtmenu",
                            "unspecified", "edt_h",    "dataload", "found",         "mt_recentfile"};


RawUTF8 WithSlash(RawUTF8 s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// A settings member as an integer (numbers or numeric texts); 0 otherwise.
int64_t SettingInt(const json& settings, std::string_view name) {
  const json* v = FindMemberNoCase(settings, name);
  if (!v) return 0;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_float()) return RoundHalfEven(v->get<double>());
  if (v->is_string()) {
    const std::string s = v->get<std::string>();
    int64_t out = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && p == s.data() + s.size()) return out;
  }
  return 0;
}

RawUTF8 SettingString(const json& settings, std::string_view name) {
  const json* v = FindMemberNoCase(settings, name);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return v->dump();
  return {};
}

// Sets a member, replacing one whose name differs only in case.
void SetMember(json& doc, const std::string& name, json value) {
  if (json* v = FindMemberNoCase(doc, name)) *v = std::move(value);
  else doc[name] = std::move(value);
}

json UserJson(const TUser& u) {
  return {{"Active", u.Active}, {"Id", u.Id}, {"UserName", u.UserName}, {"ldap", u.ldap}, {"Company", u.Company}};
}

json ProxyJson(const TProxyInfo& p) {
  return {{"Valid", p.Valid},
          {"ProxyURL", QToUtf8(p.ProxyURL)},
          {"Port", QToUtf8(p.Port)},
          {"ProxyList", QToUtf8(p.ProxyList)},
          {"ProxyBypass", QToUtf8(p.ProxyBypass)},
          {"ProxyAutoDetected", p.ProxyAutoDetected},
          {"ActiveProxy", p.ActiveProxy},
          {"ProxyCount", p.ProxyCount}};
}

// The first rows' text of a column for a key of a translator result; empty when missing.
RawUTF8 Lookup(const TSQLUlvekTableDB* rows, const char* key, const char* column) {
  return rows ? rows->LookupU(key, "n", column) : RawUTF8{};
}

void CacheListItems(TTextCache& cache, const RawUTF8& listJson, std::initializer_list<const char*> keys) {
  const TRawUTF8Array items = TextToRawUTF8Array(listJson);
  size_t i = 0;
  for (const char* key : keys) {
    if (i >= items.size()) break;
    cache.Add(key, items[i++]);
  }
}

// True when a folder is the home folder, a standard folder of the user's or
// a folder above one of them: no folder of the program's own.
bool HoldsUserFolders(const QString& canonical) {
  QStringList folders{QDir::homePath()};
  for (auto location :
       {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation})
    folders << QStandardPaths::writableLocation(location);
  const QString inside = canonical.endsWith('/') ? canonical : canonical + '/';
  for (const QString& f : folders) {
    const QString c = QFileInfo(f).canonicalFilePath();
    if (!c.isEmpty() && (c + '/').startsWith(inside)) return true;
  }
  return false;
}

// Deletes the downloads of the file types in the data folder, templates and
// scripts excepted. Only real folders directly in a data folder of the
// program's own are removed: never a link, nor anything in a folder that
// holds the user's own folders.
void DeleteDownloadFolders(const RawUTF8& dataFolder) {
  if (dataFolder.empty()) return;
  const QString canonical = QFileInfo(Utf8ToQ(dataFolder)).canonicalFilePath();
  if (canonical.isEmpty() || canonical == QStringLiteral("/") || !QFileInfo(canonical).isDir() ||
      HoldsUserFolders(canonical))
    return;
  for (size_t typ = 0; typ < FileTypeFolders.size(); ++typ) {
    const QString folder = QString::fromLatin1(FileTypeFolders[typ]);
    if (typ == 0 || typ == 3 || typ == 8 || folder.isEmpty()) continue;
    const QFileInfo fi(canonical + '/' + folder);
    if (fi.isSymLink() || !fi.isDir()) continue;
    DeleteFolder(QToUtf8(fi.absoluteFilePath()));
  }
}

// One step of the shutdown: a failing step is logged and the next one runs.
template <class F>
void Guarded(std::string_view name, F&& step) {
  try {
    step();
  } catch (...) {
    LogDroppedException(std::string("DataModuleDestroy: ") + std::string(name));
  }
}

}  // namespace

// --- small rules -----------------------------------------------------------

void TTextCache::Add(const RawUTF8& key, const RawUTF8& text) {
  std::lock_guard g(mutex_);
  const size_t size = key.size() + text.size();
  if (auto it = map_.find(key); it != map_.end()) {
    bytes_ -= it->first.size() + it->second.size();
    map_.erase(it);
  }
  if (size > maxBytes_) return;
  if (bytes_ + size > maxBytes_) {
    map_.clear();
    bytes_ = 0;
  }
  map_.emplace(key, text);
  bytes_ += size;
}

bool TTextCache::Find(const RawUTF8& key, RawUTF8& text) const {
  std::lock_guard g(mutex_);
  auto it = map_.find(key);
  if (it == map_.end()) return false;
  text = it->second;
  return true;
}

void TTextCache::Clear() {
  std::lock_guard g(mutex_);
  map_.clear();
  bytes_ = 0;
}

size_t TTextCache::Count() const {
  std::lock_guard g(mutex_);
  return map_.size();
}

size_t TTextCache::Bytes() const {
  std::lock_guard g(mutex_);
  return bytes_;
}

int UpdateIntervalSeconds(int64_t spin, bool service) {
  // a negative or absurd spin must not stop polling or overflow
  if (spin <= 0) spin = 10;
  spin = std::min<int64_t>(spin, 24 * 3600);
  if (service) return static_cast<int>(std::max<int64_t>(spin * 3, 50));
  return static_cast<int>(RoundHalfEven(static_cast<double>(spin) * 1.5));
}

TAppearance AppearanceOf(int64_t theme, bool formFontInstalled) {
  TAppearance a;
  a.Theme = theme == 1 ? 1 : 0;
  a.IconResource = theme != 0 ? QStringLiteral("Z_APP_ICON") + QString::number(theme) : QStringLiteral("MAINICON");
  if (!formFontInstalled) a.Fonts << QStringLiteral("FORMFONT");
  a.Fonts << QStringLiteral("ICOFONT") << QStringLiteral("APPLEFONT");
  return a;
}

json MaskedCredentials(const json& doc) {
  if (!doc.is_object()) return doc;
  json out = doc;
  for (auto it = out.begin(); it != out.end(); ++it) {
    const QString key = Utf8ToQ(it.key()).toLower();
    if (key == "password" || key == "proxypass" || key == "proxyuser" || key == "user" || key == "accstring")
      it.value() = std::string(MaskedText);
  }
  return out;
}

QString HelpAddress(const QString& language, const QString& page) {
  return QString::fromLatin1(MakerHelpAddress) + QStringLiteral("api/help/") + language.toLower() + QChar('/') + page;
}

// --- the module --------------------------------------------------------------

namespace {

// The errors of central-server requests become the application exception:
// logged and shown as the request asked, in the main thread.
void ReportRequestError(int kind, const QObject* owner, const QString& detail, bool show, bool log) {
  QPointer<QObject> guard(const_cast<QObject*>(owner));
  auto report = [kind, guard, detail, show, log] {
    EUlvekException e({detail}, static_cast<TError>(kind), GetAllData(), guard.data());
    if (log) e.Log();
    if (show) e.Show();
  };
  if (IsMainThread()) report();
  else QueueOnMainThread(report);
}

}  // namespace

void TDataModuleRequestErrors::ReportError(int kind, const QObject* owner, const QString& detail, bool show, bool log) {
  // after the data module's end the errors go to the log only
  if (!DataModul) return IRequestErrors::TNull().ReportError(kind, owner, detail, show, log);
  ReportRequestError(kind, owner, detail, show, log);
}

void TDataModuleTableDefinitions::RefreshTableDefinitions() {
  if (TDataModul* module = DataModul)
    if (auto updater = module->UpdThread()) updater->TriggerAndWait(true, kFirstSyncTimeoutMs);
}

TDataModul::TDataModul(const QStringList& args, QObject* parent) : QObject(parent), args_(args) {
  setObjectName(QStringLiteral("TDataModul"));
}

void ISplashWindow::TNull::SetInitText(const QString&) { LogSeamNotConnected(kSeamName); }

std::unique_ptr<ILocalWebServer> ILocalWebServerFactory::TNull::CreateWebServer() {
  LogSeamNotConnected(kSeamName);
  return std::make_unique<TIdleWebServer>();
}

void IAppearance::TNull::ApplyAppearance(const TAppearance&) { LogSeamNotConnected(kSeamName); }

bool IAppearance::TNull::FontInstalled(const QString&) {
  LogSeamNotConnected(kSeamName);
  return false;
}

void IEditMenuCaptions::TNull::TranslateCaptionsChanged(const QString&, const QString&) {
  LogSeamNotConnected(kSeamName);
}

void IMainWindowClose::TNull::RemoveCloseQuery() { LogSeamNotConnected(kSeamName); }

void IDataRegistryListener::TNull::DataRegistryCreated(TAllData&) { LogSeamNotConnected(kSeamName); }

TDataModul::~TDataModul() {
  DataModuleDestroy();
  // after a terminate the state was kept until now
  if (AppState() == state_.get()) SetAppState(nullptr);
  if (GetOS() == os_.get()) SetOS(nullptr);
}

void TDataModul::Verbose(const RawUTF8& title, const RawUTF8& message) {
  if (state_ && state_->Verbose.load()) WriteLog(title, message, sllInfo, false);
}

void TDataModul::WriteLog(const RawUTF8& title, const RawUTF8& message, TLogLevel level, bool flush) {
  if (message.empty() || (state_ && !state_->LogEnabled.load())) return;
  TUlvekLog& log = TUlvekLog::Family();
  {
    TUlvekLog::Enter enter(log, title);
    log.Add(level, message);
  }
  if (flush) log.Flush();
}

TMessageTargetPtr TDataModul::SetSplashText(const QString& text) {
  const auto splash = TSeam<ISplashWindow>::Get();
  splash->SetInitText(text);
  return splash->Target();
}

void TDataModul::DataModuleCreate() {
  if (created_) return;
  created_ = true;
  DataModul = this;
  // flags and the splash text
  helpGuard_ = false;
  SkipSave = false;
  const TMessageTargetPtr splash = SetSplashText(QStringLiteral("Inicializuji data ..."));
  // command line
  ParseCmdLine(CmdLine, args_);
  // text cache, save flag, formats
  textCache_ = std::make_unique<TTextCache>(kTextCacheBytes);
  SaveCacheOnExit = true;
  AdjustDateFormatSettings();
  // shared objects
  pool_ = std::make_unique<TThreadPool>();
  webServer_ = TSeam<ILocalWebServerFactory>::Get()->CreateWebServer();
  if (!webServer_) webServer_ = std::make_unique<TIdleWebServer>();
  state_ = std::make_unique<tState>();
  SetAppState(state_.get());
  os_ = std::make_unique<TOS>();
  SetOS(os_.get());
  vtFormList_ = std::make_unique<TVTFormList>(TVTFormFactory{});
  vtFormList_->RowLimit = 1000;
  vtFormList_->TimeoutMinutes = 20;
  // state defaults and folders (switches win)
  InitStateDefaults(CmdLine.TempPathSwitch);
  if (!CmdLine.IniPathSwitch.isEmpty()) state_->IniPath = WithSlash(QToUtf8(CmdLine.IniPathSwitch));
  if (!CmdLine.CachePathSwitch.isEmpty()) state_->CachePath = WithSlash(QToUtf8(CmdLine.CachePathSwitch));
  // one copy of the program at a time writes the data files
  if (!state_->CachePath.empty() && !CmdLine.ConfigSwitch) QDir().mkpath(Utf8ToQ(state_->CachePath));
  if (!state_->CachePath.empty() && QFileInfo(Utf8ToQ(state_->CachePath)).isDir()) {
    dataLock_ = std::make_unique<TFileLock>(Utf8ToQ(state_->CachePath) + kLockFile);
    DataFolderLocked = dataLock_->TryLock();
  }
  // the keys and the central server's address of this installation, beside the
  // settings file (which lies beside the program when it is found there)
  QString keysRefused;
  if (LoadSecrets(
          QFileInfo::exists(ProgramFolder() + QStringLiteral("ulvek.ini")) ? ProgramFolder() : Utf8ToQ(state_->IniPath),
          &keysRefused))
    keysRefused.clear();
  // verbose and the log
  state_->Verbose = CmdLine.VerboseSwitch;
  SetUpLogging();
  // (told once the log can take it)
  if (!keysRefused.isEmpty()) {
    WriteLog("DataModule.Create",
             QToUtf8(keysRefused) + "; the built-in keys and central server are used, and the settings file is not written",
             sllWarning, true);
  }
  Verbose("DataModule.Create", "App Init");
  Verbose("Datamodul.State.CachePath", state_->CachePath);
  Verbose("Datamodul.State.IniPath", state_->IniPath);
  Verbose("Datamodul.State.TempPath", state_->TempPath);
  if (!DataFolderLocked)
    WriteLog("DataModule.Create",
             "the data folder is in use by another copy of the program: neither the cache nor the settings "
             "are written",
             sllWarning);
  // data-set registry
  allData_ = std::make_unique<TAllData>(this, state_.get());
  allData_->CreateTables = true;
  // a login that failed for want of the central server is repeated when the
  // update thread reaches it again (queued here, after the cycle that found it)
  connect(&allData_->Notices, &TDataNotices::ConnectionChanged, this, [this](TDataNotices::TConnection state) {
    if (state == TDataNotices::cnConnected) ConnectionAvailable();
  });
  SetAllData(allData_.get());
  PublishServices();
  TSeam<IDataRegistryListener>::Get()->DataRegistryCreated(*allData_);
  // no register file in the slots
  state_->SlotFileIds.fill(-1);
  state_->SlotAouIds.fill(-1);
  try {
    // the settings file; the customer identifier is its member "lic", else
    // the installation's (keys.json)
    allData_->CreateObject(ldIni);
    RawUTF8 customer = SettingString(state_->GetSettings(), "lic");
    if (customer.empty()) customer = CurrentSecrets()->CustomerId;
    state_->SetCustomerId(customer);
    if (!IsFolderWritable(Utf8ToQ(state_->IniPath))) Verbose("DataModule.Create", "Unable to write to" + state_->IniPath);
    // the one-time installation file
    DBReady = true;
    ReadInstallFile();
    // the proxy towards the central server
    Proxy = DetectProxy(state_->GetSettings());
    Verbose("Datamodul.State.Proxy", ProxyJson(Proxy).dump());
    // the local database: cache file or reference packages
    TCacheOpening cacheOpening;
    DBReady = OpenDBConnection(*allData_, state_->GetLanguage(), true, &cacheOpening);
    ReferenceImported = DBReady;
    Verbose("DataModule.Create", DBReady ? "DB Initialized" : "DB Initialiation skipped");
    // the update thread
    CreateUpdateThread();
    // the application settings
    LoadAppSetting();
    // what went wrong so far is told in the language of these settings
    if (!keysRefused.isEmpty()) {
      const TStartNotice notice = KeysRefusedNotice(state_->GetLanguage(), keysRefused);
      TellUser(notice.Caption, notice.Text);
    }
    ReportSettingsFile();
    ReportCacheOpening(cacheOpening);
    // a second chance for the database: the cache file
    if (!DBReady) {
      DBReady = ImportCacheFile(*allData_, QStringLiteral("cache"));
      ReferenceImported = ReferenceImported || DBReady;
      allData_->MarkForUpdate();
    }
    if (DBReady) LoadCachedTexts();
    // appearance (the program block installs ShowHelp as the help handler)
    ApplyAppearance(AppSetting.Motiv);
    // first synchronisation
    FirstSynchronisation(splash);
    // automatic login
    AutomaticLogin();
    // the local web server
    StartWebServer();
    StartupCompleted = true;
  } catch (const std::exception& e) {
    // what the application's exception handler does with an error of the start-up
    WriteLog("DataModule.Create", e.what(), sllError, true);
  }
  // the splash window is not told about progress any more
  if (updThread_) updThread_->SetWindow(nullptr);
}

void TDataModul::InitStateDefaults(const QString& tempPathSwitch) {
  if (!state_) return;
  tState& s = *state_;
  // registry copy and server time
  s.Registry = TableRegistry();
  s.SetServerTime(0);
  // version texts
  // the program's own version, also when it was not started from its program block
  const QString version =
      QCoreApplication::applicationVersion().isEmpty() ? ProgramVersion() : QCoreApplication::applicationVersion();
  const QStringList parts = version.split(QChar('.'));
  auto part = [&](int i) { return i < parts.size() && !parts[i].isEmpty() ? parts[i] : QStringLiteral("0"); };
  s.VersionText = QToUtf8(part(0) + '.' + part(1) + '.' + part(2));
  s.FileVersion = s.VersionText;
  s.OSText = os_ ? os_->OSText : RawUTF8{};
  // (the number formats live in FormatSettings: the local one adjusted at start-up, the English one fixed)
  // time zone
  const QTimeZone zone = QTimeZone::systemTimeZone();
  s.TimeZoneOffset = zone.isValid() ? zone.offsetFromUtc(QDateTime::currentDateTime()) * 1000 : 7200000;
  // user and flags
  TUser user = s.GetActiveUser();
  user.Id = -1;
  s.SetActiveUser(user);
  s.ReloadLogo = true;
  s.ReloadWatermark = true;
  s.LogEnabled = true;
  s.Verbose = false;
  // folders
  s.TempPath = !tempPathSwitch.isEmpty() ? WithSlash(QToUtf8(tempPathSwitch)) : QToUtf8(GetKnownFolder(kfTemp)) + "UlvekJson/";
  s.IniPath = QToUtf8(GetKnownFolder(kfProgramData)) + "ulvek/";
  s.CachePath = s.TempPath + "cache/";
  s.LogPath = s.TempPath + "log/";
  s.HelpPath = s.TempPath + "help/";
  s.ServicePath = s.TempPath + "service/";
  // create them
  if (!CmdLine.ConfigSwitch)
    for (const RawUTF8* f : {&s.TempPath, &s.CachePath, &s.IniPath, &s.ServicePath}) QDir().mkpath(Utf8ToQ(*f));
}

void TDataModul::SetUpLogging() {
  tState& s = *state_;
  if (CmdLine.ConfigSwitch || !s.LogEnabled.load() || s.LogPath.empty()) return;
  try {
    if (!QDir().mkpath(Utf8ToQ(s.LogPath)) || !QFileInfo(Utf8ToQ(s.LogPath)).isDir()) s.LogEnabled = false;
  } catch (...) {
    s.LogEnabled = false;
  }
  if (!s.LogEnabled.load()) return;
  TUlvekLogSettings settings;
  settings.Folder = Utf8ToQ(s.LogPath);
  settings.Levels = DefaultLogLevels(s.Verbose.load());
  TUlvekLog::Family().Setup(settings);
}

void TDataModul::PublishServices() {
  TServerServices services = ServerServices();
  services.AllData = allData_.get();
  services.Pool = pool_.get();
  services.UpdateThread = updThread_;
  services.VTFormList = vtFormList_.get();
  SetServerServices(std::move(services));
  ConnectTableRequests(*allData_);
}

void TDataModul::ReadInstallFile() {
  const QString path = Utf8ToQ(state_->IniPath) + kInstallFile;
  InstallFileFound = QFileInfo::exists(path);
  Verbose("DataModul.Create ", state_->IniPath + "install.ini found " + (InstallFileFound ? "True" : "False"));
  if (!InstallFileFound) return;
  if (!DataFolderLocked) return;  // the copy that holds the data folder processes it
  bool valid = false;
  try {
    std::string text;
    QString unread;
    std::optional<std::string> raw;
    if (ReadSettingsFile(path, text, &unread)) raw = std::move(text);
    else WriteLog("DataModul.Create", QToUtf8(unread), sllWarning);
    const json doc = raw ? ParseJson<json>(*raw, nullptr, false) : json();
    if (!doc.is_object()) {
      // the raw text may hold the proxy password: the log masks it
      Verbose("DataModul.Create", "Unable to parse install.ini content");
      Verbose("DataModul.Create", "install.ini RawContent: " + MaskSecrets(raw.value_or(std::string())));
    } else {
      for (const char* key : {"password", "user"})
        if (const json* v = FindMemberNoCase(doc, key); v && v->is_string()) RegisterSecretValue(v->get<std::string>());
      Verbose("DataModule.Create install.ini content:", MaskedCredentials(doc).dump());
      if (const json* url = FindMemberNoCase(doc, "url")) {
        const json kept = state_->GetSettings();
        json settings = kept.is_object() ? kept : json::object();
        auto member = [&](const char* name) {
          const json* v = FindMemberNoCase(doc, name);
          return v ? *v : json("");
        };
        SetMember(settings, "useproxy", true);
        SetMember(settings, "proxy", *url);
        SetMember(settings, "proxyuser", member("user"));
        SetMember(settings, "proxypass", member("password"));
        SetMember(settings, "proxyport", member("port"));
        state_->SetSettings(settings);
        Proxy = DetectProxy(settings);
        // silent: every failure answers empty
        valid = !TestServerConnection(this, true).empty();
        Verbose("DataModul.Create", "Connection (install.ini): " + MaskedCredentials(settings).dump());
        Verbose("DataModul.Create", std::string("Connection (install.ini) valid: ") + (valid ? "True" : "False"));
        if (!valid) state_->SetSettings(kept);
      } else {
        Proxy = DetectProxy(state_->GetSettings());
        Verbose("Datamodul.State.Proxy install.ini", ProxyJson(Proxy).dump());
      }
      InstallProxyValid = valid;
      if (auto* ini = dynamic_cast<TFileData*>(allData_->GetObject(ldIni))) {
        // the eight connection members from the state, and every other member the file
        // held (the customer identifier "lic") kept as it was
        json doc = TFileData::DefaultDocument();
        const json current = state_->GetSettings();
        if (current.is_object())
          for (auto it = current.begin(); it != current.end(); ++it) SetMember(doc, it.key(), it.value());
        ini->WriteIniRow(doc);
        ini->SaveIni(false);
      }
      Verbose("DataModul.Create", "ulvek.ini saved");
      Verbose("DataModul.Create", std::string("Connection valid: ") + (valid ? "True" : "False"));
      Verbose("DataModul.Create", "install.ini processed");
    }
  } catch (const std::exception& e) {
    WriteLog("DataModul.Create", std::string("install.ini: ") + e.what(), sllError);
  }
  // read once, in every case
  QFile::remove(path);
}

TProxyInfo TDataModul::DetectProxy(const json& settings) const {
  if (!settings.is_object() || settings.empty()) return {};
  return ulvek::DetectProxy(settings);
}

void TDataModul::CreateUpdateThread() {
  auto thread = std::make_shared<THTTPUpdateThread>(allData_.get(), 30000, 10000);
  if (!thread->Created) {
    thread->Terminate();
    DBReady = false;
    Verbose("DataModule.Create", "UpdThread not Initialized");
    return;
  }
  thread->SetInterval(UpdateIntervalSeconds(SettingInt(state_->GetSettings(), "Spin"), CmdLine.ServiceSwitch));
  pool_->RegisterThread(thread, this);
  updThread_ = thread;
  PublishServices();
  Verbose("DataModule.Create", "UpdThread Initialized");
}

void TDataModul::LoadAppSetting() {
  const json row = allData_ ? allData_->GetLocalIni("ls") : json();
  AppSettingCreated = !row.is_object();
  AppSetting = AppSettingCreated ? TAppSetting{} : AppSettingFromJson(row);
  if (AppSetting.ReportPath == "DESKTOP") {
    QString desktop = GetKnownFolder(kfDesktop);
    if (desktop.isEmpty()) desktop = IncludeTrailingDelimiter(QDir::homePath());
    AppSetting.ReportPath = QToUtf8(desktop) + "ulvek/";
  }
  AppSetting.LabelSetting.vol = 1;
  if (AppSettingCreated && allData_) {
    if (!allData_->GetObject(ldLocalIni)) allData_->CreateObject(ldLocalIni);
    allData_->SetLocalIni(AppSettingToJson(AppSetting), "ls");
  }
  if (state_) {
    state_->SetReportPath(AppSetting.ReportPath);
    if (!AppSetting.Language.empty()) state_->SetLanguage(AppSetting.Language);
    UseQtTranslations(state_->GetLanguage());
  }
  SetDataKeySettings(AppSetting.EnClass, AppSetting.AouPerson);
}

void TDataModul::ApplyAppearance(int64_t theme) {
  const auto appearance = TSeam<IAppearance>::Get();
  const bool formFont = appearance->FontInstalled(QStringLiteral("Segoe MDL2 Assets"));
  appearance->ApplyAppearance(AppearanceOf(theme, formFont));
}

void TDataModul::FirstSynchronisation(const TMessageTargetPtr& splash) {
  if (!updThread_) return;
  updThread_->SetWindow(splash);
  updThread_->SetRequestName("requesttabledetail");
  updThread_->SetClaims(CustomerClaims(state_->GetCustomerId()).dump());
  updThread_->SetEnabled(true);
  FirstSyncDone = updThread_->TriggerAndWait(true, kFirstSyncTimeoutMs) == rsOk;
  updThread_->SetRequestName("requestupdate");
  ReloadSessionData();
}

void TDataModul::AutomaticLogin() {
  ClearLogin();
  const bool service = CmdLine.ServiceSwitch;
  bool tried = true, loggedIn = false;
  if (!CmdLine.UserSwitch.empty()) {
    loggedIn = RequestLogin(this, CmdLine.UserSwitch, CmdLine.PassSwitch);
  } else if (AppSetting.Guest && !service) {
    const auto secrets = CurrentSecrets();
    loggedIn = RequestLogin(this, secrets->GuestUser, secrets->GuestPassword);
  } else if (AppSetting.ldap && !service) {
    // without a directory this computer is in no domain; without a ticket
    // the account cannot be proved here, and nobody is logged in
    TDomainUser user;
    GetDomainUser(user);
    if (user.PCLoggedInDomain && IsLdapUser(user)) loggedIn = LoginWithWindowsAccount(this, true);
    else tried = false;
  } else {
    tried = false;
  }
  // a login refused for want of the central server is tried again when it can be reached
  loginPending_ = tried && !loggedIn && !CheckServerAvailable(this, true);
  if (loginPending_)
    WriteLog("DataModule.AutomaticLogin",
             "the central server cannot be reached: the automatic "
             "login is tried again when it can",
             sllWarning);
  Verbose("Datamodul.State.ActiveUser", UserJson(state_->GetActiveUser()).dump());
}

void TDataModul::ConnectionAvailable() {
  if (!loginPending_ || !StartupCompleted || !state_) return;
  loginPending_ = false;
  // a user who logged in meanwhile stays so
  if (state_->GetActiveUser().Active) return;
  WriteLog("DataModule.AutomaticLogin", "the central server can be reached again: the automatic login is repeated");
  AutomaticLogin();
}

void TDataModul::TellUser(const QString& caption, const QString& text) {
  if (CmdLine.ServiceSwitch || CmdLine.ConfigSwitch) return;
  EUlvekException e({caption, text}, ERR_custom, allData_.get(), this);
  e.Level = sllWarning;
  e.ReportAllowed = false;
  e.DialogKind = dkError;
  e.Caption = caption;
  e.Message = text;
  e.Show();
}

void TDataModul::ReportSettingsFile() {
  auto* ini = allData_ ? dynamic_cast<TFileData*>(allData_->GetObject(ldIni)) : nullptr;
  if (!ini || ini->BadFileReason.isEmpty()) return;
  // one read with the built-in keys cannot succeed: the user was told of keys.json
  if (!SecretsRefusal().isEmpty() && ini->BadFileKeptAs.isEmpty()) return;
  const TStartNotice notice =
      SettingsNotReadNotice(state_->GetLanguage(), ini->Folder + ini->FileName, ini->BadFileReason, ini->BadFileKeptAs);
  TellUser(notice.Caption, notice.Text);
}

void TDataModul::ReportCacheOpening(const TCacheOpening& opening) {
  if (opening.FolderInPlace) {
    const TStartNotice notice = CacheFolderNotice(state_->GetLanguage(), opening.CacheFile);
    TellUser(notice.Caption, notice.Text);
    return;
  }
  // the application settings, window positions and recent files live in the cache
  if (opening.Fault.isEmpty() || opening.UsedInstead == opening.CacheFile + CacheBackupSuffix()) return;
  const TStartNotice notice = CacheResetNotice(state_->GetLanguage(), opening.CacheFile, opening.Fault);
  TellUser(notice.Caption, notice.Text);
}

void TDataModul::StartWebServer() {
  webServer_->SetPort(AppSetting.HTTPPort);
  if (CmdLine.ServiceSwitch || !(AppSetting.Http || CmdLine.HtmlSwitch)) return;
  if (!updThread_) {
    TSeam<ISplashWindow>::Get()->Hide();
    EUlvekException e({QStringLiteral("HTML mod")}, Err_connection_server, allData_.get(), this);
    e.Log();
    e.Show();
    return;
  }
  if (CmdLine.HtmlSwitch && !CmdLine.PortSwitch.empty()) webServer_->SetPort(CmdLine.PortSwitch);
  SetSplashText(QStringLiteral("Web API ..."));
  WebServerStarted = webServer_->Start();
  if (!WebServerStarted) {
    // HTML mode has no window to fall back on and closes: the user learns why first
    TSeam<ISplashWindow>::Get()->Hide();
    EUlvekException e({QStringLiteral("HTML mod"), QStringLiteral("the local web server could not start on port %1")
                                                       .arg(QString::fromStdString(webServer_->Port()))},
                      Err_admin_http, allData_.get(), this);
    e.Log();
    e.Show();
  }
}

bool TDataModul::ShowHelp(uint16_t, int64_t context, bool& callHelp) {
  callHelp = false;
  if (helpGuard_) return false;
  helpGuard_ = true;
  try {
    QString page;
    if (TBasicData* help = allData_ ? allData_->GetObject(ldHelp) : nullptr) {
      auto rows = help->Select({"hcontent"}, "", qfTypedValues, {"ref", "href"}, {std::to_string(context)});
      if (rows && rows->HasRows()) {
        page = Utf8ToQ(RawUTF8(rows->GetU(1, "href")));
        if (page.isEmpty()) page = Utf8ToQ(RawUTF8(rows->GetU(1, "ref")));
      }
    }
    ExecuteFile(HelpAddress(Utf8ToQ(state_ ? state_->GetLanguage() : RawUTF8(StartLanguage)), page));
    WaitMs(500);
  } catch (...) {
    LogDroppedException("ShowHelp");
  }
  helpGuard_ = false;
  return true;
}

void TDataModul::LoadCachedTexts() {
  if (!textCache_ || !allData_) return;
  TTextCache& cache = *textCache_;
  cache.Clear();
  auto rows = allData_->GetTranslations(kCachedKeys);
  const TSQLUlvekTableDB* r = rows.get();
  for (const char* key : {"yes", "no", "date", "typ", "revision", "dataload", "unspecified", "found"})
    cache.Add(key, Lookup(r, key, "t"));
  cache.Add("openfile", Lookup(r, "mt_recentfile", "t"));
  CacheListItems(cache, Lookup(r, "cmb_typmsds", "t2"), {"msdstyp0", "msdstyp1", "msdstyp2", "msdstyp3"});
  cache.Add("copy", Lookup(r, "btn_copy", "t"));
  cache.Add("move", Lookup(r, "btn_move", "t"));
  cache.Add("setup", Lookup(r, "btn_edtmenu", "t"));
  cache.Add("allowurl", Lookup(r, "chck_allowurl", "t2"));
  if (TBasicData* translator = allData_->GetObject(ldTranslator)) {
    try {
      auto h = translator->Select({"n"}, "", qfLimit1, {"t", "v"}, {"edt_h"});
      if (h && h->HasRows()) {
        cache.Add("h_label", RawUTF8(h->GetU(1, "t")));
        CacheListItems(cache, RawUTF8(h->GetU(1, "v")), {"h_all", "h_nodanger"});
      }
    } catch (const std::exception&) {
    }
  }
  RawUTF8 web;
  if (TBasicData* info = allData_->GetObject(ldInfo)) {
    try {
      if (auto s = info->SelectByN({"symbolsort"}, {}, "v"); s && s->HasRows())
        cache.Add("symbolsort", RawUTF8(s->GetU(1, "v")));
      if (auto w = info->SelectByN({"webulvek"}, {}, "app"); w && w->HasRows()) web = RawUTF8(w->GetU(1, "app"));
    } catch (const std::exception&) {
    }
  }
  if (web.empty()) web = MakerWebAddress;
  web = WithSlash(web);
  cache.Add("webulvek", web);
  RawUTF8 msds = QToUtf8(Utf8ToQ(MsdsDomain).trimmed());
  QString hint;
  if (msds.empty() || !CheckFieldFormat(QStringLiteral("url"), Utf8ToQ(msds), hint)) msds = web;
  cache.Add("msdsdomain", WithSlash(msds));
}

void TDataModul::CacheText(const RawUTF8& key, const RawUTF8& text) {
  if (textCache_) textCache_->Add(key, text);
}

bool TDataModul::TranslateText(const RawUTF8& key, const RawUTF8& language, RawUTF8& text) {
  text.clear();
  if (!allData_ || !allData_->GetObject(ldTranslator)) return false;
  const RawUTF8 current = state_ ? state_->GetLanguage() : RawUTF8{};
  if (language.empty() || Utf8ToQ(language).compare(Utf8ToQ(current), Qt::CaseInsensitive) == 0) {
    if (textCache_ && textCache_->Count() == 0) LoadCachedTexts();
    return textCache_ && textCache_->Find(key, text);
  }
  try {
    auto rows = allData_->GetTranslations({key}, 0, language);
    if (rows) text = rows->LookupU(key, "n", "t");
  } catch (const std::exception&) {
    text.clear();
  }
  return !text.empty();
}

void TDataModul::TerminateApplication() {
  TSeam<IMainWindowClose>::Get()->RemoveCloseQuery();
  SkipSave = true;
  if (QCoreApplication::instance()) QCoreApplication::quit();
}

void TDataModul::ResyncTable(LoadData table) {
  if (!allData_) return;
  if (TBasicData* ds = allData_->GetObject(table)) ds->SetLastModifiedDateS("ulvek", "0");
  if (updThread_) updThread_->TriggerAndWait(true, kFirstSyncTimeoutMs);
  allData_->LoadColumns();
}

bool TDataModul::CacheMayBeWritten() const {
  // a start that neither imported a cache nor the packages holds no reference
  // data: a cache of its empty tables would be imported by the next start,
  // which then never fetches the packages
  return DataFolderLocked && StartupCompleted && ReferenceImported && allData_;
}

void TDataModul::SaveCache() {
  // once: a database made after the save (by writes at the very end) holds
  // none of the reference tables
  if (saveRan_ || !allData_ || !state_ || !state_->Database()) return;
  saveRan_ = true;
  const bool write = SaveCacheOnExit.load() && CacheMayBeWritten();
  // the database is freed in either case: nothing may use it after the save
  CacheSaved = write;
  ulvek::SaveCache(*allData_, write);
}

bool TDataModul::ChangeLanguage(const RawUTF8& language) {
  if (!state_ || !allData_ || language.empty() || language == state_->GetLanguage()) return false;
  if (!SwitchDataLanguage(*allData_, language))
    throw EUlvekException({QStringLiteral("language package ") + QString::fromStdString(language)},
                          Err_connection_server, allData_.get());
  UseQtTranslations(language);
  return true;
}

void TDataModul::SetTranslateMenuCaptions(const QString& text) {
  TranslateCaption = TranslateMenuCaption(TranslateCaption, text);
  AddTranslatedCaption = TranslateMenuCaption(AddTranslatedCaption, text);
  TSeam<IEditMenuCaptions>::Get()->TranslateCaptionsChanged(TranslateCaption, AddTranslatedCaption);
}

void TDataModul::DataModuleDestroy() {
  if (!created_ || destroyed_) return;
  destroyed_ = true;
  // the local web server
  Guarded("web server", [&] { webServer_.reset(); });
  // no more polling
  Guarded("polling", [&] {
    if (updThread_) updThread_->SetEnabled(false);
  });
  // downloaded files (in the data folder; templates and scripts stay) and the
  // edit-report copies (in the cache folder)
  Guarded("downloaded files", [&] {
    if (!state_) return;
    DeleteDownloadFolders(state_->TempPath);
    const RawUTF8 cache = state_->CachePath;
    if (cache.empty()) return;
    const QFileInfo preview(Utf8ToQ(cache) + QStringLiteral("edtpreview"));
    if (!preview.isSymLink() && preview.isDir()) DeleteFolder(cache + "edtpreview");
  });
  // the open table views
  Guarded("table views", [&] {
    if (vtFormList_) vtFormList_->CloseAll();
    TServerServices services = ServerServices();
    if (services.VTFormList == vtFormList_.get()) {
      services.VTFormList = nullptr;
      SetServerServices(std::move(services));
    }
    vtFormList_.reset();
  });
  // the threads
  Guarded("threads", [&] {
    if (allData_) allData_->UpdateThreadClosing = true;
    if (updThread_) updThread_->DisableAndWait();
    if (pool_) pool_->TerminateOwner(this);
  });
  // the cache file
  if (!SkipSave.load()) {
    Guarded("cache file", [&] {
      SaveCache();
      if (GetOS() == os_.get()) SetOS(nullptr);
      os_.reset();
    });
  }
  // what is left
  Guarded("text cache", [&] { textCache_.reset(); });
  Guarded("data", [&] {
    updThread_.reset();
    TServerServices services = ServerServices();
    if (services.AllData == allData_.get()) SetServerServices({});
    if (GetAllData() == allData_.get()) SetAllData(nullptr);
    allData_.reset();
  });
  Guarded("thread registry", [&] { pool_.reset(); });
  Guarded("log", [&] { TUlvekLog::Family().Flush(); });
  Guarded("data lock", [&] {
    dataLock_.reset();  // unlocks
  });
  // the state goes last: the threads above read it until they are gone
  if (!SkipSave.load()) {
    Guarded("state", [&] {
      if (AppState() == state_.get()) SetAppState(nullptr);
      state_.reset();
    });
  }
  if (DataModul == this) DataModul = nullptr;
}

}  // namespace ulvek
