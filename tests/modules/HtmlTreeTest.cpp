// The tolerant HTML reader: offsets, selectors and the bad input it meets.

#include <gtest/gtest.h>

#include "modules/legislation/HtmlTree.h"

namespace ulvek::test {
namespace {

// Parses short pieces of HTML with THtmlTree and checks what the selectors find and which stretch
// of the source a node covers. First and Select return nodes as plain numbers, -1 meaning no
// match, and these are handed back to the same tree for its text, attributes or markup. Broken
// input must still give a usable tree. The last test covers the free functions that decode and
// escape characters.
TEST(HtmlTreeTest, OffsetsGiveInnerAndOuterHtmlAsWritten) {
  const QString html = "<html><body><div class=\"a b\" id=x>one <b>two</b></div><p>three</body></html>";
  THtmlTree tree(html);
  const int div = tree.First("div.b");
  ASSERT_GE(div, 0);
  EXPECT_EQ(tree.OuterHtml(div), "<div class=\"a b\" id=x>one <b>two</b></div>");
  EXPECT_EQ(tree.InnerHtml(div), "one <b>two</b>");
  EXPECT_EQ(tree.Text(div), "one two");
  EXPECT_EQ(tree.First("#x"), div);
  EXPECT_EQ(tree.First("div#x"), div);
  EXPECT_EQ(tree.First("span"), -1);
  // the paragraph left open ends with the body
  const int p = tree.First("p");
  EXPECT_EQ(tree.InnerHtml(p), "three");
}

// The result follows the document, not the order of the group: link 2 matches the first selector,
// links 1 and 4 the second, and the outcome is 1, 2, 4. Link 4 matches by one of its two classes.
TEST(HtmlTreeTest, SelectorGroupsKeepDocumentOrder) {
  THtmlTree tree(
      "<a class=REF_DEL href=1>1</a><a class='ulveklink' href=\"2\">2</a><a href=3>3</a>"
      "<a class=\"x REF_DEL\" href=4>4</a>");
  std::vector<QString> hrefs;
  for (int k : tree.Select("a.ulveklink, a.REF_DEL")) hrefs.push_back(tree.Attribute(k, "href"));
  EXPECT_EQ(hrefs, (std::vector<QString>{"1", "2", "4"}));
}

TEST(HtmlTreeTest, ChildTextNodesOfAnElement) {
  THtmlTree tree("<div>\n  <p>inside p</p>\n</div><div><span>s</span>direct &amp; text</div>");
  // The first div holds only blank text of its own, and "inside p" is no direct child, so the
  // match is the text in the second div. OuterHtml keeps "&amp;" as written while Text decodes it.
  const int t = tree.First("div > #text");
  ASSERT_GE(t, 0);
  EXPECT_EQ(tree.OuterHtml(t), "direct &amp; text") << "blank text nodes are no text";
  EXPECT_EQ(tree.Text(t), "direct & text");
}

TEST(HtmlTreeTest, ScriptsCommentsAndBrokenMarkupNeverFail) {
  struct Case {
    const char* html;
    const char* selector;
    int count;
  } cases[] = {
      {"<script>if (a<b && c>d) { x = '<a class=ulveklink>'; }</script><a class=ulveklink>y</a>", "a.ulveklink", 1},
      {"<!-- <a class=ulveklink href=1> --><a class=ulveklink href=2>", "a.ulveklink", 1},
      {"<div><span></div></span><a class=logo>", "a.logo", 1},
      {"<a class=logo href=x", "a.logo", 1},
      {"<a href=\"unterminated>text", "a", 1},
      {"< a>not a tag<3 <a class=logo>", "a.logo", 1},
      {"</p></div></body>", "div", 0},
      {"", "div", 0},
      {"<<<>>>&&&;;;", "a", 0},
      {"<li>one<li>two<li>three", "li", 3},
      {"<style>a.logo > b { }</style><title>a < b</title>", "a.logo", 0},
  };
  // Tags inside scripts, styles and comments do not count, whereas a tag cut off by the end of the
  // input does.
  for (const Case& c : cases) {
    THtmlTree tree(QString::fromUtf8(c.html));
    EXPECT_EQ(tree.Select(c.selector).size(), size_t(c.count)) << c.html;
  }
  THtmlTree title("<title>a &lt; b</title>");
  EXPECT_EQ(title.Text(title.First("title")), "a < b");
  THtmlTree items("<li>one<li>two");
  // An li left open ends where the next one starts.
  EXPECT_EQ(items.OuterHtml(items.Select("li")[0]), "<li>one");
}

TEST(HtmlTreeTest, DescendantsOnly) {
  THtmlTree tree("<li class=ULVTM>out</li><div class=m><li class=ULVTM>in</li></div><li class=ULVTM>after</li>");
  // All three items match the selector, but only the middle one lies within the div.
  const auto inside = tree.SelectIn(tree.First("div.m"), "li.ULVTM");
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(tree.Text(inside[0]), "in");
}

TEST(HtmlTreeTest, CharacterReferences) {
  // Decimal and hexadecimal references are both decoded (65 is A, hex 42 is B); an unknown name
  // and a lone ampersand stay as they are.
  EXPECT_EQ(DecodeHtmlEntities(u"a&amp;b &lt;&#65;&#x42;&nbsp;&unknown; &"), QString("a&b <AB\u00A0&unknown; &"));
  EXPECT_EQ(EscapeHtml("<b>\"x\" & y</b>"), "&lt;b&gt;&quot;x&quot; &amp; y&lt;/b&gt;");
}

}  // namespace
}  // namespace ulvek::test
