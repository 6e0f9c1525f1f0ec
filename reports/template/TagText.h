#pragma once
// Tag texts: a cell's text (or a sheet name, a header, a parameter) read into
// constants and tags once, so that evaluating it again per record costs no
// parsing. ParseTagText throws ETemplateError (syntax or limit) without a
// place; the caller adds the cell.

#include <QString>
#include <memory>
#include <vector>

namespace ulvek {

// Limits of the language.
constexpr int MaxTagTextLength = 32767;  // a cell's text
constexpr int MaxTagNesting = 64;
constexpr int MaxExpressionRecursion = 50;
constexpr int MaxEvaluateRepeats = 5;

// The tags the language itself defines. Their names match without regard to
// case and blanks ("column width" and "ColumnWidth" are one tag).
enum class TBuiltinTag : uint8_t {
  None,
  // values and control
  If,
  Ifs,
  Switch,
  Evaluate,
  List,
  Aggregate,
  Lookup,
  Array,
  DbValue,
  Defined,
  DefinedFormat,
  CellContent,
  Comment,
  Preprocess,
  Regex,
  Include,
  SwapSeries,
  // actions
  DeleteRow,
  DeleteColumn,
  DeleteRange,
  DeleteSheet,
  Config,
  SheetVisible,
  FormatCell,
  FormatRow,
  FormatColumn,
  FormatRange,
  MergeRange,
  RowHeight,
  ColumnWidth,
  AutofitSettings,
  PageBreak,
  ColumnPageBreak,
  AutoPageBreaks,
  Html,
  Formula,
  Ref,
  ImgSize,
  ImgPos,
  ImgFit,
  ImgDelete,
  // switches of the config sheet
  ErrorsInResultFile,
  SemiAbsoluteReferences,
  AbsoluteReferences,
  Debug,
  DebugIntelligentPageBreaks,
};

// How far the engine goes with a built-in tag: it works, it is accepted and
// answers "not supported", or it is refused on purpose.
enum class TTagSupport : uint8_t { Supported, Unsupported, Refused };

struct TBuiltinTagInfo {
  const char* Key;  // lower case, without blanks
  TBuiltinTag Tag;
  int MinParams, MaxParams;  // MaxParams -1: no upper bound
  TTagSupport Support;
  bool Action;        // gives no text; registers something for the cell, row, sheet
  const char* Title;  // the name as written in messages
};

// The built-in tag of a name (any case, blanks ignored); nullptr when none.
const TBuiltinTagInfo* FindBuiltinTag(const QString& name);
const TBuiltinTagInfo& BuiltinTagInfo(TBuiltinTag tag);
// Lower case without blanks: how built-in names are compared.
QString BuiltinKey(const QString& name);

struct TTag;

struct TTagPart {
  QString Constant;
  std::shared_ptr<const TTag> Tag;
  bool IsTag() const { return bool(Tag); }
};

struct TTagText {
  std::vector<TTagPart> Parts;
  bool IsEmpty() const { return Parts.empty(); }
  bool HasTags() const;
  // Exactly one tag and nothing else.
  bool IsSingleTag() const { return Parts.size() == 1 && Parts[0].IsTag(); }
};

// A compiled expression of a parameter, kept by whoever evaluates it.
struct TCompiledExpression;

struct TTagParam {
  TTagText Raw;   // as written
  TTagText Text;  // quotes removed when Quoted
  bool Quoted = false;
  QString Source;  // the parameter's text as written
  mutable std::shared_ptr<const TCompiledExpression> Compiled;
};

enum class TTagForm : uint8_t {
  Name,     // <#name>, <#name(p;...)>: expression, value or user function
  Field,    // <#table.field>
  Builtin,  // one of the language's own tags
};

struct TTag {
  TTagForm Form = TTagForm::Name;
  TBuiltinTag Builtin = TBuiltinTag::None;
  QString Name;          // as written, trimmed (Name and Builtin forms)
  QString Table, Field;  // Field form
  bool HasParams = false;
  std::vector<TTagParam> Params;
  bool HasDefault = false;
  TTagText Default;
  QString Source;  // the whole tag as written
};

// Reads a tag text. Constants run up to "<#"; a tag ends at the first ">"
// outside parentheses, double quotes and nested tags.
TTagText ParseTagText(const QString& text);
// True when the text holds "<#" at all (a text without it is a constant).
inline bool HasTagStart(const QString& text) { return text.contains(QLatin1String("<#")); }

}  // namespace ulvek
