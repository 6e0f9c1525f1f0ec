#pragma once
// Splitting JSON array texts into arrays of texts, tests for JSON-empty and
// JSON-shaped texts, JSON string escapes and the SQL expression that reads a
// member of a row's "data" column.
//
// The splitters are lenient: they read what they can and never throw. A
// missing closing bracket is tolerated; malformed strings are read up to the
// end of the text.

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

using TRawUTF8Array = std::vector<RawUTF8>;
using TRawUTF8ArrayArray = std::vector<TRawUTF8Array>;

// Items of a flat JSON array: strings unescaped without quotes, numbers as
// written, true/false as "1"/"0", null as the empty text.
TRawUTF8Array JSONArrayToRawUTF8Array(std::string_view json);
// The same for a document value: a string holding the array text, or an array.
TRawUTF8Array VariantToRawUTF8Array(const nlohmann::ordered_json& value);
TRawUTF8Array StringToRawUTF8Array(const QString& json);
// Items that are arrays or objects are kept as their JSON text; items that
// are arrays then lose their first and last character ([[1,2],[3]] gives
// "1,2" and "3"); true and false stay as written.
TRawUTF8Array JSONNestedArrayToRawUTF8Array(std::string_view json);
// One row per inner array, values read as in JSONArrayToRawUTF8Array. Blank,
// "null", "[]" and "[[]]" give no row.
TRawUTF8ArrayArray ParseJSONArrayOfArrays(std::string_view json);
TRawUTF8ArrayArray VariantToArrayOfArrays(const nlohmann::ordered_json& value);
// A column of an array of arrays ("[[..."), or the items of a simpler list
// (";"-separated, a JSON array, or the text itself). An empty text leaves
// the result unchanged; a row too short for the column gives an empty text.
void JSONArrayColumn(std::string_view text, int column, TRawUTF8Array& result);
// Flat reading shared with the other list routines: literalsAsBits turns
// true/false into "1"/"0" and null into the empty text, otherwise they stay
// as written.
TRawUTF8Array ReadJSONArrayItems(std::string_view json, bool literalsAsBits);

// The raw JSON texts of the items of a top-level array (strings keep their
// quotes). A missing closing bracket is tolerated; reading stops at the
// first malformed item.
std::vector<std::string_view> JSONArrayRawItems(std::string_view json);

// Cut at every occurrence of the separator, the last part included.
TRawUTF8Array SplitAtSeparator(std::string_view text, std::string_view separator);

// Empty, blank (after trimming blanks and controls), or exactly "{}", "[]" or "null".
bool IsJSONEmpty(std::string_view text);
bool IsJSONVariantEmpty(const nlohmann::ordered_json& value);
// At least 2 bytes, beginning with "[" or "{" and ending with "]" or "}".
bool IsJSONArrayOrObject(std::string_view text);
// At least 4 bytes, beginning with "[{" and ending with "}]".
bool IsJSONObjectArray(std::string_view text);
// Moves pos past the characters ' , : [ ] { }.
void SkipJSONPunctuation(std::string_view text, size_t& pos);
// Drops a first byte equal to the opening's first byte and a last byte equal
// to the closing's first byte; unchanged when either marker is empty.
RawUTF8 RemoveEnclosingChars(std::string_view text, std::string_view opening, std::string_view closing);
// The part between the first start marker and the first end marker after it.
RawUTF8 TextBetween(std::string_view start, std::string_view end, std::string_view text);
// First index from 0 to highIndex whose text equals the given one; -1 when none.
int IndexOfRawUTF8(std::string_view text, const TRawUTF8Array& items, int highIndex);
// First row whose item at the column equals the text; -1 when none.
int RowIndexByColumn(std::string_view text, const TRawUTF8ArrayArray& rows, int column);

// The text escaped as a JSON string when it needs it (controls, quote,
// backslash), with enclosing quotes when asked.
RawUTF8 EscapeJSONString(std::string_view text, bool addQuotes);
RawUTF8 EscapeJSONText(std::string_view text);
// One enclosing pair of double quotes removed, then written as a JSON string.
RawUTF8 QuoteJSONString(std::string_view text);

enum class TSqlDBKind { Other, SQLite, PostgreSQL, MSSQL };
// The expression reading member `key` of the JSON column "data"; "NULL" for a
// key that is not a plain name ([A-Za-z0-9_]+).
RawUTF8 JSONFieldSQL(const QString& key, TSqlDBKind kind, bool addAlias);
RawUTF8 JSONFieldSQLText(std::string_view key, TSqlDBKind kind, bool addAlias);

// Keeps, in order, the bytes of the text that are in the set.
RawUTF8 FilterChars(std::string_view text, std::string_view chars);
RawUTF8 DigitsOnly(std::string_view text);
// The first or last count characters (UTF-8 sequences are not cut).
RawUTF8 LeftText(std::string_view text, int count);
RawUTF8 RightText(std::string_view text, int count);

}  // namespace ulvek
