#include "controls/DossierPoolConnection.h"

#include "controls/BackgroundHandler.h"
#include "data/ColViewItems.h"
#include "data/RecordRoutines.h"
#include "server/RequestBuilders.h"

namespace ulvek {

void ConnectDossierPool() {
  TDossierPool& pool = DataModuleDossierPool();
  TStaticBackgroundHandler::SetDossierPoolHook([&pool](const RawUTF8& answer) { pool.Add(answer); });
  SetDossierPoolAccess({[&pool](const RawUTF8& key, int64_t id) { return pool.Get(key, id); },
                        [&pool](const RawUTF8& key, int64_t id) { pool.Remove(key, id); }});
}

void DisconnectDossierPool() {
  TStaticBackgroundHandler::SetDossierPoolHook({});
  SetDossierPoolAccess({});
}

}  // namespace ulvek
