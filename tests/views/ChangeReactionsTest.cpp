// What changed rows invalidate: cached files (names from rows never leave
// their folder), open view forms, column lists and translations (changed on
// the main thread only), the dossier pool and the web server's data; and the
// change history fetched from the stand-in server.

#include "views/ChangeReactions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "data/base/UlvekException.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/VTFormList.h"
#include "hazard/ClassShorter.h"
#include "platform/MainThread.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/FakeVTForm.h"
#include "tests/support/SeamFakes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Creates the file and its missing folders. A failed ASSERT leaves only this helper; the calling
// test runs on with the failure recorded.
void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

bool Exists(const QString& path) { return QFileInfo::exists(path); }

// A merge row: id, document, stamp.
std::string Row(int64_t id, const json& data, int64_t stamp, const std::string& lang = "A", int state = 1) {
  // The document is text inside the row, as data.dump() is dumped again with it. State 1 is a row
  // to add or change; the tests pass 0 for a row to delete.
  json r = {{"id", id}, {"data", data.dump()}, {"lang", lang}, {"state", state}, {"lastmodifieddate", stamp}};
  return r.dump();
}

// Feeds rows to the store as one server answer; the reactions connected to the store follow from
// it. Two rows a and b become "[a,b]", and no rows "[]". Each call starts with a date of 0 and
// returns the records of what changed.
TUpdateRecordArray Merge(TBasicData* ds, const std::vector<std::string>& rows) {
  std::string text = "[";
  for (size_t i = 0; i < rows.size(); ++i) text += (i ? "," : "") + rows[i];
  text += "]";
  int64_t maxDate = 0;
  TUpdateRecordArray u;
  ds->ApplyUpdates(text, maxDate, u, true);
  return u;
}

// Kind 7 uses exactly seven digits: 1234 is padded to 0001234, 2000001 fits, and 123456789 keeps
// its last seven, 3456789. Kinds 4, 5 and 9 take the id as it is. The empty mask of kinds 6 and 11
// deletes nothing, as the next test shows for "".
TEST(FileMasks, ByFileKind) {
  struct Case {
    int kind;
    int64_t id;
    const char* mask;
  };
  const Case cases[] = {{5, 1234, "1234*"},       {4, 1234, "1234*"},         {9, 7, "7*"}, {7, 1234, "0001234*"},
                        {7, 2000001, "2000001*"}, {7, 123456789, "3456789*"}, {6, 1, ""},   {11, 1, ""}};
  for (const auto& c : cases) EXPECT_EQ(FileMaskOfID(c.kind, c.id), c.mask) << c.kind << "/" << c.id;
}

TEST(CachedFiles, MasksAndNamesDeleteInsideTheFolderOnly) {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  const QString folder = root + "logo/CUST1/";
  for (const char* f : {"1234.png", "1234_w.jpg", "999.png", "tmpl.docx", "tmpl.pdf", "tmpl2.docx"}) Touch(folder + f);
  // A folder whose name fits the mask 1234*, to show that only files are deleted.
  QDir().mkpath(folder + "1234dir");
  // One file lies one step and the other two steps above the folder, just where "../victim.txt"
  // and "../../victim.txt" lead.
  Touch(root + "victim.txt");
  Touch(root + "logo/victim.txt");

  // The two are 1234.png and 1234_w.jpg; the folder 1234dir isn't counted.
  EXPECT_EQ(DeleteCachedFiles(folder, "1234*"), 2);
  EXPECT_FALSE(Exists(folder + "1234.png"));
  EXPECT_TRUE(Exists(folder + "999.png"));
  EXPECT_TRUE(QFileInfo(folder + "1234dir").isDir());  // folders stay

  // A plain name takes the files with the same base name whatever their ending, so tmpl.pdf goes
  // with tmpl.docx. The base name must match as a whole, which keeps tmpl2.docx.
  EXPECT_EQ(DeleteCachedFiles(folder, "tmpl.docx"), 2);
  EXPECT_FALSE(Exists(folder + "tmpl.pdf"));
  EXPECT_TRUE(Exists(folder + "tmpl2.docx"));

  // A name with a folder part, in either slash style, an absolute path and an empty name are
  // refused as a whole; they are not cut down to their last part.
  for (const char* bad : {"../victim.txt", "../../victim.txt", "..", "sub/x", "..\\victim.txt", "/etc/passwd", ""})
    EXPECT_EQ(DeleteCachedFiles(folder, bad), 0) << bad;
  EXPECT_TRUE(Exists(root + "victim.txt"));
  EXPECT_TRUE(Exists(root + "logo/victim.txt"));
}

