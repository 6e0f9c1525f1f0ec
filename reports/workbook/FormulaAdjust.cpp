/*
 * Keeps a workbook consistent when rows or columns are inserted or deleted, and rewrites formulas
 * by a row and column offset. TWorksheet::Shift first moves the cells, then hands one TShift to
 * the helpers that correct formula texts on every sheet, defined names and the changed sheet's own
 * ranges, pictures and page breaks. Formulas are parsed, their references edited in the tree, and
 * the tree written back as text; a reference that does not survive becomes #REF!. A cell that
 * shares a formula without text of its own gives Shift nothing to rewrite, so ExpandSharedFormulas
 * has to run before it.
 */
#include "reports/workbook/FormulaAdjust.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

namespace ulvek {

namespace {

// The axis position of a corner along the shifted axis (0 = whole line).
int& Along(TRefCorner& c, bool rows) { return rows ? c.Row : c.Col; }
int& Across(TRefCorner& c, bool rows) { return rows ? c.Col : c.Row; }
int Limit(bool rows) { return rows ? MaxRows : MaxColumns; }

// Deleted leaves the interval's numbers as they were; the caller decides what becomes of its
// owner.
enum class TMove { Same, Changed, Deleted };

// Moves the interval [a, b] along the shifted axis.
TMove ShiftInterval(int& a, int& b, const TShift& s) {
  const int limit = Limit(s.Rows);
  if (s.Count > 0) {
    const int n = s.Count;
    // An interval starting at or after the insertion moves whole, its end cut at the sheet's last
    // line. It counts as deleted only when its first line no longer fits.
    if (a >= s.At) {
      if (a + n > limit) return TMove::Deleted;
      a += n;
      b = std::min(b + n, limit);
      return TMove::Changed;
    }
    // The insertion falls inside, so only the end moves: 2 to 6 with 3 lines inserted at 4 becomes
    // 2 to 9. Inserting directly after b does not extend the interval.
    if (b >= s.At) {
      b = std::min(b + n, limit);
      return TMove::Changed;
    }
    return TMove::Same;
  }
  const int n = -s.Count;
  const int last = s.At + n - 1;
  if (b < s.At) return TMove::Same;
  if (a >= s.At && b <= last) return TMove::Deleted;
  // An end inside the deleted lines closes up to the nearest survivor. Deleting 3 to 6 turns 5 to
  // 10 into 3 to 6, and 1 to 5 into 1 to 2. The returns above ensure that at least one line
  // survives, so na cannot exceed nb.
  const int na = a < s.At ? a : (a > last ? a - n : s.At);
  const int nb = b > last ? b - n : s.At - 1;
  const bool changed = na != a || nb != b;
  a = na, b = nb;
  return changed ? TMove::Changed : TMove::Same;
}

// Whether an area's extent across the shifted axis lies inside the span.
bool InsideSpan(int acrossFirst, int acrossLast, const TShift& s) {
  // A partial shift moves only areas wholly within its span; one that sticks out stays as it is,
  // since moving part of it would leave no rectangle.
  if (!s.Partial()) return true;
  if (acrossFirst == 0) return false;  // a whole line across every column (row)
  return acrossFirst >= s.SpanFirst && acrossLast <= s.SpanLast;
}

// Sheet and HasSheet stay set, because a reference error may name a sheet too.
void MakeRefError(TFormulaNode& n) {
  n.Kind = TFormulaKind::Error;
  n.Text = QStringLiteral("#REF!");
  n.A = n.B = {};
}

// A reference without a sheet name counts as pointing at the shifted sheet only when
// ownSheetShifted is set. Absolute marks play no part: inserted lines move $A$5 just like A5.
bool AdjustNode(TFormulaNode& n, const TShift& s, bool ownSheetShifted, const QString& sheet) {
  if (n.Kind != TFormulaKind::Ref && n.Kind != TFormulaKind::Area) return false;
  const bool onSheet = n.HasSheet ? n.Sheet.compare(sheet, Qt::CaseInsensitive) == 0 : ownSheetShifted;
  if (!onSheet) return false;
  TRefCorner& lo = n.A;
  // For a single cell both corners are the same object, so a and b stay equal and the two writes
  // at the end store the same number.
  TRefCorner& hi = n.Kind == TFormulaKind::Area ? n.B : n.A;
  if (Along(lo, s.Rows) == 0) return false;  // whole columns under a row shift (or rows under a column shift)
  const int acrossA = Across(lo, s.Rows), acrossB = Across(hi, s.Rows);
  if (!InsideSpan(std::min(acrossA, acrossB), std::max(acrossA, acrossB), s)) return false;
  int a = Along(lo, s.Rows), b = Along(hi, s.Rows);
  const bool swapped = a > b;
  // Corners may be written in reverse, as in B9:B2. ShiftInterval needs a <= b; swapping back
  // afterwards returns each number to its own corner and absolute mark.
  if (swapped) std::swap(a, b);
  const TMove m = ShiftInterval(a, b, s);
  if (m == TMove::Same) return false;
  if (m == TMove::Deleted) {
    MakeRefError(n);
    return true;
  }
  if (swapped) std::swap(a, b);
  Along(lo, s.Rows) = a;
  Along(hi, s.Rows) = b;
  return true;
}

// Zero parts are left alone, so A:C stays whole columns. The final test still accepts a row that
// dropped to 0 beside a valid column (row 2 moved by -2); TranslateFormula catches that by
// comparing with the old corner.
bool TranslateCorner(TRefCorner& c, int dr, int dc, bool shiftAbs) {
  if (c.Row > 0 && (!c.RowAbs || shiftAbs)) c.Row += dr;
  if (c.Col > 0 && (!c.ColAbs || shiftAbs)) c.Col += dc;
  return c.Row >= 0 && c.Row <= MaxRows && c.Col >= 0 && c.Col <= MaxColumns && !(c.Row == 0 && c.Col == 0);
}

// Rewrites a space separated list of ranges ("A1:B2 D4"); empty when
// every range was deleted.
QString ShiftSqref(const QString& sqref, const TShift& s) {
  QStringList out;
  for (const QString& part : sqref.split(' ', Qt::SkipEmptyParts)) {
    TCellRange r;
    if (!ParseRangeReference(part.toStdString(), r)) {
      out << part;
      continue;
    }
    if (ShiftRange(r, s)) out << RangeReference(r);
  }
  return out.join(' ');
}

// Conditional formats and validations are kept as XML: their ranges and
// formulas move like the cells'.
QByteArray ShiftRangeXml(const QByteArray& xml, const char* itemName, const TShift& s, const QString& sheet,
                         bool& removeAll) {
  removeAll = false;
  if (xml.isEmpty()) return xml;
  pugi::xml_document doc;
  // XML that does not parse is returned unchanged, with removeAll still false.
  if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default, pugi::encoding_utf8)) return xml;
  auto local = [](const char* name) {
    const char* c = std::strchr(name, ':');
    return c ? c + 1 : name;
  };
  auto fixFormulas = [&](pugi::xml_node owner) {
    for (pugi::xml_node f = owner.first_child(); f; f = f.next_sibling()) {
      const char* l = local(f.name());
      // Comparing seven characters covers formula, formula1 and formula2 alike.
      if (std::strncmp(l, "formula", 7) != 0) continue;
      const QString text = QString::fromUtf8(f.child_value());
      const QString moved = AdjustFormulaText(text, s, true, sheet);
      if (moved != text) f.text().set(moved.toUtf8().constData());
    }
  };
  pugi::xml_node root = doc.document_element();
  // The item may be the root itself or a child of it. Nodes are collected first, because removing
  // one while following next_sibling would lose the way to the rest.
  std::vector<pugi::xml_node> items;
  if (!std::strcmp(local(root.name()), itemName)) items.push_back(root);
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
    if (!std::strcmp(local(c.name()), itemName)) items.push_back(c);
  int kept = 0;
  for (pugi::xml_node item : items) {
    pugi::xml_attribute a = item.attribute("sqref");
    const QString moved = ShiftSqref(QString::fromUtf8(a.value()), s);
    if (moved.isEmpty()) {
      if (item != root) item.parent().remove_child(item);
      continue;
    }
    a.set_value(moved.toUtf8().constData());
    ++kept;
    // Formulas can sit directly in the item or one level down in a rule, so both levels are
    // searched.
    fixFormulas(item);
    for (pugi::xml_node rule = item.first_child(); rule; rule = rule.next_sibling()) fixFormulas(rule);
  }
  if (kept == 0) {
    removeAll = true;
    return {};
  }
  if (pugi::xml_attribute count = root.attribute("count"); count && items.size() && items[0] != root)
    count.set_value(kept);
  std::ostringstream o;
  doc.save(o, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return QByteArray::fromStdString(o.str());
}

// A picture corner moves with its cell; one in deleted cells lands at the
// deletion point.
void ShiftPoint(int& p, long long& offset, const TShift& s) {
  if (s.Count > 0) {
    if (p >= s.At) p = std::min(p + s.Count, Limit(s.Rows));
    return;
  }
  const int n = -s.Count, last = s.At + n - 1;
  // Deleting 4 to 6 moves corner 8 to 5. Corner 5 goes to 4 with its offset cleared, because the
  // cell that offset was measured in is gone.
  if (p > last) p -= n;
  else if (p >= s.At) p = s.At, offset = 0;
}

}  // namespace

