#pragma once
// The message table: the HTML page of a message document (a JSON object of
// texts, a header row and tables), as the error dialogs, ordinary pages and
// the web pages show it. Needs no window.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The HTML page of a message document (a JSON object); any other text comes
// back unchanged. width -1 = computed; heightFactor -1 = none.
QString BuildHtmlMessageTable(const RawUTF8& document, int width = -1,
                              const std::vector<int64_t>* columnWidths = nullptr, double heightFactor = -1);
// The context that BuildHtmlMessageTable renders with the template "MSGTABLE"
// (members "items", "items2", "SecondTable", "Header", "HasHeaders",
// "label", "ptext", "t<i>Width", "Width", "Height", "sourceData"); null for a
// document that is no JSON object or array.
nlohmann::ordered_json MessageTableContext(const RawUTF8& document, int width = -1,
                                           const std::vector<int64_t>* columnWidths = nullptr,
                                           double heightFactor = -1);

}  // namespace ulvek
