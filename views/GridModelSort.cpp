// Sorting and the quick search of the grid binding.

#include <QDateTime>
#include <algorithm>
#include <numeric>

#include "data/base/LogDropped.h"
#include "data/text/SearchText.h"
#include "data/text/TextUtils.h"
#include "platform/MainThread.h"
#include "platform/ProcessMessages.h"
#include "views/GridModel.h"

namespace ulvek {

namespace {
// Orders the grid's rows and filters them by the quick search, both on the tree's nodes, after
// which the view index is rebuilt. A sort works out a key per row and level, sorts the node
// numbers by the keys and then moves the nodes. A search text is stored normalised and starts the
// timer; SearchTick passes it to SearchPass, which sets each node's Filtered flag. DataReady is
// false while a pass runs, which keeps a second one from starting when messages are handled in
// between.
int64_t SortNowMs() { return QDateTime::currentMSecsSinceEpoch(); }
const QString kWordDelimiters = GridWordDelimiters();
}  // namespace

QString GridWordDelimiters() { return QStringLiteral(" ,;()[]"); }

TGridSortContext TVgWrap::SortContext(bool descending) {
  TGridSortContext context;
  context.List = LD;
  context.Language = Language;
  context.GHSSymbol = GHSSymbol;
  context.ADRSymbol = ADRSymbol;
  context.Descending = descending;
  // a cell without a shown text: what GetCellText gives without caching
  context.CellText = [](const TDataRow& row, int column) -> QString {
    if (!row.Result || row.Row <= 0 || column < 0 || column >= row.Result->FieldCount()) return {};
    return row.Result->GetString(row.Row, column);
  };
  // The contexts share this one cache by pointer, so they must not outlive the model.
  context.Cache = &sortCache_;
  return context;
}

int TVgWrap::CompareNodes(int node1, int node2, int column) {
  // A result of 0 means no order between the rows, which is also the answer when sorting is off or
  // the column is not sortable.
  if (column < 0 || !SortEnabled) return 0;
  if (column == kExtendedSortColumn) {
    InvalidatePending = true;
    return CompareExtended(node1, node2, 0);
  }
  const TSortType type = column < static_cast<int>(SortTypes.size()) ? SortTypes[column] : soString;
  if (type == soNoSort) return 0;
  InvalidatePending = true;
  TGridSortContext context = SortContext(sortOrder_ == Qt::DescendingOrder);
  if (type == soString) {
    CellText(node1, column);  // the shown texts, as the grid shows them
    CellText(node2, column);
  }
  return CompareGridNodes(tree_, context, node1, type, column, node2);
}

// Levels are tried from the given one on and the first that differs decides; 0 means a tie on all
// of them. With Direction 1 a result of -1 becomes 1, so the second row comes first.
int TVgWrap::CompareExtended(int node1, int node2, int level) {
  for (int l = std::max(0, level); l < static_cast<int>(ExtendedSort.size()); ++l) {
    const TExtendedSortRecord& r = ExtendedSort[l];
    const TSortType type = r.SortKind >= 0 ? static_cast<TSortType>(r.SortKind)
                           : r.Column >= 0 && r.Column < static_cast<int>(SortTypes.size()) ? SortTypes[r.Column]
                                                                                             : soString;
    TGridSortContext context = SortContext(false);
    // Unlike in a one-column sort, a level on a soNoSort column is not skipped: it is compared
    // with the shown texts prepared, as a string level is.
    if (type == soString || type == soNoSort) {
      CellText(node1, r.Column);
      CellText(node2, r.Column);
    }
    int result = CompareGridNodes(tree_, context, node1, type, r.Column, node2);
    if (r.Direction == 1) result = -result;
    if (result != 0) return result;
  }
  return 0;
}

void TVgWrap::SortExtended(const TExtendedSort& sort) {
  ExtendedSort = sort;
  SortColumn(kExtendedSortColumn, Qt::AscendingOrder);
}

void TVgWrap::SortColumn(int column, Qt::SortOrder order) {
  if (column < 0 || !SortEnabled) return;
  struct TLevel {
    int Column;
    TSortType Type;
    bool Reverse;
    TGridSortContext Context;
    std::vector<TGridSortKey> Keys;
  };
  std::vector<TLevel> levels;
  auto typeOf = [this](int c) { return c >= 0 && c < static_cast<int>(SortTypes.size()) ? SortTypes[c] : soString; };
  const bool descending = order == Qt::DescendingOrder;
  if (column == kExtendedSortColumn) {
    for (const auto& r : ExtendedSort)
      levels.push_back({r.Column, r.SortKind >= 0 ? static_cast<TSortType>(r.SortKind) : typeOf(r.Column),
                        r.Direction == 1, SortContext(false), {}});
  } else {
    // Leaves before sortColumn_ and sortOrder_ are set, so they go on naming the sort that is in
    // force.
    if (typeOf(column) == soNoSort) return;  // not sortable: the order stays
    levels.push_back({column, typeOf(column), descending, SortContext(descending), {}});
  }
  sortColumn_ = column;
  sortOrder_ = order;
  InvalidatePending = true;
  const int count = tree_.RootNodeCount();
  // Cleared before the keys are made and again after the sort, so no value from one sort is used
  // in the next.
  sortCache_.Clear();
  try {
    // each row's key once per sort, then keys are compared
    for (TLevel& level : levels) {
      level.Keys.resize(count);
      const bool shown = level.Type == soString || level.Type == soNoSort;
      for (int i = 0; i < count; ++i) {
        // Puts the shown text into the row's cache before the key is taken from it.
        if (shown) CellText(i, level.Column);
        level.Keys[i] = GridSortKey(level.Context, tree_.Nodes[i].Data, level.Type, level.Column, shown);
      }
    }
  } catch (...) {
    // No node has been moved yet, so the rows keep their old order.
    LogDroppedException("sort keys of a grid");
    return;
  }
  std::vector<int> order_(count);
  std::iota(order_.begin(), order_.end(), 0);
  // Sorts old node numbers, not nodes: values b, a, a at 0, 1, 2 give 1, 2, 0, so old node 1
  // becomes node 0. The stable sort keeps equal rows in their earlier order, so sorting by one
  // column and then another leaves the first order within ties.
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
    for (const TLevel& level : levels) {
      int r = CompareGridSortKeys(level.Context, level.Type, level.Keys[a], level.Keys[b]);
      if (level.Reverse) r = -r;
      if (r != 0) return r < 0;
    }
    return false;
  });
  sortCache_.Clear();
  {
    // Nodes change their numbers here, so the move and the new generation happen together under
    // the back fill's lock; a node number noted under an older generation may now mean another
    // row.
    std::lock_guard lock(port_->Mutex);
    std::vector<TGridNode> sorted;
    sorted.reserve(count);
    for (int i : order_) sorted.push_back(std::move(tree_.Nodes[i]));
    tree_.Nodes = std::move(sorted);
    BumpGeneration();
  }
  const int64_t focused = tree_.FocusedNode >= 0 ? FocusedID() : -1;
  // The id map and the view index both hold node numbers from before the move. The map must be
  // renewed before FindNodeByID is used below.
  RebuildIdMap();
  RebuildIndex();
  if (focused > 0) tree_.FocusedNode = FindNodeByID(focused);
  InvalidatePending = false;
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

