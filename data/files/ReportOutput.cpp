/*
 * Turns a report choice into JSON text and back, reading each member on its own so that absent or
 * wrongly typed ones keep their defaults.
 */
#include "data/files/ReportOutput.h"
#include "data/text/JsonDepth.h"

#include <nlohmann/json.hpp>

namespace ulvek {

RawUTF8 ReportOutPutToJson(const TReportOutPut& value) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["Typ"] = value.Typ;
  j["Lang"] = value.Lang;
  j["Output"] = static_cast<int>(value.Output);
  j["Fast"] = value.Fast;
  return j.dump();
}

std::optional<TReportOutPut> ReportOutPutFromJson(const RawUTF8& json) {
  const nlohmann::ordered_json j = ParseJson<nlohmann::ordered_json>(json, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  TReportOutPut r;
  for (const auto& [key, v] : j.items()) {
    if (EqualsNoCaseASCII(key, "Typ") && v.is_number_integer()) r.Typ = v.get<int32_t>();
    else if (EqualsNoCaseASCII(key, "Lang") && v.is_string()) r.Lang = v.get<std::string>();
    else if (EqualsNoCaseASCII(key, "Output") && v.is_number_integer()) {
      const int o = v.get<int>();
      // Only 0 to 6 pass, so pfPrinter must stay the highest output number. An output out of range
      // refuses the whole text, unlike a member of the wrong type, which is skipped.
      if (o < 0 || o > static_cast<int>(TPreviewOutput::pfPrinter)) return std::nullopt;
      r.Output = static_cast<TPreviewOutput>(o);
    } else if (EqualsNoCaseASCII(key, "Fast") && v.is_boolean()) r.Fast = v.get<bool>();
  }
  return r;
}

}  // namespace ulvek
