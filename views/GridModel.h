#pragma once
// TVgWrap: the binding of a grid to one query result. It is the item model
// the grid view shows and the IGridBinding the data sets keep. The rows are
// the nodes of a TGridTree (one per result row, holding only the row number,
// colour, flags, check state and the cached shown texts); the model maps the
// view's rows to the nodes on screen through an index vector, and every
// re-order (hiding, search, sort) rebuilds that vector under one layout
// change. Cell texts are made on demand, optionally by the owner's
// formatter, and cached per row; changed rows are added, updated and removed
// in place; rows sort by their column's sort type or by several columns; the
// quick search filters the rows on a timer without regard to case or
// accents; rows can be checked and exported as a new result.
//
// Main thread only, except the background fill's way in (BackFillPort), whose
// texts reach the rows through the main thread's event queue.

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/GridBinding.h"
#include "data/store/GridTextCache.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "views/GridColors.h"
#include "views/GridNodeCompare.h"

namespace ulvek {

class TBasicData;

// One level of a multi-column sort; Direction 0 ascending, 1 descending;
// SortKind the way the level compares (-1: the column's own sort type).
struct TExtendedSortRecord {
  int Column = 0;
  uint8_t Direction = 0;
  int SortKind = -1;
  bool operator==(const TExtendedSortRecord&) const = default;
};
using TExtendedSort = std::vector<TExtendedSortRecord>;
using TSortArray = std::vector<TSortType>;

// The delimiters of whole words in the quick search.
QString GridWordDelimiters();

// Row flags (bits of a node's RowStatus) the binding itself reads.
enum TGridRowFlag : uint8_t {
  rfDoubleHeight = 1,  // with a field "bl": two lines
  rfMarked = 3,        // drawn in the marked colours
  rfPictograms = 4,    // pictograms: 53 px (28 with rfSheets too)
  rfSheets = 5,        // sheet flags: 94 px
  rfUserHeight = 6,    // the user gave the row its height: measuring keeps it
  rfTall = 7,          // 139 px
};

// What the binding needs of the form that shows the grid.
class IGridHost {
 public:
  virtual ~IGridHost() = default;
  // The last key the form's key preview saw (27 Escape aborts long loops).
  virtual int LastKey() const = 0;
  virtual void SetLastKey(int key) = 0;
  // The filter glyph in the form's third status panel while a search runs.
  virtual void ShowSearchGlyph(bool on) = 0;
};

class TVgWrap : public QAbstractTableModel, public IGridBinding, public IGridBackFill {
  Q_OBJECT
 public:
  static constexpr int kExtendedSortColumn = 100;
  static constexpr int kEscape = 27;
  // Roles beyond Qt's: the node's check state (TCheckState), its flag byte,
  // its height (0: the default) and whether it is disabled.
  enum Role { CheckStateExRole = Qt::UserRole + 1, RowStatusRole, RowHeightRole, RowIdRole };

  // (node, raw value, row id, column, field name, table id) -> display text.
  using TCellTextFn =
      std::function<QString(int node, const RawUTF8& value, int64_t id, int column, const RawUTF8& field, LoadData ld)>;
  // (shown, visible, checked, total): the counts for a status bar.
  using TSearchResultFn = std::function<void(int shown, int visible, int checked, int total)>;
  // (allowed, new state): the owner's veto on a check change.
  using TCheckFn = std::function<void(bool& allowed, TCheckState newState)>;
  // Called for every row before CheckAll changes it (may disable the row).
  using TPrepareCheckFn = std::function<void(int node)>;
  // The changed rows of the bound result, read again (ids of adds and updates).
  using TRowSourceFn = std::function<std::unique_ptr<TSQLUlvekTableDB>(const std::vector<int64_t>& ids)>;

  TVgWrap(QObject* owner, std::shared_ptr<TSQLUlvekTableDB> table, LoadData ld);
  ~TVgWrap() override;

  // --- set-up ---
  void SetColumns(const QStringList& captions);
  void SetSortTypes(const TSortArray& sortTypes);
  void BuildColumns();
  // The width BuildColumns gave a column: its stored width, 0 when the view
  // sizes it by its caption, -1 for a column it did not build.
  int BuiltColumnWidth(int column) const;
  void Attach();
  void Bind(std::shared_ptr<TSQLUlvekTableDB> table);
  void SetTable(std::shared_ptr<TSQLUlvekTableDB> table);
  void SetRowCount(int count);
  void Reset();
  void SetHostForm(IGridHost* host) { Host = host; }

