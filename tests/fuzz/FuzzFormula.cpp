// Fuzz target: the formula parser, writer, reference adjustment, evaluator
// and number formats. A text that parses must write back to a text that
// parses to the same text; moving and evaluating it must never crash.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "reports/workbook/FormulaAdjust.h"
#include "reports/workbook/FormulaEvaluator.h"
#include "reports/workbook/NumberFormat.h"

using namespace ulvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  // Every input is also a number format code.
  const TNumberFormatSettings st;
  for (double v : {0.0, -1234.5678, 45000.75, 1e300, 1e-300}) (void)DisplayText(TCellValue::FromNumber(v), text, st);
  (void)DisplayText(TCellValue::FromText(QStringLiteral("x")), text, st);

  TFormulaParseError error;
  auto tree = ParseFormula(text, &error);
  if (!tree) {
    if (error.Message.isEmpty() || error.Position < 0 || error.Position > text.size()) std::abort();
    return 0;
  }
  const QString written = FormulaText(*tree);
  // Numbers may write longer than they were typed ("1E14").
  if (written.size() > MaxFormulaLength) return 0;
  auto again = ParseFormula(written, &error);
  if (!again || FormulaText(*again) != written) std::abort();

  static TWorkbook* wb = [] {
    auto* w = new TWorkbook;
    TWorksheet& s = *w->Sheet(0);
    for (int r = 1; r <= 5; ++r) {
      s.SetNumber(r, 1, r);
      s.SetText(r, 2, QStringLiteral("t%1").arg(r));
    }
    w->SetName({QStringLiteral("N"), -1, QStringLiteral("Sheet1!$A$1:$A$5"), false, {}});
    return w;
  }();
  TFormulaEvaluator ev(*wb);
  (void)ev.EvaluateToCell(*tree, *wb->Sheet(0), 3, 3);

  const TShift shifts[] = {{true, 2, 3}, {true, 2, -2}, {false, 1, -1}, {true, 1, 2, 1, 2}};
  for (const TShift& s : shifts) {
    auto copy = tree->Clone();
    AdjustReferences(*copy, s, true, QStringLiteral("Sheet1"));
    const QString text2 = FormulaText(*copy);
    if (text2.size() <= MaxFormulaLength && !ParseFormula(text2)) std::abort();
  }
  auto moved = tree->Clone();
  TranslateFormula(*moved, -3, 2);
  const QString text3 = FormulaText(*moved);
  if (text3.size() <= MaxFormulaLength && !ParseFormula(text3)) std::abort();
  return 0;
}
