// The grid binding without a view: texts and their cache, in-place updates,
// hiding, selection, sorting, the quick search and check boxes.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <stdexcept>

#include "data/numbers/FormatSettings.h"
#include "data/text/SearchText.h"
#include "data/text/TextUtils.h"
#include "views/GridModel.h"

namespace ulvek {
namespace {

// A result with hidden ids 1..n and the given columns; cells row by row.
std::shared_ptr<TSQLUlvekTableDB> Table(std::vector<std::string> names, std::vector<std::optional<std::string>> cells,
                                        int64_t firstId = 1) {
  // FromCells is given one flat list in row order, so each row's id is woven in ahead of its
  // cells: two one-column rows "e" and "f" with firstId 5 become 5, e, 6, f.
  std::vector<std::optional<std::string>> withIds;
  // Taken before "ID" goes into names below, so it counts the caller's columns only.
  const size_t n = names.size();
  // The number of cells has to be a multiple of the number of names, as a partial last row would
  // be read past the end of the vector. An empty list gives a table without rows.
  for (size_t r = 0; r * n < cells.size(); ++r) {
    withIds.emplace_back(std::to_string(firstId + static_cast<int64_t>(r)));
    for (size_t c = 0; c < n; ++c) withIds.push_back(cells[r * n + c]);
  }
  names.insert(names.begin(), "ID");
  std::shared_ptr<TSQLUlvekTableDB> t = TSQLUlvekTableDB::FromCells(std::move(names), std::move(withIds));
  // With the id column hidden, field 0 is the first of the caller's names; the column numbers in
  // the tests count from there.
  t->IDColumnHide();
  return t;
}

// A binding over a table, set up as the owners do it.
struct TBound {
  // Shared with the binding, so rows a test merges here are the ones ApplyUpdates then reads.
  std::shared_ptr<TSQLUlvekTableDB> table;
  std::unique_ptr<TVgWrap> wrap;
  // Columns and sort types are set before BuildColumns and Attach. The default formatter hands the
  // raw value back, so texts pass through OnCellText unchanged; with formatter false the callback
  // stays unset, for tests that bring their own or want none.
  TBound(std::shared_ptr<TSQLUlvekTableDB> t, TSortArray sorts = {}, bool formatter = true) : table(std::move(t)) {
    wrap = std::make_unique<TVgWrap>(nullptr, table, ldNone);
    QStringList captions;
    for (int c = 0; c < table->FieldCount(); ++c) captions << QString::fromStdString(table->FieldName(c));
    wrap->ScheduleRefresh(false);
    wrap->SetColumns(captions);
    wrap->SetSortTypes(sorts);
    if (formatter)
      wrap->OnCellText = [](int, const RawUTF8& value, int64_t, int, const RawUTF8&, LoadData) {
        return QString::fromStdString(value);
      };
    wrap->BuildColumns();
    wrap->Attach();
    wrap->ScheduleRefresh(true);
  }
  // Both operators lead to the binding, so b->X is a member of the binding while b.X belongs to
  // this helper.
  TVgWrap& operator*() { return *wrap; }
  TVgWrap* operator->() { return wrap.get(); }
  // The ids of the rows on screen, in view order.
  std::vector<int64_t> Shown() const {
    // Goes from screen row to node to id, so the result shows both which rows are left and how
    // they are sorted.
    std::vector<int64_t> ids;
    for (int r = 0; r < wrap->rowCount(); ++r) ids.push_back(wrap->NodeID(wrap->NodeOfRow(r)));
    return ids;
  }
  // Runs the pass at once instead of through the timer, so a test can check the rows on its next
  // line. The text is trimmed and normalised here, because SearchPass gets it ready for comparing.
  void Search(const QString& text, bool wholeWords = false) {
    wrap->WholeWords = wholeWords;
    wrap->SearchText = SearchNormalText(text.trimmed());
    wrap->SearchPass(wrap->SearchText, wrap->SearchColumns, wholeWords);
  }
};

// Takes cells row by row, also for several columns: {"1", "x", "2", "y"} under a and b gives the
// rows (1, x) and (2, y). A nullptr becomes a NULL cell, while "" stays an empty text.
std::vector<std::optional<std::string>> Column(std::initializer_list<const char*> values) {
  std::vector<std::optional<std::string>> out;
  for (const char* v : values) out.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  return out;
}

// --- texts and their cache --------------------------------------------------

TEST(GridModelTest, CellTextsAndTheirCache) {
  struct Case {
    const char* name;
    bool formatter;
    bool throws;
    const char* cell;  // nullptr: NULL
    const char* text;
    bool cached;
  } const cases[] = {
      {"a formatted text is cached", true, false, "abc", "<abc>", true},
      {"without a formatter never cached", false, false, "abc", "abc", false},
      {"a null cell is empty and not cached", true, false, nullptr, "", false},
      {"a formatter that throws gives the raw text, cached", true, true, "raw", "raw", true},
  };
  for (const Case& c : cases) {
    // Built without the default formatter, so the case's own callback, or none, decides the text.
    TBound b(Table({"name"}, {c.cell ? std::optional<std::string>(c.cell) : std::nullopt}), {}, false);
    if (c.formatter)
      b->OnCellText = [&c](int, const RawUTF8& value, int64_t, int, const RawUTF8&, LoadData) -> QString {
        // The exception has to end inside the binding: GetCellText still returns true, with the
        // raw cell as its text.
        if (c.throws) throw std::runtime_error("formatter");
        return "<" + QString::fromStdString(value) + ">";
      };
    QString text;
    // The first read may fill the cache and data() then reads the same cell again, so the text has
    // to be the same with and without a cached copy.
    EXPECT_TRUE(b->GetCellText(0, 0, text)) << c.name;
    EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(b->data(b->index(0, 0)).toString(), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(FindDataShowRow(b->Tree()->Nodes[0].Data, 0) != nullptr, c.cached) << c.name;
  }
  TBound b(Table({"name"}, Column({"x"})));
  // A refused call, be it for column -1 or a suspended binding, returns false and leaves the
  // caller's string untouched.
  QString text = "kept";
  EXPECT_FALSE(b->GetCellText(0, -1, text));
  b->Suspended = true;
  EXPECT_FALSE(b->GetCellText(0, 0, text));
  EXPECT_EQ(text, "kept");
}

TEST(GridModelTest, RefreshColumnTextsRedoesOnlyCachedCells) {
  TBound b(Table({"a", "b"}, Column({"1", "x", "2", "y"})));
  int calls = 0;
  QString suffix = "";
  b->OnCellText = [&](int, const RawUTF8& value, int64_t, int, const RawUTF8&, LoadData) {
    ++calls;
    return QString::fromStdString(value) + suffix;
  };
  b->InitNodeTexts(0);  // row 1 has both texts, row 2 none
  // InitNodeTexts has already called the formatter, so the count starts again here; the new suffix
  // then tells a redone text from an old one.
  calls = 0;
  suffix = "!";
  b->RefreshColumnTexts("b");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(*FindDataShowRow(b->Tree()->Nodes[0].Data, 1), "x!");
  // Refreshing must not fill the cache: row 2 had no text for "b" and still has none, which is why
  // the formatter ran once and not twice.
  EXPECT_EQ(FindDataShowRow(b->Tree()->Nodes[1].Data, 1), nullptr);
  b->RefreshColumnTexts("nofield");  // not a column: nothing
  EXPECT_EQ(calls, 1);
}

// --- in-place updates -------------------------------------------------------

TEST(GridModelTest, ApplyUpdatesWithUnknownIdsAddsNothing) {
  TBound b(Table({"name"}, Column({"a", "b", "c"})));
  std::string step;
  // Nothing was merged into the table beforehand, so the ids 101 to 103 have no row to show and
  // the added records are passed over. The step string is filled by the call and ends at its last
  // stage.
  b->ApplyUpdates({{ukAdded, 101}, {ukAdded, 102}, {ukAdded, 103}}, step);
  EXPECT_EQ(b->RowCount, 3);
  EXPECT_EQ(b->rowCount(), 3);
  EXPECT_EQ(step, "finalization");
  EXPECT_TRUE(b->DataReady);
  b->ApplyUpdates({{ukUpdated, 55}, {ukDeleted, 66}, {ukNoChange, 1}, {9, 2}}, step);
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2, 3}));
  // A missing id is answered with -1 by all three lookups, while DeleteRow simply does nothing.
  EXPECT_EQ(b->AddRow(false, 999), -1);
  EXPECT_EQ(b->UpdateRow(false, 999), -1);
  EXPECT_EQ(b->FindNodeByID(999), -1);
  b->DeleteRow(999);
  EXPECT_EQ(b->rowCount(), 3);
}

