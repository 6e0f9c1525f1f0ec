#pragma once
// The config sheet of a template ("<#Config>"): from row 10 down, data tables
// in A-D (name, source, filter, sort), formats in H/I (name with an optional
// part list, a cell carrying the format), report-value names in K (only
// documentation) and expressions in M/N (name with optional parameters,
// definition) or switches in M. Rows 1 to 9 belong to the program's own
// settings (pairs in A2:D7, keywords in column M) and are never read here.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "reports/template/DataTable.h"
#include "reports/template/TagText.h"
#include "reports/workbook/CellFormat.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

constexpr int ConfigFirstRow = 10;

struct TConfigExpression {
  QString Name;
  QStringList Params;
  TTagText Definition;
  QString Where;  // "<sheet>!N<row>"
};

struct TConfigFormat {
  QString Name;
  TPartialFormat Format;
  QString Where;
};

enum class TConfigSource : uint8_t { Table, Top, Rows };

struct TConfigTable {
  QString Name;
  TConfigSource Kind = TConfigSource::Table;
  QString Source;        // the table it reads (Table, Top)
  int Count = 0;         // Top, Rows
  QString Filter, Sort;  // tag texts, evaluated when the table is first read
  QString SourceWhere, FilterWhere, SortWhere;
};

struct TConfigRelationship {
  QString Master, Detail;
  QStringList MasterFields, DetailFields;
  QString Where;
};

struct TConfigSwitches {
  bool ErrorsInResultFile = false;
  bool SemiAbsoluteReferences = false;
  bool AbsoluteReferences = false;
};

class TConfigSheet {
 public:
  // "<#Config>" in any case and spacing.
  static bool IsConfigName(const QString& sheetName);
  // Reads the sheet; tableExists tells whether a table name is handed to the
  // run. Throws ETemplateError naming the cell of a malformed entry.
  void Read(const TWorksheet& sheet, const std::function<bool(const QString&)>& tableExists);

  std::map<QString, TConfigExpression> Expressions;  // by lower-case name
  std::map<QString, TConfigFormat> Formats;          // by lower-case name
  std::vector<TConfigTable> Tables;                  // in sheet order
  std::vector<TConfigRelationship> Relationships;
  TConfigSwitches Switches;
  QString SheetName;

  const TConfigTable* FindTable(const QString& name) const;
  const TConfigExpression* FindExpression(const QString& name) const;
  const TConfigFormat* FindFormat(const QString& name) const;
};

// The parts of a format named in a part list ("Font.Color", "-Border",
// "Background"); 0 when the name is unknown.
uint32_t FormatPartsByName(const QString& name);
// "name(part;part;-part)": the name and the parts to apply (all parts
// without a list; a list of removals only starts from all parts).
bool ParseFormatHeader(const QString& text, QString& name, uint32_t& parts, QString& error);

}  // namespace ulvek
