#pragma once
// Small services of the list texts: pictogram codes, transport modes of an
// ADR row, the columns of a saved view, the text of a change-log entry,
// whether the user may edit a list, the work lists that some value texts
// read, and the first rows of a table form.

#include <QString>
#include <cstdint>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "data/store/ColViewItems.h"
#include "data/store/QueryResult.h"
#include "hazard/HGHSInfo.h"

class QObject;

namespace ulvek {

// The pictogram codes of the information for an item's "ghs" switch, joined
// by ", " without the letters "GHS" (GHS02 and GHS07 give 02, 07).
RawUTF8 GHSSymbolsText(THGHSInfo& info, bool allPictograms);

// The transport-mode bits (1 ADR, 2 IMDG, 4 IATA) of the ADR table row with this id.
int TransportModesByID(int64_t id);

// The column items of a saved view's "cols" JSON, with captions in the language.
void ViewColumnItems(TColViewItems& items, const RawUTF8& cols, const RawUTF8& language);

// The changed fields of a change-log entry (a JSON object of keys and
// values) as "caption: value" lines (CR LF), captions and value texts by
// the columns of the list whose history the log holds.
QString ChangeLogDataText(const RawUTF8& log, LoadData historyOf);

// True when the logged-in user holds the right to edit the list (asked quietly).
bool CanEditList(LoadData list);

// Fill the template-text shortcuts and the info-mail types when they are
// empty (main thread only; elsewhere the lists stay as they are).
void PrepareTemplateTextShortcuts();
void PrepareInfoMailTypes(const RawUTF8& language);

// The first rows of a table form: the visible columns of the list under its
// fixed condition. nullptr when the list has no data set, or (logged, not
// shown) when the table holds rows but the query gave none although neither
// reference nor customer rows alone were asked for and the list has no
// fixed condition; form names the asking form in that log entry.
struct TStaticVTActionData {
  static std::unique_ptr<TSQLUlvekTableDB> vtInitData(QObject* form, LoadData list, uint16_t queryFlags);
};

}  // namespace ulvek
