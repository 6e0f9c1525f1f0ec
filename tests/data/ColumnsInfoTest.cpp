/*
 * Checks how a table's grid columns are built from two stored sources: a definition row, which
 * gives keys, type codes and widths, and a caption row in the wanted language, which gives
 * captions, display widths and the title. LoadTableColumns joins the two by column key and then
 * applies adjustments for certain tables. The fixture's Define and Caption write these rows, so
 * they must run before the load that is to see them. The last test needs no store and works on
 * column arrays in memory.
 */
#include "data/store/ColumnsInfo.h"

#include <gtest/gtest.h>

#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Opens the two lists that hold definitions and captions; the counters give every inserted row its
// own id.
class ColumnsTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    info = Open(ldTableInfo);
    tr = Open(ldTranslator);
  }
  // Writes a definition row. The extra members can carry the mark setting "m" and the index keys
  // "ic" and "i".
  void Define(const std::string& name, const std::string& cols, json extra = json::object()) {
    json d = {{"n", name}};
    d.update(extra);
    // "cols" is stored as the JSON array itself, or as given when it is not JSON
    json parsed = json::parse(cols, nullptr, false);
    // The parser was told not to throw, so text that is not JSON arrives here as a discarded
    // value. Such text has to go in by direct SQL, since Insert takes a JSON object.
    if (parsed.is_discarded()) {
      std::string doc = d.dump();
      // The text is put in before the closing brace: {"n":"eccs"} becomes
      // {"n":"eccs","cols":[...]}. The comma is right because "n" is already there.
      doc.insert(doc.size() - 1, ",\"cols\":" + cols);
      state->Database()->Execute(
          "insert into " + info->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
          {++infoId, std::string("A"), doc});
      return;
    }
    d["cols"] = parsed;
    Insert(info, ++infoId, d);
  }
  // Writes a caption row whose columns are arrays of key, caption and width. Only rows of type "1"
  // are meant for the column captions; others serve to show that they are passed over.
  void Caption(const std::string& name, const json& cols, const std::string& title, const std::string& typ = "1",
               TBasicData* table = nullptr, const std::string& lang = "CZ") {
    Insert(table ? table : tr, ++trId, {{"n", name}, {"typ", typ}, {"cols", cols}, {"t", title}}, lang);
  }
  TBasicData* info = nullptr;
  TBasicData* tr = nullptr;
  int64_t infoId = 0, trId = 0;
};

