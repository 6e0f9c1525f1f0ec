/*
 * Presents the rows of a query result to Qt views as a flat table model. Each node of the tree
 * refers to one table row and keeps the texts worked out for it; index_ lists the shown nodes in
 * display order, rowOfNode_ is its reverse, and nodeOfId_ finds a node by record id. Updates first
 * change or mark nodes, then SyncViewRows brings the index and the view into line. Background work
 * reads nodes under the port's mutex and hands texts back through an inbox, where the generation
 * number tells whether they still fit the rows. Node numbers, view rows and table rows are three
 * different counts, and table rows start at 1.
 */
#include "views/GridModel.h"

#include <QDateTime>
#include <QMetaObject>
#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "data/base/LogDropped.h"
#include "platform/MainThread.h"
#include "platform/ProcessMessages.h"

namespace ulvek {

namespace {
int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }
}  // namespace

TVgWrap::TVgWrap(QObject* owner, std::shared_ptr<TSQLUlvekTableDB> table, LoadData ld)
    : QAbstractTableModel(owner), LD(ld) {
  port_ = std::make_shared<TGridBackFillPort>(this);
  IsFileTable = VariableHeights = IsRegisterTable(ld);
  SearchTimer.setInterval(25);
  connect(&SearchTimer, &QTimer::timeout, this, &TVgWrap::SearchTick);
  table_ = std::move(table);
  // A null argument keeps the table just stored and only reads its counts; the nodes are made
  // later, by Attach or SetTable.
  Bind(nullptr);
  CheckAllowedTick = NowMs();
}

TVgWrap::~TVgWrap() {
  Stopping = true;
  SearchTimer.stop();
  // The port is shared and can outlive the grid, so it is detached before the members that
  // TakeBackFillRows reads are destroyed.
  port_->Detach();
  OnSearchResult = nullptr;
  OnCellText = nullptr;
}

// --- set-up ----------------------------------------------------------------

void TVgWrap::SetColumns(const QStringList& captions) {
  Captions = captions;
  ColumnCount = static_cast<int>(captions.size());
}

void TVgWrap::SetSortTypes(const TSortArray& sortTypes) { SortTypes = sortTypes; }

void TVgWrap::BuildColumns() {
  beginResetModel();
  tree_.Columns.clear();
  for (int i = 0; i < Captions.size(); ++i) {
    TGridColumn c;
    c.Index = c.Position = i;
    c.Caption = Captions[i];
    // A missing or non-positive stored width becomes 0, which BuiltColumnWidth then returns; its
    // -1 means there is no such column.
    c.Width = i < static_cast<int>(ColumnWidths.size()) && ColumnWidths[i] > 0 ? ColumnWidths[i] : 0;
    tree_.Columns.push_back(c);
  }
  ColumnCount = static_cast<int>(Captions.size());
  endResetModel();
  if (!SortTypes.empty() && SortTypes[0] != soNoSort && SortEnabled) sortColumn_ = 0;
  emit ColumnsBuilt();
}

int TVgWrap::BuiltColumnWidth(int column) const {
  if (column < 0 || column >= static_cast<int>(tree_.Columns.size())) return -1;
  return tree_.Columns[static_cast<size_t>(column)].Width;
}

void TVgWrap::Attach() {
  if (tree_.Columns.empty() && !Captions.isEmpty()) BuildColumns();
  // RowCount still holds the number read by Bind; this call turns it into nodes and fills the
  // index.
  SetRowCount(RowCount);
  // an empty list still shows whole captions
  if (RowCount == 0 && WidenToCaption && Captions.size() >= columnCount()) emit WidenColumnsToCaptions();
  SetRefreshDelay();
}

// Null means keep the present table. Only the counts are refreshed here, so SetRowCount must
// follow before the nodes match them.
void TVgWrap::Bind(std::shared_ptr<TSQLUlvekTableDB> table) {
  if (table) table_ = std::move(table);
  if (table_) {
    RowCount = table_->RowCount();
    if (Captions.isEmpty()) ColumnCount = table_->FieldCount();
    SetSearchColumns({});
  } else {
    RowCount = 0;
    ColumnCount = static_cast<int>(Captions.size());
  }
}

