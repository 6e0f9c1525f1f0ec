// ulvek-template-lint: lists what report templates use and what of it the
// report engine does not take.
//
//   ulvek-template-lint [--json] FILE...
//
// For each template: its sheets, bands, other defined names, every tag with
// its place (cells, sheet names, headers and footers, picture names,
// hyperlinks, the config sheet, the texts of the "Translate" sheet), the table
// fields, report values, config expressions, user functions, formula
// functions and formats it uses, the config sheet's entries, the pictures,
// and the problems: what the engine refuses or does not support, names it
// cannot resolve, and errors of the engine's own checks (tag syntax, config
// sheet, band tree). Exit code 0 when no template has a problem, 1 when one
// has, 2 for wrong use or a file that cannot be read.

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "reports/ReportUserFunctions.h"
#include "reports/template/Band.h"
#include "reports/template/ConfigSheet.h"
#include "reports/template/TagText.h"
#include "reports/template/TemplateError.h"
#include "reports/template/TemplateReport.h"
#include "reports/workbook/Formula.h"
#include "reports/workbook/FormulaEvaluator.h"
#include "reports/workbook/Xlsx.h"

using namespace ulvek;
using nlohmann::ordered_json;

namespace {

// What the engine does not take beyond what its own tables say (the
// built-in tags' support in reports/template/TagText, the config sheet's
// table sources in reports/template/ConfigSheet): template features that no
// table of the engine lists yet. One place, to be emptied as the engine grows.
namespace NotTakenYet {
// keep-together ranges of <#auto page breaks>
const QStringList NamePrefixes = {QStringLiteral("KEEPROWS_"), QStringLiteral("KEEPCOLUMNS_")};
// picture formats the outputs draw; others are kept but not drawn
const QStringList PictureFormats = {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg")};
// content types of drawing parts the engine refuses (charts)
const QString ChartContentType = QStringLiteral("drawingml.chart");
}  // namespace NotTakenYet

// toStdString gives UTF-8, which the JSON library requires: its dump() throws on bytes that are
// not valid UTF-8.
std::string S(const QString& s) { return s.toStdString(); }

// Where a tag text stands: what may appear there differs.
enum class TPlace { Cell, SheetName, Picture, Header, ConfigDefinition, ConfigSwitch };

// The report user functions and formats, told apart by registering each.
struct TUserNames {
  std::set<QString> Functions, Formats;  // lower case
  // A name is sorted by what its registration leaves behind: if the scratch report then has a user
  // format of that name it is a format, otherwise a function. The keys are lower-cased, so a
  // lookup has to lower-case its name first.
  TUserNames() {
    for (const QString& name : ReportUserFunctionNames()) {
      TTemplateReport report;
      RegisterReportFunction(report, name, TTextContext{});
      (report.HasUserFormat(name) ? Formats : Functions).insert(name.toLower());
    }
  }
};

// The static is built at the first call and shared by the templates of the run, so the
// registrations are done once per process.
const TUserNames& UserNames() {
  static const TUserNames names;
  return names;
}

// Placeholder of a tag inside an expression, as the engine reads it.
const QString OperandFunction = QStringLiteral("ULVEK_LINT_TAG");

// Checks one template. Texts take the path Text, Walk, Tag and, for built-in tags, Builtin, which
// calls Walk again for nested tags and Expression for formula parameters. What is found gathers in
// the members until Run puts it into the result, so each template needs its own object.
class TLint {
 public:
  // Set in the constructor so that "file" is the first key of the report: ordered_json keeps the
  // order of insertion.
  explicit TLint(const QString& file) { out_["file"] = S(file); }

