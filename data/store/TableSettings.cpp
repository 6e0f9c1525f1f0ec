/*
 * Converts the saved grid layouts of a table to and from JSON, captures them from a live grid and
 * puts them back. LoadTableSetting builds the storage key, reads the document over the setting
 * and, for four register tables, checks the last used view against the view table.
 * StoreViewColumns writes the grid's present header into one view, which reaches storage only when
 * SaveTableSetting is called. ApplyViewColumns does the reverse and scales the widths to the
 * present grid. ColPositions and ColWidths are parallel lists, so code that changes one has to
 * keep the other in step.
 */
#include "data/store/TableSettings.h"

#include <algorithm>

#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/GridTree.h"
#include "platform/Rounding.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* FullScreenSuffix = "_fscr";

// Anything but an integer within 32 bits yields def: the text "5", the fraction 2.5 and the number
// 3000000000 are all refused, so nothing is truncated by the cast.
int32_t IntMember(const json& v, int32_t def) {
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    return i < INT32_MIN || i > INT32_MAX ? def : static_cast<int32_t>(i);
  }
  return def;
}

// Members that are absent keep the value the view already has. An entry that is not an object
// leaves the view untouched, which for a new view means the default ID 0.
void ReadView(TViewSetting& view, const json& o) {
  if (!o.is_object()) return;
  if (auto it = o.find("ID"); it != o.end()) view.ID = IntMember(*it, view.ID);
  if (auto it = o.find("SC"); it != o.end()) view.SC = IntMember(*it, view.SC);
  if (auto it = o.find("SD"); it != o.end()) view.SD = IntMember(*it, 0) == 1 ? sdDescending : sdAscending;
  if (auto it = o.find("ColPositions"); it != o.end() && it->is_array()) {
    view.ColPositions.clear();
    // A key that is not text becomes an empty string instead of being left out, because dropping
    // it would shift the later keys against their widths.
    for (const auto& k : *it) view.ColPositions.push_back(k.is_string() ? k.get<std::string>() : std::string());
  }
  if (auto it = o.find("ColWidths"); it != o.end() && it->is_array()) {
    view.ColWidths.clear();
    // An unreadable width becomes -1, so that column counts as hidden.
    for (const auto& w : *it) view.ColWidths.push_back(IntMember(w, -1));
  }
  if (auto it = o.find("ColFixed"); it != o.end() && it->is_string()) view.ColFixed = it->get<std::string>();
}

// The pointer goes into the views vector, so adding or erasing a view makes it invalid.
TViewSetting* FindView(TLastTableSetting& setting, int64_t viewId) {
  const int i = IndexOfView(setting, viewId);
  return i < 0 ? nullptr : &setting.views[static_cast<size_t>(i)];
}

// The name of the live data set wins over the registry. The registry array is indexed unchecked,
// so table must be a valid id; one without a record class gives an empty name.
RawUTF8 DataSetName(TAllData* allData, LoadData table) {
  if (allData)
    if (TBasicData* ds = allData->GetObject(table)) return ds->TableName;
  const auto* cls = TableRegistry()[table].RecordClass;
  return cls ? cls->TableName : RawUTF8();
}

// The search restarts at the beginning after each cut, so a match formed by the cut goes too:
// removing "_fscr" from "_f_fscrscr" first leaves "_fscr", then nothing. part must not be empty,
// since an empty text is found forever and the loop would not end.
void RemoveAll(RawUTF8& text, std::string_view part) {
  for (size_t p; (p = text.find(part)) != RawUTF8::npos;) text.erase(p, part.size());
}

bool IsSavedView(TAllData* allData, int64_t viewId) {
  TBasicData* views = allData ? allData->GetObject(ldView) : nullptr;
  if (!views) return true;  // nothing to check against: keep the view
  try {
    auto r = views->SelectByID({"id"}, 0, viewId);
    return r && r->HasRows();
  } catch (const std::exception&) {
    // A failed query counts as saved. Answering false would make ValidateLastView delete a layout
    // merely because the table could not be read.
    return true;
  }
}

