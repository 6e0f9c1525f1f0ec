// Template, document-template, attachment and company files: where they lie,
// what is asked for, and that no row value reaches outside the data folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "data/codec/Digests.h"
#include "data/files/FileUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "server/FileTransfer.h"
#include "server/ItemFiles.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Gives each test its own data folder in a temporary directory, a thread pool and open template
// tables, with the peer as the server. Tests put files on the peer and rows into the tables, ask
// for a file, and then compare the path, the content on disk and the number of requests.
class ItemFilesTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    // The services receive a plain pointer to the pool, so the pool must exist before they are
    // set.
    pool = std::make_unique<TThreadPool>();
    ASSERT_TRUE(dir.isValid());
    // The data folder lies one level below the temporary directory, so a name that climbs out of
    // it lands where a test can still look. The closing slash is needed, because paths are built
    // by simply appending to it.
    state->TempPath = dir.path().toStdString() + "/data/";
    data = QString::fromStdString(state->TempPath);
    SetServerServices(TServerServices{all.get(), pool.get(), nullptr, {}});
    Open(ldTemplate);
    Open(ldDocTemplate);
  }
  void TearDown() override {
    // The services still point to the pool, so they are cleared before it is freed.
    SetServerServices({});
    pool.reset();
    PeerFixture::TearDown();
  }
  // Puts rows (id, document) into a local table.
  void LocalRows(LoadData table, const std::vector<std::pair<int64_t, json>>& rows) {
    // The rows go in the way an update from the server does: a JSON array in which each document
    // is itself a JSON text, hence the inner dump().
    json list = json::array();
    for (const auto& [id, doc] : rows)
      list.push_back(json{{"id", id}, {"data", doc.dump()}, {"lang", "A"}, {"state", 1}, {"lastmodifieddate", 10}});
    int64_t md = 0;
    TUpdateRecordArray u;
    ASSERT_TRUE(all->GetObject(table)->ApplyUpdates(list.dump(), md, u));
  }
  // One row of the template table: file name, owner, language and the MD5 of the server's copy.
  // Tests that do not compare contents leave the hash empty.
  json Template(const std::string& n, const std::string& lic, const std::string& lng, const std::string& hash = "") {
    return json{{"n", n}, {"lic", lic}, {"lng", lng}, {"hash", hash}};
  }
  void WriteFile(const QString& path, const std::string& content) {
    // The subfolders of the data folder do not exist at the start, so the target's folder is made
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(WriteFileAtomic(path, content));
  }
  // The marker keeps a missing file apart from an empty one and shows up clearly in a failed
  // comparison.
  std::string Read(const QString& path) { return ReadWholeFile(path).value_or("<missing>"); }
  // The file names asked for, in order.
  std::vector<std::string> Asked() {
    std::vector<std::string> out;
    for (const auto& r : peer->Requests()) out.push_back(r.Path + " " + r.Function);
    return out;
  }

  // Removes the directory with its content when the fixture is destroyed.
  QTemporaryDir dir;
  QString data;
  MessageSink sink;
};

// A row with the language "A" serves every language, so the name stays as it is. Otherwise the
// language asked for is added before the extension: label.xlsx becomes label_CZ.xlsx. If the
// server lacks that file, the fallback language is tried, as with DE and EN; without a fallback
// the path comes back empty.
TEST_F(ItemFilesTest, TheTemplateLanguageNamesTheLocalFile) {
  LocalRows(ldTemplate, {{1, Template("all.xlsx", "ulvek", "A")}, {2, Template("label.xlsx", "ulvek", "CZ")}});
  peer->PutFile("template", "ulvek", "all.xlsx", "one for all");
  peer->PutFile("template", "ulvek", "label_CZ.xlsx", "czech label");
  peer->PutFile("template", "ulvek", "label_EN.xlsx", "english label");
  struct Case {
    const char* file;
    const char* lang;
    const char* fallback;
    QString expected;
    const char* content;
  } cases[] = {
      {"all.xlsx", "CZ", "", data + "template/all.xlsx", "one for all"},
      {"label.xlsx", "CZ", "", data + "template/label_CZ.xlsx", "czech label"},
      {"label.xlsx", "DE", "EN", data + "template/label_EN.xlsx", "english label"},
      {"label.xlsx", "DE", "", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.lang);
    const QString path = GetItemFile(nullptr, c.file, c.lang, "ulvek", nullptr, 1, c.fallback);
    EXPECT_EQ(path, c.expected);
    // A null content marks the case in which no file may be found.
    if (c.content) {
      EXPECT_EQ(Read(path), c.content);
    }
  }
  // The language comes from the row of the given owner; another owner's question finds nothing.
  EXPECT_EQ(TemplateLanguage("label.xlsx", "ulvek"), "CZ");
  EXPECT_EQ(TemplateLanguage("label.xlsx", "CUST1"), "");
}

