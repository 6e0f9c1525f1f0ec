// Data keys, code-table look-ups and the display form of stored values.

#include "server/DataKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "data/numbers/FormatSettings.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/TableRegistry.h"
#include "server/DataKeyScope.h"
#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// --- the data key table ---------------------------------------------------

TEST(DataKeyTableTest, EveryKeyFindsItsTable) {
  struct Case {
    const char* key;
    LoadData table;
  };
  // The table is chosen by the key alone. A key that is not in the rows is cut at its first "_"
  // and the rest is tried once: "item_cl" gives "cl", while "a_b_cl" leaves "b_cl", which is no
  // key.
  const Case cases[] = {
      {"ghstyp", ldGHSHP},
      {"ghs", ldGHSHP},
      {"h", ldGHSHP},
      {"p", ldGHSHP},
      {"pdur", ldGHSHP},
      {"post", ldGHSHP},
      {"pdop", ldGHSHP},
      {"class", ldClass},
      {"hghs", ldHGHS},
      {"skupenstvi", ldState},
      {"producer_id", ldProducer},
      {"lzv", ldLZV},
      {"pouzivani", ldStatus},
      {"skl_trida", ldStorageClass},
      {"adr", ldAdr},
      {"pouziti", ldUsage},
      {"skladovani", ldStorage},
      {"bl", ldMSDS},
      {"customfile", ldAddon},
      {"statusl", ldStatusL},
      {"stel", ldPelNpkEU},
      {"oel", ldPelNpkEU},
      {"expozice", ldPelNpk},
      {"exp_limit", ldPelNpk},
      {"kategorie", ldMSDSCategory},
      {"module", ldModule},
      {"acchcode", ldAccidentCode},
      {"filename", ldFiles},
      {"value", ldTemp},
      {"rep_sp", ldReportSpec},
      {"view", ldView},
      {"atyp", ldAddonCategory},
      {"d", ldSVHC},
      {"du", ldSVHC},
      {"haddon", ldGHSHP},
      {"hlabel", ldGHSHP},
      {"classno", ldClass},
      {"rclass", ldClass},
      {"cl", ldClass},
      {"zo", ldAouPerson},
      {"supplier", ldProducer},  // the distributor row behind it is never reached
      {"tis", ldTIS},
      {"msdstkey", ldMSDSTemplateTextSC},
      {"lng", ldLang},
      {"addonpublic", ldAddon},
      {"color", ldColorsMSDS},
      {"classification_code", ldClass},
      {"note", ldDossierNote},
      {"state", ldState},
      {"lang", ldLang},
      {"msdslang", ldLang},
      {"adrpack", ldAdrPackaging},
      {"apcode", ldADRPackagingCode},
      {"barva", ldColorsMSDS},
      {"cpr", ldCardProfile},
      {"pcn", ldPCNList},
      {"pcn2", ldPCNList},
      {"wastet", ldWaste},
      {"wastep", ldWaste},
      {"pcnlang", ldLang},
      {"pcat", ldMSDSCategory},
      {"zpsk", ldZPSK},
      {"blim", ldBioLimit},
      // a prefix and "_" before a key
      {"x_skupenstvi", ldState},
      {"item_cl", ldClass},
      {"a_b_cl", ldNone},  // only the part after the first "_" is tried
      // unknown, case-sensitive
      {"GHS", ldNone},
      {"Class", ldNone},
      {"xyz", ldNone},
      {"", ldNone},
      {"_", ldNone},
  };
  // The current register table is shared state that the look-up reads, so it is cleared here to
  // keep a value left by other code out of the results.
  SetCurrentRegisterTable(ldNone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(DataKeyTable(std::string_view(c.key)), c.table);
    EXPECT_EQ(DataKeyTable(QString::fromUtf8(c.key)), c.table);
  }
  // The count is pinned so that a new row cannot go in without this test being looked at. It
  // agrees with the 63 keys without a prefix above, plus "aou", "prod_id" and the second
  // "supplier" row.
  EXPECT_EQ(DataKeyRows().size(), 66u);
}

// "aou" and "prod_id" have no table of their own. With item table ldtable3 current, "prod_id"
// gives that table and "aou" the workplace table of the same number, ldaou3.
TEST(DataKeyTableTest, PlaceholdersFollowTheCurrentRegisterFile) {
  SetCurrentRegisterTable(ldNone);
  EXPECT_EQ(DataKeyTable("aou"), ldNone);
  EXPECT_EQ(DataKeyTable("prod_id"), ldNone);

  SetCurrentRegisterTable(ldtable3);
  EXPECT_EQ(DataKeyTable("aou"), ldaou3);
  EXPECT_EQ(DataKeyTable("prod_id"), ldtable3);
  // The prefix rule holds for placeholders too: "item_aou" is cut to "aou" and then resolved
  // through the register file.
  EXPECT_EQ(DataKeyTable("item_aou"), ldaou3);

  SetCurrentRegisterTable(ldaou3);  // not an item table
  EXPECT_EQ(DataKeyTable("aou"), ldNone);
  // The setting outlives the test, so it is put back to none for the tests that follow.
  SetCurrentRegisterTable(ldNone);
}

