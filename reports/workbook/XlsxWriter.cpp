// Writes a TWorkbook as an XLSX package (transitional namespaces), every
// part's elements in the order the format prescribes.

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <set>

#include "reports/workbook/Xlsx.h"
#include "reports/workbook/XlsxNames.h"
#include "reports/workbook/XmlUtil.h"

namespace ulvek {

namespace {

constexpr const char* NsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* NsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* NsPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash so that a short type name can be appended: RelBase plus "image" gives the full
// relationship type. The core-properties type lives under another base, so WriteXlsx spells that
// one out.
constexpr const char* RelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* XmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

using namespace xlsxnames;

// Append-only text buffer that the part writers build their XML in. The << overloads for strings
// add bytes exactly as given, so they suit markup and known names; strings from the model have to
// go through Text or Attr, which escape. A size_t would be ambiguous between the int, long long
// and double overloads, which is why callers cast sizes to int.
struct TOut {
  std::string S;
  TOut& operator<<(const char* s) {
    S += s;
    return *this;
  }
  TOut& operator<<(const std::string& s) {
    S += s;
    return *this;
  }
  TOut& operator<<(int v) {
    char buf[16];
    // to_chars writes no terminating zero, so the length comes from the returned pointer. It also
    // ignores the locale, so no digit grouping can slip into the XML.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    S.append(buf, size_t(r.ptr - buf));
    return *this;
  }
  TOut& operator<<(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    S.append(buf, size_t(r.ptr - buf));
    return *this;
  }
  TOut& operator<<(double v) {
    char buf[32];
    // Without a precision argument to_chars gives the shortest text that reads back as the same
    // double, so 0.1 becomes 0.1 and not a long tail of digits. The decimal separator is a point
    // whatever the locale, and 32 bytes hold the longest such result.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    S.append(buf, size_t(r.ptr - buf));
    return *this;
  }
  // For element content. The false passed to Escape marks this as not being an attribute value;
  // the QString form of Attr passes true.
  TOut& Text(const QString& s) {
    xml::Escape(S, s, false);
    return *this;
  }
  TOut& Attr(const char* name, const QString& s) {
    S += ' ';
    S += name;
    S += "=\"";
    xml::Escape(S, s, true);
    S += '"';
    return *this;
  }
  TOut& Attr(const char* name, int v) {
    S += ' ';
    S += name;
    S += "=\"";
    *this << v;
    S += '"';
    return *this;
  }
  TOut& Attr(const char* name, double v) {
    S += ' ';
    S += name;
    S += "=\"";
    *this << v;
    S += '"';
    return *this;
  }
  // Copies stored XML fragments through unchanged, so the caller must supply well-formed markup
  // whose prefixes are declared in the part being written. An empty array adds nothing, which lets
  // callers pass optional fragments without a test.
  TOut& Raw(const QByteArray& b) {
    S.append(b.constData(), size_t(b.size()));
    return *this;
  }
};

std::string Utf8(const QString& s) { return s.toStdString(); }

// Writes one colour element under the tag the caller needs, such as color, fgColor or rgbColor. A
// colour of kind None produces no element at all, so the reader falls back to its own default.
void WriteColor(TOut& o, const char* tag, const TCellColor& c) {
  if (c.Kind == TCellColor::None) return;
  o << "<" << tag;
  switch (c.Kind) {
    case TCellColor::Auto: o << " auto=\"1\""; break;
    case TCellColor::Rgb: {
      // Eight hex digits plus the terminating zero. Alpha comes first and leading zeros are kept,
      // so 0x00FF0000 is written as 00FF0000.
      char buf[9];
      std::snprintf(buf, sizeof buf, "%08X", c.Argb);
      o << " rgb=\"" << buf << "\"";
      break;
    }
    case TCellColor::Indexed: o.Attr("indexed", c.Index); break;
    case TCellColor::Theme: o.Attr("theme", c.Index); break;
    default: break;
  }
  if (c.Tint != 0) o.Attr("tint", c.Tint);
  o << "/>";
}

// Shared by the style sheet's font list and by rich text runs, whose child elements are the same
// except for the name: a run uses rFont where a font uses name. The caller writes the enclosing
// font or rPr element.
void WriteFontBody(TOut& o, const TFont& f, bool run) {
  if (f.Bold) o << "<b/>";
  if (f.Italic) o << "<i/>";
  if (f.Strike) o << "<strike/>";
  if (f.Underline != TUnderline::None) {
    if (f.Underline == TUnderline::Single) o << "<u/>";
    else o << "<u val=\"" << UnderlineNames[size_t(f.Underline)] << "\"/>";
  }
  if (f.VertAlign != TVertAlignRun::Baseline) o << "<vertAlign val=\"" << VertAlignNames[size_t(f.VertAlign)] << "\"/>";
  o << "<sz val=\"" << f.Size << "\"/>";
  WriteColor(o, "color", f.Color);
  // A run without a font name takes the cell's.
  if (!run || !f.Name.isEmpty()) {
    o << (run ? "<rFont" : "<name");
    o.Attr("val", f.Name) << "/>";
  }
  if (f.Family > 0) o << "<family val=\"" << f.Family << "\"/>";
  // Zero is a real charset number, so a negative value stands for "not set"; for the family above,
  // zero already means that.
  if (f.Charset >= 0) o << "<charset val=\"" << f.Charset << "\"/>";
  // The comma operator joins the three writes into one statement, so the if governs them all.
  // Replacing a comma with a semicolon would write the later pieces unconditionally. The same
  // idiom is used in several places below.
  if (!f.Scheme.isEmpty()) o << "<scheme", o.Attr("val", f.Scheme), o << "/>";
}

void WriteRuns(TOut& o, const std::vector<TRichRun>& runs) {
  for (const auto& r : runs) {
    o << "<r>";
    if (r.Font) {
      o << "<rPr>";
      WriteFontBody(o, *r.Font, true);
      o << "</rPr>";
    }
    // XML readers may drop blanks at the edges of a t element unless xml:space says to preserve
    // them. The emptiness test must come first, because front and back need at least one
    // character.
    const bool keep = !r.Text.isEmpty() && (r.Text.front().isSpace() || r.Text.back().isSpace());
    o << (keep ? "<t xml:space=\"preserve\">" : "<t>");
    o.Text(r.Text) << "</t></r>";
  }
}

void WritePlainT(TOut& o, const QString& s) {
  // Also asks for preservation when a line break stands anywhere in the text, so that multi-line
  // cell texts and comments keep their lines.
  const bool keep = !s.isEmpty() && (s.front().isSpace() || s.back().isSpace() || s.contains('\n'));
  o << (keep ? "<t xml:space=\"preserve\">" : "<t>");
  o.Text(s) << "</t>";
}

// The style parts as the file lists them.
struct TStylesOut {
  std::vector<TFont> Fonts;
  std::vector<TFill> Fills;
  std::vector<TBorder> Borders;
  std::vector<QString> Codes;  // custom number formats, id 164 + index
  // Returns the position of an equal entry, appending the value first if there is none. Positions
  // are written into the xf elements as ids, so entries must not be reordered or removed once
  // handed out. The search is linear and relies on the type's own equality.
  template <typename T>
  static int Find(std::vector<T>& list, const T& v) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == v) return int(i);
    list.push_back(v);
    return int(list.size()) - 1;
  }
  // A built-in format keeps its id and adds nothing to Codes. Custom codes are numbered from 164
  // in order of first use: two new codes get 164 and 165, and a repeat of the first gets 164
  // again. WriteStyles rebuilds the same ids from the index when it lists the codes.
  int NumFmtId(const TNumberFormat& f) {
    if (f.BuiltinId >= 0) return f.BuiltinId;
    for (size_t i = 0; i < Codes.size(); ++i)
      if (Codes[i] == f.Code) return 164 + int(i);
    Codes.push_back(f.Code);
    return 164 + int(Codes.size()) - 1;
  }
};

