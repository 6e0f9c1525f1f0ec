// The stand-in server's register-file saves: a new file gets its storage
// name, a copy takes the source's items (without the workplaces when asked),
// a merge takes the items of every named file and deletes the sources when
// asked, a rename only changes the row, and a copy or merge of another
// customer's files (or of fewer than two) is refused. Document templates
// carry their file operations.

#include <gtest/gtest.h>

#include <set>

#include "tests/peer/tests/PeerClient.h"

namespace ulvek::peer::test {
namespace {

// Each test sends a save through the HTTP client and then reads the server's own store through
// peer, so a correct status alone doesn't pass a case. SaveFile builds the request, while
// FileNamed and Items read back live rows and skip those with state 0, which makes a deleted file
// look absent. A file is tied to its items by the "filename" in its document, which is also the
// name of the table holding them.
class PeerRegisterFilesTest : public PeerTest {
 protected:
  // The tests name sample files such as sklad_brno directly, so they need the sample loaded when
  // the server starts.
  TPeerOptions Options() const override {
    TPeerOptions o;
    o.SampleData = true;
    return o;
  }
  // Id 0 asks for a new row, any other id changes that row. The lic argument only reaches the
  // envelope; the row's schema stays SampleCustomerId. A null upload leaves the key out of the
  // envelope altogether.
  TPeerAnswer SaveFile(int64_t id, const json& doc, const json& lic = SampleCustomerId, const json& upload = nullptr,
                       const std::string& table = "files") {
    // json::array keeps "data" a one-element array; bare braces around a single json value can be
    // read as a plain copy.
    json row = {{"t", table},  {"s", SampleCustomerId}, {"id", id},     {"state", 1}, {"data", json::array({doc})},
                {"lang", "A"}, {"indexchar", ""},       {"indexint", 0}};
    json env = TPeerClient::Envelope("updatedata", row, "CZ", lic);
    if (!upload.is_null()) env["upload"] = upload;
    return client->Post("/api/db/", env);
  }
  // The live file of a name: its id and document (id 0 when none).
  std::pair<int64_t, json> FileNamed(const std::string& name) {
    // A stored row holds its document as JSON text, unlike the array that SaveFile sends. It is
    // parsed before the state check, so deleted rows need readable data here too.
    for (const json& r : peer->Rows("files", SampleCustomerId)) {
      const json d = json::parse(r["data"].get<std::string>());
      if (r["state"] != 0 && d.value("name", std::string()) == name) return {r["id"].get<int64_t>(), d};
    }
    return {0, json()};
  }
  std::vector<json> Items(const std::string& table) {
    std::vector<json> items;
    for (const json& r : peer->Rows(table, SampleCustomerId))
      if (r["state"] != 0) items.push_back(json::parse(r["data"].get<std::string>()));
    return items;
  }
};

TEST_F(PeerRegisterFilesTest, ACopyTakesTheItemsWithOrWithoutTheirWorkplaces) {
  const size_t sourceItems = Items("sklad_brno").size();
  ASSERT_GT(sourceItems, 0u) << "missing fixture tests/peer/sample/sklad_brno.json";
  ASSERT_FALSE(Items("sklad_brno_aoulist").empty()) << "missing fixture tests/peer/sample/sklad_brno_aoulist.json";
  // Each pass saves under its own name, "Kopie 1" then "Kopie 0", so FileNamed can't return the
  // other pass's copy.
  for (int leaveOut : {1, 0}) {
    SCOPED_TRACE(leaveOut);
    const std::string name = "Kopie " + std::to_string(leaveOut);
    const TPeerAnswer a =
        SaveFile(0, {{"name", name}, {"no", 2000001}, {"filename", ""}, {"cf", "sklad_brno"}, {"cs", "10001"},
                     {"cr", leaveOut}});
    ASSERT_EQ(a.Status, 200) << a.Raw;
    const auto [id, doc] = FileNamed(name);
    // Stops before the null document of a missing file is read, since value() throws on null.
    ASSERT_GT(id, 0);
    const std::string storage = doc.value("filename", std::string());
    // The save sent an empty filename; the server derives it from the new row's id, so id 57 would
    // give "file57".
    EXPECT_EQ(storage, "file" + std::to_string(id));
    // The copy instructions must be used up by the save and not stored in the document.
    for (const char* key : {"cf", "cs", "cr"}) EXPECT_FALSE(doc.contains(key)) << key;
    const std::vector<json> items = Items(storage);
    EXPECT_EQ(items.size(), sourceItems);
    // Workplaces show up twice, in each item's "aou" and in the "_aoulist" table beside the items,
    // and both must follow leaveOut.
    bool anyWorkplace = false;
    for (const json& i : items) anyWorkplace = anyWorkplace || (i.contains("aou") && !i["aou"].empty());
    EXPECT_EQ(anyWorkplace, leaveOut == 0);
    EXPECT_EQ(Items(storage + "_aoulist").empty(), leaveOut == 1);
  }
}

TEST_F(PeerRegisterFilesTest, AMergeTakesEveryFilesItemsAndMayDeleteTheSources) {
  // Counted before the save, because the merge deletes its sources.
  const size_t brno = Items("sklad_brno").size(), praha = Items("sklad_praha").size();
  ASSERT_GT(brno + praha, 0u) << "missing fixture tests/peer/sample/sklad_praha.json";
  // "m" is a string holding a JSON array, not an array itself.
  const TPeerAnswer a = SaveFile(0, {{"name", "Sloučený"}, {"no", 2000001}, {"filename", ""},
                                     {"m", R"(["sklad_brno","sklad_praha"])"}, {"mr", 1}});
  ASSERT_EQ(a.Status, 200) << a.Raw;
  const auto [id, doc] = FileNamed("Sloučený");
  ASSERT_GT(id, 0);
  const std::vector<json> items = Items(doc["filename"].get<std::string>());
  EXPECT_EQ(items.size(), brno + praha);
  // A set drops repeats: codes 1, 5, 1 would leave two entries for three items. Items without a
  // prod_id all count as 0, so two of them fail as well.
  std::set<int64_t> codes;
  for (const json& i : items) codes.insert(i.value("prod_id", int64_t(0)));
  EXPECT_EQ(codes.size(), items.size()) << "product codes repeat in the merged file";
  // the sources are gone, and the answer says so
  EXPECT_EQ(FileNamed("Sklad Brno").first, 0);
  EXPECT_EQ(FileNamed("Sklad Praha").first, 0);
  // Matches the raw text, so it relies on the answer being written without a space after the
  // colon.
  EXPECT_NE(a.Raw.find("\"state\":0"), std::string::npos) << a.Raw;
}

TEST_F(PeerRegisterFilesTest, ARenameOrMoveOnlyChangesTheRow) {
  const auto [id, doc] = FileNamed("Sklad Praha");
  ASSERT_GT(id, 0) << "missing fixture tests/peer/sample/files.json";
  const size_t items = Items("sklad_praha").size();
  // The save carries the whole document, so the change starts from a copy that still has its
  // filename.
  json moved = doc;
  moved["name"] = "Praha archiv";
  moved["no"] = 3892001;
  ASSERT_EQ(SaveFile(id, moved).Status, 200);
  // The same id under the new name shows that the row was changed and not added again.
  const auto [again, now] = FileNamed("Praha archiv");
  EXPECT_EQ(again, id);
  EXPECT_EQ(now["no"], 3892001);
  EXPECT_EQ(now["filename"], "sklad_praha");
  EXPECT_EQ(Items("sklad_praha").size(), items);
}

TEST_F(PeerRegisterFilesTest, CopiesAndMergesOfFilesTheCustomerMayNotReadAreRefused) {
  struct Case {
    const char* what;
    json doc;
    json lic;
  };
  // Only the "cizi" case asks for the sources to be deleted, and it lists the real file first, so
  // deleting before checking the whole list would lose Sklad Brno.
  const Case cases[] = {
      {"a source of another customer", {{"name", "A"}, {"no", 2000001}, {"cf", "sklad_brno"}, {"cs", "20002"}, {"cr", 1}},
       SampleCustomerId},
      {"a source that is no file", {{"name", "B"}, {"no", 2000001}, {"cf", "nic"}, {"cs", "10001"}, {"cr", 1}},
       SampleCustomerId},
      {"one file merged", {{"name", "C"}, {"no", 2000001}, {"m", R"(["sklad_brno"])"}, {"mr", 0}}, SampleCustomerId},
      {"a merged file that is none", {{"name", "D"}, {"no", 2000001}, {"m", R"(["sklad_brno","cizi"])"}, {"mr", 1}},
       SampleCustomerId},
      {"a merge under a used name", {{"name", "Sklad Ostrava"}, {"no", 2000001}, {"m", R"(["sklad_brno","sklad_praha"])"},
                                     {"mr", 0}}, SampleCustomerId},
  };
  // Counts rows of any state, so a refused save that left even a deleted row behind is noticed.
  const size_t before = peer->Rows("files", SampleCustomerId).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SaveFile(0, c.doc, c.lic).Status, 403);
  }
  EXPECT_EQ(peer->Rows("files", SampleCustomerId).size(), before);
  EXPECT_EQ(FileNamed("Sklad Brno").first > 0, true) << "a refused merge deleted its source";
}