struct FakeForm : test::TFakeVTForm {
  explicit FakeForm(int table) : TFakeVTForm(table, 100000) {}
};

// Connects the reactions to a store with services that only record. Work meant for the main thread
// waits in a queue, so a test can check the state before and after it runs.
class ChangeReactionsTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ASSERT_TRUE(tmp.isValid());
    state->TempPath = tmp.path().toStdString() + "/";
    forms = std::make_unique<TVTFormList>(
        [](TBasicData* ds, int, int, const RawUTF8&) { return std::make_unique<FakeForm>(ds->Table); });
    forms->LowMemory = false;
    TChangeReactionServices s;
    s.FormList = forms.get();
    // The flag is read at each call, so a test can start the web server halfway through.
    s.WebServerRunning = [this] { return webRunning; };
    s.MarkWebDataChanged = [this] { ++webMarks; };
    s.RemoveFromDossierPool = [this](const RawUTF8& url, int64_t id) { removed.emplace_back(url, id); };
    // The merges of these tests run on the main thread, yet the task is still only queued. Running
    // it at once would hide whether the reaction defers its work.
    s.OnMainThread = [this](std::function<void()> task) {
      ASSERT_TRUE(IsMainThread());
      deferred.push_back(std::move(task));
    };
    // Tables that a test opens after this call are covered as well.
    ConnectChangeReactions(*all, std::move(s), &receiver);
  }
  void TearDown() override {
    forms.reset();
    StoreFixture::TearDown();
  }
  // The queue is moved out before the tasks run, so a task that queues another doesn't change the
  // vector being walked; the new one waits for the next call. A moved-from vector has no
  // guaranteed content, hence the clear.
  void RunDeferred() {
    auto tasks = std::move(deferred);
    deferred.clear();
    for (auto& t : tasks) t();
  }
  QString Path(const char* sub) const { return tmp.path() + "/" + sub; }
  // Answers for the first open form of the table. Without such a form the answer is false too, so
  // a test must open one first for a false to mean "not marked". Records without a form are
  // skipped.
  bool MarkedForClose(int table) {
    for (const auto& r : forms->Records())
      if (r.Form && r.Form->Table() == table) return r.FreeOnClose;
    return false;
  }

  QTemporaryDir tmp;
  QObject receiver;  // the reactions live as long as it does
  std::unique_ptr<TVTFormList> forms;
  bool webRunning = false;
  int webMarks = 0;
  std::vector<std::pair<RawUTF8, int64_t>> removed;
  std::vector<std::function<void()>> deferred;
};

