// Reads an XLSX package into a TWorkbook. Every index a file gives (styles,
// shared strings, relationships, sheets) is checked before use; a broken rule
// throws TReadError, which ReadXlsx turns into an error result, so that no
// half-built workbook comes back.

#include <QDateTime>
#include <QFile>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <unordered_map>

#include "reports/workbook/FormulaAdjust.h"
#include "reports/workbook/Xlsx.h"
#include "reports/workbook/XlsxNames.h"
#include "reports/workbook/XmlUtil.h"

namespace ulvek {

using namespace ulvek::xml;

// Turns the bytes of a package into a TWorkbook by following relationships from the package root
// to the workbook part and on to each sheet. One TCtx carries the open package, the string table
// and the format count through all steps. Styles and shared strings have to be in place before the
// first sheet, because cells check and resolve their indices as they are read. Content that has a
// model field is parsed into it; much of the rest is kept as XML text or raw parts. Errors leave
// the deep call chain as exceptions and are caught in one place at the end.
struct TXlsxReaderAccess {
  static std::vector<std::unique_ptr<TWorksheet>>& Sheets(TWorkbook& wb) { return wb.sheets_; }
  static std::map<int, TRowInfo>& Rows(TWorksheet& s) { return s.rows_; }
  static std::map<int, TSheetColumn>& Cols(TWorksheet& s) { return s.columns_; }
  // The caller owns the returned sheet; ReadWorkbook wraps it in a unique_ptr in the same
  // expression, so nothing can throw in between and leak it.
  static TWorksheet* NewSheet(TWorkbook* wb, const QString& name) { return new TWorksheet(wb, name); }
};

namespace {

// Not derived from std::exception, so a handler for that base would miss it; ReadXlsx catches it
// by its own type.
struct TReadError {
  QString Message;
};

// Puts the part path before the reason, as in "xl/styles.xml: cell format 3 refers to font 9 of
// 2". Being noreturn, it can end a branch that would otherwise have to give a value.
[[noreturn]] void Fail(const std::string& part, const QString& why) {
  throw TReadError{QString::fromStdString(part) + ": " + why};
}

// One entry of a .rels part. Target is what the zip is asked for, and an empty one means there is
// nothing inside the package to read; RawTarget keeps the text as written, which hyperlinks need.
struct TRel {
  std::string Type;  // the last segment of the type ("worksheet", "image", ...)
  std::string FullType;
  std::string Target;  // resolved path inside the package; empty when outside
  std::string RawTarget;
  bool External = false;
};
using TRels = std::map<std::string, TRel>;

// Keeps the trailing slash, so that Resolve can append a target directly:
// "xl/worksheets/sheet1.xml" gives "xl/worksheets/", and a part at the root gives an empty text.
std::string Dir(const std::string& part) {
  const size_t s = part.rfind('/');
  return s == std::string::npos ? std::string() : part.substr(0, s + 1);
}

// A relationship target resolved against its source part; empty when it
// would leave the package.
std::string Resolve(const std::string& source, const std::string& target) {
  // A leading slash counts from the package root, anything else from the folder of the source. For
  // source "xl/worksheets/sheet1.xml" and target "../drawings/drawing1.xml" the path is
  // "xl/worksheets/../drawings/drawing1.xml", which the loop folds to "xl/drawings/drawing1.xml".
  std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : Dir(source) + target;
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes path.size() so that an empty path or one with a trailing slash still ends
  // cleanly: the last segment is then empty and is skipped.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      // A step up with no folder left would point above the root. The empty result is what callers
      // test for before they touch the zip.
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  std::string r;
  for (const auto& p : parts) r += (r.empty() ? "" : "/") + p;
  // Percent-encoded names (a space as %20) as some writers give them.
  if (r.find('%') != std::string::npos) r = QByteArray::fromPercentEncoding(QByteArray::fromStdString(r)).toStdString();
  return r;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part name gives "_rels/.rels",
// the relationships of the package itself, and ReadWorkbook relies on that.
std::string RelsPath(const std::string& part) {
  const size_t s = part.rfind('/');
  if (s == std::string::npos) return "_rels/" + part + ".rels";
  return part.substr(0, s + 1) + "_rels/" + part.substr(s + 1) + ".rels";
}

// Scratch tables of ReadStyles. Formats refer to fonts, fills and borders by position, so the
// lists must keep the order and the number of the file's elements; number formats go by their id
// instead. The entries are copied into each TCellFormat, so the tables can go when ReadStyles
// returns.
struct TStyleInfo {
  std::vector<TFont> Fonts;
  std::vector<TFill> Fills;
  std::vector<TBorder> Borders;
  std::map<int, QString> NumFmts;
};

// Gives def for a missing attribute or text that does not begin with a number. The integer parse
// stops without an error at the first character that does not fit, so "1.0" gives 1 and "12abc"
// gives 12. Callers that must notice bad input pass a def their own range check refuses, such as
// -1 for a format index.
int Int(const pugi::xml_attribute& a, int def = 0) {
  if (!a) return def;
  int v = def;
  const char* s = a.value();
  auto r = std::from_chars(s, s + std::strlen(s), v);
  if (r.ec != std::errc()) {
    // Some writers give whole numbers as "1.0".
    double d = 0;
    auto rd = std::from_chars(s, s + std::strlen(s), d);
    // from_chars also accepts "inf" and "nan", and converting a double outside the range of int is
    // undefined, so both are turned into def before the cast.
    if (rd.ec != std::errc() || !std::isfinite(d) || std::fabs(d) > 2e9) return def;
    return int(d);
  }
  return v;
}

// Lenient like Int: trailing text is ignored and unreadable or infinite values give def. Use
// ParseNumber where the whole text has to be a number.
double Dbl(const pugi::xml_attribute& a, double def = 0) {
  if (!a) return def;
  double v = def;
  const char* s = a.value();
  while (*s == ' ') ++s;
  // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first.
  if (*s == '+') ++s;
  auto r = std::from_chars(s, s + std::strlen(s), v);
  return r.ec == std::errc() && std::isfinite(v) ? v : def;
}

// The position of the word in the table is the value of the enumeration, so a table in another
// order than its enumeration would give wrong values without any error. The comparison is
// case-sensitive. A missing attribute reads as an empty text, which matches no word and so gives
// def.
template <typename E, size_t N>
E Enum(const char* value, const char* const (&names)[N], E def) {
  for (size_t i = 0; i < N; ++i)
    if (std::strcmp(value, names[i]) == 0) return E(i);
  return def;
}

using namespace xlsxnames;

// The first attribute found decides the kind, in the order rgb, theme, indexed, auto. A missing
// element gives the default colour, so callers can pass the result of Child without a test.
TCellColor ReadColor(const pugi::xml_node& n) {
  TCellColor c;
  if (!n) return c;
  if (pugi::xml_attribute a = n.attribute("rgb")) {
    c.Kind = TCellColor::Rgb;
    bool ok = false;
    uint32_t v = QByteArray(a.value()).toUInt(&ok, 16);
    // Up to six digits carry no alpha, so the colour is made opaque: "FF0000" becomes 0xFFFF0000.
    // Eight digits keep the alpha they give.
    if (std::strlen(a.value()) <= 6) v |= 0xFF000000u;
    // Text that is no hexadecimal number becomes opaque black instead of refusing the file.
    c.Argb = ok ? v : 0xFF000000u;
  } else if (pugi::xml_attribute t = n.attribute("theme")) {
    c.Kind = TCellColor::Theme;
    // ReadTheme stores twelve colours, so the index is held to 0..11.
    c.Index = std::clamp(Int(t), 0, 11);
  } else if (pugi::xml_attribute ix = n.attribute("indexed")) {
    c.Kind = TCellColor::Indexed;
    c.Index = std::clamp(Int(ix), 0, 81);
  } else if (Bool(n.attribute("auto"), false)) {
    c.Kind = TCellColor::Auto;
  }
  // Read for each kind of colour, since a tint can stand beside any of the attributes above.
  c.Tint = Dbl(n.attribute("tint"));
  return c;
}

// A font element, or the run properties of rich text (rFont for the name).
TFont ReadFont(const pugi::xml_node& n) {
  TFont f;
  // An empty name marks a font element that names no font. readXf then fills in a default, while a
  // rich text run keeps the empty name.
  f.Name.clear();
  f.Size = 11;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    const char* l = Local(c.name());
    pugi::xml_attribute val = c.attribute("val");
    // For the switches the mere presence of the element means on: b without val gives bold and u
    // without val a single underline, while b with val "0" turns bold off. That is why their
    // default is true and not false.
    if (!std::strcmp(l, "name") || !std::strcmp(l, "rFont")) f.Name = Str(val);
    else if (!std::strcmp(l, "sz")) f.Size = Dbl(val, 11);
    else if (!std::strcmp(l, "b")) f.Bold = Bool(val, true);
    else if (!std::strcmp(l, "i")) f.Italic = Bool(val, true);
    else if (!std::strcmp(l, "strike")) f.Strike = Bool(val, true);
    else if (!std::strcmp(l, "u"))
      f.Underline = val ? Enum(val.value(), UnderlineNames, TUnderline::Single) : TUnderline::Single;
    else if (!std::strcmp(l, "vertAlign")) f.VertAlign = Enum(val.value(), VertAlignNames, TVertAlignRun::Baseline);
    else if (!std::strcmp(l, "color")) f.Color = ReadColor(c);
    else if (!std::strcmp(l, "family")) f.Family = Int(val);
    else if (!std::strcmp(l, "charset")) f.Charset = Int(val, -1);
    else if (!std::strcmp(l, "scheme")) f.Scheme = Str(val);
  }
  return f;
}

// A missing side and an unknown style both end as no line; in the second case the colour is still
// read.
TBorderLine ReadBorderLine(const pugi::xml_node& n) {
  TBorderLine l;
  if (!n) return l;
  l.Style = Enum(n.attribute("style").value(), BorderNames, TBorderStyle::None);
  l.Color = ReadColor(Child(n, "color"));
  return l;
}

// The state of one read, built by ReadXlsx and passed down by reference. Wb does not own the
// workbook; the unique_ptr in ReadXlsx does and outlives all uses here.
struct TCtx {
  TZipReader Zip;
  // Overrides is keyed by part path without a leading slash, Defaults by extension in lower case;
  // ContentType looks them up in the same forms.
  std::map<std::string, std::string> Overrides, Defaults;  // content types
  TWorkbook* Wb = nullptr;
  std::vector<QString> Strings;
  // Runs parallel to Strings: entry i is null when string i is plain. Cells copy the pointer, so
  // many cells with the same rich text share one list, and the list is const for that reason.
  std::vector<std::shared_ptr<const std::vector<TRichRun>>> StringRuns;
  // Starts at 1 so that cells with format 0 pass the check even when the package has no styles
  // part.
  int FormatCount = 1;

