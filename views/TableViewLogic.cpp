/*
 * Turns plain arguments into names, texts, widths, sort orders and states that the caller applies
 * to its window; no widget is touched here. Most functions keep nothing between calls. The
 * exceptions are the translations a TTableViewTexts gathers, which StatusTexts reads and which
 * therefore have to be loaded first, and the last width a TProportionalWidths remembers.
 * ClickSearchColumn, RepairStoredView and SetViewColumnVisible work on an object the caller owns
 * and change it in place.
 */
#include "views/TableViewLogic.h"

#include <algorithm>

#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/text/TextUtils.h"
#include "platform/Rounding.h"

namespace ulvek {

const TTexts& TableViewTextKeys() {
  static const TTexts keys = {"items",    "searched",  "columns",      "all",         "vtempty", "btn_sort",
                              "nodanger", "fhistory",  "selected",     "A",           "U",       "D",
                              "fill",     "btn_check", "templatemenu", "popup_words", "filter",  "cvisible"};
  return keys;
}

// Merges rows into the texts already held, so a later row with the same key overwrites only the
// fields it has. Without a column "n" nothing is loaded. Data rows count from 1, row count
// included.
void TTableViewTexts::Load(const TSQLUlvekTableDB& rows) {
  const int key = rows.FieldIndex("n");
  if (key < 0) return;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    auto& fields = texts_[RawUTF8(rows.GetU(r, key))];
    // A NULL cell is skipped: Text gives an empty string for it, or the value an earlier row left
    // there.
    for (int c = 0; c < rows.FieldCount(); ++c)
      if (c != key && !rows.IsNull(r, c)) fields[rows.FieldName(c)] = rows.GetString(r, c);
  }
}

QString TTableViewTexts::Text(const RawUTF8& key, const RawUTF8& field) const {
  const auto row = texts_.find(key);
  if (row == texts_.end()) return {};
  const auto text = row->second.find(field);
  return text == row->second.end() ? QString() : text->second;
}

// Only the first value counts, so lists that differ in later values share a suffix: "H2" with "x"
// gives "H2", and "(5,7)" gives "list".
RawUTF8 ListNameSuffix(const std::vector<RawUTF8>& fixedValues) {
  if (fixedValues.empty()) return {};
  const RawUTF8& first = fixedValues.front();
  return !first.empty() && first.front() == '(' ? RawUTF8("list") : first;
}

RawUTF8 BuildListName(LoadData table, const std::vector<RawUTF8>& fixedValues) {
  return LoadDataName(table) + ListNameSuffix(fixedValues);
}

RawUTF8 EmbeddedViewName(const std::vector<RawUTF8>& fixedValues, const RawUTF8& suffix) {
  RawUTF8 name = ListNameSuffix(fixedValues);
  // An embedded list always gets a base name: no fixed value, or an empty first one, with suffix
  // "_I" gives "list_I".
  if (name.empty()) name = "list";
  return name + suffix;
}

std::vector<LoadData> LayoutExcludedTables(LoadData table) {
  if (table == ldTemp || table == ldtable49) return {table};
  return {};
}

QString ListTitle(const RawUTF8& title) {
  const QString text = QString::fromStdString(title);
  // The test counts UTF-8 bytes but the cut counts characters: 200 two-byte letters make 400 bytes
  // and are cut to 100, while 250 ASCII letters stay whole.
  if (static_cast<int>(title.size()) <= tableview::kTitleBytes) return text;
  return text.left(tableview::kTitleChars) + QStringLiteral(" ... ");
}

int NormalisedPickMode(int pickMode) { return pickMode == -1 ? -1 : 1; }

bool IndependentMarks(int checkMarks, bool tableHasMarks) {
  if (checkMarks == 1) return true;
  if (checkMarks == -1) return false;
  return tableHasMarks;
}

int LayoutReferenceWidth(bool embedded, int formWidth, int mainWindowWidth) {
  if (embedded) return mainWindowWidth > 0 ? mainWindowWidth : -1;
  return formWidth;
}

bool StoresSortColumn(LoadData table) { return table != ldEccs; }

TDefaultSort NoLayoutSort(LoadData table) {
  if (table == ldMSDSI) return {0, true};
  return {};
}

