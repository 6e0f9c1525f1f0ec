/*
 * Splits a cell text into constant parts and tags, with nested tags held in the parameters and
 * defaults of their outer tag. ParseTagText checks the length, answers text without tags directly
 * and otherwise runs TParser, whose Top, Tag and Inner call each other over one shared position.
 * Built-in tags are recognised through a single table, which also supplies the parameter counts
 * checked after a tag has been read. Broken syntax ends in an ETemplateError that quotes the start
 * of the tag.
 */
#include "reports/template/TagText.h"

#include <array>

#include "reports/template/TemplateError.h"

namespace ulvek {

namespace {

using S = TTagSupport;
// Stands for "no upper limit"; CheckCount compares with a maximum only when it is not negative.
constexpr int Many = -1;

// One table of the language's own tags: name, parameter counts, support.
const std::array<TBuiltinTagInfo, 47> BuiltinTags{{
    {"if", TBuiltinTag::If, 2, 3, S::Supported, false, "if"},
    {"ifs", TBuiltinTag::Ifs, 2, Many, S::Supported, false, "ifs"},
    {"switch", TBuiltinTag::Switch, 3, Many, S::Supported, false, "switch"},
    {"evaluate", TBuiltinTag::Evaluate, 1, 2, S::Supported, false, "evaluate"},
    {"list", TBuiltinTag::List, 1, 4, S::Supported, false, "list"},
    {"aggregate", TBuiltinTag::Aggregate, 2, 4, S::Supported, false, "aggregate"},
    {"lookup", TBuiltinTag::Lookup, 4, 4, S::Supported, false, "lookup"},
    {"array", TBuiltinTag::Array, 0, Many, S::Unsupported, false, "array"},
    {"dbvalue", TBuiltinTag::DbValue, 3, 4, S::Unsupported, false, "dbvalue"},
    {"defined", TBuiltinTag::Defined, 1, 2, S::Supported, false, "defined"},
    {"definedformat", TBuiltinTag::DefinedFormat, 1, 1, S::Supported, false, "defined format"},
    {"=", TBuiltinTag::CellContent, 1, 1, S::Supported, false, "="},
    {"//", TBuiltinTag::Comment, 0, Many, S::Supported, false, "//"},
    {"preprocess", TBuiltinTag::Preprocess, 0, 0, S::Unsupported, true, "preprocess"},
    {"regex", TBuiltinTag::Regex, 3, 4, S::Unsupported, false, "regex"},
    {"include", TBuiltinTag::Include, 0, Many, S::Refused, false, "include"},
    {"swapseries", TBuiltinTag::SwapSeries, 0, Many, S::Refused, true, "swap series"},
    {"deleterow", TBuiltinTag::DeleteRow, 0, 1, S::Supported, true, "delete row"},
    {"deletecolumn", TBuiltinTag::DeleteColumn, 0, 1, S::Supported, true, "delete column"},
    {"deleterange", TBuiltinTag::DeleteRange, 2, 2, S::Supported, true, "delete range"},
    {"deletesheet", TBuiltinTag::DeleteSheet, 0, 0, S::Supported, true, "delete sheet"},
    {"config", TBuiltinTag::Config, 0, 0, S::Supported, true, "config"},
    {"sheetvisible", TBuiltinTag::SheetVisible, 1, 1, S::Supported, true, "sheet visible"},
    {"formatcell", TBuiltinTag::FormatCell, 1, Many, S::Supported, true, "format cell"},
    {"formatrow", TBuiltinTag::FormatRow, 1, Many, S::Supported, true, "format row"},
    {"formatcolumn", TBuiltinTag::FormatColumn, 1, Many, S::Supported, true, "format column"},
    {"formatrange", TBuiltinTag::FormatRange, 2, Many, S::Supported, true, "format range"},
    {"mergerange", TBuiltinTag::MergeRange, 1, 1, S::Supported, true, "merge range"},
    {"rowheight", TBuiltinTag::RowHeight, 1, 5, S::Supported, true, "row height"},
    {"columnwidth", TBuiltinTag::ColumnWidth, 1, 5, S::Supported, true, "column width"},
    {"autofitsettings", TBuiltinTag::AutofitSettings, 0, 5, S::Supported, true, "autofit settings"},
    {"pagebreak", TBuiltinTag::PageBreak, 0, 0, S::Supported, true, "page break"},
    {"columnpagebreak", TBuiltinTag::ColumnPageBreak, 0, 0, S::Supported, true, "column page break"},
    {"autopagebreaks", TBuiltinTag::AutoPageBreaks, 0, 2, S::Unsupported, true, "auto page breaks"},
    {"html", TBuiltinTag::Html, 0, 1, S::Supported, true, "HTML"},
    {"formula", TBuiltinTag::Formula, 0, 0, S::Supported, true, "formula"},
    {"ref", TBuiltinTag::Ref, 1, 4, S::Unsupported, false, "ref"},
    {"imgsize", TBuiltinTag::ImgSize, 0, 2, S::Supported, true, "imgsize"},
    {"imgpos", TBuiltinTag::ImgPos, 2, 4, S::Supported, true, "imgpos"},
    {"imgfit", TBuiltinTag::ImgFit, 0, 4, S::Supported, true, "imgfit"},
    {"imgdelete", TBuiltinTag::ImgDelete, 0, 0, S::Supported, true, "imgdelete"},
    {"errorsinresultfile", TBuiltinTag::ErrorsInResultFile, 0, 0, S::Supported, true, "ErrorsInResultFile"},
    {"semiabsolutereferences", TBuiltinTag::SemiAbsoluteReferences, 0, 0, S::Supported, true,
     "Semi Absolute References"},
    {"absolutereferences", TBuiltinTag::AbsoluteReferences, 0, 0, S::Supported, true, "Absolute References"},
    {"debug", TBuiltinTag::Debug, 0, 0, S::Unsupported, true, "Debug"},
    {"debugintelligentpagebreaks", TBuiltinTag::DebugIntelligentPageBreaks, 0, 0, S::Unsupported, true,
     "Debug Intelligent Page Breaks"},
    {"", TBuiltinTag::None, 0, 0, S::Supported, false, ""},
}};

[[noreturn]] void FailSyntax(const QString& what) { throw ETemplateError(TTemplateErrorClass::Syntax, what); }

// Reads one text from front to back and is used once. The text is held by reference and must
// outlive the parser, while the resulting parts hold text of their own.
class TParser {
 public:
  explicit TParser(const QString& s) : s_(s), n_(int(s.size())) {}

