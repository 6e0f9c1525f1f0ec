#pragma once
// The row filters of a grid data set: the active conditions evaluated on
// every row of the current grid, failing rows hidden.
//
// Everything here runs on the main thread. Lookups against tables (marks,
// field values, code values) run once per filter before the rows are
// stepped through; values never go into statement texts.

#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"  // LowerCaseASCIIText

namespace ulvek {

// Evaluates the active filters on the data set's current grid: rows that
// fail one are filtered out. Progress goes to OnFilterProgress about 20
// times; Esc on the grid's form stops the run and clears every filter.
// Cells are compared as the desktop shows them (DesktopTextContext).
void ApplyFilters(TVisualData& dataSet);
// Deactivates every filter and shows every enabled row again.
void ClearFilters(TVisualData& dataSet);
// Deactivates every filter before the grid `leaving` goes from the data set:
// no pass runs over that grid's rows (its window is closing or takes another
// table); when another grid is the current one, its rows are shown again as
// ClearFilters does.
void DropFilters(TVisualData& dataSet, const IGridBinding* leaving);

// List comparison of a filter value with a cell text. The items are split
// at "#" for the producer list, else at ", " (a filter value that is a JSON
// array gives its items). Without a column type word an item must equal a
// cell item; with one, each filter item loses that word (lower case) at its
// start and end and must be contained in a cell item, and a cell item with
// "euh" only matches a filter item that itself holds "euh".
bool ListFilterMatch(const QString& value, const QString& cellText, LoadData srLD, const RawUTF8& srColTyp);

// The filters of one data set on one grid with their lookups prepared; code
// values are compared in the language and formats of the text context.
class TFilterRun {
 public:
  TFilterRun(TVisualData& dataSet, TGridTree& tree, const TTextContext& text);
  ~TFilterRun();
  TFilterRun(const TFilterRun&) = delete;
  TFilterRun& operator=(const TFilterRun&) = delete;

  // Whether the row of a node passes filter i (active or not).
  bool EvaluateFilter(int index, int node);
  // The text filter i compares for a node. textKind is the filter type
  // (fDate reads the shown date), cellKind the code list of the filter.
  QString FilterCellText(int index, int node, int textKind, int cellKind);

 private:
  struct TPrepared;
  TPrepared& Prepared(int index);
  RawUTF8 StoredValue(int index, int node) const;
  QString ShownText(int index, int node);
  bool ComponentFilter(int index, int64_t rowId);
  bool PictogramsShared(int index, const QString& cell, bool all);

  TVisualData& dataSet_;
  TGridTree& tree_;
  const TTextContext text_;
  bool registerTable_ = false;
  QString yesText_;
  bool yesLoaded_ = false;
  std::vector<std::unique_ptr<TPrepared>> prepared_;
};

}  // namespace ulvek
