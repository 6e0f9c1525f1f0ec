#pragma once
// The documents the report engine fills the classification protocol
// ("classprotocol.xlsx") and the data sheet ("datasheet.xlsx") from, built
// from a classified mixture, the wizard's answers and the reference tables.
// The builders run on the main thread and tell the wizard's window how far
// they are (WM_REPORT_PROGRESS); the last message is sent however a build
// ends, and the document built so far is kept.

#include <QDate>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/base/UlvekTypes.h"
#include "data/text/TextContext.h"
#include "hazard/ClassificationRecords.h"
#include "hazard/ReportTranslation.h"
#include "platform/Messages.h"
#include "server/RecordDocuments.h"

namespace ulvek {

// What a build takes beside its arguments; the defaults are the desktop's.
struct TReportDocumentOptions {
  std::optional<TTextContext> Text;                 // none: DesktopTextContext()
  QDate Today;                                      // invalid: the current date
  IReportTranslationSource* Translation = nullptr;  // none: the central server
};

// The report-progress messages of one build.
class TReportProgress {
 public:
  TReportProgress(TMessageTargetPtr window, RawUTF8 text) : window_(std::move(window)), text_(std::move(text)) {}
  // kind 0 start, 1 on the way, 2 done
  void Send(uint8_t kind, int percent) const;

 private:
  TMessageTargetPtr window_;
  RawUTF8 text_;
};

// One build: its context, translations and progress.
struct TReportBuild {
  TReportBuild(const TReportDocumentOptions& options, TMessageTargetPtr window, RawUTF8 name);
  TTextContext Text;
  QDate Today;
  TReportTranslator Translator;
  TReportProgress Progress;
};

// The answer stored for the class of a code marks it valid ("valid" "1").
bool IsValidClassification(const TWizardResults& results, int code);
// The valid classifications of the record, in answer order.
std::vector<const TClassification*> ValidClassifications(const TClassificationRecord& rec,
                                                         const TWizardResults& results);

// The protocol document; steps report 10, 15, 20 and 30 %. Changes the
// record's item document ("params").
void FillClassProtocolDocument(nlohmann::ordered_json& doc, TClassificationRecord& rec, const TWizardResults& results,
                               bool withWizard, const RawUTF8& language, TReportBuild& build);
// The data-sheet document.
void FillDataSheetDocument(nlohmann::ordered_json& doc, TClassificationRecord& rec, const TWizardResults& results,
                           const RawUTF8& language, TReportBuild& build);

// The classification protocol (with the wizard's questions and answers when
// withWizard); progress 5 %, then 10, 15, 20, 30 and 100 %.
std::unique_ptr<TJSONData> BuildClassProtocolData(TClassificationRecord& rec, const TWizardResults& results,
                                                  const TMessageTargetPtr& window, bool withWizard,
                                                  const RawUTF8& language, const TReportDocumentOptions& options = {});
// The data sheet: the components in four concentration bands; progress 15 % and 100 %.
std::unique_ptr<TJSONData> BuildDataSheetData(TClassificationRecord& rec, const TWizardResults& results,
                                              const TMessageTargetPtr& window, const RawUTF8& language,
                                              const TReportDocumentOptions& options = {});

// A new record set holding one empty document.
std::unique_ptr<TJSONData> NewReportDocument();
// Runs a fill on record 0 of a new set, after the first progress message
// (kind 0 at startPercent): the document is written back and the last
// message (kind 2, 100 %) sent however the fill ends.
std::unique_ptr<TJSONData> BuildReportDocument(TReportBuild& build, int startPercent,
                                               const std::function<void(nlohmann::ordered_json&)>& fill);

}  // namespace ulvek
