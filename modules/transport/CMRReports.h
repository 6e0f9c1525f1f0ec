#pragma once
// The two transport reports of the report engine: the ADR information form
// of items ("adrform.xlsx", one sheet per item with an ADR entry) and the
// consignment note ("cmr.xlsx", one sheet per page document).

#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TReportPreview;
class TSQLUlvekTableDB;

// The ADR form of the rows (hidden id: the item's id, column 1: its name)
// of an item list (ldNone: the current register file's items), from the
// central server's ADR records (each with its "id"). Nothing to report when
// no item has a record.
void CreateADRPreview(TReportPreview& p, const std::vector<nlohmann::ordered_json>& records,
                      const TSQLUlvekTableDB& rows, LoadData items, const QString& templatePath);

// The consignment note of the page documents of BuildCMRDocument.
void CreateCMRPreview(TReportPreview& p, const std::vector<nlohmann::ordered_json>& pages, const QString& templatePath,
                      const QString& caption);

// The text of a page document's member, for the template (numbers as
// written, nested values as JSON).
QString ReportMemberText(const nlohmann::ordered_json& value);

}  // namespace ulvek