  // Turns the zip reader's false into the exception, so callers need no error path of their own.
  // The message is passed on as the zip reader wrote it.
  QByteArray Read(const std::string& part) {
    QByteArray b;
    QString err;
    if (!Zip.Read(part, b, &err)) throw TReadError{err};
    return b;
  }
  void Parse(pugi::xml_document& doc, const std::string& part) {
    const QByteArray bytes = Read(part);
    QString err;
    // The qualifier is needed: inside the struct the member of the same name hides the function of
    // the namespace.
    if (!xml::Parse(doc, bytes, QString::fromStdString(part), &err)) throw TReadError{err};
  }
  // A part without a .rels part has no relationships, which is no error. The map is sorted by id
  // as text, so loops over it run in that order ("rId10" before "rId2") and not in the order of
  // the file.
  TRels Rels(const std::string& part) {
    TRels rels;
    const std::string path = RelsPath(part);
    if (!Zip.Has(path)) return rels;
    pugi::xml_document doc;
    Parse(doc, path);
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
      if (!Is(r, "Relationship")) continue;
      TRel rel;
      rel.FullType = r.attribute("Type").value();
      const size_t s = rel.FullType.rfind('/');
      // Only the last segment is compared later, which makes the transitional and the strict
      // spelling of a type equal. The full type is kept for parts that are carried along raw.
      rel.Type = s == std::string::npos ? rel.FullType : rel.FullType.substr(s + 1);
      rel.RawTarget = r.attribute("Target").value();
      rel.External = std::strcmp(r.attribute("TargetMode").value(), "External") == 0;
      // An external target is an address outside the package, not a path, so Target stays empty
      // and no caller looks for it in the zip.
      if (!rel.External) rel.Target = Resolve(part, rel.RawTarget);
      // When an id occurs twice, the later entry replaces the earlier one.
      rels[r.attribute("Id").value()] = rel;
    }
    return rels;
  }
  // A type given for the exact part wins over the one for its extension. "xl/media/image1.PNG"
  // without an override is looked up as "png".
  std::string ContentType(const std::string& part) {
    auto it = Overrides.find(part);
    if (it != Overrides.end()) return it->second;
    const size_t dot = part.rfind('.');
    if (dot != std::string::npos) {
      auto d = Defaults.find(QString::fromStdString(part.substr(dot + 1)).toLower().toStdString());
      if (d != Defaults.end()) return d->second;
    }
    // The general type for unknown binary data, so that a kept part has some content type even if
    // the package declares none.
    return "application/octet-stream";
  }
  // A part the model does not read, with what it relates to in turn.
  bool RawPart(const std::string& id, const TRel& rel, TRawPart& out, int depth = 0) {
    // Relationships may form a cycle, for example two parts that name each other, so the recursion
    // ends after depth 8. False means there is nothing to keep; it is not treated as an error.
    if (rel.External || rel.Target.empty() || !Zip.Has(rel.Target) || depth > 8) return false;
    out.Path = QString::fromStdString(rel.Target);
    out.ContentType = QString::fromStdString(ContentType(rel.Target));
    out.Data = Read(rel.Target);
    out.RelType = QString::fromStdString(rel.FullType);
    out.RelId = QString::fromStdString(id);
    // A child that is external or missing is left out while its parent is kept. A child that is
    // present but cannot be read still throws and ends the whole read.
    for (const auto& [cid, crel] : Rels(rel.Target)) {
      TRawPart child;
      if (RawPart(cid, crel, child, depth + 1)) out.Children.push_back(std::move(child));
    }
    return true;
  }
};

// An element as XML text that carries the namespace declarations of its
// document's root, so that it stands on its own when written back.
QByteArray StandaloneXml(const pugi::xml_node& n) {
  // The copy lives in a document of its own, so adding declarations does not change the tree the
  // caller is still walking.
  pugi::xml_document tmp;
  pugi::xml_node copy = tmp.append_copy(n);
  for (pugi::xml_node up = n.parent(); up && up.type() == pugi::node_element; up = up.parent())
    for (pugi::xml_attribute a = up.first_attribute(); a; a = a.next_attribute()) {
      const std::string name = a.name();
      // The walk goes from the parent outward and leaves declarations that are already there
      // alone. The nearest declaration of a prefix therefore wins, as XML scoping demands.
      if (name.rfind("xmlns:", 0) == 0 && !copy.attribute(a.name())) copy.append_attribute(a.name()) = a.value();
    }
  return NodeXml(copy);
}

// Has to run before the first RawPart call, which looks content types up. Without the part both
// maps stay empty and the general type is used for everything.
void ReadContentTypes(TCtx& ctx) {
  if (!ctx.Zip.Has("[Content_Types].xml")) return;
  pugi::xml_document doc;
  ctx.Parse(doc, "[Content_Types].xml");
  for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
    if (Is(n, "Override")) {
      std::string p = n.attribute("PartName").value();
      // Part names are written with a leading slash here, but paths from Resolve have none;
      // without this step no override would be found.
      if (!p.empty() && p[0] == '/') p = p.substr(1);
      ctx.Overrides[p] = n.attribute("ContentType").value();
    } else if (Is(n, "Default")) {
      ctx.Defaults[QString::fromUtf8(n.attribute("Extension").value()).toLower().toStdString()] =
          n.attribute("ContentType").value();
    }
  }
}