int64_t EffectiveViewID(int64_t viewId) { return viewId == DefaultViewID ? 0 : viewId; }

}  // namespace

// --- stored form ---------------------------------------------------------------

json TableSettingToJson(const TLastTableSetting& s) {
  json views = json::array();
  for (const auto& v : s.views) {
    json o = json::object();
    o["ID"] = v.ID;
    o["SC"] = v.SC;
    o["SD"] = static_cast<int>(v.SD);
    o["ColPositions"] = v.ColPositions;
    o["ColWidths"] = v.ColWidths;
    o["ColFixed"] = v.ColFixed;
    views.push_back(std::move(o));
  }
  json doc = json::object();
  doc["n"] = s.n;
  doc["lvid"] = s.lvid;
  doc["vtwidth"] = s.vtwidth;
  doc["ld"] = static_cast<int>(s.ld);
  doc["views"] = std::move(views);
  return doc;
}

// Returns true for any object, even one with none of the known members; what is missing or of the
// wrong type keeps its previous value.
bool TableSettingFromJson(TLastTableSetting& s, const json& doc) {
  if (!doc.is_object()) return false;
  if (auto it = doc.find("n"); it != doc.end() && it->is_string()) s.n = it->get<std::string>();
  if (auto it = doc.find("lvid"); it != doc.end()) s.lvid = IntMember(*it, s.lvid);
  if (auto it = doc.find("vtwidth"); it != doc.end()) s.vtwidth = IntMember(*it, s.vtwidth);
  if (auto it = doc.find("ld"); it != doc.end()) {
    const int32_t ld = IntMember(*it, -1);
    // The range is checked before the cast because the id later serves as an index into the
    // registry array.
    if (ld >= 0 && ld < LoadDataCount) s.ld = static_cast<LoadData>(ld);
  }
  if (auto it = doc.find("views"); it != doc.end() && it->is_array()) {
    // The stored list replaces the views as a whole; it is not merged with them by ID.
    s.views.clear();
    for (const auto& o : *it) {
      TViewSetting v;
      ReadView(v, o);
      s.views.push_back(std::move(v));
    }
  }
  return true;
}

// --- the grid model --------------------------------------------------------------

TTreeViewGrid::TTreeViewGrid(TGridTree& tree) : tree_(tree) {}

// Column indexes need not match the order of tree_.Columns, so methods that touch a tree column
// translate the index here first. On -1 the setters do nothing and the getters return a neutral
// value: position -1, width 0, not visible, not fixed, empty caption.
int TTreeViewGrid::Slot(int column) const { return tree_.ColumnByIndex(column); }
int TTreeViewGrid::ColumnCount() const { return static_cast<int>(tree_.Columns.size()); }

int TTreeViewGrid::ColumnAtPosition(int position) const {
  for (const auto& c : tree_.Columns)
    if (c.Position == position) return c.Index;
  return -1;
}

int TTreeViewGrid::Position(int column) const {
  const int s = Slot(column);
  return s < 0 ? -1 : tree_.Columns[static_cast<size_t>(s)].Position;
}

// Sorts the entries by position, takes the column out, inserts it at the target and renumbers all
// from 0 without gaps. With A B C D, moving D to 1 gives A D B C.
void TTreeViewGrid::SetPosition(int column, int position) {
  const int s = Slot(column);
  if (s < 0) return;
  std::vector<int> order;  // slots in display order
  for (size_t i = 0; i < tree_.Columns.size(); ++i) order.push_back(static_cast<int>(i));
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return tree_.Columns[a].Position < tree_.Columns[b].Position; });
  order.erase(std::find(order.begin(), order.end(), s));
  // The column is already taken out here, so the largest target is the number of the others, which
  // puts it last. Negative targets become 0.
  position = std::clamp(position, 0, static_cast<int>(order.size()));
  order.insert(order.begin() + position, s);
  for (size_t p = 0; p < order.size(); ++p) tree_.Columns[static_cast<size_t>(order[p])].Position = static_cast<int>(p);
}

