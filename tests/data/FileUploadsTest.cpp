// The pending file operations of a record: the list, its JSON form and the
// matching of upload notifications.

#include <gtest/gtest.h>

#include "data/files/FileUploads.h"
#include "tests/data/StoreFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Members not passed keep the struct's defaults. JsonFormIsPinned depends on this: its second
// record prints empty olic, lic and log, and comp 0.
TUPloadFileRecord Rec(LoadData table, int64_t row, uint8_t cmd, const RawUTF8& file, const RawUTF8& newFile = {}) {
  TUPloadFileRecord r;
  r.TableID = table;
  r.RowID = row;
  r.Command = cmd;
  r.FileName = file;
  r.NewFileName = newFile;
  return r;
}

// The whole text is compared, not a parsed tree, so member order, spacing and escaping belong to
// the fixed form. A change that leaves the JSON equivalent still fails here.
TEST(FileUploadsTest, JsonFormIsPinned) {
  TFileUpload u;
  auto r = Rec(ldMSDSI, 5, ucAdd, "a.pdf");
  r.Log = "line \"1\"";
  r.Lic = "CUST1";
  r.OldLic = "OLD";
  r.Company = 3;
  u.push_back(r);
  // A name that is itself a JSON array of strings is written as an array, so one record can carry
  // several files. A plain name is written as a string.
  u.push_back(Rec(ldTemplate, 6, ucRename, R"(["x.xlsx","y.xlsx"])", R"(["z.xlsx"])"));
  EXPECT_EQ(
      UploadsToJSON(u),
      R"([{"typ":"msds","cmd":"a","uf":"a.pdf","nf":"","olic":"OLD","lic":"CUST1","comp":3,"log":"line \"1\""},)"
      R"({"typ":"template","cmd":"r","uf":["x.xlsx","y.xlsx"],"nf":["z.xlsx"],"olic":"","lic":"","comp":0,"log":""}])");
}

TEST(FileUploadsTest, RecordsNotSentAndOtherTablesAreLeftOut) {
  TFileUpload u;
  EXPECT_EQ(UploadsToJSON(u), "");
  u.push_back(Rec(ldMSDSI, 1, ucNotSent, "gone.pdf"));
  EXPECT_EQ(UploadsToJSON(u), "");  // nothing to send: no brackets either
  u.push_back(Rec(ldFiles, 2, ucDelete, "f.txt"));
  u.push_back(Rec(ldUser, 3, ucCopy, "u.png"));
  // Without a table argument the records of all tables go out in list order. The ucNotSent one is
  // dropped, which leaves ldFiles at 0 and ldUser at 1.
  const json all = json::parse(UploadsToJSON(u));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["uf"], "f.txt");
  const json users = json::parse(UploadsToJSON(u, ldUser));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["cmd"], "c");
  // A table that matches no record gives the same empty text as an empty list. Callers must test
  // for it before parsing, since an empty text is not valid JSON.
  EXPECT_EQ(UploadsToJSON(u, ldCompany), "");
}

// A user-chosen file name never adds or changes members of the command.
TEST(FileUploadsTest, FileNamesCannotInjectMembers) {
  struct Case {
    const char* name;
    json uf;
  };
  // Only a text that parses as a whole into an array of strings becomes an array. "[draft.pdf"
  // does not parse, the third case has text after its array, and [{"cmd":"d"}] and [1,2] hold
  // something other than strings, so each of these stays one string. "[]" passes as an empty
  // array.
  const Case cases[] = {
      {"[draft.pdf", "[draft.pdf"},
      {R"(a.pdf","cmd":"d","lic":"OTHER)", R"(a.pdf","cmd":"d","lic":"OTHER)"},
      {R"(["a.pdf"],"typ":"user","x":["b"])", R"(["a.pdf"],"typ":"user","x":["b"])"},
      {R"([{"cmd":"d"}])", R"([{"cmd":"d"}])"},
      {"[1,2]", "[1,2]"},
      {R"(back\slash "quoted".pdf)", R"(back\slash "quoted".pdf)"},
      {R"(["a.pdf","b \"c\".pdf"])", json::array({"a.pdf", "b \"c\".pdf"})},
      {"[]", json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileUpload u{Rec(ldFiles, 1, ucAdd, c.name, c.name)};
    u[0].Lic = "CUST1";
    const json list = json::parse(UploadsToJSON(u));
    ASSERT_EQ(list.size(), 1u);
    const json& o = list[0];
    // Eight is the full set of members. A repeated key would not raise this count after parsing,
    // so the values of typ, cmd and lic are compared as well.
    EXPECT_EQ(o.size(), 8u);
    EXPECT_EQ(o["typ"], "files");
    EXPECT_EQ(o["cmd"], "a");
    EXPECT_EQ(o["lic"], "CUST1");
    EXPECT_EQ(o["uf"], c.uf);
    EXPECT_EQ(o["nf"], c.uf);
  }
}

