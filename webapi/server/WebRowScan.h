#pragma once
// A strict one-pass reader of a stored item document for the browser's item
// table. It vouches only for texts the JSON library reads the same way (valid
// UTF-8, no raw control characters, no surrogate escapes, shallow nesting);
// anything else is left to the full parse. Each top-level member keeps its raw
// text and whether that text is already what the library would write back.

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/text/JsonScan.h"

namespace ulvek {

struct TRowScanMember {
  std::string_view Key;  // without quotes (keys with escapes are not vouched for)
  std::string_view Raw;  // the value as it stands (strings with quotes)
  TJsonValueKind Kind = TJsonValueKind::Missing;
  bool Written = false;  // Raw is exactly what the library writes for the value
  bool Escaped = false;  // a string with backslash escapes
};

class TJsonRowScan {
 public:
  // False when the text is not an object this reader vouches for; then the
  // members are undefined.
  bool Read(std::string_view text);
  const std::vector<TRowScanMember>& Members() const { return members_; }
  // The member of a name as the library's document finds it: the exact name
  // (its last value when repeated), else the first name equal without regard
  // to ASCII case; nullptr when absent.
  const TRowScanMember* Find(std::string_view name) const;

 private:
  std::vector<TRowScanMember> members_;
};

}  // namespace ulvek
