/*
 * Turns the stored JSON list of safety-data-sheet files into records and back, and supplies the
 * texts shown for a file. Text from a library row or from the caller goes through ParseMSDSFiles,
 * which appends, sorts and may write the list to the local attachment table; LoadMSDSFileDetails
 * reads that table back. Dates are held as day counts and turned into text when stored or shown.
 * The summary and the type code start from the first entry, so they rely on the list being sorted.
 */
#include "hazard/MsdsFiles.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "data/base/LogDropped.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"
#include "platform/MainThread.h"
#include "server/LanguageLists.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

QDate DateOfValue(double value) { return ZeroDate().addDays(static_cast<int64_t>(value)); }

// A day count of 0 is written as 1899-12-30 and comes back from MSDSDateValue as 0, so a missing
// date survives storing.
RawUTF8 DataDateText(double value) { return DateOfValue(value).toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

// A missing or blank item gives empty, but filled text that is no number gives 0. Text that is no
// integer is read as a float and loses its fraction, so "2.7" becomes 2.
int IntItem(const TRawUTF8Array& row, size_t index, int empty) {
  if (index >= row.size()) return empty;
  const RawUTF8 text = TrimUTF8(row[index]);
  if (text.empty()) return empty;
  return static_cast<int>(TextToInt64Def(text, static_cast<int64_t>(TextToFloatDef(text, 0))));
}

double FloatItem(const TRawUTF8Array& row, size_t index) {
  if (index >= row.size()) return 0;
  return TextToFloatDef(TrimUTF8(row[index]), 0);
}

bool InRange(const TMSDSFiles& files, int index) { return index >= 0 && index < static_cast<int>(files.size()); }

// Writes the list into the local attachment table, rows 1..n in list order.
void StoreMSDSFiles(const TMSDSFiles& files) {
  auto table = RegistryDataSet(ldMSDSI);
  if (!table) return;
  const int64_t stamp = QDateTime::currentMSecsSinceEpoch();
  json rows = json::array();
  int64_t id = 0;
  for (const TMSDSFileRecord& f : files) {
    json data = {{"file", f.file},
                 {"datum_bl", DataDateText(f.datum_bl)},
                 {"filetyp", f.filetyp},
                 {"revize", f.revize},
                 {"typmsds", f.typmsds}};
    rows.push_back({{"id", ++id}, {"data", data.dump()}, {"lang", "A"}, {"lastmodifieddate", stamp}, {"state", 1}});
  }
  // A failure is logged and goes no further: the caller keeps its list, though the table may then
  // not match it.
  try {
    table->EnsureTable();
    // The old rows go before the test for an empty list, so storing an empty list clears the
    // table.
    table->DeleteAll();
    if (rows.empty()) return;
    int64_t maxDate = 0;
    TUpdateRecordArray updates;
    table->ApplyUpdates(rows.dump(), maxDate, updates);
  } catch (const std::exception&) {
    LogDroppedException("storing the safety-data-sheet files");
  }
}

}  // namespace

const TFormatSettings& MSDSDataDateFormat() {
  static const TFormatSettings format = [] {
    TFormatSettings f;
    f.DateSeparator = '-';
    // The "/" stands for DateSeparator, so the pattern means dates such as 2024-03-15.
    f.ShortDateFormat = "yyyy/MM/dd";
    return f;
  }();
  return format;
}

// The inverse of DateOfValue: 1900-01-01 gives 2, two days after the zero date.
double MSDSDateValue(std::string_view text) {
  const RawUTF8 trimmed = TrimUTF8(text);
  if (trimmed.empty()) return 0;
  const std::optional<QDate> date = ParseDateText(trimmed, MSDSDataDateFormat());
  if (!date || !date->isValid()) return 0;
  return static_cast<double>(ZeroDate().daysTo(*date));
}

