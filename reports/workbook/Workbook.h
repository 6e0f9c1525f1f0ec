#pragma once
// The in-memory spreadsheet workbook that reports are built in and that every
// XLSX file of the program passes through (ReadXlsx and WriteXlsx in
// Xlsx.h). Rows and columns count from 1, as a spreadsheet user counts them.
// Column widths are in 1/256 of a character, row heights in twips (1/20
// point).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "reports/workbook/CellFormat.h"

namespace ulvek {

constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// A cell range, inclusive, 1-based.
struct TCellRange {
  int Top = 1, Left = 1, Bottom = 1, Right = 1;
  bool operator==(const TCellRange&) const = default;
  bool Contains(int row, int col) const { return row >= Top && row <= Bottom && col >= Left && col <= Right; }
};

// "A1" style references. Parsing returns false for anything that is not a
// cell inside A1:XFD1048576 ($ signs allowed).
QString ColumnName(int col);
QString CellReference(int row, int col);
QString RangeReference(const TCellRange& range);
class TWorksheet;
QString SheetCellReference(const TWorksheet& sheet, int row, int col);  // "Sheet!A1"
bool ParseCellReference(std::string_view ref, int& row, int& col);
bool ParseRangeReference(std::string_view ref, TCellRange& range);

enum class TCellKind : uint8_t { Empty, Number, Text, RichText, Boolean, Error };

// A run of rich text; a run without a font takes the cell's font.
struct TRichRun {
  QString Text;
  std::optional<TFont> Font;
  bool operator==(const TRichRun&) const = default;
};

struct TFormulaNode;

// A formula as the file holds it (without the leading "="); its cached value
// is the cell's value. Shared and array formulas keep their kind and range.
struct TFormula {
  enum TType : uint8_t { Normal, Shared, Array, DataTable };
  QString Text;
  TType Type = Normal;
  int SharedIndex = -1;
  QString Ref;  // the range of a shared or array formula's master
  // The text read into a tree, kept by the first recalculation (see
  // ParsedFormula); a changed formula is a new TFormula.
  mutable std::shared_ptr<const TFormulaNode> Parsed;
  bool operator==(const TFormula& o) const {
    return Text == o.Text && Type == o.Type && SharedIndex == o.SharedIndex && Ref == o.Ref;
  }
};

struct TCellValue {
  TCellKind Kind = TCellKind::Empty;
  double Number = 0;  // Number; Boolean as 0/1
  QString Text;       // Text, Error ("#N/A", ...); RichText: the runs joined
  std::shared_ptr<const std::vector<TRichRun>> Runs;
  static TCellValue FromNumber(double v) { return {TCellKind::Number, v, {}, {}}; }
  static TCellValue FromText(const QString& s) { return {TCellKind::Text, 0, s, {}}; }
  static TCellValue FromBoolean(bool b) { return {TCellKind::Boolean, b ? 1.0 : 0.0, {}, {}}; }
  static TCellValue FromError(const QString& e) { return {TCellKind::Error, 0, e, {}}; }
  static TCellValue FromRichText(std::vector<TRichRun> runs);
  bool operator==(const TCellValue& o) const;
};

struct TCell {
  int Col = 1;
  int Format = 0;  // index into the workbook's style table
  TCellValue Value;
  std::shared_ptr<const TFormula> Formula;
};

struct TRowInfo {
  std::vector<TCell> Cells;  // sorted by column
  int Height = -1;           // twips; -1 = the sheet's default
  bool CustomHeight = false;
  bool Hidden = false;
  int OutlineLevel = 0;
  bool Collapsed = false;
  int Format = -1;  // the row's own format, -1 = none
  bool ThickTop = false, ThickBottom = false;
};

struct TSheetColumn {
  double Width = -1;  // characters as the file stores them; -1 = default width
  bool CustomWidth = false;
  bool Hidden = false;
  int OutlineLevel = 0;
  bool Collapsed = false;
  bool BestFit = false;
  int Format = -1;
  bool operator==(const TSheetColumn&) const = default;
};

enum class TSheetState : uint8_t { Visible, Hidden, VeryHidden };
enum class TOrientation : uint8_t { Default, Portrait, Landscape };
enum class TPageOrder : uint8_t { DownThenOver, OverThenDown };

struct TPageSetup {
  int PaperSize = 0;  // 9 = A4; 0 = not given (the printer's default)
  TOrientation Orientation = TOrientation::Default;
  int Scale = 100;
  bool FitToPage = false;
  int FitWidth = 1;       // pages wide, 0 = as many as needed
  int FitHeight = 1;      // pages tall, 0 = as many as needed
  int HorizontalDpi = 0;  // 0 = not given
  int VerticalDpi = 0;
  int FirstPageNumber = 1;
  bool UseFirstPageNumber = false;
  TPageOrder PageOrder = TPageOrder::DownThenOver;
  bool BlackAndWhite = false;
  bool Draft = false;
  bool CenterHorizontally = false;
  bool CenterVertically = false;
  bool PrintGridlines = false;
  bool PrintHeadings = false;
  // Margins in inches.
  double LeftMargin = 0.7, RightMargin = 0.7, TopMargin = 0.75, BottomMargin = 0.75;
  double HeaderMargin = 0.3, FooterMargin = 0.3;
  // Manual page breaks: a row break after the given row, a column break
  // after the given column.
  std::vector<int> RowBreaks, ColBreaks;
  bool operator==(const TPageSetup&) const = default;
};

// The sections a header or footer picture sits in.
enum class THeaderFooterSection : uint8_t {
  LeftHeader,
  CenterHeader,
  RightHeader,
  LeftFooter,
  CenterFooter,
  RightFooter
};

struct THeaderFooterPicture {
  QByteArray Data;   // PNG, JPEG or other bytes; empty = no picture
  QString FileName;  // shown as the picture's title
  double Width = 0;  // display size in pixels (96 per inch)
  double Height = 0;
  bool operator==(const THeaderFooterPicture&) const = default;
};

struct THeaderFooter {
  QString DefaultHeader, DefaultFooter;
  QString FirstHeader, FirstFooter;
  QString EvenHeader, EvenFooter;
  bool DiffFirstPage = false;
  bool DiffEvenPages = false;
  bool ScaleWithDoc = true;
  bool AlignWithMargins = true;
  std::array<THeaderFooterPicture, 6> Pictures;
  THeaderFooterPicture& Picture(THeaderFooterSection s) { return Pictures[size_t(s)]; }
  const THeaderFooterPicture& Picture(THeaderFooterSection s) const { return Pictures[size_t(s)]; }
  bool operator==(const THeaderFooter&) const = default;
};

// A corner of a picture: a cell (1-based) and an offset into it in EMU
// (914,400 per inch, 9,525 per pixel).
struct TAnchorPoint {
  int Row = 1, Col = 1;
  long long RowOffset = 0, ColOffset = 0;
  bool operator==(const TAnchorPoint&) const = default;
};

enum class TAnchorKind : uint8_t { TwoCell, OneCell, Absolute };
// How a two-cell picture follows its cells.
enum class TAnchorMove : uint8_t { MoveAndResize, Move, Absolute };

struct TSheetPicture {
  QByteArray Data;
  QString Extension;  // "png", "jpeg", ... as the part was named
  QString Name, Description;
  TAnchorKind Kind = TAnchorKind::OneCell;
  TAnchorMove EditAs = TAnchorMove::MoveAndResize;
  TAnchorPoint From, To;            // To: two-cell anchors only
  long long X = 0, Y = 0;           // Absolute anchors, EMU
  long long Width = 0, Height = 0;  // EMU; one-cell and absolute anchors
  bool operator==(const TSheetPicture&) const = default;
};

constexpr long long EmuPerPixel = 9525;

// The pixel size of a PNG from its header; false when the bytes are no PNG.
bool PngSize(const QByteArray& png, int& width, int& height);

struct THyperlink {
  TCellRange Range;
  QString Target;    // external address; empty for a link inside the workbook
  QString Location;  // a place inside the workbook
  QString Display, Tooltip;
  bool operator==(const THyperlink&) const = default;
};

struct TComment {
  int Row = 1, Col = 1;
  QString Author;
  QString Text;
  bool operator==(const TComment&) const = default;
};

// Parts of a sheet the model carries through unread: elements of the sheet
// part kept as their XML (with the sheet part's namespace declarations).
struct TRawElement {
  QString Name;  // the element's local name, which fixes its place
  QByteArray Xml;
};

// A part related to a sheet that the model does not understand (charts,
// tables, controls, ...), kept with the parts it relates to in turn.
struct TRawPart {
  QString Path;  // inside the package
  QString ContentType;
  QByteArray Data;
  QString RelType;  // relationship type from the parent
  QString RelId;    // the id the parent's XML uses
  std::vector<TRawPart> Children;
};

class TWorkbook;

class TWorksheet {
 public:
  QString Name() const { return name_; }
  TSheetState State = TSheetState::Visible;