  // Characters gather in one constant until a tag starts, so neighbouring text is a single part.
  // "a<#b>c" gives three parts: a, the tag, c.
  TTagText Top() {
    TTagText t;
    QString constant;
    while (pos_ < n_) {
      if (AtTagStart()) {
        Flush(t, constant);
        t.Parts.push_back({{}, Tag()});
      } else {
        constant += s_[pos_++];
      }
    }
    Flush(t, constant);
    return t;
  }

 private:
  const QString& s_;
  int n_;
  // Shared by all nesting levels: a nested Tag leaves it behind its ">", where the outer level
  // reads on.
  int pos_ = 0;
  int depth_ = 0;

  bool AtTagStart() const { return pos_ + 1 < n_ && s_[pos_] == '<' && s_[pos_ + 1] == '#'; }
  // Empty constants are not stored, so two adjoining tags have no part between them.
  static void Flush(TTagText& t, QString& constant) {
    if (!constant.isEmpty()) t.Parts.push_back({constant, nullptr});
    constant.clear();
  }

  // Tag text inside a tag: up to a top-level stop character (";" or ")" in
  // parameters, ">" in a default), outside quotes and parentheses.
  TTagText Inner(bool inParams, int tagStart) {
    // The stop character stays unread for the caller to judge. With parameters "f(a;b);c" the
    // first stop is the second ";", since the one before it lies inside parentheses.
    TTagText t;
    QString constant;
    int parens = 0;
    bool quoted = false;
    while (pos_ < n_) {
      // Tested before quotes, so a tag inside a quoted text is still a tag.
      if (AtTagStart()) {
        Flush(t, constant);
        t.Parts.push_back({{}, Tag()});
        continue;
      }
      const QChar c = s_[pos_];
      if (c == '"') {
        // A doubled quote switches twice and leaves the state as it was, so "" within a quoted
        // text does not end it. The quotes stay in the constant for Unquote to judge.
        quoted = !quoted;
      } else if (!quoted) {
        if (c == '(') {
          ++parens;
        } else if (c == ')') {
          if (parens == 0) {
            // In parameters this parenthesis closes the tag's own list. A default has no such
            // list, so there an unmatched ")" outside quotes is an error.
            if (inParams) break;
            FailSyntax(QStringLiteral("\"(\" missing before \")\" in tag %1").arg(Excerpt(tagStart)));
          }
          --parens;
        } else if (parens == 0 && ((inParams && c == ';') || (!inParams && c == '>'))) {
          break;
        }
      }
      constant += c;
      ++pos_;
    }
    // A stop character leaves the loop with the position inside the text, so this is the end of
    // the input. The open quote is reported first because it hides any parentheses and stops after
    // it.
    if (pos_ >= n_) {
      if (quoted) FailSyntax(QStringLiteral("closing quote missing in tag %1").arg(Excerpt(tagStart)));
      if (parens > 0 || inParams) FailSyntax(QStringLiteral("\")\" missing in tag %1").arg(Excerpt(tagStart)));
      FailSyntax(QStringLiteral("tag %1 is not closed").arg(Excerpt(tagStart)));
    }
    Flush(t, constant);
    return t;
  }

