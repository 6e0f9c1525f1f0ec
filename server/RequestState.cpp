/*
 * Maps request states, request kinds and body encodings to their fixed words and paths, and maps
 * status words back to states.
 */
#include "server/RequestState.h"

namespace ulvek {

// The enum value is the index in both directions: "Pending" stands at 6 and is rsPending.
const std::string_view RequestStateNames[RequestStateCount] = {
    "Ok", "NA", "Error", "Cancel", "Request", "NoConnection", "Pending", "Partial", "Conflict", "Uploading"};

namespace {
constexpr std::string_view kPaths[RequestKindCount] = {
    "api/db/", "api/upload/", "api/download/", "api/login/", "api/script/", "api/test/",
    "",        "api/mail/",   "api/oid/",      "api/dboid/"};
}

TRequestState RequestStateOfWord(std::string_view word) {
  // Stops before index 9, so the word "Uploading" in an answer becomes rsError.
  for (int i = 0; i < 9; ++i)
    if (RequestStateNames[i] == word) return static_cast<TRequestState>(i);
  return rsError;
}

std::string_view RequestStateName(TRequestState state) {
  return state < RequestStateCount ? RequestStateNames[state] : std::string_view{};
}

std::string_view RequestKindPath(int kind) {
  // Kinds -1, 10 and 6 (whose slot is empty) all get "api/db/".
  if (kind < 0 || kind >= RequestKindCount || kPaths[kind].empty()) return kPaths[0];
  return kPaths[kind];
}

std::string_view EncodingName(TEncodingKind kind) {
  switch (kind) {
    case ekSynLZ: return "synlz";
    case ekGzip: return "gzip";
    case ekSynShaAes: return "synshaaes";
  }
  return {};
}

}  // namespace ulvek
