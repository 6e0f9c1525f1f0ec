// The rows of the browser's item table as "files" writes them, on raw item
// texts over a register table and workplace list of the test's own; the
// streaming writer's repeated keys and escapes; the rights letters, the
// caption widths and the removal of secret members.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "server/DataKeyScope.h"
#include "server/DataKeys.h"
#include "tests/server/PeerFixture.h"
#include "webapi/server/WebFileRoutes.h"
#include "webapi/server/WebRowWriter.h"
#include "webapi/server/WebStartRoutes.h"

namespace ulvek::test {
namespace {

using wjson = nlohmann::ordered_json;

// Raw JSON texts go straight into the row builder here, and the text it returns is compared
// character by character, so member order and repeated members count. The fixture first stores a
// register row, a workplace list and two attachments, because the builder looks names up there
// through the item table and the context. One test gives expected texts by hand, another gives odd
// and broken ones, and a third demands that BuildWebRow and BuildWebRowParsed agree. The remaining
// tests need no tables: they cover the per-thread key context, the JSON writer and the small start
// helpers.
class WebRowTest : public PeerFixture {
 protected:
  // The base setup must come first, as the lines after it use state and all. Both are published
  // through the global setters before a table is opened.
  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    SetAppState(state.get());
    SetAllData(all.get());
    // CreateObject below is given the same number, 3919050, so this register row has to exist
    // before it.
    Put(Open(ldFiles), 3919050, {{"name", "Web"}, {"filename", "web_items"}, {"no", 2000001}});
    ASSERT_EQ(all->CreateObject(ldtable0, 3919050), ldtable0);
    items = all->GetObject(ldtable0);
    if (!all->GetObject(ldaou0)) all->CreateObject(ldaou0, 3919050);
    TBasicData* places = all->GetObject(ldaou0);
    ASSERT_TRUE(places) << "no workplace list paired with the item table";
    Put(places, 2, {{"aou", "Laboratoř"}});
    Put(places, 7, {{"aou", "Sklad kyselin"}});
    // No entry of the first test's data refers to workplace 9, so its name must be missing from
    // that test's "aou"; the comparison rows further down do use it.
    Put(places, 9, {{"aou", "Nepoužitý sklad"}});
    Put(Open(ldAddonCategory), 1, {{"atyp", "Bezpečnostní karty"}}, "CZ");
    Put(Open(ldAddonCategory), 2, {{"atyp", "Návody"}}, "CZ");
    // The category is the text "[1]" here and the plain number 2 in the next row; both forms must
    // lead to the category's name. The upper-case PDF has to come out as "pdf".
    Put(Open(ldAddon), 3919101, {{"description", "Karta \"A\""}, {"atyp", "[1]"}, {"lng", "CZ"}, {"fname", "karta.PDF"}});
    Put(Open(ldAddon), 3919102, {{"description", "Návod"}, {"atyp", 2}, {"lng", "EN"}, {"fname", "navod.docx"}});
    context.Language = "CZ";
    context.LanguageName = [](const RawUTF8& code) { return code == "CZ" ? RawUTF8("cs") : RawUTF8("en"); };
  }
  // The globals are cleared before the base teardown, so that they no longer point to this
  // fixture's objects while those go away.
  void TearDown() override {
    SetAllData(nullptr);
    SetAppState(nullptr);
    PeerFixture::TearDown();
  }
  // Inserts the row by SQL instead of through the data set, so the stored text is exactly what the
  // test gave. EnsureTable runs first because the insert needs the table. The language defaults to
  // "A"; the categories pass "CZ".
  void Put(TBasicData* ds, int64_t id, const wjson& data, const std::string& lang = "A") {
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {id, lang, data.dump()});
  }
  TBasicData* items = nullptr;
  TWebRowContext context;
};