// Returns false only when nothing of the range is left. A range that a partial shift leaves alone
// gives true, so callers can erase on false.
bool ShiftRange(TCellRange& range, const TShift& s) {
  int acrossA = s.Rows ? range.Left : range.Top, acrossB = s.Rows ? range.Right : range.Bottom;
  if (!InsideSpan(acrossA, acrossB, s)) return true;
  int& a = s.Rows ? range.Top : range.Left;
  int& b = s.Rows ? range.Bottom : range.Right;
  return ShiftInterval(a, b, s) != TMove::Deleted;
}

bool AdjustReferences(TFormulaNode& root, const TShift& shift, bool ownSheetShifted, const QString& shiftedSheet) {
  bool changed = false;
  VisitFormula(root, [&](TFormulaNode& n) { changed |= AdjustNode(n, shift, ownSheetShifted, shiftedSheet); });
  return changed;
}

// Text that does not parse or has no affected reference comes back exactly as given, so callers
// can compare it with the input to detect a change.
QString AdjustFormulaText(const QString& text, const TShift& shift, bool ownSheetShifted, const QString& shiftedSheet) {
  auto tree = ParseFormula(text);
  if (!tree || !AdjustReferences(*tree, shift, ownSheetShifted, shiftedSheet)) return text;
  return FormulaText(*tree);
}

