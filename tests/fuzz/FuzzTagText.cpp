// Fuzz target: reading and evaluating tag texts. Any input either reads or
// fails with a template error that says what is wrong; what reads must
// evaluate against a small run (values, a table, functions, a format)
// without crashing, and every evaluation error names its cell.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "reports/template/TemplateReport.h"

using namespace ulvek;

namespace {

TTemplateReport& Report() {
  static TTemplateReport* report = [] {
    auto* r = new TTemplateReport();
    r->SetValue(QStringLiteral("n"), 5.0);
    r->SetValue(QStringLiteral("t"), QStringLiteral("text <#n>"));
    r->SetValue(QStringLiteral("b"), true);
    r->SetValue(QStringLiteral("loop"), QStringLiteral("<#evaluate(<#loop>;5)>"));
    std::vector<TColumnRecord> rows(3);
    rows[0].c[0] = QStringLiteral("a"), rows[1].c[0] = QStringLiteral("b"), rows[2].Filter = 4;
    r->AddTable(QStringLiteral("record"), ColumnRecordTable(rows));
    r->SetUserFunction(QStringLiteral("echo"),
                       [](const TTemplateValues& p) { return p.empty() ? TTemplateValue{} : p[0]; });
    r->SetUserFunction(QStringLiteral("fail"),
                       [](const TTemplateValues&) -> TTemplateValue { throw std::runtime_error("failed"); });
    r->SetUserFunction(QStringLiteral("width"), [](const TTemplateValues&) {
      return TTemplateValue::FromText(QStringLiteral("<#column width(10)>"));
    });
    r->SetUserFormat(QStringLiteral("plain"),
                     [](const TFormatTarget&, const TTemplateValues&) { return TPartialFormat{}; });
    r->Workbook().Sheet(0)->SetText(1, 1, QStringLiteral("<#n>"));
    return r;
  }();
  return *report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    (void)ParseTagText(text);
  } catch (const ETemplateError& e) {
    if (e.What.isEmpty() || !e.Where.isEmpty()) std::abort();
    return 0;
  }
  TTagContext ctx;
  ctx.Sheet = Report().Workbook().Sheet(0);
  ctx.Row = 2, ctx.Col = 3;
  ctx.SetRecord(QStringLiteral("record"), 1);
  try {
    (void)Report().Evaluate(text, ctx);
  } catch (const ETemplateError& e) {
    if (e.What.isEmpty() || !e.Message().startsWith(QStringLiteral("Sheet1!C2: "))) std::abort();
  }
  return 0;
}
