/*
 * Turns the conditional formatting XML kept with a worksheet into rules, and changes a cell's
 * format by the rules that hold for it. The constructor parses the fragments, joins cellIs and
 * expression rules to the differential format their dxfId points to, sorts them by priority and
 * creates the formula evaluator. Apply then walks the sorted rules, has Holds test those that
 * cover the cell, and writes their formats over the caller's. The workbook and the sheet are held
 * by reference, so both must outlive the object.
 */
#include "reports/render/ConditionalFormats.h"

#include <QXmlStreamReader>
#include <algorithm>

#include "reports/workbook/FormulaAdjust.h"

namespace ulvek {

// One usable rule. Ranges is not empty, because the constructor skips rules without a range; Holds
// relies on this when it takes the first range as the formulas' origin.
struct TConditionalFormats::TRule {
  std::vector<TCellRange> Ranges;
  bool Expression = false;  // else a cell-value rule
  QString Operator;
  // In file order: a comparison reads the first, and between and notBetween also the second.
  QStringList Formulas;
  int Priority = 0;
  bool StopIfTrue = false;
  TDifferentialFormat Format;
};

namespace {

// The first attribute found decides, in the order rgb, theme, indexed, auto. An indexed colour is
// read without a tint.
TCellColor ReadColor(const QXmlStreamAttributes& a) {
  if (a.hasAttribute("rgb")) {
    TCellColor c = TCellColor::FromRgb(a.value("rgb").toUInt(nullptr, 16));
    c.Tint = a.value("tint").toDouble();
    return c;
  }
  if (a.hasAttribute("theme")) return TCellColor::FromTheme(a.value("theme").toInt(), a.value("tint").toDouble());
  if (a.hasAttribute("indexed")) return TCellColor::FromIndex(a.value("indexed").toInt());
  if (a.value("auto") == QLatin1String("1") || a.value("auto") == QLatin1String("true")) return TCellColor{TCellColor::Auto};
  return {};
}

// An element without a val attribute, such as a bare <b/>, switches the property on; a val other
// than 1 or true switches it off.
bool Flag(const QXmlStreamAttributes& a) {
  const auto v = a.value("val");
  return v.isEmpty() || v == QLatin1String("1") || v == QLatin1String("true");
}

// The position in the list is cast straight to the enum, so the names must stay in the order of
// TBorderStyle. A name not listed gives no border.
TBorderStyle BorderStyle(QStringView s) {
  static const char* const names[] = {
      "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
      "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
  for (int i = 0; i < int(std::size(names)); ++i)
    if (s == QLatin1String(names[i])) return TBorderStyle(i);
  return TBorderStyle::None;
}

}  // namespace

// Only the parts the rule states are written, so what it leaves open keeps the value from the cell
// or from a rule applied earlier.
void TDifferentialFormat::ApplyTo(TCellFormat& f) const {
  if (FontColor) f.Font.Color = *FontColor;
  if (Bold) f.Font.Bold = *Bold;
  if (Italic) f.Font.Italic = *Italic;
  if (Strike) f.Font.Strike = *Strike;
  if (Underline) f.Font.Underline = *Underline;
  if (Fill) f.Fill = *Fill;
  if (Left) f.Border.Left = *Left;
  if (Right) f.Border.Right = *Right;
  if (Top) f.Border.Top = *Top;
  if (Bottom) f.Border.Bottom = *Bottom;
}

TDifferentialFormat ReadDifferentialFormat(const QByteArray& xml) {
  TDifferentialFormat d;
  QXmlStreamReader r(xml);
  // Names such as color occur under several parents, so the section last entered decides what an
  // element means, and borderSide tells which line a border's colour belongs to.
  QString section, borderSide;
  std::optional<TCellColor> fg, bg;
  bool patternGiven = false;
  TFillPattern pattern = TFillPattern::Solid;
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    const QStringView n = r.name();
    const QXmlStreamAttributes a = r.attributes();
    if (n == QLatin1String("font") || n == QLatin1String("fill") || n == QLatin1String("border")) {
      section = n.toString();
    } else if (section == QLatin1String("font")) {
      if (n == QLatin1String("b")) d.Bold = Flag(a);
      else if (n == QLatin1String("i")) d.Italic = Flag(a);
      else if (n == QLatin1String("strike")) d.Strike = Flag(a);
      else if (n == QLatin1String("u"))
        d.Underline = a.value("val") == QLatin1String("double") ? TUnderline::Double
                      : a.value("val") == QLatin1String("none") ? TUnderline::None
                                                                : TUnderline::Single;
      else if (n == QLatin1String("color")) d.FontColor = ReadColor(a);
    } else if (section == QLatin1String("fill")) {
      if (n == QLatin1String("patternFill") && a.hasAttribute("patternType")) {
        patternGiven = true;
        // Every pattern type other than none is drawn as a solid fill.
        pattern = a.value("patternType") == QLatin1String("none") ? TFillPattern::None : TFillPattern::Solid;
      } else if (n == QLatin1String("fgColor")) fg = ReadColor(a);
      else if (n == QLatin1String("bgColor")) bg = ReadColor(a);
    } else if (section == QLatin1String("border")) {
      if (n == QLatin1String("left") || n == QLatin1String("right") || n == QLatin1String("top") ||
          n == QLatin1String("bottom")) {
        borderSide = n.toString();
        TBorderLine line{BorderStyle(a.value("style")), {}};
        if (borderSide == "left") d.Left = line;
        else if (borderSide == "right") d.Right = line;
        else if (borderSide == "top") d.Top = line;
        else d.Bottom = line;
      } else if (n == QLatin1String("color")) {
        std::optional<TBorderLine>* side = borderSide == "left"    ? &d.Left
                                           : borderSide == "right" ? &d.Right
                                           : borderSide == "top"   ? &d.Top
                                                                   : &d.Bottom;
        // The colour is a child of its side's element, so the side has been set by the time it is
        // read; a colour met before its side is dropped.
        if (*side) (*side)->Color = ReadColor(a);
      }
    }
  }
  // Without any of the three, Fill stays unset and the cell keeps its own fill. A fill that names
  // only a colour is taken as solid.
  if (fg || bg || patternGiven) {
    // a differential solid fill names its colour as the background colour
    TFill fill;
    fill.Pattern = pattern;
    fill.FgColor = bg ? *bg : fg ? *fg : TCellColor{};
    fill.BgColor = fill.FgColor;
    d.Fill = fill;
  }
  return d;
}

// Defined here, where TRule is complete: the header only declares it, and destroying the vector of
// rules needs its full definition.
TConditionalFormats::~TConditionalFormats() = default;

TConditionalFormats::TConditionalFormats(const TWorkbook& wb, const TWorksheet& sheet) : wb_(wb), sheet_(sheet) {
  for (const QByteArray& xml : sheet.ConditionalFormats) {
    QXmlStreamReader r(xml);
    std::vector<TCellRange> ranges;
    TRule* rule = nullptr;
    while (!r.atEnd()) {
      const auto token = r.readNext();
      // Formulas are collected only between a rule's start and end. Clearing the pointer also
      // keeps it from being used after a later push_back has moved the rules.
      if (token == QXmlStreamReader::EndElement && r.name() == QLatin1String("cfRule")) rule = nullptr;
      if (token != QXmlStreamReader::StartElement) continue;
      const QXmlStreamAttributes a = r.attributes();
      if (r.name() == QLatin1String("conditionalFormatting")) {
        for (const QString& part : a.value("sqref").toString().split(' ', Qt::SkipEmptyParts)) {
          TCellRange range;
          int row = 0, col = 0;
          if (ParseRangeReference(part.toStdString(), range)) ranges.push_back(range);
          else if (ParseCellReference(part.toStdString(), row, col)) ranges.push_back({row, col, row, col});
        }
      } else if (r.name() == QLatin1String("cfRule")) {
        const auto type = a.value("type");
        const int dxf = a.value("dxfId").toInt();
        // A missing dxfId reads as 0, which would pick the first differential format, hence the
        // separate test for the attribute.
        if ((type != QLatin1String("cellIs") && type != QLatin1String("expression")) || ranges.empty() || dxf < 0 ||
            dxf >= int(wb.DifferentialFormats.size()) || !a.hasAttribute("dxfId"))
          continue;
        rules_.push_back({ranges,
                          type == QLatin1String("expression"),
                          a.value("operator").toString(),
                          {},
                          a.value("priority").toInt(),
                          a.value("stopIfTrue") == QLatin1String("1") || a.value("stopIfTrue") == QLatin1String("true"),
                          ReadDifferentialFormat(wb.DifferentialFormats[size_t(dxf)])});
        rule = &rules_.back();
      } else if (r.name() == QLatin1String("formula") && rule) {
        rule->Formulas << r.readElementText();
      }
    }
  }
  // Rules of equal priority keep their file order, because the sort is stable.
  std::stable_sort(rules_.begin(), rules_.end(),
                   [](const TRule& a, const TRule& b) { return a.Priority < b.Priority; });
  // Holds uses the evaluator without a check; that works because it is called only for an element
  // of rules_, and then the evaluator exists.
  if (!rules_.empty()) evaluator_ = std::make_unique<TFormulaEvaluator>(wb);
}

bool TConditionalFormats::Holds(const TRule& rule, int row, int col) {
  // a rule's formulas are written for the top-left cell of its first range
  const int dr = row - rule.Ranges.front().Top, dc = col - rule.Ranges.front().Left;
  auto value = [&](int i) {
    if (i >= rule.Formulas.size()) return TCellValue{};
    const QString text = dr || dc ? TranslateFormulaText(rule.Formulas[i], dr, dc) : rule.Formulas[i];
    return evaluator_->EvaluateText(text, sheet_, row, col);
  };
  auto truthy = [](const TCellValue& v) {
    if (v.Kind == TCellKind::Number || v.Kind == TCellKind::Boolean) return v.Number != 0;
    return false;
  };
  if (rule.Expression) return truthy(value(0));
  // compares like the spreadsheet: numbers with numbers, texts without regard to case
  const TCellValue cell = sheet_.Value(row, col);
  // Sets out to -1, 0 or 1 as the cell is below, equal to or above the other value. It returns
  // false when either side is an error, and then the rule does not hold, whatever its operator,
  // notEqual included.
  auto compare = [&](const TCellValue& other, int& out) {
    const bool cellNum = cell.Kind == TCellKind::Number || cell.Kind == TCellKind::Empty;
    const bool otherNum = other.Kind == TCellKind::Number || other.Kind == TCellKind::Empty;
    if (cell.Kind == TCellKind::Error || other.Kind == TCellKind::Error) return false;
    if (cellNum && otherNum) {
      out = cell.Number < other.Number ? -1 : cell.Number > other.Number ? 1 : 0;
      return true;
    }
    if (cellNum != otherNum) {
      out = cellNum ? -1 : 1;  // numbers sort before texts
      return true;
    }
    out = cell.Text.compare(other.Text, Qt::CaseInsensitive);
    out = out < 0 ? -1 : out > 0 ? 1 : 0;
    return true;
  };
  int a = 0, b = 0;
  if (!compare(value(0), a)) return false;
  const QString& op = rule.Operator;
  if (op == "between" || op == "notBetween") {
    if (!compare(value(1), b)) return false;
    // With the cell at 5 and the bounds 1 and 10, a is 1 and b is -1, so the cell is inside; a
    // cell equal to a bound counts as inside too.
    const bool inside = a >= 0 && b <= 0;
    return op == "between" ? inside : !inside;
  }
  if (op == "equal") return a == 0;
  if (op == "notEqual") return a != 0;
  if (op == "greaterThan") return a > 0;
  if (op == "lessThan") return a < 0;
  if (op == "greaterThanOrEqual") return a >= 0;
  if (op == "lessThanOrEqual") return a <= 0;
  return false;
}

bool TConditionalFormats::Apply(int row, int col, TCellFormat& format) {
  bool any = false;
  // the lowest priority number wins: apply from the last rule to the first
  std::vector<const TRule*> holding;
  for (const TRule& rule : rules_) {
    if (std::none_of(rule.Ranges.begin(), rule.Ranges.end(), [&](const TCellRange& r) { return r.Contains(row, col); }))
      continue;
    if (!Holds(rule, row, col)) continue;
    holding.push_back(&rule);
    // Reached only by a rule that covers the cell and holds; its own format still applies, but
    // rules with a higher priority number are not tested.
    if (rule.StopIfTrue) break;
  }
  // Later writes replace earlier ones: if priorities 1 and 2 both set the fill, 2 is written first
  // and 1 over it, while a font colour set only by 2 remains.
  for (auto it = holding.rbegin(); it != holding.rend(); ++it) {
    (*it)->Format.ApplyTo(format);
    any = true;
  }
  return any;
}

}  // namespace ulvek
