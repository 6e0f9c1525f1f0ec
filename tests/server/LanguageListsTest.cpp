// Language lists per screen, default window heights and the small texts
// built from translations and code tables.

#include "server/LanguageLists.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "server/ServerRequests.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The fixture builds an empty store over a fresh state set to Czech and registers it through
// SetServerServices, which is how lookups such as CardText, called without a store argument, reach
// the rows a test inserts. Open prepares a table on demand, Insert writes a raw row into it, and
// Translations does the same for the translator table. Texts are then read with the language
// context from Text.
class LanguageListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<tState>();
    state->SetLanguage("CZ");
    // The store gets the state's raw pointer, so the state must exist first and outlive it.
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    TServerServices s;
    s.AllData = all.get();
    SetServerServices(s);
  }
  // Services are cleared before the store they point to is freed, and the store goes before the
  // state it was built on.
  void TearDown() override {
    SetServerServices({});
    all.reset();
    state.reset();
  }
  TBasicData* Open(LoadData t) {
    if (!all->GetObject(t)) all->CreateObject(t);
    TBasicData* ds = all->GetObject(t);
    ds->EnsureTable();
    return ds;
  }
  void Insert(LoadData t, int64_t id, const json& data) {
    TBasicData* ds = Open(t);
    // A table name cannot be bound as a parameter, so it is joined into the text; the id and the
    // JSON are bound, so quotes in the data need no escaping.
    state->Database()->Execute("insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate) values(?,'A',?,0)",
                               {id, data.dump()});
  }
  // Ids start at 1 on every call, so a second call in one test would reuse them; pass all texts of
  // a test at once.
  void Translations(std::initializer_list<std::pair<const char*, const char*>> texts) {
    int64_t id = 1;
    for (const auto& [n, t] : texts) Insert(ldTranslator, id++, {{"n", n}, {"t", t}});
  }
  // The caller's language: the store's own.
  TTextContext Text() const { return {state->GetLanguage(), CzechFormatSettings()}; }
  void SetRights(TUserRights rights) {
    TUser u;
    u.Active = true;
    u.UserRights = rights;
    state->SetActiveUser(u);
  }
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
};

TEST_F(LanguageListsTest, ListKeyOfEachScreen) {
  struct Case {
    int Screen;
    bool Admin;
    const char* Before;
    const char* After;
  };
  // Screen 6 depends on the right: "label" for an admin, "ulvek" otherwise. Screen 0 leaves the
  // key as it came in, so "cl" stays "cl", while screens 1 and 28 overwrite even a filled key with
  // "ulvek".
  const Case cases[] = {
      {27, false, "", "cmr"},       {44, false, "", "cmr"},       {36, false, "", "pcnexport"},
      {45, false, "", "pcnexport"}, {73, false, "", "pcnexport"}, {43, false, "", "cl"},
      {65, false, "", "eccslang"},  {99, false, "", "eccslang"},  {107, false, "", "eccslang"},
      {6, true, "", "label"},       {6, false, "", "ulvek"},      {0, false, "cl", "cl"},
      {0, false, "", ""},           {1, false, "cmr", "ulvek"},   {28, true, "x", "ulvek"},
  };
  for (const auto& c : cases) {
    SetRights(c.Admin ? TUserRights{urAdmin} : TUserRights{urLogin});
    // The key is input and output at once, so each case starts from its own value.
    RawUTF8 key = c.Before;
    LanguageListKey(c.Screen, key);
    EXPECT_EQ(key, c.After) << "screen " << c.Screen;
  }
  // every screen of the table leads to a key that a language row can carry
  for (const auto& e : ScreenListKeys()) EXPECT_TRUE(IsSafeSQLName(e.Key)) << e.Key;
}

