/*
 * Turns a condition text into a tree of nodes, runs that tree against one row at a time, and
 * orders rows by a list of keys. TTableFilter::Compile hands the text to TFilterParser, whose
 * methods call each other from the loosest operator down to single values and replace field names
 * by column indexes. Matches then walks the tree with Test, which falls back on Eval where a value
 * is needed. Rows must therefore have the column order of the table used for compiling. The sort
 * ranks values by CompareForSort, which follows other rules than the filter's Compare.
 */
#include "reports/template/TableFilter.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "reports/template/TemplateError.h"

namespace ulvek {

// The operation decides what a node carries: Field uses Column, Literal uses Value, the binary
// operators have two Args, and Not, Neg, IsNull and the date parts have one. A new entry needs its
// own case in Eval, which otherwise ends in an empty value.
enum class TFilterOp : uint8_t {
  Field,
  Literal,
  And,
  Or,
  Not,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Add,
  Sub,
  Mul,
  Div,
  Neg,
  IsNull,
  Year,
  Month,
  Day,
  StrEquals
};

// Eval indexes Args without looking at the size, so the parser must give a node as many children
// as its operation expects. A parent owns its children.
struct TFilterNode {
  TFilterOp Op = TFilterOp::Literal;
  int Column = -1;
  TTemplateValue Value;
  bool IgnoreCase = true;  // STREQUALS
  std::vector<std::unique_ptr<TFilterNode>> Args;
};

namespace {

// Being noreturn, it lets a parser method end in a failure without a return value, as Atom does.
[[noreturn]] void FailFilter(const QString& what) {
  throw ETemplateError(TTemplateErrorClass::Syntax, QStringLiteral("filter: ") + what);
}

// A text of length zero counts as null just like a missing value, so both satisfy ISNULL and "=
// NULL". A text of blanks does not.
bool IsNull(const TTemplateValue& v) { return v.IsEmpty() || (v.IsText() && v.Text.isEmpty()); }

// Text is true only when it reads "true" in any case; the text "1" is false, while the number 1 is
// true. Empty and error values are false.
bool Truth(const TTemplateValue& v) {
  switch (v.Kind) {
    case TTemplateKind::Boolean:
    case TTemplateKind::Number:
    case TTemplateKind::Date: return v.Number != 0;
    case TTemplateKind::Text: return v.Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    default: return false;
  }
}

// The result in out may be used only when this returns true. Empty and error values are refused.
bool AsNumber(const TTemplateValue& v, double& out) {
  if (v.Kind == TTemplateKind::Number || v.Kind == TTemplateKind::Date || v.Kind == TTemplateKind::Boolean) {
    out = v.Number;
    return true;
  }
  return v.IsText() && TemplateTextToNumber(v.Text, out);
}

// <0, 0, >0; numbers numerically (a text that reads as a number counts as
// one when the other side is a number), text without regard to case.
int Compare(const TTemplateValue& a, const TTemplateValue& b) {
  // Two texts stay texts even if both look like numbers: "10" sorts before "9" here, but against
  // the number 9 the text "10" is read as 10 and is greater.
  if (a.IsText() && b.IsText()) return a.Text.compare(b.Text, Qt::CaseInsensitive);
  const bool an = a.Kind == TTemplateKind::Number || a.Kind == TTemplateKind::Date || a.Kind == TTemplateKind::Boolean;
  const bool bn = b.Kind == TTemplateKind::Number || b.Kind == TTemplateKind::Date || b.Kind == TTemplateKind::Boolean;
  if (an || bn) {
    double x, y;
    if (AsNumber(a, x) && AsNumber(b, y)) return x < y ? -1 : x > y ? 1 : 0;
  }
  // Reached when neither side is numeric, or when one side is a number and the other cannot be
  // read as one; both are then compared by their text.
  return TemplateValueText(a).compare(TemplateValueText(b), Qt::CaseInsensitive);
}

// Days since 1899-12-30 with the time as a fraction: 1900-01-01 is 2, and noon on that day is 2.5.
double DateSerial(const QDate& d, int msecs = 0) { return double(QDate(1899, 12, 30).daysTo(d)) + msecs / 86400000.0; }

// The floor drops the time of day and also holds before the start date: -0.5, noon on 1899-12-29,
// goes down to -1 and gives that same day, where cutting towards zero would give the next one.
QDate SerialDate(double serial) { return QDate(1899, 12, 30).addDays(qint64(std::floor(serial))); }

// A recursive descent parser for one text. Logic calls Comparison, then Negation, Sum, Product and
// Atom, so a later method binds tighter. Text and table are held by reference and must outlive the
// parser; the finished tree refers to neither.
class TFilterParser {
 public:
  TFilterParser(const QString& s, const TDataTable& table) : s_(s), table_(table) {}