// The distance between reports follows the length of the list: 100 and 200 updates both give ten
// reports, and the lists of 5 and 9 give none.
TEST(GridModelTest, ApplyUpdatesReportsProgressEveryTenthRecord) {
  struct Case {
    int updates;
    int reports;
  } const cases[] = {{100, 10}, {5, 0}, {9, 0}, {200, 10}};
  for (const Case& c : cases) {
    TBound b(Table({"name"}, Column({"a"})));
    int progress = 0, totals = 0;
    b->OnSearchResult = [&](int, int, int, int total) {
      // The callback also brings notices that are not progress; only those with a total of 0 or
      // more are counted here.
      if (total >= 0) {
        ++progress;
        totals = total;
      }
    };
    // Each record updates the same row, so the number of records can grow while the table keeps
    // its single row.
    TUpdateRecordArray updates(c.updates, TUpdateRecord{ukUpdated, 1});
    std::string step;
    b->ApplyUpdates(updates, step);
    EXPECT_EQ(progress, c.reports) << c.updates;
    if (c.reports) {
      // The total passed on is the highest index, not the count: 99 for 100 updates.
      EXPECT_EQ(totals, c.updates - 1) << c.updates;
    }
  }
}

TEST(GridModelTest, ApplyUpdatesAddsUpdatesAndDeletesInPlace) {
  TBound b(Table({"name"}, Column({"a", "b", "c", "d"})));
  // Caches the old text "b" of id 2, so the later check for "b2" also proves that an update drops
  // the cached text.
  b->InitNodeTexts(1);
  QSignalSpy resets(b.wrap.get(), &QAbstractItemModel::modelReset);
  QSignalSpy removed(b.wrap.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(b.wrap.get(), &QAbstractItemModel::rowsInserted);
  // the caller merged the rows first: 5 and 6 are new, 2 changed
  b.table->MergeRows(*Table({"name"}, Column({"b2"}), 2));
  // The merges come before ApplyUpdates because its records carry only a kind and an id; the texts
  // themselves are read from the table.
  b.table->MergeRows(*Table({"name"}, Column({"e", "f"}), 5));
  std::string step;
  // Two deletes and two adds turn 1, 2, 3, 4 into 2, 4, 5, 6. The adds stand apart in this list,
  // with a delete between them, and are still announced as one insert at the end.
  b->ApplyUpdates({{ukAdded, 5}, {ukUpdated, 2}, {ukDeleted, 3}, {ukAdded, 6}, {ukDeleted, 1}}, step);
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{2, 4, 5, 6}));
  EXPECT_EQ(b->CellText(b->FindNodeByID(2), 0), "b2");
  EXPECT_EQ(b->CellText(b->FindNodeByID(6), 0), "f");
  EXPECT_EQ(b->RowCount, 4);
  // the view is told row by row (a reset would lose its current row and selection)
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(removed.count(), 2);   // rows 1 and 3, apart
  EXPECT_EQ(inserted.count(), 1);  // 5 and 6 together
  EXPECT_EQ(b->FocusedID(), 6);  // the last added row, visible
}

