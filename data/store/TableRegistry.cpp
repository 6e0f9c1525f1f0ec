/*
 * Builds a table catalogue indexed by LoadData number, and offers names and CREATE TABLE texts for
 * its tables. Numbers 1 to 116 come from the two hand-kept lists kRows and kNames, joined only by
 * position; two further ranges of MaxRegisterTables entries each are generated in a loop. The
 * first call of TableRegistry builds everything once, and later calls return the same constant
 * data. Each entry filled here carries a pointer to a record class owned by the same Registry, and
 * such a class is what CreateTableSQL takes. LoadDataName works from the number alone and does not
 * touch the registry.
 */
#include "data/store/TableRegistry.h"

#include <deque>

namespace ulvek {
namespace {

// Source form of one fixed entry, filled by position. It carries no number of its own: its place
// in kRows decides that, and the trailing remark on a row only repeats it for the reader.
struct RowDef {
  uint16_t flags;
  // Goes unquoted into the SQL of CreateTableSQL, so it has to be a plain identifier. Mixed case
  // is allowed, as in Waste, since AddClass stores a lower-case copy beside it.
  const char* sqlName;
  TDataSetKind kind;
  // True for rows 57 and 65 alone. It ends up in the record class, where it makes CreateTableSQL
  // use LID as primary key instead of ID.
  bool multiLang;
};

// Rows 1..116; the register tables and item lists are generated.
constexpr RowDef kRows[] = {
    {0x1044, "ULVEK_INI", dkFile, false},              // 1 ldIni
    {0x1005, "LOCALINI", dkBasic, false},              // 2 ldLocalIni
    {0x0200, "TABLEINFO", dkBasic, false},             // 3 ldTableInfo
    {0x0209, "TRANSLATOR", dkVisual, false},           // 4 ldTranslator
    {0x0009, "DOSSIER_TRANSLATE", dkVisual, false},    // 5 ldDossierTranslate
    {0x0009, "ADR", dkVisual, false},                  // 6 ldAdr
    {0x0001, "ACCIDENT", dkVisual, false},             // 7 ldAccident
    {0x0009, "REPORTSPEC", dkVisual, false},           // 8 ldReportSpec
    {0x0009, "STATE", dkVisual, false},                // 9 ldState
    {0x0009, "CLASS", dkVisual, false},                // 10 ldClass
    {0x0009, "CLASSWIZARD", dkBasic, false},           // 11 ldClassWizard
    {0x0001, "UA", dkBasic, false},                    // 12 ldUserAgent
    {0x0009, "ACCIDENTCODE", dkVisual, false},         // 13 ldAccidentCode
    {0x0001, "LEGISLATIVA", dkVisual, false},          // 14 ldLegislativa
    {0x0009, "LEGISLATIVA_TYP", dkVisual, false},      // 15 ldLegislativaTyp
    {0x0009, "LEGISLATIVA_PART", dkVisual, false},     // 16 ldLegislativaPart
    {0x0009, "MSDS_TEMPLATE", dkBasic, false},         // 17 ldMsdsTemplate
    {0x0001, "TIS", dkVisual, false},                  // 18 ldTIS
    {0x0001, "NEWS", dkVisual, false},                 // 19 ldNews
    {0x0001, "HELP", dkVisual, false},                 // 20 ldHelp
    {0x0009, "WEBCOLUMNS", dkVisual, false},           // 21 ldWebColumns
    {0x0009, "LABEL", dkVisual, false},                // 22 ldLabel
    {0x0009, "COMMONTRANSLATE", dkVisual, false},      // 23 ldCommonTranslate
    {0x0009, "CARD", dkVisual, false},                 // 24 ldCard
    {0x0001, "IATA", dkVisual, false},                 // 25 ldIATA
    {0x0001, "IMDG", dkVisual, false},                 // 26 ldIMDG
    {0x0009, "ADR_PACKAGINGCODE", dkVisual, false},    // 27 ldADRPackagingCode
    {0x0001, "IATA_IPCG", dkVisual, false},            // 28 ldIATA_IPcg
    {0x0809, "PCNList", dkVisual, false},              // 29 ldPCNList
    {0x0009, "Waste", dkVisual, false},                // 30 ldWaste
    {0x0001, "ReportDefs", dkVisual, false},           // 31 ldReportDefs
    {0x0009, "HP", dkVisual, false},                   // 32 ldHP
    {0x0009, "Ilno", dkVisual, false},                 // 33 ldILNO
    {0x0809, "MSDSCATEGORY", dkVisual, false},         // 34 ldMSDSCategory
    {0x0809, "ECARDDATA", dkVisual, false},            // 35 ldECardData
    {0x0A29, "ECCS", dkVisual, false},                 // 36 ldEccs
    {0x0021, "PRODUCER", dkVisual, false},             // 37 ldProducer
    {0x0221, "MSDS", dkVisual, false},                 // 38 ldMSDS
    {0x0221, "DOCTEMPLATE", dkVisual, false},          // 39 ldDocTemplate
    {0x0829, "SVHC", dkVisual, false},                 // 40 ldSVHC
    {0x0021, "MSDSTEMPLATE", dkVisual, false},         // 41 ldMSDSTemplateData
    {0x0021, "MSDS_TEMPLATETEXT", dkVisual, false},    // 42 ldMSDSTemplateText
    {0x0029, "COLORS_MSDS", dkVisual, false},          // 43 ldColorsMSDS
    {0x0229, "ADR_PACKAGING", dkVisual, false},        // 44 ldAdrPackaging
    {0x0029, "STUDY", dkVisual, false},                // 45 ldStudy
    {0x0084, "AOUI", dkVisual, false},                 // 46 ldAouI
    {0x0084, "MSDSI", dkVisual, false},                // 47 ldMSDSI
    {0x0084, "MSDSTRANSFER", dkVisual, false},         // 48 ldMSDSTransfer
    {0x0084, "EXTTRANSLATE", dkBasic, false},          // 49 ldExtTranslator
    {0x0084, "CMR", dkVisual, false},                  // 50 ldCMR
    {0x0084, "CLASSI", dkVisual, false},               // 51 ldClassI
    {0x0084, "MSDS_TEMPLATETEXTSC", dkVisual, false},  // 52 ldMSDSTemplateTextSC
    {0x0084, "DOSSIERSTUDY", dkVisual, false},         // 53 ldDossierStudy
    {0x0084, "DOSSIERSTUDYD", dkVisual, false},        // 54 ldDossierStudyD
    {0x0084, "DNEL", dkVisual, false},                 // 55 ldDnel
    {0x0084, "PNEC", dkVisual, false},                 // 56 ldPNEC
    {0x0084, "LANGTEMPLATE", dkBasic, true},           // 57 ldLngTemp
    {0x0084, "MSDSMIXTURE", dkVisual, false},          // 58 ldMSDSMixture
    {0x008C, "INFOMAILTYP", dkVisual, false},          // 59 ldInfoMailTyp
    {0x0084, "DOSSIER_TRANSLATETMP", dkBasic, false},  // 60 ldExtDossierTranslate
    {0x0284, "DOSSIERUPDATE", dkBasic, false},         // 61 ldDossierUpdate
    {0x0084, "LDAP", dkVisual, false},                 // 62 ldLDAP
    {0x0084, "PCNHISTORY", dkVisual, false},           // 63 ldPCNHistory
    {0x0084, "PCNTN", dkVisual, false},                // 64 ldPCNTradeNames
    {0x008C, "CUSTOMSTUDY", dkVisual, true},           // 65 ldCustomStudy
    {0x0084, "CUSTOMSTUDYLIST", dkVisual, false},      // 66 ldCustomStudyList
    {0x0084, "CUSTOMCLASS", dkVisual, false},          // 67 ldCustomClass
    {0x0009, "PELNPK", dkVisual, false},               // 68 ldPelNpk
    {0x0009, "PELNPKEU", dkVisual, false},             // 69 ldPelNpkEU
    {0x0009, "LZV", dkVisual, false},                  // 70 ldLZV
    {0x0009, "STATUS", dkVisual, false},               // 71 ldStatus
    {0x0009, "STORAGE_CLASS", dkVisual, false},        // 72 ldStorageClass
    {0x0029, "GHSHP", dkVisual, false},                // 73 ldGHSHP
    {0x0001, "INFO", dkVisual, false},                 // 74 ldInfo
    {0x0001, "TEMPLATE", dkVisual, false},             // 75 ldTemplate
    {0x0004, "TEMP", dkVisual, false},                 // 76 ldTemp
    {0x0004, "TEMP2", dkVisual, false},                // 77 ldTemp2
    {0x0001, "LANGUAGES", dkVisual, false},            // 78 ldLang
    {0x0001, "MODULE", dkVisual, false},               // 79 ldModule
    {0x0004, "UPDATELOG", dkVisual, false},            // 80 ldChangeLog
    {0x0001, "HGHS", dkVisual, false},                 // 81 ldHGHS
    {0x0001, "ANNEXVI", dkVisual, false},              // 82 ldAnnex
    {0x0009, "COLORS", dkVisual, false},               // 83 ldColors
    {0x0009, "ANNEXORGAN", dkVisual, false},           // 84 ldAnnexOrgan
    {0x0009, "DOSSIERNOTE", dkVisual, false},          // 85 ldDossierNote
    {0x0009, "BIOLIMIT", dkVisual, false},             // 86 ldBioLimit
    {0x0740, "COMPANY", dkVisual, false},              // 87 ldCompany
    {0x0540, "FILES", dkVisual, false},                // 88 ldFiles
    {0x0140, "USERS", dkVisual, false},                // 89 ldUser
    {0x0540, "VIEW", dkVisual, false},                 // 90 ldView
    {0x0148, "LSTATUS", dkVisual, false},              // 91 ldStatusL
    {0x0148, "USAGE", dkVisual, false},                // 92 ldUsage
    {0x0148, "STORAGE", dkVisual, false},              // 93 ldStorage
    {0x0340, "ADDON", dkVisual, false},                // 94 ldAddon
    {0x0340, "ADDONPUBLIC", dkVisual, false},          // 95 ldAddonPublic
    {0x0340, "DISTRIBUTOR", dkVisual, false},          // 96 ldDistributor
    {0x0140, "CARS", dkVisual, false},                 // 97 ldCars
    {0x0140, "REPORT", dkVisual, false},               // 98 ldReport
    {0x0148, "ECCSINFO", dkVisual, false},             // 99 ldECCSInfo
    {0x0028, "ADDONCATEGORY", dkVisual, false},        // 100 ldAddonCategory
    {0x0140, "PERSON", dkVisual, false},               // 101 ldAouPerson
    {0x0140, "LABELSAVE", dkVisual, false},            // 102 ldLabelSave
    {0x0340, "INFOMAIL", dkVisual, false},             // 103 ldInfoMail
    {0x0140, "WEBTITLE", dkVisual, false},             // 104 ldWebTitle
    {0x0140, "CONFIG", dkBasic, false},                // 105 ldConfig
    {0x0140, "CARDPROFILE", dkVisual, false},          // 106 ldCardProfile
    {0x0348, "CUSTOMP", dkVisual, false},              // 107 ldCustomP
    {0x0148, "CUSTOMCARD", dkVisual, false},           // 108 ldCustomCard
    {0x0140, "FILTER", dkVisual, false},               // 109 ldFilter
    {0x0140, "PCNCONTACT", dkVisual, false},           // 110 ldPCNContact
    {0x0140, "UFI", dkBasic, false},                   // 111 ldUFI
    {0x0148, "ZPSK", dkVisual, false},                 // 112 ldZPSK
    {0x0540, "Chat", dkBasic, false},                  // 113 ldChat
    {0x0140, "PCNL", dkVisual, false},                 // 114 ldPCNL
    {0x0140, "ECARD", dkVisual, false},                // 115 ldECard
    {0x0140, "ECARDTEXT", dkVisual, false},            // 116 ldECardText
};
// Guards the length and nothing else: two swapped rows still compile, yet each then describes the
// other's number. A row added at the end needs this count, the one for kNames, the loop bound in
// Registry and the bound in LoadDataName raised together.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 116);

// Parallel to kRows: place n - 1 holds the name for number n, so kNames[36] is ldProducer just as
// kRows[36] is PRODUCER. LoadDataName returns these spellings, so changing one changes what its
// callers see.
constexpr const char* kNames[] = {"ldIni",
                                  "ldLocalIni",
                                  "ldTableInfo",
                                  "ldTranslator",
                                  "ldDossierTranslate",
                                  "ldAdr",
                                  "ldAccident",
                                  "ldReportSpec",
                                  "ldState",
                                  "ldClass",
                                  "ldClassWizard",
                                  "ldUserAgent",
                                  "ldAccidentCode",
                                  "ldLegislativa",
                                  "ldLegislativaTyp",
                                  "ldLegislativaPart",
                                  "ldMsdsTemplate",
                                  "ldTIS",
                                  "ldNews",
                                  "ldHelp",
                                  "ldWebColumns",
                                  "ldLabel",
                                  "ldCommonTranslate",
                                  "ldCard",
                                  "ldIATA",
                                  "ldIMDG",
                                  "ldADRPackagingCode",
                                  "ldIATA_IPcg",
                                  "ldPCNList",
                                  "ldWaste",
                                  "ldReportDefs",
                                  "ldHP",
                                  "ldILNO",
                                  "ldMSDSCategory",
                                  "ldECardData",
                                  "ldEccs",
                                  "ldProducer",
                                  "ldMSDS",
                                  "ldDocTemplate",
                                  "ldSVHC",
                                  "ldMSDSTemplateData",
                                  "ldMSDSTemplateText",
                                  "ldColorsMSDS",
                                  "ldAdrPackaging",
                                  "ldStudy",
                                  "ldAouI",
                                  "ldMSDSI",
                                  "ldMSDSTransfer",
                                  "ldExtTranslator",
                                  "ldCMR",
                                  "ldClassI",
                                  "ldMSDSTemplateTextSC",
                                  "ldDossierStudy",
                                  "ldDossierStudyD",
                                  "ldDnel",
                                  "ldPNEC",
                                  "ldLngTemp",
                                  "ldMSDSMixture",
                                  "ldInfoMailTyp",
                                  "ldExtDossierTranslate",
                                  "ldDossierUpdate",
                                  "ldLDAP",
                                  "ldPCNHistory",
                                  "ldPCNTradeNames",
                                  "ldCustomStudy",
                                  "ldCustomStudyList",
                                  "ldCustomClass",
                                  "ldPelNpk",
                                  "ldPelNpkEU",
                                  "ldLZV",
                                  "ldStatus",
                                  "ldStorageClass",
                                  "ldGHSHP",
                                  "ldInfo",
                                  "ldTemplate",
                                  "ldTemp",
                                  "ldTemp2",
                                  "ldLang",
                                  "ldModule",
                                  "ldChangeLog",
                                  "ldHGHS",
                                  "ldAnnex",
                                  "ldColors",
                                  "ldAnnexOrgan",
                                  "ldDossierNote",
                                  "ldBioLimit",
                                  "ldCompany",
                                  "ldFiles",
                                  "ldUser",
                                  "ldView",
                                  "ldStatusL",
                                  "ldUsage",
                                  "ldStorage",
                                  "ldAddon",
                                  "ldAddonPublic",
                                  "ldDistributor",
                                  "ldCars",
                                  "ldReport",
                                  "ldECCSInfo",
                                  "ldAddonCategory",
                                  "ldAouPerson",
                                  "ldLabelSave",
                                  "ldInfoMail",
                                  "ldWebTitle",
                                  "ldConfig",
                                  "ldCardProfile",
                                  "ldCustomP",
                                  "ldCustomCard",
                                  "ldFilter",
                                  "ldPCNContact",
                                  "ldUFI",
                                  "ldZPSK",
                                  "ldChat",
                                  "ldPCNL",
                                  "ldECard",
                                  "ldECardText"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 116);

// Owns the record classes together with the entries that point to them. A copy would hold entries
// that still point into the deque of the original, so pass it on by reference.
struct Registry {
  // Pointers to elements are given out while more are still being added. push_back leaves
  // references to deque elements valid; a vector would move its elements when it grows and leave
  // the earlier entries dangling.
  std::deque<TRecordClass> classes;  // stable addresses
  TTableRegistry entries{};

