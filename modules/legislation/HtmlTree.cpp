/*
 * Parses HTML tolerantly, in one pass from the constructor, into a flat array of nodes in document
 * order, and answers simple selector queries over it. Nodes hold offsets into source_ instead of
 * copies of the markup, so the outer and inner HTML are slices of the original text. Attribute
 * values are decoded while parsing, text only when it is read. Node indices serve as handles: the
 * select methods return them and the reading methods take them.
 */
#include "modules/legislation/HtmlTree.h"

#include <QHash>

namespace ulvek {
namespace {

bool IsSpace(QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsNameStart(QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsVoid(const QString& tag) {
  static const QStringList voids = {"area", "base", "br",    "col",    "embed", "hr",  "img",      "input",
                                    "link", "meta", "param", "source", "track", "wbr", "basefont", "frame"};
  return voids.contains(tag);
}
// Elements whose content is text up to their own end tag.
bool IsRawText(const QString& tag) { return tag == "script" || tag == "style" || tag == "title" || tag == "textarea"; }

// Case-insensitive search of an ASCII needle.
qsizetype FindNoCase(const QString& text, QStringView needle, qsizetype from) {
  return text.indexOf(needle, from, Qt::CaseInsensitive);
}

}  // namespace

// Anything that is not a known entity stays as written. For "&#167;" the semicolon is at 5, the
// name is "#167", and code 167 yields the section sign.
QString DecodeHtmlEntities(QStringView text) {
  if (!text.contains('&')) return text.toString();
  static const QHash<QString, QString> named = {
      {"amp", "&"},        {"lt", "<"},         {"gt", ">"},         {"quot", "\""},      {"apos", "'"},
      {"nbsp", "\u00A0"},  {"copy", "\u00A9"},  {"reg", "\u00AE"},   {"sect", "\u00A7"},  {"ndash", "\u2013"},
      {"mdash", "\u2014"}, {"bdquo", "\u201E"}, {"ldquo", "\u201C"}, {"rdquo", "\u201D"}, {"hellip", "\u2026"}};
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    const qsizetype semi = text.indexOf(';', i + 1);
    // A semicolon more than 12 characters away is taken as unrelated, so the ampersand is plain
    // text.
    if (semi < 0 || semi - i > 12) {
      out += c;
      ++i;
      continue;
    }
    const QStringView name = text.sliced(i + 1, semi - i - 1);
    bool done = false;
    if (name.startsWith('#')) {
      bool ok = false;
      const uint code = (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) ? name.sliced(2).toUInt(&ok, 16)
                                                                                : name.sliced(1).toUInt(&ok, 10);
      // Zero, surrogate halves and values above the Unicode range are no characters; such a
      // reference stays as literal text.
      if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        const char32_t cp = code;
        out += QString::fromUcs4(&cp, 1);
        done = true;
      }
    } else if (auto it = named.constFind(name.toString()); it != named.constEnd()) {
      out += *it;
      done = true;
    }
    if (done) {
      i = semi + 1;
    } else {
      // Only the ampersand is consumed, so an entity inside the failed stretch is still found:
      // "&foo&amp;" becomes "&foo&".
      out += c;
      ++i;
    }
  }
  return out;
}

QString EscapeHtml(const QString& text) { return text.toHtmlEscaped(); }

THtmlTree::THtmlTree(const QString& source) : source_(source) { Parse(); }

// textBegin marks where the pending text starts. Each recognised piece of markup first flushes
// that text as a node and then moves textBegin behind itself. The stack holds node indices, not
// pointers, because nodes_ may reallocate as it grows.
void THtmlTree::Parse() {
  const QString& s = source_;
  const qsizetype n = s.size();
  std::vector<int> open;  // the stack of open elements
  nodes_.reserve(static_cast<size_t>(n / 40 + 16));

  // The parent is whatever is on top of the stack, so an element has to be added before it is
  // pushed itself.
  auto addNode = [&](THtmlNode node) {
    node.Parent = open.empty() ? -1 : open.back();
    const int index = static_cast<int>(nodes_.size());
    nodes_.push_back(std::move(node));
    if (nodes_.back().Parent >= 0) nodes_[static_cast<size_t>(nodes_.back().Parent)].Children.push_back(index);
    return index;
  };
  auto addText = [&](qsizetype begin, qsizetype end) {
    if (end <= begin) return;
    THtmlNode t;
    t.Kind = THtmlNode::Text;
    t.OuterBegin = t.InnerBegin = begin;
    t.OuterEnd = t.InnerEnd = end;
    addNode(std::move(t));
  };
  // Closes the open elements from the top down to (and with) position k of
  // the stack; those above it end where the closing tag begins.
  auto closeDownTo = [&](size_t k, qsizetype tagBegin, qsizetype tagEnd) {
    // In "<p>a<b>c</p>" the end tag starts at 8: b ends there both inside and outside, while p
    // ends at 8 inside and at 12 outside.
    while (open.size() > k + 1) {
      THtmlNode& e = nodes_[static_cast<size_t>(open.back())];
      e.InnerEnd = e.OuterEnd = tagBegin;
      open.pop_back();
    }
    THtmlNode& e = nodes_[static_cast<size_t>(open.back())];
    e.InnerEnd = tagBegin;
    e.OuterEnd = tagEnd;
    open.pop_back();
  };
  auto readName = [&](qsizetype& i) {
    const qsizetype b = i;
    while (i < n && !IsSpace(s[i]) && s[i] != '>' && s[i] != '/' && s[i] != '<') ++i;
    return s.sliced(b, i - b).toLower();
  };

  qsizetype i = 0;
  qsizetype textBegin = 0;
  while (i < n) {
    if (s[i] != '<' || i + 1 >= n) {
      ++i;
      continue;
    }
    const QChar next = s[i + 1];
    const qsizetype tagBegin = i;
    if (next == '!' || next == '?') {
      addText(textBegin, tagBegin);
      qsizetype end;
      // Comments, doctypes and the like leave no node; one that is never closed swallows the rest
      // of the source.
      if (s.sliced(i).startsWith(QLatin1String("<!--"))) {
        end = s.indexOf(QLatin1String("-->"), i + 4);
        end = end < 0 ? n : end + 3;
      } else {
        end = s.indexOf('>', i + 2);
        end = end < 0 ? n : end + 1;
      }
      i = textBegin = end;
      continue;
    }
    if (next == '/' && i + 2 < n && IsNameStart(s[i + 2])) {
      addText(textBegin, tagBegin);
      i += 2;
      const QString name = readName(i);
      qsizetype end = s.indexOf('>', i);
      end = end < 0 ? n : end + 1;
      // The innermost open element of that name is closed, along with those inside it. An end tag
      // that matches nothing is dropped, though it still splits the text around it.
      for (size_t k = open.size(); k-- > 0;) {
        if (nodes_[static_cast<size_t>(open[k])].Tag == name) {
          closeDownTo(k, tagBegin, end);
          break;
        }
      }
      i = textBegin = end;
      continue;
    }
    // As in "a < b": the sign stays part of the pending text because textBegin does not move.
    if (!IsNameStart(next)) {
      ++i;
      continue;
    }
    addText(textBegin, tagBegin);
    ++i;
    THtmlNode e;
    e.Tag = readName(i);
    e.OuterBegin = tagBegin;
    bool selfClosing = false;
    // attributes
    while (i < n) {
      while (i < n && IsSpace(s[i])) ++i;
      if (i >= n) break;
      if (s[i] == '>') {
        ++i;
        break;
      }
      if (s[i] == '/') {
        ++i;
        if (i < n && s[i] == '>') {
          selfClosing = true;
          ++i;
          break;
        }
        continue;
      }
      if (s[i] == '<') break;  // a tag left open: the next one begins here
      const qsizetype nb = i;
      while (i < n && !IsSpace(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '<' &&
             !(s[i] == '/' && i + 1 < n && s[i + 1] == '>'))
        ++i;
      // Only an equals sign where a name should begin gets here; without this step the loop would
      // never move past it.
      if (i == nb) {  // a stray character
        ++i;
        continue;
      }
      THtmlAttribute a;
      a.Name = s.sliced(nb, i - nb).toLower();
      // Looks ahead with j so that i moves only if an equals sign follows. In "disabled checked"
      // none does, so the first attribute keeps an empty value and the second is read next.
      qsizetype j = i;
      while (j < n && IsSpace(s[j])) ++j;
      if (j < n && s[j] == '=') {
        i = j + 1;
        while (i < n && IsSpace(s[i])) ++i;
        if (i < n && (s[i] == '"' || s[i] == '\'')) {
          const QChar q = s[i];
          qsizetype e2 = s.indexOf(q, i + 1);
          // Without the closing quote the value runs to the end of the source.
          if (e2 < 0) e2 = n;
          a.Value = DecodeHtmlEntities(QStringView(s).sliced(i + 1, e2 - i - 1));
          i = std::min(n, e2 + 1);
        } else {
          const qsizetype vb = i;
          while (i < n && !IsSpace(s[i]) && s[i] != '>') ++i;
          a.Value = DecodeHtmlEntities(QStringView(s).sliced(vb, i - vb));
        }
      }
      e.Attributes.push_back(std::move(a));
    }
    e.InnerBegin = i;
    // a new item, paragraph or cell ends the open one of its kind
    if (!open.empty()) {
      // Only the top of the stack is compared, so an item in a nested list does not close the
      // outer item: there the open list is on top. Closing before addNode makes the new element a
      // sibling, not a child.
      const QString& top = nodes_[static_cast<size_t>(open.back())].Tag;
      if ((e.Tag == "li" && top == "li") || (e.Tag == "p" && top == "p") || (e.Tag == "tr" && top == "tr") ||
          ((e.Tag == "td" || e.Tag == "th") && (top == "td" || top == "th")) || (e.Tag == "option" && top == "option"))
        closeDownTo(open.size() - 1, tagBegin, tagBegin);
    }
    // Copied because e is moved into the array on the next line.
    const QString tag = e.Tag;
    const int index = addNode(std::move(e));
    // These never go on the stack, so the text after them belongs to the enclosing element. A
    // self-closing slash counts for any tag, even "<div/>".
    if (selfClosing || IsVoid(tag)) {
      THtmlNode& el = nodes_[static_cast<size_t>(index)];
      el.InnerEnd = el.OuterEnd = i;
      textBegin = i;
      continue;
    }
    if (IsRawText(tag)) {
      qsizetype close = FindNoCase(s, QString("</" + tag), i);
      if (close < 0) close = n;
      // Pushed before addText so that the text becomes its child. The content is not scanned for
      // tags: in "<script>if (a<b)</script>" the "<b" stays text.
      open.push_back(index);
      addText(i, close);
      qsizetype end = close < n ? s.indexOf('>', close) : n;
      end = end < 0 ? n : end + 1;
      closeDownTo(open.size() - 1, close, end);
      i = textBegin = end;
      continue;
    }
    open.push_back(index);
    textBegin = i;
  }
  addText(textBegin, n);
  // Elements still open at the end extend to the end of the source.
  while (!open.empty()) {
    THtmlNode& e = nodes_[static_cast<size_t>(open.back())];
    e.InnerEnd = e.OuterEnd = n;
    open.pop_back();
  }
}

// "p.note#x, td > #text" yields a tag with class and id, and the text directly under a td. Spaces
// do not mean descent: "div p" is read as one tag name and matches nothing. Of several classes in
// one part the last is kept. Parts that name nothing, or anything but #text after ">", are
// dropped.
std::vector<THtmlTree::TSimple> THtmlTree::ParseSelector(const QString& selector) {
  std::vector<TSimple> out;
  for (QString part : selector.split(',')) {
    part = part.trimmed();
    TSimple s;
    const qsizetype gt = part.indexOf('>');
    if (gt >= 0) {
      if (part.mid(gt + 1).trimmed() != "#text") continue;
      s.ChildText = true;
      part = part.left(gt).trimmed();
    }
    qsizetype i = 0;
    auto word = [&]() {
      const qsizetype b = i;
      while (i < part.size() && part[i] != '.' && part[i] != '#') ++i;
      return part.mid(b, i - b);
    };
    s.Tag = word().toLower();
    while (i < part.size()) {
      const QChar c = part[i++];
      if (c == '.') s.Class = word();
      else s.Id = word();
    }
    if (s.Tag.isEmpty() && s.Class.isEmpty() && s.Id.isEmpty()) continue;
    out.push_back(std::move(s));
  }
  return out;
}

bool THtmlTree::Matches(int node, const TSimple& s) const {
  const THtmlNode& x = Node(node);
  if (s.ChildText) {
    if (x.Kind != THtmlNode::Text || x.Parent < 0) return false;
    // Text of whitespace alone never matches. The test sees the undecoded source, so "&nbsp;"
    // counts as content.
    if (QStringView(source_).sliced(x.OuterBegin, x.OuterEnd - x.OuterBegin).trimmed().isEmpty()) return false;
    TSimple parent = s;
    parent.ChildText = false;
    return Matches(x.Parent, parent);
  }
  if (x.Kind != THtmlNode::Element) return false;
  if (!s.Tag.isEmpty() && s.Tag != x.Tag) return false;
  if (!s.Class.isEmpty() && !HasClass(node, s.Class)) return false;
  if (!s.Id.isEmpty() && Attribute(node, "id") != s.Id) return false;
  return true;
}

// Covers first up to but not including last. A node that fits several selectors of the group is
// listed once, and the result is in document order.
std::vector<int> THtmlTree::SelectRange(int first, int last, const QString& selector) const {
  const std::vector<TSimple> group = ParseSelector(selector);
  std::vector<int> out;
  for (int k = first; k < last; ++k) {
    for (const TSimple& s : group) {
      if (Matches(k, s)) {
        out.push_back(k);
        break;
      }
    }
  }
  return out;
}

std::vector<int> THtmlTree::Select(const QString& selector) const {
  return SelectRange(0, static_cast<int>(nodes_.size()), selector);
}

int THtmlTree::First(const QString& selector) const {
  const std::vector<TSimple> group = ParseSelector(selector);
  for (int k = 0; k < static_cast<int>(nodes_.size()); ++k)
    for (const TSimple& s : group)
      if (Matches(k, s)) return k;
  return -1;
}

// The element itself is not searched. An element of -1, as First returns for no match, gives an
// empty result.
std::vector<int> THtmlTree::SelectIn(int element, const QString& selector) const {
  // descendants follow their element without a gap
  int last = element + 1;
  auto inside = [&](int k) {
    for (int p = Node(k).Parent; p >= 0; p = Node(p).Parent)
      if (p == element) return true;
    return false;
  };
  while (last < static_cast<int>(nodes_.size()) && inside(last)) ++last;
  return SelectRange(element + 1, last, selector);
}

// Needs a valid index; unlike Text it does not accept -1.
QString THtmlTree::OuterHtml(int node) const {
  const THtmlNode& x = Node(node);
  return source_.sliced(x.OuterBegin, x.OuterEnd - x.OuterBegin);
}

QString THtmlTree::InnerHtml(int node) const {
  const THtmlNode& x = Node(node);
  return source_.sliced(x.InnerBegin, x.InnerEnd - x.InnerBegin);
}

void THtmlTree::TextOf(int node, QString& out) const {
  const THtmlNode& x = Node(node);
  if (x.Kind == THtmlNode::Text) {
    out += DecodeHtmlEntities(QStringView(source_).sliced(x.OuterBegin, x.OuterEnd - x.OuterBegin));
    return;
  }
  // Script and style content is left out, while that of title and textarea is included.
  if (x.Tag == "script" || x.Tag == "style") return;
  for (int c : x.Children) TextOf(c, out);
}

QString THtmlTree::Text(int node) const {
  QString out;
  if (node >= 0) TextOf(node, out);
  return out;
}

// An absent attribute and an empty one both give an empty string; HasAttribute tells them apart.
// Names were stored in lower case, so name has to be lower case too. Of duplicates the first wins.
QString THtmlTree::Attribute(int node, const QString& name) const {
  for (const THtmlAttribute& a : Node(node).Attributes)
    if (a.Name == name) return a.Value;
  return {};
}

bool THtmlTree::HasAttribute(int node, const QString& name) const {
  for (const THtmlAttribute& a : Node(node).Attributes)
    if (a.Name == name) return true;
  return false;
}

// Compares whole names and minds the case: "note" does not match class "note-big".
bool THtmlTree::HasClass(int node, const QString& className) const {
  const QString classes = Attribute(node, "class");
  if (classes.isEmpty()) return false;
  for (QStringView c : QStringView(classes).split(' ', Qt::SkipEmptyParts))
    if (c == className) return true;
  return false;
}

}  // namespace ulvek