  // Cells.
  const TCell* Cell(int row, int col) const;
  TCellValue Value(int row, int col) const;
  int CellFormat(int row, int col) const;                    // 0 for a cell that is not there
  void SetValue(int row, int col, const TCellValue& value);  // keeps the cell's format
  void SetValue(int row, int col, const TCellValue& value, int format);
  void SetText(int row, int col, const QString& text) { SetValue(row, col, TCellValue::FromText(text)); }
  void SetNumber(int row, int col, double v) { SetValue(row, col, TCellValue::FromNumber(v)); }
  void SetFormula(int row, int col, const QString& text, const TCellValue& cached = {});
  // A formula as read (shared, array, ...); the cell's value stays.
  void SetFormula(int row, int col, std::shared_ptr<const TFormula> formula);
  void SetCellFormat(int row, int col, int format);
  void ClearCell(int row, int col);  // value, formula and format
  void ClearCells();
  // The highest row that holds a cell or row data; 0 for an empty sheet.
  int LastRow() const;
  // The highest column that holds a cell; 0 for an empty sheet.
  int LastColumn() const;
  // The number of cells a row holds: its last cell's column (0 for none).
  int ColumnCountInRow(int row) const;
  const std::map<int, TRowInfo>& Rows() const { return rows_; }
  TRowInfo* RowData(int row);  // created on demand
  const TRowInfo* FindRow(int row) const;

