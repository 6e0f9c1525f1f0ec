/*
 * Turns the rows of a template's config sheet into stored tables, relationships, formats,
 * expressions and switches, and stops with an error naming the cell at the first bad entry. Read
 * walks the rows once, downwards, and treats each as up to three independent entries: a table or
 * relationship, a format, an expression or switch. New entries are checked against those already
 * stored, so a table source or a relationship can use only tables handed to the run or defined in
 * a row above. Filters and sorts stay plain text here, while expression definitions are parsed at
 * once.
 */
#include "reports/template/ConfigSheet.h"

#include <array>

#include "reports/template/TemplateError.h"
#include "reports/template/TemplateValue.h"

namespace ulvek {

namespace {

struct TPartName {
  const char* Key;  // lower case, without blanks and dots
  uint32_t Parts;
};

// Keys must stand here already folded, since FormatPartsByName folds only the name it is asked
// for. The size is part of the type: a further entry needs the 26 raised.
const std::array<TPartName, 26> PartNames{{
    {"all", fpAll},
    {"border", fpBorder},
    {"borderleft", fpBorderLeft},
    {"borderright", fpBorderRight},
    {"bordertop", fpBorderTop},
    {"borderbottom", fpBorderBottom},
    {"borderexterior", fpBorderExterior},
    {"font", fpFont},
    {"fontfamily", fpFontFamily},
    {"fontsize", fpFontSize},
    {"fontcolor", fpFontColor},
    {"fontstyle", fpFontStyle},
    {"fontunderline", fpFontUnderline},
    {"numericformat", fpNumericFormat},
    {"background", fpBackground},
    {"backgroundpattern", fpBackgroundPattern},
    {"backgroundcolor", fpBackgroundColor},
    {"textalign", fpTextAlign},
    {"textalignhoriz", fpTextAlignHoriz},
    {"textalignvert", fpTextAlignVert},
    {"locked", fpLocked},
    {"hidden", fpHidden},
    {"textwrap", fpTextWrap},
    {"shrinktofit", fpShrinkToFit},
    {"rotation", fpRotation},
    {"textindent", fpTextIndent},
}};

// A cell holding only blanks comes back empty, so Read takes it as no entry at all.
QString CellText(const TWorksheet& sheet, int row, int col) {
  return TemplateValueText(FromCellValue(sheet.Value(row, col))).trimmed();
}


// Leaves Read by exception, so the code after a check can rely on the check having passed. Entries
// stored before the failure stay in the object.
[[noreturn]] void Fail(TTemplateErrorClass kind, const QString& what, const QString& where) {
  throw ETemplateError(kind, what, where);
}

// Letters, digits, blanks, dots and underscores pass, which keeps the brackets, semicolons and
// arrows of the sheet's notation out of names. Expression and parameter names are tested for dots
// on top of this.
bool IsPlainName(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (!(c.isLetterOrNumber() || c == '_' || c == ' ' || c == '.')) return false;
  return true;
}

// "NAME(inner)" in any case: the inner text.
bool SourceCall(const QString& source, const char* name, QString& inner) {
  // "TOP (Orders;5)" leaves "(Orders;5)" as the rest and "Orders;5" as the inner text. A name that
  // merely begins alike, such as "TopOrders", has no bracket next and gives false, so it can still
  // be a plain table name.
  const QString n = QLatin1String(name);
  if (!source.startsWith(n, Qt::CaseInsensitive)) return false;
  QString rest = source.mid(n.size()).trimmed();
  if (!rest.startsWith('(')) return false;
  if (!rest.endsWith(')')) return false;
  inner = rest.mid(1, rest.size() - 2);
  return true;
}

}  // namespace

// "Font.Color" and "font color" both fold to "fontcolor". As 0 doubles as "unknown", no entry of
// the list may stand for 0 parts.
uint32_t FormatPartsByName(const QString& name) {
  QString key;
  for (QChar c : name)
    if (!c.isSpace() && c != '.') key += c.toLower();
  for (const auto& p : PartNames)
    if (key == QLatin1String(p.Key)) return p.Parts;
  return 0;
}

// Use name and parts only when the result is true: an unknown item stops the loop with parts half
// built.
bool ParseFormatHeader(const QString& text, QString& name, uint32_t& parts, QString& error) {
  const QString t = text.trimmed();
  const int open = t.indexOf('(');
  if (open < 0) {
    name = t;
    parts = fpAll;
    return !name.isEmpty();
  }
  if (!t.endsWith(')')) {
    error = QStringLiteral("\")\" missing in format \"%1\"").arg(t);
    return false;
  }
  name = t.left(open).trimmed();
  const QStringList items = t.mid(open + 1, t.size() - open - 2).split(';', Qt::SkipEmptyParts);
  // The starting set depends on the whole list, hence a pass of its own before the items are
  // applied: "(Font)" starts from nothing and adds, "(-Border)" starts from all parts and takes
  // away.
  bool anyAdded = false;
  for (const auto& i : items)
    if (!i.trimmed().startsWith('-')) anyAdded = true;
  parts = anyAdded ? 0u : uint32_t(fpAll);
  if (items.isEmpty()) parts = fpAll;
  for (QString item : items) {
    item = item.trimmed();
    const bool remove = item.startsWith('-');
    if (remove) item = item.mid(1).trimmed();
    const uint32_t p = FormatPartsByName(item);
    if (p == 0) {
      error = QStringLiteral("unknown format part \"%1\"").arg(item);
      return false;
    }
    // Items apply from left to right, so their order counts: "(Font;-Font)" ends with no parts,
    // "(-Font;Font)" with the font parts.
    if (remove) parts &= ~p;
    else parts |= p;
  }
  if (name.isEmpty()) {
    error = QStringLiteral("format name missing");
    return false;
  }
  return true;
}

bool TConfigSheet::IsConfigName(const QString& sheetName) {
  return BuiltinKey(sheetName) == QLatin1String("<#config>");
}

// The pointer leads into the vector, so it is good only until the next table is added.
const TConfigTable* TConfigSheet::FindTable(const QString& name) const {
  for (const auto& t : Tables)
    if (t.Name.compare(name, Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

// Unlike FindFormat this does not trim, so a name with outer blanks is not found.
const TConfigExpression* TConfigSheet::FindExpression(const QString& name) const {
  auto it = Expressions.find(name.toLower());
  return it == Expressions.end() ? nullptr : &it->second;
}

const TConfigFormat* TConfigSheet::FindFormat(const QString& name) const {
  auto it = Formats.find(name.trimmed().toLower());
  return it == Formats.end() ? nullptr : &it->second;
}

// Nothing is cleared first: reading a sheet with tables into the same object twice fails with
// "defined twice". A sheet that ends above ConfigFirstRow yields no entries, only its name.
void TConfigSheet::Read(const TWorksheet& sheet, const std::function<bool(const QString&)>& tableExists) {
  SheetName = sheet.Name();
  const int last = sheet.LastRow();
  const TWorkbook* wb = sheet.Workbook();
  for (int row = ConfigFirstRow; row <= last; ++row) {
    // Tables: A name, B source, C filter, D sort.
    const QString a = CellText(sheet, row, 1);
    if (!a.isEmpty()) {
      const QString b = CellText(sheet, row, 2);
      const QString c = CellText(sheet, row, 3);
      if (a.compare(QLatin1String("RELATIONSHIP"), Qt::CaseInsensitive) == 0) {
        TConfigRelationship r;
        r.Where = SheetCellReference(sheet, row, 2);
        const int arrow = b.indexOf(QLatin1String("->"));
        // Position 0 is refused along with -1 because it leaves no master name.
        if (arrow <= 0)
          Fail(TTemplateErrorClass::Structure, QStringLiteral("relationship must read Master->Detail"), r.Where);
        r.Master = b.left(arrow).trimmed();
        r.Detail = b.mid(arrow + 2).trimmed();
        // Both tables must be known by now, so a relationship has to stand below the config tables
        // it joins.
        for (const auto& t : {r.Master, r.Detail})
          if (!tableExists(t) && !FindTable(t))
            Fail(TTemplateErrorClass::Name, QStringLiteral("table \"%1\" not defined").arg(t), r.Where);
        for (const QString& pair : c.split(';', Qt::SkipEmptyParts)) {
          const int ar = pair.indexOf(QLatin1String("->"));
          if (ar <= 0)
            Fail(TTemplateErrorClass::Structure,
                 QStringLiteral("relationship fields must read MasterField->DetailField"), SheetCellReference(sheet, row, 3));
          // The two lists are parallel: entry i of one belongs to entry i of the other. For
          // "Id->OrderId" the arrow is at 2, giving "Id" and, from position 4, "OrderId".
          r.MasterFields << pair.left(ar).trimmed();
          r.DetailFields << pair.mid(ar + 2).trimmed();
        }
        if (r.MasterFields.isEmpty())
          Fail(TTemplateErrorClass::Structure, QStringLiteral("relationship fields missing"), SheetCellReference(sheet, row, 3));
        Relationships.push_back(r);
      } else {
        TConfigTable t;
        t.Name = a;
        t.SourceWhere = SheetCellReference(sheet, row, 2);
        t.FilterWhere = SheetCellReference(sheet, row, 3);
        t.SortWhere = SheetCellReference(sheet, row, 4);
        t.Filter = c;
        t.Sort = CellText(sheet, row, 4);
        if (!IsPlainName(a))
          Fail(TTemplateErrorClass::Structure, QStringLiteral("\"%1\" is not a table name").arg(a),
               SheetCellReference(sheet, row, 1));
        if (FindTable(a) || tableExists(a))
          Fail(TTemplateErrorClass::Structure, QStringLiteral("table \"%1\" is defined twice").arg(a),
               SheetCellReference(sheet, row, 1));
        if (b.isEmpty())
          Fail(TTemplateErrorClass::Structure, QStringLiteral("source of table \"%1\" missing").arg(a), t.SourceWhere);
        QString inner;
        const QString upper = b.toUpper();
        // Refused and unsupported calls are tested before the general cases so that each gets its
        // own kind of error. Left to the last branch they would be reported as an unknown source.
        if (upper.startsWith(QLatin1String("SQL")) && SourceCall(b, "SQL", inner))
          Fail(TTemplateErrorClass::Refused, QStringLiteral("SQL table sources are refused"), t.SourceWhere);
        if (SourceCall(b, "USER TABLE", inner) || SourceCall(b, "USERTABLE", inner))
          Fail(TTemplateErrorClass::Refused, QStringLiteral("USER TABLE sources are refused"), t.SourceWhere);
        for (const char* later : {"DISTINCT", "SPLIT", "ATLEAST", "JOIN", "UNION"})
          if (SourceCall(b, later, inner))
            Fail(TTemplateErrorClass::Unsupported,
                 QStringLiteral("table source %1 is not supported").arg(QLatin1String(later)), t.SourceWhere);
        double n = 0;
        if (SourceCall(b, "TOP", inner)) {
          // The count is what follows the last semicolon: "Orders;5" gives the source "Orders" and
          // the count 5. A fraction is cut off, so 5.7 also counts 5.
          const int semi = inner.lastIndexOf(';');
          if (semi <= 0 || !TemplateTextToNumber(inner.mid(semi + 1), n) || n < 0)
            Fail(TTemplateErrorClass::Type, QStringLiteral("TOP needs a table and a count"), t.SourceWhere);
          t.Kind = TConfigSource::Top;
          t.Source = inner.left(semi).trimmed();
          t.Count = int(n);
        } else if (SourceCall(b, "ROWS", inner)) {
          if (!TemplateTextToNumber(inner, n) || n < 0 || n > MaxRows)
            Fail(TTemplateErrorClass::Type, QStringLiteral("ROWS needs a count"), t.SourceWhere);
          t.Kind = TConfigSource::Rows;
          t.Count = int(n);
        } else {
          // A bracket still here belongs to no known call or to one without its closing bracket,
          // such as "TOP(Orders;5".
          if (b.contains('('))
            Fail(TTemplateErrorClass::Structure, QStringLiteral("unknown table source \"%1\"").arg(b), t.SourceWhere);
          t.Source = b;
        }
        // ROWS reads no table, so there is no source to look up. The new table is stored only
        // after this test and therefore cannot name itself; sources point upwards and form no
        // cycle.
        if (t.Kind != TConfigSource::Rows && !tableExists(t.Source) && !FindTable(t.Source))
          Fail(TTemplateErrorClass::Name, QStringLiteral("table \"%1\" not defined").arg(t.Source), t.SourceWhere);
        Tables.push_back(t);
      }
    }

    // Formats: H name with parts, I the cell that carries the format.
    const QString h = CellText(sheet, row, 8);
    if (!h.isEmpty()) {
      TConfigFormat f;
      f.Where = SheetCellReference(sheet, row, 8);
      QString error;
      if (!ParseFormatHeader(h, f.Name, f.Format.Parts, error)) Fail(TTemplateErrorClass::Structure, error, f.Where);
      // Needed before the emplace below, which would silently keep the first of two formats with
      // the same key.
      if (FindFormat(f.Name))
        Fail(TTemplateErrorClass::Structure, QStringLiteral("format \"%1\" is defined twice").arg(f.Name), f.Where);
      f.Format.Format = wb ? wb->Format(sheet.CellFormat(row, 9)) : TCellFormat{};
      Formats.emplace(f.Name.toLower(), f);
    }

    // Expressions: M name or switch, N definition.
    const QString m = CellText(sheet, row, 13);
    // Skips the rest of the row, so a further kind of entry has to be read above this point.
    if (m.isEmpty()) continue;
    const QString mWhere = SheetCellReference(sheet, row, 13);
    if (HasTagStart(m)) {
      TTagText t;
      try {
        t = ParseTagText(m);
      } catch (const ETemplateError& e) {
        throw e.At(mWhere);
      }
      // Stays null unless the cell is exactly one built-in tag; text around the tag or a second
      // tag makes it an error.
      const TBuiltinTagInfo* info = t.IsSingleTag() && t.Parts[0].Tag->Form == TTagForm::Builtin
                                        ? &BuiltinTagInfo(t.Parts[0].Tag->Builtin)
                                        : nullptr;
      if (!info)
        Fail(TTemplateErrorClass::Structure, QStringLiteral("\"%1\" is neither a name nor a switch").arg(m), mWhere);
      switch (info->Tag) {
        case TBuiltinTag::ErrorsInResultFile: Switches.ErrorsInResultFile = true; break;
        case TBuiltinTag::SemiAbsoluteReferences: Switches.SemiAbsoluteReferences = true; break;
        case TBuiltinTag::AbsoluteReferences: Switches.AbsoluteReferences = true; break;
        case TBuiltinTag::Debug:
        case TBuiltinTag::DebugIntelligentPageBreaks:
          Fail(TTemplateErrorClass::Unsupported,
               QStringLiteral("switch \"%1\" is not supported").arg(QLatin1String(info->Title)), mWhere);
        // Throws, so only an accepted switch gets past the switch statement.
        default: Fail(TTemplateErrorClass::Structure, QStringLiteral("\"%1\" is not a switch").arg(m), mWhere);
      }
      continue;
    }
    TConfigExpression e;
    e.Where = SheetCellReference(sheet, row, 14);
    const int open = m.indexOf('(');
    if (open >= 0) {
      if (!m.endsWith(')')) Fail(TTemplateErrorClass::Syntax, QStringLiteral("\")\" missing in \"%1\"").arg(m), mWhere);
      e.Name = m.left(open).trimmed();
      // Empty parts are kept here, unlike in a format's part list: "Tax()" yields one empty
      // parameter name and is refused, while "Tax(Amount;Rate)" yields two names.
      for (const QString& p : m.mid(open + 1, m.size() - open - 2).split(';')) {
        const QString name = p.trimmed();
        if (!IsPlainName(name) || name.contains('.'))
          Fail(TTemplateErrorClass::Syntax, QStringLiteral("bad parameter name \"%1\"").arg(name), mWhere);
        e.Params << name;
      }
    } else {
      e.Name = m;
    }
    if (!IsPlainName(e.Name) || e.Name.contains('.'))
      Fail(TTemplateErrorClass::Structure, QStringLiteral("\"%1\" is not an expression name").arg(e.Name), mWhere);
    if (FindBuiltinTag(e.Name))
      Fail(TTemplateErrorClass::Structure, QStringLiteral("\"%1\" is the name of a tag of the language").arg(e.Name),
           mWhere);
    if (FindExpression(e.Name))
      Fail(TTemplateErrorClass::Structure, QStringLiteral("expression \"%1\" is defined twice").arg(e.Name), mWhere);
    // The definition is kept as written: text, not a number's display.
    const TCellValue nv = sheet.Value(row, 14);
    // Text is taken without CellText because that would trim it, and outer blanks belong to the
    // definition.
    const QString n =
        nv.Kind == TCellKind::Text || nv.Kind == TCellKind::RichText ? nv.Text : TemplateValueText(FromCellValue(nv));
    try {
      e.Definition = ParseTagText(n);
    } catch (const ETemplateError& err) {
      throw err.At(e.Where);
    }
    // std::move passes only a reference here, so the key is made from e.Name before e is emptied.
    Expressions.emplace(e.Name.toLower(), std::move(e));
  }
}

}  // namespace ulvek
