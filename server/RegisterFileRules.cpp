/*
 * Turns rows of the company and register-file tables into plain lists and plain answers, and
 * writes the keys of a save or merge into a JSON record. The readers take a data set pointer that
 * may be null; they log a failed read and carry on, so their callers see the same result as for no
 * rows. The checks work on values handed to them and touch no table: FilesNamed supplies the rows
 * for CheckFileNameRows, AnyFileNamed the flag for CheckMerge, and PickedFileNames the list that
 * CheckMerge counts and WriteMergeRecordKeys stores. No state is kept between calls.
 */
#include "server/RegisterFileRules.h"

#include <algorithm>

#include "data/base/LogDropped.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// An empty list means no restriction, not that nothing is permitted. With {3, 5}, company 5 passes
// and company 4 does not.
bool FileRulePermits(const std::vector<int32_t>& permitted, int64_t company) {
  return permitted.empty() || std::find(permitted.begin(), permitted.end(), company) != permitted.end();
}

// Every row of a table with the columns; none when it cannot be read.
std::unique_ptr<TSQLUlvekTableDB> FileRuleRows(TBasicData* data, const TTexts& columns) {
  if (!data) return nullptr;
  try {
    return data->Select({}, "", 0, columns, {});
  } catch (const std::exception&) {
    LogDroppedException("reading the register files and companies");
    return nullptr;
  }
}

}  // namespace

QString CompanyDisplayText(const QString& name, const QString& branch) {
  const QString b = branch.trimmed();
  return b.isEmpty() ? name : name + QStringLiteral(" (") + b + QLatin1Char(')');
}

QString SourceFileText(const TRec& file) { return file.Name + QStringLiteral(", ") + file.Caption; }

TCopyFileList LoadFileFormLists(TBasicData* companies, TBasicData* files, const std::vector<int32_t>& permitted,
                                const RawUTF8& customer) {
  TCopyFileList lists;
  lists.Customer = customer;
  // Companies are read before files because each file's caption is looked up in the list built
  // here.
  if (auto rows = FileRuleRows(companies, {"n", "p"})) {
    // Rows count from 1 up to and including RowCount.
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const int64_t id = rows->GetID(r);
      if (!FileRulePermits(permitted, id)) continue;
      lists.Companies.push_back(
          {std::to_string(id), UTF8ToText(rows->GetU(r, "n")), {}, UTF8ToText(rows->GetU(r, "p"))});
    }
  }
  if (auto rows = FileRuleRows(files, {"name", "filename", "no"})) {
    const int noColumn = rows->FieldIndex("no");
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const int64_t company = rows->GetAsInt64(r, noColumn);
      if (!FileRulePermits(permitted, company)) continue;
      TRec file{std::to_string(rows->GetID(r)), UTF8ToText(rows->GetU(r, "name")),
                          RawUTF8(rows->GetU(r, "filename")), {}};
      // A file keeps an empty caption when its company is not in the list, for example because the
      // company rows could not be read.
      for (const TRec& c : lists.Companies)
        if (c.ID == std::to_string(company)) file.Caption = CompanyDisplayText(c.Name, c.Caption);
      lists.Files.push_back(std::move(file));
    }
    // The sort is stable, so names that differ only in case stay in the order they were read.
    std::stable_sort(lists.Files.begin(), lists.Files.end(), [](const TRec& a, const TRec& b) {
      return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
  }
  return lists;
}

TFileNameCheck CheckFileNameRows(const QString& name, int64_t company, int64_t ownId,
                                 const std::vector<TNamedFileRow>& sameName) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return TFileNameCheck::Empty;
  for (const TNamedFileRow& row : sameName) {
    // Skipping the file's own row lets it be saved under an unchanged name. With file 7 named
    // "Main" in company 3, checking "Main" for ownId 7 gives Ok, while for ownId 9 it gives Taken.
    if (row.ID == ownId) continue;
    // The comparison is exact and respects case, whatever the query that supplied the rows
    // matched.
    if (row.Company == company && row.Name == trimmed) return TFileNameCheck::Taken;
  }
  return TFileNameCheck::Ok;
}

