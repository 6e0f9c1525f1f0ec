/*
 * Fills one template sheet: tags in cells, pictures, hyperlinks and headers give way to their
 * values, and bands repeat once per record. FillSheet starts FillRegion on the whole sheet.
 * FillRegion evaluates the cells outside its bands, applies the actions they asked for, deletes
 * lines, and then calls ExpandBand for each band, which copies the block and calls FillRegion on
 * every copy. Each call reports the lines gained or lost, and the caller moves what follows by
 * that number. TImpl holds the sheet, the autofit marks and the detail indexes that all levels
 * share. Autofit waits until the bands are done.
 */
#include "reports/template/BandFill.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "reports/render/TextMeasurer.h"
#include "reports/template/HtmlRuns.h"
#include "reports/template/TemplateError.h"
#include "reports/workbook/Formula.h"
#include "reports/workbook/FormulaAdjust.h"

namespace ulvek {

// The renderer's column measures (Paginator.h, whose page bands share a name
// with the template's bands).
int ColumnWidthToPixels(int width256, int maxDigitWidth);
int DefaultColumnPixels(int baseColumnWidth, int maxDigitWidth);

namespace {


bool Inside(const TCellRange& outer, const TCellRange& inner) {
  return inner.Top >= outer.Top && inner.Bottom <= outer.Bottom && inner.Left >= outer.Left &&
         inner.Right <= outer.Right;
}

TCellRange Moved(TCellRange r, int rows, int cols = 0) {
  r.Top += rows;
  r.Bottom += rows;
  r.Left += cols;
  r.Right += cols;
  return r;
}

// Ranges along the axis a band grows in.
int Lo(const TCellRange& r, bool rows) { return rows ? r.Top : r.Left; }
int Hi(const TCellRange& r, bool rows) { return rows ? r.Bottom : r.Right; }
// With rows true a band grows downwards and the cross axis is the columns; with false the two
// swap, so the code below is written once for both.
int CrossLo(const TCellRange& r, bool rows) { return rows ? r.Left : r.Top; }
int CrossHi(const TCellRange& r, bool rows) { return rows ? r.Right : r.Bottom; }
TCellRange Along(const TCellRange& r, bool rows, int by) { return rows ? Moved(r, by, 0) : Moved(r, 0, by); }

// A fixed-width estimate where no measurer is given.
class TEstimateMeasurer final : public TTextMeasurer {
 public:
  // Ten characters at 11 points measure 70 pixels; other sizes scale in proportion.
  double TextWidth(const QString& text, const TFont& font) const override { return text.size() * 7.0 * font.Size / 11; }
  // A font of 11 points gives 18.33, rounded up to 19 pixels.
  double LineHeight(const TFont& font) const override { return std::ceil(font.Size * 96 / 72 * 1.25); }
  int MaxDigitWidth(const TFont&) const override { return 7; }
};

struct TAutofitRequest {
  std::optional<double> Adjust;       // percent; none: the sheet's <#autofit settings>
  std::optional<double> AdjustFixed;  // points (rows) or characters (columns)
  double Min = -1, Max = -1;
  bool DontShrink = false, DontGrow = false;
};

// An action of a cell with the place it was asked from.
struct TPending {
  TTemplateAction Action;
  int Row = 1, Col = 1;
};

// The order in which a region's actions run. Row and column formats come before range and cell
// formats, so that the narrower format is applied last and wins. Tags not named here share the
// last place and keep the order of their cells.
int Order(TBuiltinTag tag) {
  switch (tag) {
    case TBuiltinTag::FormatRow:
    case TBuiltinTag::FormatColumn: return 0;
    case TBuiltinTag::FormatRange: return 1;
    case TBuiltinTag::FormatCell: return 2;
    case TBuiltinTag::MergeRange: return 3;
    case TBuiltinTag::RowHeight:
    case TBuiltinTag::ColumnWidth: return 4;
    case TBuiltinTag::PageBreak:
    case TBuiltinTag::ColumnPageBreak: return 5;
    default: return 6;
  }
}

bool SameName(const QString& a, const QString& b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// Goes by the leading bytes; an empty result makes PlacePicture keep the extension the template
// picture had.
QString ImageExtension(const QByteArray& data) {
  if (data.startsWith("\x89PNG")) return QStringLiteral("png");
  if (data.startsWith("\xFF\xD8")) return QStringLiteral("jpeg");
  if (data.startsWith("GIF8")) return QStringLiteral("gif");
  if (data.startsWith("BM")) return QStringLiteral("bmp");
  return {};
}

bool ImagePixels(const QByteArray& data, int& w, int& h) {
  if (PngSize(data, w, h)) return true;
  // The reader works on the buffer, so the buffer is declared first and outlives it.
  QBuffer buffer;
  buffer.setData(data);
  QImageReader reader(&buffer);
  const QSize s = reader.size();
  if (!s.isValid()) return false;
  w = s.width();
  h = s.height();
  return true;
}

}  // namespace

// The working state of one sheet fill and the steps that FillRegion and ExpandBand are built from.
// It holds references to the report, the sheet and the requests, so all three must outlive it.
struct TSheetFill::TImpl {
  TImpl(TTemplateReport& report, TWorksheet& sheet, TSheetFillOptions options, TSheetRequests& requests)
      : Report(report), Sheet(sheet), Options(options), Requests(requests) {}
  TTemplateReport& Report;
  TWorksheet& Sheet;
  TSheetFillOptions Options;
  TSheetRequests& Requests;
  TEstimateMeasurer Estimate;
  // Autofit marks by current line number. Insert and Delete move them along with the sheet's
  // lines, and Autofit uses and clears them.
  std::map<int, TAutofitRequest> AutofitRows, AutofitCols;
  double DefaultAdjust = 100, DefaultAdjustFixed = 0;  // <#autofit settings>

  const TTextMeasurer& Measurer() const { return Options.Measurer ? *Options.Measurer : Estimate; }

  // --- inserting and deleting, keeping the autofit marks in step ---
  static void ShiftMarks(std::map<int, TAutofitRequest>& marks, int at, int count) {
    // Built anew because the keys themselves change. Inserting 2 lines at 5 moves mark 6 to 8;
    // deleting 2 at 5 passes a count of -2, drops marks 5 and 6 and moves 7 to 5.
    std::map<int, TAutofitRequest> out;
    for (auto& [line, a] : marks) {
      if (line < at) out[line] = a;
      else if (count > 0) out[line + count] = a;
      else if (line >= at - count) out[line + count] = a;
    }
    marks = std::move(out);
  }
  bool Insert(bool rows, int at, int count, int spanFirst, int spanLast) {
    if (count <= 0) return true;
    const bool ok =
        rows ? Sheet.InsertRows(at, count, spanFirst, spanLast) : Sheet.InsertColumns(at, count, spanFirst, spanLast);
    // A spanFirst of 0 means whole lines. A partial insertion shifts only some cells of each line,
    // so the lines and the marks on them keep their numbers.
    if (ok && spanFirst == 0) ShiftMarks(rows ? AutofitRows : AutofitCols, at, count);
    return ok;
  }
  void Delete(bool rows, int at, int count, int spanFirst, int spanLast) {
    if (count <= 0) return;
    if (rows) Sheet.DeleteRows(at, count, spanFirst, spanLast);
    else Sheet.DeleteColumns(at, count, spanFirst, spanLast);
    if (spanFirst == 0) ShiftMarks(rows ? AutofitRows : AutofitCols, at, -count);
  }

  // Detail rows by the text of their key fields (numbers as the
  // shortest text, so that 1 and "1" meet).
  struct TDetailIndex {
    // Tells an entry the map has just created from one already built over a table without rows.
    bool Built = false;
    std::shared_ptr<const TDataTable> Source;  // kept alive while indexed
    QHash<QString, std::vector<int>> Rows;
  };
  // Keyed by the table's address. Each entry holds its table in Source, so no other table can take
  // that address while the entry exists.
  std::map<std::pair<const TDataTable*, const TConfigRelationship*>, TDetailIndex> Indexes;

