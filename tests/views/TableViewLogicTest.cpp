// The rules of the table-view window without a widget: list names, status
// texts, checks and limits, the row counts that change behaviour, widths
// that follow the window, progress messages, report templates, search text
// and searched columns, header clicks and the repair of stored layouts.

#include <gtest/gtest.h>

#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "views/TableViewLogic.h"

namespace ulvek {
namespace {

// Only the plural "položky" is stored for the row count. StatusTexts is expected to turn it into
// "položka" for 1 row and "položek" for 12, so those word forms come from the language code passed
// in, not from this table.
TTableViewTexts CzechTexts() {
  TTableViewTexts t;
  t.Set("items", "t", "položky");
  t.Set("selected", "t", "Vybráno");
  t.Set("searched", "t", "Nalezeno");
  return t;
}

// Only the first fixed value counts: {"P", "x"} gives "ldEccsP" and the "x" leaves no trace. An
// empty first value adds nothing, just like an empty list.
TEST(TableViewLogicTest, ListNamesKeepTheTableAndTheFirstFixedValue) {
  struct TCase {
    LoadData Table;
    std::vector<RawUTF8> Fixed;
    RawUTF8 Name;
  } cases[] = {
      {ldFiles, {}, "ldFiles"},
      {ldEccs, {"P", "x"}, "ldEccsP"},
      {ldEccs, {"(1,2,3)"}, "ldEccslist"},  // an in-list is stored under "list"
      {ldtable0, {""}, "ldtable0"},
  };
  for (const TCase& c : cases) EXPECT_EQ(BuildListName(c.Table, c.Fixed), c.Name) << c.Name;
  // Unlike BuildListName, which adds nothing when there is no fixed value, this name falls back to
  // "list". No value and an in-list therefore share the name "list_I".
  EXPECT_EQ(EmbeddedViewName({}, "_I"), "list_I");
  EXPECT_EQ(EmbeddedViewName({"(5)"}, "_I"), "list_I");
  EXPECT_EQ(EmbeddedViewName({"svhc"}, "_I"), "svhc_I");
  EXPECT_EQ(LayoutExcludedTables(ldTemp), std::vector<LoadData>{ldTemp});
  EXPECT_EQ(LayoutExcludedTables(ldtable49), std::vector<LoadData>{ldtable49});
  // ldtable48 sits next to ldtable49 and gets an empty list, which fixes where the exclusion
  // begins.
  EXPECT_TRUE(LayoutExcludedTables(ldtable48).empty());
}

// The length test counts UTF-8 bytes while the cut counts characters. 300 bytes pass unchanged,
// but 151 characters of two bytes each are too long and end up as 100 characters plus the " ... "
// suffix.
TEST(TableViewLogicTest, LongTitlesAreCut) {
  EXPECT_EQ(ListTitle("Látky"), "Látky");
  const RawUTF8 exact(300, 'a');
  EXPECT_EQ(ListTitle(exact).size(), 300);
  // 151 two-byte characters: 302 bytes, cut to 100 characters
  RawUTF8 long2;
  for (int i = 0; i < 151; ++i) long2 += "č";
  EXPECT_EQ(ListTitle(long2), QString(100, QChar(u'č')) + " ... ");
}

TEST(TableViewLogicTest, ModesAndThresholds) {
  // -1 is a mode of its own and is kept; 0 and 7 both fall back to 1.
  EXPECT_EQ(NormalisedPickMode(-1), -1);
  EXPECT_EQ(NormalisedPickMode(0), 1);
  EXPECT_EQ(NormalisedPickMode(7), 1);
  // The sign of the first argument decides: 1 gives true and -1 gives false whatever the flag
  // says. Only at 0 does the flag decide.
  EXPECT_TRUE(IndependentMarks(1, false));
  EXPECT_FALSE(IndependentMarks(-1, true));
  EXPECT_TRUE(IndependentMarks(0, true));
  EXPECT_FALSE(IndependentMarks(0, false));
  // exactly 500,000 rows search on the main thread
  EXPECT_FALSE(SearchesInThread(500000));
  EXPECT_TRUE(SearchesInThread(500001));
  EXPECT_FALSE(StoresSortColumn(ldEccs));
  EXPECT_TRUE(StoresSortColumn(ldMSDS));
  // Without a stored layout this table starts sorted descending on column 0, while ldEccs gets -1
  // in place of a column index.
  const TDefaultSort attachments = NoLayoutSort(ldMSDSI);
  EXPECT_EQ(attachments.Column, 0);
  EXPECT_TRUE(attachments.Descending);
  EXPECT_EQ(NoLayoutSort(ldEccs).Column, -1);
  // The flag picks the third argument over the second. A picked width of 0 is turned into -1, so a
  // caller must not scale by the result without checking it.
  EXPECT_EQ(LayoutReferenceWidth(true, 500, 1200), 1200);
  EXPECT_EQ(LayoutReferenceWidth(true, 500, 0), -1);
  EXPECT_EQ(LayoutReferenceWidth(false, 500, 1200), 500);
}

TEST(TableViewLogicTest, StatusTexts) {
  const TTableViewTexts t = CzechTexts();
  // A Limit of -1 leaves the count bare, while 50 gives "12/50". The found text stays empty when
  // Found equals Rows and appears for 2 of 3. The checked text depends on Pick alone, so picking
  // with nothing checked still shows "Vybráno: 0".
  struct TCase {
    int Rows, Found, Limit, Checked;
    bool Pick;
    const char* RowsText;
    const char* CheckedText;
    const char* FoundText;
  } cases[] = {
      {1, 1, -1, 0, false, "1 položka", "", ""},
      {3, 2, -1, 1, true, "3 položky", "Vybráno: 1", "Nalezeno: 2"},
      {12, 12, 50, 0, true, "12/50 položek", "Vybráno: 0", ""},
  };
  for (const TCase& c : cases) {
    const TStatusTexts s = StatusTexts(c.Rows, c.Found, c.Limit, c.Checked, c.Pick, t, "CZ");
    EXPECT_EQ(s.Rows, QString::fromUtf8(c.RowsText));
    EXPECT_EQ(s.Checked, QString::fromUtf8(c.CheckedText));
    EXPECT_EQ(s.CheckedShown, c.Pick);
    EXPECT_EQ(s.Found, QString::fromUtf8(c.FoundText));
  }
  TTableViewTexts english;
  english.Set("items", "t", "items");
  EXPECT_EQ(StatusTexts(1, 1, -1, 0, false, english, "EN").Rows, "1 item");
}

TEST(TableViewLogicTest, TranslationRowsByKeyAndField) {
  // The first list names the fields and the second holds the cells row by row, four to a row here.
  // std::nullopt stands for a null cell.
  auto rows = TSQLUlvekTableDB::FromCells(
      {"n", "t", "t2", "h2"},
      {std::string("btn_check"), std::string("Označit"), std::string("Označené"), std::string("Vybrat"),
       std::string("items"), std::string("položky"), std::nullopt, std::nullopt});
  TTableViewTexts t;
  t.Load(*rows);
  EXPECT_EQ(t.Text("btn_check"), "Označit");
  EXPECT_EQ(t.Text("btn_check", "t2"), "Označené");
  EXPECT_EQ(t.Text("btn_check", "h2"), "Vybrat");
  // A null cell and an unknown key both read as empty text, so a caller cannot tell them apart.
  EXPECT_EQ(t.Text("items", "t2"), "");
  EXPECT_EQ(t.Text("missing"), "");
  // This pins the number of keys; adding or removing one means changing it here too.
  EXPECT_EQ(TableViewTextKeys().size(), 18u);
}

TEST(TableViewLogicTest, CheckStateHeaderBoxAndLimit) {
  EXPECT_EQ(NextCheckState(lcsNothingChecked, true), lcsSomeChecked);
  EXPECT_EQ(NextCheckState(lcsSomeChecked, false), lcsNothingChecked);
  // A list without marks stays that way even when a row is checked.
  EXPECT_EQ(NextCheckState(lcsNoMarks, true), lcsNoMarks);
  // The arguments are checked rows, all rows and hidden rows. The results 0, 1 and 2 mean none,
  // some and all, the same numbers as Qt::CheckState.
  EXPECT_EQ(HeaderCheckState(0, 10, 0), 0);
  EXPECT_EQ(HeaderCheckState(10, 10, 0), 2);
  EXPECT_EQ(HeaderCheckState(8, 10, 2), 2);  // every row not hidden
  EXPECT_EQ(HeaderCheckState(5, 10, 2), 1);
  // a limit of 3: the fourth check is refused, unchecking never is
  EXPECT_FALSE(CheckRefused(true, true, 2, 3));
  EXPECT_TRUE(CheckRefused(true, true, 3, 3));
  EXPECT_FALSE(CheckRefused(false, true, 3, 3));
  EXPECT_FALSE(CheckRefused(true, false, 3, 3));  // one row picked: the old one goes
  // A partly checked header box clears the marks when clicked. An empty one checks rows instead,
  // with a limit of 15000.
  EXPECT_TRUE(HeaderCheckClick(1).Uncheck);
  EXPECT_FALSE(HeaderCheckClick(0).Uncheck);
  EXPECT_EQ(HeaderCheckClick(0).Limit, 15000);
}

TEST(TableViewLogicTest, WidthsFollowTheWindow) {
  TProportionalWidths p;
  std::vector<int> widths{100, 50, 201};
  EXPECT_FALSE(p.Resize(800, widths));  // the first call records only
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(widths, (std::vector<int>{100, 50, 201}));
  EXPECT_FALSE(p.Resize(800, widths));
  // Widths scale by new over recorded width, here 1000 / 800 = 1.25, so 100 becomes 125. The new
  // width is then recorded as the base for the next call.
  EXPECT_TRUE(p.Resize(1000, widths));
  EXPECT_EQ(widths, (std::vector<int>{125, 62, 251}));  // 62.5 and 251.25: halves to the even neighbour
  EXPECT_EQ(p.Recorded(), 1000);
  // A window width of 0 is not applied; scaling by it would bring every column to 0.
  EXPECT_FALSE(p.Resize(0, widths));
}

TEST(TableViewLogicTest, ProgressKindsOnTheHintPanel) {
  // Kind 0 moves to the progress panel and sets the bar to 1 only if the panel still shows text.
  // Kind 1 takes the bar from Position, or from Percent when Position is -1. Kinds 2 and 4 return
  // to text and reset the bar, 6 fills it and clears the rows panel, and 3 and 5 change nothing.
  struct TCase {
    uint8_t Kind;
    int64_t Position;
    int Percent;
    bool PanelIsText;
    bool Changes, ToProgress, ToText, ShowText, ClearText, ClearRows;
    // -1 means the step leaves the bar where it is.
    int Bar;
  } cases[] = {
      {0, 0, 0, true, true, true, false, true, false, false, 1},
      {0, 0, 0, false, true, false, false, true, false, false, -1},
      {1, 40, 40, true, true, true, false, true, false, false, 40},
      {1, 5000, 40, false, true, true, false, true, false, false, -1},  // a position above 100 leaves the bar
      {1, -1, 70, false, true, true, false, true, false, false, 70},
      {2, 0, 0, false, true, false, true, false, true, false, 0},
      {4, 0, 0, false, true, false, true, false, true, false, 0},
      {6, 0, 0, true, true, true, false, true, false, true, 100},
      {3, 0, 0, true, false, false, false, false, false, false, -1},
      {5, 0, 0, true, false, false, false, false, false, false, -1},
  };
  for (const TCase& c : cases) {
    const TProgressPanelStep s = ProgressPanelStep(c.Kind, c.Position, c.Percent, c.PanelIsText);
    // The cast makes the kind print as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << " position " << c.Position);
    EXPECT_EQ(s.Changes, c.Changes);
    EXPECT_EQ(s.ToProgress, c.ToProgress);
    EXPECT_EQ(s.ToText, c.ToText);
    EXPECT_EQ(s.ShowText, c.ShowText);
    EXPECT_EQ(s.ClearText, c.ClearText);
    EXPECT_EQ(s.ClearRowsPanel, c.ClearRows);
    EXPECT_EQ(s.BarPosition, c.Bar);
  }
}

TEST(TableViewLogicTest, ReportTemplateNames) {
  EXPECT_EQ(ReportTemplateName(ldEccs, ""), "report.xlsx");
  // For this table the second argument chooses the template, whereas ldtable0 and ldtable49 get an
  // empty name with or without a value.
  EXPECT_EQ(ReportTemplateName(ldGHSHP, "ghs12"), "ghs_report.xlsx");
  EXPECT_EQ(ReportTemplateName(ldGHSHP, "hp"), "hp_report.xlsx");
  EXPECT_EQ(ReportTemplateName(ldtable0, ""), "");
  EXPECT_EQ(ReportTemplateName(ldtable49, "x"), "");
}

TEST(TableViewLogicTest, SearchTextsAreCleaned) {
  EXPECT_EQ(CleanSearchText("  aceton"), "aceton");
  EXPECT_EQ(CleanSearchText("ace\r\nton"), "aceton");  // pasted with a line break: one line
  EXPECT_EQ(CleanSearchText("\t\x01 H225 x"), "H225 x");
  // Only leading blanks are removed. A trailing space stays, so a user can go on typing the next
  // word.
  EXPECT_EQ(CleanSearchText("a b "), "a b ");
  EXPECT_EQ(CleanSearchText(""), "");
}

TEST(TableViewLogicTest, SearchedColumns) {
  // Clicked is a column index, or -1 for the entry that switches all columns. From the all state,
  // a click narrows the search to the clicked column: clicking 2 of four leaves {2}. The selection
  // never ends up empty in these cases; column 0 steps in. Ticking the last missing column turns
  // the all state on.
  struct TCase {
    const char* Name;
    std::vector<bool> Before;
    bool AllBefore;
    int Clicked;
    std::vector<int> Searched;
    std::vector<bool> After;
    bool AllAfter;
  } cases[] = {
      {"unticking the third of four", {true, true, true, true}, true, 2, {2}, {false, false, true, false}, false},
      {"unticking the only one", {false, true, false, false}, false, 1, {0}, {true, false, false, false}, false},
      {"all on", {false, true, false, false}, false, -1, {0, 1, 2, 3}, {true, true, true, true}, true},
      {"all off", {true, true, true, true}, true, -1, {0}, {true, false, false, false}, false},
      {"ticking the last missing", {true, true, false, true}, false, 2, {0, 1, 2, 3}, {true, true, true, true}, true},
      {"unticking one of three", {true, true, true, false}, false, 0, {1, 2}, {false, true, true, false}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // ClickSearchColumn changes this state in place and also returns the searched indexes, so both
    // results are compared.
    TSearchColumnsState state{c.Before, c.AllBefore};
    EXPECT_EQ(ClickSearchColumn(state, c.Clicked, 4), c.Searched);
    EXPECT_EQ(state.Columns, c.After);
    EXPECT_EQ(state.All, c.AllAfter);
  }
}

TEST(TableViewLogicTest, HeaderClicks) {
  // One hit is reused and each change carries over to the checks below, so their order matters.
  // The right button set later, for instance, still applies to the last two classifications.
  THeaderHit hit;
  hit.GridWidth = 600;
  hit.Column = 3;
  hit.LastColumn = 3;
  hit.X = 590;
  EXPECT_EQ(ClassifyHeaderClick(hit), THeaderAction::PopupAtEdge);
  hit.X = 588;  // 12 px from the edge
  EXPECT_EQ(ClassifyHeaderClick(hit), THeaderAction::PopupAtEdge);
  hit.X = 587;  // 13 px
  EXPECT_EQ(ClassifyHeaderClick(hit), THeaderAction::Sort);
  hit.X = 595;
  hit.LastColumn = -1;  // the vertical scroll bar is shown: the last column sorts
  EXPECT_EQ(ClassifyHeaderClick(hit), THeaderAction::Sort);
  hit.LastColumn = 3;
  hit.LeftButton = false;
  EXPECT_EQ(ClassifyHeaderClick(hit), THeaderAction::Sort);
  hit.Column = -1;
  EXPECT_EQ(ClassifyHeaderClick(hit), THeaderAction::PopupBeyondColumns);
  // The check box wins over everything else: the column is still -1 and the left button still off
  // at this point.
  hit.OnCheckBox = true;
  EXPECT_EQ(ClassifyHeaderClick(hit), THeaderAction::CheckAll);
  EXPECT_EQ(ColumnPopupOffset(THeaderAction::PopupBeyondColumns), 16);
  EXPECT_EQ(ColumnPopupOffset(THeaderAction::PopupAtEdge), 14);
  // The horizontal position is the grid width less the popup width and the offset: 600 - 220 - 14
  // = 366.
  EXPECT_EQ(ColumnPopupPoint(600, 23, 220, 14), QPoint(366, -17));
  // A click on the sorted column flips the direction; a click on another column starts ascending.
  EXPECT_EQ(SortAfterClick(1, false, 1).Descending, true);
  EXPECT_EQ(SortAfterClick(1, true, 1).Descending, false);
  const THeaderSort other = SortAfterClick(1, true, 2);
  EXPECT_EQ(other.Column, 2);
  EXPECT_FALSE(other.Descending);
}

TEST(TableViewLogicTest, TheColumnThatTakesUpTheRestWhileResizing) {
  // Widths are indexed by column, and Last is the index of the column shown last, which need not
  // be the highest. With two columns the widest-other rule would give 0 for {200, 80}, but the
  // last column is expected to keep the role.
  struct TCase {
    const char* What;
    int Resized, Last, AutoSize;
    std::vector<int> Widths;
    int Expected;
  } cases[] = {
      {"the last column resized: the widest other takes the rest", 3, 3, 3, {120, 200, 90, 80}, 1},
      {"equal widths: the first of them", 3, 3, 3, {200, 200, 90, 80}, 0},
      {"a hidden column is not a candidate", 3, 3, 3, {0, 150, 150, 80}, 1},
      {"two columns: the last keeps the role", 1, 1, 1, {200, 80}, 1},
      {"the role already moved: it stays while the last is resized", 3, 3, 1, {120, 200, 90, 80}, 1},
      {"another column resized: the last takes the rest again", 2, 3, 1, {120, 200, 90, 80}, 3},
      {"a moved column order: the last position counts", 0, 0, 0, {80, 300, 90}, 1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(AutoSizeColumnWhileResizing(c.Resized, c.Last, c.AutoSize, c.Widths), c.Expected) << c.What;
}

TEST(TableViewLogicTest, StoredLayoutsAreRepairedColumnByColumn) {
  TLastTableSetting s;
  s.ld = ldEccs;
  s.lvid = 0;
  TViewSetting v;
  v.ID = 0;
  v.SC = 9;
  v.ColPositions = {"cas", "gone", "n", "h", "x"};
  v.ColWidths = {120, 80, 0, -1, -7};
  v.ColFixed = "gone";
  s.views.push_back(v);
  // The default widths passed below follow the order of these keys, not the stored order: n 200,
  // cas 90, h 0, new 60.
  const TTexts keys{"n", "cas", "h", "new"};
  ASSERT_TRUE(RepairStoredView(s, keys, {200, 90, 0, 60}));
  const TViewSetting& r = s.views[0];
  EXPECT_EQ(r.ColPositions, (TTexts{"cas", "n", "h", "new"}));
  // a width of 0 takes the default, the hidden mark stays, a new column comes last
  EXPECT_EQ(r.ColWidths, (std::vector<int32_t>{120, 200, -1, 60}));
  // The stored sort column 9 lies beyond the four columns and is reset. The fixed column named a
  // key that no longer exists, so it is cleared as well.
  EXPECT_EQ(r.SC, -1);
  EXPECT_TRUE(r.ColFixed.empty());
  // every column hidden: all are shown again
  s.views[0].ColWidths = {-1, -1, -1, -1};
  ASSERT_TRUE(RepairStoredView(s, keys, {200, 90, 0, 60}));
  // Showing all again uses the defaults rather than earlier widths, and h, whose default is 0,
  // gets 100.
  EXPECT_EQ(s.views[0].ColWidths, (std::vector<int32_t>{90, 200, 100, 60}));
  TLastTableSetting none;
  EXPECT_FALSE(RepairStoredView(none, keys, {}));
}

TEST(TableViewLogicTest, ViewColumnHelpers) {
  TLastTableSetting s;
  EXPECT_EQ(VisibleViewColumnCount(s), 100);  // without a setting
  s.ld = ldEccs;
  s.lvid = 0;
  TViewSetting v;
  v.ColPositions = {"a", "b", "c"};
  v.ColWidths = {50, -1, 70};
  s.views.push_back(v);
  TGridTree tree;
  TTreeViewGrid grid(tree);
  EXPECT_EQ(VisibleViewColumnCount(s), 2);
  EXPECT_TRUE(MayHideViewColumn(s));
  EXPECT_FALSE(IsViewColumnVisible(s, grid, "b", "B"));
  EXPECT_TRUE(IsViewColumnVisible(s, grid, "a", "A"));
  // Hiding overwrites the stored width 50 with -1, so the old width is lost. That is why showing
  // "b" below gives it 100.
  SetViewColumnVisible(s, grid, "a", false, "A");
  EXPECT_EQ(s.views[0].ColWidths[0], -1);
  EXPECT_EQ(VisibleViewColumnCount(s), 1);
  // With one visible column left, hiding is no longer allowed, which keeps a view from losing all
  // its columns.
  EXPECT_FALSE(MayHideViewColumn(s));
  SetViewColumnVisible(s, grid, "b", true, "B");
  EXPECT_EQ(s.views[0].ColWidths[1], 100);
}

}  // namespace
}  // namespace ulvek
