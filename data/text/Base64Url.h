#pragma once
// Base64 with the URL alphabet (A-Z a-z 0-9 - _), no padding, no line breaks.

#include <cstddef>
#include <string>
#include <string_view>

namespace ulvek {

std::string Base64UrlEncode(std::string_view data);
// False for a character outside the alphabet, padding, or an impossible length.
bool Base64UrlDecode(std::string_view text, std::string& data);

}  // namespace ulvek
