#pragma once
// The request envelope and the table lists of the two synchronisation
// requests.
//
// Temporary: stands in until the data-set registry builds the envelope
// (TAllData::FormatRequest, FormatTableRequest); the members and their order
// are the same.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/UlvekTypes.h"

namespace ulvek {

class TAllData;

// {"function","user","ur","lic","lang","ver","os","log","data":[]}: the data
// array is left empty for the caller. An empty language means the current one.
nlohmann::ordered_json FormatRequestEnvelope(TAllData* allData, const RawUTF8& function, const RawUTF8& language,
                                             int log);

// The flat table list of a synchronisation request: "schema","table",date for
// every schema of every marked data set (all index-0 entries first). With
// onlyTables, only those server names.
nlohmann::ordered_json SyncTableList(TAllData* allData, const std::vector<RawUTF8>& onlyTables = {});

}  // namespace ulvek
