// Feeds arbitrary answer texts to the table reader, the row message and the
// row merge; the strict check must agree with the JSON library.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/UlvekDataRow.h"
#include "data/text/JsonTable.h"

using namespace ulvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // the strict check agrees with the library (nesting beyond our limit aside;
  // the library takes a NUL byte for the end of the text)
  size_t depth = 0, maxDepth = 0;
  for (char c : text) {
    if (c == '[' || c == '{') maxDepth = std::max(maxDepth, ++depth);
    else if ((c == ']' || c == '}') && depth) --depth;
  }
  if (maxDepth < 400 && text.find('\0') == std::string_view::npos && IsStrictJson(text) != nlohmann::json::accept(text))
    std::abort();

  TJsonTable table;
  if (table.Read(text)) {
    TJsonRow row;
    for (int r = 0; r < table.RowCount() && r < 50; ++r) {
      table.ReadRow(r, row);
      for (const auto& cell : row.Cells) (void)cell.Text(), (void)cell.Int64();
    }
  }
  TUlvekDataRow message(text);
  (void)message.SaveToJSON();

  static tState state;
  static TAllData all(nullptr, &state);
  static TBasicData* adr = [] {
    all.CreateTables = true;
    all.CreateObject(ldAdr);
    return all.GetObject(ldAdr);
  }();
  int64_t maxDate = 0;
  TUpdateRecordArray updates;
  adr->MergeUpdates(text, maxDate, updates);
  adr->ReconcileRows(text);
  return 0;
}