bool SearchesInThread(int64_t rows) { return rows > tableview::kSearchThreadRows; }

TStatusTexts StatusTexts(int rows, int found, int limit, int checked, bool pickMode, const TTableViewTexts& texts,
                         const RawUTF8& language) {
  TStatusTexts s;
  const QString word =
      QString::fromStdString(PluralForm(texts.Text("items").toStdString(), rows, language.empty() ? "CZ" : language));
  // The plural form follows the row count, not the limit. 12 rows with a limit of 50 show as
  // "12/50" and the word.
  if (limit == -1) s.Rows = QString::number(rows) + QLatin1Char(' ') + word;
  else s.Rows = QStringLiteral("%1/%2 %3").arg(rows).arg(limit).arg(word);
  if (pickMode) {
    s.CheckedShown = true;
    s.Checked = texts.Text("selected") + QStringLiteral(": ") + QString::number(checked);
  }
  // Found stays empty while the search hides nothing, since the number would only repeat the row
  // count.
  if (rows != found) s.Found = texts.Text("searched") + QStringLiteral(": ") + QString::number(found);
  return s;
}

TListCheckState NextCheckState(TListCheckState current, bool anyChecked) {
  if (current == lcsNoMarks) return lcsNoMarks;
  return anyChecked ? lcsSomeChecked : lcsNothingChecked;
}

int HeaderCheckState(int checked, int rows, int hidden) {
  // Tested first so that a list whose rows are all hidden, with none checked, gives 0 and not 2.
  // With 10 rows and 3 hidden, 7 checked give 2 and 6 give 1.
  if (checked <= 0) return 0;
  return checked == rows - hidden ? 2 : 1;
}

bool CheckRefused(bool becomesChecked, bool independentMarks, int checkedCount, int limit) {
  // Unchecking is never refused, even at the limit. With a limit of 50 the fiftieth row can still
  // be checked, the next one not.
  return becomesChecked && independentMarks && checkedCount >= limit;
}

THeaderCheck HeaderCheckClick(int checkedCount) { return {checkedCount > 0, tableview::kCheckAllLimit}; }

bool TProportionalWidths::Resize(int newWidth, std::vector<int>& widths) {
  // A width of 0 or below is ignored, as scaling by it would wipe out the column widths.
  if (newWidth <= 0) return false;
  if (recorded_ <= 0) {
    recorded_ = newWidth;
    return false;
  }
  // The ratio is taken against the previous width, so it must be read before the new one is
  // recorded: 800 to 1000 gives 1.25, and a column of 100 becomes 125.
  const double ratio = static_cast<double>(newWidth) / recorded_;
  if (ratio == 1.0) return false;
  recorded_ = newWidth;
  for (int& w : widths) w = RoundToInt(w * ratio);
  return true;
}

TProgressPanelStep ProgressPanelStep(uint8_t kind, int64_t position, int percent, bool panelIsText) {
  TProgressPanelStep step;
  switch (kind) {
    case 0:
      step.Changes = true;
      // Only a text panel is switched over and starts at 1; a bar already shown keeps its
      // position.
      if (panelIsText) {
        step.ToProgress = true;
        step.BarPosition = 1;
      }
      step.ShowText = true;
      break;
    case 1:
      step.Changes = true;
      step.ToProgress = true;
      // A position above 100 leaves the bar as it is, though the text is still shown. The
      // percentage is clamped, so 120 becomes 100.
      if (position <= 100) step.BarPosition = std::clamp(percent, 0, 100);
      step.ShowText = true;
      break;
    case 2:
    case 4:
      step.Changes = true;
      step.BarPosition = 0;
      step.ToText = true;
      step.ClearText = true;
      break;
    case 6:
      step.Changes = true;
      step.ToProgress = true;
      step.BarPosition = 100;
      step.ClearRowsPanel = true;
      step.ShowText = true;
      break;
    default: break;
  }
  return step;
}

QString ReportTemplateName(LoadData table, const RawUTF8& firstFixedValue) {
  if (IsRegisterTable(table)) return {};
  if (table == ldGHSHP) {
    // Trailing digits go, so "H12" gives "H_report.xlsx"; digits further inside the value stay.
    RawUTF8 base = firstFixedValue;
    while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
    return QString::fromStdString(base) + QStringLiteral("_report.xlsx");
  }
  return QStringLiteral("report.xlsx");
}

