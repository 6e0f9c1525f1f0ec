#include <gtest/gtest.h>

#include "controls/HtmlLabel.h"
#include "controls/HtmlMarkup.h"

namespace ulvek {
namespace {

QString Body(const QString& markup) {
  QString s = HtmlLabelToRichText(markup);
  const QString head = "<p style=\"white-space:pre-wrap; margin:0\">";
  if (s.startsWith(head)) s = s.mid(head.size());
  if (s.endsWith("</p>")) s.chop(4);
  return s;
}

TEST(HtmlMarkupTest, Conversion) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"plain", "plain"},
      {"<b>bold</b> <I>it</I>", "<b>bold</b> <i>it</i>"},
      {"<fs:8>small</fs>", "<span style=\"font-size:8pt\">small</span>"},
      {"<FS:10.5>x</FS>", "<span style=\"font-size:10.5pt\">x</span>"},
      {"<FN:Carlito>x</FN>", "<span style=\"font-family:'Carlito'\">x</span>"},
      {"<FC:#FF0000>red</FC>", "<span style=\"color:#FF0000\">red</span>"},
      {"<fc:$0000FF>red</fc>", "<span style=\"color:#FF0000\">red</span>"},
      {"<FC:clBlue>b</FC>", "<span style=\"color:#0000FF\">b</span>"},
      {"<BC:#00FF00>g</BC>", "<span style=\"background-color:#00FF00\">g</span>"},
      {"<a:https://x.cz/?a=1&b=2>link</a>", "<a href=\"https://x.cz/?a=1&amp;b=2\">link</a>"},
      {"<a href=\"mailto:a@b.cz\">mail</a>", "<a href=\"mailto:a@b.cz\">mail</a>"},
      {"a<br>b\nc\r\nd", "a<br>b<br>c<br>d"},
      {"<c>mid</c>", "<div align=\"center\">mid</div>"},
      {"<T:10>x", "&nbsp;&nbsp;&nbsp;x"},
      {"<t:0>x", "&nbsp;x"},
      {"<T:abc>x", "&lt;T:abc&gt;x"},
      {"1 < 2 > 0", "1 &lt; 2 &gt; 0"},
      {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
      {"<FC:notacolour>x</FC>", "&lt;FC:notacolour&gt;x&lt;/FC&gt;"},
      {"<fs:abc>x", "&lt;fs:abc&gt;x"},
      {"a &amp; b & c &#65;", "a &amp; b &amp; c &#65;"},
      {"<b>open", "<b>open</b>"},
      {"</b>stray", "&lt;/b&gt;stray"},
      {"<b><i>x</b>y", "<b><i>x</i></b>y"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"<FC:255>red</FC>", "<span style=\"color:#FF0000\">red</span>"},
      {"<fc:5191442>x</fc>", "<span style=\"color:#12374F\">x</span>"},
      {"<FC:16777216>x</FC>", "&lt;FC:16777216&gt;x&lt;/FC&gt;"},
      {"<LS:4>a<br>b</LS>", "<div style=\"-qt-line-height-type:line-distance; line-height:4px\">a<br>b</div>"},
      {"<LS:x>a", "&lt;LS:x&gt;a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(HtmlMarkupTest, IconFontGlyphsBecomeIcons) {
  const QString glyph = QString(QChar(0xE10A));
  const QString out = Body("<FN:Segoe MDL2 Assets><FS:12><FC:#00FF00>" + glyph + "</FC></FS></FN>");
  EXPECT_TRUE(out.contains("<img src=\"glyph:Segoe MDL2 Assets/e10a/00FF00/16\" width=\"16\" height=\"16\">"))
      << out.toStdString();
  // The default 9 points at 144 PPI are 18 pixels.
  EXPECT_TRUE(HtmlLabelToRichText("<FN:IcoMoon>" + QString(QChar(0xE915)) + "</FN>", 144).contains("width=\"18\""));
  // A code point outside the table stays a character.
  EXPECT_TRUE(Body("<FN:Segoe MDL2 Assets>" + QString(QChar(0xE001)) + "</FN>").contains(QChar(0xE001)));
  // In another font the same code point is plain text.
  EXPECT_FALSE(Body("<FN:Carlito>" + glyph + "</FN>").contains("img"));
}

TEST(HtmlMarkupTest, ColoursAndStripping) {
  EXPECT_EQ(MarkupColorToHtml("#abcdef"), "#ABCDEF");
  EXPECT_EQ(MarkupColorToHtml("$00FF0000"), "#0000FF");
  EXPECT_EQ(MarkupColorToHtml("clred"), "#FF0000");
  EXPECT_EQ(MarkupColorToHtml("#12345"), "");
  EXPECT_EQ(StripLabelMarkup("<b>a</b> <FC:#000000>b</FC>"), "a b");
}

TEST(HtmlLabelTest, AutoWidthAndLinks) {
  THtmlLabel label;
  label.SetBorders(QMargins(4, 4, 4, 4));
  label.SetAutoWidth(true);
  label.SetAutoHeight(true);
  label.SetText("short");
  const int shortWidth = label.width();
  EXPECT_EQ(shortWidth, label.TextWidth() + 8);
  label.SetText("a much longer text than before");
  EXPECT_GT(label.width(), shortWidth);
  EXPECT_EQ(label.height(), label.TextHeight() + 8);

  label.SetAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.SetText("<a:https://example.org>link</a>");
  QString clicked;
  QObject::connect(&label, &THtmlLabel::LinkClicked, [&](const QString& t) { clicked = t; });
  EXPECT_EQ(label.LinkAt(QPoint(6, 6 + label.TextHeight() / 2 - 2)), "https://example.org");
  EXPECT_TRUE(label.LinkAt(QPoint(label.width() - 1, label.height() - 1)).isEmpty());
}

// Which markup is one plain run in one style, and what that run is.
TEST(HtmlMarkupTest, UniformRuns) {
  const struct {
    const char* Markup;
    bool Uniform;
    const char* Text;
    double Points;
    const char* Color;
    const char* Family;
    bool Bold;
  } cases[] = {
      {"P210 Chraňte před teplem.", true, "P210 Chraňte před teplem.", 0, "", "", false},
      {"<FS:8><FC:#4F3712><FN:Segoe UI>H225  dvě mezery</FN></FC></FS>", true, "H225  dvě mezery", 8, "#4f3712",
       "Segoe UI", false},
      {"<fs: 10><b>Flam. Liq. 2</B></FS>", true, "Flam. Liq. 2", 10, "", "", true},
      {"<FS:8><FS:12>inner wins</FS></FS>", true, "inner wins", 12, "", "", false},
      {"<FS:8>a</FC>", false, "", 0, "", "", false},                 // closed in the wrong order
      {"<FS:8>a</FS>b", false, "", 0, "", "", false},                // text after the run
      {"<FS:8>a<b>b</b></FS>", false, "", 0, "", "", false},         // a second style
      {"a &amp; b", false, "", 0, "", "", false},                    // an entity
      {"line<br>break", false, "", 0, "", "", false},
      {"line\nbreak", false, "", 0, "", "", false},
      {"<A:http://x>link</A>", false, "", 0, "", "", false},
      {"<FC:nocolour>a</FC>", false, "", 0, "", "", false},
      {"<FN:Segoe MDL2 Assets>x</FN>", false, "", 0, "", "", false},  // an icon font
      {"<FS:8></FS>", false, "", 0, "", "", false},
      {"<abc>a</abc>", false, "", 0, "", "", false},             // a tag name of three letters
      {"<FS:8<b>>a</b></FS>", false, "", 0, "", "", false},      // an argument with a bracket
      {"<FS:>a</FS>", false, "", 0, "", "", false},               // a size that is no number
      {"<FC: #4F3712 ><B>mezery</B></FC>", true, "mezery", 0, "#4f3712", "", true},
      {"", false, "", 0, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Markup);
    TUniformLabelRun run;
    ASSERT_EQ(ReadUniformLabelRun(QString::fromUtf8(c.Markup), run), c.Uniform);
    if (!c.Uniform) continue;
    EXPECT_EQ(run.Text, QString::fromUtf8(c.Text));
    EXPECT_EQ(run.Points, c.Points);
    EXPECT_EQ(run.Color.toLower(), QString::fromUtf8(c.Color));
    EXPECT_EQ(run.Family, QString::fromUtf8(c.Family));
    EXPECT_EQ(run.Bold, c.Bold);
  }
}

// Lines of plain runs joined by <br>, and what is not.
TEST(HtmlMarkupTest, UniformLines) {
  const struct {
    const char* Markup;
    int Lines;  // 0: not lines of runs
    const char* LastText;
  } cases[] = {
      {"<FS: 9><b>Hořlavé kapaliny</b></FS><br><FS:8><FC:#4F3712>Kategorie 2</FC></FS>", 2, "Kategorie 2"},
      {"a<BR>b<br>c", 3, "c"},
      {"jen jeden běh", 0, ""},             // one run: the single-run reading
      {"a<br><br>b", 0, ""},                // an empty line
      {"a<br>", 0, ""},
      {"<FS:8>a<br>b</FS>", 0, ""},         // a break inside a run
      {"a<br>b &amp; c", 0, ""},            // an entity on a line
      {"a<br/>b", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Markup);
    std::vector<TUniformLabelRun> lines;
    ASSERT_EQ(ReadUniformLabelLines(QString::fromUtf8(c.Markup), lines), c.Lines > 0);
    if (c.Lines == 0) continue;
    ASSERT_EQ(static_cast<int>(lines.size()), c.Lines);
    EXPECT_EQ(lines.back().Text, QString::fromUtf8(c.LastText));
  }
  std::vector<TUniformLabelRun> lines;
  ASSERT_TRUE(ReadUniformLabelLines(QString::fromUtf8(cases[0].Markup), lines));
  EXPECT_TRUE(lines[0].Bold);
  EXPECT_EQ(lines[0].Points, 9);
  EXPECT_FALSE(lines[1].Bold);
  EXPECT_EQ(lines[1].Color.toLower(), QStringLiteral("#4f3712"));
}

// A label of the markup, and of the same markup read as rich text (an empty
// bold pair at the end forces that reading), must look the same: at their
// size and in every pixel, also where a line wraps.
void ExpectLooksAsItsRichText(const char* markup) {
  SCOPED_TRACE(markup);
  auto render = [](const QString& text) {
    THtmlLabel label;
    label.resize(300, 40);
    label.SetBorders(QMargins(4, 4, 4, 4));
    label.SetAutoHeight(true);
    label.SetText(text);
    return std::make_pair(label.grab().toImage(), QSize(label.TextWidth(), label.TextHeight()));
  };
  const auto fast = render(QString::fromUtf8(markup));
  const auto rich = render(QString::fromUtf8(markup) + "<b></b>");
  EXPECT_EQ(fast.second, rich.second);
  EXPECT_TRUE(fast.first == rich.first) << "the pixels differ";
}

// A label of one plain run looks exactly as its rich text.
TEST(HtmlLabelTest, AUniformRunLooksAsItsRichText) {
  for (const char* markup : {"P210 Chraňte před teplem.", "<FS:8><FC:#4F3712><FN:Segoe UI>H225 Vysoce hořlavá</FN></FC></FS>",
                             "<FS: 10><FC:#ff8000><b>Flam. Liq. 2</b></FC></FS>", "<i><u><s>tři  styly</s></u></i>"})
    ExpectLooksAsItsRichText(markup);
}

// So does a label of plain runs on lines of their own (a question's heading
// over its text).
TEST(HtmlLabelTest, UniformLinesLookAsTheirRichText) {
  for (const char* markup :
       {"<FS: 9><FC:#ff8000><FN:Segoe UI><b>Hořlavé kapaliny</b></FN></FC></FS><br><FS:8><FC:#4F3712><FN:Segoe "
        "UI>Kategorie 2, bod vzplanutí pod 23 °C</FN></FC></FS>",
        "<FS: 9><b>Nadpis</b></FS><br><FS:8>Dlouhý text otázky, který se na šířce štítku zalomí do více řádků, "
        "aby bylo vidět zalomení</FS><br><FS:12><i>velký konec</i></FS>",
        "prostý<br>text"})
    ExpectLooksAsItsRichText(markup);
}

}  // namespace
}  // namespace ulvek