TEST_F(PeerRegisterFilesTest, ATemplatesDocumentIsCopiedToTheCopysOwner) {
  ASSERT_TRUE(peer->GetFile("doctemplate", "ulvek", "provozni_rad_skladu.docx").has_value())
      << "missing fixture tests/peer/sample/doctemplate.json";
  // Known content lets the copy be compared byte for byte.
  peer->PutFile("doctemplate", "ulvek", "vzor.docx", "central template");
  const json copy = json::array({json{{"typ", "doctemplate"}, {"cmd", "c"}, {"uf", "vzor.docx"}, {"nf", ""},
                                      {"olic", "ulvek"}, {"lic", "10001"}, {"comp", 0}, {"log", ""}}});
  const TPeerAnswer a =
      SaveFile(0, {{"n", "Vzor"}, {"description", "Vzor (1)"}, {"file", "vzor.docx"}}, SampleCustomerId, copy,
               "doctemplate");
  ASSERT_EQ(a.Status, 200) << a.Raw;
  // value_or turns a missing copy into a plain mismatch instead of an exception.
  EXPECT_EQ(peer->GetFile("doctemplate", SampleCustomerId, "vzor.docx").value_or(""), "central template");
  // another customer's document is not the customer's to copy
  peer->PutFile("doctemplate", "20002", "cizi.docx", "foreign template");
  const json foreign = json::array({json{{"typ", "doctemplate"}, {"cmd", "c"}, {"uf", "cizi.docx"}, {"nf", ""},
                                         {"olic", "20002"}, {"lic", "10001"}, {"comp", 0}, {"log", ""}}});
  EXPECT_EQ(SaveFile(0, {{"description", "Cizí"}, {"file", "cizi.docx"}}, SampleCustomerId, foreign, "doctemplate")
                .Status,
            403);
  EXPECT_FALSE(peer->GetFile("doctemplate", SampleCustomerId, "cizi.docx").has_value());
  // a document that is not there stores nothing
  const json missing = json::array({json{{"typ", "doctemplate"}, {"cmd", "c"}, {"uf", "nic.docx"}, {"nf", ""},
                                         {"olic", "ulvek"}, {"lic", "10001"}, {"comp", 0}, {"log", ""}}});
  // The owner is the same as in the accepted copy, so only the absent document can fail this save,
  // and it answers 515 where a forbidden source gives 403.
  EXPECT_EQ(SaveFile(0, {{"description", "Nic"}, {"file", "nic.docx"}}, SampleCustomerId, missing, "doctemplate")
                .Status,
            515);
}

}  // namespace
}  // namespace ulvek::peer::test
