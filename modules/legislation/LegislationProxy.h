#pragma once
// The proxy of the legislation pages and their pictures: the settings' own
// ("useproxy", "Proxy", "ProxyPort", "ProxyUser", "ProxyPass"), else the
// system's. The password is only handed to the connection, never logged.

#include <QString>
#include <nlohmann/json.hpp>

namespace ulvek {

struct TLegislationProxy {
  bool UseSettings = false;  // false: the system proxy
  QString Host;
  int Port = 0;
  QString User;
  QString Password;
};

// Member names are compared without regard to case.
TLegislationProxy ReadLegislationProxy(const nlohmann::ordered_json& settings);
// The proxy of the running program's settings.
TLegislationProxy CurrentLegislationProxy();

}  // namespace ulvek
