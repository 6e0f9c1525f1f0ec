#pragma once
// What the report dialogs over register files share: the inputs laid out
// top to bottom in their group box, labels above the edits, the key/value
// lists they pick from (the temporary list, filled when a pick opens), the
// register files the user may see, and the errors they show.

#include <QString>
#include <vector>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekTypes.h"
#include "modules/reportdata/ReportDataCommon.h"

class QWidget;

namespace ulvek {

class TSQLUlvekTableDB;
class TUlvekEdit;
class TUlvekGroupBox;
class TReportForm;

// The label of an edit, or empty.
QString ReportEditLabel(const TUlvekEdit* edit);
void SetReportEditLabel(TUlvekEdit* edit, const QString& text);
// A field of a translator row of the dialog's set; the key itself for an
// untranslated "t".
QString ReportDialogText(const TSQLUlvekTableDB* translations, const char* key, const char* field = "t");
// Places the visible inputs of a group box top to bottom (edits under their
// labels, check boxes below them) and gives the box the height they need,
// at least its least height.
void PlaceReportInputs(TUlvekGroupBox* box, const std::vector<QWidget*>& inputs, int leastHeight);
// Shows an error of the program over the dialog (nothing is raised further).
void ShowReportError(TError code, const QStringList& parts, QWidget* owner);

// Fetches the dialog's template in the background: the common one, and the
// customer's own when there is one (then offered on the export button's
// template menu). ownMenu: whether the dialog offers its own templates.
void FetchDialogTemplate(TReportForm& dialog, const QString& name, bool ownMenu);
// Empties the temporary list the dialog's pick lists used.
void ClearDialogPickList();

// The register files the user may see, as the dialogs offer them.
std::vector<TReportFile> ReadableRegisterFiles();
// Writes the files into the temporary list (rows 1..n, key the server
// table name, value the shown name), titled.
void FillRegisterFileChoice(const std::vector<TReportFile>& files, const QString& title);
// The files of the picked rows (ids 1..n of the list written above).
std::vector<TReportFile> PickedRegisterFiles(const std::vector<TReportFile>& offered, const RawUTF8& data);
// The key of a picked row of the temporary list ("[n]"); empty when none.
RawUTF8 PickedTempKey(const RawUTF8& data);

}  // namespace ulvek
