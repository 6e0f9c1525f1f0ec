// multipart/form-data bodies and raw deflate.

#include <gtest/gtest.h>

#include <random>

#include "data/codec/RawDeflate.h"
#include "data/text/MultipartForm.h"

namespace ulvek {
namespace {

// Fills n pseudo-random bytes from a fixed seed, so a failing case repeats with the same data. The
// cast keeps the low eight bits of each number, so zero bytes and line breaks can occur anywhere
// in the text.
std::string Binary(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(MultipartForm, RoundTripKeepsEveryPartExactly) {
  TMultiPartArray parts(3);
  parts[0].Name = "file";
  parts[0].FileName = "CUST1.X.pdf";
  parts[0].ContentType = "application/pdf";
  parts[0].TransferEncoding = "application/octet-string";
  parts[0].Content = Binary(5000, 1) + "\r\n--\r\n";  // line breaks and dashes inside the content
  parts[1].Name = "part";
  // FileName, ContentType and TransferEncoding stay empty here. The loop below compares them as
  // well, so the decoder must not fill in defaults for headers that were never set.
  parts[1].Content = "0";
  parts[2].Name = "empty";
  std::string type;
  const std::string body = MultipartFormDataEncode(parts, type);
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
  TMultiPartArray back;
  ASSERT_TRUE(MultipartFormDataDecode(type, body, back));
  // A wrong count has to stop the test, because the loop indexes back up to 2.
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].Name, parts[i].Name);
    EXPECT_EQ(back[i].FileName, parts[i].FileName);
    EXPECT_EQ(back[i].ContentType, parts[i].ContentType);
    EXPECT_EQ(back[i].TransferEncoding, parts[i].TransferEncoding);
    EXPECT_EQ(back[i].Content, parts[i].Content);
  }
}

TEST(MultipartForm, QuotesAndLineBreaksInNamesForgeNoHeader) {
  TMultiPartArray parts(1);
  // Written raw, the quote would close the name early, and the decoder would read name "a" and a
  // file name "x".
  parts[0].Name = "a\"; filename=\"x";
  // The line break would start a header of its own if it were written raw. The literal %22 must
  // come back as those three characters, not as a quote.
  parts[0].FileName = "b\r\nContent-Type: deflate\r\n%22.txt";
  parts[0].Content = "data";
  std::string type;
  const std::string body = MultipartFormDataEncode(parts, type);
  TMultiPartArray back;
  ASSERT_TRUE(MultipartFormDataDecode(type, body, back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Name, parts[0].Name);
  EXPECT_EQ(back[0].FileName, parts[0].FileName);
  // An empty type shows that the Content-Type text inside the file name was not read as a header.
  EXPECT_TRUE(back[0].ContentType.empty());
}

// The parameter name is matched in either case, and a quoted value may hold a semicolon and a
// space. A type that is not multipart gives an empty boundary even when it carries the parameter.
TEST(MultipartForm, BoundaryOfAContentType) {
  struct Case {
    const char* type;
    const char* boundary;
  } cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a;b c\"", "a;b c"},
      {"multipart/mixed;boundary=x1", "x1"},
      {"application/json; boundary=abc", ""},
      {"multipart/form-data", ""},
      {"multipart/form-data; boundary=", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MultipartBoundary(c.type), c.boundary) << c.type;
}

TEST(MultipartForm, IncompleteOrForeignBodiesAreRefused) {
  TMultiPartArray parts(1);
  parts[0].Name = "file";
  parts[0].Content = "hello";
  std::string type;
  const std::string body = MultipartFormDataEncode(parts, type);
  TMultiPartArray back;
  // The closing delimiter is damaged by the cut, and a body without it counts as incomplete even
  // though the part itself is whole.
  EXPECT_FALSE(MultipartFormDataDecode(type, body.substr(0, body.size() - 10), back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(MultipartFormDataDecode("multipart/form-data; boundary=other", body, back));
  EXPECT_FALSE(MultipartFormDataDecode("application/json", body, back));
  EXPECT_FALSE(MultipartFormDataDecode(type, "", back));
  // a part without its disposition header
  const std::string b = MultipartBoundary(type);
  EXPECT_FALSE(MultipartFormDataDecode(type, "--" + b + "\r\nContent-Type: x\r\n\r\nhello\r\n--" + b + "--\r\n", back));
  // a preamble before the first part is allowed
  ASSERT_TRUE(MultipartFormDataDecode(type, "preamble\r\n" + body, back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Content, "hello");
}

TEST(RawDeflate, RoundTripAndBrokenStreams) {
  // 70000 random bytes do not fit into one stored deflate block, which holds at most 65535, and
  // the equally long run of "a" adds data that packs well.
  for (size_t n : {size_t(0), size_t(1), size_t(70000)}) {
    const std::string data = Binary(n, 7) + std::string(n, 'a');
    const std::string packed = DeflateRaw(data);
    std::string out;
    ASSERT_TRUE(InflateRaw(packed, out)) << n;
    EXPECT_EQ(out, data);
    if (packed.size() > 4) {
      EXPECT_FALSE(InflateRaw(packed.substr(0, packed.size() / 2), out));
      // out still held the full text from the successful call above, so this proves that a failed
      // call clears it.
      EXPECT_TRUE(out.empty());
    }
  }
  std::string out;
  EXPECT_FALSE(InflateRaw("not deflate at all", out));
  // more than the limit allows
  EXPECT_FALSE(InflateRaw(DeflateRaw(std::string(100000, 'x')), out, 1000));
  // The default limit let the 140000 bytes above through, while the explicit 1000 refuses 100000
  // bytes and leaves no partial text behind.
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace ulvek
