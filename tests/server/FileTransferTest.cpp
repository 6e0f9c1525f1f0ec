// Uploads in parts, downloads and the download queue against the stand-in server.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "data/codec/Crc32c.h"
#include "data/files/FileUploads.h"
#include "data/files/FileUtils.h"
#include "server/FileTransfer.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

// The generator is seeded, so the same length and seed give the same bytes on each run and a
// failing case can be repeated. Each character keeps the low eight bits of one draw, so zero bytes
// and line ends can occur in the content.
std::string Bytes(size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// The cast throws std::bad_any_cast when the message carries another payload, so pass it just
// messages posted with a TThreadProgressInfo.
TThreadProgressInfo Info(const TWindowMessage& m) { return std::any_cast<TThreadProgressInfo>(m.WParam); }

// Extends the peer fixture with a thread pool, a temporary folder and a message sink. The transfer
// classes are not handed the pool by the tests; it reaches them through the registered services,
// which is why SetUp and TearDown have to keep their order.
class FileTransferTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    pool = std::make_unique<TThreadPool>();
    ASSERT_TRUE(dir.isValid());
    // The trailing slash matters: the path tests append the type folder directly to this text, as
    // in base + "msds/a.pdf".
    state->TempPath = dir.path().toStdString() + "/data/";
    // The services hold plain pointers, while the fixture keeps ownership of both objects.
    SetServerServices(TServerServices{all.get(), pool.get(), nullptr, {}});
  }
  void TearDown() override {
    // The services are cleared before the pool is destroyed, so that no registered pointer
    // outlives it. The base fixture is taken down last, the reverse of SetUp.
    SetServerServices({});
    pool.reset();
    PeerFixture::TearDown();
  }
  // The file is closed when f goes out of scope, so the content is on disk before the caller gets
  // the path. Writing the same name again replaces the old content. EXPECT is used because ASSERT
  // cannot return from a function with a result.
  QString WriteFile(const QString& name, const std::string& content) {
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.data(), static_cast<qint64>(content.size()));
    return path;
  }
  // A file that cannot be read yields a marker text, so a comparison fails with a readable message
  // instead of an exception.
  std::string Read(const QString& path) { return ReadWholeFile(path).value_or("<missing>"); }

  QTemporaryDir dir;
  MessageSink sink;
};

// --- uploads ---------------------------------------------------------------

