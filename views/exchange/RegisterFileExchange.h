#pragma once
// The exchange files of one open register file: the whole file as one JSON
// document (exported, and imported again through the central server's
// "tableimport"), the items overview workbook, the amounts workbook (one
// sheet per workplace) whose amount column comes back as a CSV file that the
// central server applies ("customimport"), and the upload of any file for
// that custom import. No state of its own: the import dialog calls these with
// itself as owner (errors are shown over it) and as the target of the thread
// messages.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekTypes.h"
#include "data/files/FileUploads.h"
#include "platform/Messages.h"

class QObject;

namespace ulvek {

class TAllData;
class TWorksheet;
class THTTPStaticThread;

// One exported table row.
struct TExportRecord {
  int64_t ID = 0;
  RawUTF8 Data;  // the row's JSON document, written as raw JSON
  RawUTF8 Lang;
  int32_t IndexInt = 0;
  RawUTF8 IndexChar;
  // Data already parsed while the row was read (none: parsed when written)
  std::shared_ptr<const nlohmann::ordered_json> Parsed;
  // Data is the JSON library's own compact text of a valid document (read
  // back from an export): written as it is, without parsing it again
  bool DataIsDump = false;
  bool operator==(const TExportRecord& o) const {
    return ID == o.ID && Data == o.Data && Lang == o.Lang && IndexInt == o.IndexInt && IndexChar == o.IndexChar;
  }
};
using TExportRecords = std::vector<TExportRecord>;

// One exported register file.
struct TFileExport {
  RawUTF8 FileName;        // the register file's name
  RawUTF8 RemoteFileName;  // its items table at the central server
  int32_t RowCount = 0;
  int32_t AouCount = 0;
  QDateTime TimeStamp;
  TExportRecords Rows;  // items, by product code
  TExportRecords Aou;   // workplaces, language by language
};

// --- shared by the exchanges and their dialog ---

// A column of a translator row in the data language; empty when missing.
RawUTF8 ExchangeTranslatorValue(const RawUTF8& key, const RawUTF8& column);
// Raises a program error over the owner and shows it (logged when asked).
void ShowExchangeError(QObject* owner, const QStringList& parts, TError code, bool log);

// The central server's message document with every text HTML-escaped (the
// message table puts its texts into the page as they are).
nlohmann::ordered_json EscapedMessageDocument(const nlohmann::ordered_json& document);

// --- the JSON document ---

// The document: members in field order, the time stamp as ISO 8601 to the second.
nlohmann::ordered_json FileExportToJson(const TFileExport& document);
RawUTF8 FileExportText(const TFileExport& document);
// Reads a document strictly (every member there with its type, "Data" any
// JSON value); false for anything else.
bool ParseFileExport(std::string_view text, TFileExport& document);
// The counts name the lengths of the arrays.
bool ExportCountsMatch(const TFileExport& document);
// The order of product codes: their numbers compared as numbers ("2" before "10").
int CompareProductCodes(std::string_view a, std::string_view b);
// The amounts row of a workplace entry [id, rsp, skl, prmn] of an item, with
// the package counts in packages of packageSize in unit (0 counts as 1).
void AmountRowDocument(const std::vector<RawUTF8>& entry, const RawUTF8& productId, const RawUTF8& productName,
                       std::vector<RawUTF8>& rows, double packageSize, const RawUTF8& unit);
// The order of item rows: CompareProductCodes of their product codes.
int CompareExportRows(const TExportRecord& a, const TExportRecord& b);
void SortExportRows(TExportRecords& rows);

// Fills the document of an open register file (items table id) with the
// workplace rows of every flagged language, or of the data language only.
// False when the table is not an open register file.
bool BuildFileExport(LoadData table, bool allLanguages, TFileExport& document, TAllData* allData = nullptr);
// The document's text in text; with save it is also written to fileName +
// ".json" (replacing a file there). False when the file is not open or the
// file cannot be written.
bool ExportRegisterFile(LoadData table, const QString& fileName, bool save, RawUTF8& text, bool allLanguages);

// --- the workbooks ---

using TExchangeDone = std::function<void(bool success, const QString& fileName)>;

// The display text of one member of an item in the overview (the amounts
// lines and compositions joined with "<br>"; "[]" shows empty).
QString FormatOverviewCell(LoadData table, int64_t itemId, const RawUTF8& key, const nlohmann::ordered_json& value,
                           const RawUTF8& language);
// The items overview (XLSX) of the file into folder + fileName. False, after
// Err_no_report_data, for a file without items.
bool ExportItemsOverview(QObject* owner, LoadData table, const QString& folder, const TExchangeDone& done,
                         const QString& fileName);
// The key row of an amounts sheet and the ten keys in its order.
const std::vector<const char*>& AmountSheetKeys();
// The amounts workbook (one sheet per workplace; with separateFiles one
// workbook per workplace, named fileName + "_" + the workplace). False,
// after Err_no_report_data, for a file without items.
bool ExportWorkplaceAmounts(QObject* owner, LoadData table, const QString& folder, const TExchangeDone& done,
                            bool separateFiles, const QString& fileName);

// --- the amount import ---

// The sheet key {"t": table, "aou": workplace} of row 4, column 11.
struct TImportSheetKey {
  bool Valid = false;  // an object with both members
  RawUTF8 Table;
  RawUTF8 Workplace;
};
TImportSheetKey ReadImportSheetKey(const TWorksheet& sheet);
// The sheet belongs to the register table (workplace set); a sheet of another
// table leaves its name in otherTable.
bool IsImportSheetOfFile(const TWorksheet& sheet, const RawUTF8& tableName, RawUTF8& workplace, RawUTF8& otherTable);
// The column (1..10) of row 4 whose text is the key; 0 when none is.
int FindHeaderColumn(const TWorksheet& sheet, const QString& key);
// A cell's text: a number in its shortest form, else the text.
RawUTF8 SheetCellText(const TWorksheet& sheet, int row, int col);
// The detail of a refused workbook: the register file that owns it, or the
// text for a workbook of no register file.
QString ImportSheetOwnerText(const RawUTF8& tableName);

// The amount kinds of the dialog (0..5): the key and its place in a workplace entry.
struct TAmountKind {
  const char* Key;
  int Position;  // 1 rsp, 2 skl, 3 prmn
  bool Packages;
};
// Kinds 0..5; nullptr for any other.
const TAmountKind* AmountKindOf(int kind);
// The base unit an amount in jn was converted to: "kg" for mass units, "l"
// for volume units; an unknown unit: "kg" when it holds a "g", else "l".
RawUTF8 AmountUnitText(std::string_view jn);
// The number of a cell in the base unit (package counts times the package
// size, converted from jn); 0 for a text that is no number.
RawUTF8 ConvertImportedAmount(std::string_view cellText, bool packages, std::string_view baleni, std::string_view jn);
// The value of a number text (decimal point or comma); false when it is none.
bool ReadAmountNumber(std::string_view text, double& value);

// The items of one import, found by their trimmed product code. The items'
// texts live in one buffer: a file of 100,000 items costs a few allocations,
// not several per item.
class TAmountImport {
 public:
  // Items come by AddItem.
  TAmountImport() = default;
  // The rows in any order: a code shared by several items belongs to the
  // one that sorts first by product code (then by its place in rows). The
  // rows' documents take the imported amounts.
  explicit TAmountImport(TExportRecords& rows);
  // Room for count items whose texts take about textBytes.
  void Reserve(size_t count, size_t textBytes);
  // The raw texts of the members of an item document the import reads.
  struct TMembers {
    std::string_view ProductId, Aou, Baleni, Jn;
  };
  // The members of a document; all empty for a document that is no valid object.
  static TMembers ScanMembers(std::string_view document);
  // Adds an item after those before it: its id, its product code as the
  // export has it, and the members of its document.
  void AddItem(int64_t id, std::string_view code, const TMembers& members);
  size_t ItemCount() const { return items_.size(); }
  // Sets the amount of a workplace entry of the item of the code; the
  // item's id, -1 when the cell is no number, the code is unknown or the
  // item has no workplace entries.
  int64_t ApplyImportedAmount(const RawUTF8& productId, const RawUTF8& workplace, const RawUTF8& cellText,
                              const TAmountKind& kind, RawUTF8& converted, size_t* rowIndex = nullptr);
  // The codes that more than one item carries (the first item is changed).
  std::vector<RawUTF8> DuplicateCodes() const;
  // An item's members, "aou" as the import left it.
  TMembers ItemMembers(size_t row) const;

