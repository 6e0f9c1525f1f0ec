#include "server/ProxyDetection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QStringList>
#include <QUrl>

#include <fcntl.h>
#include <cerrno>
#include <cstdlib>

namespace ulvek {
namespace {

QString Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? QString::fromLocal8Bit(v).trimmed() : QString();
}

// "http://user:pass@host:3128/" or "host:3128" -> "host:3128"
QString HostPortOf(const QString& proxy) {
  QString p = proxy.trimmed();
  if (p.isEmpty()) return {};
  if (!p.contains("://")) p = "http://" + p;
  const QUrl u(p);
  if (!u.isValid() || u.host().isEmpty()) return {};
  return u.host() + ":" + QString::number(u.port(1080));
}

bool Bypassed(const QString& host, const QString& noProxy) {
  for (QString entry : noProxy.split(',', Qt::SkipEmptyParts)) {
    entry = entry.trimmed();
    if (entry == "*") return true;
    if (entry.startsWith('.')) entry.remove(0, 1);
    if (host.compare(entry, Qt::CaseInsensitive) == 0 || host.endsWith("." + entry, Qt::CaseInsensitive)) return true;
  }
  return false;
}

QString SettingText(const nlohmann::ordered_json& s, const char* name) {
  for (auto it = s.begin(); it != s.end(); ++it)
    if (QString::fromStdString(it.key()).compare(name, Qt::CaseInsensitive) == 0) {
      if (it->is_string()) return QString::fromStdString(it->get<std::string>());
      if (it->is_number()) return QString::fromStdString(it->dump());
      if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
    }
  return {};
}

}  // namespace

int ProbeProxy(const QString& host, const QString& port, int timeoutMs) {
  if (host.isEmpty() && port.isEmpty()) return 0;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* res = nullptr;
  const QByteArray h = host.toUtf8(), p = port.toUtf8();
  if (host.isEmpty() || getaddrinfo(h.constData(), p.constData(), &hints, &res) != 0 || !res) return ProxyProbeFailed;
  int result = ProxyProbeFailed;
  for (addrinfo* a = res; a && result != 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd pfd{fd, POLLOUT, 0};
      if (poll(&pfd, 1, timeoutMs) == 1) {
        int err = 0;
        socklen_t len = sizeof(err);
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        rc = err == 0 ? 0 : -1;
      } else {
        rc = -1;
      }
    }
    if (rc == 0) result = 0;
    close(fd);
  }
  freeaddrinfo(res);
  return result;
}

int ParseProxyList(TProxyInfo& info) {
  if (info.ProxyList.isEmpty()) return 0;
  const QStringList entries = info.ProxyList.split(';');
  info.ProxyCount = static_cast<int>(entries.size()) - 1;
  int result = 0;
  for (int i = 0; i < entries.size(); ++i) {
    const QString& e = entries[i];
    const int colon = e.indexOf(':');
    info.ProxyURL = colon < 0 ? QString() : e.left(colon).trimmed();
    info.Port = colon < 0 ? e.trimmed() : e.mid(colon + 1).trimmed();
    info.ActiveProxy = i;
    result = ProbeProxy(info.ProxyURL, info.Port);
    if (result == 0) break;
  }
  return result;
}

int DetectProxyForUrl(const QString& host, const QString& scheme, TProxyInfo& info, const QString& autoConfigURL,
                      const QString& port) {
  info.ProxyURL.clear();
  info.ProxyList.clear();
  info.ProxyBypass.clear();
  info.ProxyAutoDetected = false;
  info.ProxyCount = -1;
  info.ActiveProxy = -1;
  info.Valid = true;
  // automatic configuration scripts are not evaluated here
  if (!autoConfigURL.isEmpty()) {
    info.Valid = false;
    return ProxyAutoConfigUnavailable;
  }
  const bool https = scheme.compare("https", Qt::CaseInsensitive) == 0;
  QString proxy = https ? Env("https_proxy") : Env("http_proxy");
  if (proxy.isEmpty()) proxy = https ? Env("HTTPS_PROXY") : Env("HTTP_PROXY");
  if (proxy.isEmpty()) proxy = Env("all_proxy");
  if (proxy.isEmpty()) proxy = Env("ALL_PROXY");
  QString noProxy = Env("no_proxy");
  if (noProxy.isEmpty()) noProxy = Env("NO_PROXY");
  info.ProxyBypass = noProxy;
  if (!proxy.isEmpty() && !Bypassed(host, noProxy)) {
    info.ProxyURL = HostPortOf(proxy);
    info.ProxyAutoDetected = true;
  }
  Q_UNUSED(port);
  info.ProxyList = QString(info.ProxyURL).remove(' ');
  info.ProxyURL.clear();
  const int code = ParseProxyList(info);
  info.Valid = code == 0 && !info.ProxyURL.isEmpty();
  return code;
}

TProxyInfo DetectProxy(const nlohmann::ordered_json& settings) {
  TProxyInfo info;
  const QUrl url(SettingText(settings, "URL"));
  const QString scheme = url.scheme().isEmpty() ? QString("https") : url.scheme();
  const QString port = QString::number(url.port(scheme == "http" ? 80 : 443));
  const QString use = SettingText(settings, "useproxy");
  if (use == "true" || use == "1") {
    info.ProxyURL = SettingText(settings, "proxy");
    info.Port = SettingText(settings, "proxyport");
    info.Valid = ProbeProxy(info.ProxyURL, info.Port) == 0 && !info.ProxyURL.isEmpty();
    return info;
  }
  DetectProxyForUrl(url.host(), scheme, info, {}, port);
  return info;
}

}  // namespace ulvek