// Writes one xf element and, as a side effect, registers the format's font, fill, border and
// number format in the shared lists. Those lists are therefore complete only after the last call.
// With cellXf set the element also names its parent style and carries the apply flags; style
// formats get neither.
void WriteXf(TOut& o, TStylesOut& so, const TCellFormat& f, bool cellXf) {
  const TCellFormat def;
  const int numFmt = so.NumFmtId(f.NumberFormat);
  const int font = TStylesOut::Find(so.Fonts, f.Font);
  const int fill = TStylesOut::Find(so.Fills, f.Fill);
  const int border = TStylesOut::Find(so.Borders, f.Border);
  o << "<xf numFmtId=\"" << numFmt << "\" fontId=\"" << font << "\" fillId=\"" << fill << "\" borderId=\"" << border
    << "\"";
  if (cellXf) o << " xfId=\"" << f.ParentStyle << "\"";
  if (f.QuotePrefix) o << " quotePrefix=\"1\"";
  if (cellXf) {
    // Id 0 in each list is the default entry that WriteStyles puts there beforehand, so a nonzero
    // id means the cell differs from the default and the matching apply flag is needed for it to
    // count over the parent style.
    if (numFmt != 0) o << " applyNumberFormat=\"1\"";
    if (font != 0) o << " applyFont=\"1\"";
    if (fill != 0) o << " applyFill=\"1\"";
    if (border != 0) o << " applyBorder=\"1\"";
    if (!(f.Alignment == def.Alignment)) o << " applyAlignment=\"1\"";
    if (f.Locked != def.Locked || f.Hidden != def.Hidden) o << " applyProtection=\"1\"";
  }
  const bool align = !(f.Alignment == def.Alignment);
  const bool prot = f.Locked != def.Locked || f.Hidden != def.Hidden;
  // Alignment and protection are child elements, so an xf that has default values for both can be
  // closed at once.
  if (!align && !prot) {
    o << "/>";
    return;
  }
  o << ">";
  if (align) {
    const TCellAlignment& a = f.Alignment;
    o << "<alignment";
    if (a.Horizontal != THorizAlign::General) o << " horizontal=\"" << HorizNames[size_t(a.Horizontal)] << "\"";
    if (a.Vertical != TVertAlign::Bottom) o << " vertical=\"" << VertNames[size_t(a.Vertical)] << "\"";
    if (a.Rotation) o.Attr("textRotation", a.Rotation);
    if (a.WrapText) o << " wrapText=\"1\"";
    if (a.Indent) o.Attr("indent", a.Indent);
    if (a.ShrinkToFit) o << " shrinkToFit=\"1\"";
    if (a.ReadingOrder) o.Attr("readingOrder", a.ReadingOrder);
    o << "/>";
  }
  if (prot)
    o << "<protection locked=\"" << (f.Locked ? "1" : "0") << "\" hidden=\"" << (f.Hidden ? "1" : "0") << "\"/>";
  o << "</xf>";
}

void WriteBorderLine(TOut& o, const char* tag, const TBorderLine& l) {
  if (l.Style == TBorderStyle::None) {
    o << "<" << tag << "/>";
    return;
  }
  o << "<" << tag << " style=\"" << BorderNames[size_t(l.Style)] << "\">";
  WriteColor(o, "color", l.Color);
  o << "</" << tag << ">";
}

// Works in two passes, because the format wants fonts, fills and borders before the xf elements
// that refer to them. The xf elements are first written to side buffers, which fills the lists in
// so; then the lists are written out, followed by the buffered xf text.
std::string WriteStyles(const TWorkbook& wb) {
  TStylesOut so;
  TFill none, gray;
  gray.Pattern = TFillPattern::Gray125;
  so.Fills = {none, gray};  // the format requires these two first
  // Seeding the default font and an empty border makes them id 0, which WriteXf relies on when it
  // decides about the apply flags. This has to happen before the first WriteXf call.
  so.Fonts.push_back(wb.DefaultFormat().Font);
  so.Borders.push_back(TBorder{});
  TOut styleXfs, cellXfs;
  for (const auto& f : wb.StyleFormats) WriteXf(styleXfs, so, f, false);
  // One xf per entry, in index order and without merging equal ones, since the s attributes that
  // SheetXml writes on cells, rows and columns are indexes into this list.
  for (int i = 0; i < wb.Styles.Count(); ++i) {
    TCellFormat f = wb.Styles.At(i);
    // Works on a copy, so the workbook stays untouched. A parent index outside StyleFormats is
    // sent to style 0 to avoid a reference to an xf that isn't in the file.
    if (f.ParentStyle < 0 || f.ParentStyle >= int(wb.StyleFormats.size())) f.ParentStyle = 0;
    WriteXf(cellXfs, so, f, true);
  }
  TOut o;
  o << XmlDecl << "<styleSheet xmlns=\"" << NsMain << "\">";
  if (!so.Codes.empty()) {
    o << "<numFmts count=\"" << int(so.Codes.size()) << "\">";
    for (size_t i = 0; i < so.Codes.size(); ++i)
      o << "<numFmt numFmtId=\"" << int(164 + i) << "\"", o.Attr("formatCode", so.Codes[i]), o << "/>";
    o << "</numFmts>";
  }
  o << "<fonts count=\"" << int(so.Fonts.size()) << "\">";
  for (const auto& f : so.Fonts) {
    o << "<font>";
    WriteFontBody(o, f, false);
    o << "</font>";
  }
  o << "</fonts><fills count=\"" << int(so.Fills.size()) << "\">";
  for (const auto& f : so.Fills) {
    o << "<fill>";
    // A gradient is kept as ready XML and takes the place of the patternFill element, so the
    // pattern and the two colours of such a fill are not written.
    if (!f.GradientXml.isEmpty()) {
      o.Raw(f.GradientXml);
    } else {
      o << "<patternFill patternType=\"" << PatternNames[size_t(f.Pattern)] << "\"";
      if (f.FgColor.Kind == TCellColor::None && f.BgColor.Kind == TCellColor::None) {
        o << "/>";
      } else {
        o << ">";
        WriteColor(o, "fgColor", f.FgColor);
        WriteColor(o, "bgColor", f.BgColor);
        o << "</patternFill>";
      }
    }
    o << "</fill>";
  }
  o << "</fills><borders count=\"" << int(so.Borders.size()) << "\">";
  for (const auto& b : so.Borders) {
    o << "<border";
    if (b.DiagonalUp) o << " diagonalUp=\"1\"";
    if (b.DiagonalDown) o << " diagonalDown=\"1\"";
    o << ">";
    WriteBorderLine(o, "left", b.Left);
    WriteBorderLine(o, "right", b.Right);
    WriteBorderLine(o, "top", b.Top);
    WriteBorderLine(o, "bottom", b.Bottom);
    WriteBorderLine(o, "diagonal", b.Diagonal);
    o << "</border>";
  }
  o << "</borders><cellStyleXfs count=\"" << int(wb.StyleFormats.size()) << "\">" << styleXfs.S << "</cellStyleXfs>";
  o << "<cellXfs count=\"" << wb.Styles.Count() << "\">" << cellXfs.S << "</cellXfs>";
  o << "<cellStyles count=\"" << int(wb.CellStyles.size()) << "\">";
  for (const auto& s : wb.CellStyles) {
    o << "<cellStyle";
    o.Attr("name", s.Name);
    // The same fallback as for ParentStyle: an index outside the style formats becomes 0.
    o.Attr("xfId", s.FormatIndex >= 0 && s.FormatIndex < int(wb.StyleFormats.size()) ? s.FormatIndex : 0);
    if (s.BuiltinId >= 0) o.Attr("builtinId", s.BuiltinId);
    if (s.Hidden) o << " hidden=\"1\"";
    if (s.CustomBuiltin) o << " customBuiltin=\"1\"";
    o << "/>";
  }
  o << "</cellStyles><dxfs count=\"" << int(wb.DifferentialFormats.size()) << "\">";
  for (const auto& d : wb.DifferentialFormats) o.Raw(d);
  o << "</dxfs><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
       "defaultPivotStyle=\"PivotStyleLight16\"/>";
  if (!wb.IndexedColors.empty()) {
    o << "<colors><indexedColors>";
    for (uint32_t c : wb.IndexedColors) WriteColor(o, "rgbColor", TCellColor::FromRgb(c));
    o << "</indexedColors></colors>";
  }
  o << "</styleSheet>";
  return o.S;
}

