#pragma once
// Conditional formats as printed: rules of the kinds "cell value" and
// "expression" change a cell's font colour, style, fill and borders by their
// differential format. Rules of other kinds (colour scales, data bars, icon
// sets, top ten, ...) are drawn without their effect.

#include <memory>
#include <optional>
#include <vector>

#include "reports/workbook/FormulaEvaluator.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

// The parts of a cell format a rule can change.
struct TDifferentialFormat {
  std::optional<TCellColor> FontColor;
  std::optional<bool> Bold, Italic, Strike;
  std::optional<TUnderline> Underline;
  std::optional<TFill> Fill;
  std::optional<TBorderLine> Left, Right, Top, Bottom;
  void ApplyTo(TCellFormat& format) const;
};

// A <dxf> element read; an element that does not read gives an empty format.
TDifferentialFormat ReadDifferentialFormat(const QByteArray& xml);

class TConditionalFormats {
 public:
  TConditionalFormats(const TWorkbook& workbook, const TWorksheet& sheet);
  ~TConditionalFormats();
  bool Empty() const { return rules_.empty(); }
  // Applies the rules that hold for a cell to its format; false when none does.
  bool Apply(int row, int col, TCellFormat& format);
  struct TRule;

 private:
  bool Holds(const TRule& rule, int row, int col);
  const TWorkbook& wb_;
  const TWorksheet& sheet_;
  std::vector<TRule> rules_;
  std::unique_ptr<TFormulaEvaluator> evaluator_;
};

}  // namespace ulvek
