#pragma once
// Reading the reference vectors of the wire and file formats, kept in
// tests/data/formats/ (see the README there).

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace ulvek::test {

inline std::string VectorPath(const std::string& relative) { return FixtureDir() + "/formats/" + relative; }

// The whole file. A file that cannot be read fails the current test with its
// name and ends it (the exception), so no test goes on with missing bytes.
inline std::string ReadVector(const std::string& relative) {
  std::ifstream f(VectorPath(relative), std::ios::binary);
  if (!f.good()) {
    const std::string message = "missing test fixture " + VectorPath(relative);
    ADD_FAILURE() << message;
    throw std::runtime_error(message);
  }
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Lines of a text vector, without comment lines and blank lines.
inline std::vector<std::string> VectorLines(const std::string& relative) {
  std::istringstream in(ReadVector(relative));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

inline std::vector<std::string> SplitBar(const std::string& line, char sep = '|') {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find(sep, start);
    parts.push_back(line.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

}  // namespace ulvek::test