  const TRecordClass* AddClass(const std::string& sqlName, bool multiLang) {
    // Filled by position: class name, SQL name, lower-case SQL name, language flag. The first
    // three are strings, so a wrong order would compile. Waste becomes TSQLWaste, Waste and waste.
    classes.push_back({"TSQL" + sqlName, sqlName, LowerCaseASCII(sqlName), multiLang});
    return &classes.back();
  }

  // Adds the fixed entries first and then the two generated ranges. The ranges starting at
  // ldtable0 and ldaou0 must not overlap each other or 1 to 116, because a later assignment would
  // silently replace an earlier entry.
  Registry() {
    // i is the LoadData number itself, hence the start at 1 and the shift by one in the row
    // lookup: number 6 reads kRows[5], which is ADR.
    for (int i = 1; i <= 116; ++i) {
      const RowDef& r = kRows[i - 1];
      entries[i] = {r.flags, AddClass(r.sqlName, r.multiLang), static_cast<LoadData>(i), r.kind};
    }
    // One pass adds a pair. With i = 3 it fills number ldtable0 + 3 with TABLE3 and number ldaou0
    // + 3 with AOULIST3. Suffixes start at zero and are not padded.
    for (int i = 0; i < MaxRegisterTables; ++i) {
      int t = ldtable0 + i;
      entries[t] = {0x0040, AddClass("TABLE" + std::to_string(i), false), static_cast<LoadData>(t), dkTable};
      int a = ldaou0 + i;
      entries[a] = {0x0448, AddClass("AOULIST" + std::to_string(i), false), static_cast<LoadData>(a), dkTable};
    }
  }
};

const Registry& TheRegistry() {
  // A local static is built on the first call, even if that call comes from the initialiser of
  // another global object. When several threads arrive first together, the language lets one build
  // it and makes the others wait.
  static const Registry registry;
  return registry;
}

}  // namespace

// Returns the shared table, not a copy, so class pointers taken from it stay valid until static
// objects are destroyed at program end.
const TTableRegistry& TableRegistry() { return TheRegistry().entries; }

// Gives the ld name, not the SQL name: number 1 gives ldIni, whereas its table is called
// ULVEK_INI. Names in the generated ranges are calculated.
std::string LoadDataName(int table) {
  if (table == 0) return "ldNone";
  if (table >= 1 && table <= 116) return kNames[table - 1];
  // Subtracting the start gives back the suffix used in Registry: ldtable0 + 7 gives ldtable7, for
  // the table TABLE7.
  if (IsRegisterTable(table)) return "ldtable" + std::to_string(table - ldtable0);
  if (IsAouList(table)) return "ldaou" + std::to_string(table - ldaou0);
  // A number outside all ranges is not an error here; callers get an empty text.
  return {};
}

// Returns text and runs nothing. The result holds four statements, one for the table and three for
// its indexes, so whatever executes it must go on past the first. Without IF NOT EXISTS, a second
// run on the same database fails.
std::string CreateTableSQL(const TRecordClass& cls) {
  const std::string& t = cls.SqlName;
  // AUTOINCREMENT in SQLite keeps the ids of deleted rows from being given out again. NOCASE makes
  // comparisons ignore the case of ASCII letters, and the index on IndexChar takes over that
  // collation from its column.
  std::string sql = "CREATE TABLE " + t +
                    "(ID INTEGER PRIMARY KEY AUTOINCREMENT, Lang TEXT COLLATE NOCASE, Data TEXT, "
                    "LastModifiedDate INTEGER, IndexChar TEXT COLLATE NOCASE, IndexInt INTEGER);";
  // Index names share one namespace in an SQLite database, so each contains the table name: ADR
  // gets lmd_ADR, i_ADR and c_ADR. The lower-case column names still match, as SQL identifiers
  // ignore case.
  sql += "   CREATE INDEX lmd_" + t + " ON " + t + "(lastmodifieddate);";
  sql += "CREATE INDEX i_" + t + " ON " + t + " (indexint);";
  sql += "CREATE INDEX c_" + t + " ON " + t + " (indexchar);";
  // Turns ID into a plain INTEGER column, followed by ROWID and by LID as the new key. ID may then
  // repeat, and SQLite no longer fills it in by itself. A declared column called ROWID also hides
  // SQLite's built-in rowid under that name.
  if (cls.MultiLang) {
    // Has to match the wording in the CREATE TABLE text letter for letter. If the two drift apart,
    // find returns npos and the table quietly keeps ID as its key.
    static const std::string key = "PRIMARY KEY AUTOINCREMENT";
    static const std::string repl = ",ROWID INTEGER,LID INTEGER PRIMARY KEY AUTOINCREMENT";
    // The replacement contains the key text itself, so the search goes on behind it; starting
    // again at p would find the new copy each time and never end.
    for (size_t p = sql.find(key); p != std::string::npos; p = sql.find(key, p + repl.size()))
      sql.replace(p, key.size(), repl);
  }
  return sql;
}

}  // namespace ulvek