TEST_F(ItemFilesTest, ThreadsAskingForOneTemplateAtOnceAllGetItAndItIsFetchedOnce) {
  // the web server's report threads start on a template nobody has fetched yet
  const std::string content = "the list template";
  // The hash is taken from a copy outside the data folder, so the template itself is still missing
  // when the threads start. With that hash in the row, a thread that arrives later can recognize
  // the fetched file as current.
  const QString hashed = dir.path() + "/hashed";
  WriteFile(hashed, content);
  LocalRows(ldTemplate, {{1, Template("list.xlsx", "ulvek", "CZ", FileMD5(hashed))}});
  peer->PutFile("template", "ulvek", "list_CZ.xlsx", content);
  constexpr int kThreads = 8;
  // The vector has its full size before the threads start, so each one writes its own element and
  // none needs a lock.
  std::vector<QString> paths(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { paths[i] = GetItemFile(nullptr, "list.xlsx", "CZ", "ulvek", nullptr, 1); });
  // The paths may be read only after every thread has ended.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(paths[i], data + "template/list_CZ.xlsx");
  }
  EXPECT_EQ(Read(data + "template/list_CZ.xlsx"), content);
  // One request for eight callers shows that the others used the file the first one fetched.
  EXPECT_EQ(peer->RequestCount(), 1);
}

// Without a language there must be no trailing underscore either: the name asked for on the server
// and the local name are both the plain one.
TEST_F(ItemFilesTest, AnEmptyLanguageAddsNothingToTheName) {
  peer->PutFile("template", "ulvek", "cache_base.synlz", "package");
  const QString path = GetItemFile(nullptr, "cache_base.synlz", "", "ulvek", nullptr, 1);
  EXPECT_EQ(path, data + "template/cache_base.synlz");
  EXPECT_EQ(Read(path), "package");
}

// Files of "ulvek" lie directly in the template folder, those of another owner in a subfolder with
// its name. Both files here are called report_CZ.xlsx, so in one folder the second would overwrite
// the first.
TEST_F(ItemFilesTest, CustomerTemplatesLieInTheOwnersFolder) {
  peer->PutFile("template", "CUST1", "report_CZ.xlsx", "own");
  peer->PutFile("template", "ulvek", "report_CZ.xlsx", "common");
  EXPECT_EQ(GetItemFile(nullptr, "report.xlsx", "CZ", "CUST1", nullptr, 1), data + "template/CUST1/report_CZ.xlsx");
  EXPECT_EQ(GetItemFile(nullptr, "report.xlsx", "CZ", "ulvek", nullptr, 1), data + "template/report_CZ.xlsx");
  EXPECT_EQ(Read(data + "template/CUST1/report_CZ.xlsx"), "own");
  EXPECT_EQ(Read(data + "template/report_CZ.xlsx"), "common");
}

TEST_F(ItemFilesTest, AStaleTemplateIsFetchedAgainAndACurrentOneIsNot) {
  const std::string fresh = "new content";
  peer->PutFile("template", "ulvek", "label_CZ.xlsx", fresh);
  const QString path = data + "template/label_CZ.xlsx";
  WriteFile(path, "old content");
  // the stored hash is that of the server's copy: the local one is stale
  std::string freshHash;
  {
    const QString tmp = dir.path() + "/fresh";
    WriteFile(tmp, fresh);
    freshHash = FileMD5(tmp);
  }
  // The file on disk has other content than this hash describes, so its mere presence must not be
  // enough.
  LocalRows(ldTemplate, {{1, Template("label.xlsx", "ulvek", "CZ", freshHash)}});
  EXPECT_EQ(GetItemFile(nullptr, "label.xlsx", "CZ", "ulvek", nullptr, 1), path);
  EXPECT_EQ(Read(path), fresh);
  EXPECT_EQ(peer->RequestCount(), 1);
  // now current: no request, and mode 0 tells the window as a finished download
  peer->ClearRequests();
  // In mode 0 the caller relies on the message to its window. It must therefore come even when
  // nothing is downloaded, or the window would go on waiting.
  EXPECT_EQ(GetItemFile(nullptr, "label.xlsx", "CZ", "ulvek", sink.target, 0), path);
  EXPECT_EQ(peer->RequestCount(), 0);
  WaitMs(2000, [&] { return !sink.Of(WM_DOWNLOAD_NOTIFICATION).empty(); });
  auto msgs = sink.Of(WM_DOWNLOAD_NOTIFICATION);
  // Stops the test before msgs[0] is read from an empty list.
  ASSERT_EQ(msgs.size(), 1u);
  const auto info = std::any_cast<TThreadProgressInfo>(msgs[0].WParam);
  EXPECT_EQ(info.Kind, pkFinished);
  EXPECT_EQ(info.Percent, 100);
  EXPECT_EQ(info.Text, path.toStdString());
}

