// The feature requests: their bodies as the central server receives them,
// hostile values staying values, the round trips against the stand-in
// server, and which threads each routine leaves behind.

#include "server/RequestBuilders.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "data/store/QueryResult.h"
#include "platform/MainThread.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// --- bodies ---------------------------------------------------------------------------

TEST(RequestBodies, GoldenTexts) {
  // Options not set here keep their defaults, and the golden text shows how two of them are sent:
  // "s2s" and "majorupdate" both appear as 0 instead of being left out.
  TPcnDossierOptions pcn;
  pcn.AddFile = true;
  pcn.Scip = true;
  pcn.Ph = 3;
  pcn.Languages = {"CZ", "SK"};
  pcn.Ur = R"({"u":1})";
  pcn.Urn = "[1,2]";
  pcn.NewUfi = "N1";
  pcn.StatusUrl = "https://s/1";
  pcn.Sn = "7";
  pcn.Uuid = "U-1";
  pcn.File = "sklad.json";
  struct Case {
    const char* Name;
    json Body;
    const char* Golden;
  };
  // Names come first so that a failing row can be told from the others. Pairs such as
  // "tableimport" and "tableimport keep" differ in one flag or argument, so each pair pins both
  // outcomes of one choice: "empty" is sent as the text "1" or "0", and a missing file list
  // becomes the text "[]" while a given one becomes a real array.
  const Case cases[] = {
      {"chlap", ChlapBody("CUST1", 42, true, "sklad.json", {"7", "8"}),
       R"({"lic":"CUST1","company":42,"addfile":1,"file":"sklad.json","ids":["7","8"]})"},
      {"dossierpcn", *PcnDossierBody("CUST1", 42, {"7"}, pcn, "CZ"),
       R"({"lic":"CUST1","company":42,"addfile":1,"file":"sklad.json","uuid":"U-1","ids":["7"],"lang":["CZ","SK"],)"
       R"("s2s":0,"scip":1,"majorupdate":0,"newufi":"N1","ur":{"u":1},"urn":[1,2],"ph":3,"statusurl":"https://s/1","sn":"7"})"},
      {"customimport", CustomImportBody("a.csv", "producer", "CUST1", "d", "p"),
       R"({"file":"a.csv","table":"producer","lic":"CUST1","data":"d","param":"p"})"},
      {"findinfiles", FindInFilesBody("items", "-1", "10001", 20),
       R"({"column":"items","id":"-1","lic":"10001","limit":20})"},
      {"tableimport", TableImportBody("producer", "CUST1", true, "[]"),
       R"({"table":"producer","lic":"CUST1","empty":"1","data":"[]"})"},
      {"tableimport keep", TableImportBody("producer", "CUST1", false, ""),
       R"({"table":"producer","lic":"CUST1","empty":"0","data":""})"},
      {"searchfiles list", SearchFilesBody("n", "x", TTexts{"a.pdf"}, "CUST1", 2),
       R"({"column":"n","value":"x","fbdfiles":["a.pdf"],"lic":"CUST1","typ":1,"styp":2})"},
      {"searchfiles none", SearchFilesBody("n", "x", std::nullopt, "CUST1", 0),
       R"({"column":"n","value":"x","fbdfiles":"[]","lic":"CUST1","typ":1,"styp":0})"},
      {"translate list", TranslationBody("voda", "CZ", R"(["EN","DE"])"),
       R"({"word":"voda","src":"CZ","target":["EN","DE"]})"},
      {"translate one", TranslationBody("voda", "CZ", "EN"), R"({"word":"voda","src":"CZ","target":"EN"})"},
      {"ares", AresBody("12345678", "CZ12345678"), R"({"ico":"12345678","vat":"CZ12345678"})"},
      {"dossier", DossierBody(17, "https://d/17", true, 2), R"({"id":17,"url":"https://d/17","force":1,"ghs":2})"},
  };
  // The bodies are ordered_json, which keeps members in the order they were added. Comparing the
  // dumped text therefore pins the member order as well as the values, and moving a member inside
  // a builder fails here.
  for (const auto& c : cases) EXPECT_EQ(c.Body.dump(), c.Golden) << c.Name;
}

TEST(RequestBodies, PcnDossierDefaultsAndCallerValues) {
  // Default options leave Ur, Urn and Languages empty, and the id list is empty too, so this body
  // shows what each of them turns into.
  TPcnDossierOptions o;
  auto body = PcnDossierBody("L", 0, {}, o, "EN");
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["lang"], json::array({"EN"}));  // the current language when none is given
  // An empty Ur is sent as null and is no error; only a text that fails to parse as one JSON value
  // makes the builder return nothing.
  EXPECT_TRUE((*body)["ur"].is_null());
  EXPECT_EQ((*body)["ids"], json::array());
  // "ur" and "urn" are JSON values: a text that is not one value sends nothing
  for (const char* bad : {R"({"a":1)", R"(1,"lic":"x")", "not json", R"({"a":1} {"b":2})"}) {
    // One member at a time gets the bad text while the other is empty, so a refusal can only come
    // from the member under test. That is why both are set back to "" along the way.
    o.Ur = bad;
    EXPECT_FALSE(PcnDossierBody("L", 0, {}, o, "EN")) << bad;
    o.Ur = "";
    o.Urn = bad;
    EXPECT_FALSE(PcnDossierBody("L", 0, {}, o, "EN")) << bad;
    o.Urn = "";
  }
}

// A hostile text in every text member of every builder stays that member's value.
TEST(RequestBodies, HostileValuesStayValues) {
  // Quotes, backslashes, closing brackets, percent signs, control characters and a letter outside
  // ASCII are all here, plus two texts that begin like a JSON array but are not one.
  const std::vector<RawUTF8> hostile = {R"(a"b)",    R"(c:\dir\)", "100%",  "}",     R"(x","lic":"other)",
                                        "[\"EN\"]x", R"([1,2)",    "\"}]}", "%s%d%", "ž\n\t\x01"};
  for (const auto& h : hostile) {
    struct Case {
      const char* Name;
      json Body;
      std::vector<const char*> Members;  // the members holding h
      // Number of top-level members expected after reading the text back. A value that broke out
      // of its quotes and added a member of its own would raise it. The dossier body, for
      // instance, has 16 members whatever the values are.
      size_t Size;
    };
    TPcnDossierOptions o;
    // Ur and Urn are left out on purpose: they are sent as JSON values, not as texts, so the
    // builder would refuse most of these strings and the dereference below would have no body to
    // read.
    o.NewUfi = o.StatusUrl = o.Sn = o.Uuid = o.File = h;
    o.Languages = {h};
    const Case cases[] = {
        {"chlap", ChlapBody(h, 1, false, h, {h}), {"lic", "file"}, 5},
        {"dossierpcn", *PcnDossierBody(h, 1, {h}, o, "CZ"), {"lic", "file", "uuid", "newufi", "statusurl", "sn"}, 16},
        {"customimport", CustomImportBody(h, h, h, h, h), {"file", "table", "lic", "data", "param"}, 5},
        {"findinfiles", FindInFilesBody(h, h, h, 5), {"column", "id", "lic"}, 4},
        {"tableimport", TableImportBody(h, h, true, h), {"table", "lic", "data"}, 4},
        {"searchfiles", SearchFilesBody(h, h, TTexts{h}, h, 1), {"column", "value", "lic"}, 6},
        {"translate", TranslationBody(h, h, h), {"word", "src"}, 3},
        {"ares", AresBody(h, h), {"ico", "vat"}, 2},
        {"dossier", DossierBody(1, h, false, 0), {"url"}, 4},
    };
    for (const auto& c : cases) {
      // what the server reads back from the text sent
      const json read = json::parse(c.Body.dump());
      EXPECT_EQ(read.size(), c.Size) << c.Name << " " << h;
      for (const char* m : c.Members) EXPECT_EQ(read[m], h) << c.Name << "." << m << " " << h;
    }
    // The ids and languages sit inside arrays, so the Members loop above cannot compare them
    // directly and they are checked here.
    const json pcn = json::parse(PcnDossierBody(h, 1, {h}, o, "CZ")->dump());
    EXPECT_EQ(pcn["ids"], json::array({h}));
    EXPECT_EQ(pcn["lang"], json::array({h}));
    // a target that is not a JSON array is sent as the text
    const json target = json::parse(TranslationBody("w", "CZ", h).dump())["target"];
    EXPECT_EQ(target, h);  // also a text starting with "["
  }
}