TEST_F(LanguageListsTest, ListsPerScreen) {
  Insert(ldLang, 1, {{"n", "CZ"}, {"t", "Čeština"}, {"n2", "CZ"}, {"ulvek", "1"}, {"cmr", "1"}, {"label", "1"}});
  Insert(ldLang, 2, {{"n", "EN"}, {"t", "English"}, {"n2", "GB"}, {"ulvek", "1"}, {"cl", "1"}, {"pcnexport", "1"}});
  Insert(ldLang, 3, {{"n", "DE"}, {"t", "Deutsch"}, {"n2", "DE"}, {"cmr", "1"}, {"cl", "1"}});
  Insert(ldLang, 4, {{"n", "SK"}, {"t", "Slovenčina"}, {"n2", "SK"}, {"pcnexport", "1"}, {"label", "1"}});
  struct Case {
    int Screen;
    bool Admin;
    std::vector<RawUTF8> Codes;
  };
  // A language is listed when its row carries the screen's key. No row carries "eccslang", yet
  // screen 65 expects EN, SK, DE: the "pcnexport" languages EN and SK, then DE from "cl", with EN
  // listed once.
  const Case cases[] = {
      {27, false, {"CZ", "DE"}}, {36, false, {"EN", "SK"}}, {43, false, {"EN", "DE"}}, {65, false, {"EN", "SK", "DE"}},
      {6, true, {"CZ", "SK"}},   {6, false, {"CZ", "EN"}},  {12, false, {"CZ", "EN"}},
  };
  for (const auto& c : cases) {
    SetRights(c.Admin ? TUserRights{urAdmin} : TUserRights{urLogin});
    RawUTF8 key;
    LanguageListKey(c.Screen, key);
    std::vector<RawUTF8> codes;
    for (const auto& item : LoadLanguageList(all.get(), key)) codes.push_back(item.Code);
    EXPECT_EQ(codes, c.Codes) << "screen " << c.Screen;
  }
  // The bracket shows n2, "GB", and not the code "EN" from n. Index 1 relies on the order CZ, EN.
  EXPECT_EQ(LoadLanguageList(all.get(), "ulvek")[1].Text, "(GB) English");
}

TEST_F(LanguageListsTest, CurrentLanguage) {
  // An empty code counts as the current language; otherwise the comparison is case-sensitive.
  EXPECT_TRUE(IsCurrentLanguage(""));
  EXPECT_TRUE(IsCurrentLanguage("CZ"));
  EXPECT_FALSE(IsCurrentLanguage("EN"));
  EXPECT_FALSE(IsCurrentLanguage("cz"));
}

TEST_F(LanguageListsTest, WindowHeights) {
  struct Case {
    std::optional<TMonitorArea> Monitor;
    int WorkArea, Default;
  };
  // The default is the design height less the task bar: 768 - (1080 - 1040) = 728, and 768 - (768
  // - 720) = 720. Without a monitor both functions answer 728.
  const Case cases[] = {
      {TMonitorArea{1080, 1040}, 1040, 728},  // a task bar of 40 pixels
      {TMonitorArea{1080, 1080}, 1080, 768},  // no task bar
      {TMonitorArea{768, 720}, 720, 720},
      {std::nullopt, 728, 728},  // no monitor
  };
  {
    // The fake lives only in this block, so the check after it asks the real platform.
    test::TFaked<test::TFakeMonitorSource> monitor;
    for (const auto& c : cases) {
      monitor->Monitor = c.Monitor;
      EXPECT_EQ(WorkareaHeight(), c.WorkArea);
      EXPECT_EQ(DefaultFormHeight(), c.Default);
    }
  }
  // the screens of the offscreen platform answer something sensible
  if (auto m = ActiveMonitor()) {
    EXPECT_GE(m->Height, m->WorkAreaHeight);
    EXPECT_EQ(DefaultFormHeight(), DesignFormHeight - (m->Height - m->WorkAreaHeight));
  }
}