// Works in the order of dependence: the tables of number formats, fonts, fills and borders first,
// then the style formats, then the cell formats that name a style format as parent, then the named
// styles. Children are found by name, so their order in the file does not matter.
void ReadStyles(TCtx& ctx, const std::string& part) {
  pugi::xml_document doc;
  ctx.Parse(doc, part);
  const pugi::xml_node root = doc.document_element();
  TStyleInfo si;
  TWorkbook& wb = *ctx.Wb;
  for (pugi::xml_node n : Child(root, "numFmts").children())
    if (Is(n, "numFmt")) si.NumFmts[Int(n.attribute("numFmtId"), -1)] = Str(n.attribute("formatCode"));
  for (pugi::xml_node n : Child(root, "fonts").children())
    if (Is(n, "font")) si.Fonts.push_back(ReadFont(n));
  for (pugi::xml_node n : Child(root, "fills").children()) {
    if (!Is(n, "fill")) continue;
    TFill f;
    if (pugi::xml_node p = Child(n, "patternFill")) {
      f.Pattern = Enum(p.attribute("patternType").value(), PatternNames,
                       p.attribute("patternType") ? TFillPattern::None : TFillPattern::None);
      f.FgColor = ReadColor(Child(p, "fgColor"));
      f.BgColor = ReadColor(Child(p, "bgColor"));
      // A pattern fill with colours but no type shows as solid in spreadsheet programs.
      if (!p.attribute("patternType") && f.FgColor.Kind != TCellColor::None) f.Pattern = TFillPattern::Solid;
    } else if (pugi::xml_node g = Child(n, "gradientFill")) {
      // Gradients have no fields in the model; the XML is kept whole.
      f.GradientXml = StandaloneXml(g);
    }
    // Added even if neither kind of fill was found, because fillId counts the fill elements by
    // position and a gap would shift all later ones.
    si.Fills.push_back(f);
  }
  for (pugi::xml_node n : Child(root, "borders").children()) {
    if (!Is(n, "border")) continue;
    TBorder b;
    // The sides may be called start and end instead of left and right; the older name wins when
    // both are present.
    b.Left = ReadBorderLine(Child(n, "left") ? Child(n, "left") : Child(n, "start"));
    b.Right = ReadBorderLine(Child(n, "right") ? Child(n, "right") : Child(n, "end"));
    b.Top = ReadBorderLine(Child(n, "top"));
    b.Bottom = ReadBorderLine(Child(n, "bottom"));
    b.Diagonal = ReadBorderLine(Child(n, "diagonal"));
    b.DiagonalUp = Bool(n.attribute("diagonalUp"), false);
    b.DiagonalDown = Bool(n.attribute("diagonalDown"), false);
    si.Borders.push_back(b);
  }
  // Builds one self-contained format from an xf element by copying the entries it refers to. The
  // names table and index serve only the messages. A negative styleCount marks a style format,
  // which has no parent to check.
  auto readXf = [&](const pugi::xml_node& x, int index, const char* table, int styleCount) {
    TCellFormat f;
    const int numFmt = Int(x.attribute("numFmtId"), 0);
    // A definition in the file comes first, then the built-in code for ids 0 to 163; any other id
    // that is not defined refuses the file.
    auto nf = si.NumFmts.find(numFmt);
    if (nf != si.NumFmts.end()) {
      f.NumberFormat = NumberFormatFromCode(nf->second);
      // When the code was not recognised as a built-in one although its id lies below 164, the
      // file's own id is kept together with the file's code.
      if (numFmt < 164 && f.NumberFormat.BuiltinId < 0) f.NumberFormat = {numFmt, nf->second};
    } else if (numFmt >= 0 && numFmt < 164) {
      f.NumberFormat = {numFmt, BuiltinNumberFormatCode(numFmt)};
    } else {
      Fail(part, QStringLiteral("%1 %2 refers to number format %3, which the part does not define")
                     .arg(table)
                     .arg(index)
                     .arg(numFmt));
    }
    // Copies entry i of a list into the format. Index 0 into an empty list is accepted and leaves
    // the default, since a missing attribute reads as 0 and a small file may leave the list out.
    // Anything else out of range fails: with 3 fonts, fontId 2 is the last valid one and fontId 3
    // is refused.
    auto pick = [&](const char* attr, auto& list, auto& into, const char* what) {
      const int i = Int(x.attribute(attr), 0);
      if (i >= 0 && i < int(list.size())) into = list[size_t(i)];
      else if (i != 0 || !list.empty())
        Fail(part,
             QStringLiteral("%1 %2 refers to %3 %4 of %5").arg(table).arg(index).arg(what).arg(i).arg(list.size()));
    };
    pick("fontId", si.Fonts, f.Font, "font");
    // A font without a name gets one here, so each cell format leaves this function with a font
    // name.
    if (f.Font.Name.isEmpty()) f.Font.Name = "Calibri";
    pick("fillId", si.Fills, f.Fill, "fill");
    pick("borderId", si.Borders, f.Border, "border");
    if (pugi::xml_node a = Child(x, "alignment")) {
      f.Alignment.Horizontal = Enum(a.attribute("horizontal").value(), HorizNames, THorizAlign::General);
      f.Alignment.Vertical = Enum(a.attribute("vertical").value(), VertNames, TVertAlign::Bottom);
      f.Alignment.WrapText = Bool(a.attribute("wrapText"), false);
      f.Alignment.ShrinkToFit = Bool(a.attribute("shrinkToFit"), false);
      f.Alignment.Indent = std::clamp(Int(a.attribute("indent")), 0, 250);
      f.Alignment.Rotation = std::clamp(Int(a.attribute("textRotation")), 0, 255);
      f.Alignment.ReadingOrder = std::clamp(Int(a.attribute("readingOrder")), 0, 2);
    }
    if (pugi::xml_node p = Child(x, "protection")) {
      // A protection element without the locked attribute means locked, and one without hidden
      // means not hidden.
      f.Locked = Bool(p.attribute("locked"), true);
      f.Hidden = Bool(p.attribute("hidden"), false);
    }
    f.QuotePrefix = Bool(x.attribute("quotePrefix"), false);
    if (styleCount >= 0) {
      // Parent 0 is accepted in any case; an entry 0 exists because an empty list of style formats
      // gets a default one before the cell formats are read.
      const int parent = Int(x.attribute("xfId"), 0);
      if (parent < 0 || (parent >= styleCount && parent != 0))
        Fail(part,
             QStringLiteral("%1 %2 refers to cell style %3 of %4").arg(table).arg(index).arg(parent).arg(styleCount));
      f.ParentStyle = parent;
    }
    return f;
  };
  // Emptied first, because xfId counts positions in the file; entries already there would shift
  // the numbers.
  wb.StyleFormats.clear();
  int i = 0;
  for (pugi::xml_node n : Child(root, "cellStyleXfs").children())
    if (Is(n, "xf")) wb.StyleFormats.push_back(readXf(n, i++, "cell style format", -1));
  // Keeps the rule that there is at least one style format, on which parent 0 and the default
  // named style depend.
  if (wb.StyleFormats.empty()) wb.StyleFormats.push_back(TCellFormat{});
  std::vector<TCellFormat> xfs;
  i = 0;
  for (pugi::xml_node n : Child(root, "cellXfs").children())
    if (Is(n, "xf")) xfs.push_back(readXf(n, i++, "cell format", int(wb.StyleFormats.size())));
  // Taken before the move below, after which the size of xfs can no longer be relied on. At least
  // 1, so that format 0 is valid even if the file lists no cell formats.
  ctx.FormatCount = std::max<int>(1, int(xfs.size()));
  wb.Styles.SetRaw(std::move(xfs));
  wb.CellStyles.clear();
  for (pugi::xml_node n : Child(root, "cellStyles").children()) {
    if (!Is(n, "cellStyle")) continue;
    TCellStyle s;
    s.Name = Str(n.attribute("name"));
    s.FormatIndex = Int(n.attribute("xfId"), 0);
    // Checked against the final list, default entry included, so a named style with index 0 is
    // accepted even in a file without style formats.
    if (s.FormatIndex < 0 || s.FormatIndex >= int(wb.StyleFormats.size()))
      Fail(part, QStringLiteral("cell style \"%1\" refers to cell style format %2 of %3")
                     .arg(s.Name)
                     .arg(s.FormatIndex)
                     .arg(wb.StyleFormats.size()));
    s.BuiltinId = Int(n.attribute("builtinId"), -1);
    s.Hidden = Bool(n.attribute("hidden"), false);
    s.CustomBuiltin = Bool(n.attribute("customBuiltin"), false);
    wb.CellStyles.push_back(s);
  }
  // Leaves the workbook with at least one named style, pointing at style format 0.
  if (wb.CellStyles.empty()) wb.CellStyles.push_back(TCellStyle{"Normal", 0, 0});
  // Kept as XML in file order; ReadSheet checks the dxfId of conditional formats against the
  // number of entries collected here.
  for (pugi::xml_node n : Child(root, "dxfs").children())
    if (Is(n, "dxf")) wb.DifferentialFormats.push_back(StandaloneXml(n));
  if (pugi::xml_node ic = Child(Child(root, "colors"), "indexedColors")) {
    for (pugi::xml_node n : ic.children())
      if (Is(n, "rgbColor")) wb.IndexedColors.push_back(ReadColor(n).Argb);
  }
}

// Plain or rich text of a string item (<si> or <is>).
void ReadStringItem(const pugi::xml_node& si, QString& text, std::shared_ptr<const std::vector<TRichRun>>& runs) {
  // Clears what the caller passed in, because null runs are the sign for plain text on which
  // callers decide the kind of cell.
  runs.reset();
  // Only an item without any run is plain. If t and r elements stand side by side, the runs are
  // taken and the lone t is ignored.
  if (pugi::xml_node t = Child(si, "t"); t && !Child(si, "r")) {
    text = DecodeEscapes(t.child_value());
    return;
  }
  std::vector<TRichRun> list;
  text.clear();
  for (pugi::xml_node r = si.first_child(); r; r = r.next_sibling()) {
    // Other children, such as phonetic readings, are not part of the visible text.
    if (!Is(r, "r")) continue;
    TRichRun run;
    run.Text = DecodeEscapes(Child(r, "t").child_value());
    if (pugi::xml_node p = Child(r, "rPr")) run.Font = ReadFont(p);
    // The plain text is the runs joined without a separator: runs "Net " and "total" give "Net
    // total". An item without any run ends as empty plain text.
    text += run.Text;
    list.push_back(std::move(run));
  }
  if (!list.empty()) runs = std::make_shared<const std::vector<TRichRun>>(std::move(list));
}

// Cells refer to strings by position, so each si element adds exactly one entry, even an empty
// one, to both Strings and StringRuns.
void ReadSharedStrings(TCtx& ctx, const std::string& part) {
  pugi::xml_document doc;
  ctx.Parse(doc, part);
  const pugi::xml_node root = doc.document_element();
  for (pugi::xml_node si = root.first_child(); si; si = si.next_sibling()) {
    if (!Is(si, "si")) continue;
    QString text;
    std::shared_ptr<const std::vector<TRichRun>> runs;
    ReadStringItem(si, text, runs);
    ctx.Strings.push_back(std::move(text));
    ctx.StringRuns.push_back(std::move(runs));
  }
}

