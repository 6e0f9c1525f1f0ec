// Key uniqueness by table, the option bits of table views, producer names
// and saved filters rebuilt for a data set's columns.

#include "server/TableLookups.h"

#include <gtest/gtest.h>

#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "tests/data/StoreFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Checks table helpers that take a table id and find the rows themselves through the process-wide
// store, which the fixture sets before each test and clears afterwards. Tests open the tables they
// need, insert rows and then ask for key uniqueness, folded producer names or rebuilt filters. The
// option bits depend on the table id alone, so their test runs without the fixture.
class TableLookupsTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
  }
  void TearDown() override {
    // Cleared before the base fixture goes down, so the global pointer does not outlast the store
    // it points to.
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
};

TEST_F(TableLookupsTest, CatalogueKeyIsFreeForItsOwnRowOnly) {
  TBasicData* eccs = Open(ldEccs);
  Insert(eccs, 5, {{"e", "200-001-8"}, {"i", "605-001-00-5"}, {"c", "50-00-0"}, {"r", ""}});
  Insert(eccs, 6, {{"e", "200-002-3"}, {"i", ""}, {"c", "50-01-1"}, {"r", ""}});
  // The values follow the order e, i, c, r of the first row, with the empty last number included.
  const TTexts existing = {"200-001-8", "605-001-00-5", "50-00-0", ""};
  EXPECT_TRUE(IsRowKeyUnique(existing, ldEccs, "e", 5));    // the row itself
  EXPECT_FALSE(IsRowKeyUnique(existing, ldEccs, "e", -1));  // a new row
  EXPECT_FALSE(IsRowKeyUnique(existing, ldEccs, "e", 6));   // another row
  // all four numbers must be equal: the same EC number with another CAS number is free
  EXPECT_TRUE(IsRowKeyUnique({"200-001-8", "605-001-00-5", "50-00-9", ""}, ldEccs, "e", -1));
}

TEST_F(TableLookupsTest, KeysByTable) {
  Insert(Open(ldStorage), 1, {{"t", "Sklad A"}, {"p", "Praha"}});
  // Stored as a number although the question passes texts, as is dtyp in the row below; the
  // comparison has to bridge the two types.
  Insert(Open(ldMSDSMixture), 2, {{"bl", 17}});
  Insert(Open(ldDistributor), 3, {{"n", "Chemie s.r.o."}, {"dtyp", 1}});
  Insert(Open(ldAdr), 4, {{"un", "1090"}});
  Insert(Open(ldAccident), 5, {{"n", "Leak"}});
  struct Case {
    LoadData table;
    TTexts values;
    const char* keyField;
    bool unique;
  };
  // Storage and distributor keys are pairs: "Sklad A" is taken together with "Praha" but free with
  // "Brno". These tables need no key field, so it is left empty.
  const Case cases[] = {
      {ldStorage, {"Sklad A", "Praha"}, "", false},
      {ldStorage, {"Sklad A", "Brno"}, "", true},
      {ldMSDSMixture, {"17"}, "", false},  // typed: 17 finds the number 17
      {ldMSDSMixture, {"170"}, "", true},
      {ldDistributor, {"Chemie s.r.o.", "1"}, "", false},
      {ldDistributor, {"Chemie s.r.o.", "2"}, "", true},
      {ldAdr, {"1090"}, "un", false},  // any other table: the given field
      {ldAdr, {"1091"}, "un", true},
      {ldAccident, {"Leak"}, "n", true},  // never tested
      {ldTemplate, {"x"}, "n", true},
  };
  for (const Case& c : cases) {
    // Names the table and first value in a failure message, since all cases share one expectation.
    SCOPED_TRACE(LoadDataName(c.table) + " " + c.values[0]);
    EXPECT_EQ(IsRowKeyUnique(c.values, c.table, c.keyField, -1), c.unique);
  }
}

TEST_F(TableLookupsTest, CmrNumberIsTakenOnlyByAnEqualNumber) {
  TBasicData* cmr = Open(ldCMR);
  Insert(cmr, 1, {{"prod_id", "10"}});
  // One number is stored as JSON number and the others as text, so both forms are covered.
  Insert(cmr, 2, {{"prod_id", 21}});
  Insert(cmr, 3, {{"prod_id", "2026/7"}});
  EXPECT_TRUE(IsRowKeyUnique({"1"}, ldCMR, "", -1));  // contained in 10 and 21, still free
  EXPECT_FALSE(IsRowKeyUnique({"10"}, ldCMR, "", -1));
  EXPECT_FALSE(IsRowKeyUnique({"21"}, ldCMR, "", -1));  // stored as a number
  // Row 2 asks about its own number, which does not count as taken.
  EXPECT_TRUE(IsRowKeyUnique({"21"}, ldCMR, "", 2));
  EXPECT_TRUE(IsRowKeyUnique({"%"}, ldCMR, "", -1));  // no wildcard
  // In an SQL LIKE pattern the underscore stands for any one character and would match the stored
  // 2026/7.
  EXPECT_TRUE(IsRowKeyUnique({"2026_7"}, ldCMR, "", -1));
  EXPECT_FALSE(IsRowKeyUnique({"2026/7"}, ldCMR, "", -1));
}

