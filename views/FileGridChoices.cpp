/*
 * Builds the view and workplace menus of a grid window, turns a menu tag into a filter command,
 * loads a saved filter and keeps the checks of the search-column menu. Both menus start from one
 * sorted row reader, which turns a missing data set or a failed read into an empty list. The id in
 * a filter command is what the saved-filter reader takes, and its result tells a missing row from
 * unreadable conditions. The column checks need a reset with the column count before a column can
 * be checked, and they follow the menu order.
 */
#include "views/FileGridChoices.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "data/base/LogDropped.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonUtils.h"

namespace ulvek {

namespace {

QString QText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The rows of a data set with one text column, ordered by that text as
// people read it (without regard to case).
std::vector<TChoiceItem> NamedRows(TBasicData* dataSet, const RawUTF8& nameKey) {
  std::vector<TChoiceItem> items;
  if (!dataSet) return items;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = dataSet->Select({}, "", 0, {nameKey}, {});
  } catch (const std::exception&) {
    LogDroppedException("reading the rows of a menu");
  }
  // Still null when the read threw: the failure is logged and the menu merely comes out empty.
  if (!rows) return items;
  // Rows count from 1 here, up to and including RowCount.
  for (int r = 1; r <= rows->RowCount(); ++r) items.push_back({rows->GetID(r), QText(rows->GetU(r, nameKey)), false});
  // the store's linguistic order: accented letters beside their base letter
  // also where the program runs without a language of its own
  std::stable_sort(items.begin(), items.end(), [&](const TChoiceItem& a, const TChoiceItem& b) {
    const int c = CompareLinguisticNoCase(a.Caption.toStdString(), b.Caption.toStdString());
    // Equal names fall back to the id, so duplicates keep the same order each time the menu is
    // built.
    return c != 0 ? c < 0 : a.ID < b.ID;
  });
  return items;
}

}  // namespace

std::vector<TChoiceItem> ViewChoices(TBasicData* views, int64_t currentView) {
  std::vector<TChoiceItem> items = NamedRows(views, "n");
  // An id that no row has leaves every item unchecked.
  for (TChoiceItem& item : items) item.Checked = item.ID == currentView;
  return items;
}

std::vector<TChoiceItem> WorkplaceChoices(TBasicData* workplaces, int64_t currentWorkplace, const QString& allText) {
  std::vector<TChoiceItem> items = NamedRows(workplaces, "aou");
  for (TChoiceItem& item : items) item.Checked = item.ID == currentWorkplace;
  // Added after the sorting, so it stays last whatever its caption, and it is there even when no
  // workplace could be read.
  items.push_back({kAllWorkplaces, allText, currentWorkplace == kAllWorkplaces});
  return items;
}

// Keeps the order of the items, so the caption at index i belongs to item i.
TTexts ChoiceCaptions(const std::vector<TChoiceItem>& items) {
  TTexts captions;
  captions.reserve(items.size());
  for (const TChoiceItem& item : items) captions.push_back(item.Caption.toStdString());
  return captions;
}

TFilterCommand FilterCommandOfTag(int tag, int64_t registeredId) {
  switch (tag) {
    case 0: return {TFilterCommandKind::fcNone, 0};
    case -2: return {TFilterCommandKind::fcDialog, 0};
    case -1: return {TFilterCommandKind::fcSavedList, 0};
    default: break;
  }
  // the tag keeps the low 32 bits of a saved filter's id
  const int64_t id = registeredId > 0 ? registeredId : static_cast<int64_t>(static_cast<uint32_t>(tag));
  return {TFilterCommandKind::fcSavedFilter, id};
}