// Keeps the theme twice: as bytes, whole, and as a short list of colours that theme indices of
// cell colours can be looked up in.
void ReadTheme(TCtx& ctx, const std::string& part) {
  ctx.Wb->ThemeXml = ctx.Read(part);
  pugi::xml_document doc;
  QString err;
  // Parses the bytes just stored instead of calling ctx.Parse, which would unpack the part a
  // second time.
  if (!xml::Parse(doc, ctx.Wb->ThemeXml, QString::fromStdString(part), &err)) throw TReadError{err};
  pugi::xml_node scheme = Child(Child(doc.document_element(), "themeElements"), "clrScheme");
  // The position in this list is the index into ThemeColors, 4 being accent1 for instance. The
  // loop follows this list and not the file, so the order of elements there has no effect.
  static const char* const order[] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
                                      "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
  for (const char* name : order) {
    pugi::xml_node c = Child(scheme, name);
    // A colour that is missing or has neither known form is stored as opaque black, because
    // leaving it out would shift the ones after it.
    uint32_t argb = 0xFF000000u;
    if (pugi::xml_node s = Child(c, "srgbClr"))
      argb = 0xFF000000u | QByteArray(s.attribute("val").value()).toUInt(nullptr, 16);
    else if (pugi::xml_node y = Child(c, "sysClr"))
      argb = 0xFF000000u | QByteArray(y.attribute("lastClr").value()).toUInt(nullptr, 16);
    ctx.Wb->ThemeColors.push_back(argb);
  }
}

void ReadProperties(TCtx& ctx, const TRels& rootRels) {
  for (const auto& [id, rel] : rootRels) {
    // Properties are optional, so a missing part is skipped. One that is present but is not valid
    // XML still refuses the workbook, as Parse throws.
    if (rel.Target.empty() || !ctx.Zip.Has(rel.Target)) continue;
    if (rel.Type == "core-properties" || rel.Type == "metadata/core-properties") {
      pugi::xml_document doc;
      ctx.Parse(doc, rel.Target);
      for (pugi::xml_node n : doc.document_element().children()) {
        if (Is(n, "creator")) ctx.Wb->Author = Str(n.child_value());
        else if (Is(n, "lastModifiedBy")) ctx.Wb->LastSavedBy = Str(n.child_value());
        else if (Is(n, "title")) ctx.Wb->Title = Str(n.child_value());
        else if (Is(n, "subject")) ctx.Wb->Subject = Str(n.child_value());
        else if (Is(n, "created")) ctx.Wb->Created = QDateTime::fromString(Str(n.child_value()), Qt::ISODate);
        else if (Is(n, "modified")) ctx.Wb->Modified = QDateTime::fromString(Str(n.child_value()), Qt::ISODate);
      }
    } else if (rel.Type == "extended-properties") {
      pugi::xml_document doc;
      ctx.Parse(doc, rel.Target);
      ctx.Wb->Company = Str(Child(doc.document_element(), "Company").child_value());
    }
  }
}

// The strict counterpart of Dbl: apart from blanks and one plus sign the whole text must be a
// finite number, so "12abc" and an empty text give false. v may have been written even when the
// result is false.
bool ParseNumber(const char* s, double& v) {
  while (*s == ' ') ++s;
  if (*s == '+') ++s;
  const char* e = s + std::strlen(s);
  while (e > s && e[-1] == ' ') --e;
  auto r = std::from_chars(s, e, v);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// Gives pixels at 96 to the inch. "72pt" is 72 * 96 / 72 = 96, "1in" is 96 and "25.4mm" is 96 as
// well; a bare number counts as points, so "36" gives 48.
double ParsePoints(const QString& v) {
  QString s = v.trimmed();
  double factor = 96.0 / 72.0;  // points to pixels
  if (s.endsWith("pt")) s.chop(2);
  else if (s.endsWith("px")) {
    s.chop(2);
    factor = 1;
  } else if (s.endsWith("in")) {
    s.chop(2);
    factor = 96;
  } else if (s.endsWith("cm")) {
    s.chop(2);
    factor = 96 / 2.54;
  } else if (s.endsWith("mm")) {
    s.chop(2);
    factor = 96 / 25.4;
  }
  // Text that is no number becomes 0, negative lengths are raised to 0, and the upper bound keeps
  // absurd sizes out of the model.
  return std::clamp(s.toDouble() * factor, 0.0, 1e6);
}

void ReadHeaderFooterPictures(TCtx& ctx, TWorksheet& sheet, const std::string& part) {
  // VML is often not quite XML; a drawing that cannot be read costs its
  // pictures, not the workbook.
  QByteArray bytes = ctx.Read(part);
  pugi::xml_document doc;
  // Loaded directly and not through ctx.Parse, which would throw on bad markup.
  if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default)) return;
  const TRels rels = ctx.Rels(part);
  // Looks for shapes at any depth, since they may be nested in groups, but does not search inside
  // a shape it has found.
  std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (Is(c, "shape")) {
        const char* id = c.attribute("id").value();
        for (int s = 0; s < 6; ++s) {
          // The id of the shape tells the section. Its position among the six ids is also the slot
          // in Pictures, so "LH" fills slot 0 and "CF" slot 4. A later shape with the same id
          // overwrites the data and name.
          if (std::strcmp(id, HFSectionIds[s]) != 0) continue;
          pugi::xml_node img = Child(c, "imagedata");
          auto rel = rels.find(RelId(img, "relid"));
          if (rel == rels.end() || rel->second.Target.empty() || !ctx.Zip.Has(rel->second.Target)) continue;
          THeaderFooterPicture& p = sheet.HeaderFooter.Pictures[size_t(s)];
          p.Data = ctx.Read(rel->second.Target);
          p.FileName = Str(img.attribute("o:title"));
          // The size stands in a CSS-like text: "width:72pt;height:36pt" gives a width of 96 and a
          // height of 48. Other properties are ignored.
          for (const QString& kv : Str(c.attribute("style")).split(';')) {
            const QString k = kv.section(':', 0, 0).trimmed();
            const QString v = kv.section(':', 1);
            if (k == "width") p.Width = ParsePoints(v);
            else if (k == "height") p.Height = ParsePoints(v);
          }
        }
      } else {
        walk(c);
      }
    }
  };
  walk(doc);
}

// A length in EMU as a whole number, kept within what any sheet can hold.
long long Emu(double v) { return (long long)std::clamp(v, -1e13, 1e13); }

void ReadAnchorPoint(const pugi::xml_node& n, TAnchorPoint& p) {
  auto num = [&](const char* name) -> long long {
    double v = 0;
    // The result is not looked at: a missing or empty child leaves v at 0, which stands for the
    // first column or row, or for no offset.
    ParseNumber(Child(n, name).child_value(), v);
    return Emu(v);
  };
  // The file counts cells from 0, the model from 1. Clamping before the addition keeps the result
  // within 1..MaxColumns, and the same goes for rows.
  p.Col = int(std::clamp<long long>(num("col"), 0, MaxColumns - 1)) + 1;
  p.Row = int(std::clamp<long long>(num("row"), 0, MaxRows - 1)) + 1;
  p.ColOffset = num("colOff");
  p.RowOffset = num("rowOff");
}

