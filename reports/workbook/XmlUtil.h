#pragma once
// Small helpers over pugixml shared by the XLSX reader and writer. Elements
// and attributes are matched by their local name, so that the transitional
// and the strict namespaces (and any prefix a writer chose) read alike.

#include <QByteArray>
#include <QString>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace ulvek::xml {

inline const char* Local(const char* name) {
  const char* c = std::strchr(name, ':');
  return c ? c + 1 : name;
}
inline bool Is(const pugi::xml_node& n, const char* local) { return std::strcmp(Local(n.name()), local) == 0; }
inline pugi::xml_node Child(const pugi::xml_node& n, const char* local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Is(c, local)) return c;
  return {};
}
// The relationship id of an element (r:id, r:embed, o:relid and the like:
// an attribute with a prefix and the given local name).
inline const char* RelId(const pugi::xml_node& n, const char* local = "id") {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    if (std::strchr(name, ':') && std::strcmp(Local(name), local) == 0) return a.value();
  }
  return "";
}
inline bool Bool(const pugi::xml_attribute& a, bool def) {
  if (!a) return def;
  const char* v = a.value();
  return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "on") == 0;
}
inline QString Str(const char* s) { return QString::fromUtf8(s); }
inline QString Str(const pugi::xml_attribute& a) { return QString::fromUtf8(a.value()); }

// Text of a string element, with the format's _xHHHH_ escapes decoded.
QString DecodeEscapes(const char* s);
// Appends text escaped for XML content or attribute values; control
// characters the XML cannot hold become _xHHHH_.
void Escape(std::string& out, std::string_view utf8, bool attribute = false);
void Escape(std::string& out, const QString& text, bool attribute = false);
// An element (with its children) as XML text.
QByteArray NodeXml(const pugi::xml_node& n);
// Parses a part; false with *error when it is malformed or holds a
// document type declaration.
bool Parse(pugi::xml_document& doc, const QByteArray& bytes, const QString& part, QString* error);

}  // namespace ulvek::xml