// The focus goes to the nearest visible row above the deleted one and, where there is none, to the
// next visible row below. Deleting 4 with 3 hidden gives 2; deleting 3 with 1 and 2 hidden gives
// 4.
TEST(GridModelTest, SelectionAfterDelete) {
  struct Case {
    const char* name;
    std::vector<int64_t> hidden;
    int64_t deleted;
    int64_t selected;
  } const cases[] = {
      {"the first row: the next first visible row", {}, 1, 2},
      {"the first visible row after hidden ones", {1, 2}, 3, 4},
      {"another row: the visible row above it", {}, 4, 3},
      {"above it, skipping hidden rows", {3}, 4, 2},
      {"the last row", {}, 5, 4},
  };
  for (const Case& c : cases) {
    TBound b(Table({"name"}, Column({"a", "b", "c", "d", "e"})));
    // Hiding comes first, since the choice of the new row depends on what is visible at the moment
    // of the deletion.
    b->HideIDs(c.hidden);
    b->DeleteRow(c.deleted);
    EXPECT_EQ(b->FindNodeByID(c.deleted), -1) << c.name;
    EXPECT_EQ(b->FocusedID(), c.selected) << c.name;
  }
}

TEST(GridModelTest, HideShowAndDisableById) {
  TBound b(Table({"name"}, Column({"a", "b", "c", "d"})));
  std::vector<int> shownCounts;
  b->OnSearchResult = [&](int shown, int, int, int) { shownCounts.push_back(shown); };
  QSignalSpy layouts(b.wrap.get(), &QAbstractItemModel::layoutChanged);
  // An empty list hides nothing and sends no signal or notice, unlike the empty lists given to
  // ShowIDs and DisableIDs further down.
  b->HideIDs({});
  EXPECT_EQ(layouts.count(), 0);
  EXPECT_TRUE(shownCounts.empty());
  // Id 77 is not in the table and is ignored, so two rows count as hidden and not three.
  b->HideIDs({2, 4, 77});
  EXPECT_EQ(layouts.count(), 1);  // one layout change for all rows
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(b->HiddenCount(), 2);
  EXPECT_EQ(shownCounts.back(), 2);
  b->ShowIDs({4});
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 3, 4}));
  // Here an empty list means all rows: id 2, the one still hidden, comes back.
  b->ShowIDs({});
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2, 3, 4}));
  b->DisableIDs({3});  // greyed, still on screen
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_FALSE(b->flags(b->index(2, 0)).testFlag(Qt::ItemIsEnabled));
  EXPECT_TRUE(b->flags(b->index(1, 0)).testFlag(Qt::ItemIsEnabled));
  // A greyed row counts in HiddenCount although it is still on screen, so this number cannot be
  // taken as rows in the table minus rows shown.
  EXPECT_EQ(b->HiddenCount(), 1);
  // The empty list lifts the greying from all rows.
  b->DisableIDs({});
  EXPECT_TRUE(b->flags(b->index(2, 0)).testFlag(Qt::ItemIsEnabled));
  // Rows are matched by id alone: this table holds the ids 2 and 3 with other names, and exactly
  // those two are hidden and shown again.
  auto other = Table({"name"}, Column({"x", "y"}), 2);
  b->HideRowsOfTable(*other);
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 4}));
  b->ShowRowsOfTable(*other);
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST(GridModelTest, SelectIndexAndBadInput) {
  TBound b(Table({"name"}, Column({"a", "b"})));
  b->SelectIndex(1);
  EXPECT_EQ(b->FocusedID(), 2);
  // An index past the end does not keep the old selection but clears it, in the tree's FocusedNode
  // as well.
  b->SelectIndex(5);
  EXPECT_EQ(b->FocusedID(), -1);
  EXPECT_EQ(b->Tree()->FocusedNode, -1);
  b->SelectIndex(-1);
  EXPECT_EQ(b->FocusedID(), -1);
  b->SelectNode(-1);
  EXPECT_EQ(b->NodeID(-1), -1);

  // no rows, no columns
  TBound empty(Table({"name"}, {}));
  EXPECT_EQ(empty->rowCount(), 0);
  empty->SortColumn(0, Qt::DescendingOrder);
  empty.Search("abc");
  empty->CheckAll(false, -1, false);
  // With nothing checked the result is an empty table, not a null pointer, so callers may ask it
  // for its row count.
  EXPECT_EQ(empty->GetCheckedTable()->RowCount(), 0);
  auto noColumns = std::make_shared<TSQLUlvekTableDB>();
  // Attached without SetColumns or BuildColumns, over a table that has no fields either.
  TVgWrap wrap(nullptr, noColumns, ldNone);
  wrap.Attach();
  EXPECT_EQ(wrap.rowCount(), 0);
  EXPECT_EQ(wrap.columnCount(), 0);
  // An attached binding can lose its table; it then has to report no rows instead of reaching for
  // the old ones.
  wrap.SetTable(nullptr);
  EXPECT_EQ(wrap.rowCount(), 0);
}

