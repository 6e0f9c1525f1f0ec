#pragma once
// TDataModul: the program's one data module. It owns the shared objects of
// the running program (the state, the data-set registry, the thread registry,
// the update thread, the text cache, the local web server, the open-view list
// and the system information), runs the start-up sequence in
// DataModuleCreate and stops everything in a fixed order in
// DataModuleDestroy, saving the local cache file.
//
// It also holds a few services for the whole program: the text cache with
// TranslateText, online help, and the state of the shared edit popup menu.
// Windows that do not exist yet are reached through the seams of
// server/DataModuleSeams.h.
//
// Two copies of the program never write the same data files: the module
// takes a lock in the cache folder at start-up, and without it neither the
// cache file nor the settings file is written.

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/base/UlvekTypes.h"
#include "data/settings/AppSetting.h"
#include "data/settings/CmdLine.h"
#include "platform/FileLock.h"
#include "server/DataModuleSeams.h"
#include "server/EditMenuRules.h"
#include "server/ProxyDetection.h"
#include "server/ReferenceCache.h"
#include "server/ServerRequests.h"

namespace ulvek {

class TAllData;
class tState;
class TOS;
class TThreadPool;
class THTTPUpdateThread;
class TVTFormList;

// The maker's web site (the cached "webulvek" default) and help site.
inline constexpr const char* MakerWebAddress = "https://www.ulvek.cz/";
inline constexpr const char* MakerHelpAddress = "https://help.ulvek.cz/";
// The start language of a new installation.
inline constexpr const char* StartLanguage = "CZ";

// A map of texts bounded by the bytes it holds: when an entry would pass the
// limit the map is emptied first. Thread-safe.
class TTextCache {
 public:
  explicit TTextCache(size_t maxBytes) : maxBytes_(maxBytes) {}
  void Add(const RawUTF8& key, const RawUTF8& text);
  // False when the key is not cached.
  bool Find(const RawUTF8& key, RawUTF8& text) const;
  void Clear();
  size_t Count() const;
  size_t Bytes() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<RawUTF8, RawUTF8> map_;
  size_t bytes_ = 0;
  const size_t maxBytes_;
};

// The update thread's interval in seconds for the settings value "spin"
// (0 means 10): x1.5 rounded half to even in the desktop program, x3 and at
// least 50 in service mode.
int UpdateIntervalSeconds(int64_t spin, bool service);

// The appearance of a theme number: theme 0 or 1 (others become 0), the icon
// resource and the fonts to register.
TAppearance AppearanceOf(int64_t theme, bool formFontInstalled);

// A copy of a settings or installation document with the values of its
// credentials ("password", "proxypass", "proxyuser", "user") and the access
// string masked, for the log.
nlohmann::ordered_json MaskedCredentials(const nlohmann::ordered_json& doc);

// The online help address of a help page in a data language.
QString HelpAddress(const QString& language, const QString& page);

class TDataModul : public QObject {
 public:
  // args: the command line without the program name.
  explicit TDataModul(const QStringList& args, QObject* parent = nullptr);
  ~TDataModul() override;
  TDataModul(const TDataModul&) = delete;
  TDataModul& operator=(const TDataModul&) = delete;

  // The start-up sequence; also makes this the global DataModul.
  void DataModuleCreate();
  // The shutdown sequence (run once; also by the destructor).
  void DataModuleDestroy();
  // The central server answered (a synchronisation ended well): an automatic
  // login that failed because it could not be reached is tried again, once
  // per failure.
  void ConnectionAvailable();

  void InitStateDefaults(const QString& tempPathSwitch);
  void LoadAppSetting();
  // Sets the splash window's label; the splash window's message target, none without one.
  TMessageTargetPtr SetSplashText(const QString& text);
  void ApplyAppearance(int64_t theme);
  TProxyInfo DetectProxy(const nlohmann::ordered_json& settings) const;
  // The application's help handler: opens the online help page of a help
  // context. False while help is already being shown.
  bool ShowHelp(uint16_t command, int64_t context, bool& callHelp);
  void LoadCachedTexts();
  void CacheText(const RawUTF8& key, const RawUTF8& text);
  // The translation "t" of a key; empty when there is none.
  bool TranslateText(const RawUTF8& key, const RawUTF8& language, RawUTF8& text);
  // Ends the program without saving the cache.
  void TerminateApplication();
  void WriteLog(const RawUTF8& title, const RawUTF8& message, TLogLevel level = sllInfo, bool flush = false);
  // Switches the data language: downloads and imports the language package,
  // re-synchronises the translator table and reloads the column definitions.
  // True when the language changed, false for the current language; throws
  // EUlvekException when the package could not be had or imported (the
  // language then stays as it was).
  bool ChangeLanguage(const RawUTF8& language);
  // Forces a full synchronisation of one reference table.
  void ResyncTable(LoadData table);
  // Saves the local cache file and frees the database (the first call only;
  // never throws).
  // The file is written only by the copy that holds the data folder, after
  // a completed start-up whose reference tables came from the cache or the
  // packages, and while the save-cache flag is set.
  void SaveCache();
  // Whether a save would write the file (the save-cache flag aside).
  bool CacheMayBeWritten() const;
  bool IdleWork() { return false; }
  void SetTranslateMenuCaptions(const QString& text);

