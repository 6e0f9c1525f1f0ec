// The one nesting limit of every JSON reader: texts up to the limit read as
// the library reads them, deeper ones are refused whole, and brackets inside
// strings do not count.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "data/text/JsonDepth.h"

namespace ulvek {
namespace {

std::string Nested(size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// {"a":[{"a":[ ... 1 ]}]}: two levels a step
std::string Objects(int steps) {
  std::string open, close;
  for (int i = 0; i < steps; ++i) {
    open += R"({"a":[)";
    close += "]}";
  }
  return open + "1" + close;
}

TEST(JsonDepthTest, TextsDeeperThanTheLimitAreRefusedWhole) {
  struct Case {
    const char* What;
    std::string Text;
    bool Refused;
  };
  const Case cases[] = {
      {"at the limit", Nested(kJsonDepthLimit), false},
      {"one level beyond", Nested(kJsonDepthLimit + 1), true},
      {"objects and arrays beyond", Objects(300), true},
      {"objects and arrays at the limit", Objects(256), false},
      {"brackets inside a string", "[\"" + std::string(2000, '[') + "\"]", false},
      {"an escaped quote does not end the string", "[\"\\\"" + std::string(2000, '{') + "\"]", false},
      {"60,000 deep", Nested(60000), true},
  };
  for (const Case& c : cases) {
    const nlohmann::json read = ParseJson<nlohmann::json>(c.Text, nullptr, false);
    if (c.Refused) {
      EXPECT_TRUE(read.is_discarded()) << c.What;
      EXPECT_THROW(ParseJson<nlohmann::ordered_json>(c.Text.begin(), c.Text.end()), nlohmann::json::parse_error)
          << c.What;
    } else {
      EXPECT_EQ(read, nlohmann::json::parse(c.Text, nullptr, false)) << c.What;
    }
  }
}

TEST(JsonDepthTest, TheRefusalSaysWhy) {
  try {
    ParseJson<nlohmann::json>(Nested(1000));
    FAIL() << "no refusal";
  } catch (const nlohmann::json::parse_error& e) {
    EXPECT_NE(std::string(e.what()).find("JSON text nested deeper than 512 levels"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace ulvek
