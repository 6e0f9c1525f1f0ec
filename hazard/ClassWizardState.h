#pragma once
// The pages and navigation of the classification wizard, apart from its
// widgets: which rows a page shows, which rows the answer of the server
// generates, when the classification request goes out and how its answer is
// read, what an answer change sets off, and what the wizard hands back to
// the item editor. The window implements IWizardPageHost (its panels) and
// IClassificationSender (the pending job); tests use fakes of both.

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "hazard/ClassificationRecords.h"
#include "hazard/WizardConditions.h"

namespace ulvek {

// A generated question row: Refill 1 makes a new panel, 0 refills the panel of order O.
struct TClassWizardDataRow {
  uint8_t Refill = 1;
  RawUTF8 Typ;
  RawUTF8 N;
  RawUTF8 Row;
  int O = 0;
};
using TClassWizardData = std::vector<TClassWizardDataRow>;

// The panels of the page on screen.
class IWizardPageHost {
 public:
  virtual ~IWizardPageHost() = default;
  // Every panel's answer into results (from the last panel to the first); the
  // panels are removed when remove.
  virtual void StoreAnswers(TWizardResults& results, bool remove) = 0;
  virtual void AddQuestion(const RawUTF8& typ, const RawUTF8& name, const RawUTF8& row) = 0;
  virtual void RedirectQuestion(const RawUTF8& typ, const RawUTF8& name, const RawUTF8& target,
                                const RawUTF8& row) = 0;
  virtual void RefillQuestion(const RawUTF8& typ, const RawUTF8& name, int order, const RawUTF8& row) = 0;
  virtual void SetMessageLine(const RawUTF8& text) = 0;
  // The page has content: status line, buttons, focus.
  virtual void PageShown(int page) = 0;
  // Waiting for the server: hourglass and the Back and Next buttons.
  virtual void SetBusy(bool busy) = 0;
  // Whether a panel of the name is on the page, and its current answer.
  virtual bool HasPanel(const RawUTF8& name) const = 0;
  virtual TWizardResult PanelResult(const RawUTF8& name) const = 0;
  // The panel of the name (when on the page) shows the result.
  virtual void ShowPanelResult(const RawUTF8& name, const TWizardResult& result) = 0;
};

// Where the classification request goes.
class IClassificationSender {
 public:
  virtual ~IClassificationSender() = default;
  virtual void SendClassification(const nlohmann::ordered_json& request) = 0;
};

// What an answer change asks of the window.
enum class TWizardAction { waNone, waRetry, waReport, waPickP, waPickEUH };
struct TWizardActionRequest {
  TWizardAction Action = TWizardAction::waNone;
  int ReportKind = 0;  // 0 protocol, 1 and 2 the safety data sheet, 3 the data sheet
  bool OwnTemplate = false;
  bool Focus = true;  // the dialog takes the focus afterwards
};

class TClassWizardState {
 public:
  static constexpr int kPages = 8;
  static constexpr int kShortAnswerBytes = 29;

  TClassWizardState(IWizardPageHost& host, IClassificationSender& sender);

  // --- the data of the run ---
  TClassificationRecord Classification;
  TWizardResults Results;
  TWizardConditions Conditions;  // its Filter and Automatic (kept equal to Classification.automatic)
  TItemInfoRecords Components;
  bool CreateSDS = true;
  bool HaveResult = false;
  bool Pending = false;
  int Retries = 0;
  int StartPage = 1;
  int CurrentPage = 1;
  bool Navigating = false;
  RawUTF8 FailureText;  // why the last answer brought no classification

  // Where rows come from (the wizard table by default) and how waits run
  // (the pumping wait by default); tests put in their own.
  std::function<std::vector<nlohmann::ordered_json>(int page)> RowSource;
  std::function<void(int ms, const std::function<bool()>& stopWhen)> Wait;
  // The wizard language changed (the template pickers follow it).
  std::function<void(const RawUTF8& language)> OnLanguageChanged;
  int SendCount = 0;

  // Takes over the item and its composition: the filter, the record's facts,
  // the language and the answers of page 8 (isNew: the item has no id yet).
  void Start(const nlohmann::ordered_json& item, const TItemInfoRecords& components, const RawUTF8& language,
             bool isNew);

  bool ShowPage(int page);
  TClassWizardData GeneratedRows(int page, const std::vector<nlohmann::ordered_json>& rows);
  void SendRequest();
  void Navigate(bool next);
  TWizardActionRequest AnswerChanged(const TWizardResult& result);
  void LanguageChange(const TWizardResult& result);
  // The answer of the job this wizard started; true when the page is to be
  // rebuilt (page 5 or 6 on screen and the wizard is the receiver).
  bool ClassificationAnswer(bool ok, const RawUTF8& answer, bool ownReceiver, const RawUTF8& failure = {});
  // The chosen lists of page 7 are set, stored and shown.
  void SetChosenStatements(bool p, const TTexts& codes);

  RawUTF8 GetOutput(int kind) const;
  // After the answers were stored: OK (1) or Cancel (2) for the pressed button.
  int FinishResult(int buttonId);
  // Whether a result is there (answered, or components returned).
  bool ResultAvailable() const { return HaveResult || !Classification.classitems.empty(); }
  // The "msdstis" answer of a language: the first TIS row and the last
  // poison-centre contact of it.
  static TWizardResult TisAnswer(const RawUTF8& language);

 private:
  bool PageQualifies(const std::vector<nlohmann::ordered_json>& rows) const;
  void SetAutomatic(bool on);
  IWizardPageHost& host_;
  IClassificationSender& sender_;
};

// The JSON text of a stored answer's value ("[...]" for arrays, a string's
// content), empty when missing.
RawUTF8 StoredAnswerText(const TWizardResults& results, const RawUTF8& name);
// The stored answer without its brackets ("[12]" gives "12").
RawUTF8 AnswerWithoutBrackets(const RawUTF8& text);

}  // namespace ulvek