// Each anchor takes one of two ways: a plain picture becomes a TSheetPicture with its image bytes,
// while anything else is kept as XML together with the parts it refers to. Relationship ids are
// those of the drawing part, not of the sheet.
void ReadDrawing(TCtx& ctx, TWorksheet& sheet, const std::string& part) {
  pugi::xml_document doc;
  ctx.Parse(doc, part);
  const TRels rels = ctx.Rels(part);
  for (pugi::xml_node a = doc.document_element().first_child(); a; a = a.next_sibling()) {
    if (a.type() != pugi::node_element) continue;
    TSheetPicture p;
    if (Is(a, "twoCellAnchor")) {
      p.Kind = TAnchorKind::TwoCell;
      const char* e = a.attribute("editAs").value();
      // Without editAs, or with any other word, the picture moves and resizes with its cells.
      p.EditAs = !std::strcmp(e, "oneCell")    ? TAnchorMove::Move
                 : !std::strcmp(e, "absolute") ? TAnchorMove::Absolute
                                               : TAnchorMove::MoveAndResize;
      ReadAnchorPoint(Child(a, "from"), p.From);
      ReadAnchorPoint(Child(a, "to"), p.To);
    } else if (Is(a, "oneCellAnchor")) {
      p.Kind = TAnchorKind::OneCell;
      p.EditAs = TAnchorMove::Move;
      ReadAnchorPoint(Child(a, "from"), p.From);
    } else if (Is(a, "absoluteAnchor")) {
      p.Kind = TAnchorKind::Absolute;
      p.EditAs = TAnchorMove::Absolute;
      p.X = Emu(Dbl(Child(a, "pos").attribute("x")));
      p.Y = Emu(Dbl(Child(a, "pos").attribute("y")));
    } else {
      // Children that are no anchor of these three kinds are skipped, not kept.
      continue;
    }
    // Child looks at direct children only, so this is the size of the anchor itself and not an
    // element of the same name inside the picture. A two-cell anchor gets its extent from the two
    // cells instead.
    if (pugi::xml_node ext = Child(a, "ext")) {
      p.Width = Emu(Dbl(ext.attribute("cx")));
      p.Height = Emu(Dbl(ext.attribute("cy")));
    }
    pugi::xml_node pic = Child(a, "pic");
    if (!pic) {
      // Shapes, charts and groups are kept as they are, with their parts.
      sheet.RawAnchors.push_back(StandaloneXml(a));
      // Finds related parts without knowing the elements: any prefixed attribute whose value is a
      // relationship id of this drawing counts, except namespace declarations.
      std::function<void(const pugi::xml_node&)> collect = [&](const pugi::xml_node& n) {
        for (pugi::xml_attribute at = n.first_attribute(); at; at = at.next_attribute()) {
          if (!std::strchr(at.name(), ':') || std::strncmp(at.name(), "xmlns", 5) == 0) continue;
          auto rel = rels.find(at.value());
          if (rel == rels.end()) continue;
          // Several shapes may use the same image, so a part already kept under this id is not
          // added again.
          bool known = false;
          for (const auto& rp : sheet.RawDrawingParts) known |= rp.RelId == QString::fromStdString(rel->first);
          TRawPart rp;
          if (!known && ctx.RawPart(rel->first, rel->second, rp)) sheet.RawDrawingParts.push_back(std::move(rp));
        }
        for (pugi::xml_node c : n.children()) collect(c);
      };
      collect(a);
      continue;
    }
    pugi::xml_node nv = Child(Child(pic, "nvPicPr"), "cNvPr");
    p.Name = Str(nv.attribute("name"));
    p.Description = Str(nv.attribute("descr"));
    auto rel = rels.find(RelId(Child(Child(pic, "blipFill"), "blip"), "embed"));
    // A picture whose image is linked from outside or missing is dropped along with its anchor;
    // the rest of the drawing goes on.
    if (rel == rels.end() || rel->second.Target.empty() || !ctx.Zip.Has(rel->second.Target)) continue;
    p.Data = ctx.Read(rel->second.Target);
    const QString path = QString::fromStdString(rel->second.Target);
    p.Extension = path.section('.', -1).toLower();
    // One spelling for both, so that later code has a single extension to deal with for this image
    // type.
    if (p.Extension == "jpg") p.Extension = "jpeg";
    // Applies to the anchors with a single cell or none, which have nothing else to take their
    // extent from. If the image size cannot be read by PngSize, the picture keeps the size it had.
    if (p.Kind != TAnchorKind::TwoCell && (p.Width <= 0 || p.Height <= 0)) {
      // A picture without its size takes its own pixel size.
      int w = 0, h = 0;
      if (PngSize(p.Data, w, h)) {
        p.Width = w * EmuPerPixel;
        p.Height = h * EmuPerPixel;
      }
    }
    sheet.Pictures.push_back(std::move(p));
  }
}

void ReadComments(TCtx& ctx, TWorksheet& sheet, const std::string& part) {
  pugi::xml_document doc;
  ctx.Parse(doc, part);
  const pugi::xml_node root = doc.document_element();
  std::vector<QString> authors;
  for (pugi::xml_node a : Child(root, "authors").children())
    if (Is(a, "author")) authors.push_back(Str(a.child_value()));
  for (pugi::xml_node c : Child(root, "commentList").children()) {
    if (!Is(c, "comment")) continue;
    TComment cm;
    // ParseCellReference fills Row and Col of the comment itself; a reference it refuses ends the
    // read, because the comment would have no cell.
    if (!ParseCellReference(c.attribute("ref").value(), cm.Row, cm.Col))
      Fail(part, QStringLiteral("comment at a cell reference beyond XFD1048576: %1").arg(Str(c.attribute("ref"))));
    const int a = Int(c.attribute("authorId"), 0);
    // An author index out of range only leaves the author empty; unlike a bad format index it does
    // not refuse the file.
    if (a >= 0 && a < int(authors.size())) cm.Author = authors[size_t(a)];
    std::shared_ptr<const std::vector<TRichRun>> runs;
    // Comments keep their plain text only; the runs are asked for because the function needs a
    // place for them and are then dropped.
    ReadStringItem(Child(c, "text"), cm.Text, runs);
    sheet.Comments.push_back(cm);
  }
}

// Elements of the sheet part kept as they are.
bool IsKeptRaw(const char* l) {
  static const char* const kept[] = {"sheetCalcPr",     "sheetProtection", "protectedRanges", "scenarios",
                                     "autoFilter",      "sortState",       "dataConsolidate", "customSheetViews",
                                     "phoneticPr",      "cellWatches",     "ignoredErrors",   "smartTags",
                                     "webPublishItems", "extLst"};
  for (const char* k : kept)
    if (!std::strcmp(l, k)) return true;
  return false;
}
// Elements that point at related parts the model does not read.
bool IsKeptWithParts(const char* l) {
  // For these the XML alone is not enough, since it holds relationship ids; ReadSheet stores the
  // parts behind those ids as well.
  static const char* const kept[] = {"tableParts", "oleObjects",       "controls",
                                     "picture",    "customProperties", "drawingHF"};
  for (const char* k : kept)
    if (!std::strcmp(l, k)) return true;
  return false;
}

