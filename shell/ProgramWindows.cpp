// The windows of this build, registered with the ribbon's window registry at
// the program's start: the report dialogs that exist, and the lists of the
// tables as the form list hands them out.

#include "shell/ProgramWindows.h"

#include <memory>

#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "editors/ExpScenarioOpener.h"
#include "modules/cards/forms/SafetyCardForm.h"
#include "modules/notifications/forms/PcnForm.h"
#include "modules/notifications/forms/CHESForm.h"
#include "modules/notifications/forms/ExpScenarioForm.h"
#include "modules/transport/forms/ADRForm.h"
#include "modules/transport/forms/CMRForm.h"
#include "platform/Seams.h"
#include "reports/forms/ReportDialogs.h"
#include "reports/forms/ReportForm.h"
#include "reports/labels/form/LabelForm.h"
#include "server/DataModule.h"
#include "shell/ModuleWindows.h"

namespace ulvek {
namespace {

// A report dialog of the report family: run means execute.
class TReportDialogWindow final : public IModuleWindow {
 public:
  explicit TReportDialogWindow(std::unique_ptr<TReportForm> dialog) : dialog_(std::move(dialog)) {}
  bool Ready() const override { return dialog_ && dialog_->Ready; }
  void Run() override { dialog_->Execute(); }

 private:
  std::unique_ptr<TReportForm> dialog_;
};

// A list as the form list hands it out; it goes back to the list when freed.
class TFormListWindow final : public IListWindow {
 public:
  explicit TFormListWindow(const TListWindowArgs& args) {
    list_ = DataModul ? DataModul->VTFormList() : nullptr;
    if (!list_ || !args.DataSet) return;
    form_ = list_->GetForm(args.Owner, args.DataSet, true, args.Options, args.ListFlags, {});
    if (form_ && !args.Title.isEmpty()) form_->SetTopPanelText(args.Title);
  }
  ~TFormListWindow() override {
    if (form_ && list_) list_->CloseForm(form_);
  }
  bool Ready() const override { return form_ != nullptr; }
  int ShowModal() override { return form_->ShowModal(); }
  void AfterModal(bool picked) override {
    // the picked rows are read (and dropped: the ribbon's lists pick for nobody)
    if (picked) (void)form_->VTGetValues();
  }

 private:
  TVTFormList* list_ = nullptr;
  IVTForm* form_ = nullptr;
};

// The label form of the active item: run means show modally.
class TLabelFormWindow final : public IModuleWindow {
 public:
  explicit TLabelFormWindow(const TModuleWindowArgs& args)
      : form_(std::make_unique<TLabelForm>(args.Owner, args.ItemId, args.RegisterTable)) {}
  bool Ready() const override { return form_ && form_->Ready; }
  void Run() override { form_->ShowModal(); }

 private:
  std::unique_ptr<TLabelForm> form_;
};

// The safety-card list of the active register file: run means show modally.
class TSafetyCardWindow final : public IModuleWindow {
 public:
  explicit TSafetyCardWindow(const TModuleWindowArgs& args) {
    TAllData* all = GetAllData();
    TBasicData* items = all ? all->GetObject(args.RegisterTable) : nullptr;
    if (items) form_ = std::make_unique<TvtSafetyCardForm>(args.Owner, args.ItemId, args.Mode, items);
  }
  bool Ready() const override { return form_ && form_->Ready(); }
  void Run() override { form_->ShowModal(); }

 private:
  std::unique_ptr<TvtSafetyCardForm> form_;
};

// The consignment-note window: run means show modally.
class TCMRWindow final : public IModuleWindow {
 public:
  explicit TCMRWindow(const TModuleWindowArgs& args) : form_(std::make_unique<TvtCMRForm>(args.Owner)) {}
  bool Ready() const override { return form_ && form_->CreatedOk(); }
  void Run() override { form_->ShowModal(); }

 private:
  std::unique_ptr<TvtCMRForm> form_;
};

// The ADR list of the active register file: run means show modally.
class TADRListWindow final : public IModuleWindow {
 public:
  explicit TADRListWindow(const TModuleWindowArgs& args) {
    TAllData* all = GetAllData();
    TBasicData* items = all ? all->GetObject(args.RegisterTable) : nullptr;
    if (items) form_ = std::make_unique<TvtADRForm>(args.Owner, args.ItemId, items);
  }
  bool Ready() const override { return form_ && form_->Ready(); }
  void Run() override { form_->ShowModal(); }

