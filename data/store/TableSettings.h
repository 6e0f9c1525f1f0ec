#pragma once
// The saved layouts of a table's grids: which columns a grid shows, in which
// order and width, which column is fixed and how it sorts, as named views
// per table. A setting is kept as the LOCALINI row of its key "n"; the grid
// is reached through IViewGrid, which the table views implement over their
// tree control (TTreeViewGrid does it over the grid model TGridTree).

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TAllData;
class TGridTree;

enum TSortDirection : uint8_t { sdAscending = 0, sdDescending = 1 };

struct TViewSetting {
  int32_t ID = 0;   // 0 is the default view
  int32_t SC = -1;  // sort column (grid column index), -1 none
  TSortDirection SD = sdAscending;
  TTexts ColPositions;             // column keys in display order
  std::vector<int32_t> ColWidths;  // width at the same position; -1 hidden
  RawUTF8 ColFixed;                // key of the last fixed column
  bool operator==(const TViewSetting&) const = default;
};
using TViewSettings = std::vector<TViewSetting>;

struct TLastTableSetting {
  RawUTF8 n;             // the storage key
  int32_t lvid = -1;     // the last used view
  int32_t vtwidth = 0;   // grid width when the views were captured
  LoadData ld = ldNone;  // ldNone: no setting
  TViewSettings views;
};

// A view id given as -2 means the default view (ID 0).
constexpr int64_t DefaultViewID = -2;

// The stored form: {"n","lvid","vtwidth","ld","views":[{"ID","SC","SD","ColPositions","ColWidths","ColFixed"}]}.
nlohmann::ordered_json TableSettingToJson(const TLastTableSetting& setting);
// Reads the members present in a stored document over the setting; false for
// a document that is not an object.
bool TableSettingFromJson(TLastTableSetting& setting, const nlohmann::ordered_json& doc);

// What the view routines touch of a grid: its header and columns. Columns are
// addressed by their index; positions are display positions.
class IViewGrid {
 public:
  virtual ~IViewGrid() = default;
  virtual int ColumnCount() const = 0;
  virtual int ColumnAtPosition(int position) const = 0;  // column index, -1 none
  virtual int Position(int column) const = 0;
  // Moves a column to a display position; the others shift.
  virtual void SetPosition(int column, int position) = 0;
  virtual int Width(int column) const = 0;
  virtual void SetWidth(int column, int width) = 0;
  virtual int MinWidth(int column) const = 0;
  virtual void SetMinWidth(int column, int width) = 0;
  virtual bool Visible(int column) const = 0;
  virtual void SetVisible(int column, bool visible) = 0;
  virtual bool Fixed(int column) const = 0;
  virtual void SetFixed(int column, bool fixed) = 0;
  virtual QString Caption(int column) const = 0;
  virtual int SortColumn() const = 0;
  virtual void SetSortColumn(int column) = 0;
  virtual TSortDirection SortDirection() const = 0;
  virtual void SetSortDirection(TSortDirection direction) = 0;
  // The tree's automatic sorting on header changes.
  virtual bool AutoSort() const = 0;
  virtual void SetAutoSort(bool on) = 0;
  virtual bool CheckBoxes() const = 0;
  virtual int MainColumn() const = 0;
  virtual void SetMainColumn(int column) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // The header was changed as a whole: notify and repaint it.
  virtual void HeaderChanged() = 0;
  // The width of a caption on the grid's canvas.
  virtual int TextWidth(const QString& text) const = 0;
};

// IViewGrid over the grid model: columns from the tree, the header state kept here.
class TTreeViewGrid : public IViewGrid {
 public:
  explicit TTreeViewGrid(TGridTree& tree);
  int ColumnCount() const override;
  int ColumnAtPosition(int position) const override;
  int Position(int column) const override;
  void SetPosition(int column, int position) override;
  int Width(int column) const override;
  void SetWidth(int column, int width) override;
  int MinWidth(int column) const override;
  void SetMinWidth(int column, int width) override;
  bool Visible(int column) const override;
  void SetVisible(int column, bool visible) override;
  bool Fixed(int column) const override;
  void SetFixed(int column, bool fixed) override;
  QString Caption(int column) const override;
  int SortColumn() const override { return SortCol; }
  void SetSortColumn(int column) override;
  TSortDirection SortDirection() const override { return SortDir; }
  void SetSortDirection(TSortDirection direction) override;
  bool AutoSort() const override { return Auto; }
  void SetAutoSort(bool on) override { Auto = on; }
  bool CheckBoxes() const override { return Checks; }
  int MainColumn() const override { return Main; }
  void SetMainColumn(int column) override { Main = column; }
  void BeginUpdate() override;
  void EndUpdate() override;
  void HeaderChanged() override { ++HeaderNotifications; }
  int TextWidth(const QString& text) const override;

  int SortCol = -1;
  TSortDirection SortDir = sdAscending;
  bool Auto = true;
  bool Checks = false;
  int Main = 0;
  int HeaderNotifications = 0;
  int Sorts = 0;                                   // sorts that automatic sorting ran on header changes
  std::function<int(const QString&)> MeasureText;  // default: 7 pixels a character

 private:
  int Slot(int column) const;  // the entry of a column index in the tree, -1
  TGridTree& tree_;
  std::vector<int> minWidths_;
};

// --- loading and saving ---
// Loads the setting of a table: key "view" + the data set's table name + the
// view name (+ "_fscr" in mode 2). False for an excluded table (ld then 0)
// and when no row was stored; for the register tables 0 to 3 without a view
// name, whether the last view is still among the saved views.
bool LoadTableSetting(TLastTableSetting& setting, LoadData table, const std::vector<LoadData>& excluded, int mode,
                      const RawUTF8& viewName, TAllData* allData);
// Stores the setting (with a table id and at least one view) under its key;
// errors are ignored.
void SaveTableSetting(const TLastTableSetting& setting, int mode, TAllData* allData);
// True when the view id is a saved view (VIEW table); otherwise drops it and
// tries the first remaining one, lvid -1 and false when none is left.
bool ValidateLastView(TLastTableSetting& setting, int64_t viewId, TAllData* allData);

int64_t GetLastViewID(const TLastTableSetting& setting);
int IndexOfView(const TLastTableSetting& setting, int64_t viewId);
bool DeleteView(TLastTableSetting& setting, int64_t viewId);
// keys: the key of every grid column by index.
void StoreViewColumns(TLastTableSetting& setting, const IViewGrid& grid, const TTexts& keys, int gridWidth,
                      int64_t viewId);
bool ApplyViewColumns(const TLastTableSetting& setting, IViewGrid& grid, const TTexts& keys, int gridWidth,
                      int64_t viewId);
int IndexOfGridColumnByCaption(const IViewGrid& grid, const QString& caption);
bool HasCurrentView(const TLastTableSetting& setting);
bool IsColumnShown(const TLastTableSetting& setting, const IViewGrid& grid, const RawUTF8& key, const QString& caption);
void SetColumnShown(TLastTableSetting& setting, IViewGrid& grid, const RawUTF8& key, bool shown,
                    const QString& caption);
int ShownColumnCount(const TLastTableSetting& setting);
// Rebuilds the current view from the data set's visible columns, puts every
// grid column back at the position of its index and applies the default view.
void ResetViewColumns(TLastTableSetting& setting, IViewGrid& grid, TAllData* allData);

}  // namespace ulvek