TEST_F(WebRowTest, ARowKeepsItsKeyOrderNamesEachWorkplaceOnceAndSplitsItsAttachments) {
  const std::string data = R"({"nazev_prod":"Kyselina sírová","bl":0,"jn":"kg","baleni":"2,5",)"
                           R"("aou":[[7,1,2,3],[7,4,5,6],[2,1,1,0]],"addonpublic":[3919101,3919102],"adr":0})";
  const std::string row =
      BuildWebRow(data, items, 5, {"jn", "adrun", "adr", "avg_storage", "package", "scard"}, context);
  const std::string card =
      R"({"id":3919101,"name":"Karta \"A\"","atyp":"Bezpečnostní karty","lng":"cs","ext":"pdf"})";
  // "jn" stands twice because it is a fixed member and also a requested key. The aou entry
  // [7,1,2,3] becomes ["7","Sklad kyselin","2","3",""]: the name replaces the second value and the
  // absent fifth is empty. "aouvalues" keeps the stored order, while "aou" lists workplace 2
  // before 7 and names 7 once. "avg_storage" joins the fourth values, 3, 6 and 0, and "2,5" with
  // its decimal comma gives the number 2.5 in "bcl".
  EXPECT_EQ(row, std::string(R"({"id":5,"nazev_prod":"Kyselina sírová","msds":0,)") + R"("addonbk":[)" + card +
                     R"(],"addon":[{"id":3919102,"name":"Návod","atyp":"Návody","lng":"en","ext":"docx"}],)"
                     R"("aou":["Laboratoř","Sklad kyselin"],)"
                     R"("aouvalues":[["7","Sklad kyselin","2","3",""],["7","4","5","6",""],["2","Laboratoř","1","0",""]],)"
                     R"("jn":"kg","baleni":"2,5","bcl":2.5,"jn":"kg","adrun":0,"adr":false,)"
                     R"("avg_storage":"3, 6, 0","package":"2,5 kg","scard":true})");
  // the attachment of the first card as text
  const std::string scarda = BuildWebRow(data, items, 5, {"scarda"}, context);
  EXPECT_NE(scarda.find(R"("scarda":)" + TWebRowWriter::Quoted(card)), std::string::npos) << scarda;
}

TEST_F(WebRowTest, RowsThatDoNotParseAreLeftOutAndOddMembersStayEmpty) {
  struct TCase {
    const char* Data;
    const char* Expected;  // empty: the row is left out
  };
  // An empty object and an array are valid JSON and still give no row. An aou stored as text
  // counts as no entries. Workplace 99 is not in the list, so its second value stays "1" and "aou"
  // gets no name. "Baleni" is found despite its capital, and 500 with unit g gives a bcl of 0.5.
  const TCase cases[] = {
      {"", ""},
      {"{", ""},
      {"{}", ""},
      {"[1,2]", ""},
      {R"({"nazev_prod":"A","aou":"[1,2]"})",
       R"({"id":3,"nazev_prod":"A","msds":0,"addonbk":[],"addon":[],"aou":[],"aouvalues":[],"jn":"","baleni":0,"bcl":0})"},
      {R"({"nazev_prod":"B","aou":[[99,1,1,1]],"addonpublic":""})",
       R"({"id":3,"nazev_prod":"B","msds":0,"addonbk":[],"addon":[],"aou":[],"aouvalues":[["99","1","1","1",""]],"jn":"","baleni":0,"bcl":0})"},
      {R"({"nazev_prod":"C","addonpublic":3919102,"Baleni":"500","jn":"g"})",
       R"({"id":3,"nazev_prod":"C","msds":0,"addonbk":[],"addon":[{"id":3919102,"name":"Návod","atyp":"Návody","lng":"en","ext":"docx"}],"aou":[],"aouvalues":[],"jn":"g","baleni":"500","bcl":0.5})"},
  };
  for (const TCase& k : cases) EXPECT_EQ(BuildWebRow(k.Data, items, 3, {}, context), k.Expected) << k.Data;
}

