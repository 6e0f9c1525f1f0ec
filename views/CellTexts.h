#pragma once
// What the user reads in an item column of a register file: code lists in
// the row's language, workplaces and amounts, signal words and pictogram
// codes, classification lines, the safety-data-sheet summary, transport data,
// trade names and notification history. The register-file grid, its
// background fill, the filters, the view reports and exports and the web
// routes all go through these routines, so a column reads the same
// everywhere. Nothing here raises: a bad value gives an empty or partial text.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TBasicData;
class TGridTextCache;
struct TGridNode;
struct TDataRow;

// The row status bits of a grid node, computed with the first column's text.
enum TRowStatusBit : uint8_t {
  rsComputed = 1,  // set once the byte was computed
  rsSafetySheet = 2,
  rsOwnFile = 4,
  rsMarked = 8,
};

struct TItemTexts {
  // The display text of an item column. node may be nullptr; language is the
  // row's ("" for the current data language); dataSet and list may be absent.
  static QString GetCellText(TGridNode* node, const RawUTF8& value, const RawUTF8& language, TBasicData* dataSet,
                             LoadData list, const RawUTF8& key, int column, int64_t rowId);
  // The text of one code, or of a JSON array of codes (multi), through a code list.
  static QString CodeListText(const RawUTF8& value, const RawUTF8& key, LoadData codeList, bool multi, LoadData rowList,
                              const RawUTF8& language);
  // With text: stores it under the key in the text cache of the grid showing
  // the row list; without: the cached text. Nothing without such a grid.
  static std::optional<QString> CachedText(const QString* text, const std::string& cacheKey, LoadData rowList);
  // The item of the translation row prefix + "_" + key at the value's index.
  static QString TranslatedChoiceText(const RawUTF8& key, const RawUTF8& value, const char* prefix,
                                      const RawUTF8& language, LoadData rowList);
  // Another field of the same row: from the node's result when it holds the
  // field, else from the list's data set by id; "0" for no list.
  static RawUTF8 RowFieldValue(const TDataRow* row, const RawUTF8& fieldKey, LoadData list, int64_t rowId);
  // One field of the row with this id in the list's data set; "0" for no list.
  static RawUTF8 FieldValueByID(const RawUTF8& fieldKey, LoadData list, int64_t rowId);
  // The status bits of an item row read from its data set (rsComputed always set).
  static uint8_t RowStatus(TBasicData* dataSet, int64_t rowId);

  // The cache the texts of a row list go to: the current grid's of the list;
  // nullptr for no list, the last register table and lists no grid shows.
  static TGridTextCache* ListCache(LoadData rowList);
  // The cache key of a code's text: the code list, the whole column key, the
  // code and the language, so that two columns or two lists never share one.
  static std::string CodeCacheKey(LoadData codeList, const RawUTF8& key, const RawUTF8& code, const RawUTF8& language);
};

// The id a stored reference holds: "12", 12.0, or the "[12]" a pick list
// writes; 0 when it holds none.
int64_t StoredIdOf(std::string_view value);

// True when no rule of a column key applies: its cell text is the value
// itself ("null" giving an empty text), whatever the row.
bool IsPlainCellKey(std::string_view key);

// The transport modes of a set of mode bits: "ADR", "IMDG", "IATA" joined by ", ".
QString TransportModesText(int modes);

}  // namespace ulvek