  // Rows and columns.
  int RowHeight(int row) const;           // twips
  void SetRowHeight(int row, int twips);  // 0 hides the row
  bool RowHidden(int row) const;
  void SetRowHidden(int row, bool hidden);
  int ColumnWidth(int col) const;           // 1/256 character
  void SetColumnWidth(int col, int width);  // 0 hides the column
  bool ColumnHidden(int col) const;
  void SetColumnHidden(int col, bool hidden);
  const std::map<int, TSheetColumn>& Columns() const { return columns_; }
  TSheetColumn& ColumnData(int col) { return columns_[col]; }
  int DefaultRowHeight = 300;  // twips
  bool CustomDefaultRowHeight = false;
  double DefaultColumnWidth = -1;  // characters as the file stores them; -1 = not given
  int BaseColumnWidth = 8;
  int OutlineLevelRow = 0, OutlineLevelCol = 0;

  // Inserting and deleting rows and columns moves everything with an
  // address (cells, merged cells, pictures, comments, hyperlinks, conditional
  // formats, validations, breaks) and adjusts the formulas and defined names
  // of the whole workbook. With a span (first > 0) only the cells of those
  // columns (rows) move. False when the arguments are out of range.
  bool InsertRows(int row, int count, int spanFirstCol = 0, int spanLastCol = 0);
  bool DeleteRows(int row, int count, int spanFirstCol = 0, int spanLastCol = 0);
  bool InsertColumns(int col, int count, int spanFirstRow = 0, int spanLastRow = 0);
  bool DeleteColumns(int col, int count, int spanFirstRow = 0, int spanLastRow = 0);

  // Merged cells.
  std::vector<TCellRange> MergedCells;
  void MergeCells(const TCellRange& range);

  TPageSetup PageSetup;
  THeaderFooter HeaderFooter;
  std::vector<TSheetPicture> Pictures;
  // Places a PNG at a cell, moved by a pixel offset, at its own pixel size;
  // it moves with the cells but does not resize. False when the bytes are no PNG.
  bool AddPicture(const QByteArray& png, int row, int col, int dxPixels, int dyPixels, const QString& name = {});

  std::vector<THyperlink> Hyperlinks;
  std::vector<TComment> Comments;
  std::vector<QByteArray> ConditionalFormats;  // <conditionalFormatting> elements
  QByteArray DataValidations;                  // the <dataValidations> element
  std::vector<TRawElement> RawElements;
  std::vector<TRawPart> RawParts;
  // Drawing objects other than pictures (charts, shapes, groups): their
  // anchors as read, and the parts they relate to.
  std::vector<QByteArray> RawAnchors;
  std::vector<TRawPart> RawDrawingParts;
  QByteArray SheetViews;  // <sheetViews> as read (panes, zoom); tab selection is rewritten
  QByteArray TabColor;    // <tabColor .../>
  bool ShowGridlines = true;

  // Copies cells (values, formulas and formats) of a range of another sheet,
  // which may belong to another workbook, to the given top-left cell; formats
  // are added to this sheet's workbook.
  void CopyCells(const TWorksheet& source, const TCellRange& range, int destRow, int destCol);
  // Copies whole columns with their widths and cells.
  void CopyColumns(const TWorksheet& source, int firstSourceCol, int count, int firstDestCol);

  TWorkbook* Workbook() const { return workbook_; }

