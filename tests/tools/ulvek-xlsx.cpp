// ulvek-xlsx: looks inside an XLSX file as the workbook model reads it.
//
//   ulvek-xlsx dump FILE      one JSON document of what the model read
//   ulvek-xlsx copy IN OUT    reads and writes back
//
// Errors go to stderr with exit code 1; wrong use gives exit code 2.

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "reports/workbook/Xlsx.h"

using namespace ulvek;
using nlohmann::ordered_json;

namespace {

// Gives UTF-8, which the JSON library needs for its strings.
std::string S(const QString& s) { return s.toStdString(); }

// The switch has no default, so a compiler can warn when a new cell kind is not handled. The
// return after it serves values outside the enum.
const char* KindName(TCellKind k) {
  switch (k) {
    case TCellKind::Empty: return "empty";
    case TCellKind::Number: return "number";
    case TCellKind::Text: return "text";
    case TCellKind::RichText: return "richtext";
    case TCellKind::Boolean: return "boolean";
    case TCellKind::Error: return "error";
  }
  return "";
}

// Keeps the JSON type of a value: numbers stay numbers and an empty cell becomes null. Booleans
// are held in Number, where anything but 0 is true. Texts, rich texts and errors all come out as a
// plain string, and "kind" in the dump tells them apart.
ordered_json Value(const TCellValue& v) {
  switch (v.Kind) {
    case TCellKind::Number: return v.Number;
    case TCellKind::Boolean: return v.Number != 0;
    case TCellKind::Empty: return nullptr;
    default: return S(v.Text);
  }
}

// The offsets are written as the model holds them, without converting their unit.
ordered_json Anchor(const TAnchorPoint& p) {
  return ordered_json{{"cell", S(CellReference(p.Row, p.Col))}, {"rowOffset", p.RowOffset}, {"colOffset", p.ColOffset}};
}

// Builds the whole document in memory. Keys appear in the order they are set here, so the dumps of
// two files can be compared line by line.
ordered_json Dump(const TWorkbook& wb) {
  ordered_json out;
  out["author"] = S(wb.Author);
  out["lastSavedBy"] = S(wb.LastSavedBy);
  out["date1904"] = wb.Date1904;
  out["activeSheet"] = wb.ActiveSheet;
  ordered_json sheets = ordered_json::array();
  for (int i = 0; i < wb.SheetCount(); ++i) {
    const TWorksheet& s = *wb.Sheet(i);
    ordered_json j;
    j["name"] = S(s.Name());
    // Any state other than visible or hidden is shown as veryHidden.
    j["state"] = s.State == TSheetState::Visible ? "visible" : s.State == TSheetState::Hidden ? "hidden" : "veryHidden";
    ordered_json cells = ordered_json::array();
    for (const auto& [row, info] : s.Rows())
      for (const TCell& c : info.Cells) {
        ordered_json cj;
        cj["ref"] = S(CellReference(row, c.Col));
        cj["kind"] = KindName(c.Value.Kind);
        // The key tells where the value comes from: a cell with a formula has "formula" and
        // "cached", the value stored with it, and any other cell has "value". Nothing is
        // calculated here.
        if (c.Formula) {
          cj["formula"] = S(c.Formula->Text);
          cj["cached"] = Value(c.Value);
        } else {
          cj["value"] = Value(c.Value);
        }
        // A number format without a code of its own is shown by its built-in number, so id 14
        // gives "#14".
        cj["format"] = S(wb.Format(c.Format).NumberFormat.Code.isEmpty()
                             ? QStringLiteral("#%1").arg(wb.Format(c.Format).NumberFormat.BuiltinId)
                             : wb.Format(c.Format).NumberFormat.Code);
        cells.push_back(cj);
      }
    j["cells"] = cells;
    ordered_json merged = ordered_json::array();
    for (const auto& m : s.MergedCells) merged.push_back(S(RangeReference(m)));
    j["merged"] = merged;
    ordered_json widths = ordered_json::object();
    // Only columns with an entry in the model are listed, each under its column name.
    for (const auto& [col, ci] : s.Columns()) widths[S(ColumnName(col))] = s.ColumnWidth(col);
    j["columnWidths"] = widths;
    ordered_json heights = ordered_json::object();
    // A negative height means the row sets none of its own, and such a row is left out unless it
    // is hidden. JSON keys are strings, hence the conversion of the row number.
    for (const auto& [row, ri] : s.Rows())
      if (ri.Height >= 0 || ri.Hidden) heights[std::to_string(row)] = s.RowHeight(row);
    j["rowHeights"] = heights;
    // Looked up for this sheet by its index. Both names also appear under "definedNames", which is
    // not filtered.
    const TDefinedName* area = wb.FindName("_xlnm.Print_Area", i);
    const TDefinedName* titles = wb.FindName("_xlnm.Print_Titles", i);
    // Both branches have to be JSON values. With a bare string and nullptr, the null would be
    // converted to std::string, which must not be built from a null pointer.
    j["printArea"] = area ? ordered_json(S(area->Formula)) : ordered_json(nullptr);
    j["printTitles"] = titles ? ordered_json(S(titles->Formula)) : ordered_json(nullptr);
    const TPageSetup& p = s.PageSetup;
    // The JSON library turns a list of pairs that begin with a string into an object, and a list
    // of plain numbers into an array. So "dpi", "centered" and "margins" become arrays whose
    // values are told apart by position alone.
    j["pageSetup"] = {
        {"paperSize", p.PaperSize},
        {"orientation", p.Orientation == TOrientation::Landscape  ? "landscape"
                        : p.Orientation == TOrientation::Portrait ? "portrait"
                                                                  : "default"},
        {"scale", p.Scale},
        {"fitToPage", p.FitToPage},
        {"fitWidth", p.FitWidth},
        {"fitHeight", p.FitHeight},
        {"dpi", {p.HorizontalDpi, p.VerticalDpi}},
        {"firstPageNumber", p.FirstPageNumber},
        {"pageOrder", p.PageOrder == TPageOrder::OverThenDown ? "overThenDown" : "downThenOver"},
        {"centered", {p.CenterHorizontally, p.CenterVertically}},
        {"margins", {p.LeftMargin, p.RightMargin, p.TopMargin, p.BottomMargin, p.HeaderMargin, p.FooterMargin}},
        {"gridlines", p.PrintGridlines},
        {"headings", p.PrintHeadings},
        {"rowBreaks", p.RowBreaks},
        {"colBreaks", p.ColBreaks}};
    const THeaderFooter& h = s.HeaderFooter;
    ordered_json pics = ordered_json::object();
    // The names follow the slots of h.Pictures: 0 to 2 are the header from left to right, 3 to 5
    // the footer. A slot without data is skipped, so a sheet without such pictures gives an empty
    // object.
    static const char* const sections[] = {"leftHeader", "centerHeader", "rightHeader",
                                           "leftFooter", "centerFooter", "rightFooter"};
    for (int k = 0; k < 6; ++k)
      if (!h.Pictures[size_t(k)].Data.isEmpty())
        pics[sections[k]] = {{"fileName", S(h.Pictures[size_t(k)].FileName)},
                             {"bytes", h.Pictures[size_t(k)].Data.size()},
                             {"width", h.Pictures[size_t(k)].Width},
                             {"height", h.Pictures[size_t(k)].Height}};
    j["headerFooter"] = {{"header", S(h.DefaultHeader)},
                         {"footer", S(h.DefaultFooter)},
                         {"firstHeader", S(h.FirstHeader)},
                         {"firstFooter", S(h.FirstFooter)},
                         {"evenHeader", S(h.EvenHeader)},
                         {"evenFooter", S(h.EvenFooter)},
                         {"differentFirst", h.DiffFirstPage},
                         {"differentOddEven", h.DiffEvenPages},
                         {"scaleWithDoc", h.ScaleWithDoc},
                         {"alignWithMargins", h.AlignWithMargins},
                         {"pictures", pics}};
    ordered_json pictures = ordered_json::array();
    for (const auto& pic : s.Pictures) {
      ordered_json pj;
      pj["name"] = S(pic.Name);
      pj["anchor"] = pic.Kind == TAnchorKind::TwoCell   ? "twoCell"
                     : pic.Kind == TAnchorKind::OneCell ? "oneCell"
                                                        : "absolute";
      // The keys depend on the anchor: two-cell has "from" and "to", one-cell has "from" and
      // "size", absolute has "position" and "size". A size is left out for two-cell pictures
      // because the two corners determine it.
      if (pic.Kind != TAnchorKind::Absolute) pj["from"] = Anchor(pic.From);
      if (pic.Kind == TAnchorKind::TwoCell) pj["to"] = Anchor(pic.To);
      if (pic.Kind == TAnchorKind::Absolute) pj["position"] = {pic.X, pic.Y};
      if (pic.Kind != TAnchorKind::TwoCell) pj["size"] = {pic.Width, pic.Height};
      pictures.push_back(pj);
    }
    j["pictures"] = pictures;
    sheets.push_back(j);
  }
  out["sheets"] = sheets;
  ordered_json names = ordered_json::array();
  // A negative LocalSheet means the name belongs to the whole workbook; its sheet is then null.
  for (const auto& n : wb.DefinedNames)
    names.push_back(
        {{"name", S(n.Name)},
         {"sheet", n.LocalSheet >= 0 ? ordered_json(S(wb.Sheet(n.LocalSheet)->Name())) : ordered_json(nullptr)},
         {"formula", S(n.Formula)}});
  out["definedNames"] = names;
  return out;
}

// Returns the exit code for wrong use, so that main can end with its result.
int Usage() {
  std::fprintf(stderr, "usage: ulvek-xlsx dump FILE\n       ulvek-xlsx copy IN OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Has to come before args[1] and args[2] are read. The program name counts too, so "dump FILE"
  // has three entries and "copy IN OUT" four.
  if (args.size() < 3) return Usage();
  const QString command = args[1];
  // Each command takes an exact number of arguments; one too many is wrong use, as is an unknown
  // command.
  if ((command == "dump" && args.size() != 3) || (command == "copy" && args.size() != 4) ||
      (command != "dump" && command != "copy"))
    return Usage();
  const TXlsxReadResult r = ReadXlsxFile(args[2]);
  if (!r.Workbook) {
    // The message goes out in the local 8-bit encoding, while the JSON on stdout is UTF-8.
    std::fprintf(stderr, "ulvek-xlsx: %s\n", r.Error.toLocal8Bit().constData());
    return 1;
  }
  if (command == "dump") {
    std::cout << Dump(*r.Workbook).dump(2) << "\n";
    return 0;
  }
  QString error;
  // OUT is written from the model and not copied byte by byte, so it shows what survives reading
  // and writing.
  if (!WriteXlsxFile(*r.Workbook, args[3], &error)) {
    std::fprintf(stderr, "ulvek-xlsx: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