// Relative parts move and absolute parts stay, except that a reference wholly inside block moves
// with its absolute parts too. With block B2:C5 and dr 3, $B$2 becomes $B$5 while $A$1 stays.
bool TranslateFormula(TFormulaNode& root, int dr, int dc, const TCellRange* block) {
  if (dr == 0 && dc == 0) return false;
  bool changed = false;
  VisitFormula(root, [&](TFormulaNode& n) {
    if (n.Kind != TFormulaKind::Ref && n.Kind != TFormulaKind::Area) return;
    const TRefCorner& hi = n.Kind == TFormulaKind::Area ? n.B : n.A;
    bool inside = false;
    if (block) {
      const int top = std::min(n.A.Row, hi.Row), bottom = std::max(n.A.Row, hi.Row);
      const int left = std::min(n.A.Col, hi.Col), right = std::max(n.A.Col, hi.Col);
      inside = (top == 0 || (top >= block->Top && bottom <= block->Bottom)) &&
               (left == 0 || (left >= block->Left && right <= block->Right));
    }
    // Copies are moved and checked first, so an invalid result never leaves a reference half
    // moved.
    TRefCorner a = n.A, b = n.B;
    bool ok = TranslateCorner(a, dr, dc, inside);
    if (n.Kind == TFormulaKind::Area) ok = TranslateCorner(b, dr, dc, inside) && ok;
    // A whole-line corner must keep its zero; a cell corner must stay on the sheet.
    if (ok && ((n.A.Row > 0 && a.Row < 1) || (n.A.Col > 0 && a.Col < 1))) ok = false;
    if (ok && n.Kind == TFormulaKind::Area && ((n.B.Row > 0 && b.Row < 1) || (n.B.Col > 0 && b.Col < 1))) ok = false;
    if (!ok) {
      MakeRefError(n);
      changed = true;
      return;
    }
    if (!(a == n.A) || !(b == n.B)) changed = true;
    n.A = a, n.B = b;
  });
  return changed;
}

QString TranslateFormulaText(const QString& text, int dr, int dc, const TCellRange* block) {
  auto tree = ParseFormula(text);
  if (!tree || !TranslateFormula(*tree, dr, dc, block)) return text;
  return FormulaText(*tree);
}

