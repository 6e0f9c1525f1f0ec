// Fuzz target: the reader of the browser client's zip archive. Besides never
// reading outside the archive or crashing: a read either gives entries
// within the limits and no reason, or a reason.

#include <unistd.h>

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "webapi/server/WebClientArchive.h"

using namespace ulvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString path = QStringLiteral("/tmp/fuzz-web-client-%1.zip").arg(getpid());
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  TArchiveLimits limits;
  limits.MaxEntries = 64;
  limits.MaxBytes = 1 << 20;
  std::vector<TZipEntry> entries;
  std::string why;
  if (ReadZipArchive(path, entries, why, limits)) {
    if (!why.empty() || entries.size() > limits.MaxEntries) abort();
    size_t total = 0;
    for (const TZipEntry& e : entries) total += e.Data.size();
    if (total > limits.MaxBytes) abort();
  } else if (why.empty()) {
    abort();
  }
  return 0;
}