  // Call it once per object: the collected arrays are moved into the result and are not filled
  // anew. ReadConfig has to come before the sheets, because it sets configIndex_ for the roles
  // below and configSheet_ for Tag and FormatName.
  ordered_json Run(const TWorkbook& wb) {
    ReadConfig(wb);
    Names(wb);
    ordered_json sheets = ordered_json::array();
    for (int i = 0; i < wb.SheetCount(); ++i) {
      const TWorksheet& sheet = *wb.Sheet(i);
      const QString name = sheet.Name();
      const char* role = "report";
      // The config sheet is known by its index and wins over the name tests that follow.
      // "Translate" is compared with its exact case.
      if (i == configIndex_) role = "config";
      else if (name == QLatin1String("Translate")) role = "translate";
      else if (name.startsWith('.')) role = "ignored";
      // Every sheet is listed, but an ignored one is not looked into: tags on a sheet named
      // ".notes" appear nowhere in the result.
      sheets.push_back(ordered_json{{"name", S(name)}, {"role", role}});
      if (std::string_view(role) == "config") ConfigTags(sheet);
      else if (std::string_view(role) == "translate") TranslateTags(sheet);
      else if (std::string_view(role) == "report") Sheet(wb, i);
    }
    out_["sheets"] = std::move(sheets);
    out_["bands"] = std::move(bands_);
    out_["names"] = std::move(names_);
    out_["tags"] = std::move(tags_);
    out_["fields"] = List(fields_);
    out_["values"] = List(values_);
    out_["expressions"] = List(expressionsUsed_);
    out_["functions"] = List(functions_);
    out_["formulaFunctions"] = List(formulaFunctions_);
    out_["formats"] = List(formats_);
    out_["config"] = std::move(config_);
    out_["pictures"] = std::move(pictures_);
    out_["problems"] = std::move(problems_);
    return out_;
  }

 private:
  ordered_json out_, bands_ = ordered_json::array(), names_ = ordered_json::array(), tags_ = ordered_json::array(),
                     config_ = ordered_json::object(), pictures_ = ordered_json::array(),
                     problems_ = ordered_json::array();
  // Sets, so a name used by many tags is listed once, and in sorted order. Names keep the case
  // they are written in, so Total and total give two entries; only formulaFunctions_ is
  // upper-cased first.
  std::set<QString> fields_, values_, expressionsUsed_, functions_, formulaFunctions_, formats_;
  TConfigSheet configSheet_;
  // Stays -1 when there is no config sheet, which no sheet index in Run can equal.
  int configIndex_ = -1;
  std::set<QString> scope_;  // parameter names of the config expression being read

  static ordered_json List(const std::set<QString>& s) {
    ordered_json a = ordered_json::array();
    for (const auto& v : s) a.push_back(S(v));
    return a;
  }
  // Records a problem unless the same text is already there for the same place. Two equal faulty
  // tags in one cell give one entry, while the same fault in another cell gives its own.
  void Problem(const QString& where, const QString& what) {
    for (const auto& p : problems_)
      if (p["where"] == S(where) && p["what"] == S(what)) return;  // a nested tag seen twice
    problems_.push_back(ordered_json{{"where", S(where)}, {"what", S(what)}});
  }