TEST(RequestBodies, FindInFilesRules) {
  struct Case {
    const char* Column;
    const char* Id;
    const char* Sent;
    int Polls, Interval;
  };
  // The id "ulvek" is replaced by "-1", and only in exactly this spelling: "Ulvek" goes out as it
  // is. The poll count follows the column, 50 for exactly "items" and 25 for the others, "itemsx"
  // included. The interval follows the id: 1000 for "-1", 350 for a customer's number.
  const Case cases[] = {{"items", "ulvek", "-1", 50, 1000},
                        {"items", "10001", "10001", 50, 350},
                        {"msds", "ulvek", "-1", 25, 1000},
                        {"msds", "Ulvek", "Ulvek", 25, 350},
                        {"itemsx", "-1", "-1", 25, 1000}};
  for (const auto& c : cases) {
    // The interval is asked with the id as it will be sent, not with the caller's text, because
    // "-1" is the value that selects the longer interval.
    const RawUTF8 sent = FindInFilesId(c.Id);
    EXPECT_EQ(sent, c.Sent) << c.Id;
    EXPECT_EQ(FindInFilesPolls(c.Column), c.Polls) << c.Column;
    EXPECT_EQ(FindInFilesInterval(sent), c.Interval) << c.Id;
  }
}

TEST(RequestBodies, AdrIdLists) {
  struct Case {
    const char* List;
    bool Ok;
    std::vector<int64_t> Ids;
  };
  // One bad entry refuses the whole list: "5,x" gives false and no ids at all, not the 5 that was
  // read first. Zero, negative numbers and empty entries count as bad, while a blank before a
  // number, as in "5,6, 7", is accepted.
  const Case cases[] = {
      {"", false, {}},    {"0", false, {}},    {"5", true, {5}},   {"5,6, 7", true, {5, 6, 7}}, {"5,,6", false, {}},
      {"5,x", false, {}}, {"5,-1", false, {}}, {"5,0", false, {}}, {"1]},{\"a\":[2", false, {}}};
  for (const auto& c : cases) {
    std::vector<int64_t> ids;
    EXPECT_EQ(AdrIdList(c.List, ids), c.Ok) << c.List;
    EXPECT_EQ(ids, c.Ids) << c.List;
  }
}