std::vector<TNamedFileRow> FilesNamed(TBasicData* files, const QString& name) {
  std::vector<TNamedFileRow> out;
  if (!files) return out;
  try {
    auto rows = files->Select({"name"}, "", 0, {"name", "no"}, {StringToUTF8Text(name.trimmed())});
    if (!rows) return out;
    const int noColumn = rows->FieldIndex("no");
    for (int r = 1; r <= rows->RowCount(); ++r)
      out.push_back({rows->GetID(r), UTF8ToText(rows->GetU(r, "name")), rows->GetAsInt64(r, noColumn)});
  } catch (const std::exception&) {
    LogDroppedException("reading the register files of a name");
  }
  return out;
}

void WriteFileRecordKeys(json& document, const TFileRecordInput& input) {
  document["name"] = StringToUTF8Text(input.Name.trimmed());
  document["no"] = input.Company;
  // The record may still hold copy keys from earlier; they are erased first so that a rename or a
  // move does not ask for a copy again.
  for (const char* key : {"cf", "cs", "cr"}) document.erase(key);
  if (!input.NewFile || !input.Copy) return;
  document["cf"] = input.SourceFileName;
  document["cs"] = input.Customer;
  document["cr"] = input.LeaveOutOperations ? 1 : 0;
}

TMergeCheck CheckMerge(const QString& name, bool nameTaken, const QString& filesText,
                       const std::vector<RawUTF8>& picked) {
  // The order decides which answer is given when several checks fail: a blank name with no files
  // chosen reports NameEmpty.
  if (name.trimmed().isEmpty()) return TMergeCheck::NameEmpty;
  if (nameTaken) return TMergeCheck::NameTaken;
  if (filesText.trimmed().isEmpty() || picked.empty()) return TMergeCheck::NoFiles;
  if (picked.size() < 2) return TMergeCheck::TooFewFiles;
  return TMergeCheck::Ok;
}

bool AnyFileNamed(TBasicData* files, const QString& name) { return !FilesNamed(files, name).empty(); }

std::vector<RawUTF8> PickedFileNames(const RawUTF8& dataText) {
  std::vector<RawUTF8> names;
  const json list = ParseJson<json>(dataText, nullptr, false);
  if (!list.is_array()) return names;
  // Entries that are not strings or are empty are skipped: ["a", "", 5, "b"] gives "a" and "b".
  for (const json& v : list)
    if (v.is_string() && !v.get<std::string>().empty()) names.push_back(v.get<std::string>());
  return names;
}

int64_t CompanyOfFile(TBasicData* files, const RawUTF8& fileName) {
  if (!files || fileName.empty()) return 0;
  try {
    auto rows = files->Select({"filename"}, "", qfLimit1, {"no"}, {fileName});
    // 0 stands for no match as well as for a failed read, so a caller cannot tell the two apart.
    return rows && rows->HasRows() ? rows->GetAsInt64(1, rows->FieldIndex("no")) : 0;
  } catch (const std::exception&) {
    LogDroppedException("reading the company of a register file");
    return 0;
  }
}

void WriteMergeRecordKeys(json& document, int64_t company, const QString& name, const std::vector<RawUTF8>& picked,
                          bool deleteSources) {
  // Starting from an explicit array makes an empty pick "[]"; a default json value would be
  // written as "null".
  json list = json::array();
  for (const RawUTF8& p : picked) list.push_back(p);
  document["no"] = company;
  document["name"] = StringToUTF8Text(name.trimmed());
  // The list is stored as text inside the record, not as a nested array, in the form
  // PickedFileNames reads.
  document["m"] = list.dump();
  document["mr"] = deleteSources ? 1 : 0;
}

}  // namespace ulvek