QString StatementListMode(const TTexts& fixedValues) {
  RawUTF8 base = fixedValues.empty() ? RawUTF8() : fixedValues.front();
  while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
  return QString::fromStdString(base);
}

QString CleanSearchText(const QString& text) {
  QString out;
  out.reserve(text.size());
  // Control characters go before the leading blanks are counted, so blanks behind one are removed
  // too. A tab inside the text vanishes without leaving a space, and trailing blanks stay.
  for (const QChar ch : text)
    if (ch.unicode() >= 0x20 && ch.unicode() != 0x7F) out.append(ch);
  int start = 0;
  while (start < out.size() && out[start].isSpace()) ++start;
  return out.mid(start);
}

TSearchColumnsState TSearchColumnsState::AllColumns(int count) {
  TSearchColumnsState s;
  s.Columns.assign(static_cast<size_t>(std::max(count, 0)), true);
  s.All = true;
  return s;
}

// Applies the click first, then corrects the checks so that at least one column is always
// searched. With five columns all ticked, a click on column 2 leaves four, which counts as
// choosing that column: it alone stays ticked and {2} comes back.
std::vector<int> ClickSearchColumn(TSearchColumnsState& state, int clicked, int wrapperColumns) {
  const int items = static_cast<int>(state.Columns.size());
  bool switchingOn = false;
  if (clicked < 0) {
    state.All = !state.All;
    // Set for both directions of "all"; unticking it clears every check and ends in the branch for
    // no checks below.
    switchingOn = true;
    for (size_t i = 0; i < state.Columns.size(); ++i) state.Columns[i] = state.All;
  } else if (clicked < items) {
    state.Columns[static_cast<size_t>(clicked)] = !state.Columns[static_cast<size_t>(clicked)];
    switchingOn = state.Columns[static_cast<size_t>(clicked)];
  }
  const int checked = static_cast<int>(std::count(state.Columns.begin(), state.Columns.end(), true));
  std::vector<int> searched;
  // Nothing ticked falls back to the first column; {0} comes back even when there are no items.
  if (checked == 0) {
    if (items > 0) state.Columns[0] = true;
    searched = {0};
  } else if (checked == items - 1 && !switchingOn && clicked >= 0) {
    // unticking one of all the columns: that one column is searched alone
    std::fill(state.Columns.begin(), state.Columns.end(), false);
    state.Columns[static_cast<size_t>(clicked)] = true;
    searched = {clicked};
  } else {
    for (int i = 0; i < items; ++i)
      if (state.Columns[static_cast<size_t>(i)]) searched.push_back(i);
  }
  // A click on "all" has already set this flag. For a column click it follows from the searched
  // count, so unticking the only column of a one-column list leaves "all" ticked.
  if (clicked >= 0) state.All = static_cast<int>(searched.size()) == wrapperColumns;
  return searched;
}

// The order of the tests is the priority: the check box wins over everything else. In a grid 500
// wide a left click at 488 in the last column opens the popup (12 is below 13), at 487 it sorts.
THeaderAction ClassifyHeaderClick(const THeaderHit& hit) {
  if (hit.OnCheckBox) return THeaderAction::CheckAll;
  if (hit.Column < 0) return THeaderAction::PopupBeyondColumns;
  if (hit.LeftButton && hit.LastColumn >= 0 && hit.Column == hit.LastColumn &&
      hit.GridWidth - hit.X < tableview::kPopupZone)
    return THeaderAction::PopupAtEdge;
  return THeaderAction::Sort;
}

int ColumnPopupOffset(THeaderAction action) { return action == THeaderAction::PopupBeyondColumns ? 16 : 14; }

QPoint ColumnPopupPoint(int gridWidth, int headerHeight, int popupWidth, int offset) {
  // The vertical result is negative, above the grid's origin: a header height of 24 gives 12 - 24
  // - 5 = -17.
  return {gridWidth - popupWidth - offset, headerHeight / 2 - headerHeight - 5};
}

