// Rewriting legislation pages: documents of the register and external pages
// against golden files, the menu, link targets and absolute addresses.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "modules/legislation/LegislationText.h"
#include "tests/modules/LegislationFakes.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

// Both folder names end in a slash because file names are appended to them directly.
const QString SampleFolder = "tests/peer/sample/legislativa/";
const QString GoldenFolder = "tests/modules/fixtures/";

// Compares with a golden file; the text produced is left in the artefacts
// folder for a look when they differ.
void ExpectGolden(const QString& actual, const QString& goldenName) {
  const QString golden = RepositoryText(GoldenFolder + goldenName);
  // The file is written only on a difference, and failing to open it is ignored: the expectation
  // below still reports the mismatch.
  if (golden != actual) {
    QFile out(ArtefactsDir() + "/" + goldenName);
    if (out.open(QIODevice::WriteOnly)) out.write(actual.toUtf8());
  }
  // Compared as std::string so that a failure prints readable text.
  EXPECT_EQ(actual.toStdString(), golden.toStdString()) << "golden " << goldenName.toStdString();
}

TEST(LegislationTextTest, PrepareDocumentOfTheSample) {
  FakeLegislationRows rows;
  AddSampleRows(rows);
  std::vector<int> progress;
  // The callback collects the link counts reported during the rewrite, which are checked further
  // down.
  const TPreparedDocument doc = PrepareDocument(RepositoryText(SampleFolder + "40001.html"), "body{color:#123}", rows,
                                                [&](int seen) { progress.push_back(seen); });
  ExpectGolden(doc.Html, "40001.prepared.html");
  // The style text goes in directly before the closing head tag.
  EXPECT_TRUE(doc.Html.contains("<style>body{color:#123}</style></head>"));
  EXPECT_TRUE(doc.Html.contains("<a class=\"ulveklink\" href=\"/cs/2011-350\">chemický zákon</a>"))
      << "a link to a document of the register stays";
  EXPECT_TRUE(doc.Html.contains("<a class=\"ulveklink\" href=\"index.php?id=40003\">REACH</a>"));
  // A register link whose document isn't among the rows loses its anchor but keeps its text in a
  // span, so the reader sees no dead link.
  EXPECT_TRUE(doc.Html.contains("<span>99/1999 Sb.</span>"));
  EXPECT_TRUE(doc.Html.contains("<span>477/2001 Sb.</span>"));
  EXPECT_TRUE(doc.Html.contains("<a href=\"/cs/2001-477\">zákon o obalech</a>")) << "plain links are left alone";
  EXPECT_FALSE(doc.Html.contains("class=\"logo\""));
  // The menu block is taken out of the page and handed back separately, as MenuEntries and Menu.
  EXPECT_FALSE(doc.Html.contains("menuleftcontent"));
  EXPECT_FALSE(doc.Html.contains("Část první</a>"));
  // The first report comes with 0 links seen and the next would come at 10, so a page with few
  // links reports just once.
  EXPECT_EQ(progress, (std::vector<int>{0}));

  // Entries keep their list markup, with a menuid element appended that carries the part to show,
  // such as M7 beside showPart(7). The link to #bottom gets M999.
  const QStringList entries = {
      "<ul><li><a href=\"#cast1\">Část první</a><menuid>M1</menuid>",
      "<li><a href=\"#cast2\">Část druhá</a><menuid>M1</menuid>",
      "<li><a href=\"#top\">Nahoru</a><menuid>M1</menuid>",
      "<li class=\"ULVTM\" onclick=\"showPart(7); return false\"><a href=\"#prilohy\">Přílohy</a></li>"
      "<menuid>M7</menuid>",
      "<li class=\"ULVTM\"><a href=\"#bottom\">Konec</a></li><menuid>M999</menuid>",
  };
  EXPECT_EQ(doc.MenuEntries, entries);
  // Five entries give three items, since #top and #bottom are left out. The first field is
  // TopLevel: it is false for "Přílohy", whose entry has the class ULVTM, and true for the two
  // without it.
  const TMenuItems menu = {
      {true, 1, "Část první", "#cast1"}, {true, 1, "Část druhá", "#cast2"}, {false, 7, "Přílohy", "#prilohy"}};
  EXPECT_EQ(doc.Menu, menu);
}