TEST(DataKeyTableTest, AScopedContextHoldsForItsThreadOnlyAndEndsWithTheScope) {
  const TDataKeyContext saved = GetDataKeyContext();
  // The session gets the opposite of what the outer scope sets below, so a value leaking in either
  // direction changes one of the checks.
  SetDataKeySettings(true, false);
  SetCurrentRegisterTable(ldNone);
  // The checks are only recorded while the scopes are open and asserted after they have closed.
  // The second thread writes its own flag, and the join before the next step makes that result
  // visible here.
  std::atomic<bool> inside{false}, otherThread{false}, nested{false}, afterNested{false};
  {
    // The three values are, in order, EnClass, AouPerson and the register table, as the next check
    // reads them back.
    TScopedDataKeyContext scope({false, true, ldtable3});
    const TDataKeyContext c = GetDataKeyContext();
    inside = !c.EnClass && c.AouPerson && c.RegisterTable == ldtable3;
    // another thread (the desktop, another request) keeps the session's settings
    std::thread([&] { otherThread = GetDataKeyContext().EnClass && GetDataKeyContext().RegisterTable == ldNone; }).join();
    {
      TScopedDataKeyContext inner({true, false, ldtable0});
      nested = GetDataKeyContext().EnClass && GetDataKeyContext().RegisterTable == ldtable0;
    }
    // Closing the inner scope must bring back the outer one (ldtable3), not the session's ldNone:
    // scopes nest like a stack.
    afterNested = !GetDataKeyContext().EnClass && GetDataKeyContext().RegisterTable == ldtable3;
  }
  EXPECT_TRUE(inside);
  EXPECT_TRUE(otherThread);
  EXPECT_TRUE(nested);
  EXPECT_TRUE(afterNested);
  EXPECT_TRUE(GetDataKeyContext().EnClass);
  EXPECT_EQ(GetDataKeyContext().RegisterTable, ldNone);
  // The session's settings are process-wide, so the values found at the start are put back by
  // hand; no scope does it for them.
  SetDataKeySettings(saved.EnClass, saved.AouPerson);
  SetCurrentRegisterTable(saved.RegisterTable);
}

TEST(DataKeyTableTest, TableNamesAndIdsRoundTrip) {
  // Every table number has to survive the way to its name and back. A number without a name, or
  // two numbers sharing one, fails here with the number in the trace.
  for (int t = 1; t < LoadDataCount; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(LoadDataByName(LoadDataName(t)), t);
  }
  // Names are matched whole: the "ld" prefix belongs to them and case counts, so "ldfiles" and
  // "Files" both give ldNone.
  EXPECT_EQ(LoadDataByName("ldFiles"), ldFiles);
  EXPECT_EQ(LoadDataByName("ldaou49"), ldaou49);
  EXPECT_EQ(LoadDataByName("ldfiles"), ldNone);
  EXPECT_EQ(LoadDataByName("Files"), ldNone);
  EXPECT_EQ(LoadDataByName(""), ldNone);
}

TEST(ControlTextToKeyTest, KindsAndTexts) {
  struct Case {
    char kind;
    const char* text;
    const char* key;
  };
  // Kind 'I' makes a two-digit pictogram code from the first number in the text and falls back to
  // 01 without one; "img_exclamation" has a code of its own. Kind 'D' gives "npk" for exactly
  // "expozice" and "pel" for the other texts here. Kind 'E' passes the text through, and an
  // unknown kind gives an empty key.
  const Case cases[] = {
      {'I', "ghs05", "GHS05"},
      {'I', "GHS5", "GHS05"},
      {'I', "img_ghs05", "GHS05"},
      {'I', "img_Ghs9x", "GHS09"},
      {'I', "img_ghs", "GHS01"},  // no number
      {'I', "g", "GHS01"},
      {'I', "img_exclamation", "E"},
      {'I', "x_", ""},
      {'D', "expozice", "npk"},
      {'D', "limit", "pel"},
      {'D', "Expozice", "pel"},
      {'E', "Hořlavá kapalina", "Hořlavá kapalina"},
      {'E', "", ""},
      {'I', "", ""},
      {'X', "ghs05", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + c.text);
    EXPECT_EQ(ControlTextToKey(c.kind, QString::fromUtf8(c.text)), c.key);
  }
}

// --- look-ups and formatting over a store ------------------------------------

class DataKeysTest : public test::StoreFixture {
 protected:
  // The base set-up runs first because it provides the state and the data that are then made
  // global. The key context and the number formats are saved before they are changed, so that
  // TearDown can restore what was there before the test.
  void SetUp() override {
    StoreFixture::SetUp();
    state->SetLanguage("CZ");
    SetAppState(state.get());
    SetAllData(all.get());
    savedKeys = GetDataKeyContext();
    SetDataKeySettings(false, false);
    SetCurrentRegisterTable(ldNone);
    savedFormat = LocalFormatSettings();
    SetLocalFormatSettings(CzechFormatSettings());
  }
  // Undoes SetUp in the opposite direction. The global pointers are cleared before the base class
  // tears down, so that they do not outlast the objects they point to.
  void TearDown() override {
    SetLocalFormatSettings(savedFormat);
    SetDataKeySettings(savedKeys.EnClass, savedKeys.AouPerson);
    SetCurrentRegisterTable(savedKeys.RegisterTable);
    SetAllData(nullptr);
    SetAppState(nullptr);
    StoreFixture::TearDown();
  }

