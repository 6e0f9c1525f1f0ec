#pragma once
// The values a template works with: what a report hands over (text, number,
// Boolean, picture bytes), table fields, tag results and the values of
// expressions, with the conversions between them that do not depend on any
// locale.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "reports/workbook/FormulaEvaluator.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

enum class TTemplateKind : uint8_t { Empty, Number, Text, Boolean, Error, Date, Picture, Array };

struct TTemplateValue {
  TTemplateKind Kind = TTemplateKind::Empty;
  double Number = 0;  // Number, Date (serial), Boolean (0/1)
  QString Text;       // Text; Error: the code
  QByteArray Picture;
  std::shared_ptr<const std::vector<TTemplateValue>> Items;  // Array, row by row
  int Rows = 0, Cols = 0;

  static TTemplateValue FromNumber(double v);
  static TTemplateValue FromText(const QString& s);
  static TTemplateValue FromBoolean(bool b);
  static TTemplateValue FromError(const QString& code);
  static TTemplateValue FromDate(double serial);
  static TTemplateValue FromPicture(const QByteArray& bytes);
  bool IsEmpty() const { return Kind == TTemplateKind::Empty; }
  bool IsText() const { return Kind == TTemplateKind::Text; }
  bool IsNumber() const { return Kind == TTemplateKind::Number; }
  bool IsError() const { return Kind == TTemplateKind::Error; }
  bool operator==(const TTemplateValue& o) const;
};

using TTemplateValues = std::vector<TTemplateValue>;

// A number as text: the shortest form that reads back to the same double,
// "." as decimal separator, no group separator, no exponent between 1e-5
// and 1e15.
QString TemplateNumberText(double v);
// The text of a value: numbers as above, Booleans "TRUE"/"FALSE", errors
// their code, pictures empty, arrays their first item.
QString TemplateValueText(const TTemplateValue& v);
// The whole trimmed text read as a number with "." as decimal separator.
bool TemplateTextToNumber(const QString& text, double& out);
// A number out of a value: numbers, dates and Booleans as they are, text
// by the rule above, empty as 0; false otherwise.
bool TemplateValueNumber(const TTemplateValue& v, double& out);

// Between template values, the formula evaluator's values and cell values.
TEvalValue ToEvalValue(const TTemplateValue& v);
TTemplateValue FromEvalValue(const TEvalValue& v);
TTemplateValue FromCellValue(const TCellValue& v);
// A picture gives an empty cell; a date its serial number.
TCellValue ToCellValue(const TTemplateValue& v);

}  // namespace ulvek
