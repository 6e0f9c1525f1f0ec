#include "reports/Mustache.h"

#include <vector>

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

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

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

class TParser {
 public:
  explicit TParser(std::string_view t) : t_(t) {}

  // Parses up to the closing tag of the section named closing (or the end).
  std::vector<TNode> Parse(std::string_view closing) {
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
        case '!':
        case '>':
        case '=':
          break;
        case '&':
          nodes.push_back({TNode::Raw, std::string(name), {}});
          break;
        case '#':
        case '^': {
          TNode section{kind == '#' ? TNode::Section : TNode::Inverted, std::string(name), {}};
          section.Children = Parse(name);
          nodes.push_back(std::move(section));
          break;
        }
        case '/':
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
  if (exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (SameName(it.key(), name)) return &it.value();
  return nullptr;
}

const json* Resolve(const std::vector<const json*>& stack, std::string_view name) {
  if (name == ".") return stack.back();
  size_t dot = name.find('.');
  const json* found = nullptr;
  for (auto it = stack.rbegin(); it != stack.rend() && !found; ++it) found = Member(**it, name.substr(0, dot));
  // The rest of a dotted name is looked up inside what the first part found.
  while (found && dot != std::string_view::npos) {
    name.remove_prefix(dot + 1);
    dot = name.find('.');
    found = Member(*found, name.substr(0, dot));
  }
  return found;
}

std::string ValueText(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return v.get<std::string>();
    case json::value_t::null: return {};
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    default: return v.dump();
  }
}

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

void Render(const std::vector<TNode>& nodes, std::vector<const json*>& stack, std::string& out) {
  for (const TNode& n : nodes) {
    switch (n.Kind) {
      case TNode::Text: out += n.Value; break;
      case TNode::Escaped:
        if (const json* v = Resolve(stack, n.Value)) AppendEscaped(out, ValueText(*v));
        break;
      case TNode::Raw:
        if (const json* v = Resolve(stack, n.Value)) out += ValueText(*v);
        break;
      case TNode::Section: {
        const json* v = Resolve(stack, n.Value);
        if (!v || !MustacheTruthy(*v)) break;
        if (v->is_array()) {
          for (const json& element : *v) {
            stack.push_back(&element);
            Render(n.Children, stack, out);
            stack.pop_back();
          }
        } else {
          stack.push_back(v);
          Render(n.Children, stack, out);
          stack.pop_back();
        }
        break;
      }
      case TNode::Inverted: {
        const json* v = Resolve(stack, n.Value);
        if (!v || !MustacheTruthy(*v)) Render(n.Children, stack, out);
        break;
      }
    }
  }
}

}  // namespace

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

std::string RenderMustache(std::string_view tmpl, const json& context) {
  try {
    const std::vector<TNode> nodes = TParser(tmpl).Parse({});
    std::vector<const json*> stack{&context};
    std::string out;
    out.reserve(tmpl.size() * 2);
    Render(nodes, stack, out);
    return out;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace ulvek
