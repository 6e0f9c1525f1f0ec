/*
 * Checks the Mustache renderer by itself and then the HTML pages built from named templates. The
 * renderer tests compare complete output for small templates over JSON contexts, then push
 * nesting, work and output size past their bounds, where the result must be empty and the error
 * text must name the bound. The page tests pass a template name and a context, and look for
 * fragments or count tags, so that markup they do not mention may change freely. The tests share
 * no state, just two helpers that build or search strings. Two of them also measure time, because
 * the bounds and the reuse of equal values exist to keep rendering short.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "reports/HtmlTemplates.h"
#include "reports/Mustache.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Counts matches that do not overlap, since the search goes on behind each match: "--" is found
// twice in "----". The part must not be empty, or the search would stay at the same place for
// ever.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(MustacheTest, RendersTagsOverAContext) {
  // The names mix upper and lower case to exercise lookup without regard to case. "n" stands at
  // the top but not in the elements of "list", which makes the lookup in the outer context
  // visible.
  const json ctx = json::parse(R"({
    "Name": "a<b> & \"c\" 'd'", "html": "<i>x</i>", "n": 12, "f": 1.5, "yes": true, "no": false, "empty": "",
    "zero": 0, "none": [], "list": [{"v": 1}, {"v": 2}, {"w": 3}], "obj": {"Inner": {"deep": "D"}}, "nul": null,
    "letters": ["p", "q"]
  })");
  // In the list row the three elements have v 1, v 2 and no v, while n is always 12, hence
  // [112][212][12]. False, null, zero, the empty string and the empty list all skip a section, and
  // an inverted section shows for them. A section over a single value renders once with that value
  // as the dot, and a partial tag leaves nothing behind.
  const struct {
    const char* Template;
    const char* Expected;
  } cases[] = {
      {"{{Name}}", "a&lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;"},
      {"{{{html}}}|{{&html}}|{{html}}", "<i>x</i>|<i>x</i>|&lt;i&gt;x&lt;/i&gt;"},
      {"{{name}}{{NAME}}", "a&lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;a&lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;"},
      {"{{n}}/{{f}}/{{yes}}/{{nul}}/{{missing}}.", "12/1.5/true//."},
      {"{{#list}}[{{v}}{{n}}]{{/list}}", "[112][212][12]"},  // "n" found in the outer context
      {"{{#LIST}}x{{/list}}", "xxx"},
      {"{{#letters}}{{.}}{{/letters}}", "pq"},
      {"{{#obj}}{{#inner}}{{deep}}{{/inner}}{{/obj}}", "D"},
      {"{{obj.inner.DEEP}}|{{obj.nothing.deep}}|{{#obj.inner}}{{deep}}{{/obj.inner}}", "D||D"},
      {"{{#yes}}Y{{/yes}}{{#no}}N{{/no}}{{#empty}}E{{/empty}}{{#zero}}Z{{/zero}}{{#none}}L{{/none}}{{#nul}}U{{/nul}}",
       "Y"},
      {"{{^yes}}Y{{/yes}}{{^no}}N{{/no}}{{^empty}}E{{/empty}}{{^none}}L{{/none}}{{^missing}}M{{/missing}}", "NELM"},
      {"{{#n}}{{.}}{{/n}}", "12"},
      {"a{{! a comment }}b{{> partial}}c", "abc"},
      {"{{#list}}open", "openopenopen"},  // a section left open runs to the end
      {"x{{/list}}y", "xy"},              // a stray closing tag is dropped
      {"a {{unfinished", "a {{unfinished"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderMustache(c.Template, ctx), c.Expected) << c.Template;
}

// depth sections named name, each holding the next; inner sits in the middle.
std::string Nested(const std::string& open, int depth, const std::string& inner = {}, bool closed = true) {
  std::string t;
  // The name comes with its leading # or ^, which the closing tag drops: "#yes" at depth 2 around
  // "in" gives {{#yes}}{{#yes}}in{{/yes}}{{/yes}}.
  for (int i = 0; i < depth; ++i) t += "{{" + open + "}}";
  t += inner;
  if (closed)
    for (int i = 0; i < depth; ++i) t += "{{/" + open.substr(1) + "}}";
  return t;
}

TEST(MustacheTest, NestingBeyondTheBoundIsRefused) {
  const json ctx = json::parse(R"({"yes": true, "no": false})");
  std::string error;
  // A depth equal to the bound is still allowed; the cases below go one level or far beyond it.
  EXPECT_EQ(RenderMustache(Nested("#yes", MustacheMaxDepth, "in"), ctx, &error), "in");
  EXPECT_EQ(error, "");
  EXPECT_EQ(RenderMustache(Nested("^no", MustacheMaxDepth, "in"), ctx, &error), "in");
  EXPECT_EQ(error, "");

  // The offset is the length of the opening tags that still fit. {{#yes}} has 8 bytes, so with 64
  // levels the section one too deep opens at byte 512, or at 513 after the leading x; {{^no}} has
  // 7 and {{#missing}} has 12. The last case shows that depth counts even where the sections would
  // render nothing.
  const struct {
    std::string Template;
    size_t Offset;  // where the section one too deep opens
  } cases[] = {
      {Nested("#yes", MustacheMaxDepth + 1, "in"), 8 * MustacheMaxDepth},
      {Nested("^no", MustacheMaxDepth + 1, "in"), 7 * MustacheMaxDepth},
      {"x" + Nested("#yes", 200000, "in"), 1 + 8 * MustacheMaxDepth},              // far too deep for the stack
      {"x" + Nested("#yes", 200000, "in", false), 1 + 8 * MustacheMaxDepth},       // never closed
      {"x" + Nested("#missing", 200000, "in", false), 1 + 12 * MustacheMaxDepth},  // nothing rendered
  };
  for (const auto& c : cases) {
    // Set anew for each case, so that the text of the case before cannot satisfy the checks below.
    error = "stale";
    EXPECT_EQ(RenderMustache(c.Template, ctx, &error), "") << c.Template.substr(0, 20);
    // The written 64 ties the message to the value of MustacheMaxDepth: changing the constant
    // means changing this text.
    EXPECT_NE(error.find("sections nest deeper than 64 levels"), std::string::npos) << error;
    // The blank before and the bracket after the number make it match as a whole, so 512 is not
    // found inside 5120.
    EXPECT_NE(error.find(" at byte " + std::to_string(c.Offset) + ")"), std::string::npos) << error;
    EXPECT_EQ(RenderMustache(c.Template, ctx), "");  // no error wanted: none given
  }
}

TEST(MustacheTest, RepeatedValuesRenderOnce) {
  // Each level holds the whole next one; every element of "same" is equal, so
  // one rendering per level is enough. Done element by element this is 2^40
  // renderings of the inner sections.
  const json ctx = json::parse(R"({"same": [1, 1], "rows": [{"v": "a"}, {"v": "a"}], "flag": true,
                                   "seen": ["x", "y", "x", 1, 1.0, 1, 0.0, -0.0, {"a": 1, "b": 2}, {"b": 2, "a": 1}]})");
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  // "same" is not empty, so the inverted section in the middle prints nothing and the output is
  // just the two brackets. Time is what shows whether equal elements were rendered again.
  EXPECT_EQ(RenderMustache("<" + Nested("#same", 40, "{{^same}}never{{/same}}") + ">", ctx, &error), "<>");
  EXPECT_EQ(error, "");
  EXPECT_EQ(RenderMustache("<" + Nested("#rows", 40, "{{^v}}never{{/v}}{{missing}}") + ">", ctx, &error), "<>");
  EXPECT_EQ(error, "");
  // 60 levels of "flag" and 3 of "rows" make 63, within the depth bound. Reuse saves work, not
  // output: two equal rows on three levels still print "a" 2 x 2 x 2 = 8 times.
  EXPECT_EQ(RenderMustache(Nested("#flag", 60, Nested("#rows", 3, "{{v}}")), ctx, &error), std::string(8, 'a'));
  EXPECT_EQ(error, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  // An element repeats the text of an equal one only when it would print the same.
  EXPECT_EQ(RenderMustache("{{#seen}}{{{.}}}|{{/seen}}", ctx),
            R"(x|y|x|1|1.0|1|0.0|-0.0|{"a":1,"b":2}|{"b":2,"a":1}|)");
  // Each row has v "a" and prints both elements of "same", so each bracket holds a1 twice.
  EXPECT_EQ(RenderMustache("{{#rows}}[{{#same}}{{v}}{{.}}{{/same}}]{{/rows}}", ctx), "[a1a1][a1a1]");
}

TEST(MustacheTest, WorkAndSizeAreBounded) {
  // The two elements differ, so the text of one cannot stand in for the other and every level
  // doubles the work.
  json ctx = json::parse(R"({"two": [1, 2]})");
  // Escaping turns each < into four bytes, so the escaped and the raw copy together add 500 bytes
  // per innermost rendering. The size bound is then passed at the 16778th, long before the 2^30
  // that the nesting asks for.
  ctx["text"] = std::string(100, '<');
  ctx["big"] = std::string(1000, 'b');
  // The first template produces no text at all, so the bound on steps is the one that has to stop
  // it; the other two grow their output quickly and meet the bound on size first.
  const struct {
    std::string Template;
    const char* Error;
  } cases[] = {
      // distinct values nested: 2^40 renderings of the inner sections
      {Nested("#two", 40, "{{^two}}never{{/two}}"), "the template takes more than 1048576 steps to render"},
      {Nested("#two", 30, "{{text}}{{{text}}}"), "the rendered text passes 8388608 bytes"},
      {Nested("#two", 30, "{{{big}}}"), "the rendered text passes 8388608 bytes"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    // Past a bound nothing is returned, not the part rendered so far.
    EXPECT_EQ(RenderMustache(c.Template, ctx, &error), "") << c.Template;
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.Template;
  }
  // Within the bounds: 2^16 elements rendered.
  std::string error;
  // Each innermost rendering prints one digit, so 16 doublings give 65536 bytes.
  EXPECT_EQ(RenderMustache(Nested("#two", 16, "{{.}}"), ctx, &error).size(), size_t(1) << 16);
  EXPECT_EQ(error, "");
}

// Decides whether a section shows. The text "0" is true although the number 0 is false, an empty
// object is true although an empty array is false, and an array counts by having elements,
// whatever their values are.
TEST(MustacheTest, TruthOfValues) {
  EXPECT_FALSE(MustacheTruthy(json()));
  EXPECT_FALSE(MustacheTruthy(json("")));
  EXPECT_FALSE(MustacheTruthy(json(0)));
  EXPECT_FALSE(MustacheTruthy(json::array()));
  EXPECT_TRUE(MustacheTruthy(json("0")));
  EXPECT_TRUE(MustacheTruthy(json::object()));
  EXPECT_TRUE(MustacheTruthy(json::array({0})));
}

TEST(HtmlTemplatesTest, TemplatesFoundWithoutRegardToCase) {
  for (const char* name : {"item", "ITEM", "ItemTable", "ITEMTABLE", "msgtable", "MSGTABLE"}) {
    const std::string t = LoadHtmlTemplate(name);
    EXPECT_NE(t.find("<meta charset=\"UTF-8\">"), std::string::npos) << name;
    EXPECT_NE(t.find("</html>"), std::string::npos) << name;
  }
  // A name is not taken as a path: an added folder, a resource prefix or a suffix finds nothing.
  // An unknown name gives an empty text, from loading and from rendering alike.
  for (const char* name : {"", "nothing", "item_HTML", "../html/item", ":/html/ITEM"}) {
    EXPECT_EQ(LoadHtmlTemplate(name), "") << name;
    EXPECT_EQ(RenderHtmlTemplate(name, json{{"a", 1}}), "") << name;
  }
}

TEST(HtmlTemplatesTest, ItemPage) {
  const json rows = json::parse(R"([{"class": "Flam. Liq. 2", "oznaceni": "H225"},
                                    {"class": "Acute <Tox>", "oznaceni": "H302"}])");
  const std::string withDanger = RenderHtmlTemplate("item", {{"danger", "Nebezpečí"}, {"rows", rows}});
  EXPECT_EQ(Count(withDanger, "<tr class=\"danger\""), 1);
  EXPECT_NE(withDanger.find("Nebezpečí"), std::string::npos);
  EXPECT_EQ(Count(withDanger, "<tr class=\"row\""), 2);
  EXPECT_NE(withDanger.find("Acute &lt;Tox&gt;"), std::string::npos);

  const std::string classesOnly = RenderHtmlTemplate("item", {{"rows", rows}});
  EXPECT_EQ(Count(classesOnly, "<tr class=\"danger\""), 0);
  EXPECT_EQ(Count(classesOnly, "<tr class=\"row\""), 2);
  // An empty danger text counts as none, just like the missing member above.
  EXPECT_EQ(Count(RenderHtmlTemplate("item", {{"danger", ""}, {"rows", rows}}), "<tr class=\"danger\""), 0);

  // Without rows the table itself stays, but empty.
  const std::string none = RenderHtmlTemplate("ITEM", {{"rows", json::array()}});
  EXPECT_EQ(Count(none, "<tr"), 0);
  EXPECT_EQ(Count(none, "<table"), 1);
}

TEST(HtmlTemplatesTest, ItemTablePage) {
  // The two items differ in each optional part, so a count of 1 below shows that the part follows
  // its own item and does not leak into the other.
  const json ctx = json::parse(R"({"items": [
    {"a": true, "href": "#i1", "id": "1", "normal": true, "t": "<b>Water</b>", "cl": "<b>H225</b>"},
    {"a": false, "href": "#i2", "id": "2", "normal": false, "t": "Ethanol"}]})");
  const std::string html = RenderHtmlTemplate("ITEMTABLE", ctx);
  EXPECT_NE(html.find("id=\"ANCHOR1\""), std::string::npos);
  EXPECT_EQ(html.find("ANCHOR2"), std::string::npos);
  EXPECT_NE(html.find(">2</a>"), std::string::npos);                    // the id as a link
  EXPECT_NE(html.find("&lt;b&gt;Water&lt;/b&gt;"), std::string::npos);  // "t" escaped
  EXPECT_NE(html.find("<br><b>H225</b>"), std::string::npos);           // "cl" as markup
  EXPECT_EQ(Count(html, "<br>"), 1);                                    // no line break without "cl"
  EXPECT_EQ(Count(html, "class=\"normal\""), 1);
  EXPECT_EQ(Count(html, "<span class=\"a\">"), 1);
  EXPECT_EQ(Count(html, "<span class=\"n\">"), 1);
}

TEST(HtmlTemplatesTest, MessageTablePage) {
  const json ctx = json::parse(R"({"Width": 500, "Height": 120, "t0Width": 40, "t1Width": 60,
    "label": "<b>Label</b>", "ptext": "Below", "HasHeaders": true,
    "Header": {"col1": "<i>A</i>", "col2": "B", "col3": "<C>"},
    "items": [{"col1": "x", "col2": "<u>y</u>"}, {"col1": "z", "col2": "w"}],
    "sourceData": "{}"})");
  const std::string html = RenderHtmlTemplate("MSGTABLE", ctx);
  EXPECT_NE(html.find("name=\"formwidth\" content=\"500\""), std::string::npos);
  EXPECT_NE(html.find("name=\"formheight\" content=\"120\""), std::string::npos);
  EXPECT_EQ(Count(html, "<table"), 1);  // no second table
  EXPECT_EQ(Count(html, "<tr class=\"row\">"), 2);
  // The whole row in one piece: t0Width and t1Width become the percentages of the two cells, and
  // the cell texts go in as markup.
  EXPECT_EQ(Count(html, "<tr class=\"row\"><td width=\"40%\">x</td><td width=\"60%\"><u>y</u></td></tr>"), 1);
  EXPECT_NE(html.find("<td width=\"40%\"><i>A</i></td>"), std::string::npos);
  EXPECT_NE(html.find("&lt;C&gt;"), std::string::npos);  // the header's third cell is escaped
  EXPECT_LT(html.find("<b>Label</b>"), html.find("<table"));
  EXPECT_GT(html.find("<p>Below</p>"), html.find("</table>"));
  EXPECT_NE(html.find("<!--<source>{}</source>-->"), std::string::npos);

  // The same data with a second table added: the rows add up to 2 + 1 = 3, and the one header is
  // repeated above the second table.
  json second = ctx;
  second["SecondTable"] = "1";
  second["items2"] = json::parse(R"([{"col1": "s"}])");
  const std::string two = RenderHtmlTemplate("msgtable", second);
  EXPECT_EQ(Count(two, "<table"), 2);
  EXPECT_EQ(Count(two, "border=\"1\""), 1);
  EXPECT_EQ(Count(two, "<tr class=\"row\">"), 3);
  EXPECT_EQ(Count(two, "<tr class=\"header\">"), 2);
}

// Server data inside the page's comment can never end the comment early.
TEST(HtmlTemplatesTest, SourceDataCannotCloseItsComment) {
  // A blank goes between any two neighbouring dashes, so "---" becomes "- - -" and no pair is left
  // that could end the comment, also not in the form --!>. Single dashes stay.
  struct TCase {
    const char* Source;
    const char* Written;
  } cases[] = {
      {"a-->b<script>x</script>", "a- ->b<script>x</script>"},
      {"--", "- -"},
      {"---", "- - -"},
      {"x----y", "x- - - -y"},
      {"--!>", "- -!>"},
      {"one - dash", "one - dash"},
  };
  for (const TCase& c : cases) {
    // The cell holds two dashes as well, to show that the change is confined to the source data.
    json ctx = json::parse(R"({"items": [{"col1": "--"}]})");
    // Spelled with a capital here and with a small letter in the test above; the template finds
    // both.
    ctx["SourceData"] = c.Source;
    const std::string html = RenderHtmlTemplate("MSGTABLE", ctx);
    const std::string expected = std::string("<!--<source>") + c.Written + "</source>-->";
    EXPECT_NE(html.find(expected), std::string::npos) << c.Source;
    // The comment opened for the source data closes only at its own end.
    const size_t open = html.find("<!--<source>");
    ASSERT_NE(open, std::string::npos);
    // Starting 4 characters on skips the dashes of the opening mark itself. The next pair must be
    // the one in the closing mark, which begins 9 characters after the start of </source>.
    EXPECT_EQ(html.find("--", open + 4), html.find("</source>-->", open) + 9) << c.Source;
    // Other raw cells stay as they were.
    EXPECT_NE(html.find(">--</td>"), std::string::npos) << c.Source;
  }
  // Only the message table's source data is touched.
  const std::string item = RenderHtmlTemplate("ITEM", json::parse(R"({"danger": "a--b", "rows": []})"));
  EXPECT_NE(item.find("a--b"), std::string::npos);
}

}  // namespace
}  // namespace ulvek