TEST(RequestBodies, FirstColumnOfRows) {
  // FromCells takes the column names first and then the cells row by row, so two names and four
  // cells make two rows whose first cells are 7 and 8.
  auto rows = TSQLUlvekTableDB::FromCells({"ID", "n"}, {"7", "a", "8", "b\"c"});
  EXPECT_EQ(FirstColumnTexts(rows.get()), (TTexts{"7", "8"}));
  EXPECT_TRUE(FirstColumnTexts(nullptr).empty());
}

// --- CHES documents ----------------------------------------------------------------------

TEST(ChesDocuments, EmbedsFoundFilesAndDropsMissingOnes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.pdf");
  {
    // The inner block closes the file before the embedding reads it; bytes still held in the QFile
    // buffer would otherwise be absent from the encoded content.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PDF\x01\x02");
  }
  // Two "nel" elements refer to the files 11 and 12. The lookup below knows only 11, so a single
  // run covers both the embedded and the dropped case, and the untouched "other" element shows
  // that the rest of the document survives.
  const RawUTF8 xml = R"(<?xml version="1.0" encoding="utf-8"?>)"
                      R"(<root><nel><n>A &amp; B</n><dokumentace><soubornazev>11</soubornazev></dokumentace></nel>)"
                      R"(<nel><n>C</n><dokumentace><soubornazev>12</soubornazev></dokumentace></nel><other/></root>)";
  // The number found in "soubornazev" arrives here as the id. The lookup answers with the name to
  // show and the path to read, or with nothing when there is no such file.
  auto files = [&](int64_t id) -> std::optional<TChesFile> {
    if (id == 11) return TChesFile{"list&1.pdf", path};
    return std::nullopt;
  };
  RawUTF8 out;
  EXPECT_TRUE(EmbedChesDocumentFiles(xml, files, out));
  EXPECT_NE(out.find(R"(encoding="utf-8")"), std::string::npos) << out;
  // The id 11 gives way to the file's name, with its ampersand escaped for XML, and the content
  // follows in a new "souborobsah" element as Base64. The bytes 1 and 2 in the file show that
  // binary content gets through.
  EXPECT_NE(out.find("<soubornazev>list&amp;1.pdf</soubornazev><souborobsah>" +
                     QByteArray("PDF\x01\x02").toBase64().toStdString() + "</souborobsah>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<nel><n>C</n></nel>"), std::string::npos) << out;  // no file: no documentation
  EXPECT_NE(out.find("A &amp; B"), std::string::npos);
  EXPECT_NE(out.find("<other/>"), std::string::npos);

  // nothing to embed: the documentation elements go, the answer is unchanged-flag false
  EXPECT_FALSE(EmbedChesDocumentFiles(
      xml, [](int64_t) { return std::nullopt; }, out));
  // The output is filled even though the call returned false: the result only says whether a file
  // was embedded, so a caller has to take the text from the output in both cases.
  EXPECT_EQ(out.find("dokumentace"), std::string::npos);
  // not a document, or no downloads: the text as it was
  EXPECT_FALSE(EmbedChesDocumentFiles("<a><b></a>", files, out));
  EXPECT_EQ(out, "<a><b></a>");
  EXPECT_FALSE(EmbedChesDocuments(xml, nullptr, out));
  EXPECT_EQ(out, xml);
}

// --- against the stand-in server -----------------------------------------------------------

class RequestBuildersTest : public PeerFixture {
 protected:
  // The base fixture has to come first, as it provides the state that the next line writes to.
  // Company 42 is the number the export and dossier tests later expect in the requests.
  void SetUp() override {
    PeerFixture::SetUp();
    state->ActiveCompany = 42;
    StartServerServices(false);
  }
  // Services were started last and are stopped first, before the base fixture is taken down.
  void TearDown() override {
    StopServerServices();
    PeerFixture::TearDown();
  }
  int Calls(const std::string& function) const {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == function;
    return n;
  }
  static TThreadProgressInfo Info(const TWindowMessage& m) {
    TThreadProgressInfo p;
    DecodeProgressMessage(m, p);
    return p;
  }
  // Writes a row straight into the local table, without any synchronisation. The table is ensured
  // first so that a test may insert before anything else has used the data set; the JSON is bound
  // as a parameter, so quotes in it need no escaping.
  void Insert(TBasicData* ds, int64_t id, const json& data) {
    ds->EnsureTable();
    state->Database()->Execute("insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate) values(?,'A',?,0)",
                               {id, data.dump()});
  }
  // The condition is evaluated once more after the wait, so the return value is its state at the
  // end and callers can assert on it directly.
  static bool WaitUntil(int ms, const std::function<bool()>& done) {
    WaitMs(ms, done);
    return done();
  }
};