// Walks the children of the sheet part once and hands each to the branch of its name; names no
// branch knows are dropped. The string table, FormatCount and DifferentialFormats must be filled
// before the call. Row, column and cell formats, string numbers and dxfId are checked against them
// here, with the place named in the message.
void ReadSheet(TCtx& ctx, TWorksheet& sheet, const std::string& part) {
  pugi::xml_document doc;
  ctx.Parse(doc, part);
  const pugi::xml_node root = doc.document_element();
  if (!Is(root, "worksheet")) Fail(part, QStringLiteral("the part is no worksheet (<%1>)").arg(Str(root.name())));
  const TRels rels = ctx.Rels(part);
  auto& rows = TXlsxReaderAccess::Rows(sheet);
  auto& cols = TXlsxReaderAccess::Cols(sheet);
  TWorkbook& wb = *ctx.Wb;
  // Returns the index it checked, so that it can stand inside an assignment.
  auto checkFormat = [&](int s, const QString& where) {
    if (s < 0 || s >= ctx.FormatCount)
      Fail(part,
           QStringLiteral("%1 uses cell format %2, but the workbook has %3").arg(where).arg(s).arg(ctx.FormatCount));
    return s;
  };
  // Ids of relationships that an element has already dealt with. The loop after the elements keeps
  // what is left, so an id missing here could be stored a second time.
  std::set<std::string> relsUsed;
  for (pugi::xml_node el = root.first_child(); el; el = el.next_sibling()) {
    if (el.type() != pugi::node_element) continue;
    const char* l = Local(el.name());
    if (!std::strcmp(l, "sheetPr")) {
      if (pugi::xml_node tc = Child(el, "tabColor")) sheet.TabColor = NodeXml(tc);
      sheet.PageSetup.FitToPage = Bool(Child(el, "pageSetUpPr").attribute("fitToPage"), false);
    } else if (!std::strcmp(l, "sheetViews")) {
      sheet.SheetViews = StandaloneXml(el);
      sheet.ShowGridlines = Bool(Child(el, "sheetView").attribute("showGridLines"), true);
    } else if (!std::strcmp(l, "sheetFormatPr")) {
      // Heights are held as whole twentieths of a point: the default of 15 points becomes 300, and
      // the limit of 409.5 points becomes 8190. Rows below use the same unit.
      sheet.DefaultRowHeight = int(std::lround(std::clamp(Dbl(el.attribute("defaultRowHeight"), 15), 0.0, 409.5) * 20));
      sheet.CustomDefaultRowHeight = Bool(el.attribute("customHeight"), false);
      // -1 stands for a width the file does not give, here and for single columns.
      sheet.DefaultColumnWidth = std::min(Dbl(el.attribute("defaultColWidth"), -1), 255.0);
      sheet.BaseColumnWidth = std::clamp(Int(el.attribute("baseColWidth"), 8), 0, 255);
      sheet.OutlineLevelRow = std::clamp(Int(el.attribute("outlineLevelRow")), 0, 7);
      sheet.OutlineLevelCol = std::clamp(Int(el.attribute("outlineLevelCol")), 0, 7);
    } else if (!std::strcmp(l, "cols")) {
      for (pugi::xml_node c : el.children()) {
        if (!Is(c, "col")) continue;
        // A missing or unreadable bound reads as 0 and is refused by the check that follows. Ends
        // are inclusive and counted from 1.
        const int mn = Int(c.attribute("min"), 0), mx = Int(c.attribute("max"), 0);
        if (mn < 1 || mx < mn || mx > MaxColumns)
          Fail(part, QStringLiteral("a column range %1..%2 lies outside A..XFD").arg(mn).arg(mx));
        TSheetColumn ci;
        ci.Width = std::min(Dbl(c.attribute("width"), -1), 255.0);
        ci.CustomWidth = Bool(c.attribute("customWidth"), false);
        ci.Hidden = Bool(c.attribute("hidden"), false);
        ci.OutlineLevel = std::clamp(Int(c.attribute("outlineLevel")), 0, 7);
        ci.Collapsed = Bool(c.attribute("collapsed"), false);
        ci.BestFit = Bool(c.attribute("bestFit"), false);
        if (c.attribute("style"))
          ci.Format = checkFormat(Int(c.attribute("style")), QStringLiteral("column %1").arg(mn));
        // A range over the rest of the sheet only sets the default for empty columns; keep it bounded.
        for (int i = mn; i <= mx; ++i) cols[i] = ci;
      }
    } else if (!std::strcmp(l, "sheetData")) {
      // The number of the row last read. A row without its own number follows it, so a bare row
      // after row 5 is row 6.
      int rowNo = 0;
      for (pugi::xml_node r = el.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || !Is(r, "row")) continue;
        if (pugi::xml_attribute ra = r.attribute("r")) {
          const int v = Int(ra, 0);
          if (v < 1 || v > MaxRows) Fail(part, QStringLiteral("row number %1 lies beyond row 1048576").arg(Str(ra)));
          rowNo = v;
        } else {
          ++rowNo;
          if (rowNo > MaxRows) Fail(part, QStringLiteral("rows beyond row 1048576"));
        }
        // Creates the row on first use. If the same number comes again, its attributes overwrite
        // the earlier ones, except where the code below asks for the attribute first, and its
        // cells join those already there.
        TRowInfo& ri = rows[rowNo];
        if (pugi::xml_attribute ht = r.attribute("ht"))
          ri.Height = int(std::lround(std::clamp(Dbl(ht), 0.0, 409.5) * 20));
        ri.CustomHeight = Bool(r.attribute("customHeight"), false);
        ri.Hidden = Bool(r.attribute("hidden"), false);
        ri.OutlineLevel = std::clamp(Int(r.attribute("outlineLevel")), 0, 7);
        ri.Collapsed = Bool(r.attribute("collapsed"), false);
        ri.ThickTop = Bool(r.attribute("thickTop"), false);
        ri.ThickBottom = Bool(r.attribute("thickBot"), false);
        // The format index of a row counts only if the row also says customFormat; otherwise it is
        // ignored and not checked either.
        if (Bool(r.attribute("customFormat"), false))
          ri.Format = checkFormat(Int(r.attribute("s")), QStringLiteral("row %1").arg(rowNo));
        // Works for cells as rowNo does for rows, starting anew in each row.
        int colNo = 0;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
          if (c.type() != pugi::node_element || !Is(c, "c")) continue;
          const char* t = "n";
          const char* ref = nullptr;
          int s = 0;
          // One pass over the attributes picks up all three; this is the innermost loop of a large
          // sheet, where a lookup by name for each would walk the list again.
          for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
            const char* an = a.name();
            if (an[0] == 'r' && an[1] == 0) ref = a.value();
            else if (an[0] == 's' && an[1] == 0) s = Int(a, -1);
            else if (an[0] == 't' && an[1] == 0) t = a.value();
          }
          if (ref) {
            int rr = 0;
            // Writes the column straight into colNo, so a cell without a reference that follows C5
            // becomes D5.
            if (!ParseCellReference(ref, rr, colNo))
              Fail(part, QStringLiteral("cell reference beyond XFD1048576 or malformed: %1").arg(Str(ref)));
            // The cell is stored under rowNo, so a reference to another row would contradict where
            // it ends up.
            if (rr != rowNo) Fail(part, QStringLiteral("cell %1 stands in row %2").arg(Str(ref)).arg(rowNo));
          } else {
            if (++colNo > MaxColumns) Fail(part, QStringLiteral("cells beyond column XFD in row %1").arg(rowNo));
          }
          TCell cell;
          cell.Col = colNo;
          // Format 0 needs no check because FormatCount is at least 1, and skipping it saves
          // building the place text for plain cells. An unreadable index was read as -1 and fails
          // here.
          if (s != 0) cell.Format = checkFormat(s, QStringLiteral("cell %1").arg(CellReference(rowNo, colNo)));
          pugi::xml_node v, f, is;
          for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
            const char* kl = Local(k.name());
            if (kl[0] == 'v' && kl[1] == 0) v = k;
            else if (kl[0] == 'f' && kl[1] == 0) f = k;
            else if (!std::strcmp(kl, "is")) is = k;
          }
          if (f) {
            // The formula is kept beside the value; the v element of such a cell is its stored
            // result and is read below like that of any other cell.
            auto formula = std::make_shared<TFormula>();
            formula->Text = Str(f.child_value());
            const char* ft = f.attribute("t").value();
            formula->Type = !std::strcmp(ft, "shared")      ? TFormula::Shared
                            : !std::strcmp(ft, "array")     ? TFormula::Array
                            : !std::strcmp(ft, "dataTable") ? TFormula::DataTable
                                                            : TFormula::Normal;
            // Ties together the cells of a shared formula; -1 means the cell belongs to none.
            // ReadWorkbook calls ExpandSharedFormulas once all cells of the sheet are in place.
            formula->SharedIndex = Int(f.attribute("si"), -1);
            formula->Ref = Str(f.attribute("ref"));
            cell.Formula = std::move(formula);
          }
          TCellValue& val = cell.Value;
          if (!std::strcmp(t, "s")) {
            // Without a v element the cell keeps an empty value but still exists, which preserves
            // its format.
            if (v) {
              double d = -1;
              // The index must be a whole number within the table. With 3 strings "0" to "2" pass,
              // while "3", "-1" and "1.5" refuse the file.
              if (!ParseNumber(v.child_value(), d) || d < 0 || d >= double(ctx.Strings.size()) || d != std::floor(d))
                Fail(part, QStringLiteral("cell %1 refers to shared string %2, but the table holds %3")
                               .arg(CellReference(rowNo, colNo))
                               .arg(Str(v.child_value()))
                               .arg(ctx.Strings.size()));
              const size_t i = size_t(d);
              if (ctx.StringRuns[i]) {
                val.Kind = TCellKind::RichText;
                // Shares the run list with the table and with other cells of the same string; only
                // the pointer is copied.
                val.Runs = ctx.StringRuns[i];
              } else {
                val.Kind = TCellKind::Text;
              }
              val.Text = ctx.Strings[i];
            }
          } else if (!std::strcmp(t, "inlineStr")) {
            if (is) {
              ReadStringItem(is, val.Text, val.Runs);
              // ReadStringItem sets the runs only if there were any, which decides between the two
              // kinds.
              val.Kind = val.Runs ? TCellKind::RichText : TCellKind::Text;
            } else if (v) {
              val = TCellValue::FromText(DecodeEscapes(v.child_value()));
            }
          } else if (!std::strcmp(t, "str")) {
            // A formula whose text result is empty may come without a v element; it is given empty
            // text, not an empty value.
            if (v || f) val = TCellValue::FromText(DecodeEscapes(v.child_value()));
          } else if (!std::strcmp(t, "b")) {
            // Anything but "0" and "false" counts as true.
            if (v)
              val = TCellValue::FromBoolean(std::strcmp(v.child_value(), "0") != 0 &&
                                            std::strcmp(v.child_value(), "false") != 0);
          } else if (!std::strcmp(t, "e")) {
            if (v) val = TCellValue::FromError(Str(v.child_value()));
          } else if (!std::strcmp(t, "d")) {
            if (v) {
              const QString iso = Str(v.child_value());
              QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
              // Tries a full date and time first, then a date alone, which counts as midnight, and
              // last a time alone. If none fits, the value stays empty and the file is not
              // refused.
              if (!dt.isValid()) dt = QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
              if (!dt.isValid()) {
                const QTime tm = QTime::fromString(iso, Qt::ISODateWithMs);
                // A time without a date becomes a fraction of a day: 06:00 is 21600000 of 86400000
                // milliseconds, which gives 0.25.
                if (tm.isValid()) val = TCellValue::FromNumber(tm.msecsSinceStartOfDay() / 86400000.0);
              } else {
                val = TCellValue::FromNumber(wb.DateToSerial(dt));
              }
            }
          } else if (v && *v.child_value()) {
            // Plain numbers and cells with an unknown type word end up here. An empty v element
            // does not get this far and leaves the value empty, but text that is not wholly a
            // number refuses the file.
            double d = 0;
            if (!ParseNumber(v.child_value(), d))
              Fail(part, QStringLiteral("cell %1 holds \"%2\", which is no number")
                             .arg(CellReference(rowNo, colNo))
                             .arg(Str(v.child_value())));
            val = TCellValue::FromNumber(d);
          }
          // The cells of a row are held sorted by column without duplicates. Files usually list
          // them in that order, so appending is the normal case.
          auto& cells = ri.Cells;
          if (cells.empty() || cells.back().Col < colNo) {
            cells.push_back(std::move(cell));
          } else {
            auto it =
                std::lower_bound(cells.begin(), cells.end(), colNo, [](const TCell& x, int c) { return x.Col < c; });
            // For a cell out of order the binary search finds its place: with columns 1 and 4
            // present, column 2 goes between them, and another cell for column 4 replaces the
            // first.
            if (it != cells.end() && it->Col == colNo) *it = std::move(cell);
            else cells.insert(it, std::move(cell));
          }
        }
      }
    } else if (!std::strcmp(l, "mergeCells")) {
      for (pugi::xml_node m : el.children()) {
        if (!Is(m, "mergeCell")) continue;
        TCellRange range;
        if (!ParseRangeReference(m.attribute("ref").value(), range))
          Fail(part, QStringLiteral("merged range beyond XFD1048576 or malformed: %1").arg(Str(m.attribute("ref"))));
        sheet.MergedCells.push_back(range);
      }
    } else if (!std::strcmp(l, "conditionalFormatting")) {
      sheet.ConditionalFormats.push_back(StandaloneXml(el));
      for (pugi::xml_node rule : el.children()) {
        if (!Is(rule, "cfRule") || !rule.attribute("dxfId")) continue;
        // The rule itself stays XML, but its index would dangle if it pointed past the collected
        // formats. Rules without a dxfId carry no format and need no check.
        const int d = Int(rule.attribute("dxfId"), -1);
        if (d < 0 || d >= int(wb.DifferentialFormats.size()))
          Fail(part, QStringLiteral("a conditional format refers to differential format %1 of %2")
                         .arg(d)
                         .arg(wb.DifferentialFormats.size()));
      }
    } else if (!std::strcmp(l, "dataValidations")) {
      sheet.DataValidations = StandaloneXml(el);
    } else if (!std::strcmp(l, "hyperlinks")) {
      for (pugi::xml_node h : el.children()) {
        if (!Is(h, "hyperlink")) continue;
        THyperlink link;
        if (!ParseRangeReference(h.attribute("ref").value(), link.Range))
          Fail(part, QStringLiteral("hyperlink at a reference beyond XFD1048576 or malformed: %1")
                         .arg(Str(h.attribute("ref"))));
        auto rel = rels.find(RelId(h));
        // The raw text is taken because links normally point outside the package, where Target is
        // empty. A link without a relationship has only its Location.
        if (rel != rels.end()) link.Target = QString::fromStdString(rel->second.RawTarget);
        link.Location = Str(h.attribute("location"));
        link.Display = Str(h.attribute("display"));
        link.Tooltip = Str(h.attribute("tooltip"));
        sheet.Hyperlinks.push_back(link);
      }
    } else if (!std::strcmp(l, "printOptions")) {
      sheet.PageSetup.PrintGridlines = Bool(el.attribute("gridLines"), false);
      sheet.PageSetup.PrintHeadings = Bool(el.attribute("headings"), false);
      sheet.PageSetup.CenterHorizontally = Bool(el.attribute("horizontalCentered"), false);
      sheet.PageSetup.CenterVertically = Bool(el.attribute("verticalCentered"), false);
    } else if (!std::strcmp(l, "pageMargins")) {
      TPageSetup& p = sheet.PageSetup;
      // A margin the file leaves out keeps the value the page setup already has.
      p.LeftMargin = Dbl(el.attribute("left"), p.LeftMargin);
      p.RightMargin = Dbl(el.attribute("right"), p.RightMargin);
      p.TopMargin = Dbl(el.attribute("top"), p.TopMargin);
      p.BottomMargin = Dbl(el.attribute("bottom"), p.BottomMargin);
      p.HeaderMargin = Dbl(el.attribute("header"), p.HeaderMargin);
      p.FooterMargin = Dbl(el.attribute("footer"), p.FooterMargin);
    } else if (!std::strcmp(l, "pageSetup")) {
      TPageSetup& p = sheet.PageSetup;
      p.PaperSize = std::max(0, Int(el.attribute("paperSize"), 0));
      // An absent scale means 100 percent; others are held to 10..400.
      p.Scale = std::clamp(Int(el.attribute("scale"), 100), 10, 400);
      p.FirstPageNumber = Int(el.attribute("firstPageNumber"), 1);
      // 0 is a valid count here and differs from an absent attribute, which means 1 page.
      p.FitWidth = std::max(0, Int(el.attribute("fitToWidth"), 1));
      p.FitHeight = std::max(0, Int(el.attribute("fitToHeight"), 1));
      p.PageOrder = !std::strcmp(el.attribute("pageOrder").value(), "overThenDown") ? TPageOrder::OverThenDown
                                                                                    : TPageOrder::DownThenOver;
      const char* o = el.attribute("orientation").value();
      p.Orientation = !std::strcmp(o, "portrait")    ? TOrientation::Portrait
                      : !std::strcmp(o, "landscape") ? TOrientation::Landscape
                                                     : TOrientation::Default;
      p.UseFirstPageNumber = Bool(el.attribute("useFirstPageNumber"), false);
      p.HorizontalDpi = Int(el.attribute("horizontalDpi"), 0);
      p.VerticalDpi = Int(el.attribute("verticalDpi"), 0);
      p.BlackAndWhite = Bool(el.attribute("blackAndWhite"), false);
      p.Draft = Bool(el.attribute("draft"), false);
    } else if (!std::strcmp(l, "headerFooter")) {
      THeaderFooter& h = sheet.HeaderFooter;
      h.DiffEvenPages = Bool(el.attribute("differentOddEven"), false);
      h.DiffFirstPage = Bool(el.attribute("differentFirst"), false);
      // These two are on unless the file turns them off, unlike the two switches above.
      h.ScaleWithDoc = Bool(el.attribute("scaleWithDoc"), true);
      h.AlignWithMargins = Bool(el.attribute("alignWithMargins"), true);
      h.DefaultHeader = DecodeEscapes(Child(el, "oddHeader").child_value());
      h.DefaultFooter = DecodeEscapes(Child(el, "oddFooter").child_value());
      h.EvenHeader = DecodeEscapes(Child(el, "evenHeader").child_value());
      h.EvenFooter = DecodeEscapes(Child(el, "evenFooter").child_value());
      h.FirstHeader = DecodeEscapes(Child(el, "firstHeader").child_value());
      h.FirstFooter = DecodeEscapes(Child(el, "firstFooter").child_value());
    } else if (!std::strcmp(l, "rowBreaks") || !std::strcmp(l, "colBreaks")) {
      // Only two names reach this branch, so the first letter is enough to tell rows from columns.
      auto& list = l[0] == 'r' ? sheet.PageSetup.RowBreaks : sheet.PageSetup.ColBreaks;
      for (pugi::xml_node b : el.children())
        if (Is(b, "brk")) list.push_back(Int(b.attribute("id")));
    } else if (!std::strcmp(l, "drawing")) {
      auto rel = rels.find(RelId(el));
      if (rel != rels.end() && !rel->second.Target.empty() && ctx.Zip.Has(rel->second.Target)) {
        ReadDrawing(ctx, sheet, rel->second.Target);
        relsUsed.insert(rel->first);
      }
    } else if (!std::strcmp(l, "legacyDrawingHF")) {
      auto rel = rels.find(RelId(el));
      if (rel != rels.end() && !rel->second.Target.empty() && ctx.Zip.Has(rel->second.Target)) {
        ReadHeaderFooterPictures(ctx, sheet, rel->second.Target);
        relsUsed.insert(rel->first);
      }
    } else if (!std::strcmp(l, "legacyDrawing")) {
      // The shapes of the comments; written anew from the comments.
      relsUsed.insert(RelId(el));
    } else if (IsKeptRaw(l)) {
      sheet.RawElements.push_back({Str(l), StandaloneXml(el)});
    } else if (IsKeptWithParts(l)) {
      sheet.RawElements.push_back({Str(l), StandaloneXml(el)});
      // Collect the relationship ids the element uses.
      std::function<void(const pugi::xml_node&)> collect = [&](const pugi::xml_node& n) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
          if (std::strchr(a.name(), ':') && std::strncmp(a.name(), "xmlns", 5) != 0) {
            auto rel = rels.find(a.value());
            // Each relationship is handled once per sheet, however many elements name it.
            if (rel == rels.end() || relsUsed.count(rel->first)) continue;
            TRawPart rp;
            if (ctx.RawPart(rel->first, rel->second, rp)) sheet.RawParts.push_back(std::move(rp));
            // Marked even if there was nothing to keep, so that the final loop does not try the
            // same id again.
            relsUsed.insert(rel->first);
          }
        for (pugi::xml_node c : n.children()) collect(c);
      };
      collect(el);
    }
  }
  // Runs after all elements, when relsUsed is complete. Comments are found here because the sheet
  // part has no element that points at them; they hang on the relationship alone.
  for (const auto& [id, rel] : rels) {
    if (rel.Type == "comments" && !rel.Target.empty() && ctx.Zip.Has(rel.Target)) {
      ReadComments(ctx, sheet, rel.Target);
      continue;
    }
    // Parts related to the sheet without an element of its own (pivot
    // tables, ...) are kept; what the model writes anew is not.
    if (relsUsed.count(id) || rel.Type == "hyperlink" || rel.Type == "vmlDrawing" || rel.Type == "drawing" ||
        rel.Type == "printerSettings")
      continue;
    TRawPart rp;
    if (ctx.RawPart(id, rel, rp)) sheet.RawParts.push_back(std::move(rp));
  }
}

