#pragma once
// tState: the one global state object, created by the data module and read
// from every thread. Texts that other threads read (language, customer id,
// settings, user, server time) are guarded by a mutex; the getters return
// copies.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekColors.h"
#include "data/base/UlvekTypes.h"
#include "data/store/TableRegistry.h"

class QObject;

namespace ulvek {

class TSqlDatabase;

enum TUserRight : uint8_t {
  urLogin = 0,
  uRedit = 1,
  urReport = 2,
  urCiselnik = 3,
  urFiles = 4,
  urAddons = 5,
  urAdmUsers = 6,
  urAdmin = 7,
  urProvoz = 8,
  urWebDownload = 9,
  urWebEdit = 10,
};

// A set of rights stored in two bytes (members 0..15).
struct TUserRights {
  uint16_t Bits = 0;
  constexpr TUserRights() = default;
  constexpr explicit TUserRights(uint16_t bits) : Bits(bits) {}
  constexpr TUserRights(std::initializer_list<TUserRight> rights) {
    for (auto r : rights) Bits |= static_cast<uint16_t>(1u << r);
  }
  constexpr bool Has(TUserRight r) const { return (Bits >> r) & 1u; }
  constexpr bool Empty() const { return Bits == 0; }
  constexpr bool operator==(const TUserRights&) const = default;
};

struct TUser {
  bool Active = false;  // logged in
  uint8_t RightsKind = 0;
  int64_t Id = 0;
  RawUTF8 UserName;
  RawUTF8 Mail;
  bool ldap = false;
  TUserRights UserRights;
  int64_t Company = 0;
  std::vector<int32_t> Companies;  // the companies the user may work for
};

class tState {
 public:
  tState();
  ~tState();

  // --- values written on the main thread, read by many ---
  std::atomic<int64_t> ActiveCompany{0};
  std::atomic<int32_t> TimeZoneOffset{0};
  std::atomic<bool> LogEnabled{true};
  std::atomic<bool> Verbose{false};
  std::atomic<bool> ReloadLogo{true};
  std::atomic<bool> ReloadWatermark{true};

  // The working copy of the table registry; flags of some bits change at run time.
  TTableRegistry Registry;

  // Folders (each ends with a delimiter), set during start-up.
  RawUTF8 CachePath, TempPath, ServicePath, HelpPath, IniPath, LogPath;
  RawUTF8 VersionText, FileVersion, OSText;

  std::array<int64_t, MaxRegisterTables> SlotFileIds;
  std::array<int64_t, MaxRegisterTables> SlotAouIds;

  // --- guarded values ---
  RawUTF8 GetLanguage() const;
  void SetLanguage(const RawUTF8& language);
  RawUTF8 GetCustomerId() const;
  void SetCustomerId(const RawUTF8& id);
  RawUTF8 GetReportPath() const;
  void SetReportPath(const RawUTF8& path);
  nlohmann::ordered_json GetSettings() const;
  void SetSettings(nlohmann::ordered_json settings);
  RawUTF8 GetAccString() const;
  void SetAccString(const RawUTF8& value);
  TUser GetActiveUser() const;
  void SetActiveUser(const TUser& user);
  // The application's colour theme (every form styles its controls with it).
  TUlvekColors GetActiveColors() const;
  void SetActiveColors(const TUlvekColors& colors);

  // The central server's time in Unix seconds while it is fresh (under 5 minutes), else 0.
  int64_t GetServerTime() const;
  void SetServerTime(int64_t unixSeconds);

  void SetActiveCompany(int64_t id);

  // True when the user holds any of the requested rights (administrators
  // everything; user administrators everything but administration alone).
  // When refused and not quiet, the refusal is shown in the message dialog
  // (error 33, or 42 when nobody is logged in) over the owner; it is not
  // logged. Off the main thread a refusal is only written to the log.
  bool HasRight(TUserRights requested, bool quiet = true, QObject* owner = nullptr) const;

  // The one database of the program; created by the first data set.
  TSqlDatabase* Database() const { return database_.get(); }
  TSqlDatabase& EnsureDatabase();
  void FreeDatabase();
  // Counts the databases made so far: a database made after another was
  // freed holds none of its tables.
  uint64_t DatabaseGeneration() const { return databaseGeneration_.load(std::memory_order_acquire); }

  // For tests: a clock in milliseconds (monotonic).
  std::function<int64_t()> TickCount;

 private:
  mutable std::mutex mutex_;
  RawUTF8 language_ = "CZ";
  RawUTF8 customerId_;
  RawUTF8 reportPath_;
  nlohmann::ordered_json settings_;
  TUser activeUser_;
  TUlvekColors activeColors_;
  int64_t serverTime_ = 0;
  int64_t serverTimeTick_ = 0;
  std::unique_ptr<TSqlDatabase> database_;
  std::atomic<uint64_t> databaseGeneration_{0};
};

// The global state of the running data module; nullptr without one.
tState* AppState();
tState* GetState();
void SetAppState(tState* state);

}  // namespace ulvek