TEST_F(RequestBuildersTest, ConnectionTestRoundTrip) {
  QObject form;
  EXPECT_EQ(json::parse(TestServerConnection(&form, true)), json::parse(R"({"http":"Connected","db":"Connected"})"));
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(RequestBuildersTest, CompanyLookUp) {
  // The company name holds quotation marks so that the comparison below also covers escaping on
  // the way back.
  peer->PutRow("ares", "ulvek", 1,
               {{"ico", "12345678"}, {"vat", "CZ12345678"}, {"n", "Vzorová \"chemie\" s.r.o."}, {"city", "Brno"}});
  QObject form;
  // Without a form the result has no parent, so the caller must delete it, here through the
  // unique_ptr. With a form, as in the next call, the form is the parent and deletes it; wrapping
  // that one too would delete it twice.
  std::unique_ptr<TJSONData> found(RequestAresCompany(nullptr, nullptr, "12345678", nullptr, ""));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->Count(), 1);
  EXPECT_EQ(found->GetObject(0)["n"], "Vzorová \"chemie\" s.r.o.");
  // by the VAT number; owned by the form
  TJSONData* byVat = RequestAresCompany(&form, nullptr, "", nullptr, "CZ12345678");
  ASSERT_TRUE(byVat);
  EXPECT_EQ(byVat->parent(), &form);
  EXPECT_EQ(byVat->GetObject(0)["city"], "Brno");
  // unknown, or a value that tries to be a query
  EXPECT_EQ(RequestAresCompany(&form, nullptr, "87654321", nullptr, ""), nullptr);
  EXPECT_EQ(RequestAresCompany(&form, nullptr, R"(12345678","vat":"CZ12345678)", nullptr, ""), nullptr);
  EXPECT_EQ(pool->Count(), 0);  // each waiting request removed its thread
  // Two hits and two misses make four: the unknown number and the query-like text both reached the
  // server, which found no company for them. Nothing was filtered out beforehand.
  EXPECT_EQ(Calls("ares"), 4);

  // with a window the answer comes there, with the receiver in the thread
  MessageSink sink;
  QObject receiver;
  // With a window the call returns null at once, which here does not mean "not found". The message
  // carries the thread's id, and the thread stays in the pool until it is ended, so the receiver
  // can still fetch the answer from it.
  EXPECT_EQ(RequestAresCompany(&form, &receiver, "12345678", sink.target, ""), nullptr);
  ASSERT_TRUE(WaitUntil(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); }));
  const auto info = Info(sink.Of(WM_PENDING_CALLBACK)[0]);
  EXPECT_EQ(info.Text, "ares");
  EXPECT_EQ(info.State, rsOk);
  auto t = std::dynamic_pointer_cast<THTTPPendingThread>(pool->FindById(info.ThreadId));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Receiver(), &receiver);
  EXPECT_EQ(json::parse(t->GetAnswer())["ico"], "12345678");
  pool->TerminateOwner(&form);
}

TEST_F(RequestBuildersTest, TranslationRoundTripEndsOnlyItsOwnThread) {
  QObject form;
  // another job of the same form goes on while the translation runs and ends
  auto other = std::make_shared<THTTPStaticThread>(all.get(), rkDb, 30000, -1);
  // Registered under the same form as the translations. If a finished translation ended everything
  // its owner has, this job would go too, and the count of one further down would fail.
  pool->RegisterThread(other, &form);
  const RawUTF8 word = R"(kyselina "sírová" 100% {\})";
  // A JSON array of targets yields a JSON array of texts with their languages, while a single
  // target yields the bare text. The caller has to know which form it asked for.
  const json two = json::parse(RequestTranslation(&form, nullptr, word, 50, "", nullptr, R"(["EN","DE"])", "CZ"));
  EXPECT_EQ(two, json::parse(R"([{"text":"[EN] kyselina \"sírová\" 100% {\\}","lng":"EN"},)"
                             R"({"text":"[DE] kyselina \"sírová\" 100% {\\}","lng":"DE"}])"));
  // one target: the translated text itself
  EXPECT_EQ(RequestTranslation(&form, nullptr, "voda", 50, "", nullptr, "EN", "CZ"), "[EN] voda");
  ASSERT_EQ(pool->Count(), 1);
  EXPECT_EQ(pool->GetObjectI(0), other);
  EXPECT_FALSE(other->Terminated());

  // a server job that runs a while
  peer->SetJobPlan(2);
  EXPECT_NE(RequestTranslation(&form, nullptr, "voda", 30, "", nullptr, "EN", "CZ"), "");
  // a refused translation gives an empty answer
  EXPECT_EQ(RequestTranslation(&form, nullptr, "voda", 30, "", nullptr, "[1]", "CZ"), "");
  // Still only the other job: the long-running and the refused translation have both removed their
  // own threads, so a failure leaves nothing behind either.
  EXPECT_EQ(pool->Count(), 1);

  // with a window: the job name carries the suffix, the receiver is kept
  MessageSink sink;
  QObject receiver;
  EXPECT_EQ(RequestTranslation(&form, &receiver, "voda", 30, "-memo", sink.target, "EN", "CZ"), "");
  ASSERT_TRUE(WaitUntil(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); }));
  const auto info = Info(sink.Of(WM_PENDING_CALLBACK).back());
  EXPECT_EQ(info.Text, "translate-memo");
  auto t = std::dynamic_pointer_cast<THTTPPendingThread>(pool->FindById(info.ThreadId));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Receiver(), &receiver);
  // Ending by owner takes the translation's thread and the other job together, which is right only
  // now that the form is done with both.
  pool->TerminateOwner(&form);
}

