// Record documents against the stand-in server: templates, per-language
// records, loading, saving and deleting through the set's request thread,
// local-only tables and the reading of failed answers.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDate>
#include <atomic>
#include <thread>

#include "data/base/UlvekException.h"
#include "data/files/FileUploads.h"
#include "data/store/ColumnsInfo.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The notifications carry the transport's request states.
static_assert(UploadStateOk == rsOk && UploadStateRequest == rsRequest && UploadStateUploading == rsUploading);

// Runs each test against the peer server with CZ as the data language and replaces the error
// windows by lists. Request errors meant for the user go to reported; message boxes go to shown
// and texts. A table needs its definition row before its columns are loaded, so tests call
// AddTable before OpenWithColumns.
class RecordDocumentsTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    StartServerServices(true, nullptr);
    // Keeps only errors that are meant to be shown, so an empty list does not mean that nothing
    // was reported silently.
    requestErrors->OnReportError = [this](int kind, const QObject*, const QString&, bool show, bool) {
      if (show) reported.push_back(kind);
    };
    ui->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shown.push_back(e.Code);
      texts.push_back(e.Parts.join("\n"));
      return mrDialogOk;
    };
    Open(ldTableInfo);
    Open(ldTranslator);
    // The last two arguments name the index columns: spz is sent as the text index and km as the
    // number index of a saved row.
    AddTable("cars",
             json::array({json::array({"n", "c", 100}), json::array({"spz", "", 80}), json::array({"km", "ci", 50})}),
             {{"n", ""}, {"spz", ""}, {"km", 0}}, "spz", "km");
  }
  void TearDown() override {
    // Reverse order of SetUp: the services stop while the objects of the base fixture still exist.
    StopServerServices();
    PeerFixture::TearDown();
  }

  // A table definition row with its template.
  void AddTable(const std::string& name, const json& cols, const json& tmpl, const std::string& ic = {},
                const std::string& i = {}) {
    json row = {{"n", name}, {"cols", cols}, {"template", tmpl}};
    if (!ic.empty()) row["ic"] = ic;
    if (!i.empty()) row["i"] = i;
    // Each definition gets a new ID, so a second call for the same table adds another row and does
    // not replace the first.
    Insert(all->GetObject(ldTableInfo), ++infoId, row);
  }
  void Insert(TBasicData* ds, int64_t id, const json& data, const std::string& lang = "A") {
    // The row goes straight into the local table, past the update code, so the table itself may
    // have to be created first. The modification date is 0.
    ds->EnsureTable();
    state->Database()->Execute("insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate) values(?,?,?,0)",
                               {id, lang, data.dump()});
  }
  TBasicData* OpenWithColumns(LoadData t) {
    TBasicData* ds = Open(t);
    ds->LoadColumns();
    return ds;
  }
  // The flags put CZ and EN on the ulvek list and EN and DE on the cl list. DE is therefore a
  // known language that a set for ulvek does not hold. In svhc the column n differs by language
  // while cas is common to all.
  void AddLanguages() {
    auto* lang = Open(ldLang);
    Insert(lang, 1, {{"n", "CZ"}, {"t", "Čeština"}, {"n2", "CZ"}, {"ulvek", "1"}, {"cl", "0"}});
    Insert(lang, 2, {{"n", "EN"}, {"t", "English"}, {"n2", "GB"}, {"ulvek", "1"}, {"cl", "1"}});
    Insert(lang, 3, {{"n", "DE"}, {"t", "Deutsch"}, {"n2", "DE"}, {"ulvek", "0"}, {"cl", "1"}});
    AddTable("svhc", json::array({json::array({"n", "m", 100}), json::array({"cas", "", 80})}),
             {{"n", ""}, {"cas", ""}}, "cas");
  }
  static TThreadProgressInfo Info(const TWindowMessage& m) {
    TThreadProgressInfo p;
    DecodeProgressMessage(m, p);
    return p;
  }
  // Waits for a finished notification of a message id.
  bool WaitFinished(MessageSink& sink, int msg) {
    WaitMs(10000, [&] {
      for (const auto& m : sink.Of(msg))
        if (Info(m).Kind == pkFinished) return true;
      return false;
    });
    // The wait may have ended by timeout, so the messages are searched once more and this second
    // look decides the result.
    for (const auto& m : sink.Of(msg))
      if (Info(m).Kind == pkFinished) return true;
    return false;
  }

  std::vector<int> reported, shown;
  test::TFaked<test::TFakeRequestErrors> requestErrors;
  test::TFaked<test::TFakeErrorUi> ui;
  // The parts of each message joined by line feeds, at the same index as its code in shown.
  std::vector<QString> texts;
  int64_t infoId = 0;
};