  std::unique_ptr<TFilterNode> Parse() {
    auto n = Logic();
    Skip();
    // Logic stops at the first thing it cannot use, so leftover text such as a stray ")" would
    // otherwise be ignored.
    if (pos_ < s_.size()) FailFilter(QStringLiteral("unexpected \"%1\"").arg(s_.mid(pos_, 20)));
    return n;
  }

 private:
  const QString& s_;
  const TDataTable& table_;
  int pos_ = 0;
  // Counts the Logic calls now open, that is the whole text plus its open parentheses and function
  // arguments.
  int depth_ = 0;

  void Skip() {
    while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
  }
  // Takes a whole word in any case. On a mismatch only white space has been passed, so the caller
  // can try the next word at once.
  bool Word(const char* w) {
    Skip();
    const int n = int(qstrlen(w));
    if (s_.mid(pos_, n).compare(QLatin1String(w), Qt::CaseInsensitive) != 0) return false;
    const int after = pos_ + n;
    // The word must end here, or a field named "orders" would be read as OR followed by "ders".
    if (after < s_.size() && (s_[after].isLetterOrNumber() || s_[after] == '_')) return false;
    pos_ = after;
    return true;
  }
  // Unlike Word it does not look at what follows, so a caller must try a longer symbol before its
  // own beginning.
  bool Sym(const char* sym) {
    Skip();
    const int n = int(qstrlen(sym));
    if (s_.mid(pos_, n) != QLatin1String(sym)) return false;
    pos_ += n;
    return true;
  }
  // Null children are left out, so Args holds just the operands given, in order.
  static std::unique_ptr<TFilterNode> Make(TFilterOp op, std::unique_ptr<TFilterNode> a = {},
                                           std::unique_ptr<TFilterNode> b = {}) {
    auto n = std::make_unique<TFilterNode>();
    n->Op = op;
    if (a) n->Args.push_back(std::move(a));
    if (b) n->Args.push_back(std::move(b));
    return n;
  }

  // AND and OR share one level and group from the left: "a OR b AND c" becomes (a OR b) AND c.
  // Parentheses are needed for another grouping.
  std::unique_ptr<TFilterNode> Logic() {
    // The outermost call counts as 1, so 99 nested parentheses pass and the hundredth fails. A
    // failure leaves the count raised, which is harmless because the exception ends the parse.
    if (++depth_ > 100) FailFilter(QStringLiteral("nested too deeply"));
    auto left = Comparison();
    for (;;) {
      if (Word("and")) left = Make(TFilterOp::And, std::move(left), Comparison());
      else if (Word("or")) left = Make(TFilterOp::Or, std::move(left), Comparison());
      else break;
    }
    --depth_;
    return left;
  }
  std::unique_ptr<TFilterNode> Comparison() {
    auto left = Negation();
    for (;;) {
      TFilterOp op;
      // The two-character signs come first; with "<" tried earlier, "<=" would leave a "=" where
      // an operand is expected.
      if (Sym("<=")) op = TFilterOp::Le;
      else if (Sym(">=")) op = TFilterOp::Ge;
      else if (Sym("<>")) op = TFilterOp::Ne;
      else if (Sym("<")) op = TFilterOp::Lt;
      else if (Sym(">")) op = TFilterOp::Gt;
      else if (Sym("=")) op = TFilterOp::Eq;
      else break;
      // A chain groups from the left: "a < b < c" compares the Boolean result of a < b with c.
      left = Make(op, std::move(left), Negation());
    }
    return left;
  }
  // NOT takes one sum, not a comparison: "NOT a = b" reads as (NOT a) = b, and "NOT (a = b)"
  // negates the comparison.
  std::unique_ptr<TFilterNode> Negation() {
    if (Word("not")) return Make(TFilterOp::Not, Sum());
    return Sum();
  }
  // Looping instead of recursing keeps subtraction left to right: 10 - 4 - 3 is (10 - 4) - 3 = 3.
  std::unique_ptr<TFilterNode> Sum() {
    auto left = Product();
    for (;;) {
      if (Sym("+")) left = Make(TFilterOp::Add, std::move(left), Product());
      else if (Sym("-")) left = Make(TFilterOp::Sub, std::move(left), Product());
      else break;
    }
    return left;
  }
  std::unique_ptr<TFilterNode> Product() {
    auto left = Atom();
    for (;;) {
      if (Sym("*")) left = Make(TFilterOp::Mul, std::move(left), Atom());
      else if (Sym("/")) left = Make(TFilterOp::Div, std::move(left), Atom());
      else break;
    }
    return left;
  }

