#pragma once
// The rules of the item editor's save that need no widget: the field checks
// in their fixed order, the record arrays gathered from the editor's child
// tables and composition, the mixtures that use a library sheet and the
// rescaling of its share in them, and the product-code check. The window
// reads its controls and tables, feeds these functions and shows what they
// answer.

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekTypes.h"
#include "data/files/FileUploads.h"
#include "data/numbers/FormatSettings.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

class TBasicData;

// ----- field checks ----------------------------------------------------------------

// What the checks read from the window.
struct TItemCheckInput {
  bool IsLibraryItem = false;
  bool HasUrlPage = false;
  int FileRows = 0;        // rows of the sheet files (library items)
  bool CodeUnique = true;  // the product code is the item's own (register items)
  QDate UseDate;           // the date of use (register items); invalid when none
  int WorkplaceRows = 0;   // rows of the workplaces (register items)
  QString Url;             // edt_EURL
  QString Name;            // edt_nazev_prod
  RawUTF8 ProducerData;    // edt_producer_id's stored value
  QString ProducerText;    // and its text
  QString Density;         // edt_hustota
  QString Voc;             // edt_voc
  // The label of a control by name, and the column "t" of a translator row.
  std::function<QString(const char* control)> Label;
  std::function<QString(const char* row)> Text;
};

// The first failing check: the error and its arguments, the page to show
// (a logical page, or a tab index when PageIsTab), the control to focus and
// the value the control takes afterwards (none: left as it is).
struct TItemCheckFailure {
  TError Code = Err_value_required;
  QStringList Arguments;
  int Page = 0;
  bool PageIsTab = false;
  const char* Focus = "";
  std::optional<QString> Replacement;
};
std::optional<TItemCheckFailure> CheckItemFields(const TItemCheckInput& in, const TFormatSettings& settings);

// The VOC number the save writes: 0 for an empty edit.
double CheckedVocValue(const QString& text, const TFormatSettings& settings);

// ----- record arrays ---------------------------------------------------------------

// "aou": [workplace, rsp, skl, prmn] per row of the workplace table (rows
// with the keys "aou", "rsp", "skl", "prmn").
nlohmann::ordered_json WorkplaceRowsToRecord(const std::vector<nlohmann::ordered_json>& rows);
// "tn" and "phist": per row the texts of the keys, in order.
nlohmann::ordered_json TextRowsToRecord(const std::vector<nlohmann::ordered_json>& rows,
                                        const std::vector<const char*>& keys);
inline const std::vector<const char*> TradeNameKeys = {"tn", "lng", "tntyp"};
inline const std::vector<const char*> PcnHistoryKeys = {"date", "lng", "uuid", "ufi", "r", "url"};
// "blitems": [sheet id, content] per row of the mixture table (keys "bl"
// and "content"), the largest content first.
nlohmann::ordered_json MixtureRowsToRecord(const std::vector<nlohmann::ordered_json>& rows);
// "uc": the ids of the components that take no part in the classification.
nlohmann::ordered_json UnclassifiedToRecord(const TItemInfoRecords& components);

// One row of the sheet-file table with its row id.
struct TSheetFileRow {
  int64_t RowID = 0;
  nlohmann::ordered_json Data;  // "file", "datum_bl", "filetyp", "revize", "typmsds"
};
// "files": [file, datum_bl, filetyp, revize, typmsds] per row, newest sheet
// first, with the pending file operations applied: an added or replaced
// file is written under its new name, a deleted or unsent one is left out,
// a copied one keeps its own; rows without a file are left out. The
// operations of the rows get their log text (date " v. " revision).
nlohmann::ordered_json SheetFilesToRecord(const std::vector<TSheetFileRow>& rows, TFileUpload& uploads,
                                          const TFormatSettings& settings);

// ----- mixtures using a library sheet ----------------------------------------------

struct TMixtureUse {
  int64_t ID = 0;
  RawUTF8 Name;
};
// Whether a "blitems" value names the sheet in its first column.
bool MixtureListHas(const nlohmann::ordered_json& blitems, int64_t sheetId);
// The content (in percent) of the sheet in a "blitems" value; nullopt when absent.
std::optional<double> MixtureContentOf(const nlohmann::ordered_json& blitems, int64_t sheetId);
// The names joined as the question lists them.
RawUTF8 JoinMixtureNames(const std::vector<TMixtureUse>& uses);
// Lower and upper concentrations multiplied by the factor.
void ScaleItemInfos(TItemInfoRecords& records, double factor);
// A mixture's composition with the sheet's old share taken out and its new
// share put in, both at the sheet's content in the mixture; nullopt when the
// mixture does not hold the sheet.
std::optional<TItemInfoRecords> RescaledMixture(const TItemInfoRecords& mixture, const nlohmann::ordered_json& blitems,
                                                int64_t sheetId, const TItemInfoRecords& oldSheet,
                                                const TItemInfoRecords& newSheet);

// ----- product codes ---------------------------------------------------------------

// False when another row of the list has the code (compared as text).
bool CheckUnique(TBasicData* list, const RawUTF8& code, int64_t recordId);
// The product codes of every row of the list.
std::vector<RawUTF8> ProductCodesOf(TBasicData* list);

}  // namespace ulvek
