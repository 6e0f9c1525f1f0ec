// The documents behind a record, against the stand-in server's file store:
// what is fetched, what is handed to the desktop (an opener of the test's
// own takes it), what is offered in a list and what the user is told when a
// document is missing or may not be opened.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "controls/ControlRegistry.h"
#include "data/files/FileUtils.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/TableRegistry.h"
#include "data/store/VTFormList.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/FakeVTForm.h"
#include "tests/support/SeamFakes.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The record of what the list form was asked to do. It lives in the fixture rather than in the
// form, so it can still be read once the form is gone; the form writes to it through a reference.
struct TListLog {
  int Made = 0;
  TVTFormArgs Args;
  std::vector<int64_t> Hidden;
  int64_t OwnerID = 0;
  int Shown = 0;
  RawUTF8 Title;
};

TColumnInfo Column(const char* key, const char* caption) {
  TColumnInfo c;
  c.Key = key;
  c.Caption = caption;
  c.Visible = true;
  return c;
}

// Stands in for the modal list. Each call only leaves its arguments in the log, so a test that
// offers a list never blocks on a window.
struct TFakeDocumentList : TFakeVTForm {
  TFakeDocumentList(TListLog& log, TBasicData* ds) : TFakeVTForm(ds->Table), log_(log), ds_(ds) {}
  void HideIDs(const std::vector<int64_t>& ids) override { log_.Hidden = ids; }
  void SetOwnerID(int64_t id) override { log_.OwnerID = id; }
  int ShowModal() override {
    ++log_.Shown;
    // The title is read at the moment of showing, from the columns the data set has then. A data
    // set without columns leaves it empty.
    if (ds_->Columns) log_.Title = TableTitle(*ds_->Columns);
    return 2;
  }
  TListLog& log_;
  TBasicData* ds_;
};

class AttachedFilesTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    // The program's folder is a subfolder of the temporary one, which leaves room beside it for
    // files that count as outside. The closing slash is needed, as DataPath and the code under
    // test append names directly.
    state->TempPath = dir.path().toStdString() + "/data/";
    pool = std::make_unique<TThreadPool>();
    SetServerServices(TServerServices{all.get(), pool.get(), nullptr, {}});
    SetToolkitContext(all.get(), pool.get());
    SetAllData(all.get());
    SetAppState(state.get());
    AllControls().Clear();
    // the messages of the errors the user may see
    state->SetLanguage("CZ");
    // The key is "e" plus the error code, so code 61 finds this text. The % is the place for the
    // file name, which AMissingFileIsReportedByName looks for.
    Row(ldTranslator, 3850191, {{"n", "e61"}, {"t", "Soubor % neexistuje."}, {"typ", 1}}, "CZ");
    Row(ldTranslator, 3850192, {{"n", "e22"}, {"t", "Tento dokument nelze otevřít:"}, {"typ", 1}}, "CZ");
    TUser user;
    user.Active = true;
    // Both rights are given, so that a refusal in the other tests can't come from the rights.
    // RightsComeFirst sets its own user.
    user.UserRights = TUserRights{urReport, urAddons};
    state->SetActiveUser(user);
    for (LoadData t : {ldMSDS, ldMSDSI, ldAddon, ldTranslator}) ASSERT_TRUE(Open(t)) << LoadDataName(t);
    // Every list the code asks for passes through this maker, so Made tells whether a list was
    // offered at all and Args with which data set and mode.
    forms = std::make_unique<TVTFormList>(TVTFormMaker([this](const TVTFormArgs& a) -> std::unique_ptr<IVTForm> {
      ++lists.Made;
      lists.Args = a;
      return std::make_unique<TFakeDocumentList>(lists, a.DataSet);
    }));
    TStaticVTPick::SetFormList(forms.get());
    // The target is recorded and nothing is started on the desktop.
    opener->OnOpen = [this](const QString& target) { opened.push_back(target); };
    errors->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shown.push_back({static_cast<int>(e.Code), e.Message});
      return mrDialogOk;
    };
  }
  // Undoes SetUp from its end to its start. The global pointers to the form list and the pool are
  // cleared before the objects they point to are destroyed, and the base fixture, whose store and
  // state are used here, goes last.
  void TearDown() override {
    TStaticVTPick::SetFormList(nullptr);
    forms.reset();
    AllControls().Clear();
    SetAppState(nullptr);
    SetAllData(nullptr);
    SetToolkitContext(nullptr, nullptr);
    SetServerServices({});
    pool.reset();
    PeerFixture::TearDown();
  }
  // Writes straight into the local table, past the server and the merge. EnsureTable comes first
  // because the insert needs the table to exist. Language "A" is the default; the message rows
  // pass "CZ", the language set in SetUp.
  void Row(LoadData t, int64_t id, const json& data, const std::string& lang = "A") {
    TBasicData* ds = Open(t);
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {id, lang, data.dump()});
  }
  // Joins the reported errors as "61: text; " for the failure output, so that a test expecting an
  // opened file shows why none came.
  std::string Shown() const {
    std::string out;
    for (const auto& [code, text] : shown) out += std::to_string(code) + ": " + text.toStdString() + "; ";
    return out;
  }
  // A sheet with files [name, date, file type, revision, sheet type].
  void Sheet(int64_t id, const char* product, const json& files) {
    // The file list is text inside the document: it is dumped once here and once more, escaped,
    // with the whole row in Row.
    Row(ldMSDS, id, {{"nazev_prod", product}, {"files", files.dump()}});
  }
  QString DataPath(const QString& rel) { return QString::fromStdString(state->TempPath) + rel; }
  // Counts the requests that reached the server, whether or not they brought a file.
  int Downloads() {
    int n = 0;
    for (const auto& r : peer->Requests())
      if (r.Path.find("download") != std::string::npos) ++n;
    return n;
  }

  QTemporaryDir dir;
  std::unique_ptr<TVTFormList> forms;
  TListLog lists;
  // These two fakes are in place for the life of the fixture; SetUp only gives them their
  // handlers.
  TFaked<TFakeDesktopOpener> opener;
  TFaked<TFakeErrorUi> errors;
  std::vector<QString> opened;
  std::vector<std::pair<int, QString>> shown;
};

