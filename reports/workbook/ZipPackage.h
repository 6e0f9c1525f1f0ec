#pragma once
// The zip container of an XLSX file. Reading is bounded, because packages
// come from outside (templates of the central server, files users edited in
// their spreadsheet programs); writing is a plain deflate writer with fixed
// time stamps, so that the same workbook always gives the same bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ulvek {

struct TZipLimits {
  int MaxEntries = 10000;
  qint64 MaxUnpackedSize = qint64(256) << 20;  // all entries together
  // A part above MinRatioCheckSize that inflates more than MaxRatio times its
  // compressed size is refused.
  qint64 MinRatioCheckSize = qint64(1) << 20;
  int MaxRatio = 200;
};

class TZipReader {
 public:
  TZipReader();
  ~TZipReader();
  // False with *error set when the bytes are no zip or break a limit. Entry
  // names with "..", a leading "/" or a backslash are left out.
  bool Open(const QByteArray& bytes, const TZipLimits& limits, QString* error);
  bool Has(const std::string& name) const;
  // The bytes of an entry; false with *error naming it when it cannot be read,
  // is larger than it says or breaks a limit.
  bool Read(const std::string& name, QByteArray& out, QString* error);
  std::vector<std::string> Names() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> d_;
};

class TZipWriter {
 public:
  // Adds an entry, deflated at the given zlib level (0 stores it).
  void Add(const std::string& name, const QByteArray& data, int level = 6);
  void Add(const std::string& name, const std::string& data, int level = 6);
  QByteArray Finish();

 private:
  struct TEntry {
    std::string Name;
    uint32_t Crc, CompressedSize, Size, Offset;
    uint16_t Method;
  };
  void AddRaw(const std::string& name, const char* data, size_t size, int level);
  QByteArray out_;
  std::vector<TEntry> entries_;
};

}  // namespace ulvek