// The file's MD5 is compared with the hash in the row that fits name, owner and language. An empty
// table cannot judge and lets the file pass, but a filled table without a fitting row makes it
// stale, as for CUST1.
TEST_F(ItemFilesTest, TemplateCheck) {
  const QString file = dir.path() + "/t.xlsx";
  WriteFile(file, "abc");
  const RawUTF8 hash = FileMD5(file);
  // an empty template table: every file is current
  EXPECT_TRUE(IsTemplateCurrent(file, "t.xlsx", "t.xlsx", {}, "ulvek"));
  LocalRows(ldTemplate, {{1, Template("t.xlsx", "ulvek", "EN", "FFFF")}, {2, Template("t.xlsx", "ulvek", "CZ", hash)}});
  EXPECT_TRUE(IsTemplateCurrent(file, "t_CZ.xlsx", "t.xlsx", {}, "ulvek", "CZ"));
  EXPECT_FALSE(IsTemplateCurrent(file, "t_EN.xlsx", "t.xlsx", {}, "ulvek", "EN"));
  EXPECT_FALSE(IsTemplateCurrent(file, "t.xlsx", "t.xlsx", {}, "CUST1", "CZ"));  // not the owner's
  // Several owners may be given, separated by semicolons; a fitting row of one of them is enough.
  EXPECT_TRUE(IsTemplateCurrent(file, "t.xlsx", "t.xlsx", {}, "CUST1;ulvek", "CZ"));
  // A file that does not exist is not current, although its row is there.
  EXPECT_FALSE(IsTemplateCurrent(dir.path() + "/missing", "t.xlsx", "t.xlsx", {}, "ulvek", "CZ"));
  EXPECT_EQ(TemplateHash("t.xlsx", "", "ulvek", "CZ"), hash);
}

TEST_F(ItemFilesTest, TemplateOwnerPrefersTheGivenOwnerWhateverTheRowOrder) {
  // Both orders are tried, because a search that stopped at the first row with the right name
  // would pass in only one of them.
  for (bool commonFirst : {true, false}) {
    SCOPED_TRACE(commonFirst);
    // Clears the rows of the round before, so that only the new order counts.
    all->GetObject(ldTemplate)->DeleteAll();
    const json common = Template("label.xlsx", "ulvek", "CZ"), own = Template("label.xlsx", "CUST7", "CZ");
    LocalRows(ldTemplate, {{1, commonFirst ? common : own}, {2, commonFirst ? own : common}});
    EXPECT_EQ(TemplateOwner("label.xlsx", "", "CUST7"), "CUST7");
    EXPECT_EQ(TemplateOwner("other.xlsx", "label.xlsx", "CUST7"), "CUST7");  // the second name
    // An owner without a row of its own falls back to the common template, and so does an empty
    // owner.
    EXPECT_EQ(TemplateOwner("label.xlsx", "", "CUST8"), "ulvek");
    EXPECT_EQ(TemplateOwner("label.xlsx", "", ""), "ulvek");
    EXPECT_EQ(TemplateOwner("missing.xlsx", "", "CUST7"), "");
  }
  all->GetObject(ldTemplate)->DeleteAll();
  LocalRows(ldTemplate, {{1, Template("card.xlsx", "CUST7", "CZ")}});
  // Another customer's row is not taken as a replacement, so the answer is empty.
  EXPECT_EQ(TemplateOwner("card.xlsx", "", "CUST8"), "");  // neither the owner's nor common
}

