/*
 * Installs the web client from a zip archive. The archive is read completely into memory, with
 * every entry checked against the limits, its declared size and its checksum. The entries are then
 * mapped to paths in a staging folder beside the client folder, written there, flattened and
 * stamped with the archive's hash. Only a complete staging folder is renamed to the client folder.
 * Each failure stops the work and leaves its reason in the caller's string.
 */
#include "webapi/server/WebClientArchive.h"

#include <sys/stat.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstring>

#include "data/codec/Digests.h"
#include "data/codec/RawDeflate.h"
#include "webapi/server/WebPaths.h"

namespace ulvek {
namespace {

// Reads a little-endian number: the bytes 50 4B 05 06 give 0x06054B50. The casts to uint8_t keep
// bytes from 0x80 up from being sign-extended. Nothing checks the range here, so the caller must
// know that at + 3 lies inside b.
uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// Always returns false, so that a caller can set the reason and leave in one statement.
bool Fail(std::string& why, std::string text) {
  why = std::move(text);
  return false;
}

// Links are tested before existence: a link is removed itself, not what it points to, and a
// dangling link would otherwise count as missing. A path that does not exist is a success.
bool RemoveTree(const QString& path) {
  QFileInfo info(path);
  if (info.isSymLink() || info.isFile()) return QFile::remove(path);
  if (!info.exists()) return true;
  return QDir(path).removeRecursively();
}

// Moves the content of folder/build into folder and removes "build".
void FlattenBuild(const QString& folder) {
  const QString build = folder + QStringLiteral("build");
  const QFileInfo info(build);
  if (!info.isDir() || info.isSymLink()) return;
  QDir dir(build);
  for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QString target = folder + e.fileName();
    // QDir::rename does not overwrite, so an entry of the same name beside "build" has to go
    // first; the one from "build" wins.
    RemoveTree(target);
    QDir().rename(e.absoluteFilePath(), target);
  }
  QDir(build).removeRecursively();
}

}  // namespace

// Fills entries in directory order. On failure the list may still hold the entries read before the
// broken one, so it is usable only after true.
bool ReadZipArchive(const QString& path, std::vector<TZipEntry>& entries, std::string& why,
                    const TArchiveLimits& limits) {
  entries.clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return Fail(why, "cannot be read");
  // Bounds the memory before the file is read whole; the 64 MB on top leave room for headers and
  // names.
  if (f.size() > qint64(limits.MaxBytes) + (64 << 20)) return Fail(why, "too large");
  const QByteArray raw = f.readAll();
  const std::string b(raw.constData(), size_t(raw.size()));
  // the end of the central directory, searched from the end (comment up to 64 KB)
  if (b.size() < 22) return Fail(why, "not a zip archive");
  size_t eocd = std::string::npos;
  // The condition decrements i before the body runs, so the first position tried is size - 22, the
  // last where the fixed 22 bytes of the record fit. A file of 1000 bytes starts at 978.
  for (size_t i = b.size() - 22 + 1; i-- > 0 && b.size() - i <= 22 + 65535;)
    if (U32(b, i) == 0x06054b50) {
      eocd = i;
      break;
    }
  if (eocd == std::string::npos) return Fail(why, "not a zip archive (no directory)");
  const size_t count = U16(b, eocd + 10);
  const size_t dirSize = U32(b, eocd + 12), dirOffset = U32(b, eocd + 16);
  if (count == 0xFFFF || dirOffset == 0xFFFFFFFF) return Fail(why, "zip64 archives are not read");
  if (count > limits.MaxEntries) return Fail(why, "too many entries");
  // The directory must end before its end record, so eocd serves as the upper bound for all
  // directory reads below.
  if (size_t(dirOffset) + dirSize > eocd) return Fail(why, "truncated directory");
  size_t p = dirOffset, total = 0;
  for (size_t n = 0; n < count; ++n) {
    if (p + 46 > eocd || U32(b, p) != 0x02014b50) return Fail(why, "broken directory");
    const uint16_t madeBy = U16(b, p + 4), flags = U16(b, p + 8), method = U16(b, p + 10);
    const uint32_t crc = U32(b, p + 16), csize = U32(b, p + 20), usize = U32(b, p + 24);
    const uint16_t nameLen = U16(b, p + 28), extraLen = U16(b, p + 30), commentLen = U16(b, p + 32);
    const uint32_t external = U32(b, p + 38), local = U32(b, p + 42);
    if (p + 46 + nameLen > eocd) return Fail(why, "broken directory");
    TZipEntry e;
    e.Name = b.substr(p + 46, nameLen);
    p += 46 + size_t(nameLen) + extraLen + commentLen;
    if (flags & 1) return Fail(why, "encrypted entry " + e.Name);
    // The high byte of "made by" names the system that wrote the entry. For 3, Unix, the upper
    // half of the external attributes holds the file mode, which is where a symbolic link shows.
    const uint8_t system = uint8_t(madeBy >> 8);
    const uint32_t mode = external >> 16;
    e.Link = system == 3 && (mode & S_IFMT) == S_IFLNK;
    e.Folder = !e.Name.empty() && e.Name.back() == '/';
    // Adds up the declared sizes, so the limit stops an oversized archive before this entry is
    // unpacked.
    total += usize;
    if (total > limits.MaxBytes) return Fail(why, "too large when unpacked");
    // offsets and sizes are 32-bit fields: added in size_t, they cannot wrap
    if (size_t(local) + 30 > b.size() || U32(b, local) != 0x04034b50) return Fail(why, "broken entry " + e.Name);
    // The name and extra lengths are taken from the local header, because its extra field may
    // differ in length from the one in the directory. The data sizes come from the directory.
    const size_t data = size_t(local) + 30 + U16(b, local + 26) + U16(b, local + 28);
    if (data > b.size() || size_t(csize) > b.size() - data) return Fail(why, "truncated entry " + e.Name);
    const std::string_view packed(b.data() + data, csize);
    if (method == 0) e.Data.assign(packed);
    else if (method == 8) {
      if (!InflateRaw(packed, e.Data, usize)) return Fail(why, "broken entry " + e.Name);
    } else return Fail(why, "unknown compression of " + e.Name);
    // Stored and deflated entries alike must match both the size and the CRC-32 of the directory.
    if (e.Data.size() != usize ||
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()), uInt(e.Data.size()))) != crc)
      return Fail(why, "damaged entry " + e.Name);
    entries.push_back(std::move(e));
  }
  return true;
}

