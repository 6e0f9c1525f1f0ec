/*
 * Chooses a grid's active row and turns it into texts for display. InitActiveNode only picks a
 * node number; FillActiveNode then checks it against the tree and its data row, so node, column
 * and data set must be set before it runs. The row's description comes from the product fields of
 * the data set, or from the first filled column when those give nothing. A node of -1 afterwards
 * means there was no usable row.
 */
#include "data/store/ActiveNode.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "data/store/DataSets.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {
constexpr int kShortTextLength = 40;
}

void InitActiveNode(TActiveNode& active, const TGridTree& tree) {
  int node = tree.FirstSelected();
  if (node < 0) node = tree.FirstVisible();
  if (node < 0 && tree.RootNodeCount() > 0) node = 0;
  active.Node = node;
}

void FillActiveNode(TActiveNode& active, TGridTree& tree) {
  active.CellText.clear();
  active.ColumnCaption.clear();
  if (active.Node < 0 || active.Node >= tree.RootNodeCount()) {
    active.Node = -1;
    active.RowID = -1;
    return;
  }
  const int columnCount = static_cast<int>(tree.Columns.size());
  // An index outside the grid falls back to the first column: 7 in a grid of 5 becomes 0. Without
  // columns the pointer below stays null, hence the later tests.
  if (active.ColumnIndex < 0 || active.ColumnIndex >= columnCount) active.ColumnIndex = 0;
  const TGridColumn* column = columnCount > 0 ? &tree.Columns[static_cast<size_t>(active.ColumnIndex)] : nullptr;
  if (column) active.ColumnCaption = column->Caption;
  tree.Nodes[static_cast<size_t>(active.Node)].Marked = true;

  const TDataRow* row = NodeDataRow(tree, active.Node);
  // Result rows count from 1, so a result of 3 rows accepts 1 to 3.
  if (!row || !row->Result || row->Row < 1 || row->Row > row->Result->RowCount()) {
    active.Node = -1;
    return;
  }
  active.RowID = DataRowID(*row);
  if (active.RowID <= 0) {
    active.Node = -1;
    return;
  }
  if (const QString* shown = FindDataShowRow(*row, active.ColumnIndex)) active.CellText = *shown;

  active.ShortText.clear();
  active.RichText.clear();
  if (active.DataSet) {
    try {
      auto product = active.DataSet->SelectByID({"prod_id", "nazev_prod"}, 0, active.RowID);
      if (product && product->RowCount() > 0) {
        const QString code = UTF8ToText(product->GetU(1, "prod_id"));
        const QString name = UTF8ToText(product->GetU(1, "nazev_prod"));
        if (!code.isEmpty() || !name.isEmpty()) {
          active.ShortText = code + QStringLiteral(" - ") + name;
          // The limit applies before the suffix: 50 characters become 40 plus the 4 of the suffix.
          // RichText keeps the full name.
          if (active.ShortText.size() > kShortTextLength)
            active.ShortText = active.ShortText.left(kShortTextLength) + QStringLiteral(" ...");
          active.RichText = QStringLiteral("<LS:3><C><b>") + code + QStringLiteral("</b></C><br><C>") + name +
                            QStringLiteral("</C></LS>");
        }
      }
    } catch (const std::exception&) {
      // a data set without these fields describes the row by its columns
    }
  }
  if (active.ShortText.isEmpty()) {
    std::vector<int> order;
    for (int i = 0; i < columnCount; ++i) order.push_back(i);
    // Sorts indexes so that the tree's own columns stay in place. Positions 2, 0, 1 give the order
    // 1, 2, 0; equal positions keep index order.
    std::stable_sort(order.begin(), order.end(), [&tree](int a, int b) {
      return tree.Columns[static_cast<size_t>(a)].Position < tree.Columns[static_cast<size_t>(b)].Position;
    });
    for (int i : order) {
      const TGridColumn& c = tree.Columns[static_cast<size_t>(i)];
      const std::string_view raw = row->Result->GetU(row->Row, c.Index);
      if (raw.empty()) continue;
      const QString* shown = FindDataShowRow(*row, c.Index);
      active.ShortText = c.Caption + QStringLiteral(": ") + (shown ? *shown : UTF8ToText(raw));
      break;
    }
  }
  active.ColumnFixed = column && column->Fixed;
}

}  // namespace ulvek
