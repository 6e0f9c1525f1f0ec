#pragma once
// The rules of the copy of a record under a new name that need no window:
// which key holds a table's name and whether its rows carry documents, the
// free name a copy proposes ("N (1)", "N (2)", ...), which records of a
// record set get the new name, and the documents of the source as file
// operations for the central server (or the copy's reference to them
// emptied when they stay behind).

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/files/FileUploads.h"
#include "data/store/ColumnsInfo.h"

namespace ulvek {

class TAllData;
class TBasicData;

struct TCopyNameKey {
  RawUTF8 Key;
  bool DocumentsOffered = false;
};
// The name key of a table; a table without its own entry uses "t" when its
// column list has one, else the key of its first column.
TCopyNameKey CopyNameKeyOf(int table, const TColumnsInfo* columns);

// Strict: the base name itself when it is free, else empty. Proposing: the
// first of "base (n)", "base (n + 1)", ... that is free.
QString UniqueCopyName(const QString& base, int n, bool strict, const std::function<bool(const QString&)>& taken);
// Whether a row of the table has exactly that text under the key.
bool CopyNameTaken(TBasicData* data, const RawUTF8& key, const QString& name);

// Whether the new name goes into every language's record: only when the set
// keeps a record per language and the name column is not of the
// multi-language type.
bool CopyRenamesEveryLanguage(bool recordPerLanguage, uint8_t nameColumnType);

// Whether rows of the table carry documents (SDS items, templates, add-ons).
bool CopyCarriesDocuments(int table);
// The documents of the source row as copy operations: from the source's
// owner ("olic") to the copy's ("lic"); an SDS item also names its source
// row ("comp").
TFileUpload CopyDocumentOperations(int table, int64_t sourceId, const RawUTF8& sourceSchema,
                                   const RawUTF8& copySchema, TAllData* allData);
// The copy's reference to documents that stay behind: "files" an empty
// list, "file" and "fname" empty.
void LeaveDocumentsBehind(int table, nlohmann::ordered_json& document);

}  // namespace ulvek
