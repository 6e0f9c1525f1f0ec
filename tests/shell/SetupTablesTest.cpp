// The settings window's tables without a window: which tiles a user sees and
// may click per right set and server state, the tabs of each tile, how the
// lists are narrowed to a restricted user's companies, the connection test's
// states and the general page's save cycle.

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/SetupTables.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Builds an active user with exactly the given rights. Leaving out the companies gives an empty
// list, which the list tests below use for a user whose lists are not narrowed.
TUser SetupUser(std::initializer_list<TUserRight> rights, std::vector<int32_t> companies = {}) {
  TUser u;
  u.Active = true;
  u.UserRights = TUserRights(rights);
  u.Companies = std::move(companies);
  return u;
}

// The visible tiles, and which of them are enabled, by name.
std::pair<std::vector<std::string>, std::vector<std::string>> TileNames(const TSetupContext& c) {
  // Both lists keep the order of SetupTiles(), so the comparisons below check the order of the
  // tiles as well as which ones are there.
  std::vector<std::string> shown, enabled;
  for (const TSetupTile& t : SetupTiles()) {
    const TTileState s = SetupTileState(t, c);
    // The enabled state of a hidden tile is not looked at, so Enabled can only hold names that are
    // in Shown too.
    if (!s.Visible) continue;
    shown.push_back(t.Name);
    // A heading is listed as shown but left out of the enabled names whatever state it reports, as
    // it is not something to click.
    if (s.Enabled && !t.Heading) enabled.push_back(t.Name);
  }
  return {shown, enabled};
}

// Keeps the order in which the tabs are offered, so a tab that moves fails a test just as a
// missing one does.
std::vector<int> TabTables(int tile, const TSetupContext& c) {
  std::vector<int> out;
  for (const TSetupTab& t : OfferedSetupTabs(tile, c)) out.push_back(t.Table);
  return out;
}

// Rights decide what is shown, and the server then decides what can be used. The two administrator
// rows show this: both see the same nine tiles, but without the server the enabled ones go from
// seven down to mtr_program and mtr_history.
TEST(SetupTablesTest, TilesFollowTheRightsAndTheServer) {
  struct TCase {
    const char* Name;
    TUser User;
    bool Server;
    std::vector<std::string> Shown, Enabled;
  };
  // A default TUser, not one made by SetupUser, stands for nobody logged in. It sees one tile
  // fewer than a logged-in user without special rights: mtr_usetting is missing.
  TUser nobody;
  const std::vector<TCase> cases = {
      {"no rights", SetupUser({urLogin, uRedit}), true, {"mtr_system", "mtr_program", "mtr_usetting"}, {"mtr_program"}},
      {"nobody logged in", nobody, true, {"mtr_system", "mtr_program"}, {"mtr_program"}},
      {"files only", SetupUser({urFiles}), true, {"mtr_system", "mtr_program", "mtr_usetting", "mtr_file"},
       {"mtr_program", "mtr_file"}},
      {"code lists", SetupUser({urCiselnik}), true,
       {"mtr_system", "mtr_program", "mtr_usetting", "mtr_msds", "mtr_other"}, {"mtr_program", "mtr_msds", "mtr_other"}},
      {"user administrator", SetupUser({urAdmUsers}), true,
       {"mtr_system", "mtr_program", "mtr_usetting", "mtr_file", "mtr_user", "mtr_msds", "mtr_other"},
       {"mtr_program", "mtr_file", "mtr_user", "mtr_msds", "mtr_other"}},
      {"administrator", SetupUser({urAdmin}), true,
       {"mtr_system", "mtr_program", "mtr_usetting", "mtr_file", "mtr_user", "mtr_msds", "mtr_other", "mtr_history",
        "mtr_adr"},
       {"mtr_program", "mtr_file", "mtr_user", "mtr_msds", "mtr_other", "mtr_history", "mtr_adr"}},
      {"administrator offline", SetupUser({urAdmin}), false,
       {"mtr_system", "mtr_program", "mtr_usetting", "mtr_file", "mtr_user", "mtr_msds", "mtr_other", "mtr_history",
        "mtr_adr"},
       {"mtr_program", "mtr_history"}},
  };
  for (const TCase& c : cases) {
    // A fresh context for each row, so that no right or server state carries over from the row
    // before.
    TSetupContext context;
    context.User = c.User;
    context.ServerUp = c.Server;
    const auto [shown, enabled] = TileNames(context);
    EXPECT_EQ(shown, c.Shown) << c.Name;
    EXPECT_EQ(enabled, c.Enabled) << c.Name;
  }
}

