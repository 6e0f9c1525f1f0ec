// Feeds arbitrary texts to the token verifier and the identifier reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/codec/Sha3Token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ulvek::TJwtS3512 strict("secret", 0,
                                 {ulvek::jrcIssuer, ulvek::jrcAudience, ulvek::jrcJwtID, ulvek::jrcExpirationTime,
                                  ulvek::jrcNotBefore, ulvek::jrcIssuedAt},
                                 {"app"}, 600, 1, "key");
  static ulvek::TJwtS3512 loose = [] {
    ulvek::TJwtS3512 s("secret", 0, {});
    s.AllowExtraClaims = true;
    return s;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ulvek::TJwtContent content;
  strict.Verify(text, &content);
  loose.Verify(text, &content);
  // Also as a token without its header part, as the central server receives it.
  std::string withHeader = ulvek::TJwtS3512::HeaderBase64Dot();
  withHeader.append(text);
  strict.Verify(withHeader, &content);
  loose.Verify(withHeader, &content);
  uint64_t id;
  strict.IdGenerator().FromObfuscated(text, id);
  return 0;
}