  std::shared_ptr<const TDataTable> TableOf(const TTagContext& context, const QString& name) {
    // The context comes first: for a filtered detail band it holds the filtered rows, and the
    // record number in context.Records counts within those, not within the report's full table.
    if (auto it = context.Tables.find(name.trimmed().toLower()); it != context.Tables.end()) return it->second;
    return Report.Table(name);
  }

  // The rows of a detail band's table that belong to the current master
  // records: a RELATIONSHIP of the config sheet from an enclosing band's
  // table to this one; null when none applies.
  std::shared_ptr<const TDataTable> DetailRows(const TTagContext& context, const QString& name,
                                               const std::shared_ptr<const TDataTable>& table, const QString& where) {
    std::shared_ptr<TDataTable> view;
    for (const TConfigRelationship& rel : Report.Config().Relationships) {
      if (!SameName(rel.Detail, name)) continue;
      const auto master = context.Records.find(rel.Master.trimmed().toLower());
      // Only a master whose band encloses this one has a current record; other relationships do
      // not apply here.
      if (master == context.Records.end()) continue;
      const auto masterTable = TableOf(context, rel.Master);
      if (!masterTable) continue;
      std::vector<int> masterCols, detailCols;
      for (int i = 0; i < rel.MasterFields.size() && i < rel.DetailFields.size(); ++i) {
        const int m = masterTable->ColumnIndex(rel.MasterFields[i].trimmed());
        const int d = table->ColumnIndex(rel.DetailFields[i].trimmed());
        if (m < 0 || d < 0)
          throw ETemplateError(
              TTemplateErrorClass::Name,
              QStringLiteral("relationship %1->%2: field \"%3\" not defined")
                  .arg(rel.Master, rel.Detail, m < 0 ? rel.MasterFields[i].trimmed() : rel.DetailFields[i].trimmed()),
              rel.Where.isEmpty() ? where : rel.Where);
        masterCols.push_back(m);
        detailCols.push_back(d);
      }
      QString key;
      // The separator keeps the fields apart: "a", "bc" and "ab", "c" would otherwise both read
      // "abc".
      for (int m : masterCols) key += TemplateValueText(masterTable->Value(master->second, m)) + QChar(0x1F);
      // A second matching relationship filters the result of the first, so a row must satisfy
      // both.
      const std::shared_ptr<const TDataTable> source = view ? view : table;
      auto filtered = std::make_shared<TDataTable>(source->Columns());
      // The detail rows by key, built once per table and relationship.
      auto& index = Indexes[{source.get(), &rel}];
      if (!index.Built) {
        index.Built = true;
        index.Source = source;
        for (int r = 0; r < source->RowCount(); ++r) {
          QString k;
          for (int d : detailCols) k += TemplateValueText(source->Value(r, d)) + QChar(0x1F);
          index.Rows[k].push_back(r);
        }
      }
      if (auto it = index.Rows.find(key); it != index.Rows.end()) {
        filtered->Reserve(int(it->size()));
        for (int r : *it) filtered->AddRow(source->Row(r));
      }
      // Set even when no row matched: an empty table makes ExpandBand treat the band as empty,
      // while null would make it use the whole table.
      view = std::move(filtered);
    }
    return view;
  }

  // --- copying blocks ---
  // The template block of a band as it was before its first record was
  // filled; each further block is a copy of it.
  struct TBlockSnapshot {
    TCellRange Block;
    bool Rows = true;
    std::vector<std::pair<int, TCell>> Cells;  // row, cell
    std::vector<std::pair<int, TRowInfo>> RowInfos;
    std::vector<std::pair<int, TSheetColumn>> ColInfos;
    std::vector<TCellRange> Merged;
    std::vector<TSheetPicture> Pictures;
    std::vector<TComment> Comments;
    std::vector<THyperlink> Links;
  };

  // Merged ranges and links are taken only when they lie wholly inside the block. Cells are listed
  // row by row, which CopySnapshot counts on when it reserves room.
  TBlockSnapshot Snapshot(const TCellRange& block, bool rows, bool partial) const {
    TBlockSnapshot s;
    s.Block = block;
    s.Rows = rows;
    for (auto it = Sheet.Rows().lower_bound(block.Top); it != Sheet.Rows().end() && it->first <= block.Bottom; ++it) {
      for (const TCell& c : it->second.Cells)
        if (c.Col >= block.Left && c.Col <= block.Right) s.Cells.emplace_back(it->first, c);
      // A partial band shares its rows with cells outside it, so their height and format are not
      // copied.
      if (rows && !partial) {
        TRowInfo info = it->second;
        info.Cells.clear();
        s.RowInfos.emplace_back(it->first, std::move(info));
      }
    }
    if (!rows && !partial)
      for (const auto& [c, info] : Sheet.Columns())
        if (c >= block.Left && c <= block.Right) s.ColInfos.emplace_back(c, info);
    for (const TCellRange& m : Sheet.MergedCells)
      if (Inside(block, m)) s.Merged.push_back(m);
    // An absolute picture is tied to no cell and so does not repeat with the block.
    for (const TSheetPicture& p : Sheet.Pictures)
      if (p.Kind != TAnchorKind::Absolute && block.Contains(p.From.Row, p.From.Col)) s.Pictures.push_back(p);
    for (const TComment& c : Sheet.Comments)
      if (block.Contains(c.Row, c.Col)) s.Comments.push_back(c);
    for (const THyperlink& l : Sheet.Hyperlinks)
      if (Inside(block, l.Range)) s.Links.push_back(l);
    return s;
  }

  // Clears what a block overwrites (FIXED bands write over the rows below).
  void ClearBlock(const TCellRange& dest) {
    // Positions first, clearing second, so that the walk over a row's cells does not depend on
    // what ClearCell does to them.
    std::vector<std::pair<int, int>> cells;
    for (auto it = Sheet.Rows().lower_bound(dest.Top); it != Sheet.Rows().end() && it->first <= dest.Bottom; ++it)
      for (const TCell& c : it->second.Cells)
        if (c.Col >= dest.Left && c.Col <= dest.Right) cells.emplace_back(it->first, c.Col);
    for (const auto& [r, c] : cells) Sheet.ClearCell(r, c);
    std::erase_if(Sheet.MergedCells, [&](const TCellRange& m) { return Inside(dest, m); });
  }

