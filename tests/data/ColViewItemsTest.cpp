// View columns, JSON row templates, ranges, the dossier pool and the
// cached language codes.

#include "data/store/ColViewItems.h"
#include "data/store/RecordRoutines.h"

#include <gtest/gtest.h>

#include <thread>

#include "data/store/ColumnsInfo.h"
#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

using test::StoreFixture;
using json = nlohmann::ordered_json;

// Makes column definitions from key, caption and width, leaving the other fields at their
// defaults.
TColumnsInfo Columns(std::initializer_list<std::tuple<const char*, const char*, int>> list) {
  TColumnsInfo columns;
  for (const auto& [key, caption, width] : list) {
    TColumnInfo c;
    c.Key = key;
    c.Caption = caption;
    c.Width = width;
    columns.push_back(c);
  }
  return columns;
}

TEST(ViewColumnsTest, LoadsEveryFieldOfTheStoredColumns) {
  TColViewItems items;
  // A stored column is an array of key, alignment, sum, sort type and width, in that order. With
  // no list given there is nowhere to look up captions, so they stay empty.
  LoadViewColumns(items, R"([["name",0,true,0,120],["cas",1,false,2,80]])", nullptr, false);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Key, "name");
  EXPECT_TRUE(items[0].Sum);
  EXPECT_EQ(items[0].Width, 120);
  EXPECT_EQ(items[1].Key, "cas");
  EXPECT_EQ(items[1].Alignment, 1);
  EXPECT_FALSE(items[1].Sum);
  EXPECT_EQ(items[1].SortType, soDate);
  EXPECT_EQ(items[1].Width, 80);
  EXPECT_EQ(items[1].Caption, "");

  // sums as 1/0 or texts; a missing width is -1
  LoadViewColumns(items, R"([["a",2,1,1],["b","1","true","0",""],["c",0,0,0,5]])", nullptr, false);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].Sum);
  // The first entry ends after the sort type and the second has an empty text as its width; both
  // count as missing.
  EXPECT_EQ(items[0].Width, -1);
  EXPECT_EQ(items[0].Alignment, 2);
  EXPECT_TRUE(items[1].Sum);
  EXPECT_EQ(items[1].Alignment, 1);
  EXPECT_EQ(items[1].Width, -1);
  EXPECT_FALSE(items[2].Sum);

  // The items still hold columns from the load before, so this also shows that loading replaces
  // them and does not append. An empty inner array makes no column.
  for (const char* empty : {"", "[]", "null", "[[]]"}) {
    LoadViewColumns(items, empty, nullptr, false);
    EXPECT_TRUE(items.empty()) << empty;
  }
}

TEST(ViewColumnsTest, FieldArraysAndLookUp) {
  TColViewItems items;
  LoadViewColumns(items, R"([["name",0,true,0,120],["cas",1,false,2,80]])", nullptr, false);
  items[1].Caption = "CAS";
  EXPECT_EQ(ViewColumnNames(items), (TTexts{"name", "cas"}));
  EXPECT_EQ(ViewColumnCaptions(items), (TTexts{"", "CAS"}));
  EXPECT_EQ(ViewColumnAlignments(items), (TAlignArray{0, 1}));
  EXPECT_EQ(ViewColumnWidths(items), (TIntegerArray{120, 80}));
  EXPECT_EQ(ViewColumnSortTypes(items), (TSortArray{soString, soDate}));
  EXPECT_EQ(IndexOfViewColumn(items, "cas"), 1);
  // Keys are compared with regard to case.
  EXPECT_EQ(IndexOfViewColumn(items, "CAS"), -1);
  EXPECT_EQ(IndexOfViewColumn({}, "cas"), -1);
}

// Gives the store two lists with column definitions, so that captions and widths can be looked up
// by key.
class ViewColumnsStoreTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
    list = Open(ldMSDS);
    list->Columns = std::make_shared<TColumnsInfo>(Columns({{"name", "Name", 200}, {"cas", "CAS No.", 90}}));
    Open(ldAouI)->Columns = std::make_shared<TColumnsInfo>(Columns({{"aou", "Workplace", 150}, {"cas", "x", 1}}));
  }
  void TearDown() override {
    // The global pointer is taken back before the base class cleans up, so later tests do not find
    // a store that is gone.
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
  TBasicData* list = nullptr;
};

