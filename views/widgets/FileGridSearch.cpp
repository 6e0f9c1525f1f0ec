// The register file's window: the word search through the main window's
// search edit, and the menu of the columns it searches.

#include <QGuiApplication>

#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "data/base/LogDropped.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "views/FileGridChoices.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

// Tags of the search menu's own items.
constexpr int kSearchTagAll = -2, kSearchTagWholeWord = -1000, kSearchTagSeparatorAll = -4000,
              kSearchTagSeparatorWords = -3000;

// The column items of the search menu: at the top, or inside the letter
// groups (whose items have sub-items).
template <typename F>
void ForEachColumnItem(TMenuItem* root, F&& f) {
  // Only two levels are walked. A group is passed over for its sub-items, and the tag test keeps
  // out the menu's own items, whose tags are negative.
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Item(i);
    if (item->Count() > 0) {
      for (int k = 0; k < item->Count(); ++k)
        if (item->Item(k)->Tag >= 0) f(item->Item(k));
    } else if (item->Tag >= 0 && !item->IsSeparator()) {
      f(item);
    }
  }
}

TMenuItem* ItemOfTag(TMenuItem* root, int tag) {
  for (int i = 0; i < root->Count(); ++i)
    if (root->Item(i)->Tag == tag && root->Item(i)->Count() == 0) return root->Item(i);
  return nullptr;
}

// The checks as the menu shows them.
TSearchColumnChecks ChecksOfMenu(TMenuItem* root, int columnCount) {
  // One list of column numbers per group, in menu order. Groups A with columns 0 and 3 and B with
  // 1 and 2 give {0, 3} and {1, 2}.
  std::vector<std::vector<int>> groups;
  for (int i = 0; i < root->Count(); ++i)
    if (TMenuItem* group = root->Item(i); group->Count() > 0) {
      groups.emplace_back();
      for (int k = 0; k < group->Count(); ++k) groups.back().push_back(group->Item(k)->Tag);
    }
  TSearchColumnChecks checks;
  checks.Reset(columnCount, groups);
  std::vector<bool> columns(static_cast<size_t>(columnCount), false);
  ForEachColumnItem(root, [&](TMenuItem* item) {
    if (item->Tag < columnCount) columns[static_cast<size_t>(item->Tag)] = item->Checked;
  });
  const TMenuItem* all = ItemOfTag(root, kSearchTagAll);
  checks.SetChecks(columns, all && all->Checked);
  return checks;
}

// Shows the checks in the menu.
void ShowChecks(TMenuItem* root, const TSearchColumnChecks& checks) {
  ForEachColumnItem(root, [&](TMenuItem* item) { item->Checked = checks.ColumnChecked(item->Tag); });
  // Counts groups, not menu items, so that the number matches the order in which ChecksOfMenu gave
  // the groups to Reset.
  int group = 0;
  for (int i = 0; i < root->Count(); ++i)
    if (TMenuItem* item = root->Item(i); item->Count() > 0) item->Checked = checks.GroupChecked(group++);
  if (TMenuItem* all = ItemOfTag(root, kSearchTagAll)) all->Checked = checks.AllChecked();
}

}  // namespace

void TFileGrid::edt_filterChange() {
  if (!FItemsData || FSettingEvents || FBackFilling || FInSearchChange) return;
  // Lowers the flag on every way out. It is made after the test above, so a nested call that
  // returns there does not lower the outer call's flag.
  struct TGuard {
    bool& flag;
    ~TGuard() { flag = false; }
  } guard{FInSearchChange};
  FInSearchChange = true;
  if (HasActiveFilters(FItemsData->Filters)) btn_filtercloseClick();
  TUlvekEdit* edit = host_ ? host_->SearchEdit() : nullptr;
  if (!edit) return;
  // a pasted text with line breaks is searched as one line
  const QString line = SearchTextOfEdit(edit->text());
  // Setting the text can report a change; that nested call returns at FInSearchChange, so the line
  // is searched once.
  if (line != edit->text()) edit->setText(line);
  edit->update();
  TStaticActions::Pause(1);
  // After the pause the binding and the edit are tested anew and the text is read again: if the
  // host now gives another edit, nothing is searched here.
  if (binding_ && host_ && host_->SearchEdit() == edit) binding_->SetSearchText(edit->text());
}

void TFileGrid::edt_searchKeyDown(int& key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
    key = 0;
    if (vt) vt->setFocus(Qt::OtherFocusReason);
    if (binding_) {
      const int first = binding_->Tree()->FirstVisible();
      if (first >= 0) binding_->SelectNode(first);
    }
    return;
  }
  if (key == Qt::Key_W && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) {
    key = 0;
    chck_wordsClick(nullptr);
  }
}

