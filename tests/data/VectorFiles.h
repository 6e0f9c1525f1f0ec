#pragma once
// Reading the reference vectors of the shared formats folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace ulvek::test {

inline std::string VectorPath(const std::string& relative) { return SharedDir() + "/formats/vectors/" + relative; }

// The whole file; fails the current test when it cannot be read.
inline std::string ReadVector(const std::string& relative) {
  std::ifstream f(VectorPath(relative), std::ios::binary);
  EXPECT_TRUE(f.good()) << "missing vector " << VectorPath(relative)
                        << " (set ULVEK_SHARED_DIR to the shared folder)";
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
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