TEST(FileUploadsTest, TypesAndCommandLetters) {
  // An empty text means that the table has no upload type. Of the similar pair, ldMSDSI has one
  // and ldMSDS has none.
  const std::pair<LoadData, const char*> types[] = {
      {ldDocTemplate, "doctemplate"},
      {ldMSDSI, "msds"},
      {ldTemplate, "template"},
      {ldCompany, "logo"},
      {ldFiles, "files"},
      {ldUser, "user"},
      {ldView, "watermark"},
      {ldAddon, "addon"},
      {ldAddonPublic, "addonpublic"},
      {ldDistributor, "dlogo"},
      {ldMSDS, ""},
      {ldEccs, ""},
  };
  for (const auto& [table, typ] : types) EXPECT_EQ(UploadFileType(table), typ) << LoadDataName(table);
  // The position in the array is the numeric command value: 4, 6 and 7 have no letter, and 5 is
  // the one with two characters.
  const char* letters[] = {"a", "d", "c", "r", "", "id", "", ""};
  for (uint8_t c = 0; c < std::size(letters); ++c) EXPECT_EQ(UploadCommandLetter(c), letters[c]) << int(c);
}

TEST(FileUploadsTest, AddingReusesTheRecordOfARow) {
  TFileUpload u;
  const int a = AddUploadFile(u, ldFiles, 42);
  u[a].FileName = "old.txt";
  u[a].Log = "log";
  u[a].Command = ucDelete;
  u[a].Pending = false;
  // A second add for the same table and row finds the old record and resets it, so no name, log or
  // command of the earlier operation carries over into the new one.
  EXPECT_EQ(AddUploadFile(u, ldFiles, 42), a);
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[a].FileName, "");
  EXPECT_EQ(u[a].Log, "");
  EXPECT_EQ(u[a].Command, ucAdd);
  EXPECT_TRUE(u[a].Pending);

  // without a row the table id stands in for it
  const int b = AddUploadFile(u, ldCompany);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(u[b].RowID, ldCompany);
  // A row of -1 counts as no row, like the omitted argument. RowID becomes the table id again, so
  // the record is found and no further one is added.
  EXPECT_EQ(AddUploadFile(u, ldCompany, -1), b);

  // A record added with its name is not pending, unlike one from AddUploadFile, so
  // HasPendingUpload stays false for its table.
  const int c = AddUploadFileName(u, "logo.png", ldUser, 7, ucCopy);
  EXPECT_EQ(c, 2);
  EXPECT_FALSE(u[c].Pending);
  EXPECT_EQ(u[c].Command, ucCopy);
  EXPECT_EQ(u[c].FileName, "logo.png");

  EXPECT_TRUE(HasPendingUpload(u, ldFiles));
  EXPECT_FALSE(HasPendingUpload(u, ldUser));
  EXPECT_EQ(IndexOfUpload(u, ldUser), 2);
  EXPECT_EQ(IndexOfUpload(u, ldView), -1);
  // This lookup goes by row id whatever the table, while IndexOfUpload goes by table. Both return
  // -1 when nothing matches.
  EXPECT_EQ(IndexOfUploadID(u, 7), 2);
  EXPECT_EQ(IndexOfUploadID(u, 8), -1);
  ClearPendingUploads(u);
  EXPECT_FALSE(HasPendingUpload(u, ldFiles));
  EXPECT_FALSE(HasPendingUpload(u, ldCompany));
}

TEST(FileUploadsTest, UploadMessagesMarkTheirRecords) {
  TFileUpload u;
  // A notification names its upload only by a tag, which is matched against RowID. For a record
  // without a row that is the table id.
  AddUploadFile(u, ldCompany);    // row id 87
  AddUploadFile(u, ldFiles, 12);  // row id 12
  auto message = [](uint8_t state, int64_t tag, const char* text) {
    TThreadProgressInfo p;
    p.State = state;
    p.Tag = tag;
    p.Text = text;
    return TWindowMessage{WM_UPLOAD_NOTIFICATION, p, 0};
  };
  TThreadProgressInfo info;
  // still running: nothing changes
  EXPECT_EQ(HandleUploadMessage(u, message(UploadStateUploading, 12, "x"), info), -1);
  EXPECT_EQ(HandleUploadMessage(u, message(UploadStateRequest, 12, "x"), info), -1);
  EXPECT_TRUE(u[1].Pending);
  // The info is filled in even when the result is -1, so a caller can still read the progress of a
  // running upload.
  EXPECT_EQ(info.Text, "x");
  // done: the record takes the server's name
  EXPECT_EQ(HandleUploadMessage(u, message(UploadStateOk, 12, "CUST1.abc.pdf"), info), 1);
  EXPECT_FALSE(u[1].Pending);
  EXPECT_EQ(u[1].FileName, "CUST1.abc.pdf");
  // failed: not pending and not sent
  EXPECT_EQ(HandleUploadMessage(u, message(2, ldCompany, "e"), info), -1);
  // A failure returns -1 just like a running upload; only the record tells them apart. ucNotSent
  // then keeps it out of UploadsToJSON.
  EXPECT_FALSE(u[0].Pending);
  EXPECT_EQ(u[0].Command, ucNotSent);
  // nobody's upload, or no record at all
  EXPECT_EQ(HandleUploadMessage(u, message(UploadStateOk, 99, "n"), info), -1);
  // row ids of any size, the local ones from 2,000,000 on; 129 shares its low byte
  AddUploadFile(u, ldFiles, 2000001);
  // 2000001 is 7812 * 256 + 129, so a tag cut to one byte would hit the wrong record. The
  // comparison needs the full width.
  EXPECT_EQ(HandleUploadMessage(u, message(UploadStateOk, 129, "n"), info), -1);
  EXPECT_EQ(HandleUploadMessage(u, message(UploadStateOk, 2000001, "CUST1.def.pdf"), info), 2);
  EXPECT_EQ(u[2].FileName, "CUST1.def.pdf");
  EXPECT_EQ(HandleUploadMessage(u, TWindowMessage{WM_UPLOAD_NOTIFICATION, {}, 0}, info), -1);
}