void TFileGrid::chck_wordsClick(TMenuItem* item) {
  if (FSettingEvents || !binding_) return;
  FWholeWordSearch = !FWholeWordSearch;
  binding_->WholeWords = FWholeWordSearch;
  // The text searched with the old setting is dropped first; edt_filterChange then searches the
  // edit's text with the new one.
  binding_->ClearSearchText();
  // Ctrl+W in the edit comes without an item, so the menu's own is looked up to keep its check in
  // step.
  if (!item && SearchPopup) item = ItemOfTag(SearchPopup->Items(), kSearchTagWholeWord);
  if (item) item->Checked = FWholeWordSearch;
  if (SearchPopup) SearchPopup->RepaintWindows();
  edt_filterChange();
}

void TFileGrid::FillSearchPopup() {
  if (FClosing || !binding_ || !SearchPopup) return;
  try {
    TMenuItem* root = SearchPopup->Items();
    TStaticActions::ClearMenu(root);
    const QStringList& captions = binding_->Captions;
    TTexts texts;
    for (const QString& c : captions) texts.push_back(c.toStdString());
    const bool grouped = TStaticActions::BuildLetterGroups(root, texts, false);
    // Taken before the columns and fixed items are added, so that it counts the letter groups
    // alone.
    const int groupCount = root->Count();
    // The menu's callbacks hold a guarded pointer, which turns null when the window is destroyed,
    // so a late click does nothing.
    QPointer<TFileGrid> self(this);
    const TMenuClick columnClick = [self](TMenuItem* item) {
      if (self) self->ChangeSearchColumns(item);
    };
    for (int c = 0; c < captions.size(); ++c) {
      TMenuItem* parent = root;
      if (grouped) {
        const int g = TStaticActions::LetterGroupIndex(captions[c], texts);
        if (g >= 0 && g < groupCount) parent = root->Item(g);
      }
      TMenuItem* item = parent->Add(captions[c], columnClick);
      item->Tag = c;
      item->Checked = true;
      item->KeepOpen = true;
      if (parent != root) parent->Checked = true;
    }
    // group items are no columns
    for (int g = 0; g < groupCount; ++g) root->Item(g)->Tag = kSearchTagSeparatorAll - 1 - g;
    root->Add(QStringLiteral("-"))->Tag = kSearchTagSeparatorAll;
    TMenuItem* all = root->Add(Text("all"), columnClick);
    all->Tag = kSearchTagAll;
    all->Checked = true;
    all->KeepOpen = true;
    root->Add(QStringLiteral("-"))->Tag = kSearchTagSeparatorWords;
    TMenuItem* words = root->Add(Text("popup_words"), [self](TMenuItem* item) {
      if (self) self->chck_wordsClick(item);
    });
    words->Tag = kSearchTagWholeWord;
    words->ShortCut = QStringLiteral("Ctrl+W");
    words->Checked = FWholeWordSearch;
  } catch (const std::exception&) {
    LogDroppedException("filling the search menu of a register file");
  }
}

void TFileGrid::OnSearchPopup() {
  if (!SearchPopup || !host_ || !host_->SearchEdit()) return;
  SearchPopup->PopupAtControl(host_->SearchEdit(), 5, 0, 0);
}

void TFileGrid::ChangeSearchColumns(TMenuItem* item) {
  if (!item || !binding_ || !SearchPopup) return;
  TMenuItem* root = SearchPopup->Items();
  // The menu itself holds the state: its checks are read, the click is applied to the copy, and
  // the result is written back by ShowChecks.
  TSearchColumnChecks checks = ChecksOfMenu(root, binding_->ColumnCount);
  if (item->Tag == kSearchTagAll) checks.ClickAll();
  else if (item->Tag >= 0) checks.ClickColumn(item->Tag);
  else return;
  ShowChecks(root, checks);
  SearchPopup->RepaintWindows();
  // The new columns must be set before edt_filterChange searches again, or that search would still
  // use the old ones.
  binding_->SetSearchColumns(checks.SearchedColumns());
  binding_->ClearSearchText();
  edt_filterChange();
}

// The checks of every item of the search menu, sub-menus included, in menu order.
std::vector<bool> TFileGrid::SearchPopupChecks() const {
  std::vector<bool> checks;
  if (!SearchPopup) return checks;
  TMenuItem* root = SearchPopup->Items();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Item(i);
    // A group's own check comes before those of its sub-items: a group of two columns takes three
    // entries.
    checks.push_back(item->Checked);
    for (int k = 0; k < item->Count(); ++k) checks.push_back(item->Item(k)->Checked);
  }
  return checks;
}

// Puts back what SearchPopupChecks returned, in the same order. A different number of items
// returns false with the menu untouched, which also keeps the index in range. Only the marks are
// set; the columns binding_ searches stay as they are.
bool TFileGrid::RestoreSearchPopupChecks(const std::vector<bool>& checks) {
  if (!SearchPopup || checks.size() != SearchPopupChecks().size()) return false;
  TMenuItem* root = SearchPopup->Items();
  size_t at = 0;
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Item(i);
    item->Checked = checks[at++];
    for (int k = 0; k < item->Count(); ++k) item->Item(k)->Checked = checks[at++];
  }
  return true;
}

}  // namespace ulvek
