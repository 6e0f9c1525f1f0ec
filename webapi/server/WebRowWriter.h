#pragma once
// A small streaming JSON writer for the rows of the browser's item table. It
// writes members in the order given and allows a key twice in one object (a
// configured column named like a fixed key follows it), which a JSON
// document type would merge.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/text/JsonScan.h"

namespace ulvek {

class TWebRowWriter {
 public:
  // Room for a text of this many bytes (large answers grow without copies).
  void Reserve(size_t bytes) { out_.reserve(bytes); }
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next value; the same key may come again.
  void Key(std::string_view key) {
    Separate();
    AppendString(key);
    out_ += ':';
    afterKey_ = true;
  }
  void String(std::string_view text) {
    Separate();
    AppendString(text);
  }
  void Int(int64_t v) {
    Separate();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
  }
  // Whole numbers without a fraction; not-a-number as 0.
  void Number(double v) {
    Separate();
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
  }
  void Bool(bool v) {
    Separate();
    out_ += v ? "true" : "false";
  }
  // A value that is JSON text already (written by a JSON library).
  void Raw(std::string_view json) {
    Separate();
    out_ += json;
  }
  const std::string& Text() const { return out_; }
  std::string Take() { return std::move(out_); }

  // The JSON string of a text (quotes and escapes).
  static std::string Quoted(std::string_view text) { return JsonQuote(text); }

 private:
  void Separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) out_ += ',';
      first_.back() = false;
    }
  }
  void Open(char c) {
    Separate();
    out_ += c;
    first_.push_back(true);
  }
  void Close(char c) {
    out_ += c;
    if (!first_.empty()) first_.pop_back();
  }
  void AppendString(std::string_view s) { JsonAppendQuoted(out_, s); }

  std::string out_;
  std::vector<bool> first_;
  bool afterKey_ = false;
};

}  // namespace ulvek
