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

class WebRowTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    SetAppState(state.get());
    SetAllData(all.get());
    Put(Open(ldFiles), 3919050, {{"name", "Web"}, {"filename", "web_items"}, {"no", 2000001}});
    ASSERT_EQ(all->CreateObject(ldtable0, 3919050), ldtable0);
    items = all->GetObject(ldtable0);
    if (!all->GetObject(ldaou0)) all->CreateObject(ldaou0, 3919050);
    TBasicData* places = all->GetObject(ldaou0);
    ASSERT_TRUE(places) << "no workplace list paired with the item table";
    Put(places, 2, {{"aou", "Laboratoř"}});
    Put(places, 7, {{"aou", "Sklad kyselin"}});
    Put(places, 9, {{"aou", "Nepoužitý sklad"}});
    Put(Open(ldAddonCategory), 1, {{"atyp", "Bezpečnostní karty"}}, "CZ");
    Put(Open(ldAddonCategory), 2, {{"atyp", "Návody"}}, "CZ");
    Put(Open(ldAddon), 3919101, {{"description", "Karta \"A\""}, {"atyp", "[1]"}, {"lng", "CZ"}, {"fname", "karta.PDF"}});
    Put(Open(ldAddon), 3919102, {{"description", "Návod"}, {"atyp", 2}, {"lng", "EN"}, {"fname", "navod.docx"}});
    context.Language = "CZ";
    context.LanguageName = [](const RawUTF8& code) { return code == "CZ" ? RawUTF8("cs") : RawUTF8("en"); };
  }
  void TearDown() override {
    SetAllData(nullptr);
    SetAppState(nullptr);
    PeerFixture::TearDown();
  }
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

TEST(WebRowScopeTest, ARequestsEnglishClassNamesStayOnItsThread) {
  const TDataKeyContext saved = GetDataKeyContext();
  SetDataKeySettings(false, saved.AouPerson);
  {
    TScopedDataKeyContext english(true, ldtable3);
    EXPECT_TRUE(GetDataKeyContext().EnClass);
    EXPECT_EQ(GetDataKeyContext().RegisterTable, ldtable3);
    bool other = true;
    std::thread([&] { other = GetDataKeyContext().EnClass; }).join();
    EXPECT_FALSE(other);
    {
      TScopedDataKeyContext session(std::nullopt);
      EXPECT_TRUE(GetDataKeyContext().EnClass);
    }
  }
  EXPECT_FALSE(GetDataKeyContext().EnClass);
  EXPECT_EQ(GetDataKeyContext().RegisterTable, saved.RegisterTable);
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
  const std::pair<int64_t, wjson> cases[] = {
      {255, wjson::array({"A", "E", "G"})},   {128, wjson::array({"A", "E", "G"})},
      {64 | 1, wjson::array({"E", "G"})},     {1024 | 512 | 1, wjson::array({"E", "G"})},
      {512 | 1, wjson::array({"G"})},         {1024, wjson::array({"E"})},
      {5, wjson::array()},                    {0, wjson::array()},
  };
  for (const auto& [level, letters] : cases) EXPECT_EQ(WebRightLetters(level), letters) << level;
}

TEST(WebStartHelpersTest, CaptionWidthCountsTheFirstWord) {
  EXPECT_EQ(CaptionWidth("Bezpečnostní list", 110), 110);
  EXPECT_EQ(CaptionWidth("Bezpečnostnílistpro položku", 110), 7 * 19);
  EXPECT_EQ(CaptionWidth("", 110), 110);
  EXPECT_EQ(CaptionWidth("  Název", 10), 35);
}

TEST(WebStartHelpersTest, SecretMembersGoAtAnyDepth) {
  wjson doc = wjson::parse(R"({"username":"a","Password":"x","data":{"pwdHash":"y","salt":"z","keep":1},)"
                           R"("list":[{"token":"t","n":"b","s2skey":"k","chcp":"c"}]})");
  RemoveSecretMembers(doc, {"s2skey", "chcp"});
  EXPECT_EQ(doc.dump(), R"({"username":"a","data":{"keep":1},"list":[{"n":"b"}]})");
}

}  // namespace
}  // namespace ulvek::test