TEST_F(ViewColumnsStoreTest, CaptionsAndWidthsFromTheListOrTheWorkplaceItems) {
  // "name" is defined in the list, "aou" only in the workplace items, and "gone" in neither.
  const RawUTF8 cols = R"([["name",0,true,0,120],["aou",0,false,0,70],["gone",0,false,0,60]])";
  TColViewItems items;
  LoadViewColumns(items, cols, list, false);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(ViewColumnCaptions(items), (TTexts{"Name", "Workplace", ""}));
  EXPECT_EQ(ViewColumnWidths(items), (TIntegerArray{120, 70, 60}));
  // With the last argument true the defined widths replace the stored ones, 200 for 120 and 150
  // for 70. "gone" has no definition and keeps its stored 60.
  LoadViewColumns(items, cols, list, true);
  EXPECT_EQ(ViewColumnWidths(items), (TIntegerArray{200, 150, 60}));
}

TEST_F(ViewColumnsStoreTest, SameViewColumnsComparesEveryField) {
  const RawUTF8 cols = R"([["name",0,true,0,120],["cas",1,false,2,80]])";
  TColViewItems items;
  LoadViewColumns(items, cols, list, true);
  // The items were loaded with the defined widths 200 and 90, while the text holds 120 and 80, and
  // they still count as the same columns.
  EXPECT_TRUE(SameViewColumns(items, cols, list));
  EXPECT_FALSE(SameViewColumns(items, R"([["name",0,false,0,120],["cas",1,false,2,80]])", list));
  EXPECT_FALSE(SameViewColumns(items, R"([["name",0,true,0,120]])", list));
  // The same columns in another order are a different view.
  EXPECT_FALSE(SameViewColumns(items, R"([["cas",1,false,2,80],["name",0,true,0,120]])", list));
  items[0].Caption = "Other";
  EXPECT_FALSE(SameViewColumns(items, cols, list));
}

// A skeleton is a JSON object with a question mark in place of each value, which FillJsonSkeleton
// replaces in order.
TEST(JsonSkeletonTest, TemplatesAndFilledRowsAreJSON) {
  TJSonSkeleton s;
  SetJsonSkeleton(s, {}, true);
  EXPECT_EQ(s.Format, R"({"ID":?})");
  SetJsonSkeleton(s, {"a", "b"}, true);
  EXPECT_EQ(s.Format, R"({"ID":?,"a":?,"b":?})");
  SetJsonSkeleton(s, {}, false);  // keeps its fields
  EXPECT_EQ(s.Format, R"({"a":?,"b":?})");
  // The key holds a question mark and a quote on purpose: the quote must be escaped in the
  // template, and the question mark must not be taken for a place to fill.
  AddJsonSkeletonField(s, "c?\"", false);
  EXPECT_EQ(s.Fields.size(), 3u);
  EXPECT_EQ(s.Format, R"({"a":?,"b":?,"c?\"":?})");

  const RawUTF8 row = FillJsonSkeleton(s, {json("x\"y"), json(2.5), json(nullptr)}, -1);
  EXPECT_EQ(row, R"({"a":"x\"y","b":2.5,"c?\"":null})");
  EXPECT_EQ(json::parse(row)["c?\""], nullptr);

  SetJsonSkeleton(s, {"n"}, true);
  const RawUTF8 withId = FillJsonSkeleton(s, {json("t")}, 17);
  EXPECT_EQ(withId, R"({"ID":17,"n":"t"})");
  // Where the template has an ID, -1 becomes null, and so does each field with no value given.
  EXPECT_EQ(FillJsonSkeleton(s, {}, -1), R"({"ID":null,"n":null})");
}