bool UnpackWebClient(const QString& archive, const QString& dataFolder, std::string& why, const TArchiveLimits& limits) {
  std::vector<TZipEntry> entries;
  if (!ReadZipArchive(archive, entries, why, limits)) return false;
  if (entries.empty()) return Fail(why, "the archive has no entries");
  QString data = QDir::cleanPath(dataFolder) + QLatin1Char('/');
  const QString folder = data + QStringLiteral("webapi/");
  // the archive carries its own top folder when its first entry does
  const bool topFolder = entries.front().Name.find("webapi") != std::string::npos;
  // everything is checked before anything is written
  const QString staging = data + QStringLiteral("webapi.new/");
  // Points into entries, which therefore must not change until the files are written.
  std::vector<std::pair<QString, const TZipEntry*>> targets;
  for (const TZipEntry& e : entries) {
    if (e.Link) return Fail(why, "a link in the archive: " + e.Name);
    std::string name = e.Name;
    if (topFolder) {
      if (name.rfind("webapi/", 0) != 0 && name != "webapi") return Fail(why, "an entry outside \"webapi\": " + name);
      // "webapi/index.html" becomes "index.html"; the top folder's own entry becomes empty and is
      // skipped, since the staging folder stands for it.
      name = name == "webapi" ? std::string() : name.substr(7);
      if (name.empty()) continue;
    }
    const auto path = EntryPathInside(staging, name);
    if (!path) return Fail(why, "an entry that leaves its folder: " + e.Name);
    targets.emplace_back(*path, &e);
  }
  // Clears what an interrupted earlier run may have left, so that no stale file gets into the new
  // client.
  RemoveTree(staging);
  if (!QDir().mkpath(staging)) return Fail(why, "cannot create " + staging.toStdString());
  for (const auto& [path, e] : targets) {
    if (e->Folder) {
      if (!QDir().mkpath(path)) return Fail(why, "cannot create " + path.toStdString());
      continue;
    }
    // An archive need not list a folder before the files in it, or at all.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(e->Data.data(), qint64(e->Data.size())) != qint64(e->Data.size())) {
      RemoveTree(staging);
      return Fail(why, "cannot write " + path.toStdString());
    }
  }
  // Runs before the hash is written, so a ".hash" file inside "build" cannot replace the one made
  // here.
  FlattenBuild(staging);
  QFile hash(staging + QStringLiteral(".hash"));
  if (!hash.open(QIODevice::WriteOnly | QIODevice::Truncate) || hash.write(QByteArray::fromStdString(FileMD5(archive))) < 0) {
    RemoveTree(staging);
    return Fail(why, "cannot write the hash");
  }
  // Closed before the rename, as Windows does not rename a folder while a file in it is open.
  hash.close();
  // The rename needs a free target name, so the old client is removed first. cleanPath drops the
  // trailing slashes that both folder strings carry.
  RemoveTree(folder);
  if (!QDir().rename(QDir::cleanPath(staging), QDir::cleanPath(folder))) {
    RemoveTree(staging);
    return Fail(why, "cannot replace the client folder");
  }
  return true;
}

}  // namespace ulvek
