/*
 * Tests the constant table registry, which is indexed by table id and gives for each table its
 * record class, flags and kind. Chosen rows are compared with literal values, then all entries are
 * checked for rules they share, such as unique names and flag bits that must stay clear. The last
 * part runs the SQL generated for every record class in one SQLite database, so a bad script or a
 * name clash shows up there.
 */
#include <gtest/gtest.h>

#include <set>

#include "data/store/Database.h"
#include "data/store/TableRegistry.h"

using namespace ulvek;

namespace {

// Flags are spelled as plain numbers, so these expectations do not move along when a flag constant
// changes.
struct RegistryCase {
  LoadData id;
  const char* sqlName;
  uint16_t flags;
  TDataSetKind kind;
};

// One row of every flag group of the registry.
const RegistryCase kCases[] = {
    {ldIni, "ULVEK_INI", 0x1044, dkFile},
    {ldLocalIni, "LOCALINI", 0x1005, dkBasic},
    {ldTableInfo, "TABLEINFO", 0x0200, dkBasic},
    {ldTranslator, "TRANSLATOR", 0x0209, dkVisual},
    {ldDossierTranslate, "DOSSIER_TRANSLATE", 0x0009, dkVisual},
    {ldAccident, "ACCIDENT", 0x0001, dkVisual},
    {ldClassWizard, "CLASSWIZARD", 0x0009, dkBasic},
    {ldUserAgent, "UA", 0x0001, dkBasic},
    {ldIATA_IPcg, "IATA_IPCG", 0x0001, dkVisual},
    {ldPCNList, "PCNList", 0x0809, dkVisual},
    {ldWaste, "Waste", 0x0009, dkVisual},
    {ldReportDefs, "ReportDefs", 0x0001, dkVisual},
    {ldILNO, "Ilno", 0x0009, dkVisual},
    {ldEccs, "ECCS", 0x0A29, dkVisual},
    {ldProducer, "PRODUCER", 0x0021, dkVisual},
    {ldMSDS, "MSDS", 0x0221, dkVisual},
    {ldSVHC, "SVHC", 0x0829, dkVisual},
    {ldAdrPackaging, "ADR_PACKAGING", 0x0229, dkVisual},
    {ldStudy, "STUDY", 0x0029, dkVisual},
    {ldAouI, "AOUI", 0x0084, dkVisual},
    {ldExtTranslator, "EXTTRANSLATE", 0x0084, dkBasic},
    {ldLngTemp, "LANGTEMPLATE", 0x0084, dkBasic},
    {ldDossierUpdate, "DOSSIERUPDATE", 0x0284, dkBasic},
    {ldCustomStudy, "CUSTOMSTUDY", 0x008C, dkVisual},
    {ldTemp, "TEMP", 0x0004, dkVisual},
    {ldChangeLog, "UPDATELOG", 0x0004, dkVisual},
    {ldAnnex, "ANNEXVI", 0x0001, dkVisual},
    {ldBioLimit, "BIOLIMIT", 0x0009, dkVisual},
    {ldCompany, "COMPANY", 0x0740, dkVisual},
    {ldFiles, "FILES", 0x0540, dkVisual},
    {ldUser, "USERS", 0x0140, dkVisual},
    {ldStatusL, "LSTATUS", 0x0148, dkVisual},
    {ldAddon, "ADDON", 0x0340, dkVisual},
    {ldAddonCategory, "ADDONCATEGORY", 0x0028, dkVisual},
    {ldCustomP, "CUSTOMP", 0x0348, dkVisual},
    {ldConfig, "CONFIG", 0x0140, dkBasic},
    {ldChat, "Chat", 0x0540, dkBasic},
    {ldUFI, "UFI", 0x0140, dkBasic},
    {ldECardText, "ECARDTEXT", 0x0140, dkVisual},
};

}  // namespace

TEST(TableRegistry, RowsOfEveryFlagGroup) {
  const auto& reg = TableRegistry();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sqlName);
    const auto& e = reg[c.id];
    ASSERT_NE(e.RecordClass, nullptr);
    EXPECT_EQ(e.RecordClass->SqlName, c.sqlName);
    // Class and table names both derive from the SQL name: PCNList gives TSQLPCNList and pcnlist.
    EXPECT_EQ(e.RecordClass->ClassName, std::string("TSQL") + c.sqlName);
    EXPECT_EQ(e.RecordClass->TableName, LowerCaseASCII(c.sqlName));
    EXPECT_EQ(e.Flags, c.flags);
    EXPECT_EQ(e.Kind, c.kind);
    EXPECT_EQ(e.Table, c.id);
  }
}

