/*
 * Keeps a list of file commands in the caller's TFileUpload and turns it into JSON. AddUploadFile
 * opens a pending record, which HandleUploadMessage settles when a progress message carries its
 * key. CollectUploadFiles instead reads names from stored rows and adds records that are settled
 * from the start. UploadsToJSON writes the list, leaving out records marked ucNotSent.
 */
#include "data/files/FileUploads.h"

#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonDepth.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

struct TUploadType {
  LoadData Table;
  std::string_view Typ;
};
// A table without an entry here gets an empty typ in the JSON. Note that ldMSDSI is listed, not
// ldMSDS: CollectUploadFiles takes ldMSDS but files its records under ldMSDSI.
constexpr TUploadType kUploadTypes[] = {
    {ldDocTemplate, "doctemplate"},
    {ldMSDSI, "msds"},
    {ldTemplate, "template"},
    {ldCompany, "logo"},
    {ldFiles, "files"},
    {ldUser, "user"},
    {ldView, "watermark"},
    {ldAddon, "addon"},
    {ldAddonPublic, "addonpublic"},
    {ldDistributor, "dlogo"},
};

// Indexed by the command value, so the order must follow those values; position 4 gives an empty
// text, as does a value past the end.
constexpr std::string_view kCommandLetters[] = {"a", "d", "c", "r", "", "id"};

// A file text: a JSON array of names stays an array; anything else
// (including a name that merely starts with "[") is one string.
json FileTextValue(const RawUTF8& text) {
  if (!text.empty() && text.front() == '[') {
    json v = ParseJson<json>(text, nullptr, false);
    if (v.is_array()) {
      bool names = true;
      for (const auto& item : v) names = names && item.is_string();
      // An empty array passes as a list of names, while a file called "[1]" parses to an array of
      // numbers and so stays a string.
      if (names) return v;
    }
  }
  return text;
}

// The whole text must be the number: an empty text, "12a", " 12" or a value beyond 64 bits is
// refused. On "12a" id has already been set to 12, so use it only after true.
bool ParseId(const RawUTF8& text, int64_t& id) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  return ec == std::errc() && p == text.data() + text.size();
}

// A JSON number or a text holding a whole number.
bool IsZero(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>() == 0;
  if (v.is_number_float()) return v.get<double>() == 0.0;
  if (v.is_string()) {
    int64_t n = 0;
    return ParseId(v.get<std::string>(), n) && n == 0;
  }
  return false;
}

}  // namespace

std::string_view UploadFileType(LoadData table) {
  for (const auto& t : kUploadTypes)
    if (t.Table == table) return t.Typ;
  return {};
}

std::string_view UploadCommandLetter(uint8_t command) {
  return command < std::size(kCommandLetters) ? kCommandLetters[command] : std::string_view{};
}

int AddUploadFile(TFileUpload& uploads, LoadData table, int64_t rowId) {
  // Without a row the table's number serves as the key, so adding again for the same table reuses
  // its record.
  const int64_t key = rowId == -1 ? static_cast<int64_t>(table) : rowId;
  int index = IndexOfUploadID(uploads, key);
  if (index < 0) {
    uploads.emplace_back();
    index = static_cast<int>(uploads.size()) - 1;
  }
  TUPloadFileRecord& r = uploads[index];
  // The record may be a reused one, so texts from its earlier use are dropped here.
  r.FileName.clear();
  r.NewFileName.clear();
  r.Log.clear();
  r.Lic.clear();
  r.OldLic.clear();
  r.TableID = table;
  r.RowID = key;
  r.Command = ucAdd;
  r.Pending = true;
  return index;
}

// Records a file whose name is already known. AddUploadFile marks the record pending and sets
// ucAdd, so both are overwritten after the call, and HasPendingUpload does not count it.
int AddUploadFileName(TFileUpload& uploads, const RawUTF8& fileText, LoadData table, int64_t rowId, uint8_t command) {
  const int index = AddUploadFile(uploads, table, rowId);
  TUPloadFileRecord& r = uploads[index];
  r.Pending = false;
  r.Command = command;
  r.FileName = fileText;
  return index;
}

