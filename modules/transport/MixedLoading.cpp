// The mixed-loading check of a consignment: a line whose ADR entry forbids
// road carriage, then the pairs of lines that may not travel together by
// the UN numbers and danger labels of the information rows "cmrunerror"
// and "cmrcbzerror".

#include <algorithm>
#include <map>

#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/HazardRecords.h"
#include "hazard/TransportRecords.h"
#include "modules/transport/CMRClass.h"
#include "modules/transport/CMRTexts.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

struct TMixedLine {
  RawUTF8 ProdId, UN, Cbz;
};

// Every position counts, the first included (a caption there never equals a UN number).
bool StandsIn(const RawUTF8& text, const TTexts& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

TTexts ArrayMember(const json& doc, const char* key) {
  const json value = DocGetVar(doc, key);
  if (value.is_array()) return VariantToRawUTF8Array(value);
  if (value.is_string()) return JSONArrayToRawUTF8Array(value.get<std::string>());
  return {};
}

// The label map: the row's members as texts (a nested "data" object when the row keeps it there).
std::map<RawUTF8, RawUTF8> LabelMap(const json& doc) {
  std::map<RawUTF8, RawUTF8> map;
  const json* source = &doc;
  if (auto it = doc.find("data"); it != doc.end() && it->is_object()) source = &*it;
  if (!source->is_object()) return map;
  for (const auto& [name, value] : source->items()) {
    if (source == &doc && name == "n") continue;
    map[name] = VariantToUTF8Text(value);
  }
  return map;
}

}  // namespace

bool TCMRClass::CheckMixedLoading(RawUTF8& message, TMixedLoadingConflict* conflict) {
  TTransportRows transport;
  return CheckMixedLoading(message, conflict, transport);
}

bool TCMRClass::CheckMixedLoading(RawUTF8& message, TMixedLoadingConflict* conflict, TTransportRows& transport) {
  message.clear();
  if (conflict) *conflict = TMixedLoadingConflict{};
  const TSQLUlvekTableDB* rows = transport.Lines();
  if (!rows) return true;
  const int adrId = rows->FieldIndex("adrid"), prodIdColumn = rows->FieldIndex("prod_id"),
            un = rows->FieldIndex("un"), cbz = rows->FieldIndex("cbz");
  std::vector<TMixedLine> lines;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    const RawUTF8 prodId(rows->GetU(r, prodIdColumn));
    if (!transport.RoadAllowed(RawUTF8(rows->GetU(r, adrId)))) {
      message = TranslatorField("e54", "t2") + " " + DisplayValue(prodId, "prod_id");
      return false;
    }
    lines.push_back({prodId, TrimUTF8(rows->GetU(r, un)), TrimUTF8(rows->GetU(r, cbz))});
  }
  if (lines.size() < 2) return true;

  const json unErrors = ParseJSONOrNull(InfoRowDocument("cmrunerror"));
  const TTexts ue = unErrors.is_object() ? ArrayMember(unErrors, "ue") : TTexts{};
  const TTexts ue2 = unErrors.is_object() ? ArrayMember(unErrors, "ue2") : TTexts{};
  const std::map<RawUTF8, RawUTF8> labels = LabelMap(ParseJSONOrNull(InfoRowDocument("cmrcbzerror")));

  auto found = [&](const TMixedLine& a, const TMixedLine& b) {
    const RawUTF8 first = DisplayValue(a.ProdId, "prod_id"), second = DisplayValue(b.ProdId, "prod_id");
    message = TranslatorField("e54", "t") + " " + first + ", " + second;
    if (conflict) *conflict = {true, first, second};
    return false;
  };

  // explosives of UN 0083, and the combinations that are allowed after all
  TTexts allowed;
  for (const TMixedLine& a : lines) {
    if (a.UN == "0083")
      for (const TMixedLine& b : lines)
        if (b.UN != "0083" && StandsIn(b.UN, ue)) return found(a, b);
    const bool is0503 = a.UN == "0503";
    if (!is0503 && a.Cbz != "1") continue;
    for (const TMixedLine& c : lines) {
      if (is0503 ? c.UN == "0503" : c.Cbz == "1") continue;
      if (StandsIn(c.UN, ue2) && (c.Cbz == "1" || c.UN == "3268")) {
        allowed.push_back(a.ProdId);
        allowed.push_back(c.ProdId);
      }
    }
  }
  // danger labels that may not travel with other labels
  for (const TMixedLine& a : lines) {
    const auto it = labels.find(a.Cbz);
    if (it == labels.end() || it->second.empty() || !TextContains(it->second, a.Cbz + ",")) continue;
    for (const TMixedLine& c : lines) {
      if (c.Cbz == a.Cbz) continue;
      if (StandsIn(a.ProdId, allowed) && StandsIn(c.ProdId, allowed)) continue;
      return found(a, c);
    }
  }
  return true;
}

}  // namespace ulvek
