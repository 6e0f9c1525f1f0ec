/*
 * Evaluates the tag texts of a template cell, sheet name or filter into one value plus a list of
 * actions, and supplies the data tables those tags read. A text is parsed once and cached, then
 * walked by a short-lived evaluator that dispatches each tag to a field, a name or a built-in;
 * expressions go on to the formula evaluator. Caches, parameter scopes and depth counters live in
 * the shared TImpl, so nested evaluations see the same ones. The config sheet has to be read
 * before tags can use its expressions, formats and tables. Errors start without a place and gain
 * one on the way out.
 */
#include "reports/template/TemplateReport.h"

#include <QHash>
#include <cmath>

#include "reports/template/TableFilter.h"
#include "reports/workbook/Formula.h"
#include "reports/workbook/FormulaEvaluator.h"

namespace ulvek {

// The function that stands for a tag inside an expression: the expression
// text gets "ULVEK_TAGVALUE(i)" in place of its i-th tag, so that the tag's
// value keeps its kind.
namespace {
const QString OperandFunction = QStringLiteral("ULVEK_TAGVALUE");
constexpr int MaxParseCache = 4096;
}  // namespace

// Operands[i] is the tag that ULVEK_TAGVALUE(i) stands for in Root, so the order of this vector
// and the numbers written into the formula text must stay in step.
struct TCompiledExpression {
  std::unique_ptr<TFormulaNode> Root;  // null for an empty expression
  std::vector<std::shared_ptr<const TTag>> Operands;
};

// State shared by every evaluator this report creates. The maps of values, functions, formats and
// tables are keyed by lower-case name, so a lookup must lower its key first.
struct TTemplateReport::TImpl {
  explicit TImpl(const TWorkbook& wb) : Evaluator(wb) {}
  std::map<QString, TTemplateValue> Values;  // lower-case names
  std::map<QString, TTemplateFunction> Functions;
  std::map<QString, TTemplateFormat> Formats;
  std::map<QString, std::shared_ptr<const TDataTable>> Tables;
  std::map<QString, std::shared_ptr<const TDataTable>> Built;  // config tables read so far
  std::vector<QString> Building;                               // config tables being built (no cycles)
  // Keyed by the exact text. Compiled expressions hang off the parsed parameters, so they live and
  // die with these entries too.
  QHash<QString, std::shared_ptr<const TTagText>> ParseCache;
  TFormulaEvaluator Evaluator;
  // Points at a local vector of the ExpressionValue call now running its formula, and is null when
  // none is. Each call saves and restores it, because formulas can nest.
  const TTemplateValues* Operands = nullptr;
  // Names are looked up in the last scope alone: an expression called from another one does not
  // see its caller's parameters.
  std::vector<std::map<QString, TTemplateValue>> Scopes;  // parameters of the expressions being evaluated
  int ExpressionDepth = 0;
  int RereadDepth = 0;  // texts read again by evaluate, one inside another
};

bool TCellResult::HasAction(TBuiltinTag tag) const { return Action(tag) != nullptr; }

// Gives the first action with this tag, or nullptr. The pointer refers into Actions and is valid
// only while that list is unchanged.
const TTemplateAction* TCellResult::Action(TBuiltinTag tag) const {
  for (const auto& a : Actions)
    if (a.Tag == tag) return &a;
  return nullptr;
}

namespace {

[[noreturn]] void Fail(TTemplateErrorClass kind, const QString& what) { throw ETemplateError(kind, what); }

// Equality for switch and lookup. Numbers are compared when at least one side is a number or date,
// neither is empty and both convert; otherwise the texts are compared without regard to case. So
// the texts "5" and "5.0" differ, since neither side is of a numeric kind.
bool SameValue(const TTemplateValue& a, const TTemplateValue& b) {
  double x, y;
  const bool an = a.Kind == TTemplateKind::Number || a.Kind == TTemplateKind::Date;
  const bool bn = b.Kind == TTemplateKind::Number || b.Kind == TTemplateKind::Date;
  if ((an || bn) && TemplateValueNumber(a, x) && TemplateValueNumber(b, y) && !(a.IsEmpty() || b.IsEmpty()))
    return x == y;
  return TemplateValueText(a).compare(TemplateValueText(b), Qt::CaseInsensitive) == 0;
}

// A reference such as "A1", "B2:C4", "Sheet!A1" or "'My sheet'!A1".
bool ParseAddress(const QString& text, QString& sheet, TCellRange& range) {
  // For "'It''s'!$B$2" the last "!" splits off the sheet, its outer quotes go and the doubled
  // quote becomes one, giving It's; "$" is dropped and B2 becomes the range 2,2,2,2. Without a "!"
  // the sheet argument is left untouched, so callers pass an empty string and test it afterwards.
  QString t = text.trimmed();
  const int bang = t.lastIndexOf('!');
  if (bang >= 0) {
    sheet = t.left(bang);
    if (sheet.size() >= 2 && sheet.startsWith('\'') && sheet.endsWith('\''))
      sheet = sheet.mid(1, sheet.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    t = t.mid(bang + 1);
  }
  t.remove('$');
  const std::string s = t.toStdString();
  if (ParseRangeReference(s, range)) return true;
  // A single cell becomes a range of one cell, so callers handle one shape only.
  int r, c;
  if (!ParseCellReference(s, r, c)) return false;
  range = {r, c, r, c};
  return true;
}

// IsValue is false for tags that give no text, such as actions and comments. That differs from an
// empty value, which still counts as a value when the kind of the whole text is decided.
struct TTagResult {
  TTemplateValue Value;
  bool IsValue = true;
};

// One evaluation of one text. Ctx is a copy, so moving the current record while walking rows does
// not reach the caller's context; D is shared with other evaluations, so whatever is pushed or
// counted there must be undone.
class TEval {
 public:
  TEval(TTemplateReport& report, TTemplateReport::TImpl& d, const TTagContext& ctx, TWorkbook& wb)
      : R(report), D(d), Ctx(ctx), Wb(wb) {}

  TTemplateReport& R;
  TTemplateReport::TImpl& D;
  TTagContext Ctx;
  TWorkbook& Wb;
  // Collected in the order the tags are met, including tags inside parameters and expressions. The
  // caller takes the list only when the whole text succeeded.
  std::vector<TTemplateAction> Actions;

  // 2.9: one value tag and no constant text keeps the value's kind;
  // anything else is the text of all parts.
  TTemplateValue TextValue(const TTagText& t) {
    // With x = 5, "<#x>" stays the number 5, "<#x> pcs" becomes the text "5 pcs", and a comment
    // tag beside "<#x>" changes nothing, because it gives no value. Even a single blank of
    // constant text turns the result into text.
    int valueTags = 0;
    bool constant = false;
    TTemplateValue single;
    QString text;
    for (const auto& p : t.Parts) {
      if (!p.IsTag()) {
        constant = true;
        text += p.Constant;
        continue;
      }
      TTagResult r = Tag(*p.Tag);
      if (!r.IsValue) continue;
      ++valueTags;
      text += TemplateValueText(r.Value);
      single = std::move(r.Value);
    }
    if (!constant && valueTags == 1) return single;
    // Several parts that all come out blank give an empty value, not a text of length zero.
    if (text.isEmpty()) return {};
    return TTemplateValue::FromText(text);
  }
  QString Text(const TTagText& t) { return TemplateValueText(TextValue(t)); }

  // The same rule as TextValue, keeping the text of each part.
  TTemplateValue TopLevel(const TTagText& t, std::vector<QString>& parts) {
    int valueTags = 0;
    bool constant = false;
    TTemplateValue single;
    QString text;
    parts.reserve(t.Parts.size());
    for (const auto& p : t.Parts) {
      if (!p.IsTag()) {
        constant = true;
        text += p.Constant;
        parts.push_back(p.Constant);
        continue;
      }
      TTagResult r = Tag(*p.Tag);
      if (!r.IsValue) {
        // Pushes an empty text for a tag without a value, so that parts[i] still belongs to
        // t.Parts[i].
        parts.emplace_back();
        continue;
      }
      ++valueTags;
      parts.push_back(TemplateValueText(r.Value));
      text += parts.back();
      single = std::move(r.Value);
    }
    if (!constant && valueTags == 1) return single;
    if (text.isEmpty()) return {};
    return TTemplateValue::FromText(text);
  }

  // A table of the context (detail rows) before the report's own.
  std::shared_ptr<const TDataTable> TableOf(const QString& name) {
    // Ctx.Tables is keyed by trimmed lower-case names. A hit here hides the report's table of the
    // same name for this evaluation alone.
    if (!Ctx.Tables.empty())
      if (auto it = Ctx.Tables.find(name.trimmed().toLower()); it != Ctx.Tables.end()) return it->second;
    return R.Table(name);
  }
  QString ParamText(const TTagParam& p) { return Text(p.Text); }
  // Lower case without blanks, so "Very Hide" is compared as "veryhide".
  QString Keyword(const TTagParam& p) { return BuiltinKey(ParamText(p)); }

  // The value passed for a written parameter: nothing gives empty, one tag
  // its value, a quoted text the text, a constant number a number.
  TTemplateValue ParamValue(const TTagParam& p) {
    // Unquoted 5 passes the number 5, while "5" in quotes passes the text. Blanks around a lone
    // tag are ignored and its value keeps its kind. A mix such as 1<#x> with x = 2 passes the text
    // "12", which is not turned back into a number.
    if (p.Raw.IsEmpty()) return {};
    if (p.Quoted) return TTemplateValue::FromText(Text(p.Text));
    const TTag* single = nullptr;
    int tags = 0;
    bool otherText = false;
    QString constant;
    for (const auto& part : p.Raw.Parts) {
      if (part.IsTag()) {
        ++tags;
        single = part.Tag.get();
      } else {
        constant += part.Constant;
        if (!part.Constant.trimmed().isEmpty()) otherText = true;
      }
    }
    if (tags == 1 && !otherText) {
      TTagResult r = Tag(*single);
      return r.IsValue ? r.Value : TTemplateValue{};
    }
    if (tags == 0) {
      double n;
      if (TemplateTextToNumber(constant, n)) return TTemplateValue::FromNumber(n);
      return TTemplateValue::FromText(constant);
    }
    return TTemplateValue::FromText(Text(p.Raw));
  }

  TTagResult Tag(const TTag& tag) {
    switch (tag.Form) {
      case TTagForm::Field: return Field(tag);
      case TTagForm::Name: return Name(tag);
      case TTagForm::Builtin: return Builtin(tag);
    }
    return {};
  }

  // The default is evaluated only when it is needed, and it may hold tags of its own. Without a
  // default the tag fails with the given class.
  TTagResult DefaultOr(const TTag& tag, TTemplateErrorClass kind, const QString& what) {
    if (tag.HasDefault) return {TextValue(tag.Default), true};
    Fail(kind, what);
  }

  // Records count from 0. A table with no current record in the context reads as record 0, so a
  // field used outside a detail row takes the first record.
  int CurrentRecord(const QString& table) const {
    auto it = Ctx.Records.find(table.toLower());
    return it == Ctx.Records.end() ? 0 : it->second;
  }

  // A missing table or field falls back to the tag's default, if any. The "#RowCount", "#RowPos"
  // and "*" forms are tested before the column lookup, so a column with such a name cannot be
  // reached.
  TTagResult Field(const TTag& tag) {
    auto table = TableOf(tag.Table);
    if (!table)
      return DefaultOr(tag, TTemplateErrorClass::Name, QStringLiteral("table \"%1\" is not defined").arg(tag.Table));
    const int pos = CurrentRecord(tag.Table);
    if (tag.Field.compare(QLatin1String("#RowCount"), Qt::CaseInsensitive) == 0)
      return {TTemplateValue::FromNumber(table->RowCount()), true};
    // The position is given as stored, so the first record answers 0.
    if (tag.Field.compare(QLatin1String("#RowPos"), Qt::CaseInsensitive) == 0)
      return {TTemplateValue::FromNumber(pos), true};
    if (tag.Field == QLatin1String("*") || tag.Field == QLatin1String("**")) {
      // The whole record (or the captions) for the cells to the right.
      TTemplateAction a;
      // The keyword tells the two forms apart: "*" puts the record's values in Values, "**" the
      // captions. Params holds the column names in both cases, in the same order as Values.
      a.Keyword = tag.Field;
      a.Source = tag.Source;
      a.Range = {Ctx.Row, Ctx.Col, Ctx.Row, Ctx.Col};
      for (int c = 0; c < table->Columns().size(); ++c) {
        a.Params << table->Columns()[c];
        a.Values.push_back(tag.Field == QLatin1String("**") ? TTemplateValue::FromText(table->Columns()[c])
                                                            : table->Value(pos, c));
      }
      Actions.push_back(std::move(a));
      // Gives no value for the calling cell itself; whoever handles the action writes the cells.
      return {{}, false};
    }
    const int col = table->ColumnIndex(tag.Field);
    if (col < 0)
      return DefaultOr(tag, TTemplateErrorClass::Name,
                       QStringLiteral("table \"%1\" has no field \"%2\"").arg(tag.Table, tag.Field));
    return {table->Value(pos, col), true};
  }

  // The order decides which name wins: a parameter of the running expression, a config expression,
  // a report value, then a user function. A name written with parameters skips the first and third
  // steps, since those take none.
  TTagResult Name(const TTag& tag) {
    const QString lower = tag.Name.toLower();
    if (!tag.HasParams && !D.Scopes.empty()) {
      const auto& scope = D.Scopes.back();
      auto it = scope.find(lower);
      if (it != scope.end()) return {it->second, true};
    }
    if (const TConfigExpression* e = R.Config().FindExpression(tag.Name)) return {Expression(*e, tag), true};
    if (!tag.HasParams) {
      auto it = D.Values.find(lower);
      if (it != D.Values.end()) return {it->second, true};
    }
    auto fn = D.Functions.find(lower);
    if (fn != D.Functions.end()) return CallFunction(tag, fn->second);
    return DefaultOr(tag, TTemplateErrorClass::Name, QStringLiteral("\"%1\" is not defined").arg(tag.Name));
  }

  TTemplateValue Expression(const TConfigExpression& e, const TTag& tag) {
    // Too many parameters are an error, while missing ones are passed as empty values.
    if (int(tag.Params.size()) > e.Params.size())
      Fail(TTemplateErrorClass::Syntax, QStringLiteral("expression \"%1\" takes %2 parameters, not %3")
                                            .arg(e.Name)
                                            .arg(e.Params.size())
                                            .arg(tag.Params.size()));
    // The arguments are evaluated before the new scope is pushed, so they still see the parameters
    // of the calling expression. Pushing first would make an argument named like a parameter look
    // itself up.
    std::map<QString, TTemplateValue> scope;
    for (int i = 0; i < e.Params.size(); ++i)
      scope[e.Params[i].toLower()] =
          size_t(i) < tag.Params.size() ? ParamValue(tag.Params[size_t(i)]) : TTemplateValue{};
    // The depth is checked before anything is pushed, so a refused call leaves Scopes and the
    // counter as they were. An expression that calls itself without end stops here.
    if (D.ExpressionDepth >= MaxExpressionRecursion)
      Fail(TTemplateErrorClass::Limit,
           QStringLiteral("expressions nested deeper than %1 (in \"%2\")").arg(MaxExpressionRecursion).arg(e.Name));
    // Runs on failure as well as on return; a scope left behind would be seen by later
    // evaluations, because Scopes outlives this evaluator.
    struct TGuard {
      TTemplateReport::TImpl& D;
      ~TGuard() {
        D.Scopes.pop_back();
        --D.ExpressionDepth;
      }
    };
    D.Scopes.push_back(std::move(scope));
    ++D.ExpressionDepth;
    TGuard guard{D};
    // The definition is evaluated in the caller's context, so its fields read the caller's records
    // and its actions apply to the calling cell.
    return TextValue(e.Definition);
  }

  // Template errors pass unchanged and keep their class and place. Any other exception becomes a
  // User error, so callers need to catch one type only.
  TTemplateValue CallUser(const QString& name, const TTemplateFunction& fn, const TTemplateValues& args) {
    try {
      return fn(args);
    } catch (const ETemplateError&) {
      throw;
    } catch (const std::exception& ex) {
      Fail(TTemplateErrorClass::User, QString::fromUtf8(ex.what()));
    } catch (...) {
      Fail(TTemplateErrorClass::User, QStringLiteral("function \"%1\" failed").arg(name));
    }
  }

  TTagResult CallFunction(const TTag& tag, const TTemplateFunction& fn) {
    TTemplateValues args;
    args.reserve(tag.Params.size());
    for (const auto& p : tag.Params) args.push_back(ParamValue(p));
    TTemplateValue v = CallUser(tag.Name, fn, args);
    // A function can answer with a format or size tag instead of a value; then the action is
    // recorded and the cell gets no value from this tag.
    if (v.IsText() && ActionTagResult(v.Text)) return {{}, false};
    return {std::move(v), true};
  }

  // A result that is exactly one column width, row height or format tag
  // (with constant parameters) is that action for the calling cell. Nothing
  // else in a result is read as a tag.
  bool ActionTagResult(const QString& text) {
    // "<#row height(20)>" is taken as an action, while "Total <#row height(20)>" stays plain text.
    // A text that does not parse is a normal result too, so the syntax error is swallowed rather
    // than reported.
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("<#")) || !t.endsWith('>')) return false;
    TTagText parsed;
    try {
      parsed = ParseTagText(t);
    } catch (const ETemplateError&) {
      return false;
    }
    if (!parsed.IsSingleTag()) return false;
    const TTag& tag = *parsed.Parts[0].Tag;
    if (tag.Form != TTagForm::Builtin || tag.HasDefault) return false;
    // This list is the whole set of tags a function's result may trigger; any other built-in tag
    // stays text.
    switch (tag.Builtin) {
      case TBuiltinTag::ColumnWidth:
      case TBuiltinTag::RowHeight:
      case TBuiltinTag::FormatCell:
      case TBuiltinTag::FormatRow:
      case TBuiltinTag::FormatColumn:
      case TBuiltinTag::FormatRange: break;
      default: return false;
    }
    // Tags within the parameters would be evaluated by Action, so a result holding them is left as
    // text.
    for (const auto& p : tag.Params)
      if (p.Raw.HasTags()) return false;
    Action(tag);
    return true;
  }

