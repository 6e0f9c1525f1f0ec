/*
 * Puts the data module's dossier pool behind the IDossierPool seam, so users of the seam reach it
 * without naming the data module. The adapter holds no state and passes each call straight on.
 */
#include "controls/DossierPoolConnection.h"

#include "controls/BackgroundHandler.h"
#include "data/store/ColViewItems.h"
#include "data/store/RecordRoutines.h"
#include "platform/Seams.h"
#include "server/RequestBuilders.h"

namespace ulvek {

namespace {

class TDataModuleDossiers final : public IDossierPool {
 public:
  // The pool is asked for on each call, so no reference to it is kept here.
  RawUTF8 Get(const RawUTF8& key, int64_t substanceId) override {
    return DataModuleDossierPool().Get(key, substanceId);
  }
  void Remove(const RawUTF8& key, int64_t substanceId) override { DataModuleDossierPool().Remove(key, substanceId); }
  void Add(const RawUTF8& answer) override { DataModuleDossierPool().Add(answer); }
};

}  // namespace

void ConnectDossierPool() { TSeam<IDossierPool>::Connect(std::make_shared<TDataModuleDossiers>()); }

void DisconnectDossierPool() { TSeam<IDossierPool>::Connect(nullptr); }

}  // namespace ulvek