  // Reads a text in single quotes and leaves the position behind the closing one. A doubled quote
  // stands for one, so 'it''s' gives it's.
  QString Quoted() {
    Skip();
    if (pos_ >= s_.size() || s_[pos_] != '\'') FailFilter(QStringLiteral("quoted text expected"));
    ++pos_;
    QString out;
    for (;;) {
      if (pos_ >= s_.size()) FailFilter(QStringLiteral("closing quote missing"));
      if (s_[pos_] == '\'') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
          out += '\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        return out;
      }
      out += s_[pos_++];
    }
  }
  static std::unique_ptr<TFilterNode> Literal(const TTemplateValue& v) {
    auto n = Make(TFilterOp::Literal);
    n->Value = v;
    return n;
  }
  // Dates become serial numbers while compiling, so a row is compared with a plain number. A time
  // alone is a fraction of a day: 06:00:00 gives 0.25. The formats are fixed, and a text that does
  // not fit them fails the compile.
  std::unique_ptr<TFilterNode> DateLiteral(const char* kind) {
    const QString text = Quoted().trimmed();
    const QString k = QLatin1String(kind);
    if (k == QLatin1String("d")) {
      const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
      if (!d.isValid()) FailFilter(QStringLiteral("not a date: '%1'").arg(text));
      return Literal(TTemplateValue::FromDate(DateSerial(d)));
    }
    if (k == QLatin1String("t")) {
      const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
      if (!t.isValid()) FailFilter(QStringLiteral("not a time: '%1'").arg(text));
      return Literal(TTemplateValue::FromDate(t.msecsSinceStartOfDay() / 86400000.0));
    }
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) FailFilter(QStringLiteral("not a timestamp: '%1'").arg(text));
    return Literal(TTemplateValue::FromDate(DateSerial(dt.date(), dt.time().msecsSinceStartOfDay())));
  }
  // Looking up the column here reports an unknown field before a row is read, as a Name error
  // rather than a Syntax error.
  std::unique_ptr<TFilterNode> FieldNode(const QString& name) {
    const int col = table_.ColumnIndex(name.trimmed());
    if (col < 0)
      throw ETemplateError(TTemplateErrorClass::Name, QStringLiteral("filter: no field \"%1\"").arg(name.trimmed()));
    auto n = Make(TFilterOp::Field);
    n->Column = col;
    return n;
  }
  // The closing parenthesis is left for the caller, because STREQUALS still has a word to read
  // after its two arguments.
  std::vector<std::unique_ptr<TFilterNode>> Arguments(int count) {
    if (!Sym("(")) FailFilter(QStringLiteral("\"(\" expected"));
    std::vector<std::unique_ptr<TFilterNode>> args;
    for (int i = 0; i < count; ++i) {
      if (i > 0 && !Sym(",")) FailFilter(QStringLiteral("\",\" expected"));
      args.push_back(Logic());
    }
    return args;
  }
  void Close() {
    if (!Sym(")")) FailFilter(QStringLiteral("\")\" missing"));
  }