// --- sorting ----------------------------------------------------------------

TEST(GridModelTest, SortLevelsAndDirections) {
  // ids 1..6: group, name, code
  auto table = Table({"group", "name", "code"}, Column({"b", "Řeka", "10", "a", "čaj", "2-1", "b", "Cukr", "3", "a",
                                                        "Ábel", "10", "b", "řada", "abc", "a", "zinek", "0.5"}));
  // In the "codes" case 2-1, 3 and 10 go by number, 0.5 comes after them and abc last. The ids 1
  // and 4 both hold 10 and keep their table order.
  struct Case {
    const char* name;
    int column;
    Qt::SortOrder order;
    // Each level is a column and a direction, where 1 means descending. {{0, 0}, {1, 1}} puts
    // group a first with its names from zinek back to Ábel, ids 6, 2, 4, and then group b the same
    // way, ids 1, 5, 3.
    TExtendedSort levels;
    std::vector<int64_t> ids;
  } const cases[] = {
      {"text ascending, Czech collation", 1, Qt::AscendingOrder, {}, {4, 3, 2, 5, 1, 6}},
      {"text descending", 1, Qt::DescendingOrder, {}, {6, 1, 5, 2, 3, 4}},
      {"codes", 2, Qt::AscendingOrder, {}, {2, 3, 1, 4, 6, 5}},
      {"two levels: group, then name",
       TVgWrap::kExtendedSortColumn,
       Qt::AscendingOrder,
       {{0, 0}, {1, 0}},
       {4, 2, 6, 3, 5, 1}},
      {"the second level reversed only",
       TVgWrap::kExtendedSortColumn,
       Qt::AscendingOrder,
       {{0, 0}, {1, 1}},
       {6, 2, 4, 1, 5, 3}},
      {"the first level reversed only",
       TVgWrap::kExtendedSortColumn,
       Qt::AscendingOrder,
       {{0, 1}, {1, 0}},
       {3, 5, 1, 4, 2, 6}},
  };
  for (const Case& c : cases) {
    // A new binding per case over one shared table. Sorting orders the binding and not the table's
    // rows, as the untouched order 1 to 6 expected after these cases shows.
    TBound b(table, {soString, soString, soKod});
    // In the case list kExtendedSortColumn only selects this branch; the direction then comes from
    // the levels and the case's order is not used.
    if (c.column == TVgWrap::kExtendedSortColumn) b->SortExtended(c.levels);
    else b->SortColumn(c.column, c.order);
    EXPECT_EQ(b.Shown(), c.ids) << c.name;
  }
  TBound b(table, {soNoSort, soString, soKod});
  QSignalSpy layouts(b.wrap.get(), &QAbstractItemModel::layoutChanged);
  b->SortColumn(0, Qt::DescendingOrder);  // not sortable: the order stays
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(layouts.count(), 0);
  b->SortColumn(1, Qt::AscendingOrder);
  EXPECT_EQ(layouts.count(), 1);  // one layout change per sort
  // The two nodes belong to different groups, yet compare as equal because column 0 has soNoSort.
  EXPECT_EQ(b->CompareNodes(0, 1, 0), 0);
  // Switching sorting off does not undo the last sort: the rows stay ordered by name although
  // column 2 is sortable.
  b->SortEnabled = false;
  b->SortColumn(2, Qt::AscendingOrder);
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{4, 3, 2, 5, 1, 6}));
}