TEST_F(ChangeReactionsTest, SafetyDataSheetFilesGoWithTheirRows) {
  TBasicData* msds = Open(ldMSDS);
  // The two schemas name the folders: the files of row 1234 are looked for under ulvek, those of
  // row 2000005 under CUST1.
  msds->SetSchema(0, "ulvek");
  msds->SetSchema(1, "CUST1");
  // Opens a form for the table, so that MarkedForClose has a record to find.
  forms->GetForm(msds, true, 0, 0, "");
  Insert(msds, 1234, {{"n", "a"}});
  Insert(msds, 2000005, {{"n", "b"}});
  // Row 1234 has the mask 0001234*, which takes this file and 0001234_2.pdf but not 0001235.pdf.
  Touch(Path("msds/ulvek/0001234.pdf"));
  Touch(Path("msds/ulvek/0001234_2.pdf"));
  Touch(Path("msds/CUST1/2000005.pdf"));
  Touch(Path("msds/ulvek/0001235.pdf"));

  // a deletion-only answer still drops the files, and marks no form
  Merge(msds, {Row(1234, {}, 5, "A", 0), Row(2000005, {}, 5, "A", 0)});
  EXPECT_FALSE(Exists(Path("msds/ulvek/0001234.pdf")));
  EXPECT_FALSE(Exists(Path("msds/ulvek/0001234_2.pdf")));
  EXPECT_FALSE(Exists(Path("msds/CUST1/2000005.pdf")));
  EXPECT_TRUE(Exists(Path("msds/ulvek/0001235.pdf")));
  EXPECT_FALSE(MarkedForClose(ldMSDS));

  // A row that arrives, unlike one that goes, makes the open form out of date.
  Merge(msds, {Row(77, {{"n", "new"}}, 6)});
  EXPECT_TRUE(MarkedForClose(ldMSDS));
}

TEST_F(ChangeReactionsTest, CompanyAndDistributorPicturesAreReloaded) {
  TBasicData* company = Open(ldCompany);
  TBasicData* distributor = Open(ldDistributor);
  Touch(Path("logo/CUST1/1234.png"));
  Touch(Path("watermark/CUST1/1234.png"));
  Touch(Path("logo/OTHER/1234.png"));
  Touch(Path("logo/CUST1/77.png"));
  Touch(Path("dlogo/CUST1/9.png"));
  // Both flags are put down first, so that finding them up proves that the merge raised them.
  state->ReloadLogo = false;
  state->ReloadWatermark = false;
  // The row is new to the table and its cached pictures are dropped all the same. Templates
  // differ: there an added row leaves the files.
  Merge(company, {Row(1234, {{"n", "firm"}}, 1)});
  EXPECT_FALSE(Exists(Path("logo/CUST1/1234.png")));
  EXPECT_FALSE(Exists(Path("watermark/CUST1/1234.png")));
  EXPECT_TRUE(Exists(Path("logo/OTHER/1234.png")));  // another customer's folder
  EXPECT_TRUE(Exists(Path("logo/CUST1/77.png")));
  EXPECT_TRUE(state->ReloadLogo.load());
  EXPECT_TRUE(state->ReloadWatermark.load());
  Merge(distributor, {Row(9, {{"n", "d"}}, 1)});
  EXPECT_FALSE(Exists(Path("dlogo/CUST1/9.png")));
}

TEST_F(ChangeReactionsTest, TemplateFileNamesFromRowsStayInTheirFolder) {
  TBasicData* templates = Open(ldDocTemplate);
  templates->SetSchema(0, "ulvek");
  TBasicData* addons = Open(ldAddon);
  Touch(Path("doctemplate/ulvek/tmpl.docx"));
  Touch(Path("doctemplate/ulvek/tmpl.pdf"));
  Touch(Path("doctemplate/ulvek/keep.docx"));
  // The name "../../victim.txt" in row 2 leads from doctemplate/ulvek/ to this file.
  Touch(Path("victim.txt"));
  Touch(Path("doctemplate/victim.txt"));
  Touch(Path("addon/CUST1/tool.zip"));
  Merge(templates, {Row(1, {{"file", "tmpl.docx"}}, 1), Row(2, {{"file", "x"}}, 1)});
  EXPECT_TRUE(Exists(Path("doctemplate/ulvek/tmpl.docx")));  // added rows leave the files
  // The same ids again, now as changes. Row 1 drops its file, while row 2 carries a name that
  // leads out of the folder and deletes nothing.
  Merge(templates, {Row(1, {{"file", "tmpl.docx"}}, 2), Row(2, {{"file", "../../victim.txt"}}, 2)});
  EXPECT_FALSE(Exists(Path("doctemplate/ulvek/tmpl.docx")));
  EXPECT_FALSE(Exists(Path("doctemplate/ulvek/tmpl.pdf")));
  EXPECT_TRUE(Exists(Path("doctemplate/ulvek/keep.docx")));
  EXPECT_TRUE(Exists(Path("victim.txt")));
  EXPECT_TRUE(Exists(Path("doctemplate/victim.txt")));

  // The first merge adds the row and the second changes it; only a change drops the file.
  Merge(addons, {Row(3, {{"fname", "tool.zip"}}, 1)});
  Merge(addons, {Row(3, {{"fname", "tool.zip"}}, 2)});
  EXPECT_FALSE(Exists(Path("addon/CUST1/tool.zip")));
}

