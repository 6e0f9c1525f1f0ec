// Check boxes of the grid binding and the export of the checked rows.

#include <QDateTime>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "data/base/LogDropped.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "views/GridModel.h"

namespace ulvek {

// Keeps the check state in the tree's nodes, so a row that is filtered or hidden keeps its state,
// and tells the view of changes to the first column. A user's change goes through ChangeCheck,
// which asks the owner first and in single-check mode moves the check to the new row; CheckAll and
// UncheckAll work on the nodes directly and report once at the end. InCheck marks a change in
// progress, and these three paths drop CheckedOrder because it describes the earlier set.
// GetCheckedTable copies the checked rows into a new result.
void TVgWrap::SetCheckBoxes(bool value) {
  CheckBoxes = value;
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

// Stores the state even when the node is not on screen; only the signal is skipped then. The
// counts are not announced here, so the caller does that.
void TVgWrap::SetNodeCheckState(int node, TCheckState state) {
  if (node < 0 || node >= tree_.RootNodeCount()) return;
  tree_.Nodes[node].CheckState = state;
  const int row = RowOfNode(node);
  if (row >= 0) emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole, CheckStateExRole});
}

int TVgWrap::FirstCheckedNode() const {
  for (int i = 0; i < tree_.RootNodeCount(); ++i)
    if (tree_.Nodes[i].CheckState == csCheckedNormal) return i;
  return -1;
}

bool TVgWrap::ChangeCheck(int node, TCheckState newState) {
  if (node < 0 || node >= tree_.RootNodeCount()) return false;
  // A call made while a change is under way, for example from the OnCheck callback, is stored at
  // once, without asking the owner again or touching other rows.
  if (InCheck) {
    SetNodeCheckState(node, newState);
    return true;
  }
  if (tree_.Nodes[node].CheckState == csUncheckedDisabled) return false;
  if (QDateTime::currentMSecsSinceEpoch() < CheckAllowedTick) return false;
  InCheck = true;
  ForceEndUpdates();
  bool allowed = true;
  try {
    if (OnCheck) OnCheck(allowed, newState);
  } catch (...) {
    // A veto callback that throws counts as a refusal, and InCheck is still reset below.
    LogDroppedException("check veto of a grid");
    allowed = false;
  }
  if (!allowed) {
    InCheck = false;
    return false;
  }
  if (!MultiCheck) {
    // Single-check mode needs to clear just one other row, since each change through here leaves
    // at most one behind.
    const int first = FirstCheckedNode();
    if (first >= 0 && first != node) SetNodeCheckState(first, csUncheckedNormal);
  }
  SetNodeCheckState(node, newState);
  InCheck = false;
  // after the change
  if (!MultiCheck) SelectNode(node);
  CheckedOrder.clear();
  NotifyCountChange();
  return true;
}

void TVgWrap::CheckAll(bool uncheck, int limit, bool onlyVisible) {
  const TCheckState state = uncheck ? csUncheckedNormal : csCheckedNormal;
  InCheck = true;
  tree_.BeginUpdate();
  int first = -1, counted = 0;
  try {
    for (int i = 0; i < tree_.RootNodeCount(); ++i) {
      // Runs before the row's state is read, so a row the callback disables is skipped in this
      // same pass.
      if (OnPrepareCheck) OnPrepareCheck(i);
      TGridNode& n = tree_.Nodes[i];
      if (onlyVisible && !n.Shown()) continue;
      if (n.CheckState == csUncheckedDisabled) continue;
      n.CheckState = state;
      if (first < 0) first = i;
      ++counted;
      // A negative limit means none. With limit 3 the loop ends after the third row set; rows that
      // were already checked count too.
      if (!uncheck && limit >= 0 && counted >= limit) break;
    }
  } catch (...) {
    LogDroppedException("checking the rows of a grid");
  }
  InCheck = false;
  CheckedOrder.clear();
  SelectNode(first);
  ForceEndUpdates();
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole, CheckStateExRole});
  NotifyCountChange();
}

void TVgWrap::UncheckAll() {
  tree_.BeginUpdate();
  InCheck = true;
  for (auto& n : tree_.Nodes)
    if (n.CheckState == csCheckedNormal) n.CheckState = csUncheckedNormal;
  ForceEndUpdates();
  InCheck = false;
  CheckedOrder.clear();
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole, CheckStateExRole});
  NotifyCountChange();
}

namespace {
// Unlike the quick check of the JSON helpers, the whole text must parse.
bool IsParsableJSONArray(std::string_view text) {
  // The bracket test spares most texts a parse. "[1] and [2]" passes it but fails the parse, so it
  // stays text.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  const auto j = ParseJson<nlohmann::ordered_json>(text, nullptr, false);
  return !j.is_discarded() && j.is_array();
}
}  // namespace

std::unique_ptr<TSQLUlvekTableDB> TVgWrap::GetCheckedTable() const {
  const int first = FirstCheckedNode();
  if (first < 0) return TSQLUlvekTableDB::CreateEmpty();
  // field names: "ID", then the captions, a repeated caption with a suffix
  std::vector<std::string> names{"ID"};
  // Names are compared in lower case and "id" is taken from the start: a caption "ID" becomes
  // "ID_2", and "Name" followed by "name" gives "Name" and "name_2".
  std::set<std::string> used{"id"};
  const int columns = Captions.isEmpty() ? (table_ ? table_->FieldCount() : 0) : static_cast<int>(Captions.size());
  for (int c = 0; c < columns; ++c) {
    const std::string base = Captions.isEmpty() ? table_->FieldName(c) : StringToUTF8Text(Captions[c]);
    std::string name = base;
    for (int k = 2; used.count(LowerCaseASCII(name)); ++k) name = base + "_" + std::to_string(k);
    used.insert(LowerCaseASCII(name));
    names.push_back(name);
  }
  std::vector<std::optional<std::string>> cells;
  for (int i = first; i < tree_.RootNodeCount(); ++i) {
    const TGridNode& n = tree_.Nodes[i];
    if (n.CheckState != csCheckedNormal) continue;
    cells.emplace_back(std::to_string(DataRowID(n.Data)));
    const auto& result = n.Data.Result;
    for (int c = 0; c < columns; ++c) {
      // A missing value still adds an empty cell. The cells are one flat list, so each row must
      // add exactly as many as there are names or the later rows would shift.
      if (!result || n.Data.Row <= 0 || c >= result->FieldCount() || result->IsNull(n.Data.Row, c)) {
        cells.emplace_back(std::string());
        continue;
      }
      const std::string_view raw = result->GetU(n.Data.Row, c);
      // a real JSON array stays an array (in its compact form); anything else is text
      if (LD != ldEccs && IsParsableJSONArray(raw)) cells.emplace_back(ParseJson<nlohmann::ordered_json>(raw).dump());
      else cells.emplace_back(std::string(raw));
    }
  }
  std::vector<TFieldType> types(names.size(), TFieldType::Text);
  types[0] = TFieldType::Integer;
  auto table = TSQLUlvekTableDB::FromCells(std::move(names), std::move(cells), std::move(types));
  if (!CheckedOrder.empty()) table->SortByIDList(CheckedOrder);
  table->IDColumnHide();
  return table;
}

}  // namespace ulvek