// Sets the order of the whole read: content types, properties, the date system, then styles,
// strings and theme, then the sheets, and only then what refers to sheets by number. What no step
// has claimed is kept raw at the end, apart from a few kinds that are dropped.
void ReadWorkbook(TCtx& ctx) {
  if (!ctx.Zip.Has("_rels/.rels") && !ctx.Zip.Has("xl/workbook.xml"))
    throw TReadError{QStringLiteral("the package has no workbook part (no _rels/.rels, no xl/workbook.xml)")};
  const TRels rootRels = ctx.Rels("");
  std::string wbPart;
  for (const auto& [id, rel] : rootRels)
    if (rel.Type == "officeDocument" && !rel.Target.empty()) wbPart = rel.Target;
  // Packages without a usable root relationship are still read if the part has its customary path.
  if (wbPart.empty()) wbPart = "xl/workbook.xml";
  if (!ctx.Zip.Has(wbPart)) throw TReadError{QString::fromStdString(wbPart) + ": the workbook part is missing"};
  // Comes first because raw parts met later, sheets included, look their content types up.
  ReadContentTypes(ctx);
  ReadProperties(ctx, rootRels);

  pugi::xml_document doc;
  ctx.Parse(doc, wbPart);
  const pugi::xml_node root = doc.document_element();
  if (!Is(root, "workbook")) Fail(wbPart, QStringLiteral("the part is no workbook (<%1>)").arg(Str(root.name())));
  const TRels rels = ctx.Rels(wbPart);
  TWorkbook& wb = *ctx.Wb;
  wb.Date1904 = Bool(Child(root, "workbookPr").attribute("date1904"), false);
  // Ids of workbook relationships that are done with, so that the raw loop near the end leaves
  // them alone.
  std::set<std::string> used;
  // A pass of its own ahead of the sheets, since the map is sorted by id and a sheet may come
  // before the styles in it. The three parts do not need each other, so their order among
  // themselves is free.
  for (const auto& [id, rel] : rels) {
    if (rel.Target.empty() || !ctx.Zip.Has(rel.Target)) continue;
    if (rel.Type == "styles") {
      ReadStyles(ctx, rel.Target);
      used.insert(id);
    } else if (rel.Type == "sharedStrings") {
      ReadSharedStrings(ctx, rel.Target);
      used.insert(id);
    } else if (rel.Type == "theme") {
      ReadTheme(ctx, rel.Target);
      used.insert(id);
    }
  }
  auto& sheets = TXlsxReaderAccess::Sheets(wb);
  pugi::xml_node sheetsNode = Child(root, "sheets");
  // Sheet numbers of the file (chart sheets included) to the model's (-1 for
  // a sheet the model does not read).
  std::vector<int> fileToModel;
  for (pugi::xml_node s : sheetsNode.children()) {
    if (!Is(s, "sheet")) continue;
    // Adds the entry before anything can skip the sheet, so positions match the file. Sheets Data,
    // a chart sheet and Total give 0, -1, 1; a name local to sheet 2 then belongs to model sheet
    // 1.
    fileToModel.push_back(-1);
    const QString name = Str(s.attribute("name"));
    const std::string id = RelId(s);
    auto rel = rels.find(id);
    if (rel == rels.end() || rel->second.Target.empty())
      Fail(wbPart,
           QStringLiteral("sheet \"%1\" has no part (relationship \"%2\")").arg(name).arg(QString::fromStdString(id)));
    // Marked before the type is looked at, so chart sheets, which are skipped next, are not kept
    // as raw parts either.
    used.insert(id);
    if (rel->second.Type != "worksheet") continue;  // chart sheets and dialog sheets are not read
    const QString why = wb.SheetNameError(name);
    if (!why.isEmpty()) Fail(wbPart, why);
    if (!ctx.Zip.Has(rel->second.Target))
      Fail(rel->second.Target, QStringLiteral("the part of sheet \"%1\" is missing").arg(name));
    // Taken before the sheet is added, when the size is still the index the new sheet will get.
    fileToModel.back() = int(sheets.size());
    sheets.push_back(std::unique_ptr<TWorksheet>(TXlsxReaderAccess::NewSheet(&wb, name)));
    // Refers to the sheet itself and not to the slot in the vector, so it would stay valid even if
    // the vector grew.
    TWorksheet& sheet = *sheets.back();
    const char* st = s.attribute("state").value();
    sheet.State = !std::strcmp(st, "hidden")       ? TSheetState::Hidden
                  : !std::strcmp(st, "veryHidden") ? TSheetState::VeryHidden
                                                   : TSheetState::Visible;
    ReadSheet(ctx, sheet, rel->second.Target);
    ExpandSharedFormulas(sheet);
  }
  // A file that holds only chart sheets also ends here, since those add nothing to the list.
  if (sheets.empty()) Fail(wbPart, QStringLiteral("the workbook has no worksheet"));
  const int activeTab = Int(Child(Child(root, "bookViews"), "workbookView").attribute("activeTab"), 0);
  // activeTab counts the file's sheets and is translated through the table. A chart sheet there
  // gives -1, which becomes the first sheet, as does a number out of range.
  wb.ActiveSheet =
      activeTab >= 0 && activeTab < int(fileToModel.size()) ? std::max(0, fileToModel[size_t(activeTab)]) : 0;
  for (pugi::xml_node n : Child(root, "definedNames").children()) {
    if (!Is(n, "definedName")) continue;
    TDefinedName dn;
    dn.Name = Str(n.attribute("name"));
    if (pugi::xml_attribute ls = n.attribute("localSheetId")) {
      // An unreadable number reads as -1 and is refused like one past the last sheet.
      const int fileSheet = Int(ls, -1);
      if (fileSheet < 0 || fileSheet >= int(fileToModel.size()))
        Fail(wbPart, QStringLiteral("name \"%1\" is local to sheet %2, but the workbook has %3")
                         .arg(dn.Name)
                         .arg(Str(ls))
                         .arg(fileToModel.size()));
      // Without localSheetId this field keeps its default; with one it holds the model's number,
      // not the file's.
      dn.LocalSheet = fileToModel[size_t(fileSheet)];
      if (dn.LocalSheet < 0) continue;  // a name of a chart sheet
    }
    dn.Formula = Str(n.child_value());
    dn.Hidden = Bool(n.attribute("hidden"), false);
    dn.Comment = Str(n.attribute("comment"));
    wb.DefinedNames.push_back(dn);
  }
  if (pugi::xml_node calc = Child(root, "calcPr")) wb.CalcPr = NodeXml(calc);
  if (pugi::xml_node pc = Child(root, "pivotCaches")) wb.PivotCaches = StandaloneXml(pc);
  // Parts of the workbook the model does not read (macros, custom XML, ...).
  for (const auto& [id, rel] : rels) {
    // These kinds are left out on purpose of the rule above: worksheet parts here are ones the
    // sheet list does not name, and the calculation chain, chart sheets and external links are not
    // carried over.
    if (used.count(id) || rel.Type == "worksheet" || rel.Type == "calcChain" || rel.Type == "chartsheet" ||
        rel.Type == "externalLink")
      continue;
    TRawPart rp;
    if (ctx.RawPart(id, rel, rp)) wb.RawParts.push_back(std::move(rp));
  }
  for (const auto& [id, rel] : rootRels) {
    // Of the package's own relationships only these two kinds are kept; properties have been read
    // already and the rest is dropped.
    if (rel.Type == "customXml" || rel.Type == "custom-properties") {
      TRawPart rp;
      if (ctx.RawPart(id, rel, rp)) wb.RawParts.push_back(std::move(rp));
    }
  }
}

}  // namespace