  // --- the config sheet: read first, its names resolve the tags elsewhere ---
  void ReadConfig(const TWorkbook& wb) {
    // The first sheet with a config name is taken and ends the search. A later one gets its role
    // in Run from its name, like any other sheet.
    for (int i = 0; i < wb.SheetCount() && configIndex_ < 0; ++i)
      if (TConfigSheet::IsConfigName(wb.Sheet(i)->Name())) configIndex_ = i;
    // Without a config sheet config_ remains an empty object; PrintText tests for its "sheet" key
    // before it reads the others.
    if (configIndex_ < 0) return;
    const TWorksheet& sheet = *wb.Sheet(configIndex_);
    config_["sheet"] = S(sheet.Name());
    // The tables a template gets come from its report kind: any name that
    // the config sheet does not define itself counts as handed to the run.
    std::set<QString> own;
    for (int row = ConfigFirstRow; row <= sheet.LastRow(); ++row) {
      // Column A holds the names of the tables. RELATIONSHIP stands in the same column but is left
      // out, since it does not name a table the sheet defines.
      const QString a = CellText(sheet, row, 1);
      if (!a.isEmpty() && a.compare(QLatin1String("RELATIONSHIP"), Qt::CaseInsensitive) != 0) own.insert(a.toLower());
    }
    try {
      // The callback answers whether a table comes from outside. With "Orders" in column A, "
      // orders " is the sheet's own and gives false, while a name not found there gives true.
      configSheet_.Read(sheet, [&own](const QString& name) { return !own.count(name.trimmed().toLower()); });
    } catch (const ETemplateError& e) {
      // A failed read does not end the check: the error becomes a problem, and the lists below are
      // made from what configSheet_ holds by then. An error that carries no place of its own is
      // put on the sheet.
      Problem(e.Where.isEmpty() ? sheet.Name() : e.Where, e.What);
    }
    ordered_json tables = ordered_json::array(), formats = ordered_json::array(), exprs = ordered_json::array(),
                 rels = ordered_json::array(), switches = ordered_json::array(), documented = ordered_json::array();
    for (const auto& t : configSheet_.Tables) {
      const char* kind = t.Kind == TConfigSource::Top ? "top" : t.Kind == TConfigSource::Rows ? "rows" : "table";
      tables.push_back(ordered_json{{"name", S(t.Name)},
                                    {"kind", kind},
                                    {"source", S(t.Source)},
                                    {"filter", S(t.Filter)},
                                    {"sort", S(t.Sort)},
                                    {"where", S(t.SourceWhere)}});
    }
    for (const auto& r : configSheet_.Relationships)
      rels.push_back(ordered_json{{"master", S(r.Master)}, {"detail", S(r.Detail)}, {"where", S(r.Where)}});
    for (const auto& [key, f] : configSheet_.Formats)
      formats.push_back(ordered_json{{"name", S(f.Name)}, {"where", S(f.Where)}});
    for (const auto& [key, e] : configSheet_.Expressions)
      exprs.push_back(ordered_json{{"name", S(e.Name)}, {"params", S(e.Params.join(';'))}, {"where", S(e.Where)}});
    if (configSheet_.Switches.ErrorsInResultFile) switches.push_back("ErrorsInResultFile");
    if (configSheet_.Switches.SemiAbsoluteReferences) switches.push_back("Semi Absolute References");
    if (configSheet_.Switches.AbsoluteReferences) switches.push_back("Absolute References");
    // column K: the report values the template expects, for its readers
    for (int row = ConfigFirstRow; row <= sheet.LastRow(); ++row) {
      // Column 11 is K. CellText gives an empty string for a number, so only texts are listed.
      const QString k = CellText(sheet, row, 11);
      if (!k.isEmpty()) documented.push_back(S(k));
    }
    config_["tables"] = std::move(tables);
    config_["relationships"] = std::move(rels);
    config_["formats"] = std::move(formats);
    config_["expressions"] = std::move(exprs);
    config_["switches"] = std::move(switches);
    config_["documentedValues"] = std::move(documented);
  }

  // The trimmed text of a cell. A cell of any other kind, such as a number or a boolean, reads as
  // empty, and callers treat it like a blank cell.
  static QString CellText(const TWorksheet& sheet, int row, int col) {
    const TCellValue v = sheet.Value(row, col);
    return v.Kind == TCellKind::Text || v.Kind == TCellKind::RichText ? v.Text.trimmed() : QString();
  }
  // The sheet name is joined as it stands, without the quotes a formula needs around a name with
  // spaces. The result is a label for readers, and Problem compares it to find repeats.
  static QString Where(const TWorksheet& sheet, int row, int col) {
    return sheet.Name() + '!' + CellReference(row, col);
  }

  // The tag texts of the config sheet: sources, filters and sorts (B to D)
  // and definitions (N) from row 10; switches in M.
  void ConfigTags(const TWorksheet& sheet) {
    for (int row = ConfigFirstRow; row <= sheet.LastRow(); ++row) {
      for (int col : {2, 3, 4}) Text(CellText(sheet, row, col), Where(sheet, row, col), TPlace::ConfigDefinition);
      const QString m = CellText(sheet, row, 13);
      if (HasTagStart(m)) Text(m, Where(sheet, row, 13), TPlace::ConfigSwitch);
      scope_.clear();
      // Column M holds the name of the expression with its parameters: from "Share(part;whole)"
      // section() takes "Share". Its parameters come into scope for column N of this row only, so
      // that a tag "part" there counts as a parameter and not as a report value.
      if (const TConfigExpression* e = configSheet_.FindExpression(m.section('(', 0, 0).trimmed()))
        for (const auto& p : e->Params) scope_.insert(p.trimmed().toLower());
      Text(CellText(sheet, row, 14), Where(sheet, row, 14), TPlace::ConfigDefinition);
      // Emptied again so that no parameter name is left over when the other sheets are read, where
      // the same name means a report value.
      scope_.clear();
    }
  }