TEST_F(ColumnsTest, BuildsColumnsFromDefinitionAndCaptionRows) {
  // An entry holds key, type code, width, sort type and format, and values may be missing at the
  // end.
  Define("msds", R"([["nazev","c",200,0,1],["cas","ci"],["datum","d",80,2],["barva","cf",10],["eurl","m"],
                    ["phist","cfe",50,7],["bad",5],["odd","zz",3],[],"loose"])",
         {{"m", "false"}, {"i", "idx"}, {"ic", "cas"}});
  Caption("msds",
          json::array({json::array({"nazev", "Název", 150}), json::array({"cas", "CAS", -1}),
                       json::array({"datum", "Datum"}), json::array({"unknown", "X", 5})}),
          "Bezpečnostní listy");
  Caption("msds", json::array({json::array({"nazev", "Wrong row", 1})}), "Other", "2");

  TColumnsInfo c;
  LoadTableColumns(all.get(), c, "msds");
  // Six of the ten entries remain.
  ASSERT_EQ(c.size(), 6u);  // "bad" (code not text), "odd" (unknown code), [] and "loose" skipped
  struct Expect {
    const char* key;
    const char* caption;
    int defined, width;
    bool visible;
    TSortType sort;
    uint8_t filter, type, format;
    TColumnAlignment align;
  };
  // Visibility comes from the caption row: "nazev" is shown with 150 in place of its defined 200,
  // "cas" is hidden by its width of -1, and "datum" is shown with width 0 because its entry gives
  // none. The last three have no caption entry and stay hidden.
  const Expect expect[] = {
      {"nazev", "Název", 200, 150, true, soString, fText, 1, 1, TColumnAlignment::Left},
      {"cas", "CAS", 0, -1, false, soString, fList, 4, 0, TColumnAlignment::Right},
      {"datum", "Datum", 80, 0, true, soDate, fDate, 9, 0, TColumnAlignment::Center},
      // msds adjustments: barva becomes "l", eurl "c", phist "c" with a text filter
      {"barva", "", 10, 0, false, soString, fBool, 3, 0, TColumnAlignment::Right},
      {"eurl", "", 0, 0, false, soString, fText, 1, 0, TColumnAlignment::Left},
      {"phist", "", 50, 0, false, soMFloat, fText, 1, 0, TColumnAlignment::Right},
  };
  for (size_t i = 0; i < std::size(expect); ++i) {
    SCOPED_TRACE(expect[i].key);
    EXPECT_EQ(c[i].Key, expect[i].key);
    EXPECT_EQ(c[i].Caption, expect[i].caption);
    EXPECT_EQ(c[i].DefinedWidth, expect[i].defined);
    EXPECT_EQ(c[i].Width, expect[i].width);
    EXPECT_EQ(c[i].Visible, expect[i].visible);
    EXPECT_EQ(c[i].SortType, expect[i].sort);
    EXPECT_EQ(c[i].FilterKind, expect[i].filter);
    EXPECT_EQ(c[i].TypeCode, expect[i].type);
    EXPECT_EQ(c[i].Format, expect[i].format);
    EXPECT_EQ(c[i].Alignment, expect[i].align);
  }
  EXPECT_EQ(TableTitle(c), "Bezpečnostní listy");
  // The text "false" switches marks off, just as a boolean would.
  EXPECT_FALSE(TableHasMarks(c));
  // True asks for the key of the text index, stored as "ic", and false for that of the integer
  // index, stored as "i".
  EXPECT_EQ(IndexKeyName(c, true), "cas");
  EXPECT_EQ(IndexKeyName(c, false), "idx");
}

TEST_F(ColumnsTest, NumberedTablesShareTheirDefinitionAndFixedAdjustments) {
  Define("table", R"([["nazev","c"],["barva","c"],["eurl","m"],["mnozstvi","l"],["datum","cb"],["n","ci"]])",
         {{"ic", "nazev"}, {"i", "n"}});
  Caption("table", json::array({json::array({"nazev", "Název", 100})}), "Registr");
  Define("storage", R"([["typ","c"]])");
  Caption("storage", json::array(), "Sklady");
  Define("cmr", R"([["adrpack","c",0,0,3],["zpusob_skladovani","c"]])");
  Caption("cmr", json::array({json::array({"zpusob_skladovani", "Způsob", 40})}), "CMR");
  Define("files", R"([["no","ci"]])");
  Caption("files", json::array(), "Soubory");
  Define("filter", R"([["cv","ci"]])");  // without a caption row nothing is adjusted
  Define("tableinfo", R"([["barva","c"]])");

  TColumnsInfo t7;
  // The number is dropped to find the definition, so "table7" uses the rows written for "table".
  LoadTableColumns(all.get(), t7, "table7");
  ASSERT_EQ(t7.size(), 6u);
  EXPECT_TRUE(TableHasMarks(t7));  // "m" missing
  // The definition gives "barva" the code "c", yet the adjustment turns it into type 3, as it does
  // in the other tables.
  EXPECT_EQ(ColumnByName(t7, "barva").TypeCode, 3);
  EXPECT_EQ(ColumnByName(t7, "eurl").TypeCode, 1);
  EXPECT_EQ(ColumnByName(t7, "eurl").FilterKind, fText);

  TColumnsInfo c;
  LoadTableColumns(all.get(), c, "storage");
  EXPECT_EQ(c[0].TypeCode, 3);
  LoadTableColumns(all.get(), c, "cmr");
  // "adrpack" has no caption entry and would be hidden, but the adjustment for this table shows it
  // with a fixed width and resets its format from 3 to 0.
  EXPECT_TRUE(c[0].Visible);
  EXPECT_EQ(c[0].Width, 120);
  EXPECT_EQ(c[0].Format, 0);
  // The reverse case: a caption with width 40 would show this column, and the adjustment hides it.
  EXPECT_FALSE(c[1].Visible);
  EXPECT_EQ(c[1].Format, 2);
  LoadTableColumns(all.get(), c, "files");
  // A column coded "ci" is normally aligned right, as "filter" shows below; "files" moves it to
  // the left.
  EXPECT_EQ(c[0].Alignment, TColumnAlignment::Left);
  LoadTableColumns(all.get(), c, "filter");
  EXPECT_EQ(c[0].Alignment, TColumnAlignment::Right);
  LoadTableColumns(all.get(), c, "tableinfo");
  EXPECT_EQ(c[0].TypeCode, 1);  // no adjustment for tableinfo
  LoadTableColumns(all.get(), c, "nothing");
  EXPECT_TRUE(c.empty());
}

