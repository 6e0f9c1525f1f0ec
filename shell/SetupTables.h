#pragma once
// The settings window's tiles and tabs as data: which tile a user sees and
// may click, which tables each tile offers as tabs, how a list is narrowed
// to a restricted user's companies, and the save cycle of the general page
// (controls' values and old settings in, new settings, the rebuild request
// and the settings-document changes out). None of it needs a window.

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/DialogResult.h"
#include "data/base/UlvekTypes.h"
#include "data/settings/AppSetting.h"
#include "data/settings/State.h"

namespace ulvek {

// What the settings window knows when it lays out its tiles and tabs.
struct TSetupContext {
  TUser User;                     // Active false: nobody is logged in
  bool ServerUp = false;          // the central server answers
  bool HasRegisterList = false;   // a register file's item list is current
  bool HasPcnLanguages = false;   // the "pcnexport" list of ldPCNL is not empty
};

// The rights rule of the program: administrators hold every right, user
// administrators every right but administration alone, others their own.
bool SetupRightsAllow(const TUser& user, TUserRights requested);

enum class TTileRule { Always, LoggedIn, Files, Users, CodeLists, Admin };

struct TSetupTile {
  const char* Name;
  int Tag;            // -1 heading without a click
  const char* Image;  // empty: none
  TTileRule Rule;
  bool Heading;
  bool EnabledOffline;  // stays enabled without the server
};
// In the order they stack in the column.
const std::vector<TSetupTile>& SetupTiles();
const TSetupTile* SetupTileByTag(int tag);

struct TTileState {
  bool Visible = false;
  bool Enabled = false;
};
TTileState SetupTileState(const TSetupTile& tile, const TSetupContext& context);

// The tile whose tabs are shown after the tiles are laid out: the program
// tile without the server, else the one given.
int SetupCurrentTile(int current, const TSetupContext& context);

enum class TTabCondition { None, RegisterList, PcnLanguages };

// The two general pages have the table ids 1 and 2.
constexpr int kGeneralPage1 = 1, kGeneralPage2 = 2;

struct TSetupTab {
  int Tile;
  int Table;
  const char* CaptionKey;    // translator row of the caption; empty: the table's title
  const char* CaptionField;  // its field
  int CaptionIndex;          // >= 0: element of the JSON array in the field
  const char* Filter;        // fixed "typ" value; empty: none
  TUserRights Rights;        // one of them is needed; empty: none
  TTabCondition Condition;
};
const std::vector<TSetupTab>& SetupTabs();
// The tabs a tile offers to the user, in order.
std::vector<TSetupTab> OfferedSetupTabs(int tile, const TSetupContext& context);

// The flags and fixed condition an embedded list of a tab opens with.
struct TSetupListOpening {
  uint16_t QueryFlags = 0x0100;
  uint32_t EditFlags = 0x4001;
  std::vector<RawUTF8> FixedFields;
  std::vector<RawUTF8> FixedValues;
  bool HasFixed = false;  // the list's fixed condition is set (else left as it is)
};
// companyCount: the rows of ldCompany (the register-file list has no edit
// bar without companies); tableOptions: the table's own option flags.
TSetupListOpening SetupListOpening(int table, const QString& filter, const TUser& user, int64_t companyCount,
                                   uint32_t tableOptions);

// The connection test's two states ("Server", "DB") from the test's answer;
// a text longer than 4 characters counts as connected.
struct TConnectionStates {
  QString Server, Database;
  bool Connected = false;  // the server state
};
TConnectionStates ConnectionTestStates(const RawUTF8& answer, const QString& connected, const QString& no);

// ----- the general page's save cycle ---------------------------------------

// The values of the page's controls as the save reads them.
struct TGenericSetupValues {
  QString ReportPath;
  int64_t AutoColumn = 0, ItemFormat = 0, ChatSize = 0, SlFormat = 0, Horizontal = 0, Vertical = 0;
  bool ADRSymbol = true, GHSSymbol = true, AouPerson = false, EnClass = true, Modified = true,
       MinimizeMain = false;
  int64_t ModColor = 3831976;
  bool Producer = true, ProducerLogo = false, Distributor = true, DistributorLogo = false, PrefixHP = true,
       Adr = false, ClpText = true, Sarze = false;
  RawUTF8 ProducerValue, DistributorValue;  // "[id]" of a picked row
  RawUTF8 WebColumns, WebCompany, WebFile;
  QString WebPort;
  bool Http = false, Guest = true, Ldap = false, ExtendedError = true;
  // the connection
  QString Url, Proxy, ProxyPort, ProxyUser, ProxyPass;
  bool UseProxy = false;
  int64_t Spin = 10;
};

struct TSetupMarks {
  bool Changed = false;            // any change
  bool ConnectionChanged = false;  // a change of the connection values
};

struct TSetupSaveOutcome {
  bool Asked = false;  // the question was asked
  bool Saved = false;  // the settings row is to be written
  TAppSetting Setting;
  bool Rebuild = false;             // the register views must be rebuilt
  bool AskWebStart = false;         // the web API box is ticked: ask, then start
  bool SettingsChanged = false;     // the settings document is to be written
  nlohmann::ordered_json Settings;  // the new settings document
  int UpdateIntervalSeconds = 0;    // the update thread's new interval
};

// The first picked id of a pick value ("[12]", "[12,13]"); -1 for none.
int64_t FirstPickedId(const RawUTF8& value);

// The connection values put into a settings document (keys matched without
// regard to case; the server address only when withUrl).
void ApplyConnectionValues(nlohmann::ordered_json& settings, const TGenericSetupValues& values, bool withUrl);

// The save cycle without the window: nothing without a change mark; else the
// question (No drops the changes), then the new record and, with the
// connection mark, the new settings document.
TSetupSaveOutcome GenericSetupSave(const TGenericSetupValues& values, const TAppSetting& old,
                                   const nlohmann::ordered_json& settings, const TSetupMarks& marks,
                                   const std::function<TDialogResult()>& ask);

// The values the page shows for a record and a settings document.
TGenericSetupValues GenericSetupLoad(const TAppSetting& setting, const nlohmann::ordered_json& settings);

}  // namespace ulvek