  // The "Translate" sheet: its translations become cell texts before the
  // run, so their tags count (every column but "Sheet" and "Cell").
  void TranslateTags(const TWorksheet& sheet) {
    // The columns to leave out are found by their heading in row 1, compared with exact case, so
    // they may stand at any position. The texts start in row 2.
    std::set<int> skip;
    for (int col = 1; col <= sheet.LastColumn(); ++col) {
      const QString h = CellText(sheet, 1, col);
      if (h == QLatin1String("Sheet") || h == QLatin1String("Cell")) skip.insert(col);
    }
    for (int row = 2; row <= sheet.LastRow(); ++row)
      for (int col = 1; col <= sheet.LastColumn(); ++col)
        if (!skip.count(col)) Text(CellText(sheet, row, col), Where(sheet, row, col), TPlace::Cell);
  }

  // --- defined names: bands and the rest ---
  void Names(const TWorkbook& wb) {
    for (const TDefinedName& n : wb.DefinedNames) {
      if (n.Name.startsWith(QLatin1String("_xlnm."), Qt::CaseInsensitive)) continue;  // print area and titles
      // A name local to a sheet is placed as sheet, '!' and name; a name of the whole workbook
      // stands alone.
      const QString where =
          (n.LocalSheet >= 0 && wb.Sheet(n.LocalSheet) ? wb.Sheet(n.LocalSheet)->Name() + '!' : "") + n.Name;
      if (const auto band = ParseBandName(n.Name)) {
        // Both tables are indexed by the value of the enum, so their order has to follow the
        // declarations of the band core and the modifier. A new enumerator needs its entry here,
        // or the index points to the wrong text or past the end.
        static const char* cores[] = {"__T__", "_T_", "II_T_II", "I_T_I"};
        static const char* modifiers[] = {"", "X", "FIXED", "FIXEDn"};
        ordered_json b{{"name", S(n.Name)},
                       {"range", S(n.Formula)},
                       {"table", S(band->Table)},
                       {"core", cores[size_t(band->Core)]},
                       {"modifier", modifiers[size_t(band->Modifier)]},
                       {"ignored", band->Ignored}};
        // The key exists only for bands with the FIXEDn modifier; readers of the JSON have to test
        // for it.
        if (band->Modifier == TBandModifier::FixedN) b["fixedCount"] = band->FixedCount;
        bands_.push_back(std::move(b));
        continue;
      }
      // The name is reported but not skipped: "KEEPROWS_1" gives a problem and is also listed
      // among the names below.
      for (const QString& prefix : NotTakenYet::NamePrefixes)
        if (n.Name.startsWith(prefix, Qt::CaseInsensitive))
          Problem(where, QStringLiteral("keep-together ranges (%1) are not supported").arg(prefix));
      names_.push_back(ordered_json{{"name", S(n.Name)}, {"range", S(n.Formula)}});
    }
  }

