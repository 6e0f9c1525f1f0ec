#pragma once
// The states of a central-server request, the status words of the answers and
// the request kinds with their paths.

#include <cstdint>
#include <string_view>

namespace ulvek {

enum TRequestState : uint8_t {
  rsOk = 0,
  rsNA = 1,
  rsError = 2,
  rsCancel = 3,
  rsRequest = 4,  // in flight
  rsNoConnection = 5,
  rsPending = 6,
  rsPartial = 7,
  rsConflict = 8,
  rsUploading = 9,  // set by the upload thread only, never read from an answer
};

constexpr int RequestStateCount = 10;
// The status words, in the order of TRequestState.
extern const std::string_view RequestStateNames[RequestStateCount];

// The state of an answer's status word: the first nine words match
// (exactly), anything else is rsError.
TRequestState RequestStateOfWord(std::string_view word);
std::string_view RequestStateName(TRequestState state);

// Request kinds: the index of their path. Kind 6 is unused but keeps its slot.
enum TRequestKind : uint8_t {
  rkDb = 0,
  rkUpload = 1,
  rkDownload = 2,
  rkLogin = 3,
  rkScript = 4,
  rkTest = 5,
  rkUnused6 = 6,
  rkMail = 7,
  rkOid = 8,
  rkDbOid = 9,
};
constexpr int RequestKindCount = 10;

// The path of a kind ("api/db/" ...); "api/db/" for a kind out of range or 6.
std::string_view RequestKindPath(int kind);

// Body encodings.
enum TEncodingKind : uint8_t { ekSynLZ = 0, ekGzip = 1, ekSynShaAes = 2 };
std::string_view EncodingName(TEncodingKind kind);

}  // namespace ulvek
