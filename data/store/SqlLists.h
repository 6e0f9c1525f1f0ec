#pragma once
// SQL value lists for IN conditions, such as (1,2) or ('a','b'). They are
// safe by construction: an item is written bare only when it is a number,
// every other item is quoted with its apostrophes doubled. The query layer
// does not paste them into statements: it parses them back with
// ParseSQLList and binds every item.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/Database.h"
#include "data/text/JsonArrays.h"

namespace ulvek {

// The items of an SQL value list: numbers become numbers, quoted texts texts
// (doubled quotes undone). A text that is not such a list is one text item.
std::vector<TSqlValue> ParseSQLList(std::string_view list);

// The text between apostrophes, its apostrophes doubled.
RawUTF8 QuoteSQLText(std::string_view text);
// A decimal number as SQL accepts it bare (sign, digits, fraction, exponent).
bool IsSQLNumber(std::string_view text);

// A JSON array text as an SQL list: numbers bare, other items quoted (with
// apostrophes when doubleToSingle, else as SQL double-quoted texts). Other
// texts come back unchanged.
RawUTF8 JSONArrayToSQLList(std::string_view text, bool doubleToSingle);
// A JSON array text (strings quoted, numbers bare), or a text split at the
// separator (parts quoted; with unquoted only numbers stay bare). Empty when
// there is no item.
RawUTF8 TextToSQLList(std::string_view text, bool unquoted, std::string_view separator = ";");
RawUTF8 RawUTF8ArrayToSQLList(const TRawUTF8Array& items, bool unquoted);
RawUTF8 IntegersToSQLList(const std::vector<int64_t>& values);
// Quoted mode: every item quoted, with jsonQuote the list is written for a
// place inside a JSON string (apostrophes as \u0027, other characters
// escaped). Unquoted mode: numbers bare, empty items skipped, others quoted.
RawUTF8 TextsToSQLList(const TRawUTF8Array& items, bool unquoted, bool jsonQuote);

}  // namespace ulvek