TEST_F(ChangeReactionsTest, ColumnListsAndTranslationsChangeOnTheMainThreadOnly) {
  TBasicData* translator = Open(ldTranslator);
  TBasicData* eccs = Open(ldEccs);
  TBasicData* ext = Open(ldExtTranslator);
  // A loaded translation for the reload to throw away: both the row and the language mark must be
  // gone afterwards.
  Insert(ext, 1, {{"n", "x"}}, "EN");
  ext->LoadedLanguage = "EN";
  Merge(translator, {Row(1, {{"n", "eccs"}, {"typ", "1"}}, 1, "CZ"), Row(2, {{"n", "msds"}, {"typ", "2"}}, 1, "CZ")});
  EXPECT_TRUE(deferred.empty());  // only additions: nothing to reload

  // An empty column list serves as the marker: once it is set again, the table's columns were
  // reloaded.
  eccs->Columns = nullptr;
  TBasicData* msds = Open(ldMSDS);
  msds->Columns = nullptr;
  // Row 1 has "typ" 1 and names the table whose columns are to be reloaded. Row 2 differs in its
  // "typ", to show that the name alone isn't enough.
  Merge(translator, {Row(1, {{"n", "eccs"}, {"typ", "1"}, {"t", "new"}}, 2, "CZ"),
                     Row(2, {{"n", "msds"}, {"typ", "2"}, {"t", "new"}}, 2, "CZ")});
  EXPECT_EQ(eccs->Columns, nullptr);  // not yet: the main thread does it
  EXPECT_EQ(ext->LoadedLanguage, "EN");
  // Two changed rows in one merge give a single task.
  ASSERT_EQ(deferred.size(), 1u);
  RunDeferred();
  EXPECT_NE(eccs->Columns, nullptr);
  EXPECT_EQ(msds->Columns, nullptr);  // "typ" 2 reloads nothing
  EXPECT_TRUE(ext->LoadedLanguage.empty());
  EXPECT_EQ(ext->UpdateRowCount(), 0);

  TBasicData* info = Open(ldTableInfo);
  Merge(info, {Row(1, {{"n", "eccs"}}, 1)});
  EXPECT_TRUE(deferred.empty());
  // The changed row names only eccs, but msds, whose columns are still empty from above, gets its
  // list back too.
  Merge(info, {Row(1, {{"n", "eccs"}, {"cols", "[]"}}, 2)});
  ASSERT_EQ(deferred.size(), 1u);
  RunDeferred();
  EXPECT_NE(msds->Columns, nullptr);  // every data set reloaded
}