// The sort by keys gives the order of the pairwise comparison.
TEST(GridModelTest, SortOrderIsTheComparisonsOrder) {
  SetLocalFormatSettings(EnglishFormatSettings());
  auto table = Table({"name", "code", "date", "hp"}, Column({"Žlutý kříž", "3.1",  "2024-01-05",
                                                             "H317",  //
                                                             "zlatý",      "10",   "2023-12-31",
                                                             "EUH066",  //
                                                             "Šťovík",     "2-1",  "",
                                                             "H300/310",  //
                                                             "ŠŤOVÍK",     "abc",  "45000",
                                                             "H225",  //
                                                             "chlor",      "0.5",  "2020-03-04 10:00",
                                                             "",  //
                                                             "Cukr",       "3",    "x",
                                                             "H319",  //
                                                             "ch",         "",     "2024-01-05",
                                                             "H317",  //
                                                             "Hlína",      "2-10", "2019-01-01",
                                                             "P301",  //
                                                             "ítrium",     "12",   "2024-01-06",
                                                             "H331"}));
  // One sort type per column, in column order; the comparison below picks its type by the same
  // index.
  const TSortArray types{soString, soKod, soDate, soHP};
  for (int column = 0; column < 4; ++column)
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      TBound b(table, types);
      b->SortColumn(column, order);
      const std::vector<int64_t> sorted = b.Shown();
      // every neighbouring pair in order by the comparison of Part of the grid
      TBound pairs(table, types);
      // The comparison gets a context built by hand, and its texts come straight from the table
      // row. That matches the sorted binding because the default formatter returns the raw value.
      TGridSortContext context;
      context.Language = "CZ";
      context.Descending = order == Qt::DescendingOrder;
      context.CellText = [](const TDataRow& row, int c) { return row.Result->GetString(row.Row, c); };
      // Checking neighbours is enough to check the whole order, as long as the comparison is
      // transitive. The nodes are looked up by id in a second, unsorted binding.
      for (size_t k = 1; k < sorted.size(); ++k) {
        const TDataRow& a = pairs->Tree()->Nodes[pairs->FindNodeByID(sorted[k - 1])].Data;
        const TDataRow& z = pairs->Tree()->Nodes[pairs->FindNodeByID(sorted[k])].Data;
        int r = CompareGridNodes(context, a, types[column], column, z);
        // The comparison answers in the ascending sense even with Descending set in its context,
        // so the sign is turned here.
        if (order == Qt::DescendingOrder) r = -r;
        EXPECT_LE(r, 0) << "column " << column << " order " << order << " at " << k;
        // equal rows keep their order (stable)
        if (r == 0) {
          // Ids rise in the table, so equal neighbours must have rising ids in both directions.
          // Ids 1 and 7 share the date 2024-01-05, and 1 stays ahead of 7 when descending too;
          // reversing an ascending result would break this.
          EXPECT_LT(sorted[k - 1], sorted[k]) << "column " << column << " at " << k;
        }
      }
    }
}

// --- quick search -----------------------------------------------------------

TEST(GridModelTest, SearchCases) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> cells;  // two columns per row
    const char* text;
    // With whole words on, "kyselina kys" fails: the first "kys" begins a longer word and the
    // later one is not looked at. "[kys]" passes, since a bracket ends a word.
    bool wholeWords;
    std::vector<int64_t> shown;
  } const cases[] = {
      {"case and accents", Column({"Žlutý", "", "modrý", "", "ZLUTÁ", ""}), "ZLUT", false, {1, 3}},
      {"whole words: kys is not kyselina",
       Column({"kyselina", "", "kys (konc.)", "", "[kys]", "x"}),
       "kys",
       true,
       {2, 3}},
      {"whole words: only the first occurrence counts", Column({"kyselina kys", "", "kys", ""}), "kys", true, {2}},
      {"without whole words kys is in kyselina", Column({"kyselina", "", "sůl", ""}), "kys", false, {1}},
      {"columns are joined by a blank", Column({"xabc", "defx", "abc", "def"}), "abcdef", false, {}},
      {"abc def across the columns", Column({"xabc", "defx", "abc", "def"}), "abc def", false, {1, 2}},
      {"blanks only: every row", Column({"a", "", "b", ""}), "   ", false, {1, 2}},
      {"line breaks are trimmed", Column({"a", "", "b", ""}), "\r\nb\n", false, {2}},
      {"a null cell", Column({nullptr, "b", "b", nullptr}), "b", false, {1, 2}},
  };
  for (const Case& c : cases) {
    TBound b(Table({"a", "b"}, c.cells));
    b.Search(QString::fromUtf8(c.text), c.wholeWords);
    EXPECT_EQ(b.Shown(), c.shown) << c.name;
    EXPECT_TRUE(b->DataReady) << c.name;
  }
  TBound b(Table({"a"}, Column({"a", "b"})));
  // A text longer than any row matches nothing; the empty text after it brings every row back.
  b.Search(QString(10000, 'x'));
  EXPECT_TRUE(b.Shown().empty());
  b.Search("");
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2}));
}