  // A code table with its column keys.
  TBasicData* Table(LoadData t, std::vector<RawUTF8> columns) {
    TBasicData* ds = Open(t);
    auto info = std::make_shared<TColumnsInfo>();
    for (auto& c : columns) {
      TColumnInfo column;
      column.Key = c;
      info->push_back(column);
    }
    // The look-up picks its display columns from this list, not from the JSON of the rows, so a
    // test must name each column it expects to see. MissingDisplayColumnGivesAnEmptyText relies on
    // that.
    ds->Columns = info;
    return ds;
  }

  // Table 0 lets the key choose the table, and an empty language means the session's own. The text
  // context is fetched on each call, so a test may change the session's language between two
  // calls.
  QString Format(const RawUTF8& value, const RawUTF8& key, int table = 0, const RawUTF8& language = {}) {
    return FormatDataValue(value, key, table, language, DesktopTextContext());
  }

  // Each row has a long text in "t" and a short code in "cl"; the EnClass setting decides which of
  // the two is shown.
  void ClassRows() {
    TBasicData* cls = Table(ldClass, {"t", "cl"});
    Insert(cls, 1, {{"t", "Hořlavé kapaliny"}, {"cl", "Flam. Liq. 2"}});
    Insert(cls, 2, {{"t", "Žíravost pro kůži"}, {"cl", "Skin Corr. 1A"}});
    Insert(cls, 3, {{"t", "Akutní toxicita"}, {"cl", "Acute Tox. 4"}});
  }

  TFormatSettings savedFormat;
  TDataKeyContext savedKeys;
};

TEST_F(DataKeysTest, PlainTablesJoinTheValueWithoutAQuery) {
  struct Case {
    const char* value;
    const char* key;
    int table;
    const char* shown;
  };
  // No code table is opened in this test: the codes are their own display text and are only joined
  // with ", ". A table given by the caller wins over an unknown key, as the "whatever" case shows.
  const Case cases[] = {
      {R"(["H225","H319"])", "h", 0, "H225, H319"},
      {"H225", "h", 0, "H225"},
      {R"(["1","2"])", "acchcode", 0, "1, 2"},
      {R"(["PCN1"])", "pcn", 0, "PCN1"},
      {"free text", "xyz", 0, "free text"},
      {"[1,2,3]", "unknown", 0, "1, 2, 3"},
      {"[1", "unknown", 0, "1"},  // an unclosed array is read as far as it goes
      {"[\"H300\"]", "whatever", ldGHSHP, "H300"},
      // empty values
      {"", "h", 0, ""},
      {"   ", "h", 0, ""},
      {"{}", "h", 0, ""},
      {"[]", "h", 0, ""},
      {"null", "xyz", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " " + c.key);
    EXPECT_EQ(Format(c.value, c.key, c.table), QString::fromUtf8(c.shown));
  }
}

TEST_F(DataKeysTest, AmountListsShowOneColumnOfEveryWorkplace) {
  // One inner list per workplace: its id, then three amounts. "rsp" reads position 1, "skl"
  // position 2 and "prmn" position 3, whether the amounts are texts or numbers. The third entry
  // holds only the id, to show what a missing position gives.
  const RawUTF8 aou = R"([["1","10","20","30"],["2",5,6,7],["3"]])";
  struct Case {
    const char* value;
    const char* key;
    const char* shown;
  };
  // For "rsp" the three entries give "10", "5" and an empty text, joined to "10, 5, ". A key
  // without a position, or a value that is not a list of lists, gives "0" instead of an empty
  // text.
  const Case cases[] = {
      {aou.c_str(), "rsp", "10, 5, "},  // the short entry gives an empty item
      {aou.c_str(), "skl", "20, 6, "},
      {aou.c_str(), "prmn", "30, 7, "},
      {aou.c_str(), "skl_ks", "20, 6, "},
      {aou.c_str(), "xyz", "0"},
      {"[1,2]", "rsp", "0"},
      {"5", "rsp", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Format(c.value, c.key, ldAouI), QString::fromUtf8(c.shown));
  }
}

TEST_F(DataKeysTest, ClassesFollowTheValueOrderAndTheShortCodeSetting) {
  ClassRows();
  // The rows come back in the order of the codes in the value, 3 before 1, and not in the order of
  // their ids. The next lines show that ";" lists and quoted codes are read the same way.
  EXPECT_EQ(Format("[3,1]", "class"), "Akutní toxicita, Hořlavé kapaliny");
  EXPECT_EQ(Format("3;1", "item_cl"), "Akutní toxicita, Hořlavé kapaliny");
  EXPECT_EQ(Format(R"(["2"])", "class"), "Žíravost pro kůži");
  EXPECT_EQ(Format("[3,99,1]", "class"), "Akutní toxicita, Hořlavé kapaliny");  // unknown codes dropped
  EXPECT_EQ(Format("[99]", "class"), "");
  EXPECT_EQ(Format("abc", "class"), "");  // a numeric list must begin with a digit or "["

  // With EnClass on, the same codes show "cl" instead of "t".
  SetDataKeySettings(true, false);
  EXPECT_EQ(Format("[3,1]", "class"), "Acute Tox. 4, Flam. Liq. 2");
  // short codes are not tied to a language: another language still reads the local rows
  EXPECT_EQ(Format("[3,1]", "class", 0, "EN"), "Acute Tox. 4, Flam. Liq. 2");
}

