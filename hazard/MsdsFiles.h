#pragma once
// The safety-data-sheet files of an item or of an SDS library row: the
// stored list [file, date, filetyp, revize, typmsds], read, sorted (type 2
// last, then newest first, then highest revision first), kept in the local
// attachment table and shown as date, revision and type.

#include <QString>
#include <cstdint>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"

namespace ulvek {

struct TMSDSFileRecord {
  RawUTF8 ident;  // left empty here
  RawUTF8 file;
  int filetyp = 0;
  int typmsds = -1;     // 0..3, -1 when not given
  double datum_bl = 0;  // issue date as days since 30 December 1899; 0 missing or invalid
  double revize = 0;
};
using TMSDSFiles = std::vector<TMSDSFileRecord>;

// The date format of stored data: "yyyy-MM-dd".
const TFormatSettings& MSDSDataDateFormat();
// The "eurl" of an SDS library row; empty for an id not above 0 or a missing row.
RawUTF8 GetMSDSUrl(int64_t msdsId);
// The "files" of an SDS library row (id above 0) through ParseMSDSFiles.
void GetMSDSFiles(TMSDSFiles& files, bool store, int64_t msdsId);
// Appends the files of the stored text and sorts the list; with store the
// local attachment table gets one row per file (on the main thread only:
// another thread fills the list and leaves the table alone). Nothing for an
// empty text.
void ParseMSDSFiles(TMSDSFiles& files, const RawUTF8& json, bool store);
// The list from the rows of the local attachment table, sorted.
void LoadMSDSFileDetails(TMSDSFiles& files);
// One element (0 file, 1 date, 2 filetyp, 3 revize, 4 typmsds) of the first
// entry of the value, or of the list when the value is empty; the date in
// the short date format of the formats given.
RawUTF8 GetMSDSFileText(const TMSDSFiles& files, const RawUTF8& value, int element, const TFormatSettings& formats);
RawUTF8 GetMSDSFileText(const TMSDSFiles& files, const RawUTF8& value, int element);
// Date, revision and SDS type name of the first file, on three lines; empty for an empty list.
QString MSDSFilesSummary(const TMSDSFiles& files, const RawUTF8& language);
// The file's date in the short date format (the session's when not given); empty out of range.
RawUTF8 GetMSDSFileDate(const TMSDSFiles& files, int index, const TFormatSettings& formats);
RawUTF8 GetMSDSFileDate(const TMSDSFiles& files, int index);
// The file's revision with the decimal mark of the formats; empty out of range.
RawUTF8 GetMSDSFileRevision(const TMSDSFiles& files, int index, const TFormatSettings& formats);
RawUTF8 GetMSDSFileRevision(const TMSDSFiles& files, int index);
// The file's filetyp; 0 out of range.
int GetMSDSFileType(const TMSDSFiles& files, int index);
// The stored form, in list order.
RawUTF8 MSDSFilesToJSON(const TMSDSFiles& files);
// 0 for no files; the first file's type when it is 1 or 3; else 2 when any file is of type 2; else 0.
int GetMSDSTypeCode(const TMSDSFiles& files);
// Positive when a sorts after b.
int CompareMSDSFiles(const TMSDSFileRecord& a, const TMSDSFileRecord& b);
void SortMSDSFiles(TMSDSFiles& files);

// A date of the stored data format as days since 30 December 1899; 0 when unreadable.
double MSDSDateValue(std::string_view text);

}  // namespace ulvek
