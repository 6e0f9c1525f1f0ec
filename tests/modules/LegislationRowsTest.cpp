// The register's rows and document files against the stand-in server: the
// information on a document, its file with the version check, the proxy.

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>

#include "data/store/DataSets.h"
#include "modules/legislation/LegislationProxy.h"
#include "modules/legislation/LegislationRows.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "tests/modules/LegislationFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class LegislationRowsTest : public LegislationFixture {
 protected:
  // The base set-up has to come first, because peer is used on the very next line.
  void SetUp() override {
    LegislationFixture::SetUp();
    PutLocalRows(peer->Rows("legislativa", "ulvek"));
  }
  // Adds 1 for each logged "downloadfile" request and 0 for others. The log is not cleared between
  // calls, so a test compares running totals: a total that stays at 1 after a second read means
  // that read made no request.
  int Downloads() {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == "downloadfile";
    return n;
  }
};

TEST_F(LegislationRowsTest, RowsOfTheStore) {
  const auto sample = peer->Rows("legislativa", "ulvek");
  // the rows of the reader's documents (the list's own rows come from 3914000 on)
  const auto reader = std::count_if(sample.begin(), sample.end(),
                                    [](const auto& r) { return r["id"].template get<int64_t>() < 3914000; });
  // An assertion, since the checks below rest on these few rows with ids such as 40001 to 40005.
  ASSERT_EQ(reader, 5) << "sample rows of the stand-in server";
  auto rows = StoreLegislationRows();
  EXPECT_EQ(rows->IdByLid("350/2011"), 40002);
  // The lookup takes the citation exactly as stored; the form with a dash finds nothing here.
  EXPECT_EQ(rows->IdByLid("350-2011"), std::nullopt);
  auto clp = rows->RowByUrl("https://eur-lex.europa.eu/eli/reg/2008/1272/oj");
  ASSERT_TRUE(clp);
  EXPECT_EQ(clp->Lid, "1272/2008");

  const TLInfo doc = LoadInfo(*rows, "40001");
  EXPECT_TRUE(doc.found);
  EXPECT_EQ(doc.id, "40001");
  EXPECT_EQ(doc.url, "40001") << "a served document is addressed by its id";
  EXPECT_EQ(doc.lid, "258/2000");
  EXPECT_EQ(doc.nazev, QString::fromUtf8("Zákon o ochraně veřejného zdraví"));
  EXPECT_EQ(doc.filestamp, "2026-11-02");
  EXPECT_TRUE(doc.valid);
  EXPECT_FALSE(doc.isweb);

  // For a web document the url is the address from its row, not the id.
  const TLInfo web = LoadInfo(*rows, "40004");
  EXPECT_TRUE(web.isweb);
  EXPECT_EQ(web.url, "https://eur-lex.europa.eu/eli/reg/2008/1272/oj");
  EXPECT_FALSE(LoadInfo(*rows, "40005").valid);
  EXPECT_FALSE(LoadInfo(*rows, "49999").found);
  EXPECT_FALSE(LoadInfo(*rows, "../x").found);

  // An address that is no row's id still gives a usable page: the title passed in becomes its lid,
  // valid is true and found stays false. A caller therefore can't take found == false as "can't be
  // shown".
  const TLInfo page = LoadInfo(*rows, "http://127.0.0.1/web/a.html", "Page title");
  EXPECT_EQ(page.lid, "Page title");
  EXPECT_EQ(page.url, "http://127.0.0.1/web/a.html");
  EXPECT_TRUE(page.valid);
  EXPECT_FALSE(page.found);
}