// SetupCurrentTile gives the wanted tile back only while it can be used. For an administrator, 4
// stays 4 with the server up and becomes 0, the tile with the two general pages, once the server
// is down.
TEST(SetupTablesTest, WithoutTheServerTheProgramTileIsCurrent) {
  TSetupContext c;
  c.User = SetupUser({urAdmin});
  c.ServerUp = true;
  EXPECT_EQ(SetupCurrentTile(4, c), 4);
  c.ServerUp = false;
  EXPECT_EQ(SetupCurrentTile(4, c), 0);
  // a tile the user no longer sees falls back too
  c.ServerUp = true;
  c.User = SetupUser({urFiles});
  // The server was set up again before this call, so the fall back to 0 can only come from the
  // rights: 22 is the transport tile, which the files right alone does not show.
  EXPECT_EQ(SetupCurrentTile(22, c), 0);
}

// The two flags only add tabs for a user whose rights allow them. For the administrator, the
// register list puts ldaou0 after ldFiles, and the PCN languages put ldPCNL at the end. The row
// with only the files right sets both flags and still gets ldFiles alone.
TEST(SetupTablesTest, TabsOfEachTileByRights) {
  struct TCase {
    const char* Name;
    TUser User;
    int Tile;
    bool RegisterList, Pcn;
    std::vector<int> Tables;
  };
  const std::vector<TCase> cases = {
      {"program", SetupUser({}), 0, false, false, {kGeneralPage1, kGeneralPage2}},
      {"files, administrator, no register list", SetupUser({urAdmin}), 2, false, false,
       {ldCompany, ldFiles, ldAouPerson, ldView, ldPCNContact}},
      {"files, administrator, register list and PCN languages", SetupUser({urAdmin}), 2, true, true,
       {ldCompany, ldFiles, ldaou0, ldAouPerson, ldView, ldPCNContact, ldPCNL}},
      {"files, files right only", SetupUser({urFiles}), 2, true, true, {ldFiles}},
      {"users, user administrator", SetupUser({urAdmUsers}), 3, false, false, {ldUser}},
      {"SDS, code lists", SetupUser({urCiselnik}), 4, false, false,
       {ldMSDS, ldGHSHP, ldProducer, ldDistributor, ldEccs, ldSVHC, ldColorsMSDS, ldAddonCategory,
        ldMSDSTemplateData}},
      {"other, code lists", SetupUser({urCiselnik}), 5, false, false,
       {ldUsage, ldZPSK, ldStorage, ldCars, ldStatusL, ldAdrPackaging, ldECard, ldCustomCard, ldCardProfile}},
      {"other, user administrator (no mail texts nor web titles)", SetupUser({urAdmUsers}), 5, false, false,
       {ldUsage, ldZPSK, ldStorage, ldCars, ldStatusL, ldAdrPackaging, ldECard, ldCustomCard, ldCardProfile}},
      {"other, administrator", SetupUser({urAdmin}), 5, false, false,
       {ldUsage, ldZPSK, ldStorage, ldCars, ldStatusL, ldInfoMail, ldWebTitle, ldAdrPackaging, ldECard, ldCustomCard,
        ldCardProfile}},
      {"history", SetupUser({urAdmin}), 6, false, false, {ldChangeLog}},
      {"transport, administrator", SetupUser({urAdmin}), 22, false, false,
       {ldAdr, ldIMDG, ldIATA, ldIATA_IPcg, ldAdrPackaging, ldADRPackagingCode}},
  };
  for (const TCase& c : cases) {
    TSetupContext context;
    context.User = c.User;
    // The server is up in each row, so the differences between rows come from the rights, the tile
    // and the two flags.
    context.ServerUp = true;
    context.HasRegisterList = c.RegisterList;
    context.HasPcnLanguages = c.Pcn;
    EXPECT_EQ(TabTables(c.Tile, context), c.Tables) << c.Name;
  }
}

TEST(SetupTablesTest, TheTabsCarryTheirCaptionKeysAndFilters) {
  TSetupContext c;
  c.User = SetupUser({urAdmin});
  const auto tabs = OfferedSetupTabs(4, c);
  // Ask only for a table that tile 4 offers to this user. For any other table std::find_if returns
  // end(), which must not be dereferenced. The lambda returns a copy of the tab.
  auto find = [&](int table) { return *std::find_if(tabs.begin(), tabs.end(), [&](auto& t) { return t.Table == table; }); };
  EXPECT_STREQ(find(ldGHSHP).CaptionKey, "popup_p");
  EXPECT_STREQ(find(ldGHSHP).Filter, "P");
  EXPECT_STREQ(find(ldSVHC).CaptionField, "h2");
  EXPECT_EQ(find(ldMSDSTemplateData).CaptionIndex, 1);
  // A tab without a caption key holds an empty string and not a null pointer; EXPECT_STREQ tells
  // the two apart.
  EXPECT_STREQ(find(ldMSDS).CaptionKey, "");
}