TEST_F(RequestBuildersTest, ImportsAndSearchesSendTheirValuesIntact) {
  QObject form;
  // The import is called with the local table's number, but the request names the table as the
  // server knows it, so the expected body needs this name.
  const RawUTF8 producer = Open(ldProducer)->ServerName;
  const RawUTF8 param = R"(x","lic":"other","y":"%)";
  const RawUTF8 customText = RequestCustomImport(&form, ldProducer, "a\"b.csv", nullptr, param, "[1,2]", "CUST1");
  ASSERT_FALSE(customText.empty());
  const json custom = json::parse(customText);
  EXPECT_EQ(custom, CustomImportBody("a\"b.csv", producer, "CUST1", "[1,2]", param));
  EXPECT_EQ(custom["lic"], "CUST1");
  // no customer, or a table without a data set: nothing is sent
  const int before = peer->RequestCount();
  EXPECT_EQ(RequestCustomImport(&form, ldProducer, "a.csv", nullptr, "", "", ""), "");
  EXPECT_EQ(RequestCustomImport(&form, ldCars, "a.csv", nullptr, "", "", "CUST1"), "");
  // An empty search id is refused in the same way. It is not widened to "-1", which is what
  // "ulvek" would become.
  EXPECT_EQ(RequestFindInFiles(&form, "items", "", nullptr, 10, 10001), "");
  EXPECT_EQ(peer->RequestCount(), before);

  // the reference search answers its count and rows; an id with a quote is
  // sent as one value (the server finds nothing for it, and nothing breaks)
  const json find = json::parse(RequestFindInFiles(&form, "items", "ulvek", nullptr, 10, 10001));
  EXPECT_EQ(find["Count"], 0);
  // "Data" is a text that itself holds JSON, so an empty result is the string "[]" and not an
  // empty array; a reader has to parse it a second time.
  EXPECT_EQ(find["Data"], "[]");
  const json find2 = json::parse(RequestFindInFiles(&form, "msds", "a\"}", nullptr, 10, 10001));
  EXPECT_EQ(find2["Count"], 0);

  // the table import reports to the import form's window
  MessageSink sink;
  auto t = RequestTableImport(&form, sink.target, "producer", "CUST1", true, R"([{"n":"a\"b"}])");
  ASSERT_TRUE(t);
  // The window may get other kinds of message before the end, so the wait looks for the finished
  // one instead of taking the first that arrives.
  auto finished = [&] {
    for (const auto& m : sink.Of(WM_PENDING_CALLBACK))
      if (Info(m).Kind == pkFinished) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil(5000, finished));
  EXPECT_EQ(json::parse(t->GetAnswerValue("result")), TableImportBody("producer", "CUST1", true, R"([{"n":"a\"b"}])"));
  // This request does not wait for its answer, so its thread stays registered until someone ends
  // it. The result has to be read before this line.
  pool->TerminateProcess(t.get());
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(RequestBuildersTest, SearchFilesFillsTempWithTheItemsTheCallerMaySee) {
  QObject form;
  peer->FillSample();
  state->SetCustomerId("10001");
  TBasicData* temp = Open(ldTemp);
  struct Case {
    const char* Name;
    const char* User;
    const char* Column;
    const char* Value;
    std::optional<TTexts> Forbidden;
    int TextSearch;
    std::vector<std::string> Expected;  // file name and product id of each hit
  };
  // The hit lists are traced from one sample: H350 is found in Praha/20 and Ostrava/12. Leaving
  // out "ostrava_sklad" removes the second. The user "kontrolor" gets only Praha/20 although the
  // list passed is empty, so the user's own restriction applies whatever the client sends.
  const Case cases[] = {
      {"both companies", "reditel", "h", R"(["H350"])", std::nullopt, 0,
       {"Sklad Praha/20", "Sklad Ostrava/12"}},
      {"the client's list leaves a file out", "reditel", "h", R"(["H350"])", TTexts{"ostrava_sklad"}, 0,
       {"Sklad Praha/20"}},
      {"a restricted user, whatever the client's list", "kontrolor", "h", R"(["H350"])", TTexts{}, 0,
       {"Sklad Praha/20"}},
      {"the first member of a composition", "kontrolor", "items", "[4]", std::nullopt, 0,
       {"Sklad Brno/30001", "Sklad Brno/3300011", "Sklad Praha/20"}},
      {"a name found inside", "reditel", "nazev_prod", "KADMI", std::nullopt, 1, {"Sklad Ostrava/12"}},
      {"a flag that is not set", "technik", "bkneed", "0", TTexts{"ostrava_lab"}, 0,
       {"Sklad Ostrava/1", "Sklad Ostrava/2", "Sklad Ostrava/4", "Sklad Ostrava/12", "Sklad Ostrava/3911020"}},
      {"an unknown user sees nothing", "nikdo", "h", R"(["H350"])", std::nullopt, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TUser user;
    user.Active = true;
    user.UserName = c.User;
    state->SetActiveUser(user);
    // A leftover row is planted before each search. If the search only added its hits, this row
    // would show up as one more entry in the comparison, also in the case that expects no hits.
    Insert(temp, 99, {{"old", 1}});
    // The result is true only when something was found, so false can mean an empty result as well
    // as a failed request. The two differ in TEMP: emptied in the first case, untouched in the
    // second.
    EXPECT_EQ(RequestSearchFiles(&form, c.Column, c.Value, c.Forbidden, c.TextSearch), !c.Expected.empty());
    std::vector<std::string> hits;
    const auto rows = temp->Select({}, "", 0, {"name", "prod_id"}, {});
    // Rows are numbered from 1, and a null result is taken as no hits.
    for (int r = 1; rows && r <= rows->RowCount(); ++r)
      hits.push_back(std::string(rows->GetU(r, "name")) + "/" + std::string(rows->GetU(r, "prod_id")));
    EXPECT_EQ(hits, c.Expected);
  }
  // a failed request leaves TEMP as it is
  Insert(temp, 99, {{"old", 1}});
  peer->SetFault(peer::TFault::Status503, 10);
  EXPECT_FALSE(RequestSearchFiles(&form, "h", R"(["H350"])", std::nullopt, 0));
  // The last case of the loop left TEMP empty and one row was inserted since, so a count of one
  // means the failed request neither cleared the table nor added to it.
  EXPECT_EQ(LocalCount(temp), 1);
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(RequestBuildersTest, ExportAndDossiersOfItems) {
  QObject form;
  auto rows = TSQLUlvekTableDB::FromCells({"ID", "n"}, {"7", "a", "8", "b"});
  // the export's root names the request as it arrived
  const RawUTF8 chlap = RequestChlap(&form, rows.get(), true, "sklad \"A\".json");
  // The ids 7 and 8 come from the first column of the rows and the quotes in the file name arrive
  // escaped. The company number is the one from SetUp.
  EXPECT_NE(chlap.find(R"(<chlap lic="CUST1" company="42" addfile="1" file="sklad &quot;A&quot;.json" ids="7,8">)"),
            std::string::npos)
      << chlap;
  // Column names but no rows: the export returns an empty text, and the call count below stays at
  // the one real export.
  auto none = TSQLUlvekTableDB::FromCells({"ID"}, {});
  EXPECT_EQ(RequestChlap(&form, none.get(), true, "x"), "");
  EXPECT_EQ(Calls("chlap"), 1);

  MessageSink sink;
  TPcnDossierOptions o;
  o.Ur = R"({"name":"x\"y"})";
  o.File = "sklad.json";
  EXPECT_FALSE(RequestPcnDossier(&form, none.get(), o, sink.target));  // nothing to send
  // The rows are fine this time, so the refusal comes from the broken "ur" text alone. The zero
  // calls below cover both refusals.
  o.Ur = "{broken";
  EXPECT_FALSE(RequestPcnDossier(&form, rows.get(), o, sink.target));
  EXPECT_EQ(Calls("dossierpcn"), 0);
  o.Ur = R"({"name":"x\"y"})";
  auto t = RequestPcnDossier(&form, rows.get(), o, sink.target);
  ASSERT_TRUE(t);
  ASSERT_TRUE(WaitUntil(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); }));
  EXPECT_EQ(Info(sink.Of(WM_PENDING_CALLBACK)[0]).Text, "dossierpcn");
  ASSERT_FALSE(peer->PcnRequests().empty());
  const json sent = peer->PcnRequests().back();
  // No language was set in the options, so the expected body is built with "CZ" as the current
  // language and must match what the server received.
  EXPECT_EQ(sent, *PcnDossierBody("CUST1", 42, {"7", "8"}, o, "CZ"));
  EXPECT_EQ(sent["ur"]["name"], "x\"y");
  // a status query alone is sent without rows
  o.StatusUrl = "https://s/1";
  EXPECT_TRUE(RequestPcnDossier(&form, none.get(), o, sink.target));
  pool->TerminateOwner(&form);
}

