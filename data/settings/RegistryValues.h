#pragma once
// Stand-in for registry values: one JSON file "registry.json" in the settings
// folder, {"<key>": {"<name>": "<text>", ...}, ...}, written atomically and
// readable by its owner only. Failures are silent (a value then reads empty).

#include <QString>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The file: IniPath of the state when there is one, else the default settings folder.
QString RegistryFileName();
RawUTF8 ReadRegistryValue(const RawUTF8& key, const RawUTF8& name);
bool WriteRegistryValue(const RawUTF8& key, const RawUTF8& name, const RawUTF8& value);

}  // namespace ulvek