// The local rows hold only the session's language, so for another one the row ids are sent to the
// server, the answer lands in the scratch table ldLngTemp and the text is read from there.
TEST_F(DataKeysTest, AnotherLanguageIsFetchedFromTheServerByRowId) {
  ClassRows();
  Open(ldLngTemp);
  json asked;
  RawUTF8 askedLanguage;
  // Stands in for the server: it records what was asked and puts the answer into the scratch table
  // itself, as the real request would have to before returning true.
  all->RequestIntoTable = [&](LoadData target, const RawUTF8& request, const json& data, const RawUTF8& language) {
    EXPECT_EQ(target, ldLngTemp);
    EXPECT_EQ(request, "requestdata");
    asked = data;
    askedLanguage = language;
    // the scratch table keeps the server's row id in its ROWID column
    TBasicData* scratch = all->GetObject(ldLngTemp);
    scratch->EnsureTable();
    // The row id must be the 3 that was asked for, because the answer is matched by it.
    state->Database()->Execute(
        "insert into " + scratch->TableName + "(ID,ROWID,Lang,Data) values(?,?,?,?)",
        {int64_t(3), int64_t(3), std::string("EN"), json{{"t", "Acute toxicity"}, {"cl", "Acute Tox. 4"}}.dump()});
    return true;
  };
  EXPECT_EQ(Format("[3]", "class", 0, "EN"), "Acute toxicity");
  EXPECT_EQ(askedLanguage, "EN");
  EXPECT_EQ(asked.value("where", ""), "rowid in (3)");
  // Rows left behind would mix with the next answer. The failing request below also depends on
  // this: it must give an empty text, not the English row fetched before.
  EXPECT_EQ(all->GetObject(ldLngTemp)->UpdateRowCount(), 0);  // the scratch table is emptied again

  // When the request fails, the text stays empty; the Czech row is not shown in its place.
  all->RequestIntoTable = [](LoadData, const RawUTF8&, const json&, const RawUTF8&) { return false; };
  EXPECT_EQ(Format("[3]", "class", 0, "EN"), "");
}

TEST_F(DataKeysTest, ColourFallsBackToTheValueOnlyWhenAskedByTable) {
  Table(ldColorsMSDS, {"t"});
  Insert(all->GetObject(ldColorsMSDS), 1, {{"t", "červená"}});
  // With the table named by the caller, an unknown code such as 77 is shown as it stands; when
  // only the key leads to the table, it gives an empty text.
  EXPECT_EQ(Format("1", "barva", ldColorsMSDS), "červená");
  EXPECT_EQ(Format("77", "barva", ldColorsMSDS), "77");
  EXPECT_EQ(Format("77", "barva"), "");
  EXPECT_EQ(Format("1", "barva"), "červená");
}

TEST_F(DataKeysTest, ListTablesShowTheirDisplayColumns) {
  Insert(Table(ldTIS, {"n", "city", "lng"}), 1, {{"n", "Toxikologické centrum"}, {"city", ""}, {"lng", "CZ"}});
  Insert(Table(ldProducer, {"vyrobce", "ico"}), 5, {{"vyrobce", "Chemie a.s."}, {"ico", "123"}});
  Insert(Table(ldWaste, {"code", "t"}), 1, {{"code", "150110*"}, {"t", "Obaly"}});
  Insert(all->GetObject(ldWaste), 2, {{"code", ""}, {"t", "Bez kódu"}});
  TBasicData* text = Table(ldMSDSTemplateText, {"t"});
  Insert(text, 1, {{"t", "první"}});
  Insert(text, 2, {{"t", "druhý"}});
  Insert(Table(ldStorageClass, {"class", "t"}), 4, {{"class", "3"}, {"t", "Hořlavé kapaliny"}});
  Insert(Table(ldCars, {"car", "spz"}), 2, {{"car", "Avia"}, {"spz", "1A2 3456"}});
  Insert(Table(ldUsage, {"t"}), 8, {{"t", "Čištění"}});

  struct Case {
    const char* value;
    const char* key;
    int table;
    const char* shown;
  };
  // Each table has its own display columns and separators: waste joins code and text with a blank
  // and leaves out an empty code, template texts are joined with " ; ", and most others use ", ".
  // Row ids differ from table to table, so a look-up in the wrong table finds nothing or another
  // text.
  const Case cases[] = {
      {"[1]", "tis", 0, "Toxikologické centrum, , CZ"},  // an empty cell keeps its place
      {"5", "producer_id", 0, "Chemie a.s."},
      {"[5]", "supplier", 0, "Chemie a.s."},
      {"[1,2]", "wastet", 0, "150110* Obaly, Bez kódu"},
      {"[2,1]", "", ldMSDSTemplateText, "druhý ; první"},
      {"[4]", "skl_trida", 0, "3, Hořlavé kapaliny"},
      {"[2]", "", ldCars, "Avia, 1A2 3456"},
      {"[8]", "pouziti", 0, "Čištění"},  // any other table shows "t"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " " + c.key);
    EXPECT_EQ(Format(c.value, c.key, c.table), QString::fromUtf8(c.shown));
  }
}

