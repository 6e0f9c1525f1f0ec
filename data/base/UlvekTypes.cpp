/*
 * Only the bytes A to Z change; UTF-8 sequences and other bytes pass through.
 */
#include "data/base/UlvekTypes.h"

namespace ulvek {

std::string LowerCaseASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

}  // namespace ulvek
