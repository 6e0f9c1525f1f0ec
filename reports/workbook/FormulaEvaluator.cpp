/*
 * Computes parsed formula trees into values and recalculates a workbook's formulas in dependency
 * order. Eval walks a tree and passes functions to Call, which finds the built-in in a table or
 * asks Resolver for a user function. References stay ranges until an operator or function needs a
 * single value, and Reduce then picks the cell. Inside operators and functions an error travels as
 * a thrown TErr and is turned back into an ordinary error value. Recalculate stores results in the
 * cells, and later formulas read them there, so a formula has to be computed after the ones it
 * refers to.
 */
#include "reports/workbook/FormulaEvaluator.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace ulvek {

namespace {

const QString ErrValue = QStringLiteral("#VALUE!");
const QString ErrDiv0 = QStringLiteral("#DIV/0!");
const QString ErrRef = QStringLiteral("#REF!");
const QString ErrName = QStringLiteral("#NAME?");
const QString ErrNum = QStringLiteral("#NUM!");
const QString ErrNA = QStringLiteral("#N/A");

// Limits names defined through other names, both in evaluation and in the dependency walk of
// Recalculate. A name that refers to itself ends as #NAME? instead of exhausting the stack.
constexpr int MaxNameDepth = 50;
// The longest text that TextResult and REPT let through; a text of exactly this length still
// passes.
constexpr int MaxTextLength = 32767;

// Text of a number inside formulas: up to 15 significant digits.
QString NumberText(double v) {
  // Negative zero also equals 0 and is caught here; printf would write it as "-0".
  if (v == 0) return QStringLiteral("0");
  char buf[40];
  // Fifteen digits hide the binary rounding of doubles: 0.1+0.2 becomes "0.3" rather than
  // 0.30000000000000004.
  std::snprintf(buf, sizeof buf, "%.15G", v);
  QString s = QString::fromLatin1(buf);
  const int e = int(s.indexOf('E'));
  if (e >= 0) {
    // "1E+20" rather than "1E+020"; the mantissa loses trailing zeros.
    QString mant = s.left(e), exp = s.mid(e + 1);
    // printf writes the sign of an exponent even when it is positive, so the first character here
    // is "+" or "-" and the digits start after it. At least two digits are kept: "1E-05" stays as
    // it is.
    const QChar sign = exp[0];
    exp = exp.mid(1);
    while (exp.size() > 2 && exp[0] == '0') exp.remove(0, 1);
    s = mant + 'E' + sign + exp;
  }
  return s;
}

// Reads a number with an optional percent sign: " 50 %" gives 0.5. Empty text and infinities are
// refused. `out` may be overwritten on failure too, so it counts only when the result is true.
bool ParseNumberText(const QString& text, double& out) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  bool percent = t.endsWith('%');
  bool ok = false;
  out = (percent ? t.left(t.size() - 1).trimmed() : t).toDouble(&ok);
  if (ok && percent) out /= 100;
  return ok && std::isfinite(out);
}

// Turns a date into a day number, with months and days outside their usual range rolled over:
// month 14 of 2024 is February 2025, and day 0 is the last day of the month before. The result
// means something only when `ok` is true.
long long DateSerial(int y, int m, int d, bool date1904, bool& ok) {
  // Years 0 to 1899 count from 1900 in this date system: 24 means 1924, and 1899 means 3799.
  if (y >= 0 && y < 1900 && !date1904) y += 1900;
  if (y >= 0 && y < 1904 && date1904) y += 1900;
  const long long total = (long long)y * 12 + (m - 1);
  // Floor rather than integer division, so that months below 1 step back a year. For year 2024 and
  // month 0 the total is 24287, which gives year 2023 and month 12.
  const int yy = int(std::floor(double(total) / 12));
  const int mm = int(total - (long long)yy * 12) + 1;
  ok = yy >= 1 && yy <= 9999;
  if (!ok) return 0;
  const QDate date = QDate(yy, mm, 1).addDays(d - 1);
  if (date1904) {
    const long long s = QDate(1904, 1, 1).daysTo(date);
    ok = s >= 0 && date.year() <= 9999;
    return s;
  }
  long long s = QDate(1899, 12, 30).daysTo(date);
  // Spreadsheets count a 29 February 1900 that never existed. From 1 March 1900 (61) the base of
  // 30 December 1899 fits; earlier dates are one lower, so 1 January 1900 goes from 2 to 1 and 28
  // February from 60 to 59. No real date yields 60.
  if (s < 61) --s;
  ok = s >= 0 && date.year() <= 9999;
  return s;
}

// The inverse of DateSerial. In the 1900 system two days have no real date and are written out by
// hand: day 0 reads as 0 January 1900 and day 60 as 29 February 1900. Around day 60 the base date
// changes, so 59 is 28 February and 61 is 1 March.
void SerialDate(long long day, bool date1904, int& y, int& m, int& d) {
  if (date1904) {
    const QDate q = QDate(1904, 1, 1).addDays(day);
    y = q.year(), m = q.month(), d = q.day();
  } else if (day == 0) {
    y = 1900, m = 1, d = 0;
  } else if (day == 60) {
    y = 1900, m = 2, d = 29;
  } else {
    const QDate q = day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
    y = q.year(), m = q.month(), d = q.day();
  }
}

// "*" any run, "?" one character, "~" escapes; without regard to case.
bool WildcardMatch(const QString& pattern, const QString& text) {
  const int pn = int(pattern.size()), tn = int(text.size());
  // starP and starT remember the last "*" and the text position its run currently ends at; starP
  // is -1 until a star is seen. Returning to the last star is enough, since an earlier one could
  // not match more by taking a longer run.
  int p = 0, t = 0, starP = -1, starT = 0;
  while (t < tn) {
    // An escaped character is compared literally, so "~*" matches only a star. A "~" at the very
    // end of the pattern has nothing to escape and is compared as itself further down.
    if (p < pn && pattern[p] == '~' && p + 1 < pn) {
      if (pattern[p + 1].toLower() == text[t].toLower()) {
        p += 2, ++t;
        continue;
      }
    } else if (p < pn && pattern[p] == '*') {
      starP = p++, starT = t;
      continue;
    } else if (p < pn && (pattern[p] == '?' || pattern[p].toLower() == text[t].toLower())) {
      ++p, ++t;
      continue;
    }
    if (starP < 0) return false;
    // On a mismatch the last star swallows one more character and matching resumes behind it. For
    // "a*c" and "abcc" the star takes "b", then "bc", and only then does the final "c" meet the
    // end of the text.
    p = starP + 1, t = ++starT;
  }
  while (p < pn && pattern[p] == '*') ++p;
  return p == pn;
}

// "~" counts as well: a pattern with only escapes must still go through WildcardMatch, or its
// tildes would be compared as text.
bool HasWildcard(const QString& s) { return s.contains('*') || s.contains('?') || s.contains('~'); }

// Codes 128 to 159 are looked up; the others are their own Unicode code point, as in Latin-1. The
// caller keeps n between 1 and 255.
QChar Cp1252(int n) {
  static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (n >= 128 && n < 160) return QChar(high[n - 128]);
  return QChar(n);
}

// The type order of comparisons: numbers < texts < booleans.
int TypeRank(const TEvalValue& v) {
  // Rank 3 gathers what has no place in the order: errors, empty values, and ranges or arrays not
  // yet reduced.
  return v.Kind == TEvalKind::Number ? 0 : v.Kind == TEvalKind::Text ? 1 : v.Kind == TEvalKind::Boolean ? 2 : 3;
}

// Returns a negative, zero or positive number; for texts it need not be -1 or 1, so callers test
// only the sign. The parameters are copies because empty values are filled in first.
int Compare(TEvalValue a, TEvalValue b) {
  auto fill = [](TEvalValue& e, const TEvalValue& other) {
    if (e.Kind != TEvalKind::Empty) return;
    if (other.Kind == TEvalKind::Text) e = TEvalValue::FromText({});
    else if (other.Kind == TEvalKind::Boolean) e = TEvalValue::FromBoolean(false);
    else e = TEvalValue::FromNumber(0);
  };
  // An empty value takes the type of the other side, so a blank cell equals 0, an empty text and
  // FALSE alike. With both empty, `a` becomes 0 first and `b` then follows it, which makes them
  // equal.
  fill(a, b);
  fill(b, a);
  const int ra = TypeRank(a), rb = TypeRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (a.Kind == TEvalKind::Text) return a.Text.compare(b.Text, Qt::CaseInsensitive);
  return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
}

}  // namespace