int TTreeViewGrid::Width(int column) const {
  const int s = Slot(column);
  return s < 0 ? 0 : tree_.Columns[static_cast<size_t>(s)].Width;
}

// The width never falls below the column's minimum, so a column can shrink to 0 only after its
// minimum was set to 0.
void TTreeViewGrid::SetWidth(int column, int width) {
  const int s = Slot(column);
  if (s >= 0) tree_.Columns[static_cast<size_t>(s)].Width = std::max(width, MinWidth(column));
}

int TTreeViewGrid::MinWidth(int column) const {
  return column >= 0 && column < static_cast<int>(minWidths_.size()) ? minWidths_[static_cast<size_t>(column)] : 10;
}

// The list grows on demand and fills the gap with 10, the same value MinWidth gives for columns
// without an entry. The current width is not adjusted to a new minimum.
void TTreeViewGrid::SetMinWidth(int column, int width) {
  if (column < 0) return;
  if (column >= static_cast<int>(minWidths_.size())) minWidths_.resize(static_cast<size_t>(column) + 1, 10);
  minWidths_[static_cast<size_t>(column)] = width;
}

bool TTreeViewGrid::Visible(int column) const {
  const int s = Slot(column);
  return s >= 0 && tree_.Columns[static_cast<size_t>(s)].Visible;
}

void TTreeViewGrid::SetVisible(int column, bool visible) {
  const int s = Slot(column);
  if (s >= 0) tree_.Columns[static_cast<size_t>(s)].Visible = visible;
}

bool TTreeViewGrid::Fixed(int column) const {
  const int s = Slot(column);
  return s >= 0 && tree_.Columns[static_cast<size_t>(s)].Fixed;
}

void TTreeViewGrid::SetFixed(int column, bool fixed) {
  const int s = Slot(column);
  if (s >= 0) tree_.Columns[static_cast<size_t>(s)].Fixed = fixed;
}

QString TTreeViewGrid::Caption(int column) const {
  const int s = Slot(column);
  return s < 0 ? QString() : tree_.Columns[static_cast<size_t>(s)].Caption;
}

// Setting the present column again does nothing. A change counts as a sort only while automatic
// sorting is on and a column is chosen; ApplyViewColumns relies on this to sort no more than once.
void TTreeViewGrid::SetSortColumn(int column) {
  if (column == SortCol) return;
  SortCol = column;
  if (Auto && SortCol >= 0) ++Sorts;
}

void TTreeViewGrid::SetSortDirection(TSortDirection direction) {
  if (direction == SortDir) return;
  SortDir = direction;
  if (Auto && SortCol >= 0) ++Sorts;
}

void TTreeViewGrid::BeginUpdate() { tree_.BeginUpdate(); }
void TTreeViewGrid::EndUpdate() { tree_.EndUpdate(); }

int TTreeViewGrid::TextWidth(const QString& text) const {
  return MeasureText ? MeasureText(text) : 7 * static_cast<int>(text.size());
}

// --- loading and saving ------------------------------------------------------------

bool LoadTableSetting(TLastTableSetting& setting, LoadData table, const std::vector<LoadData>& excluded, int mode,
                      const RawUTF8& viewName, TAllData* allData) {
  // The table id and last view are reset before reading, so a document without "lvid" leaves it at
  // -1.
  setting.ld = table;
  setting.lvid = -1;
  if (std::find(excluded.begin(), excluded.end(), table) != excluded.end()) {
    setting.ld = ldNone;
    return false;
  }
  setting.n = "view" + DataSetName(allData, table) + viewName;
  if (mode == 2) setting.n += FullScreenSuffix;
  bool found = false;
  if (allData) {
    const json doc = allData->GetLocalIni(setting.n);
    found = TableSettingFromJson(setting, doc);
  }
  // The document may carry its own "ld", which would have replaced the id set above; the requested
  // table has to win.
  setting.ld = table;
  if (found && table >= ldtable0 && table <= ldtable0 + 3 && viewName.empty())
    return ValidateLastView(setting, setting.lvid, allData);
  return found;
}

