/*
 * Keeps text values in one JSON file as nested objects: key, then name, then value. A read or
 * write loads the whole file afresh, so nothing is cached between calls, and the mutex orders
 * callers within this process only.
 */
#include "data/settings/RegistryValues.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <nlohmann/json.hpp>

#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/text/JsonDepth.h"

namespace ulvek {
namespace {
std::mutex gRegistryMutex;
using json = nlohmann::ordered_json;

json ReadAll() {
  auto text = ReadWholeFile(RegistryFileName());
  if (!text) return json::object();
  json doc = ParseJson<json>(*text, nullptr, false);
  return doc.is_object() ? doc : json::object();
}
}  // namespace

QString RegistryFileName() {
  tState* state = GetState();
  QString folder = state && !state->IniPath.empty() ? QString::fromStdString(state->IniPath)
                                                    : GetKnownFolder(kfProgramData) + QStringLiteral("ulvek/");
  return IncludeTrailingDelimiter(folder) + QStringLiteral("registry.json");
}

RawUTF8 ReadRegistryValue(const RawUTF8& key, const RawUTF8& name) {
  std::lock_guard g(gRegistryMutex);
  json doc = ReadAll();
  auto k = doc.find(key);
  if (k == doc.end() || !k->is_object()) return {};
  auto v = k->find(name);
  // A value that is not text reads as empty, the same as a missing one.
  return v != k->end() && v->is_string() ? v->get<std::string>() : RawUTF8{};
}

bool WriteRegistryValue(const RawUTF8& key, const RawUTF8& name, const RawUTF8& value) {
  // Held across read, change and write; otherwise two threads could start from the same document
  // and the later write would lose the earlier value.
  std::lock_guard g(gRegistryMutex);
  json doc = ReadAll();
  // For a new key, operator[] adds a null entry, which is then replaced by an object.
  if (!doc[key].is_object()) doc[key] = json::object();
  doc[key][name] = value;
  QString file = RegistryFileName();
  QDir().mkpath(QFileInfo(file).absolutePath());
  return WriteFileAtomic(file, doc.dump(2));
}

}  // namespace ulvek