TEvalValue TEvalValue::FromNumber(double v) {
  TEvalValue r;
  // Overflow and undefined results are caught here for the whole evaluator, so arithmetic need not
  // check for them: 1E+200*1E+200 ends as #NUM!.
  if (!std::isfinite(v)) return FromError(ErrNum);
  r.Kind = TEvalKind::Number, r.Number = v;
  return r;
}
TEvalValue TEvalValue::FromText(const QString& s) {
  TEvalValue r;
  r.Kind = TEvalKind::Text, r.Text = s;
  return r;
}
TEvalValue TEvalValue::FromBoolean(bool b) {
  TEvalValue r;
  // Booleans keep 1 or 0 in Number, which lets arithmetic and the logical functions read both
  // kinds from the same field.
  r.Kind = TEvalKind::Boolean, r.Number = b ? 1 : 0;
  return r;
}
TEvalValue TEvalValue::FromError(const QString& code) {
  TEvalValue r;
  // An error's code travels in Text; Kind alone tells it from a text that happens to read "#REF!".
  r.Kind = TEvalKind::Error, r.Text = code;
  return r;
}
TEvalValue TEvalValue::FromCell(const TCellValue& v) {
  switch (v.Kind) {
    case TCellKind::Empty: return {};
    case TCellKind::Number: return FromNumber(v.Number);
    case TCellKind::Text:
    case TCellKind::RichText: return FromText(v.Text);
    case TCellKind::Boolean: return FromBoolean(v.Number != 0);
    case TCellKind::Error: return FromError(v.Text);
  }
  return {};
}
TCellValue TEvalValue::ToCell() const {
  switch (Kind) {
    case TEvalKind::Number: return TCellValue::FromNumber(Number);
    case TEvalKind::Text: return TCellValue::FromText(Text);
    case TEvalKind::Boolean: return TCellValue::FromBoolean(Number != 0);
    case TEvalKind::Error: return TCellValue::FromError(Text);
    // A formula that only points at a blank cell shows 0. Ranges and arrays have no cell form and
    // fall to #VALUE! below, which is why EvaluateToCell reduces them first.
    case TEvalKind::Empty: return TCellValue::FromNumber(0);
    default: return TCellValue::FromError(ErrValue);
  }
}

// The place of the formula being computed. Sheet resolves references without a sheet name; Row and
// Col decide which cell of a range Reduce picks.
struct TFormulaEvaluator::TCtx {
  const TWorksheet* Sheet;
  int Row, Col;
};

namespace {

// What a built-in function gets: its evaluated arguments and the place it
// is computed at.
struct TArgs {
  std::vector<TEvalValue> V;
  const TWorksheet* Sheet;
  int Row, Col;
  TFormulaEvaluator* Ev;
  size_t size() const { return V.size(); }
};

// Reads a scalar argument; an error is thrown as the function's result.
struct TErr {
  // Caught in Call and in the operator cases of Eval. Code that calls Num, Txt or AsBool has to
  // run inside one of those.
  TEvalValue V;
};

// A cell that is not stored reads as empty, just like a stored cell without a value.
TEvalValue CellAt(const TWorksheet* sheet, int row, int col) {
  const TCell* c = sheet->Cell(row, col);
  return c ? TEvalValue::FromCell(c->Value) : TEvalValue{};
}

// Reduces a range or array to one value the way a cell does: the cell in
// the formula's own row or column, else #VALUE!.
TEvalValue Reduce(const TEvalValue& v, int row, int col) {
  if (v.Kind == TEvalKind::Range) {
    const TCellRange& r = v.Range;
    if (r.Top == r.Bottom && r.Left == r.Right) return CellAt(v.Sheet, r.Top, r.Left);
    // In row 5, A1:A10 used as a single value gives A5; in row 12 it gives #VALUE!. A one-row
    // range goes by the formula's column in the same way.
    if (r.Left == r.Right && row >= r.Top && row <= r.Bottom) return CellAt(v.Sheet, row, r.Left);
    if (r.Top == r.Bottom && col >= r.Left && col <= r.Right) return CellAt(v.Sheet, r.Top, col);
    return TEvalValue::FromError(ErrValue);
  }
  // An array gives its first item wherever the formula stands, and an array without items gives an
  // empty value.
  if (v.Kind == TEvalKind::Array) return v.Items && !v.Items->empty() ? (*v.Items)[0] : TEvalValue{};
  return v;
}

// Converts one already reduced value to a number. Text must read as a number or the result is
// #VALUE!, an error is passed on with its own code, and a range or array that was not reduced is
// #VALUE! as well.
double Num(const TEvalValue& v) {
  switch (v.Kind) {
    case TEvalKind::Empty: return 0;
    case TEvalKind::Number:
    case TEvalKind::Boolean: return v.Number;
    case TEvalKind::Text: {
      double d = 0;
      if (!ParseNumberText(v.Text, d)) throw TErr{TEvalValue::FromError(ErrValue)};
      return d;
    }
    case TEvalKind::Error: throw TErr{v};
    default: throw TErr{TEvalValue::FromError(ErrValue)};
  }
}

// The text form as "&" and the text functions see it: numbers go through NumberText, so they carry
// no cell format.
QString Txt(const TEvalValue& v) {
  switch (v.Kind) {
    case TEvalKind::Empty: return {};
    case TEvalKind::Number: return NumberText(v.Number);
    case TEvalKind::Text: return v.Text;
    case TEvalKind::Boolean: return v.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TEvalKind::Error: throw TErr{v};
    default: throw TErr{TEvalValue::FromError(ErrValue)};
  }
}

bool AsBool(const TEvalValue& v) {
  switch (v.Kind) {
    case TEvalKind::Empty: return false;
    case TEvalKind::Number:
    case TEvalKind::Boolean: return v.Number != 0;
    case TEvalKind::Text:
      // Only the two words are accepted as text, in either case; "1" gives #VALUE! although the
      // number 1 is true.
      if (v.Text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) return true;
      if (v.Text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) return false;
      throw TErr{TEvalValue::FromError(ErrValue)};
    case TEvalKind::Error: throw TErr{v};
    default: throw TErr{TEvalValue::FromError(ErrValue)};
  }
}

// Every value of a range (existing cells only unless `withEmpty`) or array.
template <class F>
void ForEachCell(const TEvalValue& v, F&& f, bool withEmpty = false) {
  if (v.Kind == TEvalKind::Array) {
    for (const TEvalValue& e : *v.Items) f(e);
    return;
  }
  // Anything but an array is read as a range here, so callers test with IsRef first; a plain value
  // has no sheet to walk.
  const TCellRange& r = v.Range;
  if (withEmpty) {
    for (int row = r.Top; row <= r.Bottom; ++row)
      for (int col = r.Left; col <= r.Right; ++col) f(CellAt(v.Sheet, row, col));
    return;
  }
  const auto& rows = v.Sheet->Rows();
  // Only stored rows and cells are visited, so a whole-column range costs no more than its
  // contents. The binary search relies on the cells of a row being sorted by column.
  for (auto it = rows.lower_bound(r.Top); it != rows.end() && it->first <= r.Bottom; ++it) {
    const auto& cells = it->second.Cells;
    auto c = std::lower_bound(cells.begin(), cells.end(), r.Left, [](const TCell& x, int col) { return x.Col < col; });
    for (; c != cells.end() && c->Col <= r.Right; ++c) f(TEvalValue::FromCell(c->Value));
  }
}

bool IsRef(const TEvalValue& v) { return v.Kind == TEvalKind::Range || v.Kind == TEvalKind::Array; }

// Numbers of the arguments: numbers in ranges, anything convertible given directly.
template <class F>
void ForEachNumber(const TArgs& a, F&& f) {
  for (const TEvalValue& v : a.V) {
    // A boolean or numeric text inside a range is skipped, while the same value given directly is
    // converted: SUM("3",TRUE) is 4, but cells holding these two add nothing. An error stops the
    // walk either way.
    if (IsRef(v)) {
      ForEachCell(v, [&](const TEvalValue& e) {
        if (e.Kind == TEvalKind::Error) throw TErr{e};
        if (e.Kind == TEvalKind::Number) f(e.Number);
      });
    } else if (v.Kind != TEvalKind::Empty) {  // empty: an argument left out
      f(Num(v));
    }
  }
}

TEvalValue Arg(const TArgs& a, size_t i) { return i < a.V.size() ? Reduce(a.V[i], a.Row, a.Col) : TEvalValue{}; }
double NumArg(const TArgs& a, size_t i, double def) {
  // The default stands in only for an argument beyond the end of the list. One that is present but
  // empty counts as 0.
  if (i >= a.V.size()) return def;
  return Num(Arg(a, i));
}

// A whole-number argument, kept to a range where arithmetic on it is safe.
int IntArg(const TArgs& a, size_t i, double def) {
  const double v = std::trunc(NumArg(a, i, def));
  // The clamp comes before the cast because converting a double outside the range of int is
  // undefined. Fractions were cut toward zero: 2.9 gives 2 and -2.9 gives -2.
  return int(std::clamp(v, -1e9, 1e9));
}

// A criterion of SUMIF and COUNTIF.
struct TCriterion {
  // A criterion without an operator means equality.
  QString Op = QStringLiteral("=");
  // Numeric and IsBool tell which of the three values below applies; when neither is set the
  // criterion is a text.
  bool Numeric = false;
  double Number = 0;
  QString Text;
  bool Boolean = false;
  bool IsBool = false;