void SaveTableSetting(const TLastTableSetting& setting, int mode, TAllData* allData) {
  if (setting.ld == ldNone || setting.views.empty() || !allData) return;
  // Works on a copy, so the caller's key stays as it was.
  TLastTableSetting s = setting;
  if (s.n.empty()) s.n = "view" + DataSetName(allData, s.ld);
  // A setting loaded in one mode may be saved in another, so the suffix is first removed and then
  // added only for mode 2. "viewx_fscr" goes to "viewx" in mode 1 and back to "viewx_fscr" in mode
  // 2.
  RemoveAll(s.n, FullScreenSuffix);
  if (mode == 2) s.n += FullScreenSuffix;
  try {
    allData->SetLocalIni(TableSettingToJson(s), s.n);
  } catch (const std::exception&) {
  }
}

// The loop ends because each pass returns or moves to the first remaining view, which the next
// pass accepts or deletes. With last view 7 and views 7, 3, 5, where only 5 is saved, it drops 7
// and 3 and returns true with lvid 5.
bool ValidateLastView(TLastTableSetting& setting, int64_t viewId, TAllData* allData) {
  for (;;) {
    if (IsSavedView(allData, viewId)) {
      setting.lvid = static_cast<int32_t>(viewId);
      return true;
    }
    DeleteView(setting, viewId);
    if (setting.views.empty()) {
      setting.lvid = -1;
      return false;
    }
    viewId = setting.views.front().ID;
  }
}

int64_t GetLastViewID(const TLastTableSetting& setting) { return static_cast<int64_t>(setting.lvid); }

int IndexOfView(const TLastTableSetting& setting, int64_t viewId) {
  for (size_t i = 0; i < setting.views.size(); ++i)
    if (setting.views[i].ID == viewId) return static_cast<int>(i);
  return -1;
}

bool DeleteView(TLastTableSetting& setting, int64_t viewId) {
  const int i = IndexOfView(setting, viewId);
  if (i < 0) return false;
  setting.views.erase(setting.views.begin() + i);
  return true;
}

// --- capturing and applying ------------------------------------------------------

void StoreViewColumns(TLastTableSetting& setting, const IViewGrid& grid, const TTexts& keys, int gridWidth,
                      int64_t viewId) {
  // Nothing is captured for view id -1, and lvid then keeps its value. keys is indexed by column
  // index, not by display position.
  if (setting.ld == ldNone || viewId == -1 || keys.size() < 2) return;
  setting.lvid = static_cast<int32_t>(EffectiveViewID(viewId));
  setting.vtwidth = gridWidth;
  TViewSetting* view = FindView(setting, setting.lvid);
  if (!view) {
    setting.views.emplace_back();
    view = &setting.views.back();
  }
  const size_t count = static_cast<size_t>(std::max(grid.ColumnCount(), 0));
  // Both lists are sized up front, so they keep one entry per grid column even if the loop below
  // stops early; the entries not reached stay an empty key with width 0.
  view->ColPositions.assign(count, RawUTF8());
  view->ColWidths.assign(count, 0);
  view->ColFixed.clear();
  view->SC = grid.SortColumn();
  view->SD = grid.SortDirection();
  view->ID = setting.lvid;
  for (size_t p = 0; p < count; ++p) {
    const int c = grid.ColumnAtPosition(static_cast<int>(p));
    if (c < 0 || c >= static_cast<int>(keys.size())) break;
    view->ColPositions[p] = keys[static_cast<size_t>(c)];
    view->ColWidths[p] = grid.Visible(c) ? grid.Width(c) : -1;
    // Positions are walked from left to right and each fixed column overwrites the last, so the
    // rightmost fixed one remains.
    if (grid.Fixed(c)) view->ColFixed = keys[static_cast<size_t>(c)];
  }
}

