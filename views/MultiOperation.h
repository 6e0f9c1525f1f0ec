#pragma once
// Bulk operations on the checked rows of a list (register items, the
// substance catalogue, the safety-data-sheet library, the add-ons): the
// columns the window shows and offers, the value editor of a column by its
// type code, the value the user's input gives, the request the central
// server carries out in one job ("multioperation") and the steps of the
// progress shown while it runs. Nothing here needs a window.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"
#include "data/store/ColumnsInfo.h"

namespace ulvek {

// The operations, as the menu items carry them in their tag.
enum TMultiOperation : int { moEdit = 1, moDelete = 2, moCopy = 3, moMove = 4 };
// "edit", "delete", "copy", "move"; empty for anything else.
std::string_view MultiOperationName(int operation);

// The lists the window serves; a table that is none of the others counts as the library.
enum class TMultiList { Register, Eccs, Msds, Addon };
TMultiList MultiListOf(int table);

// The grid's columns (keys in their order) and the column showing the
// current values of the chosen column (-1: none).
struct TMultiGridColumns {
  std::vector<RawUTF8> Keys;
  int ValueColumn = -1;
};
TMultiGridColumns MultiGridColumns(TMultiList list, int operation);
// The definition whose columns may be changed: "table", "eccs", "msds", "addon".
std::string_view MultiColumnsDefinition(TMultiList list);
// The keys never offered for a change.
const std::vector<std::string_view>& MultiExcludedKeys(TMultiList list);

// A column the user may change: its caption and its index in the columns.
struct TMultiColumnChoice {
  QString Caption;
  int Index = -1;
  bool operator==(const TMultiColumnChoice&) const = default;
};
// Every column with a caption, not a calendar and not excluded, by caption.
std::vector<TMultiColumnChoice> MultiColumnChoices(const TColumnsInfo& columns, TMultiList list);

// The value editor of a column.
enum class TMultiEditor : uint8_t {
  None,
  Text,
  Pick,  // a pick list of the column's table
  Integer,
  YesNo,  // "no", "yes"
  Float,
  ExtendedFloat,  // a number or a range, sent as typed
  StateList,      // the physical states
  Date,
  TextList,   // a list of texts: the chosen text is sent
  IndexList,  // a list of texts: the chosen entry's index is sent
  ExtendedFloatNegative,
};
struct TMultiEditorRule {
  uint8_t TypeCode;
  TMultiEditor Editor;
  bool ModeList;  // the mode list is offered (a pick: only when the picked table keeps marks)
};
// The editor by type code (codes not listed get none).
const std::vector<TMultiEditorRule>& MultiEditorRules();

struct TMultiEditorSpec {
  TMultiEditor Editor = TMultiEditor::None;
  bool ModeList = false;
  bool LanguageCode = false;  // "lng": the language list, its code sent bare
  RawUTF8 PickType;           // the pick list's type text ("H", "P", ...; empty when none)
};
// The editor of a column; pickTableHasMarks tells whether the column's data table keeps check marks.
TMultiEditorSpec MultiEditorOf(uint8_t typeCode, std::string_view key, bool pickTableHasMarks);
// The pick list's type text of the statement and limit columns ("h" -> "H"); empty for other keys.
std::string_view MultiPickType(std::string_view key);

// What the user gave in the value editor.
struct TMultiValueInput {
  TMultiEditor Editor = TMultiEditor::None;
  QString Text;      // the edit's text
  RawUTF8 Picked;    // a pick: the picked keys as stored (a JSON array text)
  int Index = -1;    // a list: the chosen entry
  QString ListText;  // a list: the chosen entry's text
  bool LanguageCode = false;
  TFormatSettings Format;  // numbers and dates as the user writes them
};
// The value, or the error that refuses the input (0 when none).
struct TMultiValue {
  int Error = 0;
  nlohmann::ordered_json Value;
};
TMultiValue MultiEditValue(const TMultiValueInput& input);

// The request of one operation.
struct TMultiRequest {
  int Operation = 0;
  RawUTF8 Schema;  // the customer schema of the list's data set
  RawUTF8 Source;  // the list's table name at the central server
  std::vector<int64_t> Ids;
  // edit
  int Mode = 0;
  RawUTF8 Column;
  nlohmann::ordered_json Value;
  // copy and move
  RawUTF8 Target;  // the chosen register file's table name
  bool AddWorkplaces = false;
  bool UseAmounts = false;
};
// Why the request is not sent (0: it may be): no id (Err_one_item), no
// target file for a copy or a move (Err_value_required), a move into the
// source (Err_file_move_item), an unknown operation (Err_invalid_value).
int MultiRequestRefusal(const TMultiRequest& request);
// The request data as a JSON tree, its members in the order the central server reads them.
nlohmann::ordered_json MultiOperationBody(const TMultiRequest& request);

// The progress shown while the job runs: register lists count 10, 15 ... 100
// once a second and stop; other lists count 1 ... 99 every three seconds and
// start again.
struct TMultiProgressStart {
  int Counter = 1;
  int IntervalMs = 3000;
};
TMultiProgressStart MultiProgressStart(bool registerList);
struct TMultiProgressStep {
  bool Post = false;  // a notice goes to the window
  uint8_t Kind = 1;   // 1 progress, 2 finished
  int Position = 0;
  bool Stop = false;  // the timer stops
};
// One tick: what to show, and the counter moved on.
TMultiProgressStep MultiProgressTick(int& counter, bool registerList);

// The first letter upper case, the rest lower case.
QString CapitalisedText(const QString& text);

}  // namespace ulvek

namespace ulvek {

class TBasicData;

// The current value of the chosen column in one row.
struct TMultiRowValue {
  int64_t ID = 0;
  QString Text;
};
// Reads the column of every row of the data set in one query. The value is
// the cell text of the key, "UN " and the UN number for "adr", and the SVHC
// lists for the catalogue's "d"; the grid's other columns show as they are.
std::vector<TMultiRowValue> MultiCurrentValues(TBasicData* dataSet, TMultiList list, const RawUTF8& key);

}  // namespace ulvek
