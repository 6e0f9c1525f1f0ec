#pragma once
// Logs a browser user in at a running local web server and gives the Cookie
// header of the session its answer set, for tests that go on with the
// session (or an empty text when the login was refused).

#include <QByteArray>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/webapi/WebTestSupport.h"

namespace ulvek::test {

// A route's VALUE: the Base64 of a document, escaped for a query.
inline std::string WebValueParam(const nlohmann::ordered_json& doc) {
  return QUrl::toPercentEncoding(QByteArray::fromStdString(doc.dump()).toBase64()).toStdString();
}
// The route "login"'s VALUE for a name and password.
inline std::string WebLoginValue(const std::string& user, const std::string& password) {
  return WebValueParam(nlohmann::ordered_json{{"User", user}, {"Password", password}});
}

struct TWebLogin {
  THttpAnswer Answer;
  std::string Cookie;  // "Cookie: ulveksession=..." or empty
};

// base is "http://127.0.0.1:port".
inline TWebLogin WebLogIn(const std::string& base, const std::string& user, const std::string& password) {
  TWebLogin l;
  l.Answer = Fetch(base + "/api/login/?VALUE=" + WebLoginValue(user, password));
  const std::string set = l.Answer.Header("set-cookie");
  const size_t end = set.find(';');
  if (!set.empty()) l.Cookie = "Cookie: " + set.substr(0, end);
  return l;
}

}  // namespace ulvek::test
