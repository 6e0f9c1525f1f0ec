#pragma once
// The grid columns of a table, built at run time from the table's definition
// row in TABLEINFO ("cols": [key, type code, defined width, sort type,
// format]) and its caption row in the translator ("cols": [key, caption,
// width], "t": title). The first record also carries the table-wide values:
// title, check marks, fixed grid condition and the two index keys.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The filter kinds of grid columns.
enum tFilterType : uint8_t {
  fText = 0,
  fList = 1,
  fAou = 2,
  fBool = 3,
  fDigit = 4,
  fDate = 5,
  fMarked = 6,
  fBOZP = 7,
  fSVHC = 8,
  fEccs = 9,
  fEccsTxt = 10,
};

enum class TColumnAlignment : uint8_t { Left, Right, Center };

constexpr uint8_t UnknownTypeCode = 255;

struct TColumnTypeCode {
  std::string_view Code;
  tFilterType FilterKind;
  TColumnAlignment Alignment;
};
// The type codes by index.
extern const TColumnTypeCode ColumnTypeCodes[14];

struct TColumnInfo {
  RawUTF8 Key;
  RawUTF8 Caption;
  int32_t DefinedWidth = 0;
  int32_t Width = 0;  // -1 hidden
  bool Visible = false;
  TSortType SortType = soString;
  uint8_t FilterKind = fText;
  uint8_t TypeCode = 0;
  uint8_t Format = 0;
  TColumnAlignment Alignment = TColumnAlignment::Left;
  // first record only
  bool Marks = false;
  RawUTF8 TableTitle;
  std::vector<RawUTF8> FixedFields;
  std::vector<RawUTF8> FixedValues;
  RawUTF8 IndexCharKey;
  RawUTF8 IndexIntKey;

  bool operator==(const TColumnInfo&) const = default;
};

struct TColumnsInfo : std::vector<TColumnInfo> {
  using std::vector<TColumnInfo>::vector;
};

class TAllData;

// Builds the columns of a table name in a language (empty = the current one).
// Missing data sets or rows give no columns; a malformed definition entry is
// skipped.
void LoadTableColumns(TAllData* allData, TColumnsInfo& columns, std::string_view tableName,
                      const RawUTF8& language = {});
void LoadDataSetColumns(TAllData* allData, TColumnsInfo& columns, int table, const RawUTF8& language = {});

// The table name without its trailing digits ("table7" -> "table").
std::string_view DefinitionName(std::string_view tableName);

void ClearColumnInfo(TColumnInfo& column);
int IndexOfColumn(const TColumnsInfo& columns, std::string_view key);
int IndexOfColumnCaption(const TColumnsInfo& columns, std::string_view caption);
TColumnInfo ColumnByName(const TColumnsInfo& columns, std::string_view key);
TColumnInfo ColumnByCaption(const TColumnsInfo& columns, std::string_view caption);
QString ColumnCaption(const TColumnsInfo& columns, std::string_view key);

std::vector<RawUTF8> ColumnNames(const TColumnsInfo& columns, bool visibleOnly);
std::vector<RawUTF8> ColumnCaptions(const TColumnsInfo& columns, bool visibleOnly);
std::vector<TSortType> ColumnSortTypes(const TColumnsInfo& columns, bool visibleOnly);
std::vector<int32_t> ColumnWidths(const TColumnsInfo& columns, bool visibleOnly);
inline std::vector<RawUTF8> VisibleColumnNames(const TColumnsInfo& c) { return ColumnNames(c, true); }
inline std::vector<RawUTF8> VisibleColumnCaptions(const TColumnsInfo& c) { return ColumnCaptions(c, true); }
inline std::vector<TSortType> VisibleColumnSortTypes(const TColumnsInfo& c) { return ColumnSortTypes(c, true); }
inline std::vector<int32_t> VisibleColumnWidths(const TColumnsInfo& c) { return ColumnWidths(c, true); }
std::vector<TColumnAlignment> VisibleColumnAlignments(const TColumnsInfo& columns);

void ShowColumns(TColumnsInfo& columns, const std::vector<RawUTF8>& keys);
void DeleteColumn(TColumnsInfo& columns, std::string_view key);
void AddMissingColumns(TColumnsInfo& columns, const TColumnsInfo& other);
bool HasCalendarColumn(const TColumnsInfo& columns);

void SetTableTitle(TColumnsInfo& columns, const RawUTF8& title);
RawUTF8 TableTitle(const TColumnsInfo& columns);
void SetFixedFilter(TColumnsInfo& columns, const std::vector<RawUTF8>& fields, const std::vector<RawUTF8>& values);
std::vector<RawUTF8> FixedFilterFields(const TColumnsInfo& columns);
std::vector<RawUTF8> FixedFilterValues(const TColumnsInfo& columns);
bool TableHasMarks(const TColumnsInfo& columns);
RawUTF8 IndexKeyName(const TColumnsInfo& columns, bool charKey);

uint8_t ColumnFilterKind(uint8_t typeCode);
uint8_t ColumnTypeCode(std::string_view code);

}  // namespace ulvek