  // Chooses the kind of operand by its first character and consumes it whole. It is the only level
  // that goes back up to Logic, through parentheses and function arguments.
  std::unique_ptr<TFilterNode> Atom() {
    Skip();
    if (pos_ >= s_.size()) FailFilter(QStringLiteral("value expected at the end"));
    const QChar c = s_[pos_];
    if (c == '(') {
      ++pos_;
      auto n = Logic();
      Close();
      return n;
    }
    if (c == '-') {
      ++pos_;
      // The minus applies to the next operand alone, so -a * b is (-a) * b.
      return Make(TFilterOp::Neg, Atom());
    }
    if (c == '\'') return Literal(TTemplateValue::FromText(Quoted()));
    if (c == '[') {
      // The name runs to the next "]", which lets it hold blanks, operators or a reserved word.
      const int close = s_.indexOf(QLatin1Char(']'), pos_);
      if (close < 0) FailFilter(QStringLiteral("\"]\" missing"));
      const QString name = s_.mid(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return FieldNode(name);
    }
    if (c == '{') {
      ++pos_;
      std::unique_ptr<TFilterNode> n;
      // Word checks where the word ends, so "t" does not match the start of "ts" and the order of
      // these tests is free.
      if (Word("ts")) n = DateLiteral("ts");
      else if (Word("d")) n = DateLiteral("d");
      else if (Word("t")) n = DateLiteral("t");
      else FailFilter(QStringLiteral("d, t or ts expected after \"{\""));
      if (!Sym("}")) FailFilter(QStringLiteral("\"}\" missing"));
      return n;
    }
    if (c.isDigit() || c == '.') {
      // Only digits and dots belong to a number. In "1e5" the number ends after the 1, and the
      // rest is then rejected as unexpected text.
      const int start = pos_;
      while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == '.')) ++pos_;
      double v;
      if (!TemplateTextToNumber(s_.mid(start, pos_ - start), v))
        FailFilter(QStringLiteral("not a number: %1").arg(s_.mid(start, pos_ - start)));
      return Literal(TTemplateValue::FromNumber(v));
    }
    if (c.isLetter() || c == '_' || c == '#') {
      const int start = pos_;
      while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == '_' || s_[pos_] == '#')) ++pos_;
      const QString word = s_.mid(start, pos_ - start);
      const QString w = word.toLower();
      // These words win over fields of the same name; such a field must be written in brackets, as
      // in [date].
      if (w == QLatin1String("true")) return Literal(TTemplateValue::FromBoolean(true));
      if (w == QLatin1String("false")) return Literal(TTemplateValue::FromBoolean(false));
      if (w == QLatin1String("null")) return Literal({});
      if (w == QLatin1String("date")) return DateLiteral("d");
      if (w == QLatin1String("time")) return DateLiteral("t");
      if (w == QLatin1String("timestamp")) return DateLiteral("ts");
      Skip();
      // A function name counts as one only before "(", so a field called Year works without
      // brackets.
      const bool call = pos_ < s_.size() && s_[pos_] == '(';
      if (call) {
        TFilterOp op;
        int count = 1;
        if (w == QLatin1String("isnull")) op = TFilterOp::IsNull;
        else if (w == QLatin1String("year")) op = TFilterOp::Year;
        else if (w == QLatin1String("month")) op = TFilterOp::Month;
        else if (w == QLatin1String("day")) op = TFilterOp::Day;
        else if (w == QLatin1String("strequals")) op = TFilterOp::StrEquals, count = 2;
        else FailFilter(QStringLiteral("unknown function %1").arg(word));
        auto n = Make(op);
        n->Args = Arguments(count);
        if (op == TFilterOp::StrEquals) {
          // The third argument is a bare keyword, not an expression, and it is required: the
          // default of IgnoreCase is never relied on here.
          if (!Sym(",")) FailFilter(QStringLiteral("STREQUALS needs ignorecase or samecase"));
          if (Word("ignorecase")) n->IgnoreCase = true;
          else if (Word("samecase")) n->IgnoreCase = false;
          else FailFilter(QStringLiteral("STREQUALS needs ignorecase or samecase"));
        }
        Close();
        return n;
      }
      return FieldNode(word);
    }
    FailFilter(QStringLiteral("unexpected \"%1\"").arg(s_.mid(pos_, 20)));
  }
};

TTemplateValue Eval(const TFilterNode& n, const TTemplateValues& row);

// An operand that is not a number makes the result empty, as does a division by zero. CompareOp
// treats that as null, so "a / 0 > 1" is false instead of an error.
TTemplateValue Arith(TFilterOp op, const TTemplateValue& a, const TTemplateValue& b) {
  double x, y;
  if (!AsNumber(a, x) || !AsNumber(b, y)) return {};
  switch (op) {
    case TFilterOp::Add: return TTemplateValue::FromNumber(x + y);
    case TFilterOp::Sub: return TTemplateValue::FromNumber(x - y);
    case TFilterOp::Mul: return TTemplateValue::FromNumber(x * y);
    default: return y == 0 ? TTemplateValue{} : TTemplateValue::FromNumber(x / y);
  }
}

// Null equals null and differs from anything else, and an ordering with null is false on either
// side. For an empty x, "x <> 5" is true, "x < 5" is false, and "x <= NULL" is false too.
bool CompareOp(TFilterOp op, const TTemplateValue& a, const TTemplateValue& b) {
  const bool na = IsNull(a), nb = IsNull(b);
  if (na || nb) {
    if (op == TFilterOp::Eq) return na && nb;
    if (op == TFilterOp::Ne) return !(na && nb);
    return false;
  }
  const int c = Compare(a, b);
  switch (op) {
    case TFilterOp::Eq: return c == 0;
    case TFilterOp::Ne: return c != 0;
    case TFilterOp::Lt: return c < 0;
    case TFilterOp::Gt: return c > 0;
    case TFilterOp::Le: return c <= 0;
    default: return c >= 0;
  }
}

