#pragma once
// Computing formulas: TFormulaEvaluator evaluates a formula tree as if it
// stood in a given cell, with the spreadsheet's rules for empty cells, text
// against numbers and error values; Recalculate computes every formula of a
// workbook in dependency order and stores the results as the cells' cached
// values.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "reports/workbook/Formula.h"
#include "reports/workbook/NumberFormat.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

// A value while a formula is computed: a scalar, a reference to cells of a
// sheet (read when needed) or an array of scalars (row by row).
enum class TEvalKind : uint8_t { Empty, Number, Text, Boolean, Error, Range, Array };

struct TEvalValue {
  TEvalKind Kind = TEvalKind::Empty;
  double Number = 0;
  QString Text;  // Text; Error: the code
  const TWorksheet* Sheet = nullptr;
  TCellRange Range;
  std::shared_ptr<const std::vector<TEvalValue>> Items;
  int Rows = 0, Cols = 0;

  static TEvalValue FromNumber(double v);
  static TEvalValue FromText(const QString& s);
  static TEvalValue FromBoolean(bool b);
  static TEvalValue FromError(const QString& code);
  static TEvalValue FromCell(const TCellValue& v);
  bool IsError() const { return Kind == TEvalKind::Error; }
  // A scalar as a cell stores it (ranges and arrays must be reduced first).
  TCellValue ToCell() const;
};

// A function supplied from outside (the report's user functions): it gets
// the argument values (ranges as arrays) and returns one value.
using TUserFunction = std::function<TEvalValue(const std::vector<TEvalValue>& args)>;
// Finds a function that is not built in; an empty function when unknown.
using TFunctionResolver = std::function<TUserFunction(const QString& name)>;

class TFormulaEvaluator {
 public:
  explicit TFormulaEvaluator(const TWorkbook& workbook);

  TNumberFormatSettings Settings;    // for TEXT
  TFunctionResolver Resolver;        // functions that are not built in
  std::function<QDateTime()> Clock;  // TODAY and NOW; the system clock when not set

  // The value of a tree standing in the given cell (1-based). A reference
  // result stays a reference; Scalar reduces it the way a cell does.
  TEvalValue Evaluate(const TFormulaNode& root, const TWorksheet& sheet, int row, int col);
  TCellValue EvaluateToCell(const TFormulaNode& root, const TWorksheet& sheet, int row, int col);
  // Formula text: a text that does not parse gives *error and #NAME?.
  TCellValue EvaluateText(const QString& text, const TWorksheet& sheet, int row, int col, QString* error = nullptr);

  // The first function of a tree that is neither built in nor known to the
  // resolver; empty when there is none.
  QString UnknownFunction(const TFormulaNode& root) const;
  static bool IsBuiltin(const QString& name);
  // The reason of the last #NAME? (an unknown function or name), for messages.
  QString LastError;

  const TWorkbook& Workbook() const { return wb_; }

 private:
  struct TCtx;
  TEvalValue Eval(const TFormulaNode& n, TCtx& ctx);
  TEvalValue Call(const TFormulaNode& n, TCtx& ctx);
  TEvalValue Scalar(const TEvalValue& v, TCtx& ctx);
  TEvalValue Name(const TFormulaNode& n, TCtx& ctx);
  const TWorksheet* ResolveSheet(const TFormulaNode& n, TCtx& ctx) const;
  const TWorkbook& wb_;
  int nameDepth_ = 0;
};

// A formula's tree, read once and kept with the formula; nullptr (and
// *error) when the text does not parse.
std::shared_ptr<const TFormulaNode> ParsedFormula(const TFormula& formula, TFormulaParseError* error = nullptr);

struct TRecalcResult {
  int Formulas = 0;        // formulas computed
  QStringList CycleCells;  // "Sheet!A1" of every cell in a reference cycle
  QStringList Errors;      // "Sheet!A1: message" of formulas that could not be read
};

// Recomputes every formula of the workbook; cells in a reference cycle get
// #VALUE!. A formula this parser does not read keeps its cached value and is
// listed among the errors.
TRecalcResult Recalculate(TWorkbook& workbook, TFormulaEvaluator& evaluator);
TRecalcResult Recalculate(TWorkbook& workbook);

}  // namespace ulvek