  // --- a sheet the run fills ---
  void Sheet(const TWorkbook& wb, int index) {
    const TWorksheet& sheet = *wb.Sheet(index);
    Text(sheet.Name(), sheet.Name() + QStringLiteral("!sheet name"), TPlace::SheetName);
    try {
      // Called for its checks alone; the tree is dropped. The callback accepts every name, because
      // which tables a report hands over is not known here.
      BuildBandTree(wb, index, [](const QString&) { return true; });
    } catch (const ETemplateError& e) {
      Problem(e.Where.isEmpty() ? sheet.Name() : e.Where, e.What);
    }
    for (const auto& [row, info] : sheet.Rows())
      for (const TCell& c : info.Cells) {
        // Of a formula cell only the formula is checked, not the value stored with it. Cells with
        // numbers, booleans or errors hold no tags and are passed over.
        if (c.Formula) Formula(c.Formula->Text, Where(sheet, row, c.Col));
        else if (c.Value.Kind == TCellKind::Text || c.Value.Kind == TCellKind::RichText)
          Text(c.Value.Text, Where(sheet, row, c.Col), TPlace::Cell);
      }
    const THeaderFooter& hf = sheet.HeaderFooter;
    // Writing std::pair in the first element fixes the element type of the list, and the bare
    // braces after it convert to that type. All six texts are read, whether or not the sheet has
    // separate first or even pages switched on.
    for (const auto& [text, what] : {std::pair{&hf.DefaultHeader, "header"},
                                     {&hf.DefaultFooter, "footer"},
                                     {&hf.FirstHeader, "first header"},
                                     {&hf.FirstFooter, "first footer"},
                                     {&hf.EvenHeader, "even header"},
                                     {&hf.EvenFooter, "even footer"}})
      Text(*text, sheet.Name() + '!' + QLatin1String(what), TPlace::Header);
    for (const TSheetPicture& p : sheet.Pictures) {
      // Picture "Logo" on sheet "Data" gives the place Data!picture "Logo". Passing both names in
      // one arg() call replaces them together, so a "%2" within a sheet name is not taken for a
      // marker.
      const QString where = QStringLiteral("%1!picture \"%2\"").arg(sheet.Name(), p.Name);
      pictures_.push_back(ordered_json{{"where", S(where)},
                                       {"name", S(p.Name)},
                                       {"cell", S(CellReference(p.From.Row, p.From.Col))},
                                       {"format", S(p.Extension)}});
      // The name is read as a tag text, since the size, position, fit and delete tags of a picture
      // stand there.
      Text(p.Name, where, TPlace::Picture);
      // The extension is lower-cased before the comparison: "PNG" passes, "emf" is reported. The
      // picture is listed either way.
      if (!NotTakenYet::PictureFormats.contains(p.Extension.toLower()))
        Problem(where, QStringLiteral("pictures of format \"%1\" are kept but not drawn").arg(p.Extension));
    }
    for (const THyperlink& h : sheet.Hyperlinks) {
      // A link over several cells is placed at the top left cell of its range.
      const QString where = Where(sheet, h.Range.Top, h.Range.Left) + QStringLiteral(" (hyperlink)");
      // Target, location and display text can each hold tags. An empty one ends at the first test
      // in Text.
      for (const QString* t : {&h.Target, &h.Location, &h.Display}) Text(*t, where, TPlace::Cell);
    }
    // Both lists of raw parts are searched, and the sheet gets one problem however many charts it
    // has.
    if (HasChart(sheet.RawDrawingParts) || HasChart(sheet.RawParts))
      Problem(sheet.Name(), QStringLiteral("charts are not supported"));
  }

  // Searches the parts and, through Children, the parts below them, since a chart may hang below
  // another part. The content type is matched by a piece of it, so whatever stands before or after
  // "drawingml.chart" does not matter.
  static bool HasChart(const std::vector<TRawPart>& parts) {
    for (const auto& p : parts)
      if (p.ContentType.contains(NotTakenYet::ChartContentType) || HasChart(p.Children)) return true;
    return false;
  }

  // A cell formula: the functions it calls must be the formula engine's or
  // the run's user functions.
  void Formula(const QString& text, const QString& where) {
    TFormulaParseError error;
    auto root = ParseFormula(text, &error);
    // Without a tree there is nothing to visit, so a formula that does not parse gives this one
    // problem and none of its functions are listed.
    if (!root) {
      Problem(where, QStringLiteral("formula \"%1\": %2").arg(text, error.Message));
      return;
    }
    Functions(*root, where, QStringLiteral("formula \"%1\"").arg(text));
  }

  // Shared by cell formulas and tag expressions; "what" names the source in the message. A
  // function is looked up first among the built-in ones, then among the user functions, and is a
  // problem when it is in neither.
  void Functions(TFormulaNode& root, const QString& where, const QString& what) {
    VisitFormula(root, [&](TFormulaNode& n) {
      // The placeholder stands for a tag that Walk has already recorded, so it must not be
      // reported as an unknown function.
      if (n.Kind != TFormulaKind::Function || n.Text.compare(OperandFunction, Qt::CaseInsensitive) == 0) return;
      // Upper-cased, so that sum and SUM become one entry. User functions are listed as written.
      if (TFormulaEvaluator::IsBuiltin(n.Text)) formulaFunctions_.insert(n.Text.toUpper());
      else if (UserNames().Functions.count(n.Text.toLower())) functions_.insert(n.Text);
      else Problem(where, QStringLiteral("unknown function %1 in %2").arg(n.Text, what));
    });
  }

  // --- tag texts ---
  void Text(const QString& text, const QString& where, TPlace place) {
    // Every text passes through here, and one without the start of a tag ends at once, before any
    // parsing.
    if (!HasTagStart(text)) return;
    TTagText parsed;
    try {
      parsed = ParseTagText(text);
    } catch (const ETemplateError& e) {
      // The place passed in is used, as the parser sees only the text. One syntax error drops the
      // whole text: its other tags are neither listed nor checked.
      Problem(where, e.What);
      return;
    }
    Walk(parsed, where, place);
  }