  explicit TCriterion(const TEvalValue& c) {
    if (c.Kind == TEvalKind::Number) {
      Numeric = true, Number = c.Number;
      return;
    }
    if (c.Kind == TEvalKind::Boolean) {
      IsBool = true, Boolean = c.Number != 0;
      return;
    }
    QString s = c.Kind == TEvalKind::Text ? c.Text : QString();
    // The two-character operators come first; otherwise "<=5" would be taken as "<" with the text
    // "=5".
    for (const char* op : {"<=", ">=", "<>", "<", ">", "="})
      if (s.startsWith(QLatin1String(op))) {
        Op = QLatin1String(op);
        s = s.mid(int(std::strlen(op)));
        break;
      }
    double d = 0;
    if (ParseNumberText(s, d)) Numeric = true, Number = d;
    else if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) IsBool = true, Boolean = true;
    else if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) IsBool = true, Boolean = false;
    // The text is kept for numbers and booleans too, so only the flags tell what kind of criterion
    // this is.
    Text = s;
  }
  // `cmp` is the sign of the cell's value compared with the criterion, not the other way round:
  // for ">10" and a cell of 12 it is 1.
  bool Test(int cmp) const {
    if (Op == QLatin1String("=")) return cmp == 0;
    if (Op == QLatin1String("<>")) return cmp != 0;
    if (Op == QLatin1String("<")) return cmp < 0;
    if (Op == QLatin1String(">")) return cmp > 0;
    if (Op == QLatin1String("<=")) return cmp <= 0;
    return cmp >= 0;
  }
  bool Matches(const TEvalValue& v) const {
    // Numeric text equals a number only under "=", so "5" stored as text matches the criterion 5
    // but not ">4". Whatever is not comparable with the number satisfies only "<>".
    if (Numeric) {
      double x = 0;
      if (v.Kind == TEvalKind::Number) x = v.Number;
      else if (v.Kind == TEvalKind::Text && Op == QLatin1String("=") && ParseNumberText(v.Text, x)) {
      } else return Op == QLatin1String("<>");
      return Test(x < Number ? -1 : x > Number ? 1 : 0);
    }
    if (IsBool) {
      if (v.Kind != TEvalKind::Boolean) return Op == QLatin1String("<>");
      return Test(int(v.Number) - int(Boolean));
    }
    // Without a text after the operator the test is for blankness: "=" accepts blank cells and
    // empty texts, "<>" accepts the rest, and the ordering operators match nothing.
    if (Text.isEmpty()) {
      const bool empty = v.Kind == TEvalKind::Empty || (v.Kind == TEvalKind::Text && v.Text.isEmpty());
      return Op == QLatin1String("<>") ? !empty : Op == QLatin1String("=") ? empty : false;
    }
    if (v.Kind != TEvalKind::Text) return Op == QLatin1String("<>");
    // Wildcards work only for equality and inequality; comparing the match with "=" turns the
    // answer round for "<>". Under "<" or ">" a star is an ordinary character.
    if ((Op == QLatin1String("=") || Op == QLatin1String("<>")) && HasWildcard(Text))
      return WildcardMatch(Text, v.Text) == (Op == QLatin1String("="));
    return Test(v.Text.compare(Text, Qt::CaseInsensitive));
  }
};

// The cells of a range (or items of an array) as a grid.
struct TGrid {
  int Rows = 0, Cols = 0;
  TEvalValue V;
  // A plain value becomes a grid of one cell, so lookups need no special case for it.
  explicit TGrid(const TEvalValue& v) : V(v) {
    if (v.Kind == TEvalKind::Range) Rows = v.Range.Bottom - v.Range.Top + 1, Cols = v.Range.Right - v.Range.Left + 1;
    else if (v.Kind == TEvalKind::Array) Rows = v.Rows, Cols = v.Cols;
    else Rows = Cols = 1;
  }
  // Does not check bounds; callers stay below Rows and Cols. Array items lie row by row, so in a
  // grid of 3 columns item (1, 2) has index 5. For the range B3:D5 the same position is D4.
  TEvalValue At(int r, int c) const {  // 0-based
    if (V.Kind == TEvalKind::Range) return CellAt(V.Sheet, V.Range.Top + r, V.Range.Left + c);
    if (V.Kind == TEvalKind::Array) return (*V.Items)[size_t(r * Cols + c)];
    return V;
  }
};

// Position (0-based) of a value in a row or column, -1 when none; type 0
// exact (wildcards in text), 1 largest not above, -1 smallest not below.
int Lookup(const TEvalValue& key, const TGrid& g, bool byRow, int type) {
  const int n = byRow ? g.Cols : g.Rows;
  int best = -1;
  for (int i = 0; i < n; ++i) {
    const TEvalValue v = byRow ? g.At(0, i) : g.At(i, 0);
    // Blank cells never match and never end the search, in either kind of lookup.
    if (v.Kind == TEvalKind::Empty) continue;
    if (type == 0) {
      if (key.Kind == TEvalKind::Text && v.Kind == TEvalKind::Text && HasWildcard(key.Text)) {
        if (WildcardMatch(key.Text, v.Text)) return i;
      } else if (TypeRank(v) == TypeRank(key) && Compare(v, key) == 0) {
        return i;
      }
      continue;
    }
    // Values of another type are passed over, so a text heading above a column of numbers does not
    // stop the search.
    if (TypeRank(v) != TypeRank(key)) continue;
    const int c = Compare(v, key);
    if (type > 0) {
      // Expects ascending values and stops at the first one above the key: in 10, 20, 30 the key
      // 25 gives position 1. Among equal values the last one wins. The branch below does the same
      // for descending values.
      if (c <= 0) best = i;
      else break;
    } else {
      if (c >= 0) best = i;
      else break;
    }
  }
  return best;
}

using TFnImpl = TEvalValue (*)(TArgs&);
// Min and Max bound the argument count. Call checks them before Impl runs, so a function may read
// V[0] to V[Min-1] without looking at the size.
struct TFn {
  const char* Name;
  int Min, Max;
  TFnImpl Impl;
};

// Mode 0 rounds half away from zero, 1 rounds away from zero and -1 toward it. Negative digit
// counts round to tens, hundreds and so on: 1234 with mode 1 and -2 digits is scaled to 12.34,
// raised to 13 and returned as 1300.
TEvalValue Round(TArgs& a, int mode) {
  const double v = NumArg(a, 0, 0);
  const int d = IntArg(a, 1, 0);
  if (d > 15) return TEvalValue::FromNumber(v);
  if (d < -308) return TEvalValue::FromNumber(0);
  if (mode == 0) return TEvalValue::FromNumber(RoundHalfAway(v, d));
  const double p = std::pow(10.0, d);
  double x = v * p;
  const double xr = std::round(x);
  // Scaling leaves tiny errors that ceil would turn into a whole step: 0.07*100 is
  // 7.000000000000001, and without this snap rounding up to 2 digits would give 0.08.
  if (std::fabs(x - xr) < 1e-9 * std::max(1.0, std::fabs(x))) x = xr;
  x = mode > 0 ? (x < 0 ? std::floor(x) : std::ceil(x)) : std::trunc(x);
  return TEvalValue::FromNumber(x / p);
}

// One pass serves four functions: kind 0 is the sum, 1 the minimum, 2 the maximum and anything
// else the average.
TEvalValue Aggregate(TArgs& a, int kind) {
  double sum = 0, mn = HUGE_VAL, mx = -HUGE_VAL;
  long long n = 0;
  ForEachNumber(a, [&](double x) {
    sum += x, ++n;
    mn = std::min(mn, x), mx = std::max(mx, x);
  });
  switch (kind) {
    case 0: return TEvalValue::FromNumber(sum);
    // Without a single number the minimum and maximum are 0, not the infinities they started from,
    // and the average is #DIV/0!.
    case 1: return TEvalValue::FromNumber(n ? mn : 0);
    case 2: return TEvalValue::FromNumber(n ? mx : 0);
    default: return n ? TEvalValue::FromNumber(sum / double(n)) : TEvalValue::FromError(ErrDiv0);
  }
}

// There is no early exit: an error in a later argument still becomes the result after a value that
// already settles the answer. Texts in ranges are ignored; a text given directly must be TRUE or
// FALSE.
TEvalValue Logical(TArgs& a, bool isAnd) {
  bool any = false, result = isAnd;
  auto take = [&](bool b) {
    any = true;
    result = isAnd ? (result && b) : (result || b);
  };
  for (const TEvalValue& v : a.V) {
    if (IsRef(v)) {
      ForEachCell(v, [&](const TEvalValue& e) {
        if (e.Kind == TEvalKind::Error) throw TErr{e};
        if (e.Kind == TEvalKind::Number || e.Kind == TEvalKind::Boolean) take(e.Number != 0);
      });
    } else if (v.Kind != TEvalKind::Empty) {
      take(AsBool(v));
    }
  }
  // A range of blanks and texts alone holds nothing to judge, so the result is #VALUE! rather than
  // the starting value.
  if (!any) return TEvalValue::FromError(ErrValue);
  return TEvalValue::FromBoolean(result);
}