THeaderSort SortAfterClick(int currentColumn, bool currentDescending, int clickedColumn) {
  if (clickedColumn == currentColumn) return {clickedColumn, !currentDescending};
  return {clickedColumn, false};
}

int AutoSizeColumnWhileResizing(int resized, int last, int autoSize, const std::vector<int>& widths) {
  if (resized != last) return last;
  // Once the role has moved to another column it stays there while the last one is still being
  // resized, so it does not jump as widths change.
  if (autoSize != last || widths.size() <= 2) return autoSize;
  // Widths 80, 120, 120, 60 with column 3 last choose column 1, as only a strictly wider column
  // replaces the one found. If no other column is shown, the role stays where it is.
  int widest = -1;
  for (size_t c = 0; c < widths.size(); ++c)
    if (static_cast<int>(c) != last && widths[c] > 0 && (widest < 0 || widths[c] > widths[static_cast<size_t>(widest)]))
      widest = static_cast<int>(c);
  return widest < 0 ? autoSize : widest;
}

// Keeps the stored order of the surviving columns. Keys A, B, C with defaults 90, 80, 0 and stored
// B, X, B, A of widths -1, 50, 70, 0 give B -1, A 90, C 100.
bool RepairStoredView(TLastTableSetting& setting, const TTexts& keys, const std::vector<int>& defaultWidths) {
  const int index = IndexOfView(setting, 0);  // the default view
  if (index < 0) return false;
  TViewSetting& view = setting.views[static_cast<size_t>(index)];
  // Falls back to 100 when the key is unknown or its default is missing or not positive, so a
  // column never gets a hidden width from here.
  auto defaultOf = [&](const RawUTF8& key) {
    for (size_t c = 0; c < keys.size(); ++c)
      if (keys[c] == key) return c < defaultWidths.size() && defaultWidths[c] > 0 ? defaultWidths[c] : 100;
    return 100;
  };
  // Built aside because the loop reads the stored lists by reference; both grow together, so each
  // position keeps its width.
  TTexts positions;
  std::vector<int32_t> widths;
  for (size_t p = 0; p < view.ColPositions.size(); ++p) {
    const RawUTF8& key = view.ColPositions[p];
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    // Of a key stored twice the first place and width win.
    if (std::find(positions.begin(), positions.end(), key) != positions.end()) continue;
    // A width list shorter than the positions reads as 0 and so takes the default.
    int32_t width = p < view.ColWidths.size() ? view.ColWidths[p] : 0;
    if (width == 0 || width < -1) width = defaultOf(key);
    positions.push_back(key);
    widths.push_back(width);
  }
  for (const RawUTF8& key : keys)
    if (std::find(positions.begin(), positions.end(), key) == positions.end()) {
      positions.push_back(key);
      widths.push_back(defaultOf(key));
    }
  // a layout that hides every column shows them all again
  if (std::none_of(widths.begin(), widths.end(), [](int32_t w) { return w > 0; }))
    for (size_t p = 0; p < positions.size(); ++p) widths[p] = defaultOf(positions[p]);
  if (view.SC >= static_cast<int32_t>(keys.size())) view.SC = -1;
  view.ColPositions = std::move(positions);
  view.ColWidths = std::move(widths);
  // A fixed column that no longer exists is forgotten.
  if (!view.ColFixed.empty() && std::find(keys.begin(), keys.end(), view.ColFixed) == keys.end()) view.ColFixed.clear();
  return true;
}

bool IsViewColumnVisible(const TLastTableSetting& setting, const IViewGrid& grid, const RawUTF8& key,
                         const QString& caption) {
  return IsColumnShown(setting, grid, key, caption);
}

void SetViewColumnVisible(TLastTableSetting& setting, IViewGrid& grid, const RawUTF8& key, bool visible,
                          const QString& caption) {
  SetColumnShown(setting, grid, key, visible, caption);
}

int VisibleViewColumnCount(const TLastTableSetting& setting) { return ShownColumnCount(setting); }

// Two are needed before hiding so that one column remains afterwards.
bool MayHideViewColumn(const TLastTableSetting& setting) { return VisibleViewColumnCount(setting) >= 2; }

}  // namespace ulvek
