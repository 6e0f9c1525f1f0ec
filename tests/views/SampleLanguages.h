#pragma once
// Twelve languages, more than one column of a language menu holds.

#include <utility>
#include <vector>

namespace ulvek::test {

using TLanguageRows = std::vector<std::pair<const char*, const char*>>;  // code, name

inline const TLanguageRows kTwelveLanguages = {
    {"CZ", "Čeština"},  {"EN", "English"},  {"DE", "Deutsch"}, {"SK", "Slovenčina"}, {"PL", "Polski"}, {"HU", "Magyar"},
    {"FR", "Français"}, {"IT", "Italiano"}, {"ES", "Español"}, {"PT", "Português"},  {"RO", "Română"}, {"CN", "中文"}};

}  // namespace ulvek::test