  // A copy of the template block at `at` (its first row, or column). The
  // blocks before it gained `growth` lines, which moved what lies beyond the
  // band (from `beyond` on): absolute references there follow.
  void CopySnapshot(const TBlockSnapshot& s, int at, int beyond, int growth) {
    // The distance from the template block: rows 5 to 6 copied to row 9 give dr 4 and dc 0.
    const int off = at - Lo(s.Block, s.Rows);
    const int dr = s.Rows ? off : 0, dc = s.Rows ? 0 : off;
    // Each row's cells are given room at once (the cells come row by row).
    for (size_t i = 0; i < s.Cells.size();) {
      size_t j = i;
      while (j < s.Cells.size() && s.Cells[j].first == s.Cells[i].first) ++j;
      if (s.Cells[i].first + dr <= MaxRows) {
        auto& cells = Sheet.RowData(s.Cells[i].first + dr)->Cells;
        cells.reserve(cells.size() + (j - i));
      }
      i = j;
    }
    for (const auto& [row, c] : s.Cells) {
      const int r = row + dr, col = c.Col + dc;
      if (r > MaxRows || col > MaxColumns) continue;
      Sheet.SetValue(r, col, c.Value, c.Format);
      if (!c.Formula) continue;
      // As in a spreadsheet program, relative references follow the copy.
      if (c.Formula->Type == TFormula::Normal) {
        auto f = std::make_shared<TFormula>(*c.Formula);
        // The parsed form belongs to the old text. The formula object is shared, so a copy is
        // changed and the template's own is left as it was.
        f->Parsed.reset();
        QString text = c.Formula->Text;
        // A one-row band at row 5 with three records has `beyond` 8. If the first block gained 2
        // rows, the line that was at row 8 now sits at 10, and $B$8 in the snapshot has to become
        // $B$10 in the later copies.
        if (growth > 0) text = AdjustFormulaText(text, TShift{s.Rows, beyond, growth, 0, 0}, true, Sheet.Name());
        else if (growth < 0)
          text = AdjustFormulaText(text, TShift{s.Rows, beyond + growth, growth, 0, 0}, true, Sheet.Name());
        f->Text = TranslateFormulaText(text, dr, dc, Options.SemiAbsoluteReferences ? &s.Block : nullptr);
        Sheet.SetFormula(r, col, std::move(f));
      } else {
        // Other formula types are shared as they are, with no reference moved.
        Sheet.SetFormula(r, col, c.Formula);
      }
    }
    for (const auto& [row, info] : s.RowInfos) {
      TRowInfo* to = Sheet.RowData(row + dr);
      // Field by field, since assigning the whole TRowInfo would replace the cells just copied
      // with the snapshot's empty list.
      to->Height = info.Height;
      to->CustomHeight = info.CustomHeight;
      to->Hidden = info.Hidden;
      to->Format = info.Format;
      to->OutlineLevel = info.OutlineLevel;
    }
    for (const auto& [col, info] : s.ColInfos)
      if (col + dc <= MaxColumns) Sheet.ColumnData(col + dc) = info;
    for (const TCellRange& m : s.Merged) Sheet.MergedCells.push_back(Moved(m, dr, dc));
    for (TSheetPicture p : s.Pictures) {
      p.From.Row += dr, p.From.Col += dc;
      // Only a two-cell anchor is sized by its end cell; the others carry their size in Width and
      // Height.
      if (p.Kind == TAnchorKind::TwoCell) p.To.Row += dr, p.To.Col += dc;
      Sheet.Pictures.push_back(std::move(p));
    }
    for (TComment c : s.Comments) {
      c.Row += dr, c.Col += dc;
      Sheet.Comments.push_back(std::move(c));
    }
    for (THyperlink l : s.Links) {
      l.Range = Moved(l.Range, dr, dc);
      Sheet.Hyperlinks.push_back(std::move(l));
    }
  }

  // --- cells ---
  // ctx: the region's context; its place is set here for the cell.
  void FillCell(int row, int col, TTagContext& ctx, std::vector<TPending>& actions) {
    // Formulas, numbers and text without a tag stay as they are.
    const TCell* cell = Sheet.Cell(row, col);
    if (!cell || cell->Formula || (cell->Value.Kind != TCellKind::Text && cell->Value.Kind != TCellKind::RichText) ||
        !HasTagStart(cell->Value.Text))
      return;
    const bool rich = cell->Value.Kind == TCellKind::RichText && cell->Value.Runs;
    ctx.Sheet = &Sheet;
    ctx.Row = row;
    ctx.Col = col;
    ctx.Where.clear();
    // The part texts are needed only by RichRuns, which puts each one back into its font.
    ctx.KeepParts = rich;
    TCellResult result;
    try {
      // A copy of the text: filling the cell replaces it.
      const QString text = cell->Value.Text;
      result = Report.Evaluate(text, ctx);
    } catch (const ETemplateError& e) {
      // Only name, type and syntax errors can be written into the cell; others, such as a crossed
      // sheet limit, still stop the run.
      if (Options.ErrorsInResultFile && (e.Kind == TTemplateErrorClass::Name || e.Kind == TTemplateErrorClass::Type ||
                                         e.Kind == TTemplateErrorClass::Syntax)) {
        Sheet.SetValue(row, col, TCellValue::FromText(QStringLiteral("Error: ") + e.What));
        return;
      }
      throw;
    }
    // The sheet-wide setting is only the starting value; an html tag in the cell overrides it.
    bool html = Options.HtmlMode, formula = false;
    for (TTemplateAction& a : result.Actions) {
      if (a.Tag == TBuiltinTag::Html) html = a.Keyword == QLatin1String("true");
      else if (a.Tag == TBuiltinTag::Formula) formula = true;
      else if (a.Tag == TBuiltinTag::None && (a.Keyword == QLatin1String("*") || a.Keyword == QLatin1String("**"))) {
        // The whole record (or its captions) to the right of the cell.
        for (size_t i = 0; i < a.Values.size() && col + int(i) <= MaxColumns; ++i)
          if (i > 0) Sheet.SetValue(row, col + int(i), ToCellValue(a.Values[i]));
        // The first value becomes the cell's own result, so it still passes through the formula,
        // html and rich text handling below.
        if (!a.Values.empty()) result.Value = a.Values[0];
      } else actions.push_back({std::move(a), row, col});
    }
    const TTemplateValue& v = result.Value;
    if (formula) {
      const QString text = TemplateValueText(v).trimmed();
      TFormulaParseError err;
      // The text must start with "=", but the parser and the sheet take the formula without it,
      // hence mid(1) here and below.
      if (!text.startsWith('=') || !ParseFormula(text.mid(1), &err))
        throw ETemplateError(TTemplateErrorClass::Type,
                             QStringLiteral("<#formula>: \"%1\" is not a formula").arg(text.left(80)),
                             SheetCellReference(Sheet, row, col));
      Sheet.SetFormula(row, col, text.mid(1));
      return;
    }
    if (html && v.Kind == TTemplateKind::Text) {
      const TFont& base = Sheet.Workbook()->Format(Sheet.CellFormat(row, col)).Font;
      std::vector<TRichRun> runs = HtmlToRichRuns(v.Text, base);
      // When no run has a font of its own, rich text would add nothing, and the runs are joined
      // into one plain value.
      const bool plain = std::all_of(runs.begin(), runs.end(), [](const TRichRun& r) { return !r.Font; });
      if (runs.empty()) Sheet.SetValue(row, col, TCellValue{});
      else if (plain) {
        QString text;
        for (const TRichRun& r : runs) text += r.Text;
        Sheet.SetValue(row, col, TCellValue::FromText(text));
      } else Sheet.SetValue(row, col, TCellValue::FromRichText(std::move(runs)));
      return;
    }
    if (rich && v.Kind == TTemplateKind::Text) {
      // When the parts do not line up with the runs, the cell falls through to the plain value
      // below.
      if (auto runs = RichRuns(*cell, result.PartTexts)) {
        Sheet.SetValue(row, col, TCellValue::FromRichText(std::move(*runs)));
        return;
      }
    }
    Sheet.SetValue(row, col, ToCellValue(v));
  }

  // Each part's text in the font run in which the part starts.
  std::optional<std::vector<TRichRun>> RichRuns(const TCell& cell, const std::vector<QString>& texts) {
    std::shared_ptr<const TTagText> parsed = Report.Parse(cell.Value.Text);
    if (parsed->Parts.size() != texts.size()) return std::nullopt;
    const std::vector<TRichRun>& template_ = *cell.Value.Runs;
    std::vector<qsizetype> runEnds;
    qsizetype end = 0;
    // Where each run ends in the text: runs of 5 and 7 characters give 5 and 12.
    for (const TRichRun& r : template_) runEnds.push_back(end += r.Text.size());
    std::vector<TRichRun> out;
    qsizetype at = 0;
    size_t run = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
      while (run < runEnds.size() && runEnds[run] <= at) ++run;
      if (run >= template_.size()) return std::nullopt;
      const auto& part = parsed->Parts[i];
      // `at` moves through the template text, not the result. In "Dear <#name>" with runs ending
      // at 5 and 12 the tag starts at 5, so its value takes the second run's font however long it
      // is.
      at += part.IsTag() ? part.Tag->Source.size() : part.Constant.size();
      if (texts[i].isEmpty()) continue;
      const std::optional<TFont>& font = template_[run].Font;
      if (!out.empty() && out.back().Font == font) out.back().Text += texts[i];
      else out.push_back({texts[i], font});
    }
    if (at != cell.Value.Text.size()) return std::nullopt;
    if (out.empty()) return std::nullopt;
    return out;
  }