  // --- expressions ---
  std::shared_ptr<const TCompiledExpression> Compile(const TTagParam& p) {
    // Builds the formula text from the parameter as written, quotes included, and keeps the parsed
    // tree on the parameter. Later evaluations of the same parsed text skip the work, including
    // the check for unknown functions.
    if (p.Compiled) return p.Compiled;
    auto c = std::make_shared<TCompiledExpression>();
    QString f;
    // Tracks whether a tag stands inside a string literal. A doubled quote flips this twice, so it
    // leaves the state as it was.
    bool inString = false;
    for (const auto& part : p.Raw.Parts) {
      if (!part.IsTag()) {
        for (QChar ch : part.Constant) {
          if (ch == '"') inString = !inString;
          f += ch;
        }
        continue;
      }
      // <#a>*2 becomes ULVEK_TAGVALUE(0)*2. Inside a literal the string is closed and joined
      // again: "No. <#a>" becomes "No. "&ULVEK_TAGVALUE(0)&"". Left in the literal, the call would
      // be plain characters.
      const QString op = OperandFunction + '(' + QString::number(c->Operands.size()) + ')';
      c->Operands.push_back(part.Tag);
      f += inString ? QStringLiteral("\"&") + op + QStringLiteral("&\"") : op;
    }
    f = f.trimmed();
    // A leading "=" is optional in a parameter.
    if (f.startsWith('=')) f = f.mid(1);
    // A blank expression keeps a null Root, which ExpressionValue answers with an empty value.
    if (!f.isEmpty()) {
      TFormulaParseError err;
      c->Root = ParseFormula(f, &err);
      if (!c->Root)
        Fail(TTemplateErrorClass::Syntax, QStringLiteral("expression \"%1\": %2").arg(p.Source.trimmed(), err.Message));
      const QString unknown = D.Evaluator.UnknownFunction(*c->Root);
      if (!unknown.isEmpty())
        Fail(TTemplateErrorClass::Name,
             QStringLiteral("unknown function %1 in expression \"%2\"").arg(unknown, p.Source.trimmed()));
    }
    // Stored only after parsing and checking succeeded, so a bad expression reports its error
    // again each time it is used.
    p.Compiled = c;
    return c;
  }

