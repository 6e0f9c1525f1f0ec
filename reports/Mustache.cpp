/*
 * Renders Mustache templates over JSON in two stages: TParser turns the template into a tree of
 * nodes, and TRenderer walks the tree with a stack of context values, appending to one output
 * string. Names are looked up from the innermost value outwards. Nesting depth, steps and output
 * size are bounded; passing a bound throws TMustacheLimit, which RenderMustache turns into an
 * error text and an empty result.
 */
#include "reports/Mustache.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// Children is filled only for Section and Inverted; Value is then the name that decides whether
// they are rendered.
struct TNode {
  enum TKind { Text, Escaped, Raw, Section, Inverted };
  TKind Kind = Text;
  std::string Value;  // the text, or the name of a tag
  std::vector<TNode> Children;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, whatever the locale; the bytes of multi-byte UTF-8 characters stay as
// they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Thrown inside the renderer when a bound is passed; never leaves it.
struct TMustacheLimit {
  std::string Why;
};

class TParser {
 public:
  explicit TParser(std::string_view t) : t_(t) {}

  // Parses up to the closing tag of the section named closing (or the end);
  // depth is the number of sections open around it.
  std::vector<TNode> Parse(std::string_view closing, int depth) {
    std::vector<TNode> nodes;
    while (pos_ < t_.size()) {
      const size_t open = t_.find("{{", pos_);
      if (open == std::string_view::npos) {
        AddText(nodes, t_.substr(pos_));
        pos_ = t_.size();
        break;
      }
      AddText(nodes, t_.substr(pos_, open - pos_));
      const bool triple = t_.compare(open, 3, "{{{") == 0;
      const std::string_view endMark = triple ? "}}}" : "}}";
      const size_t start = open + (triple ? 3 : 2);
      const size_t close = t_.find(endMark, start);
      if (close == std::string_view::npos) {  // an unfinished tag is text
        // Everything from the opening braces to the end goes out literally. With pos_ at the end,
        // the sections open around it finish too.
        AddText(nodes, t_.substr(open));
        pos_ = t_.size();
        break;
      }
      pos_ = close + endMark.size();
      std::string_view tag = Trim(t_.substr(start, close - start));
      if (triple) {
        nodes.push_back({TNode::Raw, std::string(tag), {}});
        continue;
      }
      const char kind = tag.empty() ? '\0' : tag.front();
      const std::string_view name = kind == '\0' ? tag : Trim(tag.substr(1));
      switch (kind) {
        // Comments, partials and delimiter changes give no output, and the delimiters stay the
        // same.
        case '!':
        case '>':
        case '=': break;
        case '&': nodes.push_back({TNode::Raw, std::string(name), {}}); break;
        case '#':
        case '^': {
          // Bounds the recursion here and also in the renderer, which recurses over the same tree.
          // The top level has depth 0, so exactly MustacheMaxDepth nested sections are accepted.
          if (depth >= MustacheMaxDepth)
            throw TMustacheLimit{"sections nest deeper than " + std::to_string(MustacheMaxDepth) +
                                 " levels (section \"" + std::string(name.substr(0, 80)) + "\" at byte " +
                                 std::to_string(open) + ")"};
          TNode section{kind == '#' ? TNode::Section : TNode::Inverted, std::string(name), {}};
          // pos_ is shared by all levels, so after the nested call this loop goes on right behind
          // the section's closing tag.
          section.Children = Parse(name, depth + 1);
          nodes.push_back(std::move(section));
          break;
        }
        case '/':
          // Only the innermost open section can be closed; a closing tag with another name is
          // skipped. A section still open at the end of the template simply ends there, without an
          // error.
          if (!closing.empty() && SameName(name, closing)) return nodes;
          break;  // a stray closing tag
        default:
          if (!tag.empty()) nodes.push_back({TNode::Escaped, std::string(tag), {}});
          break;
      }
    }
    return nodes;
  }

