#pragma once
// Moving references the way a spreadsheet program moves them: when a formula
// is copied to another place (relative references follow the offset), and
// when rows or columns are inserted or deleted (everything that points at
// or below the insertion point follows the cells).

#include <QString>

#include "reports/workbook/Formula.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

// An insertion (Count > 0) or deletion (Count < 0) of rows or columns on one
// sheet, starting at row or column At. With a span (SpanFirst > 0) only the
// cells of those columns (for rows) or rows (for columns) move, and a
// reference changes only when its whole area lies inside the span.
struct TShift {
  bool Rows = true;
  int At = 1;
  int Count = 0;
  int SpanFirst = 0, SpanLast = 0;
  bool Partial() const { return SpanFirst > 0; }
};

// Adjusts the references of a tree that point into the shifted sheet;
// `ownSheetShifted` says whether references without a sheet name do, and
// `shiftedSheet` names the shifted sheet. References into deleted cells
// become #REF!. True when anything changed.
bool AdjustReferences(TFormulaNode& root, const TShift& shift, bool ownSheetShifted, const QString& shiftedSheet);
// The text form; a formula this parser does not read stays as it is.
QString AdjustFormulaText(const QString& text, const TShift& shift, bool ownSheetShifted, const QString& shiftedSheet);

// A range moved by a shift; false when all of it was deleted.
bool ShiftRange(TCellRange& range, const TShift& shift);

// A formula copied by an offset: relative references follow it; absolute
// references stay, unless `semiAbsoluteBlock` is given and the reference
// lies inside that block (the block being copied). References pushed off the
// sheet become #REF!. True when anything changed.
bool TranslateFormula(TFormulaNode& root, int rowOffset, int colOffset, const TCellRange* semiAbsoluteBlock = nullptr);
QString TranslateFormulaText(const QString& text, int rowOffset, int colOffset,
                             const TCellRange* semiAbsoluteBlock = nullptr);

// Every cell of a shared formula gets its own formula, translated from the
// group's first cell. Groups whose formula this parser does not read stay shared.
void ExpandSharedFormulas(TWorksheet& sheet);

}  // namespace ulvek
