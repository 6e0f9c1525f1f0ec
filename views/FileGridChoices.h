#pragma once
// What a register file's window chooses without a widget: the items of its
// view and workplace menus (ordered by name, the shown one checked), what a
// filter command asks for, a saved filter read back from its stored form,
// the checks of the search-column menu, and the search text as it is
// searched.

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/FilterRecords.h"
#include "views/FilterSavedForm.h"
#include "views/RegisterFileState.h"  // kAllWorkplaces

namespace ulvek {

class TBasicData;

// One item of the view or workplace menu.
struct TChoiceItem {
  int64_t ID = 0;
  QString Caption;
  bool Checked = false;
  bool operator==(const TChoiceItem&) const = default;
};

// The saved views (their name "n"), ordered by name; the shown one checked.
std::vector<TChoiceItem> ViewChoices(TBasicData* views, int64_t currentView);
// A file's workplaces (their name "aou"), ordered by name, then the item for
// all workplaces with allText (checked when all are shown).
std::vector<TChoiceItem> WorkplaceChoices(TBasicData* workplaces, int64_t currentWorkplace, const QString& allText);
// The captions of menu items, for the letter grouping of a menu.
TTexts ChoiceCaptions(const std::vector<TChoiceItem>& items);

// What the filter command of a window was asked to do.
enum class TFilterCommandKind : uint8_t {
  fcNone,         // a menu item with the tag 0
  fcDialog,       // the filter dialog (tag -2, or a sender that is no menu item)
  fcSavedList,    // the list of saved filters (tag -1)
  fcSavedFilter,  // apply the saved filter FilterID
};
struct TFilterCommand {
  TFilterCommandKind Kind = TFilterCommandKind::fcNone;
  int64_t FilterID = 0;
};
// A menu item's tag and registered id (0 when it has none; it wins over the
// tag, which holds only the id's low 32 bits).
TFilterCommand FilterCommandOfTag(int tag, int64_t registeredId = 0);

// A saved filter (a FILTER row): its conditions, the view it was made for
// ("cv") and its name ("n").
struct TSavedFilter {
  bool Found = false;     // the row exists
  bool Readable = false;  // its conditions were in the stored form
  int Dropped = 0;        // conditions of it that could not be read
  int64_t ViewID = 0;
  QString Name;
  TFilterRecords Records;
};
TSavedFilter ReadSavedFilter(TBasicData* filters, int64_t id);
// Conditions on the key "aou" compare with the file's own workplace list.
void PointAtWorkplaceList(TFilterRecords& records, LoadData workplaceTable);

// The search edit's text as it is searched: trimmed, line breaks removed, so
// that a pasted text is one line.
QString SearchTextOfEdit(const QString& text);

// The checks of the search-column menu: one per grid column, the "all"
// item, and, when the captions are grouped by their initial letter, one per
// group (any of its columns checked). The menu order of the columns is the
// groups' order, or the columns' own without groups.
class TSearchColumnChecks {
 public:
  // Every column checked; groups: the columns of each letter group in menu
  // order (none: the menu is not grouped).
  void Reset(int columnCount, std::vector<std::vector<int>> groups = {});
  // The checks as they are, without changing any (the "all" item's own).
  void SetChecks(const std::vector<bool>& columns, bool all);
  // The "all" item was clicked: every column takes its new state, but the
  // first column of the menu stays checked when it was unchecked.
  void ClickAll();
  // A column item was clicked: "all" is checked when every column is.
  void ClickColumn(int column);

  int ColumnCount() const { return static_cast<int>(checked_.size()); }
  bool ColumnChecked(int column) const;
  bool AllChecked() const { return all_; }
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  const std::vector<int>& GroupColumns(int group) const { return groups_[static_cast<size_t>(group)]; }
  bool GroupChecked(int group) const;
  // The columns in menu order.
  std::vector<int> MenuOrder() const;
  // The checked columns in menu order: the columns the grid searches.
  std::vector<int> SearchedColumns() const;

 private:
  std::vector<bool> checked_;
  std::vector<std::vector<int>> groups_;
  bool all_ = true;
};

}  // namespace ulvek
