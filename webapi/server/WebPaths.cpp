/*
 * Turns the path text of a web request or an archive entry into a path under a given folder, and
 * picks a content type from a file extension. A request path is percent-decoded, split into
 * checked pieces, joined to the folder's real path and then looked up on disk, so both the text
 * and the resolved result are tested. Archive entry names get a similar text check but no decoding
 * and no lookup, because their target need not exist yet. Nothing is kept between calls.
 */
#include "webapi/server/WebPaths.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cctype>

namespace ulvek {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The pieces of a decoded relative path, or nothing when one is not allowed.
std::optional<QStringList> SafePieces(std::string_view relative) {
  // The checks run on the decoded text, so "%2e%2e" is refused like "..". Decoding happens once:
  // "%252e" becomes the literal text "%2e".
  std::string decoded;
  if (!PercentDecode(relative, decoded)) return std::nullopt;
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) return std::nullopt;
  // a relative path only; a leading "/" is the separator after the route name
  size_t start = 0;
  while (start < decoded.size() && decoded[start] == '/') ++start;
  if (start > 1) return std::nullopt;  // "//x" would be an absolute path on some systems
  QStringList pieces;
  // Empty pieces are dropped, so "/css//a.css" gives "css" and "a.css"; an empty path or a lone
  // "/" leaves no piece and is refused below.
  for (const QString& piece : QString::fromUtf8(decoded.data() + start, qsizetype(decoded.size() - start))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (piece == QLatin1String("..") || piece == QLatin1String(".")) return std::nullopt;
    if (piece.contains(QChar(0xFFFD))) return std::nullopt;  // not UTF-8
    pieces << piece;
  }
  if (pieces.isEmpty()) return std::nullopt;
  return pieces;
}

// The comparison includes the separator: with root "/srv/web" the sibling "/srv/web2/a" does not
// match.
bool Within(const QString& root, const QString& path) {
  return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

}  // namespace

bool PercentDecode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // Both digits must be there: "%41" gives "A", a text ending in "%4" fails. On failure out
    // keeps what was decoded so far.
    if (i + 2 >= text.size()) return false;
    const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += char(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::optional<QString> ResolveInside(const QString& folder, std::string_view relative) {
  const auto pieces = SafePieces(relative);
  if (!pieces) return std::nullopt;
  // The root is resolved as well, since a folder reached through a symbolic link would otherwise
  // be no prefix of the resolved file path.
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) return std::nullopt;
  const QFileInfo file(root + QLatin1Char('/') + pieces->join(QLatin1Char('/')));
  const QString real = file.canonicalFilePath();  // symbolic links resolved; empty when missing
  if (real.isEmpty() || !Within(root, real)) return std::nullopt;
  if (!QFileInfo(real).isFile()) return std::nullopt;
  return real;
}

std::optional<QString> EntryPathInside(const QString& folder, std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return std::nullopt;
  if (relative.find('\0') != std::string_view::npos || relative.find('\\') != std::string_view::npos)
    return std::nullopt;
  QStringList pieces;
  // Entry names are taken literally, so "%2e%2e" stays an ordinary name here. A colon is refused
  // too, as it can mark a drive on Windows.
  for (const QString& piece :
       QString::fromUtf8(relative.data(), qsizetype(relative.size())).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (piece == QLatin1String("..") || piece == QLatin1String(".") || piece.contains(QLatin1Char(':'))) return std::nullopt;
    if (piece.contains(QChar(0xFFFD))) return std::nullopt;
    pieces << piece;
  }
  if (pieces.isEmpty()) return std::nullopt;
  QString root = QDir::cleanPath(folder);
  return root + QLatin1Char('/') + pieces.join(QLatin1Char('/'));
}

std::string MimeTypeOf(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  std::string ext = dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot + 1));
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 0x7F can be in a plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html; charset=UTF-8"}, {"htm", "text/html; charset=UTF-8"},
      {"css", "text/css"},                  {"js", "application/javascript"},
      {"mjs", "application/javascript"},    {"json", "application/json; charset=UTF-8"},
      {"txt", "text/plain; charset=UTF-8"}, {"xml", "application/xml"},
      {"png", "image/png"},                 {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},               {"gif", "image/gif"},
      {"svg", "image/svg+xml"},             {"ico", "image/x-icon"},
      {"webp", "image/webp"},               {"woff", "font/woff"},
      {"woff2", "font/woff2"},              {"ttf", "font/ttf"},
      {"otf", "font/otf"},                  {"eot", "application/vnd.ms-fontobject"},
      {"pdf", "application/pdf"},           {"zip", "application/zip"},
      {"map", "application/json"},          {"wasm", "application/wasm"},
  };
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

}  // namespace ulvek