TEST_F(ChangeReactionsTest, DossiersMailTypesAndWebData) {
  TBasicData* updates = Open(ldDossierUpdate);
  // Added rows are enough here. Each hands its address and "eccsid", not its own row id, to the
  // pool.
  Merge(updates, {Row(1, {{"eccsid", 55}, {"url", "u/55"}}, 1), Row(2, {{"eccsid", 56}, {"url", "u/56"}}, 1)});
  EXPECT_EQ(removed, (std::vector<std::pair<RawUTF8, int64_t>>{{"u/55", 55}, {"u/56", 56}}));
  // The rows are instructions: once carried out, they are removed from the table.
  EXPECT_EQ(updates->UpdateRowCount(), 0);

  TBasicData* types = Open(ldInfoMailTyp);
  Insert(types, 1, {{"n", "t"}});
  // A new mail empties the table of mail types, though no row of that table came with it.
  Merge(Open(ldInfoMail), {Row(1, {{"n", "m"}}, 1)});
  EXPECT_EQ(types->UpdateRowCount(), 0);

  TBasicData* custom = Open(ldCustomP);
  Merge(custom, {Row(1, {{"n", "p"}}, 1)});
  EXPECT_EQ(webMarks, 0);  // the web server is not running
  webRunning = true;
  // The same kind of merge as before, so the running web server is what makes the difference.
  Merge(custom, {Row(1, {{"n", "p2"}}, 2)});
  EXPECT_EQ(webMarks, 1);
}