TEST_F(RecordDocumentsTest, NewRecordFromTheTemplate) {
  // Places the date and next-number placeholders at the top level, in a nested object and inside
  // an array, so the replacement has to walk the whole template. The one in note has a trailing
  // blank and must stay.
  AddTable("cmr", json::array({json::array({"n", "c", 100})}),
           {{"n", ""},
            {"datum", "<#date>"},
            {"more", {{"d", "<#date>"}, {"list", {"<#next>", "x"}}}},
            {"cislo", "<#next>"},
            {"note", "<#date> "}});
  auto* cmr = OpenWithColumns(ldCMR);
  // The highest ID is 7, so the next-number placeholder must become 8, and as text, because the
  // template holds a string there.
  Insert(cmr, 7, {{"n", "old"}});
  // The template has no typ key. It comes from the grid's filter, so the new record meets the
  // condition of the grid it is made for.
  SetFixedFilter(*cmr->Columns, {"typ"}, {"2"});
  {
    // The arguments are the owner, the key of the language list, the window to notify, whether to
    // hold one record per language, the record ID, where -1 asks for a new record, and the local
    // table.
    TJSONData set(nullptr, "", nullptr, false, -1, cmr);
    ASSERT_TRUE(set.Valid);
    EXPECT_TRUE(set.NewRecord);
    EXPECT_EQ(set.OwnerName, "nil");
    ASSERT_EQ(set.Count(), 1);
    EXPECT_EQ(set.Records[0].Language, "A");
    const json doc = set.GetObject(0);
    const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    EXPECT_EQ(doc["datum"], today);
    EXPECT_EQ(doc["more"]["d"], today);
    EXPECT_EQ(doc["more"]["list"], json::array({"8", "x"}));
    EXPECT_EQ(doc["cislo"], "8");
    EXPECT_EQ(doc["note"], "<#date> ");  // only exact placeholders
    EXPECT_EQ(doc["typ"], "2");          // the grid's fixed condition
    EXPECT_EQ(pool->Count(), 1);         // its thread, under the set
    EXPECT_EQ(set.Thread->MessageId.load(), WM_RECORD_SAVED);
  }
  // The set has just gone out of scope and must have taken its thread out of the pool.
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(RecordDocumentsTest, RegisterTablesSkipNumbersInUse) {
  AddTable("table", json::array({json::array({"nazev", "c", 100})}), {{"prod_id", "<#next>"}, {"nazev", ""}});
  // Lists register table number 5 among the files, and CreateObject is then asked for that number.
  Insert(Open(ldFiles), 5, {{"name", "Sklad"}, {"filename", "table_5"}, {"no", 5}});
  ASSERT_EQ(all->CreateObject(ldtable0, 5), ldtable0);
  auto* reg = OpenWithColumns(ldtable0);
  // Numbers 3 and 4 are in use, one stored as a number and one as text. The highest row ID is 2,
  // so counting on from it gives 3; that and 4 are taken, which leaves 5.
  Insert(reg, 1, {{"prod_id", 3}});
  Insert(reg, 2, {{"prod_id", "4"}});
  TJSONData set(nullptr, "", nullptr, false, -1, reg);
  ASSERT_TRUE(set.Valid);
  EXPECT_EQ(set.GetObject(0)["prod_id"], "5");
}

TEST_F(RecordDocumentsTest, MissingOrInvalidTemplate) {
  {
    // No definition was added for producer, so there is no template and the user is told which
    // table lacks it.
    TJSONData set(nullptr, "", nullptr, false, -1, OpenWithColumns(ldProducer));
    EXPECT_FALSE(set.Valid);
    EXPECT_EQ(shown, std::vector<int>{Err_table_template});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].contains("TJSONData.Create")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("table: producer producer")) << texts[0].toStdString();
  }
  shown.clear();
  // Templates that are stored but unusable: a plain string, an empty object and an array.
  for (const json& bad : {json("not json"), json::object(), json::array({1})}) {
    SCOPED_TRACE(bad.dump());
    auto* ds = Open(ldStorage);
    // Clears the earlier definition, because AddTable would only add a second storage row next to
    // it.
    state->Database()->Execute("delete from " + all->GetObject(ldTableInfo)->TableName);
    AddTable("storage", json::array(), bad);
    ds->LoadColumns();
    TJSONData set(nullptr, "", nullptr, false, -1, ds);
    EXPECT_FALSE(set.Valid);
    EXPECT_TRUE(shown.empty());  // logged, not shown
  }
}

TEST_F(RecordDocumentsTest, OneRecordPerListedLanguage) {
  AddLanguages();
  auto* svhc = OpenWithColumns(ldSVHC);
  TJSONData set(nullptr, "ulvek", nullptr, true, -1, svhc);
  ASSERT_TRUE(set.Valid);
  EXPECT_TRUE(set.MultiLanguage);
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.Records[0].Language, "CZ");
  EXPECT_EQ(set.Records[1].Language, "EN");
  EXPECT_FALSE(set.IsSingleRecord());
  EXPECT_EQ(set.IndexOfLanguage("EN"), 1);
  EXPECT_EQ(set.IndexOfLanguage("DE"), -1);
  // With several records an unknown language gives an empty object, not some other language's
  // record. A set with a single record answers any language with that record, as the XX check
  // below shows.
  EXPECT_EQ(set.GetObjectL("DE"), json::object());
  set.SetObjectL("EN", {{"n", "english"}, {"cas", "1"}});
  EXPECT_EQ(set.GetObjectL("EN")["n"], "english");
  EXPECT_EQ(set.GetObjectL("CZ")["n"], "");

  // without asking per language, or without a language column: one record
  TJSONData one(nullptr, "ulvek", nullptr, false, -1, svhc);
  ASSERT_EQ(one.Count(), 1);
  EXPECT_EQ(one.Records[0].Language, "CZ");  // the data language of a language table
  EXPECT_EQ(one.GetObjectL("XX"), one.GetObject(0));
  // The language list is asked for, but cars has no column that differs by language, so the
  // request for several records has no effect.
  TJSONData cars(nullptr, "ulvek", nullptr, true, -1, OpenWithColumns(ldCars));
  EXPECT_FALSE(cars.MultiLanguage);
  EXPECT_EQ(cars.Count(), 1);
}

