#pragma once
// The data of the all-files report: the items of every register file of the
// customer whose chosen column holds a chosen value (a hazard statement, a
// producer, a pictogram, a flammability class ...), found by the central
// server's search, leaving out the files of companies the user may not see;
// their column captions and the preview's title, subtitle and widths.
//
//   auto rows = BuildAllFilesTable(1, R"(["H350"])", "H350", window, "CZ", dialog);
//   SetupAllFilesPreview(preview, 1, R"(["H350"])", "CZ", "H350");
//   ReportList(preview, {rows.get()}, {}, {}, {preview.Title}, BuildAllFilesCaptions("CZ"), path);
//
// Headless; main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "hazard/VisualDataPrepare.h"
#include "platform/Messages.h"

namespace ulvek {

class TReportPreview;
class TSQLUlvekTableDB;

// One searched column: its key (also the server's search column), the
// translation key of its caption and the table its value is picked from
// (ldTemp for the dialog's own lists, ldNone for typed text).
struct TAllFilesKind {
  int Kind;
  const char* Column;
  const char* CaptionKey;
  LoadData PickList;
};

inline constexpr int kAllFilesKinds = 19;
inline constexpr int kAllFilesYesNo = 5;
inline constexpr int kAllFilesName = 10;
inline constexpr int kAllFilesPictograms = 13;
inline constexpr int kAllFilesFlammability = 18;
inline constexpr int kAllFilesProductId = 19;

// The row of a kind 1 to 19; none for any other.
const TAllFilesKind* AllFilesKindInfo(int kind);
// The table of a kind's value list: ldTemp for the yes/no and pictogram
// lists, ldNone for the typed kinds (name, flammability class, product id).
LoadData AllFilesPickList(int kind);
// Whether the server searches the kind's text inside the items' texts.
bool AllFilesTextSearch(int kind);
// The dialog's own list of a kind (yes/no, the nine pictograms) as
// key/value rows; nothing for the other kinds.
TJSONRows AllFilesLocalList(int kind, const RawUTF8& language);
// The value sent to the server: by kind, from the pick edit's data or its
// text (see the kinds' table of the dialog).
RawUTF8 AllFilesSearchValue(int kind, const RawUTF8& data, const QString& text);
// A flammability class as it is searched: trimmed; a Roman class (holding
// "I") with exactly one trailing dot.
RawUTF8 NormalisedFlammabilityClass(const QString& text);

// The hits: company, register file, product id and name, ordered by them;
// an empty result when the search fails or finds nothing. owner: the
// dialog that owns the request thread.
std::unique_ptr<TSQLUlvekTableDB> BuildAllFilesTable(int kind, const RawUTF8& data, const QString& text,
                                                     const TMessageTargetPtr& window, const RawUTF8& language,
                                                     const QObject* owner);
QStringList BuildAllFilesCaptions(const RawUTF8& language);
void SetupAllFilesPreview(TReportPreview& preview, int kind, const RawUTF8& data, const RawUTF8& language,
                          const QString& text);
// A subtitle as it is printed: over 130 characters cut to 126 and " ...",
// then wrapped at column 68 after commas.
QString AllFilesSubtitle(const QString& text);

}  // namespace ulvek