TEST_F(ChangeReactionsTest, HistoryTextReadsTheLogByTheTableColumns) {
  TBasicData* translator = Open(ldTranslator);
  // The words for the marks in log texts, found by their place in the array: <#fill> shows the
  // first, "Added", and <#file> the second, "File".
  Insert(translator, 1, {{"n", "<#fill>"}, {"v", R"(["Added","File","Replaced","Removed"])"}}, "CZ");
  // The value of the column "code" below is the key of this row, and the history shows its text
  // instead.
  Insert(translator, 2, {{"n", "k1"}, {"t", "Text one"}}, "CZ");
  TBasicData* msds = Open(ldMSDS);
  auto columns = std::make_shared<TColumnsInfo>();
  auto column = [](const char* key, const char* caption, uint8_t type) {
    TColumnInfo c;
    c.Key = key;
    c.Caption = caption;
    c.TypeCode = type;
    return c;
  };
  *columns = {column("nazev", "Name", 1), column("pic", "Picture", 12), column("skip", "Skip", 0),
              column("code", "Code", 5)};
  msds->Columns = columns;
  auto* log = dynamic_cast<TVisualData*>(Open(ldChangeLog));
  // The table whose history the log holds is kept in TVisualData, so the log must be of that type.
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(HistoryText(*log, "plain words"), "plain words");
  // Until HistoryOf is set there are no columns to read the keys by, so the text comes back
  // unchanged.
  EXPECT_EQ(HistoryText(*log, R"({"nazev":"Acetone"})"), R"({"nazev":"Acetone"})");  // no table yet
  log->HistoryOf = ldMSDS;
  // "nazev" gives "Name: Acetone" and "code" the text of k1. "pic" and "skip" have columns, but of
  // types 12 and 0, which are left out. "other" and "nazev " with its space match no column and
  // have empty values.
  EXPECT_EQ(HistoryText(*log, R"({"nazev":"Acetone","pic":"x","skip":"1","code":"k1","other":"","nazev ":""})"),
            "Name: Acetone, Code: Text one");
  // "note" is no column, but a marked text is shown without one. The same text under two keys
  // appears once.
  EXPECT_EQ(HistoryText(*log, R"({"note":"<#file> a.pdf","again":"<#file> a.pdf"})"), "File a.pdf");
  // <#fill> stands for the whole entry; the text behind it is dropped.
  EXPECT_EQ(HistoryText(*log, R"({"note":"<#fill>whatever"})"), "Added");
}

// The class rules, class order and pictogram order the hazard information
// keeps follow their reference rows: a merge of a rule row of INFO, or of any
// row of CLASS, drops them on the main thread and the next use reads them
// again; other INFO rows leave them.
class ClassRuleReactionsTest : public ChangeReactionsTest {
 protected:
  // The rules and the class order are static and outlive a test, so they are cleared before the
  // rows go in. SetAllData must come before their first use, as they are read from the store on
  // demand.
  void SetUp() override {
    ChangeReactionsTest::SetUp();
    SetAllData(all.get());
    TStaticClassShorter::ClearTables();
    TStaticClassIndex::ClearClassOrder();
    info = Open(ldInfo);
    classes = Open(ldClass);
    // Read as: class 7 hides class 6. The other two rows are a rule of the second kind and a row
    // that is no rule.
    Merge(info, {Row(1, {{"n", "classshort"}, {"data", {{"7", {6}}}}}, 1),
                 Row(2, {{"n", "classshortremove"}, {"data", {{"5", {4}}}}}, 1),
                 Row(3, {{"n", "webulvek"}, {"app", ""}}, 1)});
    Merge(classes, {Row(1, {{"cl", "Skin Irrit. 2"}}, 1), Row(2, {{"cl", "Acute Tox. 3"}}, 1)});
    // These merges queue reactions of their own. They are run off here so that a test finds only
    // the tasks of its own merges.
    RunDeferred();
  }
  // Clears the static tables again, or the next test in the process would start with these rules.
  void TearDown() override {
    TStaticClassShorter::ClearTables();
    TStaticClassIndex::ClearClassOrder();
    SetAllData(nullptr);
    ChangeReactionsTest::TearDown();
  }
  // What the hazard information sees, loading what is missing.
  TClassIds Shown(const TClassIds& ids) {
    TClassReduction r;
    TStaticClassShorter::ReduceHazardClasses(ids, r);
    return r.Shown;
  }
  // The order is loaded on first use and then kept until a reaction drops it.
  TTexts Sorted(const TTexts& ids) {
    TTexts out;
    TStaticClassIndex::SortClassIds(ids, out);
    return out;
  }
  TBasicData* info = nullptr;
  TBasicData* classes = nullptr;
};

TEST_F(ClassRuleReactionsTest, RuleRowsDropTheRulesAndOtherRowsKeepThem) {
  // This also loads the rules. Without it the table would be empty, and the size checked below
  // couldn't show that it was kept.
  EXPECT_EQ(Shown({7, 6}), TClassIds({7}));
  Merge(info, {Row(3, {{"n", "webulvek"}, {"app", "https://example.org/"}}, 2)});
  RunDeferred();
  EXPECT_EQ(TStaticClassShorter::ClassShortTable().size(), 1u);  // kept

  Merge(info, {Row(1, {{"n", "classshort"}, {"data", {{"7", {2}}}}}, 3)});
  // Class 7 now hides 2 instead of 6, but the old rule still answers until the queued task has
  // run.
  EXPECT_EQ(Shown({7, 6}), TClassIds({7})) << "dropped on the main thread only";
  RunDeferred();
  EXPECT_TRUE(TStaticClassShorter::ClassShortTable().empty());
  // The first use after the drop reads the changed rows: 6 is no longer hidden by 7, while 2 now
  // is.
  EXPECT_EQ(Shown({7, 6}), TClassIds({7, 6}));
  EXPECT_EQ(Shown({7, 2}), TClassIds({7}));

  // a rule row that goes: its rules go with it
  EXPECT_EQ(TStaticClassShorter::ClassShortRemoveTable().size(), 1u);
  // State 0 deletes the row.
  Merge(info, {Row(2, {{"n", "classshortremove"}}, 4, "A", 0)});
  RunDeferred();
  EXPECT_TRUE(TStaticClassShorter::ClassShortRemoveTable().empty());
  // Called only to load the tables again. The one for removal stays empty because its row is gone,
  // while the other comes back with its one rule.
  Shown({7, 2});
  EXPECT_TRUE(TStaticClassShorter::ClassShortRemoveTable().empty());
  EXPECT_EQ(TStaticClassShorter::ClassShortTable().size(), 1u);
}

TEST_F(ClassRuleReactionsTest, ClassRowsDropTheClassOrder) {
  EXPECT_EQ(Sorted({"1", "2"}), TTexts({"2", "1"}));  // Acute Tox. 3, Skin Irrit. 2
  // Class 2 moves from "Acute Tox. 3", before "Skin Irrit. 2", to "Tox. 3", behind it, so the
  // sorted ids turn from 2, 1 into 1, 2.
  Merge(classes, {Row(2, {{"cl", "Tox. 3"}}, 5)});
  EXPECT_EQ(Sorted({"1", "2"}), TTexts({"2", "1"})) << "dropped on the main thread only";
  RunDeferred();
  EXPECT_EQ(Sorted({"1", "2"}), TTexts({"1", "2"}));

  // a table reloaded as a whole drops them all
  Shown({7, 6});
  // Without loaded rules the check for an empty table below would prove nothing.
  ASSERT_FALSE(TStaticClassShorter::ClassShortTable().empty());
  info->DeleteAll();
  classes->DeleteAll();
  RunDeferred();
  EXPECT_TRUE(TStaticClassShorter::ClassShortTable().empty());
  EXPECT_TRUE(TStaticClassIndex::ClassOrder().empty());
}

// An update thread merges translator rows while the main thread keeps
// reading the column lists a grid shows; the reload reaches the main thread
// as a posted call (run under ThreadSanitizer).
class ChangeReactionsThreads : public test::StoreFixture {};

TEST_F(ChangeReactionsThreads, ReloadsArePostedFromTheMergingThread) {
  TBasicData* translator = Open(ldTranslator);
  TBasicData* eccs = Open(ldEccs);
  // The reload empties this table as well, so it is opened before the second thread starts.
  Open(ldExtTranslator);
  auto receiver = std::make_unique<QObject>();
  // No services are given, so the reactions use their own way of posting to the main thread, which
  // is what this test is about.
  ConnectChangeReactions(*all, TChangeReactionServices{}, receiver.get());
  // Adds the row first; only later changes to it cause a reload.
  Merge(translator, {Row(1, {{"n", "eccs"}, {"typ", "1"}}, 1, "CZ")});
  eccs->Columns = nullptr;
  std::atomic<bool> merged{false};
  std::thread worker([&] {
    // Ten changes to the same row, with stamps 2 to 11, each of which can post a reload.
    for (int i = 2; i < 12; ++i) Merge(translator, {Row(1, {{"n", "eccs"}, {"typ", "1"}, {"i", i}}, i, "CZ")});
    merged = true;
  });
  std::shared_ptr<TColumnsInfo> shown;
  while (!merged) {
    shown = eccs->Columns;  // what a grid does on the main thread
    // Posted calls run only when this thread handles its events. The column list is therefore
    // replaced between two reads and never during one.
    QCoreApplication::processEvents();
  }
  worker.join();
  // The last reload may have been posted after the loop made its final round, so the events are
  // handled a little longer.
  WaitMs(2000, [&] { return eccs->Columns != nullptr; });
  EXPECT_NE(eccs->Columns, nullptr);
  // posted calls whose reactions are gone do nothing
  receiver = std::make_unique<QObject>();
  // The assignment above destroyed the first receiver and its connection, so this one alone reacts
  // to the next merge.
  ConnectChangeReactions(*all, TChangeReactionServices{}, receiver.get());
  // This change would reload the columns of eccs. Its call is still waiting when the receiver
  // goes.
  Merge(translator, {Row(1, {{"n", "eccs"}, {"typ", "1"}, {"i", 99}}, 99, "CZ")});
  receiver.reset();  // ends the connection and drops the reactions' context
  eccs->Columns = nullptr;
  // Gives a waiting call the time to run. If it still acted, the columns would be set again.
  WaitMs(50);
  EXPECT_EQ(eccs->Columns, nullptr);
}

// --- change history against the stand-in server ----------------------------------

class HistoryTest : public test::PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    // The history request runs on a thread of this pool, which is a member and so outlives the
    // call to TearDown that takes the services back.
    SetServerServices({all.get(), &pool, nullptr, nullptr});
    ui->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shown.push_back(e.Code);
      return mrDialogOk;
    };
    ASSERT_NE(Open(ldTranslator), nullptr);  // messages are shown through the translated dialog
    Open(ldChangeLog);
    Open(ldMSDS)->SetSchema(0, "CUST1");
    // Record 5 appears under two tables and msds with two records, so a history that filters by
    // only one of them brings a wrong number of rows.
    peer->PutRow("updatelog", "CUST1", 1, {{"o", "msds"}, {"ido", 5}, {"log", R"({"n":"a"})"}, {"user", "eva"}});
    peer->PutRow("updatelog", "CUST1", 2, {{"o", "msds"}, {"ido", 6}, {"log", R"({"n":"b"})"}, {"user", "eva"}});
    peer->PutRow("updatelog", "CUST1", 3, {{"o", "eccs"}, {"ido", 5}, {"log", R"({"n":"c"})"}, {"user", "jan"}});
  }
  void TearDown() override {
    SetServerServices({});
    PeerFixture::TearDown();
  }
  // Looked up at each call; null if the log isn't open or isn't of this type.
  TVisualData* Log() { return dynamic_cast<TVisualData*>(all->GetObject(ldChangeLog)); }
  test::TFaked<test::TFakeErrorUi> ui;

  TThreadPool pool;
  std::vector<TError> shown;
};

TEST_F(HistoryTest, RowAndTableHistoryArriveInTheChangeLog) {
  ASSERT_NE(Log(), nullptr);
  // Only log row 1 is about record 5 of msds. Row 2 is another record and row 3 another table.
  ASSERT_TRUE(GetHistory(*all, ldMSDS, "msds", false, true, 5, "CUST1"));
  EXPECT_EQ(LocalCount(Log()), 1);
  EXPECT_NE(LocalData(Log(), 1).find("eva"), std::string::npos);
  EXPECT_EQ(Log()->HistoryOf, ldMSDS);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(pool.Count(), 0);  // the request's thread is gone
  const auto requests = peer->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Function, "history");

  // the whole table through its data set
  ASSERT_TRUE(GetDataSetHistory(*all->GetObject(ldMSDS), "", true, false, 0));
  // Log rows 1 and 2. Row 1 was there from the first request and isn't doubled, and row 3 belongs
  // to eccs.
  EXPECT_EQ(LocalCount(Log()), 2);
}

