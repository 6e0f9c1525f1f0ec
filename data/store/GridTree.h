#pragma once
// The rows and columns of a grid as the data routines see them: nodes that
// carry the query-result row behind them and the texts shown in their
// cells, with the states a filter and a report read (enabled, filtered,
// selected, measured height), and the columns in display order. The table
// views draw this model; filters, extraction and change reactions work on
// it without a widget.

#include <QString>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/QueryResult.h"

namespace ulvek {

class TBasicData;

// The shown text of one cell. A row's shown texts are indexed by column:
// entry i holds column i once it was shown; entries never filled keep
// Column 0 and an empty text.
struct TDataRowShowRecord {
  int Column = 0;
  QString Text;
};
using TDataShow = std::vector<TDataRowShowRecord>;

// The check state of a row with a check box; an unchecked-disabled row may
// not be picked.
enum TCheckState : uint8_t { csUncheckedNormal = 0, csCheckedNormal = 1, csUncheckedDisabled = 2 };

// The node data of a grid row: the query result and the row's number in it
// (rows count from 1; row 0 holds the names), and the shown texts. Column i
// of the grid shows field i of the result.
struct TDataRow {
  std::shared_ptr<TSQLUlvekTableDB> Result;
  int Row = 0;
  TDataShow Show;
  uint32_t Color = 0;  // the background last given to the row (0xAARRGGBB, 0 = none)
};

struct TGridNode {
  TDataRow Data;
  bool Initialised = false;
  bool Enabled = true;
  bool Filtered = false;  // hidden by a filter
  bool Hidden = false;    // hidden by id (HideIDs)
  bool Selected = false;
  bool Marked = false;    // the active-node mark
  int Height = 0;         // 0 = not measured yet
  uint8_t RowStatus = 0;  // eight row flags set by the owners
  uint8_t CheckState = csUncheckedNormal;
  QString SearchLine;  // the normalised line the quick search matched last; empty = to be built
  bool Visible() const { return Enabled && !Filtered && !Hidden; }
  // On screen: disabled rows show greyed.
  bool Shown() const { return !Filtered && !Hidden; }
};

struct TGridColumn {
  int Index = 0;     // field index in the result
  int Position = 0;  // display position
  QString Caption;
  bool Visible = true;
  bool Fixed = false;
  int Type = 0;  // grid column type
  int Width = 80;
};

class TGridTree {
 public:
  std::vector<TGridNode> Nodes;
  std::vector<TGridColumn> Columns;
  int DefaultNodeHeight = 20;
  int64_t TotalHeight = 0;
  int FocusedNode = -1;
  int FocusedColumn = 0;
  int TopNode = -1;  // the node scrolled to
  // Sets a node's height from its cell texts; the grid's measure event.
  std::function<int(TGridTree& tree, int node)> OnMeasureItem;
  // Fills a node's shown texts for every column (the cells a filter reads).
  std::function<void(TGridTree& tree, int node)> OnInitNodeTexts;

  int RootNodeCount() const { return static_cast<int>(Nodes.size()); }
  int VisibleCount() const;
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }
  int FirstVisible() const;
  int NextVisible(int node) const;  // -1 after the last
  int FirstSelected() const;
  // Visible columns in the order of their positions.
  std::vector<int> VisibleColumnsInOrder() const;
  int ColumnByIndex(int index) const;  // position in Columns, -1 for none
  // Selects, focuses and scrolls to a node; nothing for -1.
  void SelectNode(int node);
  int MeasureNode(int node);
  void InitNodeTexts(int node);
  // Appends one node per result row (rows 1..RowCount()).
  void LoadResult(std::shared_ptr<TSQLUlvekTableDB> result);
  uint64_t Changes() const { return changes_; }  // bumped by EndUpdate, for the views

 private:
  int updateCount_ = 0;
  uint64_t changes_ = 0;
};

// The node's row data, marking the node initialised; nullptr for a bad node.
TDataRow* NodeDataRow(TGridTree& tree, int node);
// The id of the result row behind a node's data, also when the result keeps its
// id column apart (0 for row 0 or no result).
int64_t DataRowID(const TDataRow& row);
// Position of a column's shown text in the array, -1 when it is not stored
// (negative column, beyond the array, or never filled).
int FindDataShowRow(const TDataShow& show, int column);
// The shown text of a column; nullptr when none is stored.
const QString* FindDataShowRow(const TDataRow& row, int column);
// Stores a shown text, growing the array to column + 1; an empty array is
// only started by column 0 (a text for another column is then not stored).
void SetDataShowRow(TDataShow& show, int column, const QString& text);
void SetDataShowRow(TDataRow& row, int column, const QString& text);
inline void ClearDataShow(TDataShow& show) { show.clear(); }
inline int DataShowCount(const TDataShow& show) { return static_cast<int>(show.size()); }

// The row flags of a node's flag byte as a set of bit numbers 0..7.
using TRowFlags = std::vector<int>;
TRowFlags RowFlagsFromByte(uint8_t flags);
uint8_t RowFlagsToByte(const TRowFlags& flags);
inline bool HasRowFlag(uint8_t flags, int bit) { return bit >= 0 && bit < 8 && (flags >> bit) & 1; }

// Cell and value texts of item columns and code lists. The table views
// install the full routines; the defaults give the stored value as text.
struct TStaticVTAction {
  // (value, language, data set, list id, field key, column, row id) -> display text of an item column.
  using CellTextFn = std::function<QString(const RawUTF8& value, const RawUTF8& language, TBasicData* dataSet,
                                           LoadData list, const RawUTF8& key, int column, int64_t rowId)>;
  // (value, list id, field key, field position, row id) -> display text of a stored value.
  using ValueTextFn =
      std::function<QString(const RawUTF8& value, LoadData list, const RawUTF8& key, int position, int64_t rowId)>;
  // (node data or nullptr, field key, list id, row id) -> the stored value of a field, as text.
  using FieldValueFn = std::function<RawUTF8(const TDataRow* row, const RawUTF8& key, LoadData list, int64_t rowId)>;

  static QString GetCellText(const RawUTF8& value, const RawUTF8& language, TBasicData* dataSet, LoadData list,
                             const RawUTF8& key, int column, int64_t rowId);
  static QString GetValueText(const RawUTF8& value, LoadData list, const RawUTF8& key, int position, int64_t rowId);
  static RawUTF8 GetFieldValue(const TDataRow* row, const RawUTF8& key, LoadData list, int64_t rowId);
  // Installs the routines of the table views (empty = the defaults).
  static void Install(CellTextFn cell, ValueTextFn value, FieldValueFn field);
};

// A plain number equals; a range a-b holds the number between its ends.
bool NumberEquals(const QString& cellText, double number);
// The number of a text; of a range its lower end (side 1) or its upper end (side 0).
double RangeNumber(const QString& cellText, int side);
// The same for UTF-8 texts.
bool NumberEqualsUTF8(std::string_view cellText, double number);
double RangeNumberUTF8(std::string_view cellText, int side);

}  // namespace ulvek