// Throws away all nodes and makes new ones, with their stored texts and marks gone. The swap is
// done under the port's lock because TakeBackFillRows walks the same nodes, and the new generation
// makes StoreBackFillInbox drop texts worked out for the old ones.
void TVgWrap::SetRowCount(int count) {
  beginResetModel();
  {
    std::lock_guard lock(port_->Mutex);
    RowCount = std::max(0, count);
    tree_.Nodes.clear();
    tree_.Nodes.resize(RowCount);
    for (int i = 0; i < RowCount; ++i) {
      TGridNode& n = tree_.Nodes[i];
      n.Data.Result = table_;
      // Node 0 stands for table row 1; a row of 0 or less reads as empty text in GetCellText.
      n.Data.Row = i + 1;
    }
    BumpGeneration();
  }
  if (SearchColumns.empty()) SetSearchColumns({});
  RebuildIdMap();
  // The quiet form is right here, since the model reset around it already tells the view that
  // everything changed.
  RebuildIndexQuietly();
  endResetModel();
}

void TVgWrap::SetTable(std::shared_ptr<TSQLUlvekTableDB> table) {
  // The old nodes go before the table is exchanged, so no node of the former result is left when
  // the new one comes in.
  SetRowCount(0);
  {
    std::lock_guard lock(port_->Mutex);
    table_ = std::move(table);
  }
  SetRowCount(table_ ? table_->RowCount() : 0);
  ResetNodeTexts();
  NotifyCountChange();
}

void TVgWrap::Reset() {
  beginResetModel();
  {
    std::lock_guard lock(port_->Mutex);
    tree_.Nodes.clear();
    tree_.Columns.clear();
    BumpGeneration();
  }
  index_.clear();
  rowOfNode_.clear();
  nodeOfId_.clear();
  RowCount = 0;
  endResetModel();
}

// --- rows and texts --------------------------------------------------------

void TVgWrap::InitNodeTexts(int node) {
  TDataRow* row = NodeDataRow(tree_, node);
  if (!row) return;
  // The stored texts must go first, as GetCellText returns a stored text before it looks at the
  // table.
  ClearDataShow(row->Show);
  tree_.Nodes[node].SearchLine.clear();
  if (!row->Result) return;
  // The local text is thrown away; the calls are made so that GetCellText stores what OnCellText
  // returns.
  for (int c = 0; c < row->Result->FieldCount(); ++c) {
    QString text;
    GetCellText(node, c, text);
  }
}

// False means there is no answer: a negative column, suspended texts or no such node. A null
// value, a deleted row or a column beyond the table is answered with true and an empty text, so
// data() shows a blank cell.
bool TVgWrap::GetCellText(int node, int column, QString& text) {
  if (column < 0 || Suspended) return false;
  TDataRow* row = NodeDataRow(tree_, node);
  if (!row) return false;
  if (const QString* shown = FindDataShowRow(*row, column)) {
    text = *shown;
    return true;
  }
  const auto& result = row->Result;
  if (!result || row->Row <= 0 || row->Row > result->RowCount() || column >= result->FieldCount()) {
    text.clear();
    return true;
  }
  if (result->IsNull(row->Row, column)) {
    text.clear();
    return true;
  }
  const std::string_view raw = result->GetU(row->Row, column);
  try {
    if (OnCellText) {
      // Only the callback's text is stored. Plain table text is read again each time, so a
      // callback set later still takes effect on those cells.
      text = OnCellText(node, RawUTF8(raw), DataRowID(*row), column, result->FieldName(column), LD);
      SetDataShowRow(*row, column, text);
    } else {
      text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    }
  } catch (...) {
    LogDroppedException("cell text of a grid");
    text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    // The raw text is stored after a failure too, so the failing callback is not run again for
    // this cell until its texts are cleared.
    SetDataShowRow(*row, column, text);
  }
  return true;
}

QString TVgWrap::CellText(int node, int column) {
  QString text;
  GetCellText(node, column, text);
  return text;
}

void TVgWrap::ResetNodeTexts() {
  for (auto& n : tree_.Nodes) {
    ClearDataShow(n.Data.Show);
    n.SearchLine.clear();
  }
  if (!tree_.Nodes.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)));
}