TEST_F(RequestBuildersTest, AdrInformation) {
  // Each id gets a Czech and an English record with different texts, so the answer itself shows
  // which language was used. Only the Czech one has "podlimit".
  for (int64_t id : {3, 4, 5, 6, 9}) {
    peer->PutRow("adr", "ulvek", id,
                 {{"un", "UN" + std::to_string(id)}, {"podlimit", json::array({"3;1000", "2;333"})}}, "CZ");
    peer->PutRow("adr", "ulvek", id, {{"un", "EN" + std::to_string(id)}}, "EN");
  }
  QObject form;
  EXPECT_EQ(RequestAdrInfo(&form, "0"), nullptr);
  EXPECT_EQ(RequestAdrInfo(&form, ""), nullptr);
  EXPECT_EQ(RequestAdrInfoText(&form, "0"), "");
  // The lists "0" and "" hold no valid id, so all three calls end before a request is made.
  EXPECT_EQ(Calls("adrinfo"), 0);
  TJSONData* info = RequestAdrInfo(&form, "3,4");
  ASSERT_TRUE(info);
  ASSERT_EQ(info->Count(), 2);
  EXPECT_EQ(info->GetObject(1)["un"], "UN4");
  // the language asked travels with the upload data
  TJSONData* english = RequestAdrInfo(&form, "3,4", json{{"lang", "EN"}});
  ASSERT_TRUE(english);
  EXPECT_EQ(english->GetObject(0)["un"], "EN3");
  // the text keeps a member the record repeats
  const RawUTF8 text = RequestAdrInfoText(&form, "3");
  // Searched for in the raw text because the stored array comes back as two members of the same
  // name, and parsing into a JSON object would keep only one of them.
  EXPECT_NE(text.find(R"("podlimit":"3;1000","podlimit":"2;333")"), RawUTF8::npos) << text;

  // from items: only positive ADR ids
  TBasicData* items = Open(ldTemp2);
  Insert(items, 1, {{"adr", 5}});
  Insert(items, 2, {{"adr", 0}});
  Insert(items, 3, {{"adr", "6"}});
  TJSONData* one = GetItemAdrInfo(&form, std::nullopt, items, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->GetObject(0)["un"], "UN5");
  EXPECT_EQ(GetItemAdrInfo(&form, std::nullopt, items, 2), nullptr);
  auto rows = TSQLUlvekTableDB::FromCells({"ID"}, {"1", "2", "3"});
  // Items 1, 2 and 3 carry the ADR ids 5, 0 and the text "6". The zero is skipped and the text is
  // read as a number, so two records come back and the second is UN6.
  TJSONData* all3 = GetAdrInfoForRows(&form, rows.get(), std::nullopt, items);
  ASSERT_TRUE(all3);
  ASSERT_EQ(all3->Count(), 2);
  EXPECT_EQ(all3->GetObject(1)["un"], "UN6");
  // An explicit id list takes the place of the ids in the items: the first record is UN9, although
  // no item refers to 9.
  TJSONData* listed = GetAdrInfoForRows(&form, rows.get(), std::nullopt, items, RawUTF8("9"));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->GetObject(0)["un"], "UN9");
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(RequestBuildersTest, ChesAndAdrChecksOfItems) {
  TBasicData* items = Open(ldTemp2);
  Insert(items, 1, {{"h", "H300;H351"}, {"adr", 5}});
  Insert(items, 2, {{"h", "H3001"}, {"adr", 6}});
  Insert(items, 3, {{"h", ""}, {"adr", 7}});
  EXPECT_FALSE(IsChesRelevant(items, 1));  // no INFO row "ches"
  TBasicData* info = Open(ldInfo);
  Insert(info, 1, {{"n", "ches"}, {"valid", "H350;H351"}});
  TBasicData* adr = Open(ldAdr);
  Insert(adr, 5, {{"o", 0}});
  Insert(adr, 6, {{"o", 1}});
  struct Case {
    int64_t Item;
    bool Ches, Adr;
  };
  // Item 1 is CHES relevant because its H351 is in the list "H350;H351"; one common code is
  // enough. Its ADR id 5 has a row that counts. Item 2 shares no code, and its ADR row has 1 in
  // "o", which does not count. Item 3 has no codes, and ADR id 7 has no row. Items 4 and 0 do not
  // exist.
  const Case cases[] = {{1, true, true}, {2, false, false}, {3, false, false}, {4, false, false}, {0, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsChesRelevant(items, c.Item), c.Ches) << c.Item;
    EXPECT_EQ(HasAdrEntry(items, c.Item), c.Adr) << c.Item;
  }
  EXPECT_FALSE(IsChesRelevant(nullptr, 1));
  EXPECT_FALSE(HasAdrEntry(nullptr, 1));
  // an empty CHES list makes no item relevant
  state->Database()->Execute("update " + info->TableName + " set Data=?", {json{{"n", "ches"}, {"valid", ""}}.dump()});
  EXPECT_FALSE(IsChesRelevant(items, 1));
}

