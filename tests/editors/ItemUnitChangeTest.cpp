// The package unit change over the workplace rows: the amounts follow the
// package counts times the package size in base units, in one transaction
// that leaves every row unchanged when one of them cannot be converted.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>
#include <nlohmann/json.hpp>

#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "editors/ItemUnitChange.h"
#include "tests/data/StoreFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Each fixture test fills the ldAouI table, runs ConvertWorkplaceRows with a factor and checks the
// stored rows afterwards. The amounts rsp, skl and prmn are expected to come from the counts
// rsp_ks, skl_ks and prmn_ks, and other keys to stay. The factor is either a plain number or the
// result of PackageSizeInBaseUnit, which has its own test without a store. Failing rows are
// checked through the result's error and through the rows that must stay as they were.
class ItemUnitChangeTest : public StoreFixture {
 protected:
  // Reads the Data text by SQL, so the tests see what is really stored. An ID without a row gives
  // a null value, which equals none of the expected documents.
  json RowData(int64_t id) {
    const auto text = state->Database()->Scalar("select Data from " + Open(ldAouI)->TableName + " where ID=?", {id});
    return text ? json::parse(*text) : json();
  }
};

TEST(ItemUnitPackageSize, KnownUnitsConvertAndUnknownOnesAreRefused) {
  struct Case {
    const char* unit;
    double size;
    std::optional<double> base;
  };
  for (const Case& c : {Case{"g", 500, 0.5}, Case{"kg", 2, 2.0}, Case{"t", 1.5, 1500.0}, Case{"ml", 250, 0.25},
                        Case{"l", 3, 3.0}, Case{"ks", 4, std::nullopt}, Case{"", 4, std::nullopt}}) {
    const std::optional<double> got = PackageSizeInBaseUnit(c.unit, c.size);
    // Stops on a mismatch, so that c.base holds a value whenever got does in the comparison below.
    ASSERT_EQ(got.has_value(), c.base.has_value()) << c.unit;
    if (got) {
      EXPECT_NEAR(*got, *c.base, 1e-12) << c.unit;
    }
  }
}

TEST_F(ItemUnitChangeTest, FourPackagesOf500GramsBecomeTwoKilograms) {
  TBasicData* aou = Open(ldAouI);
  // The count "1,5" is a text with a decimal comma: 1.5 packages of 0.5 give 0.75.
  Insert(aou, 1, {{"aou", 7}, {"rsp", 4}, {"skl", 1}, {"prmn", 0}, {"rsp_ks", 4}, {"skl_ks", "1,5"}, {"prmn_ks", 0}});
  Insert(aou, 2, {{"aou", 8}, {"rsp", 0}, {"skl", 0}, {"prmn", 0}, {"rsp_ks", 10}, {"skl_ks", 0}, {"prmn_ks", 2}});
  const TUnitChangeResult r = ConvertWorkplaceRows(*aou, *PackageSizeInBaseUnit("g", 500));
  ASSERT_TRUE(r.Ok) << r.Argument;
  EXPECT_EQ(r.Rows, 2);
  const json first = RowData(1), second = RowData(2);
  EXPECT_DOUBLE_EQ(first["rsp"].get<double>(), 2);
  EXPECT_DOUBLE_EQ(first["skl"].get<double>(), 0.75);
  EXPECT_EQ(first["aou"], 7) << "the workplace itself is kept";
  EXPECT_DOUBLE_EQ(second["rsp"].get<double>(), 5);
  EXPECT_DOUBLE_EQ(second["prmn"].get<double>(), 1);
  // the same counts in kilogram packages
  ASSERT_TRUE(ConvertWorkplaceRows(*aou, *PackageSizeInBaseUnit("kg", 500)).Ok);
  // 4 packages of 500 give 2000. Had the second run started from the converted amount 2, the
  // result would be 1000, so the counts must survive a conversion.
  EXPECT_DOUBLE_EQ(RowData(1)["rsp"].get<double>(), 2000);
}

TEST_F(ItemUnitChangeTest, RowsOfNumberCountsConvertAlikeAndKeepTheirOtherKeys) {
  TBasicData* aou = Open(ldAouI);
  // The counts 4, 8 and 12 times 0.25 give 1, 2 and 3, so each row's amount equals its ID.
  for (int64_t id = 1; id <= 3; ++id)
    Insert(aou, id, {{"aou", 10 + id}, {"rsp", 0}, {"skl", 0}, {"prmn", 0}, {"rsp_ks", 4 * id}, {"skl_ks", 1.5},
                     {"prmn_ks", 0}, {"note", "ö"}});
  const TUnitChangeResult r = ConvertWorkplaceRows(*aou, *PackageSizeInBaseUnit("ml", 250));
  ASSERT_TRUE(r.Ok) << r.Argument;
  EXPECT_EQ(r.Rows, 3);
  for (int64_t id = 1; id <= 3; ++id) {
    const json row = RowData(id);
    EXPECT_DOUBLE_EQ(row["rsp"].get<double>(), id * 1.0);
    EXPECT_DOUBLE_EQ(row["skl"].get<double>(), 0.375);
    EXPECT_DOUBLE_EQ(row["prmn"].get<double>(), 0);
    EXPECT_EQ(row["aou"], 10 + id);
    EXPECT_EQ(row["note"], "ö");
  }
}