TEST_F(AttachedFilesTest, ASheetWithOneLinkedFileOpensTheLinkWithoutDownload) {
  // The third item, 1, makes the name a link. The stored files in the tests below have 0 there.
  Sheet(3850140, "Čisticí směs A",
        json::array({json::array({"https://example.com/bl/cistic-a.pdf", "2024-03-01", 1, 2, 0})}));
  TStaticActions::ShowVtFile(nullptr, ldMSDS, "", "", ldNone, 0, 3850140);
  EXPECT_EQ(opened, std::vector<QString>{"https://example.com/bl/cistic-a.pdf"});
  EXPECT_EQ(Downloads(), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(lists.Made, 0);
}

TEST_F(AttachedFilesTest, AStoredSheetFileIsFetchedIntoItsFolderUnderItsBaseName) {
  peer->PutFile("msds", "CUST1", "cistic-b.pdf", "%PDF-1.4 sheet B");
  // a name with folders in front: only its last part becomes the local name
  Sheet(3850141, "Čisticí směs B", json::array({json::array({"../../cistic-b.pdf", "2024-03-01", 0, 1, 0})}));
  TStaticActions::ShowVtFile(nullptr, ldMSDS, "", "", ldNone, 0, 3850141);
  ASSERT_EQ(opened.size(), 1u) << Shown();
  // Canonical paths are compared, so a temporary folder reached through a symbolic link doesn't
  // make equal files look different.
  EXPECT_EQ(QFileInfo(opened.front()).canonicalFilePath(),
            QFileInfo(DataPath("msds/cistic-b.pdf")).canonicalFilePath());
  // Qt gives an empty canonical path for a missing file, and two of those would compare equal
  // above. This line proves that the file is there.
  EXPECT_TRUE(QFileInfo(DataPath("msds/cistic-b.pdf")).isFile());
  // From data/msds/ the two steps up lead to the root of the temporary folder, which is where the
  // name would land if its folders were kept.
  EXPECT_FALSE(QFileInfo(dir.path() + "/cistic-b.pdf").exists()) << "nothing outside the type folder";
  EXPECT_TRUE(shown.empty());
}

TEST_F(AttachedFilesTest, AMissingFileIsReportedByName) {
  // The file is never put on the server, so the fetch has to fail.
  Sheet(3850142, "Čisticí směs C", json::array({json::array({"chybi.pdf", "2024-03-01", 0, 1, 0})}));
  TStaticActions::ShowVtFile(nullptr, ldMSDS, "", "", ldNone, 0, 3850142);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_EQ(shown.front().first, 61);
  EXPECT_TRUE(shown.front().second.contains("chybi.pdf")) << shown.front().second.toStdString();
}

TEST_F(AttachedFilesTest, LinksToProgramsOrPlacesOutsideTheProgramsFoldersAreRefused) {
  // A real PDF beside the data folder: it exists and has an ordinary ending, so its place is the
  // reason left to refuse it.
  QFile outside(dir.path() + "/elsewhere.pdf");
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("%PDF-1.4 not ours");
  outside.close();
  // Opening a QFile for writing doesn't create folders, and nothing has been fetched into this one
  // yet.
  QDir().mkpath(DataPath("msds"));
  // The opposite case: the place is allowed, but the file is an executable script.
  QFile script(DataPath("msds/run.sh"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\necho hi\n");
  script.close();
  script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
  const struct {
    const char* Name;
    QString Target;
  } cases[] = {
      {"a program", "/bin/sh"},
      {"a path outside the program's folders", outside.fileName()},
      {"a script inside them", script.fileName()},
  };
  int64_t id = 3850150;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The checks below expect exactly one message for each case.
    shown.clear();
    Sheet(id, "Odkaz", json::array({json::array({c.Target.toStdString(), "2024-03-01", 1, 1, 0})}));
    // The sheet just written is opened and then the id moves on, so the three cases use 3850150 to
    // 3850152.
    TStaticActions::ShowVtFile(nullptr, ldMSDS, "", "", ldNone, 0, id++);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(shown.size(), 1u) << Shown();
    EXPECT_TRUE(shown.front().second.contains(c.Target)) << shown.front().second.toStdString();
  }
}

TEST_F(AttachedFilesTest, SeveralSheetFilesAreOfferedInAListTitledWithTheProduct) {
  Sheet(3850143, "Čisticí směs D",
        json::array(
            {json::array({"d-cz.pdf", "2024-03-01", 0, 2, 0}), json::array({"d-en.pdf", "2023-03-01", 0, 1, 0})}));
  // The list takes its title from the column list, so the data set needs one before the list is
  // shown.
  Open(ldMSDSI)->Columns = std::make_shared<TColumnsInfo>(TColumnsInfo{Column("file", "Soubor")});
  TStaticActions::ShowVtFile(nullptr, ldMSDS, "", "", ldNone, 3850199, 3850143);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(lists.Made, 1);
  EXPECT_EQ(lists.Args.DataSet, all->GetObject(ldMSDSI));
  EXPECT_EQ(lists.Args.Mode, 0x1880);
  // The owner is the sixth argument, 3850199, and not the sheet's id 3850143. Different numbers
  // keep the two from being mixed up.
  EXPECT_EQ(lists.OwnerID, 3850199);
  EXPECT_EQ(lists.Shown, 1);
  EXPECT_EQ(lists.Title, "Čisticí směs D");
  EXPECT_EQ(LocalCount(all->GetObject(ldMSDSI)), 2) << "the list shows the sheet's files";
}

TEST_F(AttachedFilesTest, AnAttachmentListOpensItsOneAddonOrOffersItsThree) {
  peer->PutFile("addon", "CUST1", "navod.pdf", "%PDF-1.4 guide");
  int64_t id = 3850160;
  // The add-ons get the ids 3850160 to 3850164. Only the first has its file on the server, as only
  // that one is opened.
  for (const char* name : {"navod.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"})
    Row(ldAddon, id++, {{"n", name}, {"fname", name}, {"filetyp", 0}});
  // This row describes the register that CreateObject then opens as ldtable0.
  Row(ldFiles, 3850190, {{"name", "Sklad"}, {"filename", "sklad"}, {"no", 3850190}});
  ASSERT_EQ(all->CreateObject(ldtable0, 3850190), ldtable0);
  TBasicData* items = all->GetObject(ldtable0);
  ASSERT_TRUE(items);
  items->Columns = std::make_shared<TColumnsInfo>(TColumnsInfo{Column("n", "Název"), Column("customfile", "Přílohy")});
  // The attachments are kept as the text of an array of add-on ids: one id here, three in the next
  // row.
  Row(ldtable0, 3850170, {{"n", "Aceton"}, {"customfile", "[3850160]"}});
  Row(ldtable0, 3850171, {{"n", "Benzen"}, {"customfile", "[3850161,3850162,3850163]"}});

  TStaticActions::ShowVtFile(nullptr, ldtable0, "customfile", "", ldAddon, 0, 3850170);
  ASSERT_EQ(opened.size(), 1u) << Shown();
  EXPECT_EQ(QFileInfo(opened.front()).fileName(), "navod.pdf");
  EXPECT_TRUE(opened.front().startsWith(DataPath("addon")));
  EXPECT_EQ(lists.Made, 0);

  opened.clear();
  TStaticActions::ShowVtFile(nullptr, ldtable0, "customfile", "", ldAddon, 3850171, 3850171);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(lists.Made, 1);
  EXPECT_EQ(lists.Args.DataSet, all->GetObject(ldAddon));
  // The order in which the ids are hidden doesn't matter, so they are sorted before the
  // comparison.
  std::sort(lists.Hidden.begin(), lists.Hidden.end());
  // Of 3850160 to 3850164 the row lists 161, 162 and 163, which leaves the first and the last to
  // hide.
  EXPECT_EQ(lists.Hidden, (std::vector<int64_t>{3850160, 3850164})) << "only the three listed add-ons show";
  EXPECT_EQ(lists.OwnerID, 3850171);
}

TEST_F(AttachedFilesTest, RightsComeFirst) {
  // A link that would open without any download, so the missing right is what stops it.
  Sheet(3850144, "Bez práva", json::array({json::array({"https://example.com/x.pdf", "2024-03-01", 1, 1, 0})}));
  TUser user;
  user.Active = true;
  user.UserRights = TUserRights{uRedit};
  state->SetActiveUser(user);
  TStaticActions::ShowVtFile(nullptr, ldMSDS, "", "", ldNone, 0, 3850144);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_EQ(shown.front().first, 33);

  // public add-ons need only the report right; others the add-on right as well
  user.UserRights = TUserRights{urReport};
  state->SetActiveUser(user);
  Row(ldAddon, 3850180, {{"n", "web"}, {"fname", "https://example.com/addon"}, {"filetyp", 1}});
  shown.clear();
  // The same row is opened twice, and only the column key differs: "addonpublic" passes with the
  // report right, "customfile" doesn't.
  TStaticActions::ShowVtFile(nullptr, ldAddon, "addonpublic", "", ldNone, 0, 3850180);
  EXPECT_EQ(opened, std::vector<QString>{"https://example.com/addon"});
  EXPECT_TRUE(shown.empty());
  TStaticActions::ShowVtFile(nullptr, ldAddon, "customfile", "", ldNone, 0, 3850180);
  // The list wasn't cleared, so one entry means that the second call opened nothing.
  EXPECT_EQ(opened.size(), 1u);
  ASSERT_EQ(shown.size(), 1u) << Shown();
  EXPECT_EQ(shown.front().first, 33);
}

}  // namespace
}  // namespace ulvek::test