  // --- the shared edit popup menu (its widgets belong to the toolkit) ---
  QString TranslateCaption = QStringLiteral("Translate");
  QString AddTranslatedCaption = QStringLiteral("Add And Translate");

  // --- owned objects ---
  TCmdLineRecord CmdLine;
  TAppSetting AppSetting;
  TProxyInfo Proxy;
  tState* State() const { return state_.get(); }
  TAllData* AllData() const { return allData_.get(); }
  TThreadPool* ThreadPool() const { return pool_.get(); }
  std::shared_ptr<THTTPUpdateThread> UpdThread() const { return updThread_; }
  ILocalWebServer* WebServer() const { return webServer_.get(); }
  TOS* OS() const { return os_.get(); }
  TVTFormList* VTFormList() const { return vtFormList_.get(); }
  TTextCache* TextCache() const { return textCache_.get(); }

  std::atomic<bool> DBReady{false};
  std::atomic<bool> SaveCacheOnExit{true};
  std::atomic<bool> SkipSave{false};
  // The customer's own address for safety data sheets; empty: the maker's.
  RawUTF8 MsdsDomain;

  // What the start-up did (shown by the program and read by tests).
  bool AppSettingCreated = false;  // the row "ls" was missing
  bool InstallFileFound = false;
  bool InstallProxyValid = false;
  bool FirstSyncDone = false;
  bool WebServerStarted = false;
  bool DataFolderLocked = false;   // this copy holds the data folder
  bool ReferenceImported = false;  // the reference tables came from the cache or the packages
  bool StartupCompleted = false;   // DataModuleCreate ran to its end
  bool CacheSaved = false;         // a save ran that was allowed to write the cache file

 private:
  void Verbose(const RawUTF8& title, const RawUTF8& message);
  void SetUpLogging();
  void ReadInstallFile();
  void CreateUpdateThread();
  void FirstSynchronisation(const TMessageTargetPtr& splash);
  void AutomaticLogin();
  // Shows a notice of the start to the user (not in service mode); the caller logs it.
  void TellUser(const QString& caption, const QString& text);
  // Tells the user of a settings file that was not used, and of a cache file that was not.
  void ReportSettingsFile();
  void ReportCacheOpening(const TCacheOpening& opening);
  void StartWebServer();
  void PublishServices();

  QStringList args_;
  std::unique_ptr<TTextCache> textCache_;
  std::unique_ptr<ILocalWebServer> webServer_;
  std::unique_ptr<TThreadPool> pool_;
  std::unique_ptr<tState> state_;
  std::unique_ptr<TOS> os_;
  std::unique_ptr<TVTFormList> vtFormList_;
  std::unique_ptr<TAllData> allData_;
  std::shared_ptr<THTTPUpdateThread> updThread_;
  std::unique_ptr<TFileLock> dataLock_;
  bool helpGuard_ = false;
  bool saveRan_ = false;
  bool created_ = false;
  bool destroyed_ = false;
  bool loginPending_ = false;  // the automatic login failed for want of the central server
};

// The running data module; nullptr without one.
extern TDataModul* DataModul;

// The errors of central-server requests become the application exception of
// the running data module: logged and shown as the request asked, in the
// main thread.
class TDataModuleRequestErrors final : public IRequestErrors {
 public:
  void ReportError(int errorKind, const QObject* owner, const QString& detail, bool show, bool log) override;
};

// An error in the table headers: one synchronisation of the definitions by
// the running data module's update thread (the exception has reset their
// stamps and reloads the columns after it).
class TDataModuleTableDefinitions final : public ITableDefinitions {
 public:
  void RefreshTableDefinitions() override;
};

}  // namespace ulvek
