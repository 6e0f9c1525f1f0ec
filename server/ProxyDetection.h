#pragma once
// The proxy towards the central server: the settings first, then the usual
// proxy environment variables (https_proxy, http_proxy, all_proxy, no_proxy);
// every proxy of the resulting list is probed with a plain TCP connection and
// the first that answers is reported.

#include <QString>
#include <nlohmann/json.hpp>

namespace ulvek {

struct TProxyInfo {
  bool Valid = false;
  QString ProxyURL;  // host of the chosen proxy
  QString Port;
  QString ProxyList;  // "host:port;host:port", no blanks
  QString ProxyBypass;
  bool ProxyAutoDetected = false;
  int ActiveProxy = -1;
  int ProxyCount = -1;
};

// Result codes: 0 success; 12999 a probe that cannot connect; 12180 no
// automatic configuration available (a script address was given).
constexpr int ProxyProbeFailed = 12999;
constexpr int ProxyAutoConfigUnavailable = 12180;

int ProbeProxy(const QString& host, const QString& port, int timeoutMs = 3000);
int ParseProxyList(TProxyInfo& info);
int DetectProxyForUrl(const QString& host, const QString& scheme, TProxyInfo& info, const QString& autoConfigURL,
                      const QString& port);
// The proxy of the settings document ("URL", "useproxy", "proxy", "proxyport"),
// else the environment's.
TProxyInfo DetectProxy(const nlohmann::ordered_json& settings);

}  // namespace ulvek