TSavedFilter ReadSavedFilter(TBasicData* filters, int64_t id) {
  TSavedFilter saved;
  if (!filters) return saved;
  std::unique_ptr<TSQLUlvekTableDB> row;
  try {
    row = filters->SelectByID({"filter", "cv", "n"}, 0, id);
  } catch (const std::exception&) {
    LogDroppedException("reading a saved filter");
  }
  // Found stays false for a missing data set, a failed read and an unknown id alike.
  if (!row || row->RowCount() < 1) return saved;
  saved.Found = true;
  saved.ViewID = row->GetAsInt64(1, row->FieldIndex("cv"));
  saved.Name = QText(row->GetU(1, "n"));
  // The view and the name are already filled in here, so they are available even when the
  // conditions cannot be read.
  saved.Readable = FilterRecordsFromJson(row->GetU(1, "filter"), saved.Records, &saved.Dropped);
  return saved;
}

void PointAtWorkplaceList(TFilterRecords& records, LoadData workplaceTable) {
  for (TFilterRecord& f : records)
    if (f.FieldName == QLatin1String("aou")) {
      // The table and its name are set together so that the two keep naming the same list.
      f.srLD = workplaceTable;
      f.srLDName = LoadDataName(workplaceTable);
    }
}

// Breaks inside the text are removed without a blank in their place: "ab", a line break and "cd"
// become "abcd".
QString SearchTextOfEdit(const QString& text) {
  QString line = text.trimmed();
  line.remove(QLatin1Char('\n'));
  line.remove(QLatin1Char('\r'));
  return line;
}

// --- the search-column checks ---

void TSearchColumnChecks::Reset(int columnCount, std::vector<std::vector<int>> groups) {
  // A negative count is raised to 0, since the cast to size_t would otherwise ask for a huge
  // vector.
  checked_.assign(static_cast<size_t>(std::max(columnCount, 0)), true);
  groups_ = std::move(groups);
  all_ = true;
}

void TSearchColumnChecks::SetChecks(const std::vector<bool>& columns, bool all) {
  // Only the common length is copied: with 5 columns and 3 values, columns 3 and 4 keep their
  // checks.
  for (size_t i = 0; i < checked_.size() && i < columns.size(); ++i) checked_[i] = columns[i];
  all_ = all;
}

std::vector<int> TSearchColumnChecks::MenuOrder() const {
  std::vector<int> order;
  if (groups_.empty()) {
    for (int c = 0; c < ColumnCount(); ++c) order.push_back(c);
    return order;
  }
  // A column that is in no group is missing from the order, and indices outside the grid are
  // skipped.
  for (const auto& group : groups_)
    for (int c : group)
      if (c >= 0 && c < ColumnCount()) order.push_back(c);
  return order;
}

void TSearchColumnChecks::ClickAll() {
  all_ = !all_;
  std::fill(checked_.begin(), checked_.end(), all_);
  if (!all_) {
    // searching no column would find nothing: the menu's first column stays
    const std::vector<int> order = MenuOrder();
    // With the groups {2} and {0, 1}, unchecking "all" leaves column 2 checked, not column 0.
    if (!order.empty()) checked_[static_cast<size_t>(order.front())] = true;
  }
}

void TSearchColumnChecks::ClickColumn(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  checked_[static_cast<size_t>(column)] = !checked_[static_cast<size_t>(column)];
  all_ = std::all_of(checked_.begin(), checked_.end(), [](bool b) { return b; });
}

bool TSearchColumnChecks::ColumnChecked(int column) const {
  return column >= 0 && column < ColumnCount() && checked_[static_cast<size_t>(column)];
}

bool TSearchColumnChecks::GroupChecked(int group) const {
  if (group < 0 || group >= GroupCount()) return false;
  const auto& columns = groups_[static_cast<size_t>(group)];
  // Goes through ColumnChecked because a group may hold indices outside the grid; those count as
  // unchecked.
  return std::any_of(columns.begin(), columns.end(), [this](int c) { return ColumnChecked(c); });
}

std::vector<int> TSearchColumnChecks::SearchedColumns() const {
  std::vector<int> searched;
  for (int c : MenuOrder())
    if (checked_[static_cast<size_t>(c)]) searched.push_back(c);
  return searched;
}

}  // namespace ulvek