TEST_F(DataKeysTest, MissingDisplayColumnGivesAnEmptyText) {
  // The row does hold "vyrobce", but the table's column list does not, and the list decides: the
  // display column counts as missing.
  Insert(Table(ldProducer, {"nazev"}), 5, {{"vyrobce", "Chemie a.s."}, {"nazev", "x"}});
  EXPECT_EQ(Format("[5]", "producer_id"), "");
}

TEST_F(DataKeysTest, CharacterListsAndTextKeys) {
  TBasicData* svhc = Table(ldSVHC, {"mark", "t"});
  Insert(svhc, 1, {{"mark", "A"}, {"t", "Kandidátský seznam"}});
  Insert(svhc, 2, {{"mark", "B"}, {"t", "Příloha XIV"}});
  Insert(svhc, 3, {{"mark", "C"}, {"t", "Příloha XVII"}});
  // For this table every character of the value is a code of its own, matched on "mark": "AB"
  // means A and B, and "CA" keeps C first.
  EXPECT_EQ(Format("AB", "d"), "Kandidátský seznam, Příloha XIV");
  EXPECT_EQ(Format("CA", "du"), "Příloha XVII, Kandidátský seznam");

  // Languages are matched on the text code in "n", so the value holds "EN" and not a row id.
  TBasicData* lang = Table(ldLang, {"n", "t"});
  Insert(lang, 1, {{"n", "CZ"}, {"t", "čeština"}});
  Insert(lang, 2, {{"n", "EN"}, {"t", "angličtina"}});
  EXPECT_EQ(Format(R"(["EN","CZ"])", "lng"), "angličtina, čeština");
  EXPECT_EQ(Format("CZ", "msdslang"), "čeština");

  TBasicData* st = Table(ldState, {"t"});
  // The last argument is the row's indexint. It differs from the ids 10 and 11 on purpose: 2 finds
  // row 10 and 1 finds row 11, while a match on the id would find nothing.
  Insert(st, 10, {{"t", "kapalné"}}, "A", 0, "", 2);
  Insert(st, 11, {{"t", "pevné"}}, "A", 0, "", 1);
  EXPECT_EQ(Format("[2,1]", "skupenstvi"), "kapalné, pevné");  // matched on indexint, not on the id
}

TEST_F(DataKeysTest, ExposureLimitsSwitchToCasNumbersWhenLong) {
  // The key chooses the amount column: "exp_limit" reads "pel" and "expozice" reads "npk". A row
  // whose amount is empty or "-" is left out, which drops Xylen from the first text and Toluen
  // from the second. A filled "m" follows the name in square brackets.
  TBasicData* pel = Table(ldPelNpk, {"cas", "t", "m", "pel", "npk"});
  Insert(pel, 1, {{"cas", "67-64-1"}, {"t", "Aceton"}, {"m", ""}, {"pel", "800"}, {"npk", "1500"}});
  Insert(pel, 2, {{"cas", "108-88-3"}, {"t", "Toluen"}, {"m", "páry"}, {"pel", "200"}, {"npk", "-"}});
  Insert(pel, 3, {{"cas", "1330-20-7"}, {"t", "Xylen"}, {"m", ""}, {"pel", ""}, {"npk", "400"}});
  EXPECT_EQ(Format("[1,2,3]", "exp_limit"), "Aceton: 800; Toluen [páry]: 200");
  EXPECT_EQ(Format("[1,2,3]", "expozice"), "Aceton: 1500; Xylen: 400");

  // names that make the text longer than 200 bytes give way to CAS numbers
  for (int i = 0; i < 6; ++i)
    Insert(pel, 10 + i,
           {{"cas", "100-0" + std::to_string(i)}, {"t", std::string(40, 'a' + i)}, {"m", ""}, {"pel", "1"}});
  // The six names of 40 letters give 6 * 43 + 5 * 2 = 268 bytes, well over 200. This row has no
  // CAS number, so it must keep its name even in the short form.
  Insert(pel, 16, {{"cas", ""}, {"t", "Bez CAS"}, {"m", "aerosol"}, {"pel", "2"}});
  EXPECT_EQ(Format("[10,11,12,13,14,15,16]", "exp_limit"),
            "100-00: 1; 100-01: 1; 100-02: 1; 100-03: 1; 100-04: 1; 100-05: 1; Bez CAS [aerosol]: 2");

  TBasicData* eu = Table(ldPelNpkEU, {"cas", "t", "m", "stel", "oel"});
  Insert(eu, 1, {{"cas", "67-64-1"}, {"t", "Aceton"}, {"m", ""}, {"stel", "2420"}, {"oel", "1210"}});
  // Both keys lead to the same table, but each reads the column of its own name; for "x_oel" the
  // prefix is dropped before the column is chosen.
  EXPECT_EQ(Format("[1]", "stel"), "Aceton: 2420");
  EXPECT_EQ(Format("[1]", "oel"), "Aceton: 1210");
  EXPECT_EQ(Format("[1]", "x_oel"), "Aceton: 1210");
}

