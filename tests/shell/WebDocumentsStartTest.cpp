// The documents of an item through the program's own web server: the
// program starts with "html" against the stand-in central server, a browser
// (libcurl, in a thread of its own while the main thread runs events) fetches
// the safety card, ADR form and waste sheet as PDF files built inside the
// request, the safety data sheet and attachments as stored, and is refused
// what its session may not read.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <atomic>
#include <set>
#include <thread>
#include <tuple>

#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/PrintedText.h"
#include "tests/support/Artefacts.h"
#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"
#include "webapi/server/WebDocumentRoutes.h"

namespace ulvek::test {
namespace {

constexpr int64_t kPrahaFile = 3860101;      // sklad_praha, company 2000001
constexpr int64_t kOstravaFile = 3892002;    // ostrava_sklad, company 3892001
constexpr int64_t kThinner = 3920010;        // the item with a sheet, attachments, ADR and waste
constexpr const char* kThinnerName = "Ředidlo S 6300";

// The text of a PDF (pdftotext), after the check of what it prints.
QString DocRoutePdfText(const std::string& bytes, const QString& folder) {
  // The name comes from a hash of the content, so different PDFs get files of their own in the
  // folder, and the same bytes simply write the same file again.
  const QString file = folder + "/text-" + QString::number(qHash(QByteArray::fromStdString(bytes))) + ".pdf";
  // A failure comes back as a text in angle brackets instead of stopping the test. The caller's
  // check for an expected word then fails and prints that text as its message.
  if (!WriteFile(file, bytes)) return "<not written>";
  EXPECT_TRUE(PrintedTextIsClean(file));
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
  // The final "-" among the arguments sends the text to standard output, where it is read below,
  // so no text file is left behind.
  if (!p.waitForStarted(10000)) return QStringLiteral("<pdftotext does not start>");
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The first page of a PDF as a picture in the artefacts.
bool DocRoutePdfPicture(const std::string& bytes, const QString& name) {
  // The PDF itself stays in the artefacts beside its picture, under the same name.
  const QString pdf = ArtefactsDir() + "/" + name + ".pdf";
  if (!WriteFile(pdf, bytes)) return false;
  QProcess p;
  // With -singlefile pdftoppm writes only one page and adds no page number, so the picture is
  // exactly name.png. The low resolution of 60 dpi is enough for a look at the layout.
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                       QStringLiteral("-singlefile"), pdf, ArtefactsDir() + "/" + name});
  // The order matters: the exit code says something only once the process has started and
  // finished, and the && chain stops at the first step that fails.
  return p.waitForStarted(10000) && p.waitForFinished(60000) && p.exitCode() == 0;
}

class WebDocumentsStartTest : public DesktopFixture {
 protected:
  // The port argument has to be in place before a test calls RunWithMainWindow, which is why
  // everything is prepared here. When no port is free the ASSERT leaves SetUp with a fatal
  // failure, and googletest then skips the test body.
  void SetUp() override {
    DesktopFixture::SetUp();
    peer->PublishWebClient();
    port = FreePort();
    ASSERT_GT(port, 0);
    LogInAsSampleAdministrator();
    args << "/html" << "/port" << QString::number(port);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // A session of the program's web server with the rights for the companies.
  static std::string SessionCookie(TDataModul& module, const std::string& rights, std::set<int64_t> companies) {
    // The session is put straight into the server's own session store, without a login, so a test
    // can choose any mix of rights and companies. Without a running web server the result is an
    // empty string, which Get treats as a caller with no session.
    auto* server = dynamic_cast<TUlvekHttpServer*>(module.WebServer());
    if (!server || !server->RestServer()) return {};
    TWebSession s;
    s.User = "browser";
    s.Rights = rights;
    s.Companies = std::move(companies);
    return "Cookie: " + std::string(kSessionCookie) + "=" + server->RestServer()->Sessions().Create(s);
  }
  THttpAnswer Get(const std::string& path, const std::string& cookie) {
    THttpRequest r;
    // The PDF is built while the request waits, so the limit is generous: two minutes.
    r.TimeoutMs = 120000;
    // An empty cookie adds no header at all, which is how the tests play a caller without a
    // session.
    if (!cookie.empty()) r.Headers.push_back(cookie);
    return Fetch(Url(path), r);
  }
  // Runs the browser's work in a thread while the main thread serves events.
  static void WhileEventsRun(const std::function<void()>& work) {
    // The request blocks its thread until the answer is there, so it must not run on the main
    // thread, whose events would stand still meanwhile. The worker sets the flag as its last step,
    // and the loop looks at it after each round of events. An exception leaving the work would end
    // the whole process, as it does in any std::thread.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The join comes before the return because the worker uses references to this function's
    // locals. It also makes what the work has written visible to the caller.
    worker.join();
  }
  // rfind with position 0 only tries the very start of the body, so a "%PDF" further inside does
  // not count.
  static bool IsPdf(const THttpAnswer& a) { return a.Status == 200 && a.Body.rfind("%PDF", 0) == 0; }
  // Only the names directly in the folder are listed, without paths or subfolders.
  QStringList PdfFiles() const {
    return QDir(data + "cache/webcache").entryList({"*.pdf"}, QDir::Files);
  }

  int port = 0;
};

TEST_F(WebDocumentsStartTest, ReportRoutesAnswerPdfsOfTheItemThatStayUntilACleanUpAMinuteLater) {
  std::map<std::string, THttpAnswer> a;
  QStringList afterCard, afterCleanUp;
  // The -1 marks a count never taken: if the browser's work did not get that far, the later
  // comparison with 0 fails instead of passing by chance.
  int ilnoAsked = -1, ilnoAskedAfterwards = 0;
  std::map<std::string, int64_t> wasteIds;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    // Two known codes stand beside near misses: 15011 is only the beginning of 150110, the others
    // add quotes or a wildcard. They would find a row if the lookup matched loosely or pasted the
    // code into its query.
    for (const char* code : {"150110", "070604", "15011", "150110' or '1'='1", "%", "", "\"150110\""})
      wasteIds[code] = WasteIDByCode(code);
    const std::string g = SessionCookie(module, "G", {2000001});
    auto* rest = dynamic_cast<TUlvekHttpServer*>(module.WebServer())->RestServer();
    WhileEventsRun([&] {
      const std::string item = std::to_string(kPrahaFile) + "/" + std::to_string(kThinner);
      a["scard"] = Get("/api/scard/" + item, g);
      // Taken before the next route adds its own PDF, so the single file expected below belongs to
      // the safety card.
      afterCard = PdfFiles();
      a["adr"] = Get("/api/adr/" + item, g);
      a["ilno"] = Get("/api/ilno/" + std::to_string(kPrahaFile) + "/150110/" + std::to_string(kThinner), g);
      a["ilno2 all"] = Get("/api/ilno2/" + std::to_string(kPrahaFile) + "/150110", g);
      // The list of requests starts afresh here, so the count below covers just the two requests
      // with unknown codes.
      peer->ClearRequests();
      a["ilno unknown"] = Get("/api/ilno/" + std::to_string(kPrahaFile) + "/999999/" + std::to_string(kThinner), g);
      // The code is encoded twice: decoded once it reads %27%20or%201=1, decoded again it is ' or
      // 1=1. It must be refused however often the path is decoded.
      a["ilno quotes"] = Get("/api/ilno/" + std::to_string(kPrahaFile) + "/%2527%2520or%25201%3D1/1", g);
      ilnoAsked = 0;
      for (const auto& r : peer->Requests()) ilnoAsked += r.Function == "ilno";
      // the central server answers nothing that can be read
      peer->SetFunctionFault("adrinfo", peer::TPeerServer::kFunctionGarbage, -1);
      peer->SetFunctionFault("ilno", peer::TPeerServer::kFunctionGarbage, -1);
      a["adr no answer"] = Get("/api/adr/" + item, g);
      a["ilno no answer"] = Get("/api/ilno/" + std::to_string(kPrahaFile) + "/150110/" + std::to_string(kThinner), g);
      // The list was not cleared in between, so this also goes over the two unknown codes. As
      // those are expected to give 0, a count of 1 or more comes from the known code.
      for (const auto& r : peer->Requests()) ilnoAskedAfterwards += r.Function == "ilno";
      // Both functions are set back before the malformed card requests, so a 404 there is owed to
      // the path and not to the fault.
      peer->SetFunctionFault("adrinfo", 0);
      peer->SetFunctionFault("ilno", 0);
      a["scard without row"] = Get("/api/scard/" + std::to_string(kPrahaFile), g);
      a["scard not a number"] = Get("/api/scard/abc/" + std::to_string(kThinner), g);
      a["scard unknown row"] = Get("/api/scard/" + std::to_string(kPrahaFile) + "/987654", g);
      a["scard unknown file"] = Get("/api/scard/987654/" + std::to_string(kThinner), g);
      // a minute later the clean-up takes every PDF
      rest->SetWebCacheClock([] { return QDateTime::currentDateTimeUtc().addSecs(61); });
      // The clock was moved 61 seconds ahead, so files written just now already count as older
      // than a minute and the test need not wait.
      rest->CleanWebCache();
      afterCleanUp = PdfFiles();
    });
  }));
  for (const char* route : {"scard", "adr", "ilno", "ilno2 all"}) {
    EXPECT_TRUE(IsPdf(a[route])) << route << " " << a[route].Status << " " << a[route].Body.substr(0, 200);
    EXPECT_EQ(a[route].Header("content-type"), "application/pdf") << route;
  }
  const QString card = DocRoutePdfText(a["scard"].Body, dir.path());
  EXPECT_TRUE(card.contains(QString::fromUtf8(kThinnerName))) << card.toStdString();
  EXPECT_TRUE(card.contains(QStringLiteral("Úklid"))) << "the item's workplace: " << card.toStdString();
  EXPECT_TRUE(DocRoutePdfPicture(a["scard"].Body, "web-scard"));
  const QString adr = DocRoutePdfText(a["adr"].Body, dir.path());
  EXPECT_TRUE(adr.contains(QStringLiteral("1263"))) << adr.toStdString();
  EXPECT_TRUE(DocRoutePdfPicture(a["adr"].Body, "web-adr"));
  const QString ilno = DocRoutePdfText(a["ilno"].Body, dir.path());
  EXPECT_TRUE(ilno.contains(QString::fromUtf8(kThinnerName))) << ilno.toStdString();
  EXPECT_TRUE(ilno.contains(QStringLiteral("150110"))) << ilno.toStdString();
  EXPECT_TRUE(DocRoutePdfPicture(a["ilno"].Body, "web-ilno"));
  // without a product the sheet covers all items (the central server answers "all")
  const QString all = DocRoutePdfText(a["ilno2 all"].Body, dir.path());
  EXPECT_TRUE(all.contains(QStringLiteral("150110"))) << all.toStdString();
  // An unreadable PDF would lack the name too; it is the check for 150110 before it that gives
  // this one its meaning.
  EXPECT_FALSE(all.contains(QString::fromUtf8(kThinnerName))) << all.toStdString();
  // A bad path, an unknown row and an unreadable answer of the central server look alike to the
  // browser: 404 and an empty body, never part of a PDF.
  for (const char* refused : {"ilno unknown", "ilno quotes", "scard without row", "scard not a number",
                              "scard unknown row", "scard unknown file", "adr no answer", "ilno no answer"}) {
    EXPECT_EQ(a[refused].Status, 404) << refused;
    EXPECT_TRUE(a[refused].Body.empty()) << refused;
    EXPECT_EQ(a[refused].Header("content-type"), "text/html; charset=UTF-8") << refused;
  }
  EXPECT_EQ(ilnoAsked, 0) << "an unknown waste code is not asked of the central server";
  EXPECT_GE(ilnoAskedAfterwards, 1) << "a known one is";
  // Only the whole code finds its row; -1 stands for not found.
  const std::map<std::string, int64_t> expectedWaste{{"150110", 3840096}, {"070604", 3840095}, {"15011", -1},
                                                     {"150110' or '1'='1", -1}, {"%", -1}, {"", -1},
                                                     {"\"150110\"", -1}};
  EXPECT_EQ(wasteIds, expectedWaste);
  // the card's PDF is in the folder right after the answer, named after no server (desktop)
  ASSERT_EQ(afterCard.size(), 1) << afterCard.join(",").toStdString();
  // 36 characters are the length of a UUID written with hyphens (32 digits and 4 hyphens), and 4
  // more are ".pdf". A server's name in front would make it longer than 40.
  EXPECT_EQ(afterCard[0].size(), 36 + 4) << afterCard[0].toStdString();
  EXPECT_TRUE(afterCleanUp.isEmpty()) << afterCleanUp.join(",").toStdString();
}

