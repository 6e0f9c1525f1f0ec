#pragma once
// The description of a grid's active cell: the row, the column, their texts
// and a short and a two-line description of the row.

#include <QString>
#include <cstdint>

#include "data/store/GridTree.h"

namespace ulvek {

class TBasicData;

struct TActiveNode {
  TBasicData* DataSet = nullptr;  // the data set shown by the grid
  int Node = -1;                  // the active row's node; -1 for none
  int ColumnIndex = 0;
  QString ColumnCaption;
  QString CellText;
  QString ShortText;  // one line: product code - name, or the first filled column
  QString Reserved;
  QString RichText;  // two lines in label markup
  bool ColumnFixed = false;
  int64_t RowID = -1;  // -1 without a node
};

// Node becomes the tree's first selected node, else its first visible node,
// else its first node (-1 for an empty tree).
void InitActiveNode(TActiveNode& active, const TGridTree& tree);
// Fills the texts of the active cell from the tree and the data set.
void FillActiveNode(TActiveNode& active, TGridTree& tree);

}  // namespace ulvek