// --- quick search ----------------------------------------------------------

void TVgWrap::SetSearchText(const QString& text) {
  if (SearchColumns.empty()) return;
  SearchText = SearchNormalText(text.trimmed());
  if (Host) Host->ShowSearchGlyph(true);
  // Starting again resets the countdown, so quick typing leads to one pass after the last change.
  SearchTimer.stop();
  SearchTimer.start();
}

// Forgets the texts only. Rows stay filtered until UnfilterRows or a pass with an empty text shows
// them.
void TVgWrap::ClearSearch() {
  SearchText.clear();
  LastSearchText.clear();
}

int TVgWrap::UnfilterRows(int from, int count) {
  const int total = tree_.RootNodeCount();
  // With 1200 rows and steps of 500 the calls return 500, 1000 and then -1, as the third end is
  // cut to 1200; it ends sooner once all rows are visible.
  const int end = std::min(total, std::max(0, from) + std::max(0, count));
  for (int i = std::max(0, from); i < end; ++i) {
    TGridNode& n = tree_.Nodes[i];
    if (n.Enabled && !n.Hidden) n.Filtered = false;
  }
  RebuildIndex();
  NotifyCountChange();
  return end >= total || VisibleCount() == total ? -1 : end;
}

void TVgWrap::SetSearchColumns(const std::vector<int>& columns) {
  SearchColumns = columns;
  if (SearchColumns.empty()) {
    const int count = ColumnCount > 0 ? ColumnCount : (table_ ? table_->FieldCount() : 0);
    for (int c = 0; c < count; ++c) SearchColumns.push_back(c);
  }
  // The cached lines were joined from the old columns and would match text in cells no longer
  // searched.
  for (auto& n : tree_.Nodes) n.SearchLine.clear();
}

