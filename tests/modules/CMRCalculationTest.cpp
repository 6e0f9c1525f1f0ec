// The 1.1.3.6 calculation of consignments: the worked examples, the
// limited-quantity test, the JSON rows of the under-limit view, bad input
// and the mixed-loading check.

#include <gtest/gtest.h>

#include <QByteArray>

#include "data/store/QueryResult.h"
#include "modules/transport/CMRClass.h"
#include "tests/modules/ConsignmentFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;
using Texts = std::vector<std::string>;

// Adds nothing to the shared fixture; the class gives these tests a suite name of their own.
class CMRCalculationTest : public ConsignmentFixture {};

// Reads the points from the JSON text of each row and not from its number field, because the text
// also shows the "-" of a line that adds no points. A row without "point", or with one that is not
// a string, throws and fails the test.
std::vector<std::string> LinePoints(const TUlimitRecord& r) {
  std::vector<std::string> points;
  for (const TUlimitRow& row : r.Rows) points.push_back(json::parse(row.JSON).at("point").get<std::string>());
  return points;
}

// A summary of the table below with "w0" and "w1" standing for the items 0
// and 1 of the wording.
std::string Wording(const std::string& summary) {
  // Cutting two characters removes the mark but keeps the blank after it, so "w0 (950/1000)"
  // becomes the within-limit wording followed by " (950/1000)". Summaries without a mark, such as
  // "Položka Zero nemá limit", are compared as they stand.
  if (summary.rfind("w0 ", 0) == 0) return kPointsWithinLimit + summary.substr(2);
  if (summary.rfind("w1 ", 0) == 0) return kPointsOverLimit + summary.substr(2);
  return summary;
}

