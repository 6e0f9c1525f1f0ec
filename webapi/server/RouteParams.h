#pragma once
// What the route dispatch reads from a request: the rewrite of page paths to
// the page route, the route parameter list, the safety table of the routes.

#include <map>
#include <string>
#include <string_view>

namespace ulvek {

// The URL a request is answered under: paths that begin with "/api/" or
// "api/" stay as they are; every other path becomes "api/html" + its path
// when it ends in ".html", else "api/html/index.html". The extension is found
// by a backward search among the last 17 characters that stops at "/" or "\";
// at most 20 characters of it count. A query stays attached.
std::string FilterRequestPath(std::string_view url);

// The route parameter list: names are case-sensitive; a repeated name
// replaces the earlier value.
using TRouteParams = std::map<std::string, std::string, std::less<>>;

// The pieces after the route name as "ID0", "ID1", ... (empty pieces skipped),
// each query item (percent-decoded) split at its first "=" into an upper-case
// name and a value (an item without a value becomes "VALUE"), and "BODY".
// rest is the path after the route name, query the text after "?".
TRouteParams SplitURI(std::string_view rest, std::string_view query, std::string_view body);

// Standard Base64 (with padding) of a UTF-8 text; empty when it is not valid.
std::string DecodeBase64Value(std::string_view text);

// Who may call a route.
enum class TRouteCaller {
  Anyone,
  Session,     // a valid session
  EditRight,   // a session with "E" or "A"
  AdminRight,  // a session with "A"
  DownloadRight,  // a session with "G" or "A"
};

struct TRoutePolicy {
  TRouteCaller Caller = TRouteCaller::Anyone;
  bool CompanyBound = false;   // works on a file or item of a company the session must see
  bool ChangesState = false;   // the Origin of the request must be its own host
  bool ThrottledLogin = false; // refused logins count per account and per address
};

// The policy of a route name (lower case); nothing for a name that is no route.
const TRoutePolicy* RoutePolicy(std::string_view route);

}  // namespace ulvek
