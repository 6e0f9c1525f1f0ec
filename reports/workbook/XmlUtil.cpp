/*
 * Converts text to and from the escaped form used in workbook XML, and parses or prints pugixml
 * nodes. Escape and DecodeEscapes are a pair: the _xHHHH_ pattern tested in one must stay in step
 * with the other, or text no longer survives a round trip. Hex is the digit test they share. Parse
 * checks a part in stages and stops at the first stage that fails.
 */
#include "reports/workbook/XmlUtil.h"

#include <sstream>

namespace ulvek::xml {

namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

QString DecodeEscapes(const char* s) {
  if (!std::strstr(s, "_x")) return QString::fromUtf8(s);
  std::string out;
  const size_t n = std::strlen(s);
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '_' && i + 6 < n + 0 && s[i + 1] == 'x' && i + 6 < n && s[i + 6] == '_') {
      int v = 0;
      bool ok = true;
      for (int k = 2; k < 6; ++k) {
        const int h = Hex(s[i + k]);
        // A character that is no hex digit gives -1 and spoils v, so v is used only while ok
        // holds; otherwise the underscore is copied as plain text.
        if (h < 0) ok = false;
        v = v * 16 + h;
      }
      if (ok) {
        // Encode the code unit as UTF-8 (the escapes stand for BMP characters).
        if (v < 0x80) out += char(v);
        else if (v < 0x800) {
          out += char(0xC0 | (v >> 6));
          out += char(0x80 | (v & 0x3F));
        } else {
          // For example _x20AC_ gives v = 0x20AC and the bytes E2 82 AC.
          out += char(0xE0 | (v >> 12));
          out += char(0x80 | ((v >> 6) & 0x3F));
          out += char(0x80 | (v & 0x3F));
        }
        // Six here and one from the loop step skip the seven characters of the escape.
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

void Escape(std::string& out, std::string_view s, bool attribute) {
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out += '"';
        break;
      case '\n':
        // An XML parser turns a raw line break or tab in an attribute value into a space, so both
        // go out as character references there.
        if (attribute) out += "&#10;";
        else out += '\n';
        break;
      case '\t':
        if (attribute) out += "&#9;";
        else out += '\t';
        break;
      // A raw carriage return would be read back as a line feed.
      case '\r': out += "_x000D_"; break;
      // The text _x0041_ goes out as _x005F_x0041_; decoding turns the first seven characters into
      // "_" and copies the rest, which gives _x0041_ again instead of "A".
      case '_':
        // A literal "_xHHHH_" must not read back as an escape.
        if (i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_' && Hex(s[i + 2]) >= 0 && Hex(s[i + 3]) >= 0 &&
            Hex(s[i + 4]) >= 0 && Hex(s[i + 5]) >= 0)
          out += "_x005F_";
        else out += '_';
        break;
      default:
        if (c < 0x20) {
          out += "_x00";
          out += hex[c >> 4];
          out += hex[c & 15];
          out += '_';
        } else {
          out += char(c);
        }
    }
  }
}

void Escape(std::string& out, const QString& text, bool attribute) {
  const QByteArray u = text.toUtf8();
  Escape(out, std::string_view(u.constData(), size_t(u.size())), attribute);
}

QByteArray NodeXml(const pugi::xml_node& n) {
  std::ostringstream os;
  // Raw format adds no indentation or line breaks, which would otherwise become part of the
  // content.
  n.print(os, "", pugi::format_raw | pugi::format_no_declaration);
  const std::string s = os.str();
  return QByteArray(s.data(), qsizetype(s.size()));
}

bool Parse(pugi::xml_document& doc, const QByteArray& bytes, const QString& part, QString* error) {
  // Without parse_doctype pugixml skips a document type declaration silently, and the loop below
  // would find nothing to refuse.
  const unsigned flags = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
  const pugi::xml_parse_result r = doc.load_buffer(bytes.constData(), size_t(bytes.size()), flags);
  if (!r) {
    if (error)
      *error = QStringLiteral("%1: malformed XML at byte %2 (%3)").arg(part).arg(r.offset).arg(r.description());
    return false;
  }
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) {
      if (error) *error = QStringLiteral("%1: document type declarations are not accepted").arg(part);
      return false;
    }
  if (!doc.document_element()) {
    if (error) *error = QStringLiteral("%1: the part holds no XML element").arg(part);
    return false;
  }
  return true;
}

}  // namespace ulvek::xml
