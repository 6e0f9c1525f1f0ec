/*
 * Writes form parts as one multipart/form-data body and reads such a body back into parts.
 * Encoding draws a boundary and returns it inside contentType, which must travel with the body
 * because decoding takes the boundary from there. Header values are escaped on writing and
 * unescaped on reading, while part contents are copied byte for byte. Decoding gathers parts in a
 * local array and hands them over at the closing delimiter, so a failed call leaves the output
 * empty.
 */
#include "data/text/MultipartForm.h"

#include <cctype>
#include <random>

namespace ulvek {
namespace {

constexpr std::string_view CRLF = "\r\n";

// Quotes and line breaks would end a quoted header value or the header line.
std::string EscapeHeaderValue(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '"': out += "%22"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      // The percent sign is escaped too, so that decoding is exact: a literal %22 in a name
      // travels as %2522 and comes back as %22, not as a quote.
      case '%': out += "%25"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeHeaderValue(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Reverses the four codes of EscapeHeaderValue, in upper case; other sequences such as %41
    // stay as they are. The bound makes sure two characters follow: in "100%25" the sign is at 3
    // and 5 < 6, giving "100%".
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string_view code = s.substr(i + 1, 2);
      char c = 0;
      if (code == "22") c = '"';
      else if (code == "0D") c = '\r';
      else if (code == "0A") c = '\n';
      else if (code == "25") c = '%';
      if (c) {
        out += c;
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower needs the unsigned cast, since a negative char is outside its allowed range.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of a parameter (name=value or name="value") of a header value;
// semicolons inside quotes do not separate parameters.
bool HeaderParameter(std::string_view header, std::string_view name, std::string& value) {
  // Starts at the first semicolon, so the leading type is skipped. When the name is not found,
  // value is left untouched.
  size_t i = header.find(';');
  while (i != std::string_view::npos && i < header.size()) {
    ++i;  // past ';'
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    const size_t eq = header.find('=', i);
    if (eq == std::string_view::npos) return false;
    const std::string_view key = Trim(header.substr(i, eq - i));
    size_t j = eq + 1;
    std::string v;
    if (j < header.size() && header[j] == '"') {
      const size_t close = header.find('"', j + 1);
      if (close == std::string_view::npos) return false;
      v = std::string(header.substr(j + 1, close - j - 1));
      // Looks for the next semicolon after the closing quote, so name="a;b" stays one value.
      j = header.find(';', close);
    } else {
      const size_t semi = header.find(';', j);
      v = std::string(Trim(header.substr(j, semi == std::string_view::npos ? std::string_view::npos : semi - j)));
      j = semi;
    }
    if (EqualsNoCase(key, name)) {
      value = std::move(v);
      return true;
    }
    i = j;
  }
  return false;
}

}  // namespace

std::string NewMultipartBoundary() {
  // Each thread has its own generator, so no lock is needed.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string b = "UlvekPart";
  // The - 1 leaves out the terminating zero of the array. The result has 9 + 24 = 33 characters,
  // well within the 200 that MultipartBoundary accepts.
  for (int i = 0; i < 24; ++i) b += digits[rng() % (sizeof(digits) - 1)];
  return b;
}

std::string MultipartFormDataEncode(const TMultiPartArray& parts, std::string& contentType) {
  std::string boundary;
  for (;;) {
    boundary = NewMultipartBoundary();
    bool clash = false;
    // A boundary that occurs inside a content could make the decoder cut that part short, so
    // another one is drawn.
    for (const auto& p : parts) clash = clash || p.Content.find(boundary) != std::string::npos;
    if (!clash) break;
  }
  contentType = "multipart/form-data; boundary=" + boundary;
  std::string body;
  // A size estimate to save reallocations; longer headers merely make the text grow.
  size_t size = 64;
  for (const auto& p : parts) size += p.Content.size() + 200;
  body.reserve(size);
  for (const auto& p : parts) {
    body += "--";
    body += boundary;
    body += CRLF;
    body += "Content-Disposition: form-data; name=\"" + EscapeHeaderValue(p.Name) + "\"";
    if (!p.FileName.empty()) body += "; filename=\"" + EscapeHeaderValue(p.FileName) + "\"";
    body += CRLF;
    if (!p.ContentType.empty()) {
      body += "Content-Type: " + EscapeHeaderValue(p.ContentType);
      body += CRLF;
    }
    if (!p.TransferEncoding.empty()) {
      body += "Content-Transfer-Encoding: " + EscapeHeaderValue(p.TransferEncoding);
      body += CRLF;
    }
    body += CRLF;
    body += p.Content;
    // This line break belongs to the following delimiter, not the content. The decoder consumes it
    // with the delimiter, so a content that ends in a line break keeps its own.
    body += CRLF;
  }
  body += "--" + boundary + "--";
  body += CRLF;
  return body;
}

std::string MultipartBoundary(std::string_view contentType) {
  const size_t semi = contentType.find(';');
  // Compares the first 10 characters, so other multipart subtypes are accepted as well. The min
  // covers a header without a semicolon.
  if (!EqualsNoCase(Trim(contentType.substr(0, std::min(semi, contentType.size()))).substr(0, 10), "multipart/"))
    return {};
  std::string b;
  if (!HeaderParameter(contentType, "boundary", b)) return {};
  if (b.empty() || b.size() > 200) return {};
  return b;
}

bool MultipartFormDataDecode(std::string_view contentType, std::string_view body, TMultiPartArray& parts) {
  // Cleared before anything is read, so contentType and body must not point into parts.
  parts.clear();
  const std::string boundary = MultipartBoundary(contentType);
  if (boundary.empty()) return false;
  const std::string delimiter = "--" + boundary;
  // At the very start of the body a delimiter has no line break before it; further on it must, so
  // both forms are kept.
  const std::string inner = "\r\n--" + boundary;
  // a preamble before the first delimiter is allowed
  size_t pos;
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    pos = body.find(inner);
    if (pos == std::string_view::npos) return false;
    pos += inner.size();
  }
  TMultiPartArray out;
  for (;;) {
    // pos is at most the body size here, so substr gives an empty view at the end instead of
    // throwing. Whatever follows the closing delimiter is ignored.
    if (body.substr(pos, 2) == "--") {  // the closing delimiter
      parts = std::move(out);
      return true;
    }
    // transport padding, then the line break after the delimiter
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != CRLF) return false;
    pos += 2;
    TMultiPart part;
    bool disposition = false;
    for (;;) {
      const size_t eol = body.find(CRLF, pos);
      if (eol == std::string_view::npos) return false;
      const std::string_view line = body.substr(pos, eol - pos);
      pos = eol + 2;
      // The empty line ends the headers, leaving pos at the first content byte.
      if (line.empty()) break;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) return false;
      const std::string_view name = Trim(line.substr(0, colon));
      const std::string_view value = Trim(line.substr(colon + 1));
      if (EqualsNoCase(name, "Content-Disposition")) {
        std::string v;
        if (HeaderParameter(value, "name", v)) part.Name = UnescapeHeaderValue(v);
        if (HeaderParameter(value, "filename", v)) part.FileName = UnescapeHeaderValue(v);
        disposition = true;
      } else if (EqualsNoCase(name, "Content-Type")) {
        part.ContentType = UnescapeHeaderValue(value);
      } else if (EqualsNoCase(name, "Content-Transfer-Encoding")) {
        part.TransferEncoding = UnescapeHeaderValue(value);
      }
    }
    if (!disposition) return false;
    // For an empty content the delimiter's line break stands right at pos, so end equals pos and
    // the part is kept with no bytes.
    const size_t end = body.find(inner, pos);
    if (end == std::string_view::npos) return false;
    part.Content = std::string(body.substr(pos, end - pos));
    out.push_back(std::move(part));
    // Moves behind the delimiter, where the next round expects either the closing dashes or the
    // line break before another part.
    pos = end + inner.size();
  }
}

}  // namespace ulvek