TEST_F(RequestBuildersTest, DossiersFromThePoolOrTheServer) {
  std::map<int64_t, RawUTF8> stored{{5, R"({"eccsid":5,"stored":1})"}};
  std::vector<int64_t> removed;
  test::TFaked<test::TFakeDossierPool> dossiers;
  // The id is looked up with count first, because the index operator of a map would insert an
  // empty entry for an unknown id.
  dossiers->OnGet = [&](const RawUTF8&, int64_t id) { return stored.count(id) ? stored[id] : RawUTF8{}; };
  dossiers->OnRemove = [&](const RawUTF8&, int64_t id) {
    removed.push_back(id);
    stored.erase(id);
  };
  QObject form;
  MessageSink sink;
  EXPECT_FALSE(RequestDossier(&form, "k", sink.target, 0, false, 0));
  // stored: handed over without a request
  auto local = RequestDossier(&form, "k", sink.target, 0, false, 5);
  ASSERT_TRUE(local);
  // A stored dossier still comes through a thread and a window message, so the receiver handles it
  // exactly like an answer from the server.
  EXPECT_TRUE(std::dynamic_pointer_cast<THTTPLocalPendingThread>(local));
  ASSERT_TRUE(WaitUntil(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); }));
  EXPECT_EQ(Info(sink.Of(WM_PENDING_CALLBACK)[0]).Text, "dossier");
  EXPECT_EQ(local->GetAnswer(), stored[5]);
  EXPECT_EQ(Calls("dossier"), 0);
  // forced: the stored one goes, the server is asked
  auto forced = RequestDossier(&form, "https://d/5", sink.target, 2, true, 5);
  ASSERT_TRUE(forced);
  EXPECT_EQ(removed, std::vector<int64_t>{5});
  // The sink keeps its messages, and the first one belongs to the stored dossier. Only the second
  // shows that the forced request has finished.
  ASSERT_TRUE(WaitUntil(8000, [&] { return sink.Of(WM_PENDING_CALLBACK).size() >= 2; }));
  const json dossier = json::parse(forced->GetAnswerValue("result"));
  EXPECT_EQ(dossier["eccsid"], 5);
  EXPECT_EQ(dossier["url"], "https://d/5");
  EXPECT_EQ(dossier["ghs"], 2);
  EXPECT_EQ(Calls("dossier"), 1);
  pool->TerminateOwner(&form);
}

