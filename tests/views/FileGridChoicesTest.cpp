/*
 * Checks the logic behind a file grid's choices: which columns are searched, what a menu tag asks
 * for, and how stored filter conditions become records. The first tests drive a
 * TSearchColumnChecks through Reset and then clicks, since Reset sets the column count and groups
 * the clicks act on. The stored text kStoredFilter is read directly at first and later out of a
 * table row by ReadSavedFilter. The table tests insert rows through StoreFixture and compare the
 * menu items built from them, where the order of the items is part of the expected result.
 */
#include "views/FileGridChoices.h"

#include <gtest/gtest.h>

#include "data/store/DataSets.h"
#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

// --- the search-column checks ---

struct TChecksCase {
  const char* Name;
  int Columns;
  // Empty groups leave the menu in column order. Otherwise each inner list is one group, and its
  // columns are offered in the order written there.
  std::vector<std::vector<int>> Groups;
  std::vector<int> Clicks;  // -2: the "all" item, else a column
  // Compared in menu order, not sorted by number: the groups {2, 0} and {3, 1} give 2, 0, 3, 1.
  std::vector<int> Searched;
  bool All;
};

class SearchColumnChecksTest : public ::testing::TestWithParam<TChecksCase> {};

TEST_P(SearchColumnChecksTest, ClicksGiveTheSearchedColumnsAndTheAllItem) {
  const TChecksCase& c = GetParam();
  TSearchColumnChecks checks;
  checks.Reset(c.Columns, c.Groups);
  // Clicks toggle, so their order matters. With three columns, -2 leaves column 0 checked, then 1
  // and 2 add themselves, and the second of these also turns the "all" item on without a click of
  // its own. A value such as -7 goes to ClickColumn as well, which must leave the checks
  // unchanged.
  for (int click : c.Clicks) {
    if (click == -2) checks.ClickAll();
    else checks.ClickColumn(click);
  }
  EXPECT_EQ(checks.SearchedColumns(), c.Searched);
  EXPECT_EQ(checks.AllChecked(), c.All);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchColumnChecksTest,
    ::testing::Values(TChecksCase{"fresh", 4, {}, {}, {0, 1, 2, 3}, true},
                      // unchecking "all" keeps exactly the first column: a search of no column finds nothing
                      TChecksCase{"all_off_keeps_first", 4, {}, {-2}, {0}, false},
                      TChecksCase{"all_off_then_on", 4, {}, {-2, -2}, {0, 1, 2, 3}, true},
                      TChecksCase{"one_column_off", 4, {}, {2}, {0, 1, 3}, false},
                      TChecksCase{"column_back_on_checks_all", 4, {}, {2, 2}, {0, 1, 2, 3}, true},
                      TChecksCase{"all_off_then_every_column", 3, {}, {-2, 1, 2}, {0, 1, 2}, true},
                      // grouped: the menu order is the groups' order, its first column the first group's first
                      TChecksCase{"grouped_order", 4, {{2, 0}, {3, 1}}, {}, {2, 0, 3, 1}, true},
                      TChecksCase{"grouped_all_off_keeps_first_of_first_group", 4, {{2, 0}, {3, 1}}, {-2}, {2}, false},
                      TChecksCase{"out_of_range_click_is_ignored", 2, {}, {5, -7}, {0, 1}, true}),
    [](const ::testing::TestParamInfo<TChecksCase>& info) { return std::string(info.param.Name); });

TEST(SearchColumnChecks, AGroupIsCheckedWhileAnyOfItsColumnsIs) {
  TSearchColumnChecks checks;
  checks.Reset(4, {{0, 2}, {1, 3}});
  checks.ClickAll();  // only column 0 stays
  EXPECT_TRUE(checks.GroupChecked(0));
  EXPECT_FALSE(checks.GroupChecked(1));
  // Column 0 is the last one checked, and a click on it still takes it off. The rule that one
  // column stays belongs to ClickAll, so single clicks can reach an empty search set.
  checks.ClickColumn(0);
  EXPECT_FALSE(checks.GroupChecked(0));
  EXPECT_TRUE(checks.SearchedColumns().empty());
  checks.ClickColumn(3);
  EXPECT_TRUE(checks.GroupChecked(1));
  // There are two groups here, so index 7 names none and must answer false.
  EXPECT_FALSE(checks.GroupChecked(7));
}