TEST_F(DataKeysTest, BiologicalLimits) {
  TBasicData* bio = Table(ldBioLimit, {"cas", "n", "v", "l"});
  Insert(bio, 1, {{"cas", "67-64-1"}, {"n", "aceton"}, {"v", "50 mg/l"}, {"l", "moč"}});
  Insert(bio, 2, {{"cas", "108-88-3"}, {"n", "toluen"}, {"v", "  "}, {"l", "krev"}});
  Insert(bio, 3, {{"cas", "71-43-2"}, {"n", "benzen"}, {"v", "1 %"}, {"l", "krev"}});
  // Each item is "l(n):v", joined by ";" without a blank. The toluene row is left out because its
  // "v" holds only blanks.
  EXPECT_EQ(Format("[1,2,3]", "blim"), "moč(aceton):50 mg/l;krev(benzen):1 %");
}

TEST_F(DataKeysTest, StorageInCzechAndEnglishNumberFormats) {
  TBasicData* storage = Table(ldStorage, {"t", "p", "typ", "unit"});
  // Amounts are stored with a decimal point whatever the language; the separator shown comes from
  // the text context. A unit counts only as a proper JSON list: "[\"t\"]" shows t, while "[kg]"
  // shows nothing.
  Insert(storage, 1, {{"t", "Sklad A"}, {"p", "2.5"}, {"typ", ""}, {"unit", "[kg]"}});
  Insert(storage, 2, {{"t", "Regál"}, {"p", "0"}, {"typ", "police"}, {"unit", "[kg]"}});
  Insert(storage, 3, {{"t", "Sklad B"}, {"p", "1500.75"}, {"typ", "max"}, {"unit", "[\"t\"]"}});
  // An amount that is no number is shown as 0, unlike the zero with a type in row 2. The blank at
  // the end of the name is kept, hence the two blanks in "Sud  0".
  Insert(storage, 4, {{"t", "Sud "}, {"p", "x"}, {"typ", ""}, {"unit", ""}});
  struct Case {
    const char* language;
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"CZ", "[1]", "Sklad A 2,5"},
      {"EN", "[1]", "Sklad A 2.5"},
      {"CZ", "[2]", "Regál"},  // a type with no amount shows the name alone
      {"CZ", "[3]", "Sklad B 1500,75 t (max)"},
      {"EN", "[3]", "Sklad B 1500.75 t (max)"},
      {"CZ", "[4]", "Sud  0"},
      {"EN", "[3,1,2]", "Sklad B 1500.75 t (max), Sklad A 2.5, Regál"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.value);
    // Must come before the calls to Format, which take their number format from the session as it
    // is then. Naming the session's own language explicitly has to give the same text as naming
    // none.
    state->SetLanguage(c.language);
    EXPECT_EQ(Format(c.value, "skladovani"), QString::fromUtf8(c.shown));
    EXPECT_EQ(Format(c.value, "skladovani", 0, c.language), QString::fromUtf8(c.shown));
  }
}

// Two callers of the same data language whose own formats differ (as two
// users of the web server may) format at the same time, each in its own
// formats; the session's language and formats stay as they were.
TEST_F(DataKeysTest, TwoCallersFormatInTheirOwnFormatsAtOnce) {
  TBasicData* storage = Table(ldStorage, {"t", "p", "typ", "unit"});
  Insert(storage, 1, {{"t", "Sklad A"}, {"p", "2.5"}, {"typ", ""}, {"unit", "[kg]"}});
  Insert(storage, 3, {{"t", "Sklad B"}, {"p", "1500.75"}, {"typ", "max"}, {"unit", "[\"t\"]"}});
  // Both callers use the language CZ and differ only in the decimal separator, so a wrong text can
  // only come from the other caller's formats.
  TFormatSettings points = CzechFormatSettings();
  points.DecimalSeparator = '.';
  const TTextContext commaUser{"CZ", CzechFormatSettings()};
  const TTextContext pointUser{"CZ", points};
  const QString commaText = QString::fromUtf8("Sklad B 1500,75 t (max), Sklad A 2,5");
  const QString pointText = QString::fromUtf8("Sklad B 1500.75 t (max), Sklad A 2.5");
  // Both texts are checked one after the other first, so that a failure in the threads below
  // points to shared state and not to the formatting itself.
  ASSERT_EQ(FormatDataValue("[3,1]", "skladovani", 0, {}, commaUser), commaText);
  ASSERT_EQ(FormatDataValue("[3,1]", "skladovani", 0, {}, pointUser), pointText);

  // Both threads wait for this flag, so that their loops overlap instead of the first one
  // finishing before the second starts.
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  auto run = [&](const TTextContext& text, const QString& expected) {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 200; ++i)
      if (FormatDataValue("[3,1]", "skladovani", 0, {}, text) != expected) wrong.fetch_add(1);
  };
  // std::thread copies its arguments, hence std::cref; the referenced objects live until both
  // joins are done.
  std::thread first(run, std::cref(commaUser), std::cref(commaText));
  std::thread second(run, std::cref(pointUser), std::cref(pointText));
  go.store(true);
  first.join();
  second.join();
  // Read only after both joins, when no thread can add to the count any more.
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(state->GetLanguage(), "CZ");
  EXPECT_EQ(LocalFormatSettings().DecimalSeparator, ',');
}

