#pragma once
// The functions and cell formats the system's report templates call besides
// the language's own: "localize", "localizedate", "OfLDList" and "RD" on every
// run, the others registered by the report kinds that need them. Each class
// holds no state but the caller's text context (language and formats).

#include <QString>
#include <QStringList>

#include "data/text/TextContext.h"
#include "reports/template/TemplateReport.h"

namespace ulvek {

// --- formats ---
class TFontFormat {
 public:
  TPartialFormat Evaluate(const TFormatTarget& target, const TTemplateValues& params) const;
};
class TFontResizeFormat {
 public:
  TPartialFormat Evaluate(const TFormatTarget& target, const TTemplateValues& params) const;
};
class TNumericFormat {
 public:
  TPartialFormat Evaluate(const TFormatTarget& target, const TTemplateValues& params) const;
};

// --- functions ---
class TReportLocalizeFunction {
 public:
  explicit TReportLocalizeFunction(TTextContext text) : text_(std::move(text)) {}
  TTemplateValue Evaluate(const TTemplateValues& params) const;

 private:
  TTextContext text_;
};
class TReportLocalizeDateFunction {
 public:
  explicit TReportLocalizeDateFunction(TTextContext text) : text_(std::move(text)) {}
  TTemplateValue Evaluate(const TTemplateValues& params) const;

 private:
  TTextContext text_;
};
class TReportInListFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
class TReportOfListFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
class TReportOfSimpleListFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
// A look-up in a table of the database. Templates are downloaded data, so
// the table comes from the table registry, field names must be plain keys,
// the key is bound, and the extra condition is only "key op value" joined by
// AND (applied to the rows read, never spliced into a query).
class TReportOfLDListFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
class TReportReportDefFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
class TReportPercentToWidthFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
class TReportJSONValueFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
class TReportUpperCaseFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
class TReportNumericFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};
class TReportTrimFunction {
 public:
  TTemplateValue Evaluate(const TTemplateValues& params) const;
};

// One condition of "OfLDList": the field, the operator and the value.
struct TLookupCondition {
  QString Field;
  QString Op;  // = <> < > <= >=
  bool IsNumber = false;
  double Number = 0;
  QString Text;
};
// Reads "key op value [AND key op value ...]"; false (and *error) for any
// other text.
bool ParseLookupCondition(const QString& text, std::vector<TLookupCondition>& out, QString* error = nullptr);

// The names every run registers: "localize", "localizedate", "OfLDList", "RD".
void RegisterRunFunctions(TTemplateReport& report, const TTextContext& text);
// Registers one of the others by its name ("InList", "fontformat" ...);
// false for a name that is none of them.
bool RegisterReportFunction(TTemplateReport& report, const QString& name, const TTextContext& text);
// Every name of the table, functions and formats.
QStringList ReportUserFunctionNames();

}  // namespace ulvek
