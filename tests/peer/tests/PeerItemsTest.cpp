// The stand-in server's items: the sample library sheets with their files,
// composition and mixture list; saves of library and register items refused
// for central rows and users without the edit right, merged into the stored
// record, and carrying out the file operations sent along.

#include <gtest/gtest.h>

#include "tests/peer/tests/PeerClient.h"

namespace ulvek::peer::test {
namespace {

// Checks the sample's library and register items and what a save does to them. Save posts an
// "updatedata" request over HTTP, while Document, GetRow and GetFile read the store directly, so
// an answer can be held against what was really kept. A save may carry file operations, which take
// new files from the upload area of the store. The fixture starts a new peer with the sample data
// for each test, so changes do not leak from one test into the next.
constexpr int64_t kSheet = 3890001;    // a library sheet with files and composition
constexpr int64_t kMixture = 3890002;  // a mixture of that sheet and another
// Lies far above id 3 of the same table, which the peer refuses as a central row.
constexpr int64_t kRegisterItem = 3300010;

class PeerItemsTest : public PeerTest {
 protected:
  // SetUp calls this before it starts the peer, so the sample rows are there when the first
  // request arrives.
  TPeerOptions Options() const override {
    TPeerOptions o;
    o.SampleData = true;
    return o;
  }
  // The row keeps its document as JSON text, so it is parsed a second time here. A missing row is
  // reported as a failure and answered with an empty object, which lets the callers' lookups go
  // on.
  json Document(const std::string& table, int64_t id) {
    const json row = peer->GetRow(table, SampleCustomerId, id);
    if (!row.is_object() || !row.contains("data")) {
      ADD_FAILURE() << "missing fixture row " << id << " of " << table << " in tests/peer/sample";
      return json::object();
    }
    return json::parse(row["data"].get<std::string>());
  }
  // An id of 0 asks for a new row. A null upload leaves the member out of the envelope altogether,
  // which is a save without file operations.
  TPeerAnswer Save(const std::string& table, int64_t id, const json& doc, const std::string& user = "spravce",
                   const json& upload = nullptr, const std::string& schema = SampleCustomerId,
                   const std::string& lic = SampleCustomerId) {
    json row = {{"t", table},  {"s", schema},     {"id", id},     {"state", 1}, {"data", json::array({doc})},
                {"lang", "A"}, {"indexchar", ""}, {"indexint", 0}};
    json env = TPeerClient::Envelope("updatedata", row, "CZ", lic);
    // Envelope always writes the administrator as user, so another user has to be set after it.
    env["user"] = user;
    if (!upload.is_null()) env["upload"] = upload;
    return client->Post("/api/db/", env);
  }
};

TEST_F(PeerItemsTest, SampleLibraryHoldsSheetsWithFilesAndMixtures) {
  const json sheet = Document("msds", kSheet);
  ASSERT_TRUE(sheet.contains("files") && sheet["files"].is_array());
  EXPECT_EQ(sheet["files"].size(), 2u);
  EXPECT_EQ(sheet["uc"], json::array({3300000}));
  EXPECT_GE(sheet["items"].size(), 2u);
  for (const json& f : sheet["files"]) {
    SCOPED_TRACE(f.dump());
    const auto content = peer->GetFile("msds", SampleCustomerId, f[0].get<std::string>());
    ASSERT_TRUE(content.has_value());
    // Looks for the PDF signature at the very start of the content.
    EXPECT_EQ(content->rfind("%PDF", 0), 0u);
  }
  const json mixture = Document("msds", kMixture);
  ASSERT_TRUE(mixture.contains("blitems"));
  bool usesSheet = false;
  // The first element of a mixture entry is the id of the sheet it uses.
  for (const json& e : mixture["blitems"]) usesSheet = usesSheet || e[0] == kSheet;
  EXPECT_TRUE(usesSheet) << mixture["blitems"].dump();
}

// The order of the cases matters: the first one renames the sheet, and the later refused saves of
// the same sheet must leave that name in place. The producer row shows that the edit right is
// asked for items only.
TEST_F(PeerItemsTest, ItemSavesNeedTheEditRightAndALocalRow) {
  struct TCase {
    const char* Name;
    const char* Table;
    int64_t Id;
    const char* User;
    const char* Lic;
    int Status;
  } cases[] = {
      {"library sheet by the administrator", "msds", kSheet, "spravce", "10001", 200},
      {"new library sheet", "msds", 0, "spravce", "10001", 200},
      {"central sheet", "msds", 1500000, "spravce", "10001", 403},
      {"library sheet without the edit right", "msds", kSheet, "skladnik", "10001", 403},
      {"library sheet by an unknown user", "msds", kSheet, "nikdo", "10001", 403},
      {"register item", "sklad_brno", kRegisterItem, "spravce", "10001", 200},
      {"register item in the central range", "sklad_brno", 3, "spravce", "10001", 403},
      {"register item without the edit right", "sklad_brno", kRegisterItem, "skladnik", "10001", 403},
      {"not an item", "producer", 2000050, "skladnik", "10001", 200},
      {"customer without accounts here", "msds", 5, "x", "20002", 200},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The case's customer is both the schema of the row and the sender, so each customer writes to
    // its own rows. The case name is stored as the product name and serves as a marker below.
    const auto a = Save(c.Table, c.Id, json{{"nazev_prod", c.Name}}, c.User, nullptr, c.Lic, c.Lic);
    EXPECT_EQ(a.Status, c.Status) << a.Raw;
    if (c.Status == 403) {
      EXPECT_EQ(a.Doc.value("status", ""), "Error");
    }
  }
  // a refused save stored nothing
  EXPECT_EQ(Document("msds", kSheet).value("nazev_prod", ""), "library sheet by the administrator");
  // The refused save must not have created the central sheet under the customer either.
  EXPECT_TRUE(peer->GetRow("msds", SampleCustomerId, 1500000).is_null());
}

TEST_F(PeerItemsTest, SavedItemIsMergedIntoTheStoredRecord) {
  const json before = Document("msds", kSheet);
  // Only two keys are sent, so a peer that replaced the document would lose the files and the "uc"
  // list checked below.
  const auto a = Save("msds", kSheet, json{{"nazev_prod", "Odmašťovač B2"}, {"hustota", "0,9"}});
  ASSERT_EQ(a.Status, 200) << a.Raw;
  const json rows = AnswerRows(a);
  ASSERT_EQ(rows.size(), 1u);
  const json answered = json::parse(rows[0]["data"].get<std::string>());
  EXPECT_EQ(answered.value("nazev_prod", ""), "Odmašťovač B2");
  EXPECT_EQ(answered.value("hustota", ""), "0,9");
  // keys not sent are kept as stored
  EXPECT_EQ(answered["files"], before["files"]);
  EXPECT_EQ(answered["uc"], before["uc"]);
  // The answer carries the merged document exactly as stored, so the client needs no second
  // request to learn the result.
  EXPECT_EQ(Document("msds", kSheet), answered);
}

TEST_F(PeerItemsTest, FileOperationsTravelWithTheSave) {
  json doc = Document("msds", kSheet);
  // The new list drops the 2023 file and adds a new one. The operations match it: "a" takes the
  // uploaded file named in "nf" into the store, "d" deletes the one named in "uf".
  doc["files"] = json::parse(R"([["novy_list.pdf","2026-01-05",1,3,0],["odmastovac_b_2025.pdf","2025-03-01",1,2,0]])");
  const json ops = json::parse(R"([
    {"typ":"msds","cmd":"a","uf":"","nf":"novy_list.pdf","olic":"","lic":"10001","comp":0,"log":"2026-01-05 v. 3"},
    {"typ":"msds","cmd":"d","uf":"odmastovac_b_2023.pdf","nf":"","olic":"","lic":"10001","comp":0,"log":""}])");