bool ApplyViewColumns(const TLastTableSetting& setting, IViewGrid& grid, const TTexts& keys, int gridWidth,
                      int64_t viewId) {
  if (keys.size() < 2) return false;
  const int i = IndexOfView(setting, EffectiveViewID(viewId));
  if (i < 0) return false;
  const TViewSetting& view = setting.views[static_cast<size_t>(i)];
  // A layout saved for another number of columns is refused: with 5 stored widths and 6 keys the
  // grid stays untouched.
  if (view.ColWidths.size() != keys.size()) return false;

  // The checks that return false all come before this line, so BeginUpdate is matched by the
  // EndUpdate at the end. Automatic sorting is off while the columns change and gets its old state
  // back in the sort step.
  grid.BeginUpdate();
  const bool autoSort = grid.AutoSort();
  grid.SetAutoSort(false);
  // Widths follow the grid: captured at 800 and applied at 1200 the scale is 1.5, so a column of
  // 100 becomes 150. A width of 0 on either side gives scale 1, which avoids a division by zero
  // and columns shrunk to nothing.
  double scale = setting.vtwidth == 0 ? 1.0 : static_cast<double>(gridWidth) / setting.vtwidth;
  if (scale == 0) scale = 1.0;

  const int columns = grid.ColumnCount();
  auto columnOfKey = [&](const RawUTF8& key) {
    for (int c = 0; c < columns && c < static_cast<int>(keys.size()); ++c)
      if (keys[static_cast<size_t>(c)] == key) return c;
    return -1;
  };
  int fixedColumn = -1;
  // Going from the last position down, each move shifts only columns at or before its target, so
  // those already placed stay put. For the order C A B on a grid A B C, B goes to 2, A to 1 and C
  // to 0. Keys the grid doesn't know are skipped.
  for (int p = static_cast<int>(view.ColPositions.size()) - 1; p >= 0; --p) {
    const RawUTF8& key = view.ColPositions[static_cast<size_t>(p)];
    const int c = columnOfKey(key);
    if (c < 0) continue;
    grid.SetFixed(c, false);
    const int32_t width = p < static_cast<int>(view.ColWidths.size()) ? view.ColWidths[static_cast<size_t>(p)] : 0;
    if (width < 0) {
      // The minimum has to go first, or SetWidth would hold the column at its minimum width.
      grid.SetMinWidth(c, 0);
      grid.SetWidth(c, 0);
      grid.SetVisible(c, false);
    } else {
      grid.SetVisible(c, true);
      grid.SetWidth(c, static_cast<int>(RoundHalfEven(width * scale)));
    }
    grid.SetPosition(c, p);
    if (!view.ColFixed.empty() && key == view.ColFixed) fixedColumn = c;
  }
  for (int c = 0; c <= fixedColumn; ++c) grid.SetFixed(c, true);

  if (view.SC != -1) {
    // The order of the calls lets at most one sort run. If the direction already matches, only the
    // column is set with automatic sorting restored; otherwise the column is set silently and the
    // change of direction triggers the sort.
    if (view.SD == grid.SortDirection()) {
      grid.SetSortDirection(view.SD);
      grid.SetAutoSort(autoSort);
      grid.SetSortColumn(view.SC);
    } else {
      grid.SetSortColumn(view.SC);
      grid.SetAutoSort(autoSort);
      grid.SetSortDirection(view.SD);
    }
  } else {
    grid.SetAutoSort(autoSort);
  }
  // the check boxes stay in the first displayed column
  if (grid.CheckBoxes() && grid.Position(0) != 0) {
    const int first = grid.ColumnAtPosition(0);
    if (first >= 0) grid.SetMainColumn(first);
  }
  grid.EndUpdate();
  grid.HeaderChanged();
  return true;
}

// The comparison is exact, and of several columns with the same caption the first one counts.
int IndexOfGridColumnByCaption(const IViewGrid& grid, const QString& caption) {
  for (int c = 0; c < grid.ColumnCount(); ++c)
    if (grid.Caption(c) == caption) return c;
  return -1;
}

