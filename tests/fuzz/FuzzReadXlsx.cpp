// Fuzz target: the XLSX reader. Besides never crashing or running away, a
// read either gives a workbook and no error, or no workbook and an error; a
// workbook read is written and read again.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "reports/workbook/Xlsx.h"

using namespace ulvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TXlsxReadOptions options;
  options.Limits.MaxUnpackedSize = 16 << 20;
  const TXlsxReadResult r = ReadXlsx(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), options);
  if (bool(r.Workbook) == !r.Error.isEmpty()) std::abort();
  if (r.Workbook) {
    const TXlsxReadResult again = ReadXlsx(WriteXlsx(*r.Workbook), options);
    if (!again.Workbook) std::abort();
    if (again.Workbook->SheetCount() != r.Workbook->SheetCount()) std::abort();
  }
  return 0;
}
