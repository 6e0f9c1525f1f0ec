/*
 * Builds the proxy from the settings JSON and leaves every other member unread unless "useproxy"
 * is on; without running program data the result is the default, the system proxy.
 */
#include "modules/legislation/LegislationProxy.h"

#include "data/settings/State.h"
#include "data/store/AllData.h"

namespace ulvek {
namespace {

// Gives the first member in document order whose name matches, or null when there is none or doc
// is no object. The pointer is valid only as long as doc is.
const nlohmann::ordered_json* Member(const nlohmann::ordered_json& doc, const char* name) {
  if (!doc.is_object()) return nullptr;
  const QString wanted = QString::fromLatin1(name);
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (QString::fromStdString(it.key()).compare(wanted, Qt::CaseInsensitive) == 0) return &it.value();
  return nullptr;
}

QString TextOf(const nlohmann::ordered_json& doc, const char* name) {
  const auto* v = Member(doc, name);
  if (!v) return {};
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  // A number is turned into its text, so a port may be stored as 8080 or "8080".
  if (v->is_number()) return QString::fromStdString(v->dump());
  return {};
}

bool BoolOf(const nlohmann::ordered_json& doc, const char* name) {
  const auto* v = Member(doc, name);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<int64_t>() != 0;
  // Only these exact texts count as on; "True" or "yes" is off.
  if (v->is_string()) return *v == "1" || *v == "true";
  return false;
}

}  // namespace

TLegislationProxy ReadLegislationProxy(const nlohmann::ordered_json& settings) {
  TLegislationProxy p;
  if (!BoolOf(settings, "useproxy")) return p;
  p.UseSettings = true;
  p.Host = TextOf(settings, "Proxy");
  // A missing or non-numeric port becomes 0.
  p.Port = TextOf(settings, "ProxyPort").toInt();
  p.User = TextOf(settings, "ProxyUser");
  p.Password = TextOf(settings, "ProxyPass");
  return p;
}

TLegislationProxy CurrentLegislationProxy() {
  TAllData* all = GetAllData();
  if (!all || !all->State) return {};
  return ReadLegislationProxy(all->State->GetSettings());
}

}  // namespace ulvek