  TTemplateValue ExpressionValue(const TTagParam& p) {
    auto c = Compile(p);
    if (!c->Root) return {};
    // All operands are evaluated before the formula runs. A tag in the branch that a formula's IF
    // does not take is therefore still evaluated, and can fail or add actions, unlike the branches
    // of the "if" tag.
    TTemplateValues operands;
    operands.reserve(c->Operands.size());
    for (const auto& op : c->Operands) {
      TTagResult r = Tag(*op);
      operands.push_back(r.IsValue ? std::move(r.Value) : TTemplateValue{});
    }
    // Set after the operands are done, because evaluating them may run formulas of their own that
    // use the same pointer. The restore happens on exceptions too, so no pointer to this local
    // vector is left behind.
    const TTemplateValues* saved = D.Operands;
    D.Operands = &operands;
    struct TRestore {
      TTemplateReport::TImpl& D;
      const TTemplateValues* Saved;
      ~TRestore() { D.Operands = Saved; }
    } restore{D, saved};
    // A context without a sheet, such as a filter of the config sheet, resolves cell references on
    // the first sheet.
    const TWorksheet* sheet = Ctx.Sheet ? Ctx.Sheet : Wb.Sheet(0);
    return FromEvalValue(D.Evaluator.Evaluate(*c->Root, *sheet, Ctx.Row, Ctx.Col));
  }