TEST_F(WebDocumentsStartTest, SheetsAndAttachmentsAreAnsweredOnlyThroughAVisibleItemAndInsideTheirFolders) {
  // a sheet whose file lies in the program's own sheet folder, and an item naming it
  const QString inside = data + "msds/own_sheet.pdf";
  ASSERT_TRUE(WriteFile(inside, "%PDF-1.4\n% kept in the sheet folder\n%%EOF\n"));
  peer->PutRow("msds", "10001", 3920022,
               {{"nazev_prod", "Vlastní list"}, {"files", {{inside.toStdString(), "2025-01-01", 1, 1, 0}}}});
  // The link to the sheet is a text holding a list here and a plain number in the next item. The
  // tests need both forms to be followed: 3920022 is answered, and 3920021 gets as far as the
  // refusal of its path in the log.
  peer->PutRow("sklad_praha", "10001", 3920011,
               {{"prod_id", 3920011}, {"nazev_prod", "Lepidlo"}, {"bl", "[3920022]"}, {"aou", nlohmann::ordered_json::array()}});
  // an item naming the sample sheet whose stored path lies outside the folders
  peer->PutRow("sklad_praha", "10001", 3920012,
               {{"prod_id", 3920012}, {"nazev_prod", "Tmel"}, {"bl", 3920021}, {"aou", nlohmann::ordered_json::array()}});
  // a reference sheet, which any session with the right reads
  peer->PutRow("msds", "ulvek", 1500, {{"nazev_prod", "Referenční list"}, {"files", {{"ref_1500.pdf", "2024-01-01", 0, 1, 0}}}});
  // No item put here names this sheet, and it is asked for with the other company's session, so
  // its answer shows that reference sheets do not depend on an item.
  peer->PutFile("msds", "ulvek", "ref_1500.pdf", "%PDF-1.4\n% reference sheet\n%%EOF\n");
  peer->PublishPackages({"CZ", "EN"});
  std::map<std::string, THttpAnswer> a;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    const std::string g = SessionCookie(module, "G", {2000001});
    const std::string other = SessionCookie(module, "G", {3892001});
    // Requests for the same path with different cookies stand side by side, such as "msds" and
    // "msds other company". The pointers stay valid because both cookies outlive the work.
    const std::vector<std::tuple<std::string, std::string, const std::string*>> requests{
        {"msds", "/api/msds/3920020", &g},
        {"msds inside", "/api/msds/3920022", &g},
        {"msds outside", "/api/msds/3920021", &g},
        {"msds of no item", "/api/msds/3888070", &g},
        {"msds other company", "/api/msds/3920020", &other},
        {"msds reference", "/api/msds/1500", &other},
        {"addon card", "/api/addon/3920001", &g},
        {"addon other", "/api/addon/3920002", &g},
        {"addon outside", "/api/addon/3920003", &g},
        {"addon not public", "/api/addon/3920004", &g},
        {"addon other company", "/api/addon/3920001", &other},
        {"addon not a number", "/api/addon/..%2F..%2Fetc%2Fhostname", &g}};
    WhileEventsRun([&] {
      // One thread sends them one after another, so the map needs no lock.
      for (const auto& [name, path, cookie] : requests) a[name] = Get(path, *cookie);
    });
  }));
  EXPECT_EQ(a["msds"].Status, 200);
  EXPECT_NE(a["msds"].Body.find("sample sheet redidlo_s6300_2025.pdf"), std::string::npos) << a["msds"].Body;
  EXPECT_EQ(a["msds"].Header("content-type"), "application/pdf");
  EXPECT_NE(a["msds inside"].Body.find("kept in the sheet folder"), std::string::npos) << a["msds inside"].Status;
  EXPECT_NE(a["msds reference"].Body.find("reference sheet"), std::string::npos) << a["msds reference"].Status;
  EXPECT_NE(a["addon card"].Body.find("sample attachment karta_redidla_3920001.pdf"), std::string::npos)
      << a["addon card"].Status;
  EXPECT_NE(a["addon other"].Body.find("sample attachment navod_redidla_3920002.pdf"), std::string::npos)
      << a["addon other"].Status;
  // the refused stored paths are in the log
  QString log;
  // The log may be spread over several files and subfolders, so all are joined before counting.
  for (QDirIterator it(data, {"ErrorLog*"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    log += QString::fromStdString(ReadFile(it.next()));
  // Exactly one line per route: only the "outside" request may cause it. The other refusals, among
  // them the encoded ../ path, must not leave this message.
  EXPECT_EQ(log.count("web route msds: a stored path outside the attachment folders refused"), 1) << log.toStdString();
  EXPECT_EQ(log.count("web route addon: a stored path outside the attachment folders refused"), 1) << log.toStdString();
  // Another company's sheet gives 404, just like one that does not exist, so the answer does not
  // tell the two apart. The report routes name the register file in their path and answer 403
  // instead.
  for (const char* refused : {"msds outside", "msds of no item", "msds other company", "addon outside",
                              "addon not public", "addon other company", "addon not a number"}) {
    EXPECT_EQ(a[refused].Status, 404) << refused;
    EXPECT_TRUE(a[refused].Body.empty()) << refused << ": " << a[refused].Body;
  }
}

TEST_F(WebDocumentsStartTest, CallersWithoutSessionRightOrCompanyAreRefused) {
  std::map<std::string, THttpAnswer> a;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    const std::string edit = SessionCookie(module, "E", {2000001});
    const std::string admin = SessionCookie(module, "A", {2000001});
    const std::string other = SessionCookie(module, "G", {3892001});
    const std::string item = std::to_string(kPrahaFile) + "/" + std::to_string(kThinner);
    WhileEventsRun([&] {
      for (const char* route : {"scard", "adr", "ilno", "msds", "addon"}) {
        const std::string r = route;
        // The waste sheet's path carries a waste code where the others have a row, and leaves out
        // the product.
        const std::string path = r == "msds" ? "/api/msds/3920020" : r == "addon" ? "/api/addon/3920001"
                                 : r == "ilno" ? "/api/ilno/" + std::to_string(kPrahaFile) + "/150110"
                                               : "/api/" + r + "/" + item;
        a[r + " no session"] = Get(path, "");
        a[r + " edit only"] = Get(path, edit);
      }
      a["scard other company"] = Get("/api/scard/" + item, other);
      // The counterpart of the request before: there the session lacks the company of the Praha
      // file, here that of the Ostrava file.
      a["scard other company's file"] = Get("/api/scard/" + std::to_string(kOstravaFile) + "/1", SessionCookie(module, "G", {2000001}));
      a["scard admin"] = Get("/api/scard/" + item, admin);
    });
  }));
  // 401 means that no session was recognised, 403 that there is one but its right is not enough;
  // "E" alone opens none of the five routes.
  for (const char* route : {"scard", "adr", "ilno", "msds", "addon"}) {
    EXPECT_EQ(a[std::string(route) + " no session"].Status, 401) << route;
    EXPECT_EQ(a[std::string(route) + " edit only"].Status, 403) << route;
  }
  EXPECT_EQ(a["scard other company"].Status, 403);
  EXPECT_EQ(a["scard other company's file"].Status, 403);
  // The right "A" is enough on its own, without "G".
  EXPECT_TRUE(IsPdf(a["scard admin"])) << a["scard admin"].Status;
}