  // --- hyperlinks ---
  // Addresses and display texts are tag text, evaluated at the link's
  // top-left cell; links inside a child band wait for their block.
  void FillHyperlinks(const TCellRange& region, const std::vector<TCellRange>& bands, const TTagContext& context) {
    for (THyperlink& l : Sheet.Hyperlinks) {
      const int row = l.Range.Top, col = l.Range.Left;
      if (!region.Contains(row, col) ||
          std::any_of(bands.begin(), bands.end(), [&](const TCellRange& b) { return b.Contains(row, col); }))
        continue;
      for (QString* text : {&l.Target, &l.Location, &l.Display}) {
        if (!HasTagStart(*text)) continue;
        TTagContext ctx = context;
        ctx.Sheet = &Sheet;
        ctx.Row = row;
        ctx.Col = col;
        ctx.Where = SheetCellReference(Sheet, row, col) + QStringLiteral(" hyperlink");
        const QString source = *text;
        *text = TemplateValueText(Report.Evaluate(source, ctx).Value);
      }
    }
  }

  // --- pictures ---
  void FillPictures(const TCellRange& region, const std::vector<TCellRange>& bands, const TTagContext& context) {
    // Indexes are gathered first and erased from the end afterwards, so that each stays right
    // until its turn.
    std::vector<size_t> remove;
    for (size_t i = 0; i < Sheet.Pictures.size(); ++i) {
      TSheetPicture& p = Sheet.Pictures[i];
      // The tag sits in the picture's name, and the cell of its top-left anchor decides which
      // region fills it.
      if (p.Kind == TAnchorKind::Absolute || !HasTagStart(p.Name) || !region.Contains(p.From.Row, p.From.Col)) continue;
      if (std::any_of(bands.begin(), bands.end(),
                      [&](const TCellRange& b) { return b.Contains(p.From.Row, p.From.Col); }))
        continue;
      TTagContext ctx = context;
      ctx.Sheet = &Sheet;
      ctx.Row = p.From.Row;
      ctx.Col = p.From.Col;
      ctx.KeepParts = true;
      ctx.Where = Sheet.Name() + QStringLiteral("!picture \"") + p.Name + '"';
      const TCellResult r = Report.Evaluate(p.Name, ctx);
      // Without image data the template picture is removed rather than left as a placeholder.
      if (r.HasAction(TBuiltinTag::ImgDelete) || r.Value.Kind != TTemplateKind::Picture || r.Value.Picture.isEmpty()) {
        remove.push_back(i);
        continue;
      }
      QString name;
      for (const QString& t : r.PartTexts) name += t;
      // The name keeps the text the parts leave; when that is blank, the picture at index 2 is
      // called "Picture 3".
      p.Name = name.trimmed().isEmpty() ? QStringLiteral("Picture %1").arg(i + 1) : name.trimmed();
      PlacePicture(p, r.Value.Picture, r);
    }
    for (auto it = remove.rbegin(); it != remove.rend(); ++it)
      Sheet.Pictures.erase(Sheet.Pictures.begin() + std::ptrdiff_t(*it));
  }

  // A hidden column counts 0. Otherwise the column's own width, the sheet's default width and the
  // base width are tried in that order.
  double ColumnPixels(int col) const {
    const auto& cols = Sheet.Columns();
    const auto it = cols.find(col);
    if (it != cols.end() && it->second.Hidden) return 0;
    if (it != cols.end() && it->second.Width >= 0) return ColumnWidthToPixels(int(it->second.Width * 256), 7);
    if (Sheet.DefaultColumnWidth >= 0) return ColumnWidthToPixels(int(Sheet.DefaultColumnWidth * 256), 7);
    return DefaultColumnPixels(Sheet.BaseColumnWidth, 7);
  }
  // Row heights are in twentieths of a point, 15 to a pixel: 300 is 15 points or 20 pixels.
  double RowPixels(int row) const { return Sheet.RowHidden(row) ? 0 : Sheet.RowHeight(row) / 15.0; }

  // The frame of a picture in pixels.
  void Frame(const TSheetPicture& p, double& w, double& h) const {
    if (p.Kind != TAnchorKind::TwoCell) {
      w = double(p.Width) / EmuPerPixel;
      h = double(p.Height) / EmuPerPixel;
      return;
    }
    // The offsets correct the sum of whole columns added below: from 10 pixels into column 2 to 5
    // pixels into column 4, at 64 pixels a column, is 128 - 10 + 5 = 123.
    w = -double(p.From.ColOffset) / EmuPerPixel + double(p.To.ColOffset) / EmuPerPixel;
    for (int c = p.From.Col; c < p.To.Col && c <= MaxColumns; ++c) w += ColumnPixels(c);
    h = -double(p.From.RowOffset) / EmuPerPixel + double(p.To.RowOffset) / EmuPerPixel;
    for (int r = p.From.Row; r < p.To.Row && r <= MaxRows; ++r) h += RowPixels(r);
  }

  static double Number(const QStringList& params, int i, double fallback) {
    double v;
    // A parameter that is absent or not a number gives the fallback.
    if (i < params.size() && TemplateTextToNumber(params[i], v)) return v;
    return fallback;
  }