void TVgWrap::RefreshColumnTexts(const RawUTF8& fieldName) {
  if (!table_ || !OnCellText) return;
  const int column = table_->FieldIndex(fieldName);
  if (column < 0) return;
  for (int i = 0; i < tree_.RootNodeCount(); ++i) {
    TDataRow& row = tree_.Nodes[i].Data;
    const int at = FindDataShowRow(row.Show, column);
    // A cell whose text was not worked out yet needs no refresh; GetCellText will make it when it
    // is asked for.
    if (at < 0) continue;
    row.Show[at].Column = 0;  // forget it, then work it out again
    if (at == 0) row.Show.clear();
    tree_.Nodes[i].SearchLine.clear();
    QString text;
    GetCellText(i, column, text);
  }
  if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int64_t TVgWrap::NodeID(int node) const {
  if (node < 0 || node >= tree_.RootNodeCount()) return -1;
  return DataRowID(tree_.Nodes[node].Data);
}

int TVgWrap::FindNodeByID(int64_t id) const {
  auto it = nodeOfId_.find(id);
  return it == nodeOfId_.end() ? -1 : it->second;
}

int64_t TVgWrap::FocusedID() const {
  const int node = tree_.FirstSelected();
  return node < 0 ? -1 : NodeID(node);
}

void TVgWrap::RebuildIdMap() {
  nodeOfId_.clear();
  nodeOfId_.reserve(tree_.Nodes.size());
  // Walks backwards so that the lowest node is written last: with id 7 at nodes 2 and 5, the entry
  // is 5 first and ends as 2.
  for (int i = static_cast<int>(tree_.Nodes.size()) - 1; i >= 0; --i) nodeOfId_[NodeID(i)] = i;  // first wins
}

// Returns 0 for an unknown id, which is no valid table row. The map is built on first use and
// again when the table or its row count differs, so it relies on ids keeping their rows as long as
// both stay the same.
int TVgWrap::TableRowOfID(int64_t id) {
  if (!table_) return 0;
  if (tableMapped_ != table_.get() || tableRowsMapped_ != table_->RowCount()) {
    tableRowOfId_.clear();
    for (int r = table_->RowCount(); r >= 1; --r) tableRowOfId_[table_->GetID(r)] = r;
    tableMapped_ = table_.get();
    tableRowsMapped_ = table_->RowCount();
  }
  auto it = tableRowOfId_.find(id);
  return it == tableRowOfId_.end() ? 0 : it->second;
}

// Replaces the display order and keeps selections and other persistent indexes of the views on
// their records. With nodes 0, 1 and 2 shown and node 1 now hidden, an index on row 2 is
// remembered as node 2 and moves to row 1; one on the hidden node becomes invalid.
void TVgWrap::RebuildIndex() {
  emit layoutAboutToBeChanged();
  const QModelIndexList before = persistentIndexList();
  std::vector<int> oldNodes;
  oldNodes.reserve(before.size());
  // Must run before the rebuild, while index_ still gives the old order.
  for (const QModelIndex& i : before) oldNodes.push_back(NodeOfRow(i.row()));
  RebuildIndexQuietly();
  QModelIndexList after;
  after.reserve(before.size());
  for (int k = 0; k < before.size(); ++k) {
    const int row = RowOfNode(oldNodes[k]);
    after.push_back(row < 0 ? QModelIndex() : index(row, before[k].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged();
  emit RowsReordered();
}

int TVgWrap::NodeOfRow(int row) const { return row >= 0 && row < static_cast<int>(index_.size()) ? index_[row] : -1; }

int TVgWrap::RowOfNode(int node) const {
  return node >= 0 && node < static_cast<int>(rowOfNode_.size()) ? rowOfNode_[node] : -1;
}

void TVgWrap::EmitRowChanged(int node) {
  if (inBatch_) return;  // the batch tells the view at its end
  const int row = RowOfNode(node);
  if (row >= 0 && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Sends no signals, so the caller has to wrap it in a reset or a layout change. With node 1 of
// three hidden, index_ becomes {0, 2} and rowOfNode_ becomes {0, -1, 1}.
void TVgWrap::RebuildIndexQuietly() {
  index_.clear();
  rowOfNode_.assign(tree_.Nodes.size(), -1);
  for (int i = 0; i < tree_.RootNodeCount(); ++i)
    if (tree_.Nodes[i].Shown()) {
      rowOfNode_[i] = static_cast<int>(index_.size());
      index_.push_back(i);
    }
}

// Removes the nodes marked with a negative row and returns where each old node went, -1 for a
// removed one. With node 1 of four deleted the result is {0, -1, 1, 2}. Callers must carry node
// numbers they hold through this map.
std::vector<int> TVgWrap::SweepDeletedNodes() {
  std::lock_guard lock(port_->Mutex);
  std::vector<int> moved(tree_.Nodes.size(), -1);
  int kept = 0;
  for (size_t i = 0; i < tree_.Nodes.size(); ++i)
    if (tree_.Nodes[i].Data.Row >= 0) moved[i] = kept++;
  // Nothing was marked, so the map is the identity and the generation stays, which keeps
  // background texts under way usable.
  if (kept == static_cast<int>(tree_.Nodes.size())) return moved;
  const auto gone =
      std::remove_if(tree_.Nodes.begin(), tree_.Nodes.end(), [](const TGridNode& n) { return n.Data.Row < 0; });
  tree_.Nodes.erase(gone, tree_.Nodes.end());
  if (tree_.FocusedNode >= 0)
    tree_.FocusedNode = tree_.FocusedNode < static_cast<int>(moved.size()) ? moved[tree_.FocusedNode] : -1;
  BumpGeneration();
  return moved;
}

// Brings the view from the old rows to the new ones with remove and insert signals, so that it
// need not be reset. The order matters: rows leave index_ first, then the nodes are swept and
// renumbered, and only then are new rows appended.
void TVgWrap::SyncViewRows(bool changed) {
  // the rows that went (deleted, or hidden by now), while their nodes still stand
  for (int r = static_cast<int>(index_.size()) - 1; r >= 0;) {
    const auto gone = [this](int row) {
      const TGridNode& n = tree_.Nodes[static_cast<size_t>(index_[static_cast<size_t>(row)])];
      return n.Data.Row < 0 || !n.Shown();
    };
    if (!gone(r)) {
      --r;
      continue;
    }
    // Neighbouring rows go in one step. If rows 3 and 4 of 0 to 5 are gone, r is 4, first becomes
    // 3, one removal covers both, and the search goes on at row 2. Working upwards leaves the
    // numbers of unchecked rows alone.
    int first = r;
    while (first > 0 && gone(first - 1)) --first;
    beginRemoveRows(QModelIndex(), first, r);
    index_.erase(index_.begin() + first, index_.begin() + r + 1);
    endRemoveRows();
    r = first - 1;
  }
  const std::vector<int> moved = SweepDeletedNodes();
  // No entry turns into -1 here, because the rows of deleted nodes were taken out of index_ above.
  for (int& node : index_) node = moved[static_cast<size_t>(node)];
  // The sweep shifted node numbers, so the old map could lead to the wrong node.
  RebuildIdMap();
  RowCount = tree_.RootNodeCount();
  // the rows that came, at the end
  std::vector<char> listed(tree_.Nodes.size(), 0);
  for (int node : index_) listed[static_cast<size_t>(node)] = 1;
  std::vector<int> added;
  for (int i = 0; i < tree_.RootNodeCount(); ++i)
    if (!listed[static_cast<size_t>(i)] && tree_.Nodes[i].Shown()) added.push_back(i);
  if (!added.empty()) {
    const int at = static_cast<int>(index_.size());
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(added.size()) - 1);
    index_.insert(index_.end(), added.begin(), added.end());
    endInsertRows();
  }
  rowOfNode_.assign(tree_.Nodes.size(), -1);
  for (size_t r = 0; r < index_.size(); ++r) rowOfNode_[static_cast<size_t>(index_[r])] = static_cast<int>(r);
  // rows in another order than the tree's (an unhidden row in the middle) are put in place
  std::vector<int> ordered;
  for (int i = 0; i < tree_.RootNodeCount(); ++i)
    if (tree_.Nodes[i].Shown()) ordered.push_back(i);
  // The insert above put new rows at the end; when their nodes belong further up, this moves them
  // with layout signals.
  if (ordered != index_) RebuildIndex();
  // UpdateRow is silent during a batch, so one signal over the whole view stands in for the single
  // row signals.
  if (changed && rowCount() > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TVgWrap::ApplyUpdates(const TUpdateRecordArray& updates, std::string& step) {
  // a search pass in progress ends first (Escape stops the wait)
  if (!DataReady && !SearchText.isEmpty()) WaitMs(1000, [this] { return DataReady || EscapePressed(); });
  DataReady = false;
  step = "start";
  const int high = static_cast<int>(updates.size()) - 1;
  // Counts are reported about ten times per run: 250 updates give high 249, 24.9 rounds to 25, so
  // every 25th update reports. Up to 95 updates the result is below 10 and becomes 1000, which
  // means no report inside the loop.
  int batch = static_cast<int>(std::lround(high / 10.0));
  if (batch < 10) batch = 1000;
  int64_t rememberedId = 0;
  pendingSelect_ = false;
  bool changed = false;
  // While this is set, rows are only appended or marked, never swept. The entries of index_
  // therefore still point to existing nodes when ProcessMessages lets the view paint in mid-batch.
  inBatch_ = true;
  try {
    step = "vt update";
    for (int i = 0; i <= high; ++i) {
      const TUpdateRecord& u = updates[i];
      if (u.Kind == ukAdded) {
        if (AddRow(false, u.ID) >= 0) rememberedId = u.ID;
      } else if (u.Kind == ukDeleted) {
        DeleteRow(u.ID);
      } else if (u.Kind == ukUpdated) {
        if (UpdateRow(false, u.ID) >= 0) {
          rememberedId = u.ID;
          changed = true;
        }
      }
      if ((i + 1) % batch == 0) {
        Notify(high);
        ProcessMessages();
      }
    }
  } catch (...) {
    // The remaining updates are skipped, but the steps below still run, so the view matches what
    // was done up to here.
    LogDroppedException("grid updates at " + step);
  }
  inBatch_ = false;
  DataReady = true;
  step = "end vt update";
  SyncViewRows(changed);
  ForceEndUpdates();
  // The target of the last delete was kept as an id because the sweep has renumbered the nodes; 0
  // means no shown row stood above it.
  if (pendingSelect_) {
    const int target = pendingSelectId_ != 0 ? FindNodeByID(pendingSelectId_) : -1;
    SelectNode(target >= 0 ? target : FirstShownNode());
  }
  step = "vt filtering";
  const int remembered = rememberedId != 0 ? FindNodeByID(rememberedId) : -1;
  // The last row added or updated is checked against the search once more and selected if it
  // stays, which overrides the selection made after a delete.
  if (remembered >= 0) {
    step = "vt filtering isNodeFiltered";
    const bool keep = ReapplySearchToNode(remembered);
    RebuildIndex();
    if (keep) {
      step = "vt filtering SelectNode";
      SelectNode(remembered);
    }
  }
  step = "finalization";
  NotifyCountChange();
}

void TVgWrap::ApplyUpdates(const TUpdateRecordArray& updates) {
  if (updates.empty()) return;
  // Changed rows are fetched and merged before any node is touched: AddRow needs the new row in
  // the table, and UpdateRow reads its texts from there. If the fetch fails, the updates go on
  // with the table as it is.
  if (RowSource && table_) {
    std::vector<int64_t> ids;
    for (const auto& u : updates)
      if ((u.Kind == ukAdded || u.Kind == ukUpdated) && u.ID > 0) ids.push_back(u.ID);
    if (!ids.empty()) {
      std::unique_ptr<TSQLUlvekTableDB> rows;
      try {
        // Called without the lock, so background work is held up only for the merge.
        rows = RowSource(ids);
      } catch (...) {
        LogDroppedException("reading changed rows of a grid");
      }
      if (rows) {
        std::lock_guard lock(port_->Mutex);
        table_->MergeRows(*rows);
        BumpGeneration();
      }
    }
  }
  std::string step;
  ApplyUpdates(updates, step);
}

int TVgWrap::AddRow(bool select, int64_t id) {
  // An id that is already listed is refreshed in place, so a repeated add makes no second row.
  if (FindNodeByID(id) >= 0) return UpdateRow(select, id);
  const int tableRow = TableRowOfID(id);
  if (tableRow <= 0) return -1;
  int node;
  {
    // push_back can move the whole node array, which must not happen while the background fill
    // reads it.
    std::lock_guard lock(port_->Mutex);
    TGridNode n;
    n.Data.Result = table_;
    n.Data.Row = tableRow;
    n.Initialised = true;
    tree_.Nodes.push_back(std::move(n));
    node = tree_.RootNodeCount() - 1;
    BumpGeneration();
  }
  // Entered by hand so that a later update or delete in the same batch finds the row before the
  // map is rebuilt.
  nodeOfId_[id] = node;
  RowCount = tree_.RootNodeCount();
  if (!inBatch_) SyncViewRows(false);
  if (select) SelectNode(node);
  return node;
}

int TVgWrap::UpdateRow(bool select, int64_t id) {
  const int node = FindNodeByID(id);
  if (node < 0) return -1;
  TGridNode& n = tree_.Nodes[node];
  n.RowStatus = 0;  // the owners work it out again
  n.Height = 0;     // to be measured again
  // The texts are renewed before the signal, since the view may ask for them as soon as it hears
  // of the change.
  InitNodeTexts(node);
  EmitRowChanged(node);
  if (select) SelectNode(node);
  return node;
}

int TVgWrap::FirstShownNode() const {
  // The row test passes over nodes that were deleted in the running batch but not swept yet.
  for (int i = 0; i < tree_.RootNodeCount(); ++i)
    if (tree_.Nodes[i].Shown() && tree_.Nodes[i].Data.Row >= 0) return i;
  return -1;
}

void TVgWrap::DeleteRow(int64_t id) {
  const int node = FindNodeByID(id);
  if (node < 0) return;
  // the visible row above it, else the first visible row after the delete
  int64_t previousId = 0;
  for (int i = node - 1; i >= 0; --i)
    if (tree_.Nodes[i].Shown() && tree_.Nodes[i].Data.Row >= 0) {
      previousId = NodeID(i);
      break;
    }
  {
    std::lock_guard lock(port_->Mutex);
    TGridNode& n = tree_.Nodes[node];
    // The node is marked and left in place, so the node numbers in nodeOfId_ stay right for the
    // rest of the batch.
    n.Data.Row = -1;  // swept after the batch, or at once below
    n.Filtered = true;
    n.Selected = false;
    BumpGeneration();
  }
  nodeOfId_.erase(id);
  pendingSelect_ = true;
  pendingSelectId_ = previousId;
  // In a batch the selection is left to ApplyUpdates, which reads the pending id after its sweep;
  // a single delete does the same work below at once.
  if (inBatch_) return;
  SyncViewRows(false);
  pendingSelect_ = false;
  const int target = previousId != 0 ? FindNodeByID(previousId) : -1;
  SelectNode(target >= 0 ? target : FirstShownNode());
  NotifyCountChange();
}

void TVgWrap::HideIDs(const std::vector<int64_t>& ids) {
  // An empty list hides nothing here, whereas for ShowIDs and DisableIDs it stands for all rows.
  if (ids.empty()) return;
  const std::unordered_set<int64_t> set(ids.begin(), ids.end());
  for (int i = 0; i < tree_.RootNodeCount(); ++i)
    if (set.count(NodeID(i))) {
      TGridNode& n = tree_.Nodes[i];
      n.Enabled = false;
      n.Filtered = true;
      n.Hidden = true;
    }
  RebuildIndex();
  NotifyCountChange();
}

void TVgWrap::ShowIDs(const std::vector<int64_t>& ids) {
  const std::unordered_set<int64_t> set(ids.begin(), ids.end());
  for (int i = 0; i < tree_.RootNodeCount(); ++i)
    if (ids.empty() || set.count(NodeID(i))) {
      TGridNode& n = tree_.Nodes[i];
      n.Enabled = true;
      n.Filtered = false;
      n.Hidden = false;
    }
  RebuildIndex();
  NotifyCountChange();
}

// Listed rows are disabled but have their hidden and filtered marks cleared; rows not listed keep
// their state. An empty list enables and unhides every row.
void TVgWrap::DisableIDs(const std::vector<int64_t>& ids) {
  const std::unordered_set<int64_t> set(ids.begin(), ids.end());
  for (int i = 0; i < tree_.RootNodeCount(); ++i) {
    TGridNode& n = tree_.Nodes[i];
    if (ids.empty()) {
      n.Enabled = true;
    } else if (set.count(NodeID(i))) {
      n.Enabled = false;
    } else {
      continue;
    }
    n.Filtered = false;
    n.Hidden = false;
  }
  RebuildIndex();
  NotifyCountChange();
}

void TVgWrap::HideRowsOfTable(const TSQLUlvekTableDB& table) { HideIDs(table.GetIDArray()); }

void TVgWrap::ShowRowsOfTable(const TSQLUlvekTableDB& table) {
  const std::vector<int64_t> ids = table.GetIDArray();
  // Without this test an empty table would reach ShowIDs as an empty list and bring back every
  // row.
  if (!ids.empty()) ShowIDs(ids);
}

// Goes by Enabled, so rows from DisableIDs count here as well as those from HideIDs.
int TVgWrap::HiddenCount() const {
  return static_cast<int>(
      std::count_if(tree_.Nodes.begin(), tree_.Nodes.end(), [](const TGridNode& n) { return !n.Enabled; }));
}

int TVgWrap::CheckedCount() const {
  return static_cast<int>(std::count_if(tree_.Nodes.begin(), tree_.Nodes.end(),
                                        [](const TGridNode& n) { return n.CheckState == csCheckedNormal; }));
}

void TVgWrap::SelectNode(int node) {
  if (node < 0 || node >= tree_.RootNodeCount()) return;
  InvalidatePending = true;
  tree_.SelectNode(node);
  InvalidatePending = false;
  emit NodeSelected(node);
}

// Takes a node number, not a view row. Unlike SelectNode, which ignores a number out of range, it
// then clears the selection and the focus and reports -1.
void TVgWrap::SelectIndex(int index) {
  int found = -1;
  for (int i = 0; i < tree_.RootNodeCount(); ++i)
    if (i == index) {
      found = i;
      break;
    }
  if (found >= 0) {
    SelectNode(found);
  } else {
    for (auto& n : tree_.Nodes) n.Selected = false;
    tree_.FocusedNode = -1;
    emit NodeSelected(-1);
  }
}

// Calls must alternate: a second suspend in a row would save the callbacks already emptied.
// Meanwhile CountsChanged is still emitted, and GetCellText gives raw table text without storing
// it.
void TVgWrap::SuspendEvents(bool suspend) {
  if (suspend) {
    savedSearchResult_ = OnSearchResult;
    savedCellText_ = OnCellText;
    OnSearchResult = nullptr;
    OnCellText = nullptr;
  } else {
    OnSearchResult = savedSearchResult_;
    OnCellText = savedCellText_;
  }
}

void TVgWrap::Notify(int total) {
  const int shown = RowCount - HiddenCount();
  const int visible = VisibleCount();
  const int checked = CheckedCount();
  if (OnSearchResult) OnSearchResult(shown, visible, checked, total);
  emit CountsChanged(shown, visible, checked, total);
}

// The total of -1 tells listeners that this is a plain recount; ApplyUpdates passes its last
// update index instead.
void TVgWrap::NotifyCountChange() { Notify(-1); }

void TVgWrap::ScheduleRefresh(bool ready) {
  // no lock-out of check boxes after a refresh: changes are taken at once
  DataReady = ready;
  CheckAllowedTick = NowMs();
}

void TVgWrap::WaitForRefresh() {
  Stopping = true;
  SearchTimer.stop();
  Stopping = false;
}

void TVgWrap::ForceEndUpdates() {
  while (tree_.Updating()) tree_.EndUpdate();
  updateDepth_ = 0;
}

// The counts passed in are not used; they are worked out again after the index is rebuilt.
void TVgWrap::FilterChanged(int, int, int, int) {
  RebuildIndex();
  NotifyCountChange();
}

bool TVgWrap::TakeEscapeKey() {
  if (!EscapePressed()) return false;
  // Resetting the key lets one press be taken only once.
  Host->SetLastKey(0);
  return true;
}

// --- background fill -------------------------------------------------------

void TVgWrap::TakeBackFillRows(int fromNode, int maxRows, TBackFillWork& work) {
  // the port's lock is held: the nodes and the result cannot change now
  work.Generation = generation_;
  work.RootCount = tree_.RootNodeCount();
  const int from = std::max(0, fromNode);
  // With 250 nodes, a start of 200 and 100 rows asked for, to is 250, and NextNode equals
  // RootCount. NextNode is set before the early return, so the caller sees the end even when no
  // rows come back.
  const int to = std::min(work.RootCount, from + std::max(0, maxRows));
  work.NextNode = to;
  if (!table_ || from >= to) return;
  const int fields = table_->FieldCount();
  work.FieldNames.reserve(fields);
  for (int c = 0; c < fields; ++c) work.FieldNames.push_back(table_->FieldName(c));
  work.Rows.reserve(to - from);
  for (int i = from; i < to; ++i) {
    const TDataRow& data = tree_.Nodes[i].Data;
    // Skips deleted rows and nodes of another result, whose values would not fit the field names
    // collected above.
    if (data.Row <= 0 || data.Result != table_) continue;
    TBackFillRow row;
    // Rows travel under their id, which StoreBackFillInbox uses to find the node again.
    row.ID = DataRowID(data);
    row.Values.reserve(fields);
    row.Null.reserve(fields);
    for (int c = 0; c < fields; ++c) {
      row.Values.emplace_back(table_->GetU(data.Row, c));
      row.Null.push_back(table_->IsNull(data.Row, c));
    }
    work.Rows.push_back(std::move(row));
  }
}

// May be called from another thread: the texts wait in the inbox under its own mutex, and the
// queued call stores them in the grid's thread, where the nodes may be changed.
void TVgWrap::StoreBackFillTexts(TBackFillTexts texts) {
  {
    std::lock_guard lock(backFillInboxMutex_);
    backFillInbox_.push_back(std::move(texts));
  }
  QMetaObject::invokeMethod(
      this, [this] { StoreBackFillInbox(); }, Qt::QueuedConnection);
}

void TVgWrap::StoreBackFillInbox() {
  std::vector<TBackFillTexts> inbox;
  {
    std::lock_guard lock(backFillInboxMutex_);
    // The swap keeps the lock short. One call can empty several deliveries, and the queued calls
    // after it then find nothing to do.
    inbox.swap(backFillInbox_);
  }
  for (const TBackFillTexts& texts : inbox) {
    if (texts.Generation != generation_ || Suspended) continue;  // the rows changed meanwhile
    for (const auto& [id, cells] : texts.Rows) {
      const int node = FindNodeByID(id);
      if (node < 0) continue;
      TGridNode& n = tree_.Nodes[node];
      bool changed = false;
      for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        const QString* have = FindDataShowRow(n.Data, c);
        // Equal texts are passed over, so the prepared search line is cleared only when a cell
        // really differs.
        if (have && *have == cells[c]) continue;
        SetDataShowRow(n.Data, c, cells[c]);
        changed = true;
      }
      if (changed) n.SearchLine.clear();
      n.Initialised = true;
    }
  }
}

// Gives the stored text or else the raw table text. Unlike GetCellText it never runs OnCellText
// and stores nothing, so the result may be unformatted.
QString TVgWrap::KnownCellText(int node, int column) const {
  if (node < 0 || node >= tree_.RootNodeCount() || column < 0) return {};
  const TDataRow& row = tree_.Nodes[node].Data;
  if (const QString* shown = FindDataShowRow(row, column)) return *shown;
  const auto& result = row.Result;
  if (!result || row.Row <= 0 || row.Row > result->RowCount() || column >= result->FieldCount()) return {};
  const std::string_view raw = result->GetU(row.Row, column);
  return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

RawUTF8 TVgWrap::ColumnFieldName(int column) const {
  if (!table_ || column < 0 || column >= table_->FieldCount()) return {};
  return table_->FieldName(column);
}

bool TVgWrap::NodeHasTable(int node) const {
  return node >= 0 && node < tree_.RootNodeCount() && tree_.Nodes[node].Data.Result != nullptr;
}

// --- model -----------------------------------------------------------------

int TVgWrap::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(index_.size());
}

int TVgWrap::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TVgWrap::data(const QModelIndex& index, int role) const {
  const int node = NodeOfRow(index.row());
  if (node < 0) return {};
  // Asking for a text may store it in the node, which the const signature of the model does not
  // allow directly.
  auto* self = const_cast<TVgWrap*>(this);
  const TGridNode& n = tree_.Nodes[node];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      QString text;
      return self->GetCellText(node, index.column(), text) ? QVariant(text) : QVariant();
    }
    case Qt::CheckStateRole:
      if (!CheckBoxes || index.column() != MainColumn) return {};
      return n.CheckState == csCheckedNormal ? Qt::Checked : Qt::Unchecked;
    case CheckStateExRole: return n.CheckState;
    case RowStatusRole: return n.RowStatus;
    case RowHeightRole: return n.Height;
    case RowIdRole: return QVariant::fromValue<qlonglong>(NodeID(node));
    case Qt::TextAlignmentRole:
      // An alignment of 0 or a column beyond the list means none was set and falls back to left.
      if (index.column() < static_cast<int>(Alignments.size()) && Alignments[index.column()] != 0)
        return QVariant::fromValue(Qt::Alignment(Alignments[index.column()]) | Qt::AlignVCenter);
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default: return {};
  }
}

bool TVgWrap::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !CheckBoxes) return false;
  const int node = NodeOfRow(index.row());
  if (node < 0) return false;
  const auto state = static_cast<Qt::CheckState>(value.toInt());
  // A partly checked state is stored as unchecked, as only Qt::Checked counts as checked.
  return ChangeCheck(node, state == Qt::Checked ? csCheckedNormal : csUncheckedNormal);
}

QVariant TVgWrap::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DecorationRole) return section == MainColumn ? HeaderDecoration : QVariant();
  if (role == Qt::DisplayRole && section >= 0 && section < Captions.size()) return Captions[section];
  // Columns without a caption show their field name: with 3 captions and 5 fields, sections 3 and
  // 4 come from the table.
  if (role == Qt::DisplayRole && table_ && section >= 0 && section < table_->FieldCount())
    return QString::fromStdString(table_->FieldName(section));
  return {};
}

Qt::ItemFlags TVgWrap::flags(const QModelIndex& index) const {
  const int node = NodeOfRow(index.row());
  if (node < 0) return Qt::NoItemFlags;
  const TGridNode& n = tree_.Nodes[node];
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (n.Enabled) f |= Qt::ItemIsEnabled;
  // The check box can be used only in the main column and not in the disabled unchecked state.
  if (CheckBoxes && index.column() == MainColumn && n.CheckState != csUncheckedDisabled) f |= Qt::ItemIsUserCheckable;
  return f;
}

}  // namespace ulvek