RawUTF8 GetMSDSUrl(int64_t msdsId) {
  if (msdsId <= 0) return {};
  auto rows = QuietSelectByID(ldMSDS, {"eurl"}, msdsId);
  return rows ? RawUTF8(rows->GetU(1, "eurl")) : RawUTF8();
}

// Entries already in files stay; an id not above 0 or a missing row leaves list and table
// untouched.
void GetMSDSFiles(TMSDSFiles& files, bool store, int64_t msdsId) {
  if (msdsId <= 0) return;
  auto rows = QuietSelectByID(ldMSDS, {"files"}, msdsId);
  if (rows) ParseMSDSFiles(files, RawUTF8(rows->GetU(1, "files")), store);
}

// New entries are sorted together with those already present, and storing writes the whole list,
// not just the new ones. Empty text returns before that, so the table keeps its earlier rows.
void ParseMSDSFiles(TMSDSFiles& files, const RawUTF8& text, bool store) {
  if (IsJSONEmpty(text)) return;
  for (const TRawUTF8Array& row : ParseJSONArrayOfArrays(text)) {
    TMSDSFileRecord f;
    // Short rows are accepted: ["a.pdf"] gives that file with date 0, revision 0 and both types
    // -1.
    f.file = row.empty() ? RawUTF8() : row[0];
    f.datum_bl = row.size() > 1 ? MSDSDateValue(row[1]) : 0;
    f.filetyp = IntItem(row, 2, -1);
    f.revize = FloatItem(row, 3);
    f.typmsds = IntItem(row, 4, -1);
    files.push_back(std::move(f));
  }
  if (files.size() > 1) SortMSDSFiles(files);
  // the attachment table belongs to the windows of the main thread
  if (store && IsMainThread()) StoreMSDSFiles(files);
}

// Replaces the list instead of appending, so it ends up empty when the query gives no result.
void LoadMSDSFileDetails(TMSDSFiles& files) {
  files.clear();
  auto rows = QuietSelect(ldMSDSI, {}, "", qfOrderBy, {"file", "datum_bl", "filetyp", "revize", "typmsds"}, {});
  if (!rows) return;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    TMSDSFileRecord f;
    f.file = RawUTF8(rows->GetU(r, "file"));
    f.datum_bl = MSDSDateValue(rows->GetU(r, "datum_bl"));
    // Wrapped as a one-item row so that a blank table value becomes -1 by the same rule as in the
    // stored list.
    f.filetyp = IntItem({RawUTF8(rows->GetU(r, "filetyp"))}, 0, -1);
    f.revize = TextToFloatDef(TrimUTF8(rows->GetU(r, "revize")), 0);
    f.typmsds = IntItem({RawUTF8(rows->GetU(r, "typmsds"))}, 0, -1);
    files.push_back(std::move(f));
  }
  SortMSDSFiles(files);
}

RawUTF8 GetMSDSFileText(const TMSDSFiles& files, const RawUTF8& value, int element, const TFormatSettings& formats) {
  // The list is turned into its JSON form so that both sources take the same path below.
  const RawUTF8 text = IsJSONEmpty(value) ? MSDSFilesToJSON(files) : value;
  const TRawUTF8ArrayArray rows = ParseJSONArrayOfArrays(text);
  // The first row's own length is the limit, so an element missing from a short row gives empty
  // text.
  if (rows.empty() || element < 0 || element >= static_cast<int>(rows[0].size())) return {};
  const RawUTF8& item = rows[0][element];
  if (element != 1) return item;
  return ConvertDateText(item, MSDSDataDateFormat(), formats).toStdString();
}

RawUTF8 GetMSDSFileText(const TMSDSFiles& files, const RawUTF8& value, int element) {
  return GetMSDSFileText(files, value, element, LocalFormatSettings());
}