TEST_F(ColumnsTest, MalformedDefinitionKeepsTheGoodColumns) {
  // The comma before the bracket makes the second entry invalid, and with it the whole array, so
  // the columns have to be recovered entry by entry.
  Define("eccs", R"([["a","c"],["b","c",],["c","c"]])");  // one entry is not JSON
  TColumnsInfo c;
  LoadTableColumns(all.get(), c, "eccs");
  EXPECT_EQ(ColumnNames(c, false), (std::vector<RawUTF8>{"a", "c"}));
  EXPECT_TRUE(VisibleColumnNames(c).empty());  // no caption row: all hidden
}

TEST_F(ColumnsTest, DataSetsLoadColumnsIndexKeysAndRegisterTypes) {
  Define("eccs", R"([["cas","c"],["ec","c"]])", {{"ic", "cas"}, {"i", "ec"}});
  Define("table", R"([["n"],["pocet","c"],["mnozstvi","l"],["datum","cb"]])");
  TBasicData* eccs = Open(ldEccs);
  eccs->LoadColumns();
  ASSERT_NE(eccs->Columns, nullptr);
  EXPECT_EQ(eccs->Columns->size(), 2u);
  EXPECT_EQ(eccs->IndexCharKey, "cas");
  EXPECT_EQ(eccs->IndexIntKey, "ec");
  // Column types are not set for this list, in contrast to the register created below.
  EXPECT_TRUE(eccs->ColumnTypes.empty());

  // The register's entry in the file list, with number 5, is written before the register is
  // created.
  Insert(Open(ldFiles), 5, {{"name", "Sklad"}, {"filename", "table_5"}, {"no", 5}});
  ASSERT_EQ(all->CreateObject(ldtable0, 5), ldtable0);
  TBasicData* reg = all->GetObject(ldtable0);
  // Creating the register has already loaded its columns; no separate call is needed.
  ASSERT_NE(reg->Columns, nullptr);
  // The types do not follow the type codes alone: "pocet" has the code "c", used for texts
  // elsewhere, and becomes an integer. A column without a code is a text.
  std::vector<std::pair<std::string, TFieldType>> want = {{"n", TFieldType::Text},
                                                          {"pocet", TFieldType::Integer},
                                                          {"mnozstvi", TFieldType::Float},
                                                          {"datum", TFieldType::Date}};
  EXPECT_EQ(reg->ColumnTypes, want);

  all->LoadColumns();  // reloads every list
  EXPECT_EQ(eccs->Columns->size(), 2u);
}