TEST_F(DataKeysTest, WorkplacesOfTheCurrentRegisterFile) {
  // The item and workplace tables below are created for this file row, number 5.
  Insert(Open(ldFiles), 5, {{"name", "Sklad"}, {"filename", "f5"}, {"no", 1}});
  ASSERT_EQ(all->CreateObject(ldtable0, 5), ldtable0);
  ASSERT_EQ(all->CreateObject(ldaou0, 5), ldaou0);
  TBasicData* aou = Table(ldaou0, {"aou", "zo"});
  // "zo" lists ids of the person table. Workplace 7 has person 4 and workplace 8 has none, so that
  // both forms of the text below occur.
  Insert(aou, 7, {{"aou", "Sklad chemikálií"}, {"zo", json::array({4})}});
  Insert(aou, 8, {{"aou", "Dílna"}, {"zo", json::array()}});
  Insert(Table(ldAouPerson, {"person"}), 4, {{"person", "Jan Novák"}});
  Insert(Table(ldtable0, {"prod_id", "nazev"}), 3, {{"prod_id", "P-003"}, {"nazev", "Aceton"}});

  // without a current register file the keys are unknown and shown as they stand
  EXPECT_EQ(Format("[7,8]", "aou"), "7, 8");

  SetCurrentRegisterTable(ldtable0);
  EXPECT_EQ(Format("[7,8]", "aou"), "Sklad chemikálií, Dílna");
  EXPECT_EQ(Format("[3]", "prod_id"), "P-003");
  // With AouPerson on, the persons follow the workplace in parentheses; a workplace with an empty
  // "zo" gets no parentheses at all.
  SetDataKeySettings(false, true);
  EXPECT_EQ(Format("[8,7]", "aou"), "Dílna, Sklad chemikálií (Jan Novák)");
}

// --- the query itself ----------------------------------------------------------

class QueryDataValuesTest : public DataKeysTest {
 protected:
  void SetUp() override {
    DataKeysTest::SetUp();
    TBasicData* pcn = Table(ldPCNList, {"pcn", "t"});
    // The codes hold characters that mean something in SQL: the apostrophe, the wildcards "%" and
    // "_", and a piece of a condition. 50X and axb are there to be found if a wildcard ever took
    // effect. Code n of the list becomes row id n with the text "row" and n.
    const char* codes[] = {"O'Neil", "50%", "50X", "a_b", "axb", "x') or 1=1 --"};
    for (int i = 0; i < 6; ++i) Insert(pcn, i + 1, {{"pcn", codes[i]}, {"t", "row" + std::to_string(i + 1)}});
  }
  static std::vector<std::string> Column(const TSQLUlvekTableDB& rows, const char* field) {
    std::vector<std::string> out;
    // Data rows count from 1 up to and including RowCount().
    for (int r = 1; r <= rows.RowCount(); ++r) out.emplace_back(rows.GetU(r, field));
    return out;
  }
};