TEST(GridModelTest, SearchKeepsCheckedAndHiddenRows) {
  TBound b(Table({"name"}, Column({"aceton", "benzen", "chlor", "acetát"})));
  b->SetCheckBoxes(true);
  b->MultiCheck = true;
  // Nodes count from 0 and ids from 1, so node 1 is id 2.
  b->SetNodeCheckState(1, csCheckedNormal);  // benzen
  b->HideIDs({4});
  // Row 4, acetát, holds "ace" as well, but a row hidden by id is not brought back by a search.
  // Row 2 does not hold it and stays only for its check mark.
  b.Search("ace");
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2}));  // the checked row stays
  b.Search("");
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2, 3}));  // the hidden row stays hidden
}

TEST(GridModelTest, ExtendingTheTextTestsOnlyTheVisibleRows) {
  TBound b(Table({"name"}, Column({"ac", "ace", "ab", "xx"})));
  b.Search("ac");
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{1, 2}));
  // a row left out by "ac" would now match "ace": narrowing does not look at it
  b->Tree()->Nodes[3].SearchLine = " ace ";
  // "ace" begins with the previous text "ac", so only rows 1 and 2 are tested and row 1 drops out.
  // A full pass would give 2 and 4.
  b.Search("ace");
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{2}));
  // "ab" is no extension: every row is tested again
  b->Tree()->Nodes[3].SearchLine = " ab ";
  // Row 4 is found by the line set by hand although its cell still says "xx": a full pass reads
  // the stored search lines and does not rebuild them from the cells.
  b.Search("ab");
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{3, 4}));
}

TEST(GridModelTest, UpdatedRowsAreTestedAsInAFullPass) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> before, after;  // row 1: two columns
    const char* text;
    bool wholeWords;
    bool checked;
    bool visible;
  } const cases[] = {
      {"no longer holds the text", Column({"kyselina", "x"}), Column({"voda", "x"}), "kyselina", false, false, false},
      {"still holds it", Column({"kyselina", "x"}), Column({"kyselina octová", "x"}), "kyselina", false, false, true},
      {"whole words: now part of a longer word", Column({"kyselina", "x"}), Column({"kyselinan", "x"}), "kyselina",
       true, false, false},
      {"a checked row stays", Column({"kyselina", "x"}), Column({"voda", "x"}), "kyselina", false, true, true},
      {"the blank between the columns counts", Column({"kyselinax", ""}), Column({"kyselina", "xkys"}), "ax", false,
       false, false},
  };
  for (const Case& c : cases) {
    auto before = c.before;
    // Row 2 holds both texts searched for in the cases, "kyselina" and "ax", so it is visible
    // throughout and shows whether an update of row 1 disturbs its neighbour.
    before.insert(before.end(), {std::string("sůl"), std::string("kyselina ax")});
    TBound b(Table({"a", "b"}, before));
    b->SetCheckBoxes(true);
    b->MultiCheck = true;
    if (c.checked) b->SetNodeCheckState(0, csCheckedNormal);
    b.Search(QString::fromUtf8(c.text), c.wholeWords);
    // Row 1 has to be on screen before the update, otherwise finding it hidden afterwards would
    // prove nothing.
    ASSERT_GE(b->RowOfNode(b->FindNodeByID(1)), 0) << c.name;
    b.table->MergeRows(*Table({"a", "b"}, c.after, 1));
    std::string step;
    // Only the updated row is tested again, by the rules of a full pass. In the last case
    // "kyselinax" held "ax", but the new cells join to "kyselina xkys", where the blank parts the
    // two letters.
    b->ApplyUpdates({{ukUpdated, 1}}, step);
    EXPECT_EQ(b->RowOfNode(b->FindNodeByID(1)) >= 0, c.visible) << c.name;
    EXPECT_GE(b->RowOfNode(b->FindNodeByID(2)), 0) << c.name;  // the other row is left as it was
  }
}

TEST(GridModelTest, TheSearchRunsOnTheTimerAfterTheLastKey) {
  TBound b(Table({"name"}, Column({"aceton", "benzen"})));
  b->RefreshNotBefore = 0;
  b->SetSearchText("BENZ");
  // The normalised text is stored at once; only the hiding of rows waits for the timer.
  EXPECT_EQ(b->SearchText, "benz");
  EXPECT_EQ(b->rowCount(), 2);  // nothing yet
  EXPECT_TRUE(QTest::qWaitFor([&] { return b->rowCount() == 1; }, 2000));
  EXPECT_EQ(b.Shown(), (std::vector<int64_t>{2}));
  // The timer has to stop after its pass, or the same search would run again and again.
  EXPECT_FALSE(b->SearchTimer.isActive());
  b->SearchColumns.clear();
  b->SetSearchText("x");  // no search columns: nothing
  // Without search columns the call returns before it stores the text, so the earlier "benz"
  // remains.
  EXPECT_EQ(b->SearchText, "benz");
}

