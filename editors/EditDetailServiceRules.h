#pragma once
// The rules of the record editor's services that need no widget: the
// machine translation (targets, polling, the answer and its repair), the
// business register's answer members per table, the file of a record
// (dialog filter, remembered folder, the controls that show the name, the
// upload record's fields at save time), the shown file link and the file's
// kept content.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/files/FileUploads.h"

namespace ulvek {

// ----- translation ---------------------------------------------------------------

// The polling period of a translation job for a number of target languages:
// 250 ms for one, 500 for two to nine, 1000 for ten or more.
int TranslationPollInterval(int targets);
// The target text of the request: the JSON array of the language codes.
RawUTF8 TranslationTargets(const std::vector<RawUTF8>& languages);
// A translated text that starts with "[" and is no JSON: typographic double
// quotes become plain ones, '" "' becomes '","', "[ " "[" and " ]" "]";
// any other text stays as it is.
RawUTF8 RepairTranslatedText(const RawUTF8& text);
// One translation of an answer: the language (empty: the text is for the
// control the request was made for) and the repaired text.
struct TTranslation {
  RawUTF8 Language;
  RawUTF8 Text;
};
// The translations of a job's "result": a list of {"text","lng"} objects
// (as an array or its JSON text) gives one per item with a language; any
// other non-blank answer is one text for the requesting control.
std::vector<TTranslation> ParseTranslationResult(const nlohmann::ordered_json& result);

// ----- business register ---------------------------------------------------------

// The answer members and the controls they fill, for ldProducer and, for
// every other table, the columns of ldDistributor (none: "").
struct TAresMapping {
  const char* Member;
  const char* Producer;
  const char* Distributor;
};
const std::vector<TAresMapping>& AresMappings();
// The (control key, text) pairs an answer fills for a table: members that
// are not empty and have a control in that table. Empty unless "Status" is
// "Ok" (any case of the member name).
std::vector<std::pair<RawUTF8, QString>> AresFills(LoadData table, const nlohmann::ordered_json& answer);
// The answer's "Status" text ("" when missing).
RawUTF8 AresStatus(const nlohmann::ordered_json& answer);

// ----- files ---------------------------------------------------------------------

struct TRecordFileRule {
  LoadData Table;
  const char* Filter;     // the open dialog's filter
  const char* FolderKey;  // where the last used folder is remembered
  const char* NameKey;    // the control that shows the chosen name ("": none)
  bool DisablesFileType;  // "filetyp" is disabled once a file is chosen
  bool MayNameOnly;       // a "filetyp" above 0 names the file instead of uploading it
};
// The rule of a table; nullptr for a table without files.
const TRecordFileRule* RecordFileRule(LoadData table);
// The open dialog filter as Qt writes it ("Template (*.xlsx *.zip)").
QString QtFileFilter(const QString& filter);

// What the save writes into the table's upload record.
struct TUploadSaveInput {
  RawUTF8 Schema;      // the editor's record schema
  RawUTF8 CustomerId;  // the logged-in customer
  int64_t RecordID = 0;
  nlohmann::ordered_json Record;  // the first language record
  RawUTF8 FileHash;
};
// Fills the first upload record of the table (ldDocTemplate, ldMSDSI,
// ldTemplate, ldAddon, ldDistributor); also sets "hash" of the record for
// ldTemplate. False when the table has no upload record.
bool PrepareUploadRecord(LoadData table, TFileUpload& uploads, nlohmann::ordered_json& record,
                         const TUploadSaveInput& in);

// The label markup of a shown file: the name as link text, escaped, with a
// link target that holds no markup.
QString FileLinkMarkup(const QString& fileName);
// The caption beside it, in a colour ("<FC:colour>text</FC>"), escaped.
QString FileCaptionMarkup(const QString& caption, const QString& color);
// Label markup of a plain text: "<", ">" and "&" escaped.
QString EscapeLabelText(const QString& text);

// The MD5 of a file (upper-case hex), or of the text when it is no readable file.
RawUTF8 FileOrTextMD5(const QString& fileNameOrText);
// The largest file the editor keeps or uploads.
constexpr int64_t kMaxRecordFileBytes = int64_t(256) << 20;
// A file's content compressed with SynLZ (stream magic 0xABA5A5AB) as
// Base64; nullopt when it cannot be read, is empty or is larger than the
// limit.
std::optional<RawUTF8> EncodeFileContent(const QString& fileName, int64_t limit = kMaxRecordFileBytes);

}  // namespace ulvek