// Each line gives name, transport category, quantity and unit index (0 is kg, 1 is l), then fields
// that differ from the fixture's defaults. In example 1, 5 kg of category 1 at 50 points, 100 kg
// of category 2 at 3 and 400 l of category 3 at 1 make 250 + 300 + 400 = 950.
TEST_F(CMRCalculationTest, WorkedExamples) {
  const json lq5l = {{"lq1", "5 l"}, {"hustota", "1"}};
  struct Case {
    int No;
    std::vector<TConsignmentLine> Lines;
    // Points are rounded per line before they are added, halves going to the even number. In
    // example 6, 0.25 × 50 = 12.5 gives 12, while 0.5 × 3 = 1.5 gives 2 and 2.5 × 3 = 7.5 gives 8.
    // The sum is 46, where the unrounded products would make 46.5. A "-" marks a line that adds
    // nothing, such as a tank or category 4.
    Texts Points;
    // The category that breaks the limit by itself, or -1 for none. Example 2 has -1 although its
    // total of 1050 is too high, because neither category is over alone. A line without a limit
    // gives 0, both for category 0 and for the unknown category 5.
    int FirstOver;
    int Total;
    // Exactly 1000 points are still exempt, as in example 3. Example 5 also shows 1000 but is not
    // exempt, because its 333.5 kg exceed the 333 of category 2; the summary keeps the
    // within-limit wording there, since it goes by the total.
    bool Exempt;
    // Runs from 0 to 4. Example 13, with no line subject to ADR, gives 0, the limited quantities
    // of example 8 give 1, and ordinary lines below the limit give 2. A full 1000 points or more,
    // a tank or an item without a limit gives 3, and a line that allows no road note gives 4.
    int Status;
    // Categories 1 to 4, then the total. A category without counted lines is empty, not "0",
    // whereas category 4 in example 11 shows "0" because it has a line. With no line counted in
    // any category, the total is empty too.
    Texts ByCategory;
    std::string Summary;
  };
  const Case cases[] = {
      {1,
       {{"A", "1", 5, 0}, {"B", "2", 100, 0}, {"C", "3", 400, 1}},
       {"250", "300", "400"},
       -1,
       950,
       true,
       2,
       {"250", "300", "400", "", "950"},
       "w0 (950/1000)"},
      {2,
       {{"A", "2", 200, 0}, {"B", "3", 450, 1}},
       {"600", "450"},
       -1,
       1050,
       false,
       3,
       {"", "600", "450", "", "1050"},
       "w1 (1050/1000)"},
      {3,
       {{"A", "1", 10, 0}, {"B", "2", 100, 0}, {"C", "3", 200, 1}},
       {"500", "300", "200"},
       -1,
       1000,
       true,
       3,
       {"500", "300", "200", "", "1000"},
       "w0 (1000/1000)"},
      {4, {{"A", "1", 25, 0}}, {"1250"}, 1, 1250, false, 3, {"1250", "", "", "", "1250"}, "w1 (1250/1000)"},
      {5, {{"A", "2", 333.5, 0}}, {"1000"}, 2, 1000, false, 3, {"", "1000", "", "", "1000"}, "w0 (1000/1000)"},
      {6,
       {{"A", "1", 0.25, 0}, {"B", "1", 0.25, 0}, {"C", "1", 0.25, 0}, {"D", "2", 0.5, 0}, {"E", "2", 2.5, 0}},
       {"12", "12", "12", "2", "8"},
       -1,
       46,
       true,
       2,
       {"36", "10", "", "", "46"},
       "w0 (46/1000)"},
      {7,
       {{"Zero", "0", 1, 0}, {"B", "3", 10, 1}},
       {"-", "10"},
       0,
       10,
       false,
       3,
       {"", "", "10", "", "10"},
       "Položka Zero nemá limit"},
      {8,
       {{"A", "2", 500, 0, {{"adrpack", "11"}}}, {"B", "3", 100, 1, lq5l}},
       {"-", "100"},
       -1,
       100,
       true,
       1,
       {"", "", "100", "", "100"},
       "w0 (100/1000)"},
      {9,
       {{"A", "3", 50, 0, {{"lq1", "0,5 kg"}, {"baleni", "2"}}}},
       {"50"},
       -1,
       50,
       true,
       2,
       {"", "", "50", "", "50"},
       "w0 (50/1000)"},
      {10,
       {{"A", "3", 100, 1, {{"adrpack", "12"}}}, {"B", "2", 10, 0}, {"C", "3", 20, 1, {{"adrpack", "11"}}}},
       {"-", "30", "-"},
       -1,
       30,
       true,
       3,
       {"", "30", "", "", "30"},
       "w0 (30/1000)"},
      {11, {{"A", "4", 5000, 0}}, {"-"}, -1, 0, true, 2, {"", "", "", "0", "0"}, "w0 (0/1000)"},
      {12,
       {{"A", "3", 10, 1, {{"adrid", "2"}}}, {"B", "3", 20, 1}},
       {"-", "20"},
       -1,
       20,
       true,
       4,
       {"", "", "20", "", "20"},
       "w0 (20/1000)"},
      {13,
       {{"A", "", 10, 0, {{"adrid", ""}}}, {"B", "", 5, 1, {{"adrid", ""}}}},
       {"-", "-"},
       -1,
       0,
       true,
       0,
       {"", "", "", "", ""},
       "w0 (0/1000)"},
      {14, {{"A", "5", 10, 0}}, {"-"}, 0, 0, false, 3, {"", "", "", "", ""}, "Položka A nemá limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("example " + std::to_string(c.No));
    Lines(c.Lines);
    const TUlimitRecord r = Compute();
    // Stops the test on a wrong count, because the checks below index the rows directly. It also
    // shows that Lines replaces the consignment of the previous example and does not add to it.
    ASSERT_EQ(r.Rows.size(), c.Lines.size());
    EXPECT_EQ(LinePoints(r), c.Points);
    EXPECT_EQ(TCMRClass::FirstCategoryOverLimit(r), c.FirstOver);
    EXPECT_EQ(TCMRClass::TotalPoints(r), c.Total);
    EXPECT_EQ(TCMRClass::IsExempt(r), c.Exempt);
    EXPECT_EQ(TCMRClass::NoteStatus(r), c.Status);
    const auto byCategory = TCMRClass::PointsByCategory(r);
    EXPECT_EQ(Texts(byCategory.begin(), byCategory.end()), c.ByCategory);
    EXPECT_EQ(TCMRClass::UnderLimitSummary(r), Wording(c.Summary));
    // Extra checks hang on the example's number and not on its place in the table, so examples can
    // be reordered but not renumbered.
    switch (c.No) {
      case 1:
        // 5 + 100 + 400: kilograms and litres are added as they are.
        EXPECT_EQ(TCMRClass::CountedQuantity(r), 505);
        EXPECT_EQ(TCMRClass::CommonOutputs(r), CMROutputs({oCMR, oIMDG, oIATA}));
        break;
      case 7: EXPECT_EQ(r.Rows[0].Status, usExcluded); break;
      case 8:
        // The packaging row 11 takes the 500 kg of A out of the count, so category 2 stays empty
        // although the amount alone would be over its limit.
        EXPECT_EQ(r.Rows[0].Status, usNotCounted);
        EXPECT_TRUE(r.Rows[0].LQPackaging);
        EXPECT_EQ(r.Rows[1].AdrState, asLimitedQuantity);  // within its limit, still counted
        EXPECT_EQ(r.Rows[1].Status, usCounted);
        break;
      case 9:
        EXPECT_EQ(r.Rows[0].AdrState, asRegulated);  // 2 kg is over 0.5 kg
        break;
      case 10:
        // The packaging row 12 makes A a tank. That takes the sea and air outputs from every line,
        // not just from A, and turns C back into a regulated line, although C still adds no
        // points.
        EXPECT_EQ(r.Rows[0].AdrState, asTank);
        EXPECT_EQ(r.Rows[2].AdrState, asRegulated);  // lifted from limited quantity by the tank
        EXPECT_EQ(TCMRClass::CommonOutputs(r), CMROutputs({oCMR}));
        EXPECT_EQ(TCMRClass::CountAdrState(r, asTank), 1);
        for (const TUlimitRow& row : r.Rows) {
          EXPECT_FALSE(row.Outputs.Has(oIATA));
          EXPECT_FALSE(row.Outputs.Has(oIMDG));
        }
        break;
      case 12: {
        EXPECT_TRUE(TCMRClass::CommonOutputs(r).Empty());
        RawUTF8 message;
        TMixedLoadingConflict conflict;
        EXPECT_FALSE(TCMRClass::CheckMixedLoading(message, &conflict));
        EXPECT_EQ(message, "Silniční přeprava zakázána: A");
        EXPECT_FALSE(conflict.Found);  // no dialog for a forbidden road carriage
        break;
      }
      case 13: EXPECT_EQ(TCMRClass::CommonOutputs(r), CMROutputs({oCMR})); break;
      case 14:
        EXPECT_EQ(r.Rows[0].Status, usExcluded);
        // The category text of the item is kept in the row even when no limit belongs to it.
        EXPECT_EQ(json::parse(r.Rows[0].JSON).at("podlimit"), "5");
        break;
      default: break;
    }
  }
}

// The package is compared in the unit of the limit, and the density converts only where the units
// differ. 1 kg at density 1.2 is about 0.83 l and fits "1 L", and 0.6 l fits it too, although at
// density 2 it would weigh 1.2 kg. A package equal to the limit is within it. Decimal comma and
// point both work, and a limit that is zero, empty or no number is never met. Without a unit the
// package counts in the limit's own unit.
TEST_F(CMRCalculationTest, LimitedQuantityTest) {
  struct Case {
    const char* Limit;
    const char* Unit;
    double Density;
    double Package;
    bool Within;
  };
  const Case cases[] = {
      {"1 L", "kg", 1.2, 1.0, true},   {"1 L", "l", 1.2, 1.0, true},    {"0,5 kg", "kg", 0, 2, false},
      {"0,5 kg", "kg", 0, 0.5, true},  {"500 ml", "l", 1.0, 0.4, true}, {"5 kg", "kg", 0, 6, false},
      {"0", "kg", 1, 0.1, false},      {"", "kg", 1, 0.1, false},       {"LQ", "kg", 1, 0.1, false},
      {"0.5 kg", "kg", 0, 0.6, false}, {"1 L", "l", 2, 0.6, true},      {"5 L", "", 0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Limit) + " / " + c.Unit + " / " + std::to_string(c.Package));
    EXPECT_EQ(TCMRClass::IsWithinLQLimit(c.Limit, c.Unit, c.Density, c.Package), c.Within);
  }
}

