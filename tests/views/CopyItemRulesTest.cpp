// The rules of the copy of a row under a new name: the name key of each
// table, the free name proposed and the name refused, which records of a
// multi-language record get the new name, and the documents of the source
// as copy operations (or left behind).

#include <gtest/gtest.h>

#include <QSet>

#include "data/store/TableRegistry.h"
#include "tests/data/StoreFixture.h"
#include "views/CopyItemRules.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Checks the rules for copying a row by running small tables of cases through them, with real
// tables opened only where documents are involved. CopyColumns builds a bare column list in which
// nothing but the keys is set, because the choice of the name key falls back on the columns for a
// table without a key of its own. The first four tests hand plain values or a JSON record to one
// rule each. The last one inserts source rows through StoreFixture and follows them from the table
// to the JSON of the upload operations.
TColumnsInfo CopyColumns(std::initializer_list<const char*> keys) {
  TColumnsInfo columns;
  for (const char* k : keys) {
    TColumnInfo c;
    c.Key = k;
    columns.push_back(c);
  }
  return columns;
}

TEST(CopyItemRulesTest, TheNameKeyOfEachTable) {
  // "t" stands second on purpose: if the rule simply took the first column, ldEccs would give "c"
  // and the case would fail.
  const TColumnsInfo withT = CopyColumns({"c", "t", "e"});
  const TColumnsInfo withoutT = CopyColumns({"kod", "popis"});
  struct Case {
    int table;
    const TColumnsInfo* columns;
    const char* key;
    bool documents;
  };
  // The rows with nullptr also show that a table with a fixed key is answered without its columns
  // being known.
  const Case cases[] = {
      {ldTranslator, nullptr, "n", false},       {ldView, nullptr, "n", false},
      {ldAccident, nullptr, "v1", false},        {ldProducer, nullptr, "vyrobce", false},
      {ldMSDS, nullptr, "nazev_prod", true},     {ldDocTemplate, nullptr, "description", true},
      {ldAddon, nullptr, "description", true},   {ldMSDSTemplateData, nullptr, "name", false},
      {ldPCNTradeNames, nullptr, "tn", false},   {ldAddonCategory, nullptr, "atyp", false},
      {ldEccs, &withT, "t", false},              // any other table: its "t" column
      {ldStorageClass, &withoutT, "kod", false},  // else its first column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(LoadDataName(static_cast<LoadData>(c.table)));
    const TCopyNameKey key = CopyNameKeyOf(c.table, c.columns);
    EXPECT_EQ(key.Key, c.key);
    EXPECT_EQ(key.DocumentsOffered, c.documents);
    // The flag in the key and the separate function must agree, or documents could be offered for
    // a table that carries none.
    EXPECT_EQ(CopyCarriesDocuments(c.table), c.documents);
  }
}

TEST(CopyItemRulesTest, AProposalSkipsTheTakenNamesAndAStrictNameMustBeFree) {
  // The gap at (2) matters: the proposal has to stop at the first free number, not go on after the
  // highest one taken.
  const QSet<QString> taken{"Aceton", "Aceton (1)", "Aceton (3)", "Voda"};
  auto isTaken = [&](const QString& n) { return taken.contains(n); };
  struct Case {
    const char* base;
    int n;
    bool strict;
    const char* expected;
  };
  // A proposal counts up from n: "Aceton" from 1 finds (1) taken and gives (2), from 3 finds (3)
  // taken and gives (4). A strict name gets no number and comes back unchanged or empty.
  const Case cases[] = {
      {"Aceton", 1, false, "Aceton (2)"},  // N (1) taken proposes N (2)
      {"Aceton", 3, false, "Aceton (4)"},
      {"Voda", 1, false, "Voda (1)"},
      {"Aceton", 1, true, ""},  // refused: another row has it exactly
      {"Aceton (2)", 1, true, "Aceton (2)"},
      {"aceton", 1, true, "aceton"},  // differs from every existing name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + (c.strict ? " strict" : " proposed"));
    EXPECT_EQ(UniqueCopyName(QString::fromUtf8(c.base), c.n, c.strict, isTaken), QString::fromUtf8(c.expected));
  }
}