TEvalValue Find(TArgs& a, bool search) {
  const QString what = Txt(Arg(a, 0)), within = Txt(Arg(a, 1));
  const int start = IntArg(a, 2, 1);
  // Positions count from 1. The one just behind the last character is still allowed.
  if (start < 1 || start > within.size() + 1) return TEvalValue::FromError(ErrValue);
  if (!search) {
    const int i = int(within.indexOf(what, start - 1, Qt::CaseSensitive));
    return i < 0 ? TEvalValue::FromError(ErrValue) : TEvalValue::FromNumber(i + 1);
  }
  if (!HasWildcard(what)) {
    const int i = int(within.indexOf(what, start - 1, Qt::CaseInsensitive));
    return i < 0 ? TEvalValue::FromError(ErrValue) : TEvalValue::FromNumber(i + 1);
  }
  // Tries each start with growing lengths, since WildcardMatch compares whole texts and cannot
  // search by itself. Only the start is reported, so the first length that fits will do: "b?d" in
  // "abcd" gives 2.
  for (int i = start - 1; i <= within.size(); ++i)
    for (int len = 0; i + len <= within.size(); ++len)
      if (WildcardMatch(what, within.mid(i, len))) return TEvalValue::FromNumber(i + 1);
  return TEvalValue::FromError(ErrValue);
}

TEvalValue IndexFn(TArgs& a) {
  const TEvalValue& ref = a.V[0];
  TGrid g(ref);
  int r = IntArg(a, 1, 0), c = IntArg(a, 2, 0);
  // In a one-row area a single index counts columns: INDEX(A1:E1,3) is C1, not row 3.
  if (a.size() < 3 && g.Rows == 1 && g.Cols > 1) c = r, r = 1;
  if (r < 0 || c < 0 || r > g.Rows || c > g.Cols) return TEvalValue::FromError(ErrRef);
  if (ref.Kind == TEvalKind::Range) {
    // A range in gives a range out, so the result can still be summed or joined with ":". An index
    // of 0 leaves that direction whole: INDEX(A1:C9,0,2) is B1:B9.
    TEvalValue out = ref;
    if (r > 0) out.Range.Top = out.Range.Bottom = ref.Range.Top + r - 1;
    if (c > 0) out.Range.Left = out.Range.Right = ref.Range.Left + c - 1;
    if (r == 0 && c == 0 && g.Cols == 1) return ref;
    return out;
  }
  // Arrays cannot return a whole row or column here. Index 0 or a missing index works only for a
  // single item, or for a one-column array with the row given.
  if (r == 0 || c == 0) {
    if (g.Rows == 1 && g.Cols == 1) return g.At(0, 0);
    if (g.Cols == 1 && r > 0) return g.At(r - 1, 0);
    return TEvalValue::FromError(ErrValue);
  }
  return g.At(r - 1, c - 1);
}

TEvalValue SumIf(TArgs& a, bool count) {
  if (!IsRef(a.V[0])) return TEvalValue::FromError(ErrValue);
  const TCriterion crit(Arg(a, 1));
  const TGrid range(a.V[0]);
  double sum = 0;
  if (count) {
    long long n = 0;
    if (crit.Text.isEmpty() && !crit.Numeric && !crit.IsBool) {
      // An empty criterion counts the empty cells too.
      for (int r = 0; r < range.Rows; ++r)
        for (int c = 0; c < range.Cols; ++c) n += crit.Matches(range.At(r, c));
    } else {
      ForEachCell(a.V[0], [&](const TEvalValue& e) { n += crit.Matches(e); });
    }
    return TEvalValue::FromNumber(double(n));
  }
  // Without a third range the tested cells themselves are added up.
  TEvalValue sumRange = a.size() > 2 && IsRef(a.V[2]) ? a.V[2] : a.V[0];
  if (sumRange.Kind == TEvalKind::Range) {
    // Only the top left corner of the sum range matters; its size is taken from the tested range.
    // SUMIF(A1:A10,">0",C1) therefore adds from C1:C10.
    sumRange.Range.Bottom = sumRange.Range.Top + range.Rows - 1;
    sumRange.Range.Right = sumRange.Range.Left + range.Cols - 1;
  }
  const TGrid sums(sumRange);
  for (int r = 0; r < range.Rows; ++r)
    for (int c = 0; c < range.Cols; ++c) {
      if (!crit.Matches(range.At(r, c))) continue;
      // The size is adjusted only for ranges, so an array may be smaller than the tested range;
      // matches beyond its edge add nothing.
      if (r >= sums.Rows || c >= sums.Cols) continue;
      const TEvalValue s = sums.At(r, c);
      // An error counts only in a cell whose criterion matched; errors beside other cells do not
      // reach the result.
      if (s.Kind == TEvalKind::Error) return s;
      if (s.Kind == TEvalKind::Number) sum += s.Number;
    }
  return TEvalValue::FromNumber(sum);
}

double SerialNow(const TArgs& a, bool withTime) {
  // Clock replaces the system time when it is set, which gives repeatable results for TODAY and
  // NOW.
  const QDateTime now = a.Ev->Clock ? a.Ev->Clock() : QDateTime::currentDateTime();
  const bool d1904 = a.Ev->Workbook().Date1904;
  bool ok = false;
  double s = double(DateSerial(now.date().year(), now.date().month(), now.date().day(), d1904, ok));
  // The time is the fraction of a day, from its 86,400,000 milliseconds: noon adds 0.5.
  if (withTime) s += now.time().msecsSinceStartOfDay() / 86400000.0;
  return s;
}

TEvalValue DatePart(TArgs& a, int part) {
  const double v = NumArg(a, 0, 0);
  // Serial 2958465 is 31 December 9999 in the 1900 system; the fraction lets any time on that day
  // through. The floor below drops the time before the date is split.
  if (v < 0 || v > 2958465.99999) return TEvalValue::FromError(ErrNum);
  int y = 0, m = 0, d = 0;
  SerialDate((long long)std::floor(v), a.Ev->Workbook().Date1904, y, m, d);
  return TEvalValue::FromNumber(part == 0 ? y : part == 1 ? m : d);
}

TEvalValue TextResult(const QString& s) {
  if (s.size() > MaxTextLength) return TEvalValue::FromError(ErrValue);
  return TEvalValue::FromText(s);
}

