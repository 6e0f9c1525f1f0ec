/*
 * Holds a workbook in memory: sheets, cells, formats, defined names and pictures, plus the
 * reference and date arithmetic they need. A sheet keeps its rows in a map ordered by number, and
 * a row keeps its cells sorted by column, so lookups are binary searches and the last cell gives
 * the row's width. Cells, rows and columns hold formats as indexes into their own workbook's
 * Styles, so copying between workbooks sends each index through TFormatMap, which adds what the
 * target lacks. Defined names refer to sheets by position and by quoted name, so inserting,
 * deleting or renaming a sheet must adjust them together with ActiveSheet. Rows and columns count
 * from 1, sheets from 0.
 */
#include "reports/workbook/Workbook.h"

#include "reports/workbook/FormulaAdjust.h"

#include <algorithm>
#include <cmath>

namespace ulvek {

// ---- references -------------------------------------------------------------

QString ColumnName(int col) {
  // Base 26 without a zero digit, hence the col - 1 in both steps. For 28, 27 % 26 = 1 gives B and
  // 27 / 26 = 1 leaves A, so the result is "AB"; 26 gives "Z" and stops. Zero or a negative column
  // gives an empty string.
  QString s;
  while (col > 0) {
    const int r = (col - 1) % 26;
    s.prepend(QChar('A' + r));
    col = (col - 1) / 26;
  }
  return s;
}

QString CellReference(int row, int col) { return ColumnName(col) + QString::number(row); }

QString SheetCellReference(const TWorksheet& sheet, int row, int col) {
  return sheet.Name() + '!' + CellReference(row, col);
}

// A range of a single cell is written without a colon, "B2" and not "B2:B2", a form
// ParseRangeReference reads back.
QString RangeReference(const TCellRange& r) {
  if (r.Top == r.Bottom && r.Left == r.Right) return CellReference(r.Top, r.Left);
  return CellReference(r.Top, r.Left) + ":" + CellReference(r.Bottom, r.Right);
}

// Reads letters in either case, then digits, with an optional $ before each part: "$bc$12" gives
// column 2 * 26 + 3 = 55 and row 12. The whole text must be used up, so a sheet prefix or trailing
// blank fails. row and col are written on success and left alone otherwise.
bool ParseCellReference(std::string_view ref, int& row, int& col) {
  size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  long c = 0;
  const size_t colStart = i;
  while (i < ref.size()) {
    char ch = ref[i];
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    if (ch < 'A' || ch > 'Z') break;
    c = c * 26 + (ch - 'A' + 1);
    // Checking the limit inside the loop, here and for the row below, stops a long run of letters
    // or digits before the sum can overflow.
    if (c > MaxColumns) return false;
    ++i;
  }
  if (i == colStart) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  long r = 0;
  const size_t rowStart = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    r = r * 10 + (ref[i] - '0');
    if (r > MaxRows) return false;
    ++i;
  }
  // Row 0 fits the digit loop but is no row, so it is refused here along with missing digits and
  // leftover text.
  if (i == rowStart || i != ref.size() || r < 1) return false;
  row = int(r);
  col = int(c);
  return true;
}

// Accepts one cell or two corners in whatever order. The range is meaningful when the result is
// true; after a failure it may already hold the first corner.
bool ParseRangeReference(std::string_view ref, TCellRange& range) {
  const size_t colon = ref.find(':');
  if (colon == std::string_view::npos) {
    if (!ParseCellReference(ref, range.Top, range.Left)) return false;
    range.Bottom = range.Top;
    range.Right = range.Left;
    return true;
  }
  if (!ParseCellReference(ref.substr(0, colon), range.Top, range.Left) ||
      !ParseCellReference(ref.substr(colon + 1), range.Bottom, range.Right))
    return false;
  // Puts Top and Left first, as loops over a range expect: "C5:A2" becomes rows 2 to 5 and columns
  // 1 to 3.
  if (range.Top > range.Bottom) std::swap(range.Top, range.Bottom);
  if (range.Left > range.Right) std::swap(range.Left, range.Right);
  return true;
}

// ---- values -----------------------------------------------------------------

TCellValue TCellValue::FromRichText(std::vector<TRichRun> runs) {
  TCellValue v;
  v.Kind = TCellKind::RichText;
  // Text holds the runs joined, so code that ignores rich text can still read it. This must come
  // before the move below, which takes the runs away.
  for (const auto& r : runs) v.Text += r.Text;
  v.Runs = std::make_shared<const std::vector<TRichRun>>(std::move(runs));
  return v;
}

// Kinds must match first, so the number 1 differs from the boolean true although both are kept in
// Number. Rich texts compare run by run, so equal wording with different run properties is not
// equal.
bool TCellValue::operator==(const TCellValue& o) const {
  if (Kind != o.Kind) return false;
  switch (Kind) {
    case TCellKind::Empty: return true;
    case TCellKind::Number:
    case TCellKind::Boolean: return Number == o.Number;
    case TCellKind::Text:
    case TCellKind::Error: return Text == o.Text;
    case TCellKind::RichText: return Runs && o.Runs && *Runs == *o.Runs;
  }
  return false;
}