 private:
  std::unique_ptr<TvtADRForm> form_;
};

// The notification list of the active register file (PCN or SCIP): run means show modally.
class TPCNListWindow final : public IModuleWindow {
 public:
  explicit TPCNListWindow(const TModuleWindowArgs& args) {
    TAllData* all = GetAllData();
    TBasicData* items = all ? all->GetObject(args.RegisterTable) : nullptr;
    if (items) form_ = std::make_unique<TvtPCNForm>(args.Owner, args.ItemId, args.Mode, items);
  }
  bool Ready() const override { return form_ && form_->Ready(); }
  void Run() override { form_->ShowModal(); }

 private:
  std::unique_ptr<TvtPCNForm> form_;
};

// The exposure-scenario list of the active register file: run means show modally.
class TExpScenarioWindow final : public IModuleWindow {
 public:
  explicit TExpScenarioWindow(const TModuleWindowArgs& args) {
    TAllData* all = GetAllData();
    TBasicData* items = all ? all->GetObject(args.RegisterTable) : nullptr;
    if (items) form_ = std::make_unique<TvtExpScenarioForm>(args.Owner, args.ItemId, items);
  }
  bool Ready() const override { return form_ && form_->Ready(); }
  void Run() override { form_->ShowModal(); }

 private:
  std::unique_ptr<TvtExpScenarioForm> form_;
};

// The national notification export of the active register file: run means show modally.
class TCHESWindow final : public IModuleWindow {
 public:
  explicit TCHESWindow(const TModuleWindowArgs& args) {
    TAllData* all = GetAllData();
    TBasicData* items = all ? all->GetObject(args.RegisterTable) : nullptr;
    if (items) form_ = std::make_unique<TvtCHESForm>(args.Owner, args.ItemId, items);
  }
  bool Ready() const override { return form_ && form_->Ready(); }
  void Run() override { form_->ShowModal(); }

 private:
  std::unique_ptr<TvtCHESForm> form_;
};

// The item editor's exposure-scenario button: the same list, its item checked.
class TExpScenarioListOpener final : public IExpScenarioOpener {
 public:
  void OpenExpScenarios(QWidget* owner, int64_t itemId, TBasicData* listData) override {
    if (!listData) return;
    TvtExpScenarioForm form(owner, itemId, listData);
    if (form.Ready()) form.ShowModal();
  }
};

}  // namespace

void RegisterProgramWindows() {
  TModuleWindows& windows = ModuleWindows();
  // the report dialogs; the list report also as the SVHC report (its flag)
  for (const int code : {kCompareReportCode, kAmountReportCode, kListReportCode, kAllFilesReportCode, kInspectReportCode,
                         kAccidentReportCode, kLZVReportCode, kEcoReportCode, kILNOReportCode})
    windows.Register(code, [](const TModuleWindowArgs& args) -> std::unique_ptr<IModuleWindow> {
      return std::make_unique<TReportDialogWindow>(CreateReportDialog(args.Code, args.Owner, args.Flag));
    });
  windows.Register(kLabelFormCode, [](const TModuleWindowArgs& args) -> std::unique_ptr<IModuleWindow> {
    return std::make_unique<TLabelFormWindow>(args);
  });
  // safety and KHS cards (11, by the control's flag) and emergency cards (18)
  for (int code : {11, 18})
    windows.Register(code, [](const TModuleWindowArgs& args) -> std::unique_ptr<IModuleWindow> {
      return std::make_unique<TSafetyCardWindow>(args);
    });
  windows.Register(12, [](const TModuleWindowArgs& args) -> std::unique_ptr<IModuleWindow> {
    return std::make_unique<TCMRWindow>(args);
  });
  windows.Register(10, [](const TModuleWindowArgs& args) -> std::unique_ptr<IModuleWindow> {
    return std::make_unique<TADRListWindow>(args);
  });
  // poison-centre (16) and SCIP (17) notifications
  for (int code : {16, 17})
    windows.Register(code, [](const TModuleWindowArgs& args) -> std::unique_ptr<IModuleWindow> {
      return std::make_unique<TPCNListWindow>(args);
    });
  windows.Register(15, [](const TModuleWindowArgs& args) -> std::unique_ptr<IModuleWindow> {
    return std::make_unique<TExpScenarioWindow>(args);
  });
  windows.Register(13, [](const TModuleWindowArgs& args) -> std::unique_ptr<IModuleWindow> {
    return std::make_unique<TCHESWindow>(args);
  });
  TSeam<IExpScenarioOpener>::Connect(std::make_shared<TExpScenarioListOpener>());
  windows.RegisterDefaultList(
      [](const TListWindowArgs& args) -> std::unique_ptr<IListWindow> { return std::make_unique<TFormListWindow>(args); });
}

}  // namespace ulvek