TEST_F(RecordDocumentsTest, LanguageLists) {
  AddLanguages();
  // Reduces a list to its codes and keeps their order, which the comparisons below rely on.
  auto codes = [&](const RawUTF8& key, const TTexts& leaveOut = {}) {
    std::vector<RawUTF8> out;
    for (const auto& i : LoadLanguageList(all.get(), key, leaveOut)) out.push_back(i.Code);
    return out;
  };
  EXPECT_EQ(codes("ulvek"), (std::vector<RawUTF8>{"CZ", "EN"}));
  EXPECT_EQ(codes("all"), (std::vector<RawUTF8>{"CZ", "EN", "DE"}));
  EXPECT_EQ(codes("cl"), (std::vector<RawUTF8>{"EN", "DE"}));
  // The default key stands for the data language alone, which SetUp made CZ.
  EXPECT_EQ(codes(DefaultLanguageListKey), std::vector<RawUTF8>{"CZ"});
  EXPECT_TRUE(codes("no such list").empty());
  // The key contains a quote and a condition that is true for every row. It must count as an
  // unknown list name and give nothing, not all languages.
  EXPECT_TRUE(codes("x') or 1=1 --").empty());
  const auto list = LoadLanguageList(all.get(), "ulvek");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Text, "Čeština");
  // The code in front comes from n2, so English is marked GB and not EN; the data language CZ
  // stands without one.
  EXPECT_EQ(list[1].Text, "(GB) English");
  // "eccslang": the export list, then the classification languages not left out
  auto* lang = all->GetObject(ldLang);
  Insert(lang, 4, {{"n", "SK"}, {"t", "Slovenčina"}, {"n2", "SK"}, {"pcnexport", "1"}, {"cl", "1"}});
  Insert(lang, 5, {{"n", "PL"}, {"t", "Polski"}, {"n2", "PL"}, {"pcnexport", "1"}});
  // SK and PL are on the export list and come first. Of the classification languages EN, DE and
  // SK, the last is already there and is not repeated, so EN and DE follow.
  EXPECT_EQ(codes("eccslang"), (std::vector<RawUTF8>{"SK", "PL", "EN", "DE"}));
  EXPECT_EQ(codes("eccslang", {"DE"}), (std::vector<RawUTF8>{"SK", "PL", "EN"}));
}

TEST_F(RecordDocumentsTest, ExistingRecordFromTheLocalTable) {
  auto* cars = OpenWithColumns(ldCars);
  Insert(cars, 3, {{"n", "Škoda"}, {"spz", "1A2"}, {"km", 100}, {"junk", 1}, {"spz2", nullptr}});
  // An array and an empty object are valid JSON but no usable record, so loading rows 4 and 5 must
  // fail.
  Insert(cars, 4, json::array({1}));
  Insert(cars, 5, json::object());
  TJSONData set(nullptr, "", nullptr, false, 3, cars);
  ASSERT_TRUE(set.Valid);
  EXPECT_FALSE(set.NewRecord);
  EXPECT_EQ(set.GetObject(0), (json{{"n", "Škoda"}, {"spz", "1A2"}, {"km", 100}}));  // the template's keys only
  EXPECT_TRUE(shown.empty());

  struct Case {
    int64_t id;
    uint8_t state;
    int code;
  };
  // State 8 goes with a local row whose content is unusable, state 2 with an ID that is found
  // neither locally nor on the server.
  for (const Case& c : {Case{4, 8, Err_invalid_json}, Case{5, 8, Err_invalid_json}, Case{99, 2, Err_table_template}}) {
    SCOPED_TRACE(c.id);
    shown.clear();
    TJSONData bad(nullptr, "", nullptr, false, c.id, cars);
    EXPECT_FALSE(bad.Valid);
    EXPECT_EQ(bad.State, c.state);
    EXPECT_EQ(shown, std::vector<int>{c.code});
  }
  // without the central server only its own error is shown
  shown.clear();
  // A status of 503 on the update thread stands for an unreachable central server. The set then
  // leaves the message to the request errors and shows none of its own.
  update->SetHTTPStatus(503);
  TJSONData offline(nullptr, "", nullptr, false, 99, cars);
  EXPECT_FALSE(offline.Valid);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(reported, std::vector<int>{Err_no_connection});
  reported.clear();
  // Quiet silences the connection error as well, but Update still returns false.
  offline.Quiet = true;
  EXPECT_FALSE(offline.Update(true));
  EXPECT_TRUE(reported.empty());
}

