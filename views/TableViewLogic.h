#pragma once
// The rules of the table-view window that need no widget: the name its
// layout is stored under, the texts of its status bar, the state of its
// check button and header check box, the check limit, the row counts that
// change its behaviour, column widths that follow the window, what a
// progress message does to the status bar, the report template of a list,
// the cleaning of a search text, the searched columns of the search popup,
// what a click on the header means, and the repair of a stored layout.

#include <QPoint>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/TableSettings.h"

namespace ulvek {

class TSQLUlvekTableDB;

namespace tableview {
// Lists of more rows search with the help of the search thread.
constexpr int kSearchThreadRows = 500000;
// The header check box checks at most this many rows.
constexpr int kCheckAllLimit = 15000;
// Above this many shown rows Home and End select the first or last row directly.
constexpr int kDirectHomeEndRows = 10000;
// A title longer than this (UTF-8 bytes) is cut to kTitleChars characters.
constexpr int kTitleBytes = 300;
constexpr int kTitleChars = 100;
// The column popup's widest width at 96 dpi.
constexpr int kColumnPopupWidth = 220;
// The header zone at the right edge of the last column that opens the column popup.
constexpr int kPopupZone = 13;
// Clearing the search shows the rows again in batches of this many, with a pause between them.
constexpr int kClearBatchRows = 10000;
constexpr int kClearBatchPauseMs = 25;
// Status bar panels.
constexpr int kRowsPanel = 0, kCheckedPanel = 1, kFoundPanel = 2, kHintPanel = 3, kReferencePanel = 4;
// Window size when no layout is stored.
constexpr int kDefaultWidth = 876, kDefaultHeight = 603;
}  // namespace tableview

// The translation keys the window loads at construction.
const TTexts& TableViewTextKeys();

// The window's own texts: translation rows by key ("n") with their fields.
class TTableViewTexts {
 public:
  void Load(const TSQLUlvekTableDB& rows);
  void Set(const RawUTF8& key, const RawUTF8& field, const QString& text) { texts_[key][field] = text; }
  // The field of a key's row; empty when the key or field is missing.
  QString Text(const RawUTF8& key, const RawUTF8& field = "t") const;
  bool Empty() const { return texts_.empty(); }

 private:
  std::map<RawUTF8, std::map<RawUTF8, QString>> texts_;
};

// --- the list's name ---
// The part of the list name after the table's: the first fixed value ("list"
// for one beginning with "("), nothing without a fixed condition.
RawUTF8 ListNameSuffix(const std::vector<RawUTF8>& fixedValues);
// The key of a list's stored layout: the table's enumeration name and the suffix.
RawUTF8 BuildListName(LoadData table, const std::vector<RawUTF8>& fixedValues);
// The name an embedded list ("_I") looks its layout up under first.
RawUTF8 EmbeddedViewName(const std::vector<RawUTF8>& fixedValues, const RawUTF8& suffix);
// The tables that never restore a stored layout.
std::vector<LoadData> LayoutExcludedTables(LoadData table);
// The title shown above the grid: cut when longer than kTitleBytes.
QString ListTitle(const RawUTF8& title);

// --- modes ---
// The pick mode a window keeps from its creator: -1 stays, anything else is 1.
int NormalisedPickMode(int pickMode);
// Whether rows carry independent check marks: 1 yes, -1 no, 0 the table decides.
bool IndependentMarks(int checkMarks, bool tableHasMarks);
// The width the stored layout is scaled by: the main window's for an
// embedded list (-1 without one), else the window's own.
int LayoutReferenceWidth(bool embedded, int formWidth, int mainWindowWidth);
// The substance catalogue stores no sort column.
bool StoresSortColumn(LoadData table);
// The sort of a list opened without a stored layout: column and descending,
// or column -1 for none.
struct TDefaultSort {
  int Column = -1;
  bool Descending = false;
};
TDefaultSort NoLayoutSort(LoadData table);
// Whether a list of this many rows searches with the thread's help.
bool SearchesInThread(int64_t rows);

// --- the status bar ---
struct TStatusTexts {
  QString Rows;     // panel 0
  QString Checked;  // panel 1 (only in pick mode)
  QString Found;    // panel 2
  bool CheckedShown = false;
};
// rows: not hidden; found: shown after the search; limit -1 for none.
TStatusTexts StatusTexts(int rows, int found, int limit, int checked, bool pickMode, const TTableViewTexts& texts,
                         const RawUTF8& language);

// --- checking ---
enum TListCheckState : uint8_t { lcsNothingChecked = 0, lcsSomeChecked = 1, lcsNoMarks = 2 };
// The check state after a change: lcsNoMarks stays; else whether any row is checked.
TListCheckState NextCheckState(TListCheckState current, bool anyChecked);
// The header check box: 0 unchecked (none), 2 checked (every row not hidden), 1 mixed.
int HeaderCheckState(int checked, int rows, int hidden);
// True when checking one more row goes beyond the limit.
bool CheckRefused(bool becomesChecked, bool independentMarks, int checkedCount, int limit);
// The header check box: uncheck all when any row is checked, else check up to the limit.
struct THeaderCheck {
  bool Uncheck = false;
  int Limit = tableview::kCheckAllLimit;
};
THeaderCheck HeaderCheckClick(int checkedCount);

// --- column widths that follow the window ---
class TProportionalWidths {
 public:
  // The first call records the width only (false); afterwards true when the
  // ratio to the recorded width is not 1, with the widths scaled and the width recorded.
  bool Resize(int newWidth, std::vector<int>& widths);
  int Recorded() const { return recorded_; }
  void Reset() { recorded_ = 0; }

