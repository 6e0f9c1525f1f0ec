#pragma once
// The label report: fills the label template with the label documents. The
// finished label is one sheet (several languages side by side for the
// multi-language size); the print preparation is one sheet per language.

#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace ulvek {

class TReportPreview;

inline constexpr int kLabelPrintPreparation = 0;
inline constexpr int kLabelFinished = 1;
inline constexpr int kLabelMultiLanguageSize = 4;

// documents: those of the active labels in the form's order (at least one);
// caption: the output's and the size's names, for the file name.
void CreateLabelPreview(TReportPreview& p, const std::vector<nlohmann::ordered_json>& documents,
                        const QString& templateFile, const QString& caption, int output, int size);

// The list text of a document's list ("h_list" ...): the items as report
// rich text joined by a blank.
QString LabelListText(const nlohmann::ordered_json& document, const char* key);

}  // namespace ulvek