// Reads the size from the file's header without decoding the image. The 8-byte signature is
// followed by a 4-byte chunk length, the type "IHDR" at 12, the width at 16 and the height at 20,
// so 24 bytes are enough.
bool PngSize(const QByteArray& png, int& width, int& height) {
  static const char sig[] = "\x89PNG\r\n\x1a\n";
  if (png.size() < 24 || !png.startsWith(QByteArray(sig, 8)) || png.mid(12, 4) != "IHDR") return false;
  // PNG numbers are big-endian: the bytes 00 00 01 2C give 300. A value with the top bit set turns
  // negative as an int and is refused by the final test.
  auto be = [&](int at) {
    return int((uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3])));
  };
  width = be(16);
  height = be(20);
  return width > 0 && height > 0;
}

// ---- sheet ------------------------------------------------------------------

const TRowInfo* TWorksheet::FindRow(int row) const {
  auto it = rows_.find(row);
  return it == rows_.end() ? nullptr : &it->second;
}

// Creates the row when it is missing, unlike FindRow. Being a map entry, the row keeps its address
// when other rows are added.
TRowInfo* TWorksheet::RowData(int row) { return &rows_[row]; }

// The binary search relies on the row's cells being sorted by column. The pointer leads into the
// row's own storage, so adding or removing cells in that row can invalidate it.
const TCell* TWorksheet::Cell(int row, int col) const {
  const TRowInfo* r = FindRow(row);
  if (!r) return nullptr;
  auto it = std::lower_bound(r->Cells.begin(), r->Cells.end(), col, [](const TCell& c, int v) { return c.Col < v; });
  return it != r->Cells.end() && it->Col == col ? &*it : nullptr;
}

TCellValue TWorksheet::Value(int row, int col) const {
  const TCell* c = Cell(row, col);
  return c ? c->Value : TCellValue{};
}

// The nearest setting wins: the cell's own format, then the row's, then the column's, then format
// 0. A negative row or column format means that none is set. An existing cell hides the formats of
// its row and column, even when its own is 0.
int TWorksheet::CellFormat(int row, int col) const {
  const TCell* c = Cell(row, col);
  if (c) return c->Format;
  const TRowInfo* r = FindRow(row);
  if (r && r->Format >= 0) return r->Format;
  auto it = columns_.find(col);
  if (it != columns_.end() && it->second.Format >= 0) return it->second.Format;
  return 0;
}

// Keeps the cells sorted and unique by column: a column past the last is appended without a
// search, others go in at the lower bound. It checks no limits, so callers must test the position
// first, and the pointer lasts until the row's cells change again.
TCell* TWorksheet::FindOrAdd(int row, int col) {
  TRowInfo& r = rows_[row];
  if (r.Cells.empty() || r.Cells.back().Col < col) {
    r.Cells.push_back(TCell{});
    r.Cells.back().Col = col;
    return &r.Cells.back();
  }
  auto it = std::lower_bound(r.Cells.begin(), r.Cells.end(), col, [](const TCell& c, int v) { return c.Col < v; });
  if (it != r.Cells.end() && it->Col == col) return &*it;
  TCell c;
  c.Col = col;
  // A new cell takes the row's or column's format, as a spreadsheet shows it.
  c.Format = CellFormat(row, col);
  return &*r.Cells.insert(it, std::move(c));
}

// Positions outside the sheet are ignored without an error, as in the other cell setters. Setting
// a value drops the cell's formula, while an existing cell keeps its format.
void TWorksheet::SetValue(int row, int col, const TCellValue& value) {
  if (row < 1 || row > MaxRows || col < 1 || col > MaxColumns) return;
  TCell* c = FindOrAdd(row, col);
  c->Value = value;
  c->Formula.reset();
}

void TWorksheet::SetValue(int row, int col, const TCellValue& value, int format) {
  if (row < 1 || row > MaxRows || col < 1 || col > MaxColumns) return;
  TCell* c = FindOrAdd(row, col);
  c->Value = value;
  c->Formula.reset();
  c->Format = format;
}

void TWorksheet::SetFormula(int row, int col, const QString& text, const TCellValue& cached) {
  if (row < 1 || row > MaxRows || col < 1 || col > MaxColumns) return;
  TCell* c = FindOrAdd(row, col);
  auto f = std::make_shared<TFormula>();
  // Formula text is stored without its leading equals sign: "=A1+1" is kept as "A1+1". A fresh
  // TFormula is made because the old object may be shared with other cells.
  f->Text = text.startsWith('=') ? text.mid(1) : text;
  c->Formula = std::move(f);
  c->Value = cached;
}

// Leaves the cell's value as it was. To give both, set the value first, since SetValue would drop
// the formula again.
void TWorksheet::SetFormula(int row, int col, std::shared_ptr<const TFormula> formula) {
  if (row < 1 || row > MaxRows || col < 1 || col > MaxColumns) return;
  FindOrAdd(row, col)->Formula = std::move(formula);
}

