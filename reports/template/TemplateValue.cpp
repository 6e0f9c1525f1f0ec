/*
 * Converts template values to and from the evaluator's values and cell values, turns them into
 * text and numbers, and builds the error that a template run throws. Kind decides which field of a
 * value counts, and the conversions switch on it. Values come in through FromCellValue and
 * FromEvalValue and leave through ToEvalValue, ToCellValue or TemplateValueText. The trip loses
 * information: dates turn into plain numbers, pictures into empty values, and a cell or text takes
 * just the first item of an array.
 */
#include "reports/template/TemplateValue.h"

#include <charconv>
#include <cmath>
#include <string>

#include "reports/template/TemplateError.h"

namespace ulvek {

TTemplateValue TTemplateValue::FromNumber(double v) {
  TTemplateValue r;
  r.Kind = TTemplateKind::Number, r.Number = v;
  return r;
}
TTemplateValue TTemplateValue::FromText(const QString& s) {
  TTemplateValue r;
  r.Kind = TTemplateKind::Text, r.Text = s;
  return r;
}
// Number has to be exactly 0 or 1 here, because operator== compares two Booleans through Number.
TTemplateValue TTemplateValue::FromBoolean(bool b) {
  TTemplateValue r;
  r.Kind = TTemplateKind::Boolean, r.Number = b ? 1 : 0;
  return r;
}
TTemplateValue TTemplateValue::FromError(const QString& code) {
  TTemplateValue r;
  r.Kind = TTemplateKind::Error, r.Text = code;
  return r;
}
TTemplateValue TTemplateValue::FromDate(double serial) {
  TTemplateValue r;
  r.Kind = TTemplateKind::Date, r.Number = serial;
  return r;
}
TTemplateValue TTemplateValue::FromPicture(const QByteArray& bytes) {
  TTemplateValue r;
  r.Kind = TTemplateKind::Picture, r.Picture = bytes;
  return r;
}

// The kind is compared first, so number 1, date 1 and TRUE are three different values although
// Number is 1 in each. Fields that the kind does not use are ignored.
bool TTemplateValue::operator==(const TTemplateValue& o) const {
  if (Kind != o.Kind) return false;
  switch (Kind) {
    case TTemplateKind::Empty: return true;
    case TTemplateKind::Number:
    case TTemplateKind::Date:
    case TTemplateKind::Boolean: return Number == o.Number;
    case TTemplateKind::Text:
    case TTemplateKind::Error: return Text == o.Text;
    case TTemplateKind::Picture: return Picture == o.Picture;
    case TTemplateKind::Array:
      // The shape counts as well as the items: 1 by 4 and 2 by 2 differ even with equal items.
      // Comparing the vectors comes back to this operator for the items, so nested arrays work; a
      // null Items equals only another null one.
      return Rows == o.Rows && Cols == o.Cols && ((!Items && !o.Items) || (Items && o.Items && *Items == *o.Items));
  }
  return false;
}

QString TemplateNumberText(double v) {
  if (std::isnan(v)) return QStringLiteral("#NUM!");
  if (std::isinf(v)) return QStringLiteral("#NUM!");
  // Catches negative zero too, which to_chars would write as "-0".
  if (v == 0) return QStringLiteral("0");
  char buf[400];
  const double a = std::fabs(v);
  std::to_chars_result r;
  // Inside this range the fixed form is forced, so 0.00001 stays "0.00001". Outside it to_chars
  // picks the shorter form, and 1e15 becomes "1e+15".
  if (a >= 1e-5 && a < 1e15) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  else r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString TemplateValueText(const TTemplateValue& v) {
  switch (v.Kind) {
    case TTemplateKind::Empty: return {};
    case TTemplateKind::Number:
    case TTemplateKind::Date: return TemplateNumberText(v.Number);
    case TTemplateKind::Text:
    case TTemplateKind::Error: return v.Text;
    case TTemplateKind::Boolean: return v.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TTemplateKind::Picture: return {};
    case TTemplateKind::Array: return v.Items && !v.Items->empty() ? TemplateValueText(v.Items->front()) : QString();
  }
  return {};
}

bool TemplateTextToNumber(const QString& text, double& out) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return false;
  // from_chars refuses a leading plus, so it is stepped over here.
  size_t start = 0;
  if (s[0] == '+') start = 1;
  if (start >= s.size()) return false;
  // Only digits, one point, a sign and an exponent: no "inf", "nan" or hex.
  for (size_t i = start; i < s.size(); ++i) {
    const char c = s[i];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  double v = 0;
  auto r = std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
  // Refuses leftovers and overflow as well as malformed text: "1-2" stops after the 1, and "1e999"
  // is out of range. On false, out keeps its old value.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  // With the plus skipped, from_chars would take the minus that follows, and "+-5" would pass as
  // -5.
  if (start == 1 && s.size() > 1 && s[1] == '-') return false;
  out = v;
  return true;
}

// Errors, pictures and arrays without items give false and leave out alone; an array whose first
// item is empty gives 0.
bool TemplateValueNumber(const TTemplateValue& v, double& out) {
  switch (v.Kind) {
    case TTemplateKind::Empty: out = 0; return true;
    case TTemplateKind::Number:
    case TTemplateKind::Date:
    case TTemplateKind::Boolean: out = v.Number; return true;
    case TTemplateKind::Text: return TemplateTextToNumber(v.Text, out);
    case TTemplateKind::Array: return v.Items && !v.Items->empty() && TemplateValueNumber(v.Items->front(), out);
    default: return false;
  }
}

// A date goes out as its bare serial, so after a round trip through FromEvalValue it is a Number
// and no longer a Date.
TEvalValue ToEvalValue(const TTemplateValue& v) {
  switch (v.Kind) {
    case TTemplateKind::Empty: return {};
    case TTemplateKind::Number:
    case TTemplateKind::Date: return TEvalValue::FromNumber(v.Number);
    case TTemplateKind::Text: return TEvalValue::FromText(v.Text);
    case TTemplateKind::Boolean: return TEvalValue::FromBoolean(v.Number != 0);
    case TTemplateKind::Error: return TEvalValue::FromError(v.Text);
    case TTemplateKind::Picture: return {};
    case TTemplateKind::Array: {
      // The list is created even when the source has no Items, so the result carries an empty list
      // instead of a null pointer.
      auto items = std::make_shared<std::vector<TEvalValue>>();
      if (v.Items)
        for (const auto& i : *v.Items) items->push_back(ToEvalValue(i));
      TEvalValue r;
      r.Kind = TEvalKind::Array, r.Rows = v.Rows, r.Cols = v.Cols, r.Items = std::move(items);
      return r;
    }
  }
  return {};
}

TTemplateValue FromEvalValue(const TEvalValue& v) {
  switch (v.Kind) {
    case TEvalKind::Empty: return {};
    case TEvalKind::Number: return TTemplateValue::FromNumber(v.Number);
    case TEvalKind::Text: return TTemplateValue::FromText(v.Text);
    case TEvalKind::Boolean: return TTemplateValue::FromBoolean(v.Number != 0);
    case TEvalKind::Error: return TTemplateValue::FromError(v.Text);
    // Without a sheet there is no cell to read, which gives #REF!.
    case TEvalKind::Range: {
      // A reference left as the result: the value of its first cell.
      if (!v.Sheet) return TTemplateValue::FromError(QStringLiteral("#REF!"));
      return FromCellValue(v.Sheet->Value(v.Range.Top, v.Range.Left));
    }
    case TEvalKind::Array: {
      auto items = std::make_shared<std::vector<TTemplateValue>>();
      if (v.Items)
        for (const auto& i : *v.Items) items->push_back(FromEvalValue(i));
      TTemplateValue r;
      r.Kind = TTemplateKind::Array, r.Rows = v.Rows, r.Cols = v.Cols, r.Items = std::move(items);
      return r;
    }
  }
  return {};
}

// No branch yields a Date: a date in a cell arrives as its serial number, and only the cell's
// format (TCellFormat::IsDateFormat) can tell the two apart.
TTemplateValue FromCellValue(const TCellValue& v) {
  switch (v.Kind) {
    case TCellKind::Empty: return {};
    case TCellKind::Number: return TTemplateValue::FromNumber(v.Number);
    case TCellKind::Text:
    case TCellKind::RichText: return TTemplateValue::FromText(v.Text);
    case TCellKind::Boolean: return TTemplateValue::FromBoolean(v.Number != 0);
    case TCellKind::Error: return TTemplateValue::FromError(v.Text);
  }
  return {};
}

// The serial of a date shows as a date only if the target cell has a date number format; the value
// does not carry one.
TCellValue ToCellValue(const TTemplateValue& v) {
  switch (v.Kind) {
    case TTemplateKind::Empty:
    case TTemplateKind::Picture: return {};
    case TTemplateKind::Number:
    case TTemplateKind::Date: return TCellValue::FromNumber(v.Number);
    case TTemplateKind::Text: return TCellValue::FromText(v.Text);
    case TTemplateKind::Boolean: return TCellValue::FromBoolean(v.Number != 0);
    case TTemplateKind::Error: return TCellValue::FromError(v.Text);
    case TTemplateKind::Array: return v.Items && !v.Items->empty() ? ToCellValue(v.Items->front()) : TCellValue{};
  }
  return {};
}

// The message joins place and text, so "Sheet1!B2" and "bad tag" read "Sheet1!B2: bad tag". Both
// parts are also kept on their own, because At needs the bare text to build the message anew.
ETemplateError::ETemplateError(TTemplateErrorClass kind, const QString& what, const QString& where)
    : std::runtime_error((where.isEmpty() ? what : where + QStringLiteral(": ") + what).toStdString()),
      Kind(kind),
      What(what),
      Where(where) {}

// Adds a place only when the error has none yet. The innermost caller that knows the place
// therefore wins, and outer callers can apply At again without changing it.
ETemplateError ETemplateError::At(const QString& where) const {
  return Where.isEmpty() ? ETemplateError(Kind, What, where) : *this;
}

}  // namespace ulvek