TEST(SetupTablesTest, ListsAreNarrowedToTheUsersCompanies) {
  const TUser free = SetupUser({urAdmin});
  // The ids 1 and 12 are chosen because the text of one begins the other, so a plain text search
  // for company 1 would also find company 12.
  const TUser restricted = SetupUser({urAdmUsers}, {1, 12});
  struct TCase {
    const char* Name;
    int Table;
    TUser User;
    // The bit 0x0100 is in each row. Narrowing adds 0x0210 for the companies and the register
    // files, and 0x0021 for the users.
    uint16_t Query;
    // The two lists run in parallel: the value at an index belongs to the field at the same index.
    // The users row needs four pairs per company, for an id that stands alone, first, in the
    // middle or last in the array. A user with [12,13] is matched by "[12," and by none of the
    // four patterns for 1.
    std::vector<RawUTF8> Fields, Values;
  };
  const std::vector<TCase> cases = {
      {"companies, free", ldCompany, free, 0x0100, {}, {}},
      {"companies", ldCompany, restricted, 0x0310, {"id"}, {"(1,12)"}},
      {"register files", ldFiles, restricted, 0x0310, {"no"}, {"(1,12)"}},
      // whole ids inside the JSON array: "1" never matches inside "[12]"
      {"users", ldUser, restricted, 0x0121,
       {"firmy", "firmy", "firmy", "firmy", "firmy", "firmy", "firmy", "firmy"},
       {"[1]", "[1,", ",1,", ",1]", "[12]", "[12,", ",12,", ",12]"}},
      {"other lists stay", ldUsage, restricted, 0x0100, {}, {}},
  };
  for (const TCase& c : cases) {
    // The filter argument is left empty, so the fixed fields can come only from the user's
    // companies.
    const TSetupListOpening o = SetupListOpening(c.Table, {}, c.User, 2, 0);
    EXPECT_EQ(o.QueryFlags, c.Query) << c.Name;
    EXPECT_EQ(o.FixedFields, c.Fields) << c.Name;
    EXPECT_EQ(o.FixedValues, c.Values) << c.Name;
  }
}

TEST(SetupTablesTest, EditFlagsOfTheEmbeddedLists) {
  const TUser admin = SetupUser({urAdmin});
  // 0x4001 is the plain case that the next checks vary: ldSVHC adds 0x0400, register files without
  // a company lose 0x0001, and the flags in the last argument are added, so 0x4001 with 0x20 gives
  // 0x4021.
  EXPECT_EQ(SetupListOpening(ldUsage, {}, admin, 1, 0).EditFlags, 0x4001u);
  EXPECT_EQ(SetupListOpening(ldSVHC, {}, admin, 1, 0).EditFlags, 0x4401u);
  // no companies: the register files have no edit bar
  EXPECT_EQ(SetupListOpening(ldFiles, {}, admin, 0, 0).EditFlags, 0x4000u);
  EXPECT_EQ(SetupListOpening(ldFiles, {}, admin, 3, 0x20).EditFlags, 0x4021u);
  // The tab's filter becomes a fixed pair, typ = P. The administrator has no companies, so it is
  // the only pair.
  const TSetupListOpening statements = SetupListOpening(ldGHSHP, QStringLiteral("P"), admin, 1, 0);
  EXPECT_EQ(statements.FixedFields, std::vector<RawUTF8>{"typ"});
  EXPECT_EQ(statements.FixedValues, std::vector<RawUTF8>{"P"});
}