bool Test(const TFilterNode& n, const TTemplateValues& row);

TTemplateValue Eval(const TFilterNode& n, const TTemplateValues& row) {
  switch (n.Op) {
    // A row may be shorter than the table; its missing columns read as empty.
    case TFilterOp::Field: return size_t(n.Column) < row.size() ? row[size_t(n.Column)] : TTemplateValue{};
    case TFilterOp::Literal: return n.Value;
    case TFilterOp::And:
      return TTemplateValue::FromBoolean(Truth(Eval(*n.Args[0], row)) && Truth(Eval(*n.Args[1], row)));
    case TFilterOp::Or:
      return TTemplateValue::FromBoolean(Truth(Eval(*n.Args[0], row)) || Truth(Eval(*n.Args[1], row)));
    case TFilterOp::Not: return TTemplateValue::FromBoolean(!Truth(Eval(*n.Args[0], row)));
    case TFilterOp::Eq:
    case TFilterOp::Ne:
    case TFilterOp::Lt:
    case TFilterOp::Gt:
    case TFilterOp::Le:
    case TFilterOp::Ge: {
      // Fields are compared in place, without copying their values.
      const TTemplateValue* a = nullptr;
      const TTemplateValue* b = nullptr;
      // These hold computed operands, since a and b are only pointers; they must live until
      // CompareOp has run.
      TTemplateValue va, vb;
      const TFilterNode& l = *n.Args[0];
      const TFilterNode& r = *n.Args[1];
      // Gives a missing column an address to point at.
      static const TTemplateValue empty;
      if (l.Op == TFilterOp::Field) a = size_t(l.Column) < row.size() ? &row[size_t(l.Column)] : &empty;
      else if (l.Op == TFilterOp::Literal) a = &l.Value;
      else va = Eval(l, row), a = &va;
      if (r.Op == TFilterOp::Field) b = size_t(r.Column) < row.size() ? &row[size_t(r.Column)] : &empty;
      else if (r.Op == TFilterOp::Literal) b = &r.Value;
      else vb = Eval(r, row), b = &vb;
      return TTemplateValue::FromBoolean(CompareOp(n.Op, *a, *b));
    }
    case TFilterOp::Add:
    case TFilterOp::Sub:
    case TFilterOp::Mul:
    case TFilterOp::Div: return Arith(n.Op, Eval(*n.Args[0], row), Eval(*n.Args[1], row));
    case TFilterOp::Neg: {
      double x;
      const TTemplateValue v = Eval(*n.Args[0], row);
      return AsNumber(v, x) ? TTemplateValue::FromNumber(-x) : TTemplateValue{};
    }
    case TFilterOp::IsNull: return TTemplateValue::FromBoolean(IsNull(Eval(*n.Args[0], row)));
    case TFilterOp::Year:
    case TFilterOp::Month:
    case TFilterOp::Day: {
      double x;
      const TTemplateValue v = Eval(*n.Args[0], row);
      QDate d;
      // Only the first ten characters count, so "2024-03-05 10:00" still yields the date. A value
      // that is not text goes through SerialDate, and one that gives no valid date makes the
      // result empty.
      if (v.IsText()) d = QDate::fromString(v.Text.left(10), QStringLiteral("yyyy-MM-dd"));
      else if (AsNumber(v, x)) d = SerialDate(x);
      if (!d.isValid()) return {};
      return TTemplateValue::FromNumber(n.Op == TFilterOp::Year    ? d.year()
                                        : n.Op == TFilterOp::Month ? d.month()
                                                                   : d.day());
    }
    case TFilterOp::StrEquals: {
      // Both sides are compared as text, without numeric reading and without CompareOp's null
      // rule: the texts '1.0' and '1' differ.
      const QString a = TemplateValueText(Eval(*n.Args[0], row));
      const QString b = TemplateValueText(Eval(*n.Args[1], row));
      return TTemplateValue::FromBoolean(a.compare(b, n.IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0);
    }
  }
  return {};
}

// The truth of a node; logic and comparisons without building values.
bool Test(const TFilterNode& n, const TTemplateValues& row) {
  switch (n.Op) {
    // The right side is not evaluated once the left has decided the answer; the same holds for OR.
    case TFilterOp::And: return Test(*n.Args[0], row) && Test(*n.Args[1], row);
    case TFilterOp::Or: return Test(*n.Args[0], row) || Test(*n.Args[1], row);
    case TFilterOp::Not: return !Test(*n.Args[0], row);
    case TFilterOp::Eq:
    case TFilterOp::Ne:
    case TFilterOp::Lt:
    case TFilterOp::Gt:
    case TFilterOp::Le:
    // Relies on a Boolean value keeping its truth in Number, as Truth does.
    case TFilterOp::Ge: return Eval(n, row).Number != 0;
    default: return Truth(Eval(n, row));
  }
}

// Groups kinds for sorting: numbers and dates mix in one group, then text, Booleans, errors, and
// last empty values together with empty text. SortRows tests for the 4, so keep both in step.
int KindRank(const TTemplateValue& v) {
  switch (v.Kind) {
    case TTemplateKind::Number:
    case TTemplateKind::Date: return 0;
    case TTemplateKind::Text: return v.Text.isEmpty() ? 4 : 1;
    case TTemplateKind::Boolean: return 2;
    case TTemplateKind::Error: return 3;
    default: return 4;
  }
}

}  // namespace

