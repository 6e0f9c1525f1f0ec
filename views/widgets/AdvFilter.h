#pragma once
// The sort, view and filter dialog of the table views, and the panel of its
// condition rows. One dialog serves four modes: the multi-column sort of a
// grid (0), a saved view of the register lists (1), the filter of a grid or
// a saved filter (2) and the hand-made order of the rows picked in a list (3).

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/ErrorKinds.h"
#include "data/store/ColViewItems.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/FilterRecords.h"
#include "views/GridModel.h"
#include "views/widgets/CustomFilterPanel.h"

class QMouseEvent;

namespace ulvek {

class TAdvFilterForm;
class TBasicData;
class TControlDragObject;
class TJSONData;
class TSQLUlvekTableDB;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekStatusBar;

// One row in visual order.
struct TPanelRecord {
  int32_t Top = 0;
  TUlvekFilterGroupBox* Row = nullptr;
  bool Valid = false;  // a column is chosen
};
using TPanelRecords = std::vector<TPanelRecord>;

// The tags of a row's controls.
namespace rowtag {
constexpr int kColumn = 1;
constexpr int kOperation = 2;
constexpr int kValue = 3;  // the direction list in the sort, the value editor in the filter
constexpr int kAlignment = 160;
constexpr int kSum = 180;
constexpr int kAdd = 100;
constexpr int kRemove = 200;
}  // namespace rowtag

class TFilterPanel : public TUlvekCustomFilterPanel {
  Q_OBJECT
 public:
  TFilterPanel(TAdvFilterForm* owner, uint8_t mode, TBasicData* dataSet);
  ~TFilterPanel() override;

  uint8_t Mode = 0;
  int ExtraWidth = 0;
  TBasicData* DataSet = nullptr;
  TColumnsInfo PanelColumns;
  QStringList ColumnList;
  std::vector<int> ColumnObjects;  // the column number of each entry of ColumnList
  std::vector<int> UsedColumns;
  std::unique_ptr<TSQLUlvekTableDB> Texts;
  TUlvekEdit* NameEdit = nullptr;
  const TSQLUlvekTableDB* Records = nullptr;
  QPointer<QWidget> DragRow;

  TUlvekFilterGroupBox* CreateRow(int number, const RawUTF8& key = {});
  QWidget* FindRowControl(QWidget* row, int tag) const;
  TUlvekEdit* CreateNameEdit(const QString& text);
  void CollectUsedColumns();
  void RefreshColumnChoices(QWidget* exceptRow);
  void UpdateRowButtons();
  void UpdateRowsSize();
  // The rows by their tops (a row may be given another top for the order).
  TPanelRecords SortedRows(const QWidget* moved = nullptr, int movedTop = 0) const;
  void StackRows(const TPanelRecords& rows, double scale);
  void OperationChanged(TUlvekComboList* list);
  void CreateValueEditor(QWidget* row, const RawUTF8& key, tFilterType type);
  void ColumnChanged(QObject* list) override;
  // The column of a row's chosen entry: its number (-1 none) and its record.
  int ChosenColumn(QWidget* row) const;
  TColumnInfo ColumnInfoOf(const QString& caption, bool* aoui = nullptr) const;
  // A translation of the mode's keys (field "t" unless another is named).
  QString Text(const RawUTF8& key, const char* field = "t") const;

  // Entries of a list with their objects.
  static void SetEntries(TUlvekComboList* list, const QStringList& texts, const std::vector<int>& objects);
  static int ObjectOf(const TUlvekComboList* list, int index);
  static int SelectedObject(const TUlvekComboList* list);
  static bool SelectObject(TUlvekComboList* list, int object);
  static void PreparePictogramList(QObject* editor);
  static void ShortenSubstanceList(QObject* editor);

 protected:
  QStringList CreateColumnList(std::vector<int>& objects) override;
  QStringList CreateOperationList() override;
  void AddFilterRow(QObject* sender) override;
  void RemoveFilterRow(QObject* sender) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ApplyPanelTheme();
  void RowMouseDown(QWidget* row, QMouseEvent* e);
  void RowStartDrag(QWidget* row, const QPoint& offset);
  // Y in the panel: near the top or bottom edge the rows area scrolls.
  void RowsDragOver(int y);
  // Y in the rows area: the dragged row takes that place.
  void RowsDragDrop(int y);
  int ContainerCount() const;
  TAdvFilterForm* form_ = nullptr;
  std::unique_ptr<TControlDragObject> dragObject_;
};

class TAdvFilterForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  // data by mode: 0 the grid's sort, 1 the view's row id (-1 new), 2 the
  // current conditions, 3 the picked records; filterID (mode 2): -2 the
  // grid's filter command, a saved filter's id, or 0/-1 for none.
  struct TData {
    TExtendedSort Sort;
    int64_t ViewID = -1;
    TFilterRecords Filters;
    const TSQLUlvekTableDB* Records = nullptr;
  };
  TAdvFilterForm(QWidget* owner, int64_t filterID, int presetColumn, const QString& presetValue, const TData& data,
                 uint8_t mode, TBasicData* dataSet);
  ~TAdvFilterForm() override;

  TFilterPanel* Panel = nullptr;
  TExtendedSort SortResult;
  std::vector<int64_t> OrderedIDs;
  TFilterRecords Filters;
  TColViewItems ViewColumns;
  QString PresetValue;
  int32_t PresetColumn = -1;
  bool PresetApplied = false;
  TJSONData* RowRecord = nullptr;
  bool NameChanged = false;
  bool FromList = false;
  int64_t StoredID = -1;
  uint8_t Mode = 0;
  TUlvekStatusBar* StatusBar = nullptr;

  void Confirm();
  void SaveFilter();
  bool ValidateName();
  void LoadSortRows();
  void LoadViewRows();
  void LoadFilterRows();
  void ApplyPresetFilter();
  void SetupFooterButtons();
  void StyleFooterButton(TUlvekSVGButton* button, int slot);
  void FitValueEditors();
  void NameEdited();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  // The wheel over the rows scrolls them before a list under the cursor
  // could take it and change its entry.
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  bool BuildFilterRow(const TPanelRecord& r);
  bool BuildFilters();
  RawUTF8 BuildViewColumns(const TPanelRecords& rows) const;
  bool SaveRow(const nlohmann::ordered_json& values);
  void ShowError(TError code, const QStringList& parts, QWidget* focus);
  TBasicData* dataSet_ = nullptr;
  RawUTF8 storedCols_;
  bool centred_ = false;
};

// Opens the dialog for the table views (filter, sort, order) and the editors
// of the lists of saved views and filters.
void ConnectFilterDialogs();

}  // namespace ulvek
