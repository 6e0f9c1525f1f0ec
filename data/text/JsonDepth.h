#pragma once
// One nesting limit for every JSON text the program reads. The parser itself
// copes with any depth, but copying, comparing, writing or walking a parsed
// document recurses once per level: a few tens of thousands of nested
// brackets overflow the stack. No document of the program comes near the
// limit; a deeper text is refused as malformed, before it is parsed.
//
// ParseJson<J>(...) takes the arguments of J::parse (a text or a pair of
// iterators, the callback, whether to throw) and answers as J::parse does:
// a discarded value, or a parse_error when exceptions are asked for.

#include <cstddef>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ulvek {

inline constexpr size_t kJsonDepthLimit = 512;

// The text of the refusal: "JSON text nested deeper than 512 levels".
std::string JsonTooDeepMessage();
// Logs the refusal of a text (once per refusal, with the limit).
void ReportJsonTooDeep();

// True when arrays and objects nest deeper than the limit anywhere in the
// text (brackets inside strings do not count). Malformed texts are left to
// the parser.
bool JsonTooDeep(std::string_view text, size_t limit = kJsonDepthLimit);

namespace detail {

// The scan itself, for any run of characters.
template <class It>
bool ScanTooDeep(It first, It last, size_t limit) {
  size_t depth = 0;
  bool inString = false, escaped = false;
  for (; first != last; ++first) {
    const char c = static_cast<char>(*first);
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace detail

template <class It>
bool JsonTooDeep(It first, It last, size_t limit = kJsonDepthLimit) {
  if constexpr (std::contiguous_iterator<It> && sizeof(*first) == 1) {
    return JsonTooDeep(std::string_view(reinterpret_cast<const char*>(std::to_address(first)), size_t(last - first)),
                       limit);
  } else {
    return detail::ScanTooDeep(first, last, limit);
  }
}

namespace detail {

template <class T>
bool TextTooDeep(const T& text) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return JsonTooDeep(std::string_view(text));
  } else if constexpr (std::is_pointer_v<std::decay_t<T>>) {
    return text && JsonTooDeep(std::string_view(reinterpret_cast<const char*>(text)));
  } else {
    return JsonTooDeep(std::begin(text), std::end(text));
  }
}

template <class J>
J RefuseTooDeep(bool allowExceptions) {
  ReportJsonTooDeep();
  if (allowExceptions) throw nlohmann::detail::parse_error::create(101, 0, JsonTooDeepMessage(), nullptr);
  return J(J::value_t::discarded);
}

}  // namespace detail

template <class J, class T>
J ParseJson(T&& text, typename J::parser_callback_t callback = nullptr, bool allowExceptions = true,
            bool ignoreComments = false) {
  if (detail::TextTooDeep(text)) return detail::RefuseTooDeep<J>(allowExceptions);
  return J::parse(std::forward<T>(text), std::move(callback), allowExceptions, ignoreComments);
}

template <class J, class It>
J ParseJson(It first, It last, typename J::parser_callback_t callback = nullptr, bool allowExceptions = true,
            bool ignoreComments = false) {
  if (JsonTooDeep(first, last)) return detail::RefuseTooDeep<J>(allowExceptions);
  return J::parse(first, last, std::move(callback), allowExceptions, ignoreComments);
}

}  // namespace ulvek
