// The rules of the register-file editor and of the merge: the check of a
// file's name within its company against the stored files, the record keys
// of a new, copied, renamed and moved file, the lists a (restricted) user
// chooses from, and the checks and record of a merge.

#include <gtest/gtest.h>

#include "server/RegisterFileRules.h"
#include "tests/data/StoreFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Seeds the local tables for the cases below: "Sklad" is stored both in company 2000001 and in
// 2000002, while company 2000003 has no file at all. The rows go in out of name order, so a sorted
// list can't come from insertion order.
class RegisterFileRulesTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    companies = Open(ldCompany);
    files = Open(ldFiles);
    // A fatal failure here ends SetUp before Insert uses a null table, and GoogleTest then skips
    // the test body.
    ASSERT_TRUE(companies && files);
    Insert(companies, 2000001, {{"n", "Vzorová chemie"}, {"p", ""}});
    // The blanks around the branch are deliberate: the list test expects it trimmed inside the
    // brackets.
    Insert(companies, 2000002, {{"n", "Bystrá chemie"}, {"p", " závod Ostrava "}});
    Insert(companies, 2000003, {{"n", "Třetí firma"}, {"p", "   "}});
    Insert(files, 2000010, {{"name", "Sklad"}, {"filename", "sklad"}, {"no", 2000001}});
    Insert(files, 2000011, {{"name", "archiv"}, {"filename", "archiv"}, {"no", 2000001}});
    Insert(files, 2000012, {{"name", "Sklad"}, {"filename", "sklad_ostrava"}, {"no", 2000002}});
    Insert(files, 2000013, {{"name", "Laboratoř, hala 2"}, {"filename", "lab"}, {"no", 2000002}});
  }
  TBasicData* companies = nullptr;
  TBasicData* files = nullptr;
};

TEST_F(RegisterFileRulesTest, ANameIsUniqueWithinItsCompanyOnly) {
  struct Case {
    const char* name;
    int64_t company;
    // ID of the file being edited, so that its own row doesn't count as a namesake; -1 for a file
    // not stored yet.
    int64_t ownId;
    TFileNameCheck expected;
  };
  const Case cases[] = {
      {"Sklad", 2000001, -1, TFileNameCheck::Taken},        // a new file beside its namesake
      {"  Sklad ", 2000001, -1, TFileNameCheck::Taken},     // compared trimmed
      {"Sklad", 2000003, -1, TFileNameCheck::Ok},           // another company may have it
      {"Sklad", 2000001, 2000010, TFileNameCheck::Ok},      // its own name kept
      {"Sklad", 2000002, 2000010, TFileNameCheck::Taken},   // moved beside a namesake
      {"sklad", 2000001, -1, TFileNameCheck::Ok},           // another text, case counts
      {"archiv", 2000001, 2000010, TFileNameCheck::Taken},  // renamed to a sibling's name
      {"", 2000001, -1, TFileNameCheck::Empty},
      {"   ", 2000001, 2000010, TFileNameCheck::Empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.company));
    // The stored rows are looked up by name first, and the check then weighs company and own ID.
    // For "Sklad" moved to 2000002 with own ID 2000010, row 2000012 is still a namesake there,
    // hence Taken; kept in 2000001, the only match is the file itself, hence Ok.
    EXPECT_EQ(CheckFileNameRows(QString::fromUtf8(c.name), c.company, c.ownId,
                                FilesNamed(files, QString::fromUtf8(c.name))),
              c.expected);
  }
}