TEST_F(FileTransferTest, PartsOf256KiBAreSentAndConfirmed) {
  // The sizes sit around the part limit of 262144 bytes: exactly one full part must not add an
  // empty second one, one byte more gives a second part of 1 byte, and 3 * 262144 + 5 gives three
  // full parts and a fourth of 5 bytes.
  struct Case {
    size_t size;
    int parts;
    int64_t lastPart;
  } cases[] = {{1, 1, 1}, {262144, 1, 262144}, {262145, 2, 1}, {3 * 262144 + 5, 4, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string content = Bytes(c.size, static_cast<unsigned>(c.size));
    // The request log would otherwise still hold the previous case's parts, and its size is
    // compared with this case's part count.
    peer->ClearRequests();
    TUploadThread t(all.get(), WriteFile("doc.pdf", content), 7, nullptr, false);
    ASSERT_TRUE(t.HasParts());
    EXPECT_EQ(t.PartCount(), c.parts);
    // Parts are numbered from zero, so the last one is parts - 1.
    EXPECT_EQ(t.PartLength(c.parts - 1), c.lastPart);
    EXPECT_EQ(t.FileSize(), static_cast<int64_t>(c.size));
    const RawUTF8 answer = t.WaitResult();
    EXPECT_EQ(t.GetRequestState(), rsOk);
    // A successful upload answers with its remote name; the failing uploads below answer with an
    // empty text.
    EXPECT_EQ(answer, t.RemoteName());
    EXPECT_EQ(peer->GetFile(peer::TPeerServer::UploadType, "CUST1", t.RemoteName()), content);
    const auto log = peer->Requests();
    ASSERT_EQ(log.size(), static_cast<size_t>(c.parts));
    for (const auto& r : log) {
      EXPECT_EQ(r.Path, "/api/upload/");
      EXPECT_EQ(r.Subject, "upload");
      EXPECT_EQ(r.Status, 200);
    }
  }
}

TEST_F(FileTransferTest, RemoteNamesAreUniqueAndKeepTheExtension) {
  const QString path = WriteFile("logo.PNG", "x");
  TUploadThread a(all.get(), path, 0, nullptr, true);
  TUploadThread b(all.get(), path, 0, nullptr, true);
  EXPECT_NE(a.RemoteName(), b.RemoteName());
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // prefix test.
  EXPECT_EQ(a.RemoteName().rfind("CUST1.", 0), 0u);
  EXPECT_EQ(a.RemoteName().substr(a.RemoteName().size() - 4), ".PNG");
  EXPECT_FALSE(a.Compress);  // images go as they are
  // Eight hexadecimal digits and the terminating null. The format pads with zeros and uses
  // capitals, and FileCrc must match it in both.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", Crc32c(0, std::string_view("x")));
  EXPECT_EQ(a.FileCrc(), crc);
  a.WaitResult();
  b.WaitResult();
}

// The file is one byte over the part limit, so it has two parts. With one wrong echo the first
// part goes twice and the second once, three requests in all. With three wrong echoes the first
// part uses up its attempts and the second is never sent, which also makes three requests.
TEST_F(FileTransferTest, AWrongPartEchoIsRepeatedTwiceThenFails) {
  const QString path = WriteFile("a.bin", Bytes(262145));
  {
    peer->SetUploadWrongCrc(1);
    TUploadThread t(all.get(), path, 0, nullptr, false);
    EXPECT_EQ(t.WaitResult(), t.RemoteName());
    EXPECT_EQ(t.Repeats(), 1);
    EXPECT_EQ(peer->RequestCount(), 3);
  }
  peer->ClearRequests();
  {
    peer->SetUploadWrongCrc(3);
    TUploadThread t(all.get(), path, 0, nullptr, false);
    EXPECT_EQ(t.WaitResult(), "");
    EXPECT_EQ(t.GetRequestState(), rsError);
    EXPECT_EQ(t.PartIndex(), -1);
    EXPECT_EQ(peer->RequestCount(), 3);  // the first part, sent three times
  }
}

TEST_F(FileTransferTest, AWrongWholeFileCrcEndsInError) {
  peer->SetUploadWrongCrcAll(1);
  TUploadThread t(all.get(), WriteFile("a.bin", Bytes(1000)), 3, sink.target, false);
  EXPECT_EQ(t.WaitResult(), "");
  EXPECT_EQ(t.GetRequestState(), rsError);
  // Notifications arrive separately from the result of WaitResult, so the test waits for the first
  // one and then a little longer, because the check below is about the last.
  WaitMs(2000, [&] { return !sink.Of(WM_UPLOAD_NOTIFICATION).empty(); });
  WaitMs(50);
  auto msgs = sink.Of(WM_UPLOAD_NOTIFICATION);
  ASSERT_FALSE(msgs.empty());
  const auto last = Info(msgs.back());
  EXPECT_EQ(last.State, rsError);
  EXPECT_EQ(last.Tag, 3);
  EXPECT_EQ(last.Text, "");
}

// Ten bytes make a single part, so the request count equals the number of attempts: two conflicts
// and a success, or three conflicts. Running out of attempts ends in rsConflict, unlike the wrong
// echoes, which end in rsError.
TEST_F(FileTransferTest, Conflict409IsRepeatedTwiceThenReported) {
  const QString path = WriteFile("a.bin", Bytes(10));
  {
    peer->SetUploadConflicts(2);
    TUploadThread t(all.get(), path, 0, nullptr, false);
    EXPECT_EQ(t.WaitResult(), t.RemoteName());
    EXPECT_EQ(peer->RequestCount(), 3);
  }
  peer->ClearRequests();
  {
    peer->SetUploadConflicts(3);
    TUploadThread t(all.get(), path, 0, nullptr, false);
    EXPECT_EQ(t.WaitResult(), "");
    EXPECT_EQ(t.GetRequestState(), rsConflict);
    EXPECT_EQ(peer->RequestCount(), 3);
  }
}

// An unreachable server leaves an upload in the same state as repeated 409 answers. A download
// without a connection ends in rsError instead.
TEST_F(FileTransferTest, NoConnectionEndsAnUploadInConflict) {
  const QString path = WriteFile("a.bin", Bytes(10));
  peer->Stop();
  TUploadThread t(all.get(), path, 0, nullptr, false);
  EXPECT_EQ(t.WaitResult(), "");
  EXPECT_EQ(t.GetRequestState(), rsConflict);
}

TEST_F(FileTransferTest, AnUnreadableFileIsReportedWithoutARequest) {
  // An existing file without content and a file that does not exist are treated alike: neither has
  // parts.
  for (const QString& path : {WriteFile("empty.txt", ""), dir.path() + "/missing.txt"}) {
    TUploadThread t(all.get(), path, 9, sink.target, false);
    EXPECT_FALSE(t.HasParts());
    EXPECT_EQ(t.WaitResult(), "");
    EXPECT_EQ(t.GetRequestState(), rsError);
  }
  WaitMs(2000, [&] { return sink.Of(WM_UPLOAD_NOTIFICATION).size() >= 2; });
  auto msgs = sink.Of(WM_UPLOAD_NOTIFICATION);
  ASSERT_EQ(msgs.size(), 2u);
  for (const auto& m : msgs) {
    EXPECT_EQ(Info(m).State, rsError);
    // On an error Total carries the error code instead of a size.
    EXPECT_EQ(Info(m).Total, FileErrUnableReadFile);
    EXPECT_EQ(Info(m).Tag, 9);
  }
  EXPECT_EQ(peer->RequestCount(), 0);
}

TEST_F(FileTransferTest, ProgressOfAnUploadReachesTheWindow) {
  TUploadThread t(all.get(), WriteFile("a.bin", Bytes(2 * 262144 + 1)), 4, sink.target, false);
  ASSERT_EQ(t.WaitResult(), t.RemoteName());
  // The rsOk message comes last, so once it is there the list of positions is complete.
  WaitMs(2000, [&] {
    auto m = sink.Of(WM_UPLOAD_NOTIFICATION);
    return !m.empty() && Info(m.back()).State == rsOk;
  });
  std::vector<int64_t> positions;
  TThreadProgressInfo last;
  for (const auto& m : sink.Of(WM_UPLOAD_NOTIFICATION)) {
    last = Info(m);
    EXPECT_EQ(last.Tag, 4);
    if (last.State == rsUploading) positions.push_back(last.Position);
  }
  // 524289 bytes make three parts, yet there are two rsUploading messages, at 50 and 100 percent.
  // The end is told by the separate rsOk message, whose text is the remote name.
  EXPECT_EQ(positions, (std::vector<int64_t>{50, 100}));
  EXPECT_EQ(last.State, rsOk);
  EXPECT_EQ(last.Text, t.RemoteName());
}

// The tag is the row id of the upload's record, and row ids go far past a byte.
TEST_F(FileTransferTest, UploadsOfAnyRowIdFindTheirRecords) {
  const QString path = WriteFile("a.bin", Bytes(10));
  // Cut to one byte, 255 would survive, but 256 would become 0 and 2000001 would become 129, and
  // the message would no longer find its record.
  for (const int64_t rowId : {int64_t(255), int64_t(256), int64_t(2000001)}) {
    // A sink for each pass keeps the messages of earlier row ids out of this one.
    MessageSink window;
    TFileUpload uploads;
    // This record takes index 0 and must stay pending, which shows that the message is matched by
    // row id and not by position.
    AddUploadFile(uploads, ldFiles, 7);
    const int index = AddUploadFile(uploads, ldFiles, rowId);
    TUploadThread t(all.get(), path, rowId, window.target, false);
    ASSERT_EQ(t.WaitResult(), t.RemoteName()) << rowId;
    WaitMs(2000, [&] {
      auto m = window.Of(WM_UPLOAD_NOTIFICATION);
      return !m.empty() && Info(m.back()).State == rsOk;
    });
    auto msgs = window.Of(WM_UPLOAD_NOTIFICATION);
    ASSERT_FALSE(msgs.empty()) << rowId;
    EXPECT_EQ(Info(msgs.back()).Tag, rowId);
    TThreadProgressInfo info;
    EXPECT_EQ(HandleUploadMessage(uploads, msgs.back(), info), index) << rowId;
    EXPECT_EQ(uploads[index].FileName, t.RemoteName()) << rowId;
    EXPECT_FALSE(uploads[index].Pending) << rowId;
    EXPECT_TRUE(uploads[0].Pending) << rowId;  // another record's upload is still awaited
  }
}

// --- downloads -------------------------------------------------------------

TEST_F(FileTransferTest, ADownloadIsWrittenPlainOrInflated) {
  // The content built below is twice the case's size, half random and half a run of one letter:
  // 20, 1998, 2000 and 1200000 bytes. The first is therefore under this limit and the others are
  // above it.
  peer->SetDeflateMinSize(1000);
  struct Case {
    size_t size;
  } cases[] = {{10}, {999}, {1000}, {600000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string content = Bytes(c.size, 3) + std::string(c.size, 'z');
    peer->PutFile("msds", "CUST1", "sheet.pdf", content);
    peer->ClearRequests();
    const QString target = TypeFilePath(state->TempPath, 7, "sheet.pdf");
    // Each case writes to the same target, so a file left by the previous one must not be taken
    // for this download's result.
    QFile::remove(target);
    TDownloadThread t(all.get(), false, sink.target, target, FileRequest(7, "sheet.pdf", "CUST1", 12));
    EXPECT_EQ(t.WaitResult(), target.toStdString());
    EXPECT_EQ(t.GetRequestState(), rsOk);
    EXPECT_EQ(Read(target), content);
    const auto log = peer->Requests();
    // A download is one request whatever its size, unlike an upload in parts.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Path, "/api/download/");
    EXPECT_EQ(log[0].Subject, "download");
    EXPECT_EQ(log[0].Function, "downloadfile");
  }
}

TEST_F(FileTransferTest, AMissingFileGivesErrorCode61) {
  const QString target = TypeFilePath(state->TempPath, 7, "none.pdf");
  TDownloadThread t(all.get(), false, sink.target, target, FileRequest(7, "none.pdf", "CUST1"), "key-1");
  EXPECT_EQ(t.WaitResult(), "");
  EXPECT_EQ(t.GetRequestState(), rsError);
  EXPECT_EQ(t.GetHTTPStatus(), 404);
  EXPECT_FALSE(QFile::exists(target));
  WaitMs(2000, [&] {
    auto m = sink.Of(WM_DOWNLOAD_NOTIFICATION);
    return !m.empty() && Info(m.back()).State == rsError;
  });
  auto msgs = sink.Of(WM_DOWNLOAD_NOTIFICATION);
  ASSERT_FALSE(msgs.empty());
  const auto last = Info(msgs.back());
  EXPECT_EQ(last.State, rsError);
  EXPECT_EQ(last.Total, FileErrFileNotExists);
  // Caption returns the key given to the thread, which lets a receiver match the message to its
  // entry. Text names the intended target even though no file was written.
  EXPECT_EQ(last.Caption, "key-1");
  EXPECT_EQ(last.Text, target.toStdString());
}

TEST_F(FileTransferTest, NoConnectionGivesErrorCode61) {
  peer->Stop();
  TDownloadThread t(all.get(), false, sink.target, TypeFilePath(state->TempPath, 7, "x.pdf"),
                    FileRequest(7, "x.pdf", "CUST1"));
  EXPECT_EQ(t.WaitResult(), "");
  EXPECT_EQ(t.GetRequestState(), rsError);
  // The code is the same as for a 404, so Total alone does not tell a missing file from a missing
  // connection.
  EXPECT_EQ(t.GetProgress().Total, FileErrFileNotExists);
}

TEST_F(FileTransferTest, TypeFilePathsStayInTheirTypeFolder) {
  const RawUTF8 data = state->TempPath;
  const QString base = QString::fromStdString(data);
  // An empty expected path means refusal. Names with either kind of slash, "..", an empty name, a
  // subfolder that climbs up and the types 14, 16 and -1 are all refused; a plain subfolder such
  // as CUST1 is accepted.
  struct Case {
    int type;
    const char* name;
    const char* sub;
    QString expected;
  } cases[] = {
      {7, "a.pdf", "", base + "msds/a.pdf"},
      {3, "label.xlsx", "CUST1", base + "template/CUST1/label.xlsx"},
      {7, "../a.pdf", "", ""},
      {7, "..", "", ""},
      {7, "sub/a.pdf", "", ""},
      {7, "sub\\a.pdf", "", ""},
      {3, "label.xlsx", "..", ""},
      {3, "label.xlsx", "../x", ""},
      {7, "", "", ""},
      {14, "a.pdf", "", ""},
      {16, "a.pdf", "", ""},
      {-1, "a.pdf", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TypeFilePath(data, c.type, c.name, c.sub), c.expected) << c.type << " " << c.name << " " << c.sub;
  // The request uses the same type name as the local folder, and an id that is not given is sent
  // as 0.
  EXPECT_EQ(FileRequest(3, "label.xlsx", "ulvek").dump(),
            R"([{"typ":"template","file":"label.xlsx","lic":"ulvek","id":0}])");
}

// --- the download queue ----------------------------------------------------

TEST_F(FileTransferTest, TheQueueKeepsOneEntryPerKey) {
  TFileDownload d;
  EXPECT_TRUE(d.Add(7, "a.pdf", "k1", 1, "CUST1"));
  // The key decides alone: another file name and id do not make a new entry.
  EXPECT_FALSE(d.Add(7, "b.pdf", "k1", 2, "CUST1"));
  EXPECT_TRUE(d.Add(7, "c.pdf", {}, 3, "CUST1"));
  EXPECT_FALSE(d.Add(7, "c.pdf", {}, 4, "CUST1"));  // without a key: the same name and owner
  EXPECT_TRUE(d.Add(7, "c.pdf", {}, 5, "OTHER"));
  EXPECT_FALSE(d.Add(7, "../../evil.pdf", "k9", 6, "CUST1"));
  EXPECT_EQ(d.Count(), 3);
  // The entry added without a key got one of its own, here 5 + 36 = 41 characters long.
  EXPECT_EQ(d.Queue()[1].Key.size(), std::string("c.pdf").size() + 36);
  EXPECT_EQ(d.Queue()[0].LocalPath, QString::fromStdString(state->TempPath) + "msds/a.pdf");
  EXPECT_FALSE(d.AllDone());
  EXPECT_EQ(d.GetFile(3).FileName, "c.pdf");
  // An unknown id gives an empty record that is not done, so callers need to check the file name.
  EXPECT_FALSE(d.GetFile(99).Done);
  EXPECT_TRUE(d.GetFile(99).FileName.isEmpty());
  d.Clear();
  // An empty queue counts as done.
  EXPECT_TRUE(d.AllDone());
}

TEST_F(FileTransferTest, TheQueueFollowsEachDownload) {
  peer->PutFile("msds", "CUST1", "a.pdf", "first");
  peer->PutFile("addon", "CUST1", "b.txt", "second");
  TFileDownload d;
  std::vector<int> percents;
  d.OnChange = [&](const TDownloadFileRecord*, int percent) { percents.push_back(percent); };
  ASSERT_TRUE(d.Add(7, "a.pdf", "ka", 1, "CUST1"));
  ASSERT_TRUE(d.Add(6, "b.txt", "kb", 2, "CUST1"));
  ASSERT_TRUE(d.Add(7, "missing.pdf", "kc", 3, "CUST1"));
  // a completion that belongs to no entry changes nothing
  TThreadProgressInfo stray;
  stray.Caption = "somebody else's";
  stray.State = rsOk;
  stray.Text = "/elsewhere";
  // Posted before the start, so it is waiting among the real notifications. Its caption matches
  // none of the three keys.
  PostProgressInfo(d.Window(), WM_DOWNLOAD_NOTIFICATION, stray);
  d.Start();
  EXPECT_EQ(pool->Count(), 3);
  WaitMs(10000, [&] { return d.AllDone(); });
  ASSERT_TRUE(d.AllDone());
  // A failed download counts as done too; its emptied LocalPath is what tells it from the others.
  EXPECT_EQ(d.DoneCount(), 3);
  EXPECT_EQ(Read(d.GetFile(1).LocalPath), "first");
  EXPECT_EQ(Read(d.GetFile(2).LocalPath), "second");
  EXPECT_TRUE(d.GetFile(3).LocalPath.isEmpty());
  // Three downloads give four calls, the first with 1 and the last with 100. A call caused by the
  // stray message would break that count.
  EXPECT_EQ(percents.front(), 1);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(percents.size(), 4u);
  EXPECT_EQ(pool->Count(), 0);  // finished downloads leave the registry
}

TEST_F(FileTransferTest, DestroyingTheQueueStopsItsDownloads) {
  // The slow answer keeps the download running when the block below ends, so the queue's
  // destructor meets unfinished work.
  peer->SetFault(peer::TFault::Slow, -1, 3000);
  peer->PutFile("msds", "CUST1", "a.pdf", "x");
  {
    TFileDownload d;
    d.Add(7, "a.pdf", "ka", 1, "CUST1");
    d.Start();
    EXPECT_EQ(pool->Count(), 1);
  }
  // The pool outlives the queue, so the count shows that the destructor has taken its download out
  // of the registry.
  EXPECT_EQ(pool->Count(), 0);
}

}  // namespace
}  // namespace ulvek::test