// Gives either a workbook or an error text, and never lets a TReadError out. Callers can test
// Workbook, which stays null on each failing path.
TXlsxReadResult ReadXlsx(const QByteArray& bytes, const TXlsxReadOptions& options) {
  TXlsxReadResult result;
  TCtx ctx;
  // Open applies the size limits and writes its message straight into the result, so nothing has
  // been built yet when it fails.
  if (!ctx.Zip.Open(bytes, options.Limits, &result.Error)) return result;
  auto wb = std::make_unique<TWorkbook>(TWorkbook::TEmpty{});
  // The context borrows the pointer; on a failure below, the unique_ptr destroys the partly filled
  // workbook.
  ctx.Wb = wb.get();
  try {
    ReadWorkbook(ctx);
  } catch (const TReadError& e) {
    result.Error = e.Message;
    return result;
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported like a bad file. Exceptions of other types pass through to
    // the caller.
    result.Error = QStringLiteral("the workbook does not fit into memory");
    return result;
  }
  // The only place where the workbook is handed over, reached after every part has been read
  // without an error.
  result.Workbook = std::move(wb);
  return result;
}

// Loads the whole file into memory first, so the zip limits apply only after that. A file that
// cannot be opened gives its path and the system's reason, in the same result form as a bad
// package.
TXlsxReadResult ReadXlsxFile(const QString& path, const TXlsxReadOptions& options) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {nullptr, QStringLiteral("%1: %2").arg(path, f.errorString())};
  return ReadXlsx(f.readAll(), options);
}

}  // namespace ulvek
