/*
 * Turns the raw text of a request into what the route dispatch works with. Page paths are
 * rewritten onto one route; path pieces, query and body become a single parameter map; a route
 * name is looked up in a constant table that states who may call it. The functions share nothing
 * but that table, which is never modified.
 */
#include "webapi/server/RouteParams.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>

#include "webapi/server/WebPaths.h"

namespace ulvek {

std::string FilterRequestPath(std::string_view url) {
  if (url.substr(0, 5) == "/api/" || url.substr(0, 4) == "api/") return std::string(url);
  const size_t q = url.find('?');
  const std::string_view query = q == std::string_view::npos ? std::string_view() : url.substr(q);
  std::string_view path = url.substr(0, q);
  if (path == "/") path = "/index.html";
  std::string_view base = path, ext;
  // Index of the first character the backward search may look at: a path of 30 characters is
  // scanned from index 29 down to 13.
  const size_t stop = path.size() > 17 ? path.size() - 17 : 0;
  for (size_t i = path.size(); i > stop; --i) {
    const char c = path[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      ext = path.substr(i - 1, 20);
      base = path.substr(0, i - 1);
      break;
    }
  }
  // The comparison is case-sensitive. "/app/main.js" becomes "api/html/index.html", while
  // "/help/a.html?x=1" keeps its path and becomes "api/html/help/a.html?x=1".
  if (ext != ".html") {
    base = "/index";
    ext = ".html";
  }
  std::string out = "api/html";
  if (base.empty() || base.front() != '/') out += '/';
  out.append(base);
  out.append(ext);
  out.append(query);
  return out;
}

TRouteParams SplitURI(std::string_view rest, std::string_view query, std::string_view body) {
  TRouteParams params;
  int n = 0;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    // The number advances only for a piece that is stored, so "a//b" gives ID0 "a" and ID1 "b".
    // Pieces stay percent-escaped here, unlike query items.
    if (end > start) params["ID" + std::to_string(n++)] = std::string(rest.substr(start, end - start));
    start = end + 1;
  }
  start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string item;
    // An item that cannot be decoded is kept as it came instead of being dropped.
    if (!PercentDecode(query.substr(start, end - start), item)) item = std::string(query.substr(start, end - start));
    start = end + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    std::string name, value;
    if (eq != std::string::npos) {
      name = item.substr(0, eq);
      value = item.substr(eq + 1);
    }
    // Also reached by "x=", whose value is empty: the whole item "x=" is then stored under VALUE.
    if (value.empty()) {
      value = item;
      name = "VALUE";
    }
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    params[name] = value;
  }
  // Stored last, so a query item named "body" cannot take the place of the real body.
  params["BODY"] = std::string(body);
  return params;
}

std::string DecodeBase64Value(std::string_view text) {
  const auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                     QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  // Invalid text and empty input both give an empty string, so a caller cannot tell them apart.
  if (!result) return {};
  return result.decoded.toStdString();
}

// The match is exact, so the name must already be lower case. The table is static, which keeps the
// returned pointer valid for the whole run of the program.
const TRoutePolicy* RoutePolicy(std::string_view route) {
  using C = TRouteCaller;
  // One table decides who may call each route.
  static const std::pair<std::string_view, TRoutePolicy> kRoutes[] = {
      {"html", {C::Anyone}},
      {"fonts", {C::Anyone}},
      {"images", {C::Anyone}},
      {"static", {C::Anyone}},
      {"css", {C::Anyone}},
      {"json", {C::Anyone}},
      {"init", {C::Anyone}},
      {"login", {C::Anyone, false, true, true}},
      {"status", {C::Anyone}},
      {"live", {C::Anyone}},
      {"error", {C::Anyone, false, true}},
      {"files", {C::Session, true}},
      {"refresh", {C::Session}},
      {"edititem", {C::EditRight, true, true}},
      {"updatesetting", {C::AdminRight, false, true}},
      {"msds", {C::DownloadRight, true}},
      {"addon", {C::DownloadRight, true}},
      {"scard", {C::DownloadRight, true}},
      {"adr", {C::DownloadRight, true}},
      {"ilno", {C::DownloadRight, true}},
      {"ilno2", {C::DownloadRight, true}},
      {"sentemail", {C::DownloadRight, false, true}},
  };
  for (const auto& [name, policy] : kRoutes)
    if (name == route) return &policy;
  return nullptr;
}

}  // namespace ulvek