// No expected texts are written down: a failure shows that the two builders differ, not which one
// is right. A new awkward row can therefore be added without working out its result.
TEST_F(WebRowTest, TheOnePassRowsAnswerLikeTheFullParseOnAwkwardTexts) {
  // stored texts as older writers, hand edits and other clients leave them
  const char* rows[] = {
      R"({"prod_id":1,"nazev_prod":"Výrobek 1","bl":0,"jn":"l","baleni":"2","h":["H225","H319"],"P":["P210","P280"],)"
      R"("class":["H225","H319"],"adr":"0","mnozstvi":5,"aou":[[2,5,10,0],[9,1,2,3]]})",
      R"({"nazev_prod":"Kyselina \"A\" \\ a\/b \u00e9 \n\t","jn":"k\u0067","baleni":"1,5","h":["H\u0032"],"mnozstvi":"x\"y"})",
      R"({"nazev_prod":"Smajlík 😀 ∑","jn":"ml","baleni":"250","mnozstvi":"µg ž","class":"H3\/1"})",
      R"({"nazev_prod":"pár \ud83d\ude00","mnozstvi":"\ud83d"})",
      R"({"prod_id":5})",
      R"({"bl":"12","adr":"[30001]","baleni":"0,79","jn":"kg","mnozstvi":"7","class":"[\"H225\"]"})",
      R"({"bl":[0],"adr":30001,"baleni":2.50,"mnozstvi":1e2,"jn":"g","nazev_prod":-0})",
      R"({"bl":12345678901234567890,"adr":-3,"mnozstvi":-12345678901234567,"baleni":12345678901234567890})",
      R"({"nazev_prod":"s","aou":"[[7,1,2,3]]"})",
      R"({"nazev_prod":"s","aou":""})",
      R"({"nazev_prod":"s","aou":[]})",
      R"({"nazev_prod":"s","aou":[[]]})",
      R"({"nazev_prod":"s","aou":[[],[7]]})",
      R"({"nazev_prod":"s","aou":[[7,"x","y","z","w","navíc"]]})",
      R"({"nazev_prod":"s","aou":[[7,1,2,3],5]})",
      R"({"nazev_prod":"s","aou":[["7",true,false,null,"4"]]})",
      R"({"nazev_prod":"s","aou":[[ 7 , 1 , 2 , 3 ]]})",
      R"({"nazev_prod":"s","aou":[[7.0,1,2,3],[-0,1,2,3],[007,1]]})",
      R"({"nazev_prod":"s","aou":[[2,{"a":1},2,3]]})",
      R"({"nazev_prod":"s","aou":{"a":[[7]]}})",
      R"({"nazev_prod":"s","aou":7})",
      R"({"nazev_prod":"s","aou":[[9,1,1,1],[2,1,1,"2,5"],[9,0,0,0],[12,1,1,1]]})",
      R"({"nazev_prod":"s","aou":[["a\"b",1,2,3],[2,"x\\y",2,3]]})",
      R"({"JN":"kg","jn":"l","jn":"g","Baleni":"5","BALENI":"6","Nazev_Prod":"x","NAZEV_PROD":"y"})",
      R"({"Mnozstvi":1,"mnozstvI":2,"Mnozstvi":3,"h":1,"H":2})",
      R"( { "nazev_prod" : "A" , "h" : [ "H1" , "H2" ] , "P" : [ ] } )",
      R"({"h":{"a":1,"a":2},"mnozstvi":{"x":[1,2]},"P":[[1,[2,{"b":null}]]]})",
      R"({"nazev_prod":"n","mnozstvi":"null","class":null,"jn":null,"baleni":null,"bl":null})",
      R"({"nazev_prod":"n","mnozstvi":true,"class":false,"jn":true,"baleni":true,"adr":true})",
      R"({"nazev_prod":"d","datum_uziti":"2024-03-05","baleni":"","jn":"kg"})",
      R"({"nazev_prod":"d","datum_uziti":"05.03.2024","baleni":"3"})",
      R"({"nazev_prod":"a","addonpublic":[3919101,3919102],"aou":[[7,1,1,1]]})",
      R"({"nazev_prod":"a","addonpublic":"","aou":[[7,1,1,1]]})",
      R"({"nazev_prod":"a","addonpublic":null})",
      "{\"nazev_prod\":\"raw\ttab\nline\",\"jn\":\"kg\"}",
      "{\"nazev_prod\":\"bad \xff byte\"}",
      "{\"nazev_prod\":\"overlong \xc0\xaf\"}",
      "{\"nazev_prod\":\"surrogate \xed\xa0\x80\"}",
      "\xef\xbb\xbf{\"nazev_prod\":\"bom\"}",
      "{\"nazev_prod\":\"ctrl \\u0001 \\u001F \\u007f\",\"mnozstvi\":\"\\u0000\"}",
      R"({"nazev_prod":"x",})",
      R"({"nazev_prod":"x"} x)",
      R"({"nazev_prod":01})",
      R"({"nazev_prod":"x","h":[1,]})",
      R"({"nazev_prod":tru})",
      R"({"nazev_prod":"x","h":[1 2]})",
      "{", "{}", "[1]", " ", "",
  };
  // The second set repeats h and adrun, asks for H beside h and spells Mnozstvi with a capital, so
  // repeated and differently cased requests pass through both builders. The empty set leaves just
  // the fixed members.
  const std::vector<std::vector<RawUTF8>> keySets = {
      {"h", "p", "jn", "package", "adr", "avg_storage", "class", "mnozstvi"},
      {"adrun", "adr", "h", "h", "scard", "datum_uziti", "nazev_prod", "jn", "url", "sword", "id", "H", "aou", "lng",
       "msdsdate", "msdsdc", "p", "adrun", "Mnozstvi", "baleni"},
      {"avg_storage", "ghs"},
      {},
  };
  // With a copy of its own, the parsing builder cannot pick up anything the other may leave in the
  // context.
  TWebRowContext parsed = context;
  for (const auto& keys : keySets) {
    int64_t id = 100;
    for (const char* row : rows) {
      ++id;
      EXPECT_EQ(BuildWebRow(row, items, id, keys, context), BuildWebRowParsed(row, items, id, keys, parsed))
          << row << " with " << keys.size() << " keys";
    }
  }
}

