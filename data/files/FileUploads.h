#pragma once
// The pending file operations of a record being edited: the editors add a
// record per attached file, the list travels as JSON with the record's save
// or deletion, and the upload notifications mark the records done or failed.

#include <cstdint>
#include <string>
#include <vector>

#include "data/base/ThreadMessages.h"
#include "data/base/UlvekTypes.h"
#include "data/store/AllData.h"

namespace ulvek {

// Command letters by index; 4 marks a record that is not sent.
enum TUploadCommand : uint8_t {
  ucAdd = 0,      // "a"
  ucDelete = 1,   // "d"
  ucCopy = 2,     // "c"
  ucRename = 3,   // "r"
  ucNotSent = 4,  // failed or superseded
  ucId = 5,       // "id"
};

// The request states an upload notification carries (the transport's
// numbering): Ok, still in flight, a part confirmed.
constexpr uint8_t UploadStateOk = 0;
constexpr uint8_t UploadStateRequest = 4;
constexpr uint8_t UploadStateUploading = 9;

struct TUPloadFileRecord {
  int64_t RowID = 0;  // the row of the file; the table id when there is no row
  LoadData TableID = ldNone;
  uint8_t Command = ucAdd;
  RawUTF8 FileName;     // a name, or a JSON array text of names
  RawUTF8 NewFileName;  // likewise
  RawUTF8 Log;
  RawUTF8 Lic;     // the customer id the file belongs to
  RawUTF8 OldLic;  // the previous customer id
  int32_t Company = 0;
  bool Pending = false;
};

using TFileUpload = std::vector<TUPloadFileRecord>;

// The "typ" of a table's files; empty for a table without files.
std::string_view UploadFileType(LoadData table);
// The letter of a command; empty for 4 and unknown commands.
std::string_view UploadCommandLetter(uint8_t command);

// Finds the record of a row id (the table id when rowId is -1) or appends
// one; clears its texts and makes it a pending "a" of the table. Its index.
int AddUploadFile(TFileUpload& uploads, LoadData table, int64_t rowId = -1);
// AddUploadFile, then not pending, the command and the file text.
int AddUploadFileName(TFileUpload& uploads, const RawUTF8& fileText, LoadData table, int64_t rowId, uint8_t command);
// Adds the files of a stored row (MSDS, DOCTEMPLATE, TEMPLATE, ADDON,
// DISTRIBUTOR) with a command; other tables and missing rows add nothing.
void CollectUploadFiles(TFileUpload& uploads, const RawUTF8& rowId, LoadData table, uint8_t command,
                        TAllData* allData = GetAllData());
bool HasPendingUpload(const TFileUpload& uploads, LoadData table);
int IndexOfUpload(const TFileUpload& uploads, LoadData table);
int IndexOfUploadID(const TFileUpload& uploads, int64_t rowId);
// The JSON array of the records to send (those of one table, or all for
// ldNone); an empty text when there is none.
RawUTF8 UploadsToJSON(const TFileUpload& uploads, LoadData table = ldNone);
// Matches an upload notification to its record: on Ok the record takes the
// server's file name and its index is the answer; a failure marks it not
// sent. -1 while the upload runs, on failure and when nothing matches.
int HandleUploadMessage(TFileUpload& uploads, const TWindowMessage& message, TThreadProgressInfo& info);
void ClearPendingUploads(TFileUpload& uploads);

}  // namespace ulvek
