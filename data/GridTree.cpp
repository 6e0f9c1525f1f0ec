/*
 * Keeps a list of nodes, each standing for one row of a result table, and answers which nodes and
 * columns are visible, selected or next. Nodes made by LoadResult share ownership of the result
 * and store their row number, which DataRowID and the default field lookup use to read values.
 * Texts come from process-wide hooks set through Install, with plain fallbacks while none is set,
 * and one mutex guards the hooks.
 */
#include "data/GridTree.h"

#include <algorithm>
#include <mutex>

#include "data/NumberUtils.h"

namespace ulvek {

int TGridTree::VisibleCount() const {
  return static_cast<int>(std::count_if(Nodes.begin(), Nodes.end(), [](const TGridNode& n) { return n.Visible(); }));
}

// Nested updates count as one change, because changes_ rises only when the count is at zero. A
// call with the count already at zero still raises it.
void TGridTree::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0) ++changes_;
}

int TGridTree::FirstVisible() const { return NextVisible(-1); }

int TGridTree::NextVisible(int node) const {
  for (int i = std::max(node + 1, 0); i < RootNodeCount(); ++i)
    if (Nodes[i].Visible()) return i;
  return -1;
}

int TGridTree::FirstSelected() const {
  for (int i = 0; i < RootNodeCount(); ++i)
    if (Nodes[i].Selected) return i;
  return -1;
}

std::vector<int> TGridTree::VisibleColumnsInOrder() const {
  std::vector<int> result;
  for (int i = 0; i < static_cast<int>(Columns.size()); ++i)
    if (Columns[i].Visible) result.push_back(i);
  // The entries are positions in Columns, not Index values. The stable sort keeps columns with
  // equal Position in their Columns order.
  std::stable_sort(result.begin(), result.end(),
                   [this](int a, int b) { return Columns[a].Position < Columns[b].Position; });
  return result;
}

int TGridTree::ColumnByIndex(int index) const {
  for (int i = 0; i < static_cast<int>(Columns.size()); ++i)
    if (Columns[i].Index == index) return i;
  return -1;
}

// A node out of range leaves the present selection untouched; a valid one becomes the only
// selected node.
void TGridTree::SelectNode(int node) {
  if (node < 0 || node >= RootNodeCount()) return;
  for (auto& n : Nodes) n.Selected = false;
  Nodes[node].Selected = true;
  FocusedNode = node;
  TopNode = node;
}

int TGridTree::MeasureNode(int node) {
  if (node < 0 || node >= RootNodeCount()) return 0;
  int h = OnMeasureItem ? OnMeasureItem(*this, node) : DefaultNodeHeight;
  if (h <= 0) h = DefaultNodeHeight;
  Nodes[node].Height = h;
  return h;
}

void TGridTree::InitNodeTexts(int node) {
  if (node < 0 || node >= RootNodeCount()) return;
  if (OnInitNodeTexts) OnInitNodeTexts(*this, node);
}

// Appends to the nodes already there, so loading the same result twice doubles the rows. Rows are
// taken from 1, and DataRowID likewise treats row 0 as no row.
void TGridTree::LoadResult(std::shared_ptr<TSQLUlvekTableDB> result) {
  if (!result) return;
  for (int r = 1; r <= result->RowCount(); ++r) {
    TGridNode n;
    n.Data.Result = result;
    n.Data.Row = r;
    Nodes.push_back(std::move(n));
  }
}

TDataRow* NodeDataRow(TGridTree& tree, int node) {
  if (node < 0 || node >= tree.RootNodeCount()) return nullptr;
  tree.Nodes[node].Initialised = true;
  return &tree.Nodes[node].Data;
}

// Zero stands for no id: no result, a row out of range, neither id column, or a text that is no
// integer.
int64_t DataRowID(const TDataRow& row) {
  if (!row.Result || row.Row <= 0 || row.Row > row.Result->RowCount()) return 0;
  int col = row.Result->FieldIndex("ID");
  if (col < 0) col = row.Result->FieldIndex("rowid");
  if (col < 0) return 0;
  return TextToInt64Def(row.Result->GetU(row.Row, col), 0);
}

// A null answer means no text was set for the column, which differs from a stored empty text.
const QString* FindDataShowRow(const TDataRow& row, int column) {
  for (const auto& s : row.Show)
    if (s.Column == column) return &s.Text;
  return nullptr;
}

void SetDataShowRow(TDataRow& row, int column, const QString& text) {
  for (auto& s : row.Show)
    if (s.Column == column) {
      s.Text = text;
      return;
    }
  row.Show.push_back({column, text});
}

namespace {
std::mutex hooksMutex;
TStaticVTAction::CellTextFn cellHook;
TStaticVTAction::ValueTextFn valueHook;
TStaticVTAction::FieldValueFn fieldHook;
}  // namespace

QString TStaticVTAction::GetCellText(const RawUTF8& value, const RawUTF8& language, TBasicData* dataSet,
                                     LoadData list, const RawUTF8& key, int column, int64_t rowId) {
  CellTextFn fn;
  {
    // The hook is copied under the lock but called after its release, so a hook may call back into
    // this class without deadlocking on the non-recursive mutex.
    std::lock_guard lock(hooksMutex);
    fn = cellHook;
  }
  return fn ? fn(value, language, dataSet, list, key, column, rowId) : QString::fromStdString(value);
}

QString TStaticVTAction::GetValueText(const RawUTF8& value, LoadData list, const RawUTF8& key, int position,
                                      int64_t rowId) {
  ValueTextFn fn;
  {
    std::lock_guard lock(hooksMutex);
    fn = valueHook;
  }
  return fn ? fn(value, list, key, position, rowId) : QString::fromStdString(value);
}

RawUTF8 TStaticVTAction::GetFieldValue(const TDataRow* row, const RawUTF8& key, LoadData list, int64_t rowId) {
  FieldValueFn fn;
  {
    std::lock_guard lock(hooksMutex);
    fn = fieldHook;
  }
  if (fn) return fn(row, key, list, rowId);
  if (list == ldNone) return "0";
  if (row && row->Result) {
    const int col = row->Result->FieldIndex(key);
    if (col >= 0) return RawUTF8(row->Result->GetU(row->Row, col));
  }
  return {};
}

void TStaticVTAction::Install(CellTextFn cell, ValueTextFn value, FieldValueFn field) {
  std::lock_guard lock(hooksMutex);
  cellHook = std::move(cell);
  valueHook = std::move(value);
  fieldHook = std::move(field);
}

bool NumberEquals(const QString&, double) { return false; }
double RangeNumber(const QString&, int) { return 0; }

}  // namespace ulvek
