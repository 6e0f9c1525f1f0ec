#pragma once
// The headless rules of the item editor's composition page and child rows:
// pages of twelve components, the total in the concentration label, the row
// icons, the component pane's document, the VOC sum of contained mixtures
// and the file operation a deleted sheet file leaves for the save.

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "data/files/FileUploads.h"
#include "data/numbers/FormatSettings.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

constexpr int kComponentsPerPage = 12;

// Components with an id above 0, divided by twelve, plus one: a full page
// always leaves an empty row on the next one for the next pick.
int CompositionPageCount(const TItemInfoRecords& components);
// "1 - 12", "13 - 24", ... for the page numbered from 0.
QString CompositionTabCaption(int page);
// The list position of a row (1 to 12) of a page.
inline int ComponentIndex(int page, int row) { return page * kComponentsPerPage + row - 1; }
// The first list position at or after the start of a page whose record is
// missing or has no id; used when a pick lands on an empty row, so that no
// empty records open between components.
int FirstFreeComponentPosition(const TItemInfoRecords& components);

// The stored label caption with every "%" replaced by the total of the lower
// and upper bounds ("15-25 %", or "25 %" when they agree); both sums 0 keep
// the caption as stored.
QString TotalConcentrationCaption(const QString& storedCaption, const TItemInfoRecords& components,
                                  const TFormatSettings& formats);
// The concentration shown in a row: empty for an upper bound of 0, the
// bounds joined by " - " when they differ, else the single value.
QString ComponentConcentrationText(const TItemInfoRecord& record, const TFormatSettings& formats);
// A row's concentration text as the "items" field stores it: the user's
// decimal mark as a point, blanks removed.
RawUTF8 StoredConcentrationOfEdit(const QString& text, const TFormatSettings& formats);

// The icon code of a row's text button: "DNGA" with annex data, followed by
// "DNGO" with hazard codes in either list; "dnge" when neither.
QString ComponentRowIconCode(const TItemInfoRecord& record);

// The duplicate report: "ES: %\r\nCAS: %\r\nIndex: %".
QString DuplicateComponentText(const RawUTF8& ec, const RawUTF8& cas, const RawUTF8& index);

// The component pane's document {"items": [...]}: one item per named
// component ("href" id, "id" position + 1, "t" name, "cl" classification,
// "a" for the selected one, "normal" for all but the last).
nlohmann::ordered_json ComponentHtmlDocument(const TItemInfoRecords& components, int selected,
                                             const std::function<QString(int)>& classification);
// The template's pixel sizes 11, 13, 22 and 28 scaled (round(size x scale)).
RawUTF8 ScaleHtmlPixelSizes(const RawUTF8& html, double scale);

// The caption of the copy entry: the entry's text, three blanks and the
// selection (at most 30 characters, else its first 27 and "...").
QString CopyEntryCaption(const QString& entry, const QString& selection);
// A pane's selection as plain text: line and paragraph separators as line
// breaks, no-break spaces as blanks, object markers dropped.
QString PaneSelectionText(const QString& selection);
// Only web addresses are opened from a pane; component links are ids.
bool IsOpenableLink(const QString& href);

// One contained library item of a mixture of mixtures.
struct TMixtureShare {
  int64_t Sheet = 0;
  double Content = 0;  // percent
};
// The "[[id,content],...]" text of the shares, for the components they contribute.
RawUTF8 MixtureSharesText(const std::vector<TMixtureShare>& shares);
// Sum of voc x content x 0.01 over the shares whose sheet has a VOC value.
double MixtureVocSum(const std::vector<TMixtureShare>& shares,
                     const std::function<std::optional<double>(int64_t)>& vocOf);
// Whether the share list names the item itself (a mixture cannot contain itself).
bool MixtureNamesItself(const std::vector<TMixtureShare>& shares, int64_t itemId);

// The file operation left by deleting a sheet file row: none for a row
// without a file type in a new item; a row without an operation gets a new
// "d"; an operation "a" (added in this session) becomes not sent; any other
// becomes "d".
struct TSheetFileDeletion {
  bool Record = false;       // an operation is recorded or changed
  bool NewEntry = false;     // a new entry is made for the row
  uint8_t Command = ucDelete;
};
TSheetFileDeletion SheetFileDeletion(const TFileUpload& uploads, int64_t rowId, int fileType, bool newItem);
// Applies it: the entry's command, or a new entry with the file and schema.
void ApplySheetFileDeletion(TFileUpload& uploads, int64_t rowId, int fileType, bool newItem, const RawUTF8& file,
                            const RawUTF8& schema);

}  // namespace ulvek
