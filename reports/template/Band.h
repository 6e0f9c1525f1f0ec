#pragma once
// Bands: defined names such as "__record__X" that make rows (or columns) of
// a sheet repeat once per record of a table. ParseBandName reads the name
// alone; BuildBandTree finds the bands of one sheet in the workbook's
// defined names and nests them as master and detail.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "reports/workbook/Workbook.h"

namespace ulvek {

enum class TBandCore : uint8_t {
  FullRows,     // "__T__": whole rows move down
  Rows,         // "_T_": only the band's own columns move down
  FullColumns,  // "II_T_II": whole columns move right
  Columns,      // "I_T_I": only the band's own rows move right
};

enum class TBandModifier : uint8_t {
  None,
  X,       // the row (column) right after the band is deleted after expansion
  Fixed,   // records overwrite the rows below instead of inserting
  FixedN,  // the first FixedCount blocks overwrite, the rest are inserted
};

struct TBandName {
  TBandCore Core = TBandCore::FullRows;
  TBandModifier Modifier = TBandModifier::None;
  int FixedCount = 0;    // FixedN only
  QString Table;         // as written, between the markers
  bool Ignored = false;  // the table starts with ".": the range is left alone

  bool RowBand() const { return Core == TBandCore::FullRows || Core == TBandCore::Rows; }
  bool Partial() const { return Core == TBandCore::Rows || Core == TBandCore::Columns; }
  bool Fixed() const { return Modifier == TBandModifier::Fixed || Modifier == TBandModifier::FixedN; }
  bool operator==(const TBandName&) const = default;
};

// The band a defined name marks; nullopt for an ordinary name. Markers match
// without regard to case, an "..ALIAS.." and whatever follows it is dropped.
std::optional<TBandName> ParseBandName(const QString& name);

// One band of a sheet, or the sheet itself (the root: no name, the whole
// sheet as its range). Details lie inside their master's range, in sheet
// order (top to bottom, then left to right).
struct TBand {
  TBandName Band;
  QString DefinedName;  // the name as the workbook holds it
  TCellRange Range;     // whole rows or columns reach the sheet's edge
  QString Where;        // "<sheet>!<top-left cell>"
  std::vector<TBand> Details;
  bool Root = false;
};

// The band tree of a sheet (by 0-based index) from the workbook's defined
// names: global names referring to the sheet and names local to it.
// tableExists tells whether a table is handed to the run or defined in the
// config sheet. Throws ETemplateError (naming the band's cell) for a band
// over an unknown table, bands that overlap without one containing the
// other, two bands over the same cells, a FIXED band with a detail band and
// a band name that does not refer to one range.
TBand BuildBandTree(const TWorkbook& workbook, int sheet, const std::function<bool(const QString&)>& tableExists);

}  // namespace ulvek