void TWorksheet::SetCellFormat(int row, int col, int format) {
  if (row < 1 || row > MaxRows || col < 1 || col > MaxColumns) return;
  FindOrAdd(row, col)->Format = format;
}

// Removes the cell with its format but keeps the row entry, so the row's height, format and hidden
// state survive. ClearCells does the same for the whole sheet.
void TWorksheet::ClearCell(int row, int col) {
  auto it = rows_.find(row);
  if (it == rows_.end()) return;
  auto& cells = it->second.Cells;
  auto c = std::lower_bound(cells.begin(), cells.end(), col, [](const TCell& x, int v) { return x.Col < v; });
  if (c != cells.end() && c->Col == col) cells.erase(c);
}

void TWorksheet::ClearCells() {
  for (auto& [n, r] : rows_) r.Cells.clear();
}

// Rows that carry just a height or a format are skipped. A cell that has a format but no value
// still counts, here and in the two column counts below.
int TWorksheet::LastRow() const {
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
    if (!it->second.Cells.empty()) return it->first;
  return 0;
}

int TWorksheet::LastColumn() const {
  int last = 0;
  for (const auto& [n, r] : rows_)
    if (!r.Cells.empty()) last = std::max(last, r.Cells.back().Col);
  return last;
}

int TWorksheet::ColumnCountInRow(int row) const {
  const TRowInfo* r = FindRow(row);
  return r && !r->Cells.empty() ? r->Cells.back().Col : 0;
}

// A hidden row measures 0 whatever height it stores. A negative stored height means none was set,
// and the sheet's default applies.
int TWorksheet::RowHeight(int row) const {
  const TRowInfo* r = FindRow(row);
  if (r && r->Hidden) return 0;
  if (r && r->Height >= 0) return r->Height;
  return DefaultRowHeight;
}

void TWorksheet::SetRowHeight(int row, int twips) {
  if (row < 1 || row > MaxRows) return;
  TRowInfo& r = rows_[row];
  // Zero or less hides the row and leaves the stored height untouched, so SetRowHidden(row, false)
  // brings the earlier height back. SetColumnWidth works the same way.
  if (twips <= 0) {
    r.Hidden = true;
    return;
  }
  r.Hidden = false;
  r.Height = twips;
  r.CustomHeight = true;
}

bool TWorksheet::RowHidden(int row) const {
  const TRowInfo* r = FindRow(row);
  return r && r->Hidden;
}

void TWorksheet::SetRowHidden(int row, bool hidden) {
  if (row < 1 || row > MaxRows) return;
  rows_[row].Hidden = hidden;
}

// Returns the width in 1/256 of a character, while the column stores characters. The column's own
// width comes first, then the sheet's default, then the base width, a negative number meaning
// unset in the first two. A base width of 8 gives 8.7109375 * 256 = 2230.
int TWorksheet::ColumnWidth(int col) const {
  auto it = columns_.find(col);
  if (it != columns_.end() && it->second.Hidden) return 0;
  double w = it != columns_.end() && it->second.Width >= 0 ? it->second.Width : DefaultColumnWidth;
  // Without a stated default, a column holds the base width in characters
  // of the default font plus the cell padding of 5 pixels in 7-pixel
  // characters, as the file would state it (8.7109375 for Calibri 11).
  if (w < 0) w = BaseColumnWidth + 0.7109375;
  return int(std::lround(w * 256));
}

void TWorksheet::SetColumnWidth(int col, int width) {
  if (col < 1 || col > MaxColumns) return;
  TSheetColumn& c = columns_[col];
  if (width <= 0) {
    c.Hidden = true;
    return;
  }
  c.Hidden = false;
  // The reverse of ColumnWidth: 2560 is stored as 10 characters.
  c.Width = width / 256.0;
  c.CustomWidth = true;
}

bool TWorksheet::ColumnHidden(int col) const {
  auto it = columns_.find(col);
  return it != columns_.end() && it->second.Hidden;
}

void TWorksheet::SetColumnHidden(int col, bool hidden) {
  if (col < 1 || col > MaxColumns) return;
  columns_[col].Hidden = hidden;
}

void TWorksheet::MergeCells(const TCellRange& range) {
  // A new merge replaces the merges it overlaps.
  std::erase_if(MergedCells, [&](const TCellRange& m) {
    // Two ranges are apart when one ends before the other begins, in rows or in columns; otherwise
    // they overlap. A1:B2 and C1:D2 stay side by side because 2 < 3, while A1:B2 and B2:C3 share a
    // cell. The test needs Top <= Bottom and Left <= Right.
    return !(m.Right < range.Left || m.Left > range.Right || m.Bottom < range.Top || m.Top > range.Bottom);
  });
  MergedCells.push_back(range);
}