  // true/false, or an error value to give as the tag's value.
  bool Condition(const TTagParam& p, TTemplateValue& error) {
    // An error value returns false and is handed out through error, so a caller that must tell it
    // from a plain false checks error first. Empty counts as false, any nonzero number as true,
    // and of the texts only TRUE and FALSE are accepted, in any case.
    const TTemplateValue v = ExpressionValue(p);
    switch (v.Kind) {
      case TTemplateKind::Empty: return false;
      case TTemplateKind::Boolean:
      case TTemplateKind::Number:
      case TTemplateKind::Date: return v.Number != 0;
      case TTemplateKind::Error: error = v; return false;
      case TTemplateKind::Text:
        if (v.Text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) return true;
        if (v.Text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) return false;
        [[fallthrough]];
      default:
        Fail(TTemplateErrorClass::Type,
             QStringLiteral("condition \"%1\" is neither true nor false").arg(p.Source.trimmed()));
    }
  }

  // --- built-in tags ---
  TTagResult Builtin(const TTag& tag) {
    // Refused and unsupported tags fail before any parameter is evaluated. The cases below index
    // parameters directly and rely on their number already lying within the tag's MinParams and
    // MaxParams.
    const TBuiltinTagInfo& info = BuiltinTagInfo(tag.Builtin);
    if (info.Support == TTagSupport::Refused)
      Fail(TTemplateErrorClass::Refused, QStringLiteral("tag \"%1\" is refused").arg(QLatin1String(info.Title)));
    if (info.Support == TTagSupport::Unsupported)
      Fail(TTemplateErrorClass::Unsupported,
           QStringLiteral("tag \"%1\" is not supported").arg(QLatin1String(info.Title)));
    if (info.Action) {
      Action(tag);
      return {{}, false};
    }
    const auto& P = tag.Params;
    switch (tag.Builtin) {
      case TBuiltinTag::If: {
        TTemplateValue error;
        const bool c = Condition(P[0], error);
        if (error.IsError()) return {error, true};
        // Only the chosen branch is evaluated, so the other may name things that do not exist. A
        // missing third parameter gives an empty value.
        const size_t branch = c ? 1 : 2;
        return {branch < P.size() ? TextValue(P[branch].Text) : TTemplateValue{}, true};
      }
      case TBuiltinTag::Ifs: {
        if (P.size() % 2 != 0)
          Fail(TTemplateErrorClass::Syntax, QStringLiteral("tag \"ifs\" takes pairs of condition and value"));
        // Conditions after the first true one are not evaluated. When none holds the answer is
        // #N/A.
        for (size_t i = 0; i < P.size(); i += 2) {
          TTemplateValue error;
          const bool c = Condition(P[i], error);
          if (error.IsError()) return {error, true};
          if (c) return {TextValue(P[i + 1].Text), true};
        }
        return {TTemplateValue::FromError(QStringLiteral("#N/A")), true};
      }
      case TBuiltinTag::Switch: {
        const TTemplateValue x = ParamValue(P[0]);
        // With x;a;1;b;2;z there are five parameters after x: two pairs, and one left over that
        // serves as the default. With an even number there is no default and a miss gives #N/A.
        const size_t pairs = (P.size() - 1) / 2;
        for (size_t i = 0; i < pairs; ++i)
          if (SameValue(x, ParamValue(P[1 + 2 * i]))) return {TextValue(P[2 + 2 * i].Text), true};
        if ((P.size() - 1) % 2 == 1) return {TextValue(P.back().Text), true};
        return {TTemplateValue::FromError(QStringLiteral("#N/A")), true};
      }
      case TBuiltinTag::Evaluate: return {Evaluate(tag), true};
      case TBuiltinTag::List: return {List(tag), true};
      case TBuiltinTag::Aggregate: return {Aggregate(tag), true};
      case TBuiltinTag::Lookup: return {Lookup(tag), true};
      case TBuiltinTag::Defined: return {TTemplateValue::FromBoolean(Defined(ParamText(P[0]).trimmed())), true};
      case TBuiltinTag::DefinedFormat: {
        const QString name = ParamText(P[0]).trimmed();
        return {TTemplateValue::FromBoolean(R.Config().FindFormat(name) || R.HasUserFormat(name)), true};
      }
      case TBuiltinTag::CellContent: {
        QString sheetName;
        TCellRange range;
        const QString ref = ParamText(P[0]);
        if (!ParseAddress(ref, sheetName, range))
          Fail(TTemplateErrorClass::Type, QStringLiteral("\"%1\" is not a cell reference").arg(ref.trimmed()));
        const TWorksheet* sheet =
            sheetName.isEmpty() ? (Ctx.Sheet ? Ctx.Sheet : Wb.Sheet(0)) : Wb.SheetByName(sheetName);
        if (!sheet) Fail(TTemplateErrorClass::Name, QStringLiteral("no sheet \"%1\"").arg(sheetName));
        // Reads the stored content of the top left cell; tags in that cell are returned as text,
        // not evaluated.
        return {FromCellValue(sheet->Value(range.Top, range.Left)), true};
      }
      // Gives no value rather than an empty one, so a comment next to a single value tag does not
      // turn its number into text. Its parameters are not evaluated.
      case TBuiltinTag::Comment: return {{}, false};
      default: break;
    }
    Fail(TTemplateErrorClass::Unsupported,
         QStringLiteral("tag \"%1\" is not supported").arg(QLatin1String(info.Title)));
  }

  TTemplateValue Evaluate(const TTag& tag) {
    // The count includes the evaluation of the expression itself, so 1 means no second reading.
    // With 3, a result "<#a>" is read again, and if a holds "<#b>" that is read once more to give
    // the value of b.
    int repeats = 1;
    if (tag.Params.size() > 1) {
      double n;
      if (!TemplateValueNumber(ParamValue(tag.Params[1]), n) || n != std::floor(n) || n < 1)
        Fail(TTemplateErrorClass::Type,
             QStringLiteral("the repeat count of \"evaluate\" must be a whole number of 1 or more"));
      if (n > MaxEvaluateRepeats)
        Fail(TTemplateErrorClass::Limit,
             QStringLiteral("\"evaluate\" repeats at most %1 times").arg(MaxEvaluateRepeats));
      repeats = int(n);
    }
    TTemplateValue v = ExpressionValue(tag.Params[0]);
    for (int i = 2; i <= repeats; ++i) {
      // A number, or a text without "<#", is final, so the remaining repeats are skipped.
      if (!v.IsText() || !HasTagStart(v.Text)) break;
      // A text that asks for itself again must not recurse without end.
      if (D.RereadDepth >= MaxEvaluateRepeats)
        Fail(TTemplateErrorClass::Limit,
             QStringLiteral("\"evaluate\" reads texts again at most %1 times").arg(MaxEvaluateRepeats));
      // Lowered at the end of each pass, so the counter measures nesting of evaluate tags and not
      // the passes of this loop.
      struct TDepth {
        int& Depth;
        ~TDepth() { --Depth; }
      } depth{++D.RereadDepth};
      // The shared pointer returned by Parse keeps the parsed text alive through this statement,
      // even if a nested Parse empties the cache.
      v = TextValue(*R.Parse(v.Text));
    }
    return v;
  }

