/*
 * Makes unique names and GUID texts and does small file jobs: picking a MIME type, checksumming,
 * removing files that share a base name and joining paths. The identifier generator is the only
 * changing state kept between calls; the other functions work from their arguments, a random
 * source or the file system.
 */
#include "data/text/Identifiers.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <random>

#include "data/codec/Crc32c.h"
#include "data/numbers/UniqueIdentifier.h"

namespace ulvek {

QString NewUniqueIdentifier() {
  // One generator per process: its counter makes every call unique, the
  // process id in its identifier keeps two processes apart.
  static TUniqueIdentifierGenerator generator(static_cast<uint16_t>(::getpid()), {});
  return QString::fromStdString(generator.ToObfuscated(generator.ComputeNew()));
}

QString NewGUIDText() {
  uint8_t b[16];
  // RAND_bytes reports success with 1; otherwise all 16 bytes are filled again from
  // std::random_device, one call for each byte.
  if (RAND_bytes(b, sizeof b) != 1) {
    std::random_device rd;
    for (auto& v : b) v = static_cast<uint8_t>(rd());
  }
  // The first three groups are little-endian numbers, as in a GUID record.
  return QString::asprintf("%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2], b[1],
                           b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

std::pair<QString, QString> OfficeMimeType(const QString& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".xlsm", "application/vnd.ms-excel.sheet.macroEnabled.12"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".doc", "application/msword"},
  };
  // lastIndexOf gives -1 where a separator is absent, so a bare file name starts at 0. Looking for
  // the dot in the name alone keeps "a.b/file" from having an extension.
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  const QString name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return {};
  const QString ext = name.mid(dot);
  for (const auto& [e, mime] : types)
    if (ext == QLatin1String(e)) return {name, QString::fromLatin1(mime)};
  return {};
}

QString StringCrc32cHex(const QString& fileName) {
  // Stays 0 when the file cannot be opened, which prints as "00000000".
  uint32_t crc = 0;
  QFile f(fileName);
  if (f.open(QIODevice::ReadOnly)) {
    QByteArray block(1 << 16, '\0');
    for (;;) {
      const qint64 got = f.read(block.data(), block.size());
      if (got <= 0) break;
      crc = Crc32c(crc, block.constData(), size_t(got));
    }
  }
  return QString::asprintf("%08X", crc);
}

void DeleteFileVariants(const QString& folder, const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  const QString prefix = (dot < 0 ? fileName : fileName.left(dot)) + u'.';
  // An empty name or one like ".x" leaves just ".", which would match the folder's dot files.
  if (prefix.size() <= 1) return;
  QDir dir(folder);
  const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& e : entries)
    if (e.fileName().startsWith(prefix) && !e.isDir()) QFile::remove(e.absoluteFilePath());
}

QString JoinPath(const QStringList& parts) {
  QString out;
  for (const QString& p : parts) {
    out += p;
    // The last part gets its delimiter too, so "a" and "b" give "a/b/" where "/" is the separator.
    if (!p.endsWith(u'/') && !p.endsWith(QDir::separator())) out += QDir::separator();
  }
  return out;
}

}  // namespace ulvek
