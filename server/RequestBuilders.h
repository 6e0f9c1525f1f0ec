#pragma once
// The feature requests to the central server: each turns one feature of the
// program into one named request and hands the answer back. The bodies are
// built as JSON values by the *Body functions (so that a quote, backslash,
// "%" or brace in a value stays part of that value); the Request* routines
// create the request thread, register it in the thread registry under the
// caller, send, and either wait for the answer or let the thread report to a
// window with WM_PENDING_CALLBACK under the job's name.
//
// None raises: a failed or cancelled request gives an empty answer, false or
// nothing, and a waiting routine removes its thread from the registry.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/DataSets.h"
#include "platform/Messages.h"
#include "platform/Seams.h"

namespace ulvek {

class TBasicData;
class TFileDownload;
class THTTPPendingThread;
class THTTPStaticThread;
class TJSONData;
class TSQLUlvekTableDB;

// --- request bodies ---------------------------------------------------------------

// The first column of every row of a result, as texts.
TTexts FirstColumnTexts(const TSQLUlvekTableDB* rows);

// "chlap": {"lic","company","addfile","file","ids"}.
nlohmann::ordered_json ChlapBody(const RawUTF8& lic, int64_t company, bool addFile, const RawUTF8& file,
                                 const TTexts& ids);

// The options of a poison-centre dossier.
struct TPcnDossierOptions {
  bool AddFile = false;
  bool S2S = false;
  bool Scip = false;
  bool MajorUpdate = false;
  int Ph = 0;
  TTexts Languages;  // none: the current language
  RawUTF8 Ur, Urn;   // JSON values prepared by the caller (empty: null)
  RawUTF8 NewUfi, StatusUrl, Sn, Uuid;
  RawUTF8 File;  // the file name of the register file
};
// "dossierpcn": {"lic","company","addfile","file","uuid","ids","lang","s2s",
// "scip","majorupdate","newufi","ur","urn","ph","statusurl","sn"}; none when
// "ur" or "urn" is not one JSON value.
std::optional<nlohmann::ordered_json> PcnDossierBody(const RawUTF8& lic, int64_t company, const TTexts& ids,
                                                     const TPcnDossierOptions& options, const RawUTF8& currentLanguage);
// "customimport": {"file","table","lic","data","param"}, every member a text.
nlohmann::ordered_json CustomImportBody(const RawUTF8& file, const RawUTF8& table, const RawUTF8& lic,
                                        const RawUTF8& data, const RawUTF8& param);
// The id that "findinfiles" sends: "-1" for the common owner "ulvek".
RawUTF8 FindInFilesId(const RawUTF8& id);
int FindInFilesPolls(const RawUTF8& column);     // 50 for "items", else 25
int FindInFilesInterval(const RawUTF8& sentId);  // 1,000 ms for "-1", else 350 ms
// "findinfiles": {"column","id","lic","limit"} with the id as sent.
nlohmann::ordered_json FindInFilesBody(const RawUTF8& column, const RawUTF8& id, const RawUTF8& lic, int limit);
// "tableimport": {"table","lic","empty","data"}, "empty" the text "1" or "0".
nlohmann::ordered_json TableImportBody(const RawUTF8& table, const RawUTF8& lic, bool emptyFirst, const RawUTF8& data);
// "searchfiles": {"column","value","fbdfiles","lic","typ","styp"}; "fbdfiles"
// an array of the files, or the text "[]" when no list is given; "typ" 1.
nlohmann::ordered_json SearchFilesBody(const RawUTF8& column, const RawUTF8& value, const std::optional<TTexts>& files,
                                       const RawUTF8& lic, int subType);
// "translate": {"word","src","target"}; "target" the array when the target
// text is a JSON array, else the text.
nlohmann::ordered_json TranslationBody(const RawUTF8& word, const RawUTF8& source, const RawUTF8& target);
// "ares": {"ico","vat"}.
nlohmann::ordered_json AresBody(const RawUTF8& ico, const RawUTF8& vat);
// "dossier": {"id","url","force","ghs"}.
nlohmann::ordered_json DossierBody(int64_t substanceId, const RawUTF8& key, bool force, int ghs);
// The ids of an ADR id list ("1,2,3"); false for an empty list, "0", or an
// item that is not a positive integer.
bool AdrIdList(const RawUTF8& list, std::vector<int64_t>& ids);

// --- CHES export ------------------------------------------------------------------

// True when the item's hazard statements ("h") hold a statement of the
// INFO row "ches" ("valid", separated by ";").
bool IsChesRelevant(TBasicData* items, int64_t itemId);
// True when the item's "adr" is a positive id of an ADR row whose "o" is not 1.
bool HasAdrEntry(TBasicData* items, int64_t itemId);
// Puts the downloaded documents into the "dokumentace" elements of each
// "nel" of a CHES export (file name and Base64 content), removing those whose
// file is missing. Returns true when a document was embedded; out is the
// XML written back (the input unchanged without downloaded files).
bool EmbedChesDocuments(const RawUTF8& xml, const TFileDownload* downloads, RawUTF8& out);
// The same with the downloaded files given directly, by file id: the file
// name and the local path.
struct TChesFile {
  QString FileName;
  QString LocalPath;
};
bool EmbedChesDocumentFiles(const RawUTF8& xml, const std::function<std::optional<TChesFile>(int64_t)>& fileOf,
                            RawUTF8& out);
// "chlap": the "result" of the export; empty without rows.
RawUTF8 RequestChlap(const QObject* form, const TSQLUlvekTableDB* rows, bool addFile, const RawUTF8& file);

// --- poison-centre dossier --------------------------------------------------------

// Starts the "dossierpcn" job reporting to window; none when there are no
// rows and no status URL, or the options are not valid.
std::shared_ptr<THTTPPendingThread> RequestPcnDossier(const QObject* form, const TSQLUlvekTableDB* rows,
                                                      const TPcnDossierOptions& options, TMessageTargetPtr window);

// --- imports and searches ---------------------------------------------------------

// "customimport" of a file into the table of a table id. With a window the
// job reports there and the answer is empty; without one it is the "result".
RawUTF8 RequestCustomImport(const QObject* form, LoadData table, const RawUTF8& fileName, TMessageTargetPtr window,
                            const RawUTF8& parameter, const RawUTF8& data, const RawUTF8& lic);
// "findinfiles"; nothing for an empty id.
RawUTF8 RequestFindInFiles(const QObject* form, const RawUTF8& column, const RawUTF8& id, TMessageTargetPtr window,
                           int limit, int64_t customerNumber);
// "tableimport": the thread reports its answer to window (WM_PENDING_CALLBACK);
// the caller removes it. None when it could not be started.
std::shared_ptr<THTTPStaticThread> RequestTableImport(const QObject* form, TMessageTargetPtr window,
                                                      const RawUTF8& table, const RawUTF8& lic, bool emptyFirst,
                                                      const RawUTF8& data);
// "searchfiles": on "Ok" TEMP holds the answer's rows; true when it has rows.
bool RequestSearchFiles(const QObject* owner, const RawUTF8& column, const RawUTF8& value,
                        const std::optional<TTexts>& files, int subType);

// --- ADR information --------------------------------------------------------------

// "adrinfo": a record set of the "result", owned by owner (or by the caller
// without one); none for an empty list or "0", a failed request or an empty
// result.
TJSONData* RequestAdrInfo(QObject* owner, const RawUTF8& list,
                          const std::optional<nlohmann::ordered_json>& upload = std::nullopt);
// The same request; the "result" as the text the answer holds (members that
// occur more than once in a record all kept), empty when RequestAdrInfo
// would give nothing.
RawUTF8 RequestAdrInfoText(QObject* owner, const RawUTF8& list,
                           const std::optional<nlohmann::ordered_json>& upload = std::nullopt);
TJSONData* GetItemAdrInfo(QObject* owner, const std::optional<nlohmann::ordered_json>& upload, TBasicData* items,
                          int64_t itemId);
// With a list, that list; else the positive "adr" values of the rows (by
// their "ID") in the item table.
TJSONData* GetAdrInfoForRows(QObject* owner, const TSQLUlvekTableDB* rows,
                             const std::optional<nlohmann::ordered_json>& upload, TBasicData* items,
                             const std::optional<RawUTF8>& list = std::nullopt);

// --- translation, company look-up, classification, dossiers -----------------------

// "translate". With a window the job reports there as "translate" + suffix
// with the receiver and the answer is empty; without one the "result".
RawUTF8 RequestTranslation(const QObject* form, QObject* receiver, const RawUTF8& word, int pollIntervalMs,
                           const RawUTF8& suffix, TMessageTargetPtr window, const RawUTF8& targets,
                           const RawUTF8& source);
// "ares": without a window the whole answer as a record set owned by form;
// none with a window (the job reports there as "ares") or on failure.
TJSONData* RequestAresCompany(QObject* form, QObject* receiver, const RawUTF8& ico, TMessageTargetPtr window,
                              const RawUTF8& vat);
// "classification" of the input; none for an empty input.
std::shared_ptr<THTTPPendingThread> RequestClassification(const QObject* form, QObject* receiver,
                                                          const nlohmann::ordered_json& input,
                                                          TMessageTargetPtr window);
// "dossier" of a substance reporting to window; a stored dossier is handed
// over without a request unless forced. None for an id below 1.
std::shared_ptr<THTTPPendingThread> RequestDossier(const QObject* owner, const RawUTF8& key, TMessageTargetPtr window,
                                                   int ghs, bool force, int64_t substanceId);
// The stored dossier of a substance; when none is stored, the dossier
// request is started and its answer waited for up to 5,000 ms (empty after
// the time-out).
RawUTF8 WaitDossierText(const RawUTF8& key, int64_t substanceId);
constexpr int DossierWaitMs = 5000;

// --- seams --------------------------------------------------------------------------

// The data module's dossier pool (the dossiers of substances kept in memory).
class IDossierPool {
 public:
  static constexpr const char* kSeamName = "DossierPool";
  class TNull;
  virtual ~IDossierPool() = default;
  // The stored answer or empty.
  virtual RawUTF8 Get(const RawUTF8& key, int64_t substanceId) = 0;
  virtual void Remove(const RawUTF8& key, int64_t substanceId) = 0;
  // Adds an arriving dossier answer (the background handler).
  virtual void Add(const RawUTF8& answer) = 0;
};
class IDossierPool::TNull final : public IDossierPool {
 public:
  RawUTF8 Get(const RawUTF8& key, int64_t substanceId) override;  // empty
  void Remove(const RawUTF8& key, int64_t substanceId) override;
  void Add(const RawUTF8& answer) override;
};

// The hidden handler that receives the answers of background jobs: its
// window, and a wait for the answer of one thread (by its registry id), empty
// after the time-out. The handler adds arriving dossiers to the pool.
class IBackgroundAnswers {
 public:
  static constexpr const char* kSeamName = "BackgroundAnswers";
  class TNull;
  virtual ~IBackgroundAnswers() = default;
  virtual TMessageTargetPtr Window() = 0;
  virtual RawUTF8 WaitAnswer(const std::string& threadId, int timeoutMs) = 0;
};
class IBackgroundAnswers::TNull final : public IBackgroundAnswers {
 public:
  TMessageTargetPtr Window() override;                                      // none
  RawUTF8 WaitAnswer(const std::string& threadId, int timeoutMs) override;  // empty
};

}  // namespace ulvek