bool HasCurrentView(const TLastTableSetting& setting) {
  return setting.lvid >= 0 && setting.lvid < static_cast<int32_t>(setting.views.size());
}

// The live grid decides if it has the caption; otherwise the current view is searched by key. A
// column found in neither counts as shown.
bool IsColumnShown(const TLastTableSetting& setting, const IViewGrid& grid, const RawUTF8& key,
                   const QString& caption) {
  if (setting.ld == ldNone) return true;
  const int c = IndexOfGridColumnByCaption(grid, caption);
  if (c >= 0) return grid.Visible(c);
  if (!HasCurrentView(setting)) return true;
  const TViewSetting& view = setting.views[static_cast<size_t>(setting.lvid)];
  for (size_t p = 0; p < view.ColPositions.size() && p < view.ColWidths.size(); ++p)
    if (view.ColPositions[p] == key) return view.ColWidths[p] != -1;
  return true;
}

// Changes the grid and the current view together so that both agree, but stores nothing. Showing a
// column again gives it width 100, not the width it had before hiding.
void SetColumnShown(TLastTableSetting& setting, IViewGrid& grid, const RawUTF8& key, bool shown,
                    const QString& caption) {
  if (setting.ld == ldNone) return;
  const int c = IndexOfGridColumnByCaption(grid, caption);
  if (c >= 0) {
    grid.SetMinWidth(c, shown ? 10 : 0);
    grid.SetWidth(c, shown ? 100 : 0);
    grid.SetVisible(c, shown);
  }
  if (!HasCurrentView(setting)) return;
  TViewSetting& view = setting.views[static_cast<size_t>(setting.lvid)];
  for (size_t p = 0; p < view.ColPositions.size() && p < view.ColWidths.size(); ++p)
    if (view.ColPositions[p] == key) view.ColWidths[p] = shown ? 100 : -1;
}

// Without a setting or current view the result is a fixed 100, not a count. Otherwise only widths
// above 0 count: 80, -1 and 0 give 1.
int ShownColumnCount(const TLastTableSetting& setting) {
  if (setting.ld == ldNone || !HasCurrentView(setting)) return 100;
  const auto& widths = setting.views[static_cast<size_t>(setting.lvid)].ColWidths;
  return static_cast<int>(std::count_if(widths.begin(), widths.end(), [](int32_t w) { return w > 0; }));
}

void ResetViewColumns(TLastTableSetting& setting, IViewGrid& grid, TAllData* allData) {
  if (setting.ld == ldNone || !HasCurrentView(setting) || !allData) return;
  TBasicData* ds = allData->GetObject(setting.ld);
  const auto columns = ds ? ds->Columns : nullptr;
  if (!columns) return;
  TViewSetting& view = setting.views[static_cast<size_t>(setting.lvid)];
  view.ColPositions.clear();
  view.ColWidths.clear();
  for (const auto& c : *columns) {
    if (!c.Visible) continue;
    view.ColPositions.push_back(c.Key);
    // A column without a width of its own gets its caption's width plus 65. With the fallback of 7
    // pixels a character, a caption of 4 characters gives 28 + 65 = 93.
    view.ColWidths.push_back(c.Width != 0 ? c.Width : grid.TextWidth(QString::fromStdString(c.Caption)) + 65);
  }
  if (setting.ld < ldtable0) view.ColFixed.clear();
  // Table ldEccs starts unsorted, the others sort by column 0 in ascending order.
  view.SC = setting.ld == ldEccs ? -1 : 0;
  view.SD = sdAscending;
  grid.BeginUpdate();
  for (int c = 0; c < grid.ColumnCount(); ++c) grid.SetPosition(c, c);
  grid.EndUpdate();
  // Passing the captured grid width as the present one makes the scale 1, so the widths just
  // computed are applied unscaled.
  ApplyViewColumns(setting, grid, view.ColPositions, setting.vtwidth, DefaultViewID);
}

}  // namespace ulvek
