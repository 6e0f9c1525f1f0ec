#pragma once
// The classification wizard: a modal dialog around a scroll box of question
// panels, up to eight pages of them, that classifies a mixture through the
// central server and gathers the settings of its safety data sheet. The item
// editor creates it with the item and its composition, runs it and reads its
// outputs after OK; after Retry it keeps Results for the next run.
//
//   TClassWizardFrm wizard(itemForm, previousFilter, previousResults, components, itemDocument, itemId);
//   if (wizard.Usable && wizard.Execute() == 1) classes = wizard.GetOutput(0);

#include <QPointer>
#include <QWidget>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "hazard/ClassWizardState.h"
#include "hazard/wizard/WizardPanels.h"
#include "platform/Messages.h"

namespace ulvek {

class THTTPPendingThread;
class TSQLUlvekTableDB;
class TUlvekQuery;
class TUlvekScrollBox;
struct TWindowMessage;

class TClassWizardFrm : public QWidget, public IWizardPageHost, public IClassificationSender {
  Q_OBJECT
 public:
  static constexpr int kOk = 1, kCancel = 2, kRetry = 4;
  static constexpr int kBack = 100, kNext = 101, kCancelButton = 102, kFinish = 103;

  // previousFilter is not read: the wizard builds its own from the item.
  TClassWizardFrm(QWidget* owner, const TWizardFilter& previousFilter, const TWizardResults& results,
                  const TItemInfoRecords& components, const RawUTF8& item, int64_t id);
  ~TClassWizardFrm() override;

  bool Usable = false;
  RawUTF8 ReportOwner = "ulvek";
  TUlvekScrollBox* cPanel = nullptr;
  TUlvekObjectList Panels;
  QPointer<TUlvekQuery> Dialog;

  // 1 OK, 4 Retry, 2 Cancel.
  int Execute();
  RawUTF8 GetOutput(int kind) const { return state_.GetOutput(kind); }
  const TWizardResults& Results() const { return state_.Results; }
  const TWizardFilter& Filter() const { return state_.Conditions.Filter; }
  TClassWizardState& State() { return state_; }
  int ModalResult() const { return modalResult_; }
  int CurrentPage() const { return state_.CurrentPage; }

  // --- IWizardPageHost ---
  void StoreAnswers(TWizardResults& results, bool remove) override;
  void AddQuestion(const RawUTF8& typ, const RawUTF8& name, const RawUTF8& row) override;
  void RedirectQuestion(const RawUTF8& typ, const RawUTF8& name, const RawUTF8& target, const RawUTF8& row) override;
  void RefillQuestion(const RawUTF8& typ, const RawUTF8& name, int order, const RawUTF8& row) override;
  void SetMessageLine(const RawUTF8& text) override;
  void PageShown(int page) override;
  void SetBusy(bool busy) override;
  bool HasPanel(const RawUTF8& name) const override;
  TWizardResult PanelResult(const RawUTF8& name) const override;
  void ShowPanelResult(const RawUTF8& name, const TWizardResult& result) override;
  // --- IClassificationSender ---
  void SendClassification(const nlohmann::ordered_json& request) override;

  void ShowPage(int page);
  void Navigate(bool next);
  void UpdateButtons();
  int FinishDialog(int buttonId);
  void AnswerChanged(TUlvekListView* panel);
  void PickStatements(bool p);
  // A preview of a kind (0 protocol, 1 and 2 the safety data sheet, 3 the
  // data sheet); false when it could not be shown (the error was shown).
  bool ShowReport(int kind, bool own);
  void RelayoutPanels();
  // Stacks the shown panels and fits the scrolled page to them.
  void RestackPanels();
  // The scrolled page as tall as its shown panels.
  void FitContent();
  // A wheel turn over the dialog or the scroll box: 40 px per step.
  void cPanelMouseWheel(int delta);
  QString MessageLine() const { return messageLine_; }
  QString StatusLine() const { return statusLine_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int64_t HandleMessage(const TWindowMessage& message);
  int64_t PendingCallback(const TWindowMessage& message);
  int64_t ReportProgress(const TWindowMessage& message);
  void DialogShow(TUlvekQuery* dialog);
  void DialogButtonClick(TUlvekQuery* dialog, bool& canClose);
  QString Text(const char* key) const;
  void SetStatus(const QString& text);
  void Act(const TWizardActionRequest& request);
  void CancelJob();

  TClassWizardState state_;
  QWidget* content_ = nullptr;
  std::unique_ptr<TSQLUlvekTableDB> texts_;
  TMessageTargetPtr target_;
  std::shared_ptr<THTTPPendingThread> job_;
  QWidget* owner_ = nullptr;
  int modalResult_ = kCancel;
  QString messageLine_;
  QString statusLine_;
  bool rebuildPosted_ = false;
  bool fitPosted_ = false;
};

}  // namespace ulvek