// The length of the word decides, not its meaning: "Conne" has five letters and counts as
// connected, "Okay" has four and does not. An empty answer or one that is not JSON gives the
// negative state for both parts instead of failing.
TEST(SetupTablesTest, ConnectionStatesCountWordsLongerThanFourLetters) {
  struct TCase {
    RawUTF8 Answer;
    QString Server, Database;
  };
  const std::vector<TCase> cases = {
      {R"({"http":"Connected","db":"Connected"})", "ano", "ano"},
      {R"({"http":"Conne","db":"NA"})", "ano", "ne"},
      {R"({"http":"Okay","db":"Connected"})", "ne", "ano"},  // exactly four letters: not connected
      {R"({"http":"NA","db":"NA"})", "ne", "ne"},
      {"", "ne", "ne"},
      {"not json", "ne", "ne"},
  };
  for (const TCase& c : cases) {
    // The caller supplies the words for the two states, here "ano" and "ne", and gets them back as
    // the texts.
    const TConnectionStates s = ConnectionTestStates(c.Answer, "ano", "ne");
    EXPECT_EQ(s.Server, c.Server) << c.Answer;
    EXPECT_EQ(s.Database, c.Database) << c.Answer;
    // Connected follows the http word alone. The second row is connected although its db is "NA",
    // and the third is not although its database is.
    EXPECT_EQ(s.Connected, c.Server == "ano") << c.Answer;
  }
}

// ----- the save cycle --------------------------------------------------------

json SetupDocument() {
  return json{{"url", "https://central.example.invalid/"}, {"spin", 10},       {"proxy", "old-proxy"},
              {"proxyuser", ""},                            {"proxyport", "8"}, {"proxypass", ""},
              {"useproxy", false},                          {"lic", "10001"}};
}

// Loading and saving must be exact inverses for untouched values. A field that the load step
// alters would look like a change here and bring up the question.
TEST(SetupTablesTest, WithoutAChangeNothingIsAskedNorWritten) {
  const TAppSetting old;
  int asked = 0;
  // The callback would answer yes, so a question asked by mistake shows in the counter and also as
  // a save.
  const auto out = GenericSetupSave(GenericSetupLoad(old, SetupDocument()), old, SetupDocument(), {}, [&] {
    ++asked;
    return mrDialogYes;
  });
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(out.Asked);
  EXPECT_FALSE(out.Saved);
  EXPECT_FALSE(out.SettingsChanged);
  EXPECT_EQ(out.Setting, old);
}

// The proxy differs from the document's old-proxy, so the question is asked. After No, both the
// JSON document and the setting record must come back as they were, and no rebuild may be
// requested.
TEST(SetupTablesTest, NoDropsTheChanges) {
  const TAppSetting old;
  TGenericSetupValues v = GenericSetupLoad(old, SetupDocument());
  v.Proxy = "new-proxy";
  v.EnClass = false;
  const auto out = GenericSetupSave(v, old, SetupDocument(), {true, true}, [] { return mrDialogNo; });
  EXPECT_TRUE(out.Asked);
  EXPECT_FALSE(out.Saved);
  EXPECT_FALSE(out.SettingsChanged);
  EXPECT_FALSE(out.Rebuild);
  EXPECT_EQ(out.Settings, SetupDocument());
  EXPECT_EQ(out.Setting, old);
}

TEST(SetupTablesTest, OnlyTheRefreshPeriodChanges) {
  const TAppSetting old;
  struct TCase {
    int64_t Spin;
    int Interval;
  };
  // A period of 0 is written to the document as 0, but the interval handed back is 10 seconds.
  // Only the running interval is replaced, not the stored value.
  for (const TCase c : {TCase{30, 30}, TCase{0, 10}}) {
    TGenericSetupValues v = GenericSetupLoad(old, SetupDocument());
    v.Spin = c.Spin;
    const auto out = GenericSetupSave(v, old, SetupDocument(), {true, true}, [] { return mrDialogYes; });
    // Stops the test at once when nothing was saved, as the checks below would then say little.
    ASSERT_TRUE(out.Saved);
    EXPECT_TRUE(out.SettingsChanged);
    EXPECT_EQ(out.UpdateIntervalSeconds, c.Interval) << c.Spin;
    json expected = SetupDocument();
    // Assigning to an existing key of an ordered_json keeps its position, so the comparison covers
    // the order of the keys too.
    expected["spin"] = c.Spin;
    // the existing keys keep their spelling; nothing else changes
    EXPECT_EQ(out.Settings, expected) << c.Spin;
    EXPECT_FALSE(out.Rebuild);
    TAppSetting same = out.Setting;
    EXPECT_EQ(same.LabelSetting, old.LabelSetting);
  }
}

