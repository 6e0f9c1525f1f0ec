#pragma once
// TSetupForm: the settings and administration screen of the main window. A
// column of tiles on the left (program, files, users, SDS, other, history,
// transport) shown by the user's rights; a tile fills the tab strip with the
// general settings pages or the tables of its group, and a tab shows the page
// or the table's editable list embedded in the content panel (one list,
// reused for every table). Around it: the change-log history drop-down, the
// register files' export/import drop-down, the copy of standard safety cards
// into the customer's own list and the preview of a sample card.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"
#include "shell/MetroClass.h"
#include "shell/SetupTables.h"
#include "views/widgets/EditListForm.h"

class QMenu;
class QAction;

namespace ulvek {

class TGenericSetupForm;
class TMainForm;
class TUlvekHTMLPanel;
class TUlvekTabSet;
class IVTForm;

// The export and import window of a register file, built later; until then
// choosing it says that it is not available.
class IRegisterFileTransfer {
 public:
  static constexpr const char* kSeamName = "RegisterFileTransfer";
  class TNull;
  virtual ~IRegisterFileTransfer() = default;
  // mode 0 export, 1 import; true when it imported (the register views are rebuilt).
  virtual bool Run(QWidget* owner, int64_t fileRowId, int mode) = 0;
};
class IRegisterFileTransfer::TNull final : public IRegisterFileTransfer {
 public:
  bool Run(QWidget* owner, int64_t fileRowId, int mode) override;  // says it is not available
};

class TSetupForm : public QWidget, public ISetupWindow {
  Q_OBJECT
 public:
  explicit TSetupForm(TMainForm* owner);
  ~TSetupForm() override;

  // --- ISetupWindow ---
  void ShowSetup(QWidget* host) override;
  void LeaveSetup() override;
  void DropGeneralChanges() override;
  bool Busy() const override { return tabChanging_; }
  bool TakeRebuildRequest() override;
  void Retranslate() override;
  void CloseEmbeddedList() override;

  void HideSetup();
  void DPIChanged();
  void AfterDPIChanged();
  int64_t DownLoadThreadCallBack(const TWindowMessage& message);
  void onVTEdit(bool editing);

  // --- handlers ---
  void mtr_classClick(TUlvekHTMLPanel* tile);
  void TabSetChange();
  void TabSetChanging(int from, int to, bool& allow);
  void HistoryPopupPopup();
  void popup_exportfileClick(int tag);
  void Import();
  void OnImportCreate(IVTForm* pickList);
  void OnJSONChange(QObject* control);
  void OnSafetyCardPreview();
  void PanelMenuMouseMove();
  // The help page of a general page (110 or 120).
  void PagerTabClick(int page);
  // The tiles' captions and colours of the current theme.
  void SetTileTexts();
  // A chosen entry of the history drop-down.
  void HistoryItemClick(QAction* entry);

  // --- components ---
  QWidget* PanelMenu = nullptr;
  TUlvekTabSet* TabSet = nullptr;
  QWidget* PanelContent = nullptr;
  QWidget* Panel1 = nullptr;
  QMenu *importpopup = nullptr, *HistoryPopup = nullptr, *dropdownpopup = nullptr;
  QAction *popup_exportfile = nullptr, *popup_importfile = nullptr;
  TUlvekHTMLPanel* Tile(const char* name) const;

  // --- state ---
  int CurrentTile() const { return currentTile_; }
  TvtEditForm* EmbeddedList() const { return list_; }
  TGenericSetupForm* GeneralPage() const { return general_; }
  // The table id of the active tab (1 and 2 the general pages); 0 without one.
  int ActiveTable() const;
  // The tab captions and table ids now in the strip.
  QStringList TabCaptions() const;
  std::vector<int> TabTables() const;
  TSetupContext Context() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildComponents();
  void UpdateTiles();
  void StackTiles();
  void ReleaseTiles(TUlvekHTMLPanel* except);
  void BuildTile(int tag, int tabIndex);
  void AddTableTab(const TSetupTab& tab);
  bool OpenTable(int table, const QString& caption, const QString& filter);
  void SetUpFunctionButtons(int table);
  void LayoutContent();
  void ShowStatusGlyph(char16_t glyph);

  TMainForm* main_;
  std::map<std::string, TUlvekHTMLPanel*> tiles_;
  QPointer<TvtEditForm> list_;
  TGenericSetupForm* general_ = nullptr;
  int currentTile_ = 0;
  int lastGeneralPage_ = 0;  // tab index of the general page shown last
  bool tileBuilding_ = false, tileClicking_ = false, tabChanging_ = false;
  int rememberedTable_ = 0, rememberedPage_ = -1;
  TMessageTargetPtr target_;
  QString historyCaption_;
  QString functionCaption_, functionHint_;
  int pickControlCount_ = 0;
};

// Connects the settings window to the main window's screen manager.
void ConnectSetupWindow();

}  // namespace ulvek