  // "T.F" or a table name with an expression and a filter: the rows to walk.
  struct TWalk {
    std::shared_ptr<const TDataTable> Table;
    QString Name;
    int Column = -1;  // the T.F form
    const TTagParam* Expr = nullptr;
    const TTagParam* Filter = nullptr;
  };
  TWalk Walk(const QString& ref, const TTagParam* expr, const TTagParam* filter) {
    TWalk w;
    QString name = ref.trimmed();
    QString field;
    // Without an expression the reference is split at its first dot, so "T.a.b" means field "a.b"
    // of table T. With an expression the whole reference is the table name.
    if (!expr) {
      const int dot = name.indexOf('.');
      if (dot <= 0) Fail(TTemplateErrorClass::Syntax, QStringLiteral("\"%1\" must read table.field").arg(name));
      field = name.mid(dot + 1).trimmed();
      name = name.left(dot).trimmed();
    }
    w.Name = name;
    w.Table = TableOf(name);
    if (!w.Table) Fail(TTemplateErrorClass::Name, QStringLiteral("table \"%1\" is not defined").arg(name));
    if (!expr) {
      w.Column = w.Table->ColumnIndex(field);
      if (w.Column < 0)
        Fail(TTemplateErrorClass::Name, QStringLiteral("table \"%1\" has no field \"%2\"").arg(name, field));
    }
    w.Expr = expr;
    w.Filter = filter && !filter->Raw.IsEmpty() ? filter : nullptr;
    return w;
  }
  template <class F>
  void ForEachRow(const TWalk& w, F&& f) {
    // Makes each row the current record in turn, so that fields in the filter and the expression
    // read it through CurrentRecord. The key must be lower case, as it is there.
    const QString key = w.Name.toLower();
    // -1 marks that the table had no current record. The old position is put back after the loop,
    // so a walk inside a walk over the same table leaves the outer one on its row.
    auto saved = Ctx.Records.find(key) == Ctx.Records.end() ? -1 : Ctx.Records[key];
    for (int i = 0; i < w.Table->RowCount(); ++i) {
      Ctx.Records[key] = i;
      if (w.Filter) {
        TTemplateValue error;
        // A filter that gives an error value skips the row, just like false.
        if (!Condition(*w.Filter, error)) continue;
      }
      f(w.Column >= 0 ? w.Table->Value(i, w.Column) : ExpressionValue(*w.Expr));
    }
    if (saved < 0) Ctx.Records.erase(key);
    else Ctx.Records[key] = saved;
  }

  TTemplateValue List(const TTag& tag) {
    const auto& P = tag.Params;
    QString sep = QStringLiteral(" ");
    TWalk w;
    // Up to two parameters mean table.field and a separator; from three on they are table,
    // separator, expression and filter.
    if (P.size() <= 2) {
      w = Walk(ParamText(P[0]), nullptr, nullptr);
      if (P.size() == 2) sep = ParamText(P[1]);
    } else {
      sep = ParamText(P[1]);
      w = Walk(ParamText(P[0]), &P[2], P.size() > 3 ? &P[3] : nullptr);
    }
    QString out;
    bool first = true;
    ForEachRow(w, [&](const TTemplateValue& v) {
      // A flag rather than a test for empty output: values "", "a" with the separator "," must
      // give ",a". No rows at all give a text of length zero.
      if (!first) out += sep;
      first = false;
      out += TemplateValueText(v);
    });
    return TTemplateValue::FromText(out);
  }

  TTemplateValue Aggregate(const TTag& tag) {
    const auto& P = tag.Params;
    // The function name is checked before any row is walked, so the callback and the results below
    // can rely on one of these six names.
    const QString fn = Keyword(P[0]);
    if (fn != QLatin1String("sum") && fn != QLatin1String("count") && fn != QLatin1String("avg") &&
        fn != QLatin1String("average") && fn != QLatin1String("max") && fn != QLatin1String("min"))
      Fail(TTemplateErrorClass::Type, QStringLiteral("aggregate function must be SUM, COUNT, AVG, MAX or MIN"));
    TWalk w;
    if (P.size() == 2) w = Walk(ParamText(P[1]), nullptr, nullptr);
    else if (P.size() >= 3) w = Walk(ParamText(P[1]), &P[2], P.size() > 3 ? &P[3] : nullptr);
    double sum = 0, best = 0;
    int count = 0, numbers = 0;
    ForEachRow(w, [&](const TTemplateValue& v) {
      // Blank values count for nothing. Other values raise the count, but only those that convert
      // to a number, booleans excluded, enter the sum, average, maximum and minimum. The rows 4,
      // blank, "x", 10 give count 3, sum 14 and average 7.
      if (v.IsEmpty() || (v.IsText() && v.Text.isEmpty())) return;
      ++count;
      double x;
      if (v.Kind == TTemplateKind::Boolean || v.IsError() || !TemplateValueNumber(v, x)) return;
      // The first number sets best whatever its sign; starting from 0 would give 0 as the maximum
      // of -5 and -2.
      if (numbers == 0 || (fn == QLatin1String("max") ? x > best : x < best)) best = x;
      sum += x;
      ++numbers;
    });
    if (fn == QLatin1String("count")) return TTemplateValue::FromNumber(count);
    if (fn == QLatin1String("sum")) return TTemplateValue::FromNumber(sum);
    if (fn == QLatin1String("max") || fn == QLatin1String("min")) return TTemplateValue::FromNumber(numbers ? best : 0);
    // An average without numbers is a division by zero and is reported as the error value, whereas
    // maximum and minimum answer 0.
    if (numbers == 0) return TTemplateValue::FromError(QStringLiteral("#DIV/0!"));
    return TTemplateValue::FromNumber(sum / numbers);
  }