// The picture is fixed at one corner and sized from its own pixels, one image pixel to one sheet
// pixel. Data whose size cannot be read as PNG returns false and leaves the sheet unchanged.
bool TWorksheet::AddPicture(const QByteArray& png, int row, int col, int dxPixels, int dyPixels, const QString& name) {
  int w = 0, h = 0;
  if (!PngSize(png, w, h)) return false;
  TSheetPicture p;
  p.Data = png;
  p.Extension = "png";
  p.Name = name;
  p.Kind = TAnchorKind::OneCell;
  p.EditAs = TAnchorMove::Move;
  // The row comes before the column, so the vertical offset comes before the horizontal one.
  p.From = {row, col, dyPixels * EmuPerPixel, dxPixels * EmuPerPixel};
  p.Width = w * EmuPerPixel;
  p.Height = h * EmuPerPixel;
  Pictures.push_back(std::move(p));
  return true;
}

// Copies the cells that exist in the source; where the source has none, the target cell stays as
// it was. What would fall beyond the last row or column is dropped.
void TWorksheet::CopyCells(const TWorksheet& source, const TCellRange& range, int destRow, int destCol) {
  // Format indexes mean the same thing within one workbook, so mapping is needed just between
  // different ones.
  const bool same = source.workbook_ == workbook_;
  TFormatMap map(*source.workbook_, *workbook_);
  // Within one sheet the rows being written may be the ones being read.
  std::map<int, TRowInfo> snapshot;
  if (&source == this) snapshot.insert(rows_.lower_bound(range.Top), rows_.upper_bound(range.Bottom));
  const std::map<int, TRowInfo>& rows = &source == this ? snapshot : source.rows_;
  for (auto it = rows.lower_bound(range.Top); it != rows.end() && it->first <= range.Bottom; ++it) {
    const int row = destRow + it->first - range.Top;
    if (row > MaxRows) break;
    for (const TCell& c : it->second.Cells) {
      if (c.Col < range.Left || c.Col > range.Right) continue;
      const int col = destCol + c.Col - range.Left;
      if (col > MaxColumns) continue;
      TCell* d = FindOrAdd(row, col);
      d->Value = c.Value;
      d->Formula = c.Formula;
      // As in a spreadsheet program, relative references follow the copy.
      if (c.Formula && c.Formula->Type == TFormula::Normal && (row != it->first || col != c.Col)) {
        const QString moved = TranslateFormulaText(c.Formula->Text, row - it->first, col - c.Col);
        if (moved != c.Formula->Text) {
          // The formula object may be shared with the source cell, so changed text goes into a
          // copy. The parsed tree belongs to the old text and has to be dropped with it. Formulas
          // of other types than Normal, and those whose text does not change, keep sharing the
          // object.
          auto f = std::make_shared<TFormula>(*c.Formula);
          f->Parsed.reset();
          f->Text = moved;
          d->Formula = std::move(f);
        }
      }
      d->Format = same ? c.Format : map.Map(c.Format);
    }
  }
}

// Copies the column settings first and the cells after them. Columns past the sheet's last are
// left out on both sides.
void TWorksheet::CopyColumns(const TWorksheet& source, int firstSourceCol, int count, int firstDestCol) {
  if (count <= 0) return;
  const bool same = source.workbook_ == workbook_;
  TFormatMap map(*source.workbook_, *workbook_);
  // Read every source column before writing, for copies within one sheet.
  std::vector<std::optional<TSheetColumn>> infos;
  for (int j = 0; j < count && firstSourceCol + j <= MaxColumns; ++j) {
    auto it = source.columns_.find(firstSourceCol + j);
    infos.push_back(it == source.columns_.end() ? std::nullopt : std::optional<TSheetColumn>(it->second));
  }
  for (int j = 0; j < int(infos.size()); ++j) {
    const int dc = firstDestCol + j;
    if (dc > MaxColumns) break;
    if (infos[size_t(j)]) {
      TSheetColumn ci = *infos[size_t(j)];
      if (!same && ci.Format >= 0) ci.Format = map.Map(ci.Format);
      columns_[dc] = ci;
    } else {
      // A source column without settings has to clear the target's, otherwise the old width or
      // format would remain.
      columns_.erase(dc);
    }
  }
  CopyCells(source, {1, firstSourceCol, MaxRows, firstSourceCol + count - 1}, 1, firstDestCol);
}

// ---- workbook -----------------------------------------------------------------

TWorkbook::TWorkbook() { sheets_.push_back(std::unique_ptr<TWorksheet>(new TWorksheet(this, "Sheet1"))); }
// Starts without the "Sheet1" of the default constructor, so that Clone can add its sheets from
// index 0 and keep their positions.
TWorkbook::TWorkbook(TEmpty) {}
TWorkbook::~TWorkbook() = default;