TEST_F(ColumnsTest, CaptionsInAnotherLanguage) {
  Define("eccs", R"([["cas","c"]])");
  TBasicData* ext = Open(ldExtTranslator);
  // Takes the place of the server: no English captions are stored, so the load asks for them, and
  // the callback writes the row that is then read. It captures "ext" by reference, so it may only
  // run while this test's variables exist.
  all->RequestIntoTable = [&](LoadData, const RawUTF8&, const json&, const RawUTF8& lang) {
    Insert(ext, 1,
           {{"n", "eccs"},
            {"typ", 1},
            {"cols", json::array({json::array({"cas", "CAS number", 90})})},
            {"t", "Substances"}},
           lang);
    return true;
  };
  TColumnsInfo c;
  LoadTableColumns(all.get(), c, "eccs", "EN");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Caption, "CAS number");
  EXPECT_EQ(c[0].Width, 90);
  EXPECT_EQ(TableTitle(c), "Substances");
}

TEST(ColumnAccessors, WorkOnTheCallersArray) {
  TColumnsInfo empty;
  EXPECT_EQ(IndexOfColumn(empty, "a"), -1);
  EXPECT_EQ(TableTitle(empty), "");
  EXPECT_FALSE(TableHasMarks(empty));
  EXPECT_EQ(IndexKeyName(empty, true), "");
  // A filter set on an empty array is lost; reading it back gives nothing.
  SetFixedFilter(empty, {"a"}, {"1"});
  EXPECT_TRUE(FixedFilterFields(empty).empty());

  TColumnsInfo c(3);
  c[0].Key = "a", c[0].Caption = "A", c[0].Visible = true, c[0].Width = 10;
  c[1].Key = "b", c[1].Caption = "B", c[1].TypeCode = ColumnTypeCode("cal");
  // The key "a" occurs twice on purpose, to show which functions stop at the first match and which
  // handle all of them.
  c[2].Key = "a", c[2].Caption = "A2";
  EXPECT_EQ(IndexOfColumn(c, "a"), 0);
  EXPECT_EQ(IndexOfColumnCaption(c, "B"), 1);
  EXPECT_EQ(ColumnCaption(c, "b"), "B");
  // An unknown caption gives a default column, not an error.
  EXPECT_EQ(ColumnByCaption(c, "none"), TColumnInfo{});
  EXPECT_TRUE(HasCalendarColumn(c));
  EXPECT_EQ(VisibleColumnWidths(c), std::vector<int32_t>{10});

  // The list replaces the old visibility and does not add to it: "a" was visible and is hidden
  // now. Unknown keys are ignored.
  ShowColumns(c, {"b", "zz"});
  EXPECT_EQ(VisibleColumnNames(c), std::vector<RawUTF8>{"b"});
  ShowColumns(c, {"a"});
  // Both columns with the key "a" are shown.
  EXPECT_EQ(VisibleColumnCaptions(c), (std::vector<RawUTF8>{"A", "A2"}));

  TColumnsInfo other(2);
  other[0].Key = "b", other[0].Caption = "changed";
  other[1].Key = "new";
  // Columns are matched by key: "b" exists and keeps its caption, and only "new" is appended.
  AddMissingColumns(c, other);
  EXPECT_EQ(ColumnNames(c, false), (std::vector<RawUTF8>{"a", "b", "a", "new"}));
  EXPECT_EQ(ColumnCaption(c, "b"), "B");
  DeleteColumn(c, "a");
  // Only the first "a" was deleted; the second one is still there.
  EXPECT_EQ(ColumnNames(c, false), (std::vector<RawUTF8>{"b", "a", "new"}));

  SetFixedFilter(c, {"k"}, {"v"});
  SetTableTitle(c, "T");
  EXPECT_EQ(FixedFilterValues(c), std::vector<RawUTF8>{"v"});
  EXPECT_EQ(TableTitle(c), "T");

  EXPECT_EQ(ColumnTypeCode("cfen"), 13);
  EXPECT_EQ(ColumnTypeCode("CF"), UnknownTypeCode);  // exact comparison
  // An unknown code falls back to the plain text filter.
  EXPECT_EQ(ColumnFilterKind(UnknownTypeCode), fText);
  EXPECT_EQ(ColumnFilterKind(5), fAou);
  EXPECT_EQ(DefinitionName("table49"), "table");
  EXPECT_EQ(DefinitionName("aoulist12"), "aoulist");
}

}  // namespace
}  // namespace ulvek
