/*
 * Holds the program's shared state and the global pointer to it. Getters and setters of the
 * guarded values lock one mutex and copy, so callers work on snapshots and a changed copy must be
 * set again to take effect. Rights are checked against such a snapshot of the user. The database
 * is made on first demand, and a generation counter tells users that a new one has replaced the
 * old.
 */
#include "data/settings/State.h"

#include <QElapsedTimer>

#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/text/JsonUtils.h"
#include "platform/MainThread.h"

namespace ulvek {
namespace {
std::atomic<tState*> gState{nullptr};

// A steady clock is not moved by changes to the system time, so the age of the server time stays
// right.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

tState::tState() : Registry(TableRegistry()), TickCount(MonotonicMs) {
  // std::array leaves int64_t elements uninitialised here, so both arrays must be filled before
  // use.
  SlotFileIds.fill(-1);
  SlotAouIds.fill(-1);
}

tState::~tState() = default;

RawUTF8 tState::GetLanguage() const {
  std::lock_guard g(mutex_);
  return language_;
}
void tState::SetLanguage(const RawUTF8& language) {
  std::lock_guard g(mutex_);
  language_ = language;
}
RawUTF8 tState::GetCustomerId() const {
  std::lock_guard g(mutex_);
  return customerId_;
}
void tState::SetCustomerId(const RawUTF8& id) {
  std::lock_guard g(mutex_);
  customerId_ = id;
}
RawUTF8 tState::GetReportPath() const {
  std::lock_guard g(mutex_);
  return reportPath_;
}
void tState::SetReportPath(const RawUTF8& path) {
  std::lock_guard g(mutex_);
  reportPath_ = path;
}
nlohmann::ordered_json tState::GetSettings() const {
  std::lock_guard g(mutex_);
  return settings_;
}
void tState::SetSettings(nlohmann::ordered_json settings) {
  std::lock_guard g(mutex_);
  settings_ = std::move(settings);
}
RawUTF8 tState::GetAccString() const {
  std::lock_guard g(mutex_);
  if (!settings_.is_object()) return {};
  // the settings document writes "accstring"; members are matched without regard to case
  const auto* v = FindMemberNoCase(settings_, "AccString");
  return v && v->is_string() ? v->get<std::string>() : RawUTF8{};
}
void tState::SetAccString(const RawUTF8& value) {
  std::lock_guard g(mutex_);
  if (!settings_.is_object()) settings_ = nlohmann::ordered_json::object();
  // An existing member is overwritten under its own spelling; otherwise "accstring" and
  // "AccString" could stand side by side.
  if (auto* v = FindMemberNoCase(settings_, "AccString")) {
    *v = value;
    return;
  }
  settings_["AccString"] = value;
}
TUser tState::GetActiveUser() const {
  std::lock_guard g(mutex_);
  return activeUser_;
}
void tState::SetActiveUser(const TUser& user) {
  std::lock_guard g(mutex_);
  activeUser_ = user;
}
TUlvekColors tState::GetActiveColors() const {
  std::lock_guard g(mutex_);
  return activeColors_;
}
void tState::SetActiveColors(const TUlvekColors& colors) {
  std::lock_guard g(mutex_);
  activeColors_ = colors;
}

// Returns the value as it was set, not advanced by the time since. Set at tick 5000, it is
// returned up to tick 304999 and gives 0 from 305000 on. TickCount runs under the lock here, so a
// replacement clock must not call the guarded getters or setters: the mutex is not recursive.
int64_t tState::GetServerTime() const {
  std::lock_guard g(mutex_);
  if (serverTime_ == 0) return 0;
  if (TickCount() - serverTimeTick_ >= 300000) return 0;
  return serverTime_;
}

void tState::SetServerTime(int64_t unixSeconds) {
  int64_t now = TickCount();
  std::lock_guard g(mutex_);
  serverTime_ = unixSeconds;
  serverTimeTick_ = now;
}

void tState::SetActiveCompany(int64_t id) {
  // Setting the same company again must not trigger a reload. Otherwise the id is stored before
  // the flags, so a thread that sees a flag raised here finds the new id.
  if (ActiveCompany.load() == id) return;
  ActiveCompany = id;
  ReloadLogo = true;
  ReloadWatermark = true;
}

// One shared bit is enough for an ordinary user: a request for urLogin and urReport (bits 1 + 4 =
// 5) is met by urReport alone (4). A user administrator is refused only the exact set {urAdmin}.
// The user is copied first, so the mutex is free while the dialog is shown.
bool tState::HasRight(TUserRights requested, bool quiet, QObject* owner) const {
  TUser user = GetActiveUser();
  bool result = false;
  if (user.Active) {
    if (user.UserRights.Has(urAdmin)) result = true;
    else if (user.UserRights.Has(urAdmUsers)) result = requested != TUserRights{urAdmin};
    else result = (requested.Bits & user.UserRights.Bits) != 0;
  }
  if (!result && !quiet) {
    const TError code = user.Active ? Err_user_rights : Err_no_login;
    if (IsMainThread()) {
      EUlvekException refusal({}, code, GetAllData(), owner);
      refusal.Show();
    } else {
      TUlvekLog::Family().Add(sllWarning, "refused right: " + std::string(ErrorName(code)));
    }
  }
  return result;
}

TSqlDatabase& tState::EnsureDatabase() {
  if (!database_) {
    database_ = std::make_unique<TSqlDatabase>();
    // Raised only when a database is really created, not on each call, so an unchanged number
    // means no new database was made.
    databaseGeneration_.fetch_add(1, std::memory_order_acq_rel);
  }
  return *database_;
}

void tState::FreeDatabase() { database_.reset(); }

tState* AppState() { return gState.load(); }
tState* GetState() { return gState.load(); }
// Replaces the pointer only; the previous state is not deleted, so its lifetime stays with its
// owner.
void SetAppState(tState* state) { gState = state; }

}  // namespace ulvek
