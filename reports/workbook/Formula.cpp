/*
 * Turns formula text into a tree of TFormulaNode and back. ParseFormula runs a TParser over the
 * text, a recursive descent with one method for each level of binding, from comparisons in Expr
 * down to single operands in Primary. The methods share one position that moves forward as text is
 * consumed, and an error leaves them as a TParseFail that ParseFormula turns into a null result.
 * FormulaText walks the tree with Write, which relies on the Paren nodes the parser keeps. Sheet
 * names and numbers are written so that the parser can read them again.
 */
#include "reports/workbook/Formula.h"

#include <charconv>
#include <cmath>

#include "reports/workbook/Workbook.h"

namespace ulvek {

namespace {

// The largest row and column a reference may name; column 16384 is XFD.
constexpr int MaxSheetRows = 1048576;
constexpr int MaxSheetColumns = 16384;

const char* const ErrorCodes[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA"};

bool IsLetter(QChar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(QChar c) { return c >= '0' && c <= '9'; }
// Characters that continue a name. They also decide in EndOfName whether something that began like
// a cell is really a longer name.
bool IsNameChar(QChar c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?' || c.unicode() > 127;
}

// Thrown by Fail and caught in ParseFormula; Position is an index into the formula text.
struct TParseFail {
  QString Message;
  int Position;
};

class TParser {
 public:
  explicit TParser(const QString& text) : s_(text), n_(int(text.size())) {}

  // The whole text has to be one expression. In "1 2" the 1 is complete, and the 2 left over is
  // reported at position 2. A leading "=" is not accepted, so the caller passes the text without
  // it.
  std::unique_ptr<TFormulaNode> Parse() {
    SkipSpace();
    if (pos_ >= n_) Fail(QStringLiteral("empty formula"));
    auto root = Expr();
    SkipSpace();
    if (pos_ < n_) Fail(QStringLiteral("unexpected \"%1\"").arg(s_[pos_]));
    return root;
  }

 private:
  using TNode = std::unique_ptr<TFormulaNode>;

  [[noreturn]] void Fail(const QString& message) { throw TParseFail{message, pos_}; }
  [[noreturn]] void Fail(const QString& message, int position) { throw TParseFail{message, position}; }

  // Gives a null character past the end, so callers can compare without checking the length first.
  QChar Peek(int ahead = 0) const { return pos_ + ahead < n_ ? s_[pos_ + ahead] : QChar(); }
  void SkipSpace() {
    while (pos_ < n_ && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) ++pos_;
  }

  static TNode Make(TFormulaKind kind) {
    auto n = std::make_unique<TFormulaNode>();
    n->Kind = kind;
    return n;
  }
  static TNode Binary(const QString& op, TNode l, TNode r) {
    auto n = Make(TFormulaKind::Binary);
    n->Text = op;
    n->Args.push_back(std::move(l));
    n->Args.push_back(std::move(r));
    return n;
  }

  // Counts nesting for as long as the guard lives and so limits the recursion. Expr, a sign and a
  // bracket take one level each: "((1))" reaches 5 and "--1" reaches 3. When the constructor
  // fails, its destructor does not run and the count stays raised; that has no effect, since the
  // parser is given up with the first failure.
  struct TDepth {
    TParser& P;
    explicit TDepth(TParser& p) : P(p) {
      if (++P.depth_ > MaxExpressionNesting) P.Fail(QStringLiteral("formula nested too deep"));
    }
    ~TDepth() { --P.depth_; }
  };

  // The loosest level: comparisons. Like the levels below, it reads one operand of the next
  // tighter level and then loops, so equal operators group from the left: 1-2-3 is (1-2)-3.
  TNode Expr() {
    TDepth guard(*this);
    auto l = Concat();
    for (;;) {
      SkipSpace();
      QString op;
      const QChar c = Peek();
      // The operators of two characters are tested before "<" and ">" alone; otherwise "<=" would
      // be taken as "<" and leave "=" at the start of the right side.
      if (c == '=') op = QStringLiteral("=");
      else if (c == '<' && Peek(1) == '>') op = QStringLiteral("<>");
      else if (c == '<' && Peek(1) == '=') op = QStringLiteral("<=");
      else if (c == '>' && Peek(1) == '=') op = QStringLiteral(">=");
      else if (c == '<') op = QStringLiteral("<");
      else if (c == '>') op = QStringLiteral(">");
      else return l;
      pos_ += int(op.size());
      l = Binary(op, std::move(l), Concat());
    }
  }
  TNode Concat() {
    auto l = Additive();
    for (;;) {
      SkipSpace();
      if (Peek() != '&') return l;
      ++pos_;
      l = Binary(QStringLiteral("&"), std::move(l), Additive());
    }
  }
  TNode Additive() {
    auto l = Term();
    for (;;) {
      SkipSpace();
      const QChar c = Peek();
      if (c != '+' && c != '-') return l;
      ++pos_;
      l = Binary(QString(c), std::move(l), Term());
    }
  }
  TNode Term() {
    auto l = Power();
    for (;;) {
      SkipSpace();
      const QChar c = Peek();
      if (c != '*' && c != '/') return l;
      ++pos_;
      l = Binary(QString(c), std::move(l), Power());
    }
  }
  // Groups from the left as well, so 2^3^2 is (2^3)^2 = 64. Its operands come from Unary, so a
  // sign binds tighter than the power: -2^2 is (-2)^2 = 4, and 2^-1 needs no bracket.
  TNode Power() {
    auto l = Unary();
    for (;;) {
      SkipSpace();
      if (Peek() != '^') return l;
      ++pos_;
      l = Binary(QStringLiteral("^"), std::move(l), Unary());
    }
  }
  // Signs nest by recursion, which is why each takes a depth guard. The percent sign binds
  // tighter: -5% is the minus of 5%.
  TNode Unary() {
    SkipSpace();
    const QChar c = Peek();
    if (c == '-' || c == '+') {
      TDepth guard(*this);
      ++pos_;
      auto n = Make(TFormulaKind::Unary);
      n->Text = QString(c);
      n->Args.push_back(Unary());
      return n;
    }
    return Postfix();
  }
  TNode Postfix() {
    auto n = RangeExpr();
    for (;;) {
      SkipSpace();
      if (Peek() != '%') return n;
      ++pos_;
      auto p = Make(TFormulaKind::Percent);
      p->Args.push_back(std::move(n));
      n = std::move(p);
    }
  }
  // Joins operands at ":" when TryReference has not already taken a whole column or row range. Two
  // cells become one Area that keeps the sheet of the left one, as in Sheet1!A1:B2. What does not
  // fit, such as a function result or a right side with its own sheet, stays a Binary ":" node.
  TNode RangeExpr() {
    auto l = Primary();
    for (;;) {
      SkipSpace();
      if (Peek() != ':') return l;
      ++pos_;
      SkipSpace();
      auto r = Primary();
      TRefCorner a, b;
      if (l->Kind == TFormulaKind::Ref && r->Kind == TFormulaKind::Ref && !r->HasSheet) {
        l->Kind = TFormulaKind::Area;
        l->B = r->A;
      } else if (LineCorner(*l, a) && LineCorner(*r, b) && !r->HasSheet && (a.Row == 0) == (b.Row == 0)) {
        // "A :C" or "1 : 3" written apart are whole columns or rows as well.
        const QString sheet = l->Sheet;
        // Sheet and flag are copied first, because assigning the new node to l destroys the old
        // one.
        const bool hasSheet = l->HasSheet;
        l = Make(TFormulaKind::Area);
        l->A = a, l->B = b;
        l->Sheet = sheet, l->HasSheet = hasSheet;
      } else {
        l = Binary(QStringLiteral(":"), std::move(l), std::move(r));
      }
    }
  }

  // A name that reads as a column ("AB") or a number that reads as a row:
  // one end of a whole-column or whole-row range.
  static bool LineCorner(const TFormulaNode& n, TRefCorner& c) {
    c = {};
    if (n.Kind == TFormulaKind::Number) {
      if (n.Number < 1 || n.Number > MaxSheetRows || n.Number != std::floor(n.Number)) return false;
      c.Row = int(n.Number);
      return true;
    }
    // Three letters are enough, as the last column is XFD. The corner keeps Row 0, which marks a
    // whole column, just as Col 0 marks a whole row.
    if (n.Kind != TFormulaKind::Name || n.Text.size() > 3) return false;
    int col = 0;
    for (QChar ch : n.Text) {
      if (!IsLetter(ch)) return false;
      col = col * 26 + (ch.toUpper().unicode() - 'A' + 1);
    }
    if (col < 1 || col > MaxSheetColumns) return false;
    c.Col = col;
    return true;
  }

  // "$AB" or "AB": a column; returns the length read, 0 when none.
  int ReadColumn(int at, int& col, bool& abs) const {
    // Letters count in base 26 with A as 1: XFD is 24*676 + 6*26 + 4 = 16384. Up to four letters
    // are read, so that a fourth one is noticed and refused instead of being left for the caller.
    int i = at;
    abs = i < n_ && s_[i] == '$';
    if (abs) ++i;
    int c = 0, len = 0;
    while (i < n_ && IsLetter(s_[i]) && len < 4) {
      c = c * 26 + (s_[i].toUpper().unicode() - 'A' + 1);
      ++i, ++len;
    }
    if (len == 0 || len > 3 || c > MaxSheetColumns) return 0;
    col = c;
    return i - at;
  }
  int ReadRow(int at, int& row, bool& abs) const {
    // Stops after eight digits, one more than the largest row has, so r cannot overflow and a
    // longer number still fails the range check. Row 0 is refused, so "A0" is no cell.
    int i = at;
    abs = i < n_ && s_[i] == '$';
    if (abs) ++i;
    long long r = 0;
    int len = 0;
    while (i < n_ && IsDigit(s_[i]) && len < 8) {
      r = r * 10 + (s_[i].unicode() - '0');
      ++i, ++len;
    }
    if (len == 0 || r < 1 || r > MaxSheetRows) return 0;
    row = int(r);
    return i - at;
  }
  // A reference ends where no name, call or sheet name ("D:See!A1") goes on.
  bool EndOfName(int at) const {
    return at >= n_ || !(IsNameChar(s_[at]) || s_[at] == '(' || s_[at] == '$' || s_[at] == '!');
  }

  // A reference at the current position: cell, whole columns or whole rows.
  bool TryReference(TNode& out) {
    // Tries columns, then rows, then a single cell, and moves pos_ only on success, so the caller
    // can go on with another reading of the same text.
    TRefCorner a, b;
    // Whole columns "A:C".
    if (int l1 = ReadColumn(pos_, a.Col, a.ColAbs); l1 && pos_ + l1 < n_ && s_[pos_ + l1] == ':') {
      if (int l2 = ReadColumn(pos_ + l1 + 1, b.Col, b.ColAbs); l2 && EndOfName(pos_ + l1 + 1 + l2)) {
        out = Make(TFormulaKind::Area);
        out->A = a, out->B = b;
        pos_ += l1 + 1 + l2;
        return true;
      }
    }
    // The readers store the "$" flag and perhaps a column before an attempt is given up. Without
    // this reset, "2:5" or "$2:$5" could carry leftovers into the row corners.
    a = b = {};
    // Whole rows "2:5".
    if (int l1 = ReadRow(pos_, a.Row, a.RowAbs); l1 && pos_ + l1 < n_ && s_[pos_ + l1] == ':') {
      if (int l2 = ReadRow(pos_ + l1 + 1, b.Row, b.RowAbs); l2 && EndOfName(pos_ + l1 + 1 + l2)) {
        out = Make(TFormulaKind::Area);
        out->A = a, out->B = b;
        pos_ += l1 + 1 + l2;
        return true;
      }
    }
    a = {};
    if (int l1 = ReadColumn(pos_, a.Col, a.ColAbs)) {
      // The text after the row decides: in LOG10(5) the start reads as column LOG, row 10, but the
      // "(" shows that it is a function name.
      if (int l2 = ReadRow(pos_ + l1, a.Row, a.RowAbs); l2 && EndOfName(pos_ + l1 + l2)) {
        out = Make(TFormulaKind::Ref);
        out->A = a;
        pos_ += l1 + l2;
        return true;
      }
    }
    return false;
  }

  // Matches without regard to case and stores the spelling of the table, so "#n/a" becomes "#N/A".
  bool TryError(TNode& out) {
    if (Peek() != '#') return false;
    for (const char* code : ErrorCodes) {
      const QLatin1String c(code);
      if (s_.mid(pos_, c.size()).compare(c, Qt::CaseInsensitive) == 0) {
        out = Make(TFormulaKind::Error);
        out->Text = c;
        pos_ += int(c.size());
        return true;
      }
    }
    return false;
  }

  TNode NumberLiteral() {
    const int start = pos_;
    while (IsDigit(Peek())) ++pos_;
    if (Peek() == '.') {
      ++pos_;
      while (IsDigit(Peek())) ++pos_;
    }
    // An "E" belongs to the number only when a digit follows, directly or after a sign. The two
    // characters skipped are then the E and that sign or first digit.
    if ((Peek() == 'E' || Peek() == 'e') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      pos_ += 2;
      while (IsDigit(Peek())) ++pos_;
    }
    // from_chars ignores the locale and has to use up the whole piece. A lone "." or a value too
    // large for a double fails at the start of the number.
    const QByteArray digits = s_.mid(start, pos_ - start).toLatin1();
    double v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || p != digits.data() + digits.size() || digits == ".")
      Fail(QStringLiteral("bad number"), start);
    if (!std::isfinite(v)) Fail(QStringLiteral("number out of range"), start);
    auto n = Make(TFormulaKind::Number);
    n->Number = v;
    return n;
  }

  // A doubled quote inside stands for one: "a""b" gives a"b. A missing end is reported at the
  // opening quote, not at the end of the text.
  QString StringLiteral() {
    const int start = pos_;
    ++pos_;
    QString out;
    for (;;) {
      if (pos_ >= n_) Fail(QStringLiteral("missing closing quote"), start);
      if (s_[pos_] == '"') {
        if (Peek(1) == '"') {
          out += '"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        return out;
      }
      out += s_[pos_++];
    }
  }

  // One item of an array constant: text, number, error or Boolean; references and expressions are
  // refused. A minus is folded into the number here instead of making a Unary node.
  TNode Constant() {
    SkipSpace();
    TNode n;
    const QChar c = Peek();
    if (c == '"') {
      n = Make(TFormulaKind::Text);
      n->Text = StringLiteral();
    } else if (c == '-' || IsDigit(c) || c == '.') {
      const bool neg = c == '-';
      if (neg) ++pos_;
      n = NumberLiteral();
      if (neg) n->Number = -n->Number;
    } else if (TryError(n)) {
    } else if (s_.mid(pos_, 4).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
      n = Make(TFormulaKind::Boolean), n->Number = 1, pos_ += 4;
    } else if (s_.mid(pos_, 5).compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
      n = Make(TFormulaKind::Boolean), n->Number = 0, pos_ += 5;
    } else {
      Fail(QStringLiteral("array constant expected"));
    }
    SkipSpace();
    return n;
  }

  // Items are stored flat, row by row, with the row length in ArrayCols: {1,2;3,4} gives four Args
  // and ArrayCols 2. The first row sets the length, and a later row of another length fails. An
  // empty array fails in Constant.
  TNode ArrayLiteral() {
    const int start = pos_;
    ++pos_;
    auto arr = Make(TFormulaKind::Array);
    int cols = 0, inRow = 0;
    for (;;) {
      arr->Args.push_back(Constant());
      ++inRow;
      const QChar c = Peek();
      if (c == ',') {
        ++pos_;
      } else if (c == ';' || c == '}') {
        if (cols == 0) cols = inRow;
        else if (inRow != cols) Fail(QStringLiteral("array rows of different length"), start);
        inRow = 0;
        ++pos_;
        if (c == '}') break;
      } else {
        Fail(QStringLiteral("\",\", \";\" or \"}\" expected"));
      }
    }
    arr->ArrayCols = cols;
    return arr;
  }

  // Reads 'It''s'! as It's and moves past the "!", so that AfterSheet starts at the reference.
  QString QuotedSheet() {
    const int start = pos_;
    ++pos_;
    QString out;
    for (;;) {
      if (pos_ >= n_) Fail(QStringLiteral("missing closing quote"), start);
      if (s_[pos_] == '\'') {
        if (Peek(1) == '\'') {
          out += '\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      out += s_[pos_++];
    }
    if (Peek() != '!') Fail(QStringLiteral("\"!\" expected after sheet name"));
    ++pos_;
    if (out.isEmpty()) Fail(QStringLiteral("empty sheet name"), start);
    return out;
  }

  // What follows "Sheet!": a reference, a reference error or a name.
  TNode AfterSheet(const QString& sheet) {
    TNode n;
    // The empty branch is intended: whichever call succeeds has already filled n, which then gets
    // the sheet below.
    if (TryReference(n) || TryError(n)) {
    } else if (IsLetter(Peek()) || Peek() == '_' || Peek() == '\\') {
      const int start = pos_;
      while (pos_ < n_ && IsNameChar(s_[pos_])) ++pos_;
      n = Make(TFormulaKind::Name);
      n->Text = s_.mid(start, pos_ - start);
    } else {
      Fail(QStringLiteral("reference expected after sheet name"));
    }
    n->Sheet = sheet;
    n->HasSheet = true;
    return n;
  }

  // Called with pos_ at the "(". The name is stored in capitals, so "sum" and "SUM" give the same
  // node. Function nesting has its own limit besides the one in TDepth.
  TNode FunctionCall(const QString& name) {
    if (++functionDepth_ > MaxFunctionNesting)
      Fail(QStringLiteral("more than %1 nested functions").arg(MaxFunctionNesting));
    ++pos_;  // "("
    auto f = Make(TFormulaKind::Function);
    f->Text = name.toUpper();
    SkipSpace();
    if (Peek() == ')') {
      ++pos_;
    } else {
      for (;;) {
        SkipSpace();
        // An argument left out keeps its place as a Missing node: IF(A1,,2) has three Args, and
        // Write puts the two commas back. F() is handled above and has none.
        if (Peek() == ',' || Peek() == ')') f->Args.push_back(Make(TFormulaKind::Missing));
        else f->Args.push_back(Expr());
        if (int(f->Args.size()) > MaxFunctionArguments)
          Fail(QStringLiteral("more than %1 arguments").arg(MaxFunctionArguments));
        SkipSpace();
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        if (Peek() == ')') {
          ++pos_;
          break;
        }
        if (pos_ >= n_) Fail(QStringLiteral("\")\" missing"));
        Fail(QStringLiteral("\",\" or \")\" expected"));
      }
    }
    --functionDepth_;
    return f;
  }

  // Reads a single operand. The order of the attempts matters: TryReference has to come before
  // numbers and names, or "2:5" would start as the number 2 and "A1" as a name.
  TNode Primary() {
    SkipSpace();
    if (pos_ >= n_) Fail(QStringLiteral("formula ends too early"));
    const QChar c = s_[pos_];
    TNode n;
    if (c == '(') {
      TDepth guard(*this);
      const int start = pos_++;
      n = Make(TFormulaKind::Paren);
      n->Args.push_back(Expr());
      SkipSpace();
      if (Peek() != ')') Fail(QStringLiteral("\")\" missing"), start);
      ++pos_;
      return n;
    }
    if (c == '"') {
      n = Make(TFormulaKind::Text);
      n->Text = StringLiteral();
      return n;
    }
    if (c == '{') return ArrayLiteral();
    if (c == '\'') {
      const QString sheet = QuotedSheet();
      return AfterSheet(sheet);
    }
    if (TryError(n)) return n;
    if (TryReference(n)) return n;
    if (IsDigit(c) || c == '.') return NumberLiteral();
    if (IsLetter(c) || c == '_' || c == '\\' || c == '$' || c.unicode() > 127) {
      // "$" is taken along so that a broken reference such as "$A$" is reported whole by the check
      // below.
      const int start = pos_;
      while (pos_ < n_ && (IsNameChar(s_[pos_]) || s_[pos_] == '$')) ++pos_;
      const QString word = s_.mid(start, pos_ - start);
      if (Peek() == '!') {
        ++pos_;
        return AfterSheet(word);
      }
      // Tested before TRUE and FALSE, so "TRUE()" is a function call and not the constant.
      if (Peek() == '(') return FunctionCall(word);
      if (word.contains('$')) Fail(QStringLiteral("bad reference \"%1\"").arg(word), start);
      if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
          word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        n = Make(TFormulaKind::Boolean);
        n->Number = word.size() == 4 ? 1 : 0;
        return n;
      }
      n = Make(TFormulaKind::Name);
      n->Text = word;
      return n;
    }
    Fail(QStringLiteral("unexpected \"%1\"").arg(c));
  }

  // A reference, not a copy: the text has to outlive the parser. ParseFormula holds it for the
  // whole call.
  const QString& s_;
  int n_;
  int pos_ = 0;
  int depth_ = 0;
  int functionDepth_ = 0;
};

// A part that is 0 is not written, so a corner with Row 0 comes out as "A" and one with Col 0 as
// "2".
void AppendCorner(QString& out, const TRefCorner& c) {
  if (c.Col > 0) {
    if (c.ColAbs) out += '$';
    out += ColumnName(c.Col);
  }
  if (c.Row > 0) {
    if (c.RowAbs) out += '$';
    out += QString::number(c.Row);
  }
}

// Adds no brackets of its own and no spaces. Parsed trees carry their brackets as Paren nodes; a
// tree built by hand needs them too, because a product over the sum 1+2 and 3 would be written as
// 1+2*3.
void Write(QString& out, const TFormulaNode& n) {
  auto sheetPrefix = [&] {
    if (n.HasSheet) out += QuotedSheetName(n.Sheet) + '!';
  };
  switch (n.Kind) {
    case TFormulaKind::Number: out += FormulaNumberText(n.Number); break;
    case TFormulaKind::Text:
      out += '"';
      out += QString(n.Text).replace('"', QLatin1String("\"\""));
      out += '"';
      break;
    case TFormulaKind::Boolean: out += n.Number != 0 ? QLatin1String("TRUE") : QLatin1String("FALSE"); break;
    case TFormulaKind::Error:
      sheetPrefix();
      out += n.Text;
      break;
    case TFormulaKind::Ref:
      sheetPrefix();
      AppendCorner(out, n.A);
      break;
    case TFormulaKind::Area:
      sheetPrefix();
      AppendCorner(out, n.A);
      out += ':';
      AppendCorner(out, n.B);
      break;
    case TFormulaKind::Name:
      sheetPrefix();
      out += n.Text;
      break;
    case TFormulaKind::Function:
      out += n.Text;
      out += '(';
      for (size_t i = 0; i < n.Args.size(); ++i) {
        if (i) out += ',';
        Write(out, *n.Args[i]);
      }
      out += ')';
      break;
    case TFormulaKind::Unary:
      out += n.Text;
      Write(out, *n.Args[0]);
      break;
    case TFormulaKind::Binary:
      Write(out, *n.Args[0]);
      out += n.Text;
      Write(out, *n.Args[1]);
      break;
    case TFormulaKind::Percent:
      Write(out, *n.Args[0]);
      out += '%';
      break;
    case TFormulaKind::Paren:
      out += '(';
      Write(out, *n.Args[0]);
      out += ')';
      break;
    case TFormulaKind::Array:
      out += '{';
      for (size_t i = 0; i < n.Args.size(); ++i) {
        // A new row starts where the index is a multiple of ArrayCols: with four items and two
        // columns, ";" stands before item 2 and "," before items 1 and 3.
        if (i) out += (n.ArrayCols > 0 && i % size_t(n.ArrayCols) == 0) ? ';' : ',';
        Write(out, *n.Args[i]);
      }
      out += '}';
      break;
    case TFormulaKind::Missing: break;
  }
}

}  // namespace

// Copies the fields by hand, because Args holds unique_ptr and cannot be copied. A field added to
// TFormulaNode has to be added here, or clones lose it.
std::unique_ptr<TFormulaNode> TFormulaNode::Clone() const {
  auto n = std::make_unique<TFormulaNode>();
  n->Kind = Kind;
  n->Number = Number;
  n->Text = Text;
  n->Sheet = Sheet;
  n->HasSheet = HasSheet;
  n->A = A;
  n->B = B;
  n->ArrayCols = ArrayCols;
  n->Args.reserve(Args.size());
  for (const auto& a : Args) n->Args.push_back(a->Clone());
  return n;
}

// Returns null on failure and fills error if one is given. The length is checked before parsing
// starts, and such an error points to the first character beyond the limit.
std::unique_ptr<TFormulaNode> ParseFormula(const QString& text, TFormulaParseError* error) {
  if (text.size() > MaxFormulaLength) {
    if (error) *error = {QStringLiteral("formula longer than %1 characters").arg(MaxFormulaLength), MaxFormulaLength};
    return nullptr;
  }
  try {
    TParser p(text);
    return p.Parse();
  } catch (const TParseFail& f) {
    if (error) *error = {f.Message, f.Position};
    return nullptr;
  }
}

QString FormulaText(const TFormulaNode& root) {
  QString out;
  Write(out, root);
  return out;
}

// Quotes a name unless the parser would read it back as a sheet name without quotes. A leading
// digit needs them, since Primary would start a number there; an apostrophe inside is doubled, so
// It's becomes 'It''s'.
QString QuotedSheetName(const QString& name) {
  bool plain = !name.isEmpty() && !IsDigit(name[0]);
  for (QChar c : name)
    if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c.unicode() > 127)) plain = false;
  if (plain) {
    // A name that reads as a cell ("A1", "XFD3") or a boolean must be quoted.
    int i = 0;
    while (i < name.size() && IsLetter(name[i])) ++i;
    int j = i;
    while (j < name.size() && IsDigit(name[j])) ++j;
    // One to three letters followed by digits alone, as in TAX2024, look like a cell. The row is
    // not checked against the limit, so a few names get quotes without need, which changes nothing
    // in their meaning.
    if (i > 0 && i <= 3 && j > i && j == name.size()) plain = false;
    if (name.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
      plain = false;
  }
  if (plain) return name;
  return '\'' + QString(name).replace('\'', QLatin1String("''")) + '\'';
}

QString FormulaNumberText(double v) {
  char buf[400];
  // Plain digits where they stay short, an exponent outside that.
  const double a = std::fabs(v);
  // Inside the range 0.00001 is written as it stands, while 1e15 becomes "1E+15". NumberLiteral
  // reads both forms.
  const bool fixed = a == 0 || (a >= 1e-5 && a < 1e15);
  auto [p, ec] =
      std::to_chars(buf, buf + sizeof buf, v, fixed ? std::chars_format::fixed : std::chars_format::scientific);
  if (ec != std::errc()) return QStringLiteral("0");
  QString s = QString::fromLatin1(buf, int(p - buf));
  const int e = int(s.indexOf('e'));
  if (e >= 0) {
    s[e] = 'E';
    if (e + 1 < s.size() && s[e + 1] != '-' && s[e + 1] != '+') s.insert(e + 1, '+');
  }
  return s;
}

}  // namespace ulvek