TEST(TableOptionFlags, SetAndClearedByTable) {
  struct Case {
    LoadData table;
    uint32_t before, after;
  };
  // Bits are both set and cleared. For ldMSDSMixture 0x0003 becomes 0x8001: 0x0002 is removed,
  // 0x8000 added and 0x0001 left alone. ldtable0 and ldFiles keep what they had.
  const Case cases[] = {
      {ldMSDSMixture, 0x0003, 0x8001}, {ldEccs, 0x0001, 0x10001},     {ldDistributor, 0, 0x10000},
      {ldClass, 0x0011, 0x0001},       {ldGHSHP, 0x0010, 0},          {ldCard, 0, 0x0420},
      {ldMSDS, 0x0001, 0x10801},       {ldAddon, 0, 0x10800},         {ldDocTemplate, 0, 0x0800},
      {ldAdrPackaging, 0, 0x0200},     {ldClassI, 0, 0x8000},         {ldTemp, 0x0005, 0x1001},
      {ldModule, 0, 0x0428},           {ldChangeLog, 0x0003, 0x0002}, {ldCompany, 0, 0x0400},
      {ldtable49, 0, 0x0400},          {ldCustomP, 0, 0x0430},        {ldCustomCard, 0x0001, 0x10531},
      {ldtable0, 0x0007, 0x0007},      {ldFiles, 0x0010, 0x0010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(LoadDataName(c.table));
    // A copy, because the call changes its argument in place.
    uint32_t options = c.before;
    AddTableOptionFlags(c.table, options);
    EXPECT_EQ(options, c.after);
  }
}

TEST_F(TableLookupsTest, ProducerNamesFoldedAndJoined) {
  TBasicData* producers = Open(ldProducer);
  Insert(producers, 1, {{"vyrobce", "Lučební Závody"}});
  Insert(producers, 2, {{"vyrobce", "BASF SE"}});
  Insert(producers, 3, {{"vyrobce", "Other"}});
  // Names are lower-cased, stripped of accents and joined with # in the order of the ids.
  EXPECT_EQ(ProducerNames(ldProducer, "[1,2]"), "lucebni zavody#basf se");
  EXPECT_EQ(ProducerNames(ldProducer, "[2]"), "basf se");
  EXPECT_EQ(ProducerNames(ldProducer, "[]"), "");
  // An id without a row adds nothing and raises no error.
  EXPECT_EQ(ProducerNames(ldProducer, "[99]"), "");
  // The ids exist among the producers, but the table asked about is another one.
  EXPECT_EQ(ProducerNames(ldDistributor, "[1,2]"), "");
}

// Builds a saved filter as it might come from an older layout: the column number can be out of
// date, and the field name is what finds the column again. An empty ldName means no reference
// table.
TFilterRecord Definition(int column, const char* field, const char* value, const char* ldName = "") {
  TFilterRecord f;
  f.Column = column;
  f.FieldName = QString::fromUtf8(field);
  f.FilterValue = QString::fromUtf8(value);
  f.srLDName = ldName;
  f.Active = true;
  return f;
}

TEST_F(TableLookupsTest, SavedFiltersFindTheirColumnsAgain) {
  Insert(Open(ldProducer), 4, {{"vyrobce", "Škoda"}});
  TBasicData* list = Open(ldAdr);
  auto columns = std::make_shared<TColumnsInfo>();
  // The positions count from zero: un is 0, name 1 and vyrobce 2.
  for (const char* key : {"un", "name", "vyrobce"}) {
    TColumnInfo c;
    c.Key = key;
    columns->push_back(c);
  }
  list->Columns = columns;

  TFilterRecord producer = Definition(7, "vyrobce", "old", "ldProducer");
  // Refers to the producer with id 4; its current name replaces the saved value "old".
  producer.srJSON = "[4]";
  const TFilterRecords saved = {
      Definition(0, "name", "first"),  // same column as the next: the first definition wins
      Definition(3, "name", "second"),     Definition(1, "gone", "x"),  // no such column any more
      Definition(1000, "special", "kept"), producer,
  };
  bool dropped = false;
  TFilterRecords filters;
  BuildFilterRecords(saved, list, dropped, filters);
  // Set because a definition could not be carried over, such as the one for the field "gone".
  EXPECT_TRUE(dropped);
  ASSERT_EQ(filters.size(), 3u);
  // The result runs backwards through the saved list: producer, special, then name. Column 7 was
  // corrected to 2 by field name, and Škoda is folded to skoda.
  EXPECT_EQ(filters[0].Column, 2);
  EXPECT_EQ(filters[0].srLD, ldProducer);
  EXPECT_EQ(filters[0].FilterValue, "skoda");
  // Column 1000 is kept as it is although no column has the key "special".
  EXPECT_EQ(filters[1].Column, 1000);
  EXPECT_EQ(filters[1].FilterValue, "kept");
  EXPECT_EQ(filters[2].Column, 1);
  EXPECT_EQ(filters[2].FilterValue, "first");

  // a register table looks among its view columns
  TTableData table(nullptr, false, 0, ldtable0);
  // Each item pairs a title with a key; "un" is the second, so the saved column 0 becomes 1.
  table.ViewColumns = {TColViewItem{"Název", "name"}, TColViewItem{"UN", "un"}};
  // Both outputs still hold the previous results, so the call must reset the flag and replace the
  // old filters.
  BuildFilterRecords({Definition(0, "un", "1090")}, &table, dropped, filters);
  EXPECT_FALSE(dropped);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].Column, 1);
}

}  // namespace
}  // namespace ulvek::test