TEST_F(ItemFilesTest, OwnTemplateOfTheInstallationAlsoUnderItsCzechName) {
  // An installation can have several customer ids, and a template of either one is its own:
  // label_CZ.xlsx belongs to the second, list.xlsx to the first.
  state->SetCustomerId("CUST1;CUST2");
  LocalRows(ldTemplate, {{1, Template("label_CZ.xlsx", "CUST2", "CZ")},
                         {2, Template("card.xlsx", "ulvek", "A")},
                         {3, Template("sheet.xlsx", "CUST3", "A")},
                         {4, Template("list.xlsx", "CUST1", "A")}});
  EXPECT_TRUE(HasOwnTemplate("label.xlsx"));  // found as label_CZ.xlsx
  EXPECT_TRUE(HasOwnTemplate("list.xlsx"));
  EXPECT_FALSE(HasOwnTemplate("card.xlsx"));   // the common template is nobody's own
  EXPECT_FALSE(HasOwnTemplate("sheet.xlsx"));  // another installation's
  EXPECT_FALSE(HasOwnTemplate(""));
}

TEST_F(ItemFilesTest, RowValuesCannotLeaveTheDataFolder) {
  // The peer really has files under these names, so an empty result comes from the check of the
  // name and not from a missing file.
  peer->PutFile("template", "ulvek", "../escape.xlsx", "bad");
  peer->PutFile("doctemplate", "ulvek", "../../escape.docx", "bad");
  // The file name, the owner and the language each become part of the local path, so each is tried
  // on its own with a climbing value.
  EXPECT_EQ(GetItemFile(nullptr, "../escape.xlsx", "", "ulvek", nullptr, 1), "");
  EXPECT_EQ(GetItemFile(nullptr, "label.xlsx", "", "../..", nullptr, 1), "");
  EXPECT_EQ(GetItemFile(nullptr, "label.xlsx", "../../x", "ulvek", nullptr, 1), "");
  LocalRows(ldDocTemplate, {{5, json{{"file", "../../escape.docx"}}}});
  QString path = "unchanged";
  EXPECT_FALSE(GetDocTemplateFile(nullptr, 11, true, path, 5));
  // A refused name clears the caller's path, so no old value can be mistaken for the file.
  EXPECT_TRUE(path.isEmpty());
  EXPECT_EQ(DownloadTypeFile(7, "../x.pdf", "CUST1", true, nullptr, nullptr), "");
  // The name on the server is harmless here; it is the local name that climbs out of the target
  // folder.
  EXPECT_EQ(GetAttachmentFile(7, TFileValues{"a.pdf", "CUST1", 1}, nullptr, "../a.pdf", dir.path()), "");
  // The names are refused before anything is sent, not after the download.
  EXPECT_EQ(peer->RequestCount(), 0);
  EXPECT_FALSE(QFile::exists(dir.path() + "/escape.xlsx"));
  // Two steps up from data/doctemplate lead to the temporary directory itself, so this is where
  // the document would have landed.
  EXPECT_FALSE(QFile::exists(dir.path() + "/escape.docx"));
}

TEST_F(ItemFilesTest, DocumentTemplatesComeFromTheirRow) {
  LocalRows(ldDocTemplate, {{5, json{{"file", "offer.docx"}}}});
  // The peer files its content by owner, and for a document template that is the schema of its
  // row, so it is read from there and not assumed.
  const RawUTF8 schema = all->GetObject(ldDocTemplate)->GetRowSchema(5);
  peer->PutFile("doctemplate", schema, "offer.docx", "document");
  QString path = "unchanged";
  // Only type 11 is accepted in this test. With a wrong type or a missing row the call ends early
  // and leaves the path untouched, unlike the refused name in the test above.
  EXPECT_FALSE(GetDocTemplateFile(nullptr, 7, true, path, 5));  // another type
  EXPECT_EQ(path, "unchanged");
  EXPECT_FALSE(GetDocTemplateFile(nullptr, 11, true, path, 6));  // no row
  EXPECT_EQ(path, "unchanged");
  EXPECT_TRUE(GetDocTemplateFile(nullptr, 11, true, path, 5));
  EXPECT_EQ(path, data + "doctemplate/offer.docx");
  EXPECT_EQ(Read(path), "document");
  peer->ClearRequests();
  // The row has no hash, so a file that is present is used without asking the server.
  EXPECT_TRUE(GetDocTemplateFile(nullptr, 11, true, path, 5));  // present: no request
  EXPECT_EQ(peer->RequestCount(), 0);
}