// IF and IFERROR are missing from the table on purpose: functions listed here get their arguments
// already evaluated, while those two must leave the branch they do not take alone. Names are upper
// case, as FindFunction compares them exactly.
const TFn Functions[] = {
    {"AND", 1, 255, [](TArgs& a) { return Logical(a, true); }},
    {"OR", 1, 255, [](TArgs& a) { return Logical(a, false); }},
    {"NOT", 1, 1, [](TArgs& a) { return TEvalValue::FromBoolean(!AsBool(Arg(a, 0))); }},
    {"ISBLANK", 1, 1,
     [](TArgs& a) {
       // The reduced value must be empty, and the argument itself must be a reference or left out;
       // an empty item taken from an array gives FALSE.
       return TEvalValue::FromBoolean(Arg(a, 0).Kind == TEvalKind::Empty &&
                                      (a.V[0].Kind == TEvalKind::Range || a.V[0].Kind == TEvalKind::Empty));
     }},
    {"ISNUMBER", 1, 1, [](TArgs& a) { return TEvalValue::FromBoolean(Arg(a, 0).Kind == TEvalKind::Number); }},
    {"ISTEXT", 1, 1, [](TArgs& a) { return TEvalValue::FromBoolean(Arg(a, 0).Kind == TEvalKind::Text); }},
    {"ISERROR", 1, 1, [](TArgs& a) { return TEvalValue::FromBoolean(Arg(a, 0).Kind == TEvalKind::Error); }},
    {"LEN", 1, 1, [](TArgs& a) { return TEvalValue::FromNumber(double(Txt(Arg(a, 0)).size())); }},
    {"LEFT", 1, 2,
     [](TArgs& a) {
       const QString s = Txt(Arg(a, 0));
       const double n = NumArg(a, 1, 1);
       if (n < 0) return TEvalValue::FromError(ErrValue);
       // The count is capped before the cast, so a huge number simply takes the whole text.
       return TEvalValue::FromText(s.left(int(std::min(n, 1e9))));
     }},
    {"RIGHT", 1, 2,
     [](TArgs& a) {
       const QString s = Txt(Arg(a, 0));
       const double n = NumArg(a, 1, 1);
       if (n < 0) return TEvalValue::FromError(ErrValue);
       return TEvalValue::FromText(s.right(int(std::min(n, 1e9))));
     }},
    {"MID", 3, 3,
     [](TArgs& a) {
       const QString s = Txt(Arg(a, 0));
       const double start = NumArg(a, 1, 1), n = NumArg(a, 2, 0);
       if (start < 1 || n < 0) return TEvalValue::FromError(ErrValue);
       // A start behind the end is no error but gives an empty text. It also keeps the cast of
       // `start` below within the length of the text.
       if (start > s.size()) return TEvalValue::FromText({});
       return TEvalValue::FromText(s.mid(int(start) - 1, int(std::min(n, 1e9))));
     }},
    {"FIND", 2, 3, [](TArgs& a) { return Find(a, false); }},
    {"SEARCH", 2, 3, [](TArgs& a) { return Find(a, true); }},
    {"SUBSTITUTE", 3, 4,
     [](TArgs& a) {
       QString s = Txt(Arg(a, 0));
       const QString from = Txt(Arg(a, 1)), to = Txt(Arg(a, 2));
       if (from.isEmpty()) return TEvalValue::FromText(s);
       if (a.size() < 4) return TextResult(s.replace(from, to));
       const double which = NumArg(a, 3, 1);
       if (which < 1) return TEvalValue::FromError(ErrValue);
       int at = -1;
       for (int k = 0; k < int(which); ++k) {
         at = int(s.indexOf(from, at + 1));
         // When the text holds fewer occurrences than asked for, it comes back unchanged.
         if (at < 0) return TEvalValue::FromText(s);
       }
       return TextResult(s.replace(at, from.size(), to));
     }},
    {"TRIM", 1, 1,
     [](TArgs& a) {
       const QString s = Txt(Arg(a, 0));
       QString out;
       for (QChar c : s) {
         // Keeps the first space of a run and drops leading ones, so at most one space can be left
         // at the end for the chop below. Only the plain space counts, not tabs or no-break
         // spaces.
         if (c == ' ' && (out.isEmpty() || out.back() == ' ')) continue;
         out += c;
       }
       if (out.endsWith(' ')) out.chop(1);
       return TEvalValue::FromText(out);
     }},
    {"UPPER", 1, 1, [](TArgs& a) { return TEvalValue::FromText(Txt(Arg(a, 0)).toUpper()); }},
    {"LOWER", 1, 1, [](TArgs& a) { return TEvalValue::FromText(Txt(Arg(a, 0)).toLower()); }},
    {"CONCATENATE", 1, 255,
     [](TArgs& a) {
       QString s;
       for (size_t i = 0; i < a.size(); ++i) s += Txt(Arg(a, i));
       return TextResult(s);
     }},
    {"TEXT", 2, 2,
     [](TArgs& a) {
       TEvalValue v = Arg(a, 0);
       const QString code = Txt(Arg(a, 1));
       if (v.Kind == TEvalKind::Error) return v;
       double d = 0;
       // Text that reads as a number is formatted as that number; other text goes to DisplayText
       // as text.
       if (v.Kind == TEvalKind::Text && ParseNumberText(v.Text, d)) v = TEvalValue::FromNumber(d);
       if (v.Kind == TEvalKind::Empty) v = TEvalValue::FromNumber(0);
       return TextResult(DisplayText(v.ToCell(), code, a.Ev->Settings, a.Ev->Workbook().Date1904));
     }},
    {"VALUE", 1, 1,
     [](TArgs& a) {
       const TEvalValue v = Arg(a, 0);
       if (v.Kind == TEvalKind::Number || v.Kind == TEvalKind::Error) return v;
       if (v.Kind == TEvalKind::Empty) return TEvalValue::FromNumber(0);
       double d = 0;
       if (v.Kind == TEvalKind::Text && ParseNumberText(v.Text, d)) return TEvalValue::FromNumber(d);
       // Booleans end up here too: VALUE(TRUE) is #VALUE!, although arithmetic would take TRUE as
       // 1.
       return TEvalValue::FromError(ErrValue);
     }},
    {"REPT", 2, 2,
     [](TArgs& a) {
       const QString s = Txt(Arg(a, 0));
       const double n = NumArg(a, 1, 0);
       // The length is checked before anything is built, and in double, so a huge repeat count
       // cannot overflow the product.
       if (n < 0 || double(s.size()) * std::floor(n) > MaxTextLength) return TEvalValue::FromError(ErrValue);
       return TEvalValue::FromText(s.repeated(int(n)));
     }},
    {"CHAR", 1, 1,
     [](TArgs& a) {
       const double n = std::trunc(NumArg(a, 0, 0));
       if (n < 1 || n > 255) return TEvalValue::FromError(ErrValue);
       return TEvalValue::FromText(QString(Cp1252(int(n))));
     }},
    {"ROUND", 2, 2, [](TArgs& a) { return Round(a, 0); }},
    {"ROUNDUP", 2, 2, [](TArgs& a) { return Round(a, 1); }},
    {"ROUNDDOWN", 2, 2, [](TArgs& a) { return Round(a, -1); }},
    {"INT", 1, 1, [](TArgs& a) { return TEvalValue::FromNumber(std::floor(NumArg(a, 0, 0))); }},
    {"MOD", 2, 2,
     [](TArgs& a) {
       const double n = NumArg(a, 0, 0), d = NumArg(a, 1, 0);
       if (d == 0) return TEvalValue::FromError(ErrDiv0);
       // Floor gives the result the sign of the divisor: MOD(-3,2) is -3 - 2*(-2) = 1, where C's
       // remainder would be -1.
       return TEvalValue::FromNumber(n - d * std::floor(n / d));
     }},
    {"ABS", 1, 1, [](TArgs& a) { return TEvalValue::FromNumber(std::fabs(NumArg(a, 0, 0))); }},
    {"SUM", 1, 255, [](TArgs& a) { return Aggregate(a, 0); }},
    {"MIN", 1, 255, [](TArgs& a) { return Aggregate(a, 1); }},
    {"MAX", 1, 255, [](TArgs& a) { return Aggregate(a, 2); }},
    {"AVERAGE", 1, 255, [](TArgs& a) { return Aggregate(a, 3); }},
    {"SUMIF", 2, 3, [](TArgs& a) { return SumIf(a, false); }},
    {"COUNTIF", 2, 2, [](TArgs& a) { return SumIf(a, true); }},
    {"COUNT", 1, 255,
     [](TArgs& a) {
       long long n = 0;
       for (const TEvalValue& v : a.V) {
         // Errors are simply not counted here, unlike in SUM. In ranges only real numbers count;
         // given directly, booleans and numeric texts do too.
         if (IsRef(v)) ForEachCell(v, [&](const TEvalValue& e) { n += e.Kind == TEvalKind::Number; });
         else if (v.Kind == TEvalKind::Number || v.Kind == TEvalKind::Boolean) ++n;
         else if (v.Kind == TEvalKind::Text) {
           double d = 0;
           n += ParseNumberText(v.Text, d);
         }
       }
       return TEvalValue::FromNumber(double(n));
     }},
    {"COUNTA", 1, 255,
     [](TArgs& a) {
       long long n = 0;
       for (const TEvalValue& v : a.V) {
         // Errors and empty texts count as contents; only truly empty values are left out.
         if (IsRef(v)) ForEachCell(v, [&](const TEvalValue& e) { n += e.Kind != TEvalKind::Empty; });
         else if (v.Kind != TEvalKind::Empty) ++n;
       }
       return TEvalValue::FromNumber(double(n));
     }},
    {"ROW", 0, 1,
     [](TArgs& a) {
       // Reads the argument without reducing it, because the position of the reference is wanted
       // and not the value stored there. Without an argument it is the formula's own row.
       if (a.size() == 0 || a.V[0].Kind == TEvalKind::Empty) return TEvalValue::FromNumber(a.Row);
       if (a.V[0].Kind != TEvalKind::Range) return TEvalValue::FromError(ErrValue);
       return TEvalValue::FromNumber(a.V[0].Range.Top);
     }},
    {"COLUMN", 0, 1,
     [](TArgs& a) {
       if (a.size() == 0 || a.V[0].Kind == TEvalKind::Empty) return TEvalValue::FromNumber(a.Col);
       if (a.V[0].Kind != TEvalKind::Range) return TEvalValue::FromError(ErrValue);
       return TEvalValue::FromNumber(a.V[0].Range.Left);
     }},
    {"INDEX", 2, 3, IndexFn},
    {"MATCH", 2, 3,
     [](TArgs& a) {
       const TEvalValue key = Arg(a, 0);
       if (key.IsError()) return key;
       const TGrid g(a.V[1]);
       // The search runs along one line, so an area with several rows and several columns has no
       // position to return.
       if (g.Rows > 1 && g.Cols > 1) return TEvalValue::FromError(ErrNA);
       const int type = IntArg(a, 2, 1);
       // Only the sign of the match type matters. Left out, it is 1, which expects ascending
       // values.
       const int i = Lookup(key, g, g.Rows == 1 && g.Cols > 1, type > 0 ? 1 : type < 0 ? -1 : 0);
       return i < 0 ? TEvalValue::FromError(ErrNA) : TEvalValue::FromNumber(i + 1);
     }},
    {"VLOOKUP", 3, 4,
     [](TArgs& a) {
       const TEvalValue key = Arg(a, 0);
       if (key.IsError()) return key;
       const TGrid g(a.V[1]);
       const int col = IntArg(a, 2, 1);
       if (col < 1) return TEvalValue::FromError(ErrValue);
       if (col > g.Cols) return TEvalValue::FromError(ErrRef);
       // Left out or empty, the fourth argument means an approximate search, which relies on an
       // ascending first column. An exact search needs FALSE or 0.
       const bool approx = a.size() < 4 || a.V[3].Kind == TEvalKind::Empty ? true : AsBool(Arg(a, 3));
       const int i = Lookup(key, g, false, approx ? 1 : 0);
       if (i < 0) return TEvalValue::FromError(ErrNA);
       return g.At(i, col - 1);
     }},
    {"DATE", 3, 3,
     [](TArgs& a) {
       bool ok = false;
       const long long s = DateSerial(IntArg(a, 0, 0), IntArg(a, 1, 0), IntArg(a, 2, 0), a.Ev->Workbook().Date1904, ok);
       return ok ? TEvalValue::FromNumber(double(s)) : TEvalValue::FromError(ErrNum);
     }},
    {"YEAR", 1, 1, [](TArgs& a) { return DatePart(a, 0); }},
    {"MONTH", 1, 1, [](TArgs& a) { return DatePart(a, 1); }},
    {"DAY", 1, 1, [](TArgs& a) { return DatePart(a, 2); }},
    {"TODAY", 0, 0, [](TArgs& a) { return TEvalValue::FromNumber(SerialNow(a, false)); }},
    {"NOW", 0, 0, [](TArgs& a) { return TEvalValue::FromNumber(SerialNow(a, true)); }},
    {"N", 1, 1,
     [](TArgs& a) {
       const TEvalValue v = Arg(a, 0);
       if (v.Kind == TEvalKind::Number || v.Kind == TEvalKind::Error) return v;
       if (v.Kind == TEvalKind::Boolean) return TEvalValue::FromNumber(v.Number);
       return TEvalValue::FromNumber(0);
     }},
};