void ExpandSharedFormulas(TWorksheet& sheet) {
  struct TMaster {
    int Row, Col;
    std::unique_ptr<TFormulaNode> Tree;
  };
  // Trees are collected before any cell changes, because the second pass replaces the masters'
  // formulas too. The first cell with text for an index, in row order, is its master.
  std::map<int, TMaster> masters;
  for (const auto& [row, info] : sheet.Rows())
    for (const TCell& c : info.Cells)
      if (c.Formula && c.Formula->Type == TFormula::Shared && !c.Formula->Text.isEmpty() &&
          !masters.count(c.Formula->SharedIndex))
        masters[c.Formula->SharedIndex] = {row, c.Col, ParseFormula(c.Formula->Text)};
  if (masters.empty()) return;
  for (auto& [row, info] : const_cast<std::map<int, TRowInfo>&>(sheet.Rows())) {
    for (TCell& c : info.Cells) {
      if (!c.Formula || c.Formula->Type != TFormula::Shared) continue;
      auto m = masters.find(c.Formula->SharedIndex);
      // A cell whose master is absent or did not parse keeps its shared formula.
      if (m == masters.end() || !m->second.Tree) continue;
      auto f = std::make_shared<TFormula>();
      if (row == m->second.Row && c.Col == m->second.Col) {
        f->Text = FormulaText(*m->second.Tree);
      } else {
        auto tree = m->second.Tree->Clone();
        // The offset is the distance from the master: with A2*2 in C2, cell C5 gets dr 3 and dc 0,
        // hence A5*2.
        TranslateFormula(*tree, row - m->second.Row, c.Col - m->second.Col);
        f->Text = FormulaText(*tree);
      }
      c.Formula = std::move(f);
    }
  }
}

// Inserting and deleting on a sheet.

bool TWorksheet::InsertRows(int row, int count, int first, int last) { return Shift(row, count, true, first, last); }
bool TWorksheet::DeleteRows(int row, int count, int first, int last) { return Shift(row, -count, true, first, last); }
bool TWorksheet::InsertColumns(int col, int count, int first, int last) {
  return Shift(col, count, false, first, last);
}
bool TWorksheet::DeleteColumns(int col, int count, int first, int last) {
  return Shift(col, -count, false, first, last);
}

