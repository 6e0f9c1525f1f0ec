// Fuzz target: the XLSX reader. An input that begins with "XLSX-PARTS\n" is
// the text of the parts themselves, separated by zero bytes (workbook, its
// relationships, sheet, styles, shared strings, sheet relationships,
// drawing, header-picture drawing), packed here without compression so that
// the mutations reach the XML readers; any other input is read as the
// package. Besides never crashing or running away, a read either gives a
// workbook and no error, or no workbook and an error; a workbook read is
// written, and our own output must read again.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reports/workbook/Xlsx.h"

using namespace ulvek;

namespace {

QByteArray Pack(std::string_view text) {
  static const char* const names[] = {"xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
                                      "xl/worksheets/sheet1.xml", "xl/styles.xml",
                                      "xl/sharedStrings.xml",     "xl/worksheets/_rels/sheet1.xml.rels",
                                      "xl/drawings/drawing1.xml", "xl/drawings/vmlDrawing1.vml"};
  TZipWriter zip;
  zip.Add("_rels/.rels",
          std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"),
          0);
  size_t start = 0;
  for (const char* name : names) {
    if (start > text.size()) break;
    size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    zip.Add(name, std::string(text.substr(start, end - start)), 0);
    start = end + 1;
  }
  zip.Add("xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10", 24), 0);
  return zip.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string_view prefix = "XLSX-PARTS\n";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const QByteArray bytes = input.substr(0, prefix.size()) == prefix ? Pack(input.substr(prefix.size()))
                                                                    : QByteArray(input.data(), qsizetype(size));
  TXlsxReadOptions options;
  options.Limits.MaxUnpackedSize = 16 << 20;
  const TXlsxReadResult r = ReadXlsx(bytes, options);
  if (bool(r.Workbook) == !r.Error.isEmpty()) std::abort();
  if (r.Workbook) {
    const TXlsxReadResult again = ReadXlsx(WriteXlsx(*r.Workbook), options);
    if (!again.Workbook) std::abort();
    if (again.Workbook->SheetCount() != r.Workbook->SheetCount()) std::abort();
  }
  return 0;
}