// The form that shows the grid: its last key and its status panel.
class TFakeHost : public IGridHost {
 public:
  int Key = 0;
  // Keeps the calls in order, so a test can see that the glyph was switched on first and off
  // after.
  std::vector<bool> Glyphs;
  int LastKey() const override { return Key; }
  void SetLastKey(int key) override { Key = key; }
  void ShowSearchGlyph(bool on) override { Glyphs.push_back(on); }
};

TEST(GridModelTest, EscapeInTheHostFormStopsTheSearch) {
  TBound b(Table({"name"}, Column({"aceton", "benzen"})));
  TFakeHost host;
  b->SetHostForm(&host);
  b->RefreshNotBefore = 0;
  // A pass looks at the key but does not reset it: this one Escape stops both searches below and
  // is still there for TakeEscapeKey.
  host.Key = TVgWrap::kEscape;
  b.Search("benz");
  EXPECT_EQ(b->rowCount(), 2);  // the pass did not run
  EXPECT_TRUE(b->DataReady);
  // a pass that waits for the data stops waiting on Escape too
  b->DataReady = false;
  QElapsedTimer waited;
  waited.start();
  // DataReady is false, so the pass starts by waiting; Escape has to end that wait, well within
  // the five seconds allowed.
  b.Search("benz");
  EXPECT_LT(waited.elapsed(), 5000);
  EXPECT_EQ(b->rowCount(), 2);
  EXPECT_TRUE(b->TakeEscapeKey());  // taken once: the key is reset
  EXPECT_EQ(host.Key, 0);
  EXPECT_FALSE(b->TakeEscapeKey());
  // Set back by hand, as a pass waits while this is false. With the key at 0 again, the same text
  // now filters the rows.
  b->DataReady = true;
  b->SetSearchText("benz");  // the glyph shows while the search runs
  EXPECT_TRUE(QTest::qWaitFor([&] { return b->rowCount() == 1; }, 2000));
  EXPECT_EQ(host.Glyphs, (std::vector<bool>{true, false}));
  // The host is declared after b and therefore destroyed first; without this the binding would be
  // left holding a pointer to a dead object.
  b->SetHostForm(nullptr);
}

TEST(GridModelTest, SearchIntervalAndRefreshDelay) {
  // The limit itself still belongs to the short interval: 100000 rows give 25 ms and 100001 give
  // 50.
  struct Case {
    int count;
    int interval;
  } const cases[] = {{100001, 50}, {100000, 25}, {70001, 25}, {5000, 25}, {0, 25}};
  TBound b(Table({"a"}, Column({"x"})));
  for (const Case& c : cases) {
    b->SetSearchInterval(c.count);
    EXPECT_EQ(b->SearchTimer.interval(), c.interval) << c.count;
  }
}

// --- check boxes ------------------------------------------------------------

