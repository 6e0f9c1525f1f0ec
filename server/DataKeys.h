#pragma once
// Item data keys: the stored key of every item value, the code table that
// gives its values their meaning, and its display form in grids, reports,
// labels, exports and the browser interface.
//
// Nothing here raises: unknown keys format as the plain value, an unknown
// table or a missing display column gives an empty text, and a failed query
// formats like a query without rows. Every routine may run on any thread
// that may query the local database.

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "data/base/UlvekTypes.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"

namespace ulvek {

// Joins the items of a formatted list.
inline constexpr std::string_view DisplayListSeparator = ", ";

// One row of the data key table. Two table ids stand in for the register
// file that is current for the user: ldtable0 for its item table and ldaou0
// for its workplace list.
struct TDataKeyRow {
  std::string_view Key;
  LoadData Table;
};

// The data key table in its stored order.
std::span<const TDataKeyRow> DataKeyRows();

// What the formatting reads of the session: the settings EnClass (hazard
// classes by their short code) and AouPerson (a workplace with its
// responsible person), and the item table of the current register file
// (ldNone while none is current).
struct TDataKeyContext {
  bool EnClass = true;
  bool AouPerson = false;
  LoadData RegisterTable = ldNone;
};
TDataKeyContext GetDataKeyContext();
// Set from the application settings whenever they are loaded or changed.
void SetDataKeySettings(bool enClass, bool aouPerson);
// Set when the user's current register file changes (ldtable0..ldtable49, or ldNone).
void SetCurrentRegisterTable(LoadData itemTable);

// The table id of a data key: the exact key (case-sensitive, first row
// wins), else the part after its first "_". The placeholders resolve to the
// current register file's item table and its workplace list; ldNone when
// the key is unknown or no register file is current.
LoadData DataKeyTable(std::string_view key);
LoadData DataKeyTable(const QString& key);
inline LoadData DataKeyTable(const char* key) { return DataKeyTable(std::string_view(key ? key : "")); }

// The table id whose member name is the text ("ldFiles"); ldNone when none is.
// (The name of a table id is LoadDataName of data/store/TableRegistry.h.)
LoadData LoadDataByName(std::string_view name);

// The stored key for a control's text by the control kind letter: 'D'
// "npk" for "expozice", else "pel"; 'E' the text itself; 'I' a pictogram
// code (ghs05, GHS5 and x_ghs05 give GHS05). Empty for other kinds and for
// an empty text.
RawUTF8 ControlTextToKey(char kind, const QString& text);

// The key values of all rows of a result as a JSON array text, in row
// order ("id" and "sid" as numbers, other keys as strings); empty when there
// are no rows.
RawUTF8 RowKeyList(const TSQLUlvekTableDB& rows, int table);

// The rows of a code table that a stored value points to: its column keys,
// plus the key column when addKeyColumn is set. table 0 is taken from the
// key; typeValue restricts the statements table (GHSHP) to one "typ". The
// value's items are bound, never written into the statement. Always a result
// (empty when nothing can be asked); the caller owns it.
std::unique_ptr<TSQLUlvekTableDB> QueryDataValues(const RawUTF8& values, const RawUTF8& typeValue, const RawUTF8& key,
                                                  int table, bool addKeyColumn, const RawUTF8& language);

// The translation of "yes" when the value reads as true (null, empty and
// false read as false), else of "no", in the context's language.
QString YesNoText(const nlohmann::ordered_json& value, const TTextContext& text);

// The display text of a stored value. table 0 is taken from the key; an
// empty language means the context's (numbers are written in the formats of
// the language: English, else the context's).
QString FormatDataValue(const RawUTF8& value, const RawUTF8& key, int table, const RawUTF8& language,
                        const TTextContext& text);

}  // namespace ulvek