TEST(SearchColumnChecks, SetChecksTakesTheMenusStateAsItIs) {
  TSearchColumnChecks checks;
  checks.Reset(3);
  // The flags stand for columns 0 to 2, and the last argument is the state of the "all" item.
  // Later clicks build on this state: adding 0 and 2 to column 1 completes the set and checks
  // "all" again.
  checks.SetChecks({false, true, false}, false);
  EXPECT_EQ(checks.SearchedColumns(), (std::vector<int>{1}));
  checks.ClickColumn(0);
  checks.ClickColumn(2);
  EXPECT_TRUE(checks.AllChecked());
}

// --- the search text ---

TEST(SearchTextOfEdit, APastedTextIsOneTrimmedLine) {
  // Line breaks are removed, not turned into spaces, so a word broken across lines is joined
  // again: "Eth\r\nanol\rx" gives "Ethanolx". Spaces inside the text stay, and those at its ends
  // go.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Ethanol", "Ethanol"},
      {"  Ethanol 96 %  ", "Ethanol 96 %"},
      {"Ethanol\r\n", "Ethanol"},
      {"Eth\nanol", "Ethanol"},
      {"Eth\r\nanol\rx", "Ethanolx"},
      {"\n\r", ""},
      {"Hydroxid sodný", "Hydroxid sodný"},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchTextOfEdit(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// --- filter commands ---

TEST(FilterCommandOfTag, EachTagAsksForItsOwnThing) {
  const struct {
    int Tag;
    // Zero when no id is registered for the tag; the id then has to come from the tag itself.
    int64_t Registered;
    TFilterCommandKind Kind;
    int64_t Id;
  } cases[] = {
      {0, 0, TFilterCommandKind::fcNone, 0},
      {-2, 0, TFilterCommandKind::fcDialog, 0},
      {-1, 0, TFilterCommandKind::fcSavedList, 0},
      {3860201, 0, TFilterCommandKind::fcSavedFilter, 3860201},
      // the registered id is whole; the tag holds only its low 32 bits
      {static_cast<int>(static_cast<uint32_t>(5000000000LL)), 5000000000LL, TFilterCommandKind::fcSavedFilter,
       5000000000LL},
      {static_cast<int>(0x80000001u), 0, TFilterCommandKind::fcSavedFilter, 0x80000001LL},
  };
  for (const auto& c : cases) {
    // A menu tag has 32 bits and an id may need more. For 5000000000 the tag holds 705032704, so
    // the registered id must win. Without one the tag is widened as unsigned: 0x80000001 is
    // negative as an int but must give 2147483649. The small values 0, -1 and -2 are commands of
    // their own and carry no id.
    const TFilterCommand command = FilterCommandOfTag(c.Tag, c.Registered);
    EXPECT_EQ(command.Kind, c.Kind) << c.Tag;
    EXPECT_EQ(command.FilterID, c.Id) << c.Tag;
  }
}

// --- the stored form of filter conditions ---

// Two conditions as the filter dialog stores them.
constexpr const char* kStoredFilter =
    R"([{"Column":1,"srJSON":"","srColTyp":"","srLDName":"","srLD":0,"VTFunction":0,"FilterCaption":"Název",)"
    R"("Description":"Název obsahuje ethanol","FieldName":"nazev_prod","FilterType":0,"SearchType":0,"Active":true,)"
    R"("FilterValue":"ethanol","FilterValueDouble":0,"FilterValueRange":{"Low":0,"High":0},"FilterShowValue":"ethanol",)"
    R"("DBFilterName":""},)"
    R"({"Column":4,"srJSON":"[1]","srColTyp":"","srLDName":"ldaou0","srLD":167,"VTFunction":1,"FilterCaption":"Pracoviště",)"
    R"("Description":"Pracoviště je Sklad","FieldName":"aou","FilterType":2,"SearchType":9,"Active":false,)"
    R"("FilterValue":"sklad","FilterValueDouble":2.5,"FilterValueRange":{"Low":1,"High":10},"FilterShowValue":"Sklad",)"
    R"("DBFilterName":"Hořlaviny"}])";

TEST(FilterRecordsFromJson, ReadsTheStoredFormFieldByField) {
  TFilterRecords records;
  ASSERT_TRUE(FilterRecordsFromJson(kStoredFilter, records));
  ASSERT_EQ(records.size(), 2u);
  // The text stores kinds, lists and operations as numbers, so these checks also pin the enum
  // values: SearchType 0 is fsContains and 9 is fsRange. Reordering an enum would change the
  // meaning of filters already stored.
  EXPECT_EQ(records[0].Column, 1);
  EXPECT_EQ(records[0].FieldName, QStringLiteral("nazev_prod"));
  EXPECT_EQ(records[0].FilterCaption, QStringLiteral("Název"));
  EXPECT_EQ(records[0].FilterType, fText);
  EXPECT_EQ(records[0].SearchType, fsContains);
  EXPECT_TRUE(records[0].Active);
  EXPECT_EQ(records[0].FilterValue, QStringLiteral("ethanol"));
  const TFilterRecord& b = records[1];
  EXPECT_EQ(b.srJSON, "[1]");
  EXPECT_EQ(b.srLDName, "ldaou0");
  EXPECT_EQ(b.srLD, ldaou0);
  EXPECT_EQ(b.VTFunction, vtfCellText);
  EXPECT_EQ(b.FilterType, fAou);
  EXPECT_EQ(b.SearchType, fsRange);
  EXPECT_FALSE(b.Active);
  EXPECT_DOUBLE_EQ(b.FilterValueDouble, 2.5);
  EXPECT_DOUBLE_EQ(b.FilterValueRange.Low, 1);
  EXPECT_DOUBLE_EQ(b.FilterValueRange.High, 10);
  EXPECT_EQ(b.DBFilterName, QStringLiteral("Hořlaviny"));
}

TEST(FilterRecordsFromJson, RefusesOtherFormsAndDropsOnlyTheUnreadableConditions) {
  // a text holding no array gives nothing
  for (const char* text : {"", "{}", "not json", "[{\"Column\":1}"}) {
    // Starts with one record in it, to show that a refused text also clears what the caller passed
    // in.
    TFilterRecords records{TFilterRecord{}};
    EXPECT_FALSE(FilterRecordsFromJson(text, records)) << text;
    EXPECT_TRUE(records.empty()) << text;
  }
  // a condition that cannot be read is left out, its neighbours are read
  const struct {
    const char* Bad;
  } cases[] = {
      {"1"},
      {R"({"Column":"1"})"},
      {R"({"Column":1,"Active":"yes"})"},
      {R"({"Column":1,"SearchType":15})"},
      {R"({"Column":1,"FilterType":-1})"},
      {R"({"Column":1,"srLD":217})"},
      {R"({"Column":1,"FilterValueRange":[0,1]})"},
      {R"({"Column":2,"FieldName":3})"},
  };
  for (const auto& c : cases) {
    // The bad condition stands between two good ones, so reading must go on after it. Column 4 and
    // column 5 then end up next to each other as records 0 and 1.
    const std::string text = std::string(R"([{"Column":4,"FieldName":"h"},)") + c.Bad + R"(,{"Column":5}])";
    TFilterRecords records;
    int dropped = 0;
    // Dropped conditions do not make the call fail. The result tells whether the text was a list,
    // and the optional counter tells how many of its entries were lost.
    ASSERT_TRUE(FilterRecordsFromJson(text, records, &dropped)) << text;
    ASSERT_EQ(records.size(), 2u) << text;
    EXPECT_EQ(dropped, 1) << text;
    EXPECT_EQ(records[0].Column, 4);
    EXPECT_EQ(records[0].FieldName, QStringLiteral("h"));
    // a missing field keeps its default
    EXPECT_EQ(records[1].Column, 5);
    EXPECT_TRUE(records[1].FieldName.isEmpty());
    EXPECT_FALSE(records[1].Active);
  }
}

TEST(FilterRecordsFromJson, AcceptsTheArrayKeptAsTextAndNamesInAnyCase) {
  TFilterRecords records;
  // The outer JSON value is a string whose content is the array, so it has to be parsed twice. The
  // lower-case names must still find Column, FieldName and Active.
  ASSERT_TRUE(FilterRecordsFromJson(R"("[{\"column\":3,\"fieldname\":\"h\",\"active\":true}]")", records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Column, 3);
  EXPECT_EQ(records[0].FieldName, QStringLiteral("h"));
  EXPECT_TRUE(records[0].Active);
  // An empty list is a valid filter with no conditions, unlike "{}", which is refused. The record
  // left from the call above must be gone.
  EXPECT_TRUE(FilterRecordsFromJson("[]", records));
  EXPECT_TRUE(records.empty());
}

TEST(PointAtWorkplaceList, OnlyWorkplaceConditionsTakeTheFilesList) {
  TFilterRecords records(2);
  records[0].FieldName = QStringLiteral("aou");
  records[0].srLD = ldaou0;
  records[0].srLDName = "ldaou0";
  records[1].FieldName = QStringLiteral("h");
  // The list number and its name have to move together, so ldaou0 + 3 also turns the name into
  // "ldaou3". The condition on "h" must keep its unset list.
  PointAtWorkplaceList(records, static_cast<LoadData>(ldaou0 + 3));
  EXPECT_EQ(records[0].srLD, ldaou0 + 3);
  EXPECT_EQ(records[0].srLDName, "ldaou3");
  EXPECT_EQ(records[1].srLD, ldNone);
  EXPECT_TRUE(records[1].srLDName.empty());
}

// --- menus and saved filters over tables ---

class FileGridChoicesTableTest : public test::StoreFixture {};

TEST_F(FileGridChoicesTableTest, ViewsAndWorkplacesAreOfferedByNameWithTheShownOneChecked) {
  TBasicData* views = Open(ldView);
  Insert(views, 3860201, {{"n", "zásoby"}, {"cols", "[]"}});
  Insert(views, 3860202, {{"n", "Bezpečnost"}, {"cols", "[]"}});
  Insert(views, 3860203, {{"n", "čisticí"}, {"cols", "[]"}});
  // The rows are inserted out of order and the names mix cases and accents. Sorting by character
  // code would put "čisticí" after "zásoby", so the expected order needs a comparison that knows
  // the letters.
  const std::vector<TChoiceItem> shownViews = ViewChoices(views, 3860203);
  ASSERT_EQ(shownViews.size(), 3u);
  EXPECT_EQ(shownViews[0], (TChoiceItem{3860202, QStringLiteral("Bezpečnost"), false}));
  EXPECT_EQ(shownViews[1], (TChoiceItem{3860203, QStringLiteral("čisticí"), true}));
  EXPECT_EQ(shownViews[2], (TChoiceItem{3860201, QStringLiteral("zásoby"), false}));

  // any table serves as a workplace list: the names are in "aou"
  TBasicData* workplaces = Open(ldFilter);
  Insert(workplaces, 2, {{"aou", "Sklad"}});
  Insert(workplaces, 1, {{"aou", "Laboratoř"}});
  // The "all" item comes after the sorted workplaces, with kAllWorkplaces as its id, and is
  // checked when that same id is the shown one. Passing 2 below moves the check to "Sklad".
  std::vector<TChoiceItem> places = WorkplaceChoices(workplaces, kAllWorkplaces, QStringLiteral("vše"));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].Caption, QStringLiteral("Laboratoř"));
  EXPECT_FALSE(places[0].Checked);
  EXPECT_EQ(places[2], (TChoiceItem{kAllWorkplaces, QStringLiteral("vše"), true}));
  places = WorkplaceChoices(workplaces, 2, QStringLiteral("vše"));
  EXPECT_TRUE(places[1].Checked);
  EXPECT_FALSE(places[2].Checked);
  // without a list only "all" is offered
  EXPECT_EQ(WorkplaceChoices(nullptr, 1, QStringLiteral("vše")).size(), 1u);
}

TEST_F(FileGridChoicesTableTest, ASavedFilterGivesItsViewNameAndConditions) {
  TBasicData* filters = Open(ldFilter);
  Insert(filters, 3860210,
         {{"n", "Hořlaviny"},
          {"cv", 3860201},
          {"typ", "ldtable"},
          {"filter", nlohmann::ordered_json::parse(kStoredFilter)}});
  // This row exists but its filter is a text that holds no list. Found and Readable are kept apart
  // so that a caller can tell a damaged filter from a missing one.
  Insert(filters, 3860211, {{"n", "Rozbitý"}, {"cv", 3860202}, {"filter", "nic"}});
  TSavedFilter saved = ReadSavedFilter(filters, 3860210);
  EXPECT_TRUE(saved.Found);
  EXPECT_TRUE(saved.Readable);
  EXPECT_EQ(saved.ViewID, 3860201);
  EXPECT_EQ(saved.Name, QStringLiteral("Hořlaviny"));
  EXPECT_EQ(saved.Records.size(), 2u);

  saved = ReadSavedFilter(filters, 3860211);
  EXPECT_TRUE(saved.Found);
  EXPECT_FALSE(saved.Readable);
  EXPECT_TRUE(saved.Records.empty());

  // An unknown id and a null table give the same answer, so callers may ask before the table is
  // open.
  EXPECT_FALSE(ReadSavedFilter(filters, 999).Found);
  EXPECT_FALSE(ReadSavedFilter(nullptr, 3860210).Found);
}

}  // namespace
}  // namespace ulvek
