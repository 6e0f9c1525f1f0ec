#pragma once
// TvtMultiForm: one operation on many rows at once. The user checks rows of
// a list (register items, the substance catalogue, the safety-data-sheet
// library or the add-ons) and changes one column of all of them to one value,
// deletes them, or copies or moves them into another register file; the
// central server does it in one job ("multioperation"). The current values of
// the chosen column show beside the rows, register lists narrow the rows to
// one workplace, progress runs while the job works and the window closes when
// the server reports success. The request itself is built headless
// (views/MultiOperation.h).

#include <QPointer>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/store/ColumnsInfo.h"
#include "views/MultiOperation.h"
#include "views/widgets/EditListForm.h"

class QLabel;

namespace ulvek {

class THTTPPendingThread;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;

// The list's columns as the window needs them, put back when it goes: the
// data set's columns are shared with the list's other windows.
class TMultiColumnsKeeper {
 protected:
  TMultiColumnsKeeper(TBasicData* dataSet, int operation);
  ~TMultiColumnsKeeper();
  TMultiColumnsKeeper(const TMultiColumnsKeeper&) = delete;
  TMultiColumnsKeeper& operator=(const TMultiColumnsKeeper&) = delete;

 private:
  TBasicData* keptData_ = nullptr;
  std::unique_ptr<TColumnsInfo> keptColumns_;
};

class TvtMultiForm : private TMultiColumnsKeeper, public TvtEditForm {
 public:
  TvtMultiForm(QWidget* owner, int operation, const QString& title, const QString& operationCaption,
               TBasicData* dataSet);
  ~TvtMultiForm() override;

  // Built: the user holds the edit right (and a move has a file to go to).
  bool Ready() const { return ready_; }

  int Operation = 0;
  QString Title;
  QString OperationCaption;
  TBasicData* SourceData = nullptr;
  RawUTF8 RequestID;
  int ProgressCounter = 0;
  QTimer* ProgressTimer = nullptr;
  int ValueColumn = -1;
  TUlvekComboList* ChoiceList = nullptr;
  TUlvekEdit* ValueEdit = nullptr;
  TUlvekComboList* ValueList = nullptr;
  TUlvekComboList* ModeList = nullptr;
  TUlvekCheckBox* FillCheck = nullptr;
  TUlvekCheckBox* ValuesCheck = nullptr;
  TColumnsInfo EditColumns;
  RawUTF8 ChosenKey;
  QString ChosenCaption;
  TUlvekSVGButton* WorkplaceButton = nullptr;
  TUlvekMenuPopup* WorkplaceMenu = nullptr;
  QLabel* WorkplaceLabel = nullptr;
  // The request data sent last (empty when nothing was sent).
  nlohmann::ordered_json LastRequest;
  // The editor of the chosen column.
  TMultiEditorSpec ChosenEditor;

  void RunOperation();
  int64_t OperationAnswered(const TWindowMessage& message);
  int64_t ProgressNotification(const TWindowMessage& message);
  void ProgressTick();
  void ColumnChosen();
  std::vector<TMultiColumnChoice> ColumnChoices() const;
  void FillCurrentValues();
  void BuildControls();
  void FirstActivate();
  void ApplyLayout();
  void BuildWorkplaceMenu();
  void AddWorkplaceItem(TMenuItem* parent, const QString& caption, int64_t id, bool checked);
  void WorkplaceChosen(TMenuItem* item);
  void FilterByWorkplace(bool force, int64_t id);

  int64_t HandleMessage(const TWindowMessage& message) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool RegisterList() const { return list_ == TMultiList::Register; }
  void BuildTargetChoice(int scaledTop);
  void BuildEditChoice(int scaledTop);
  void BuildWorkplaceButton();
  void SetUpValueEditor(const TColumnInfo& column);
  bool TakeValue(nlohmann::ordered_json& value);
  void ShowMultiError(int code, const QStringList& parts, QWidget* focus = nullptr);
  void StopProgress();
  QString MultiText(const char* key, const char* field = "t") const;

  TMultiList list_ = TMultiList::Msds;
  bool ready_ = false;
  bool firstActivated_ = false;
  std::vector<RawUTF8> targetFiles_;  // the file name of each entry of ChoiceList (copy and move)
  std::shared_ptr<THTTPPendingThread> job_;
  std::unique_ptr<TSQLUlvekTableDB> texts_;
};

// Stores the workplace chosen for a register list and shows in the list's
// current grid only the items kept there (kAllWorkplaces: every item).
void ShowWorkplaceItems(TBasicData* items, LoadData itemsTable, int64_t workplaceId);

// Opens the window modally over the list's checked rows and frees it
// afterwards; false when it could not be built.
bool RunMultiForm(QWidget* owner, int operation, const QString& title, const QString& operationCaption,
                  TBasicData* dataSet);

// Registers the window as the lists' tool "multi".
void ConnectMultiForm();

}  // namespace ulvek