TEST_F(WebDocumentsStartTest, EightSafetyCardsAtOnceGiveEightPdfs) {
  // The size is fixed beforehand, so each thread writes its own element and no lock is needed.
  // Growing the vector meanwhile would move the elements under the threads.
  std::vector<THttpAnswer> answers(8);
  QStringList files;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    const std::string g = SessionCookie(module, "G", {2000001});
    WhileEventsRun([&] {
      // the register file is open before the requests race
      Get("/api/scard/" + std::to_string(kPrahaFile) + "/1", g);
      std::vector<std::thread> browsers;
      for (size_t i = 0; i < answers.size(); ++i)
        browsers.emplace_back([&, i] {
          // Odd numbers ask for the thinner and even ones for row 1, so neighbouring requests
          // build different cards at the same time.
          const int64_t row = i % 2 ? kThinner : 1;
          answers[i] = Get("/api/scard/" + std::to_string(kPrahaFile) + "/" + std::to_string(row), g);
        });
      // All answers must be in before the folder is listed, or the count would depend on timing.
      for (auto& b : browsers) b.join();
      files = PdfFiles();
    });
  }));
  for (size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(IsPdf(answers[i])) << i << " " << answers[i].Status;
    const QString text = DocRoutePdfText(answers[i].Body, dir.path());
    // The same odd and even rule as in the requests: a card mixed up between two threads would
    // show the wrong product here.
    EXPECT_TRUE(text.contains(i % 2 ? QString::fromUtf8(kThinnerName) : QStringLiteral("Isopropanol"))) << i;
  }
  // One PDF of the opening request and eight of the race make nine; fewer would mean that two
  // requests shared a file name.
  EXPECT_EQ(files.size(), 9) << files.join(",").toStdString();
}

}  // namespace
}  // namespace ulvek::test