 private:
  static void AddText(std::vector<TNode>& nodes, std::string_view s) {
    if (!s.empty()) nodes.push_back({TNode::Text, std::string(s), {}});
  }
  std::string_view t_;
  size_t pos_ = 0;
};

const json* Member(const json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto exact = object.find(std::string(name));
  // An exact match wins over one that differs in case; among the latter, the first in member order
  // counts.
  if (exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (SameName(it.key(), name)) return &it.value();
  return nullptr;
}

const json* Resolve(const std::vector<const json*>& stack, std::string_view name) {
  if (name == ".") return stack.back();
  size_t dot = name.find('.');
  const json* found = nullptr;
  // The innermost value that has the first part decides. For "a.b", an inner "a" without "b" gives
  // nothing, even when an outer "a" has one.
  for (auto it = stack.rbegin(); it != stack.rend() && !found; ++it) found = Member(**it, name.substr(0, dot));
  // The rest of a dotted name is looked up inside what the first part found.
  while (found && dot != std::string_view::npos) {
    name.remove_prefix(dot + 1);
    dot = name.find('.');
    found = Member(*found, name.substr(0, dot));
  }
  return found;
}

// Null prints as nothing; numbers, arrays and objects appear as JSON.
std::string ValueText(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return v.get<std::string>();
    case json::value_t::null: return {};
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    default: return v.dump();
  }
}

// Both kinds of quote are escaped too, so that a value can stand inside a quoted attribute.
void AppendEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

// Equal in everything that rendering can show: the same type and content,
// members in the same order. Unlike ==, 1, 1u and 1.0 differ (they print
// apart), and so do 0.0 and -0.0.
bool SameValue(const json& a, const json& b) {
  // Equal sizes let the loops below walk both containers with a single end test.
  if (a.type() != b.type() || a.size() != b.size()) return false;
  switch (a.type()) {
    case json::value_t::object:
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i.key() != j.key() || !SameValue(*i, *j)) return false;
      return true;
    case json::value_t::array:
      for (size_t i = 0; i < a.size(); ++i)
        if (!SameValue(a[i], b[i])) return false;
      return true;
    case json::value_t::number_float: {
      const double x = a.get<double>(), y = b.get<double>();
      // Compares the bits, so a NaN equals an identical NaN, which == would deny.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default: return a == b;
  }
}

class TRenderer {
 public:
  TRenderer(const json& context, std::string& out) : out_(out) { stack_.push_back(&context); }

  void Render(const std::vector<TNode>& nodes) {
    for (const TNode& n : nodes) {
      Step();
      switch (n.Kind) {
        case TNode::Text: Append(n.Value); break;
        case TNode::Escaped:
          if (const json* v = Resolve(stack_, n.Value)) {
            AppendEscaped(out_, ValueText(*v));
            // The escaped length is known only after appending, so the check comes afterwards with
            // nothing more to add.
            CheckSize(0);
          }
          break;
        case TNode::Raw:
          if (const json* v = Resolve(stack_, n.Value)) Append(ValueText(*v));
          break;
        case TNode::Section: {
          const json* v = Resolve(stack_, n.Value);
          // A missing name counts as false here and as a reason to render in the Inverted case.
          if (!v || !MustacheTruthy(*v)) break;
          if (v->is_array()) RenderElements(n.Children, *v);
          else RenderWith(n.Children, *v);
          break;
        }
        case TNode::Inverted: {
          const json* v = Resolve(stack_, n.Value);
          if (!v || !MustacheTruthy(*v)) Render(n.Children);
          break;
        }
      }
    }
  }

 private:
  void RenderWith(const std::vector<TNode>& nodes, const json& value) {
    // Plain values are pushed as well: inside a section over the string "x", the name "." prints
    // x.
    stack_.push_back(&value);
    Render(nodes);
    stack_.pop_back();
  }

