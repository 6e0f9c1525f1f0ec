#pragma once
// The register-file routes of the browser: "files" (every item of a register
// file as a ready-to-show row), "refresh" (the change stamps of the files),
// "edititem" (an item's workplaces saved through the central server) and
// "updatesetting" (the web settings).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/text/TextContext.h"

namespace ulvek {

class TBasicData;
class TUlvekRestServer;
struct TWebRowCache;

// Registers "files", "refresh", "edititem" and "updatesetting".
void AddFileRoutes(TUlvekRestServer& server);

// What the rows of one answer share.
struct TWebRowContext {
  RawUTF8 Language;
  TTextContext Text;
  bool EnglishClassNames = false;
  // The client's name of a language code ("CZ" -> "cs").
  std::function<RawUTF8(const RawUTF8&)> LanguageName;
  // The paired workplace list: id -> name, read once when first needed.
  std::map<int64_t, RawUTF8> Workplaces;
  bool WorkplacesRead = false;
  // Classification texts already formatted in this answer (items share them).
  std::map<RawUTF8, RawUTF8, std::less<>> ClassTexts;
  // What the rows of this answer look up alike (column setup, workplace
  // texts, sheet and transport texts by id); made by the first row.
  std::shared_ptr<TWebRowCache> Cache;
};

// One item row as the browser's table shows it: the fixed keys, workplaces,
// attachments, then one member per column key (a key equal to a fixed key
// comes twice). Empty when the data does not parse to a non-empty object or
// a fixed key fails.
std::string BuildWebRow(std::string_view data, TBasicData* dataSet, int64_t rowId, const std::vector<RawUTF8>& keys,
                        TWebRowContext& context);
// The same row read through the JSON library's document: the reference the
// one-pass reading of BuildWebRow answers alike, and its way for the texts
// and columns that reading leaves alone.
std::string BuildWebRowParsed(std::string_view data, TBasicData* dataSet, int64_t rowId,
                              const std::vector<RawUTF8>& keys, TWebRowContext& context);

}  // namespace ulvek
