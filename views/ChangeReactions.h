#pragma once
// What changed rows of certain tables invalidate (column definitions,
// translations, cached files, open view forms, the dossier pool, the local
// web server's data, the hazard-class rules, class order and pictogram order
// the hazard information keeps), and the change history of a table or a row
// fetched from the central server into UPDATELOG.
//
// The reactions run on the thread that merged the rows. File deletions and
// table writes stay there; column lists and the other-language translator
// rows, which grids read, are changed on the main thread.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"

namespace ulvek {

class TAllData;
class TBasicData;
class TVTFormList;

struct TChangeReactionServices {
  TVTFormList* FormList = nullptr;
  std::function<bool()> WebServerRunning;
  std::function<void()> MarkWebDataChanged;
  std::function<void(const RawUTF8& url, int64_t substanceId)> RemoveFromDossierPool;
  // Runs work on the main thread later; none: QueueOnMainThread.
  std::function<void(std::function<void()>)> OnMainThread;
};

// The services of the running data module (its view list, web server and
// dossier pool).
TChangeReactionServices DataModuleReactionServices();

// Runs the reactions for every merge into a table with the change-hook flag,
// on the merging thread, for as long as receiver lives. Call before the update
// threads start. No receiver: as long as the registry lives.
void ConnectChangeReactions(TAllData& all, TChangeReactionServices services, QObject* receiver);

// The file-name mask of a row's cached files by file kind: kinds 4, 5 and 9
// the id and "*", kind 7 the id padded to seven digits and "*"; empty for
// other kinds.
RawUTF8 FileMaskOfID(int kind, int64_t id);
// Deletes the files of a folder whose name begins with the mask's text
// (before its "*"), or, for a plain name, whose base name equals that name's
// base name, with any extension. A name with a path separator or ".." is
// refused. Folders are never deleted. The number of files deleted.
int DeleteCachedFiles(const QString& folder, const QString& maskOrName);

// Loads the change history of a table (id 0) or of one row into UPDATELOG
// ("history" of {"t","s","row"}); true on success. A failed request is
// logged (error 5); unless noCheck, an empty history is shown (error 11).
bool GetHistory(TAllData& all, LoadData table, const RawUTF8& serverTable, bool noCheck, bool clearFirst, int64_t id,
                const RawUTF8& schema);
// The same for a data set: its table and server name; the schema of the row
// when an id is given, else the given one, else the reference schema.
bool GetDataSetHistory(TBasicData& dataSet, const RawUTF8& schema, bool clearFirst, bool noCheck, int64_t id);

// The readable text of one change-log "log" value (name/value pairs of the
// changed fields) by the columns of the table the change log holds: labels
// from the column captions, code lists and composition data as texts, file
// markers translated; lines joined with ", ". Any other value comes back as
// it is.
QString HistoryText(TBasicData& changeLog, const RawUTF8& log);

}  // namespace ulvek
