#pragma once
// The choice a report or export menu item carries: which template (or 1),
// which language, which output and whether the button offers the outputs
// directly. Stored as its JSON text in the item's DataText; the export
// handlers read it back.

#include <cstdint>
#include <optional>

#include "data/base/UlvekTypes.h"
#include "data/files/PreviewOutput.h"

namespace ulvek {

struct TReportOutPut {
  int32_t Typ = 1;  // the template index, or 1
  RawUTF8 Lang;
  TPreviewOutput Output = TPreviewOutput::pfPdf;
  bool Fast = false;
  bool operator==(const TReportOutPut&) const = default;
};

// {"Typ":..,"Lang":"..","Output":..,"Fast":..}, the output as its number.
RawUTF8 ReportOutPutToJson(const TReportOutPut& value);
// Members matched without regard to case; missing members keep their
// defaults. Nothing for a text that is no JSON object or an output number
// out of range.
std::optional<TReportOutPut> ReportOutPutFromJson(const RawUTF8& json);

}  // namespace ulvek