TEST_F(CMRCalculationTest, RowsOfTheUnderLimitView) {
  Lines({{"A", "1", 5, 0}, {"B", "2", 100, 0}, {"C", "3", 400, 1}});
  const TUlimitRecord r = Compute();
  ASSERT_EQ(r.Rows.size(), 3u);
  // Compared as text, so the order of the keys counts, and so does the form of the values: all are
  // strings except the status.
  EXPECT_EQ(r.Rows[1].JSON,
            R"({"prod_id":"B","nazev_prod":"Výrobek B","podlimit":"2","koef":"333","mnozstvi":"100.00",)"
            R"("ammount":"1","baleni":"1 kg","un":"1263","status":0,"point":"300"})");
  const json rows = json::parse(TCMRClass::UnderLimitRowsJSON(r));
  // Three lines and then one summary row for each category that occurs, marked by status 3.
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(rows[i]["status"], 3);
  // The summary row of category 2 shows its quantity against the category's limit. In these rows
  // "mnozstvi" and "koef" have no value of their own and hold "-".
  EXPECT_EQ(rows[4]["baleni"], "(100.00/333)");
  EXPECT_EQ(rows[4]["point"], "300");
  EXPECT_EQ(rows[5]["baleni"], "(400.00/1000)");
  EXPECT_EQ(rows[3]["mnozstvi"], "-");
  EXPECT_EQ(rows[3]["koef"], "-");
  // quotes and backslashes in names stay valid JSON
  Lines({{"Q\"\\", "2", 1, 0, {{"nazev_prod", "Lak \"extra\" \\ 2"}}}});
  const TUlimitRecord q = Compute();
  EXPECT_EQ(json::parse(q.Rows[0].JSON)["nazev_prod"], "Lak \"extra\" \\ 2");
  // One line plus the summary row of its single category.
  EXPECT_EQ(json::parse(TCMRClass::UnderLimitRowsJSON(q)).size(), 2u);
}