  // --- rows and texts ---
  void InitNodeTexts(int node);
  // The text of a cell; false when none is given (negative column, suspended).
  bool GetCellText(int node, int column, QString& text);
  QString CellText(int node, int column);
  void ResetNodeTexts();
  void RefreshColumnTexts(const RawUTF8& fieldName);
  int64_t NodeID(int node) const;
  int FindNodeByID(int64_t id) const;  // -1 when none
  int64_t FocusedID() const;
  // The table has already been merged: adds find their rows in it.
  void ApplyUpdates(const TUpdateRecordArray& updates, std::string& step);
  int AddRow(bool select, int64_t id);
  int UpdateRow(bool select, int64_t id);
  void DeleteRow(int64_t id);
  void HideIDs(const std::vector<int64_t>& ids) override;
  void ShowIDs(const std::vector<int64_t>& ids) override;
  void DisableIDs(const std::vector<int64_t>& ids);
  void HideRowsOfTable(const TSQLUlvekTableDB& table);
  void ShowRowsOfTable(const TSQLUlvekTableDB& table);
  int HiddenCount() const;
  int VisibleCount() const { return static_cast<int>(index_.size()); }
  int CheckedCount() const;
  void SelectNode(int node);
  void SelectIndex(int index);
  void SetInvalidatePending(bool value) { InvalidatePending = value; }
  void SuspendEvents(bool suspend);
  void NotifyCountChange();
  void ScheduleRefresh(bool ready);
  void WaitForRefresh() override;
  void ForceEndUpdates();
  // The node shown in a view row and back; -1 when none.
  int NodeOfRow(int row) const;
  int RowOfNode(int node) const;

  // --- sorting ---
  // The header's sort: one column, or kExtendedSortColumn for ExtendedSort.
  void SortColumn(int column, Qt::SortOrder order);
  int CompareNodes(int node1, int node2, int column);
  int CompareExtended(int node1, int node2, int level);
  void SortExtended(const TExtendedSort& sort);
  void SetExtendedSort(const TExtendedSort& sort) { SortExtended(sort); }
  int SortedColumn() const { return sortColumn_; }
  Qt::SortOrder SortedOrder() const { return sortOrder_; }

  // --- quick search ---
  void SetSearchText(const QString& text);
  void ClearSearch();
  void ClearSearchText() { LastSearchText.clear(); }
  void SetSearchColumns(const std::vector<int>& columns);
  bool ReapplySearchToNode(int node);
  void SetSearchInterval(int count);
  void SetRefreshDelay();
  // One pass over the rows (the search timer's work).
  void SearchPass(const QString& text, const std::vector<int>& columns, bool wholeWords);
  // Clearing the search step by step: shows again the rows from node `from`
  // on, at most `count` of them (rows hidden by id or disabled stay as they
  // are), and returns the node the next step starts at; -1 at the end or as
  // soon as every row is shown.
  int UnfilterRows(int from, int count);
  // The line of a node the search matches (normalised, blanks between columns).
  QString SearchLine(int node);

  // --- check boxes ---
  void SetCheckBoxes(bool value);
  void CheckAll(bool uncheck, int limit, bool onlyVisible);
  void UncheckAll();
  void SetNodeCheckState(int node, TCheckState state);
  int FirstCheckedNode() const;
  // A check change by the user; false when refused.
  bool ChangeCheck(int node, TCheckState newState);
  std::unique_ptr<TSQLUlvekTableDB> GetCheckedTable() const;

  // --- IGridBinding ---
  void ApplyUpdates(const TUpdateRecordArray& updates) override;
  TGridTree* Tree() override { return &tree_; }
  void FilterChanged(int rootCount, int visibleCount, int a, int b) override;
  bool TakeEscapeKey() override;
  TGridTextCache* Cache() override { return &cache_; }
  std::shared_ptr<TGridBackFillPort> BackFillPort() override { return port_; }
  uint64_t Generation() const { return generation_; }

  // --- IGridBackFill ---
  void TakeBackFillRows(int fromNode, int maxRows, TBackFillWork& work) override;
  void StoreBackFillTexts(TBackFillTexts texts) override;

  // --- QAbstractTableModel ---
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override { SortColumn(column, order); }

