#pragma once
// Filling one sheet of a template: the cells and pictures of a region are
// evaluated, the actions they ask for are applied (formats, merges, sizes,
// page breaks, then deletions from the bottom up), and then each band of the
// region grows to one block of rows (columns) per record of its table.
// Rows are inserted once per band (not once per record); blocks are filled
// first to last, each copied from the template block just before it is
// filled, so that what a block gains (its details, its deleted rows) moves
// no filled block. A band inside another is its detail: it runs once per
// master record over the detail rows the config sheet's RELATIONSHIP keeps
// (all rows when none is defined).

#include <map>

#include "reports/template/Band.h"
#include "reports/template/TemplateReport.h"

namespace ulvek {

class TTextMeasurer;

struct TSheetFillOptions {
  // Measures texts for autofit; nullptr: an estimate of 7 pixels a character.
  const TTextMeasurer* Measurer = nullptr;
  bool HtmlMode = false;            // every text cell is HTML unless it holds <#HTML(false)>
  bool ErrorsInResultFile = false;  // name, type and syntax errors of a cell go into the cell
  bool SemiAbsoluteReferences = false;
};

// Sheet-level requests of the tags of a sheet (its name and its cells).
struct TSheetRequests {
  bool Delete = false;
  bool Config = false;
  std::optional<TSheetState> Visibility;
};

// How many rows and columns a region gained (negative: lost).
struct TFillDelta {
  int Rows = 0, Cols = 0;
};

class TSheetFill {
 public:
  TSheetFill(TTemplateReport& report, TWorksheet& sheet, TSheetFillOptions options = {});
  ~TSheetFill();

  // The whole sheet: the root of its band tree (BuildBandTree), then its
  // headers and footers, autofit of the marked rows and columns, and the
  // limit on manual page breaks.
  void FillSheet(const TBand& root);
  // Evaluates the cells and pictures of the region outside its bands,
  // applies their actions, then expands the bands. `bands` hold their
  // template places; the region lies (rowOffset, colOffset) away from where
  // the template has it. context: the current record of every enclosing
  // band's table.
  TFillDelta FillRegion(const TCellRange& region, const std::vector<TBand>& bands, const TTagContext& context,
                        int rowOffset = 0, int colOffset = 0);
  // One band, now at `at`; returns the rows (columns, for column bands) the
  // sheet gained below (right of) it, negative when it lost some.
  int ExpandBand(const TBand& band, const TCellRange& at, const TTagContext& context);

  // The six header and footer texts evaluated with no record in context.
  void EvaluateHeadersAndFooters();
  // Rows and columns marked by <#row height(autofit)> and <#column width(autofit)>.
  void ApplyAutofit();

  const TSheetRequests& Requests() const { return requests_; }

  struct TImpl;

 private:
  std::unique_ptr<TImpl> d_;
  TSheetRequests requests_;
};

// The number of manual page breaks a sheet keeps; more are dropped.
constexpr int MaxManualPageBreaks = 1026;

}  // namespace ulvek
