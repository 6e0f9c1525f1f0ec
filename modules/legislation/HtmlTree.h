#pragma once
// A tolerant HTML reader for rewriting pages as text: every node keeps the
// offsets of its source, so a change is a replacement of a range of the
// original text and the rest stays byte for byte as written.
//
// It never fails: unclosed tags end with their parent (or the text), an end
// tag without a matching open element is ignored, attributes may be
// unquoted, comments and the content of script, style, title and textarea
// are taken as they are, whatever "<" they hold.
//
// Selectors: a comma group of "tag", ".class", "#id" and "tag.class" (also
// "tag#id"), and "tag > #text" for the non-blank text nodes directly under
// such an element.

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

namespace ulvek {

struct THtmlAttribute {
  QString Name;   // lower case
  QString Value;  // character references decoded
};

struct THtmlNode {
  enum TKind : uint8_t { Element, Text };
  TKind Kind = Element;
  QString Tag;  // lower case; empty for text
  std::vector<THtmlAttribute> Attributes;
  int Parent = -1;
  std::vector<int> Children;
  // Offsets into the source: the whole node [OuterBegin, OuterEnd) and its
  // content [InnerBegin, InnerEnd) (equal to the outer range for text).
  qsizetype OuterBegin = 0, InnerBegin = 0, InnerEnd = 0, OuterEnd = 0;
};

class THtmlTree {
 public:
  explicit THtmlTree(const QString& source);

  const QString& Source() const { return source_; }
  const std::vector<THtmlNode>& Nodes() const { return nodes_; }
  const THtmlNode& Node(int index) const { return nodes_[static_cast<size_t>(index)]; }

  // The nodes a selector picks, in document order.
  std::vector<int> Select(const QString& selector) const;
  // The first node a selector picks; -1 when none.
  int First(const QString& selector) const;
  // The same inside one element (its descendants only).
  std::vector<int> SelectIn(int element, const QString& selector) const;

  QString OuterHtml(int node) const;
  QString InnerHtml(int node) const;
  // The text of a node: its text nodes joined, character references decoded.
  QString Text(int node) const;
  // An attribute's value; empty when missing.
  QString Attribute(int node, const QString& name) const;
  bool HasAttribute(int node, const QString& name) const;
  bool HasClass(int node, const QString& className) const;

 private:
  struct TSimple {
    QString Tag, Class, Id;
    bool ChildText = false;  // "tag > #text"
  };
  static std::vector<TSimple> ParseSelector(const QString& selector);
  bool Matches(int node, const TSimple& s) const;
  std::vector<int> SelectRange(int first, int last, const QString& selector) const;
  void Parse();
  void TextOf(int node, QString& out) const;

  QString source_;
  std::vector<THtmlNode> nodes_;  // in document order
};

// Decodes the character references of a text (named ones of HTML's usual
// set, decimal and hexadecimal); unknown ones stay as written.
QString DecodeHtmlEntities(QStringView text);
// Escapes &, <, > and double quotes for use in HTML text and attributes.
QString EscapeHtml(const QString& text);

}  // namespace ulvek
