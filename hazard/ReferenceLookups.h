#pragma once
// Look-ups the windows, reports and exports share: the display text of a
// stored value in a column, the transfer document of a safety data sheet,
// the composition of a product made of mixtures, the catalogue's list marks
// and entries, the hazard statements of an item grouped by class, and
// whether a component must be named on a CLP label.
//
// Missing rows give empty or false answers; nothing here reports an error of
// its own.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/store/ColumnsInfo.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ItemInfo.h"
#include "platform/Messages.h"

class QObject;

namespace ulvek {

// --- cell texts ---
// The value written as JSON.
RawUTF8 VariantToJSONText(const nlohmann::ordered_json& value);
// The text a stored value shows in a column: the components of a
// composition, the UN line of an ADR code, yes or no of a scenario mark, the
// substance kind by its index, the formatted value of the physical state and
// of list columns, else the plain value, in the context's language and
// formats. Empty for an empty or null value.
QString ColumnValueText(const nlohmann::ordered_json& value, const TColumnInfo& column, const TTextContext& text);
// Fills the transfer table (ldMSDSTransfer) with one row per shown member of
// a safety data sheet row: key, value, caption and display text (in the
// context's language and formats). The product name is only taken with
// allFields. False (and the table left as it was) when no member is shown.
bool BuildMsdsTransferData(bool allFields, int64_t rowId, const TTextContext& text);

// --- composition and substances ---
// True when a list mark of the catalogue substance ("d" of the catalogue and
// "du" of its info row) begins with the code; with a concentration above 0
// the concentration must also reach the limit. False for an id of 0 or less.
bool EccsListContains(const RawUTF8& code, int64_t eccsId, double concentration = 0, double limit = 0);
// The components of a product made of mixtures ([[mixture id, percentage],
// ...]): each component's range is its range within every mixture that holds
// it times that mixture's share, summed; sorted by concentration, highest first.
void LoadMixtureComponents(const RawUTF8& mixtures, TItemInfoRecords& components);
// The catalogue rows that match any of the given (non-empty) numbers: their
// list marks merged into one JSON array ("{}" when no row matched) and the
// first non-empty dossier address.
void FindEccsEntries(const RawUTF8& ecNumber, const RawUTF8& casNumber, const RawUTF8& indexNumber,
                     const RawUTF8& rValue, RawUTF8& listCodes, RawUTF8& address);

// --- statements ---
// One line per hazard class of the information: its caption and the item's
// codes of that class (entries added by the precedence rules always count;
// hidden codes are left out, a hidden class loses its caption). With a
// pattern each class gives the pattern with the caption for the first "%"
// and the codes for the second; without one, the caption (when asked) and
// the codes joined with ", ", empty lines left out, followed by a line for
// each of the item's EUH codes.
TTexts FormatHazardSentenceGroups(THGHSInfo& info, const TTexts& itemCodes, bool withCaptions,
                                  const RawUTF8& pattern = {});
// Whether the component must be named on the label: one of its H codes (from
// its classification source) is in the label rule "ETKSLCLP" and that code
// has no specific concentration limit or the component's upper
// concentration is above it. A dossier component whose study is not loaded
// yet starts the dossier request for the window and answers false; without a
// window its Annex VI entries are used.
bool NeedsClpLabelText(const TItemInfoRecord& component, const QObject* owner, TMessageTargetPtr window);

}  // namespace ulvek