void TVgWrap::SetSearchInterval(int count) {
  int base = 0;
  if (count > 100000) base = 800;
  else if (count > 70000) base = 700;
  else if (count > 50000) base = 600;
  else if (count > 30000) base = 400;
  else if (count > 20000) base = 300;
  else if (count > 10000) base = 200;
  else if (count > 5000) base = 100;
  // Above 100000 rows this gives 800 - 750 = 50 ms. The smaller steps fall below the floor, for
  // example 600 - 750, and give 25 ms.
  SearchTimer.setInterval(std::max(25, base - 750));
}

void TVgWrap::SetRefreshDelay() {
  const int count = tree_.RootNodeCount();
  const int delay = count < 1000 ? 50 : count < 2000 ? 100 : count < 5000 ? 200 : count < 8000 ? 350 : 450;
  // SearchTick holds the search back until this moment; 1500 rows give 100 ms from now.
  RefreshNotBefore = SortNowMs() + delay;
}

void TVgWrap::SearchTick() {
  if (RefreshNotBefore != 0) {
    if (SortNowMs() < RefreshNotBefore) {
      ProcessMessages();
      return;
    }
    RefreshNotBefore = 0;
  }
  // Returns without stopping the timer, so a later tick can try again. A tick that arrives while
  // SearchPass handles messages ends here too.
  if (!DataReady || Stopping) return;
  SearchTimer.stop();
  SetSearchInterval(tree_.RootNodeCount());
  SearchPass(SearchText, SearchColumns, WholeWords);
  SetSearchInterval(VisibleCount());
}

QString TVgWrap::SearchLine(int node) {
  if (node < 0 || node >= tree_.RootNodeCount()) return {};
  if (!tree_.Nodes[node].SearchLine.isEmpty()) return tree_.Nodes[node].SearchLine;
  if (tree_.Nodes[node].Data.Show.empty()) InitNodeTexts(node);
  // The blanks keep neighbouring cells apart: without them the cells "AB" and "12" would match a
  // search for "B1".
  QString line(QLatin1Char(' '));
  for (int c : SearchColumns) {
    QString text;
    GetCellText(node, c, text);
    line += text;
    line += QLatin1Char(' ');
  }
  QString normal = SearchNormalText(line);
  tree_.Nodes[node].SearchLine = normal;
  return normal;
}

