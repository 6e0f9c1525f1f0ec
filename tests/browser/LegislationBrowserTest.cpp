// The legislation page in a real web view (offscreen) against the stand-in
// server: showing documents, following links, the history, new windows,
// finding text, and the PDF of a page.

#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QWebEnginePage>

#include "browser/LegislationScheme.h"
#include "browser/WebPages.h"
#include "data/base/UlvekException.h"
#include "platform/SeamOverride.h"
#include "server/PreviewExport.h"
#include "tests/browser/BrowserFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {
namespace {

class LegislationBrowserTest : public BrowserFixture {};

// A picture of the window, or, when the offscreen view cannot be grabbed
// (an empty picture), the page printed to PDF beside it.
void SaveWindowPicture(QWidget* window, TLegitWebbrowser& page, const QString& name) {
  // Starts as blank so that the loop runs at least once and a window that never paints ends in the
  // PDF branch.
  QImage image;
  bool blank = true;
  // the view paints a moment after its page is ready
  for (int attempt = 0; attempt < 15 && blank; ++attempt) {
    // The first try waits 50 ms and the fourteen others 200 ms, so a blank view costs about 2.85
    // seconds before the loop gives up.
    QTest::qWait(attempt ? 200 : 50);
    image = window->grab().toImage();
    // A pixel near the bottom middle is the reference. The grid starts at y = 40, below the 30
    // pixel tab set, because the tabs would make an unpainted page look painted. One differing
    // pixel is enough to end both loops.
    const QRgb first = image.pixel(image.width() / 2, image.height() - 5);
    for (int y = 40; y < image.height() && blank; y += 7)
      for (int x = 0; x < image.width() && blank; x += 7) blank = image.pixel(x, y) == first;
  }
  // A failed assertion returns from this helper alone; the calling test goes on.
  ASSERT_TRUE(SaveArtefact(image, name));
  if (!blank) return;
  // Shared with the handler below, so a signal that arrives after the wait has run out still
  // writes to live memory.
  auto done = std::make_shared<bool>(false);
  page.Browser()->page()->printToPdf(ArtefactsDir() + "/" + name + ".pdf",
                                     QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}));
  // Connecting after the call is in time, since printing is asynchronous and its end is reported
  // through the event loop.
  QObject::connect(page.Browser()->page(), &QWebEnginePage::pdfPrintingFinished, [done] { *done = true; });
  WaitMs(10000, [done] { return *done; });
  // The test counts as failed even when the PDF was written, but it runs on to its other checks.
  ADD_FAILURE() << "the view could not be grabbed; its page is in " << name.toStdString() << ".pdf";
}

TEST_F(LegislationBrowserTest, OpeningADocumentShowsItsRewrittenText) {
  TLegitWebbrowser page(panel, 40001, target);
  // Loaded is true as soon as the constructor returns, while the text reaches the view later and
  // has to be waited for.
  ASSERT_TRUE(page.Loaded());
  ASSERT_TRUE(WaitForText(page, QString::fromUtf8("Zákon č. 258/2000 Sb.")));
  const QString text = PageText(page);
  EXPECT_FALSE(text.contains(QString::fromUtf8("Část první\n"))) << "the menu is taken out";
  EXPECT_EQ(Script(page, "document.querySelectorAll('a.logo').length").toInt(), 0);
  EXPECT_EQ(Script(page, "getComputedStyle(document.querySelector('h1')).color").toString(), "rgb(11, 79, 122)")
      << "the program's style sheet applies";
  EXPECT_EQ(Script(page, "document.querySelectorAll('a.ulveklink').length").toInt(), 2);
  EXPECT_EQ(page.Info().lid, "258/2000");
  EXPECT_EQ(page.Menu().size(), 3u);
  EXPECT_EQ(page.History().Entries, QStringList{"40001"});
  // The state goes with the place in the history: these tests expect 3 for a single entry, 2 at
  // the newer of two entries and 0 at the older one.
  EXPECT_EQ(page.HistoryState(), 3);
  EXPECT_TRUE(page.Browser()->page()->url().scheme() == "ulvek") << "served through the program's scheme";
  ASSERT_FALSE(progress.empty());
  // The records come through the fixture's target. The first and the last are fixed here; the
  // number and content of those between are left open.
  EXPECT_EQ(progress.front().Kind, pkStarted);
  EXPECT_EQ(progress.back().Kind, pkFinished);
  EXPECT_EQ(progress.back().Position, 100);
  SaveWindowPicture(window.get(), page, "legislation_document");
}

