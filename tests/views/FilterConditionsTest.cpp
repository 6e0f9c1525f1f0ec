// The stored form of filters, the kinds, operations and sort kinds a column
// offers, and the texts a condition is described and compared by.

#include <gtest/gtest.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include "data/text/JsonUtils.h"
#include "tests/support/TestSupport.h"
#include "views/FilterConditions.h"
#include "views/FilterSavedForm.h"

namespace ulvek {
namespace {

// The filter the central server keeps, written by hand in the stand-in
// server's sample: every kind of condition, a range, a list of ids and the
// special conditions.
constexpr int64_t kAllConditionsFilter = 3889000;

// Returns the filter of the row with this id from the sample file. A missing file or id is
// recorded as a failure and gives a null value, because a function with a result cannot use the
// fatal assertions; the caller has to check is_array before going on. The ordered JSON type keeps
// the fields in file order, which the byte comparison depends on.
nlohmann::ordered_json SampleFilterDocument(int64_t id) {
  const QString path = QString::fromStdString(test::SourceDir() + "/tests/peer/sample/filter.json");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "fixture missing: " << path.toStdString();
    return {};
  }
  const auto doc = nlohmann::ordered_json::parse(file.readAll().toStdString());
  for (const auto& row : doc["rows"])
    if (row["id"].get<int64_t>() == id) return row["data"]["filter"];
  ADD_FAILURE() << "no filter " << id << " in " << path.toStdString();
  return {};
}

TEST(FilterSavedForm, TheHandWrittenFilterReadsAndWritesBackExactly) {
  const nlohmann::ordered_json stored = SampleFilterDocument(kAllConditionsFilter);
  ASSERT_TRUE(stored.is_array());
  TFilterRecords records;
  // Starts at -1 so that a zero afterwards proves the reader wrote the count.
  int dropped = -1;
  ASSERT_TRUE(FilterRecordsFromDocument(stored, records, &dropped));
  EXPECT_EQ(dropped, 0);
  ASSERT_EQ(records.size(), stored.size());
  // the golden text: the central server's compact form, byte for byte
  EXPECT_EQ(FilterRecordsToJSON(records), stored.dump(-1, ' ', false));
  // and once more from our own text
  TFilterRecords again;
  // Reading our own output and writing it again must change nothing, so a filter can be loaded and
  // saved repeatedly without drifting.
  ASSERT_TRUE(FilterRecordsFromJson(FilterRecordsToJSON(records), again));
  EXPECT_EQ(FilterRecordsToJSON(again), FilterRecordsToJSON(records));

  const TFilterRecord& text = records[0];
  // The shown value keeps the text with its capitals and accents, while the value used for
  // comparing is the folded form, as FilterComparisonText gives it.
  EXPECT_EQ(text.FilterShowValue, QStringLiteral("Žluť"));
  EXPECT_EQ(text.FilterValue, QStringLiteral("zlut"));
  const TFilterRecord& list = records[1];
  EXPECT_EQ(list.FilterType, fList);
  EXPECT_EQ(list.srLD, ldGHSHP);
  // A list of choices is held as JSON text inside the record, so its quotes are escaped once more
  // when the record is written.
  EXPECT_EQ(list.srJSON, R"(["GHS02","GHS07"])");
  const TFilterRecord& range = records[2];
  EXPECT_EQ(range.SearchType, fsRange);
  EXPECT_DOUBLE_EQ(range.FilterValueRange.Low, 5);
  EXPECT_DOUBLE_EQ(range.FilterValueRange.High, 10);
  EXPECT_DOUBLE_EQ(records[5].FilterValueDouble, 45292);
  EXPECT_DOUBLE_EQ(records[6].FilterValueDouble, 2.5);
  // Special conditions are not tied to a column of the table; a reserved column number marks them,
  // and it must survive the round trip.
  EXPECT_EQ(records[7].Column, kMarkedColumn);
  EXPECT_EQ(records[7].FilterType, fMarked);
  EXPECT_EQ(records[8].Column, kBozpColumn);
  EXPECT_EQ(records[8].SearchType, fsnBozp);
  EXPECT_FALSE(records.back().Active);
}

TEST(FilterSavedForm, WritesEveryFieldInOrderWithNumbersAndRange) {
  TFilterRecord f;
  f.Column = 3;
  f.srJSON = "[1,2]";
  f.srLD = ldEccs;
  f.srLDName = "ldEccs";
  f.VTFunction = vtfValueText;
  f.FilterCaption = QStringLiteral("Látka \"A\"");
  f.FieldName = QStringLiteral("n");
  f.FilterType = fEccs;
  f.SearchType = fsEccs;
  f.Active = true;
  f.FilterValueDouble = 0.25;
  // Whole doubles are written without a decimal point or exponent, so 1e6 becomes 1000000, while
  // 0.25 keeps its fraction.
  f.FilterValueRange = {-5, 1e6};
  // Fields never set are still written, as empty strings, and the order is fixed. Enums go out as
  // numbers: ldEccs as 36, vtfValueText as 2, fEccs as 9 and fsEccs as 14.
  EXPECT_EQ(FilterRecordsToJSON({f}),
            R"([{"Column":3,"srJSON":"[1,2]","srColTyp":"","srLDName":"ldEccs","srLD":36,"VTFunction":2,)"
            R"("FilterCaption":"Látka \"A\"","Description":"","FieldName":"n","FilterType":9,"SearchType":14,)"
            R"("Active":true,"FilterValue":"","FilterValueDouble":0.25,"FilterValueRange":{"Low":-5,"High":1000000},)"
            R"("FilterShowValue":"","DBFilterName":""}])");
  EXPECT_EQ(FilterRecordsToJSON({}), "[]");
  // control characters escaped as the central server's writer does, with
  // capital hex digits; a typed backslash stays a backslash
  TFilterRecord typed;
  // The literal is split after \x1f because the following b is a hex digit and would be taken into
  // the escape.
  typed.FilterShowValue = QString::fromUtf8("a\x1f" "b\tc\\u00ff/€");
  const RawUTF8 text = FilterRecordsToJSON({typed});
  EXPECT_NE(text.find(R"("FilterShowValue":"a\u001Fb\tc\\u00ff/€")"), std::string::npos) << text;
  TFilterRecords back;
  ASSERT_TRUE(FilterRecordsFromJson(text, back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].FilterShowValue, typed.FilterShowValue);
}