// The name on the server and the local name are independent: 123.pdf is saved as Sheet.pdf. The
// target folder does not exist beforehand and is made during the download. The second call finds
// the file there and sends nothing.
TEST_F(ItemFilesTest, AttachmentsAreFetchedIntoTheGivenFolder) {
  peer->PutFile("msds", "CUST1", "123.pdf", "sheet");
  const QString folder = dir.path() + "/out";
  const QString path = GetAttachmentFile(7, TFileValues{"123.pdf", "CUST1", 9}, nullptr, "Sheet.pdf", folder);
  EXPECT_EQ(path, folder + "/Sheet.pdf");
  EXPECT_EQ(Read(path), "sheet");
  peer->ClearRequests();
  EXPECT_EQ(GetAttachmentFile(7, TFileValues{"123.pdf", "CUST1", 9}, nullptr, "Sheet.pdf", folder), path);
  EXPECT_EQ(peer->RequestCount(), 0);
}

TEST_F(ItemFilesTest, CompanyImagesAndTheirFlags) {
  // no company: nothing for any picture type
  for (int type : {4, 5, 9}) EXPECT_EQ(GetCompanyImageFile(nullptr, type, true, 0), "");
  // Type 7 is not a picture type, so even a valid company gives nothing and no request is sent.
  EXPECT_EQ(GetCompanyImageFile(nullptr, 7, true, 3), "");
  EXPECT_EQ(peer->RequestCount(), 0);

  // a logo the server does not have: the flag goes off, the next lookup asks nobody
  state->ReloadLogo = true;
  EXPECT_EQ(GetCompanyImageFile(nullptr, 5, true, 3), "");
  EXPECT_FALSE(state->ReloadLogo.load());
  EXPECT_EQ(peer->RequestCount(), 1);
  // The server has the logo from here on, but with the flag off it is not asked, so the request
  // count stays at 1.
  peer->PutFile("logo", "CUST1", "3_logo.png", "png");
  EXPECT_EQ(GetCompanyImageFile(nullptr, 5, true, 3), "");
  EXPECT_EQ(peer->RequestCount(), 1);

  // selecting the company again sets the flag: now it is found
  state->ReloadLogo = true;
  EXPECT_EQ(GetCompanyImageFile(nullptr, 5, true, 3), data + "logo/3_logo.png");
  // Only a failed lookup turns the flag off; a successful one leaves it on.
  EXPECT_TRUE(state->ReloadLogo.load());

  peer->PutFile("watermark", "CUST1", "3_watermark.png", "wm");
  // The watermark has a flag of its own: it is off here while the logo's is still on, and only the
  // watermark lookup stays empty.
  state->ReloadWatermark = false;
  EXPECT_EQ(GetCompanyImageFile(nullptr, 4, true, 3), "");
  state->ReloadWatermark = true;
  EXPECT_EQ(GetCompanyImageFile(nullptr, 4, true, 3), data + "watermark/3_watermark.png");

  // the distributor logo has no flag
  EXPECT_EQ(GetCompanyImageFile(nullptr, 9, true, 3), "");
  // With no flag to remember the failed lookup, the next call asks again at once and finds the
  // file.
  peer->PutFile("dlogo", "CUST1", "3_dlogo.png", "d");
  EXPECT_EQ(GetCompanyImageFile(nullptr, 9, true, 3), data + "dlogo/3_dlogo.png");
}

TEST_F(ItemFilesTest, UploadAndDownloadThroughTheServices) {
  const QString file = dir.path() + "/up.pdf";
  WriteFile(file, "content");
  // The server-side name is not known beforehand; the upload returns it, and the test needs it to
  // find the content on the peer.
  const QString remote = UploadFile(file, 7, nullptr, true, nullptr);
  ASSERT_FALSE(remote.isEmpty());
  EXPECT_EQ(peer->GetFile(peer::TPeerServer::UploadType, "CUST1", remote.toStdString()), "content");
  // The call has waited for the upload, so no job may be left in the pool.
  EXPECT_EQ(pool->Count(), 0);

  peer->PutFile("other", "CUST1", "o.txt", "other");
  // Without waiting the call returns an empty path at once, which is no error here; the outcome
  // arrives as messages to the window.
  EXPECT_EQ(DownloadTypeFile(10, "o.txt", "CUST1", false, sink.target, nullptr), "");
  WaitMs(5000, [&] {
    // Other progress messages may come before the final one, so the whole list is searched for a
    // state of rsOk.
    for (const auto& m : sink.Of(WM_DOWNLOAD_NOTIFICATION))
      if (std::any_cast<TThreadProgressInfo>(m.WParam).State == rsOk) return true;
    return false;
  });
  EXPECT_EQ(Read(data + "other/o.txt"), "other");
  // Parts are joined by a single slash, whether or not a part already ends with one, and the
  // result ends with a slash.
  EXPECT_EQ(BuildFilePath({"a", "b/"}), "a/b/");
}

}  // namespace
}  // namespace ulvek::test
