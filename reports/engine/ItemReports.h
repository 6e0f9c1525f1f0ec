#pragma once
// The reports of one record or one reference list, each over its own
// template: the statement lists (H, P and the GHS entries of the statement
// table, grouped by the template's config pairs), the index sheet of a
// substance of the catalogue, the data sheet and the classification of a
// mixture made by the classification wizard, and the report of one item of
// a register file.
//
//   TReportPreview p(owner, {}, nullptr, true, "item", window, language);
//   CreateItemPreview(p, itemDocument, ldtable0, itemformPath, withPCN, false);
//
// The documents are the JSON objects of the records; their members go to
// the template as values of the same names, and their lists become rows of
// the record table "Record", each list under its own Filter number.
// Everything here is headless and runs in any thread on its own preview.

#include <QString>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "reports/engine/ReportPreview.h"

namespace ulvek {

// The statement list of the statement table: mode "H" the hazard
// statements, "P" the precautionary ones (with the company's own), any other
// text the GHS entries. The template "<mode>_report.xlsx" of the schema
// groups the rows by the text-to-number pairs of its config sheet.
void CreateGHSHPPreview(TReportPreview& p, const QString& mode, const QString& schema);

// The index sheet of a catalogue record through the template at
// templatePath; indexKind is the page of the catalogue editor.
void CreateEccsPreview(TReportPreview& p, const nlohmann::json& data, int indexKind, const QString& templatePath);

// The wizard's safety-data-sheet kinds: the logo, the item lists and the
// pictures of the document, then the classification report.
void SetItemReportValues(TReportPreview& p, const nlohmann::json& data, const QString& templatePath);

// The wizard's data sheet of a mixture.
void CreateDataDataSheetPreview(TReportPreview& p, const nlohmann::json& data, const QString& templatePath);

// The wizard's classification of a mixture (up to three template sheets).
void CreateClassificationPreview(TReportPreview& p, const nlohmann::json& data, const QString& templatePath);

// The report of one item of a register file: listId is the register file's
// item list, withPCN asks for the poison-centre page, forLabel for the
// label's values.
void CreateItemPreview(TReportPreview& p, const nlohmann::json& data, LoadData listId, const QString& templatePath,
                       bool withPCN, bool forLabel);

// --- the rules the reports above follow, each testable on its own ---

// Compares two section numbers ("2.6", "3,10", "Oddíl 4"): -1, 0 or 1.
int CompareSectionNumbers(const RawUTF8& a, const RawUTF8& b);

// The group of a statement: the number of the first pair whose text begins
// the code (compared exactly), -1 when none does.
int StatementGroup(const std::vector<std::pair<QString, int>>& pairs, const QString& code);

// The index sheet's sheet label ("Index ..", else "CAS ..", else "ES ..")
// and its title lines (the non-empty identifiers, wrapped after a comma
// into lines of at most 30 characters).
QString EccsSheetLabel(const nlohmann::json& data);
QString EccsTitle(const nlohmann::json& data);
// The template's "ReportIndex" value of the catalogue editor's page.
int EccsReportIndex(int indexKind);

// Whether the item report shows its poison-centre page: asked for and one
// of "reg_no", "uuid", "tn" and "phist" holds something.
bool ItemHasPCNData(const nlohmann::json& data);

// Connects the statement lists to the table view of the statement table.
void ConnectItemReports();

// The text of a document member as a template value: a text as it stands,
// null as nothing, anything else as its JSON form.
QString MemberText(const nlohmann::json& value);

}  // namespace ulvek