const TFn* FindFunction(const QString& name) {
  // Built once, on the first call; the pointers stay valid because the function array is static.
  static const QHash<QString, const TFn*> table = [] {
    QHash<QString, const TFn*> t;
    for (const TFn& f : Functions) t.insert(QString::fromLatin1(f.Name), &f);
    return t;
  }();
  if (const TFn* f = table.value(name, nullptr)) return f;
  // Workbook files put this prefix before functions added to the format later; its six characters
  // are cut off and the rest is looked up as usual.
  if (name.startsWith(QLatin1String("_XLFN."))) return table.value(name.mid(6), nullptr);
  return nullptr;
}

}  // namespace

TFormulaEvaluator::TFormulaEvaluator(const TWorkbook& workbook) : wb_(workbook) {}

bool TFormulaEvaluator::IsBuiltin(const QString& name) {
  // Names of a parsed formula are upper case already.
  const QString u = name.isUpper() ? name : name.toUpper();
  // These two live in Call and not in the table, so they have to be named here.
  return FindFunction(u) || u == QLatin1String("IF") || u == QLatin1String("IFERROR");
}

QString TFormulaEvaluator::UnknownFunction(const TFormulaNode& root) const {
  QString unknown;
  // The visitor hands out changeable nodes, hence the cast; the callback only reads them. It
  // cannot stop the walk, so after the first unknown name it just returns.
  VisitFormula(const_cast<TFormulaNode&>(root), [&](TFormulaNode& n) {
    if (!unknown.isEmpty() || n.Kind != TFormulaKind::Function) return;
    if (!IsBuiltin(n.Text) && !(Resolver && Resolver(n.Text))) unknown = n.Text;
  });
  return unknown;
}

// A null result is turned into #REF! by Eval.
const TWorksheet* TFormulaEvaluator::ResolveSheet(const TFormulaNode& n, TCtx& ctx) const {
  if (!n.HasSheet) return ctx.Sheet;
  return wb_.SheetByName(n.Sheet);
}

TEvalValue TFormulaEvaluator::Scalar(const TEvalValue& v, TCtx& ctx) { return Reduce(v, ctx.Row, ctx.Col); }

TEvalValue TFormulaEvaluator::Name(const TFormulaNode& n, TCtx& ctx) {
  // A name local to a sheet wins over one of the same name for the whole workbook, which carries
  // sheet -1. Without a sheet in the formula, the sheet the formula stands on is the one tried
  // first.
  int local = -1;
  if (n.HasSheet) local = wb_.SheetIndex(n.Sheet);
  else
    for (int i = 0; i < wb_.SheetCount(); ++i)
      if (wb_.Sheet(i) == ctx.Sheet) local = i;
  const TDefinedName* dn = nullptr;
  for (const TDefinedName& d : wb_.DefinedNames)
    if (d.Name.compare(n.Text, Qt::CaseInsensitive) == 0 && d.LocalSheet == local) dn = &d;
  if (!dn && !n.HasSheet) dn = wb_.FindName(n.Text, -1);
  if (!dn) {
    LastError = QStringLiteral("unknown name %1").arg(n.Text);
    return TEvalValue::FromError(ErrName);
  }
  if (nameDepth_ >= MaxNameDepth) return TEvalValue::FromError(ErrName);
  auto tree = ParseFormula(dn->Formula);
  if (!tree) {
    LastError = QStringLiteral("the name %1 holds no formula this program reads").arg(n.Text);
    return TEvalValue::FromError(ErrName);
  }
  ++nameDepth_;
  // The name's formula is evaluated at the place of the formula using it, so references without a
  // sheet mean that formula's sheet. The depth is counted only around this call and so measures
  // names nested in names, not names used side by side.
  TEvalValue v = Eval(*tree, ctx);
  --nameDepth_;
  return v;
}

TEvalValue TFormulaEvaluator::Eval(const TFormulaNode& n, TCtx& ctx) {
  switch (n.Kind) {
    case TFormulaKind::Number: return TEvalValue::FromNumber(n.Number);
    case TFormulaKind::Text: return TEvalValue::FromText(n.Text);
    case TFormulaKind::Boolean: return TEvalValue::FromBoolean(n.Number != 0);
    case TFormulaKind::Error: return TEvalValue::FromError(n.Text);
    case TFormulaKind::Missing: return {};
    case TFormulaKind::Ref:
    case TFormulaKind::Area: {
      const TWorksheet* sheet = ResolveSheet(n, ctx);
      if (!sheet) return TEvalValue::FromError(ErrRef);
      TEvalValue v;
      v.Kind = TEvalKind::Range;
      v.Sheet = sheet;
      const TRefCorner& b = n.Kind == TFormulaKind::Area ? n.B : n.A;
      // Row 0 marks a reference to whole columns and column 0 one to whole rows; both are
      // stretched to the edge of the sheet. Otherwise the corners are put in order, so B5:A1
      // becomes A1:B5. No cell is read yet.
      v.Range.Top = n.A.Row == 0 ? 1 : std::min(n.A.Row, b.Row);
      v.Range.Bottom = n.A.Row == 0 ? MaxRows : std::max(n.A.Row, b.Row);
      v.Range.Left = n.A.Col == 0 ? 1 : std::min(n.A.Col, b.Col);
      v.Range.Right = n.A.Col == 0 ? MaxColumns : std::max(n.A.Col, b.Col);
      return v;
    }
    case TFormulaKind::Name: return Name(n, ctx);
    case TFormulaKind::Paren: return Eval(*n.Args[0], ctx);
    case TFormulaKind::Array: {
      auto items = std::make_shared<std::vector<TEvalValue>>();
      for (const auto& a : n.Args) items->push_back(Eval(*a, ctx));
      TEvalValue v;
      v.Kind = TEvalKind::Array;
      // At least one column, so that the division below cannot be by zero. Six items in three
      // columns make two rows.
      v.Cols = std::max(n.ArrayCols, 1);
      v.Rows = int(items->size()) / v.Cols;
      v.Items = std::move(items);
      return v;
    }
    case TFormulaKind::Unary:
    case TFormulaKind::Percent: {
      const TEvalValue v = Scalar(Eval(*n.Args[0], ctx), ctx);
      try {
        const double x = Num(v);
        if (n.Kind == TFormulaKind::Percent) return TEvalValue::FromNumber(x / 100);
        return TEvalValue::FromNumber(n.Text.startsWith('-') ? -x : x);
      } catch (const TErr& e) {
        return e.V;
      }
    }
    case TFormulaKind::Binary: {
      // Operators by their characters: "+", "<=", ...
      const QChar c0 = n.Text.isEmpty() ? QChar() : n.Text[0];
      const QChar c1 = n.Text.size() > 1 ? n.Text[1] : QChar();
      TEvalValue l = Eval(*n.Args[0], ctx);
      TEvalValue r = Eval(*n.Args[1], ctx);
      // Has to come before the reduction below, as it needs the ranges themselves. The result is
      // the smallest rectangle around both: A1:B2 joined with C5 is A1:C5. Ranges on different
      // sheets cannot be joined.
      if (c0 == ':') {
        if (l.Kind != TEvalKind::Range || r.Kind != TEvalKind::Range || l.Sheet != r.Sheet)
          return TEvalValue::FromError(ErrValue);
        TEvalValue v = l;
        v.Range = {std::min(l.Range.Top, r.Range.Top), std::min(l.Range.Left, r.Range.Left),
                   std::max(l.Range.Bottom, r.Range.Bottom), std::max(l.Range.Right, r.Range.Right)};
        return v;
      }
      if (l.Kind == TEvalKind::Range || l.Kind == TEvalKind::Array) l = Scalar(l, ctx);
      if (r.Kind == TEvalKind::Range || r.Kind == TEvalKind::Array) r = Scalar(r, ctx);
      // With errors on both sides the left one is the result.
      if (l.IsError()) return l;
      if (r.IsError()) return r;
      try {
        // Joining and comparing take any type, so they are settled before the operands are turned
        // into numbers; otherwise "a"="b" would fail with #VALUE!.
        switch (c0.unicode()) {
          case '&': return TextResult(Txt(l) + Txt(r));
          case '=': return TEvalValue::FromBoolean(Compare(l, r) == 0);
          case '<':
            if (c1 == '>') return TEvalValue::FromBoolean(Compare(l, r) != 0);
            if (c1 == '=') return TEvalValue::FromBoolean(Compare(l, r) <= 0);
            return TEvalValue::FromBoolean(Compare(l, r) < 0);
          case '>':
            if (c1 == '=') return TEvalValue::FromBoolean(Compare(l, r) >= 0);
            return TEvalValue::FromBoolean(Compare(l, r) > 0);
          default: break;
        }
        const double a = Num(l), b = Num(r);
        switch (c0.unicode()) {
          case '+': return TEvalValue::FromNumber(a + b);
          case '-': return TEvalValue::FromNumber(a - b);
          case '*': return TEvalValue::FromNumber(a * b);
          case '/': return b == 0 ? TEvalValue::FromError(ErrDiv0) : TEvalValue::FromNumber(a / b);
          case '^':
            // std::pow would give 1 for 0^0 and infinity for 0^-1; the first becomes #NUM! and the
            // second #DIV/0!. Other powers that are not finite, such as (-8)^0.5, become #NUM! in
            // FromNumber.
            if (a == 0 && b == 0) return TEvalValue::FromError(ErrNum);
            if (a == 0 && b < 0) return TEvalValue::FromError(ErrDiv0);
            return TEvalValue::FromNumber(std::pow(a, b));
          default: break;
        }
      } catch (const TErr& e) {
        return e.V;
      }
      return TEvalValue::FromError(ErrValue);
    }
    case TFormulaKind::Function: return Call(n, ctx);
  }
  return TEvalValue::FromError(ErrValue);
}