// The sheets are held by unique_ptr and have to be copied one by one, and the remaining members
// are listed by hand. A member added to TWorkbook must be added here too, or clones will lose it.
std::unique_ptr<TWorkbook> TWorkbook::Clone() const {
  auto copy = std::make_unique<TWorkbook>(TEmpty{});
  for (const auto& sheet : sheets_) {
    auto s = std::unique_ptr<TWorksheet>(new TWorksheet(*sheet));
    // The copied sheet still points to the source workbook; without this it would take its styles
    // from there.
    s->workbook_ = copy.get();
    // A formula keeps the tree its first recalculation parsed; the copy gets
    // formulas of its own, so that neither workbook writes into the other's.
    for (auto& [n, row] : s->rows_)
      for (TCell& cell : row.Cells)
        if (cell.Formula) {
          auto formula = std::make_shared<TFormula>(*cell.Formula);
          formula->Parsed.reset();
          cell.Formula = std::move(formula);
        }
    copy->sheets_.push_back(std::move(s));
  }
  copy->ActiveSheet = ActiveSheet;
  copy->Styles = Styles;
  copy->StyleFormats = StyleFormats;
  copy->CellStyles = CellStyles;
  copy->DifferentialFormats = DifferentialFormats;
  copy->IndexedColors = IndexedColors;
  copy->ThemeXml = ThemeXml;
  copy->ThemeColors = ThemeColors;
  copy->DefinedNames = DefinedNames;
  copy->Author = Author;
  copy->LastSavedBy = LastSavedBy;
  copy->Title = Title;
  copy->Subject = Subject;
  copy->Company = Company;
  copy->Created = Created;
  copy->Modified = Modified;
  copy->Date1904 = Date1904;
  copy->RawParts = RawParts;
  copy->CalcPr = CalcPr;
  copy->PivotCaches = PivotCaches;
  return copy;
}

// An index out of range gives null. SheetByName relies on this, passing on the -1 of an unknown
// name.
TWorksheet* TWorkbook::Sheet(int index) const {
  return index >= 0 && index < int(sheets_.size()) ? sheets_[size_t(index)].get() : nullptr;
}

// Compares names exactly, whereas SheetNameError ignores case when it looks for duplicates: with
// "Data" present, "data" is not found here but is refused as a new name.
int TWorkbook::SheetIndex(const QString& name) const {
  for (int i = 0; i < int(sheets_.size()); ++i)
    if (sheets_[size_t(i)]->name_ == name) return i;
  return -1;
}

TWorksheet* TWorkbook::SheetByName(const QString& name) const { return Sheet(SheetIndex(name)); }

// Returns the reason a name cannot be used, or an empty string when it can. except is the index of
// a sheet to leave out of the duplicate test, so that a sheet does not clash with itself when
// renamed.
QString TWorkbook::SheetNameError(const QString& name, int except) const {
  if (name.trimmed().isEmpty()) return QStringLiteral("A sheet name cannot be empty");
  if (name.size() > 31) return QStringLiteral("A sheet name has at most 31 characters: \"%1\"").arg(name);
  static const QString forbidden = QStringLiteral("\\/*[]:?");
  for (QChar c : name)
    if (forbidden.contains(c)) return QStringLiteral("A sheet name cannot contain %1: \"%2\"").arg(c).arg(name);
  if (name.startsWith('\'') || name.endsWith('\''))
    return QStringLiteral("A sheet name cannot begin or end with an apostrophe: \"%1\"").arg(name);
  for (int i = 0; i < int(sheets_.size()); ++i)
    if (i != except && sheets_[size_t(i)]->name_.compare(name, Qt::CaseInsensitive) == 0)
      return QStringLiteral("A sheet named \"%1\" already exists").arg(sheets_[size_t(i)]->name_);
  return {};
}

namespace {
// Sheet indexes of local names and the active sheet follow an insertion or
// removal of a sheet.
void ShiftLocalNames(std::vector<TDefinedName>& names, int at, int delta) {
  // Names with a negative LocalSheet belong to no sheet and stay as they are, since at is 0 or
  // more in both uses.
  for (auto& n : names)
    if (n.LocalSheet >= at) n.LocalSheet += delta;
}
}  // namespace

TWorksheet* TWorkbook::AddSheet(const QString& name, int before, QString* error) {
  const QString why = SheetNameError(name);
  if (error) *error = why;
  if (!why.isEmpty()) return nullptr;
  // A position out of range means the end. The steps below compare with the sheet count before the
  // insertion, so they must run ahead of it.
  if (before < 0 || before > int(sheets_.size())) before = int(sheets_.size());
  ShiftLocalNames(DefinedNames, before, 1);
  // Keeps the same sheet active: with sheet 1 active, inserting at 0 makes it sheet 2. Appending
  // moves nothing.
  if (ActiveSheet >= before && before < int(sheets_.size())) ++ActiveSheet;
  auto it = sheets_.insert(sheets_.begin() + before, std::unique_ptr<TWorksheet>(new TWorksheet(this, name)));
  return it->get();
}

