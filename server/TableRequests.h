#pragma once
// Filling a local table with the rows of one central-server request: the
// other-language translations and the rows of a query in another language.

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/store/TableRegistry.h"

namespace ulvek {

class TAllData;

// Sends function with data in language through a one-shot thread and waits;
// empties target, then applies the answer rows to it when the request
// succeeded. True on success.
bool RequestIntoTable(TAllData& all, LoadData target, const RawUTF8& function, const nlohmann::ordered_json& data,
                      const RawUTF8& language);

// Connects TAllData::RequestIntoTable of a registry to the central server.
void ConnectTableRequests(TAllData& all);

}  // namespace ulvek