  void PlacePicture(TSheetPicture& p, const QByteArray& data, const TCellResult& r) {
    p.Data = data;
    if (const QString ext = ImageExtension(data); !ext.isEmpty()) p.Extension = ext;
    const TTemplateAction* size = r.Action(TBuiltinTag::ImgSize);
    const TTemplateAction* pos = r.Action(TBuiltinTag::ImgPos);
    const TTemplateAction* fit = r.Action(TBuiltinTag::ImgFit);
    // Without a size tag the new picture fills the template's frame.
    if (!size && !pos && !fit) return;
    double frameW, frameH;
    Frame(p, frameW, frameH);
    int imgW = 0, imgH = 0;
    // An image whose size cannot be read keeps the template's frame and anchor; its data is
    // already in place.
    if (!ImagePixels(data, imgW, imgH) || imgW <= 0 || imgH <= 0) return;
    double w = frameW, h = frameH;
    if (size) {
      const double zoom = Number(size->Params, 0, 0);
      if (zoom > 0) {
        // Its own size times the zoom, in percent.
        w = imgW * zoom / 100;
        h = imgH * zoom / 100;
      } else if (frameW > 0 && frameH > 0) {
        // The smaller ratio keeps the proportions within the frame: 200 by 100 in a frame of 100
        // by 100 becomes 100 by 50.
        const double scale = std::min(frameW / imgW, frameH / imgH);
        w = imgW * scale;
        h = imgH * scale;
      }
    }
    double dx = double(p.From.ColOffset) / EmuPerPixel, dy = double(p.From.RowOffset) / EmuPerPixel;
    if (pos) {
      const QString rowAlign = pos->Params.value(0).toLower(), colAlign = pos->Params.value(1).toLower();
      // With that height of 50 in a frame of 100, "center" moves the picture down 25 pixels and
      // "bottom" 50.
      if (rowAlign == QLatin1String("center")) dy += (frameH - h) / 2;
      else if (rowAlign == QLatin1String("bottom")) dy += frameH - h;
      if (colAlign == QLatin1String("center")) dx += (frameW - w) / 2;
      else if (colAlign == QLatin1String("right")) dx += frameW - w;
      dy += Number(pos->Params, 2, 0);
      dx += Number(pos->Params, 3, 0);
    }
    // Offsets beyond the anchor cell move the anchor on.
    int col = p.From.Col, row = p.From.Row;
    while (dx > 0 && col < MaxColumns && ColumnPixels(col) > 0 && dx >= ColumnPixels(col)) dx -= ColumnPixels(col++);
    while (dy > 0 && row < MaxRows && RowPixels(row) > 0 && dy >= RowPixels(row)) dy -= RowPixels(row++);
    // The size is now given outright, so the picture becomes a one-cell anchor and later row or
    // column changes no longer stretch it.
    p.Kind = TAnchorKind::OneCell;
    // A negative offset is cut to 0, the edge of the anchor cell. A dx of 70 over a column of 64
    // pixels has by now become the next column with 6.
    p.From = {row, col, (long long)std::llround(std::max(0.0, dy) * EmuPerPixel),
              (long long)std::llround(std::max(0.0, dx) * EmuPerPixel)};
    p.Width = std::llround(w * EmuPerPixel);
    p.Height = std::llround(h * EmuPerPixel);
    if (fit) {
      // The row (column) grows to hold the picture with its margin.
      const auto grows = [](const QString& k) {
        const QString key = BuiltinKey(k);
        // An empty parameter means no growth; a word not listed here means growth.
        return !key.isEmpty() && key != QLatin1String("false") && key != QLatin1String("0") &&
               key != QLatin1String("dontgrow") && key != QLatin1String("no");
      };
      if (grows(fit->Params.value(0))) {
        // The offset in the cell, the picture and the margin together. The row is only ever raised
        // to this, and the factor 15 turns pixels into twentieths of a point.
        const double need = dy + h + Number(fit->Params, 2, 0);
        if (need > RowPixels(row)) Sheet.SetRowHeight(row, int(std::ceil(need * 15)));
      }
      if (grows(fit->Params.value(1))) {
        const double need = dx + w + Number(fit->Params, 3, 0);
        // Allows 5 pixels of padding and 7 per character, so 75 pixels are 10 characters, stored
        // as 2560.
        if (need > ColumnPixels(col)) Sheet.SetColumnWidth(col, int(std::ceil((need - 5) / 7 * 256)));
      }
    }
  }

  // --- actions ---
  void ApplyFormat(const TPending& p, const TCellRange& block) {
    const TTemplateAction& a = p.Action;
    if (!a.HasFormat) return;
    TWorkbook& wb = *Sheet.Workbook();
    switch (a.Tag) {
      case TBuiltinTag::FormatCell: wb.ApplyPartialFormat(Sheet, p.Row, p.Col, a.Format); break;
      case TBuiltinTag::FormatRange: {
        const TCellRange r = Moved(a.Range, block.Top, block.Left);
        wb.ApplyPartialFormat(Sheet, r, a.Format);
        break;
      }
      case TBuiltinTag::FormatRow: {
        TRowInfo* info = Sheet.RowData(p.Row);
        info->Format = wb.AddFormat(a.Format.ApplyTo(wb.Format(std::max(0, info->Format))));
        // Cells have formats of their own, so the row's format alone would not reach them. Their
        // columns are listed before the changes start.
        std::vector<int> cols;
        for (const TCell& c : info->Cells) cols.push_back(c.Col);
        for (int c : cols) wb.ApplyPartialFormat(Sheet, p.Row, c, a.Format);
        break;
      }
      case TBuiltinTag::FormatColumn: {
        TSheetColumn& info = Sheet.ColumnData(p.Col);
        info.Format = wb.AddFormat(a.Format.ApplyTo(wb.Format(std::max(0, info.Format))));
        std::vector<int> rows;
        for (const auto& [r, info2] : Sheet.Rows())
          if (std::any_of(info2.Cells.begin(), info2.Cells.end(), [&](const TCell& c) { return c.Col == p.Col; }))
            rows.push_back(r);
        for (int r : rows) wb.ApplyPartialFormat(Sheet, r, p.Col, a.Format);
        break;
      }
      default: break;
    }
  }

  // Parameters 1 and 2 are the percentage and the fixed adjustment. Parameters 3 and 4 may each be
  // a keyword or a number, 3 setting Min and 4 Max; one that is neither gives -1, no limit.
  static TAutofitRequest AutofitOf(const TTemplateAction& a) {
    TAutofitRequest f;
    double v;
    if (a.Params.size() > 1 && TemplateTextToNumber(a.Params[1], v)) f.Adjust = v;
    if (a.Params.size() > 2 && TemplateTextToNumber(a.Params[2], v)) f.AdjustFixed = v;
    for (int i = 3; i <= 4; ++i) {
      const QString k = BuiltinKey(a.Params.value(i));
      if (k == QLatin1String("dontshrink")) f.DontShrink = true;
      else if (k == QLatin1String("dontgrow")) f.DontGrow = true;
      else (i == 3 ? f.Min : f.Max) = Number(a.Params, i, -1);
    }
    return f;
  }

  void ApplySize(const TPending& p) {
    const TTemplateAction& a = p.Action;
    const bool row = a.Tag == TBuiltinTag::RowHeight;
    // Autofit is only noted here and measured after the bands are filled, when the contents are
    // final.
    if (a.Keyword == QLatin1String("autofit")) {
      (row ? AutofitRows : AutofitCols)[row ? p.Row : p.Col] = AutofitOf(a);
      return;
    }
    (row ? AutofitRows : AutofitCols).erase(row ? p.Row : p.Col);  // the last one written wins
    if (a.Keyword == QLatin1String("show") || a.Keyword == QLatin1String("hide")) {
      if (row) Sheet.SetRowHidden(p.Row, a.Keyword == QLatin1String("hide"));
      else Sheet.SetColumnHidden(p.Col, a.Keyword == QLatin1String("hide"));
      return;
    }
    // Points for rows, characters for columns (the units spreadsheets show).
    if (row) {
      // Stored in twentieths of a point: 15 points become 300.
      Sheet.SetRowHeight(p.Row, int(std::lround(a.Number * 20)));
      Sheet.RowData(p.Row)->CustomHeight = true;
    } else {
      // Stored in 256ths of a character: 10 characters become 2560.
      Sheet.SetColumnWidth(p.Col, int(std::lround(a.Number * 256)));
      Sheet.ColumnData(p.Col).CustomWidth = true;
    }
  }

  void Break(std::vector<int>& breaks, int at) {
    if (std::find(breaks.begin(), breaks.end(), at) == breaks.end()) breaks.push_back(at);
  }

