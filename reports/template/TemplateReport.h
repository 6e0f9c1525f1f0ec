#pragma once
// The report object of one run: the values, tables, user functions and user
// formats handed over by a report kind, the config sheet of the template,
// and the evaluation of tag texts against them. Filling bands and applying
// the actions that cells register is the run's work; here a cell gives its
// value and the list of its actions.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "reports/template/ConfigSheet.h"
#include "reports/template/DataTable.h"
#include "reports/template/TagText.h"
#include "reports/template/TemplateError.h"
#include "reports/template/TemplateValue.h"
#include "reports/workbook/CellFormat.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

// A user function: the parameter values in, one value out. An exception
// ends the run with a template error carrying its message.
using TTemplateFunction = std::function<TTemplateValue(const TTemplateValues& params)>;

// Where a user format is applied.
struct TFormatTarget {
  const TWorkbook* Workbook = nullptr;
  const TWorksheet* Sheet = nullptr;
  TCellRange Range;
};
// A user format: the place and the parameter values in, a partial format out.
using TTemplateFormat = std::function<TPartialFormat(const TFormatTarget& target, const TTemplateValues& params)>;

// Something a tag asks the run to do for its cell, row, column or sheet.
struct TTemplateAction {
  TBuiltinTag Tag = TBuiltinTag::None;
  QStringList Params;      // the parameters as text, trimmed
  TTemplateValues Values;  // the parameter values (format tags: the user format's extra ones)
  QString Keyword;         // lower case: "full", "relative", "show", "hide", "autofit", "true" ...
  double Number = 0;       // a size, when the tag gives one
  TCellRange Range;        // the address of a range tag, or the cell
  bool HasFormat = false;  // format tags: the format to apply
  TPartialFormat Format;
  QString Source;  // the tag as written
};

// The result of a tag text: the value the cell receives (the one value tag
// with its kind, or the text of everything) and the actions of its tags.
struct TCellResult {
  TTemplateValue Value;
  std::vector<TTemplateAction> Actions;
  // With TTagContext::KeepParts: the text each top-level part gave, in the
  // order written (action tags and pictures give empty texts).
  std::vector<QString> PartTexts;
  bool HasAction(TBuiltinTag tag) const;
  const TTemplateAction* Action(TBuiltinTag tag) const;
};

// The place of an evaluation and the current record of each table (by name
// in any case, from 0). A table without a current record reads its first.
struct TTagContext {
  const TWorksheet* Sheet = nullptr;
  int Row = 1, Col = 1;
  std::map<QString, int> Records;  // lower-case table name -> row
  QString Where;                   // for messages; "<sheet>!<cell>" when empty and Sheet is set
  // Tables that stand for a handed or config table in this context: the
  // detail rows of the current master record (lower-case name -> rows).
  std::map<QString, std::shared_ptr<const TDataTable>> Tables;
  bool KeepParts = false;  // fill TCellResult::PartTexts
  void SetRecord(const QString& table, int row) { Records[table.toLower()] = row; }
};

class TTemplateReport {
 public:
  // Without a workbook the report keeps an empty one of its own (for tag
  // texts that read no cells).
  explicit TTemplateReport(TWorkbook* workbook = nullptr);
  ~TTemplateReport();
  TTemplateReport(const TTemplateReport&) = delete;
  TTemplateReport& operator=(const TTemplateReport&) = delete;

  TWorkbook& Workbook() { return *workbook_; }

  // Named values; names match without regard to case, a later value replaces.
  void SetValue(const QString& name, const TTemplateValue& value);
  void SetValue(const QString& name, const QString& text) { SetValue(name, TTemplateValue::FromText(text)); }
  void SetValue(const QString& name, const char* text) { SetValue(name, QString::fromUtf8(text)); }
  void SetValue(const QString& name, double number) { SetValue(name, TTemplateValue::FromNumber(number)); }
  void SetValue(const QString& name, int number) { SetValue(name, TTemplateValue::FromNumber(number)); }
  void SetValue(const QString& name, bool b) { SetValue(name, TTemplateValue::FromBoolean(b)); }
  void SetValue(const QString& name, const QByteArray& picture) {
    SetValue(name, TTemplateValue::FromPicture(picture));
  }
  const TTemplateValue* Value(const QString& name) const;

  void SetUserFunction(const QString& name, TTemplateFunction function);
  void SetUserFormat(const QString& name, TTemplateFormat format);
  bool HasUserFunction(const QString& name) const;
  bool HasUserFormat(const QString& name) const;

  // A table handed to the run ("Record" and "record" are one table).
  void AddTable(const QString& name, std::shared_ptr<const TDataTable> table);
  // A handed or config table, its filter and sort applied on first read;
  // nullptr when there is none. Throws for a config table that cannot be built.
  std::shared_ptr<const TDataTable> Table(const QString& name);
  bool HasTable(const QString& name) const;

  // Finds the config sheet (by its name, or a name that evaluates to the
  // config tag) and reads it: its index, or -1 when the template has none.
  int ReadConfig();
  void ReadConfigSheet(const TWorksheet& sheet);
  const TConfigSheet& Config() const { return config_; }

  // A tag text read once and kept (texts are shared by every record).
  std::shared_ptr<const TTagText> Parse(const QString& text);
  // Evaluates a tag text. Every error is an ETemplateError naming the place.
  TCellResult Evaluate(const QString& text, const TTagContext& context);
  TCellResult Evaluate(const TTagText& text, const TTagContext& context);
  // The text of a cell of the sheet (numbers and formulas give themselves).
  TCellResult EvaluateCell(const TWorksheet& sheet, int row, int col, const std::map<QString, int>& records = {});
  // The same with the context's records and tables; Sheet, Row and Col are
  // the cell's.
  TCellResult EvaluateCell(const TWorksheet& sheet, int row, int col, const TTagContext& context);

  struct TImpl;

 private:
  std::unique_ptr<TWorkbook> ownWorkbook_;
  TWorkbook* workbook_;
  TConfigSheet config_;
  std::unique_ptr<TImpl> d_;
};

}  // namespace ulvek
