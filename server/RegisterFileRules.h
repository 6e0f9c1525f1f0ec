#pragma once
// The rules of the register-file editor and of the merge of register files
// that need no window: the lists of companies and source files a user may
// choose from, the check of a file's name within its company, the record
// keys a save writes (a new file, its copy, a rename or a move), and the
// checks and record of a merge. The central server carries out the copy and
// the merge from these keys.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TBasicData;

// One entry of the company or file list: the row id as text, the name, the
// file's storage name (files only) and, for a company, its branch, for a
// file the display text of its company.
struct TRec {
  RawUTF8 ID;
  QString Name;
  RawUTF8 FileName;
  QString Caption;
};
using TRecs = std::vector<TRec>;

struct TCopyFileList {
  TRecs Files;
  TRecs Companies;
  RawUTF8 Customer;  // the customer whose companies and files are listed
};

// A company as the lists show it: its name, with the trimmed branch in
// brackets when there is one.
QString CompanyDisplayText(const QString& name, const QString& branch);

// The companies (by name) and the register files (by name, case ignored)
// the user may choose from; permitted empty: every company.
TCopyFileList LoadFileFormLists(TBasicData* companies, TBasicData* files, const std::vector<int32_t>& permitted,
                                const RawUTF8& customer);
// The entry text of a source file: its name, ", " and its company.
QString SourceFileText(const TRec& file);

// --- the name of a file ---

enum class TFileNameCheck : uint8_t { Ok, Empty, Taken };
// A stored file that carries the name being checked.
struct TNamedFileRow {
  int64_t ID = 0;
  QString Name;
  int64_t Company = 0;
};
// Empty names are refused; a name is taken when another file (not ownId) of
// the same company has exactly the trimmed name. Files of other companies
// may share it.
TFileNameCheck CheckFileNameRows(const QString& name, int64_t company, int64_t ownId,
                                 const std::vector<TNamedFileRow>& sameName);
// The stored files whose name is the trimmed name.
std::vector<TNamedFileRow> FilesNamed(TBasicData* files, const QString& name);

// --- the record of a save ---

struct TFileRecordInput {
  QString Name;
  int64_t Company = 0;
  bool NewFile = false;
  bool Copy = false;           // a new file copied from another
  RawUTF8 SourceFileName;      // the storage name of the source
  RawUTF8 Customer;            // the logged-in customer
  bool LeaveOutOperations = true;  // the copy leaves out the operation data
};
// Writes "name" and "no", and for a copied new file "cf", "cs" and "cr";
// every other save carries no copy keys.
void WriteFileRecordKeys(nlohmann::ordered_json& document, const TFileRecordInput& input);

// --- the merge ---

enum class TMergeCheck : uint8_t { Ok, NameEmpty, NameTaken, NoFiles, TooFewFiles };
// The checks of the merge dialog in their order. The chosen files are
// counted from the picked values: a file whose name holds ", " is still one.
TMergeCheck CheckMerge(const QString& name, bool nameTaken, const QString& filesText,
                       const std::vector<RawUTF8>& picked);
// Whether any register file (of any company) has the trimmed name.
bool AnyFileNamed(TBasicData* files, const QString& name);
// The storage names a pick stored (a JSON array text); none for anything else.
std::vector<RawUTF8> PickedFileNames(const RawUTF8& dataText);
// The company of the file with that storage name; 0 when there is none.
int64_t CompanyOfFile(TBasicData* files, const RawUTF8& fileName);
// The keys of the new file of a merge: "no", "name", "m" (the picked
// storage names as a JSON array text) and "mr".
void WriteMergeRecordKeys(nlohmann::ordered_json& document, int64_t company, const QString& name,
                          const std::vector<RawUTF8>& picked, bool deleteSources);

}  // namespace ulvek