class CollectUploadsTest : public StoreFixture {};

TEST_F(CollectUploadsTest, FilesOfAStoredRow) {
  // Set before collecting, because rows without a licence of their own, such as the ldAddon and
  // ldDistributor ones below, take this id as Lic.
  state->SetCustomerId("CUST9");
  auto* msds = Open(ldMSDS);
  ASSERT_NE(msds, nullptr);
  // The name comes first in each entry. b.pdf, the one with 1 as its third element, gets no record
  // of its own.
  const json files =
      json::array({json::array({"a.pdf", "2024-01-01", 0, 0, 0}), json::array({"b.pdf", "2024-01-01", 1, 0, 0}),
                   json::array({"c \"q\".pdf", "2024-01-02", 0, 1, 2})});
  Insert(msds, 2000001, {{"files", files}, {"producer_id", 4}});
  TFileUpload u;
  CollectUploadFiles(u, "2000001", ldMSDS, ucDelete, all.get());
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u[0].Command, ucNotSent);  // the whole list, kept but not sent
  EXPECT_EQ(json::parse(u[0].FileName), files);
  EXPECT_EQ(u[1].RowID, 0);
  EXPECT_EQ(u[1].FileName, "a.pdf");
  EXPECT_EQ(u[2].RowID, 2);
  EXPECT_EQ(u[2].FileName, "c \"q\".pdf");
  // Rows read from ldMSDS are filed under ldMSDSI, since ldMSDS has no upload type and would give
  // an empty typ.
  for (const auto& r : u) {
    EXPECT_EQ(r.TableID, ldMSDSI);
    EXPECT_EQ(r.Lic, msds->GetRowSchema(2000001));
  }
  const json sent = json::parse(UploadsToJSON(u));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["uf"], "c \"q\".pdf");
  EXPECT_EQ(sent[1]["cmd"], "d");
  EXPECT_EQ(sent[1]["typ"], "msds");

  auto* tmpl = Open(ldTemplate);
  // The row's own lic wins over the customer id, so CUST2 is expected and not CUST9.
  Insert(tmpl, 3, {{"n", "label.xlsx"}, {"lic", "CUST2"}});
  auto* addon = Open(ldAddon);
  Insert(addon, 4, {{"fname", "tool.zip"}, {"filetyp", "0"}});
  Insert(addon, 5, {{"fname", "link"}, {"filetyp", "1"}});
  auto* dist = Open(ldDistributor);
  // This row has no file field: its id serves as the file name "6" and also as the company number.
  Insert(dist, 6, {{"n", "Distributor"}});
  auto* doc = Open(ldDocTemplate);
  Insert(doc, 7, {{"file", "card.docx"}});

  struct Case {
    LoadData table;
    const char* id;
    size_t count;
    const char* file;
    const char* lic;
    int32_t company;
  };
  const Case cases[] = {
      {ldTemplate, "3", 1, "label.xlsx", "CUST2", 0},
      {ldAddon, "4", 1, "tool.zip", "CUST9", 0},
      {ldAddon, "5", 0, "", "", 0},  // not a file of its own
      {ldDistributor, "6", 1, "6", "CUST9", 6},
      {ldDocTemplate, "7", 1, "card.docx", "", 0},
      {ldTemplate, "99", 0, "", "", 0},  // no such row
      {ldTemplate, "3x", 0, "", "", 0},  // no row id
      {ldEccs, "3", 0, "", "", 0},       // a table without files
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LoadDataName(c.table) + " " + c.id);
    TFileUpload v;
    CollectUploadFiles(v, c.id, c.table, ucAdd, all.get());
    ASSERT_EQ(v.size(), c.count);
    if (!c.count) continue;
    EXPECT_EQ(v[0].FileName, c.file);
    EXPECT_EQ(v[0].TableID, c.table);
    EXPECT_EQ(v[0].RowID, c.table);
    EXPECT_FALSE(v[0].Pending);
    // Document templates take Lic from the schema of the row, which is known only at run time and
    // so cannot stand in the case table.
    if (c.table == ldDocTemplate) {
      EXPECT_EQ(v[0].Lic, doc->GetRowSchema(7));
    } else {
      EXPECT_EQ(v[0].Lic, c.lic);
    }
    EXPECT_EQ(v[0].Company, c.company);
  }
}

}  // namespace
}  // namespace ulvek::test