  // Steps 2 and 3 of a region: its actions, then its deletions from the
  // bottom up. Returns the full rows (columns) deleted, for the bands below.
  void ApplyActions(std::vector<TPending>& actions, const TCellRange& region, bool partialRows, bool partialCols,
                    int rowOffset, int colOffset, std::vector<std::pair<int, TCellRange>>& deletedRows,
                    std::vector<std::pair<int, TCellRange>>& deletedCols) {
    // Stable, so actions of the same rank run in cell order and a later one can override an
    // earlier one.
    std::stable_sort(actions.begin(), actions.end(),
                     [](const TPending& a, const TPending& b) { return Order(a.Action.Tag) < Order(b.Action.Tag); });
    // Not a real range: Top and Left carry the offsets that ApplyFormat adds to a range written in
    // template positions.
    const TCellRange block{rowOffset, colOffset, 0, 0};
    struct TDeletion {
      bool Rows;
      int At, Count, SpanFirst, SpanLast;
    };
    // Put off until the other actions are done, since those still go by the positions before any
    // deletion.
    std::vector<TDeletion> deletions;
    for (const TPending& p : actions) {
      const TTemplateAction& a = p.Action;
      const QString where = SheetCellReference(Sheet, p.Row, p.Col);
      switch (a.Tag) {
        case TBuiltinTag::FormatCell:
        case TBuiltinTag::FormatRange:
        case TBuiltinTag::FormatRow:
        case TBuiltinTag::FormatColumn: ApplyFormat(p, block); break;
        case TBuiltinTag::MergeRange: {
          const TCellRange r = Moved(a.Range, rowOffset, colOffset);
          if (r.Top < 1 || r.Left < 1 || r.Bottom > MaxRows || r.Right > MaxColumns)
            throw ETemplateError(TTemplateErrorClass::Type, QStringLiteral("merge range: the range leaves the sheet"),
                                 where);
          if (r.Top != r.Bottom || r.Left != r.Right) Sheet.MergeCells(r);
          break;
        }
        case TBuiltinTag::RowHeight:
        case TBuiltinTag::ColumnWidth: ApplySize(p); break;
        case TBuiltinTag::PageBreak: Break(Sheet.PageSetup.RowBreaks, p.Row); break;
        case TBuiltinTag::ColumnPageBreak: Break(Sheet.PageSetup.ColBreaks, p.Col); break;
        // "relative" takes out only the region's own part of the row, and only when the region
        // does not span all columns. Otherwise the whole row goes, marked by a span of 0.
        case TBuiltinTag::DeleteRow:
          if (a.Keyword == QLatin1String("relative") && partialRows)
            deletions.push_back({true, p.Row, 1, region.Left, region.Right});
          else deletions.push_back({true, p.Row, 1, 0, 0});
          break;
        case TBuiltinTag::DeleteColumn:
          if (a.Keyword == QLatin1String("relative") && partialCols)
            deletions.push_back({false, p.Col, 1, region.Top, region.Bottom});
          else deletions.push_back({false, p.Col, 1, 0, 0});
          break;
        case TBuiltinTag::DeleteRange: {
          const TCellRange r = Moved(a.Range, rowOffset, colOffset);
          if (r.Top < 1 || r.Left < 1)
            throw ETemplateError(TTemplateErrorClass::Type, QStringLiteral("delete range: the range leaves the sheet"),
                                 where);
          // "__" full rows up, "_" cells up, "I_" full columns left, "II_" cells left.
          if (a.Keyword == QLatin1String("__")) deletions.push_back({true, r.Top, r.Bottom - r.Top + 1, 0, 0});
          else if (a.Keyword == QLatin1String("_"))
            deletions.push_back({true, r.Top, r.Bottom - r.Top + 1, r.Left, r.Right});
          else if (a.Keyword == QLatin1String("I_")) deletions.push_back({false, r.Left, r.Right - r.Left + 1, 0, 0});
          else deletions.push_back({false, r.Left, r.Right - r.Left + 1, r.Top, r.Bottom});
          break;
        }
        case TBuiltinTag::AutofitSettings:
          // The adjustment of every autofit on the sheet that gives none of its own.
          DefaultAdjust = Number(a.Params, 2, 100);
          DefaultAdjustFixed = Number(a.Params, 3, 0);
          break;
        case TBuiltinTag::DeleteSheet: Requests.Delete = true; break;
        case TBuiltinTag::Config: Requests.Config = true; break;
        case TBuiltinTag::SheetVisible:
          Requests.Visibility = a.Keyword == QLatin1String("show")   ? TSheetState::Visible
                                : a.Keyword == QLatin1String("hide") ? TSheetState::Hidden
                                                                     : TSheetState::VeryHidden;
          break;
        default: break;  // picture tags: nothing for a cell
      }
    }
    // Rows from the bottom up, then columns from the right; a line deleted
    // twice goes once.
    std::stable_sort(deletions.begin(), deletions.end(),
                     [](const TDeletion& a, const TDeletion& b) { return a.Rows != b.Rows ? a.Rows : a.At > b.At; });
    for (size_t i = 0; i < deletions.size(); ++i) {
      const TDeletion& d = deletions[i];
      if (i > 0 && deletions[i - 1].Rows == d.Rows && deletions[i - 1].At == d.At &&
          deletions[i - 1].SpanFirst == d.SpanFirst && deletions[i - 1].SpanLast == d.SpanLast)
        continue;
      // Working backwards, no position needs correcting: with row 7 gone first, row 9 would have
      // become row 8.
      Delete(d.Rows, d.At, d.Count, d.SpanFirst, d.SpanLast);
      const TCellRange span = d.SpanFirst == 0 ? TCellRange{1, 1, MaxRows, MaxColumns}
                              : d.Rows         ? TCellRange{1, d.SpanFirst, MaxRows, d.SpanLast}
                                               : TCellRange{d.SpanFirst, 1, d.SpanLast, MaxColumns};
      // One entry per line, all at the same place, because the next line moves up into it. Rows 3
      // and 4 give the entry 3 twice, and FillRegion moves a band from row 10 to 9 and then to 8.
      for (int k = 0; k < d.Count; ++k) (d.Rows ? deletedRows : deletedCols).emplace_back(d.At, span);
    }
  }

  // --- the end of a sheet ---
  QString DisplayText(const TCell& c) const {
    // Numbers are measured by their plain text, as the cell's number format is not applied here.
    switch (c.Value.Kind) {
      case TCellKind::Number: return TemplateNumberText(c.Value.Number);
      case TCellKind::Boolean: return c.Value.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
      default: return c.Value.Text;
    }
  }

  // The lines a text takes in a width (0: no wrapping).
  std::vector<QString> Lines(const QString& text, const TFont& font, double width) const {
    std::vector<QString> out;
    for (const QString& para : text.split('\n')) {
      if (width <= 0) {
        out.push_back(para);
        continue;
      }
      QString line;
      // Words fill a line until the next one would pass the width. A single word wider than that
      // keeps a line of its own and is not split.
      for (const QString& word : para.split(' ')) {
        const QString candidate = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && Measurer().TextWidth(candidate, font) > width) {
          out.push_back(line);
          line = word;
        } else {
          line = candidate;
        }
      }
      out.push_back(line);
    }
    return out;
  }

  // Later steps override earlier ones: 15 points at 120 percent plus 2 are 20, a Max of 18 makes
  // that 18, and DontShrink with a current height of 25 ends at 25.
  double Clamp(double v, double current, const TAutofitRequest& f) const {
    v = v * f.Adjust.value_or(DefaultAdjust) / 100 + f.AdjustFixed.value_or(DefaultAdjustFixed);
    if (f.Min >= 0) v = std::max(v, f.Min);
    if (f.Max >= 0) v = std::min(v, f.Max);
    if (f.DontShrink) v = std::max(v, current);
    if (f.DontGrow) v = std::min(v, current);
    return v;
  }

  // Autofit leaves merged cells out, since their text spreads over more than one row or column. A
  // range of a single cell does not count as merged.
  bool MergedCell(int row, int col) const {
    for (const TCellRange& m : Sheet.MergedCells)
      if (m.Contains(row, col) && (m.Top != m.Bottom || m.Left != m.Right)) return true;
    return false;
  }