TEST_F(LanguageListsTest, SafetyDataSheetAddress) {
  Translations({{"msdsdomain", "https://sds.example.com/"}});
  struct Case {
    int64_t Id;
    const char* Folder;
    const char* Url;
  };
  // Ids from 2000000 up use the caller's folder, 1 to 1999999 use "g", and zero or negative ids
  // give no address. The folder is percent-encoded, so its slash and question mark cannot split
  // the path or start a query.
  const Case cases[] = {
      {2000000, "10001", "https://sds.example.com/api/msds/10001/2000000"},
      {1999999, "10001", "https://sds.example.com/api/msds/g/1999999"},
      {1, "10001", "https://sds.example.com/api/msds/g/1"},
      {0, "10001", ""},
      {-5, "10001", ""},
      {2000001, "../x?y", "https://sds.example.com/api/msds/..%2Fx%3Fy/2000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildMsdsUrl(c.Folder, c.Id), c.Url) << c.Id;
}

TEST_F(LanguageListsTest, StatementAndPictogramTexts) {
  Translations({{"h_label", "Věty H"}, {"h_all", "Všechny"}, {"h_nodanger", "Bez nebezpečí"}, {"part", "Část"}});
  // "*" and "-" are replaced by translated words, while other codes are printed as they are. An
  // empty list gives no label either.
  EXPECT_EQ(HLabelText({"H300", "*", "-"}, Text()), "Věty H: H300, Všechny, Bez nebezpečí");
  EXPECT_EQ(HLabelText({"H300"}, Text()), "Věty H: H300");
  EXPECT_EQ(HLabelText({}, Text()), "");
  struct Case {
    const char* Codes;
    const char* Text;
  };
  const Case cases[] = {{"GHS01;GHS05", "GHS: GHS01, GHS05"},
                        {"BN", "GHS: Bez nebezpečí"},
                        {"GHS07;BN", "GHS: GHS07, Bez nebezpečí"},
                        {"", ""},
                        {"[]", ""},
                        {"null", ""}};
  for (const auto& c : cases) EXPECT_EQ(GhsCodesText(c.Codes, Text()), c.Text) << c.Codes;
  EXPECT_EQ(PartText("2", Text()), "Část 2");
}

TEST_F(LanguageListsTest, StatesCardsAndLookUps) {
  Translations({{"state", "Skupenství"}, {"scdescbk", "Bezpečnostní karta"}, {"scdesckhs", "Karta"}});
  // The sid is stored here as a number and below as the text "1"; the lookup has to match both.
  // Zero is a real state, not a missing one.
  Insert(ldState, 1, {{"sid", 0}, {"t", "pevné"}});
  Insert(ldState, 2, {{"sid", "1"}, {"t", "plynné"}});
  Insert(ldState, 3, {{"sid", 2}, {"t", "kapalné"}});
  Insert(ldState, 4, {{"sid", 3}, {"t", "aerosol"}});
  struct Case {
    const char* Letter;
    int Code;
    const char* Text;
  };
  // Only S, G and A have codes of their own; an empty letter and the lower-case "s" fall back to 2
  // like L.
  const Case cases[] = {{"S", 0, "Skupenství: pevné"},   {"G", 1, "Skupenství: plynné"},
                        {"A", 3, "Skupenství: aerosol"}, {"L", 2, "Skupenství: kapalné"},
                        {"", 2, "Skupenství: kapalné"},  {"s", 2, "Skupenství: kapalné"}};
  for (const auto& c : cases) {
    EXPECT_EQ(StateCode(c.Letter), c.Code) << c.Letter;
    EXPECT_EQ(StateText(c.Letter, Text()), c.Text) << c.Letter;
  }
  // Each letter of "SL" gets its own state line, the empty text is skipped, and CR LF stands
  // between lines but not after the last.
  EXPECT_EQ(SafetyCardDescription("BK", "SL", {"Líh", "", "H225"}, Text()),
            "Bezpečnostní karta\r\nSkupenství: pevné\r\nSkupenství: kapalné\r\nLíh\r\nH225");
  EXPECT_EQ(SafetyCardDescription("KHS", "G", {}, Text()), "Karta\r\nSkupenství: plynné");

  Insert(ldCard, 1, {{"n", "CT3"}, {"t", "Nádoba %s musí být uzavřena"}});
  // Number 2 finds the row named CT3, one higher; number 3 finds nothing because there is no CT4.
  EXPECT_EQ(CardText(2, "A'1"), "Nádoba A'1 musí být uzavřena");
  EXPECT_EQ(CardText(3, "x"), "");
  Insert(ldAnnexOrgan, 1, {{"key", "liver"}, {"t", "játra"}});
  EXPECT_EQ(AnnexOrganText("liver"), "játra");
  // Joined into the SQL text, this key would close the literal and match the liver row, so the
  // expected answer is empty.
  EXPECT_EQ(AnnexOrganText("' or 1=1 --"), "");
  Insert(ldFiles, 1, {{"filename", "sklad.json"}, {"no", 7}});
  EXPECT_EQ(FileNumberByName("sklad.json"), 7);
  EXPECT_EQ(FileNumberByName("other.json"), 0);
}

TEST_F(LanguageListsTest, NothingWithoutData) {
  // With no store registered, the lookups must answer empty or zero instead of following a null
  // pointer.
  SetServerServices({});
  EXPECT_EQ(AnnexOrganText("liver"), "");
  EXPECT_EQ(FileNumberByName("x"), 0);
  EXPECT_EQ(CardText(1, "x"), "");
  EXPECT_EQ(SmallTextTranslation("part", Text()), "");
}

}  // namespace
}  // namespace ulvek::test