// The string table shared by all sheets. Add returns the index a cell stores, which is the
// position of its si element, so Items and Unique have to advance together. The table can be
// written to the package only after the last sheet has been through SheetXml.
struct TSharedStrings {
  QHash<QString, int> Index;
  TOut Items;
  int Count = 0;  // references
  int Unique = 0;
  int Add(const TCellValue& v) {
    ++Count;
    // Rich texts are not looked up: each one gets an entry of its own, even if an equal one
    // exists. A rich value without runs falls through and is treated as plain text.
    if (v.Kind == TCellKind::RichText && v.Runs) {
      Items << "<si>";
      WriteRuns(Items, *v.Runs);
      Items << "</si>";
      return Unique++;
    }
    // Plain texts are stored once. Adding "a", "b", "a" returns 0, 1, 0 and leaves Count at 3 and
    // Unique at 2, the two numbers the sst element reports.
    auto it = Index.constFind(v.Text);
    if (it != Index.constEnd()) return it.value();
    Index.insert(v.Text, Unique);
    Items << "<si>";
    WritePlainT(Items, v.Text);
    Items << "</si>";
    return Unique++;
  }
};

// Collects the relationships of one part. Add makes up an id and returns it for use in the part's
// XML; AddWithId takes an id that is already fixed, for instance because preserved XML refers to
// it. Text wraps what has been collected so far into a complete relationships file.
struct TRelsOut {
  TOut O;
  int Next = 1;
  // Relationship ids the model makes; "rIdw" keeps them apart from the ids
  // of parts kept as they were read.
  std::string Add(const std::string& type, const std::string& target, bool external = false) {
    const std::string id = "rIdw" + std::to_string(Next++);
    AddWithId(id, type, target, external);
    return id;
  }
  void AddWithId(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
    O << "<Relationship Id=\"" << id << "\" Type=\"" << type << "\"";
    O.Attr("Target", QString::fromStdString(target));
    // Marks the target as an address outside the package, as for hyperlinks; without it a reader
    // would look for a part of that name.
    if (external) O << " TargetMode=\"External\"";
    O << "/>";
  }
  bool Empty() const { return Next == 1 && O.S.empty(); }
  std::string Text() const {
    return std::string(XmlDecl) + "<Relationships xmlns=\"" + NsPkgRel + "\">" + O.S + "</Relationships>";
  }
};

// Gives the place where a part's relationships must stand: xl/worksheets/sheet1.xml becomes
// xl/worksheets/_rels/sheet1.xml.rels. For a name without a slash, rfind returns npos, and adding
// 1 wraps to 0, so the result starts with _rels/.
std::string RelsPathOf(const std::string& part) {
  const size_t s = part.rfind('/');
  return part.substr(0, s + 1) + "_rels/" + part.substr(s + 1) + ".rels";
}

