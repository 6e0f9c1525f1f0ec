/*
 * Turns query results into grid nodes and answers questions about them: which rows and columns are
 * visible, which id a row has and which texts its cells show. Searches return -1 when nothing
 * fits, and node numbers out of range are ignored or give an empty answer. Cell texts of item
 * columns come through process-wide hooks with simple fallbacks, and the last functions read
 * numbers and ranges out of cell texts for comparison.
 */
#include "data/store/GridTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>

#include "data/numbers/NumberUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {

int TGridTree::VisibleCount() const {
  return static_cast<int>(std::count_if(Nodes.begin(), Nodes.end(), [](const TGridNode& n) { return n.Visible(); }));
}

// Nested updates raise the change counter once, when the outermost one ends. A surplus call cannot
// push the count below zero, but still raises the counter.
void TGridTree::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0) ++changes_;
}

int TGridTree::FirstVisible() const { return NextVisible(-1); }

// The start is clamped to 0, so -1 or less begins at the first node; FirstVisible relies on this.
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

// The result holds places in Columns, not field indexes. Positions 2, 0, 1 give 1, 2, 0; the
// stable sort keeps columns with equal positions in their stored order.
std::vector<int> TGridTree::VisibleColumnsInOrder() const {
  std::vector<int> result;
  for (int i = 0; i < static_cast<int>(Columns.size()); ++i)
    if (Columns[i].Visible) result.push_back(i);
  std::stable_sort(result.begin(), result.end(),
                   [this](int a, int b) { return Columns[a].Position < Columns[b].Position; });
  return result;
}

int TGridTree::ColumnByIndex(int index) const {
  for (int i = 0; i < static_cast<int>(Columns.size()); ++i)
    if (Columns[i].Index == index) return i;
  return -1;
}

// A bad node number leaves the old selection and focus as they were.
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
  // A Height of 0 means not measured yet, so a callback result of 0 or less is replaced by the
  // default height.
  if (h <= 0) h = DefaultNodeHeight;
  Nodes[node].Height = h;
  return h;
}

void TGridTree::InitNodeTexts(int node) {
  if (node < 0 || node >= RootNodeCount()) return;
  if (OnInitNodeTexts) OnInitNodeTexts(*this, node);
}

// Existing nodes stay and the new ones follow them. Each node shares ownership of the result,
// which therefore lives as long as any node refers to it.
void TGridTree::LoadResult(std::shared_ptr<TSQLUlvekTableDB> result) {
  if (!result) return;
  for (int r = 1; r <= result->RowCount(); ++r) {
    TGridNode n;
    n.Data.Result = result;
    n.Data.Row = r;
    Nodes.push_back(std::move(n));
  }
}

// The pointer leads into Nodes, so it must not be kept across anything that adds or removes nodes,
// such as LoadResult.
TDataRow* NodeDataRow(TGridTree& tree, int node) {
  if (node < 0 || node >= tree.RootNodeCount()) return nullptr;
  tree.Nodes[node].Initialised = true;
  return &tree.Nodes[node].Data;
}

int64_t DataRowID(const TDataRow& row) {
  if (!row.Result || row.Row <= 0 || row.Row > row.Result->RowCount()) return 0;
  // A result with a hidden id has no field to search, so it is asked directly; otherwise "ID" is
  // preferred to "rowid".
  if (row.Result->IDHidden()) return row.Result->GetID(row.Row);
  int col = row.Result->FieldIndex("ID");
  if (col < 0) col = row.Result->FieldIndex("rowid");
  if (col < 0) return 0;
  return TextToInt64Def(row.Result->GetU(row.Row, col), 0);
}

int FindDataShowRow(const TDataShow& show, int column) {
  if (column < 0 || column >= static_cast<int>(show.size())) return -1;
  if (show[column].Column == column) return column;
  // Entries never filled also carry Column 0, so column 0 counts only at place 0. After storing
  // columns 0 and 3, entries 1 and 2 are blank, and asking for column 2 gives -1.
  for (int i = 0; i < static_cast<int>(show.size()); ++i)
    if (show[i].Column == column && (column != 0 || i == 0)) return i;
  return -1;
}

const QString* FindDataShowRow(const TDataRow& row, int column) {
  const int i = FindDataShowRow(row.Show, column);
  return i < 0 ? nullptr : &row.Show[i].Text;
}

void SetDataShowRow(TDataShow& show, int column, const QString& text) {
  if (column < 0) return;
  if (show.empty() && column != 0) return;
  // Growing can move the entries, which makes text pointers from FindDataShowRow invalid.
  if (static_cast<int>(show.size()) <= column) show.resize(column + 1);
  show[column].Column = column;
  show[column].Text = text;
}

