#pragma once
// The constant table registry: for every table id its record class, its
// flags and the kind of data set that serves it; and the SQL that creates a
// table.

#include <array>
#include <cstdint>
#include <string>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// Registry flags.
enum TRegistryFlag : uint16_t {
  rfReference = 0x0001,       // from the reference packages, kept in the cache file
  rfSyncMarked = 0x0002,      // run time: takes part in the synchronisation
  rfNoSync = 0x0004,          // never synchronised
  rfLanguage = 0x0008,        // rows per language
  rfLocalRows = 0x0020,       // may also hold customer rows (second schema)
  rfUserData = 0x0040,        // not opened at start-up
  rfLocalOnly = 0x0080,       // saves never reach the central server
  rfCustomerSchema = 0x0100,  // all rows belong to the customer schema
  rfChangeHook = 0x0200,      // merges invalidate cached files, columns, views
  rfNotifyRows = 0x0400,      // changed rows are posted to the update window
  rfNoAllLanguage = 0x0800,   // rows of language "A" are not kept
  rfKeepOnStop = 0x1000,      // merges commit even while the update thread closes
};

enum TDataSetKind : uint8_t { dkVisual = 0, dkBasic = 1, dkFile = 2, dkTable = 3 };

// The persistent record class of a table. ClassName is "TSQL" + SqlName.
struct TRecordClass {
  std::string ClassName;
  std::string SqlName;     // keeps its case: "PCNList", "Waste"
  std::string TableName;   // ASCII lower case, used in statements and towards the server
  bool MultiLang = false;  // LID is the key, one id may occur once per language
};

struct TTableRegistryEntry {
  uint16_t Flags = 0;
  const TRecordClass* RecordClass = nullptr;  // none for ldNone
  LoadData Table = ldNone;
  TDataSetKind Kind = dkVisual;
};

using TTableRegistry = std::array<TTableRegistryEntry, LoadDataCount>;

// The constant registry, indexed by table id.
const TTableRegistry& TableRegistry();

// The member name of a table id ("ldEccs", "ldtable3"); empty for ids out of range.
std::string LoadDataName(int table);

// CREATE TABLE of the six columns followed by the three indexes, as one
// multi-statement script; for multi-language classes LID becomes the key.
std::string CreateTableSQL(const TRecordClass& cls);

}  // namespace ulvek