TEvalValue TFormulaEvaluator::Call(const TFormulaNode& n, TCtx& ctx) {
  const QString& name = n.Text;
  const size_t argc = n.Args.size();
  try {
    if (name == QLatin1String("IF")) {
      if (argc < 1 || argc > 3) return TEvalValue::FromError(ErrValue);
      const TEvalValue c = Scalar(Eval(*n.Args[0], ctx), ctx);
      if (c.IsError()) return c;
      // Only the chosen branch is evaluated, so an error in the other one does no harm. The branch
      // is returned unreduced and may still be a range.
      if (AsBool(c)) return argc > 1 ? Eval(*n.Args[1], ctx) : TEvalValue::FromBoolean(true);
      return argc > 2 ? Eval(*n.Args[2], ctx) : TEvalValue::FromBoolean(false);
    }
    if (name == QLatin1String("IFERROR")) {
      if (argc != 2) return TEvalValue::FromError(ErrValue);
      const TEvalValue v = Scalar(Eval(*n.Args[0], ctx), ctx);
      // The fallback is evaluated only when needed. The first argument is reduced beforehand, so
      // that an error in the cell it points at is noticed.
      return v.IsError() ? Eval(*n.Args[1], ctx) : v;
    }
    TArgs a{{}, ctx.Sheet, ctx.Row, ctx.Col, this};
    a.V.reserve(argc);
    // Built-in functions win over user functions of the same name. Their arguments are passed
    // unreduced, since only the function knows whether it wants a range or one value.
    if (const TFn* f = FindFunction(name)) {
      if (int(argc) < f->Min || int(argc) > f->Max) return TEvalValue::FromError(ErrValue);
      for (const auto& arg : n.Args) a.V.push_back(Eval(*arg, ctx));
      return f->Impl(a);
    }
    TUserFunction user = Resolver ? Resolver(n.Text) : TUserFunction{};
    if (!user) {
      LastError = QStringLiteral("unknown function %1").arg(n.Text);
      return TEvalValue::FromError(ErrName);
    }
    for (const auto& arg : n.Args) {
      TEvalValue v = Eval(*arg, ctx);
      if (v.Kind == TEvalKind::Range) {
        // A user function gets the cells' values.
        auto items = std::make_shared<std::vector<TEvalValue>>();
        const TGrid g(v);
        // Checked before the values are copied, and in double so that the product cannot overflow
        // an int.
        if (double(g.Rows) * g.Cols > 1e6) return TEvalValue::FromError(ErrValue);
        for (int r = 0; r < g.Rows; ++r)
          for (int c = 0; c < g.Cols; ++c) items->push_back(g.At(r, c));
        TEvalValue arr;
        arr.Kind = TEvalKind::Array, arr.Rows = g.Rows, arr.Cols = g.Cols, arr.Items = std::move(items);
        if (g.Rows == 1 && g.Cols == 1) arr = (*arr.Items)[0];
        v = std::move(arr);
      }
      a.V.push_back(std::move(v));
    }
    return user(a.V);
  } catch (const TErr& e) {
    return e.V;
  }
}

// May return a range or array as it is; EvaluateToCell is the variant that always ends in one cell
// value.
TEvalValue TFormulaEvaluator::Evaluate(const TFormulaNode& root, const TWorksheet& sheet, int row, int col) {
  TCtx ctx{&sheet, row, col};
  return Eval(root, ctx);
}

TCellValue TFormulaEvaluator::EvaluateToCell(const TFormulaNode& root, const TWorksheet& sheet, int row, int col) {
  TCtx ctx{&sheet, row, col};
  return Scalar(Eval(root, ctx), ctx).ToCell();
}

TCellValue TFormulaEvaluator::EvaluateText(const QString& text, const TWorksheet& sheet, int row, int col,
                                           QString* error) {
  TFormulaParseError pe;
  // The leading "=" is optional. `error` is written only when the text cannot be parsed, with the
  // position counted from 1; an error during evaluation shows only in the returned value.
  auto tree = ParseFormula(text.startsWith('=') ? text.mid(1) : text, &pe);
  if (!tree) {
    if (error) *error = QStringLiteral("%1 at position %2").arg(pe.Message).arg(pe.Position + 1);
    return TCellValue::FromError(ErrName);
  }
  return EvaluateToCell(*tree, sheet, row, col);
}

// Recalculation.

namespace {

// Packs a position so that comparing keys compares sheet, then row, then column. Columns have 15
// bits and rows 21, so a column must stay below 32768. Row 1, column 1 of the first sheet is
// 32769.
uint64_t CellKey(int sheet, int row, int col) {
  return (uint64_t(sheet) << 36) | (uint64_t(row) << 15) | uint64_t(col);
}

struct TFormulaCell {
  uint64_t Key;
  int Sheet, Row, Col;
  std::shared_ptr<const TFormulaNode> Tree;
  // How many of the formulas this one refers to are still to be computed; at 0 it can run.
  int Pending = 0;
  // The cell itself: no cell is added or removed while a workbook is
  // recalculated, so the pointer stays valid.
  TCell* Cell = nullptr;
};

// One lock guards the cached trees of all formulas, so it is held only to read or store a pointer.
std::mutex ParsedLock;

}  // namespace

std::shared_ptr<const TFormulaNode> ParsedFormula(const TFormula& formula, TFormulaParseError* error) {
  {
    std::lock_guard guard(ParsedLock);
    if (formula.Parsed) return formula.Parsed;
  }
  // Parsing happens outside the lock. Two threads may parse the same formula at once; the first
  // tree stored is kept, and the other caller still uses its own equal one. A failure is not
  // cached, so `error` is filled again on the next call.
  std::shared_ptr<const TFormulaNode> tree = ParseFormula(formula.Text, error);
  if (tree) {
    std::lock_guard guard(ParsedLock);
    if (!formula.Parsed) formula.Parsed = tree;
  }
  return tree;
}

