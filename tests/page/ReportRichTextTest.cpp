// Record texts turned into report cell texts.

#include "reports/page/ReportRichText.h"

#include <gtest/gtest.h>

namespace ulvek {
namespace {

TEST(ReportRichTextTest, KeepsBoldItalicAndBreaksAndEscapesTheRest) {
  struct TCase {
    const char* In;
    const char* Out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"<b>bold</b> and <I>italic</I>", "<b>bold</b> and <I>italic</I>"},
      {"line<br>next<BR>", "line<br>next<BR>"},
      {"<br/>", "<br/&gt;"},
      {"a < b > c", "a &lt; b &gt; c"},
      {"<u>x</u>", "&lt;u&gt;x&lt;/u&gt;"},
      {"<script>", "&lt;script&gt;"},
      {"Tom & Jerry's", "Tom &amp; Jerry&#39;s"},
      {"x<", "x"},    // "<" in the last place is dropped
      {"x<b", "xb"},  // "<" needs two characters after it
      {"ab<", "ab"},
      {"a<", "a"},
      {"<", ""},
      {">x", "x"},  // ">" in the first two places is dropped
      {"a>", "a"},
      {"ab>", "ab&gt;"},
      {"C:\\path\\file", "C:pathfile"},
      {"\\\"quoted\\\"", "\"quoted\""},
      {"č<b>ř</b>ž", "č<b>ř</b>ž"},
      {"€<", "€"},
      {"😀<b>x</b>", "😀<b>x</b>"},
      {"#$NoPatch$#<u>&'\\", "<u>&'\\"},
      {"a#$NoPatch$#b#$NoPatch$#c", "abc"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReportRichText(c.In), QString::fromUtf8(c.Out)) << c.In;
}

}  // namespace
}  // namespace ulvek
