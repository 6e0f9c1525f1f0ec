/*
 * Maps built-in number format ids to codes and back, tells date formats from others, lays partial
 * formats over full ones and keeps the de-duplicated table of formats. The table finds an equal
 * format through HashFormat and then operator==, so the two must agree: equal formats must hash
 * alike. Formats are added at the end and keep their index, which is what the cells hold. Entry 0
 * exists from the constructor on, and At falls back to it.
 */
#include "reports/workbook/CellFormat.h"

#include <QHash>
#include <functional>

namespace ulvek {

namespace {

// The built-in number formats whose codes do not depend on the locale.
struct TBuiltinCode {
  int Id;
  const char* Code;
};
constexpr TBuiltinCode BuiltinCodes[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "mm-dd-yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

// The table above holds no codes for 27 to 36 and 50 to 58, so for these the id alone has to
// decide.
bool IsBuiltinDateId(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

}  // namespace

QString BuiltinNumberFormatCode(int id) {
  for (const auto& b : BuiltinCodes)
    if (b.Id == id) return QString::fromLatin1(b.Code);
  return {};
}

// The match is exact, including case and spaces: "0.00" gives 2, while "0.000" gives -1 and
// becomes a custom format in NumberFormatFromCode.
int BuiltinNumberFormatId(const QString& code) {
  for (const auto& b : BuiltinCodes)
    if (code == QLatin1String(b.Code)) return b.Id;
  return -1;
}

TNumberFormat NumberFormatFromCode(const QString& code) {
  const int id = BuiltinNumberFormatId(code);
  if (id >= 0) return {id, code};
  return {-1, code};
}

bool TCellFormat::IsDateFormat() const {
  // Without a code there is nothing to scan, so the id decides. Id 0 is let through and ends as
  // false on its empty or "General" code.
  if (NumberFormat.BuiltinId > 0 && NumberFormat.Code.isEmpty()) return IsBuiltinDateId(NumberFormat.BuiltinId);
  if (NumberFormat.BuiltinId >= 0 && IsBuiltinDateId(NumberFormat.BuiltinId)) return true;
  // A custom code is a date when a date or time letter stands outside quotes,
  // brackets (other than elapsed time) and escapes.
  const QString& c = NumberFormat.Code;
  bool inQuote = false;
  for (int i = 0; i < c.size(); ++i) {
    const QChar ch = c[i];
    if (inQuote) {
      if (ch == '"') inQuote = false;
      continue;
    }
    // Quoted text is skipped, so the d in 0" days" does not count. A backslash, underscore or star
    // takes the next character with it, because that character is a literal, a width or a fill and
    // not a format letter.
    if (ch == '"') inQuote = true;
    else if (ch == '\\' || ch == '_' || ch == '*') ++i;
    else if (ch == '[') {
      const int end = c.indexOf(']', i);
      if (end < 0) break;
      const QString inner = c.mid(i + 1, end - i - 1).toLower();
      // Elapsed time such as [h]:mm counts as a date format; other brackets, such as [Red] or a
      // locale, are jumped over so that their letters do not count.
      if (inner == "h" || inner == "hh" || inner == "m" || inner == "mm" || inner == "s" || inner == "ss") return true;
      i = end;
    } else {
      const QChar l = ch.toLower();
      if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
      if (ch == ';') break;  // the first section decides
    }
  }
  return false;
}

// Starts from base and overwrites the selected groups one by one. QuotePrefix, ParentStyle and the
// reading order have no part bit and stay as in base.
TCellFormat TPartialFormat::ApplyTo(const TCellFormat& base) const {
  TCellFormat r = base;
  const TCellFormat& f = Format;
  if (Parts & fpBorderLeft) r.Border.Left = f.Border.Left;
  if (Parts & fpBorderRight) r.Border.Right = f.Border.Right;
  if (Parts & fpBorderTop) r.Border.Top = f.Border.Top;
  if (Parts & fpBorderBottom) r.Border.Bottom = f.Border.Bottom;
  // The diagonals have no bit of their own and follow only when all four sides are selected.
  if ((Parts & fpBorder) == fpBorder) {
    r.Border.Diagonal = f.Border.Diagonal;
    r.Border.DiagonalUp = f.Border.DiagonalUp;
    r.Border.DiagonalDown = f.Border.DiagonalDown;
  }
  if (Parts & fpFontFamily) {
    r.Font.Name = f.Font.Name;
    r.Font.Family = f.Font.Family;
    r.Font.Charset = f.Font.Charset;
    r.Font.Scheme = f.Font.Scheme;
  }
  if (Parts & fpFontSize) r.Font.Size = f.Font.Size;
  if (Parts & fpFontColor) r.Font.Color = f.Font.Color;
  if (Parts & fpFontStyle) {
    r.Font.Bold = f.Font.Bold;
    r.Font.Italic = f.Font.Italic;
    r.Font.Strike = f.Font.Strike;
    r.Font.VertAlign = f.Font.VertAlign;
  }
  if (Parts & fpFontUnderline) r.Font.Underline = f.Font.Underline;
  if (Parts & fpNumericFormat) r.NumberFormat = f.NumberFormat;
  // Must come before the colours: the step below looks at the resulting pattern to decide whether
  // it has to set a solid one.
  if (Parts & fpBackgroundPattern) {
    r.Fill.Pattern = f.Fill.Pattern;
    r.Fill.GradientXml = f.Fill.GradientXml;
  }
  if (Parts & fpBackgroundColor) {
    r.Fill.FgColor = f.Fill.FgColor;
    r.Fill.BgColor = f.Fill.BgColor;
    // A colour without a pattern would not show.
    if (r.Fill.Pattern == TFillPattern::None && f.Fill.FgColor.Kind != TCellColor::None)
      r.Fill.Pattern = TFillPattern::Solid;
  }
  if (Parts & fpTextAlignHoriz) r.Alignment.Horizontal = f.Alignment.Horizontal;
  if (Parts & fpTextAlignVert) r.Alignment.Vertical = f.Alignment.Vertical;
  if (Parts & fpLocked) r.Locked = f.Locked;
  if (Parts & fpHidden) r.Hidden = f.Hidden;
  if (Parts & fpTextWrap) r.Alignment.WrapText = f.Alignment.WrapText;
  if (Parts & fpShrinkToFit) r.Alignment.ShrinkToFit = f.Alignment.ShrinkToFit;
  if (Parts & fpRotation) r.Alignment.Rotation = f.Alignment.Rotation;
  if (Parts & fpTextIndent) r.Alignment.Indent = f.Alignment.Indent;
  return r;
}

namespace {
// Folds one more value into h. The result depends on the order of the calls.
inline void Mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
inline size_t HashColor(const TCellColor& c) { return size_t(c.Kind) * 31 + c.Argb * 7 + size_t(c.Index) * 13; }
}  // namespace

// Covers a choice of fields. Formats that differ elsewhere, say in Strike or a tint, share a
// bucket and are told apart by operator==. A field may be added here only if operator== compares
// it too.
size_t HashFormat(const TCellFormat& f) {
  size_t h = std::hash<int>()(f.NumberFormat.BuiltinId);
  // The code of a built-in format is left out because TNumberFormat's operator== ignores it;
  // hashing it would send equal formats to different buckets.
  if (f.NumberFormat.BuiltinId < 0) Mix(h, qHash(f.NumberFormat.Code));
  Mix(h, qHash(f.Font.Name));
  Mix(h, std::hash<double>()(f.Font.Size));
  Mix(h, size_t(f.Font.Bold) | size_t(f.Font.Italic) << 1 | size_t(f.Font.Underline) << 2);
  Mix(h, HashColor(f.Font.Color));
  Mix(h, size_t(f.Fill.Pattern));
  Mix(h, HashColor(f.Fill.FgColor));
  // Border styles run from 0 to 13 and fit in 4 bits, so the four sides do not overlap.
  Mix(h, size_t(f.Border.Left.Style) | size_t(f.Border.Right.Style) << 4 | size_t(f.Border.Top.Style) << 8 |
             size_t(f.Border.Bottom.Style) << 12);
  Mix(h, size_t(f.Alignment.Horizontal) | size_t(f.Alignment.Vertical) << 4 | size_t(f.Alignment.WrapText) << 8);
  Mix(h, size_t(f.ParentStyle));
  return h;
}

TStyleTable::TStyleTable() : buckets_(64) {
  formats_.push_back(TCellFormat{});
  Reindex(0);
}

const TCellFormat& TStyleTable::At(int index) const {
  if (index < 0 || index >= int(formats_.size())) return formats_.front();
  return formats_[size_t(index)];
}

// Enters format i, which must already be in formats_. Above two formats a bucket on average, the
// table grows fourfold and is filled anew, i included: the 129th format takes 64 buckets to 256.
void TStyleTable::Reindex(int i) {
  if (formats_.size() > buckets_.size() * 2) {
    buckets_.assign(buckets_.size() * 4, {});
    for (int j = 0; j < int(formats_.size()); ++j)
      buckets_[HashFormat(formats_[size_t(j)]) % buckets_.size()].push_back(j);
    return;
  }
  buckets_[HashFormat(formats_[size_t(i)]) % buckets_.size()].push_back(i);
}

// Buckets list indexes in rising order, so among duplicates left by SetRaw the lowest index is
// returned. Reindex may replace the buckets, so the bucket reference must not be used after it.
int TStyleTable::Add(const TCellFormat& format) {
  const auto& bucket = buckets_[HashFormat(format) % buckets_.size()];
  for (int i : bucket)
    if (formats_[size_t(i)] == format) return i;
  formats_.push_back(format);
  Reindex(int(formats_.size()) - 1);
  return int(formats_.size()) - 1;
}

void TStyleTable::SetRaw(std::vector<TCellFormat> formats) {
  formats_ = std::move(formats);
  // Keeps entry 0 in place, which At relies on for its fallback.
  if (formats_.empty()) formats_.push_back(TCellFormat{});
  buckets_.assign(64, {});
  while (formats_.size() > buckets_.size() * 2) buckets_.assign(buckets_.size() * 4, {});
  for (int j = 0; j < int(formats_.size()); ++j)
    buckets_[HashFormat(formats_[size_t(j)]) % buckets_.size()].push_back(j);
}

// Replacing entry 0 changes its hash, so the buckets are rebuilt through SetRaw. Cells with index
// 0 take on the new format, and the other indexes stay valid. An equal format elsewhere in the
// table is not merged.
void TStyleTable::SetDefault(const TCellFormat& format) {
  std::vector<TCellFormat> f = formats_;
  f[0] = format;
  SetRaw(std::move(f));
}

}  // namespace ulvek