// Looks up the row and adds a record for each file it names, with the given command. Nothing is
// added when the id is not a whole number, the table has no data set, the row cannot be read or
// the table has no case below.
void CollectUploadFiles(TFileUpload& uploads, const RawUTF8& rowId, LoadData table, uint8_t command,
                        TAllData* allData) {
  if (!allData) return;
  int64_t id = 0;
  if (!ParseId(rowId, id)) return;
  std::shared_ptr<TBasicData> ds = allData->GetShared(table);
  if (!ds) return;
  const RawUTF8 customer = allData->State ? allData->State->GetCustomerId() : RawUTF8{};
  std::unique_ptr<TSQLUlvekTableDB> row;
  auto read = [&](const TTexts& columns) {
    try {
      row = ds->Select({"id"}, "", qfLimit1, columns, {rowId});
    } catch (const ESqlError&) {
      // A failed query counts as a missing row, so read answers false and the case returns without
      // adding a record.
      row.reset();
    }
    return row && row->HasRows();
  };
  switch (table) {
    case ldMSDS: {
      if (!read({"files"})) return;
      const RawUTF8 files(row->GetU(1, "files"));
      const RawUTF8 lic = ds->GetRowSchema(id);
      // the whole list travels along but is not a file command of its own
      const int whole = AddUploadFileName(uploads, files, ldMSDSI, -1, command);
      // Must follow AddUploadFileName, which has just stored the caller's command; ucNotSent is
      // what keeps the list out of UploadsToJSON.
      uploads[whole].Command = ucNotSent;
      uploads[whole].Lic = lic;
      const json list = ParseJson<json>(files, nullptr, false);
      if (!list.is_array()) return;
      for (size_t i = 0; i < list.size(); ++i) {
        const json& entry = list[i];
        // Only entries with a text name first and a zero third are taken, and the key is the
        // position in the full list, skipped entries included. For
        // [["a.pdf","x",5],["b.pdf","y","0"]] a.pdf is passed over and b.pdf gets RowID 1.
        if (!entry.is_array() || entry.size() < 3 || !entry[0].is_string() || !IsZero(entry[2])) continue;
        const int k =
            AddUploadFileName(uploads, entry[0].get<std::string>(), ldMSDSI, static_cast<int64_t>(i), command);
        uploads[k].Lic = lic;
      }
      return;
    }
    case ldDocTemplate: {
      if (!read({"file"})) return;
      const int k = AddUploadFileName(uploads, RawUTF8(row->GetU(1, "file")), table, -1, command);
      uploads[k].Lic = ds->GetRowSchema(id);
      return;
    }
    case ldTemplate: {
      if (!read({"n", "lic"})) return;
      const int k = AddUploadFileName(uploads, RawUTF8(row->GetU(1, "n")), table, -1, command);
      uploads[k].Lic = RawUTF8(row->GetU(1, "lic"));
      return;
    }
    case ldAddon: {
      // read has to run first, since it fills the row that the filetyp test looks at.
      if (!read({"fname", "filetyp"}) || row->GetU(1, "filetyp") != "0") return;
      const int k = AddUploadFileName(uploads, RawUTF8(row->GetU(1, "fname")), table, -1, command);
      uploads[k].Lic = customer;
      return;
    }
    case ldDistributor: {
      if (!read({"id"})) return;
      const RawUTF8 text(row->GetU(1, "id"));
      const int k = AddUploadFileName(uploads, text, table, -1, command);
      // The id is kept twice, as text in FileName and as a number in Company.
      uploads[k].Company = static_cast<int32_t>(row->GetAsInt64(1, row->FieldIndex("id")));
      uploads[k].Lic = customer;
      return;
    }
    default: return;
  }
}

bool HasPendingUpload(const TFileUpload& uploads, LoadData table) {
  for (const auto& r : uploads)
    if (r.Pending && r.TableID == table) return true;
  return false;
}

// Gives the first record of the table; ldMSDSI can have several, one for the list and one for each
// entry taken from it.
int IndexOfUpload(const TFileUpload& uploads, LoadData table) {
  for (size_t i = 0; i < uploads.size(); ++i)
    if (uploads[i].TableID == table) return static_cast<int>(i);
  return -1;
}

int IndexOfUploadID(const TFileUpload& uploads, int64_t rowId) {
  for (size_t i = 0; i < uploads.size(); ++i)
    if (uploads[i].RowID == rowId) return static_cast<int>(i);
  return -1;
}

RawUTF8 UploadsToJSON(const TFileUpload& uploads, LoadData table) {
  json list = json::array();
  for (const auto& r : uploads) {
    // ldNone selects records of every table.
    if (r.Command == ucNotSent || (table != ldNone && r.TableID != table)) continue;
    // built as values: file names are the user's and must not add members
    json o = json::object();
    o["typ"] = std::string(UploadFileType(r.TableID));
    o["cmd"] = std::string(UploadCommandLetter(r.Command));
    o["uf"] = FileTextValue(r.FileName);
    o["nf"] = FileTextValue(r.NewFileName);
    o["olic"] = r.OldLic;
    o["lic"] = r.Lic;
    o["comp"] = r.Company;
    o["log"] = r.Log;
    list.push_back(std::move(o));
  }
  // With no record left the result is an empty text, not "[]".
  if (list.empty()) return {};
  // The replace handler puts a substitute character for invalid UTF-8 in a name, where the default
  // would throw.
  return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Returns the record's index only when an upload has succeeded. The result is -1 while it is still
// running, for an unknown tag and after a failure; info is filled in each case, so its State tells
// these apart.
int HandleUploadMessage(TFileUpload& uploads, const TWindowMessage& message, TThreadProgressInfo& info) {
  DecodeProgressMessage(message, info);
  if (info.State == UploadStateRequest || info.State == UploadStateUploading) return -1;
  const int index = IndexOfUploadID(uploads, info.Tag);
  if (index < 0) return -1;
  TUPloadFileRecord& r = uploads[index];
  r.Pending = false;
  if (info.State == UploadStateOk) {
    r.FileName = info.Text;
    return index;
  }
  // Any other state ends the upload without a file; the record stays in the list, so indexes held
  // elsewhere remain valid, but it is no longer written to the JSON.
  r.Command = ucNotSent;
  return -1;
}

// Drops only the flag, so HasPendingUpload answers false while the records and their commands
// stay.
void ClearPendingUploads(TFileUpload& uploads) {
  for (auto& r : uploads) r.Pending = false;
}

}  // namespace ulvek