TEST_F(QueryDataValuesTest, ValuesAreComparedAsTheyAre) {
  struct Case {
    const char* value;
    std::vector<std::string> found;
  };
  // The values must reach the query as plain data. A ";" separates codes as in the class lists, so
  // "O'Neil;a_b" is two codes, while the condition-like text is one code that finds only the row
  // holding exactly that text.
  const Case cases[] = {
      {R"(["O'Neil","50%","a_b"])", {"row1", "row2", "row4"}},
      {"O'Neil;a_b", {"row1", "row4"}},
      {"50%", {"row2"}},  // no wildcard: 50X stays out
      {"a_b", {"row4"}},  // nor axb
      {"x') or 1=1 --", {"row6"}},
      {"') or 1=1 --", {}},
      {"'", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto rows = QueryDataValues(c.value, "", "pcn", 0, false, "");
    ASSERT_TRUE(rows);
    EXPECT_FALSE(rows->Failed);
    auto found = Column(*rows, "t");
    // Sorted because this test is about which rows are found, not about their order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found);
  }
  EXPECT_EQ(all->GetObject(ldPCNList)->UpdateRowCount(), 6);
}

// The condition for the server travels as text, so the apostrophes have to be doubled inside it.
// "%" and "_" stay as they are, since "in" knows no wildcards.
TEST_F(QueryDataValuesTest, TheServerConditionDoublesApostrophes) {
  json asked;
  // Returning false is enough here: only the request is looked at, and the result must then say
  // Failed, which sets it apart from a query that found no rows.
  all->RequestIntoTable = [&](LoadData, const RawUTF8&, const json& data, const RawUTF8&) {
    asked = data;
    return false;
  };
  Open(ldLngTemp);
  auto rows = QueryDataValues(R"(["O'Neil","50%","a_b"])", "", "pcn", 0, true, "EN");
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->Failed);
  EXPECT_EQ(rows->RowCount(), 0);
  EXPECT_EQ(asked.value("t", ""), "pcnlist");
  EXPECT_EQ(asked.value("where", ""), "JsonGet(data,'pcn') in ('O''Neil','50%','a_b')");

  QueryDataValues("x') or 1=1 --", "", "pcn", 0, true, "EN");
  EXPECT_EQ(asked.value("where", ""), "JsonGet(data,'pcn') in ('x'') or 1=1 --')");
}

TEST_F(QueryDataValuesTest, EmptyValuesAndUnknownTablesAskNothing) {
  ClassRows();
  struct Case {
    const char* value;
    const char* key;
    int table;
  };
  // Either no usable code is left or no table is known: "abc" and "-1" begin with neither a digit
  // nor "[", as a numeric list must, "xyz" is no key, and ldNone names no table. The caller still
  // gets a result object with no rows, never a null pointer.
  const Case cases[] = {
      {"", "pcn", 0}, {"[]", "pcn", 0}, {"abc", "class", 0}, {"-1", "class", 0}, {"[1]", "xyz", 0}, {"[1]", "", ldNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " " + c.key);
    auto rows = QueryDataValues(c.value, "", c.key, c.table, true, "");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->RowCount(), 0);
  }
}

TEST_F(QueryDataValuesTest, ColumnsOfTheTableAndTheKeyColumn) {
  ClassRows();
  // The fifth argument asks for the key column as well. For classes the key is the row id, which
  // is added as the last column under the name "id".
  auto with = QueryDataValues("[1]", "", "class", 0, true, "");
  ASSERT_EQ(with->RowCount(), 1);
  EXPECT_EQ(with->FieldName(with->FieldCount() - 1), "id");
  EXPECT_GE(with->FieldIndex("t"), 0);
  EXPECT_GE(with->FieldIndex("cl"), 0);

  auto pcn = QueryDataValues("[\"a_b\"]", "", "pcn", 0, false, "");
  EXPECT_EQ(pcn->FieldCount(), 3);  // ID, pcn, t: "pcn" is a column already
  // Asking for the key column must not add "pcn" a second time, so the count stays at 3.
  auto pcnWith = QueryDataValues("[\"a_b\"]", "", "pcn", 0, true, "");
  EXPECT_EQ(pcnWith->FieldCount(), 3);
}

TEST_F(QueryDataValuesTest, StatementsAreLimitedToTheirType) {
  TBasicData* hp = Table(ldGHSHP, {"veta", "typ", "t"});
  Insert(hp, 1, {{"veta", "H225"}, {"typ", "H"}, {"t", "Vysoce hořlavá kapalina a páry."}});
  Insert(hp, 2, {{"veta", "H225"}, {"typ", "X"}, {"t", "jiný typ"}});
  Insert(hp, 3, {{"veta", "H319"}, {"typ", "H"}, {"t", "Způsobuje vážné podráždění očí."}});
  auto rows = QueryDataValues(R"(["H319","H225"])", "H", "h", 0, true, "");
  // H319 was asked for first but comes second: the query does not follow the order of the value. A
  // caller that needs that order sorts afterwards, as the next test does with SortByValues.
  EXPECT_EQ(Column(*rows, "veta"), (std::vector<std::string>{"H225", "H319"}));
  EXPECT_EQ(QueryDataValues("H225", "X", "h", 0, true, "")->RowCount(), 1);
  // The type is compared as data too, so this text matches no row instead of widening the
  // condition.
  EXPECT_EQ(QueryDataValues("H225", "H' or '1'='1", "h", 0, true, "")->RowCount(), 0);
}

TEST_F(QueryDataValuesTest, RowKeyListReadsTheKeyColumnOfTheTable) {
  ClassRows();
  auto cls = QueryDataValues("[3,1]", "", "class", 0, true, "");
  // RowKeyList keeps the order of the rows, so they are sorted into the order of the value first.
  cls->SortByValues({"3", "1"}, "id");
  EXPECT_EQ(RowKeyList(*cls, ldClass), "[3,1]");

  auto pcn = QueryDataValues(R"(["O'Neil","a_b"])", "", "pcn", 0, true, "");
  EXPECT_EQ(RowKeyList(*pcn, ldPCNList), R"(["O'Neil","a_b"])");

  // For states the key is "sid" and not the row id: the cells make up the rows (1, 4) and (2, 7),
  // and the list holds 4 and 7.
  auto states = TSQLUlvekTableDB::FromCells({"ID", "sid"}, {"1", "4", "2", "7"});
  EXPECT_EQ(RowKeyList(*states, ldState), "[4,7]");

  // without the key column it is read from the table, in the order of the rows
  auto ids = TSQLUlvekTableDB::FromCells({"ID", "t"}, {"4", "x", "1", "y"});
  // Row id 4 is "a_b" and row id 1 is "O'Neil" in the table filled by SetUp.
  EXPECT_EQ(RowKeyList(*ids, ldPCNList), R"(["a_b","O'Neil"])");

  // No rows give an empty text, not "[]".
  EXPECT_EQ(RowKeyList(*TSQLUlvekTableDB::CreateEmpty(), ldClass), "");
}

TEST_F(DataKeysTest, YesNoTextInTheCurrentLanguage) {
  TBasicData* tr = Open(ldTranslator);
  Insert(tr, 1, {{"n", "yes"}, {"t", "ano"}});
  Insert(tr, 2, {{"n", "no"}, {"t", "ne"}});
  struct Case {
    json value;
    const char* shown;
  };
  // The value may come as a boolean, a number, a text or null. An empty text and null both count
  // as no.
  const Case cases[] = {
      {true, "ano"}, {1, "ano"}, {"1", "ano"},    {"true", "ano"}, {false, "ne"},
      {0, "ne"},     {"", "ne"}, {nullptr, "ne"}, {"false", "ne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(YesNoText(c.value, DesktopTextContext()), QString::fromUtf8(c.shown));
  }
}

}  // namespace
}  // namespace ulvek