// Sets the flag of one row without rebuilding the view index, which is left to the caller. The
// result says whether the search lets the row show; without a search text it is true and no flag
// is touched.
bool TVgWrap::ReapplySearchToNode(int node) {
  if (SearchText.isEmpty()) return true;
  if (node < 0 || node >= tree_.RootNodeCount()) return false;
  InitNodeTexts(node);
  // the same test as a full pass: the blank-joined line, whole words, checked rows stay
  const QString line = SearchLine(node);
  TGridNode& n = tree_.Nodes[node];
  const bool visible = n.CheckState == csCheckedNormal ||
                       (WholeWords ? PosWholeWord(SearchText, line, kWordDelimiters) > 0 : line.contains(SearchText));
  if (!n.Hidden) n.Filtered = !visible;
  return visible && !n.Hidden;
}

void TVgWrap::SearchPass(const QString& text, const std::vector<int>& columns, bool wholeWords) {
  if (columns != SearchColumns) SetSearchColumns(columns);
  // Going from "ab" to "abc", a line without "ab" cannot contain "abc", so rows already filtered
  // need no new test. This fails for whole words: a line with the word "abc" does not match "ab"
  // but does match "abc". It must be worked out before LastSearchText is overwritten.
  const bool narrowing = !wholeWords && PosText(LastSearchText, text) > 0 && LastSearchText.size() < text.size();
  LastSearchText = text;
  InvalidatePending = true;
  if (!DataReady) {
    WaitMs(10000, [this] { return DataReady || Stopping || EscapePressed(); });
    if (Stopping || EscapePressed()) return;
    // After ten seconds without data the flag is set by hand and the timer started again;
    // otherwise SearchTick would go on refusing to search.
    if (!DataReady) {
      SetSearchInterval(tree_.RootNodeCount());
      DataReady = true;
      SearchTimer.start();
      return;
    }
  }
  if (EscapePressed()) return;
  QElapsedTimer elapsed;
  elapsed.start();
  DataReady = false;
  if (!narrowing) SetSearchInterval(tree_.RootNodeCount());
  tree_.BeginUpdate();
  bool pumped = false;
  // the window stays responsive: pending messages are handled now and then
  // once the pass has run a while, and after a second once more
  auto breathe = [&](int i, int every) {
    if (i % every != 0 || i == 0) return true;
    if (elapsed.elapsed() > 100) ProcessMessages();
    if (!pumped && elapsed.elapsed() > 1000) {
      ProcessMessages();
      pumped = true;
    }
    // False ends the pass: after three seconds, on stopping or on Escape. It is tested only at
    // every 4000th or 10000th row, and rows not reached keep the flag they had.
    return elapsed.elapsed() <= 3000 && !Stopping && !EscapePressed();
  };
  const int count = tree_.RootNodeCount();
  try {
    if (text.isEmpty()) {
      for (int i = 0; i < count; ++i) {
        if (!breathe(i, 10000)) break;
        TGridNode& n = tree_.Nodes[i];
        n.Filtered = n.Hidden;  // rows hidden by id stay hidden
      }
    } else {
      for (int i = 0; i < count; ++i) {
        if (!breathe(i, 4000)) break;
        TGridNode& n = tree_.Nodes[i];
        if (!n.Enabled || n.Hidden) continue;
        if (narrowing && n.Filtered) continue;
        const QString& line = n.SearchLine.isEmpty() ? SearchLine(i) : n.SearchLine;
        // A checked row passes whatever its text, so the search does not take a tested row out of
        // sight while it is checked.
        const bool visible = n.CheckState == csCheckedNormal ||
                             (wholeWords ? PosWholeWord(text, line, kWordDelimiters) > 0 : line.contains(text));
        n.Filtered = !visible;
      }
    }
  } catch (...) {
    LogDroppedException("grid search");
  }
  // Also reached after a break or an exception, so the update begun above is ended, the glyph goes
  // off and DataReady is set again as the last step.
  ForceEndUpdates();
  if (Host) Host->ShowSearchGlyph(false);
  RebuildIndex();
  NotifyCountChange();
  SetSearchInterval(VisibleCount());
  InvalidatePending = false;
  DataReady = true;
}

}  // namespace ulvek