QString MSDSFilesSummary(const TMSDSFiles& files, const RawUTF8& language) {
  if (files.empty()) return {};
  // The code is 0 to 3 whatever the records hold, so it can index the names below without a test
  // for negative values.
  const int code = GetMSDSTypeCode(files);
  QString typeName;
  if (language.empty() || IsCurrentLanguage(language)) {
    typeName = SmallTextTranslation("msdstyp" + std::to_string(code), TTextContext{{}, LocalFormatSettings()});
  } else if (TAllData* all = GetAllData()) {
    try {
      if (auto rows = all->GetTranslations({"cmb_typmsds"}, 0, language)) {
        // A code past the end of the names, like a failed lookup, leaves the type line blank while
        // date and revision still show.
        const TRawUTF8Array names = JSONArrayToRawUTF8Array(rows->LookupU("cmb_typmsds", "n", "t2"));
        if (code < static_cast<int>(names.size())) typeName = QString::fromStdString(names[code]);
      }
    } catch (const std::exception&) {
      LogDroppedException("reading the names of the SDS types");
    }
  }
  return QString::fromStdString(GetMSDSFileDate(files, 0)) + QStringLiteral("\r\n") +
         QString::fromStdString(GetMSDSFileRevision(files, 0)) + QStringLiteral("\r\n") + typeName;
}

RawUTF8 GetMSDSFileDate(const TMSDSFiles& files, int index, const TFormatSettings& formats) {
  if (!InRange(files, index)) return {};
  return FormatDate(DateOfValue(files[index].datum_bl), formats).toStdString();
}

RawUTF8 GetMSDSFileDate(const TMSDSFiles& files, int index) {
  return GetMSDSFileDate(files, index, LocalFormatSettings());
}

RawUTF8 GetMSDSFileRevision(const TMSDSFiles& files, int index, const TFormatSettings& formats) {
  if (!InRange(files, index)) return {};
  RawUTF8 text = FloatToEnglishText(files[index].revize);
  // With a comma as decimal mark, revision 2.5 is shown as "2,5".
  std::replace(text.begin(), text.end(), '.', formats.DecimalSeparator);
  return text;
}

RawUTF8 GetMSDSFileRevision(const TMSDSFiles& files, int index) {
  return GetMSDSFileRevision(files, index, LocalFormatSettings());
}

// 0 means there is no such file; a file stored without a filetyp answers -1.
int GetMSDSFileType(const TMSDSFiles& files, int index) { return InRange(files, index) ? files[index].filetyp : 0; }

RawUTF8 MSDSFilesToJSON(const TMSDSFiles& files) {
  json list = json::array();
  for (const TMSDSFileRecord& f : files)
    list.push_back(json::array({f.file, DataDateText(f.datum_bl), f.filetyp, f.revize, f.typmsds}));
  return list.dump();
}

// Expects a sorted list: types [1, 2] give 1, [0, 2] give 2, and [0, 3] give 0, because a 3 counts
// only in first place.
int GetMSDSTypeCode(const TMSDSFiles& files) {
  if (files.empty()) return 0;
  if (files[0].typmsds == 1 || files[0].typmsds == 3) return files[0].typmsds;
  for (const TMSDSFileRecord& f : files)
    if (f.typmsds == 2) return 2;
  return 0;
}

// Only type 2 has a rank of its own. Types 0 and 3 tie and the newer date decides, whereas a type
// 2 file stays behind a type 0 file even when it is newer.
int CompareMSDSFiles(const TMSDSFileRecord& a, const TMSDSFileRecord& b) {
  if (a.typmsds != b.typmsds) {
    if (a.typmsds == 2) return 1;
    if (b.typmsds == 2) return -1;
  }
  if (a.datum_bl != b.datum_bl) return a.datum_bl > b.datum_bl ? -1 : 1;
  if (a.revize != b.revize) return a.revize > b.revize ? -1 : 1;
  return 0;
}

void SortMSDSFiles(TMSDSFiles& files) {
  // Stable, so files equal in rank, date and revision keep their order in the list.
  std::stable_sort(files.begin(), files.end(),
                   [](const TMSDSFileRecord& a, const TMSDSFileRecord& b) { return CompareMSDSFiles(a, b) < 0; });
}

}  // namespace ulvek
