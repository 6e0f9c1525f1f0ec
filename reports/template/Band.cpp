/*
 * Turns a workbook's defined names into the tree of bands on one sheet. ParseBandName tests a name
 * against the marker table, first as it stands and then with a modifier cut off its end.
 * BuildBandTree keeps the names that parse and refer to the sheet, resolves each to a range,
 * rejects ranges that cross or coincide, and hangs each band under the smallest one around it.
 * That nesting relies on the overlap check and on placing larger bands first. Errors leave through
 * Fail as exceptions.
 */
#include "reports/template/Band.h"

#include <QRegularExpression>
#include <algorithm>

#include "reports/template/TemplateError.h"
#include "reports/workbook/Formula.h"

namespace ulvek {

namespace {

struct TCoreMarkers {
  TBandCore Core;
  QLatin1StringView Open, Close;
};

// Longest marker first: "__" before "_", "II_" before "I_".
constexpr TCoreMarkers kCores[] = {
    {TBandCore::FullRows, QLatin1StringView("__"), QLatin1StringView("__")},
    {TBandCore::Rows, QLatin1StringView("_"), QLatin1StringView("_")},
    {TBandCore::FullColumns, QLatin1StringView("II_"), QLatin1StringView("_II")},
    {TBandCore::Columns, QLatin1StringView("I_"), QLatin1StringView("_I")},
};

// The table between the markers, when the text is exactly open + T + close
// with a non-empty T.
std::optional<QString> Between(const QString& text, const TCoreMarkers& core) {
  const auto open = core.Open.size(), close = core.Close.size();
  // Keeps the markers from sharing characters: "II_II" starts with "II_" and ends with "_II", yet
  // holds no table between them.
  if (text.size() <= open + close) return std::nullopt;
  if (!text.startsWith(core.Open, Qt::CaseInsensitive) || !text.endsWith(core.Close, Qt::CaseInsensitive))
    return std::nullopt;
  return text.mid(open, text.size() - open - close);
}

QString Where(const TWorksheet& sheet, const TCellRange& r) {
  return sheet.Name() + '!' + CellReference(r.Top, r.Left);
}

bool Contains(const TCellRange& outer, const TCellRange& inner) {
  return inner.Top >= outer.Top && inner.Bottom <= outer.Bottom && inner.Left >= outer.Left &&
         inner.Right <= outer.Right;
}

bool Intersects(const TCellRange& a, const TCellRange& b) {
  // Bounds are inclusive, so ranges sharing a single cell intersect, while rows 1 to 3 and 4 to 6
  // do not.
  return a.Top <= b.Bottom && b.Top <= a.Bottom && a.Left <= b.Right && b.Left <= a.Right;
}

// Widened to 64 bits before multiplying, so that the area of a very large range does not overflow
// an int.
int64_t Area(const TCellRange& r) { return int64_t(r.Bottom - r.Top + 1) * int64_t(r.Right - r.Left + 1); }

// The range a defined name refers to, when it is one reference on the sheet.
// Whole rows or columns reach the sheet's edge.
bool NameRange(const TFormulaNode& node, TCellRange& range) {
  if (node.Kind == TFormulaKind::Ref) {
    range = {node.A.Row, node.A.Col, node.A.Row, node.A.Col};
    return node.A.Row > 0 && node.A.Col > 0;
  }
  if (node.Kind != TFormulaKind::Area) return false;
  // A row or column of 0 counts as not given: columns B:D become rows 1 to MaxRows, columns 2 to
  // 4.
  range.Top = node.A.Row > 0 ? node.A.Row : 1;
  range.Bottom = node.B.Row > 0 ? node.B.Row : MaxRows;
  range.Left = node.A.Col > 0 ? node.A.Col : 1;
  range.Right = node.B.Col > 0 ? node.B.Col : MaxColumns;
  if (range.Top > range.Bottom) std::swap(range.Top, range.Bottom);
  if (range.Left > range.Right) std::swap(range.Left, range.Right);
  return range.Top >= 1 && range.Bottom <= MaxRows && range.Left >= 1 && range.Right <= MaxColumns;
}

// The sheet a name's text starts with, for texts that are not one
// reference (a union of ranges): "'My sheet'!A1,..." gives "My sheet".
std::optional<QString> LeadingSheet(const QString& text) {
  if (text.startsWith('\'')) {
    QString name;
    for (qsizetype i = 1; i < text.size(); ++i) {
      if (text[i] != '\'') {
        name += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '\'') {
        // A doubled quote stands for one: 'It''s'!A1 gives It's.
        name += '\'', ++i;
      } else {
        if (i + 1 < text.size() && text[i + 1] == '!') return name;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
  const qsizetype bang = text.indexOf('!');
  if (bang <= 0) return std::nullopt;
  return text.left(bang);
}

[[noreturn]] void Fail(const QString& what, const QString& where) {
  throw ETemplateError(TTemplateErrorClass::Structure, what, where);
}

// Places a band under the smallest band of the tree that contains it.
void Place(TBand& node, TBand band) {
  // Siblings do not overlap once BuildBandTree has checked them, so at most one of them contains
  // the band and the first match is the right one.
  for (TBand& d : node.Details)
    if (Contains(d.Range, band.Range)) return Place(d, std::move(band));
  node.Details.push_back(std::move(band));
}

void SortAndCheck(TBand& node) {
  // Details were added by size; they are put into sheet order here, and the recursion below does
  // the same at each deeper level.
  std::sort(node.Details.begin(), node.Details.end(), [](const TBand& a, const TBand& b) {
    return a.Range.Top != b.Range.Top ? a.Range.Top < b.Range.Top : a.Range.Left < b.Range.Left;
  });
  if (!node.Root && !node.Band.Ignored && node.Band.Fixed() && !node.Details.empty())
    Fail(QStringLiteral("FIXED band \"%1\" may not have the detail band \"%2\"")
             .arg(node.DefinedName, node.Details.front().DefinedName),
         node.Where);
  for (TBand& d : node.Details) SortAndCheck(d);
}

}  // namespace

std::optional<TBandName> ParseBandName(const QString& name) {
  static const QRegularExpression modifierAtEnd(QStringLiteral("(X|FIXED(\\d*))$"),
                                                QRegularExpression::CaseInsensitiveOption);
  QString text = name;
  // Cut before matching, because the close marker or the modifier must end the text:
  // "__T__..ALIAS..2" is read as "__T__".
  if (const auto alias = text.indexOf(QLatin1StringView("..ALIAS.."), 0, Qt::CaseInsensitive); alias >= 0)
    text.truncate(alias);

  for (const TCoreMarkers& core : kCores) {
    TBandName band;
    band.Core = core.Core;
    std::optional<QString> table = Between(text, core);
    if (!table) {
      // A close marker never ends in a modifier's last letter, so the two
      // readings cannot both fit.
      const QRegularExpressionMatch m = modifierAtEnd.match(text);
      if (!m.hasMatch()) continue;
      // "__T__FIXED3" does not match as a whole; without "FIXED3" it gives the table T, and the
      // count 3 is read from the digits.
      table = Between(text.left(m.capturedStart()), core);
      if (!table) continue;
      if (m.captured(1).compare(QLatin1StringView("X"), Qt::CaseInsensitive) == 0) {
        band.Modifier = TBandModifier::X;
      } else if (m.captured(2).isEmpty()) {
        band.Modifier = TBandModifier::Fixed;
      } else {
        bool ok = false;
        band.FixedCount = m.captured(2).toInt(&ok);
        // Digits too large for an int or beyond MaxRows leave the name an ordinary one, since the
        // other cores meet the same suffix.
        if (!ok || band.FixedCount > MaxRows) continue;
        band.Modifier = TBandModifier::FixedN;
      }
    }
    band.Table = *table;
    band.Ignored = band.Table.startsWith('.');
    return band;
  }
  return std::nullopt;
}

TBand BuildBandTree(const TWorkbook& workbook, int sheetIndex, const std::function<bool(const QString&)>& tableExists) {
  const TWorksheet* sheet = workbook.Sheet(sheetIndex);
  TBand root;
  root.Root = true;
  // The root spans the sheet, so Place can put a band that lies in no other directly under it.
  root.Range = {1, 1, MaxRows, MaxColumns};
  // An index without a sheet gives a bare root with no place and no bands.
  if (!sheet) return root;
  root.Where = sheet->Name();

  std::vector<TBand> bands;
  for (const TDefinedName& name : workbook.DefinedNames) {
    std::optional<TBandName> parsed = ParseBandName(name.Name);
    if (!parsed) continue;
    const std::unique_ptr<TFormulaNode> ref = ParseFormula(name.Formula);
    const std::optional<QString> refSheet =
        ref ? (ref->HasSheet ? std::optional(ref->Sheet) : std::nullopt) : LeadingSheet(name.Formula);
    // A reference without a sheet belongs to the sheet the name is local to. Names of other sheets
    // are skipped before the checks below, so a bad band there does not stop this sheet.
    if (refSheet ? refSheet->compare(sheet->Name(), Qt::CaseInsensitive) != 0 : name.LocalSheet != sheetIndex) continue;
    TBand band;
    band.Band = std::move(*parsed);
    band.DefinedName = name.Name;
    if (!ref || !NameRange(*ref, band.Range))
      Fail(QStringLiteral("band \"%1\" does not refer to one range (%2)").arg(name.Name, name.Formula), sheet->Name());
    band.Where = Where(*sheet, band.Range);
    // An ignored band may name an unknown table, as it is not expanded.
    if (!band.Band.Ignored && !tableExists(band.Band.Table.trimmed()))
      Fail(QStringLiteral("table \"%1\" of band \"%2\" not defined").arg(band.Band.Table, name.Name), band.Where);
    bands.push_back(std::move(band));
  }

  // Sheet order, so that the error names the band further down or right.
  std::stable_sort(bands.begin(), bands.end(), [](const TBand& a, const TBand& b) {
    return a.Range.Top != b.Range.Top ? a.Range.Top < b.Range.Top : a.Range.Left < b.Range.Left;
  });
  for (size_t i = 0; i < bands.size(); ++i)
    for (size_t j = i + 1; j < bands.size(); ++j) {
      const TBand &a = bands[i], &b = bands[j];
      if (!Intersects(a.Range, b.Range)) continue;
      // Tested before containment, since equal ranges contain each other and would pass as master
      // and detail.
      if (a.Range == b.Range)
        Fail(QStringLiteral("bands \"%1\" and \"%2\" cover the same cells").arg(a.DefinedName, b.DefinedName), b.Where);
      if (!Contains(a.Range, b.Range) && !Contains(b.Range, a.Range))
        Fail(QStringLiteral("band \"%1\" overlaps band \"%2\"").arg(b.DefinedName, a.DefinedName), b.Where);
    }

  // Largest first, so that every master is in the tree before its details.
  std::stable_sort(bands.begin(), bands.end(),
                   [](const TBand& a, const TBand& b) { return Area(a.Range) > Area(b.Range); });
  for (TBand& band : bands) Place(root, std::move(band));
  SortAndCheck(root);
  return root;
}

}  // namespace ulvek