TEST_F(LegislationBrowserTest, ALinkToAnotherDocumentOpensItAndRecordsHistory) {
  TLegitWebbrowser page(panel, 40001, target);
  ASSERT_TRUE(WaitForText(page, "258/2000"));
  std::vector<QString> navigated;
  // Set after the first document is open, so the list holds the link's target and not 40001.
  page.OnNavigated = [&](const QString& t) { navigated.push_back(t); };
  ASSERT_TRUE(ClickLink(page, QString::fromUtf8("chemický zákon")));
  ASSERT_TRUE(WaitUntil([&] { return page.Info().lid == "350/2011"; }));
  ASSERT_TRUE(WaitForText(page, QString::fromUtf8("chemický zákon)")));
  // The history keeps register ids, while HistoryTitles turns them into the lid of each row: 40001
  // becomes 258/2000 and 40002 becomes 350/2011.
  EXPECT_EQ(page.History().Entries, (QStringList{"40001", "40002"}));
  EXPECT_EQ(page.HistoryState(), 2);
  EXPECT_EQ(navigated, std::vector<QString>{"40002"});
  QStringList titles;
  page.HistoryTitles(titles);
  EXPECT_EQ(titles, (QStringList{"258/2000", "350/2011"}));

  page.HistoryStep(false);
  // The step has changed Info by the time it returns, so no wait is needed here; the text in the
  // view does need one.
  EXPECT_EQ(page.Info().lid, "258/2000");
  EXPECT_TRUE(WaitForText(page, QString::fromUtf8("Zákon č. 258/2000")));
  EXPECT_EQ(page.HistoryState(), 0);
  page.HistoryStep(true);
  EXPECT_EQ(page.Info().lid, "350/2011");
  EXPECT_EQ(page.History().Entries.size(), 2) << "history steps add nothing";
}

TEST_F(LegislationBrowserTest, ADocumentOlderThanItsRowIsDownloadedAgain) {
  // Requests made before the page opens are kept out of the count by the difference taken below.
  const int before = Downloads();
  TLegitWebbrowser page(panel, 40003, target);
  ASSERT_TRUE(page.Loaded());
  EXPECT_TRUE(WaitForText(page, "REACH"));
  // style file, the document, and the document once more for its stamp
  EXPECT_EQ(Downloads() - before, 3);
}

TEST_F(LegislationBrowserTest, NewWindowsAreRefused) {
  TLegitWebbrowser page(panel, 40002, target);
  ASSERT_TRUE(WaitForText(page, "350/2011"));
  const QUrl shown = page.Browser()->page()->url();
  // window.open returns null when no window was made, which lets the script itself report the
  // refusal.
  EXPECT_EQ(Script(page, "window.open('" + QString::fromStdString(peer->URL()) + "web/zakon-externi.html') === null")
                .toBool(),
            true);
  // The second way to a new window is a link with target _blank. Its address names 40001, a
  // document the register holds, so staying on 40002 is not due to a missing target.
  Script(page,
         "var a=document.createElement('a');a.href='index.php?id=40001';a.target='_blank';"
         "a.textContent='new window';document.body.appendChild(a);");
  ASSERT_TRUE(ClickLink(page, "new window"));
  // A refusal gives no signal to wait for, so an unwanted navigation gets half a second to show
  // itself.
  QTest::qWait(500);
  EXPECT_EQ(page.Browser()->page()->url(), shown);
  EXPECT_EQ(page.Info().lid, "350/2011");
}