TEST_F(RecordDocumentsTest, AllLanguagesOfARowFromTheServer) {
  AddLanguages();
  auto* svhc = OpenWithColumns(ldSVHC);
  json sent;
  RawUTF8 sentLanguage;
  json rows;
  bool fail = false;
  // Takes the place of the server call: it notes what was asked and merges the prepared rows into
  // the local table, as an answer would. With fail set it reports a failed request and changes
  // nothing.
  all->RequestIntoTable = [&](LoadData target, const RawUTF8&, const json& data, const RawUTF8& language) {
    sent = data;
    sentLanguage = language;
    if (fail) return false;
    int64_t maxDate = 0;
    TUpdateRecordArray updates;
    Open(target)->ApplyUpdates(rows.dump(), maxDate, updates);
    return true;
  };
  // Key x is not in the template and drops out. The EN value 9-9-9 of the common column gives way
  // to 1-2-3 from the first record. The row for A is not used, since the set holds CZ and EN.
  rows = json::array({json{{"id", 5}, {"lang", "CZ"}, {"data", {{"n", "česky"}, {"cas", "1-2-3"}, {"x", 1}}}},
                      json{{"id", 5}, {"lang", "EN"}, {"data", {{"n", "english"}, {"cas", "9-9-9"}}}},
                      json{{"id", 5}, {"lang", "A"}, {"data", {{"n", "all"}, {"cas", "0"}}}}});
  TJSONData set(nullptr, "ulvek", nullptr, true, 5, svhc, "ulvek");
  ASSERT_TRUE(set.Valid);
  EXPECT_EQ(sentLanguage, "ALL");
  EXPECT_EQ(sent["t"], "svhc");
  EXPECT_EQ(sent["s"], "ulvek");
  EXPECT_EQ(set.GetObjectL("CZ"), (json{{"n", "česky"}, {"cas", "1-2-3"}}));
  // the language column keeps its text; the others follow the first record
  EXPECT_EQ(set.GetObjectL("EN"), (json{{"n", "english"}, {"cas", "1-2-3"}}));

  // a table that keeps no rows valid for all languages: every row is examined
  rows = json::array({json{{"id", 5}, {"lang", "A"}, {"data", {{"n", "all"}, {"cas", "0"}}}}});
  TJSONData onlyAll(nullptr, "ulvek", nullptr, true, 5, svhc, "ulvek");
  EXPECT_FALSE(onlyAll.Valid);
  // The request succeeded but brought no row for a listed language. State 1 further down means
  // that the request itself failed.
  EXPECT_EQ(onlyAll.State, 2);

  fail = true;
  shown.clear();
  TJSONData failed(nullptr, "ulvek", nullptr, true, 5, svhc, "ulvek");
  EXPECT_FALSE(failed.Valid);
  EXPECT_EQ(failed.State, 1);
  EXPECT_EQ(shown, std::vector<int>{Err_Item_NotAvailable});
}

TEST_F(RecordDocumentsTest, RowPayloadIsPinned) {
  auto* cars = OpenWithColumns(ldCars);
  TJSONData set(nullptr, "", nullptr, false, -1, cars, "CUST1");
  // The quote and the backslash in spz must be escaped twice over: in the record's data and in the
  // text index made from it.
  set.SetObject(0, {{"n", "Tatra"}, {"spz", R"(A"B\C)"}, {"km", 12}});
  set.ID = 7;
  set.BuildRows(jpSave);
  EXPECT_EQ(set.Pending, jpSave);
  // Compared as text and not as parsed JSON, so a change in the order of the keys fails here too.
  EXPECT_EQ(set.Payload, R"({"t":"cars","s":"CUST1","id":7,"state":1,"data":[{"n":"Tatra","spz":"A\"B\\C","km":12}],)"
                         R"("lang":"A","indexchar":"A\"B\\C","indexint":12})");
  set.BuildRows(jpDelete);
  EXPECT_EQ(set.Pending, jpDelete);
  // A deletion carries only table, schema, ID and state 0; data, language and index columns are
  // left out.
  EXPECT_EQ(set.Payload, R"({"t":"cars","s":"CUST1","id":7,"state":0})");
  EXPECT_EQ(set.Files, "");

  // the index columns by value
  struct Case {
    json value;
    int64_t indexInt;
  };
  // A whole number counts even as text or as 12.0. A fraction, other text and null give 0, with no
  // rounding and no error.
  for (const Case& c : {Case{12, 12}, Case{"34", 34}, Case{12.0, 12}, Case{12.5, 0}, Case{"x", 0}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.value.dump());
    // The text index is given a number here, which must be turned into the text 5.
    set.SetObject(0, {{"spz", 5}, {"km", c.value}});
    set.BuildRows(jpSave);
    const json row = json::parse(set.Payload);
    EXPECT_EQ(row["indexint"], c.indexInt);
    EXPECT_EQ(row["indexchar"], "5");
  }

  // one row per language, joined by commas
  AddLanguages();
  TJSONData multi(nullptr, "ulvek", nullptr, true, -1, OpenWithColumns(ldSVHC), "ulvek");
  multi.SetObjectL("CZ", {{"n", "a"}, {"cas", "1"}});
  multi.SetObjectL("EN", {{"n", "b"}, {"cas", "1"}});
  multi.BuildRows(jpSave);
  // The rows are joined without enclosing brackets, so the payload of several languages is not a
  // JSON document by itself and has to be compared as text.
  EXPECT_EQ(
      multi.Payload,
      R"({"t":"svhc","s":"ulvek","id":-1,"state":1,"data":[{"n":"a","cas":"1"}],"lang":"CZ","indexchar":"1","indexint":0},)"
      R"({"t":"svhc","s":"ulvek","id":-1,"state":1,"data":[{"n":"b","cas":"1"}],"lang":"EN","indexchar":"1","indexint":0})");

  // a table that is no grid table uses its text index only with a number index
  AddTable("config", json::array({json::array({"n", "c", 100})}), {{"n", ""}}, "n");
  TJSONData config(nullptr, "", nullptr, false, -1, OpenWithColumns(ldConfig), "CUST1");
  config.SetObject(0, {{"n", "key"}});
  config.BuildRows(jpSave);
  EXPECT_EQ(json::parse(config.Payload)["indexchar"], "");
}