// Collects the formula cells, links each one to the formulas it refers to, and computes those that
// wait for nothing until no more become ready. What is left depends on a cycle: cells held in
// cycles get #VALUE!, and formulas that merely follow them are computed last.
TRecalcResult Recalculate(TWorkbook& wb, TFormulaEvaluator& ev) {
  TRecalcResult result;
  // The formula cells in sheet, row and column order: sorted by key, so
  // that a cell or the formulas of a range are found by binary search.
  std::vector<TFormulaCell> cells;
  {
    size_t count = 0;
    for (int s = 0; s < wb.SheetCount(); ++s)
      for (const auto& [row, info] : wb.Sheet(s)->Rows()) count += info.Cells.size();
    cells.reserve(count);
  }
  for (int s = 0; s < wb.SheetCount(); ++s) {
    const TWorksheet* sheet = wb.Sheet(s);
    for (const auto& [rowNo, info] : sheet->Rows())
      for (const TCell& c : info.Cells) {
        // Data tables take no part, so their cells keep the stored values, and formulas that refer
        // to them read those.
        if (!c.Formula || c.Formula->Type == TFormula::DataTable) continue;
        if (c.Formula->Text.isEmpty()) continue;
        // A copy, because a lambda cannot capture a structured binding before C++20.
        const int row = rowNo;
        TFormulaParseError pe;
        auto tree = ParsedFormula(*c.Formula, &pe);
        auto where = [&] { return QuotedSheetName(sheet->Name()) + '!' + CellReference(row, c.Col); };
        if (!tree) {
          result.Errors << QStringLiteral("%1: %2 at position %3").arg(where(), pe.Message).arg(pe.Position + 1);
          // A formula that cannot be parsed keeps its old value, and formulas referring to it read
          // that value.
          continue;
        }
        cells.push_back({CellKey(s, row, c.Col), s, row, c.Col, std::move(tree), 0, const_cast<TCell*>(&c)});
      }
  }
  auto lower = [&](uint64_t key) {
    return int(
        std::lower_bound(cells.begin(), cells.end(), key, [](const TFormulaCell& c, uint64_t k) { return c.Key < k; }) -
        cells.begin());
  };
  // Edges from each precedent formula to its dependents.
  std::vector<std::pair<int, int>> edges;
  edges.reserve(cells.size() * 2);
  std::vector<int> precedents;
  QString unknown;
  std::function<void(const TFormulaNode&, int, int)> collect = [&](const TFormulaNode& n, int ownSheet, int depth) {
    if (n.Kind == TFormulaKind::Ref || n.Kind == TFormulaKind::Area) {
      const int s = n.HasSheet ? wb.SheetIndex(n.Sheet) : ownSheet;
      // A reference to a sheet that does not exist adds no dependency; evaluation turns it into
      // #REF!.
      if (s < 0) return;
      const TRefCorner& b = n.Kind == TFormulaKind::Area ? n.B : n.A;
      // The corners follow the same rules as in Eval. The two places must agree, or a formula
      // could run before a cell it reads.
      const int top = n.A.Row == 0 ? 1 : std::min(n.A.Row, b.Row);
      const int bottom = n.A.Row == 0 ? MaxRows : std::max(n.A.Row, b.Row);
      const int left = n.A.Col == 0 ? 1 : std::min(n.A.Col, b.Col);
      const int right = n.A.Col == 0 ? MaxColumns : std::max(n.A.Col, b.Col);
      const uint64_t last = CellKey(s, bottom, right);
      for (int i = lower(CellKey(s, top, left)); i < int(cells.size()) && cells[size_t(i)].Key <= last; ++i) {
        const TFormulaCell& c = cells[size_t(i)];
        // Keys run row by row, so between the two corners there are also cells left and right of
        // the area. Those are jumped over by binary search: for B2:C100 a formula in F5 leads
        // straight to B6. The -1 makes up for the loop's ++i.
        if (c.Col < left) {
          i = lower(CellKey(s, c.Row, left)) - 1;
          continue;
        }
        if (c.Col > right) {
          i = lower(CellKey(s, c.Row + 1, left)) - 1;
          continue;
        }
        precedents.push_back(i);
      }
      return;
    }
    if (n.Kind == TFormulaKind::Name && depth < MaxNameDepth) {
      const int local = n.HasSheet ? wb.SheetIndex(n.Sheet) : ownSheet;
      const TDefinedName* dn = wb.FindName(n.Text, local);
      if (!dn) dn = wb.FindName(n.Text, -1);
      if (dn)
        if (auto tree = ParseFormula(dn->Formula)) collect(*tree, ownSheet, depth + 1);
      return;
    }
    // Functions are checked on the same walk: an unknown one is named.
    if (n.Kind == TFormulaKind::Function && unknown.isEmpty() && !FindFunction(n.Text) &&
        n.Text != QLatin1String("IF") && n.Text != QLatin1String("IFERROR") && !(ev.Resolver && ev.Resolver(n.Text)))
      unknown = n.Text;
    // Both branches of an IF are followed, whichever will be taken. A formula that refers to
    // itself only in the branch not taken therefore still counts as a cycle.
    for (const auto& a : n.Args) collect(*a, ownSheet, depth);
  };
  for (int id = 0; id < int(cells.size()); ++id) {
    precedents.clear();
    unknown.clear();
    const TFormulaCell& fc = cells[size_t(id)];
    collect(*fc.Tree, fc.Sheet, 0);
    if (!unknown.isEmpty())
      result.Errors << QStringLiteral("%1: unknown function %2")
                           .arg(QuotedSheetName(wb.Sheet(fc.Sheet)->Name()) + '!' + CellReference(fc.Row, fc.Col),
                                unknown);
    // A formula may reach the same cell several times, as in A1+A1; one edge is enough. Pending
    // and the edges come from the same list, since a different count would run the formula too
    // early or not at all.
    if (precedents.size() > 1) {
      std::sort(precedents.begin(), precedents.end());
      precedents.erase(std::unique(precedents.begin(), precedents.end()), precedents.end());
    }
    for (int p : precedents) edges.emplace_back(p, id);
    cells[size_t(id)].Pending = int(precedents.size());
  }
  // Dependents of each formula as one array with offsets.
  const size_t n = cells.size();
  // The dependents of formula i lie from first[i] up to first[i + 1]. For edges 0-1, 0-2 and 1-2
  // the counts are 0, 2, 1, 0; summed up they give the offsets 0, 2, 3, 3.
  std::vector<int> first(n + 1, 0), dependents(edges.size());
  for (const auto& e : edges) ++first[size_t(e.first) + 1];
  for (size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  {
    // A moving write position for each formula, copied so that `first` keeps the starts. The last
    // offset is only an end mark and is left out.
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (const auto& e : edges) dependents[size_t(fill[size_t(e.first)]++)] = e.second;
  }
  auto dependentsOf = [&](int id) {
    return std::pair<const int*, const int*>(dependents.data() + first[size_t(id)],
                                             dependents.data() + first[size_t(id) + 1]);
  };
  // Overwrites the stored value at once, because formulas computed later read it from the cell.
  // The count also tells below whether any formula was left over.
  auto compute = [&](TFormulaCell& fc) {
    fc.Cell->Value = ev.EvaluateToCell(*fc.Tree, *wb.Sheet(fc.Sheet), fc.Row, fc.Col);
    ++result.Formulas;
  };
  // Formulas in dependency order.
  std::vector<int> ready;
  // Pushed backwards, so that the stack hands out the formulas nearest the top of the first sheet
  // first.
  for (int id = int(n) - 1; id >= 0; --id)
    if (cells[size_t(id)].Pending == 0) ready.push_back(id);
  std::vector<char> done(n, 0);
  while (!ready.empty()) {
    const int id = ready.back();
    ready.pop_back();
    done[size_t(id)] = 1;
    compute(cells[size_t(id)]);
    const auto [b, e] = dependentsOf(id);
    for (const int* d = b; d != e; ++d)
      if (--cells[size_t(*d)].Pending == 0) ready.push_back(*d);
  }
  if (result.Formulas == int(n)) return result;
  // What is left lies in a cycle or behind one. Peel off the formulas that
  // no formula left over depends on: they only follow a cycle.
  std::vector<int> outLeft(n, 0);
  // Built only for formulas left over. outLeft counts the leftover dependents of each, and this
  // list leads from a formula back to the ones it refers to.
  std::vector<std::vector<int>> precedentsOf(n);
  for (int id = 0; id < int(n); ++id) {
    if (done[size_t(id)]) continue;
    const auto [b, e] = dependentsOf(id);
    for (const int* d = b; d != e; ++d)
      if (!done[size_t(*d)]) ++outLeft[size_t(id)], precedentsOf[size_t(*d)].push_back(id);
  }
  std::vector<int> peeled, sinks;
  std::vector<char> isPeeled(n, 0);
  // With A1 and B1 referring to each other, C1 to A1 and D1 to C1, only D1 starts here. Removing
  // it frees C1, and A1 and B1 remain as the cycle.
  for (int id = 0; id < int(n); ++id)
    if (!done[size_t(id)] && outLeft[size_t(id)] == 0) sinks.push_back(id);
  while (!sinks.empty()) {
    const int id = sinks.back();
    sinks.pop_back();
    isPeeled[size_t(id)] = 1;
    peeled.push_back(id);
    for (int p : precedentsOf[size_t(id)])
      if (--outLeft[size_t(p)] == 0) sinks.push_back(p);
  }
  for (int id = 0; id < int(n); ++id) {
    // A formula between two cycles also stays, because a formula of the second cycle still depends
    // on it; it is reported along with them.
    if (done[size_t(id)] || isPeeled[size_t(id)]) continue;
    TFormulaCell& fc = cells[size_t(id)];
    const TWorksheet* sheet = wb.Sheet(fc.Sheet);
    // Written before the peeled formulas run, since those read this error instead of an outdated
    // value. These cells are not included in the count of computed formulas.
    fc.Cell->Value = TCellValue::FromError(ErrValue);
    result.CycleCells << QuotedSheetName(sheet->Name()) + '!' + CellReference(fc.Row, fc.Col);
  }
  // Each formula was peeled only after those depending on it, so going backwards computes what is
  // referred to first: C1 before D1 in the case above.
  for (auto it = peeled.rbegin(); it != peeled.rend(); ++it) compute(cells[size_t(*it)]);
  return result;
}

// Sets no resolver on its evaluator; callers with user functions pass their own evaluator to the
// other overload.
TRecalcResult Recalculate(TWorkbook& wb) {
  TFormulaEvaluator ev(wb);
  return Recalculate(wb, ev);
}

}  // namespace ulvek