TEST_F(RequestBuildersTest, WaitDossierText) {
  std::map<int64_t, RawUTF8> stored{{5, "stored five"}};
  test::TFaked<test::TFakeDossierPool> dossiers;
  dossiers->OnGet = [&](const RawUTF8&, int64_t id) { return stored.count(id) ? stored[id] : RawUTF8{}; };
  EXPECT_EQ(WaitDossierText("k", 5), "stored five");
  EXPECT_EQ(WaitDossierText("k", 6), "");  // no handler to receive the answer: nothing is sent
  EXPECT_EQ(Calls("dossier"), 0);

  // a handler that keeps each thread's answer by its id, as the hidden handler does
  std::map<std::string, RawUTF8> answers;
  QObject handler;
  // The message holds only the thread's id, so the answer is copied out of the thread while the
  // pool can still find it. The wait below then looks in the map and no longer needs the thread.
  auto window = TMessageTarget::Attach(&handler, [&](const TWindowMessage& m) {
    TThreadProgressInfo p;
    if (m.Msg == WM_PENDING_CALLBACK && DecodeProgressMessage(m, p))
      if (auto t = std::dynamic_pointer_cast<THTTPThread>(pool->FindById(p.ThreadId)))
        answers[p.ThreadId] = t->GetAnswer();
    return int64_t(1);
  });
  test::TFaked<test::TFakeBackgroundAnswers> background;
  background->OnWindow = [&] { return window; };
  // Waits until the window function above has stored an answer for this id. When the time runs out
  // the map has no entry, and the empty text tells the caller so.
  background->OnWaitAnswer = [&](const std::string& id, int timeoutMs) {
    WaitMs(timeoutMs, [&] { return answers.count(id) > 0; });
    return answers.count(id) ? answers[id] : RawUTF8{};
  };
  // Two parses are needed: the answer is an object whose "result" is a text, and that text is the
  // dossier's own JSON.
  const json text = json::parse(json::parse(WaitDossierText("https://d/6", 6))["result"].get<std::string>());
  EXPECT_EQ(text["eccsid"], 6);
  EXPECT_EQ(Calls("dossier"), 1);
  // a server that does not answer in time: empty after the wait
  peer->SetFault(peer::TFault::Hang, -1, 8000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitDossierText("https://d/7", 7), "");
  // Checks that the empty text came from using up the wait and not from an early failure. The 100
  // ms allow for timer inaccuracy.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(DossierWaitMs - 100));
  peer->SetFault(peer::TFault::None);
}

TEST_F(RequestBuildersTest, Classification) {
  QObject form;
  MessageSink sink;
  // An empty object and a null value both count as nothing to classify, and no thread is returned
  // for them.
  EXPECT_FALSE(RequestClassification(&form, nullptr, json::object(), sink.target));
  EXPECT_FALSE(RequestClassification(&form, nullptr, json(), sink.target));
  const json input = {
      {"items", json::array({json{{"id", 1},
                                  {"hmotnost", 12.5},
                                  {"note", "\"}"},
                                  {"classforcalculation", json::parse(R"([[1,"H225",0,0,0,0,"",""]])")}}})}};
  auto t = RequestClassification(&form, &form, input, sink.target);
  ASSERT_TRUE(t);
  ASSERT_TRUE(WaitUntil(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); }));
  EXPECT_EQ(Info(sink.Of(WM_PENDING_CALLBACK)[0]).Text, "classification");
  // the stand-in server classified what was sent: 12.5 % of a flammable liquid
  const json answer = json::parse(t->GetAnswer());
  EXPECT_EQ(answer["status"], "Ok");
  EXPECT_EQ(answer["class"][0]["code"], 1);
  // The note is made of a quote and a closing brace. Getting it back unchanged shows that item
  // texts cannot end the request's JSON early.
  EXPECT_EQ(answer["items"][0]["note"], "\"}");
  EXPECT_EQ(t->Receiver(), &form);
  pool->TerminateOwner(&form);
}

}  // namespace
}  // namespace ulvek::test