TEST(SetupTablesTest, WhichChangesRebuildTheRegisterViews) {
  struct TCase {
    const char* Name;
    // Each row changes one control after loading. The switches are flipped rather than set, so
    // they differ from the default whichever it is. The two numeric rows need defaults other than
    // 2 and 3, or they would test no change at all.
    std::function<void(TGenericSetupValues&)> Change;
    bool Rebuild;
  };
  const std::vector<TCase> cases = {
      {"English class names", [](TGenericSetupValues& v) { v.EnClass = !v.EnClass; }, true},
      {"GHS symbols", [](TGenericSetupValues& v) { v.GHSSymbol = !v.GHSSymbol; }, true},
      {"ADR symbols", [](TGenericSetupValues& v) { v.ADRSymbol = !v.ADRSymbol; }, true},
      {"responsible person", [](TGenericSetupValues& v) { v.AouPerson = !v.AouPerson; }, true},
      {"composition format", [](TGenericSetupValues& v) { v.ItemFormat = 2; }, true},
      {"modified marks", [](TGenericSetupValues& v) { v.Modified = !v.Modified; }, false},
      {"chat size", [](TGenericSetupValues& v) { v.ChatSize = 3; }, false},
  };
  const TAppSetting old;
  for (const TCase& c : cases) {
    TGenericSetupValues v = GenericSetupLoad(old, SetupDocument());
    c.Change(v);
    const auto out = GenericSetupSave(v, old, SetupDocument(), {true, false}, [] { return mrDialogYes; });
    EXPECT_EQ(out.Rebuild, c.Rebuild) << c.Name;
    // These controls belong to the setting record and not to the JSON document, so the document
    // counts as unchanged even where the views are rebuilt.
    EXPECT_FALSE(out.SettingsChanged) << c.Name;
  }
}

// Checks the conversions on the way from the controls to the record: the report path gains its
// closing slash, a picked list becomes a single id, a tick becomes 1 and the port loses its
// blanks.
TEST(SetupTablesTest, TheSavedRecordTakesTheControlsValues) {
  const TAppSetting old;
  TGenericSetupValues v = GenericSetupLoad(old, SetupDocument());
  v.ReportPath = "/home/user/reports";
  v.ProducerValue = "[2000007]";
  v.DistributorValue = "";
  v.Sarze = true;
  v.Horizontal = 3;
  v.WebPort = " 8181 ";
  v.Http = false;
  const auto out = GenericSetupSave(v, old, SetupDocument(), {true, false}, [] { return mrDialogYes; });
  EXPECT_EQ(out.Setting.ReportPath, "/home/user/reports/");
  EXPECT_EQ(out.Setting.LabelSetting.dd, 2000007);
  // An empty pick is stored as -1, the same value FirstPickedId gives for an empty text.
  EXPECT_EQ(out.Setting.LabelSetting.pd, -1);
  EXPECT_EQ(out.Setting.LabelSetting.Sarze, 1);
  EXPECT_EQ(out.Setting.LabelSetting.hs, 3);
  EXPECT_EQ(out.Setting.HTTPPort, "8181");
  EXPECT_FALSE(out.AskWebStart);
  // a ticked web API box asks before the server starts; Http stays until it runs
  v.Http = true;
  // Starts again from the same old record, so the only difference from the first save is the
  // ticked box.
  const auto web = GenericSetupSave(v, old, SetupDocument(), {true, false}, [] { return mrDialogYes; });
  EXPECT_TRUE(web.AskWebStart);
  EXPECT_EQ(web.Setting.Http, old.Http);
}

TEST(SetupTablesTest, TheFirstStartShowsTheDefaultRow) {
  // A null JSON for the record and an empty object for the document: each value checked below has
  // to come from a default, including the period of 10.
  const TGenericSetupValues v = GenericSetupLoad(AppSettingFromJson(json()), json::object());
  EXPECT_EQ(v.ReportPath, "DESKTOP");
  EXPECT_EQ(v.WebPort, "8080");
  EXPECT_TRUE(v.GHSSymbol);
  EXPECT_TRUE(v.ADRSymbol);
  EXPECT_EQ(v.ProducerValue, "[2000001]");
  EXPECT_EQ(v.Spin, 10);
}

// Only the first id of the list counts, so "[12,13]" gives 12. An empty text, an empty array and a
// first entry that is not a number all give -1, so callers need no separate check.
TEST(SetupTablesTest, FirstPickedId) {
  EXPECT_EQ(FirstPickedId("[12]"), 12);
  EXPECT_EQ(FirstPickedId("[12,13]"), 12);
  EXPECT_EQ(FirstPickedId(""), -1);
  EXPECT_EQ(FirstPickedId("[]"), -1);
  EXPECT_EQ(FirstPickedId("[\"x\"]"), -1);
}

}  // namespace
}  // namespace ulvek::test