TEST(TableRegistry, EveryEntryIsConsistent) {
  const auto& reg = TableRegistry();
  // The ldNone entry has no record class, so it is checked apart and code that walks the registry
  // has to skip it before following the pointer.
  EXPECT_EQ(reg[ldNone].RecordClass, nullptr);
  EXPECT_EQ(reg[ldNone].Flags, 0);
  std::set<std::string> names;
  for (int t = 1; t < LoadDataCount; ++t) {
    SCOPED_TRACE(t);
    const auto& e = reg[t];
    ASSERT_NE(e.RecordClass, nullptr);
    EXPECT_EQ(e.Table, t);
    EXPECT_FALSE(LoadDataName(t).empty());
    // Uniqueness is tested on the lower-case name because SQLite ignores case in table names; two
    // names differing only in case would clash.
    EXPECT_TRUE(names.insert(e.RecordClass->TableName).second) << "duplicate table " << e.RecordClass->SqlName;
    EXPECT_EQ(e.Flags & 0xE010, 0) << "unused bits set";
    EXPECT_EQ(e.Flags & rfSyncMarked, 0) << "run-time bit set in the constant registry";
    EXPECT_EQ(e.RecordClass->MultiLang,
              e.RecordClass->SqlName == "CUSTOMSTUDY" || e.RecordClass->SqlName == "LANGTEMPLATE");
  }
}

TEST(TableRegistry, RegisterTablesAndItemLists) {
  const auto& reg = TableRegistry();
  // Saved layouts write the table id as a number, so shifting these values would make stored ones
  // mean another table. The two blocks of 50 lie next to each other, which is why an item list is
  // found at its register table plus 50: ldtable3 is 120 and ldaou3 is 170.
  EXPECT_EQ(ldtable0, 117);
  EXPECT_EQ(ldtable49, 166);
  EXPECT_EQ(ldaou0, 167);
  EXPECT_EQ(ldaou49, 216);
  for (int i = 0; i < MaxRegisterTables; ++i) {
    int t = ldtable0 + i, a = ldaou0 + i;
    EXPECT_EQ(a, t + 50);
    EXPECT_EQ(reg[t].Flags, 0x0040);
    EXPECT_EQ(reg[a].Flags, 0x0448);
    EXPECT_EQ(reg[t].Kind, dkTable);
    EXPECT_EQ(reg[a].Kind, dkTable);
    EXPECT_EQ(reg[t].RecordClass->SqlName, "TABLE" + std::to_string(i));
    EXPECT_EQ(reg[a].RecordClass->SqlName, "AOULIST" + std::to_string(i));
    EXPECT_EQ(LoadDataName(t), "ldtable" + std::to_string(i));
    EXPECT_EQ(LoadDataName(a), "ldaou" + std::to_string(i));
  }
}

TEST(TableRegistry, CreateSqlTexts) {
  const auto& reg = TableRegistry();
  std::string eccs = CreateTableSQL(*reg[ldEccs].RecordClass);
  EXPECT_NE(eccs.find("ID INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos);
  EXPECT_NE(eccs.find("   CREATE INDEX lmd_ECCS ON ECCS(lastmodifieddate);"
                      "CREATE INDEX i_ECCS ON ECCS (indexint);"
                      "CREATE INDEX c_ECCS ON ECCS (indexchar);"),
            std::string::npos);
  std::string study = CreateTableSQL(*reg[ldCustomStudy].RecordClass);
  // A multi-language table keeps one row per language under the same ID, so ID cannot be the
  // primary key and LID takes that part.
  EXPECT_NE(study.find("ID INTEGER ,ROWID INTEGER,LID INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos);
  // The opening bracket matters: without it the search would also hit the text inside "LID INTEGER
  // PRIMARY KEY".
  EXPECT_EQ(study.find("(ID INTEGER PRIMARY KEY"), std::string::npos);

  // Every script runs, and gives the six columns and three indexes.
  TSqlDatabase db;
  for (int t = 1; t < LoadDataCount; ++t) {
    const auto& cls = *reg[t].RecordClass;
    ASSERT_NO_THROW(db.ExecuteScript(CreateTableSQL(cls))) << cls.SqlName;
    // An INTEGER PRIMARY KEY adds no index of its own in SQLite, so exactly the three created ones
    // are counted.
    auto n = db.Scalar("select count(*) from sqlite_master where type='index' and tbl_name=?", {cls.SqlName});
    EXPECT_EQ(n.value_or(""), "3") << cls.SqlName;
  }
  db.Execute("insert into CUSTOMSTUDY(ID,ROWID,Lang,Data) values(5,5,'CZ','{}')");
  db.Execute("insert into CUSTOMSTUDY(ID,ROWID,Lang,Data) values(5,5,'EN','{}')");
  // The declared ROWID column hides SQLite's built-in rowid, so the condition reads the stored 5
  // and finds both languages. With ID as the primary key the second insert would already have
  // failed.
  EXPECT_EQ(db.Scalar("select count(*) from CUSTOMSTUDY where rowid=5").value_or(""), "2");
}

TEST(TableRegistry, LowerCaseASCIIOnlyTouchesAsciiCapitals) {
  EXPECT_EQ(LowerCaseASCII("ABC_def"), "abc_def");
  // Both bytes of the accented letter lie outside A to Z; altering one of them alone would turn it
  // into another character or broken UTF-8.
  EXPECT_EQ(LowerCaseASCII("X\xC3\x8CY"), "x\xC3\x8Cy");  // "XÌY": the accented capital stays
  EXPECT_EQ(LowerCaseASCII(""), "");
}