TEST_F(RegisterFileRulesTest, TheRecordKeysOfEachKindOfSave) {
  struct Case {
    const char* what;
    // Filled by position, so the order matters: after name and company come the new flag, the copy
    // flag, the source file, the value for "cs", and the flag that becomes "cr" 1 or 0.
    TFileRecordInput input;
    json expected;
  };
  const Case cases[] = {
      {"new empty file", {" Nový ", 2000001, true, false, "sklad", "10001", true},
       {{"name", "Nový"}, {"no", 2000001}}},
      {"new copy without operation data", {"Sklad (1)", 2000002, true, true, "sklad", "10001", true},
       {{"name", "Sklad (1)"}, {"no", 2000002}, {"cf", "sklad"}, {"cs", "10001"}, {"cr", 1}}},
      {"new copy with operation data", {"Sklad (1)", 2000001, true, true, "sklad", "10001", false},
       {{"name", "Sklad (1)"}, {"no", 2000001}, {"cf", "sklad"}, {"cs", "10001"}, {"cr", 0}}},
      {"renamed", {"Sklad hlavní", 2000001, false, false, "", "10001", true},
       {{"name", "Sklad hlavní"}, {"no", 2000001}}},
      {"moved (a stale copy key dropped)", {"Sklad", 2000002, false, true, "sklad", "10001", true},
       {{"name", "Sklad"}, {"no", 2000002}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with a leftover "cf" so that every save other than a new copy must remove it, and
    // with a "filename" that has to survive.
    json doc = {{"name", "old"}, {"no", 0}, {"filename", "f1"}, {"cf", "stale"}};
    WriteFileRecordKeys(doc, c.input);
    json expected = c.expected;
    expected["filename"] = "f1";
    // Presence is compared apart from the value, so a copy key that should be absent fails
    // whatever it holds.
    for (const char* key : {"name", "no", "cf", "cs", "cr"}) {
      EXPECT_EQ(doc.contains(key), expected.contains(key)) << key;
      if (expected.contains(key)) {
        EXPECT_EQ(doc[key], expected[key]) << key;
      }
    }
    EXPECT_EQ(doc["filename"], "f1");
  }
}

TEST_F(RegisterFileRulesTest, TheListsShowCompaniesWithBranchesAndOnlyThePermittedFiles) {
  // An empty list of permitted companies means no restriction, not that nothing is permitted.
  const TCopyFileList all = LoadFileFormLists(companies, files, {}, "10001");
  EXPECT_EQ(all.Customer, "10001");
  ASSERT_EQ(all.Companies.size(), 3u);
  ASSERT_EQ(all.Files.size(), 4u);
  // files by name, case ignored; each names its company, a blank branch not in brackets
  QStringList texts;
  for (const TRec& f : all.Files) texts << SourceFileText(f);
  EXPECT_EQ(texts, QStringList({"archiv, Vzorová chemie", "Laboratoř, hala 2, Bystrá chemie (závod Ostrava)",
                                "Sklad, Vzorová chemie", "Sklad, Bystrá chemie (závod Ostrava)"}));
  EXPECT_EQ(CompanyDisplayText("Třetí firma", "   "), "Třetí firma");

  const TCopyFileList mine = LoadFileFormLists(companies, files, {2000002}, "10001");
  ASSERT_EQ(mine.Companies.size(), 1u);
  EXPECT_EQ(mine.Companies[0].ID, "2000002");
  ASSERT_EQ(mine.Files.size(), 2u);
  // Accepts either order; only the restriction to company 2000002 matters here.
  for (const TRec& f : mine.Files) EXPECT_TRUE(f.FileName == "lab" || f.FileName == "sklad_ostrava");
}

TEST_F(RegisterFileRulesTest, TheMergeChecksCountThePickedFiles) {
  const std::vector<RawUTF8> none, one{"lab"}, two{"sklad", "archiv"};
  struct Case {
    const char* what;
    QString name;
    bool taken;
    QString text;
    std::vector<RawUTF8> picked;
    TMergeCheck expected;
  };
  // Each failing case breaks a single rule, so the table doesn't fix which result wins when
  // several are broken at once.
  const Case cases[] = {
      {"no name", " ", false, "Sklad, archiv", two, TMergeCheck::NameEmpty},
      {"a name any file has", "Sklad", true, "Sklad, archiv", two, TMergeCheck::NameTaken},
      {"nothing picked", "Nový", false, "", none, TMergeCheck::NoFiles},
      // one file whose name holds ", " is still one file
      {"one file", "Nový", false, "Laboratoř, hala 2", one, TMergeCheck::TooFewFiles},
      {"two files", "Nový", false, "Sklad, archiv", two, TMergeCheck::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckMerge(c.name, c.taken, c.text, c.picked), c.expected);
  }
  // No company is passed: a merge name is looked up across all files, and trimmed, unlike the
  // editor's check within one company.
  EXPECT_TRUE(AnyFileNamed(files, " Sklad"));
  EXPECT_FALSE(AnyFileNamed(files, "Nový"));
  EXPECT_EQ(PickedFileNames(R"(["sklad","archiv"])"), two);
  // Text that isn't a JSON array yields an empty list rather than an error.
  EXPECT_TRUE(PickedFileNames("sklad").empty());
  EXPECT_TRUE(PickedFileNames("").empty());
}

TEST_F(RegisterFileRulesTest, TheMergeRecordBelongsToTheCompanyOfTheFirstFile) {
  // The two files belong to different companies, "lab" to 2000002 and "sklad" to 2000001, so the
  // result depends on which one comes first.
  const std::vector<RawUTF8> picked{"lab", "sklad"};
  const int64_t company = CompanyOfFile(files, picked.front());
  EXPECT_EQ(company, 2000002);
  // 0 stands for a file name that no row has.
  EXPECT_EQ(CompanyOfFile(files, "gone"), 0);
  for (bool deleteSources : {false, true}) {
    json doc = {{"name", ""}, {"no", 0}, {"filename", ""}};
    WriteMergeRecordKeys(doc, company, " Sloučený ", picked, deleteSources);
    EXPECT_EQ(doc["no"], 2000002);
    EXPECT_EQ(doc["name"], "Sloučený");
    // "m" holds the picked names as JSON text in a string, not as a nested array, and in the order
    // they were picked.
    EXPECT_EQ(doc["m"], R"(["lab","sklad"])");
    EXPECT_EQ(doc["mr"], deleteSources ? 1 : 0);
  }
}

}  // namespace
}  // namespace ulvek::test