  // Limits the quoted source in a message to 40 characters, with an ellipsis when more follows.
  QString Excerpt(int start) const {
    QString e = s_.mid(start, 40);
    if (start + 40 < n_) e += QStringLiteral("…");
    return QLatin1Char('"') + e + QLatin1Char('"');
  }

  // Expects the position on "<#" and returns with it behind the closing ">". The name is read
  // first, then its form is settled, then parameters and default follow.
  std::shared_ptr<const TTag> Tag() {
    const int start = pos_;
    // Both normal exits, here and in Comment, lower the count again, so tags side by side do not
    // add up; only real nesting does.
    if (++depth_ > MaxTagNesting)
      throw ETemplateError(TTemplateErrorClass::Limit, QStringLiteral("tags nested deeper than %1").arg(MaxTagNesting));
    pos_ += 2;  // "<#"
    auto tag = std::make_shared<TTag>();

    // The name, a reference or a quoted reference.
    QString name;
    bool quotedRef = false, bracketed = false;
    if (pos_ < n_ && s_[pos_] == '"') {
      ++pos_;
      for (;;) {
        if (pos_ >= n_) FailSyntax(QStringLiteral("closing quote missing in tag %1").arg(Excerpt(start)));
        if (s_[pos_] == '"') {
          // A doubled quote inside the name stands for one quote character.
          if (pos_ + 1 < n_ && s_[pos_ + 1] == '"') {
            name += '"';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        name += s_[pos_++];
      }
      quotedRef = true;
    } else if (pos_ < n_ && s_[pos_] == '[') {
      const int close = s_.indexOf(QLatin1Char(']'), pos_);
      if (close < 0) FailSyntax(QStringLiteral("\"]\" missing in tag %1").arg(Excerpt(start)));
      // Brackets protect the table name, so [a.b].c is table a.b with field c, where a bare a.b.c
      // is split at its first dot.
      tag->Table = s_.mid(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      if (pos_ >= n_ || s_[pos_] != '.')
        FailSyntax(QStringLiteral("\".\" and a field expected after \"]\" in tag %1").arg(Excerpt(start)));
      ++pos_;
      bracketed = true;
    } else if (pos_ + 1 < n_ && s_[pos_] == '/' && s_[pos_ + 1] == '/') {
      // Comments leave before the name is read, since their text need not follow the syntax of a
      // tag.
      return Comment(start, tag);
    }
    while (pos_ < n_) {
      const QChar c = s_[pos_];
      if (c == '(' || c == ';' || c == '>') break;
      // A name must be known while parsing, because it decides the form of the tag.
      if (AtTagStart()) FailSyntax(QStringLiteral("a tag name cannot hold a tag: %1").arg(Excerpt(start)));
      if (quotedRef && !c.isSpace())
        FailSyntax(QStringLiteral("unexpected text after the quoted name in tag %1").arg(Excerpt(start)));
      name += c;
      ++pos_;
    }
    // From here the position is on "(", ";" or ">", so the reads of the current character below
    // stay within the text.
    if (pos_ >= n_) FailSyntax(QStringLiteral("tag %1 is not closed").arg(Excerpt(start)));
    if (!quotedRef) name = name.trimmed();

    if (bracketed) {
      tag->Form = TTagForm::Field;
      tag->Field = name;
      if (tag->Field.isEmpty()) FailSyntax(QStringLiteral("field name missing in tag %1").arg(Excerpt(start)));
    } else if (quotedRef) {
      // The first dot divides the name, and both sides must be present: "a.b.c" gives table a and
      // field b.c.
      const int dot = name.indexOf(QLatin1Char('.'));
      if (dot <= 0 || dot == name.size() - 1)
        FailSyntax(QStringLiteral("a quoted name must read \"table.field\": %1").arg(Excerpt(start)));
      tag->Form = TTagForm::Field;
      tag->Table = name.left(dot);
      tag->Field = name.mid(dot + 1);
    } else if (const TBuiltinTagInfo* info = FindBuiltinTag(name)) {
      tag->Form = TTagForm::Builtin;
      tag->Builtin = info->Tag;
      // Keeps the spelling of the template; the enum value identifies the tag. Built-in names are
      // tried before the plain and dotted ones, so they cannot serve as plain names.
      tag->Name = name;
    } else if (name.isEmpty()) {
      FailSyntax(QStringLiteral("tag name missing in %1").arg(Excerpt(start)));
    } else if (const int dot = int(name.indexOf(QLatin1Char('.'))); dot >= 0) {
      if (dot == 0 || dot == name.size() - 1)
        FailSyntax(QStringLiteral("table or field missing in tag %1").arg(Excerpt(start)));
      tag->Form = TTagForm::Field;
      tag->Table = name.left(dot).trimmed();
      tag->Field = name.mid(dot + 1).trimmed();
    } else {
      tag->Form = TTagForm::Name;
      tag->Name = name;
    }

    if (s_[pos_] == '(') {
      if (tag->Form == TTagForm::Field) FailSyntax(QStringLiteral("a field takes no parameters: %1").arg(Excerpt(start)));
      ++pos_;
      tag->HasParams = true;
      for (;;) {
        const int pstart = pos_;
        TTagParam p;
        p.Raw = Inner(true, start);
        // The untouched text of the parameter, including quotes and blanks but not the ";" or ")"
        // that ended it.
        p.Source = s_.mid(pstart, pos_ - pstart);
        Unquote(p);
        tag->Params.push_back(std::move(p));
        // Inner returns in parameters only at ";" or ")", so anything else here is the closing
        // parenthesis.
        if (s_[pos_] == ';') {
          ++pos_;
          continue;
        }
        ++pos_;  // ")"
        break;
      }
      // "<#f()>" has no parameter at all.
      if (tag->Params.size() == 1 && tag->Params[0].Raw.IsEmpty()) tag->Params.clear();
      while (pos_ < n_ && s_[pos_] == ' ') ++pos_;
      if (pos_ >= n_) FailSyntax(QStringLiteral("tag %1 is not closed").arg(Excerpt(start)));
      // After the parameters only blanks may come before the default or the end of the tag.
      if (s_[pos_] != ';' && s_[pos_] != '>')
        FailSyntax(QStringLiteral("unexpected text after \")\" in tag %1").arg(Excerpt(start)));
    }
    if (s_[pos_] == ';') {
      ++pos_;
      // Set even when nothing follows the ";", so "<#x;>" has an empty default while "<#x>" has
      // none.
      tag->HasDefault = true;
      tag->Default = Inner(false, start);
    }
    ++pos_;  // ">"
    tag->Source = s_.mid(start, pos_ - start);
    // Only built-in tags have known counts. The check waits until the parameter list is complete
    // and the lone empty parameter of "<#f()>" has been removed.
    if (tag->Form == TTagForm::Builtin) CheckCount(*tag, start);
    --depth_;
    return tag;
  }

  // Skips to the closing ">" without reading quotes or nested tags; the text survives only in
  // Source. A ">" inside parentheses does not end the comment, and the test for zero or less still
  // finds the end after a stray ")".
  std::shared_ptr<const TTag> Comment(int start, std::shared_ptr<TTag>& tag) {
    pos_ += 2;
    int parens = 0;
    while (pos_ < n_) {
      const QChar c = s_[pos_];
      if (c == '(') ++parens;
      else if (c == ')') --parens;
      else if (c == '>' && parens <= 0) break;
      ++pos_;
    }
    if (pos_ >= n_) FailSyntax(QStringLiteral("tag %1 is not closed").arg(Excerpt(start)));
    ++pos_;
    tag->Form = TTagForm::Builtin;
    tag->Builtin = TBuiltinTag::Comment;
    tag->Name = QStringLiteral("//");
    tag->Source = s_.mid(start, pos_ - start);
    // Matches the increment in Tag, whose own decrement is not reached for a comment.
    --depth_;
    return tag;
  }

  void CheckCount(const TTag& tag, int start) {
    const TBuiltinTagInfo& info = BuiltinTagInfo(tag.Builtin);
    if (info.Support != TTagSupport::Supported) return;  // answered when evaluated
    const int n = int(tag.Params.size());
    if (n < info.MinParams || (info.MaxParams >= 0 && n > info.MaxParams)) {
      // Words the allowed range for the message: lookup gives "4", if gives "2 to 3", ifs gives
      // "at least 2".
      QString expected = info.MinParams == info.MaxParams ? QString::number(info.MinParams)
                         : info.MaxParams < 0             ? QStringLiteral("at least %1").arg(info.MinParams)
                                              : QStringLiteral("%1 to %2").arg(info.MinParams).arg(info.MaxParams);
      // The excerpt is filled in last, so a "%1" in the template's own text is not taken for a
      // placeholder.
      FailSyntax(QStringLiteral("tag \"%1\" takes %2 parameters, not %3: %4")
               .arg(QString::fromLatin1(info.Title), expected)
               .arg(n)
               .arg(Excerpt(start)));
    }
  }

  // A parameter entirely in double quotes is literal text: the quotes go,
  // "" becomes ", and tags inside stay tags.
  static void Unquote(TTagParam& p) {
    // Set first, so each early return below leaves the parameter as unquoted raw text.
    p.Text = p.Raw;
    auto& parts = p.Raw.Parts;
    // The outer quotes must be in constants, so a parameter that starts or ends with a tag cannot
    // be quoted.
    if (parts.empty() || parts.front().IsTag() || parts.back().IsTag()) return;
    const QString first = parts.front().Constant;
    const QString last = parts.back().Constant;
    int lead = 0;
    while (lead < first.size() && first[lead] == ' ') ++lead;
    int trail = int(last.size()) - 1;
    while (trail >= 0 && last[trail] == ' ') --trail;
    if (lead >= first.size() || first[lead] != '"' || trail < 0 || last[trail] != '"') return;
    // In a single part the two quotes must be different characters. The text "" passes, with lead
    // 0 and trail 1, and becomes a quoted empty text.
    if (parts.size() == 1 && trail <= lead) return;
    // Between the outer quotes, every quote must be doubled.
    TTagText out;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].IsTag()) {
        out.Parts.push_back(parts[i]);
        continue;
      }
      QString c = parts[i].Constant;
      int from = 0, to = int(c.size());
      // Only the first and last parts are cut; those between are taken whole. For "a""b" with no
      // blanks around it, the range runs from 1 to 5 and yields a"b.
      if (i == parts.size() - 1) to = trail;
      if (i == 0) from = lead + 1;
      QString inner;
      for (int k = from; k < to; ++k) {
        if (c[k] == '"') {
          if (k + 1 < to && c[k + 1] == '"') {
            inner += '"';
            ++k;
            continue;
          }
          // As in "a" & "b", which begins and ends with quotes but is an expression; the partly
          // built text is dropped.
          return;  // a lone quote: not one quoted parameter
        }
        inner += c[k];
      }
      if (!inner.isEmpty()) out.Parts.push_back({inner, nullptr});
    }
    // Reached only when all parts have passed, so Text and Quoted change together.
    p.Text = std::move(out);
    p.Quoted = true;
  }
};

}  // namespace

// Removes all white space and lowers the case, so "Delete Row" finds the key deleterow. Keys in
// the table must be written in this form or they cannot match.
QString BuiltinKey(const QString& name) {
  QString k;
  k.reserve(name.size());
  for (QChar c : name)
    if (!c.isSpace()) k += c.toLower();
  return k;
}

const TBuiltinTagInfo* FindBuiltinTag(const QString& name) {
  const QString key = BuiltinKey(name);
  // A blank name has an empty key, like the closing None entry, and must not count as a built-in
  // tag.
  if (key.isEmpty()) return nullptr;
  for (const auto& info : BuiltinTags)
    if (info.Tag != TBuiltinTag::None && key == QLatin1String(info.Key)) return &info;
  return nullptr;
}

const TBuiltinTagInfo& BuiltinTagInfo(TBuiltinTag tag) {
  for (const auto& info : BuiltinTags)
    if (info.Tag == tag) return info;
  // A value without an entry gets the last one, so None must stay at the end of the table.
  return BuiltinTags.back();
}

// Looking at this level is enough, because a nested tag lies inside a part that is itself a tag.
bool TTagText::HasTags() const {
  for (const auto& p : Parts)
    if (p.IsTag()) return true;
  return false;
}

TTagText ParseTagText(const QString& text) {
  // Checked before any other work, so an overlong text fails even when it holds no tag.
  if (text.size() > MaxTagTextLength)
    throw ETemplateError(TTemplateErrorClass::Limit,
                         QStringLiteral("tag text longer than %1 characters").arg(MaxTagTextLength));
  if (!HasTagStart(text)) {
    TTagText t;
    // An empty text gives no parts at all, the same as Top would.
    if (!text.isEmpty()) t.Parts.push_back({text, nullptr});
    return t;
  }
  return TParser(text).Top();
}

}  // namespace ulvek