std::string ImageContentType(const QString& ext) {
  if (ext == "png") return "image/png";
  if (ext == "jpeg" || ext == "jpg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "bmp") return "image/bmp";
  if (ext == "emf") return "image/x-emf";
  if (ext == "wmf") return "image/x-wmf";
  if (ext == "tif" || ext == "tiff") return "image/tiff";
  if (ext == "svg") return "image/svg+xml";
  return "application/octet-stream";
}

// The leading bytes of the data decide before the given extension does, so a PNG that was handed
// over as "jpg" is still stored and typed as png. The given extension counts only for data with
// none of these four signatures.
QString ImageExtension(const QByteArray& data, const QString& given) {
  if (data.startsWith("\x89PNG")) return "png";
  if (data.startsWith("\xFF\xD8")) return "jpeg";
  if (data.startsWith("GIF8")) return "gif";
  if (data.startsWith("BM")) return "bmp";
  QString e = given.toLower();
  // The extension becomes part of a path and of the content type list, so anything except letters
  // and digits is replaced by bin, as is an empty one. Folding jpg into jpeg keeps one spelling
  // per type.
  if (e.isEmpty() || !std::all_of(e.begin(), e.end(), [](QChar c) { return c.isLetterOrNumber(); })) e = "bin";
  return e == "jpg" ? "jpeg" : e;
}

// The zip being built plus what [Content_Types].xml needs to know about it. Overrides holds types
// by part name and ExtTypes holds types by image extension; both are read at the very end of
// WriteXlsx. Paths holds names that are taken, so that generated names avoid those of preserved
// parts.
struct TPackage {
  TZipWriter Zip;
  std::map<std::string, std::string> Overrides;
  std::set<std::string> DefaultExts{"rels", "xml"};
  std::map<std::string, std::string> ExtTypes;
  std::set<std::string> Paths;  // taken
  int Images = 0;
  // Returns the first numbered name not yet taken and reserves it. The counter belongs to the
  // caller and is raised before use, so numbering starts at 1: if a preserved part holds
  // xl/drawings/drawing1.xml, the first new drawing becomes drawing2.xml.
  std::string Free(const std::string& prefix, const std::string& ext, int& counter) {
    for (;;) {
      std::string p = prefix + std::to_string(++counter) + "." + ext;
      if (!Paths.count(p)) {
        Paths.insert(p);
        return p;
      }
    }
  }
  void Add(const std::string& path, const std::string& data, const std::string& contentType, int level = 6) {
    Zip.Add(path, data, level);
    // Part names in the content type list begin with a slash, zip entry names do not. With an
    // empty content type no override is recorded and the type has to come from the extension.
    if (!contentType.empty()) Overrides["/" + path] = contentType;
  }
  // Stores the image under a new name and returns its path for the relationship. Equal images are
  // not merged, so each call adds an entry. The counter is shared between extensions, giving
  // image1.png and then image2.jpeg. The type is recorded per extension, which is why no override
  // is needed.
  std::string AddImage(const QByteArray& data, const QString& ext0) {
    const QString ext = ImageExtension(data, ext0);
    const std::string e = ext.toStdString();
    const std::string path = Free("xl/media/image", e, Images);
    Zip.Add(path, data, 0);
    ExtTypes[e] = ImageContentType(ext);
    return path;
  }
  // Kept parts keep their paths, except where the writer's own parts or
  // relationship files stand.
  std::map<std::string, std::string> RawMap;
  int Kept = 0;
  // Maps a preserved part's original path to the one it gets in this package. The answer is
  // remembered, so relationships and the part itself agree on the name no matter which asks first.
  // For example, xl/styles.xml collides with the writer's own part and moves to xl/kept/part1.xml,
  // while a path that doesn't collide is returned as it was.
  std::string RawPath(const QString& original) {
    const std::string path = original.toStdString();
    auto it = RawMap.find(path);
    if (it != RawMap.end()) return it->second;
    static const std::set<std::string> own = {"xl/workbook.xml",     "xl/styles.xml",     "xl/sharedStrings.xml",
                                              "xl/theme/theme1.xml", "docProps/core.xml", "docProps/app.xml"};
    std::string out = path;
    if (own.count(path) || path.find("_rels/") != std::string::npos || path.empty() || path[0] == '[') {
      // section gives back the whole string when there is no dot, which the comparison on the next
      // line recognises as "no extension". Paths where the last dot is followed by a slash fail
      // the letter-or-digit test, so they end in bin too.
      QString ext = original.section('.', -1).toLower();
      if (ext == original.toLower() || ext.isEmpty() ||
          !std::all_of(ext.begin(), ext.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        ext = "bin";
      out = Free("xl/kept/part", ext.toStdString(), Kept);
    }
    RawMap[path] = out;
    return out;
  }
  std::set<std::string> RawWritten;
  // Writes a preserved part and, by recursion, the parts below it. The path goes into RawWritten
  // before the children are visited, so parts that refer back to each other don't recurse without
  // end. Paths should have been reserved through CollectRawPaths beforehand, or a generated name
  // could take one of them.
  void AddRaw(const TRawPart& p) {
    const std::string path = RawPath(p.Path);
    // A part two others relate to is written once.
    if (!RawWritten.insert(path).second) return;
    Zip.Add(path, p.Data);
    Overrides["/" + path] = p.ContentType.toStdString();
    if (!p.Children.empty()) {
      TRelsOut rels;
      for (const auto& c : p.Children) {
        // The child's original id is kept because the parent's bytes, copied unchanged, refer to
        // it. The target is absolute within the package, so it holds even where the parent or the
        // child was moved by RawPath.
        rels.AddWithId(c.RelId.toStdString(), c.RelType.toStdString(), "/" + RawPath(c.Path));
        AddRaw(c);
      }
      Zip.Add(RelsPathOf(path), rels.Text());
    }
  }
};

// Adds the original paths of the parts and their descendants. WriteXlsx runs this for the workbook
// and its sheets before it asks for the first free name.
void CollectRawPaths(const std::vector<TRawPart>& parts, std::set<std::string>& paths) {
  for (const auto& p : parts) {
    paths.insert(p.Path.toStdString());
    CollectRawPaths(p.Children, paths);
  }
}

// Relative target from a part in xl/worksheets/ or xl/drawings/ to another part in xl/.
std::string FromSub(const std::string& path) { return "../" + path.substr(3); }

// Converts pixels at 96 per inch to points at 72 per inch, rounded to hundredths: 100 pixels give
// 75pt, and 35.5 pixels give 26.625, written as 26.63pt.
std::string Pt(double pixels) {
  TOut o;
  o << (std::round(pixels * 72.0 / 96.0 * 100) / 100);
  return o.S + "pt";
}

// Builds the VML drawing that carries the header and footer pictures. relIds runs parallel to the
// six picture slots and may be empty where a slot has no data, since those slots are skipped. The
// idmap value gives the sheet's shapes an id block of their own: with idmap 2 the first shape is
// number 2 * 1024 + 1 = 2049.
std::string HeaderFooterVml(const THeaderFooter& hf, const std::vector<std::string>& relIds, int idmap) {
  TOut o;
  o << "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
       "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n"
    << " <o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" << idmap << "\"/></o:shapelayout>\n"
    << " <v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\" o:preferrelative=\"t\" "
       "path=\"m@4@5l@4@11@9@11@9@5xe\" filled=\"f\" stroked=\"f\">\n"
       "  <v:stroke joinstyle=\"miter\"/>\n"
       "  <v:formulas>\n"
       "   <v:f eqn=\"if lineDrawn pixelLineWidth 0\"/>\n"
       "   <v:f eqn=\"sum @0 1 0\"/>\n"
       "   <v:f eqn=\"sum 0 0 @1\"/>\n"
       "   <v:f eqn=\"prod @2 1 2\"/>\n"
       "   <v:f eqn=\"prod @3 21600 pixelWidth\"/>\n"
       "   <v:f eqn=\"prod @3 21600 pixelHeight\"/>\n"
       "   <v:f eqn=\"sum @0 0 1\"/>\n"
       "   <v:f eqn=\"prod @6 1 2\"/>\n"
       "   <v:f eqn=\"prod @7 21600 pixelWidth\"/>\n"
       "   <v:f eqn=\"sum @8 21600 0\"/>\n"
       "   <v:f eqn=\"prod @7 21600 pixelHeight\"/>\n"
       "   <v:f eqn=\"sum @10 21600 0\"/>\n"
       "  </v:formulas>\n"
       "  <v:path o:extrusionok=\"f\" gradientshapeok=\"t\" o:connecttype=\"rect\"/>\n"
       "  <o:lock v:ext=\"edit\" aspectratio=\"t\"/>\n"
       " </v:shapetype>\n";
  int z = 0;
  for (int s = 0; s < 6; ++s) {
    const THeaderFooterPicture& p = hf.Pictures[size_t(s)];
    if (p.Data.isEmpty()) continue;
    ++z;
    // The shape id is what ties a picture to its section of the header or footer, so HFSectionIds
    // must list the sections in the same order as hf.Pictures.
    o << " <v:shape id=\"" << HFSectionIds[s] << "\" o:spid=\"_x0000_s" << (idmap * 1024 + z)
      << "\" type=\"#_x0000_t75\" "
      << "style=\"position:absolute;margin-left:0;margin-top:0;width:" << Pt(p.Width) << ";height:" << Pt(p.Height)
      << ";z-index:" << z << "\">\n";
    o << "  <v:imagedata o:relid=\"" << relIds[size_t(s)] << "\"";
    o.Attr("o:title", p.FileName.isEmpty() ? QStringLiteral("picture") : p.FileName);
    o << "/>\n  <o:lock v:ext=\"edit\" rotation=\"t\"/>\n </v:shape>\n";
  }
  o << "</xml>\n";
  return o.S;
}

// Builds the hidden note boxes for a sheet's comments; the text itself is in the part written by
// CommentsXml, and Row and Column connect the two. Those and the Anchor count from zero while the
// model counts from one. A comment on C5 (row 5, column 3) gets Row 4, Column 2 and a box from
// column 3, row 3 to column 5, row 7, just right of the cell. For row 1 the top is held at 0.
std::string CommentsVml(const std::vector<TComment>& comments, int idmap) {
  TOut o;
  o << "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
       "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n"
    << " <o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" << idmap << "\"/></o:shapelayout>\n"
    << " <v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">\n"
       "  <v:stroke joinstyle=\"miter\"/>\n  <v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>\n </v:shapetype>\n";
  int k = 0;
  for (const auto& c : comments) {
    ++k;
    o << " <v:shape id=\"_x0000_s" << (idmap * 1024 + k) << "\" type=\"#_x0000_t202\" "
      << "style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;z-index:" << k
      << ";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">\n"
      << "  <v:fill color2=\"#ffffe1\"/>\n  <v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>\n"
      << "  <v:path o:connecttype=\"none\"/>\n  <v:textbox style=\"mso-direction-alt:auto\"><div "
         "style=\"text-align:left\"></div></v:textbox>\n"
      << "  <x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>" << c.Col << ", 15, "
      << std::max(0, c.Row - 2) << ", 2, " << (c.Col + 2) << ", 15, " << (c.Row + 2)
      << ", 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" << (c.Row - 1) << "</x:Row><x:Column>" << (c.Col - 1)
      << "</x:Column></x:ClientData>\n </v:shape>\n";
  }
  o << "</xml>\n";
  return o.S;
}

// Lists each distinct author once, in order of first appearance, and has the comments refer to
// them by position. Comments by A, B and A give two authors and the ids 0, 1, 0.
std::string CommentsXml(const std::vector<TComment>& comments) {
  std::vector<QString> authors;
  for (const auto& c : comments)
    if (std::find(authors.begin(), authors.end(), c.Author) == authors.end()) authors.push_back(c.Author);
  TOut o;
  o << XmlDecl << "<comments xmlns=\"" << NsMain << "\"><authors>";
  for (const auto& a : authors) o << "<author>", o.Text(a), o << "</author>";
  o << "</authors><commentList>";
  for (const auto& c : comments) {
    o << "<comment ref=\"" << Utf8(CellReference(c.Row, c.Col)) << "\" authorId=\""
      << int(std::find(authors.begin(), authors.end(), c.Author) - authors.begin()) << "\"><text>";
    WritePlainT(o, c.Text);
    o << "</text></comment>";
  }
  o << "</commentList></comments>";
  return o.S;
}

// The model's rows and columns start at 1, the drawing format's at 0, so A1 is written as column
// 0, row 0. The offsets are passed on as they are.
void WriteAnchorPoint(TOut& o, const char* tag, const TAnchorPoint& p) {
  o << "<xdr:" << tag << "><xdr:col>" << (p.Col - 1) << "</xdr:col><xdr:colOff>" << p.ColOffset
    << "</xdr:colOff><xdr:row>" << (p.Row - 1) << "</xdr:row><xdr:rowOff>" << p.RowOffset
    << "</xdr:rowOff></xdr:" << tag << ">";
}

// Writes the drawing part of one sheet: first the model's pictures, then preserved anchors as
// stored. relIds must have an entry for each picture in the same order, and the ids have to come
// from the relationship file written for this same drawing.
std::string DrawingXml(const std::vector<TSheetPicture>& pictures, const std::vector<std::string>& relIds,
                       const std::vector<QByteArray>& rawAnchors) {
  TOut o;
  o << XmlDecl
    << "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\""
    << NsRel << "\">";
  for (size_t i = 0; i < pictures.size(); ++i) {
    const TSheetPicture& p = pictures[i];
    const char* tag = p.Kind == TAnchorKind::TwoCell   ? "twoCellAnchor"
                      : p.Kind == TAnchorKind::OneCell ? "oneCellAnchor"
                                                       : "absoluteAnchor";
    o << "<xdr:" << tag;
    // Only a two-cell anchor can say how it follows its cells. Moving and resizing is what a
    // reader assumes when editAs is missing, so that case is left out.
    if (p.Kind == TAnchorKind::TwoCell && p.EditAs != TAnchorMove::MoveAndResize)
      o << " editAs=\"" << (p.EditAs == TAnchorMove::Move ? "oneCell" : "absolute") << "\"";
    o << ">";
    if (p.Kind == TAnchorKind::Absolute) o << "<xdr:pos x=\"" << p.X << "\" y=\"" << p.Y << "\"/>";
    else WriteAnchorPoint(o, "from", p.From);
    // A two-cell anchor gets its size from its second corner; the other two kinds have no second
    // corner and state the extent directly.
    if (p.Kind == TAnchorKind::TwoCell) WriteAnchorPoint(o, "to", p.To);
    else o << "<xdr:ext cx=\"" << p.Width << "\" cy=\"" << p.Height << "\"/>";
    // Shape ids start at 2, so the first picture gets 2, while the default names start at "Picture
    // 1".
    o << "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" << int(i + 2) << "\"";
    o.Attr("name", p.Name.isEmpty() ? QStringLiteral("Picture %1").arg(i + 1) : p.Name);
    if (!p.Description.isEmpty()) o.Attr("descr", p.Description);
    o << "/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
      << "<xdr:blipFill><a:blip r:embed=\"" << relIds[i] << "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
      << "<xdr:spPr><a:xfrm><a:off x=\"" << p.X << "\" y=\"" << p.Y << "\"/><a:ext cx=\"" << p.Width << "\" cy=\""
      << p.Height << "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>"
      << "<xdr:clientData/></xdr:" << tag << ">";
  }
  for (const QByteArray& a : rawAnchors) o.Raw(a);
  o << "</xdr:wsDr>";
  return o.S;
}

// Writes the preserved elements of one name at the current position. Since the elements come out
// by name and not in stored order, the caller's sequence of calls fixes their place; an element
// whose name SheetXml doesn't ask for is not written.
void WriteRaw(TOut& o, const TWorksheet& s, const char* name) {
  for (const auto& r : s.RawElements)
    if (r.Name == QLatin1String(name)) o.Raw(r.Xml);
}

// Returns the XML of one sheet and, on the way, adds the drawings, comments and images it needs to
// pkg, its strings to sst, and its relationship file for the given part path. The three counters
// live in WriteXlsx so that numbering runs on across sheets. The elements must be written in the
// order shown, as readers may reject a worksheet with elements out of sequence.
std::string SheetXml(const TWorkbook& wb, int index, TSharedStrings& sst, TPackage& pkg, const std::string& part,
                     int& drawings, int& vmls, int& commentsN) {
  const TWorksheet& s = *wb.Sheet(index);
  TRelsOut rels;
  TOut o;
  o << XmlDecl << "<worksheet xmlns=\"" << NsMain << "\" xmlns:r=\"" << NsRel << "\">";
  // sheetPr
  if (!s.TabColor.isEmpty() || s.PageSetup.FitToPage) {
    o << "<sheetPr>";
    o.Raw(s.TabColor);
    if (s.PageSetup.FitToPage) o << "<pageSetUpPr fitToPage=\"1\"/>";
    o << "</sheetPr>";
  }
  // The area is stated from A1 to the last used cell. A sheet can have rows but no cells, so the
  // column is raised to at least 1; a sheet with no rows gets plain A1.
  const int lastRow = s.LastRow(), lastCol = s.LastColumn();
  o << "<dimension ref=\""
    << Utf8(lastRow > 0 ? RangeReference({1, 1, lastRow, std::max(1, lastCol)}) : QStringLiteral("A1")) << "\"/>";
  // sheetViews: the active sheet is the selected tab.
  const bool active = index == wb.ActiveSheet;
  if (!s.SheetViews.isEmpty()) {
    // Stored views may carry the selection from the time they were read, so the mark is removed
    // first and then set for the active sheet alone. Otherwise several tabs could end up selected
    // as a group.
    QByteArray v = s.SheetViews;
    v.replace(" tabSelected=\"1\"", "").replace(" tabSelected=\"true\"", "");
    if (active) {
      // The first <sheetView> element (not the <sheetViews> around it).
      for (int at = v.indexOf("<sheetView"); at >= 0; at = v.indexOf("<sheetView", at + 1)) {
        // "<sheetView" is 10 characters long, so this is the character after the name. In
        // <sheetViews> it is an s, which rejects that match. The bounds test covers a match at the
        // very end of the data.
        const char next = at + 10 < v.size() ? v[at + 10] : '\0';
        if (next == ' ' || next == '>' || next == '/') {
          v.insert(at + 10, " tabSelected=\"1\"");
          break;
        }
      }
    }
    o.Raw(v);
  } else {
    o << "<sheetViews><sheetView";
    if (!s.ShowGridlines) o << " showGridLines=\"0\"";
    if (active) o << " tabSelected=\"1\"";
    o << " workbookViewId=\"0\"/></sheetViews>";
  }
  o << "<sheetFormatPr";
  if (s.BaseColumnWidth != 8) o.Attr("baseColWidth", s.BaseColumnWidth);
  if (s.DefaultColumnWidth >= 0) o.Attr("defaultColWidth", s.DefaultColumnWidth);
  // Heights are held in twentieths of a point and written in points: 300 becomes 15. Row heights
  // below are converted the same way.
  o.Attr("defaultRowHeight", s.DefaultRowHeight / 20.0);
  if (s.CustomDefaultRowHeight) o << " customHeight=\"1\"";
  if (s.OutlineLevelRow) o.Attr("outlineLevelRow", s.OutlineLevelRow);
  if (s.OutlineLevelCol) o.Attr("outlineLevelCol", s.OutlineLevelCol);
  o << "/>";
  // cols: neighbours with equal settings share one element.
  if (!s.Columns().empty()) {
    o << "<cols>";
    const auto& cols = s.Columns();
    for (auto it = cols.begin(); it != cols.end();) {
      // Extends the range while the next key follows on directly and has equal settings. With
      // equal settings in columns 2, 3, 4 and 6 this gives one element for 2 to 4 and another for
      // 6. The postfix step reads the key before moving on, and end then becomes the start of the
      // next range.
      auto end = std::next(it);
      int last = it->first;
      while (end != cols.end() && end->first == last + 1 && end->second == it->second) last = end++->first;
      const TSheetColumn& c = it->second;
      o << "<col min=\"" << it->first << "\" max=\"" << last << "\"";
      // A column can be listed for its format or hidden state alone, with a negative width meaning
      // unset. It then gets the sheet's default width, or else the base width plus 0.7109375, so a
      // base of 8 gives 8.7109375. Only a width of its own or CustomWidth sets the customWidth
      // flag below.
      const double w =
          c.Width >= 0 ? c.Width : (s.DefaultColumnWidth >= 0 ? s.DefaultColumnWidth : s.BaseColumnWidth + 0.7109375);
      o.Attr("width", w);
      if (c.Format >= 0) o.Attr("style", c.Format);
      if (c.Hidden) o << " hidden=\"1\"";
      if (c.BestFit) o << " bestFit=\"1\"";
      if (c.CustomWidth || c.Width >= 0) o << " customWidth=\"1\"";
      if (c.OutlineLevel) o.Attr("outlineLevel", c.OutlineLevel);
      if (c.Collapsed) o << " collapsed=\"1\"";
      o << "/>";
      it = end;
    }
    o << "</cols>";
  }
  // sheetData
  o << "<sheetData>";
  char ref[16];
  for (const auto& [rowNo, r] : s.Rows()) {
    // A row without cells is written only if it has some property to keep; otherwise leaving it
    // out means the same.
    const bool attrs =
        r.Height >= 0 || r.Hidden || r.OutlineLevel || r.Collapsed || r.Format >= 0 || r.ThickTop || r.ThickBottom;
    if (r.Cells.empty() && !attrs) continue;
    o << "<row r=\"" << rowNo << "\"";
    if (r.Format >= 0) o << " s=\"" << r.Format << "\" customFormat=\"1\"";
    if (r.Height >= 0) o.Attr("ht", r.Height / 20.0);
    if (r.Hidden) o << " hidden=\"1\"";
    // An explicit height is flagged as custom even if CustomHeight is unset, so that the reader
    // keeps it and doesn't fit the row to its contents.
    if (r.CustomHeight || r.Height >= 0) o << " customHeight=\"1\"";
    if (r.OutlineLevel) o.Attr("outlineLevel", r.OutlineLevel);
    if (r.Collapsed) o << " collapsed=\"1\"";
    if (r.ThickTop) o << " thickTop=\"1\"";
    if (r.ThickBottom) o << " thickBot=\"1\"";
    if (r.Cells.empty()) {
      o << "/>";
      continue;
    }
    o << ">";
    const std::string rowText = std::to_string(rowNo);
    for (const TCell& c : r.Cells) {
      // The reference: column letters then the row number.
      int n = c.Col, len = 0;
      char letters[4];
      while (n > 0) {
        letters[len++] = char('A' + (n - 1) % 26);
        n = (n - 1) / 26;
      }
      int k = 0;
      while (len > 0) ref[k++] = letters[--len];
      ref[k] = 0;
      o << "<c r=\"" << ref << rowText << "\"";
      if (c.Format != 0) o << " s=\"" << c.Format << "\"";
      const TCellValue& v = c.Value;
      const bool formula = bool(c.Formula);
      // The type attribute tells how the v element is to be read. A text that is a formula's
      // result stands in the cell itself as str; any other text is an index into the shared
      // strings. Numbers need no type because that is the default.
      switch (v.Kind) {
        case TCellKind::Empty: break;
        case TCellKind::Number: break;
        case TCellKind::Text:
        case TCellKind::RichText: o << (formula ? " t=\"str\"" : " t=\"s\""); break;
        case TCellKind::Boolean: o << " t=\"b\""; break;
        case TCellKind::Error: o << " t=\"e\""; break;
      }
      // A formula with no stored result must not take this exit: it still gets its f element and
      // merely lacks a v. The cell closed here carries nothing except its position and format.
      if (!formula && v.Kind == TCellKind::Empty) {
        o << "/>";
        continue;
      }
      o << ">";
      if (formula) {
        const TFormula& f = *c.Formula;
        o << "<f";
        if (f.Type == TFormula::Shared) o << " t=\"shared\"";
        else if (f.Type == TFormula::Array) o << " t=\"array\"";
        else if (f.Type == TFormula::DataTable) o << " t=\"dataTable\"";
        if (!f.Ref.isEmpty()) o.Attr("ref", f.Ref);
        if (f.SharedIndex >= 0) o.Attr("si", f.SharedIndex);
        // A cell that joins a shared formula can do without text, as the si number leads to the
        // cell that holds it, so an empty f element is meaningful.
        if (f.Text.isEmpty()) o << "/>";
        else o << ">", o.Text(f.Text), o << "</f>";
      }
      switch (v.Kind) {
        case TCellKind::Empty: break;
        case TCellKind::Number: o << "<v>" << v.Number << "</v>"; break;
        case TCellKind::Text:
        case TCellKind::RichText:
          if (formula) o << "<v>", o.Text(v.Text), o << "</v>";
          else o << "<v>" << sst.Add(v) << "</v>";
          break;
        case TCellKind::Boolean: o << "<v>" << (v.Number != 0 ? "1" : "0") << "</v>"; break;
        case TCellKind::Error: o << "<v>", o.Text(v.Text), o << "</v>"; break;
      }
      o << "</c>";
    }
    o << "</row>";
  }
  o << "</sheetData>";
  for (const char* n : {"sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState",
                        "dataConsolidate", "customSheetViews"})
    WriteRaw(o, s, n);
  if (!s.MergedCells.empty()) {
    o << "<mergeCells count=\"" << int(s.MergedCells.size()) << "\">";
    for (const auto& m : s.MergedCells) o << "<mergeCell ref=\"" << Utf8(RangeReference(m)) << "\"/>";
    o << "</mergeCells>";
  }
  WriteRaw(o, s, "phoneticPr");
  for (const auto& cf : s.ConditionalFormats) o.Raw(cf);
  o.Raw(s.DataValidations);
  if (!s.Hyperlinks.empty()) {
    o << "<hyperlinks>";
    for (const auto& h : s.Hyperlinks) {
      o << "<hyperlink ref=\"" << Utf8(RangeReference(h.Range)) << "\"";
      if (!h.Target.isEmpty())
        o << " r:id=\"" << rels.Add(std::string(RelBase) + "hyperlink", h.Target.toStdString(), true) << "\"";
      if (!h.Location.isEmpty()) o.Attr("location", h.Location);
      if (!h.Display.isEmpty()) o.Attr("display", h.Display);
      if (!h.Tooltip.isEmpty()) o.Attr("tooltip", h.Tooltip);
      o << "/>";
    }
    o << "</hyperlinks>";
  }
  const TPageSetup& p = s.PageSetup;
  if (p.PrintGridlines || p.PrintHeadings || p.CenterHorizontally || p.CenterVertically) {
    o << "<printOptions";
    if (p.CenterHorizontally) o << " horizontalCentered=\"1\"";
    if (p.CenterVertically) o << " verticalCentered=\"1\"";
    if (p.PrintHeadings) o << " headings=\"1\"";
    if (p.PrintGridlines) o << " gridLines=\"1\"";
    o << "/>";
  }
  o << "<pageMargins";
  o.Attr("left", p.LeftMargin).Attr("right", p.RightMargin).Attr("top", p.TopMargin).Attr("bottom", p.BottomMargin);
  o.Attr("header", p.HeaderMargin).Attr("footer", p.FooterMargin);
  o << "/><pageSetup";
  if (p.PaperSize > 0) o.Attr("paperSize", p.PaperSize);
  if (p.Scale != 100) o.Attr("scale", p.Scale);
  // The number is written when it differs from 1 or is switched on; whether it is applied depends
  // on the useFirstPageNumber flag written further down.
  if (p.FirstPageNumber != 1 || p.UseFirstPageNumber) o.Attr("firstPageNumber", p.FirstPageNumber);
  if (p.FitWidth != 1) o.Attr("fitToWidth", p.FitWidth);
  if (p.FitHeight != 1) o.Attr("fitToHeight", p.FitHeight);
  if (p.PageOrder == TPageOrder::OverThenDown) o << " pageOrder=\"overThenDown\"";
  if (p.Orientation != TOrientation::Default)
    o << " orientation=\"" << (p.Orientation == TOrientation::Portrait ? "portrait" : "landscape") << "\"";
  if (p.BlackAndWhite) o << " blackAndWhite=\"1\"";
  if (p.Draft) o << " draft=\"1\"";
  if (p.UseFirstPageNumber) o << " useFirstPageNumber=\"1\"";
  if (p.HorizontalDpi > 0) o.Attr("horizontalDpi", p.HorizontalDpi);
  if (p.VerticalDpi > 0) o.Attr("verticalDpi", p.VerticalDpi);
  o << "/>";
  const THeaderFooter& hf = s.HeaderFooter;
  const THeaderFooter defHf;
  const bool texts = !hf.DefaultHeader.isEmpty() || !hf.DefaultFooter.isEmpty() || !hf.EvenHeader.isEmpty() ||
                     !hf.EvenFooter.isEmpty() || !hf.FirstHeader.isEmpty() || !hf.FirstFooter.isEmpty();
  // The two settings tested with a negation are on by default in the format, so it is their being
  // off that has to be written. With no texts and default flags the element is left out.
  if (texts || hf.DiffEvenPages || hf.DiffFirstPage || !hf.ScaleWithDoc || !hf.AlignWithMargins) {
    o << "<headerFooter";
    if (hf.DiffEvenPages) o << " differentOddEven=\"1\"";
    if (hf.DiffFirstPage) o << " differentFirst=\"1\"";
    if (!hf.ScaleWithDoc) o << " scaleWithDoc=\"0\"";
    if (!hf.AlignWithMargins) o << " alignWithMargins=\"0\"";
    o << ">";
    auto el = [&](const char* tag, const QString& t) {
      if (t.isEmpty()) return;
      o << "<" << tag << ">";
      o.Text(t) << "</" << tag << ">";
    };
    el("oddHeader", hf.DefaultHeader);
    el("oddFooter", hf.DefaultFooter);
    el("evenHeader", hf.EvenHeader);
    el("evenFooter", hf.EvenFooter);
    el("firstHeader", hf.FirstHeader);
    el("firstFooter", hf.FirstFooter);
    o << "</headerFooter>";
  }
  // A row break runs across the columns and a column break down the rows, so max is the last
  // zero-based index of the other direction; the calls below therefore pass MaxColumns for rows
  // and MaxRows for columns. All breaks are marked manual, which makes the two counts equal.
  auto breaks = [&](const char* tag, const std::vector<int>& list, int max) {
    if (list.empty()) return;
    o << "<" << tag << " count=\"" << int(list.size()) << "\" manualBreakCount=\"" << int(list.size()) << "\">";
    for (int b : list) o << "<brk id=\"" << b << "\" max=\"" << max << "\" man=\"1\"/>";
    o << "</" << tag << ">";
  };
  breaks("rowBreaks", p.RowBreaks, MaxColumns - 1);
  breaks("colBreaks", p.ColBreaks, MaxRows - 1);
  WriteRaw(o, s, "customProperties");
  for (const char* n : {"cellWatches", "ignoredErrors", "smartTags"}) WriteRaw(o, s, n);
  // drawing
  if (!s.Pictures.empty() || !s.RawAnchors.empty()) {
    const std::string dpath = pkg.Free("xl/drawings/drawing", "xml", drawings);
    TRelsOut drels;
    std::vector<std::string> ids;
    for (const auto& pic : s.Pictures)
      ids.push_back(drels.Add(std::string(RelBase) + "image", FromSub(pkg.AddImage(pic.Data, pic.Extension))));
    // Preserved anchors refer to these parts by their original ids, so the ids are kept. Generated
    // ones start with rIdw, which lets both kinds share the drawing's relationship file.
    for (const auto& rp : s.RawDrawingParts) {
      drels.AddWithId(rp.RelId.toStdString(), rp.RelType.toStdString(), "/" + pkg.RawPath(rp.Path));
      pkg.AddRaw(rp);
    }
    pkg.Add(dpath, DrawingXml(s.Pictures, ids, s.RawAnchors),
            "application/vnd.openxmlformats-officedocument.drawing+xml");
    pkg.Zip.Add(RelsPathOf(dpath), drels.Text());
    o << "<drawing r:id=\"" << rels.Add(std::string(RelBase) + "drawing", FromSub(dpath)) << "\"/>";
  }
  if (!s.Comments.empty()) {
    const std::string vpath = pkg.Free("xl/drawings/vmlDrawing", "vml", vmls);
    // Each sheet uses two shape id blocks, an odd one for comments and an even one for header
    // pictures: sheet 0 gets 1 and 2, sheet 1 gets 3 and 4. This keeps shape ids from different
    // drawings apart.
    pkg.Zip.Add(vpath, CommentsVml(s.Comments, 2 * index + 1));
    pkg.DefaultExts.insert("vml");
    std::string cpath = pkg.Free("xl/comments", "xml", commentsN);
    pkg.Add(cpath, CommentsXml(s.Comments), "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml");
    // No element in the sheet names the comments part; a reader finds it by the relationship type.
    // The VML drawing, in contrast, needs the legacyDrawing element with its id.
    rels.Add(std::string(RelBase) + "comments", "../" + cpath.substr(3));
    o << "<legacyDrawing r:id=\"" << rels.Add(std::string(RelBase) + "vmlDrawing", FromSub(vpath)) << "\"/>";
  }
  bool hfPictures = false;
  for (const auto& pic : hf.Pictures) hfPictures |= !pic.Data.isEmpty();
  if (hfPictures) {
    const std::string vpath = pkg.Free("xl/drawings/vmlDrawing", "vml", vmls);
    TRelsOut vrels;
    // Sized for all six slots so that a picture keeps its slot number; slots without data keep an
    // empty id, which HeaderFooterVml doesn't read.
    std::vector<std::string> ids(6);
    for (int i = 0; i < 6; ++i)
      if (!hf.Pictures[size_t(i)].Data.isEmpty())
        ids[size_t(i)] =
            vrels.Add(std::string(RelBase) + "image", FromSub(pkg.AddImage(hf.Pictures[size_t(i)].Data, "png")));
    pkg.Zip.Add(vpath, HeaderFooterVml(hf, ids, 2 * index + 2));
    pkg.Zip.Add(RelsPathOf(vpath), vrels.Text());
    pkg.DefaultExts.insert("vml");
    o << "<legacyDrawingHF r:id=\"" << rels.Add(std::string(RelBase) + "vmlDrawing", FromSub(vpath)) << "\"/>";
  }
  for (const char* n : {"drawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"})
    WriteRaw(o, s, n);
  o << "</worksheet>";
  // The preserved elements written above refer to these parts, so their ids go into the sheet's
  // relationships unchanged.
  for (const auto& rp : s.RawParts) {
    rels.AddWithId(rp.RelId.toStdString(), rp.RelType.toStdString(), "/" + pkg.RawPath(rp.Path));
    pkg.AddRaw(rp);
  }
  // Comes last because hyperlinks, drawings, comments and preserved parts have been adding to rels
  // up to here. A sheet without relationships gets no file.
  if (!rels.O.S.empty()) pkg.Zip.Add(RelsPathOf(part), rels.Text());
  return o.S;
}

// Gives a UTC time in the W3CDTF form, such as 2001-02-03T04:05:06Z. An invalid time is replaced
// by the current one, so the output for a workbook without dates changes from run to run.
std::string IsoDate(const QDateTime& dt) {
  return (dt.isValid() ? dt : QDateTime::currentDateTimeUtc()).toUTC().toString("yyyy-MM-ddTHH:mm:ssZ").toStdString();
}

}  // namespace

// The sequence of child elements in a worksheet, for code that needs it as data. SheetXml doesn't
// consult this list but follows the same order in its statements, so a change to one has to be
// made in the other. The vector is built on the first call and the reference stays valid for the
// program's lifetime.
const std::vector<const char*>& WorksheetElementOrder() {
  static const std::vector<const char*> order = {"sheetPr",
                                                 "dimension",
                                                 "sheetViews",
                                                 "sheetFormatPr",
                                                 "cols",
                                                 "sheetData",
                                                 "sheetCalcPr",
                                                 "sheetProtection",
                                                 "protectedRanges",
                                                 "scenarios",
                                                 "autoFilter",
                                                 "sortState",
                                                 "dataConsolidate",
                                                 "customSheetViews",
                                                 "mergeCells",
                                                 "phoneticPr",
                                                 "conditionalFormatting",
                                                 "dataValidations",
                                                 "hyperlinks",
                                                 "printOptions",
                                                 "pageMargins",
                                                 "pageSetup",
                                                 "headerFooter",
                                                 "rowBreaks",
                                                 "colBreaks",
                                                 "customProperties",
                                                 "cellWatches",
                                                 "ignoredErrors",
                                                 "smartTags",
                                                 "drawing",
                                                 "legacyDrawing",
                                                 "legacyDrawingHF",
                                                 "drawingHF",
                                                 "picture",
                                                 "oleObjects",
                                                 "controls",
                                                 "webPublishItems",
                                                 "tableParts",
                                                 "extLst"};
  return order;
}

// Builds the whole package in memory and returns its bytes. The order matters: taken paths are
// collected first, then the sheets are written, which fills the string table, the workbook's
// relationships and the list of sheet elements; the workbook part can follow only after that, and
// the content types come last because they describe what was added before. The workbook itself is
// not changed.
QByteArray WriteXlsx(const TWorkbook& wb) {
  TPackage pkg;
  CollectRawPaths(wb.RawParts, pkg.Paths);
  for (int i = 0; i < wb.SheetCount(); ++i) {
    CollectRawPaths(wb.Sheet(i)->RawParts, pkg.Paths);
    CollectRawPaths(wb.Sheet(i)->RawDrawingParts, pkg.Paths);
  }
  TSharedStrings sst;
  TRelsOut wbRels;
  TOut sheets;
  int sheetN = 0, drawings = 0, vmls = 0, commentsN = 0;
  for (int i = 0; i < wb.SheetCount(); ++i) {
    const std::string path = pkg.Free("xl/worksheets/sheet", "xml", sheetN);
    const std::string xmlText = SheetXml(wb, i, sst, pkg, path, drawings, vmls, commentsN);
    pkg.Add(path, xmlText, "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", 1);
    // Targets in the workbook's relationships are relative to xl/, so the three leading characters
    // are cut: worksheets/sheet1.xml.
    const std::string id = wbRels.Add(std::string(RelBase) + "worksheet", path.substr(3));
    const TWorksheet& s = *wb.Sheet(i);
    sheets << "<sheet";
    // The sheetId is the one-based position, so the ids are distinct and are renumbered with each
    // save. The link to the sheet's part goes through the relationship id, not this number or the
    // file name.
    sheets.Attr("name", s.Name()).Attr("sheetId", i + 1);
    if (s.State == TSheetState::Hidden) sheets << " state=\"hidden\"";
    if (s.State == TSheetState::VeryHidden) sheets << " state=\"veryHidden\"";
    sheets << " r:id=\"" << id << "\"/>";
  }
  pkg.Add("xl/styles.xml", WriteStyles(wb), "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  wbRels.Add(std::string(RelBase) + "styles", "styles.xml");
  {
    TOut o;
    o << XmlDecl << "<sst xmlns=\"" << NsMain << "\" count=\"" << sst.Count << "\" uniqueCount=\"" << sst.Unique
      << "\">";
    // The si elements were written as the sheets were processed, so they are copied in as a block
    // behind the final counts.
    o.S += sst.Items.S;
    o << "</sst>";
    pkg.Add("xl/sharedStrings.xml", o.S,
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml", 1);
    wbRels.Add(std::string(RelBase) + "sharedStrings", "sharedStrings.xml");
  }
  if (!wb.ThemeXml.isEmpty()) {
    // Bypasses TPackage::Add, which takes a std::string, so the content type has to be recorded by
    // hand on the next line.
    pkg.Zip.Add("xl/theme/theme1.xml", wb.ThemeXml);
    pkg.Overrides["/xl/theme/theme1.xml"] = "application/vnd.openxmlformats-officedocument.theme+xml";
    wbRels.Add(std::string(RelBase) + "theme", "theme/theme1.xml");
  }
  for (const auto& rp : wb.RawParts) {
    wbRels.AddWithId(rp.RelId.toStdString(), rp.RelType.toStdString(), "/" + pkg.RawPath(rp.Path));
    pkg.AddRaw(rp);
  }
  {
    TOut o;
    o << XmlDecl << "<workbook xmlns=\"" << NsMain << "\" xmlns:r=\"" << NsRel << "\">";
    if (wb.Date1904) o << "<workbookPr date1904=\"1\"/>";
    else o << "<workbookPr/>";
    // Brings the active sheet into the valid range. With no sheets the upper bound would be -1,
    // and clamp requires it not to be below the lower one, hence the inner max.
    o << "<bookViews><workbookView activeTab=\"" << std::clamp(wb.ActiveSheet, 0, std::max(0, wb.SheetCount() - 1))
      << "\"/></bookViews><sheets>" << sheets.S << "</sheets>";
    if (!wb.DefinedNames.empty()) {
      o << "<definedNames>";
      for (const auto& n : wb.DefinedNames) {
        // A name bound to a sheet index past the end is dropped, as its localSheetId would refer
        // to nothing. A negative index means the name applies to the whole workbook and is written
        // without that attribute.
        if (n.LocalSheet >= wb.SheetCount()) continue;
        o << "<definedName";
        o.Attr("name", n.Name);
        if (n.LocalSheet >= 0) o.Attr("localSheetId", n.LocalSheet);
        if (n.Hidden) o << " hidden=\"1\"";
        if (!n.Comment.isEmpty()) o.Attr("comment", n.Comment);
        o << ">";
        o.Text(n.Formula) << "</definedName>";
      }
      o << "</definedNames>";
    }
    if (!wb.CalcPr.isEmpty()) o.Raw(wb.CalcPr);
    else o << "<calcPr calcId=\"191029\"/>";
    o.Raw(wb.PivotCaches);
    o << "</workbook>";
    pkg.Add("xl/workbook.xml", o.S, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    pkg.Zip.Add("xl/_rels/workbook.xml.rels", wbRels.Text());
  }
  {
    TOut o;
    o << XmlDecl
      << "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    if (!wb.Title.isEmpty()) o << "<dc:title>", o.Text(wb.Title), o << "</dc:title>";
    if (!wb.Subject.isEmpty()) o << "<dc:subject>", o.Text(wb.Subject), o << "</dc:subject>";
    if (!wb.Author.isEmpty()) o << "<dc:creator>", o.Text(wb.Author), o << "</dc:creator>";
    if (!wb.LastSavedBy.isEmpty()) o << "<cp:lastModifiedBy>", o.Text(wb.LastSavedBy), o << "</cp:lastModifiedBy>";
    o << "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" << IsoDate(wb.Created) << "</dcterms:created>";
    o << "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" << IsoDate(wb.Modified) << "</dcterms:modified>";
    o << "</cp:coreProperties>";
    pkg.Add("docProps/core.xml", o.S, "application/vnd.openxmlformats-package.core-properties+xml");
    TOut a;
    a << XmlDecl
      << "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>Ulvek</"
         "Application>";
    if (!wb.Company.isEmpty()) a << "<Company>", a.Text(wb.Company), a << "</Company>";
    a << "</Properties>";
    pkg.Add("docProps/app.xml", a.S, "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  }
  {
    // The package's entry point: a reader starts here to find the workbook and the two property
    // parts. Nothing else is added to this file, so plain fixed ids are enough.
    TRelsOut r;
    r.AddWithId("rId1", std::string(RelBase) + "officeDocument", "xl/workbook.xml");
    r.AddWithId("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                "docProps/core.xml");
    r.AddWithId("rId3", std::string(RelBase) + "extended-properties", "docProps/app.xml");
    pkg.Zip.Add("_rels/.rels", r.Text());
  }
  {
    TOut o;
    o << XmlDecl << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    o << "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
    o << "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // The VML parts are added straight to the zip without an override, so this default is what
    // gives them their type. It is written only if a sheet had comments or header pictures.
    if (pkg.DefaultExts.count("vml"))
      o << "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>";
    // One default per image extension in use. Where a part has both a default and an override, the
    // override decides, which is how the worksheets get their type in spite of the general xml
    // default.
    for (const auto& [ext, type] : pkg.ExtTypes)
      o << "<Default Extension=\"" << ext << "\" ContentType=\"" << type << "\"/>";
    for (const auto& [path, type] : pkg.Overrides) {
      o << "<Override";
      o.Attr("PartName", QString::fromStdString(path)).Attr("ContentType", QString::fromStdString(type));
      o << "/>";
    }
    o << "</Types>";
    pkg.Zip.Add("[Content_Types].xml", o.S);
  }
  return pkg.Zip.Finish();
}

// Writes through QSaveFile, which fills a temporary file and puts it in place of the target on
// commit. On any failure the function returns false and an existing file at path stays as it was.
// The error pointer may be null; if given, it receives the path and the system's message, and it
// is left alone on success.
bool WriteXlsxFile(const TWorkbook& workbook, const QString& path, QString* error) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  // Built after the open succeeded, so a path that can't be written is reported before the work of
  // building the package is done.
  const QByteArray bytes = WriteXlsx(workbook);
  // QSaveFile's commit loses a failed flush of buffered bytes: flush first,
  // so that a file cut short is never put in place.
  if (f.write(bytes) != bytes.size() || !f.flush() || !f.commit()) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

}  // namespace ulvek
