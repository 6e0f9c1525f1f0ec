#pragma once
// The transport record of an ADR code beyond the local tables: the central
// server's "adrinfo" answer for one code or many, the JSON form the reports
// read, the components' technical names and the transport modes that apply.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hazard/HazardRecords.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

// Transport modes (bits of GetTransportModes).
enum TTransportMode : int { tmRoad = 1, tmSea = 2, tmAir = 4 };

// Clears the record and, for a code that is a number above 0, fills it from
// the central server's answer in the language (empty: the server's default).
void RemoteADRInfo(TADRInfo& info, const RawUTF8& code, const RawUTF8& language);
// Fills the record from one answer record; a null or empty document clears
// it. A read that fails half-way keeps what was read.
void ADRInfoFromJSON(TADRInfo& info, const nlohmann::ordered_json& document);
// The same from a record's text, where every "podlimit" member counts (an
// answer may repeat the member).
void ADRInfoFromJSONText(TADRInfo& info, std::string_view text);
// The record as a JSON object with its field names (iata and imdg nested).
RawUTF8 ADRInfoToJSON(const TADRInfo& info);
// One request for all codes; one record per answer record, in answer order.
// The list stays empty when the server does not answer.
void LoadADRInfos(TADRInfos& list, const std::vector<int64_t>& codes, const RawUTF8& language);
// The codes as a JSON array or one number.
void LoadADRInfosFromText(TADRInfos& list, const RawUTF8& codes, const RawUTF8& language);
// The first record with this row id (as decimal text) and tag; -1 when none.
int FindADRInfo(const TADRInfos& list, const RawUTF8& tag, int64_t rowId);
// Appends the names of the components whose hazard classes the "adrtextadd"
// rule of the ADR class lists, to the names that ask for them (the air and
// sea names in English). The ids text selects components (all when empty).
void AddADRTechnicalNames(TADRInfo& info, const TItemInfoRecords& components, const RawUTF8& ids);
// Bits of TTransportMode that the record includes.
int GetTransportModes(const TADRInfo& info);
// The same bits from the ADR, IMDG and IATA tables.
int TransportModesOfADRCode(int64_t code);
// 0 clears the road part (the labels stay while another part is valid), 1 the sea part, 2 the air part.
void ClearTransportMode(TADRInfo& info, int mode);
bool NeedsJoinItems(const TADRInfo& info);
bool AnyNeedsJoinItems(const TADRInfos& list);
// Whether the record asks for the components' technical names (its own,
// air or sea rule); for a list: whether any record does.
inline bool NeedsTechnicalNames(const TADRInfo& info) { return NeedsJoinItems(info); }
inline bool NeedsTechnicalNames(const TADRInfos& list) { return AnyNeedsJoinItems(list); }

// Every value of a member of a JSON object text, in the order written (the
// raw texts; strings with their quotes).
std::vector<std::string_view> JsonMemberOccurrences(std::string_view object, std::string_view name);

}  // namespace ulvek