TEST(GridModelTest, CheckAllWithLimitVisibilityAndDisabledRows) {
  struct Case {
    const char* name;
    bool uncheck;
    // -1 means no limit. Disabled rows do not use it up: with a limit of 3 and id 2 disabled, ids
    // 1, 3 and 4 are checked.
    int limit;
    bool onlyVisible;
    int checkedBefore;  // rows 0..n-1 checked first
    std::vector<int64_t> checked;
  } const cases[] = {
      {"the first three that are not disabled", false, 3, false, 0, {1, 3, 4}},
      {"unchecking ignores the limit", true, 3, false, 10, {}},
      {"no limit", false, -1, false, 0, {1, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"only the rows left by the search", false, -1, true, 0, {3, 4}},
  };
  for (const Case& c : cases) {
    TBound b(Table({"name"}, Column({"a", "b", "c1", "c2", "e", "f", "g", "h", "i", "j"})));
    b->SetCheckBoxes(true);
    b->MultiCheck = true;
    for (int i = 0; i < c.checkedBefore; ++i) b->SetNodeCheckState(i, csCheckedNormal);
    // The owner may disable a node while CheckAll is running, so CheckAll has to look at the state
    // after this call and not before it.
    b->OnPrepareCheck = [&](int node) {
      if (node == 1 && !c.uncheck) b->SetNodeCheckState(node, csUncheckedDisabled);
    };
    if (c.onlyVisible) b.Search("c");
    int notified = 0;
    // Installed after the search, whose own notices would otherwise be counted. CheckAll sends one
    // notice for the whole batch, not one per row.
    b->OnSearchResult = [&](int, int, int, int) { ++notified; };
    b->CheckAll(c.uncheck, c.limit, c.onlyVisible);
    std::vector<int64_t> checked;
    // Goes over all nodes and not only the rows on screen, so a row checked wrongly while hidden
    // would be found.
    for (int i = 0; i < b->Tree()->RootNodeCount(); ++i)
      if (b->Tree()->Nodes[i].CheckState == csCheckedNormal) checked.push_back(b->NodeID(i));
    EXPECT_EQ(checked, c.checked) << c.name;
    EXPECT_EQ(notified, 1) << c.name;
    EXPECT_FALSE(b->InCheck);
  }
}

TEST(GridModelTest, SingleAndMultipleChecking) {
  TBound b(Table({"name"}, Column({"a", "b", "c"})));
  b->SetCheckBoxes(true);
  // MultiCheck has not been set yet, so at most one row can be checked and checking moves the
  // selection along with it.
  EXPECT_TRUE(b->setData(b->index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(b->setData(b->index(1, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(b->FirstCheckedNode(), 1);  // the second unchecks the first
  EXPECT_EQ(b->CheckedCount(), 1);
  EXPECT_EQ(b->FocusedID(), 2);  // and is selected
  EXPECT_TRUE(b->setData(b->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(b->FirstCheckedNode(), -1);

  b->MultiCheck = true;
  // Selects id 3, which is not among the rows checked next, so any move of the selection would
  // show.
  b->SelectNode(2);
  b->setData(b->index(0, 0), Qt::Checked, Qt::CheckStateRole);
  b->setData(b->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(b->CheckedCount(), 2);
  EXPECT_EQ(b->FocusedID(), 3);  // the selection stays

  // the owner refuses: nothing changes, the counts stay right
  b->OnCheck = [](bool& allowed, TCheckState) { allowed = false; };
  EXPECT_FALSE(b->setData(b->index(2, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(b->CheckedCount(), 2);
  // Removed so that the next refusal comes from the disabled state alone.
  b->OnCheck = nullptr;
  b->SetNodeCheckState(2, csUncheckedDisabled);
  EXPECT_FALSE(b->flags(b->index(2, 0)).testFlag(Qt::ItemIsUserCheckable));
  // The flags already keep a view from offering the change; setData refuses it as well, for
  // callers that do not ask for the flags.
  EXPECT_FALSE(b->setData(b->index(2, 0), Qt::Checked, Qt::CheckStateRole));
  // right after a refresh a change is taken at once
  b->ScheduleRefresh(true);
  EXPECT_TRUE(b->setData(b->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  b->UncheckAll();
  EXPECT_EQ(b->CheckedCount(), 0);
}

TEST(GridModelTest, CheckedTableWithArraysOrderAndCaptions) {
  TBound b(Table({"name", "ghs", "note"}, Column({"aceton", "[\"GHS02\",\"GHS07\"]", "[x]",  //
                                                  "benzen", "[1, 2]", "[1] see [2]",         //
                                                  "chlor", "[\"GHS03\"]", nullptr})));
  // The captions become the field names of the checked table, so a repeated one gets a suffix to
  // stay distinct, and the array below is looked up as "GHS" and not "ghs".
  b->SetColumns({"Název", "GHS", "Název"});  // a repeated caption
  b->SetCheckBoxes(true);
  b->MultiCheck = true;
  EXPECT_EQ(b->GetCheckedTable()->RowCount(), 0);
  b->setData(b->index(0, 0), Qt::Checked, Qt::CheckStateRole);
  b->setData(b->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  b->setData(b->index(2, 0), Qt::Checked, Qt::CheckStateRole);
  auto t = b->GetCheckedTable();
  ASSERT_EQ(t->RowCount(), 3);
  ASSERT_EQ(t->FieldCount(), 3);
  EXPECT_TRUE(t->IDHidden());
  EXPECT_EQ(t->FieldName(0), "Název");
  EXPECT_EQ(t->FieldName(2), "Název_2");
  // Rows of a result table count from 1, its columns from 0; the binding's rows and nodes count
  // from 0.
  EXPECT_EQ(t->GetID(1), 1);
  EXPECT_EQ(t->GetU(1, 1), "[\"GHS02\",\"GHS07\"]");
  EXPECT_EQ(t->GetJSONToArray(1, "GHS"), (std::vector<std::string>{"GHS02", "GHS07"}));
  EXPECT_EQ(t->GetU(1, 2), "[x]");  // not an array: the text
  // A cell that parses as an array is written out again, so "[1, 2]" loses its blank. Other texts
  // are copied as they are, even one that begins and ends with brackets.
  EXPECT_EQ(t->GetU(2, 1), "[1,2]");
  EXPECT_EQ(t->GetU(2, 2), "[1] see [2]");  // looks like one, but is text
  EXPECT_EQ(t->GetU(3, 0), "chlor");

  // the order the user gave; a further check discards it
  b->CheckedOrder = {3, 1, 2};
  t = b->GetCheckedTable();
  EXPECT_EQ(t->GetIDArray(), (std::vector<int64_t>{3, 1, 2}));
  // Any change of the checks makes the given order stale, so it is emptied and the table goes back
  // to the order of the grid: 1, 3.
  b->setData(b->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_TRUE(b->CheckedOrder.empty());
  EXPECT_EQ(b->GetCheckedTable()->GetIDArray(), (std::vector<int64_t>{1, 3}));
}

}  // namespace
}  // namespace ulvek
