// HTML cell texts read into rich runs: the tags of the subset, entities,
// white space and line breaks, and what is dropped.

#include "reports/template/HtmlRuns.h"

#include <gtest/gtest.h>

#include "tests/template/TemplateTestSupport.h"

namespace ulvek::test {
namespace {

// The runs written as "text" for the base font and "[b,i,u,s,sub,sup,size,name,color]text".
QString Show(const std::vector<TRichRun>& runs) {
  QStringList out;
  for (const TRichRun& r : runs) {
    if (!r.Font) {
      out << r.Text;
      continue;
    }
    QStringList f;
    if (r.Font->Bold) f << "b";
    if (r.Font->Italic) f << "i";
    if (r.Font->Underline != TUnderline::None) f << "u";
    if (r.Font->Strike) f << "s";
    if (r.Font->VertAlign == TVertAlignRun::Subscript) f << "sub";
    if (r.Font->VertAlign == TVertAlignRun::Superscript) f << "sup";
    // Size and name are shown when they differ from 11 and Calibri, which fits the default TFont
    // that the first test uses as base. With another base, such as Carlito 9, both would appear in
    // each run that has a font.
    if (r.Font->Size != 11) f << QString::number(r.Font->Size);
    if (r.Font->Name != "Calibri") f << r.Font->Name;
    if (r.Font->Color.Kind == TCellColor::Rgb) f << QString::number(r.Font->Color.Argb, 16);
    out << "[" + f.join(',') + "]" + r.Text;
  }
  return out.join('|');
}

TEST(HtmlRunsTest, TheSubsetReadsIntoRuns) {
  // Neighbouring runs with equal fonts become one, so s followed by strike gives a single "[s]st".
  // Sizes start from the base of 11: small gives 9 and big 13. Block tags put a line break between
  // texts but none before the first or after the last. Text that merely resembles a tag or an
  // entity stays as it is.
  const struct {
    const char* Html;
    const char* Runs;
  } cases[] = {
      {"plain", "plain"},
      {"a <b>bold</b> and <i>italic</i>", "a |[b]bold| and |[i]italic"},
      {"<strong><em>both</em></strong>", "[b,i]both"},
      {"<u>u</u><s>s</s><strike>t</strike>", "[u]u|[s]st"},
      {"H<sub>2</sub>O m<sup>3</sup>", "H|[sub]2|O m|[sup]3"},
      {"one<br>two<BR/>three", "one\ntwo\nthree"},
      {"a   b\n c", "a b c"},
      {"<pre>a   b\nc</pre>", "[Courier New]a   b\nc"},
      {"&amp;&lt;&gt;&quot;&#39;&#x41;&euro;&nbsp;", "&<>\"'A\u20AC\u00A0"},
      {"&unknown; & a&b", "&unknown; & a&b"},
      {"<font color=\"#FF0000\" face=\"Arial\" size=\"5\">x</font>", "[18,Arial,ffff0000]x"},
      {"<font point-size=\"9\">x</font><small>y</small><big>z</big>", "[9]xy|[13]z"},
      {"<h1>Title</h1>text", "[b,24]Title|\ntext"},
      {"<ul><li>one</li><li>two</li></ul>", "\u2022 one\n\u2022 two"},
      {"<p>first</p><p>second</p>", "first\nsecond"},
      {"<blink>kept text</blink><!-- note --><span class=x>s</span>", "kept texts"},
      {"<b>open without close", "[b]open without close"},
      {"a < b and c<d", "a < b and c<d"},
      {"</b>stray", "stray"},
  };
  TFont base;
  for (const auto& c : cases)
    EXPECT_EQ(Show(HtmlToRichRuns(QString::fromUtf8(c.Html), base)), QString::fromUtf8(c.Runs)) << c.Html;
}

TEST(HtmlRunsTest, RunsKeepTheCellsOwnFont) {
  TFont base;
  base.Name = "Carlito";
  base.Size = 9;
  const auto runs = HtmlToRichRuns("x<b>y</b>", base);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].Font);
  // Name and size come from base, so the bold tag changes a copy of the cell's font and does not
  // start from the default one.
  EXPECT_EQ(runs[1].Font->Name, "Carlito");
  EXPECT_EQ(runs[1].Font->Size, 9);
  EXPECT_TRUE(runs[1].Font->Bold);
}

}  // namespace
}  // namespace ulvek::test
