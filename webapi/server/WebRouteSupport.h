#pragma once
// What the browser's start and data routes share: the register files and
// companies a server exposes (its web settings), the register files a
// session may see, and reading values of a request.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TUlvekRestServer;
struct TRouteContext;
struct TTextContext;

// One row of the register files table.
struct TWebFileRow {
  int64_t Id = 0;
  int64_t Company = 0;  // "no": the owning company
  RawUTF8 Name, FileName;
};

// Every register file row, in table order.
std::vector<TWebFileRow> ReadWebFileRows();
// The register file row of an id; none when there is no such row.
std::optional<TWebFileRow> FindWebFileRow(int64_t fileId);

// The ids of a web setting: a JSON array of ids (numbers or number texts) or
// a single number; items that are no whole number are left out.
std::vector<int64_t> WebSettingIds(const RawUTF8& setting);
// The items of a web setting as texts (a JSON array, or a single value).
std::vector<RawUTF8> WebSettingTexts(const RawUTF8& setting);

// What a server shows: the files named by its file setting (by "filename",
// or by id) and the companies of its company setting (or the owners of
// those files when it names files).
struct TWebExposure {
  std::vector<RawUTF8> Files;     // empty: every file
  std::set<int64_t> Companies;    // empty: every company
  bool ExposesCompany(int64_t company) const { return Companies.empty() || Companies.count(company) > 0; }
  bool ExposesFile(const TWebFileRow& file) const;
};
TWebExposure ReadWebExposure(TUlvekRestServer& server, const std::vector<TWebFileRow>& files);

// The session of a request by its cookie (for routes open to callers without one).
void FindRequestSession(TUlvekRestServer& server, TRouteContext& context);

// The register file of a request when the server exposes it and the session
// may see its company; otherwise answers 403 (the file exists) and gives
// none. unknown is set when there is no such file (nothing is answered).
std::optional<TWebFileRow> VisibleWebFile(TUlvekRestServer& server, TRouteContext& context, int64_t fileId,
                                          bool* unknown = nullptr);

// A whole number of a route parameter ("ID0"); 0 when it is not one.
int64_t WebParamId(const TRouteContext& context, const char* name);
// The request's document: the Base64 of VALUE (or, when allowed and VALUE
// is missing, of the body) parsed; null when it is no non-empty JSON value.
nlohmann::ordered_json WebValueDocument(const TRouteContext& context, bool bodyFallback);

// The text and date formats of a request's answers.
TTextContext WebTextContext(const TRouteContext& context);
// A JSON value as the plain text routes pass on (strings without quotes,
// null as empty, others as JSON).
RawUTF8 WebValueText(const nlohmann::ordered_json* value);

}  // namespace ulvek