// The row text is written without the JSON library when its texts are clean;
// it must be the library's text for every kind of text, clean or not.
TEST(UnderLimitRowText, ReadsBackAsWhatWasGiven) {
  // Covers plain and accented text, characters JSON must escape, a zero byte, and several kinds of
  // invalid UTF-8. The explicit length 5 is needed because a string made from the bare literal
  // would end at the zero byte.
  const std::string cases[] = {
      "Výrobek 1",          "Q\"\\",         "",  "tab\there", "line\nbreak", std::string("nul\0x", 5),
      "\x7f del",           "\xc3\x28 broken", "\xe2\x82 cut", "\xed\xa0\x80 surrogate", "\xf4\x90\x80\x80 too high",
      "\xc0\xaf overlong", "€ 😀 ok",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(QByteArray::fromStdString(text).toHex().toStdString());
    TUlimitRow row;
    row.ProductName = text;
    row.Category = 2;
    row.Limit = 333;
    row.Quantity = 1.5;
    row.Points = 5;
    // The additions "n", "u" and "1 " make the arguments differ, so two fields exchanged by
    // mistake are noticed. The row's ProductName goes out as "prod_id", while "nazev_prod" comes
    // from the first text argument.
    TCMRClass::UlimitRowToJSON(row, text + "n", text + "u", "1 " + text, text);
    // This JSON type keeps the order of insertion, so the assignments below have to follow the
    // order in which the row is written.
    json o = json::object();
    o["prod_id"] = text;
    o["nazev_prod"] = text + "n";
    o["podlimit"] = "2";
    o["koef"] = "333";
    o["mnozstvi"] = "1.50";
    o["ammount"] = text;
    o["baleni"] = "1 " + text;
    o["un"] = text + "u";
    o["status"] = 0;
    o["point"] = "5";
    // With the replace handler, invalid bytes become the Unicode replacement character; the
    // default handler would throw on them. The -1 asks for text without line breaks or
    // indentation.
    EXPECT_EQ(row.JSON, o.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

// An empty consignment is a valid input: it is exempt, has status 0 and passes the mixed-loading
// check, here called without the optional conflict argument. It has no common outputs, so "all
// lines agree" must not turn into "everything allowed" when there are no lines.
TEST_F(CMRCalculationTest, NoRowsNoSummaryRows) {
  Lines({});
  const TUlimitRecord r = Compute();
  EXPECT_TRUE(r.Rows.empty());
  EXPECT_EQ(TCMRClass::UnderLimitRowsJSON(r), "[]");
  EXPECT_TRUE(TCMRClass::CommonOutputs(r).Empty());
  EXPECT_EQ(TCMRClass::NoteStatus(r), 0);
  EXPECT_TRUE(TCMRClass::IsExempt(r));
  RawUTF8 message;
  EXPECT_TRUE(TCMRClass::CheckMixedLoading(message));
}

TEST_F(CMRCalculationTest, BadInputIsComputedWithoutFailing) {
  Lines({{"A", "2", 0, 0, {{"mnozstvi", "x"}, {"baleni", ""}, {"hustota", "abc"}}},
         {"B", "2", 10, 7, {{"adrid", "[abc]"}}},                  // no number: not subject, unit past the list
         {"C", "2", 10, 0, {{"adrid", "99"}, {"adrpack", "77"}}},  // rows that do not exist
         {"D", "x", 10, 0},                                        // a category without a number
         {"[42]", "1", 2, 0}});
  const TUlimitRecord r = Compute();
  ASSERT_EQ(r.Rows.size(), 5u);
  // A quantity that is no number reads as 0, and the line still counts.
  EXPECT_EQ(r.Rows[0].Quantity, 0);
  EXPECT_EQ(r.Rows[0].Status, usCounted);
  EXPECT_EQ(r.Rows[1].AdrState, asNotSubject);
  // Unit index 7 has no text, so the package amount is followed by the blank alone.
  EXPECT_EQ(json::parse(r.Rows[1].JSON)["baleni"], "1 ");
  // An ADR row and a packaging that cannot be found leave the line regulated, so unknown ids do
  // not relax the rules.
  EXPECT_EQ(r.Rows[2].AdrState, asRegulated);
  EXPECT_EQ(r.Rows[3].Status, usExcluded);  // never exempt on bad data
  EXPECT_FALSE(TCMRClass::IsExempt(r));
  // An id in brackets is also read as a number. The lookup below uses the text as it was entered,
  // brackets included, and gives -1 when no row has it.
  EXPECT_EQ(r.Rows[4].ProdID, 42);
  EXPECT_EQ(TCMRClass::IndexOfUlimitRow(r, "[42]"), 4);
  EXPECT_EQ(TCMRClass::IndexOfUlimitRow(r, "C"), 2);
  EXPECT_EQ(TCMRClass::IndexOfUlimitRow(r, "[43]"), -1);
  EXPECT_EQ(r.Rows[4].Points, 100);
}

TEST_F(CMRCalculationTest, LineStatesAndOutputs) {
  TCMROutputs outputs;
  // Each call sets the outputs anew, so a check on them belongs to the call just before it. Ids
  // are accepted bare and in brackets.
  EXPECT_EQ(TCMRClass::GetRowADRState("", "", outputs), asNotSubject);
  EXPECT_EQ(outputs, CMROutputs({oCMR}));
  EXPECT_EQ(TCMRClass::GetRowADRState("[1]", "", outputs), asRegulated);
  EXPECT_EQ(outputs, CMROutputs({oCMR, oIMDG, oIATA, oDoklad}));
  EXPECT_EQ(TCMRClass::GetRowADRState("1", "[11]", outputs), asLimitedQuantity);
  EXPECT_EQ(TCMRClass::GetRowADRState("1", "12", outputs), asTank);
  EXPECT_EQ(TCMRClass::GetRowADRState("1", "404", outputs), asRegulated);
  EXPECT_EQ(TCMRClass::GetRowADRState("2", "10", outputs), asNoADROutput);
  EXPECT_TRUE(outputs.Empty());
  // The third ADR row has "cmr" 2, which makes a line not subject to ADR even though it has an ADR
  // row and a packaging.
  Insert(Open(ldAdr), 3, {{"un", "3077"}, {"a_c", "9"}, {"cmr", 2}});
  EXPECT_EQ(TCMRClass::GetRowADRState("3", "10", outputs), asNotSubject);  // not dangerous under ADR
  // one line without an ADR output removes the road note from every line
  Lines({{"A", "3", 10, 1}, {"B", "3", 10, 1, {{"adrid", "2"}}}});
  const TUlimitRecord r = Compute();
  for (const TUlimitRow& row : r.Rows) EXPECT_FALSE(row.Outputs.Has(oCMR));
}

TEST_F(CMRCalculationTest, UnitOfALine) {
  const TTexts units = CMRUnitTexts();
  // Units are stored by their position in this list, so its order is part of the stored data: 0
  // has to stay kg and 1 has to stay l.
  ASSERT_EQ(units, (TTexts{"kg", "l"}));
  EXPECT_EQ(CMRUnitText(units, "0"), "kg");
  EXPECT_EQ(CMRUnitText(units, "[1]"), "l");
  EXPECT_EQ(CMRUnitText(units, "2"), "");  // past the list
  EXPECT_EQ(CMRUnitText(units, "-1"), "");
  EXPECT_EQ(CMRUnitText(units, "l"), "l");  // a unit copied from an item as its text
  EXPECT_EQ(CMRUnitText(units, "ks"), "");
  EXPECT_EQ(CMRUnitText(units, ""), "");
  // Takes the single value out of a JSON list, without brackets, quotes or surrounding blanks.
  EXPECT_EQ(TCMRClass::DisplayValue("[\"P-003\"]", "prod_id"), "P-003");
  EXPECT_EQ(TCMRClass::DisplayValue(" [12] ", "adrpack"), "12");
}

// --- mixed loading ---

class MixedLoadingTest : public ConsignmentFixture {
 protected:
  // Replaces all info rows by the two rule rows, which are found by their "n" value, so a test can
  // call it again with other rules. The table has to exist before the delete statement runs, since
  // that goes straight to the database.
  void Rules(const json& unErrors, const json& labels) {
    TBasicData* info = Open(ldInfo);
    info->EnsureTable();
    state->Database()->Execute("delete from " + info->TableName);
    json ue = unErrors;
    ue["n"] = "cmrunerror";
    json cbz = labels;
    cbz["n"] = "cmrcbzerror";
    Insert(info, 1, ue);
    Insert(info, 2, cbz);
  }
  // Category, quantity and unit are fixed, because the cases built from it differ in UN number and
  // label.
  static TConsignmentLine Line(const std::string& name, const std::string& un, const std::string& cbz) {
    return {name, "3", 1, 0, {{"un", un}, {"cbz", cbz}}};
  }
  bool Check(RawUTF8& message, TMixedLoadingConflict& conflict) {
    return TCMRClass::CheckMixedLoading(message, &conflict);
  }
};

// UN 0083 conflicts with the numbers in "ue", and 0503 may travel with those in "ue2" even though
// their labels 2 and 1 differ. Under the rule for label 2, two lines of that label go together,
// but one beside label 3 does not. With three lines, the pair in conflict is named, A and D, and
// the permitted line C is left out.
TEST_F(MixedLoadingTest, Cases) {
  Rules({{"ue", {"0081", "0082", "1942"}}, {"ue2", {"0336", "3268"}}}, {{"2", "2,"}, {"5.2", "5.2,1"}});
  struct Case {
    const char* Name;
    std::vector<TConsignmentLine> Lines;
    bool Loadable;
    const char* Message;
  };
  const Case cases[] = {
      {"one line", {Line("A", "1263", "3")}, true, ""},
      {"0083 with the second item of UE",
       {Line("A", "0083", "1"), Line("B", "0082", "1.4")},
       false,
       "Nelze nakládat společně: A, B"},
      // every position counts, the first included
      {"0083 with the first item of UE",
       {Line("A", "0083", "1"), Line("B", "0081", "1.4")},
       false,
       "Nelze nakládat společně: A, B"},
      {"0083 with a UN number outside UE", {Line("A", "0083", "1"), Line("B", "1263", "3")}, true, ""},
      {"0503 with a UE2 line of label 1: allowed together", {Line("A", "0503", "2"), Line("C", "0336", "1")}, true, ""},
      {"the same with a third line of another label",
       {Line("A", "0503", "2"), Line("C", "0336", "1"), Line("D", "1263", "3")},
       false,
       "Nelze nakládat společně: A, D"},
      {"two lines of the same label", {Line("A", "1263", "2"), Line("B", "1266", "2")}, true, ""},
      {"a label whose rule names it",
       {Line("A", "3101", "5.2"), Line("B", "1263", "3")},
       false,
       "Nelze nakládat společně: A, B"},
      {"labels without rules", {Line("A", "1263", "3"), Line("B", "1993", "3")}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Lines(c.Lines);
    RawUTF8 message;
    TMixedLoadingConflict conflict;
    EXPECT_EQ(Check(message, conflict), c.Loadable);
    EXPECT_EQ(message, c.Message);
    // The conflict record is filled exactly when loading is refused, because each refusal among
    // these cases comes from a pair of lines.
    EXPECT_EQ(conflict.Found, !c.Loadable);
  }
}

// 0083 beside 0081 is refused under the rules of the test above, so passing here comes from the
// rules and not from the lines. The first check runs before Rules is called, the second with a
// string and a number where lists belong.
TEST_F(MixedLoadingTest, MissingRulesFindNoConflict) {
  Lines({Line("A", "0083", "1"), Line("B", "0081", "2")});
  RawUTF8 message;
  TMixedLoadingConflict conflict;
  EXPECT_TRUE(Check(message, conflict));
  // rules whose lists are no arrays read as empty lists
  Rules({{"ue", "nonsense"}, {"ue2", 7}}, json::object());
  EXPECT_TRUE(Check(message, conflict));
  EXPECT_TRUE(message.empty());
}

// The carriage ban comes from the ADR row 2 of one product, not from a pair, so the message names
// Sprej alone and the conflict record stays unset.
TEST_F(MixedLoadingTest, ForbiddenRoadCarriageNamesTheProduct) {
  Rules({{"ue", json::array()}}, json::object());
  Lines({Line("A", "1263", "3"), {"Sprej", "2", 1, 0, {{"adrid", "[2]"}}}});
  RawUTF8 message;
  TMixedLoadingConflict conflict;
  EXPECT_FALSE(Check(message, conflict));
  EXPECT_EQ(message, "Silniční přeprava zakázána: Sprej");
  EXPECT_FALSE(conflict.Found);
}

}  // namespace
}  // namespace ulvek::test
