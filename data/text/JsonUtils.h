#pragma once
// Conversions between the list forms of the program (JSON array texts,
// arrays of texts, ID arrays, arrays of arrays), editing of those arrays,
// safe reading of values, and reading and writing document values by key.
//
// A value ("variant") is a nlohmann::ordered_json; null stands for "no
// value". A document is an ordered_json object or array. Member names are
// looked up without regard to case through FindMemberNoCase only.
//
// Nothing here throws: bad input gives 0, false, -1 or an empty value.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/text/JsonArrays.h"

namespace ulvek {

using TIDArray = std::vector<int64_t>;
using TIntegerArray = std::vector<int32_t>;
using TDoubleArray = std::vector<double>;
using TBooleanArray = std::vector<bool>;
// One record document of a record set and the language it is kept in.
struct TJSONDataRecord {
  nlohmann::ordered_json Document = nlohmann::ordered_json::object();
  RawUTF8 Language;  // "A": valid for all languages
};
using TJSONDataRecords = std::vector<TJSONDataRecord>;

// --- the one case-insensitive member look-up ---
// The member of an object document: the exact name first, then the first
// name equal without regard to ASCII case. nullptr when absent or not an object.
const nlohmann::ordered_json* FindMemberNoCase(const nlohmann::ordered_json& doc, std::string_view name);
nlohmann::ordered_json* FindMemberNoCase(nlohmann::ordered_json& doc, std::string_view name);

// Parses a JSON text strictly; discarded (null) when malformed.
nlohmann::ordered_json ParseJSONOrNull(std::string_view text);
// Parses a stored document that an older writer may have left with raw
// control characters (line breaks, tabs) inside its strings: they are read
// as if escaped. Anything else must be valid JSON; null when it is not.
nlohmann::ordered_json ParseStoredJSON(std::string_view text);

// --- recognising and shaping JSON array texts ---
bool IsJSONArrayText(std::string_view text);      // at least 2 bytes, first "["
bool IsJSONArrayOfArrays(std::string_view text);  // at least 3 bytes, first "[["
// The text unchanged when it is a JSON array text, else "[" text "]" ("[]" for empty).
RawUTF8 EnsureJSONArray(std::string_view text);
// Shorter than 3 bytes: "[]"; else the first byte becomes "[" and the last "]".
RawUTF8 ForceJSONArrayBrackets(std::string_view text);
RawUTF8 JSONQuoted(std::string_view text);
// The item at a 0-based index as raw JSON (strings keep their quotes); empty when missing.
RawUTF8 JSONArrayItem(int index, std::string_view jsonArray);
// Index of the first item beginning with the text (leading blanks and quotes
// of the item skipped); -1 when none or either is empty.
int IndexInJSONArrayText(std::string_view text, std::string_view jsonArray);
// The items of every array that is neither empty nor "[]"; one text stays as it is.
RawUTF8 MergeJSONArrays(const std::vector<RawUTF8>& arrays);
// A JSON array text unchanged; else every character as a one-character string.
RawUTF8 CharsToJSONArray(std::string_view text);
// Split at the separator, parts trimmed, written as a JSON array of strings;
// a JSON-empty text comes back unchanged.
RawUTF8 SeparatedToJSONArray(std::string_view text, std::string_view separator);

// --- between JSON array texts and arrays ---
// Items as text: strings unescaped, numbers and literals (true, false,
// null) as written.
TRawUTF8Array TextToRawUTF8Array(std::string_view json);
TRawUTF8Array VariantToTextArray(const nlohmann::ordered_json& value);
RawUTF8 RawUTF8ArrayToJSON(const TRawUTF8Array& items);
// With asNumbers every item is read as a 64-bit integer (0 when not one).
RawUTF8 RawUTF8ArrayToJSONText(const TRawUTF8Array& items, bool asNumbers);
// [[..],[..]]: numbers, true, false and null bare, other items as JSON
// strings; with plain, all items joined by ", " without brackets or quotes.
RawUTF8 ArrayOfArraysToText(const TRawUTF8ArrayArray& rows, bool plain);
QStringList JSONArrayToStringList(std::string_view json);
TIntegerArray JSONToIntegerArray(std::string_view json);
TDoubleArray JSONToDoubleArray(std::string_view json);
RawUTF8 DoubleArrayToJSON(const TDoubleArray& values);
// A JSON array: each item as a 64-bit integer (0 when not one); a single
// number: one ID; anything else: none.
TIDArray TextToIDArray(std::string_view text);
RawUTF8 IDArrayToJSON(const TIDArray& ids);
RawUTF8 IDArrayToCSV(const TIDArray& ids);

// --- editing arrays of texts ---
inline void ClearRawUTF8Array(TRawUTF8Array& items) { items.clear(); }
void AppendRawUTF8Items(TRawUTF8Array& items, const TRawUTF8Array& more, bool reverse);
void AddRawUTF8Unique(TRawUTF8Array& items, std::string_view text, bool reverse = false);
void DistinctRawUTF8Array(const TRawUTF8Array& source, TRawUTF8Array& destination);
bool DeleteRawUTF8Item(TRawUTF8Array& items, int index);
RawUTF8 JoinRawUTF8Array(const TRawUTF8Array& items, std::string_view separator, int firstIndex = 0);
int RawUTF8ArrayIndexOf(const TRawUTF8Array& items, std::string_view text);
inline bool ContainsText(const TRawUTF8Array& items, std::string_view text) {
  return RawUTF8ArrayIndexOf(items, text) >= 0;
}
int RawUTF8ArrayIndexAfter(const TRawUTF8Array& items, std::string_view text, int index);
// Compares the trimmed upper-case forms.
int RawUTF8ArrayIndexOfUpper(const TRawUTF8Array& items, std::string_view text);
int IndexOfTextInList(const TRawUTF8Array& items, int highIndex, std::string_view text);
int IndexOfRowByColumn(const TRawUTF8ArrayArray& rows, std::string_view text, int column);
inline int DynArrayIndexOfText(const TRawUTF8Array& items, std::string_view text) {
  return RawUTF8ArrayIndexOf(items, text);
}
// Every item a number (sign, digits, fraction, exponent, surrounding blanks); true for none.
bool AllItemsNumeric(const TRawUTF8Array& items);

// Entry i of the result is values[order[i]] when the order has as many
// entries as the values (an out-of-range index gives a default value);
// otherwise a plain copy.
template <typename T>
std::vector<T> ReorderArray(const std::vector<T>& values, const std::vector<int>& order) {
  if (order.size() != values.size()) return values;
  std::vector<T> out;
  out.reserve(values.size());
  for (int i : order) out.push_back(i >= 0 && static_cast<size_t>(i) < values.size() ? values[i] : T{});
  return out;
}
inline TRawUTF8Array ReorderRawUTF8Array(const TRawUTF8Array& v, const std::vector<int>& o) {
  return ReorderArray(v, o);
}
inline TBooleanArray ReorderBooleanArray(const TBooleanArray& v, const std::vector<int>& o) {
  return ReorderArray(v, o);
}
inline TDoubleArray ReorderDoubleArray(const TDoubleArray& v, const std::vector<int>& o) { return ReorderArray(v, o); }
inline TIntegerArray ReorderIntegerArray(const TIntegerArray& v, const std::vector<int>& o) {
  return ReorderArray(v, o);
}

// --- integer and ID arrays ---
int IndexOfInteger(const TIntegerArray& items, int32_t value);
inline void AddInteger(TIntegerArray& items, int32_t value) { items.push_back(value); }
void AddIntegerUnique(TIntegerArray& items, int32_t value);
bool DeleteInteger(TIntegerArray& items, int index);
int IndexOfID(const TIDArray& ids, int64_t id);
int AddID(TIDArray& ids, int64_t id);
void AddIDUnique(TIDArray& ids, int64_t id);

// --- generic arrays ---
template <typename T>
int DynArrayIndexOf(const std::vector<T>& items, const T& item) {
  auto it = std::find(items.begin(), items.end(), item);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}
template <typename T>
int AddOrUpdateDynArrayItem(std::vector<T>& items, const T& item) {
  int i = DynArrayIndexOf(items, item);
  if (i >= 0) {
    items[i] = item;
    return i;
  }
  items.push_back(item);
  return static_cast<int>(items.size()) - 1;
}
// A set stored in documents as an integer of its first bytes.
template <typename TSet>
int32_t SetToInteger(const TSet& set, int byteCount) {
  uint8_t bytes[4] = {};
  size_t n = std::min<size_t>({sizeof(TSet), sizeof(bytes), static_cast<size_t>(std::max(byteCount, 0))});
  std::memcpy(bytes, &set, n);
  return static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24));
}
template <typename TSet>
void IntegerToSet(int32_t value, TSet& set, int byteCount) {
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(uint32_t(value) >> 24)};
  size_t n = std::min<size_t>({sizeof(TSet), sizeof(bytes), static_cast<size_t>(std::max(byteCount, 0))});
  std::memcpy(&set, bytes, n);
}