TEST(CopyItemRulesTest, TheNewNameGoesIntoEveryLanguageUnlessItsColumnIsMultiLanguage) {
  const uint8_t text = ColumnTypeCode("c"), multi = ColumnTypeCode("m");
  struct Case {
    bool perLanguage;
    uint8_t type;
    bool every;
  };
  // Only a record kept per language with a plain text column gives true; either condition alone is
  // not enough.
  const Case cases[] = {{true, text, true}, {true, multi, false}, {false, text, false}, {false, multi, false}};
  for (const Case& c : cases) EXPECT_EQ(CopyRenamesEveryLanguage(c.perLanguage, c.type), c.every);
}

TEST(CopyItemRulesTest, DocumentsLeftBehindEmptyTheCopysReference) {
  struct Case {
    int table;
    const char* key;
    json expected;
  };
  // The emptied value keeps the type of the field: a list becomes an empty array, a single file
  // name an empty string.
  const Case cases[] = {{ldMSDS, "files", json::array()}, {ldDocTemplate, "file", ""}, {ldAddon, "fname", ""}};
  for (const Case& c : cases) {
    json doc = {{"files", json::array({json::array({"a.pdf", "2024-01-01", 0, 1, 0})})},
                {"file", "a.docx"},
                {"fname", "a.zip"}};
    LeaveDocumentsBehind(c.table, doc);
    EXPECT_EQ(doc[c.key], c.expected) << c.key;
  }
  // ldProducer carries no documents, so even a key that another table empties must keep its value.
  json other = {{"file", "a.docx"}};
  LeaveDocumentsBehind(ldProducer, other);
  EXPECT_EQ(other["file"], "a.docx");
}

class CopyDocumentsTest : public StoreFixture {};

TEST_F(CopyDocumentsTest, TheSourcesDocumentsBecomeCopyOperationsToTheCopysOwner) {
  auto* msds = Open(ldMSDS);
  auto* templates = Open(ldDocTemplate);
  auto* addons = Open(ldAddon);
  ASSERT_TRUE(msds && templates && addons);
  // The sheet has two entries, yet one operation is expected below, so the size check proves that
  // the link was dropped.
  Insert(msds, 3888070,
         {{"files", json::array({json::array({"barva.pdf", "2024-05-14", 0, 3, 1}),
                                 json::array({"odkaz", "2024-05-14", 1, 1, 0})})}});
  Insert(templates, 3904010, {{"file", "rad.docx"}});
  Insert(addons, 3904020, {{"fname", "tool.zip"}, {"filetyp", "0"}});
  struct Case {
    int table;
    int64_t id;
    const char* typ;
    const char* file;
    int32_t comp;
  };
  const Case cases[] = {
      {ldMSDS, 3888070, "msds", "barva.pdf", 3888070},  // a stored sheet, not the link
      {ldDocTemplate, 3904010, "doctemplate", "rad.docx", 0},
      {ldAddon, 3904020, "addon", "tool.zip", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typ);
    const TFileUpload ops = CopyDocumentOperations(c.table, c.id, "ulvek", "10001", all.get());
    const json sent = json::parse(UploadsToJSON(ops));
    ASSERT_TRUE(sent.is_array());
    ASSERT_EQ(sent.size(), 1u) << sent.dump();
    EXPECT_EQ(sent[0]["typ"], c.typ);
    EXPECT_EQ(sent[0]["cmd"], "c");
    EXPECT_EQ(sent[0]["uf"], c.file);
    EXPECT_EQ(sent[0]["olic"], "ulvek");
    EXPECT_EQ(sent[0]["lic"], "10001");
    EXPECT_EQ(sent[0]["comp"], c.comp);
  }
  // Here the operations themselves are empty, while for the missing row below it is their JSON
  // text that must be empty.
  EXPECT_TRUE(CopyDocumentOperations(ldProducer, 1, "ulvek", "10001", all.get()).empty());
  // a row that has gone has nothing to copy
  EXPECT_TRUE(UploadsToJSON(CopyDocumentOperations(ldMSDS, 42, "ulvek", "10001", all.get())).empty());
}

}  // namespace
}  // namespace ulvek::test