  // --- fields the owners set ---
  bool DataReady = true;
  bool Stopping = false;
  bool Suspended = false;
  bool InCheck = false;
  bool InvalidatePending = false;
  bool SortEnabled = true;
  bool WidenToCaption = true;
  bool WrapCaptions = true;
  bool WholeWords = false;
  bool MultiCheck = false;
  bool CheckBoxes = false;
  bool IsFileTable = false;
  bool VariableHeights = false;
  bool GHSSymbol = false;  // pictograms shown as pictures (their count sorts)
  bool ADRSymbol = false;  // ADR labels shown as pictures
  LoadData LD = ldNone;
  RawUTF8 Language = "CZ";  // the data language: the collation of text columns
  IGridHost* Host = nullptr;
  QStringList Captions;
  std::vector<uint8_t> Alignments;
  std::vector<int> ColumnWidths;
  TSortArray SortTypes;
  std::vector<int> SearchColumns;
  TExtendedSort ExtendedSort;
  std::vector<int64_t> CheckedOrder;
  QString SearchText;      // normalised
  QString LastSearchText;  // of the previous pass
  QString DragText;
  // The picture in the first column's header (a pick list's check box); none when not valid.
  QVariant HeaderDecoration;
  int HeaderCheckState = 0;  // 0 unchecked, 1 mixed, 2 checked
  // The column that carries the row check boxes and the header's picture.
  int MainColumn = 0;
  int ColumnCount = 0;
  int RowCount = 0;
  int64_t RefreshNotBefore = 0;  // ms since the epoch; 0 = none
  // Check changes before this moment (ms since the epoch) are refused. Stamped
  // with the current time at creation and by ScheduleRefresh: no lock-out.
  int64_t CheckAllowedTick = 0;
  TCellTextFn OnCellText;
  TSearchResultFn OnSearchResult;
  TCheckFn OnCheck;
  TPrepareCheckFn OnPrepareCheck;
  TRowSourceFn RowSource;
  QTimer SearchTimer;
  // --- sizes and drawing (the grid view measures and paints with them) ---
  TGridColors Colors = TGridColors::FromTheme(BuiltInColors());
  bool HeaderHot = false;
  bool MeasureAllowed = true;  // false while the host form is moved or sized
  bool SizeMoveDone = true;    // the last move or resize of the host form has ended
  int MeasureCalls = 0;
  int AutoSizeMode = 2;
  bool InHeaderClick = false;
  std::vector<int> ColumnCharsPerLine;
  // (node, height): the owner's say on a row's height before the flags'.
  std::function<void(int node, int& height)> OnMeasureItem;
  // The column widths after a column was resized.
  std::function<void(const std::vector<int>& widths)> OnColumnWidths;
  // The shown text of a cell as far as it is known without working it out:
  // the cache, else the raw cell string.
  QString KnownCellText(int node, int column) const;
  // The field name of a column ("" when none).
  RawUTF8 ColumnFieldName(int column) const;
  // Whether a row has a result row behind it.
  bool NodeHasTable(int node) const;

 signals:
  // The view should select, focus and show a node (centred).
  void NodeSelected(int node);
  // The row heights changed (a view re-reads RowHeightRole).
  void RowsReordered();
  // Counts after an operation that changes visibility or checks.
  void CountsChanged(int shown, int visible, int checked, int total);
  // The columns were built again: the view gives each its width.
  void ColumnsBuilt();
  // Attached without rows: the view widens each column to its caption.
  void WidenColumnsToCaptions();

 private:
  void SearchTick();
  void RebuildIndex();  // emits one layout change
  void RebuildIndexQuietly();
  // The node each old node has become once the deleted ones are gone (-1: deleted).
  std::vector<int> SweepDeletedNodes();
  // After rows were added, changed or deleted behind the view's back: the
  // view is told of the rows that went and came and of the changed texts,
  // row by row, so that its current row and selection stay.
  void SyncViewRows(bool changed);
  int FirstShownNode() const;
  void RebuildIdMap();
  int TableRowOfID(int64_t id);
  void BumpGeneration() { ++generation_; }
  bool EscapePressed() const { return Host && Host->LastKey() == kEscape; }
  void SortNodes(const std::function<bool(int, int)>& less);
  TGridSortContext SortContext(bool descending);
  void EmitRowChanged(int node);
  void Notify(int total);

  TGridTree tree_;
  std::shared_ptr<TSQLUlvekTableDB> table_;
  TGridTextCache cache_;
  std::shared_ptr<TGridBackFillPort> port_;
  // Texts handed over by the back-fill worker, taken by the main thread: the
  // hand-over goes through this lock, not through the queued call alone.
  std::mutex backFillInboxMutex_;
  std::vector<TBackFillTexts> backFillInbox_;
  void StoreBackFillInbox();
  std::vector<int> index_;      // view row -> node
  std::vector<int> rowOfNode_;  // node -> view row, -1 when not shown
  std::unordered_map<int64_t, int> nodeOfId_;
  std::unordered_map<int64_t, int> tableRowOfId_;
  int tableRowsMapped_ = -1;
  const TSQLUlvekTableDB* tableMapped_ = nullptr;
  uint64_t generation_ = 1;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  int searchInterval_ = 25;
  int updateDepth_ = 0;
  bool inBatch_ = false;
  bool pendingSelect_ = false;
  int64_t pendingSelectId_ = 0;
  TSearchResultFn savedSearchResult_;
  TCellTextFn savedCellText_;
  TGridSortCache sortCache_;
};

}  // namespace ulvek
