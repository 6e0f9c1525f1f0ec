#pragma once
// TvtEditForm: the editable list of any table, on the table-view window. It
// adds, edits and copies rows through the editor the registry gives for the
// table, deletes them after checking that nothing refers to them (the
// central server's reference search for substances, producers and safety
// data sheets, local checks for SVHC entries, workplace items and users),
// shows a row's change history, applies saved filters from its filter menu,
// marks obsolete rows and opens a row's files. As a pick list it checks the
// rows the opener holds and keeps the order they were picked in. Closed lists
// stay for reuse and are cleared 300 ms after closing; a list may also live
// in a panel of another window. The edit flags (views/EditListRules.h) switch
// every part on or off.

#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <memory>
#include <set>

#include "views/EditListRules.h"
#include "views/PickHost.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/FilterPickForm.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {

class TJSONData;
class TPictogramImageList;
class tState;
class TUlvekCheckBox;
class TVisualData;


class TvtEditForm : public TvtForm, public IFilterPickForm {
  Q_OBJECT
 public:
  TvtEditForm(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> resultTable, uint32_t editFlags, uint16_t flags,
              const TSQLUlvekTableDB* preselected, TBasicData* data);
  // The borderless variant for a panel of another window.
  static TvtEditForm* CreateEmbedded(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> resultTable,
                                     uint32_t editFlags, uint16_t flags, const TSQLUlvekTableDB* preselected,
                                     TBasicData* data);
  ~TvtEditForm() override;

  // --- other windows' operations ---
  void EmbedInPanel(QWidget* panel);
  // Shows another table in the same window.
  bool Reload(LoadData ld, uint16_t flags, std::shared_ptr<TSQLUlvekTableDB> resultTable, uint32_t editFlags,
              const TSQLUlvekTableDB* preselected);
  using TvtForm::Reload;
  void SetListVisible(bool visible);
  void SetPreselected(const TSQLUlvekTableDB* rows);
  void CheckPreselected();

  // --- handlers ---
  void EditRecord(TEditSender sender);
  void CopyRecord();
  void Delete();
  // The reference check of a row; FPendingState tells its outcome.
  void IsAllowedToDelete(LoadData table, const RawUTF8& schema, TReferences& references, int64_t id);
  int64_t PendingThreadCallBack(const TWindowMessage& message);
  void PopupItemClick(TMenuItem* item);
  void RowDoubleClick(int node);
  void ShowFile();
  void History();
  void OrderPicked();
  void FilterMenuPopup();
  void OpenFilterMenu();
  void FilterMenuClick(TMenuItem* item);
  void FilterProgress(int done, int total);
  void AfterRefresh();
  void FirstActivation();
  void CloseList();
  // Whether a save's changes add rows the grid does not show.
  bool RowsChanged(const TUpdateRecordArray& records) const;

  // --- state ---
  uint32_t EditFlags() const { return FEditFlags; }
  const TEditListFeatures& Features() const { return features_; }
  uint8_t PendingState() const { return FPendingState; }
  bool Changed() const { return FChanged; }
  bool Editing() const { return FEditing; }
  bool ResetPending() const { return FResetPending; }
  QWidget* Host() const { return FHost; }
  TUlvekSVGButton* ShowFileButton() const { return FShowFileButton; }
  TUlvekCheckBox* ExtraCheck() const { return FExtraCheck; }
  // The ids whose rows are drawn as obsolete.
  const std::set<int64_t>& ObsoleteIDs() const { return obsolete_; }
  // The ids whose "adratest" cell carries the UN packaging mark (cell pictures).
  const std::set<int64_t>& PictureIDs() const { return pictureRows_; }
  // The last references document of a delete (shown in its question).
  const TReferences& LastReferences() const { return lastReferences_; }
  TMenuItem* PopupItem(const char* name) const;

  QPointer<QObject> FHostForm;  // the opener's window of a pick list
  IPickHost* PickHost() const { return dynamic_cast<IPickHost*>(FHostForm.data()); }
  TVisualData* FFilterTarget = nullptr;
  std::function<void(QObject* sender)> OnRecordChanged;
  std::function<void(TvtEditForm* list, bool finished)> OnEditState;

  // --- IVTForm ---
  void ShowAgain(QObject* owner, const TSQLUlvekTableDB* preselected, int options) override;
  bool FreeOnCloseRequested() const override { return FChanged; }
  void HideIDs(const std::vector<int64_t>& ids) override { SetRowsHidden(ids, true); }
  void Reload(const RawUTF8& query, int mode) override { mode_ = mode; }
  void SetParentForm(QObject* form) override;

  // --- IFilterPickForm ---
  void SetFilterTarget(TVisualData* dataSet) override { FFilterTarget = dataSet; }
  void SetViewOnly(bool viewOnly) override { TvtForm::SetViewOnly(viewOnly); }

  int64_t HandleMessage(const TWindowMessage& message) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  TvtEditForm(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> resultTable, uint32_t editFlags, uint16_t flags,
              const TSQLUlvekTableDB* preselected, TBasicData* data, const RawUTF8& suffix);
  void Setup(const TSQLUlvekTableDB* preselected);
  void SetUpEditing();
  void SetUpSpecialButton();
  void ApplyItemVisibility();
  void BindGridHooks();
  void MarkObsolete(QStyleOptionViewItem& option, const QModelIndex& index);
  void ReadObsoleteRows();
  // Cell pictures: the rows that carry the mark, and its drawing in the "adratest" cell.
  void ReadPictureRows();
  bool IsPictureCell(const QModelIndex& index) const;
  void PaintCellPicture(QPainter& painter, const QModelIndex& index, const QRect& cell);
  // The fixed condition of the data set's query this list was opened with,
  // and its clearing on close (edit flag 0x4000).
  void RememberFixedCondition();
  void ClearFixedCondition();
  void ApplyFilterBar();
  void ShowListError(int code, const QStringList& parts);
  bool CheckEditRight();
  // The wait of the reference search, in 100 ms steps with its dots.
  void WaitForReferences(const RawUTF8& column, const RawUTF8& id);
  bool SendReferenceSearch(const RawUTF8& column, const RawUTF8& id);
  void RunEditor(TEditSender sender);
  void FinishEdit(bool editStateCall);
  QString ListText(const char* key, const char* field = "t") const;
  QString ListTitle() const;
  tState* State() const;
  QStringList RowTexts(int node);
  void StartResetTimer();

  uint32_t FEditFlags = 0;
  TEditListFeatures features_;
  bool FChanged = false;
  bool FEditing = false;
  bool filterGuard_ = false;
  QWidget* FHost = nullptr;
  QTimer* FResetTimer = nullptr;
  std::vector<int64_t> FPreselected;  // the ids to check, in the opener's order
  bool hasPreselected_ = false;
  int addMenuSchema_ = 0;
  bool addMixture_ = false;
  TTableViewTexts editTexts_;
  RawUTF8 FAnswer;
  TJSONData* FPendingDelete = nullptr;
  TUlvekSVGButton* FShowFileButton = nullptr;
  TUlvekCheckBox* FExtraCheck = nullptr;
  std::set<int64_t> obsolete_;
  bool obsoleteDisables_ = false;
  std::unique_ptr<TPictogramImageList> FImages;  // 26-pixel pictures for cells
  std::set<int64_t> pictureRows_;
  std::vector<RawUTF8> openedFixedFields_, openedFixedValues_;
  TReferences lastReferences_;
  std::string pendingThreadId_;
  bool activated_ = false;
  bool closing_ = false;
};

// The list's own texts added at the first activation.
const std::vector<const char*>& EditListTextKeys();

}  // namespace ulvek