  void Autofit() {
    const TWorkbook& wb = *Sheet.Workbook();
    const TTextMeasurer& m = Measurer();
    const int digit = m.MaxDigitWidth(wb.DefaultFormat().Font);
    for (const auto& [row, f] : AutofitRows) {
      const TRowInfo* info = Sheet.FindRow(row);
      // Also the least a row gets before its adjustment: a font of 11 points gives 14.
      double points = wb.DefaultFormat().Font.Size * 1.25 + 0.25;  // an empty row keeps the default height
      if (info)
        for (const TCell& c : info->Cells) {
          if (MergedCell(row, c.Col)) continue;
          const TCellFormat& fmt = wb.Format(c.Format);
          double px = 0;
          if (c.Value.Kind == TCellKind::RichText && c.Value.Runs) {
            // Each line's height is that of its largest font.
            QString all;
            double line = m.LineHeight(fmt.Font);
            for (const TRichRun& r : *c.Value.Runs) line = std::max(line, m.LineHeight(r.Font.value_or(fmt.Font)));
            for (const TRichRun& r : *c.Value.Runs) all += r.Text;
            // Takes off 5 pixels of padding but leaves at least 1, because Lines reads 0 as no
            // wrapping.
            const double width = fmt.Alignment.WrapText
                                     ? std::max(1.0, double(ColumnWidthToPixels(Sheet.ColumnWidth(c.Col), digit)) - 5)
                                     : 0;
            px = double(Lines(all, fmt.Font, width).size()) * line;
          } else {
            const QString text = DisplayText(c);
            if (text.isEmpty()) continue;
            const double width = fmt.Alignment.WrapText
                                     ? std::max(1.0, double(ColumnWidthToPixels(Sheet.ColumnWidth(c.Col), digit)) - 5)
                                     : 0;
            px = double(Lines(text, fmt.Font, width).size()) * m.LineHeight(fmt.Font);
          }
          // The tallest cell decides; 20 pixels are 15 points.
          points = std::max(points, px * 72 / 96);
        }
      const double current = Sheet.RowHeight(row) / 20.0;
      const double v = Clamp(points, current, f);
      Sheet.SetRowHeight(row, std::max(1, int(std::lround(v * 20))));
      Sheet.RowData(row)->CustomHeight = true;
    }
    for (const auto& [col, f] : AutofitCols) {
      double px = 0;
      for (const auto& [row, info] : Sheet.Rows())
        for (const TCell& c : info.Cells) {
          if (c.Col != col || MergedCell(row, col)) continue;
          const TCellFormat& fmt = wb.Format(c.Format);
          for (const QString& line : Lines(DisplayText(c), fmt.Font, 0)) px = std::max(px, m.TextWidth(line, fmt.Font));
        }
      // Characters as the spreadsheet counts them, with its 5 pixels of padding.
      const double chars = px > 0 ? (std::ceil(px) + 5) / digit : Sheet.ColumnWidth(col) / 256.0;
      const double current = Sheet.ColumnWidth(col) / 256.0;
      const double v = Clamp(chars, current, f);
      // A text of 65 pixels plus 5 makes 10 characters at 7 pixels a digit, stored as 2560 when no
      // adjustment applies.
      Sheet.SetColumnWidth(col, std::max(1, int(std::lround(v * 256))));
      Sheet.ColumnData(col).CustomWidth = true;
    }
    // Cleared so that another call does not adjust the same lines twice.
    AutofitRows.clear();
    AutofitCols.clear();
  }
};

// TImpl gets a reference to requests_, so what the sheet's actions ask for ends up in this object.
TSheetFill::TSheetFill(TTemplateReport& report, TWorksheet& sheet, TSheetFillOptions options)
    : d_(std::make_unique<TImpl>(report, sheet, options, requests_)) {}

TSheetFill::~TSheetFill() = default;

// The regions go first, since they decide how many lines there are. Autofit then measures the
// finished cells, and the page breaks, gathered in no fixed order, are sorted at the end.
void TSheetFill::FillSheet(const TBand& root) {
  TTagContext context;
  FillRegion(root.Range, root.Details, context);
  EvaluateHeadersAndFooters();
  ApplyAutofit();
  for (std::vector<int>* breaks : {&d_->Sheet.PageSetup.RowBreaks, &d_->Sheet.PageSetup.ColBreaks}) {
    std::sort(breaks->begin(), breaks->end());
    // After the sorting, the breaks nearest the start of the sheet are the ones kept.
    if (breaks->size() > size_t(MaxManualPageBreaks)) breaks->resize(size_t(MaxManualPageBreaks));
  }
}

void TSheetFill::ApplyAutofit() { d_->Autofit(); }

void TSheetFill::EvaluateHeadersAndFooters() {
  TWorksheet& sheet = d_->Sheet;
  THeaderFooter& hf = sheet.HeaderFooter;
  for (QString* text :
       {&hf.DefaultHeader, &hf.DefaultFooter, &hf.FirstHeader, &hf.FirstFooter, &hf.EvenHeader, &hf.EvenFooter}) {
    if (!HasTagStart(*text)) continue;
    // A fresh context: headers and footers belong to no band, so it carries no current record.
    TTagContext ctx;
    ctx.Sheet = &sheet;
    ctx.Where = sheet.Name() + QStringLiteral("!header");
    *text = TemplateValueText(d_->Report.Evaluate(*text, ctx).Value);
  }
}

// Fills one block of the sheet and returns how many lines it gained or lost. The bands hold their
// places in the template, and the offsets say how far this copy lies from there. The steps must
// keep their order: actions go by the cells' places before the deletions, and the bands need their
// places after them.
TFillDelta TSheetFill::FillRegion(const TCellRange& region, const std::vector<TBand>& bands, const TTagContext& context,
                                  int rowOffset, int colOffset) {
  TWorksheet& sheet = d_->Sheet;
  std::vector<const TBand*> order;
  std::vector<TCellRange> places;  // the bands' places now
  for (const TBand& b : bands) {
    if (b.Band.Ignored) continue;
    order.push_back(&b);
  }
  std::stable_sort(order.begin(), order.end(), [](const TBand* a, const TBand* b) {
    return a->Range.Top != b->Range.Top ? a->Range.Top < b->Range.Top : a->Range.Left < b->Range.Left;
  });
  // Whole rows and columns keep reaching the sheet's edge.
  auto place = [&](const TBand& b) {
    TCellRange r = b.Range;
    if (!(r.Top == 1 && r.Bottom == MaxRows)) r.Top += rowOffset, r.Bottom += rowOffset;
    if (!(r.Left == 1 && r.Right == MaxColumns)) r.Left += colOffset, r.Right += colOffset;
    return r;
  };
  std::vector<TCellRange> all;  // every band of the region, ignored ones too: their cells stay
  for (const TBand& b : bands) all.push_back(place(b));
  for (const TBand* b : order) places.push_back(place(*b));

  // 1. The region's own cells and pictures.
  std::vector<std::pair<int, int>> cells;
  const auto& rows = sheet.Rows();
  // Cells are listed before any is filled, since FillCell may add cells to the rows being walked.
  // Those inside a band that is not ignored wait for ExpandBand.
  for (auto it = rows.lower_bound(region.Top); it != rows.end() && it->first <= region.Bottom; ++it)
    for (const TCell& c : it->second.Cells) {
      if (c.Col < region.Left || c.Col > region.Right) continue;
      const bool inBand =
          std::any_of(all.begin(), all.end(), [&](const TCellRange& b) { return b.Contains(it->first, c.Col); });
      if (!inBand) cells.emplace_back(it->first, c.Col);
    }
  std::vector<TPending> actions;
  // FillCell writes each cell's place into the context, so it works on a copy that the cells
  // share.
  TTagContext cellContext = context;
  for (const auto& [row, col] : cells) d_->FillCell(row, col, cellContext, actions);
  d_->FillPictures(region, all, context);
  d_->FillHyperlinks(region, all, context);

  // 2. and 3. Actions, then deletions.
  TFillDelta delta;
  std::vector<std::pair<int, TCellRange>> deletedRows, deletedCols;
  const bool partialRows = region.Left > 1 || region.Right < MaxColumns;
  const bool partialCols = region.Top > 1 || region.Bottom < MaxRows;
  d_->ApplyActions(actions, region, partialRows, partialCols, rowOffset, colOffset, deletedRows, deletedCols);
  delta.Rows -= int(deletedRows.size());
  delta.Cols -= int(deletedCols.size());
  // Deleted lines above (left of) a band move it; lines are given from the
  // bottom up, each at its place when it was deleted.
  for (TCellRange& p : places) {
    for (const auto& [row, span] : deletedRows)
      if (row < p.Top && span.Left <= p.Left && span.Right >= p.Right) --p.Top, --p.Bottom;
    for (const auto& [col, span] : deletedCols)
      if (col < p.Left && span.Top <= p.Top && span.Bottom >= p.Bottom) --p.Left, --p.Right;
  }

  // 4. The bands, each at its place as the bands before it left it.
  for (size_t i = 0; i < order.size(); ++i) {
    const TBand& band = *order[i];
    const TCellRange now = places[i];
    const bool rowsAxis = band.Band.RowBand();
    // Siblings get the same context, so one band's current record is not passed on to the next.
    const int gained = ExpandBand(band, now, context);
    if (gained == 0) continue;
    (rowsAxis ? delta.Rows : delta.Cols) += gained;
    // A full band moves everything beyond it; a partial band only what lies
    // within its own columns (rows).
    for (size_t j = i + 1; j < order.size(); ++j) {
      TCellRange& r = places[j];
      // Bands beside this one or before its end stay. When a full band over rows 5 to 6 gains 4, a
      // band at row 10 moves to 14.
      if (Lo(r, rowsAxis) <= Hi(now, rowsAxis)) continue;
      const bool full = band.Band.Core == TBandCore::FullRows || band.Band.Core == TBandCore::FullColumns;
      if (!full && !(CrossLo(r, rowsAxis) >= CrossLo(now, rowsAxis) && CrossHi(r, rowsAxis) <= CrossHi(now, rowsAxis)))
        continue;
      r = Along(r, rowsAxis, gained);
    }
  }
  return delta;
}

