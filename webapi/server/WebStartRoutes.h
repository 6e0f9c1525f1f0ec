#pragma once
// The routes the browser client starts with: "init" (translations, column
// layout, register files, statement texts, pictogram names, contact data,
// client version) and "login" (the user checked at the central server, the
// session with its rights letters and visible companies, and for
// administrators the data of the web setup page), with the helpers that
// "refresh" shares.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TUlvekRestServer;

// Registers "init" and "login".
void AddStartRoutes(TUlvekRestServer& server);

// The column layout of the browser's item table (product name, safety data
// sheet, then the configured web columns) as a JSON array.
nlohmann::ordered_json WebColumnsJSON(TUlvekRestServer& server, const RawUTF8& language);
// Statement code -> text of the kind "h" or "p".
nlohmann::ordered_json StatementsJSON(const RawUTF8& kind, const RawUTF8& language);
// "GHS01".."GHS09" -> the pictogram captions of the translator row "ghstypes".
nlohmann::ordered_json GHSTypesJSON(const RawUTF8& language);
// The browser client's version text ("v#" in front).
RawUTF8 WebClientVersion(const TUlvekRestServer& server);
// A company's name, with its branch in brackets when it has one.
RawUTF8 CompanyDisplayName(int64_t companyId);
// 7 pixels per character of the caption's first word, at least minimum.
int CaptionWidth(const QString& caption, int minimum);
// The web rights letters of a user level: ["A","E","G"] administrator,
// ["E","G"] user administrator, else "E" for web edit and "G" for web download.
nlohmann::ordered_json WebRightLetters(int64_t userLevel);
// Takes out members that carry secrets (password, hash, salt, token and the
// like, at any depth) and the given further names.
void RemoveSecretMembers(nlohmann::ordered_json& doc, std::initializer_list<std::string_view> furtherNames = {});

}  // namespace ulvek