  // Visits the tags directly in this text and skips the constant pieces. Tag and Builtin call it
  // again for parameters and defaults, which reaches tags at any depth.
  void Walk(const TTagText& text, const QString& where, TPlace place) {
    for (const auto& part : text.Parts)
      if (part.IsTag()) Tag(*part.Tag, where, place);
  }

  // Records one tag, then those within it. The entry is pushed before going deeper, so an outer
  // tag stands before its inner ones in the list.
  void Tag(const TTag& tag, const QString& where, TPlace place) {
    ordered_json entry{{"where", S(where)}, {"tag", S(tag.Source)}};
    switch (tag.Form) {
      case TTagForm::Builtin: {
        const TBuiltinTagInfo& info = BuiltinTagInfo(tag.Builtin);
        entry["kind"] = "builtin";
        entry["name"] = info.Title;
        // Has to come before Builtin, which walks the parameters and would otherwise list the
        // inner tags first.
        tags_.push_back(std::move(entry));
        Builtin(tag, info, where, place);
        return;
      }
      case TTagForm::Field:
        entry["kind"] = "field";
        entry["name"] = S(tag.Table + '.' + tag.Field);
        fields_.insert(tag.Table + '.' + tag.Field);
        break;
      case TTagForm::Name: {
        const QString key = tag.Name.toLower();
        // The order of the tests decides what a name means: parameter, config expression, user
        // function, and last a report value. With the parameter rate in scope, a plain tag rate is
        // the parameter, but rate(1) is looked up as an expression or function.
        if (scope_.count(key) && !tag.HasParams) {
          entry["kind"] = "parameter";
        } else if (configSheet_.FindExpression(tag.Name)) {
          entry["kind"] = "expression";
          expressionsUsed_.insert(tag.Name);
        } else if (UserNames().Functions.count(key)) {
          entry["kind"] = "function";
          functions_.insert(tag.Name);
        } else if (tag.HasParams) {
          entry["kind"] = "unknown";
          // Report values take no parameters, so a name with parameters that matches nothing
          // cannot be one and is a problem. Without parameters the same name would count as a
          // value.
          Problem(where, QStringLiteral("\"%1\" is neither a config expression nor a function").arg(tag.Name));
        } else {
          entry["kind"] = "value";
          values_.insert(tag.Name);
        }
        entry["name"] = S(tag.Name);
        break;
      }
    }
    tags_.push_back(std::move(entry));
    // Reached by field and name tags only; built-in tags return above. Parameters are read here as
    // tag texts, not as formulas.
    for (const auto& p : tag.Params) Walk(p.Raw, where, place);
    if (tag.HasDefault) Walk(tag.Default, where, place);
  }

