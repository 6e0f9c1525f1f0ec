#pragma once
// HTML cells of a template: the final text of a cell marked <#HTML(true)>
// read into rich-text runs. The subset that record texts and report values
// use: b/strong, i/em, u, s/strike, sub, sup, tt, pre, font (color, face,
// size 1-7 or point-size), h1-h6, small, big, ul/ol/li, p, br; entities by
// name and number. Unknown tags are dropped, white space collapses to one
// blank outside pre, and <br> is a line break.

#include <QString>
#include <vector>

#include "reports/workbook/Workbook.h"

namespace ulvek {

// The runs of an HTML text over the cell's own font. Adjacent runs in the
// same font are joined; a run in the base font carries no font of its own.
std::vector<TRichRun> HtmlToRichRuns(const QString& html, const TFont& base);

// The text of an entity name ("amp", "#39", "#x27"); empty when unknown.
QString HtmlEntityText(const QString& entity);

}  // namespace ulvek
