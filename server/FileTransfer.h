#pragma once
// Files between the program and the central server.

#include <array>

namespace ulvek {

// The file types of the central server's file store, by type number: the text
// is the "typ" of file requests and the sub-folder of the data folder that
// holds such files. Index 0 is empty; 14 is not used by this program.
inline constexpr std::array<const char*, 16> FileTypeFolders = {
    "",      "user",  "stat",        "template",    "watermark", "logo", "addon", "msds",
    "script", "dlogo", "other", "doctemplate", "legislativa", "addonpublic", "", "temp"};

}  // namespace ulvek