// Repeats the band's block once per record and returns the lines gained against the h lines of the
// template block. The first record is filled in place; each further one is copied from a snapshot
// taken before any record was filled.
int TSheetFill::ExpandBand(const TBand& band, const TCellRange& at, const TTagContext& context) {
  TWorksheet& sheet = d_->Sheet;
  const QString tableName = band.Band.Table.trimmed();
  const QString where = SheetCellReference(sheet, at.Top, at.Left);
  std::shared_ptr<const TDataTable> table = d_->TableOf(context, tableName);
  if (!table)
    throw ETemplateError(TTemplateErrorClass::Name,
                         QStringLiteral("table \"%1\" of band \"%2\" not defined").arg(tableName, band.DefinedName),
                         where);
  std::shared_ptr<const TDataTable> view = d_->DetailRows(context, tableName, table, where);
  // Without a relationship to an enclosing band, the table's full rows repeat under each master
  // record.
  if (view) table = view;

  const bool rows = band.Band.RowBand();
  const int n = table->RowCount();
  const int h = Hi(at, rows) - Lo(at, rows) + 1;
  const bool partial = band.Band.Partial();
  const int spanFirst = partial ? CrossLo(at, rows) : 0, spanLast = partial ? CrossHi(at, rows) : 0;
  const int limit = rows ? MaxRows : MaxColumns;

  if (n == 0) {
    if (band.Band.Fixed()) {
      // An empty FIXED band keeps its formats.
      for (int row = at.Top; row <= at.Bottom; ++row) {
        const TRowInfo* info = sheet.FindRow(row);
        if (!info) continue;
        std::vector<std::pair<int, int>> formats;
        for (const TCell& c : info->Cells)
          if (c.Col >= at.Left && c.Col <= at.Right) formats.emplace_back(c.Col, c.Format);
        // The formats were read beforehand and are set again after clearing, whatever ClearCell
        // does with them.
        for (const auto& [col, format] : formats) {
          sheet.ClearCell(row, col);
          sheet.SetCellFormat(row, col, format);
        }
      }
      return 0;
    }
    // With no records the template block itself goes, so a band of 2 lines reports -2.
    d_->Delete(rows, Lo(at, rows), h, spanFirst, spanLast);
    return -h;
  }

  // Checked before the sheet is changed, and in 64 bits since n * h may pass an int. A band at 5
  // with 10 records of 2 lines ends at 24.
  if (int64_t(Lo(at, rows)) + int64_t(n) * h - 1 > limit)
    throw ETemplateError(TTemplateErrorClass::Limit,
                         QStringLiteral("band \"%1\" needs more than %2 %3")
                             .arg(band.DefinedName)
                             .arg(limit)
                             .arg(rows ? QStringLiteral("rows") : QStringLiteral("columns")),
                         where);
  // Blocks 1 .. k-1 overwrite the lines after the band, the rest are
  // inserted after block k-1 in one go. FIXED0 inserts like FIXED1.
  const int k = band.Band.Modifier == TBandModifier::Fixed    ? n
                : band.Band.Modifier == TBandModifier::FixedN ? std::max(1, std::min(n, band.Band.FixedCount))
                                                              : 1;
  // For 5 records of 2 lines, FIXED3 gives k = 3 and inserts 4 lines after the first 6. Without a
  // modifier k is 1 and 8 are inserted; plain FIXED inserts none.
  const int inserted = std::max(0, n - k) * h;
  if (!d_->Insert(rows, Lo(at, rows) + k * h, inserted, spanFirst, spanLast))
    throw ETemplateError(
        TTemplateErrorClass::Limit,
        rows ? QStringLiteral("rows cannot be inserted") : QStringLiteral("columns cannot be inserted"), where);
  // Taken after the insertion, so that its references beyond the band
  // already point where the insertion moved their cells.
  const TImpl::TBlockSnapshot snapshot = d_->Snapshot(at, rows, partial);

  // Blocks are filled first to last, each copied from the template just
  // before: what a block gains moves only the empty rows of the blocks still
  // to come and the rest of the sheet, never a filled block.
  const QString key = tableName.toLower();
  TTagContext ctx = context;
  // Under the table's own name the view hides the full table, so TableOf, and with it
  // relationships further in, finds the filtered rows.
  if (view) ctx.Tables[key] = view;
  // How far this band has moved from its template place. The detail bands still hold template
  // positions and need the same distance added.
  const int rowOffset = at.Top - band.Range.Top, colOffset = at.Left - band.Range.Left;
  int pos = Lo(at, rows);
  for (int i = 0; i < n; ++i) {
    const TCellRange block = Along(at, rows, pos - Lo(at, rows));
    if (i > 0) {
      // Blocks before k land on lines that may hold cells; the later ones land on the lines
      // inserted above.
      if (i < k) d_->ClearBlock(block);
      // The last argument is what the earlier blocks gained together: with blocks of 2 lines, a
      // pos 7 lines on at i = 2 means 7 - 4 = 3.
      d_->CopySnapshot(snapshot, pos, Lo(at, rows) + n * h, pos - Lo(at, rows) - i * h);
    }
    ctx.Records[key] = i;
    const TFillDelta d = FillRegion(block, band.Details, ctx, rowOffset + (rows ? pos - Lo(at, rows) : 0),
                                    colOffset + (rows ? 0 : pos - Lo(at, rows)));
    // A block of 2 lines whose details gained 3 pushes the next block on by 5.
    pos += h + (rows ? d.Rows : d.Cols);
  }
  const int changed = pos - Lo(at, rows) - n * h;

  // Overwritten blocks add nothing. Without a modifier, 3 records of 2 lines insert 4, and 3 more
  // lines gained inside the blocks make 7.
  int gained = inserted + changed;
  if (band.Band.Modifier == TBandModifier::X) {
    // pos has passed the last block by now, so it names the line right after the band.
    d_->Delete(rows, pos, 1, spanFirst, spanLast);
    --gained;
  }
  return gained;
}

}  // namespace ulvek
