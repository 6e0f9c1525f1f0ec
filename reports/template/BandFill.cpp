#include "reports/template/BandFill.h"

#include <algorithm>

#include "reports/template/TemplateError.h"

namespace ulvek {

namespace {

QString Where(const TWorksheet& sheet, int row, int col) { return sheet.Name() + '!' + CellReference(row, col); }

bool Inside(const TCellRange& outer, const TCellRange& inner) {
  return inner.Top >= outer.Top && inner.Bottom <= outer.Bottom && inner.Left >= outer.Left &&
         inner.Right <= outer.Right;
}

TCellRange Moved(TCellRange r, int rows) {
  r.Top += rows;
  r.Bottom += rows;
  return r;
}

}  // namespace

void TSheetFill::FillSheet(const TBand& root) { FillRegion(root.Range, root.Details, {}); }

void TSheetFill::FillRegion(const TCellRange& region, const std::vector<TBand>& bands,
                            const std::map<QString, int>& records) {
  for (const TBand& b : bands) {
    if (b.Band.Ignored) continue;
    if (!b.Band.RowBand())
      throw ETemplateError(TTemplateErrorClass::Unsupported, QStringLiteral("column bands are not supported"), b.Where);
    if (!b.Details.empty())
      throw ETemplateError(TTemplateErrorClass::Unsupported, QStringLiteral("detail bands are not supported"),
                           b.Details.front().Where);
  }

  // 1. The region's own cells (ignored ranges are left as they are).
  std::vector<std::pair<int, int>> cells;
  const auto& rows = sheet_.Rows();
  for (auto it = rows.lower_bound(region.Top); it != rows.end() && it->first <= region.Bottom; ++it)
    for (const TCell& c : it->second.Cells) {
      if (c.Col < region.Left || c.Col > region.Right) continue;
      const bool inBand =
          std::any_of(bands.begin(), bands.end(), [&](const TBand& b) { return b.Range.Contains(it->first, c.Col); });
      if (!inBand) cells.emplace_back(it->first, c.Col);
    }
  for (const auto& [row, col] : cells) FillCell(row, col, records);

  // 4. The bands top to bottom, each at its place as the bands above left it.
  std::vector<const TBand*> order;
  for (const TBand& b : bands)
    if (!b.Band.Ignored) order.push_back(&b);
  std::stable_sort(order.begin(), order.end(),
                   [](const TBand* a, const TBand* b) { return a->Range.Top < b->Range.Top; });
  std::vector<int> shift(order.size(), 0);
  for (size_t i = 0; i < order.size(); ++i) {
    TBand now = *order[i];
    now.Range = Moved(now.Range, shift[i]);
    now.Where = Where(sheet_, now.Range.Top, now.Range.Left);
    const int gained = ExpandBand(now, records);
    if (gained == 0) continue;
    // A full-row band moves everything below it; a partial band only what
    // lies within its columns.
    for (size_t j = i + 1; j < order.size(); ++j) {
      const TCellRange& r = order[j]->Range;
      if (now.Band.Core == TBandCore::FullRows || (r.Left >= now.Range.Left && r.Right <= now.Range.Right))
        shift[j] += gained;
    }
  }
}

int TSheetFill::ExpandBand(const TBand& band, const std::map<QString, int>& records) {
  const QString tableName = band.Band.Table.trimmed();
  const std::shared_ptr<const TDataTable> table = report_.Table(tableName);
  if (!table)
    throw ETemplateError(TTemplateErrorClass::Name,
                         QStringLiteral("table \"%1\" of band \"%2\" not defined").arg(tableName, band.DefinedName),
                         band.Where);
  const TCellRange& r = band.Range;
  const int n = table->RowCount();
  const int h = r.Bottom - r.Top + 1;
  const bool partial = band.Band.Partial();
  const int spanLeft = partial ? r.Left : 0, spanRight = partial ? r.Right : 0;

  if (n == 0) {
    if (band.Band.Fixed()) {
      // An empty FIXED band keeps its formats.
      for (int row = r.Top; row <= r.Bottom; ++row) {
        const TRowInfo* info = sheet_.FindRow(row);
        if (!info) continue;
        std::vector<std::pair<int, int>> formats;
        for (const TCell& c : info->Cells)
          if (c.Col >= r.Left && c.Col <= r.Right) formats.emplace_back(c.Col, c.Format);
        for (const auto& [col, format] : formats) {
          sheet_.ClearCell(row, col);
          sheet_.SetCellFormat(row, col, format);
        }
      }
      return 0;
    }
    sheet_.DeleteRows(r.Top, h, spanLeft, spanRight);
    return -h;
  }

  if (int64_t(r.Top) + int64_t(n) * h - 1 > MaxRows)
    throw ETemplateError(TTemplateErrorClass::Limit,
                         QStringLiteral("band \"%1\" needs more than %2 rows").arg(band.DefinedName).arg(MaxRows),
                         band.Where);
  // Blocks 1 .. k-1 overwrite the rows below the band, the rest are
  // inserted after block k-1 in one go. FIXED0 inserts like FIXED1.
  const int k = band.Band.Modifier == TBandModifier::Fixed    ? n
                : band.Band.Modifier == TBandModifier::FixedN ? std::max(1, band.Band.FixedCount)
                                                              : 1;
  const int inserted = std::max(0, n - k) * h;
  if (inserted > 0 && !sheet_.InsertRows(r.Top + k * h, inserted, spanLeft, spanRight))
    throw ETemplateError(TTemplateErrorClass::Limit, QStringLiteral("rows cannot be inserted"), band.Where);
  for (int i = 1; i < n; ++i) CopyBlock(r, r.Top + i * h, !partial);

  const QString key = tableName.toLower();
  std::map<QString, int> context = records;
  for (int i = n - 1; i >= 0; --i) {
    context[key] = i;
    FillRegion(Moved(r, i * h), band.Details, context);
  }

  int gained = inserted;
  if (band.Band.Modifier == TBandModifier::X) {
    sheet_.DeleteRows(r.Top + n * h, 1, spanLeft, spanRight);
    --gained;
  }
  return gained;
}

void TSheetFill::CopyBlock(const TCellRange& block, int destTop, bool wholeRows) {
  const int offset = destTop - block.Top;
  const TCellRange dest = Moved(block, offset);
  // The rows a block overwrites (FIXED) become the template's copy.
  for (int row = dest.Top; row <= dest.Bottom; ++row) {
    const TRowInfo* info = sheet_.FindRow(row);
    if (!info) continue;
    std::vector<int> cols;
    for (const TCell& c : info->Cells)
      if (c.Col >= dest.Left && c.Col <= dest.Right) cols.push_back(c.Col);
    for (int col : cols) sheet_.ClearCell(row, col);
  }
  sheet_.CopyCells(sheet_, block, dest.Top, dest.Left);

  // Row heights belong to whole rows: only bands that move whole rows copy them.
  if (wholeRows)
    for (int row = block.Top; row <= block.Bottom; ++row) {
      const TRowInfo* from = sheet_.FindRow(row);
      if (!from) continue;
      const TRowInfo copy = *from;
      TRowInfo* to = sheet_.RowData(row + offset);
      to->Height = copy.Height;
      to->CustomHeight = copy.CustomHeight;
      to->Hidden = copy.Hidden;
      to->Format = copy.Format;
      to->OutlineLevel = copy.OutlineLevel;
    }

  std::vector<TCellRange> merged;
  for (const TCellRange& m : sheet_.MergedCells)
    if (Inside(block, m)) merged.push_back(Moved(m, offset));
  std::erase_if(sheet_.MergedCells, [&](const TCellRange& m) { return Inside(dest, m); });
  for (const TCellRange& m : merged) sheet_.MergedCells.push_back(m);
}

void TSheetFill::FillCell(int row, int col, const std::map<QString, int>& records) {
  const TCell* cell = sheet_.Cell(row, col);
  if (!cell || cell->Formula || (cell->Value.Kind != TCellKind::Text && cell->Value.Kind != TCellKind::RichText) ||
      !HasTagStart(cell->Value.Text))
    return;
  const TCellResult result = report_.EvaluateCell(sheet_, row, col, records);
  if (!result.Actions.empty())
    throw ETemplateError(TTemplateErrorClass::Unsupported,
                         QStringLiteral("the action %1 is not supported").arg(result.Actions.front().Source),
                         Where(sheet_, row, col));
  sheet_.SetValue(row, col, ToCellValue(result.Value));
}

}  // namespace ulvek