TEST(LegislationTextTest, EveryTenthLinkAdvancesTheProgress) {
  FakeLegislationRows rows;
  QString html = "<html><head></head><body>";
  // The rows are empty, so none of the citations 2000-0 to 2000-24 can be resolved.
  for (int i = 0; i < 25; ++i) html += "<a class=\"ulveklink\" href=\"/cs/2000-" + QString::number(i) + "\">x</a>";
  std::vector<int> progress;
  const auto doc = PrepareDocument(html + "</body></html>", "", rows, [&](int seen) { progress.push_back(seen); });
  // The callback gets the number of links seen before the current one: 0 at the first link, 10 at
  // the eleventh and 20 at the twenty-first. The 25th adds no closing call, so the last value is
  // not the total.
  EXPECT_EQ(progress, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(doc.Html.count("<span>x</span>"), 25);
}

TEST(LegislationTextTest, PrepareExternalPageOfTheSample) {
  const QString address = "http://127.0.0.1:8080/web/zakon-externi.html";
  // No rows are passed: an external page is rewritten from its own text and address alone.
  const auto page = PrepareExternalPage(RepositoryText(SampleFolder + "web-zakon-externi.html"), address);
  ExpectGolden(page.Html, "web-zakon-externi.prepared.html");
  // The page's text is put into a Result block under its heading.
  EXPECT_TRUE(
      page.Html.contains("<div id=Result style=\"width:98%;margin=10\"><h2>Nařízení CLP – konsolidované "
                         "znění</h2>Nařízení Evropského parlamentu"));
  // Links to other versions carry the page's full address, port included, so they still work once
  // the menu is shown apart from the page.
  const QStringList entries = {
      QString::fromUtf8("<li class=\"ULVTM\"><a href=\"ref\">Konsolidovan\uFFFD zn\uFFFDn\uFFFD</a></li>"
                        "<menuid>M1</menuid>"),
      "<li class=\"\"><a href=\"http://127.0.0.1:8080/web/zakon-externi.html?v=2024\">2024</a></li><menuid>M1</menuid>",
      "<li class=\"\"><a href=\"http://127.0.0.1:8080/web/zakon-externi.html?v=2023\">2023</a></li><menuid>M1</menuid>",
  };
  EXPECT_EQ(page.MenuEntries, entries);
  // The entries go through the same parser as those of a register document. An empty class
  // attribute counts like none, so the second item is TopLevel while the first, with ULVTM, is
  // not.
  const TMenuItems menu = ParseMenu(page.MenuEntries);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_FALSE(menu[0].TopLevel);
  EXPECT_TRUE(menu[1].TopLevel);
  EXPECT_EQ(menu[2].Href, "http://127.0.0.1:8080/web/zakon-externi.html?v=2023");
}

TEST(LegislationTextTest, ExternalPageWithoutTextKeepsItsBody) {
  const QString html =
      "<html><head><title>T</title><link href=\"/css/a.css\"></head><body><p><img src=\"/img/a.png\">"
      "<img src=\"http://cdn.example/b.png\"><a href=\"#\" onclick=\"x(); return false\">x</a></p></body></html>";
  const auto page = PrepareExternalPage(html, "https://eur-lex.europa.eu/legal/text.html");
  // Three things are decided here. The picture address starting with a slash gets the page's host,
  // the one with its own host stays, and "return false" becomes "return true", so the browser no
  // longer cancels the click's default action. The stylesheet link in the head keeps its relative
  // address.
  EXPECT_EQ(page.Html,
            "<html><head><title>T</title><link href=\"/css/a.css\"></head><body><p>"
            "<img src=\"https://eur-lex.europa.eu/img/a.png\"><img src=\"http://cdn.example/b.png\">"
            "<a href=\"#\" onclick=\"x(); return true\">x</a></p></body></html>");
  EXPECT_TRUE(page.MenuEntries.isEmpty());
  // Without a body element the result is empty, even though the input has text in a div.
  EXPECT_TRUE(PrepareExternalPage("<html><div>text</div></html>", "http://a/").Html.isEmpty()) << "no body";
}

TEST(LegislationTextTest, ParseMenuEntries) {
  const QStringList entries = {
      "<li><a href=\"#a\">A</a><menuid>M3</menuid>",
      "<li class=\"ULVTM\"><a href=\"#b\" title=\"t\">B</a></li><menuid>M12</menuid>",
      "<li><a href=\"#top\">top</a><menuid>1</menuid>",
      "<li><a href=\"#bottom\">end</a><menuid>1</menuid>",
      "<li><a href=\"#c\">C</a><menuid>Mx</menuid>",
      "<li>no link<menuid>M4</menuid>",
      "<li><a href=\"\">\"quoted</a>",
  };
  // Seven entries give five items: #top and #bottom are dropped. "Mx" and a missing menuid both
  // give -1, an entry without a link keeps its number 4 with empty title and address, and the
  // quote before "quoted" is stripped.
  const TMenuItems expected = {
      {true, 3, "A", "#a"}, {false, 12, "B", "#b"}, {true, -1, "C", "#c"}, {true, 4, "", ""}, {true, -1, "quoted", ""}};
  EXPECT_EQ(ParseMenu(entries), expected);
}

TEST(LegislationTextTest, LinkTargetsByIdAndByCitation) {
  FakeLegislationRows rows;
  // One citation is stored with a slash and one with a dash, so that both forms of the lookup get
  // a hit.
  rows.Add(11, "258/2000");
  rows.Add(12, "17-2019");
  // target is the id found, or empty; missing is the citation to report when the link is readable
  // but no row has it.
  struct Case {
    const char* href;
    const char* target;
    const char* missing;
  } cases[] = {
      {"index.php?id=40003", "40003", ""},
      {"id=../../x", "", ""},
      {"index.php?id=0", "", ""},
      {"index.php?id=-4", "", ""},
      {"index.php?id=12abc", "", ""},
      {"/cs/2000-258", "11", ""},
      {"about:/cs/2000-258#par3", "11", ""},
      {"https://www.example.cz/cs/2000-258/", "11", ""},
      {"/cs/2019-17", "12", ""},
      {"/cs/2001-477", "", "477/2001"},
      {"/cs/single", "", ""},
      {"", "", ""},
  };
  // An id in the link is returned without asking the rows, provided the whole value is a positive
  // number, so "12abc" gives nothing. Otherwise year and number change places: /cs/2000-258
  // becomes 258/2000 and finds 11, while /cs/2019-17 fails as 17/2019 and finds 12 as 17-2019. A
  // link that can't be read reports no missing citation.
  for (const Case& c : cases) {
    // Declared inside the loop so that a citation from one case can't carry over into the next.
    QString missing;
    EXPECT_EQ(LinkTarget(rows, c.href, &missing), c.target) << c.href;
    EXPECT_EQ(missing, c.missing) << c.href;
  }
  // The cases above have already recorded lookups; clearing them leaves just those of the next
  // call.
  rows.LidLookups.clear();
  QString missing;
  EXPECT_EQ(LinkTarget(rows, "/cs/2000-999", &missing), "");
  EXPECT_EQ(rows.LidLookups, (QStringList{"999/2000", "999-2000"})) << "the citation, then the same with a dash";
  EXPECT_EQ(missing, "999/2000");
}

TEST(LegislationTextTest, AbsoluteAddresses) {
  struct Case {
    const char* address;
    const char* base;
    const char* expected;
  } cases[] = {
      {"/img/a.png", "https://eur-lex.europa.eu/legal/x.html", "https://eur-lex.europa.eu/img/a.png"},
      {"./img/a.png", "http://h.cz/a/b.html", "http://h.cz/img/a.png"},
      {"../../a.png", "http://h.cz/a/b/c.html", "http://h.cz/a.png"},
      {"about:/cs/2000-258", "http://h.cz/x", "http://h.cz/cs/2000-258"},
      {"about:blank", "http://h.cz/x", "about:blank"},
      {"/web/p.html", "http://127.0.0.1:8080/web/q.html", "http://127.0.0.1:8080/web/p.html"},
      {"img/a.png", "http://h.cz/a/b.html", "img/a.png"},
      {"https://other.cz/a", "http://h.cz/", "https://other.cz/a"},
      {"/img/a.png", "40001", "/img/a.png"},
      {"", "http://h.cz/", ""},
      {"/about.html", "http://h.cz/x", "http://h.cz/about.html"},
  };
  // Leading "./" and "../" steps are dropped and the rest is put under the host's root, so
  // ./img/a.png on /a/b.html gives /img/a.png. "about:" is removed only before a slash, which
  // leaves about:blank whole. A name without a leading slash stays as it is, and so does an
  // address whose base, like 40001, has no host.
  for (const Case& c : cases) EXPECT_EQ(MakeAbsoluteURL(c.address, c.base), c.expected) << c.address;
}

TEST(LegislationTextTest, BadDocumentsGiveEmptyResults) {
  FakeLegislationRows rows;
  // Broken input: missing or unclosed elements, unquoted attributes, and a head tag or logo link
  // that occurs only inside a script or a comment.
  const char* documents[] = {
      "",
      "<html><body>no head, no menu</body></html>",
      "<html><head><title>x</title><body><div class=menuleftcontent><div class=submenu id=M1><li>no link",
      "<a class=ulveklink href=\"id=../../x\"><b>x</b></a><a class=REF_DEL>no href</a>",
      "<div class=menuleftcontent><li class=ULVTM onclick=\"\">x</li></div><a class=logo>",
      "<script>var s = '</head><a class=logo>';</script><!-- </head> -->",
  };
  for (const char* d : documents) {
    const auto doc = PrepareDocument(QString::fromUtf8(d), "STYLE", rows);
    // The style may appear only where the input has a closing head tag somewhere, even in a script
    // or a comment; without one it must not be placed at all.
    EXPECT_FALSE(doc.Html.contains("STYLE") && !QString(d).contains("</head>")) << d;
    // Items of a register document lead to places within the page, so an address is either empty
    // or starts with "#".
    for (const auto& item : doc.Menu) EXPECT_TRUE(item.Href.isEmpty() || item.Href.startsWith('#')) << d;
  }
  const auto noHead = PrepareDocument("<html><body>x</body></html>", "STYLE", rows);
  // With no head the style is dropped and the page comes back unchanged.
  EXPECT_EQ(noHead.Html, "<html><body>x</body></html>");
  EXPECT_TRUE(noHead.Menu.empty());
  const auto unknown = PrepareDocument("<a class=ulveklink href=\"id=../../x\"><b>x</b></a>", "", rows);
  // A refused id is treated like an unknown document: the anchor turns into a span and the markup
  // inside it survives.
  EXPECT_EQ(unknown.Html, "<span><b>x</b></span>");
}

TEST(LegislationTextTest, NotFoundPageEscapesTheName) {
  EXPECT_EQ(NotFoundPage("258/2000"), "<html><br>Chyba 404<br><br>258/2000 nenalezeno</html>");
  // The name is put into HTML, so angle brackets have to become entities; the slash of a normal
  // citation passes unchanged.
  EXPECT_EQ(NotFoundPage("<script>x</script>"),
            "<html><br>Chyba 404<br><br>&lt;script&gt;x&lt;/script&gt; nenalezeno</html>");
}

}  // namespace
}  // namespace ulvek::test