  TTemplateValue Lookup(const TTag& tag) {
    const auto& P = tag.Params;
    const QString name = ParamText(P[0]).trimmed();
    auto table = TableOf(name);
    if (!table) Fail(TTemplateErrorClass::Name, QStringLiteral("table \"%1\" is not defined").arg(name));
    // Key fields are resolved before any row is read, so a wrong field name fails even on an empty
    // table.
    std::vector<int> keyCols;
    for (const QString& k : ParamText(P[1]).split(',')) {
      const int c = table->ColumnIndex(k.trimmed());
      if (c < 0)
        Fail(TTemplateErrorClass::Name, QStringLiteral("table \"%1\" has no field \"%2\"").arg(name, k.trimmed()));
      keyCols.push_back(c);
    }
    TTemplateValues keys;
    // A single key keeps its kind and may contain commas. Several keys are split at commas into
    // texts, one per field in the same order, and SameValue still matches them against number
    // columns.
    if (keyCols.size() == 1) {
      keys.push_back(ParamValue(P[2]));
    } else {
      for (const QString& k : ParamText(P[2]).split(',')) keys.push_back(TTemplateValue::FromText(k.trimmed()));
      if (keys.size() != keyCols.size())
        Fail(TTemplateErrorClass::Type, QStringLiteral("lookup needs one value per key field"));
    }
    const QString resultName = ParamText(P[3]).trimmed();
    const int result = table->ColumnIndex(resultName);
    if (result < 0)
      Fail(TTemplateErrorClass::Name, QStringLiteral("table \"%1\" has no field \"%2\"").arg(name, resultName));
    // The first matching row wins, and no match gives an empty value. The inner loop stops at the
    // first key that differs.
    for (int r = 0; r < table->RowCount(); ++r) {
      bool all = true;
      for (size_t k = 0; k < keyCols.size() && all; ++k) all = SameValue(table->Value(r, keyCols[k]), keys[k]);
      if (all) return table->Value(r, result);
    }
    return {};
  }

  // Answers without failing for unknown names. "T.F" asks for a field, and looking it up can build
  // a config table; a plain name is tried as parameter, expression, value, function and table.
  bool Defined(const QString& name) {
    if (name.isEmpty()) return false;
    const int dot = name.indexOf('.');
    if (dot > 0) {
      auto table = TableOf(name.left(dot).trimmed());
      return table && table->ColumnIndex(name.mid(dot + 1).trimmed()) >= 0;
    }
    const QString lower = name.toLower();
    if (!D.Scopes.empty() && D.Scopes.back().count(lower)) return true;
    return R.Config().FindExpression(name) || D.Values.count(lower) || D.Functions.count(lower) || R.HasTable(name);
  }

  // --- actions ---
  void Action(const TTag& tag) {
    // Checks the tag's parameters and records the action; nothing is changed in the workbook here.
    // The range starts as the calling cell and is replaced by tags that name one.
    TTemplateAction a;
    a.Tag = tag.Builtin;
    a.Source = tag.Source;
    a.Range = {Ctx.Row, Ctx.Col, Ctx.Row, Ctx.Col};
    const auto& P = tag.Params;
    const QString title = QString::fromLatin1(BuiltinTagInfo(tag.Builtin).Title);
    auto keywordOf = [&](size_t i) { return i < P.size() ? Keyword(P[i]) : QString(); };
    auto typeFail = [&](const QString& what) {
      Fail(TTemplateErrorClass::Type, QStringLiteral("%1: %2").arg(title, what));
    };
    switch (tag.Builtin) {
      case TBuiltinTag::DeleteRow:
      case TBuiltinTag::DeleteColumn:
        a.Keyword = keywordOf(0);
        if (!a.Keyword.isEmpty() && a.Keyword != QLatin1String("full") && a.Keyword != QLatin1String("relative"))
          typeFail(QStringLiteral("\"%1\" is neither full nor relative").arg(ParamText(P[0]).trimmed()));
        break;
      case TBuiltinTag::DeleteRange: {
        QString sheet;
        // A reference with a sheet name is turned down: the range is meant on the sheet of the
        // calling cell.
        if (!ParseAddress(ParamText(P[0]), sheet, a.Range) || !sheet.isEmpty())
          typeFail(QStringLiteral("\"%1\" is not a range").arg(ParamText(P[0]).trimmed()));
        // Only upper-cased, not passed through Keyword, so "i_" is accepted as "I_".
        a.Keyword = ParamText(P[1]).trimmed().toUpper();
        if (a.Keyword != QLatin1String("__") && a.Keyword != QLatin1String("_") && a.Keyword != QLatin1String("I_") &&
            a.Keyword != QLatin1String("II_"))
          typeFail(QStringLiteral("shift must be __, _, I_ or II_, not \"%1\"").arg(ParamText(P[1]).trimmed()));
        break;
      }
      case TBuiltinTag::SheetVisible:
        a.Keyword = keywordOf(0);
        if (a.Keyword != QLatin1String("show") && a.Keyword != QLatin1String("hide") &&
            a.Keyword != QLatin1String("veryhide"))
          typeFail(QStringLiteral("must be show, hide or very hide"));
        break;
      case TBuiltinTag::FormatCell:
      case TBuiltinTag::FormatRow:
      case TBuiltinTag::FormatColumn:
      case TBuiltinTag::FormatRange: Format(tag, a); break;
      case TBuiltinTag::MergeRange: {
        QString sheet;
        if (!ParseAddress(ParamText(P[0]), sheet, a.Range) || !sheet.isEmpty())
          typeFail(QStringLiteral("\"%1\" is not a range").arg(ParamText(P[0]).trimmed()));
        break;
      }
      case TBuiltinTag::RowHeight:
      case TBuiltinTag::ColumnWidth: {
        a.Keyword = keywordOf(0);
        if (a.Keyword == QLatin1String("show") || a.Keyword == QLatin1String("hide")) {
          if (P.size() > 1) typeFail(QStringLiteral("show and hide take no further parameters"));
        } else if (a.Keyword == QLatin1String("autofit")) {
          // After autofit the parameters are numbers or left blank; the words "dontshrink" and
          // "dontgrow" are accepted from index 3 on.
          for (size_t i = 1; i < P.size(); ++i) {
            const QString k = Keyword(P[i]);
            double n;
            if (k.isEmpty() || TemplateTextToNumber(k, n)) continue;
            if (i >= 3 && (k == QLatin1String("dontshrink") || k == QLatin1String("dontgrow"))) continue;
            typeFail(QStringLiteral("\"%1\" is not a number").arg(ParamText(P[i]).trimmed()));
          }
        } else {
          if (P.size() > 1) typeFail(QStringLiteral("a size takes no further parameters"));
          if (!TemplateTextToNumber(ParamText(P[0]), a.Number) || a.Number < 0)
            typeFail(QStringLiteral("\"%1\" is not a size").arg(ParamText(P[0]).trimmed()));
          // An empty keyword tells the reader of the action that Number holds the size. Zero is a
          // valid size, a negative one is not.
          a.Keyword.clear();
        }
        break;
      }
      case TBuiltinTag::Html:
        a.Keyword = P.empty() ? QStringLiteral("true") : keywordOf(0);
        if (a.Keyword != QLatin1String("true") && a.Keyword != QLatin1String("false"))
          typeFail(QStringLiteral("must be true or false"));
        break;
      case TBuiltinTag::ImgSize:
      case TBuiltinTag::ImgPos:
      case TBuiltinTag::ImgFit:
      case TBuiltinTag::AutofitSettings:
      default: break;
    }
    // Format has filled Params already; appending again would double them.
    if (a.Params.isEmpty())
      for (const auto& p : P) a.Params << ParamText(p).trimmed();
    Actions.push_back(std::move(a));
  }

