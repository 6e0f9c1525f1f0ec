#pragma once
// Filling one sheet of a template: the cells of a region are evaluated, then
// each band of the region grows to one block of rows per record of its
// table. Rows are inserted once per band (not once per record), and blocks
// are filled from the last to the first, so that no insertion moves a block
// still to be filled.
//
// So far: row bands ("__T__" and "_T_") without detail bands, with the X,
// FIXED and FIXEDn modifiers. Column bands, detail bands and the actions
// cells ask for are refused with a template error naming their place.

#include <map>

#include "reports/template/Band.h"
#include "reports/template/TemplateReport.h"

namespace ulvek {

class TSheetFill {
 public:
  TSheetFill(TTemplateReport& report, TWorksheet& sheet) : report_(report), sheet_(sheet) {}

  // The whole sheet: the root of its band tree (BuildBandTree).
  void FillSheet(const TBand& root);
  // Evaluates the cells of the region outside its bands, then expands the
  // bands (given with their places as the template has them) top to bottom.
  // records: the current row of every enclosing band's table.
  void FillRegion(const TCellRange& region, const std::vector<TBand>& bands, const std::map<QString, int>& records);
  // One band at its current place; returns the number of rows the sheet
  // gained below it (negative when it lost rows).
  int ExpandBand(const TBand& band, const std::map<QString, int>& records);

 private:
  void CopyBlock(const TCellRange& block, int destTop, bool wholeRows);
  void FillCell(int row, int col, const std::map<QString, int>& records);
  TTemplateReport& report_;
  TWorksheet& sheet_;
};

}  // namespace ulvek
