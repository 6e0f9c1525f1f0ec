#pragma once
// The label document: the named values from which the label template fills
// one label, built from one TLabelData at the moment of export. The keys
// are the names the template uses.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "reports/labels/LabelData.h"

namespace ulvek {

// The document of a label, or nothing (Err_report logged and shown) when
// the label's language has no label texts.
std::optional<nlohmann::ordered_json> BuildLabelData(const TLabelData& label, int size, bool permission,
                                                     bool printPreparation, bool showItems);

RawUTF8 LabelPageName(const TLabelData& label, int size, int pictograms, bool printPreparation);
// The statements as printed at the size: for size 5 the "ETK5R" exclusions
// and every EUH code hidden.
void CopySentences(const TLabelData& label, int size, const THPSentences& source, bool hazard, bool professional,
                   THPSentences& result);

// Why documents cannot be exported at a size and output: err_125_label for
// more than four pictograms on the shortened finished label (size 5), else 0.
int LabelExportRefusal(const std::vector<nlohmann::ordered_json>& documents, int size, int output);

RawUTF8 UfiLabelText(const TLabelData& label);
RawUTF8 SizeVolumeText(const TLabelData& label, int size);
RawUTF8 PermissionLabelText(const TLabelData& label);
RawUTF8 CompanyKindText(const TLabelData& label, int kind);
RawUTF8 ProducerVolumeText(const TLabelData& label, int kind);
RawUTF8 LabelSizeText(const TLabelData& label);
RawUTF8 PictogramSizeText(const TLabelData& label);
RawUTF8 AdditionalText(const TLabelData& label);

}  // namespace ulvek
