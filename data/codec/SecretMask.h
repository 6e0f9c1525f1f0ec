#pragma once
// The one routine that hides secrets in texts leaving the program's control:
// every line of the log and every error report goes through it.
//
// Masked: the values of JSON members and of key=value / key: value pairs
// whose name says password, token, key, secret or access string (also inside
// escaped JSON held in a string), "Bearer" tokens, and every occurrence of a
// value registered as secret (the access string, proxy password, keys).

#include <string>
#include <string_view>

namespace ulvek {

inline constexpr std::string_view MaskedText = "***";

std::string MaskSecrets(std::string_view text);

// Registers a value that must never appear in the log (ignored when shorter
// than 4 bytes, which would mask ordinary text). Thread-safe.
void RegisterSecretValue(std::string_view value);
void ForgetSecretValues();  // for tests
// Registers the program's keys, signing secrets and the guest password.
void RegisterProgramSecrets();

}  // namespace ulvek
