#pragma once
// Cell formats of a workbook: number format, font, fill, border, alignment
// and protection held together as one flat value, so that two cells look the
// same exactly when their formats compare equal. The workbook keeps a
// de-duplicated table of them (TStyleTable); a cell refers to its entry by
// index, and index 0 is the workbook's default format.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace ulvek {

// A colour as the file states it: not given, automatic, an ARGB value, an
// entry of the indexed palette or a theme colour, with an optional tint.
struct TCellColor {
  enum TKind : uint8_t { None, Auto, Rgb, Indexed, Theme };
  TKind Kind = None;
  uint32_t Argb = 0;  // Rgb
  int Index = 0;      // Indexed, Theme
  double Tint = 0;
  static TCellColor FromRgb(uint32_t argb) { return TCellColor{Rgb, argb, 0, 0}; }
  static TCellColor FromIndex(int index) { return TCellColor{Indexed, 0, index, 0}; }
  static TCellColor FromTheme(int index, double tint = 0) { return TCellColor{Theme, 0, index, tint}; }
  bool operator==(const TCellColor&) const = default;
};

enum class TUnderline : uint8_t { None, Single, Double, SingleAccounting, DoubleAccounting };
enum class TVertAlignRun : uint8_t { Baseline, Superscript, Subscript };

struct TFont {
  QString Name = "Calibri";
  double Size = 11;  // points
  bool Bold = false;
  bool Italic = false;
  bool Strike = false;
  TUnderline Underline = TUnderline::None;
  TVertAlignRun VertAlign = TVertAlignRun::Baseline;
  TCellColor Color;
  int Family = 0;    // 0 = not given
  int Charset = -1;  // -1 = not given
  QString Scheme;    // "minor", "major" or empty
  bool operator==(const TFont&) const = default;
};

// Fill patterns in the file's order ("none", "solid", "mediumGray", ...).
enum class TFillPattern : uint8_t {
  None,
  Solid,
  MediumGray,
  DarkGray,
  LightGray,
  DarkHorizontal,
  DarkVertical,
  DarkDown,
  DarkUp,
  DarkGrid,
  DarkTrellis,
  LightHorizontal,
  LightVertical,
  LightDown,
  LightUp,
  LightGrid,
  LightTrellis,
  Gray125,
  Gray0625
};

struct TFill {
  TFillPattern Pattern = TFillPattern::None;
  TCellColor FgColor;
  TCellColor BgColor;
  QByteArray GradientXml;  // a gradient fill, kept as the file wrote it
  bool operator==(const TFill&) const = default;
};

enum class TBorderStyle : uint8_t {
  None,
  Thin,
  Medium,
  Dashed,
  Dotted,
  Thick,
  Double,
  Hair,
  MediumDashed,
  DashDot,
  MediumDashDot,
  DashDotDot,
  MediumDashDotDot,
  SlantDashDot
};

struct TBorderLine {
  TBorderStyle Style = TBorderStyle::None;
  TCellColor Color;
  bool operator==(const TBorderLine&) const = default;
};

struct TBorder {
  TBorderLine Left, Right, Top, Bottom, Diagonal;
  bool DiagonalUp = false;
  bool DiagonalDown = false;
  bool operator==(const TBorder&) const = default;
};

enum class THorizAlign : uint8_t { General, Left, Center, Right, Fill, Justify, CenterContinuous, Distributed };
enum class TVertAlign : uint8_t { Bottom, Top, Center, Justify, Distributed };

struct TCellAlignment {
  THorizAlign Horizontal = THorizAlign::General;
  TVertAlign Vertical = TVertAlign::Bottom;
  bool WrapText = false;
  bool ShrinkToFit = false;
  int Indent = 0;
  int Rotation = 0;  // 0..180 as the file counts, 255 = vertical text
  int ReadingOrder = 0;
  bool operator==(const TCellAlignment&) const = default;
};

