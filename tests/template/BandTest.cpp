// Band names read alone (a table of names and what they mark) and band trees
// built from small workbooks: nesting, sheet order, the names of other
// sheets, and the structures a run refuses.

#include "reports/template/Band.h"

#include <gtest/gtest.h>

#include "reports/template/TemplateError.h"

namespace ulvek::test {
namespace {

// In the names below, "_" goes with R, "__" with FR, "I_" with C and "II_" with FC.
constexpr auto R = TBandCore::Rows;
constexpr auto FR = TBandCore::FullRows;
constexpr auto C = TBandCore::Columns;
constexpr auto FC = TBandCore::FullColumns;
constexpr auto None = TBandModifier::None;
constexpr auto X = TBandModifier::X;
constexpr auto Fixed = TBandModifier::Fixed;
constexpr auto FixedN = TBandModifier::FixedN;

// One name and the reading expected of it. When IsBand is false the fields after it are not
// compared, so those rows carry mere fillers.
struct TNameCase {
  const char* Name;
  bool IsBand;
  TBandCore Core;
  TBandModifier Modifier;
  // The number written after FIXED, as 12 in "II_record_IIFIXED12". Plain FIXED is a modifier of
  // its own with a count of 0, not FixedN with a missing number.
  int FixedCount;
  const char* Table;
  bool Ignored;
};

class BandNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(BandNameTest, ReadsTheName) {
  const TNameCase& c = GetParam();
  const std::optional<TBandName> band = ParseBandName(QString::fromUtf8(c.Name));
  // Compared first and fatally, so that the lines below read the band only when there is one; for
  // ordinary names the test ends at the next line.
  ASSERT_EQ(band.has_value(), c.IsBand) << c.Name;
  if (!band) return;
  EXPECT_EQ(band->Core, c.Core) << c.Name;
  EXPECT_EQ(band->Modifier, c.Modifier) << c.Name;
  EXPECT_EQ(band->FixedCount, c.FixedCount) << c.Name;
  // This comparison respects case: "ii_Record_Ii" has its markers matched in any case, but the
  // table keeps its capital R.
  EXPECT_EQ(band->Table, QString::fromUtf8(c.Table)) << c.Name;
  EXPECT_EQ(band->Ignored, c.Ignored) << c.Name;
}

// Two cases traced: "__record_X" has no closing "__", so "_" is tried and leaves the table
// "_record" with the modifier X. "_xlnm.Print_Area" does open with "_" and has another one later,
// but "Area" behind it is no modifier, so the name is ordinary. The alias is cut before the
// markers are matched, which is why "__record..ALIAS..__" loses its closing marker and is no band.
INSTANTIATE_TEST_SUITE_P(
    Names, BandNameTest,
    ::testing::Values(
        // The four cores.
        TNameCase{"__record__", true, FR, None, 0, "record", false},
        TNameCase{"_record_", true, R, None, 0, "record", false},
        TNameCase{"II_record_II", true, FC, None, 0, "record", false},
        TNameCase{"I_record_I", true, C, None, 0, "record", false},
        // Markers and modifiers in any case.
        TNameCase{"ii_Record_Ii", true, FC, None, 0, "Record", false},
        TNameCase{"i_record_iFixed", true, C, Fixed, 0, "record", false},
        TNameCase{"__record__X", true, FR, X, 0, "record", false},
        TNameCase{"__record__x", true, FR, X, 0, "record", false},
        TNameCase{"_record_FIXED", true, R, Fixed, 0, "record", false},
        TNameCase{"__record__fixed3", true, FR, FixedN, 3, "record", false},
        TNameCase{"II_record_IIFIXED12", true, FC, FixedN, 12, "record", false},
        TNameCase{"I_record_IX", true, C, X, 0, "record", false},
        // Underscores and modifier letters inside the table name stay with it.
        TNameCase{"__my_table__", true, FR, None, 0, "my_table", false},
        TNameCase{"__BOX__", true, FR, None, 0, "BOX", false}, TNameCase{"_FIXED_", true, R, None, 0, "FIXED", false},
        TNameCase{"__X__X", true, FR, X, 0, "X", false},
        // "__" is tried before "_": the longer marker wins when both fit ...
        TNameCase{"___record___", true, FR, None, 0, "_record_", false},
        // ... and "_" reads what "__" cannot.
        TNameCase{"__record_", true, R, None, 0, "_record", false},
        TNameCase{"__record_X", true, R, X, 0, "_record", false},
        // Column markers must close as they open.
        TNameCase{"II_record_I", false, FR, None, 0, "", false},
        TNameCase{"I_record_II", false, FR, None, 0, "", false},
        // The alias is cut at its first marker, in any case.
        TNameCase{"__record__..ALIAS..2", true, FR, None, 0, "record", false},
        TNameCase{"__record__X..alias..second..ALIAS..", true, FR, X, 0, "record", false},
        TNameCase{"__record..ALIAS..__", false, FR, None, 0, "", false},
        // A table starting with "." marks a range that is not processed.
        TNameCase{"__.notes__", true, FR, None, 0, ".notes", true},
        TNameCase{"I_.side_IX", true, C, X, 0, ".side", true},
        // Ordinary names.
        // Too short for "__", but "_" around a table "__".
        TNameCase{"____", true, R, None, 0, "__", false}, TNameCase{"__", false, FR, None, 0, "", false},
        TNameCase{"_", false, FR, None, 0, "", false}, TNameCase{"II__II", false, FR, None, 0, "", false},
        TNameCase{"__record__Y", false, FR, None, 0, "", false},
        TNameCase{"__record__FIXEDX1", false, FR, None, 0, "", false},
        TNameCase{"__record__ X", false, FR, None, 0, "", false}, TNameCase{"record", false, FR, None, 0, "", false},
        TNameCase{"KEEPROWS_block", false, FR, None, 0, "", false},
        TNameCase{"_xlnm.Print_Area", false, FR, None, 0, "", false},
        TNameCase{"_xlnm._FilterDatabase", false, FR, None, 0, "", false},
        TNameCase{"Print_Titles", false, FR, None, 0, "", false}));

// A workbook with a sheet "List" (and "Other"), bands added as defined names.
class BandTreeTest : public ::testing::Test {
 protected:
  // The index matters to the tests: 0 is "List" and 1 is "Other sheet", for Tree as well as for
  // the scope of a name. The space in the second name forces quotes in formulas that refer to it.
  void SetUp() override {
    wb.RenameSheet(0, QStringLiteral("List"));
    wb.AddSheet(QStringLiteral("Other sheet"));
  }
  // A local of -1 makes the name global; 0 or 1 ties it to the sheet of that index.
  void Name(const char* name, const char* formula, int local = -1) {
    wb.DefinedNames.push_back({QString::fromUtf8(name), local, QString::fromUtf8(formula), false, {}});
  }
  TBand Tree(int sheet = 0) {
    // Tables are looked up without regard to case, and only names in the tables list count as
    // defined.
    return BuildBandTree(wb, sheet, [this](const QString& t) { return tables.contains(t, Qt::CaseInsensitive); });
  }
  // The message of the error building the tree; empty when it builds.
  QString Error(int sheet = 0) {
    try {
      // Building is all that is wanted here, so the tree is dropped. A template error must also be
      // of the Structure kind, which checks the kind for every test that goes through this helper;
      // exceptions of other types pass through.
      Tree(sheet);
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.Kind, TTemplateErrorClass::Structure);
      return e.Message();
    }
    return {};
  }
  // "name[detail,detail[...]]" for comparing whole trees.
  static QString Shape(const TBand& b) {
    // The details are printed recursively in the order the tree holds them, so comparing two
    // shapes checks the order of siblings as well as the nesting.
    QString s = b.Root ? QStringLiteral("sheet") : b.DefinedName;
    if (b.Details.empty()) return s;
    QStringList parts;
    for (const TBand& d : b.Details) parts << Shape(d);
    return s + '[' + parts.join(',') + ']';
  }
  TWorkbook wb;
  // Names missing from this list, such as "lines" and "missing", serve as the unknown tables of
  // the error cases.
  QStringList tables{"header", "record", "detail", "sum", "item"};
};

// The print area encloses all three bands and starts with "_", but it must not become their
// parent; "Title" is an ordinary name and is left out too.
TEST_F(BandTreeTest, ListWithHeaderRecordAndTotals) {
  Name("__header__", "List!$3:$3");
  Name("__record__X", "List!$4:$4");
  Name("_sum_", "List!$A$7:$C$7");
  Name("Title", "List!$A$1");
  Name("_xlnm.Print_Area", "List!$A$1:$C$9", 0);
  const TBand root = Tree();
  EXPECT_TRUE(root.Root);
  EXPECT_EQ(Shape(root), "sheet[__header__,__record__X,_sum_]");
  const TBand& record = root.Details[1];
  // A range is first row, first column, last row, last column; a whole-row reference like $4:$4 is
  // widened to every column of the sheet.
  EXPECT_EQ(record.Range, (TCellRange{4, 1, 4, MaxColumns}));
  EXPECT_EQ(record.Band.Modifier, TBandModifier::X);
  EXPECT_EQ(record.Where, "List!A4");
  EXPECT_EQ(root.Details[2].Range, (TCellRange{7, 1, 7, 3}));
}

// Containment in rows 4 to 8 makes the four inner bands details of the record, while the sum in
// row 10 stays its sibling. Siblings are ordered by their first row before their column: the band
// at G4 comes ahead of the one at B5 although it lies further right, and the order of declaration
// plays no part.
TEST_F(BandTreeTest, ContainedBandsNestAsMasterAndDetailInSheetOrder) {
  // Declared out of order: details after masters, a column band on the right.
  Name("_detail_", "List!$B$6:$D$6");
  Name("__record__", "List!$4:$8");
  Name("_item_..ALIAS..lines", "List!$B$5:$D$5");
  Name("__item__..ALIAS..notes", "List!$B$8:$E$8");
  Name("I_header_I", "List!$G$4:$G$8");
  Name("__sum__", "List!$10:$10");
  const TBand root = Tree();
  EXPECT_EQ(Shape(root), "sheet[__record__[I_header_I,_item_..ALIAS..lines,_detail_,__item__..ALIAS..notes],__sum__]");
  EXPECT_EQ(root.Details[0].Details[0].Band.Core, TBandCore::Columns);
  EXPECT_EQ(root.Details[0].Details[1].Band.Table, "item");
}

// Each range lies wholly inside the one before: columns B to F, then B2:F9, then C3:E3. Each band
// therefore hangs under the smallest band around it, not under the outermost one.
TEST_F(BandTreeTest, DeepNestingAndColumnRanges) {
  Name("II_record_II", "List!$B:$F");
  Name("__detail__", "List!$B$2:$F$9");
  Name("_item_FIXED2", "List!$C$3:$E$3");
  const TBand root = Tree();
  EXPECT_EQ(Shape(root), "sheet[II_record_II[__detail__[_item_FIXED2]]]");
  // Whole columns run from row 1 to the last row, as whole rows do across the columns.
  EXPECT_EQ(root.Details[0].Range, (TCellRange{1, 2, MaxRows, 6}));
}

// The sheet written in the formula decides where a band belongs; the scope of the name counts only
// when the formula names no sheet. So the header, local to sheet 1, appears in the tree of sheet
// 0. The lost global range raises no error on either sheet, whereas "List!#REF!" still names a
// sheet and is refused there.
TEST_F(BandTreeTest, OnlyTheSheetsOwnBands) {
  Name("__record__", "'Other sheet'!$4:$4");
  Name("__header__", "List!$2:$2", 1);  // local to the other sheet, refers to this one
  Name("_sum_", "$A$9:$B$9", 1);        // local and without a sheet: the other sheet's
  Name("__detail__", "#REF!");          // a global name that lost its range belongs to no sheet
  EXPECT_EQ(Shape(Tree(0)), "sheet[__header__]");
  EXPECT_EQ(Shape(Tree(1)), "sheet[__record__,_sum_]");
}

TEST_F(BandTreeTest, AUnionOnAQuotedSheetIsThatSheetsError) {
  Name("__item__", "'Other sheet'!$A$1:$B$1,'Other sheet'!$D$1");
  // A broken band on one sheet must not stop another sheet from being built.
  EXPECT_EQ(Error(0), "");
  // The place is the sheet alone, since a union has no single first cell to point at.
  EXPECT_EQ(Error(1),
            "Other sheet: band \"__item__\" does not refer to one range ('Other sheet'!$A$1:$B$1,'Other sheet'!$D$1)");
}

// Neither ".comment" nor ".scratch" is a defined table, and no error follows. Ignored bands still
// nest by their ranges like the others, so the filling can tell which cells to leave alone.
TEST_F(BandTreeTest, IgnoredRangesNeedNoTableButStayInTheTree) {
  Name("__record__", "List!$4:$6");
  Name("_.comment_", "List!$B$5:$C$5");
  Name("__.scratch__", "List!$20:$30");
  EXPECT_EQ(Shape(Tree()), "sheet[__record__[_.comment_],__.scratch__]");
}

TEST_F(BandTreeTest, AnEmptySheetHasOnlyTheRoot) {
  const TBand root = Tree();
  EXPECT_TRUE(root.Root);
  EXPECT_TRUE(root.Details.empty());
  // The root spans the whole sheet, so any band found lies inside it.
  EXPECT_EQ(root.Range, (TCellRange{1, 1, MaxRows, MaxColumns}));
}

// One set of names and the exact message it must cause. Label becomes part of the test's name, so
// GoogleTest needs it unique and made of letters and digits only.
struct TTreeErrorCase {
  const char* Label;
  std::vector<std::pair<const char*, const char*>> Names;
  const char* Message;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BandTreeErrorTest : public BandTreeTest, public ::testing::WithParamInterface<TTreeErrorCase> {};

TEST_P(BandTreeErrorTest, NamesThePlace) {
  for (const auto& [name, formula] : GetParam().Names) Name(name, formula);
  EXPECT_EQ(Error(), QString::fromUtf8(GetParam().Message));
}

// An overlap is reported at the band that comes later on the sheet, whatever the order of
// declaration: "_item_" is listed first but starts in row 5, below "_record_" in row 4, and takes
// the blame because its column E lies outside A to D. Column C starts in row 1, so there the
// record band is named. $4:$4 and $A$4:$XFD$4 are equal because XFD is the last column. Behind an
// alias the table is still the part between the markers, so "record" after "..ALIAS.." does not
// help "missing".
INSTANTIATE_TEST_SUITE_P(
    Refused, BandTreeErrorTest,
    ::testing::Values(
        TTreeErrorCase{"UnknownTable",
                       {{"__record__", "List!$4:$4"}, {"__lines__", "List!$B$6:$C$6"}},
                       "List!B6: table \"lines\" of band \"__lines__\" not defined"},
        TTreeErrorCase{"UnknownTableBehindAlias",
                       {{"_missing_X..ALIAS..record", "List!$C$2:$D$3"}},
                       "List!C2: table \"missing\" of band \"_missing_X..ALIAS..record\" not defined"},
        TTreeErrorCase{"OverlappingRows",
                       {{"__record__", "List!$4:$6"}, {"__detail__", "List!$6:$7"}},
                       "List!A6: band \"__detail__\" overlaps band \"__record__\""},
        TTreeErrorCase{"OverlappingPartialBands",
                       {{"_item_", "List!$C$5:$E$5"}, {"_record_", "List!$A$4:$D$6"}},
                       "List!C5: band \"_item_\" overlaps band \"_record_\""},
        TTreeErrorCase{"RowBandCrossingColumnBand",
                       {{"__record__", "List!$4:$4"}, {"II_header_II", "List!$C:$C"}},
                       "List!A4: band \"__record__\" overlaps band \"II_header_II\""},
        TTreeErrorCase{"SameCells",
                       {{"__record__", "List!$4:$4"}, {"__item__", "List!$A$4:$XFD$4"}},
                       "List!A4: bands \"__record__\" and \"__item__\" cover the same cells"},
        TTreeErrorCase{"FixedWithDetail",
                       {{"__record__FIXED", "List!$4:$6"}, {"_detail_", "List!$B$5:$C$5"}},
                       "List!A4: FIXED band \"__record__FIXED\" may not have the detail band \"_detail_\""},
        TTreeErrorCase{"FixedNWithDetail",
                       {{"__sum__", "List!$2:$2"}, {"__record__FIXED2", "List!$4:$6"}, {"_detail_", "List!$B$5:$C$5"}},
                       "List!A4: FIXED band \"__record__FIXED2\" may not have the detail band \"_detail_\""},
        TTreeErrorCase{"NotOneRange",
                       {{"__record__", "List!#REF!"}},
                       "List: band \"__record__\" does not refer to one range (List!#REF!)"},
        TTreeErrorCase{"UnionOfRanges",
                       {{"__record__", "List!$A$4:$B$4,List!$D$4:$E$4"}},
                       "List: band \"__record__\" does not refer to one range (List!$A$4:$B$4,List!$D$4:$E$4)"}),
    [](const ::testing::TestParamInfo<TTreeErrorCase>& info) { return std::string(info.param.Label); });

// The rule forbids details inside a FIXED band, not a FIXED band as a detail: one sits here within
// a plain master, and the other spans two rows with nothing inside.
TEST_F(BandTreeTest, FixedWithoutDetailAndFixedInsideAMasterAreAccepted) {
  Name("__record__", "List!$4:$8");
  Name("_detail_FIXED", "List!$B$5:$C$6");
  Name("__sum__FIXED1", "List!$10:$11");
  EXPECT_EQ(Shape(Tree()), "sheet[__record__[_detail_FIXED],__sum__FIXED1]");
}

}  // namespace
}  // namespace ulvek::test