TEST(RangeTest, RangesFromTextsAndHits) {
  struct Case {
    const char* range;
    const char* text;
    bool hits;
  };
  // Two ranges hit when they share at least one point: 1-5 and 4-8 share 4 to 5, while 6-8 starts
  // after 5. An empty text counts as 0, so it hits 0-5 but not 1-5. A minus in front is a sign, so
  // "-5-5" runs from -5 to 5, and a comma may serve as the decimal point.
  const Case cases[] = {
      {"1-5", "4-8", true},      {"1-5", "6-8", false}, {"1-5", "0-1", true}, {"1-5", "5", true},
      {"1-5", "5.5", false},     {"1-5", "", false},    {"0-5", "", true},    {"(10-20)", "15", true},
      {"10-20", "(5-12)", true}, {"3", "3", true},      {"3", "3,0", true},   {"-5-5", "-2", true},
      {"2-4", "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " / " + c.text);
    TRange r;
    RangeFromText(r, c.range);
    EXPECT_EQ(RangeHits(r, c.text), c.hits);
  }
  TRange r;
  RangeFromText(r, "(10-20)");
  EXPECT_DOUBLE_EQ(r.Low, 10);
  EXPECT_DOUBLE_EQ(r.High, 20);
}

TEST(OpenArraysTest, CopiesInOrder) {
  EXPECT_EQ(ToRawUTF8Array({"a", "b"}), (TTexts{"a", "b"}));
  // The last number does not fit in 32 bits, so a narrower conversion would show here.
  EXPECT_EQ(IntegersToTexts({-1, 0, 12345678901}), (TTexts{"-1", "0", "12345678901"}));
  EXPECT_EQ(ToIntegerArray({3, 1}), (TIntegerArray{3, 1}));
  EXPECT_EQ(ToIDArray({7}), TIDArray{7});
  EXPECT_EQ(ToDoubleArray({0.5}), TDoubleArray{0.5});
  EXPECT_EQ(ToStringArray({QStringLiteral("x")}).at(0), QStringLiteral("x"));
  const TUpdateRecordArray updates = {{ukAdded, 4}, {ukDeleted, 9}};
  EXPECT_EQ(CopyUpdateRecords(updates), updates);
}

// --- the dossier pool ---

RawUTF8 Answer(int64_t id, const char* flag, const char* url, int64_t lmd) {
  // Builds a server answer in which the dossier is itself JSON stored as a text, so a reader has
  // to parse twice. The flag decides whether the answer is pooled.
  json dossier = {{"dlflag", flag}, {"url", url}};
  return json{{"eccsid", id}, {"lmd", lmd}, {"dossier", dossier.dump()}}.dump();
}

TEST(DossierPoolTest, AddsReplacesAndIgnores) {
  TDossierPoolRecords pool;
  AddToDossierPool(pool, Answer(5, "0", "u/5", 1));
  // An answer whose flag is "0" is not kept.
  EXPECT_TRUE(pool.empty());
  AddToDossierPool(pool, Answer(5, "1", "u/5", 1));
  AddToDossierPool(pool, Answer(6, "1", "u/6/", 2));
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool[0].EccsId, 5);
  EXPECT_EQ(pool[0].Url, "u/5");
  EXPECT_EQ(pool[0].Lmd, 1);
  AddToDossierPool(pool, Answer(5, "1", "u/5", 9));  // replaces
  // The record with the same id is replaced in its place, so the count and the order stay as they
  // were.
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool[0].Lmd, 9);
  EXPECT_EQ(pool[0].Json, Answer(5, "1", "u/5", 9));

  // These answers either are no filled object, have no dossier, have a dossier text that is not
  // JSON, or lack the flag.
  for (const char* bad : {"", "null", "[]", "{\"eccsid\":7}", "{\"eccsid\":7,\"dossier\":\"x\"}",
                          "{\"eccsid\":7,\"dossier\":{\"url\":\"u\"}}"}) {
    AddToDossierPool(pool, bad);
    EXPECT_EQ(pool.size(), 2u) << bad;
  }
  // an answer in brackets, with the dossier as an object
  AddToDossierPool(pool, R"([{"eccsid":7,"lmd":3,"dossier":{"dlflag":1,"url":"u/7"}}])");
  // The number 1 is accepted as a flag as well as the text "1", and the new record goes to the
  // end.
  EXPECT_EQ(IndexOfDossierPool(pool, 7), 2);
}