void SetDataShowRow(TDataRow& row, int column, const QString& text) { SetDataShowRow(row.Show, column, text); }

// Bits come out in ascending order: 5 gives 0 and 2.
TRowFlags RowFlagsFromByte(uint8_t flags) {
  TRowFlags out;
  for (int bit = 0; bit < 8; ++bit)
    if (HasRowFlag(flags, bit)) out.push_back(bit);
  return out;
}

// Numbers outside 0..7 are dropped, and a repeated number changes nothing.
uint8_t RowFlagsToByte(const TRowFlags& flags) {
  uint8_t out = 0;
  for (int bit : flags)
    if (bit >= 0 && bit < 8) out |= static_cast<uint8_t>(1u << bit);
  return out;
}

namespace {
// Guards the three hooks below, which may be replaced while another thread asks for a text.
std::mutex hooksMutex;
TStaticVTAction::CellTextFn cellHook;
TStaticVTAction::ValueTextFn valueHook;
TStaticVTAction::FieldValueFn fieldHook;
}  // namespace

QString TStaticVTAction::GetCellText(const RawUTF8& value, const RawUTF8& language, TBasicData* dataSet, LoadData list,
                                     const RawUTF8& key, int column, int64_t rowId) {
  CellTextFn fn;
  {
    std::lock_guard lock(hooksMutex);
    // The hook is copied under the lock and called after its release, so a slow hook blocks nobody
    // and one that calls back into these functions cannot deadlock on the non-recursive mutex.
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
  // Without a hook, ldNone gives "0" before the row is looked at; other lists read the field named
  // by key, and a missing row or field gives an empty text.
  if (list == ldNone) return "0";
  if (row && row->Result) {
    const int col = row->Result->FieldIndex(key);
    if (col >= 0) return RawUTF8(row->Result->GetU(row->Row, col));
  }
  return {};
}

// All three change under one lock. A call that has already copied its hook still finishes with the
// old one.
void TStaticVTAction::Install(CellTextFn cell, ValueTextFn value, FieldValueFn field) {
  std::lock_guard lock(hooksMutex);
  cellHook = std::move(cell);
  valueHook = std::move(value);
  fieldHook = std::move(field);
}

namespace {

// The casts matter where char is signed: UTF-8 bytes above 127 would be negative there and be
// trimmed as blanks.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The ends of a range text "a-b" (a may be negative; brackets are left
// out), true for a range; a plain number gives itself as both ends (NaN
// when it is none).
bool RangeEnds(std::string_view cellText, double& low, double& high) {
  RawUTF8 text(cellText);
  if (text.find_first_of("()") != RawUTF8::npos) std::erase_if(text, [](char c) { return c == '(' || c == ')'; });
  const std::string_view s = TrimBlanks(text);
  // The search starts at the second character so that a leading minus stays part of the number:
  // "-5-10" splits into -5 and 10, while "-5" is a plain number. Trimming beforehand makes sure
  // the minus really comes first.
  const size_t dash = s.size() > 1 ? s.find('-', 1) : std::string_view::npos;
  if (dash == std::string_view::npos) {
    low = high = TextToFloatDef(s, std::numeric_limits<double>::quiet_NaN());
    return false;
  }
  // An end that is no number falls back to 0, unlike a plain text, which gives NaN.
  low = TextToFloatDef(TrimBlanks(s.substr(0, dash)), 0);
  high = TextToFloatDef(TrimBlanks(s.substr(dash + 1)), 0);
  return true;
}

}  // namespace

bool NumberEquals(const QString& cellText, double number) {
  return NumberEqualsUTF8(StringToUTF8Text(cellText), number);
}

double RangeNumber(const QString& cellText, int side) { return RangeNumberUTF8(StringToUTF8Text(cellText), side); }

bool NumberEqualsUTF8(std::string_view cellText, double number) {
  double low = 0, high = 0;
  // The ends may stand in either order and both belong to the range: "10-5" holds 5, 7 and 10.
  if (RangeEnds(cellText, low, high)) return std::min(low, high) <= number && number <= std::max(low, high);
  return low == number;  // NaN (no number) never equals
}

// For "(3-8)" side 1 gives 3 and side 0 gives 8; a plain number ignores the side. A text without a
// number counts as 0 here, whereas NumberEqualsUTF8 matches it with nothing.
double RangeNumberUTF8(std::string_view cellText, int side) {
  double low = 0, high = 0;
  const bool range = RangeEnds(cellText, low, high);
  if (!range) return std::isnan(low) ? 0 : low;
  return side == 1 ? low : high;
}

}  // namespace ulvek