// All checks come before the first change, so false means nothing was touched. A spanFirst of 0
// means whole lines; otherwise the span names the columns of a row shift, or the rows of a column
// shift, that take part.
bool TWorksheet::Shift(int at, int count, bool rows, int spanFirst, int spanLast) {
  const int limit = rows ? MaxRows : MaxColumns;
  if (count == 0 || at < 1 || at > limit) return false;
  // The last deleted line must be on the sheet: deleting 3 at 5 gives 5 + 3 - 1 = 7.
  if (count < 0 && at - count - 1 > limit) return false;
  if (spanFirst != 0 && (spanFirst < 1 || spanLast < spanFirst || spanLast > (rows ? MaxColumns : MaxRows)))
    return false;
  const TShift s{rows, at, count, spanFirst, spanLast};
  const int n = count > 0 ? count : -count;
  const int lastDeleted = at + n - 1;
  // New position along the axis; 0 when deleted or pushed off the sheet.
  auto moved = [&](int p) {
    if (p < at) return p;
    if (count > 0) return p + n > limit ? 0 : p + n;
    return p <= lastDeleted ? 0 : p - n;
  };
  auto inSpan = [&](int p) { return spanFirst == 0 || (p >= spanFirst && p <= spanLast); };

  // Cells (and, for whole rows or columns, their heights and widths).
  if (rows && spanFirst == 0) {
    // Only the rows from `at` on move: their nodes are re-keyed, from the
    // last up for an insertion and from the first down for a deletion, so
    // that no new key meets a row still to move.
    std::vector<int> keys;
    for (auto it = rows_.lower_bound(at); it != rows_.end(); ++it) keys.push_back(it->first);
    if (count > 0) std::reverse(keys.begin(), keys.end());
    for (int r : keys) {
      // Extracting moves a row without copying its cells; a node that is not put back is destroyed
      // along with its row.
      auto node = rows_.extract(r);
      if (int m = moved(r)) {
        node.key() = m;
        rows_.insert(std::move(node));
      }
    }
  } else if (rows) {
    // Cells are put back only after the loop, because FindOrAdd may add rows to the map being
    // walked and a cell moved down would be met again.
    std::vector<std::pair<int, TCell>> moving;
    for (auto& [r, info] : rows_) {
      if (r < at) continue;
      auto& cells = info.Cells;
      for (auto it = cells.begin(); it != cells.end();) {
        if (inSpan(it->Col)) {
          if (int m = moved(r)) moving.emplace_back(m, std::move(*it));
          it = cells.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& [r, cell] : moving) {
      TCell* d = FindOrAdd(r, cell.Col);
      *d = std::move(cell);
    }
  } else {
    for (auto& [r, info] : rows_) {
      if (!inSpan(r)) continue;
      // moved keeps positions in ascending order, so the rebuilt list needs no sorting.
      std::vector<TCell> next;
      next.reserve(info.Cells.size());
      for (TCell& c : info.Cells)
        if (int m = moved(c.Col)) {
          c.Col = m;
          next.push_back(std::move(c));
        }
      info.Cells = std::move(next);
    }
    if (spanFirst == 0) {
      std::map<int, TSheetColumn> next;
      for (auto& [c, info] : columns_)
        if (int m = moved(c)) next.emplace(m, info);
      columns_ = std::move(next);
    }
  }

  // Formulas and names of the whole workbook.
  TWorkbook& wb = *workbook_;
  // Formulas on other sheets can name this one, so all sheets are walked.
  for (int i = 0; i < wb.SheetCount(); ++i) {
    TWorksheet* sh = wb.Sheet(i);
    const bool own = sh == this;
    for (auto& [r, info] : sh->rows_)
      for (TCell& c : info.Cells) {
        if (!c.Formula) continue;
        const QString text = AdjustFormulaText(c.Formula->Text, s, own, name_);
        QString ref = c.Formula->Ref;
        if (own && !ref.isEmpty()) {
          TCellRange rr;
          if (ParseRangeReference(ref.toStdString(), rr) && ShiftRange(rr, s)) ref = RangeReference(rr);
        }
        if (text == c.Formula->Text && ref == c.Formula->Ref) continue;
        // The formula sits behind a shared pointer, so a changed copy replaces it instead of
        // altering an object others may hold. Parsed is dropped because it belongs to the old
        // text.
        auto f = std::make_shared<TFormula>(*c.Formula);
        f->Parsed.reset();
        f->Text = text;
        f->Ref = ref;
        c.Formula = std::move(f);
      }
  }
  // References without a sheet name in a defined name move only if that name is local to this
  // sheet.
  const int ownIndex = wb.SheetIndex(name_);
  for (TDefinedName& dn : wb.DefinedNames)
    dn.Formula = AdjustFormulaText(dn.Formula, s, dn.LocalSheet == ownIndex, name_);

  // Everything else on this sheet that has an address.
  for (auto it = MergedCells.begin(); it != MergedCells.end();)
    it = ShiftRange(*it, s) ? it + 1 : MergedCells.erase(it);
  for (auto it = Hyperlinks.begin(); it != Hyperlinks.end();)
    it = ShiftRange(it->Range, s) ? it + 1 : Hyperlinks.erase(it);
  // A comment is shifted as a one-cell range and goes when its cell is deleted or pushed off the
  // sheet.
  for (auto it = Comments.begin(); it != Comments.end();) {
    TCellRange r{it->Row, it->Col, it->Row, it->Col};
    if (!ShiftRange(r, s)) {
      it = Comments.erase(it);
      continue;
    }
    it->Row = r.Top, it->Col = r.Left;
    ++it;
  }
  for (TSheetPicture& p : Pictures) {
    if (p.Kind == TAnchorKind::Absolute) continue;
    const int acrossA = rows ? p.From.Col : p.From.Row;
    // Only a two-cell picture has a second corner to test against the span; a picture reaching
    // outside it stays put.
    const int acrossB = p.Kind == TAnchorKind::TwoCell ? (rows ? p.To.Col : p.To.Row) : acrossA;
    if (spanFirst != 0 && !(acrossA >= spanFirst && acrossB <= spanLast)) continue;
    if (rows) {
      ShiftPoint(p.From.Row, p.From.RowOffset, s);
      if (p.Kind == TAnchorKind::TwoCell) ShiftPoint(p.To.Row, p.To.RowOffset, s);
    } else {
      ShiftPoint(p.From.Col, p.From.ColOffset, s);
      if (p.Kind == TAnchorKind::TwoCell) ShiftPoint(p.To.Col, p.To.ColOffset, s);
    }
  }
  for (auto it = ConditionalFormats.begin(); it != ConditionalFormats.end();) {
    bool gone = false;
    *it = ShiftRangeXml(*it, "conditionalFormatting", s, name_, gone);
    it = gone ? ConditionalFormats.erase(it) : it + 1;
  }
  bool noValidations = false;
  // The validations share one XML text; when none survives, the empty result clears it.
  DataValidations = ShiftRangeXml(DataValidations, "dataValidation", s, name_, noValidations);
  // A manual break sits after a row (column) and moves with it.
  if (spanFirst == 0) {
    // A break on a deleted line goes with it, as does one pushed off the sheet.
    auto& breaks = rows ? PageSetup.RowBreaks : PageSetup.ColBreaks;
    std::vector<int> next;
    for (int b : breaks)
      if (int m = moved(b)) next.push_back(m);
    breaks = std::move(next);
  }
  return true;
}

}  // namespace ulvek