  // without the uploaded file nothing is stored
  auto a = Save("msds", kSheet, doc, "spravce", ops);
  EXPECT_EQ(a.Status, 514) << a.Raw;
  EXPECT_EQ(Document("msds", kSheet)["files"].size(), 2u);
  // The deletion is second in the list and could have been done on its own, yet it must not run
  // when the operation before it fails.
  EXPECT_TRUE(peer->GetFile("msds", SampleCustomerId, "odmastovac_b_2023.pdf").has_value());

  peer->PutFile(TPeerServer::UploadType, SampleCustomerId, "novy_list.pdf", "%PDF-1.4 new");
  a = Save("msds", kSheet, doc, "spravce", ops);
  ASSERT_EQ(a.Status, 200) << a.Raw;
  EXPECT_EQ(peer->GetFile("msds", SampleCustomerId, "novy_list.pdf"), "%PDF-1.4 new");
  // The file is moved, not copied: the upload area no longer holds it after the save.
  EXPECT_FALSE(peer->GetFile(TPeerServer::UploadType, SampleCustomerId, "novy_list.pdf").has_value());
  EXPECT_FALSE(peer->GetFile("msds", SampleCustomerId, "odmastovac_b_2023.pdf").has_value());
  EXPECT_EQ(Document("msds", kSheet)["files"], doc["files"]);

  // a name that leaves the store is refused
  a = Save("msds", kSheet, doc, "spravce",
           json::parse(R"([{"typ":"msds","cmd":"d","uf":"../odmastovac_b_2025.pdf","lic":"10001"}])"));
  EXPECT_EQ(a.Status, 403) << a.Raw;
  EXPECT_TRUE(peer->GetFile("msds", SampleCustomerId, "odmastovac_b_2025.pdf").has_value());
}

}  // namespace
}  // namespace ulvek::peer::test
