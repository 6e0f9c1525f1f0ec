#pragma once
// The one comparison by which every grid sorts its rows: pictogram and
// ADR-label columns by their counts, dates in their stored forms, statement
// and classification codes, concentration lists, SDS rows of type 2 always
// last, and text in the collation of the data language.
//
// The rules read only the query result and the row's shown texts (and, for
// the "ghs" and "adr" columns of register tables with pictures on, the
// row's records, counted once per row and sort in a cache). A sort of many
// rows builds each row's key once (GridSortKey) and compares keys
// (CompareGridSortKeys); CompareGridNodes does both for one pair.

#include <QCollator>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "data/base/UlvekTypes.h"
#include "data/store/GridTree.h"

namespace ulvek {

// Picture counts for one sort; the caller clears it when the sort ends.
// Pictograms count by the cell text; ADR labels by the item's transport
// values, read for all rows of the table at once.
struct TGridSortCache {
  std::unordered_map<std::string, int> GhsCounts;    // by cell text
  std::unordered_map<int64_t, int> AdrCounts;        // by row id
  std::unordered_map<std::string, int> AdrByValues;  // by the item's "adr", "baleni", "jn" and "h"
  std::unordered_map<int64_t, std::string> AdrItemValues;
  bool AdrItemsRead = false;
  void Clear() {
    GhsCounts.clear();
    AdrCounts.clear();
    AdrByValues.clear();
    AdrItemValues.clear();
    AdrItemsRead = false;
  }
};

// What the comparison knows of the grid.
struct TGridSortContext {
  LoadData List = ldNone;   // the table the grid shows
  RawUTF8 Language;         // the data language: the collation of text columns
  bool GHSSymbol = false;   // pictograms shown as pictures
  bool ADRSymbol = false;   // ADR labels shown as pictures
  bool Descending = false;  // the header's direction (the SDS type rule keeps type 2 last in both)
  // The display text of a cell without a shown text (the grid binding's);
  // the raw cell text when not set.
  std::function<QString(const TDataRow& row, int column)> CellText;
  TGridSortCache* Cache = nullptr;  // optional; counts are not kept without it
};

// A row's value under one sort type.
struct TGridSortKey {
  double Number = 0;
  int Type = 0;                               // the SDS type (typmsds) for the SDS rules
  bool Equal = false;                         // compares equal to every key (no shown text for soMFloat, no fields)
  bool Raw = false;                           // the values could not be read: compare the raw texts
  bool Count = false;                         // a picture count of a register table: Number decides
  std::string Text;                           // raw text (soKod fallback and read failures)
  QString Shown;                              // soString
  std::optional<QCollatorSortKey> Collation;  // soString, when asked for
};

// Negative when row a sorts before row b in ascending order.
int CompareGridNodes(const TGridSortContext& context, const TDataRow& a, TSortType type, int column, const TDataRow& b);
// The same for two nodes of a tree.
int CompareGridNodes(TGridTree& tree, const TGridSortContext& context, int node1, TSortType type, int column,
                     int node2);
// The key of a row; with collationKey the text key carries its collation key.
TGridSortKey GridSortKey(const TGridSortContext& context, const TDataRow& row, TSortType type, int column,
                         bool collationKey = false);
int CompareGridSortKeys(const TGridSortContext& context, TSortType type, const TGridSortKey& a, const TGridSortKey& b);

// The shown text of a cell: the row's own, the raw cell for the substance
// catalogue, else the grid's display text.
QString NodeDisplayText(const TGridSortContext& context, const TDataRow& row, int column);
// The sum of a ", "-separated concentration list; of a range its upper end.
double MultiValueSum(const QString& text);
// The SDS type rule: type 2 after every other type whatever the direction
// factor (1 descending, -1 ascending); otherwise the values decide.
int CompareWithTypeRule(int type1, int type2, int directionFactor, double v1, double v2);
// The collator of the data language on this thread ("CZ", "SK", "DE", "EN",
// otherwise Polish), case-insensitive.
const QCollator& GridCollator(const RawUTF8& language);
// A cell's date: a day number, "yyyy-MM-dd[ hh:mm[:ss]]" or the session's
// short date; 0 when unreadable.
double GridDateValue(std::string_view text);

}  // namespace ulvek
