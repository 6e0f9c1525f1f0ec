// Compact record data turned into the rows of grids and pick lists, and the
// key/value lists of the report forms in their work tables.

#include "hazard/VisualDataPrepare.h"

#include <gtest/gtest.h>

#include "data/store/ColumnsInfo.h"
#include "server/DataKeys.h"
#include "tests/hazard/CatalogueFixture.h"
#include "tests/support/HazardRows.h"

namespace ulvek {
namespace {

using test::CatalogueFixture;
using json = nlohmann::ordered_json;

// Comparing parsed rows makes spacing irrelevant. A row that is not valid JSON throws here and so
// fails the test.
std::vector<json> Parsed(const TJSONRows& rows) {
  std::vector<json> out;
  for (const RawUTF8& r : rows) out.push_back(json::parse(r));
  return out;
}

TEST(RecordRowsTest, WorkplaceAmountsPerPackage) {
  struct Case {
    const char* name;
    const char* list;
    double amount;
    const char* unit;
    std::vector<json> rows;
  };
  // An entry lists workplace, rsp, skl and prmn, and the _ks values are these totals divided by
  // the package amount in kg. For 500 g that is 0.5, so 10 becomes 20; for 2 of the unknown unit
  // "ks" it is 2, so 10 becomes 5. An amount of 0 must not be divided by.
  const Case cases[] = {
      {"no workplaces: one row of zeros",
       "",
       5,
       "kg",
       {json::parse(R"({"aou":2000001,"rsp":0.0,"skl":0.0,"prmn":0.0,"rsp_ks":0.0,"skl_ks":0.0,"prmn_ks":0.0})")}},
      {"per package in the base unit",
       R"([[7,10,20,5]])",
       500,
       "g",
       {json::parse(R"({"aou":7,"rsp":10.0,"skl":20.0,"prmn":5.0,"rsp_ks":20.0,"skl_ks":40.0,"prmn_ks":10.0})")}},
      {"a package amount of 0 keeps the totals",
       R"([[7,10,20,5]])",
       0,
       "kg",
       {json::parse(R"({"aou":7,"rsp":10.0,"skl":20.0,"prmn":5.0,"rsp_ks":10.0,"skl_ks":20.0,"prmn_ks":5.0})")}},
      {"an unknown unit divides without conversion",
       R"([[7,10,20,5]])",
       2,
       "ks",
       {json::parse(R"({"aou":7,"rsp":10.0,"skl":20.0,"prmn":5.0,"rsp_ks":5.0,"skl_ks":10.0,"prmn_ks":2.5})")}},
      {"short entries read as zeros",
       R"([[7],[8,4]])",
       1,
       "kg",
       {json::parse(R"({"aou":7,"rsp":0.0,"skl":0.0,"prmn":0.0,"rsp_ks":0.0,"skl_ks":0.0,"prmn_ks":0.0})"),
        json::parse(R"({"aou":8,"rsp":4.0,"skl":0.0,"prmn":0.0,"rsp_ks":4.0,"skl_ks":0.0,"prmn_ks":0.0})")}},
      {"not a list of lists gives nothing", R"([7,8])", 1, "kg", {}},
      {"not JSON gives nothing", "[[7,", 1, "kg", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The leftover row is no JSON at all, so it would make Parsed throw if it survived. The cases
    // that give nothing must therefore empty the list as well.
    TJSONRows rows = {"old"};
    AouRowsToJSON(c.list, c.amount, c.unit, rows);
    EXPECT_EQ(Parsed(rows), c.rows);
  }
}

TEST(RecordRowsTest, PackageRowsUfiHistoryAndTradeNames) {
  TJSONRows rows;
  // Without values there is no row at all, unlike the workplace list, which then gives a row of
  // zeros.
  PackageRowToJSON({}, "P1", "Paint", rows, 1, "kg");
  EXPECT_TRUE(rows.empty());
  // The second and third values become rsp and skl; the first, "3", does not appear in the row,
  // and the missing fourth makes prmn 0. The package amount 0 leaves the _ks values equal to the
  // totals.
  PackageRowToJSON({"3", "4", "8"}, "P1", "Paint", rows, 0, "l");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(json::parse(rows[0]), json::parse(R"({"prod_id":"P1","nazev_prod":"Paint","rsp":4.0,"rsp_ks":4.0,
    "skl":8.0,"skl_ks":8.0,"prmn":0.0,"prmn_ks":0.0,"jn":"l","baleni":0.0})"));

  // The single package row from above must be replaced, not extended. The second entry stops after
  // the language, and its remaining members become empty texts.
  UfiHistoryToJSON(R"([["2024-01-02","CZ","u-1","UFI1","1","https://x"],["2025-01-01","EN"]])", rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(json::parse(rows[1]),
            json::parse(R"({"date":"2025-01-01","lng":"EN","uuid":"","ufi":"","r":"","url":""})"));
  // Valid JSON that is an object instead of a list empties the rows, the same as unreadable text
  // does for the trade names below.
  UfiHistoryToJSON(R"({"a":1})", rows);
  EXPECT_TRUE(rows.empty());

  TradeNamesToJSON(R"([["Paint","CZ","2"],["Farbe","DE"]])", rows);
  ASSERT_EQ(rows.size(), 2u);
  // The entry for "Farbe" has no third value, and its type falls back to "0".
  EXPECT_EQ(json::parse(rows[1])["tntyp"], "0");
  EXPECT_EQ(json::parse(rows[0])["tntyp"], "2");
  TradeNamesToJSON("no", rows);
  EXPECT_TRUE(rows.empty());
}

class PickerListsTest : public CatalogueFixture {
 protected:
  // Captions come from the translator and column kinds from the table info, joined by the name in
  // "n", so a layout such as "table" or "aoui" needs a row in both. The base SetUp has to run
  // first, because Open and the language rely on the state it prepares.
  void SetUp() override {
    CatalogueFixture::SetUp();
    const RawUTF8 lang = state->GetLanguage();
    TBasicData* tr = Open(ldTranslator);
    Insert(tr, 1, {{"n", "popup_h"}, {"t", "H statements"}}, lang);
    Insert(tr, 2, {{"n", "list"}, {"t", "List"}}, lang);
    Insert(tr, 3, {{"n", "columns"}, {"t", "Columns"}}, lang);
    Insert(tr, 4, {{"n", "keyvalue"}, {"typ", 1}, {"cols", json::parse(R"([["key","Key"],["value","Value"]])")}}, lang);
    Insert(tr, 5,
           {{"n", "table"},
            {"typ", 1},
            {"cols", json::parse(R"([["prod_id","Number"],["n","Name"],["h","H"],["rsp_ks","Per piece"],
                ["datum","Date"],["aou","Workplace"],["x",""]])")}},
           lang);
    Insert(tr, 6, {{"n", "aoui"}, {"typ", 1}, {"cols", json::parse(R"([["aou","Workplace"],["rsp","Amount"]])")}},
           lang);
    Insert(tr, 7, {{"n", "cmb_mtyp"}, {"v", json::array({"News", "Warning"})}}, lang);
    Insert(tr, 8, {{"n", "infomail"}, {"typ", 1}, {"t", "Mail types"}, {"cols", json::array()}}, lang);
    Insert(tr, 9, {{"n", "edt_sort"}, {"t", "Sort"}}, lang);
    TBasicData* ti = Open(ldTableInfo);
    Insert(ti, 1, {{"n", "keyvalue"}, {"cols", json::parse(R"([["key","c"],["value","c"]])")}});
    Insert(
        ti, 2,
        {{"n", "table"}, {"cols", json::parse(R"([["prod_id","c"],["n","c"],["h","c"],["rsp_ks","cfen"],["datum","cal"],
                       ["aou","c"],["x","c"]])")}});
    Insert(ti, 3, {{"n", "aoui"}, {"cols", json::parse(R"([["aou","c"],["rsp","cfen"]])")}});
    Insert(ti, 4, {{"n", "infomail"}, {"cols", json::parse(R"([["key","c"]])")}});
    // another language's translator, loaded already
    TBasicData* ext = Open(ldExtTranslator);
    // Sets the language by hand to match the rows inserted below. Just two names are translated
    // here, enough to tell this table from the first one.
    ext->LoadedLanguage = "EN";
    Insert(ext, 1, {{"n", "popup_h"}, {"t", "Hazard statements"}}, "EN");
    Insert(ext, 2, {{"n", "list"}, {"t", "The list"}}, "EN");
  }

  // Reads a work table back as "key=value" texts in row order, so that a test can compare content
  // and order at once. Data rows count from 1, and a select without a result gives an empty list.
  TTexts Values(LoadData t) {
    TTexts out;
    auto rows = all->GetObject(t)->Select({}, "", 0, {"key", "value"}, {});
    for (int r = 1; rows && r <= rows->RowCount(); ++r)
      out.push_back(RawUTF8(rows->GetU(r, "key")) + "=" + RawUTF8(rows->GetU(r, "value")));
    return out;
  }
};

TEST_F(PickerListsTest, FixedListsTakeTheirCaptionsOrTheKey) {
  // The list has a fixed set of keys, each with the name of a caption. The translator knows
  // popup_h alone, so the other rows show the bare name; the last one, pelnpkeu with popup_oel,
  // proves that this name is not always built from the key.
  ASSERT_TRUE(FillPickerList("rlist", {}, state->GetLanguage()));
  const TTexts rlist = Values(ldTemp);
  ASSERT_EQ(rlist.size(), 10u);
  EXPECT_EQ(rlist[0], "h=H statements");
  EXPECT_EQ(rlist[1], "p=popup_p");  // no translation
  EXPECT_EQ(rlist[9], "pelnpkeu=popup_oel");
  ASSERT_TRUE(all->GetObject(ldTemp)->Columns);
  EXPECT_EQ(TableTitle(*all->GetObject(ldTemp)->Columns), "List");
  EXPECT_EQ(ColumnByName(*all->GetObject(ldTemp)->Columns, "value").Caption, "Value");
  EXPECT_EQ(PickerListName(ldTemp), "rlist");

  TJSONRows rows;
  // With the last argument the rows are handed back in addition to filling the table, as the count
  // of 19 on both sides shows.
  ASSERT_TRUE(FillPickerList("rallfiles", {}, {}, &rows));
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(json::parse(rows[0])["key"], "h");
  // Keys are not unique in this list: "h" stands at index 0 and again at 12 with another caption.
  // Code that looks up a row by its key would find the first.
  EXPECT_EQ(json::parse(rows[12])["key"], "h");  // listed twice
  EXPECT_EQ(json::parse(rows[12])["value"], "cmb_ghstyp");
  EXPECT_EQ(Values(ldTemp).size(), 19u);

  // An unknown name is refused before anything is changed, so the table keeps the name of the list
  // it still holds.
  EXPECT_FALSE(FillPickerList("unknown", {}, {}));
  EXPECT_EQ(PickerListName(ldTemp), "rallfiles");
}

TEST_F(PickerListsTest, AListForAnotherLanguageLandsInTheSecondTable) {
  ASSERT_TRUE(FillPickerList("rlist", {}, {}));
  // The language decides the target: the own one, given here as an empty text, fills ldTemp,
  // another one fills ldTemp2. Both lists can thus be held side by side.
  ASSERT_TRUE(FillPickerList("rlist", {}, "EN"));
  EXPECT_EQ(Values(ldTemp)[0], "h=H statements");  // unchanged
  EXPECT_EQ(Values(ldTemp2)[0], "h=Hazard statements");
  EXPECT_EQ(TableTitle(*all->GetObject(ldTemp2)->Columns), "The list");
  EXPECT_EQ(PickerListName(ldTemp2), "rlist");
  // the table views ask for the list of TEMP again in a language
  Open(ldTemp2)->DeleteAll();
  // The call names no list; it takes "rlist" as remembered for ldTemp. The second table was
  // emptied first, so its ten rows must come from this refill.
  EXPECT_TRUE(RefillPickerList("EN"));
  EXPECT_EQ(Values(ldTemp2).size(), 10u);
}

TEST_F(PickerListsTest, CompareListsTheComparableColumnsOnce) {
  // Gathers the columns of both layouts, "table" and "aoui". The column aou occurs in both but is
  // listed once, while prod_id, rsp_ks, datum and the captionless x are left out.
  ASSERT_TRUE(FillPickerList("rcompare", {}, {}));
  EXPECT_EQ(Values(ldTemp), (TTexts{"n=Name", "h=H", "aou=Workplace", "rsp=Amount"}));
}

TEST_F(PickerListsTest, SortListOfASavedView) {
  Insert(Open(ldView), 4,
         {{"n", "My view"}, {"cols", json::parse(R"([["n",0,0,0,100],["rsp",1,1,0,80],["zz",0,0,0,50]])")}});
  // The value "4" is the id of the saved view. The keys are the positions of its columns, counted
  // from 0, and the captions are looked up in the layouts: rsp is found in "aoui" as "Amount",
  // while zz is in neither and shows its own name.
  ASSERT_TRUE(FillPickerList("ureportsort", {"4"}, {}));
  EXPECT_EQ(Values(ldTemp), (TTexts{"0=Name", "1=Amount", "2=zz"}));
  EXPECT_EQ(TableTitle(*all->GetObject(ldTemp)->Columns), "Sort");
  // without values the view remembered in TEMP
  Open(ldTemp)->DeleteAll();
  // Deleting the rows does not make the table forget the view, so the same three columns come
  // back.
  ASSERT_TRUE(FillPickerList("ureportsort", {}, {}));
  EXPECT_EQ(Values(ldTemp).size(), 3u);
}

TEST_F(PickerListsTest, InfoMailTypes) {
  // The keys are made of "mtyp" and the position in the list of cmb_mtyp, so reordering that list
  // would change which type a key stands for.
  FillInfoMailTypes({});
  EXPECT_EQ(Values(ldInfoMailTyp), (TTexts{"mtyp0=News", "mtyp1=Warning"}));
  EXPECT_EQ(TableTitle(*all->GetObject(ldInfoMailTyp)->Columns), "Mail types");
}

TEST_F(PickerListsTest, CustomStudiesOfTheCatalogue) {
  // The studies are found by the eccsid 12, not by the row's own id 3. In an entry the first value
  // is osi, the second the study and the sixth the organism, so the short entry leaves the
  // organism empty.
  Info(3, {{"eccsid", 12}, {"s", json::parse(R"([[6,"Acute","401","oral","LD50 300","rat"],[7,"Short"]])")}});
  ASSERT_TRUE(LoadEccsStudies(state->GetLanguage(), 12));
  auto rows = all->GetObject(ldCustomStudy)->Select({}, "", 0, {"osi", "study", "organism"}, {});
  ASSERT_EQ(rows->RowCount(), 2);
  EXPECT_EQ(rows->GetU(1, "osi"), "6");
  EXPECT_EQ(rows->GetU(1, "organism"), "rat");
  EXPECT_EQ(rows->GetU(2, "organism"), "");
  // a broken list empties the table and fails
  EXPECT_FALSE(StudiesToCustomStudy("[[1,", state->GetLanguage()));
  EXPECT_EQ(all->GetObject(ldCustomStudy)->UpdateRowCount(), 0);
}

TEST_F(PickerListsTest, SectionShortcutsOfTheDataSheetTemplates) {
  // The first template has an empty "d" and the last none, so their description is taken from "t".
  // The second uses "d", where "1.3 .. Supplier 1.3" loses its section number at both ends and the
  // dots. Type TXT does not take part.
  TBasicData* templates = Open(ldMsdsTemplate);
  Insert(templates, 1,
         {{"typ", "GBV"}, {"oddil", "2.1"}, {"t", "2.1. Classification"}, {"d", ""}, {"shortcut", "cls"}});
  Insert(templates, 2,
         {{"typ", "GBVF"}, {"oddil", "1.3"}, {"t", "x"}, {"d", "1.3 .. Supplier 1.3"}, {"shortcut", "sup"}});
  Insert(templates, 3, {{"typ", "TXT"}, {"oddil", "1.1"}, {"t", "Other"}, {"shortcut", "no"}});
  Insert(templates, 4, {{"typ", "GBV"}, {"oddil", "10.2"}, {"t", "10.2 Stability"}, {"shortcut", "st"}});
  FillMsdsTemplateTextSC();
  auto rows = all->GetObject(ldMSDSTemplateTextSC)->Select({}, "", 0, {"key", "desc", "value"}, {});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->RowCount(), 3);
  EXPECT_EQ(rows->GetU(1, "key"), "1.3");
  EXPECT_EQ(rows->GetU(1, "desc"), "Supplier");
  EXPECT_EQ(rows->GetU(1, "value"), "sup");
  EXPECT_EQ(rows->GetU(2, "desc"), "Classification");
  // Compared as text, "10.2" would come before "2.1"; by number it is the last.
  EXPECT_EQ(rows->GetU(3, "key"), "10.2");  // sections by number, not as text
}

TEST_F(PickerListsTest, ComponentsOfARegisterThatCarryAListCode) {
  // The list codes stand together in one text, so "D" must be found within "CD". Water has no
  // codes, which makes the second product a register entry without a match.
  Substance(5, {{"t", "Toluene"}, {"c", "108-88-3"}, {"e", "203-625-9"}, {"i", "601-021-00-3"}, {"d", "CD"}});
  Substance(7, {{"t", "Water"}, {"c", "7732-18-5"}, {"d", ""}});
  // The register must be known under no 1, the number passed to CreateObject below.
  Insert(Open(ldFiles), 1, {{"name", "Store"}, {"filename", "store"}, {"no", 1}});
  const LoadData table = all->CreateObject(ldtable0, 1);
  TBasicData* items = all->GetObject(table);
  ASSERT_NE(items, nullptr);
  // Each item is a pair of substance id and content. Thinner holds both substances but yields one
  // row, for toluene with its content "10-20"; the third product checks that an empty item list is
  // tolerated.
  Insert(items, 1, {{"prod_id", "P-1"}, {"nazev_prod", "Thinner"}, {"items", R"([[5,"10-20"],[7,"80"]])"}});
  Insert(items, 2, {{"prod_id", "P-2"}, {"nazev_prod", "Rinse"}, {"items", R"([[7,"100"]])"}});
  Insert(items, 3, {{"prod_id", "P-3"}, {"nazev_prod", "Empty"}, {"items", ""}});
  TJSONRows rows;
  EccsComponentsToJSON(table, "D", {}, rows);
  ASSERT_EQ(rows.size(), 1u);
  const json row = json::parse(rows[0]);
  EXPECT_EQ(row["prod_id"], "P-1");
  EXPECT_EQ(row["nazev_prod"], "Thinner");
  EXPECT_EQ(row["i"], "601-021-00-3");
  EXPECT_EQ(row["c"], "108-88-3");
  EXPECT_EQ(row["e"], "203-625-9");
  EXPECT_EQ(row["text"], "Toluene");
  EXPECT_EQ(row["hm"], "10-20");
  // A code that no component carries empties the rows left by the search before.
  EccsComponentsToJSON(table, "X", {}, rows);
  EXPECT_TRUE(rows.empty());
}

class HazardClassRowsTest : public test::HazardRowsFixture {};

TEST_F(HazardClassRowsTest, ClassRowsWithThePreselectedOnes) {
  TJSONRows rows;
  RawUTF8 selection;
  // class 4 has two rows: only the one with a given code; class 7 has one row
  HazardClassRows({"4", "7"}, {"H311"}, selection, rows);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(json::parse(rows[3]), json::parse(R"({"cl":"Acute Tox. 3","h":"H301","clid":"4"})"));
  // The selection is itself a JSON list in text form. Class 7 is in it although none of its codes
  // was given, because a class with a single row leaves nothing to choose.
  EXPECT_EQ(selection, "[5,8]");

  TDossierInfo info;
  // Classes and codes are paired by position: H311 goes with class 4 and H314 with class 7. The
  // third code has no class at its index and appears in neither row, even though H301 is a code of
  // class 4 too.
  info.cl = {"4", "7"};
  info.h = {"H311", "H314", "H301"};
  info.m = {1, 0};
  info.scllow = {0, 5};
  info.sclhigh = {0, 100};
  DossierClassesToJSON(info, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(json::parse(rows[0]),
            json::parse(R"({"cl":"Acute Tox. 3","m":1,"sllow":0.0,"slhigh":0.0,"h":"[\"H311\"]"})"));
  // The member h is a text that contains a JSON list, not a list itself, hence the comparison with
  // a string.
  EXPECT_EQ(json::parse(rows[1])["h"], R"(["H314"])");
}

}  // namespace
}  // namespace ulvek