namespace {
// Gives the name as formulas write it. Letters, digits, underscores and dots stay plain unless a
// digit leads; others are quoted with apostrophes doubled: "Q1 Sales" becomes 'Q1 Sales' and "A's"
// becomes 'A''s'.
QString QuoteSheet(const QString& name) {
  bool plain = !name.isEmpty() && !name[0].isDigit();
  for (QChar c : name)
    if (!c.isLetterOrNumber() && c != '_' && c != '.') plain = false;
  if (plain) return name;
  QString q = name;
  q.replace("'", "''");
  return "'" + q + "'";
}
}  // namespace

bool TWorkbook::RenameSheet(int index, const QString& name, QString* error) {
  if (!Sheet(index)) {
    if (error) *error = QStringLiteral("There is no sheet %1").arg(index + 1);
    return false;
  }
  // The sheet's own index is excepted, so changing just the case, "data" to "Data", is allowed.
  const QString why = SheetNameError(name, index);
  if (error) *error = why;
  if (!why.isEmpty()) return false;
  // References from defined names follow the new name.
  const QString oldRef = QuoteSheet(sheets_[size_t(index)]->name_) + "!";
  const QString newRef = QuoteSheet(name) + "!";
  for (auto& n : DefinedNames) n.Formula.replace(oldRef, newRef);
  sheets_[size_t(index)]->name_ = name;
  return true;
}

bool TWorkbook::DeleteSheet(int index) {
  if (!Sheet(index)) return false;
  sheets_.erase(sheets_.begin() + index);
  // The deleted sheet's names must go before the shift. After it, the next sheet's names would
  // carry this index and be erased in their place.
  std::erase_if(DefinedNames, [&](const TDefinedName& n) { return n.LocalSheet == index; });
  ShiftLocalNames(DefinedNames, index + 1, -1);
  // With three sheets and the last one active, deleting the first or the last makes sheet 1
  // active. Deleting an active sheet in the middle keeps the number, which then means the sheet
  // that followed. The line below covers a workbook left without sheets.
  if (ActiveSheet > index || ActiveSheet >= int(sheets_.size())) --ActiveSheet;
  if (ActiveSheet < 0) ActiveSheet = 0;
  return true;
}

TWorksheet* TWorkbook::CopySheetFrom(const TWorkbook& source, int sourceIndex, int before, QString* error) {
  const TWorksheet* src = source.Sheet(sourceIndex);
  if (!src) {
    if (error) *error = QStringLiteral("The source workbook has no sheet %1").arg(sourceIndex + 1);
    return nullptr;
  }
  QString name = src->name_;
  // Tries "Data", then "Data (2)", "Data (3)" and so on until the name is accepted. The name is
  // shortened to make room for the suffix within 31 characters: " (2)" leaves 27.
  for (int n = 2; !SheetNameError(name).isEmpty(); ++n) {
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    name = src->name_.left(31 - suffix.size()) + suffix;
    if (n > 100000) return nullptr;
  }
  if (before < 0 || before > int(sheets_.size())) before = int(sheets_.size());
  TWorksheet* dst = AddSheet(name, before, error);
  if (!dst) return nullptr;
  const bool same = &source == this;
  TFormatMap map(source, *this);
  // A negative index means no format is set and must stay so; sent through the map, it would
  // become a real format.
  auto mapFormat = [&](int f) { return same || f < 0 ? f : map.Map(f); };
  // Rows with their cells, columns, sizes.
  dst->rows_ = src->rows_;
  for (auto& [n, r] : dst->rows_) {
    r.Format = mapFormat(r.Format);
    for (auto& c : r.Cells) c.Format = mapFormat(c.Format);
  }
  dst->columns_ = src->columns_;
  for (auto& [n, c] : dst->columns_) c.Format = mapFormat(c.Format);
  dst->State = src->State;
  dst->DefaultRowHeight = src->DefaultRowHeight;
  dst->CustomDefaultRowHeight = src->CustomDefaultRowHeight;
  dst->DefaultColumnWidth = src->DefaultColumnWidth;
  dst->BaseColumnWidth = src->BaseColumnWidth;
  dst->OutlineLevelRow = src->OutlineLevelRow;
  dst->OutlineLevelCol = src->OutlineLevelCol;
  dst->MergedCells = src->MergedCells;
  dst->PageSetup = src->PageSetup;
  dst->HeaderFooter = src->HeaderFooter;
  dst->Pictures = src->Pictures;
  dst->Hyperlinks = src->Hyperlinks;
  dst->Comments = src->Comments;
  dst->DataValidations = src->DataValidations;
  dst->SheetViews = src->SheetViews;
  dst->TabColor = src->TabColor;
  dst->ShowGridlines = src->ShowGridlines;
  // Conditional formats refer to differential formats of their workbook.
  dst->ConditionalFormats.clear();
  for (const QByteArray& cf : src->ConditionalFormats) {
    if (same) {
      dst->ConditionalFormats.push_back(cf);
      continue;
    }
    QByteArray out;
    int pos = 0;
    static const QByteArray key = "dxfId=\"";
    // Replaces the number in each dxfId attribute and copies the other bytes unchanged. pos
    // resumes at the closing quote, so the quote goes out with the next piece. A number that
    // cannot be read becomes 0.
    for (;;) {
      const int at = cf.indexOf(key, pos);
      if (at < 0) break;
      const int start = at + key.size();
      const int end = cf.indexOf('"', start);
      if (end < 0) break;
      bool ok = false;
      const int id = cf.mid(start, end - start).toInt(&ok);
      out += cf.mid(pos, start - pos);
      out += QByteArray::number(ok ? map.MapDxf(id) : 0);
      pos = end;
    }
    out += cf.mid(pos);
    dst->ConditionalFormats.push_back(out);
  }
  // The sheet's print area and titles and its other local names.
  const int dstIndex = SheetIndex(name);
  const QString srcRef = QuoteSheet(src->name_) + "!";
  const QString dstRef = QuoteSheet(name) + "!";
  for (const auto& n : source.DefinedNames) {
    if (n.LocalSheet != sourceIndex) continue;
    TDefinedName c = n;
    c.LocalSheet = dstIndex;
    c.Formula.replace(srcRef, dstRef);
    SetName(c);
  }
  return dst;
}