TEST_F(RecordDocumentsTest, DeletionTakesTheRecordFilesAlong) {
  AddTable("msds", json::array({json::array({"n", "c", 100})}), {{"n", ""}, {"files", ""}});
  auto* msds = OpenWithColumns(ldMSDS);
  // The files column holds one array per file, with the file name in first place; that name must
  // appear in the deletion command.
  Insert(msds, 2000002, {{"n", "x"}, {"files", json::array({json::array({"a.pdf", "2024-01-01", 0, 0, 0})})}});
  TJSONData set(nullptr, "", nullptr, false, 2000002, msds, "CUST1");
  ASSERT_TRUE(set.Valid);
  set.BuildRows(jpDelete);
  const json files = json::parse(set.Files);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["typ"], "msds");
  EXPECT_EQ(files[0]["cmd"], "d");
  EXPECT_EQ(files[0]["uf"], "a.pdf");
  // Building a save must empty the list left by the deletion, or saving the record would remove
  // its files.
  set.BuildRows(jpSave);
  EXPECT_EQ(set.Files, "");
}

TEST_F(RecordDocumentsTest, SaveAndDeleteWaitingForTheAnswer) {
  auto* cars = OpenWithColumns(ldCars);
  const RawUTF8 stamp = cars->GetLastModifieddateS("CUST1");
  MessageSink sink;
  TJSONData set(nullptr, "", sink.target, false, -1, cars, "CUST1");
  ASSERT_TRUE(set.Valid);
  set.SetValue(0, "n", "Tatra");
  set.SetValue(0, "spz", R"(A"B\C)");
  set.SetValue(0, "km", 12);
  ASSERT_TRUE(set.Update(true));
  // When Update waits, it also applies the answer, so nothing is pending once it returns.
  EXPECT_EQ(set.Pending, jpNone);
  EXPECT_EQ(set.GetHttpStatus(), 200);
  EXPECT_TRUE(WaitFinished(sink, WM_RECORD_SAVED));
  // stored by the server with its index columns, and merged into the local table
  ASSERT_EQ(set.ReturnedIDs.size(), 1u);
  const int64_t id = set.ReturnedIDs[0];
  const json row = peer->GetRow("cars", "CUST1", id);
  EXPECT_EQ(row["indexchar"], R"(A"B\C)");
  EXPECT_EQ(row["indexint"], 12);
  EXPECT_EQ(json::parse(LocalData(cars, id)), (json{{"n", "Tatra"}, {"spz", R"(A"B\C)"}, {"km", 12}}));
  // a save does not move the synchronisation stamp
  EXPECT_EQ(cars->GetLastModifieddateS("CUST1"), stamp);

  // Loads the saved record by the ID the server returned, which only works if the save was merged
  // into the local table.
  TJSONData again(nullptr, "", nullptr, false, id, cars, "CUST1");
  ASSERT_TRUE(again.Valid);
  EXPECT_EQ(again.GetObject(0)["n"], "Tatra");
  ASSERT_TRUE(again.Delete(true));
  // The server keeps the deleted row and marks it with state 0, while the local table drops it.
  EXPECT_EQ(peer->GetRow("cars", "CUST1", id)["state"], 0);
  EXPECT_EQ(LocalCount(cars), 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(RecordDocumentsTest, ANewCustomerRowKeepsClearOfTheReferenceRows) {
  AddTable("producer", json::array({json::array({"n", "c", 100})}), {{"n", ""}});
  auto* producer = OpenWithColumns(ldProducer);
  // Reference rows of schema ulvek and the rows of CUST1 share one local table. If the new CUST1
  // row were numbered from 1, it would overwrite this reference row locally, so its ID has to
  // start at FirstLocalID.
  Insert(producer, 1, {{"n", "reference producer"}});
  peer->PutRow("producer", "ulvek", 1, {{"n", "reference producer"}});
  TJSONData set(nullptr, "", nullptr, false, -1, producer, "CUST1");
  ASSERT_TRUE(set.Valid);
  set.SetValue(0, "n", "own producer");
  ASSERT_TRUE(set.Update(true));
  ASSERT_EQ(set.ReturnedIDs.size(), 1u);
  const int64_t id = set.ReturnedIDs[0];
  EXPECT_GE(id, FirstLocalID);
  EXPECT_EQ(json::parse(LocalData(producer, 1))["n"], "reference producer");
  EXPECT_EQ(json::parse(LocalData(producer, id))["n"], "own producer");
  // the program takes it for the customer's own row
  auto own = producer->Select({}, "", qfCustomerRows, {"n"}, {});
  ASSERT_EQ(own->RowCount(), 1);
  // Result rows are counted from 1, so this is the first and only row.
  EXPECT_EQ(own->GetU(1, "n"), "own producer");
  EXPECT_EQ(producer->Select({}, "", qfReferenceRows, {"n"}, {})->RowCount(), 1);
}

TEST_F(RecordDocumentsTest, SaveWithoutWaitingTellsTheWindow) {
  AddLanguages();
  auto* svhc = OpenWithColumns(ldSVHC);
  MessageSink sink;
  TJSONData set(nullptr, "ulvek", sink.target, true, -1, svhc, "ulvek");
  set.SetObjectL("CZ", {{"n", "a"}, {"cas", "1"}});
  set.SetObjectL("EN", {{"n", "b"}, {"cas", "1"}});
  // Returns once the request is queued. The operation stays pending until the caller has seen the
  // finished message and calls ApplyServerResult, in that order.
  ASSERT_TRUE(set.Update(false));
  EXPECT_EQ(set.Pending, jpSave);
  ASSERT_TRUE(WaitFinished(sink, WM_RECORD_SAVED));
  EXPECT_EQ(set.GetRequestState(), rsOk);
  set.ApplyServerResult();
  EXPECT_EQ(set.Pending, jpNone);
  EXPECT_EQ(peer->RowCount("svhc", "ulvek"), 2);  // both languages went out
  ASSERT_FALSE(set.ReturnedIDs.empty());
  // The server now has a row for each of the two languages, while the local table keeps a single
  // one.
  EXPECT_EQ(LocalCount(svhc), 1);
}

TEST_F(RecordDocumentsTest, LocalOnlyTablesNeedNoRequest) {
  AddTable("cmr", json::array({json::array({"n", "c", 100})}), {{"n", ""}});
  auto* cmr = OpenWithColumns(ldCMR);
  Insert(cmr, 4, {{"n", "four"}});
  MessageSink sink;
  TJSONData set(nullptr, "", sink.target, false, -1, cmr);
  set.SetValue(0, "n", "new");
  ASSERT_TRUE(set.Update(true));
  EXPECT_EQ(peer->RequestCount(), 0);
  // A table without a server uses another payload: one object with table, schema and a list of
  // rows, which is applied locally in place of an answer.
  const json payload = json::parse(set.Payload);
  EXPECT_EQ(payload["table"], "cmr");
  EXPECT_EQ(payload["schema"], "ulvek");
  ASSERT_EQ(payload["rows"].size(), 1u);
  const json& row = payload["rows"][0];
  // Row 4 is the highest, so the new record gets 5 from the local table and not from a server.
  EXPECT_EQ(row["id"], 5);
  EXPECT_EQ(row["lang"], "A");
  EXPECT_EQ(row["state"], 1);
  // The stamp counts milliseconds; one in seconds would be a thousand times smaller and fail here.
  EXPECT_GT(row["lastmodifieddate"].get<int64_t>(), 1700000000000);
  EXPECT_EQ(set.ReturnedIDs, std::vector<int64_t>{5});
  EXPECT_EQ(json::parse(LocalData(cmr, 5))["n"], "new");

  // without waiting the window is told at once and the caller applies
  TJSONData old(nullptr, "", sink.target, false, 4, cmr);
  // Reports success and notifies the window, yet both rows are still there until the caller
  // applies the result.
  ASSERT_TRUE(old.Delete(false));
  ASSERT_TRUE(WaitFinished(sink, WM_RECORD_SAVED));
  EXPECT_EQ(LocalCount(cmr), 2);
  EXPECT_NO_THROW(old.CheckHttpResult());
  // ApplyServerResult works by the pending operation. It is set here so that the deletion is
  // applied whatever CheckHttpResult left behind.
  old.Pending = jpDelete;
  old.ApplyServerResult();
  EXPECT_EQ(LocalCount(cmr), 1);
  EXPECT_EQ(peer->RequestCount(), 0);

  // a table keyed by id and language: saved in the data language, deleted in every one
  AddTable("customstudy", json::array({json::array({"n", "c", 100})}), {{"n", ""}});
  auto* study = OpenWithColumns(ldCustomStudy);
  TJSONData s(nullptr, "", nullptr, false, -1, study);
  s.SetValue(0, "n", "study");
  ASSERT_TRUE(s.Update(true));
  ASSERT_EQ(s.ReturnedIDs.size(), 1u);
  EXPECT_EQ(json::parse(s.Payload)["rows"][0]["lang"], "CZ");
  EXPECT_EQ(LocalCount(study), 1);
  // Opens the study by the ID just returned. Its one row was saved under CZ, and the deletion has
  // to find it there.
  TJSONData gone(nullptr, "", nullptr, false, s.ReturnedIDs[0], study);
  ASSERT_TRUE(gone.Valid);
  ASSERT_TRUE(gone.Delete(true));
  EXPECT_EQ(LocalCount(study), 0);
}

TEST_F(RecordDocumentsTest, WithoutTheServerNothingGoesOut) {
  auto* cars = OpenWithColumns(ldCars);
  MessageSink sink;
  TJSONData set(nullptr, "", sink.target, false, -1, cars, "CUST1");
  update->SetHTTPStatus(503);
  EXPECT_FALSE(set.Update(true));
  EXPECT_EQ(reported, std::vector<int>{Err_no_connection});
  // Without waiting the call fails as well, but the window still gets its finished message and
  // does not wait for an answer that will not come.
  EXPECT_FALSE(set.Update(false));
  EXPECT_EQ(set.GetRequestState(), rsNA);
  EXPECT_EQ(set.GetHttpStatus(), 503);
  ASSERT_TRUE(WaitFinished(sink, WM_RECORD_SAVED));
  // A try block instead of EXPECT_THROW, because the code inside the exception matters; reaching
  // ADD_FAILURE means that nothing was thrown.
  try {
    set.CheckHttpResult();
    ADD_FAILURE() << "no error";
  } catch (const EUlvekException& e) {
    EXPECT_EQ(e.Code, Err_no_connection);
  }
  // A failed check clears the operation and leaves State at 0, so the failure does not stick to
  // the set.
  EXPECT_EQ(set.Pending, jpNone);
  EXPECT_EQ(set.State, 0);
  EXPECT_EQ(peer->RequestCount(), 0);
}

TEST_F(RecordDocumentsTest, PendingThreadJob) {
  auto* cars = OpenWithColumns(ldCars);
  MessageSink sink;
  TJSONData set(nullptr, "", nullptr, false, -1, cars, "CUST1");
  // Replaces the thread the set made for itself. The pool still counts one, so the old thread has
  // left it.
  set.SetThread(std::make_shared<THTTPPendingThread>(all.get(), sink.target, rkDb, 50, 100000));
  EXPECT_EQ(pool->Count(), 1);
  // The set was given no window of its own, so its notifications go to the target of its thread.
  EXPECT_EQ(set.NotifyHandle(), sink.target);
  set.SetValue(0, "n", "job");
  peer->SetJobPlan(1);
  ASSERT_TRUE(set.Update(false));
  // Messages pile up in the sink over the three attempts, so each wait asks for one more than
  // before: 1, 2, then 3.
  WaitMs(10000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
  auto msgs = sink.Of(WM_PENDING_CALLBACK);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Info(msgs[0]).State, rsOk);
  EXPECT_EQ(peer->RowCount("cars", "CUST1"), 1);

  update->SetHTTPStatus(503);
  EXPECT_FALSE(set.Update(false));
  EXPECT_EQ(set.GetRequestState(), rsNA);
  WaitMs(5000, [&] { return sink.Of(WM_PENDING_CALLBACK).size() >= 2; });
  ASSERT_EQ(sink.Of(WM_PENDING_CALLBACK).size(), 2u);
  EXPECT_EQ(Info(sink.Of(WM_PENDING_CALLBACK)[1]).Kind, pkFinished);

  // a refused job is told to the window too
  update->SetHTTPStatus(200);
  set.State = 0;
  peer->SetJobPlan(0, {}, "Conflict");
  ASSERT_TRUE(set.Update(false));  // queued; the outcome comes as a message
  WaitMs(10000, [&] { return sink.Of(WM_PENDING_CALLBACK).size() >= 3; });
  ASSERT_EQ(sink.Of(WM_PENDING_CALLBACK).size(), 3u);
  EXPECT_EQ(Info(sink.Of(WM_PENDING_CALLBACK)[2]).State, rsConflict);
}

// A server that answers every request with one status.
class StatusServer {
 public:
  StatusServer() {
    server_.Post(".*", [this](const httplib::Request&, httplib::Response& res) {
      // The test changes the status while the server's thread reads it, hence the atomic. The body
      // is an error text for every status, 200 included.
      res.status = status.load();
      res.set_content(R"({"status":"Error","data":[{"message":"refused"}]})", "application/json");
    });
    // Takes any free port, and does so before the thread starts, so the port is known as soon as
    // the object exists.
    port = server_.bind_to_any_port("127.0.0.1");
    // bound already: connections wait in the backlog until it listens
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StatusServer() {
    // Makes listen_after_bind return; without it the join below would wait for ever. A joinable
    // thread must not be destroyed either, as that ends the program.
    server_.stop();
    thread_.join();
  }
  std::atomic<int> status{200};
  int port = -1;

 private:
  httplib::Server server_;
  std::thread thread_;
};

TEST_F(RecordDocumentsTest, FailedAnswersByStatus) {
  StatusServer server;
  ASSERT_GT(server.port, 0);
  // Points the requests at the status server in place of the peer.
  state->SetSettings(json{{"URL", "http://127.0.0.1:" + std::to_string(server.port) + "/"}});
  auto* cars = OpenWithColumns(ldCars);
  struct Case {
    int status;
    uint8_t operation;
    int code;
  };
  // The same status may mean different errors: 513 is a database error for a save but a plain
  // connection error for a deletion.
  const Case cases[] = {
      {503, jpSave, Err_no_connection},       {513, jpSave, Err_sql_server},
      {514, jpSave, Err_upload_file},         {515, jpSave, Err_server_path},
      {404, jpSave, Err_connection_server},   {503, jpDelete, Err_no_connection},
      {404, jpDelete, Err_connection_server}, {513, jpDelete, Err_connection_server},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.operation == jpSave ? " save" : " delete"));
    shown.clear();
    texts.clear();
    server.status = c.status;
    // A new set for each case, so neither state nor status of the previous failure carries over.
    TJSONData set(nullptr, "", nullptr, false, -1, cars, "CUST1");
    set.SetObject(0, {{"n", "x"}, {"spz", "S1"}, {"km", 1}});
    // The set was made as a new record; the ID makes the save and the deletion refer to an
    // existing row.
    set.ID = 9;
    const bool ok = c.operation == jpSave ? set.Update(true) : set.Delete(true);
    EXPECT_FALSE(ok);
    EXPECT_EQ(set.Pending, jpNone);
    EXPECT_EQ(set.HttpStatus, c.status);
    // Stops here if no message was shown, because texts[0] is read below.
    ASSERT_EQ(shown, std::vector<int>{c.code});
    if (c.code == Err_connection_server || c.code == Err_sql_server) {
      // the text names the table and holds the rows sent
      EXPECT_TRUE(texts[0].contains(QString::fromStdString(set.Payload))) << texts[0].toStdString();
      EXPECT_TRUE(texts[0].contains("table: cars")) << texts[0].toStdString();
      EXPECT_TRUE(texts[0].contains("HttpError:" + QString::number(c.status))) << texts[0].toStdString();
    }
  }
  // Quiet: logged, not shown
  shown.clear();
  server.status = 404;
  TJSONData quiet(nullptr, "", nullptr, false, -1, cars, "CUST1");
  quiet.Quiet = true;
  EXPECT_FALSE(quiet.Update(true));
  EXPECT_TRUE(shown.empty());
}

TEST_F(RecordDocumentsTest, AStatusOfZeroIsAFailure) {
  TJSONData set(nullptr, "", nullptr, false, -1, OpenWithColumns(ldCars), "CUST1");
  set.BuildRows(jpSave);
  ASSERT_EQ(set.Thread->GetHTTPStatus(), 0);  // nothing ever answered
  try {
    set.CheckHttpResult();
    ADD_FAILURE() << "no error";
  } catch (const EUlvekException& e) {
    EXPECT_EQ(e.Code, Err_connection_server);
  }
  EXPECT_EQ(set.Pending, jpNone);
  // Sets the status by hand in place of an answer, so the check can be seen to pass with no
  // request sent.
  set.Thread->SetHTTPStatus(200);
  // The failed check cleared the pending operation, so a new one is built before the second check.
  set.BuildRows(jpDelete);
  EXPECT_NO_THROW(set.CheckHttpResult());
}

TEST_F(RecordDocumentsTest, CancelClearsThePendingOperation) {
  TJSONData set(nullptr, "", nullptr, false, -1, OpenWithColumns(ldCars), "CUST1");
  // Only prepares the rows and marks the save as pending; nothing is sent, so the cancellation has
  // no running request to stop.
  set.BuildRows(jpSave);
  set.CancelUpdate();
  EXPECT_EQ(set.Pending, jpNone);
}

TEST(RecordDocumentsFromJson, Documents) {
  struct Case {
    const char* text;
    int count;
  };
  // Only objects with content become records. In the first case the empty object is dropped and
  // the comma before the closing bracket is tolerated, which leaves one. In the last, 1 and "x"
  // are no objects, so one remains again. Text that cannot be read gives an empty set and no
  // exception.
  const Case cases[] = {
      {R"([{}, {"a":1},])", 1},
      {R"([{"a":1},{"b":2}])", 2},
      {R"({"a":1})", 1},
      {R"([{"a":1} , ] )", 1},
      {"[]", 0},
      {"{}", 0},
      {"not json", 0},
      {R"([1,"x",{"a":[]}])", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The set has no owner here, so the test has to delete it.
    std::unique_ptr<TJSONData> set(TJSONData::CreateFromJSON(nullptr, c.text));
    EXPECT_EQ(set->Count(), c.count);
    EXPECT_EQ(set->Valid, c.count > 0);
    EXPECT_EQ(set->Thread, nullptr);
    EXPECT_EQ(set->DataSet, nullptr);
    for (const auto& r : set->Records) EXPECT_EQ(r.Language, "");
  }
  QObject owner;
  owner.setObjectName("editor");
  // Here the owner is the Qt parent and deletes the set when it goes out of scope, so a plain
  // pointer is enough.
  auto* owned = TJSONData::CreateFromJSON(&owner, R"({"a":1})");
  EXPECT_EQ(owned->OwnerName, "editor");
  EXPECT_EQ(owned->parent(), &owner);
}

}  // namespace
}  // namespace ulvek::test
