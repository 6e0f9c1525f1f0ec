/*
 * Reads and writes zip packages held in memory. The reader goes through libzip: Open indexes the
 * acceptable entry names and checks the declared totals, then Read unpacks one entry at a time and
 * checks the real sizes against the same limits. The writer builds the format by hand: AddRaw
 * appends a header and the data to out_ and notes the entry, and Finish turns these notes into the
 * central directory. Entry offsets count from the start of out_, so nothing else may be put in
 * front of it.
 */
#include "reports/workbook/ZipPackage.h"

#include <zip.h>
#include <zlib.h>

#include <cstring>

namespace ulvek {

struct TZipReader::TImpl {
  // Must outlive Zip. The destructor body discards the archive before the members are destroyed,
  // so the order holds.
  QByteArray Bytes;  // libzip reads from this buffer
  zip_t* Zip = nullptr;
  std::map<std::string, zip_uint64_t> Index;
  TZipLimits Limits;
  // Total bytes of the successful reads since Open; a part read twice counts twice.
  qint64 Unpacked = 0;
  ~TImpl() {
    if (Zip) zip_discard(Zip);
  }
};

TZipReader::TZipReader() : d_(std::make_unique<TImpl>()) {}
TZipReader::~TZipReader() = default;

bool TZipReader::Open(const QByteArray& bytes, const TZipLimits& limits, QString* error) {
  // A fresh TImpl drops the former archive, its index and its unpacked count, so a reader can be
  // opened again.
  d_ = std::make_unique<TImpl>();
  d_->Bytes = bytes;
  d_->Limits = limits;
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 tells libzip not to free the buffer, which stays owned by Bytes.
  zip_source_t* src = zip_source_buffer_create(d_->Bytes.constData(), zip_uint64_t(d_->Bytes.size()), 0, &ze);
  if (!src) {
    if (error) *error = QStringLiteral("the file cannot be read as a zip package");
    zip_error_fini(&ze);
    return false;
  }
  d_->Zip = zip_open_from_source(src, ZIP_RDONLY, &ze);
  if (!d_->Zip) {
    // libzip takes over the source only when the open succeeds; after a failure it must be freed
    // here.
    zip_source_free(src);
    if (error)
      *error = QStringLiteral("the file is not a zip package (%1)").arg(QString::fromUtf8(zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return false;
  }
  zip_error_fini(&ze);
  const zip_int64_t n = zip_get_num_entries(d_->Zip, 0);
  if (n < 0 || n > limits.MaxEntries) {
    if (error) *error = QStringLiteral("the package holds %1 entries, more than %2").arg(n).arg(limits.MaxEntries);
    return false;
  }
  qint64 declared = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(d_->Zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    const std::string name = st.name;
    // Skipped entries are not in Index, so Has, Names and Read treat them as absent. The ".." test
    // works on the whole name, so "a..b.xml" is left out too.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
      continue;
    if (st.valid & ZIP_STAT_SIZE) declared += qint64(st.size);
    // When a name occurs twice, the later entry replaces the earlier one.
    d_->Index[name] = zip_uint64_t(i);
  }
  if (declared > limits.MaxUnpackedSize) {
    if (error)
      *error = QStringLiteral("the package unpacks to %1 bytes, more than the limit of %2")
                   .arg(declared)
                   .arg(limits.MaxUnpackedSize);
    return false;
  }
  return true;
}

bool TZipReader::Has(const std::string& name) const { return d_->Index.count(name) > 0; }

std::vector<std::string> TZipReader::Names() const {
  std::vector<std::string> r;
  // The map keeps its keys sorted, so the names come in byte order, not in package order.
  for (const auto& [n, i] : d_->Index) r.push_back(n);
  return r;
}

bool TZipReader::Read(const std::string& name, QByteArray& out, QString* error) {
  const QString part = QString::fromStdString(name);
  // Clears out on each failure, so a caller never sees a half-read part.
  auto fail = [&](const QString& why) {
    if (error) *error = part + ": " + why;
    out.clear();
    return false;
  };
  auto it = d_->Index.find(name);
  if (it == d_->Index.end()) return fail(QStringLiteral("the part is missing"));
  zip_stat_t st;
  if (zip_stat_index(d_->Zip, it->second, 0, &st) != 0) return fail(QStringLiteral("the entry cannot be read"));
  const qint64 size = qint64(st.size);
  const qint64 comp = qint64(st.comp_size);
  // Testing comp first avoids a division by zero. With the default limits, a part of 2,097,152
  // bytes packed into 10,000 has the ratio 209 and is refused; a part of 1 MiB or less skips this
  // test.
  if (size > d_->Limits.MinRatioCheckSize && (comp <= 0 || size / comp > d_->Limits.MaxRatio))
    return fail(QStringLiteral("the part inflates more than %1 times its packed size").arg(d_->Limits.MaxRatio));
  if (d_->Unpacked + size > d_->Limits.MaxUnpackedSize)
    return fail(
        QStringLiteral("the package unpacks to more than the limit of %1 bytes").arg(d_->Limits.MaxUnpackedSize));
  zip_file_t* f = zip_fopen_index(d_->Zip, it->second, 0);
  if (!f) return fail(QStringLiteral("the entry cannot be opened (%1)").arg(QString::fromUtf8(zip_strerror(d_->Zip))));
  // The spare byte lets a part that is longer than declared show itself: got can then reach size +
  // 1. It also keeps the buffer from being full at got == size, so a result of 0 really means the
  // end of the data.
  out.resize(size + 1);
  qint64 got = 0;
  for (;;) {
    const zip_int64_t r = zip_fread(f, out.data() + got, zip_uint64_t(out.size() - got));
    if (r < 0) {
      QString why = QString::fromUtf8(zip_file_strerror(f));
      zip_fclose(f);
      return fail(QStringLiteral("the entry is damaged (%1)").arg(why));
    }
    if (r == 0) break;
    got += r;
    if (got > size) {
      zip_fclose(f);
      return fail(QStringLiteral("the part inflates to more than its declared size of %1 bytes").arg(size));
    }
  }
  zip_fclose(f);
  if (got != size) return fail(QStringLiteral("the part is shorter than its declared size"));
  out.resize(got);
  d_->Unpacked += got;
  return true;
}

// ---- writer ----------------------------------------------------------------------

namespace {
// Zip fields are little-endian, so the low byte goes first whatever the byte order of the machine.
void Put16(QByteArray& b, uint32_t v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// 1980-01-01 00:00, the zip format's first date.
constexpr uint16_t DosTime = 0;
// The year counts from 1980 above bit 9, the month starts at bit 5 and the day at bit 0: 0 + 32 +
// 1 = 33.
constexpr uint16_t DosDate = (0 << 9) | (1 << 5) | 1;
}  // namespace

void TZipWriter::Add(const std::string& name, const QByteArray& data, int level) {
  AddRaw(name, data.constData(), size_t(data.size()), level);
}
void TZipWriter::Add(const std::string& name, const std::string& data, int level) {
  AddRaw(name, data.data(), data.size(), level);
}

void TZipWriter::AddRaw(const std::string& name, const char* data, size_t size, int level) {
  TEntry e;
  e.Name = name;
  e.Size = uint32_t(size);
  e.Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data), uInt(size)));
  // Taken before the header is appended, because the directory must point at the start of the
  // header.
  e.Offset = uint32_t(out_.size());
  QByteArray packed;
  e.Method = 0;
  // Empty data is stored even when a level is given, so Method stays 0 and both sizes are 0.
  if (level > 0 && size > 0) {
    z_stream zs{};
    // Negative window bits give a raw deflate stream without the zlib header and checksum, as zip
    // entries need.
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room for
    // the whole stream.
    packed.resize(int(deflateBound(&zs, uLong(size))));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = uInt(size);
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = uInt(packed.size());
    deflate(&zs, Z_FINISH);
    packed.resize(int(zs.total_out));
    deflateEnd(&zs);
    e.Method = 8;
  }
  e.CompressedSize = e.Method ? uint32_t(packed.size()) : e.Size;
  // The order and width of these fields are fixed by the zip format. CRC and sizes stand before
  // the data, which is why the data is packed first.
  Put32(out_, 0x04034b50);
  Put16(out_, 20);
  Put16(out_, 0x0800);  // UTF-8 names
  Put16(out_, e.Method);
  Put16(out_, DosTime);
  Put16(out_, DosDate);
  Put32(out_, e.Crc);
  Put32(out_, e.CompressedSize);
  Put32(out_, e.Size);
  Put16(out_, uint32_t(name.size()));
  Put16(out_, 0);
  out_.append(name.data(), int(name.size()));
  if (e.Method) out_.append(packed);
  else out_.append(data, int(size));
  entries_.push_back(e);
}

QByteArray TZipWriter::Finish() {
  // Taken before the first directory record is appended; the end record needs both this start and
  // the size worked out after the loop.
  const uint32_t dirStart = uint32_t(out_.size());
  for (const TEntry& e : entries_) {
    Put32(out_, 0x02014b50);
    Put16(out_, 20);
    Put16(out_, 20);
    Put16(out_, 0x0800);
    Put16(out_, e.Method);
    Put16(out_, DosTime);
    Put16(out_, DosDate);
    Put32(out_, e.Crc);
    Put32(out_, e.CompressedSize);
    Put32(out_, e.Size);
    Put16(out_, uint32_t(e.Name.size()));
    Put16(out_, 0);
    Put16(out_, 0);
    Put16(out_, 0);
    Put16(out_, 0);
    Put32(out_, 0);
    Put32(out_, e.Offset);
    out_.append(e.Name.data(), int(e.Name.size()));
  }
  const uint32_t dirSize = uint32_t(out_.size()) - dirStart;
  Put32(out_, 0x06054b50);
  Put16(out_, 0);
  Put16(out_, 0);
  // The count is written twice, once for this disk and once for the whole archive, which are the
  // same in a single-file package.
  Put16(out_, uint32_t(entries_.size()));
  Put16(out_, uint32_t(entries_.size()));
  Put32(out_, dirSize);
  Put32(out_, dirStart);
  Put16(out_, 0);
  QByteArray r = std::move(out_);
  // A moved-from array has no promised content, so it is cleared; the writer can then start a new
  // package.
  out_.clear();
  entries_.clear();
  return r;
}

}  // namespace ulvek