// A number format: a built-in id (0..163, kept as an id because several
// built-in codes depend on the reader's locale) or a custom code.
struct TNumberFormat {
  int BuiltinId = 0;  // -1 for a custom code
  QString Code;       // the code; for a built-in id, the known code or empty
  bool operator==(const TNumberFormat& o) const {
    return BuiltinId == o.BuiltinId && (BuiltinId >= 0 || Code == o.Code);
  }
};

// The code of a built-in number format (empty when the id has none that does
// not depend on the locale) and the built-in id of a code (-1 when none).
QString BuiltinNumberFormatCode(int id);
int BuiltinNumberFormatId(const QString& code);
TNumberFormat NumberFormatFromCode(const QString& code);

struct TCellFormat {
  TNumberFormat NumberFormat;
  TFont Font;
  TFill Fill;
  TBorder Border;
  TCellAlignment Alignment;
  bool Locked = true;
  bool Hidden = false;
  bool QuotePrefix = false;
  int ParentStyle = 0;  // index into the cell styles' formats (xfId)
  bool operator==(const TCellFormat&) const = default;
  // A date or time number format (by code or by built-in id).
  bool IsDateFormat() const;
};

// The parts of a format that a partial format applies.
enum TFormatPart : uint32_t {
  fpBorderLeft = 1u << 0,
  fpBorderRight = 1u << 1,
  fpBorderTop = 1u << 2,
  fpBorderBottom = 1u << 3,
  fpBorderExterior = 1u << 4,
  fpFontFamily = 1u << 5,
  fpFontSize = 1u << 6,
  fpFontColor = 1u << 7,
  fpFontStyle = 1u << 8,
  fpFontUnderline = 1u << 9,
  fpNumericFormat = 1u << 10,
  fpBackgroundPattern = 1u << 11,
  fpBackgroundColor = 1u << 12,
  fpTextAlignHoriz = 1u << 13,
  fpTextAlignVert = 1u << 14,
  fpLocked = 1u << 15,
  fpHidden = 1u << 16,
  fpTextWrap = 1u << 17,
  fpShrinkToFit = 1u << 18,
  fpRotation = 1u << 19,
  fpTextIndent = 1u << 20,
  fpBorder = fpBorderLeft | fpBorderRight | fpBorderTop | fpBorderBottom,
  fpFont = fpFontFamily | fpFontSize | fpFontColor | fpFontStyle | fpFontUnderline,
  fpBackground = fpBackgroundPattern | fpBackgroundColor,
  fpTextAlign = fpTextAlignHoriz | fpTextAlignVert,
  fpAll = (1u << 21) - 1,
};

// A format plus the set of its parts to apply over another format.
struct TPartialFormat {
  TCellFormat Format;
  uint32_t Parts = 0;
  // The format `base` becomes with the selected parts taken from Format.
  // Exterior borders only matter for ranges and are left to the caller.
  TCellFormat ApplyTo(const TCellFormat& base) const;
};

// A named cell style (cellStyles): its format is an entry of the cell
// styles' table.
struct TCellStyle {
  QString Name;
  int FormatIndex = 0;
  int BuiltinId = -1;
  bool Hidden = false;
  bool CustomBuiltin = false;
};

// The workbook's formats, de-duplicated: Add returns the index of an equal
// format when there is one.
class TStyleTable {
 public:
  TStyleTable();
  int Count() const { return int(formats_.size()); }
  const TCellFormat& At(int index) const;  // format 0 for an index out of range
  int Add(const TCellFormat& format);
  // Puts a format at an index as read from a file (no de-duplication), so
  // that the indexes of the file stay valid.
  void SetRaw(std::vector<TCellFormat> formats);
  void SetDefault(const TCellFormat& format);

 private:
  std::vector<TCellFormat> formats_;
  std::vector<std::vector<int>> buckets_;  // by hash
  void Reindex(int i);
};

size_t HashFormat(const TCellFormat& f);

}  // namespace ulvek