// --- values ---
// Floats through the local number format, everything else by its natural text.
QString VariantToText(const nlohmann::ordered_json& value);
RawUTF8 VariantToUTF8Safe(const nlohmann::ordered_json& value);
// Strings unquoted; numbers and literals as JSON writes them; arrays and
// objects as their JSON text; null as the empty text.
RawUTF8 VariantToUTF8Text(const nlohmann::ordered_json& value);
double VariantToFloat(const nlohmann::ordered_json& value);
bool VariantToBool(const nlohmann::ordered_json& value);
// Strings as decimal integers (0 when not one); numbers rounded half to even.
int64_t VariantToInt64(const nlohmann::ordered_json& value);
inline int64_t VariantToID(const nlohmann::ordered_json& value) { return VariantToInt64(value); }
// False for null, a number equal to 0 and an empty string.
bool VariantHasValue(const nlohmann::ordered_json& value);

// --- documents ---
// A string key selects a member by name (case ignored), a number a position;
// in an array every key is a position. Null when absent.
nlohmann::ordered_json DocGetVar(const nlohmann::ordered_json& doc, const nlohmann::ordered_json& key);
RawUTF8 DocGetU(const nlohmann::ordered_json& doc, const nlohmann::ordered_json& key);
QString DocGetString(const nlohmann::ordered_json& doc, const nlohmann::ordered_json& key);
int64_t DocGetInt64(const nlohmann::ordered_json& doc, const nlohmann::ordered_json& key);
QString DocGetName(const nlohmann::ordered_json& doc, int index);
int DocGetCount(const nlohmann::ordered_json& doc);
// Stores a value under a key (a name, or a position of an array); a value
// whose text is a JSON array ("[1,2],[3,4]" included) is stored parsed.
void DocSetVar(nlohmann::ordered_json& doc, const nlohmann::ordered_json& key, const nlohmann::ordered_json& value);
inline int JSONDataRecordCount(const TJSONDataRecords& records) { return static_cast<int>(records.size()); }
inline void SetJSONDataRecordCount(TJSONDataRecords& records, int count) {
  records.resize(static_cast<size_t>(std::max(count, 0)));
}

}  // namespace ulvek