TEST_F(HistoryTest, EmptyHistoryIsShownUnlessNotChecked) {
  // No log row is about record 9, so the answer is valid but empty.
  EXPECT_FALSE(GetHistory(*all, ldMSDS, "msds", false, true, 9, "CUST1"));
  EXPECT_EQ(shown, (std::vector<TError>{Err_no_report_data}));
  EXPECT_TRUE(GetHistory(*all, ldMSDS, "msds", true, true, 9, "CUST1"));
  // Still the one message from the first call: the unchecked request succeeded without a word.
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(HistoryTest, FailedRequestLeavesTheLogAsItWas) {
  ASSERT_TRUE(GetHistory(*all, ldMSDS, "msds", false, true, 5, "CUST1"));
  // Set to another table on purpose. Record 6 also has one log row, so the count alone couldn't
  // tell a replaced log from an untouched one, but this value can.
  Log()->HistoryOf = ldEccs;
  peer->SetFault(peer::TFault::Status503, -1);
  // The fifth argument is false here, and so the error isn't shown to the user.
  EXPECT_FALSE(GetHistory(*all, ldMSDS, "msds", false, false, 6, "CUST1"));
  EXPECT_EQ(LocalCount(Log()), 1);
  EXPECT_EQ(Log()->HistoryOf, ldEccs);
  EXPECT_TRUE(shown.empty());  // logged, not shown
  EXPECT_EQ(pool.Count(), 0);
}

}  // namespace
}  // namespace ulvek