  // The body once per element; an element equal to an earlier one gets a copy
  // of the text that one rendered (it would render the same), so sections
  // nested over repeating values do not multiply the work.
  void RenderElements(const std::vector<TNode>& nodes, const json& array) {
    // This reference stays valid while nested sections add their own arrays, because an
    // unordered_map does not move its elements when it grows.
    const std::vector<size_t>& first = FirstEqual(array);
    std::vector<std::pair<size_t, size_t>> spans(array.size());  // where each element's text went
    for (size_t i = 0; i < array.size(); ++i) {
      // Counts copied elements too, and those whose body is empty.
      Step();
      const size_t start = out_.size();
      if (first[i] == i) {
        RenderWith(nodes, array[i]);
      } else {
        // For [A, B, A] first is [0, 1, 0], so the third element copies the text at spans[0].
        const auto [from, length] = spans[first[i]];
        CheckSize(length);
        // Room first: the copy must not move the text it copies from.
        if (start + length > out_.capacity()) out_.reserve(std::max(start + length, 2 * out_.capacity()));
        out_.append(out_.data() + from, length);
      }
      // Offsets, not pointers, because out_ may move as it grows.
      spans[i] = {start, out_.size() - start};
    }
  }

  // For each element of an array the index of the first element equal to it;
  // worked out once per array of the context.
  const std::vector<size_t>& FirstEqual(const json& array) {
    // The address can serve as the key because the context does not change while it is rendered.
    auto known = firstEqual_.find(&array);
    if (known != firstEqual_.end()) return known->second;
    std::vector<size_t> first(array.size());
    std::unordered_multimap<size_t, size_t> byHash;
    for (size_t i = 0; i < array.size(); ++i) {
      first[i] = i;
      // The hash only narrows the candidates; SameValue decides. Since byHash takes in first
      // occurrences only, first[i] always names an element that was rendered, not copied.
      const size_t hash = std::hash<json>{}(array[i]);
      auto [from, to] = byHash.equal_range(hash);
      for (; from != to; ++from) {
        if (SameValue(array[from->second], array[i])) {
          first[i] = from->second;
          break;
        }
      }
      if (first[i] == i) byHash.emplace(hash, i);
    }
    return firstEqual_.emplace(&array, std::move(first)).first->second;
  }

  void Step() {
    if (++steps_ > MustacheMaxSteps)
      throw TMustacheLimit{"the template takes more than " + std::to_string(MustacheMaxSteps) +
                           " steps to render (sections repeat too often)"};
  }
  void CheckSize(size_t adding) const {
    if (out_.size() + adding > MustacheMaxOutput)
      throw TMustacheLimit{"the rendered text passes " + std::to_string(MustacheMaxOutput) + " bytes"};
  }
  void Append(std::string_view s) {
    CheckSize(s.size());
    out_ += s;
  }

  std::string& out_;
  // Points into the caller's context, which must outlive the renderer. It starts with the root, so
  // back() is always valid.
  std::vector<const json*> stack_;
  std::unordered_map<const json*, std::vector<size_t>> firstEqual_;
  size_t steps_ = 0;
};

}  // namespace

// An empty string or array and a zero are false, but an empty object is true, and so are the
// strings "0" and "false".
bool MustacheTruthy(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return false;
    case json::value_t::boolean: return v.get<bool>();
    case json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case json::value_t::array: return !v.empty();
    case json::value_t::number_integer: return v.get<int64_t>() != 0;
    case json::value_t::number_unsigned: return v.get<uint64_t>() != 0;
    case json::value_t::number_float: return v.get<double>() != 0.0;
    default: return true;
  }
}

// On failure the partial output is dropped. Since error is cleared first, an empty result with an
// empty error means that the template really rendered to nothing.
std::string RenderMustache(std::string_view tmpl, const json& context, std::string* error) {
  if (error) error->clear();
  try {
    const std::vector<TNode> nodes = TParser(tmpl).Parse({}, 0);
    std::string out;
    out.reserve(tmpl.size() * 2);
    TRenderer(context, out).Render(nodes);
    return out;
  } catch (const TMustacheLimit& limit) {
    if (error) *error = limit.Why;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return {};
}

}  // namespace ulvek
