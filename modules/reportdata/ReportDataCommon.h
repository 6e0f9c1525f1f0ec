#pragma once
// What the data builders of the report dialogs share: translations and
// column captions in the report language, result tables built from cells,
// the register files the user may see and the item rows of one of them
// (the open copy, else the central server's).
//
// Headless; main thread.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/ColumnsInfo.h"

namespace ulvek {

class TBasicData;
class TSQLUlvekTableDB;

// The language to load column lists and translations in: empty for the
// current data language.
RawUTF8 ReportTextLanguage(const RawUTF8& language);
// A field ("t", "t2", "h") of the translator row of a key; empty when none.
QString ReportTranslation(const RawUTF8& key, const char* field, const RawUTF8& language);
// The texts of a translator row's JSON array member ("v").
TTexts ReportTranslationList(const RawUTF8& key, const char* member, const RawUTF8& language);
// A column list ("table", "aoui", "eccs") in the language.
TColumnsInfo ReportColumnList(const char* name, const RawUTF8& language);
// A column's caption; the key itself when the list has none.
QString ReportColumnCaption(const TColumnsInfo& columns, std::string_view key);

// A result of rows whose first cell is the row number "ID", kept apart from
// the printed columns.
std::unique_ptr<TSQLUlvekTableDB> ReportRowsResult(std::vector<std::string> names,
                                                   std::vector<std::optional<std::string>> cells);

// A register file of the customer (a FILES row).
struct TReportFile {
  int64_t Id = 0;
  int64_t Company = 0;
  RawUTF8 FileName;  // the server table
  QString Name;
};
// Every register file, in the FILES table's order.
std::vector<TReportFile> ReportRegisterFiles();
// The files the logged-in user may not see (those of companies outside his
// list); none for a user without a list.
std::vector<TReportFile> ForbiddenRegisterFiles();
// Whether the user may see the file of that server table name; false for
// an unknown file.
bool MayReadRegisterFile(const RawUTF8& fileName);
// The shown name of a register file by its server table name.
QString RegisterFileShownName(const RawUTF8& fileName);
// The item rows of a register file with the fields: the open copy's rows,
// else the central server's ("requestdata" under the customer's schema).
// Nothing for a file the user may not see or that cannot be read.
std::unique_ptr<TSQLUlvekTableDB> RegisterFileItemRows(const RawUTF8& fileName, const TTexts& fields);
// The same rows handed one by one to a reader as their JSON documents,
// without a result table of them (a report over thousands of items reads
// each row once). False when the rows cannot be read.
using TItemDocumentReader = std::function<void(std::string_view document)>;
bool ForEachRegisterFileItem(const RawUTF8& fileName, const TItemDocumentReader& reader);
bool ForEachItemDocument(TBasicData& rows, const TItemDocumentReader& reader);
// Whether a register file of that server table name is open here.
bool RegisterFileIsOpen(const RawUTF8& fileName);

// The values of a pick edit's data: the members of a JSON array text
// (numbers and texts as written), else the trimmed text itself.
TTexts PickedDataValues(const RawUTF8& data);

}  // namespace ulvek
