#pragma once
// The card reports of the report engine: the workplace safety card and the
// hazard-category card ("safetycard.xlsx": sheet 1 the general card, sheet 2
// the KHS card) and the emergency card ("ecard.xlsx"), one sheet per record
// of a safety-card document, each named after its product.

#include <QString>

namespace ulvek {

class TJSONData;
class TReportPreview;

void CreateSafetyCardPreview(TReportPreview& p, const TJSONData& document, const QString& templatePath,
                             const QString& title);
void CreateESafetyCardPreview(TReportPreview& p, const TJSONData& document, const QString& templatePath,
                              const QString& title);

// How much an emergency card holds: its H codes, one more for a composition
// over 800 characters and one more over 1,200.
int CardContentSize(const TJSONData& document, int index);
// The print scale of the emergency cards after a card of that size, from
// the scale reached so far.
int EmergencyCardScale(int largestSize, int scale);

}  // namespace ulvek