  // Checks a built-in tag for support, then for its place, then its parameters. A tag that is
  // refused or misplaced still has its parameters walked, so the names used in them are listed.
  void Builtin(const TTag& tag, const TBuiltinTagInfo& info, const QString& where, TPlace place) {
    const QString title = QLatin1String(info.Title);
    if (info.Support == TTagSupport::Refused) Problem(where, QStringLiteral("tag \"%1\" is refused").arg(title));
    if (info.Support == TTagSupport::Unsupported)
      Problem(where, QStringLiteral("tag \"%1\" is not supported").arg(title));
    switch (tag.Builtin) {
      case TBuiltinTag::ImgSize:
      case TBuiltinTag::ImgPos:
      case TBuiltinTag::ImgFit:
      case TBuiltinTag::ImgDelete:
        if (place != TPlace::Picture)
          Problem(where, QStringLiteral("tag \"%1\" belongs in a picture's name").arg(title));
        break;
      case TBuiltinTag::DeleteSheet:
        // the engine also removes a sheet whose filled cells ask for it
        if (place != TPlace::SheetName && place != TPlace::Cell)
          Problem(where, QStringLiteral("tag \"%1\" belongs in a sheet name or a cell").arg(title));
        break;
      case TBuiltinTag::Config:
        // The config sheet's own name does not come here, because Run hands that sheet to
        // ConfigTags, which reads cells only.
        if (place != TPlace::SheetName) Problem(where, QStringLiteral("tag \"%1\" belongs in a sheet name").arg(title));
        break;
      case TBuiltinTag::ErrorsInResultFile:
      case TBuiltinTag::SemiAbsoluteReferences:
      case TBuiltinTag::AbsoluteReferences:
      case TBuiltinTag::Debug:
      case TBuiltinTag::DebugIntelligentPageBreaks:
        if (place != TPlace::ConfigSwitch)
          Problem(where, QStringLiteral("switch \"%1\" belongs in column M of the config sheet").arg(title));
        break;
      default: break;
    }
    // parameters read as expressions (the rest are tag texts)
    std::set<size_t> expressions;
    const size_t n = tag.Params.size();
    switch (tag.Builtin) {
      case TBuiltinTag::If:
      case TBuiltinTag::Evaluate: expressions = {0}; break;
      case TBuiltinTag::Ifs:
        // Expressions and results take turns, the expression first: of four parameters, 0 and 2
        // are read as expressions and 1 and 3 as plain tag texts.
        for (size_t i = 0; i < n; i += 2) expressions.insert(i);
        break;
      case TBuiltinTag::List:
      case TBuiltinTag::Aggregate:
        // The set may name a parameter the tag does not have, such as 3 when only three are given.
        // That does no harm, as the loop below runs over the existing parameters and merely asks
        // the set.
        if (n > 2) expressions = {2, 3};
        break;
      case TBuiltinTag::DbValue: expressions = {1, 2}; break;
      case TBuiltinTag::FormatCell:
      case TBuiltinTag::FormatRow:
      case TBuiltinTag::FormatColumn:
      case TBuiltinTag::FormatRange: FormatName(tag, where); break;
      default: break;
    }
    for (size_t i = 0; i < n; ++i) {
      // Both steps are needed for an expression: Walk records the tags inside it, and Expression
      // checks the formula around them with the tags replaced.
      Walk(tag.Params[i].Raw, where, place);
      if (expressions.count(i)) Expression(tag.Params[i], where);
    }
    if (tag.HasDefault) Walk(tag.Default, where, place);
  }

  // The format a format tag applies: a config format or a user format. A
  // name made of tags is only known in the run.
  void FormatName(const TTag& tag, const QString& where) {
    // The range tag has the format's name in its second parameter, the other three have it in
    // their first.
    const size_t at = tag.Builtin == TBuiltinTag::FormatRange ? 1 : 0;
    if (tag.Params.size() <= at) return;
    const TTagParam& p = tag.Params[at];
    if (p.Raw.HasTags()) {
      // The prefix keeps the source of a computed name apart from real format names in the list.
      // No check is possible, so none is reported.
      formats_.insert(QStringLiteral("(computed) ") + p.Source.trimmed());
      return;
    }
    const QString name = p.Source.trimmed();
    formats_.insert(name);
    // The name is listed even if it is defined nowhere. User formats are kept in lower case, hence
    // the conversion for the second lookup.
    if (!configSheet_.FindFormat(name) && !UserNames().Formats.count(name.toLower()))
      Problem(where, QStringLiteral("format \"%1\" is not defined").arg(name));
  }

