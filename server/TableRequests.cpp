/*
 * Fills a local table from one server request and plugs that function into a registry as a
 * callback. The request thread lives for one call: it is registered, used and then removed on
 * success and failure alike.
 */
#include "server/TableRequests.h"

#include <memory>

#include "data/store/AllData.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {

bool RequestIntoTable(TAllData& all, LoadData target, const RawUTF8& function, const nlohmann::ordered_json& data,
                      const RawUTF8& language) {
  const TServerServices services = ServerServices();
  auto thread = std::make_shared<THTTPStaticThread>(&all, rkDb, 30000, -1);
  if (services.Pool) services.Pool->RegisterThread(thread, all.Owner);
  bool ok = false;
  try {
    ok = thread->SendRequest(function, data, language) == rsOk;
    // The target is emptied after a refused request too, so old rows can't pass for its answer. If
    // SendRequest throws, this step is skipped and the old rows stay.
    if (auto ds = all.GetShared(target)) {
      ds->DeleteAll();
      if (ok) thread->ApplyAnswer(target);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // only this request's entry: other threads of the registry's owner go on
  if (services.Pool) services.Pool->TerminateProcess(thread.get());
  else thread->Terminate();
  return ok;
}

void ConnectTableRequests(TAllData& all) {
  TAllData* registry = &all;
  all.RequestIntoTable = [registry](LoadData target, const RawUTF8& function, const nlohmann::ordered_json& data,
                                    const RawUTF8& language) {
    return RequestIntoTable(*registry, target, function, data, language);
  };
}

}  // namespace ulvek