// Saved filters written by other clients or damaged: what can be read is
// loaded, every condition that cannot is left out, nothing throws.
TEST(FilterSavedForm, WhatCannotBeReadIsLeftOutAndTheRestLoaded) {
  const struct {
    const char* Name;
    std::string Text;
    // The expected return value. It stays true for a list even if none of its conditions could be
    // read, as with the four unknown numbers below.
    bool IsList;
    std::vector<int> Columns;  // of the conditions read
    int Dropped;
  } cases[] = {
      {"not JSON", "{[Column", false, {}, 0},
      {"empty", "", false, {}, 0},
      {"an object, not a list", R"({"Column":1})", false, {}, 0},
      {"a list kept as a text", R"("[{\"Column\":3}]")", true, {3}, 0},
      {"missing fields keep their defaults", R"([{},{"Column":5}])", true, {0, 5}, 0},
      {"unknown operation", R"([{"Column":1,"SearchType":15},{"Column":2,"SearchType":14}])", true, {2}, 1},
      {"unknown kind, list and reach",
       R"([{"Column":1,"FilterType":11},{"Column":2,"srLD":99999},{"Column":3,"VTFunction":3},{"Column":4,"srLD":-1}])",
       true,
       {},
       4},
      {"fields of the wrong kind",
       R"([{"Column":"1"},{"Active":1},{"FilterValueRange":[5,10]},{"FilterValue":5},{"FilterValueDouble":"2"},7,null,{"Column":6}])",
       true,
       {6},
       7},
      {"a column beyond 32 bits", R"([{"Column":4294967296},{"Column":-1}])", true, {-1}, 1},
  };
  for (const auto& c : cases) {
    // Both outputs start with values no case expects, so a text that is not a list must also empty
    // the records and set the count to 0.
    TFilterRecords records{TFilterRecord{}};
    int dropped = -1;
    EXPECT_EQ(FilterRecordsFromJson(c.Text, records, &dropped), c.IsList) << c.Name;
    // The column numbers serve as labels that show which conditions survived. Among the wrong
    // kinds, five objects, the 7 and the null are dropped and column 6 remains. 4294967296 is
    // refused because cut to 32 bits it would become column 0, whereas -1 fits and is kept.
    std::vector<int> columns;
    for (const TFilterRecord& f : records) columns.push_back(f.Column);
    EXPECT_EQ(columns, c.Columns) << c.Name;
    EXPECT_EQ(dropped, c.Dropped) << c.Name;
  }
  // a field left out keeps the record's default
  TFilterRecords records;
  ASSERT_TRUE(FilterRecordsFromJson(R"([{"Column":2,"FilterShowValue":"5-10"}])", records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FilterShowValue, "5-10");
  // Compared with a fresh record instead of a fixed value, so the check follows the default if
  // that is changed.
  EXPECT_EQ(records[0].SearchType, TFilterRecord{}.SearchType);
  EXPECT_EQ(records[0].Active, TFilterRecord{}.Active);
}

// The type code alone does not settle the kind. Code 12 is decided by the key: "ghs" is a list,
// "datum_bl" a date, "rspa" a workplace amount and "jn" plain text. The table matters too: "files"
// with code 3 is a date in ldMSDS but a list in ldEccs. Columns 1000 to 1004 are the special
// conditions, and 1005 is text again.
TEST(FilterConditions, KindOfConditionByTypeCodeKeyListAndSpecialColumn) {
  const struct {
    uint8_t TypeCode;
    const char* Key;
    int Column;
    int Table;
    tFilterType Expected;
  } cases[] = {
      {0, "n", 0, ldEccs, fText},        {2, "n", 0, ldEccs, fText},       {14, "n", 0, ldEccs, fText},
      {3, "typ", 0, ldEccs, fList},      {8, "h", 0, ldEccs, fList},       {5, "mark", 0, ldEccs, fBool},
      {9, "datum", 0, ldEccs, fDate},    {10, "n", 0, ldEccs, fText},      {11, "n", 0, ldEccs, fText},
      {4, "x", 0, ldEccs, fDigit},       {6, "x", 0, ldEccs, fDigit},      {7, "x", 0, ldEccs, fDigit},
      {13, "x", 0, ldEccs, fDigit},      {12, "vocc", 0, ldtable0, fDigit}, {12, "voca", 0, ldtable0, fDigit},
      {12, "ghs", 0, ldtable0, fList},   {12, "datum_bl", 0, ldtable0, fDate}, {12, "msdsdc", 0, ldtable0, fDate},
      {12, "rspa", 0, ldtable0, fAou},   {12, "prmn_ks", 0, ldtable0, fAou}, {12, "jn", 0, ldtable0, fText},
      {9, "files", 0, ldMSDS, fDate},    {3, "files", 0, ldMSDS, fDate},   {3, "files", 0, ldEccs, fList},
      {9, "bl", 0, ldtable7, fText},     {9, "bl", 0, ldMSDS, fDate},
      {0, "", 1000, ldtable0, fMarked},  {0, "", 1001, ldtable0, fBOZP},   {0, "", 1002, ldMSDS, fSVHC},
      {0, "", 1003, ldMSDS, fEccs},      {0, "", 1004, ldEccs, fEccsTxt},  {0, "", 1005, ldEccs, fText},
  };
  for (const auto& c : cases) {
    TColumnInfo column;
    column.TypeCode = c.TypeCode;
    column.Key = c.Key;
    EXPECT_EQ(FilterTypeOf(column, c.Column, c.Table), c.Expected)
        << int(c.TypeCode) << " " << c.Key << " " << c.Column << " " << c.Table;
  }
}

// The same key can be reached differently in different tables: "typ" gives vtfValue in ldAdr but
// vtfValueText in ldMSDS, and "substance" gives vtfCellText in ldMSDS but vtfValue in ldProducer.
// Both the key and the table must therefore be passed.
TEST(FilterConditions, HowTheColumnIsReachedByListAndKey) {
  const struct {
    int Table;
    const char* Key;
    tvtFunction Expected;
  } cases[] = {
      {ldAdr, "cv", vtfValueText},         {ldAdr, "typ", vtfValue},          {ldMSDS, "substance", vtfCellText},
      {ldMSDS, "typ", vtfValueText},       {ldMSDS, "files", vtfValueText},   {ldProducer, "format", vtfValueText},
      {ldMSDSTemplateData, "filetyp", vtfValueText}, {ldAddon, "datum_expozice", vtfValueText},
      {ldDistributor, "typ", vtfValueText}, {ldEccs, "typ", vtfValue},        {ldProducer, "substance", vtfValue},
      {ldtable0, "typ", vtfValue},         {ldMSDS, "n", vtfValue},
  };
  for (const auto& c : cases) {
    TColumnInfo column;
    column.Key = c.Key;
    EXPECT_EQ(VTFunctionOf(column, c.Table), c.Expected) << c.Table << " " << c.Key;
  }
}

TEST(FilterConditions, OperationsAndSortKindsAreOfferedByKind) {
  using E = TOperationEntry;
  // Each entry pairs a number with an operation, and the order of entries is compared as well. The
  // number does not identify the operation: 9 goes with fsMark for one kind and with fsBozp for
  // another.
  EXPECT_EQ(FilterOperationsOf(fText),
            (std::vector<E>{{0, fsContains}, {1, fsnContains}, {4, fsIs}, {5, fsNot}, {2, fsEmpty}, {3, fsNEmpty}}));
  // The kind 11 is one the reader refuses, yet asking for its operations must still give a usable
  // set, that of text.
  EXPECT_EQ(FilterOperationsOf(static_cast<tFilterType>(11)), FilterOperationsOf(fText));
  EXPECT_EQ(FilterOperationsOf(fBool), (std::vector<E>{{4, fsIs}, {5, fsNot}, {2, fsEmpty}, {3, fsNEmpty}}));
  EXPECT_EQ(FilterOperationsOf(fList), FilterOperationsOf(fBool));
  EXPECT_EQ(FilterOperationsOf(fMarked), (std::vector<E>{{9, fsMark}, {10, fsnMark}}));
  EXPECT_EQ(FilterOperationsOf(fBOZP), (std::vector<E>{{9, fsBozp}, {10, fsnBozp}}));
  EXPECT_EQ(FilterOperationsOf(fSVHC), (std::vector<E>{{0, fsEccs}}));
  EXPECT_EQ(FilterOperationsOf(fEccs), (std::vector<E>{{0, fsEccs}}));
  EXPECT_EQ(FilterOperationsOf(fEccsTxt), (std::vector<E>{{0, fsContains}}));
  EXPECT_EQ(FilterOperationsOf(fDigit), (std::vector<E>{{6, fsEqual}, {7, fsLesser}, {8, fsGreater}, {11, fsRange},
                                                        {2, fsEmpty}, {3, fsNEmpty}}));
  EXPECT_EQ(FilterOperationsOf(fAou), FilterOperationsOf(fDigit));
  // Dates have neither a range nor the two tests for empty values, unlike numbers.
  EXPECT_EQ(FilterOperationsOf(fDate), (std::vector<E>{{6, fsEqual}, {7, fsLesser}, {8, fsGreater}}));
  // For text the second argument changes the choice, 10 giving 2 and 0 giving 0. For a list the
  // same 10 leaves it at 0.
  EXPECT_EQ(PreselectedOperation(fText, 10), 2);
  EXPECT_EQ(PreselectedOperation(fText, 0), 0);
  EXPECT_EQ(PreselectedOperation(fList, 10), 0);

  using S = TSortKindEntry;
  const struct {
    uint8_t TypeCode;
    const char* Key;
    // Here too the number does not name the sort kind: 1 stands with soInt for type code 4 and
    // with soMFloat for 7. "baleni" and "msdsdc" have type code 0, so their key decides.
    std::vector<S> Expected;
  } sorts[] = {
      {4, "n", {{7, soMFloat}, {1, soInt}}}, {6, "n", {{7, soMFloat}, {1, soInt}}}, {7, "n", {{1, soMFloat}}},
      {13, "n", {{1, soMFloat}}},           {9, "n", {{2, soDate}}},               {12, "rspa", {{7, soMFloat}, {1, soInt}}},
      {0, "baleni", {{7, soMFloat}, {1, soInt}}}, {12, "datum_bl", {{2, soDate}}}, {0, "msdsdc", {{2, soDate}}},
      {0, "nazev_prod", {{0, soString}, {5, soHP}, {6, soKod}}},
  };
  for (const auto& c : sorts) {
    TColumnInfo column;
    column.TypeCode = c.TypeCode;
    column.Key = c.Key;
    EXPECT_EQ(SortKindsOf(column), c.Expected) << int(c.TypeCode) << " " << c.Key;
  }
  EXPECT_TRUE(IsAmountColumn("voca"));
  EXPECT_FALSE(IsAmountColumn("mnozstvi"));
  EXPECT_TRUE(IsFileColumn("url"));
  EXPECT_FALSE(IsFileColumn("h"));
}

TEST(FilterConditions, ComparisonTextAndRange) {
  // Folding drops both case and accents, so a user can type "zlut" and still match "Žluť".
  EXPECT_EQ(FilterComparisonText(QStringLiteral("Žluť")), QStringLiteral("zlut"));
  EXPECT_EQ(FilterComparisonText(QStringLiteral("Kyselina SÍROVÁ")), QStringLiteral("kyselina sirova"));
  const struct {
    const char* Text;
    double Low, High;
  } ranges[] = {{"5-10", 5, 10}, {"-5-10", -5, 10}, {"(10-20)", 10, 20}, {"7", 7, 7}, {"", 0, 0}};
  for (const auto& r : ranges) {
    // A minus at the start is a sign and the next one separates the bounds, so "-5-10" runs from
    // -5 to 10. Surrounding brackets are skipped, a single number becomes both bounds, and an
    // empty text gives 0 and 0.
    const TRange range = ParseRange(QString::fromUtf8(r.Text));
    EXPECT_DOUBLE_EQ(range.Low, r.Low) << r.Text;
    EXPECT_DOUBLE_EQ(range.High, r.High) << r.Text;
  }
}

TEST(FilterConditions, DescriptionsAndQuotedValues) {
  const struct {
    const char* Text;
    const char* Quoted;
  } quotes[] = {{"", ""}, {"  ", ""}, {"a", " \"a\""}, {" a ", " \" a \""}};
  // The result brings its own leading space, so it can be appended straight after an operation.
  // Blank input gives nothing at all, but the spaces of a value that has other characters stay
  // inside the quotes.
  for (const auto& q : quotes) EXPECT_EQ(QuoteValue(QString::fromUtf8(q.Text)), QString::fromUtf8(q.Quoted)) << q.Text;

  const struct {
    tFilterType Type;
    tFilterSearch Search;
    const char* Show;
    const char* Operation;
    const char* Expected;
  } cases[] = {
      {fDigit, fsEqual, "5", "je rovno", "Sloupec = \"5\""},
      {fAou, fsLesser, "5", "menší", "Sloupec < \"5\""},
      {fDate, fsGreater, "1. 1. 2024", "větší", "Sloupec > \"1. 1. 2024\""},
      {fDigit, fsRange, "5-10", "rozsah", "Sloupec \u220A \"5-10\""},
      {fDigit, fsEmpty, "", "je prázdné", "Sloupec je prázdné"},
      {fBool, fsIs, "x", "je", "Sloupec je"},
      {fMarked, fsMark, "", "Jen", "Jen Sloupec"},
      {fBOZP, fsnBozp, "", "Bez", "Bez Sloupec"},
      {fText, fsContains, "Žluť", "obsahuje", "Sloupec obsahuje \"Žluť\""},
      {fText, fsNEmpty, "", "není prázdné", "Sloupec není prázdné"},
      {fList, fsIs, R"(["GHS02","GHS07"])", "je", "Sloupec je \"GHS02, GHS07\""},
      // a value in quotes loses the first doubled quote only
      {fText, fsIs, "\"a\"", "je", "Sloupec je a\"\""},
      {fText, fsContains, "  ", "  obsahuje  ", "Sloupec   obsahuje"},
  };
  for (const auto& c : cases) {
    TFilterRecord r;
    r.Active = true;
    r.FilterCaption = QStringLiteral("Sloupec");
    r.FilterType = c.Type;
    r.SearchType = c.Search;
    r.FilterShowValue = QString::fromUtf8(c.Show);
    // Numbers, amounts and dates replace the passed operation by a sign, so "menší" becomes "<",
    // except that testing for an empty value keeps the words. Yes/no conditions leave out the
    // value, marks and BOZP put the operation before the caption, and a JSON list is shown as
    // "GHS02, GHS07".
    const QString text = DescribeFilter(r, QString::fromUtf8(c.Operation));
    EXPECT_EQ(text, QString::fromUtf8(c.Expected)) << c.Expected;
    // Only the ends are trimmed: in the blank-value case the spaces that came before "obsahuje"
    // remain in the middle.
    EXPECT_EQ(text, text.trimmed());
    r.Active = false;
    // An inactive condition has no description, whatever its other fields hold.
    EXPECT_TRUE(DescribeFilter(r, QString::fromUtf8(c.Operation)).isEmpty());
  }
}

TEST(FilterConditions, PresetValuesBecomeJsonArrays) {
  const struct {
    const char* Text;
    const char* Json;
  } cases[] = {
      {"12", "[12]"},
      {"12, 13", "[12,13]"},
      {"GHS02, GHS07", R"(["GHS02","GHS07"])"},
      {"12, x", R"(["12","x"])"},
      {R"(["a",1])", R"(["a",1])"},
      {"[", R"(["["])"},
  };
  // The entries become numbers if all of them are numeric; a single other one turns them all into
  // strings, so "12, x" gives "12" and "x". A text that already is a JSON array is kept, and a
  // lone "[" does not parse as one, so it is wrapped as an ordinary string.
  for (const auto& c : cases) EXPECT_EQ(PresetValueToJSON(c.Text), c.Json) << c.Text;
}

}  // namespace
}  // namespace ulvek