TEST_F(ItemUnitChangeTest, ARowThatCannotBeConvertedLeavesEveryRowAsItWas) {
  struct Case {
    const char* name;
    json second;
    TError error;
  };
  for (const Case& c : {Case{"count that is no number", {{"aou", 8}, {"rsp_ks", "abc"}, {"skl_ks", 0}, {"prmn_ks", 0}},
                             Err_Invalid_number},
                        Case{"missing count", {{"aou", 8}, {"rsp_ks", 1}, {"prmn_ks", 0}}, Err_Invalid_number}}) {
    SCOPED_TRACE(c.name);
    TBasicData* aou = Open(ldAouI);
    // Both cases run in one test on the same table and reuse the IDs 1 and 2.
    aou->DeleteAll();
    const json first = {{"aou", 7}, {"rsp", 4}, {"skl", 1}, {"prmn", 0}, {"rsp_ks", 4}, {"skl_ks", 1}, {"prmn_ks", 0}};
    Insert(aou, 1, first);
    Insert(aou, 2, c.second);
    // With factor 1000 a converted first row would hold rsp 4000 instead of 4, so a partial write
    // cannot go unnoticed.
    const TUnitChangeResult r = ConvertWorkplaceRows(*aou, 1000);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, c.error);
    EXPECT_EQ(RowData(1), first) << "the first row was converted although the second failed";
    EXPECT_EQ(RowData(2), c.second);
  }
}

TEST_F(ItemUnitChangeTest, StoredTextsConvertAsTheDatabasesOwnJsonFunctionsWouldSetThem) {
  // documents as they may stand in the table: spacing, amounts missing or
  // placed anywhere, nested values with braces and quotes in strings
  const char* texts[] = {
      R"({"aou":7,"rsp":1,"skl":2,"prmn":3,"rsp_ks":4,"skl_ks":1.5,"prmn_ks":0})",
      R"( { "rsp_ks" : 3 , "skl_ks":2e1, "prmn_ks":-1, "aou": 9 } )",
      R"({"prmn":null,"aou":"x}\"{","rsp_ks":0.1,"skl_ks":3,"prmn_ks":7,"n":{"a":[1,{"b":"]"}]},"rsp":"old"})",
      R"({"rsp_ks":1,"skl_ks":2,"prmn_ks":3,"t":"\\","skl":[1,2]})",
      R"({"rsp_ks":123456789012345678,"skl_ks":0.30000000000000004,"prmn_ks":1e-7})"};
  const double factor = 0.3;
  TBasicData* aou = Open(ldAouI);
  aou->EnsureTable();
  TSqlDatabase& db = *state->Database();
  std::vector<json> expected;
  int64_t id = 0;
  for (const char* text : texts) {
    // Inserted as raw text because a json value would lose the spacing and number forms under
    // test.
    db.Execute("insert into " + aou->TableName +
                   "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)",
               {++id, std::string(text)});
    // The expected document is computed from the original text, independently of the conversion:
    // for the second text, 2e1 * 0.3 makes skl 6.
    const auto set = db.Scalar(
        "select json_set(?1,'$.rsp',json_extract(?1,'$.rsp_ks')*?2,'$.skl',json_extract(?1,'$.skl_ks')*?2,"
        "'$.prmn',json_extract(?1,'$.prmn_ks')*?2)",
        {std::string(text), factor});
    ASSERT_TRUE(set) << text;
    expected.push_back(json::parse(*set));
  }
  const TUnitChangeResult r = ConvertWorkplaceRows(*aou, factor);
  ASSERT_TRUE(r.Ok) << r.Argument;
  EXPECT_EQ(r.Rows, static_cast<int>(std::size(texts)));
  for (int64_t k = 1; k <= id; ++k) {
    SCOPED_TRACE(texts[k - 1]);
    const json got = RowData(k);
    // ordered_json compares keys in order too: replaced amounts must keep their place and added
    // ones follow at the end as rsp, skl, prmn.
    EXPECT_EQ(got, expected[static_cast<size_t>(k - 1)]);
    // Equality treats 3 and 3.0 as the same, so the floating-point form needs its own check.
    for (const char* key : {"rsp", "skl", "prmn"}) EXPECT_TRUE(got[key].is_number_float()) << key;
  }
}

TEST_F(ItemUnitChangeTest, ARowThatIsNoDocumentIsReportedByItsId) {
  TBasicData* aou = Open(ldAouI);
  Insert(aou, 1, {{"aou", 7}, {"rsp_ks", 1}, {"skl_ks", 1}, {"prmn_ks", 1}});
  aou->EnsureTable();
  // The array is cut off and does not parse. ID 3 differs from the row's position, 2, so the
  // reported argument must be the ID.
  state->Database()->Execute("insert into " + aou->TableName +
                                 "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(3,'A','[1,2',0,'',0)");
  const TUnitChangeResult r = ConvertWorkplaceRows(*aou, 2);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, Err_data_parse);
  EXPECT_EQ(r.Argument, "3");
  // Row 1 started without rsp, so its absence shows that nothing was written.
  EXPECT_FALSE(RowData(1).contains("rsp"));
}

}  // namespace
}  // namespace ulvek::test