TEST(WebRowScopeTest, ARequestsEnglishClassNamesStayOnItsThread) {
  const TDataKeyContext saved = GetDataKeyContext();
  // Sets the value outside the scope to false, so that a true seen below can only come from the
  // scope.
  SetDataKeySettings(false, saved.AouPerson);
  {
    TScopedDataKeyContext english(true, ldtable3);
    EXPECT_TRUE(GetDataKeyContext().EnClass);
    EXPECT_EQ(GetDataKeyContext().RegisterTable, ldtable3);
    bool other = true;
    // The flag starts as true, so the check fails unless the thread really reads false. The join
    // comes before the check, which makes reading it there free of a race.
    std::thread([&] { other = GetDataKeyContext().EnClass; }).join();
    EXPECT_FALSE(other);
    {
      // A nested scope without a value must keep the outer scope's true and not fall back to the
      // false set above.
      TScopedDataKeyContext session(std::nullopt);
      EXPECT_TRUE(GetDataKeyContext().EnClass);
    }
  }
  EXPECT_FALSE(GetDataKeyContext().EnClass);
  EXPECT_EQ(GetDataKeyContext().RegisterTable, saved.RegisterTable);
  // Puts the settings back for later tests in the same process.
  SetDataKeySettings(saved.EnClass, saved.AouPerson);
}

TEST(WebRowWriterTest, WritesARepeatedKeyAndEscapesTexts) {
  TWebRowWriter w;
  w.BeginObject();
  w.Key("jn");
  w.String("kg");
  w.Key("rows");
  w.BeginArray();
  w.Int(-3);
  w.Number(2.5);
  // A whole number must come out as 4, without a decimal part.
  w.Number(4);
  w.Bool(false);
  w.Raw(R"({"a":[]})");
  w.EndArray();
  w.Key("jn");
  w.String("a\"b\\c\n\x01é");
  w.EndObject();
  EXPECT_EQ(w.Text(), R"({"jn":"kg","rows":[-3,2.5,4,false,{"a":[]}],"jn":"a\"b\\c\n\u0001é"})");
}

TEST(WebStartHelpersTest, RightLettersFollowTheUserLevelBits) {
  // 128 alone gives all three letters, 1024 gives E and 512 gives G. The value 5 contains bit 1
  // and yields nothing, so the 1 added in other cases contributes no letter.
  const std::pair<int64_t, wjson> cases[] = {
      {255, wjson::array({"A", "E", "G"})},   {128, wjson::array({"A", "E", "G"})},
      {64 | 1, wjson::array({"E", "G"})},     {1024 | 512 | 1, wjson::array({"E", "G"})},
      {512 | 1, wjson::array({"G"})},         {1024, wjson::array({"E"})},
      {5, wjson::array()},                    {0, wjson::array()},
  };
  for (const auto& [level, letters] : cases) EXPECT_EQ(WebRightLetters(level), letters) << level;
}

// The width is 7 for each character of the first word, but at least the given minimum.
// "Bezpečnostní" has 12 characters, 84, so 110 stands; the 19-character word gives 133. Characters
// count, not UTF-8 bytes, and leading spaces are skipped: "Název" gives 35.
TEST(WebStartHelpersTest, CaptionWidthCountsTheFirstWord) {
  EXPECT_EQ(CaptionWidth("Bezpečnostní list", 110), 110);
  EXPECT_EQ(CaptionWidth("Bezpečnostnílistpro položku", 110), 7 * 19);
  EXPECT_EQ(CaptionWidth("", 110), 110);
  EXPECT_EQ(CaptionWidth("  Název", 10), 35);
}

TEST(WebStartHelpersTest, SecretMembersGoAtAnyDepth) {
  wjson doc = wjson::parse(R"({"username":"a","Password":"x","data":{"pwdHash":"y","salt":"z","keep":1},)"
                           R"("list":[{"token":"t","n":"b","s2skey":"k","chcp":"c"}]})");
  // The two names passed here add to those the function removes by itself: Password, pwdHash, salt
  // and token go without being listed. The object inside the array shows that lists are searched
  // too.
  RemoveSecretMembers(doc, {"s2skey", "chcp"});
  EXPECT_EQ(doc.dump(), R"({"username":"a","data":{"keep":1},"list":[{"n":"b"}]})");
}

}  // namespace
}  // namespace ulvek::test
