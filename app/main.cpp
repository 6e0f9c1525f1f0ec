// The program block. Until the desktop window exists it runs the data
// module's start-up (settings, proxy, local database, first synchronisation
// with the central server, application settings, automatic login), reports
// what it loaded, and shuts the data module down again (saving the cache).

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "data/AllData.h"
#include "data/DataSets.h"
#include "data/State.h"
#include "data/TableRegistry.h"
#include "server/DataModule.h"

using namespace ulvek;

namespace {

bool IsHelpSwitch(const char* a) {
  return !std::strcmp(a, "?") || !std::strcmp(a, "help") || !std::strcmp(a, "--help") || !std::strcmp(a, "-help") ||
         !std::strcmp(a, "/?") || !std::strcmp(a, "/help");
}

void PrintHelp() {
  std::puts(
      "Ulvek - register of hazardous chemical substances and mixtures.\n"
      "This build starts the data module: it reads the settings, opens the local\n"
      "database from the cache file or the reference packages, synchronises with\n"
      "the central server, logs in, reports what it loaded and shuts down again.\n"
      "\n"
      "Switches (/name, -name or --name; a value follows or is joined by : or =):\n"
      "  verbose            detailed start-up lines in the log\n"
      "  inipath FOLDER     the settings folder (ulvek.ini, keys.json, install.ini)\n"
      "  temppath FOLDER    the data folder (cache, log, help, service)\n"
      "  cachepath FOLDER   the cache folder\n"
      "  user NAME          log in as NAME (the password from pass, ULVEK_PASS or passfile)\n"
      "  html, port N       start the local web server (on port N)\n");
}

// Reference tables worth counting, by table id.
constexpr LoadData kShownTables[] = {ldTranslator, ldEccs, ldClass, ldHelp, ldCompany, ldUser};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (IsHelpSwitch(argv[i])) {
      PrintHelp();
      return 0;
    }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ulvek"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ULVEK_VERSION));
  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();

  TDataModul module(args);
  module.DataModuleCreate();
  tState* state = module.State();
  TAllData* all = module.AllData();
  if (!state || !all) {
    std::fprintf(stderr, "ulvek: the data module could not start\n");
    return 1;
  }

  const auto settings = state->GetSettings();
  std::string url;
  for (auto it = settings.begin(); settings.is_object() && it != settings.end(); ++it)
    if (QString::fromStdString(it.key()).compare(QStringLiteral("url"), Qt::CaseInsensitive) == 0 &&
        it.value().is_string())
      url = it.value().get<std::string>();
  const TUser user = state->GetActiveUser();
  std::printf("Ulvek %s\n", state->VersionText.c_str());
  std::printf("  settings folder:   %s\n", state->IniPath.c_str());
  std::printf("  data folder:       %s\n", state->TempPath.c_str());
  std::printf("  central server:    %s\n", url.empty() ? "(none)" : url.c_str());
  std::printf("  customer:          %s\n", state->GetCustomerId().empty() ? "(none)" : state->GetCustomerId().c_str());
  std::printf("  data language:     %s\n", state->GetLanguage().c_str());
  const QString cacheFile = QString::fromStdString(state->CachePath) + QStringLiteral("cache");
  // nothing writes the cache file during the start-up: when it is there now, it was there before
  const bool hadCache = QFileInfo::exists(cacheFile);
  std::printf("  local database:    %s, %d tables open, from %s\n", module.DBReady ? "ready" : "not ready",
              all->Count(), hadCache ? "the local cache file" : "the reference packages (no cache file yet)");
  std::printf("  first sync:        %s\n", !module.UpdThread() ? "no update thread (no usable server address)"
                                           : module.FirstSyncDone ? "done"
                                                                  : "failed (the central server did not answer)");
  for (LoadData t : kShownTables) {
    TBasicData* ds = all->GetObject(t);
    if (!ds) continue;
    std::printf("    %-16s %lld rows\n", ds->ServerName.c_str(), static_cast<long long>(ds->UpdateRowCount()));
  }
  std::printf("  settings row:      %s\n", module.AppSettingCreated ? "created with the defaults" : "loaded");
  std::printf("  logged-in user:    %s\n",
              user.Active ? (user.UserName + " (id " + std::to_string(user.Id) + ")").c_str() : "(nobody)");
  std::printf("  data folder lock:  %s\n", module.DataFolderLocked ? "held" : "held by another copy (read only)");

  module.DataModuleDestroy();
  std::printf("  cache file:        %s\n", module.CacheSaved && QFileInfo::exists(cacheFile)
                                               ? qPrintable(cacheFile + QStringLiteral(" saved"))
                                               : "not written");
  return 0;
}