TEST(DossierPoolTest, FindByIdOrKey) {
  TDossierPoolRecords pool;
  AddToDossierPool(pool, Answer(5, "1", "u/5", 1));
  AddToDossierPool(pool, Answer(6, "1", "u/6/", 2));
  // Slashes at the end are ignored on both sides: "u/5/" finds the stored "u/5", and "u/6" finds
  // the stored "u/6/". The rest must match in full, so "u" finds nothing.
  EXPECT_EQ(IndexOfDossierPoolByKey(pool, "u/5/"), 0);
  EXPECT_EQ(IndexOfDossierPoolByKey(pool, "u/5"), 0);
  EXPECT_EQ(IndexOfDossierPoolByKey(pool, "u/6"), 1);
  EXPECT_EQ(IndexOfDossierPoolByKey(pool, "u/6//"), 1);
  EXPECT_EQ(IndexOfDossierPoolByKey(pool, "u"), -1);
  // Nothing is left of this key without its slash, and an empty key matches no record.
  EXPECT_EQ(IndexOfDossierPoolByKey(pool, "/"), -1);
  RawUTF8 text;
  EXPECT_TRUE(GetDossierPoolData(pool, "", text, 6));
  EXPECT_EQ(text, pool[1].Json);
  // An id of 0 means that none is given, so the key decides.
  EXPECT_TRUE(GetDossierPoolData(pool, "u/5", text, 0));
  EXPECT_EQ(text, pool[0].Json);
  EXPECT_FALSE(GetDossierPoolData(pool, "u/5", text, 99));  // the id wins over the key
  // A failed lookup clears the text, which still held the record found before.
  EXPECT_EQ(text, "");
  RemoveFromDossierPool(pool, "nothing", 0);
  EXPECT_EQ(pool.size(), 2u);
  // A negative id also leaves the choice to the key.
  RemoveFromDossierPool(pool, "u/6", -1);
  ASSERT_EQ(pool.size(), 1u);
  RemoveFromDossierPool(pool, "", 5);
  EXPECT_TRUE(pool.empty());
}

TEST(DossierPoolTest, SharedPoolAcrossThreads) {
  TDossierPool pool;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&pool, t] {
      for (int k = 0; k < 50; ++k) {
        // Each thread has its own block of ids, such as 100 to 149 for thread 1, so 4 * 50 records
        // must remain. They all share one url, which shows that records are told apart by id.
        pool.Add(Answer(t * 100 + k, "1", "u", k));
        pool.Get("", t * 100 + k);
      }
    });
  // All threads must have ended before the counts below mean anything.
  for (auto& th : threads) th.join();
  EXPECT_EQ(pool.Records().size(), 200u);
  EXPECT_FALSE(pool.Get("", 301).empty());
  pool.Remove("", 301);
  EXPECT_TRUE(pool.Get("", 301).empty());
  pool.Clear();
  EXPECT_TRUE(pool.Records().empty());
}

// --- language codes ---

class LanguageCodesTest : public StoreFixture {};

// The preferred languages first, the others ascending by code without regard to case.
TEST_F(LanguageCodesTest, InTheLanguageOrder) {
  TBasicData* lang = Open(ldLang);
  int64_t id = 0;
  for (const char* code : {"EN", "FR", "CZ", "hu", "ES", "DE", "SK", "IT"}) Insert(lang, ++id, {{"n", code}});
  // "hu" stands between "FR" and "IT"; a comparison by bytes would put the lower-case code last. A
  // preferred language without a row, here PL, is not added.
  const TTexts expected{"CZ", "SK", "EN", "DE", "ES", "FR", "hu", "IT"};
  EXPECT_EQ(LoadCachedLanguageCodes(all.get()), expected);
  EXPECT_EQ(CachedLanguageCodes(), expected);
  // Loading without a store also empties the cache, as the next line shows.
  EXPECT_TRUE(LoadCachedLanguageCodes(nullptr).empty());
  EXPECT_TRUE(CachedLanguageCodes().empty());
}

TEST(LanguageOrderTest, PreferredCodesFirstWhetherListedOrNot) {
  // Unlike the cached list, this order holds all five preferred codes even when the input lacks
  // them, here SK, PL and DE.
  EXPECT_EQ(LanguageOrder({"EN", "ES", "CZ"}, false), (TTexts{"CZ", "SK", "PL", "EN", "DE", "ES"}));
  EXPECT_EQ(LanguageOrder({"CN", "ES"}, true), (TTexts{"CZ", "SK", "PL", "EN", "DE", "CN", "ES"}));
  EXPECT_EQ(LanguageOrder({"CN", "ES"}, false), (TTexts{"CZ", "SK", "PL", "EN", "DE", "CN", "ES"}));
}

}  // namespace
}  // namespace ulvek