TEST_F(LegislationBrowserTest, TheSameSearchWalksTheMatchesAndWraps) {
  TLegitWebbrowser page(panel, 40001, target);
  ASSERT_TRUE(WaitForText(page, "258/2000"));
  int current = 0, count = 0;
  std::vector<int> walk;
  // Seven calls over five matches go past the end: the sixth is back at 1 and the seventh at 2.
  for (int i = 0; i < 7; ++i) {
    page.Browser()->FindAndHighlight(QString::fromUtf8("zdraví"), 0, current, count);
    EXPECT_EQ(count, 5);
    walk.push_back(current);
  }
  EXPECT_EQ(walk, (std::vector<int>{1, 2, 3, 4, 5, 1, 2}));
  // The walk before stood at 2, so the 1 expected here comes from starting over with the new text.
  page.Browser()->FindAndHighlight(QString::fromUtf8("chemický"), 0, current, count);
  EXPECT_EQ(current, 1) << "a new text starts at its first match";
  page.Browser()->FindAndHighlight("nothing like this", 0, current, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(current, 0);
  page.Browser()->FindAndHighlight("", 0, current, count);
  EXPECT_EQ(current, 0);
}

TEST_F(LegislationBrowserTest, AtMostFiftyMatchesAreCounted) {
  // The page's meta tag and the row's filestamp both carry "s"; change them together.
  QString html = "<html><head><meta content=\"s\"></head><body>";
  for (int i = 0; i < 60; ++i) html += QString("<p>látka %1</p>").arg(i);
  peer->PutFile("legislativa", "ulvek", "40010", (html + "</body></html>").toStdString());
  PutLocalRows({{{"id", 40010}, {"data", {{"lid", "10/2026"}, {"nazev", "Many"}, {"url", ""}, {"filestamp", "s"}}}}});
  TLegitWebbrowser page(panel, 40010, target);
  // The paragraphs are numbered 0 to 59, so finding the last one means that the whole text has
  // arrived, with ten matches more than the limit.
  ASSERT_TRUE(WaitForText(page, QString::fromUtf8("látka 59")));
  int current = 0, count = 0;
  // The first call lands on match 1, so the fiftieth lands on match 50 and the next one has to
  // wrap.
  for (int i = 0; i < 50; ++i) page.Browser()->FindAndHighlight(QString::fromUtf8("látka"), 0, current, count);
  EXPECT_EQ(count, 50);
  EXPECT_EQ(current, 50);
  page.Browser()->FindAndHighlight(QString::fromUtf8("látka"), 0, current, count);
  EXPECT_EQ(current, 1) << "the walk wraps after the fiftieth";
}

TEST_F(LegislationBrowserTest, TheProgramsSchemeServesOnlyItsOwn) {
  TLegitWebbrowser page(panel, 40002, target);
  ASSERT_TRUE(WaitForText(page, "350/2011"));
  // The request is synchronous, so its status can be returned directly. A request that throws
  // gives -1, and thus a refusal passes the checks below whether it comes as an error status or as
  // an exception.
  const QString probe =
      "(function(){var x=new XMLHttpRequest();try{x.open('GET','%1',false);x.send();return x.status;}"
      "catch(e){return -1;}})()";
  EXPECT_NE(Script(page, probe.arg("file:///etc/passwd")).toInt(), 200);
  // %2F is an encoded slash, so these names try to climb out of the folder without a plain path
  // separator.
  EXPECT_NE(Script(page, probe.arg("ulvek:file/..%2F..%2Fsettings")).toInt(), 200);
  EXPECT_NE(Script(page, probe.arg("..%2F..%2F..%2Fsettings%2Fkeys.json")).toInt(), 200);
  EXPECT_NE(Script(page, probe.arg("logo.png")).toInt(), 200) << "a relative name the folder does not hold";
  // This also proves the probe: a name that is served does give 200, so the other results are not
  // caused by the script failing.
  EXPECT_EQ(Script(page, probe.arg("c2")).toInt(), 200) << "a relative name: the legislation folder's file";
}

TEST_F(LegislationBrowserTest, ADocumentWithoutFileShowsTheNotFoundPageAndTheErrorNamesIt) {
  std::vector<QString> shown;
  // Both handlers append to the same list, so the single entry expected below means one message in
  // total, whichever way it was shown.
  auto errors = std::make_shared<TFakeErrorUi>();
  errors->OnShowMessage = [&](const EUlvekException& e, const QString&) {
    shown.push_back(e.Message);
    return mrDialogOk;
  };
  // without translations the error comes as the plain box
  errors->OnShowErrorBox = [&](const QString& message, const QString&) { shown.push_back(message); };
  // Declared before pages, so the fake is still in place while the pages are destroyed at the end
  // of the test.
  TSeamOverride<IErrorUi> guard(errors);
  TWebPages pages;
  TUlvekTab* tab = OpenPage(pages, tabs, panel, nullptr, 40005, target);
  ASSERT_NE(tab, nullptr) << "the tab remains";
  EXPECT_EQ(tab->Caption(), "356/2003");
  // The page counts as not loaded although its view shows the not-found text.
  EXPECT_FALSE(pages[0].Browser->Loaded());
  EXPECT_TRUE(WaitForText(*pages[0].Browser, "356/2003 nenalezeno"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].contains("356/2003")) << shown[0].toStdString();
  EXPECT_EQ(pages[0].Browser->History().Entries, QStringList{NotFoundEntry});
}

// The whole reader: two documents in two tabs, links, the not-found page,
// finding, an external page and the PDF of a page.
TEST_F(LegislationBrowserTest, EndToEnd) {
  TWebPages pages;
  TUlvekTab* first = OpenPage(pages, tabs, panel, nullptr, 40001, target);
  TUlvekTab* second = OpenPage(pages, tabs, panel, nullptr, 40002, target);
  ASSERT_TRUE(first && second);
  // The same id returns the tab it already has and adds no entry, so pages still holds two.
  EXPECT_EQ(OpenPage(pages, tabs, panel, nullptr, 40001, target), first) << "a document opens once";
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(tabs->TabList()->Count(), 2);
  EXPECT_EQ(first->Caption(), "258/2000");
  EXPECT_EQ(PageOfURL(pages, "40002"), 1);
  EXPECT_EQ(PageOfTab(pages, second->Index()), 1);
  // The first index is the tab to show and the second the one to leave.
  EXPECT_TRUE(SwitchPage(pages, first->Index(), second->Index()));
  EXPECT_EQ(tabs->ActiveTabIndex(), first->Index());
  TLegitWebbrowser& one = *pages[0].Browser;
  TLegitWebbrowser& two = *pages[1].Browser;
  EXPECT_TRUE(one.Browser()->isVisible());
  EXPECT_FALSE(two.Browser()->isVisible());
  ASSERT_TRUE(WaitForText(one, "258/2000"));
  ASSERT_TRUE(WaitForText(two, "350/2011"));
  SaveWindowPicture(window.get(), one, "legislation_two_pages");

  // to a third document and back
  ASSERT_TRUE(ClickLink(one, "REACH"));
  // The lid tells that the link was followed; the text is waited for separately because the view
  // may get it later.
  ASSERT_TRUE(WaitUntil([&] { return one.Info().lid == "1907/2006"; }));
  EXPECT_TRUE(WaitForText(one, QString::fromUtf8("Registrace, hodnocení")));
  one.HistoryStep(false);
  EXPECT_TRUE(WaitForText(one, QString::fromUtf8("Zákon č. 258/2000")));

  // a citation the register does not hold
  ASSERT_TRUE(ClickLink(one, QString::fromUtf8("zákon o obalech")));
  ASSERT_TRUE(WaitForText(one, "477/2001 nenalezeno"));
  EXPECT_TRUE(PageText(one).contains("Chyba 404"));
  // The step back to 40001 did not cut off 40003, so the list is now 40001, 40003, NotFoundEntry.
  // One step back therefore leads to 40003, although the link was clicked on 40001.
  EXPECT_EQ(one.History().Entries.back(), NotFoundEntry);
  QStringList titles;
  one.HistoryTitles(titles);
  EXPECT_FALSE(titles.contains(NotFoundEntry));
  SaveWindowPicture(window.get(), one, "legislation_not_found");
  // entries are appended: back from the not-found page is the third document
  one.HistoryStep(false);
  EXPECT_TRUE(WaitForText(one, QString::fromUtf8("Registrace, hodnocení")));
  EXPECT_EQ(one.History().Entries, (QStringList{"40001", "40003"})) << "stepping back drops the not-found entry";
  one.HistoryStep(false);
  EXPECT_TRUE(WaitForText(one, QString::fromUtf8("Zákon č. 258/2000")));

  // finding a word
  int current = 0, count = 0;
  one.Browser()->FindAndHighlight(QString::fromUtf8("zdraví"), 0, current, count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(current, 1);
  one.Browser()->ClearHighlight(QString::fromUtf8("zdraví"));

  // the PDF of the page with its pictures
  QString html;
  one.GetHTML(html);
  EXPECT_TRUE(html.contains(QString::fromUtf8("veřejného zdraví")));
  TLegislationImages images;
  one.CollectImages(images);
  const QString picture = QString::fromStdString(peer->URL()) + "web/obrazek.png";
  ASSERT_TRUE(images.contains(picture)) << images.keys().join(", ").toStdString();
  // The picture's name ends in .png, yet the collected bytes have to begin as a JPEG does.
  EXPECT_TRUE(images.value(picture).startsWith("\xFF\xD8")) << "JPEG bytes";
  EXPECT_EQ(images.size(), 1) << "only pictures from the web";
  const QString pdf = ArtefactsDir() + "/legislation_page.pdf";
  QByteArray result;
  // The export writes the file named by pdf, and the check below reads that file and not result.
  LegislationHtmlToPdf(nullptr, html, images, result, false, pdf, nullptr, all.get());
  QProcess text;
  text.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
  // This is also false when the tool cannot be started, so a machine without it stops here and not
  // at an empty text.
  ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext (poppler-utils) runs";
  const QString pdfText = QString::fromUtf8(text.readAllStandardOutput());
  // The text comes back with the line breaks of the PDF's layout; simplified turns each run of
  // white space into one space so that the title matches across lines.
  EXPECT_TRUE(pdfText.simplified().contains(QString::fromUtf8("258/2000 Sb., o ochraně veřejného zdraví")))
      << pdfText.toStdString();

  // an external page through a link: shown rewritten to its text
  ASSERT_TRUE(ClickLink(one, QString::fromUtf8("nařízení CLP na webu")));
  ASSERT_TRUE(WaitForText(one, QString::fromUtf8("Nařízení Evropského parlamentu a Rady")));
  // Text in the page does not mean that the view is on show, so visibility gets its own wait.
  ASSERT_TRUE(WaitUntil([&] { return one.Browser()->isVisible(); }));
  EXPECT_EQ(Script(one, "document.querySelector('#Result h2').textContent").toString(),
            QString::fromUtf8("Nařízení CLP – konsolidované znění"));
  EXPECT_EQ(Script(one, "document.querySelectorAll('ul.verze').length").toInt(), 0) << "only the text remains";
  // The url still holds the register id of the document the link was in, not the address of the
  // external page.
  EXPECT_EQ(one.Info().url, "40001") << "a link followed in place keeps the information of its document";
  EXPECT_EQ(one.Menu().size(), 3u) << "the version menu replaces the document's";
  SaveWindowPicture(window.get(), one, "legislation_external_page");

  // the second tab still shows its document; closing leaves the first
  EXPECT_TRUE(SwitchPage(pages, second->Index(), first->Index()));
  EXPECT_TRUE(two.Browser()->isVisible());
  // The reference two is not used from here on, since its entry leaves pages; one belongs to the
  // entry that stays.
  ClosePage(pages, second->Index());
  EXPECT_EQ(pages.size(), 1u);
  EXPECT_EQ(PageOfURL(pages, "40002"), -1);
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

TEST(LegislationSchemeTest, OnlyTheProgramsSchemeAndTheWebPass) {
  // "ULVEK" passes because case does not count, while "ulvekx" below fails because the whole name
  // has to match and not just its start.
  for (const char* s : {"ulvek", "ULVEK", "http", "https", "data", "about"})
    EXPECT_TRUE(IsAllowedLegislationScheme(s)) << s;
  for (const char* s : {"file", "ftp", "javascript", "blob", "qrc", "chrome", "", "ulvekx"})
    EXPECT_FALSE(IsAllowedLegislationScheme(s)) << s;
  // The first argument becomes the document's folder in the address and the second its page
  // number.
  EXPECT_EQ(TLegislationDocuments::DocumentUrl("7", "3").toString(), "ulvek:doc/7/page-3.html");
}

}  // namespace
}  // namespace ulvek::test