// Blank text leaves the root null, which Matches takes as "keep the row". Copies of the filter
// share one tree that is const from here on.
TTableFilter TTableFilter::Compile(const QString& text, const TDataTable& table) {
  TTableFilter f;
  if (text.trimmed().isEmpty()) return f;
  f.root_ = TFilterParser(text, table).Parse();
  return f;
}

bool TTableFilter::Matches(const TTemplateValues& row) const { return !root_ || Test(*root_, row); }

std::vector<TSortKey> CompileSort(const QString& text, const TDataTable& table) {
  std::vector<TSortKey> keys;
  for (QString item : text.split(QLatin1Char(','))) {
    item = item.trimmed();
    if (item.isEmpty()) continue;
    TSortKey k;
    QString name = item;
    const QString low = item.toLower();
    // The blank before the word is part of the test, so a field simply named "desc" is not taken
    // for a direction. "[Total] DESC" loses five characters, then its brackets, and sorts Total
    // downwards.
    if (low.endsWith(QLatin1String(" desc"))) {
      k.Descending = true;
      name = item.left(item.size() - 5).trimmed();
    } else if (low.endsWith(QLatin1String(" asc"))) {
      name = item.left(item.size() - 4).trimmed();
    }
    if (name.startsWith('[') && name.endsWith(']')) name = name.mid(1, name.size() - 2);
    k.Column = table.ColumnIndex(name.trimmed());
    if (k.Column < 0)
      throw ETemplateError(TTemplateErrorClass::Name, QStringLiteral("sort: no field \"%1\"").arg(name.trimmed()));
    keys.push_back(k);
  }
  return keys;
}

// The rank decides first, so a text that looks like a number still sorts behind real numbers,
// unlike in Compare. Errors are ordered by their text.
int CompareForSort(const TTemplateValue& a, const TTemplateValue& b) {
  const int ra = KindRank(a), rb = KindRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0:
    case 2: return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
    case 1:
    case 3: return a.Text.compare(b.Text, Qt::CaseInsensitive);
    default: return 0;
  }
}

void SortRows(std::vector<TDataTable::TRow>& rows, const std::vector<TSortKey>& keys) {
  if (keys.empty()) return;
  static const TTemplateValue empty;
  std::stable_sort(rows.begin(), rows.end(), [&](const TDataTable::TRow& x, const TDataTable::TRow& y) {
    for (const auto& k : keys) {
      const TTemplateValue& a = size_t(k.Column) < x->size() ? (*x)[size_t(k.Column)] : empty;
      const TTemplateValue& b = size_t(k.Column) < y->size() ? (*y)[size_t(k.Column)] : empty;
      // Empty values are settled before the direction is applied; otherwise DESC would move them
      // to the front. Two empty values leave the decision to the next key.
      const bool ea = KindRank(a) == 4, eb = KindRank(b) == 4;
      if (ea || eb) {
        if (ea != eb) return eb;  // empty values last in either direction
        continue;
      }
      const int c = CompareForSort(a, b);
      if (c != 0) return k.Descending ? c > 0 : c < 0;
    }
    // Rows equal in all keys must compare as false both ways, which std::stable_sort needs and
    // which keeps their former order.
    return false;
  });
}

}  // namespace ulvek