  void Format(const TTag& tag, TTemplateAction& a) {
    const auto& P = tag.Params;
    // Index of the format name: the first parameter, or the second for a format range, whose first
    // one is the range.
    size_t nameAt = 0;
    TFormatTarget target{&Wb, Ctx.Sheet, {Ctx.Row, Ctx.Col, Ctx.Row, Ctx.Col}};
    // Ranges read top, left, bottom, right and count from 1, so a row format spans columns 1 to
    // MaxColumns and a column format rows 1 to MaxRows.
    if (tag.Builtin == TBuiltinTag::FormatRow) target.Range = {Ctx.Row, 1, Ctx.Row, MaxColumns};
    if (tag.Builtin == TBuiltinTag::FormatColumn) target.Range = {1, Ctx.Col, MaxRows, Ctx.Col};
    if (tag.Builtin == TBuiltinTag::FormatRange) {
      QString sheet;
      if (!ParseAddress(ParamText(P[0]), sheet, target.Range) || !sheet.isEmpty())
        Fail(TTemplateErrorClass::Type,
             QStringLiteral("format range: \"%1\" is not a range").arg(ParamText(P[0]).trimmed()));
      nameAt = 1;
    }
    a.Range = target.Range;
    const QString name = ParamText(P[nameAt]).trimmed();
    for (const auto& p : P) a.Params << ParamText(p).trimmed();
    // A config format wins over a user format of the same name.
    if (const TConfigFormat* f = R.Config().FindFormat(name)) {
      a.Format = f->Format;
      a.HasFormat = true;
      return;  // a config format ignores extra parameters
    }
    auto it = D.Formats.find(name.toLower());
    if (it == D.Formats.end())
      Fail(TTemplateErrorClass::Name, QStringLiteral("format \"%1\" is not defined").arg(name));
    // Passed by kind, unlike Params, which holds texts, so a user format receives numbers as
    // numbers.
    for (size_t i = nameAt + 1; i < P.size(); ++i) a.Values.push_back(ParamValue(P[i]));
    try {
      a.Format = it->second(target, a.Values);
    } catch (const ETemplateError&) {
      throw;
    } catch (const std::exception& ex) {
      Fail(TTemplateErrorClass::User, QString::fromUtf8(ex.what()));
    }
    a.HasFormat = true;
  }
};

// A place given by the caller comes before the cell, which lets texts that are not in a cell name
// their origin. With neither, the error stays without a place.
QString PlaceOf(const TTagContext& ctx) {
  if (!ctx.Where.isEmpty()) return ctx.Where;
  if (ctx.Sheet) return ctx.Sheet->Name() + '!' + CellReference(ctx.Row, ctx.Col);
  return {};
}

}  // namespace

// Without a workbook the report creates and owns an empty one; a workbook passed in stays the
// caller's and must outlive the report. Members are set up in the order they are declared, so
// ownWorkbook_, workbook_ and d_ must be declared in that order.
TTemplateReport::TTemplateReport(TWorkbook* workbook)
    : ownWorkbook_(workbook ? nullptr : std::make_unique<TWorkbook>()),
      workbook_(workbook ? workbook : ownWorkbook_.get()),
      d_(std::make_unique<TImpl>(*workbook_)) {
  d_->Evaluator.Resolver = [this](const QString& name) -> TUserFunction {
    if (name.compare(OperandFunction, Qt::CaseInsensitive) == 0)
      return [this](const std::vector<TEvalValue>& args) -> TEvalValue {
        // Answers #REF! when no operands are set or the number is out of range, instead of reading
        // past the list.
        if (!d_->Operands || args.size() != 1 || args[0].Kind != TEvalKind::Number)
          return TEvalValue::FromError("#REF!");
        const size_t i = size_t(args[0].Number);
        return i < d_->Operands->size() ? ToEvalValue((*d_->Operands)[i]) : TEvalValue::FromError("#REF!");
      };
    // Looked up when the name is resolved, so functions registered after construction are found.
    // An empty result means the name is unknown.
    auto it = d_->Functions.find(name.toLower());
    if (it == d_->Functions.end()) return {};
    TTemplateFunction fn = it->second;
    // Holds its own copy of the function, so replacing the map entry does not pull it away from a
    // formula that uses it.
    return [fn](const std::vector<TEvalValue>& args) -> TEvalValue {
      TTemplateValues values;
      values.reserve(args.size());
      for (const auto& a : args) values.push_back(FromEvalValue(a));
      try {
        return ToEvalValue(fn(values));
      } catch (const ETemplateError&) {
        throw;
      } catch (const std::exception& ex) {
        throw ETemplateError(TTemplateErrorClass::User, QString::fromUtf8(ex.what()));
      }
    };
  };
}

TTemplateReport::~TTemplateReport() = default;

void TTemplateReport::SetValue(const QString& name, const TTemplateValue& value) { d_->Values[name.toLower()] = value; }

const TTemplateValue* TTemplateReport::Value(const QString& name) const {
  auto it = d_->Values.find(name.toLower());
  return it == d_->Values.end() ? nullptr : &it->second;
}

void TTemplateReport::SetUserFunction(const QString& name, TTemplateFunction function) {
  d_->Functions[name.toLower()] = std::move(function);
}

void TTemplateReport::SetUserFormat(const QString& name, TTemplateFormat format) {
  d_->Formats[name.toLower()] = std::move(format);
}

bool TTemplateReport::HasUserFunction(const QString& name) const { return d_->Functions.count(name.toLower()) > 0; }
bool TTemplateReport::HasUserFormat(const QString& name) const {
  return d_->Formats.count(name.trimmed().toLower()) > 0;
}

// A table added here hides a config table of the same name, since Table looks in this map first.
void TTemplateReport::AddTable(const QString& name, std::shared_ptr<const TDataTable> table) {
  d_->Tables[name.toLower()] = std::move(table);
}

bool TTemplateReport::HasTable(const QString& name) const {
  return d_->Tables.count(name.toLower()) > 0 || config_.FindTable(name) != nullptr;
}

