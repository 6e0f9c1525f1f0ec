// Fuzz target: the JSON array splitters, predicates, builders and SQL value
// lists. Besides never crashing, what is split and written again must read
// back unchanged, and SQL lists must give back exactly their items.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"

using namespace ulvek;

namespace {

// Valid UTF-8 as the JSON parser accepts it (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view s) {
  // At the top of each pass i stands on a lead byte; a pass moves it over one whole character.
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // n counts the continuation bytes after the lead byte, and cp gathers the bits of the code
    // point.
    size_t n;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms and F5 upwards only values above 10FFFF, so they
    // end in the last branch, as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    // The last byte needed is at i + n. For E2 82 alone, n is 2 and the size is 2, so the cut-off
    // character is refused.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each byte adds six bits: E2 82 AC gives 2, then 82, then 20AC in hexadecimal.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Two-byte forms need no such check, because a lead byte of C2 or more already means at least
    // 80 hexadecimal.
    if (n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    if (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    i += n + 1;
  }
  return true;
}

bool AllValid(const TRawUTF8Array& items) {
  for (const auto& s : items)
    if (!IsValidUtf8(s)) return false;
  return true;
}

// Abort ends the process, so the fuzzer keeps the input; unlike assert it also works when NDEBUG
// is defined.
void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TRawUTF8Array flat = JSONArrayToRawUTF8Array(text);
  TRawUTF8Array asWritten = TextToRawUTF8Array(text);
  // Both readers must find the same number of items in any text, malformed JSON included.
  Check(flat.size() == asWritten.size());
  JSONNestedArrayToRawUTF8Array(text);
  TRawUTF8ArrayArray rows = ParseJSONArrayOfArrays(text);
  TRawUTF8Array column;
  JSONArrayColumn(text, 1, column);
  SplitAtSeparator(text, ";");
  IsJSONEmpty(text);
  IsJSONArrayOrObject(text);
  IsJSONObjectArray(text);
  size_t pos = 0;
  SkipJSONPunctuation(text, pos);
  Check(pos <= text.size());
  RemoveEnclosingChars(text, "[", "]");
  EscapeJSONString(text, true);
  QuoteJSONString(text);
  JSONFieldSQLText(text, TSqlDBKind::SQLite, true);

  // The index runs from 0 to 6 and depends only on the input's length, so a failing input fails
  // again when replayed.
  JSONArrayItem(static_cast<int>(size % 7), text);
  IndexInJSONArrayText("H3", text);
  MergeJSONArrays({std::string(text), "[1]", std::string(text)});
  CharsToJSONArray(text);
  SeparatedToJSONArray(text, ";");
  TextToIDArray(text);
  JSONToIntegerArray(text);
  JSONToDoubleArray(text);
  ArrayOfArraysToText(rows, false);
  ArrayOfArraysToText(rows, true);
  AllItemsNumeric(flat);

  // SQL lists: whatever the items, the list parses back to exactly them
  for (bool unquoted : {false, true}) {
    RawUTF8 list = RawUTF8ArrayToSQLList(flat, unquoted);
    auto items = ParseSQLList(list);
    // Only the quoted form must give its items back exactly; the unquoted one is merely parsed. An
    // item returned as something other than a string makes std::get throw, which also counts as a
    // failure.
    if (!unquoted && !flat.empty()) {
      Check(items.size() == flat.size());
      for (size_t i = 0; i < flat.size(); ++i) Check(std::get<std::string>(items[i]) == flat[i]);
    }
  }
  ParseSQLList(JSONArrayToSQLList(text, true));
  ParseSQLList(TextToSQLList(text, true, ";"));
  ParseSQLList(text);

  // documents
  nlohmann::ordered_json doc;
  DocSetVar(doc, "v", std::string(text));
  // The value was stored under "v" and is asked for as "V", to run the lookup with a name in the
  // other case.
  DocGetU(doc, "V");
  VariantToTextArray(doc["v"]);
  VariantToArrayOfArrays(doc["v"]);
  nlohmann::ordered_json parsed = ParseJSONOrNull(text);
  VariantToUTF8Text(parsed);
  VariantToInt64(parsed);
  VariantToBool(parsed);
  DocGetVar(parsed, 0);
  DocGetVar(parsed, "a");

  // written as JSON and split again, valid texts come back unchanged
  if (AllValid(flat)) {
    // The JSON library refuses malformed UTF-8, so its verdict on the written text means something
    // only when every item is valid.
    RawUTF8 json = RawUTF8ArrayToJSON(flat);
    Check(!nlohmann::json::parse(json, nullptr, false).is_discarded());
    Check(JSONArrayToRawUTF8Array(json) == flat);
    // The rows come from a reader of their own, so the check of flat says nothing about them.
    for (const auto& row : rows)
      if (!AllValid(row)) return 0;
    if (!rows.empty()) Check(!nlohmann::json::parse(ArrayOfArraysToText(rows, false), nullptr, false).is_discarded());
  }
  // A text that IsJSONArrayText accepts is excused from the check; for any other valid text the
  // result must parse.
  if (IsValidUtf8(text))
    Check(!nlohmann::json::parse(CharsToJSONArray(text), nullptr, false).is_discarded() || IsJSONArrayText(text));
  return 0;
}
