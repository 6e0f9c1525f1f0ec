// The home screen's pages: version comparison, escaping of row texts, links
// and emoticons, and the page frames of the news and the chat.

#include <gtest/gtest.h>

#include "shell/HomePages.h"

namespace ulvek::test {
namespace {

// Checks the home screen's free functions against literal results, with no window, network or
// shared state. The version tests fix an ordering and then the stricter question of whether an
// offered version is newer. The text tests cover MessageTextToHtml, which escapes, links and, when
// its second argument is true, wraps emoticons; the page tests then expect its output inside the
// frames of BuildNewsHtml and BuildChatHtml. Most expectations are exact strings, so a changed
// space or attribute in the HTML fails here.
TEST(HomePagesTest, VersionsCompareByTheirNumericPartsFromTheLeft) {
  struct Case {
    const char *a, *b;
    // A missing part counts as 0, so 2.1 equals 2.1.0 but is below 2.1.1. Surrounding blanks and a
    // letter after the digits do not affect the result.
    int expected;
  } cases[] = {
      {"2.0.63", "2.0.64", -1},   {"2.0.64", "2.0.63", 1},  {"2.0.63", "2.0.63", 0},
      {"2.0.100", "2.1.0", -1},  // replacing the dots would read 200100 > 20100
      {"2.1", "2.1.0", 0},        {"2.1", "2.1.1", -1},     {"10.0", "9.9.9", 1},
      {" 2.0.63\n", "2.0.63", 0}, {"2.0.63b", "2.0.63", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must mirror the sign, so the function has to return exactly -1, 0 or
    // 1 and not just some negative or positive number.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(HomePagesTest, NewerVersionOnlyForReadableTexts) {
  EXPECT_TRUE(IsNewerVersion("2.0.63", "2.0.64"));
  EXPECT_FALSE(IsNewerVersion("2.0.63", "2.0.63"));
  EXPECT_FALSE(IsNewerVersion("2.0.64", "2.0.63"));
  // The first argument is the current version, the second the one offered. An empty or unreadable
  // text on either side means no update, so an error page received in place of a version number
  // does not announce one.
  EXPECT_FALSE(IsNewerVersion("2.0.63", ""));
  EXPECT_FALSE(IsNewerVersion("2.0.63", "<html>not found</html>"));
  EXPECT_FALSE(IsNewerVersion("", "2.0.64"));
}

TEST(HomePagesTest, RowTextsAreEscaped) {
  EXPECT_EQ(MessageTextToHtml("<b>bold</b> & \"q\" 'a'", false),
            "&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot; &#39;a&#39;");
  EXPECT_EQ(MessageTextToHtml("<script>alert(1)</script>", true), "&lt;script&gt;alert(1)&lt;/script&gt;");
}

TEST(HomePagesTest, OnlyWebAddressesBecomeLinksEndingAtTheNextBlank) {
  struct Case {
    const char *text, *html;
  } cases[] = {
      {"see https://example.com/a?b=1&c=2 now and later",
       "see <A href = \"https://example.com/a?b=1&amp;c=2\">https://example.com/a?b=1&amp;c=2</A> now and later"},
      {"http://x.cz", "<A href = \"http://x.cz\">http://x.cz</A>"},
      {"two http://a.cz http://b.cz",
       "two <A href = \"http://a.cz\">http://a.cz</A> <A href = \"http://b.cz\">http://b.cz</A>"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"ftp://host/x", "ftp://host/x"},
      {"xhttp://a.cz", "xhttp://a.cz"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"https://a.cz/\"onclick=\"x",
       "<A href = \"https://a.cz/&quot;onclick=&quot;x\">https://a.cz/&quot;onclick=&quot;x</A>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageTextToHtml(QString::fromUtf8(c.text), false), QString::fromUtf8(c.html)) << c.text;
}

TEST(HomePagesTest, ChatEmoticonsAreWrappedOnce) {
  // Just the opening tag; each expectation adds the emoji and the closing tag itself.
  const QString smile = QStringLiteral("<span class=\"smile\">");
  const QString grin = QString::fromUcs4(U"\U0001F601");
  // the same emoji twice: both shown, each wrapped once
  const QString twice = MessageTextToHtml(grin + QStringLiteral(" a ") + grin, true);
  EXPECT_EQ(twice, smile + grin + QStringLiteral("</span> a ") + smile + grin + QStringLiteral("</span>"));
  struct Case {
    const char* text;
    char32_t emoji;
  } cases[] = {{":-)", 0x1F642}, {":-(", 0x1F627}, {":P", 0x1F61B}, {";-)", 0x1F609}, {";)", 0x1F609}, {":D", 0x1F601}};
  // The emoji is a single char32_t without a terminating zero, so fromUcs4 needs the explicit
  // length 1.
  for (const Case& c : cases)
    EXPECT_EQ(MessageTextToHtml(c.text, true), smile + QString::fromUcs4(&c.emoji, 1) + QStringLiteral("</span>"))
        << c.text;
  // escaping never produces a smiley: "&gt;)" holds ";)"
  EXPECT_EQ(MessageTextToHtml(">)", true), "&gt;)");
  // news texts keep smileys as typed
  EXPECT_EQ(MessageTextToHtml(":-)", false), ":-)");
}

TEST(HomePagesTest, NewsPageFrame) {
  // Colours come in with red in the lowest byte: 0x4A718A is written as #8A714A, and 0x7C4E16 as
  // #164E7C.
  const QString page = BuildNewsHtml({{"1.2.2026", "<Nové>", "text https://u.cz"}}, 12, 0x4A718A, 0x7C4E16);
  EXPECT_TRUE(page.startsWith("<!DOCTYPE html><html><head> <meta charset=\"UTF-8\"><style>.newstext {"));
  EXPECT_TRUE(page.endsWith("</body></html>"));
  EXPECT_TRUE(
      page.contains("<p class =\"newsheader\"><b>1.2.2026</b> &lt;Nové&gt;</p><p class = \"newstext\">text "
                    "<A href = \"https://u.cz\">https://u.cz</A></p>"));
  EXPECT_TRUE(page.contains("font-size:12; font-family:Segoe UI;"));
  // Headers are two larger than the given size: 12 gives 14.
  EXPECT_TRUE(page.contains(".newsheader {font-size:14;"));
  EXPECT_TRUE(page.contains("color: #8A714A;"));  // the header colour as RGB
  EXPECT_TRUE(page.contains("color: #164E7C;"));  // the link colour
  // No <# placeholder of the page template may be left unfilled.
  EXPECT_FALSE(page.contains("<#"));
  EXPECT_FALSE(page.contains(".smile"));
}

TEST(HomePagesTest, ChatPageFrame) {
  const QString page = BuildChatHtml({{"1.2.2026 10:00", "<u>eva</u>", "hi :D"}}, 12, 0, 0);
  EXPECT_TRUE(
      page.contains("<div class =\"newsheader\"><b>1.2.2026 10:00</b> &lt;u&gt;eva&lt;/u&gt;</div>"
                    "<div class = \"newstext\"><i>hi <span class=\"smile\">"));
  // The emoji rule also uses the given size plus two, and it is absent from the news page, which
  // wraps no emoticons.
  EXPECT_TRUE(page.contains(".smile{font-family:Segoe UI Emoji;font-size:14;"));
  // an empty result still gives a page
  EXPECT_TRUE(BuildChatHtml({}, 12, 0, 0).endsWith("<body style=\"font-family:calibri;\"></body></html>"));
}

TEST(HomePagesTest, VersionLabelFillsTheTranslation) {
  // The first % takes the version, without its line break, in bold; the next two enclose the text
  // of the webdl link. 0x0000FF becomes #FF0000.
  const QString html = VersionLabelHtml("Nová verze %, %stáhnout%", 0x0000FF, "2.0.64\n");
  EXPECT_EQ(html, "<FN:Segoe UI><FC:#FF0000><FS:9>Nová verze <b>2.0.64</b>, <A:webdl>stáhnout</A></FS></FC></FN>");
  EXPECT_TRUE(VersionLabelHtml("%", 0, "<x>").contains("&lt;x&gt;"));
}

TEST(HomePagesTest, OnlyWebLinksOpen) {
  EXPECT_TRUE(IsWebLink("https://a.cz"));
  // The scheme is matched without regard to case.
  EXPECT_TRUE(IsWebLink("HTTP://a.cz"));
  EXPECT_FALSE(IsWebLink("file:///etc/passwd"));
  EXPECT_FALSE(IsWebLink("mailto:a@b.cz"));
  EXPECT_FALSE(IsWebLink("/usr/bin/xterm"));
}

}  // namespace
}  // namespace ulvek::test