// Returns an added table, then a config table built earlier, and otherwise builds it from its
// source, which can recurse through several config tables. An unknown name gives nullptr; the
// callers choose the error.
std::shared_ptr<const TDataTable> TTemplateReport::Table(const QString& name) {
  const QString key = name.trimmed().toLower();
  if (auto it = d_->Tables.find(key); it != d_->Tables.end()) return it->second;
  if (auto it = d_->Built.find(key); it != d_->Built.end()) return it->second;
  const TConfigTable* ct = config_.FindTable(name.trimmed());
  if (!ct) return nullptr;
  // Building holds the chain of tables in progress. If A reads B and B reads A, the second request
  // for A finds its key here and fails instead of recursing without end.
  for (const auto& b : d_->Building)
    if (b == key)
      throw ETemplateError(TTemplateErrorClass::Structure, QStringLiteral("table \"%1\" reads itself").arg(ct->Name),
                           ct->SourceWhere);
  d_->Building.push_back(key);
  // Removes the key on failure too; a leftover would make the next request look like a cycle.
  struct TPop {
    std::vector<QString>& B;
    ~TPop() { B.pop_back(); }
  } pop{d_->Building};

  std::shared_ptr<TDataTable> out;
  if (ct->Kind == TConfigSource::Rows) {
    // A table without columns that only has a number of rows, enough to repeat something Count
    // times.
    out = std::make_shared<TDataTable>(QStringList{});
    for (int i = 0; i < ct->Count; ++i) out->AddRow(TTemplateValues{});
  } else {
    auto source = Table(ct->Source);
    if (!source)
      throw ETemplateError(TTemplateErrorClass::Name, QStringLiteral("table \"%1\" is not defined").arg(ct->Source),
                           ct->SourceWhere);
    // Tags in the filter and sort are replaced before they are read.
    auto textOf = [&](const QString& text, const QString& where) {
      // This context has no sheet, records or tables, so fields read record 0 and tables come from
      // the report. Actions found in these texts are dropped.
      TTagContext ctx;
      ctx.Where = where;
      return TemplateValueText(Evaluate(text, ctx).Value);
    };
    const QString filterText = textOf(ct->Filter, ct->FilterWhere);
    const QString sortText = textOf(ct->Sort, ct->SortWhere);
    TTableFilter filter;
    std::vector<TSortKey> keys;
    try {
      filter = TTableFilter::Compile(filterText, *source);
    } catch (const ETemplateError& e) {
      throw e.At(ct->FilterWhere);
    }
    try {
      keys = CompileSort(sortText, *source);
    } catch (const ETemplateError& e) {
      throw e.At(ct->SortWhere);
    }
    std::vector<TDataTable::TRow> rows;
    // The limit counts source rows before the filter: with Count 3, a matching fourth row is not
    // taken. A Count above the number of rows is cut down to it.
    const int limit = ct->Kind == TConfigSource::Top ? std::min(ct->Count, source->RowCount()) : source->RowCount();
    rows.reserve(size_t(limit));
    for (int i = 0; i < limit; ++i)
      if (filter.Matches(*source->Row(i))) rows.push_back(source->Row(i));
    // Sorts the local list, so the source table keeps its order.
    SortRows(rows, keys);
    out = std::make_shared<TDataTable>(source->Columns());
    out->Reserve(int(rows.size()));
    for (auto& r : rows) out->AddRow(std::move(r));
  }
  // Kept until ReadConfigSheet clears it, so a filter that reads report values uses those of the
  // first request. A failed build stores nothing and is tried again.
  d_->Built[key] = out;
  return out;
}

// Returns the index of the first config sheet, or -1, in which case the config read before stays
// in force.
int TTemplateReport::ReadConfig() {
  for (int i = 0; i < workbook_->SheetCount(); ++i) {
    const TWorksheet* sheet = workbook_->Sheet(i);
    bool isConfig = TConfigSheet::IsConfigName(sheet->Name());
    if (!isConfig && HasTagStart(sheet->Name())) {
      try {
        TTagContext ctx;
        ctx.Where = sheet->Name();
        isConfig = Evaluate(sheet->Name(), ctx).HasAction(TBuiltinTag::Config);
      } catch (const ETemplateError&) {
        isConfig = false;  // a name that reads values the config sheet defines is not the config sheet
      }
    }
    if (isConfig) {
      ReadConfigSheet(*sheet);
      return i;
    }
  }
  return -1;
}

void TTemplateReport::ReadConfigSheet(const TWorksheet& sheet) {
  // The old config and the tables built from it go first. Reading fills a local object, so if it
  // fails the report has an empty config and not half of a new one.
  config_ = TConfigSheet{};
  d_->Built.clear();
  TConfigSheet config;
  config.Read(sheet, [this](const QString& name) { return d_->Tables.count(name.trimmed().toLower()) > 0; });
  config_ = std::move(config);
}

// Texts that fail to parse are not cached, and the error has no place yet. Callers get a shared
// pointer, so emptying the full cache does not free a text still being evaluated.
std::shared_ptr<const TTagText> TTemplateReport::Parse(const QString& text) {
  if (auto it = d_->ParseCache.constFind(text); it != d_->ParseCache.constEnd()) return *it;
  auto parsed = std::make_shared<const TTagText>(ParseTagText(text));
  if (d_->ParseCache.size() >= MaxParseCache) d_->ParseCache.clear();
  d_->ParseCache.insert(text, parsed);
  return parsed;
}

TCellResult TTemplateReport::Evaluate(const QString& text, const TTagContext& context) {
  std::shared_ptr<const TTagText> parsed;
  try {
    parsed = Parse(text);
  } catch (const ETemplateError& e) {
    // At keeps a place that is already set, so an error raised while building a config table still
    // names the config sheet.
    throw e.At(PlaceOf(context));
  }
  return Evaluate(*parsed, context);
}

TCellResult TTemplateReport::Evaluate(const TTagText& text, const TTagContext& context) {
  // A fresh evaluator for each call, so actions do not mix between texts, even when an evaluation
  // starts another one to build a table.
  TEval ev(*this, *d_, context, *workbook_);
  TCellResult result;
  try {
    result.Value = context.KeepParts ? ev.TopLevel(text, result.PartTexts) : ev.TextValue(text);
  } catch (const ETemplateError& e) {
    throw e.At(PlaceOf(context));
  }
  result.Actions = std::move(ev.Actions);
  return result;
}

TCellResult TTemplateReport::EvaluateCell(const TWorksheet& sheet, int row, int col,
                                          const std::map<QString, int>& records) {
  const TCell* cell = sheet.Cell(row, col);
  TCellResult result;
  // A missing cell gives an empty value without actions.
  if (!cell) return result;
  // A formula is copied, never scanned; a text without tags stays as it is.
  if (cell->Formula || (cell->Value.Kind != TCellKind::Text && cell->Value.Kind != TCellKind::RichText) ||
      !HasTagStart(cell->Value.Text)) {
    // Constants keep their kind this way; sending them through the parser would turn numbers and
    // dates into text.
    result.Value = FromCellValue(cell->Value);
    return result;
  }
  TTagContext ctx;
  ctx.Sheet = &sheet;
  ctx.Row = row;
  ctx.Col = col;
  ctx.Records = records;
  return Evaluate(cell->Value.Text, ctx);
}

TCellResult TTemplateReport::EvaluateCell(const TWorksheet& sheet, int row, int col, const TTagContext& context) {
  const TCell* cell = sheet.Cell(row, col);
  TCellResult result;
  if (!cell) return result;
  if (cell->Formula || (cell->Value.Kind != TCellKind::Text && cell->Value.Kind != TCellKind::RichText) ||
      !HasTagStart(cell->Value.Text)) {
    result.Value = FromCellValue(cell->Value);
    return result;
  }
  // Copied so that records, tables and KeepParts carry over while the position is replaced.
  TTagContext ctx = context;
  ctx.Sheet = &sheet;
  ctx.Row = row;
  ctx.Col = col;
  // PlaceOf prefers Where, so a place left from the caller would be reported instead of this cell.
  ctx.Where.clear();
  return Evaluate(cell->Value.Text, ctx);
}

}  // namespace ulvek