uint32_t TWorkbook::PaletteColor(int index) const {
  static const uint32_t standard[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                                        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                                        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                                        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                                        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                                        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
  // The workbook's own palette takes precedence for the indexes it covers; the standard colours
  // fill in for the rest.
  if (index >= 0 && index < int(IndexedColors.size())) return IndexedColors[size_t(index)];
  // Indexes 0 to 7 repeat the first eight colours of 8 to 63, so 2 and 10 both give red,
  // 0xFFFF0000. A negative index is clamped to black.
  if (index < 8) return 0xFF000000u | standard[std::clamp(index, 0, 7)];
  if (index - 8 < 56) return 0xFF000000u | standard[index - 8];
  if (index == 64) return 0xFF000000u;  // system foreground
  return 0xFFFFFFFFu;                   // system background and anything else
}

// Looks in the given scope alone, without falling back from a sheet to the workbook. The pointer
// leads into DefinedNames and lasts until that list changes.
const TDefinedName* TWorkbook::FindName(const QString& name, int localSheet) const {
  for (const auto& n : DefinedNames)
    if (n.LocalSheet == localSheet && n.Name.compare(name, Qt::CaseInsensitive) == 0) return &n;
  return nullptr;
}

// A name is identified by its text, ignoring case, together with its scope. A match is replaced
// whole, so the caller must fill in every field.
void TWorkbook::SetName(const TDefinedName& name) {
  for (auto& n : DefinedNames)
    if (n.LocalSheet == name.LocalSheet && n.Name.compare(name.Name, Qt::CaseInsensitive) == 0) {
      n = name;
      return;
    }
  DefinedNames.push_back(name);
}

namespace {
QString AbsCell(int row, int col) { return "$" + ColumnName(col) + "$" + QString::number(row); }
}  // namespace

// Rows 1 to 10 and columns 1 to 3 of Sheet1 are stored as "Sheet1!$A$1:$C$10", replacing the
// sheet's earlier print area.
void TWorkbook::SetPrintArea(int sheet, const TCellRange& r) {
  const TWorksheet* s = Sheet(sheet);
  if (!s) return;
  SetName({"_xlnm.Print_Area",
           sheet,
           QuoteSheet(s->Name()) + "!" + AbsCell(r.Top, r.Left) + ":" + AbsCell(r.Bottom, r.Right),
           false,
           {}});
}

// Columns are written before rows: column 1 with rows 1 to 2 gives "Sheet1!$A:$A,Sheet1!$1:$2". A
// first number of 0 leaves that part out, and a last number of 0 means a single row or column.
// With neither part given, the name is removed.
void TWorkbook::SetPrintTitles(int sheet, int firstRow, int lastRow, int firstCol, int lastCol) {
  const TWorksheet* s = Sheet(sheet);
  if (!s) return;
  const QString q = QuoteSheet(s->Name()) + "!";
  QStringList parts;
  if (firstCol > 0) parts << q + "$" + ColumnName(firstCol) + ":$" + ColumnName(lastCol > 0 ? lastCol : firstCol);
  if (firstRow > 0)
    parts << q + "$" + QString::number(firstRow) + ":$" + QString::number(lastRow > 0 ? lastRow : firstRow);
  if (parts.isEmpty()) {
    std::erase_if(DefinedNames, [&](const TDefinedName& n) {
      return n.LocalSheet == sheet && n.Name.compare("_xlnm.Print_Titles", Qt::CaseInsensitive) == 0;
    });
    return;
  }
  SetName({"_xlnm.Print_Titles", sheet, parts.join(','), false, {}});
}

void TWorkbook::ApplyPartialFormat(TWorksheet& sheet, int row, int col, const TPartialFormat& partial) {
  // Starts from the format the cell shows, which may come from its row or column, so the parts not
  // being set stay as they look.
  sheet.SetCellFormat(row, col, Styles.Add(partial.ApplyTo(Styles.At(sheet.CellFormat(row, col)))));
}

void TWorkbook::ApplyPartialFormat(TWorksheet& sheet, const TCellRange& range, const TPartialFormat& partial) {
  for (int r = range.Top; r <= range.Bottom; ++r)
    for (int c = range.Left; c <= range.Right; ++c) {
      // Works on a copy because the border parts differ by cell. For B2:D4, B2 takes left and top,
      // C2 takes top and C3 takes none; a single cell takes the four sides.
      TPartialFormat p = partial;
      if (p.Parts & fpBorderExterior) {
        // Only the range's outer edges take the border.
        p.Parts &= ~uint32_t(fpBorder);
        if (c == range.Left) p.Parts |= fpBorderLeft;
        if (c == range.Right) p.Parts |= fpBorderRight;
        if (r == range.Top) p.Parts |= fpBorderTop;
        if (r == range.Bottom) p.Parts |= fpBorderBottom;
        if (c == range.Left) p.Format.Border.Left = partial.Format.Border.Left;
        if (c == range.Right) p.Format.Border.Right = partial.Format.Border.Right;
      }
      ApplyPartialFormat(sheet, r, c, p);
    }
}

// Serial numbers count days from 1899-12-30 (with the 1900 system's phantom
// 29 February 1900 for serials below 61) or from 1904-01-01.
double TWorkbook::DateToSerial(const QDateTime& dt) const {
  const QDate base = Date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
  double days = double(base.daysTo(dt.date()));
  // 1900-01-01 is 2 days after the base and becomes serial 1; 1900-02-28 is 60 days after it and
  // becomes 59. From 1900-03-01, day 61, the count needs no correction, so no date yields serial
  // 60.
  if (!Date1904 && days < 61) days -= 1;
  const QTime t = dt.time();
  return days + (t.msecsSinceStartOfDay() / 86400000.0);
}

QDateTime TWorkbook::SerialToDate(double serial) const {
  double days = std::floor(serial);
  const QDate base = Date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
  // Undoes the correction of DateToSerial: serial 59 becomes day 60, 1900-02-28. Serial 60, the
  // phantom day, gives 1900-03-01, as does 61.
  if (!Date1904 && days < 61) days += 1;
  // The fraction is rounded to whole milliseconds: .5 is 43200000, noon. It is added to midnight
  // because a fraction just under 1 may round to a full day and must then carry into the next
  // date. UTC keeps clock changes out of the sum.
  const qint64 ms = std::llround((serial - std::floor(serial)) * 86400000.0);
  QDateTime dt(base.addDays(qint64(days)), QTime(0, 0), Qt::UTC);
  return dt.addMSecs(ms);
}

// ---- format map -----------------------------------------------------------------

int TFormatMap::Map(int sourceFormat) {
  // Results are remembered, so a format used by many cells is translated once per map.
  auto it = cache_.find(sourceFormat);
  if (it != cache_.end()) return it->second;
  TCellFormat f = source_.Format(sourceFormat);
  // The parent cell style goes by name.
  int parent = 0;
  const int sp = f.ParentStyle;
  const TCellStyle* style = nullptr;
  for (const auto& s : source_.CellStyles)
    if (s.FormatIndex == sp) style = &s;
  if (style) {
    bool found = false;
    for (const auto& s : target_.CellStyles)
      if (s.Name == style->Name) {
        parent = s.FormatIndex;
        found = true;
      }
    // The target has no style of that name, so the source's style and the format behind it are
    // both added, and the style's index is set to the new place. If the source index is out of
    // range, the parent stays 0.
    if (!found && sp >= 0 && sp < int(source_.StyleFormats.size())) {
      target_.StyleFormats.push_back(source_.StyleFormats[size_t(sp)]);
      TCellStyle s = *style;
      s.FormatIndex = int(target_.StyleFormats.size()) - 1;
      target_.CellStyles.push_back(s);
      parent = s.FormatIndex;
    }
  }
  f.ParentStyle = parent;
  const int t = target_.Styles.Add(f);
  cache_[sourceFormat] = t;
  return t;
}

// Reuses a target entry whose bytes are identical and otherwise appends a copy. An index the
// source does not have maps to 0.
int TFormatMap::MapDxf(int sourceDxf) {
  auto it = dxfCache_.find(sourceDxf);
  if (it != dxfCache_.end()) return it->second;
  int t = 0;
  if (sourceDxf >= 0 && sourceDxf < int(source_.DifferentialFormats.size())) {
    const QByteArray& x = source_.DifferentialFormats[size_t(sourceDxf)];
    auto found = std::find(target_.DifferentialFormats.begin(), target_.DifferentialFormats.end(), x);
    if (found != target_.DifferentialFormats.end()) {
      t = int(found - target_.DifferentialFormats.begin());
    } else {
      target_.DifferentialFormats.push_back(x);
      t = int(target_.DifferentialFormats.size()) - 1;
    }
  }
  dxfCache_[sourceDxf] = t;
  return t;
}

}  // namespace ulvek
