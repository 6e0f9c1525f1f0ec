/*
 * Opens a register file as a pair of tables, has a synchronisation thread fill them, and closes
 * the pair again. OpenRegisterFileByName only finds the id and hands over to OpenRegisterFile,
 * which creates the tables, picks a thread and either waits for the rows or returns while they
 * arrive. The two tables sit MaxRegisterTables apart, and both opening and closing rely on that
 * distance. Row notifications are switched off before the fill starts and on again after it.
 */
#include "server/RegisterFiles.h"

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "platform/MainThread.h"
#include "server/ServerLog.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"

namespace ulvek {
namespace {

constexpr int RegisterSyncPeriodMs = 10000;
constexpr int RegisterSyncTimeoutMs = 30000;
// Milliseconds, like the two above. This limits how long an opening without a window waits for its
// rows.
constexpr int RegisterFillWaitMs = 5000;

TAllData* RegisterData(const TServerServices& s) { return s.AllData ? s.AllData : GetAllData(); }

bool HasColumns(const TBasicData& ds) { return ds.Columns && !ds.Columns->empty(); }

// Loads the column definitions once more when a table has none yet.
bool EnsureColumns(TBasicData& ds) {
  if (HasColumns(ds)) return true;
  // One short pause and one more load, not a loop: a table still without columns afterwards makes
  // the opening fail.
  WaitMs(20);
  ds.LoadColumns();
  return HasColumns(ds);
}

// Sets or clears a flag on the tables of one register file, while they are
// still that file's tables.
void SetFileFlag(TAllData* all, LoadData item, LoadData aou, int64_t fileId, uint16_t flag, bool on) {
  for (LoadData t : {item, aou}) {
    auto ds = all->GetShared(t);
    // The file id is compared because a table number can be reused: by the time a thread's
    // callback runs, the pair may be closed or belong to another file, and is then left alone.
    auto* table = dynamic_cast<TTableData*>(ds.get());
    if (table && table->FileID == fileId) table->SetFlag(flag, on);
  }
}

}  // namespace

int OpenRegisterFileByName(const RawUTF8& fileName, LoadData& itemTable, LoadData& aouTable, const QObject* control,
                           TMessageTargetPtr window) {
  TAllData* all = RegisterData(ServerServices());
  auto files = all ? all->GetShared(ldFiles) : nullptr;
  // On this path the two output tables keep the values they came in with; OpenRegisterFile is what
  // resets them.
  if (!files || fileName.empty()) return rfrNoFile;
  int64_t fileId = 0;
  try {
    auto row = files->Select({"filename"}, "", qfLimit1, {"id"}, {fileName});
    if (!row || !row->HasRows()) return rfrNoFile;
    fileId = row->GetAsInt64(1, std::max(0, row->FieldIndex("id")));
  } catch (const std::exception&) {
    return rfrNoFile;
  }
  return OpenRegisterFile(itemTable, aouTable, control, fileId, std::move(window));
}

int OpenRegisterFile(LoadData& itemTable, LoadData& aouTable, const QObject* control, int64_t fileId,
                     TMessageTargetPtr window) {
  itemTable = ldNone;
  aouTable = ldNone;
  const TServerServices s = ServerServices();
  TAllData* all = RegisterData(s);
  if (!all) return rfrNoFile;
  if (TTableData::OpenRegisterTables() >= MaxRegisterTables) return rfrTooMany;

  // the two tables of the file
  const LoadData item = all->CreateObject(ldtable0, fileId);
  if (item == ldNone || !IsRegisterTable(item)) return rfrNoFile;
  // The second table is not chosen freely but follows from the first; CloseRegisterFile refuses
  // any pair that breaks this offset.
  const auto aou = static_cast<LoadData>(item + MaxRegisterTables);
  if (all->CreateObject(aou, fileId) != aou) {
    // The first table is removed again so that no half pair stays behind.
    all->RemoveObject(item);
    return rfrNoFile;
  }
  TBasicData* itemData = all->GetObject(item);
  TBasicData* aouData = all->GetObject(aou);
  // created anew at the first synchronisation
  itemData->SetFlag(rfCustomerSchema, true);
  aouData->SetFlag(rfCustomerSchema, true);
  if (!EnsureColumns(*itemData) || !EnsureColumns(*aouData)) {
    CloseRegisterFile(item, aou);
    return rfrNotFilled;
  }
  const RawUTF8 itemName = itemData->ServerName, aouName = aouData->ServerName;
  all->MarkForUpdate();

  // a thread of its own, else the global update thread
  std::shared_ptr<THTTPUpdateThread> thread =
      std::make_shared<THTTPUpdateThread>(all, RegisterSyncTimeoutMs, RegisterSyncPeriodMs);
  const bool registered = s.Pool && s.Pool->RegisterThread(thread, control) >= 0;
  // Only a thread that was both registered and created counts as own. This flag later decides
  // whether the thread may be ended here, since the global one must keep running.
  bool own = registered && thread->Created;
  bool wait = true;
  if (own) {
    if (s.UpdateThread) thread->SetClaims(s.UpdateThread->GetClaims());
    if (window) {
      thread->MessageId = WM_OPEN_TABLE_NOTIFICATION;
      thread->SetWindow(window);
      wait = false;
      // the rows of the file are posted again once the first answer is in
      thread->SetOnAfterRequest([all, item, aou, fileId](const RawUTF8&, TRequestState, int) {
        SetFileFlag(all, item, aou, fileId, rfNotifyRows, true);
      });
    } else if (s.UpdateThread) {
      thread->SetWindow(s.UpdateThread->GetWindow());
    }
    thread->SetTableFilter({itemName, aouName});
  } else {
    // A registered thread that was not created is taken out of the pool before the global one
    // steps in. In this branch wait stays true, so the call blocks even when a window was passed.
    if (registered) s.Pool->TerminateProcess(thread.get());
    thread = s.UpdateThread;
    if (!thread) {
      CloseRegisterFile(item, aou);
      return rfrNotFilled;
    }
    thread->SetEnabled(true);
  }

  // From here on the caller holds the pair, even if the result is rfrNotFilled. The earlier
  // returns leave both outputs at ldNone and no tables open.
  itemTable = item;
  aouTable = aou;
  // This has to come before the trigger, otherwise the first fill would already run with row
  // notifications on.
  SetFileFlag(all, item, aou, fileId, rfNotifyRows, false);
  int result = rfrNotFilled;
  try {
    const TRequestState state = thread->TriggerAndWait(wait, RegisterFillWaitMs);
    if (wait) {
      // rsNA counts as filled, like rsOk; every other state, such as one left by a wait that ran
      // out, gives rfrNotFilled.
      result = state == rsOk || state == rsNA ? rfrDone : rfrNotFilled;
      SetFileFlag(all, item, aou, fileId, rfNotifyRows, true);
      if (own) s.Pool->TerminateProcess(thread.get());
    } else {
      result = rfrArriving;
    }
  } catch (const std::exception& e) {
    ServerLog(sllHTTP, {"OpenRegisterFile", e.what()});
    // Notifications are restored here too, so a failed trigger does not leave the open tables
    // silent.
    SetFileFlag(all, item, aou, fileId, rfNotifyRows, true);
    if (own) s.Pool->TerminateProcess(thread.get());
    result = rfrNotFilled;
  }
  return result;
}

int CloseRegisterFile(LoadData itemTable, LoadData aouTable) {
  // never anything but a register file's own pair
  if (!IsRegisterTable(itemTable) || aouTable != itemTable + MaxRegisterTables) return rfrNotClosed;
  TAllData* all = RegisterData(ServerServices());
  if (!all) return rfrNotClosed;
  // Both removals run before their results are combined; joined directly with &&, a failed first
  // one would skip the second.
  const bool aouGone = all->RemoveObject(aouTable);
  const bool itemGone = all->RemoveObject(itemTable);
  return aouGone && itemGone ? rfrDone : rfrNotClosed;
}

void CloseAllRegisterFiles() {
  TAllData* all = RegisterData(ServerServices());
  if (!all) return;
  // Only first tables are visited, since each close takes its partner along. A close that fails
  // does not stop the loop.
  for (int t = ldtable49; t >= ldtable0; --t) {
    if (!all->GetObject(t)) continue;
    CloseRegisterFile(static_cast<LoadData>(t), static_cast<LoadData>(t + MaxRegisterTables));
  }
}

}  // namespace ulvek