 private:
  struct TSpan {
    uint32_t At = 0, Size = 0;  // in text_
  };
  struct TItem {
    int64_t ID = 0;
    TSpan Code;  // as added
    TSpan ProductId, Aou, Baleni, Jn;
  };
  struct TCodeEntry {
    TSpan Code;  // trimmed
    uint64_t Hash = 0;
    size_t First = 0;  // the row that takes the code's amounts
    int Count = 0;     // the items that carry the code
  };
  std::string_view Text(TSpan span) const { return std::string_view(text_).substr(span.At, span.Size); }
  TSpan Keep(std::string_view text);
  // The entry of a code, or none. The codes are found through an open-
  // addressed table of entry numbers: a file's worth of look-ups in the
  // order of the sheet then touches the memory of neighbouring entries
  // instead of a node per code scattered over the heap.
  TCodeEntry* FindCode(std::string_view code, uint64_t hash);
  void PlaceEntry(size_t entry);
  TExportRecords* records_ = nullptr;  // written back as amounts are applied
  RawUTF8 text_;                       // the codes and members, rewritten "aou" members after them
  std::vector<TItem> items_;
  std::vector<TCodeEntry> entries_;
  std::vector<uint64_t> slots_;  // (hash's high half << 32) | (entry + 1); 0 free
  RawUTF8 rewritten_;            // the buffer of the rewritten "aou"
};

// An "aou" member (an array of arrays) with the converted amount at position
// of the entries of the workplace, every entry padded to four elements and
// its elements written as the JSON library would write the parsed member
// back; false when it is no array of arrays (out is then undefined).
bool RewriteAouAmounts(std::string_view raw, std::string_view workplace, size_t position, std::string_view converted,
                       RawUTF8& out);

// One line of the amount CSV: four fields in double quotes (a double quote
// inside doubled), separated by semicolons.
RawUTF8 AmountCsvLine(const RawUTF8& productId, const RawUTF8& aou, const RawUTF8& unit, const RawUTF8& amounts);
// The same line added at the end of a text.
void AppendAmountCsvLine(RawUTF8& text, std::string_view productId, std::string_view aou, std::string_view unit,
                         std::string_view amounts);
// Lines joined by CR LF, none after the last.
RawUTF8 AmountCsvText(const std::vector<RawUTF8>& lines);

// The upload of a custom import the dialog waits for: when it is stored the
// central server is asked to import it.
struct TCustomImportUpload {
  LoadData Table = ldNone;
  QString LocalFile;   // the amount import's own CSV (deleted after the upload)
  RawUTF8 Parameter;   // the amount's position; empty for a user's own file
  RawUTF8 Lic;
  bool Active = false;
};

// What an amount import did.
struct TAmountImportResult {
  bool Started = false;  // the CSV is uploading
  int Changed = 0;       // items with a new amount
  int Skipped = 0;       // rows skipped (no number, unknown code)
  std::vector<RawUTF8> Duplicates;
  QString CsvFile;
};
// Imports one amount column of an amounts workbook: the CSV of the changes
// is uploaded for "customimport" (parameter the amount's position). A second
// thread reads the file's items while the workbook is read, so the caller
// must not hold the database lock.
TAmountImportResult ImportAmountsWorkbook(QObject* owner, TMessageTargetPtr target, LoadData table,
                                          const QString& fileName, TFileUpload& uploads, int kind,
                                          TCustomImportUpload& pending);
// Registers and starts the upload of a file for a custom import; false,
// after Err_Upload_Progress, while an upload of the table is pending.
bool UploadCustomImportFile(QObject* owner, TMessageTargetPtr target, LoadData table, const QString& fileName,
                            const RawUTF8& parameter, TFileUpload& uploads, const RawUTF8& lic,
                            TCustomImportUpload& pending);

// --- the whole-file import ---

// Checks the document and sends it as "tableimport" of the open file; the
// answer comes to target. None, after Err_invalid_import, for a document
// whose counts do not match (nothing is sent).
std::shared_ptr<THTTPStaticThread> ImportFileExport(QObject* owner, TMessageTargetPtr target, LoadData table,
                                                    const TFileExport& document, bool emptyFirst);
// Reads a JSON export file and hands it to ImportFileExport; an unreadable
// file shows Err_invalid_import.
std::shared_ptr<THTTPStaticThread> ImportJSONFile(QObject* owner, TMessageTargetPtr target, LoadData table,
                                                  const QString& fileName, bool emptyFirst);
// Reads an export file into a document; false when it is none.
bool ReadExportFile(const QString& fileName, TFileExport& document);

}  // namespace ulvek