 private:
  int recorded_ = 0;
};

// --- progress on status panel 3 (message 1031) ---
struct TProgressPanelStep {
  bool Changes = false;     // kinds other than 0, 1, 2, 4, 6 change nothing
  bool ToProgress = false;  // the panel becomes a progress panel
  bool ToText = false;      // it becomes an automatically sized text panel
  int BarPosition = -1;     // -1: left as it is
  bool ShowText = false;    // the record's text is shown
  bool ClearText = false;   // the panel is emptied
  bool ClearRowsPanel = false;
};
TProgressPanelStep ProgressPanelStep(uint8_t kind, int64_t position, int percent, bool panelIsText);

// --- report templates ---
// The template a list's export uses; empty for the register tables (none).
QString ReportTemplateName(LoadData table, const RawUTF8& firstFixedValue);
// The statement list a view of the statement table prints: its first fixed
// value without trailing digits ("H", "P"; anything else lists the GHS
// entries).
QString StatementListMode(const TTexts& fixedValues);

// --- quick search ---
// Line feeds, carriage returns and other control characters removed, and the leading blanks.
QString CleanSearchText(const QString& text);

// The searched columns as the search popup shows them.
struct TSearchColumnsState {
  std::vector<bool> Columns;  // one check per column item
  bool All = true;
  // Every column searched and "all" ticked.
  static TSearchColumnsState AllColumns(int count);
};
// A click on column item `clicked` (-1: "all"); the checks change as the
// popup shows them and the searched column indexes come back.
std::vector<int> ClickSearchColumn(TSearchColumnsState& state, int clicked, int wrapperColumns);

// --- the header ---
enum class THeaderAction { None, CheckAll, PopupBeyondColumns, PopupAtEdge, Sort };
struct THeaderHit {
  bool OnCheckBox = false;
  int Column = -1;      // -1: beyond the last column
  int LastColumn = -1;  // the last column while no vertical scroll bar is shown, else -1
  bool LeftButton = true;
  int GridWidth = 0;
  int X = 0;  // in the grid's coordinates
};
THeaderAction ClassifyHeaderClick(const THeaderHit& hit);
// The offset the column popup opens with.
int ColumnPopupOffset(THeaderAction action);
// Where the column popup opens, in the grid's coordinates.
QPoint ColumnPopupPoint(int gridWidth, int headerHeight, int popupWidth, int offset);
// The sort after a header click: the current column reverses, another becomes the column (ascending).
struct THeaderSort {
  int Column = -1;
  bool Descending = false;
};
THeaderSort SortAfterClick(int currentColumn, bool currentDescending, int clickedColumn);
// The column that takes up the rest of the grid's width while a column is
// resized (widths by column, a hidden column 0 or below; last: the column at
// the last position). Resizing the last column while it takes up the rest
// (and the grid has more than two columns) hands that role to the widest
// other shown column, the first of equal widths; resizing any other column
// gives it back to the last.
int AutoSizeColumnWhileResizing(int resized, int last, int autoSize, const std::vector<int>& widths);

// --- stored layouts ---
// Repairs the default view of a stored layout for the grid's column keys:
// columns that no longer exist go, widths of 0 or below (other than the
// hidden mark -1) take the column's default, new columns are added at the
// end with theirs. False when there is no view to repair.
bool RepairStoredView(TLastTableSetting& setting, const TTexts& keys, const std::vector<int>& defaultWidths);

// --- the view-column helpers of the column popup ---
bool IsViewColumnVisible(const TLastTableSetting& setting, const IViewGrid& grid, const RawUTF8& key,
                         const QString& caption);
void SetViewColumnVisible(TLastTableSetting& setting, IViewGrid& grid, const RawUTF8& key, bool visible,
                          const QString& caption);
int VisibleViewColumnCount(const TLastTableSetting& setting);
// Hiding is refused when fewer than two columns are shown.
bool MayHideViewColumn(const TLastTableSetting& setting);

}  // namespace ulvek
