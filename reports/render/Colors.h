#pragma once
// Workbook colours as drawn: ARGB values, the indexed palette and theme
// colours with their tint.

#include <QColor>

#include "reports/workbook/Workbook.h"

namespace ulvek {

// The colour a workbook colour stands for; `automatic` for "auto" and for
// a colour not given.
QColor ResolveColor(const TWorkbook& workbook, const TCellColor& color, const QColor& automatic);
// A colour lightened (tint > 0) or darkened (tint < 0) as the spreadsheet
// does it, on the colour's HSL lightness.
QColor ApplyTint(const QColor& color, double tint);

}  // namespace ulvek
