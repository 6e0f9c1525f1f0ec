#pragma once
// The hazardous-waste identification sheet: the central server computes it
// for a waste code, company, register file and product ("ilno"); the answer
// becomes one document that fills "ilno.xlsx". Kind 4 is the list of the
// products that give the waste. The "list" answer tells which codes,
// companies, files and products exist.
//
//   RawUTF8 answer;
//   RequestILNOData("21", "2000001", "sklad_praha", "", "CZ", 3911300, nullptr, answer);
//   int images = 0;
//   auto doc = BuildILNOSheet(answer, "", 0, images);      // none: "NA", no result, no answer
//   PrepareILNOPreview(preview, answer, title, 0, "CZ");
//   CreateILNOPreview(preview, *doc, templatePath, 0);
//
// Headless: the web server's route calls these from its request threads.

#include <QObject>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

class TJSONData;
class TReportPreview;
class THTTPPendingThread;

struct TILNOItemRecord {
  RawUTF8 prod_id, name;
};
using TILNOItemRecords = std::vector<TILNOItemRecord>;

struct TILNOFilterRecord {
  int64_t company = 0;
  int64_t code = 0;
  RawUTF8 file;
  TILNOItemRecords items;
};
using TILNOFilterRecords = std::vector<TILNOFilterRecord>;

// The kind of the list of products.
inline constexpr int kILNOProductList = 4;

// The request body: the same keys for every command, every value a JSON value.
nlohmann::ordered_json ILNORequestBody(const RawUTF8& customer, const RawUTF8& id, const RawUTF8& company,
                                       const RawUTF8& fileName, const RawUTF8& cmd, const RawUTF8& lang,
                                       int64_t code);
// Sends "ilno" and waits (30 s at most); Answer is the whole answer text,
// empty when the request failed.
void RequestILNOData(const RawUTF8& id, const RawUTF8& company, const RawUTF8& fileName, const RawUTF8& cmd,
                     const RawUTF8& lang, int64_t code, const QObject* owner, RawUTF8& answer);
// Sends "ilno" as a job that tells window (WM_PENDING_CALLBACK) under the
// name "list" (for the command "list") or "ilno".
std::shared_ptr<THTTPPendingThread> SendILNORequest(const RawUTF8& id, const RawUTF8& company, const RawUTF8& fileName,
                                                    const RawUTF8& cmd, const RawUTF8& lang, int64_t code,
                                                    const QObject* owner, TMessageTargetPtr window);

// Reads the "result" of a "list" answer; false when an element could not be
// read (those read before it stay).
bool ParseILNOList(TILNOFilterRecords& records, const RawUTF8& resultText);
std::vector<int64_t> ILNOWasteCodes(const TILNOFilterRecords& records);
std::vector<int64_t> ILNOCompaniesOfCode(const TILNOFilterRecords& records, int64_t code);
TTexts ILNOFilesOf(const TILNOFilterRecords& records, int64_t code, int64_t company);
// One {"id":1,"prod_id":..,"name":..} text per product of that file and code.
TTexts ILNOItemsOf(const TILNOFilterRecords& records, const RawUTF8& fileName, int64_t code);

// The sheet document; none unless the answer is an object with a "result"
// object and a "status" other than "NA".
std::unique_ptr<TJSONData> BuildILNOSheet(const RawUTF8& answer, const QString& userText, int kind, int& imageCount);
// The title and output file name ("<kind name> <waste code>").
void PrepareILNOPreview(TReportPreview& preview, const RawUTF8& answer, const QString& title, int kind,
                        const RawUTF8& lang);
void CreateILNOPreview(TReportPreview& preview, const TJSONData& document, const QString& templateFile, int kind);

}  // namespace ulvek
