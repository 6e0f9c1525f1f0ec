#pragma once
// The rules of sending a poison-centre (PCN) or SCIP notification, without
// windows: what the checked items send together, the request options, the
// reading of the central server's answers (the dossier job, the
// system-to-system submission), the confirmation table, the progress steps
// and the notification history written into the item.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "server/RequestBuilders.h"

namespace ulvek {

class TBasicData;

// --- progress -----------------------------------------------------------------------

// The next position of the send's progress: +2 from 50 on, else +5.
int NextPcnProgress(int position);

// --- company --------------------------------------------------------------------------

// True when the company row holds all three system-to-system settings
// ("s2su", "chuuid", "s2skey") non-blank after trimming.
bool HasS2SSettings(const nlohmann::ordered_json& company);
// The same for a company row of the company table.
bool HasS2SSettings(int64_t companyId);

// --- the checked items ----------------------------------------------------------------

// What the send reads of one checked item.
struct TPcnItemFacts {
  int64_t Id = 0;
  RawUTF8 ProdId;
  RawUTF8 Uuid;
  bool PhMissing = false;
  bool Gaseous = false;  // "skupenstvi" 1
};

// The notification the checked items make together.
struct TPcnBatch {
  bool Valid = false;  // false: the items belong to different earlier notifications
  RawUTF8 Uuid;        // the earlier notification (empty: a new one)
  bool PhMissing = false;
  int PhReason = 0;  // 2 when every item without a pH is gaseous
};
TPcnBatch PcnBatchOf(const std::vector<TPcnItemFacts>& items);
// Whether the update-reason dialog is asked.
inline bool PcnAsksReasons(const TPcnBatch& batch) { return !batch.Uuid.empty() || batch.PhMissing; }

// --- the update-reason answer ---------------------------------------------------------

struct TPcnReasonAnswer {
  bool Cancelled = false;
  bool Parsed = false;
  int Combo = 0;  // 0 update, 1 major update (new UFI), 2 new notification
  int Ph = 0;
  nlohmann::ordered_json Ur = nlohmann::ordered_json::array();
  nlohmann::ordered_json Urn = nlohmann::ordered_json::array();
};
// "CANCEL" or the dialog's JSON ({"value","combo","ur","urn","ph"}).
TPcnReasonAnswer ReadPcnReasonAnswer(const RawUTF8& answer);
// The options a reason answer gives the request: the pH reason; for an
// update the reasons; a major update; the kind 2 clears the uuid.
void ApplyPcnReasonAnswer(const TPcnReasonAnswer& answer, bool isUpdate, TPcnDossierOptions& options,
                          bool& majorUpdate);

// --- the confirmation table -----------------------------------------------------------

// The five texts of the message row "m38" (five empty texts when it is missing).
TTexts PcnConfirmationTexts(const RawUTF8& rowText);
// The message document of the question before a major update or with
// warnings; the width and scale it is rendered with.
struct TPcnConfirmation {
  nlohmann::ordered_json Document;
  std::vector<int64_t> ColumnWidths;  // 65/35 with the UFI row
  double Scale = -1;
  int Width = 500;
};
TPcnConfirmation BuildPcnConfirmation(const TTexts& texts, bool majorUpdate, const RawUTF8& oldUfi,
                                      const RawUTF8& newUfi, const RawUTF8& warnings);
// Rendered as HTML.
QString BuildConfirmationTable(const TTexts& texts, bool majorUpdate, const RawUTF8& oldUfi, const RawUTF8& newUfi,
                               const RawUTF8& warnings);

// --- the answers of the central server ------------------------------------------------

// The answer of the "dossierpcn" job.
struct TPcnAnswer {
  bool Parsed = false;
  RawUTF8 Status, Message;
  RawUTF8 Result;  // a file name, or the S2S result document as text
  RawUTF8 Uuid, Id, Date, Lang;
  bool S2S = false;
};
TPcnAnswer ReadPcnAnswer(const RawUTF8& answer);

// The name the downloaded dossier is saved under: the base name of the
// answer's result; empty for a name with separators only, "." or "..".
QString PcnDossierFileName(const RawUTF8& result);

// The system-to-system submission report.
struct TPcnSubmission {
  bool Parsed = false;
  int Status = 0;
  RawUTF8 Submission, Report;
  nlohmann::ordered_json Data;
  bool Save = false;     // the submission goes into the history
  bool Invalid = false;  // 300-499 with a report: recorded as invalid
};
TPcnSubmission ReadPcnSubmission(const RawUTF8& result);

// --- the history ----------------------------------------------------------------------

struct TPcnHistoryEntry {
  RawUTF8 Date, Lang, Uuid, Submission, Report;
  RawUTF8 OldUfi, NewUfi;
  bool MajorUpdate = false;
  bool Invalid = false;
};
// Writes the notification into an item's document: its "uuid", with a major
// update (unless invalid) the new UFI in "reg_no", and the entry [date,
// language, uuid, UFI, submission, report] at the end of "phist". False when
// "phist" holds something that is not a list (the document is left alone).
bool ApplyPcnHistory(nlohmann::ordered_json& item, const TPcnHistoryEntry& entry);
// The product code an answer's "id" names (brackets and quotes removed).
RawUTF8 PcnProductCode(const RawUTF8& id);
// Saves the entry into every checked item whose "prod_id" is the product
// code, through the central server; true when the server stored them all
// (and at least one). form: the owner of the request threads.
bool SaveNotificationHistory(const QObject* form, TBasicData* items, const std::vector<int64_t>& checkedIds,
                             const RawUTF8& productCode, const TPcnHistoryEntry& entry);

}  // namespace ulvek