  // An expression: spreadsheet formula syntax with tags as operands.
  void Expression(const TTagParam& p, const QString& where) {
    // The parameter is rebuilt as formula text with a call in place of each tag: a tag followed by
    // "> 5" becomes ULVEK_LINT_TAG(0)> 5. The number counts the tags, so each call has its own
    // argument.
    QString f;
    int operand = 0;
    bool inString = false;
    for (const auto& part : p.Raw.Parts) {
      if (!part.IsTag()) {
        for (QChar ch : part.Constant) {
          // Tracks whether the text is inside a string literal. A doubled quote, which stands for
          // one quote character, flips the state twice and leaves it as it was.
          if (ch == '"') inString = !inString;
          f += ch;
        }
        continue;
      }
      const QString op = OperandFunction + '(' + QString::number(operand++) + ')';
      // Inside a literal the tag must be joined as a value, or the placeholder would be plain
      // text. "No. " with a tag before its closing quote becomes "No. "&ULVEK_LINT_TAG(0)&"".
      f += inString ? QStringLiteral("\"&") + op + QStringLiteral("&\"") : op;
    }
    f = f.trimmed();
    // A leading equals sign is optional, and one is removed after the trim. An expression that is
    // then empty counts as no problem.
    if (f.startsWith('=')) f = f.mid(1);
    if (f.isEmpty()) return;
    TFormulaParseError error;
    auto root = ParseFormula(f, &error);
    if (!root) {
      // Quotes the parameter as written in the template, not the rebuilt formula with its
      // placeholders.
      Problem(where, QStringLiteral("expression \"%1\": %2").arg(p.Source.trimmed(), error.Message));
      return;
    }
    Functions(*root, where, QStringLiteral("expression \"%1\"").arg(p.Source.trimmed()));
  }
};

// Prints the object that Run returns, so the keys used here have to match those set there: reading
// a missing key of a const JSON object is undefined. The text is shorter than the JSON and leaves
// out, for example, relationships and band modifiers.
void PrintText(const ordered_json& r) {
  auto line = [](const std::string& s) { std::cout << s << '\n'; };
  // An empty list prints no line at all. The elements have to be strings, otherwise get throws.
  auto items = [&](const char* title, const ordered_json& a) {
    if (a.empty()) return;
    std::string s = std::string("  ") + title + ":";
    for (const auto& v : a) s += " " + v.get<std::string>();
    line(s);
  };
  line(r["file"].get<std::string>());
  for (const auto& s : r["sheets"])
    line("  sheet \"" + s["name"].get<std::string>() + "\" (" + s["role"].get<std::string>() + ")");
  for (const auto& b : r["bands"])
    line("  band " + b["name"].get<std::string>() + " = " + b["range"].get<std::string>() + " (table \"" +
         b["table"].get<std::string>() + "\")");
  for (const auto& n : r["names"])
    line("  name " + n["name"].get<std::string>() + " = " + n["range"].get<std::string>());
  for (const auto& t : r["tags"])
    line("  " + t["where"].get<std::string>() + ": " + t["tag"].get<std::string>() + " [" +
         t["kind"].get<std::string>() + "]");
  items("fields", r["fields"]);
  items("values", r["values"]);
  items("expressions", r["expressions"]);
  items("functions", r["functions"]);
  items("formula functions", r["formulaFunctions"]);
  items("formats", r["formats"]);
  // The other config keys are set whenever "sheet" is, so this one test covers the reads below.
  if (r["config"].contains("sheet")) {
    const auto& c = r["config"];
    line("  config sheet \"" + c["sheet"].get<std::string>() + "\"");
    for (const auto& t : c["tables"])
      line("    table " + t["name"].get<std::string>() + " from " + t["source"].get<std::string>());
    for (const auto& f : c["formats"]) line("    format " + f["name"].get<std::string>());
    for (const auto& e : c["expressions"]) line("    expression " + e["name"].get<std::string>());
    for (const auto& s : c["switches"]) line("    switch " + s.get<std::string>());
    for (const auto& v : c["documentedValues"]) line("    value " + v.get<std::string>());
  }
  for (const auto& p : r["pictures"])
    line("  picture \"" + p["name"].get<std::string>() + "\" at " + p["cell"].get<std::string>());
  if (r["problems"].empty()) line("  no problems");
  for (const auto& p : r["problems"])
    line("  PROBLEM " + p["where"].get<std::string>() + ": " + p["what"].get<std::string>());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bool asJson = false;
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    // The option may stand anywhere among the files. Any other argument counts as a file, even one
    // that begins with a dash.
    if (a == QLatin1String("--json")) asJson = true;
    else files << a;
  }
  if (files.isEmpty()) {
    std::fprintf(stderr, "usage: ulvek-template-lint [--json] FILE...\n");
    return 2;
  }
  ordered_json all = ordered_json::array();
  bool problems = false, unreadable = false;
  for (const QString& file : files) {
    TXlsxReadResult read = ReadXlsxFile(file);
    // A file that cannot be read does not stop the run: the rest are still checked, and the exit
    // code tells of it at the end.
    if (!read.Workbook) {
      std::fprintf(stderr, "%s: %s\n", S(file).c_str(), S(read.Error).c_str());
      unreadable = true;
      continue;
    }
    ordered_json r = TLint(file).Run(*read.Workbook);
    // Has to be read before r is moved into the array below.
    problems = problems || !r["problems"].empty();
    if (asJson) all.push_back(std::move(r));
    else PrintText(r);
  }
  // One array for all files, even for a single one, printed after the last file. If none could be
  // read it is empty.
  if (asJson) std::cout << all.dump(1) << '\n';
  // An unreadable file outranks problems: with one template that has problems and one file that
  // cannot be read, the code is 2.
  return unreadable ? 2 : problems ? 1 : 0;
}