TEST_F(LegislationRowsTest, DocumentsComeFromTheFolderOrTheServer) {
  // With false a local file is good enough. There is none yet, so this first call goes to the
  // server and leaves its copy in the folder.
  const QString text = DownloadDocument("40002", false);
  ASSERT_TRUE(text.contains("350/2011 Sb.")) << text.toStdString();
  EXPECT_TRUE(IsDocumentCurrent(text, "2026-10-15"));
  // One day decides: the file passes for 2026-10-15 and is stale for 2026-10-16.
  EXPECT_FALSE(IsDocumentCurrent(text, "2026-10-16"));
  EXPECT_EQ(Downloads(), 1);
  EXPECT_EQ(DownloadDocument("40002", false), text);
  EXPECT_EQ(Downloads(), 1) << "the local file is used";
  EXPECT_TRUE(QFile::exists(LegislationFilePath("40002")));
  EXPECT_TRUE(LegislationFilePath("40002").startsWith(dir.path() + "/data/legislativa/"));
}

TEST_F(LegislationRowsTest, AStaleLocalFileIsReplacedOnRefresh) {
  const QString path = LegislationFilePath("40001");
  // QFile::open creates the file but not its folders, so the path has to be made first.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<html><head><meta content=\"2020-01-01\"></head><body>old</body></html>");
  // Closing flushes the text to disk before DownloadDocument reads the same path.
  f.close();
  const QString old = DownloadDocument("40001", false);
  EXPECT_FALSE(IsDocumentCurrent(old, "2026-11-02")) << "the version check sees the old stamp";
  // Even a stale file is returned without a request; comparing versions and asking again with true
  // is up to the caller.
  EXPECT_EQ(Downloads(), 0);
  const QString fresh = DownloadDocument("40001", true);
  EXPECT_TRUE(IsDocumentCurrent(fresh, "2026-11-02"));
  EXPECT_EQ(Downloads(), 1);
  EXPECT_TRUE(fresh.contains("http://127.0.0.1:")) << "the stand-in names its own address for pictures";
}

TEST_F(LegislationRowsTest, NoFileOutsideTheFolderAndNothingForMissingDocuments) {
  // Names with a path, zero, a negative number, trailing letters or an unlisted style name give an
  // empty path as well as an empty document. "c3" is refused although "c2" is accepted below.
  for (const char* name : {"../x", "id=../../x", "", "0", "-1", "12a", "c3", "/etc/passwd", "40001/../x"}) {
    EXPECT_TRUE(LegislationFilePath(name).isEmpty()) << name;
    EXPECT_TRUE(DownloadDocument(name, false).isEmpty()) << name;
  }
  EXPECT_EQ(Downloads(), 0) << "such names are never asked for";
  EXPECT_TRUE(DownloadDocument("49999", false).isEmpty()) << "not on the server";
  // A failed download leaves no file behind, which a later call would otherwise take for the
  // document.
  EXPECT_FALSE(QFile::exists(LegislationFilePath("49999")));
  EXPECT_FALSE(DownloadDocument("c2", false).isEmpty()) << "the style file";
  peer->PutFile("legislativa", "ulvek", "40009", "");
  EXPECT_TRUE(DownloadDocument("40009", false).isEmpty()) << "an empty file";
}

TEST(LegislationProxyTest, SettingsOrSystem) {
  const auto off = ReadLegislationProxy(json{{"useproxy", false}, {"Proxy", "p"}});
  EXPECT_FALSE(off.UseSettings);
  // Keys match in any letter case, the number 1 switches the proxy on, and the port "3128" given
  // as text becomes the number 3128.
  const auto on = ReadLegislationProxy(
      json{{"UseProxy", 1}, {"proxy", "proxy.local"}, {"ProxyPort", "3128"}, {"ProxyUser", "u"}, {"ProxyPass", "s"}});
  EXPECT_TRUE(on.UseSettings);
  EXPECT_EQ(on.Host, "proxy.local");
  EXPECT_EQ(on.Port, 3128);
  EXPECT_EQ(on.User, "u");
  EXPECT_EQ(on.Password, "s");
  // Settings that are an array instead of an object leave the proxy settings unused.
  EXPECT_FALSE(ReadLegislationProxy(json::array()).UseSettings);
}

}  // namespace
}  // namespace ulvek::test