 private:
  friend class TWorkbook;
  friend struct TXlsxReaderAccess;
  explicit TWorksheet(TWorkbook* wb, const QString& name) : name_(name), workbook_(wb) {}
  TCell* FindOrAdd(int row, int col);
  bool Shift(int at, int count, bool rows, int spanFirst, int spanLast);
  QString name_;
  TWorkbook* workbook_;
  std::map<int, TRowInfo> rows_;
  std::map<int, TSheetColumn> columns_;
};

struct TDefinedName {
  QString Name;
  int LocalSheet = -1;  // 0-based sheet index; -1 = global
  QString Formula;      // without "="
  bool Hidden = false;
  QString Comment;
  bool operator==(const TDefinedName&) const = default;
};

class TWorkbook {
 public:
  // A new workbook with one empty sheet "Sheet1".
  TWorkbook();
  // An empty workbook without sheets (the reader fills it).
  struct TEmpty {};
  explicit TWorkbook(TEmpty);
  ~TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;
  // A deep copy that shares nothing mutable with this workbook, so that
  // another thread may read or change it while this one goes on being used.
  std::unique_ptr<TWorkbook> Clone() const;

  // Sheets, by 0-based index.
  int SheetCount() const { return int(sheets_.size()); }
  TWorksheet* Sheet(int index) const;
  TWorksheet* SheetByName(const QString& name) const;  // exact name
  int SheetIndex(const QString& name) const;           // exact name; -1 when none
  int ActiveSheet = 0;
  TWorksheet* Active() const { return Sheet(ActiveSheet); }
  // Adds an empty sheet behind the last one (or in front of `before`).
  // Empty string and *error set when the name is refused.
  TWorksheet* AddSheet(const QString& name, int before = -1, QString* error = nullptr);
  // Renames a sheet; a refused name leaves the sheet as it was.
  bool RenameSheet(int index, const QString& name, QString* error = nullptr);
  // The reason a sheet name is refused (empty when it is acceptable);
  // `except` is the index of the sheet being renamed.
  QString SheetNameError(const QString& name, int except = -1) const;
  bool DeleteSheet(int index);
  // Inserts a copy of a sheet of another workbook behind the last sheet or in
  // front of `before`; the copy takes the source's name, made unique with a
  // number when taken. Formats are remapped into this workbook's table.
  TWorksheet* CopySheetFrom(const TWorkbook& source, int sourceIndex, int before = -1, QString* error = nullptr);

  // Formats.
  TStyleTable Styles;
  const TCellFormat& Format(int index) const { return Styles.At(index); }
  const TCellFormat& DefaultFormat() const { return Styles.At(0); }
  int AddFormat(const TCellFormat& f) { return Styles.Add(f); }
  // Applies a partial format over a cell's own format.
  void ApplyPartialFormat(TWorksheet& sheet, int row, int col, const TPartialFormat& partial);
  // Applies a partial format over a range; Exterior borders go to the range's edges only.
  void ApplyPartialFormat(TWorksheet& sheet, const TCellRange& range, const TPartialFormat& partial);
  std::vector<TCellFormat> StyleFormats{TCellFormat{}};  // cellStyleXfs
  std::vector<TCellStyle> CellStyles{TCellStyle{"Normal", 0, 0}};
  std::vector<QByteArray> DifferentialFormats;  // <dxf> elements
  std::vector<uint32_t> IndexedColors;          // a custom palette; empty = the standard one
  QByteArray ThemeXml;                          // the theme part as read
  std::vector<uint32_t> ThemeColors;  // the theme's 12 colours (dk1, lt1, dk2, lt2, accent1..6, hlink, folHlink)
  // The ARGB of an indexed colour (custom palette, else the standard one).
  uint32_t PaletteColor(int index) const;

  std::vector<TDefinedName> DefinedNames;
  const TDefinedName* FindName(const QString& name, int localSheet = -1) const;  // without regard to case
  void SetName(const TDefinedName& name);
  void SetPrintArea(int sheet, const TCellRange& range);
  void SetPrintTitles(int sheet, int firstRow, int lastRow, int firstCol = 0, int lastCol = 0);

  // Document properties.
  QString Author, LastSavedBy, Title, Subject, Company;
  QDateTime Created, Modified;
  bool Date1904 = false;

  // Date and time as serial numbers of this workbook's date system.
  double DateToSerial(const QDateTime& dt) const;
  QDateTime SerialToDate(double serial) const;

  // Parts the model does not read, kept with the workbook (macros, custom
  // XML, ...); the workbook part's relationships to them are kept.
  std::vector<TRawPart> RawParts;
  QByteArray CalcPr;       // <calcPr> as read
  QByteArray PivotCaches;  // <pivotCaches> as read; their parts are among RawParts

 private:
  friend struct TXlsxReaderAccess;
  std::vector<std::unique_ptr<TWorksheet>> sheets_;
};

// Index 0-based formats of one workbook remapped into another: used when
// cells or sheets move between workbooks.
class TFormatMap {
 public:
  TFormatMap(const TWorkbook& source, TWorkbook& target) : source_(source), target_(target) {}
  int Map(int sourceFormat);
  int MapDxf(int sourceDxf);

 private:
  const TWorkbook& source_;
  TWorkbook& target_;
  std::map<int, int> cache_, dxfCache_;
};

}  // namespace ulvek
