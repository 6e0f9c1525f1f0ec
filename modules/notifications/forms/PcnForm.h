#pragma once
// TvtPCNForm: the list of the open register file's mixtures from which the
// user sends poison-centre (PCN, mode 0) or SCIP (mode 1) notifications.
// The checked items are checked for completeness, the dossiers of their
// components fetched, an earlier notification asks the kind of update and
// its reasons (or a missing pH its reason), and the central server builds
// the dossier: the program downloads it into the company's output folder,
// or shows the authority's submission report, and writes the notification
// into the item's history.

#include <QString>
#include <memory>
#include <vector>

#include "hazard/ItemInfo.h"
#include "modules/forms/ModuleListForm.h"
#include "modules/notifications/PcnNotification.h"

class QLabel;

namespace ulvek {

class TFileDownload;
class TUlvekCheckBox;
class TUlvekEdit;
class TUlvekMenuPopup;
class TUlvekPanel;
class THTTPPendingThread;
class TPCN_edit;

class TvtPCNForm : public TvtModuleListForm {
  Q_OBJECT
 public:
  // mode 0 PCN, 1 SCIP; items: the register file's item table.
  TvtPCNForm(QWidget* owner, int64_t preselectId, int mode, TBasicData* items);
  ~TvtPCNForm() override;

  bool Ready() const { return ready_; }
  int Mode() const { return mode_; }
  bool Busy() const { return busy_; }
  int Progress() const { return progress_; }

  TUlvekPanel* pnl_pcn = nullptr;
  TUlvekEdit* edt_lang = nullptr;
  TUlvekSVGButton* btn_join = nullptr;
  TUlvekCheckBox* chck_s2s = nullptr;
  TUlvekSVGButton* btn_aou = nullptr;
  QLabel* lbl_aou = nullptr;
  TUlvekMenuPopup* AouPopup = nullptr;

  // The send of the checked items; nothing while a send is in progress.
  void SendNotification();
  // Advances the progress; from step 100 on the status bar shows text again.
  void StepProgress(int step);
  bool HasS2SSettings() const;
  // The notification languages as a JSON array of codes.
  RawUTF8 Languages() const;
  void SetLanguages(const TTexts& codes);
  // Shows only the items of a workplace (-1: all).
  void FilterByWorkplace(int64_t workplaceId);
  int64_t WorkplaceFilter() const { return workplace_; }
  // Called with the update-reason dialog before it is shown (tests and screenshots).
  std::function<void(TPCN_edit*)> OnReasonDialog;

  int64_t HandleMessage(const TWindowMessage& message) override;

 protected:
  void RunModuleReport() override { SendNotification(); }
  void FirstActivation() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  TvtPCNForm(QWidget* owner, int64_t preselectId, int mode, TBasicData* items, bool allowed);
  void BuildControls();
  void EndSend();
  bool RequestMissingDossiers();
  int64_t PendingCallback(const TWindowMessage& message);
  void DossierAnswered(const RawUTF8& answer, bool local);
  void PcnAnswered(const RawUTF8& answer, const RawUTF8& body, bool ok);
  bool FetchDossierFile(const TPcnAnswer& answer, QString& error);
  void HandleS2SAnswer(const TPcnAnswer& answer);
  // The entry of the answered notification (submission and report left empty).
  TPcnHistoryEntry HistoryEntry(const TPcnAnswer& answer) const;
  void ShowPcnError(const QString& first, const QString& second);
  QString RegisterName() const;

  int mode_ = 0;
  bool ready_ = false;
  bool busy_ = false;
  int progress_ = 0;
  int pendingDossiers_ = 0;
  bool majorUpdate_ = false;
  RawUTF8 oldUfi_, newUfi_;
  TItemInfoRecords composition_;
  std::vector<int64_t> checkedIds_;
  int64_t workplace_ = -1;
  std::unique_ptr<TFileDownload> download_;
  std::shared_ptr<THTTPPendingThread> job_;
};

}  // namespace ulvek
