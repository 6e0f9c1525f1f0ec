#pragma once
// Spreadsheet formulas as trees: ParseFormula reads the text a cell or a
// defined name holds (without "="), FormulaText writes a tree back the way a
// spreadsheet program writes it. References keep the row and column they
// point at (1-based) and whether each is absolute, so that moving cells
// only has to look at the references, never at the formula's own cell.

#include <QString>
#include <memory>
#include <vector>

namespace ulvek {

// Limits of the file format; a longer or deeper formula is refused.
constexpr int MaxFormulaLength = 8192;
constexpr int MaxFunctionNesting = 64;
constexpr int MaxFunctionArguments = 255;
// Parentheses and signs nest on the parser's stack as well.
constexpr int MaxExpressionNesting = 200;

// One corner of a reference. Row 0 marks a whole-column reference ("A:C"),
// column 0 a whole-row reference ("2:5").
struct TRefCorner {
  int Row = 0, Col = 0;
  bool RowAbs = false, ColAbs = false;
  bool operator==(const TRefCorner&) const = default;
};

enum class TFormulaKind : uint8_t {
  Number,
  Text,
  Boolean,
  Error,     // Text holds the code, "#REF!" also for a reference that was deleted
  Ref,       // A: one cell
  Area,      // A:B, a range; whole rows or columns when a corner's row or column is 0
  Name,      // a defined name (Text)
  Function,  // Text = name as written in upper case; Args = arguments
  Unary,     // Text = "-" or "+"
  Binary,    // Text = operator; Args = two operands
  Percent,   // Args = operand
  Paren,     // Args = operand
  Array,     // Args = constants row by row; ArrayCols wide
  Missing,   // an argument left out ("IF(A1,,2)")
};

struct TFormulaNode {
  TFormulaKind Kind = TFormulaKind::Missing;
  double Number = 0;  // Number; Boolean 0/1
  QString Text;
  // References, names and reference errors may name a sheet.
  QString Sheet;
  bool HasSheet = false;
  TRefCorner A, B;
  int ArrayCols = 0;
  std::vector<std::unique_ptr<TFormulaNode>> Args;

  std::unique_ptr<TFormulaNode> Clone() const;
};

struct TFormulaParseError {
  QString Message;
  int Position = -1;  // 0-based character position in the text
};

// nullptr and *error filled when the text is not a formula this parser
// accepts or exceeds the limits above.
std::unique_ptr<TFormulaNode> ParseFormula(const QString& text, TFormulaParseError* error = nullptr);

// The text of a tree, without "=".
QString FormulaText(const TFormulaNode& root);

// A sheet name as a reference writes it: quoted when it holds anything but
// letters, digits, "_" and ".", starts with a digit or reads as a cell.
QString QuotedSheetName(const QString& name);

// Shortest text that reads back to the same number (as formulas write numbers).
QString FormulaNumberText(double v);

// Calls f for every node of a tree, parents before children.
template <class F>
void VisitFormula(TFormulaNode& node, F&& f) {
  f(node);
  for (auto& a : node.Args) VisitFormula(*a, f);
}

}  // namespace ulvek
