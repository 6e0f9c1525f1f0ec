// The register file's window in the running program: its saved views and
// workplaces chosen from their menus, saved filters, the filter and sort
// dialogs that are not there yet, and the word search with its column menu,
// driven as a user does (mouse on menus, keys in the search edit).

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <set>

#include "controls/ButtonedEdit.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekTabSet.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "platform/MainThread.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"
#include "views/FileGridChoices.h"
#include "views/RegisterFileState.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/FilterDialogSeam.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The stand-in server keeps a row's data as its JSON text.
json RowData(const json& row) {
  // A row without data gives a null value, and text that cannot be parsed gives a discarded one,
  // because the false argument turns parse exceptions off. Neither is an object, so a caller that
  // asks is_object() passes over such rows.
  if (!row.contains("data")) return json();
  const json& data = row["data"];
  return data.is_string() ? json::parse(data.get<std::string>(), nullptr, false) : data;
}

// Rows this test adds to the stand-in server's sample data.
constexpr int64_t kItemWithoutWorkplace = 3860201;
constexpr int64_t kFilterForMissingColumn = 3860202;
// The views take the ids 3860210 to 3860225 in the order of their names, so kFirstExtraView + 6 is
// the seventh name.
constexpr int64_t kFirstExtraView = 3860210;  // 16 views: the view menu groups by letter

class FileGridViewsTest : public test::DesktopFixture {
 protected:
  // The base set-up runs first because the loop reads from peer. Rows without an object as data or
  // without a filename are left out. A fatal failure here keeps the test body from running, so the
  // tests may use files[0] without a check; a test that needs files[1] checks the size itself.
  void SetUp() override {
    DesktopFixture::SetUp();
    for (const json& f : peer->Rows("files", peer::SampleCustomerId))
      if (const json data = RowData(f); data.is_object() && data.contains("filename")) {
        files.push_back({f["id"].get<int64_t>(), data["filename"].get<std::string>()});
      }
    ASSERT_FALSE(files.empty()) << "the sample data set has no register file (tests/peer/sample/files.json)";
  }

  // The sample file gets an item that belongs to no workplace.
  void AddItemWithoutWorkplace() {
    // The table name of the first file decides where the row goes, and the empty aou array is what
    // leaves the item without a workplace.
    peer->PutRow(files[0].second, peer::SampleCustomerId, kItemWithoutWorkplace,
                 json{{"prod_id", kItemWithoutWorkplace},
                      {"nazev_prod", "Bez pracoviště"},
                      {"n", "Bez pracoviště"},
                      {"aou", json::array()}});
  }

  // Sixteen more views with the columns of a sample view, named from A to P.
  void AddManyViews() {
    std::vector<json> views = peer->Rows("view", peer::SampleCustomerId);
    ASSERT_FALSE(views.empty()) << "the sample data set has no saved view (tests/peer/sample/view.json)";
    json data = RowData(views.front());
    const char* names[] = {"Archiv",    "Bezpečnost", "Chemie",     "Doprava",  "Evidence",  "Fyzikální",
                           "Hořlaviny", "Inventura",  "Jedy",       "Kontroly", "Laboratoř", "Měsíční",
                           "Nákup",     "Obaly",      "Pracoviště", "Revize"};
    // The bound has to match the number of names above. Only n changes between the rows, so all
    // sixteen views show the same columns.
    for (int i = 0; i < 16; ++i) {
      data["n"] = names[i];
      peer->PutRow("view", peer::SampleCustomerId, kFirstExtraView + i, data);
    }
  }

  // Opens a register file as the file tiles do and returns its window once bound.
  TFileGrid* Open(TMainForm& form, int64_t fileId) { return test::OpenFileWindow(form, fileId); }

  static void WaitFill(TFileGrid* grid) {
    WaitMs(5000, [grid] { return !grid->BackFilling(); });
  }

  // Asks for the ids alone, without the contents of the rows. With no result the list is empty, so
  // a caller checks its size before it takes an element.
  static std::vector<int64_t> ViewIds() {
    std::vector<int64_t> ids;
    if (auto rows = ToolkitAllData()->GetObject(ldView)->Select({}, "", qfIDsOnly, {}, {})) ids = rows->GetIDArray();
    return ids;
  }

  // Tree nodes and binding rows share the index i: the node tells whether the row is shown, and
  // NodeID gives its item. Rows hidden by a search, a filter or a workplace are left out. The
  // result is a set, so the sort order of the grid plays no part in a comparison.
  static std::set<int64_t> VisibleIds(TFileGrid* grid) {
    std::set<int64_t> ids;
    TGridTree* tree = grid->Binding()->Tree();
    for (int i = 0; i < tree->RootNodeCount(); ++i)
      if (tree->Nodes[static_cast<size_t>(i)].Visible()) ids.insert(grid->Binding()->NodeID(i));
    return ids;
  }

  // Shows a menu at the grid and clicks the row of an item, as the mouse does.
  static void ClickMenuItem(TUlvekMenuPopup& menu, QWidget* at, TMenuItem* item, const QString& screenshot = {}) {
    // The popup window is fetched after this call, which creates it. A failed ASSERT in this
    // helper returns from the helper alone; the calling test goes on with its own checks.
    menu.PopupAtControl(at, 0, 0, 0);
    TPopupForm* window = menu.PopupWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // a row inside a letter group: open its group first
    TMenuItem* group = nullptr;
    // IndexOf is negative for a menu item that does not contain the wanted one, so group stays
    // null when the item lies directly in the menu, and the click then goes to the first window.
    for (int i = 0; i < window->RowCount(); ++i)
      if (TMenuItem* g = window->RowItem(i); g->IndexOf(item) >= 0) group = g;
    TPopupForm* target = window;
    if (group) {
      for (int i = 0; i < window->RowCount(); ++i)
        if (window->RowItem(i) == group) QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(i).center());
      // The click on the group opens a second window with the rows of that group, and the item is
      // looked for there from now on.
      ASSERT_NE(window->Child(), nullptr) << "the letter group did not open";
      target = window->Child();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(target));
    }
    // The picture is taken before the item is clicked, while the menu and its group are both still
    // open.
    if (!screenshot.isEmpty()) {
      QImage shot = window->grab().toImage();
      if (group) {
        // the group's window beside its menu
        QImage child = target->grab().toImage();
        // The widths add up and the larger height counts: a menu of 200 by 300 beside a group of
        // 150 by 120 gives 350 by 300, with white below the group.
        QImage both(shot.width() + child.width(), std::max(shot.height(), child.height()), QImage::Format_ARGB32);
        both.fill(Qt::white);
        QPainter p(&both);
        p.drawImage(0, 0, shot);
        p.drawImage(shot.width(), 0, child);
        // Ended by hand, because the painter would otherwise stay active on the image until the
        // block closes, past the assignment below.
        p.end();
        shot = both;
      }
      EXPECT_TRUE(test::SaveArtefact(shot, screenshot));
    }
    for (int i = 0; i < target->RowCount(); ++i)
      if (target->RowItem(i) == item) {
        QTest::mouseClick(target, Qt::LeftButton, {}, target->RowRect(i).center());
        // Leaves at once: the click has run the item's action, and the window need not still have
        // the same rows for another turn of the loop.
        return;
      }
    ADD_FAILURE() << "the item is not in the menu: " << item->Caption.toStdString();
  }

  static TMenuItem* ItemCaptioned(TMenuItem* root, const QString& caption) {
    for (int i = 0; i < root->Count(); ++i) {
      TMenuItem* item = root->Item(i);
      if (item->Caption == caption && item->Count() == 0) return item;
      if (TMenuItem* inner = ItemCaptioned(item, caption)) return inner;
    }
    return nullptr;
  }

  // Walks the menu depth first. An item with children is only searched inside and is never the
  // result itself, so a letter group cannot be taken for a view. Separators and items unknown to
  // the control registry are passed over, and null means that no item carries the id.
  static TMenuItem* ItemOfId(TMenuItem* root, int64_t id) {
    for (int i = 0; i < root->Count(); ++i) {
      TMenuItem* item = root->Item(i);
      if (item->Count() > 0) {
        if (TMenuItem* inner = ItemOfId(item, id)) return inner;
        continue;
      }
      // The id is kept in the control registry and not in the menu item, so the item's place there
      // is looked up first. The test of index stands first in the condition below, which keeps
      // Item from being called with a negative index.
      const int index = AllControls().IndexOf(item);
      if (index >= 0 && AllControls().Item(index)->ItemID == id && !item->IsSeparator()) return item;
    }
    return nullptr;
  }

  // Without a status bar or without the panel the text is empty, so a check with contains() fails
  // instead of reading through a null pointer. The tests read the workplace from panel 5 and the
  // view from panel 6.
  static QString PanelText(TMainForm& form, int index) {
    TLabelPanel* panel = form.Status ? form.Status->ListItem(index) : nullptr;
    return panel ? panel->Caption() : QString();
  }

  std::vector<std::pair<int64_t, std::string>> files;  // id and table of the sample's register files
};

TEST_F(FileGridViewsTest, AViewChosenFromItsMenuRebindsOnceKeepsTheFocusedItemAndShowsTheBusyCursor) {
  AddManyViews();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = Open(form, files[0].first);
    ASSERT_NE(grid, nullptr);
    const int64_t shown = CurrentViewID(grid->ItemsTable());
    ASSERT_GT(shown, 0);

    // the same view again changes nothing: the grid keeps its result
    const TSQLUlvekTableDB* before = grid->GridResult();
    grid->SelectViewByID(shown);
    // The pointer itself is compared, since equal rows alone would not show that the result was
    // kept.
    EXPECT_EQ(grid->GridResult(), before);

    // the user clicks the third row of the grid, then picks another view
    TVgWrap* binding = grid->Binding();
    ASSERT_GE(binding->rowCount(), 3);
    const QRect third = grid->vt->visualRect(binding->index(2, 0));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the tree
    // widget around it.
    QTest::mouseClick(grid->vt->viewport(), Qt::LeftButton, {}, third.center());
    // The id is remembered and not the row number, as the item may stand in another row once the
    // grid is bound again.
    const int64_t focused = binding->FocusedID();
    ASSERT_GT(focused, 0);

    std::vector<Qt::CursorShape> cursors;
    // The cursor is sampled at the moment the model is reset, while the rebind is still going on;
    // afterwards it would be back to normal. Having no override cursor is noted as an arrow, so a
    // rebind without the busy cursor fails the check below. The grid is already bound here, so its
    // first binding is not sampled.
    QObject::connect(binding, &QAbstractItemModel::modelReset, binding, [&] {
      const QCursor* c = QGuiApplication::overrideCursor();
      cursors.push_back(c ? c->shape() : Qt::ArrowCursor);
    });
    TUlvekMenuPopup menu;
    grid->FillViewMenu(menu.Items());
    // sixteen and more views lie in letter groups; the shown one is checked
    ASSERT_GT(menu.Items()->Count(), 0);
    EXPECT_GT(menu.Items()->Item(0)->Count(), 0) << "the view menu is not grouped";
    TMenuItem* current = ItemOfId(menu.Items(), shown);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->Checked);
    TMenuItem* other = ItemOfId(menu.Items(), kFirstExtraView + 6);  // "Hořlaviny"
    ASSERT_NE(other, nullptr);
    ClickMenuItem(menu, grid->vt, other, "file-grid-view-menu");
    WaitFill(grid);

    EXPECT_EQ(CurrentViewID(grid->ItemsTable()), kFirstExtraView + 6);
    // With an empty list the loop below would pass without looking at a single cursor, so at least
    // one reset is demanded first.
    EXPECT_FALSE(cursors.empty());
    for (Qt::CursorShape c : cursors) EXPECT_EQ(c, Qt::WaitCursor);
    // Null means that every override cursor set during the rebind was taken back.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(binding->FocusedID(), focused);
    EXPECT_TRUE(PanelText(form, 6).contains("Hořlaviny")) << PanelText(form, 6).toStdString();
    EXPECT_TRUE(test::SaveScreenshot(&form, "file-grid-view-switched"));
  }));
}

TEST_F(FileGridViewsTest, AllWorkplacesShowEveryItemAlsoThoseWithoutAWorkplace) {
  AddItemWithoutWorkplace();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = Open(form, files[0].first);
    ASSERT_NE(grid, nullptr);
    // RowCount also counts the rows that are not shown, so total stays the measure for the smaller
    // set of one workplace and for the full set at the end.
    const int total = grid->Binding()->RowCount;
    EXPECT_EQ(CurrentWorkplaceID(grid->ItemsTable()), kAllWorkplaces);
    EXPECT_TRUE(VisibleIds(grid).count(kItemWithoutWorkplace));

    TUlvekMenuPopup menu;
    grid->FillWorkplaceMenu(menu.Items());
    TMenuItem* all = ItemOfId(menu.Items(), kAllWorkplaces);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->Checked);
    // the first workplace of the list
    TMenuItem* first = menu.Items()->Item(0);
    ASSERT_FALSE(first->IsSeparator());
    const int firstIndex = AllControls().IndexOf(first);
    ASSERT_GE(firstIndex, 0);
    // Id and caption are read before the click, because the same menu is filled anew further down
    // and the item need not outlive that.
    const int64_t workplace = AllControls().Item(firstIndex)->ItemID;
    const QString name = first->Caption;
    ClickMenuItem(menu, grid->vt, first, "file-grid-workplace-menu");
    EXPECT_EQ(CurrentWorkplaceID(grid->ItemsTable()), workplace);
    const std::set<int64_t> inWorkplace = VisibleIds(grid);
    EXPECT_FALSE(inWorkplace.count(kItemWithoutWorkplace));
    EXPECT_LT(static_cast<int>(inWorkplace.size()), total);
    EXPECT_TRUE(PanelText(form, 5).contains(name)) << PanelText(form, 5).toStdString();

    grid->FillWorkplaceMenu(menu.Items());
    // The item is looked up again instead of using the pointer all, which belongs to the earlier
    // filling of the menu.
    ClickMenuItem(menu, grid->vt, ItemOfId(menu.Items(), kAllWorkplaces));
    EXPECT_EQ(CurrentWorkplaceID(grid->ItemsTable()), kAllWorkplaces);
    EXPECT_EQ(static_cast<int>(VisibleIds(grid).size()), total);
    EXPECT_TRUE(VisibleIds(grid).count(kItemWithoutWorkplace));
  }));
}

TEST_F(FileGridViewsTest, UncheckingAllSearchesTheFirstColumnAndAPastedTextSearchesAsOneLine) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = Open(form, files[0].first);
    ASSERT_NE(grid, nullptr);
    TVgWrap* binding = grid->Binding();
    const int columns = binding->ColumnCount;
    // The steps below pick the column with index 2, so at least three columns are needed.
    ASSERT_GE(columns, 3);

    // the search edit's right button opens the column menu
    TUlvekEdit* edit = form.edt_search;
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->RightButton() && edit->RightButton()->Glyph && edit->RightButton()->Glyph->isVisible());
    QTest::mouseClick(edit->RightButton()->Glyph, Qt::LeftButton);
    TPopupForm* window = grid->SearchPopup->PopupWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Finds the row of a menu item by its tag: the item for a column carries the column's index,
    // counted from 0, and the one for all columns carries -2. Items with children are skipped, and
    // -1 means that no row has the tag.
    auto rowOfTag = [&](int tag) {
      for (int i = 0; i < window->RowCount(); ++i)
        if (window->RowItem(i)->Tag == tag && window->RowItem(i)->Count() == 0) return i;
      return -1;
    };
    const int allRow = rowOfTag(-2);
    ASSERT_GE(allRow, 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(allRow).center());
    // the menu stays open; exactly the first column is searched
    EXPECT_TRUE(grid->SearchPopup->PopupWindow() != nullptr && grid->SearchPopup->PopupWindow()->isVisible());
    // Unchecking "all" does not leave the search without a column: column 0 stays in the list.
    EXPECT_EQ(binding->SearchColumns, (std::vector<int>{0}));
    EXPECT_FALSE(window->RowItem(allRow)->Checked);
    const int thirdRow = rowOfTag(2);
    ASSERT_GE(thirdRow, 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(thirdRow).center());
    EXPECT_EQ(binding->SearchColumns, (std::vector<int>{0, 2}));
    EXPECT_TRUE(test::SaveArtefact(window->grab().toImage(), "file-grid-search-popup"));
    // every column again checks "all"
    for (int c = 1; c < columns; ++c)
      if (c != 2) QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(rowOfTag(c)).center());
    // Columns 0 and 2 were checked already, so the loop passed over them; a second click would
    // have taken them out again.
    EXPECT_TRUE(window->RowItem(allRow)->Checked);
    EXPECT_EQ(static_cast<int>(binding->SearchColumns.size()), columns);
    // Clicks on its rows leave this menu open, so the test closes it before it turns to the edit.
    grid->SearchPopup->CloseWindows();

    // a name pasted with a line break inside is searched as one line
    const int nameColumn = binding->Captions.indexOf(QStringLiteral("Název"));
    ASSERT_GE(nameColumn, 0) << "the sample view has no name column (tests/peer/sample/view.json)";
    const QString name = binding->CellText(0, nameColumn);
    // The name is split after its second character, so four characters leave at least two on
    // either side of the break.
    ASSERT_GE(name.size(), 4) << "the name of the first item is too short to split";
    // For a name such as "Aceton" the clipboard holds "Ac", a CR LF, "eton" and a final LF, and
    // the edit has to show "Aceton" again.
    QGuiApplication::clipboard()->setText(name.left(2) + "\r\n" + name.mid(2) + "\n");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), name.trimmed());
    // The search does not have to be done when the key event returns, so the test waits until rows
    // are hidden and the data is ready.
    WaitMs(3000, [&] { return binding->VisibleCount() < binding->RowCount && binding->DataReady; });
    EXPECT_FALSE(binding->SearchText.contains('\n'));
    EXPECT_LT(binding->VisibleCount(), binding->RowCount);
    // The text is the first item's own name, so that item must be among the rows that stay.
    EXPECT_TRUE(VisibleIds(grid).count(binding->NodeID(0)));
  }));
}

TEST_F(FileGridViewsTest, TypingWhileTheGridIsFilledDoesNotSearchAndTheTextGoesWhenTheFillEnds) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = Open(form, files[0].first);
    ASSERT_NE(grid, nullptr);
    const std::vector<int64_t> views = ViewIds();
    ASSERT_GE(views.size(), 2u) << "the sample data set needs two saved views";
    // Takes a view that is not the one shown, because choosing the shown view again rebinds
    // nothing and would start no fill.
    const int64_t other = CurrentViewID(grid->ItemsTable()) == views[0] ? views[1] : views[0];
    grid->SelectViewByID(other);
    // Nothing may wait between the choice of the view and the typing: once the fill has ended, the
    // keys would start an ordinary search.
    ASSERT_TRUE(grid->BackFilling());
    form.edt_search->setFocus();
    QTest::keyClicks(form.edt_search, "zzz");
    EXPECT_TRUE(grid->Binding()->SearchText.isEmpty());
    EXPECT_EQ(grid->Binding()->VisibleCount(), grid->Binding()->RowCount);
    WaitFill(grid);
    EXPECT_FALSE(grid->BackFilling());
    EXPECT_TRUE(form.edt_search->text().isEmpty());
    // now typing searches
    QTest::keyClicks(form.edt_search, "zzzqqq");
    // No item contains this text, so the search ends with no visible row. It may start a little
    // after the last key, hence the wait.
    WaitMs(2000, [&] { return grid->Binding()->VisibleCount() == 0; });
    EXPECT_EQ(grid->Binding()->VisibleCount(), 0);
  }));
}

TEST_F(FileGridViewsTest, SavedFiltersApplyARefusedOneKeepsTheFiltersAndEscapeRefusesTheNextClose) {
  // a saved filter for the sample filter's view whose condition names a column that view does not show
  const std::vector<json> sampleFilters = peer->Rows("filter", peer::SampleCustomerId);
  ASSERT_FALSE(sampleFilters.empty()) << "the sample data set has no saved filter (tests/peer/sample/filter.json)";
  // The bad filter takes its view, cv, from the sample filter, so the missing column is what sets
  // it apart and the view itself exists.
  json bad = {{"n", "Chybný"},
              {"cv", RowData(sampleFilters.front())["cv"]},
              {"typ", "ldtable"},
              {"filter", json::array({{{"Column", 0},
                                       {"FieldName", "no_such_column"},
                                       {"FilterType", 0},
                                       {"SearchType", 0},
                                       {"Active", true},
                                       {"FilterValue", "x"}}})}};
  peer->PutRow("filter", peer::SampleCustomerId, kFilterForMissingColumn, bad);
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = Open(form, files[0].first);
    ASSERT_NE(grid, nullptr);
    TTableData* items = grid->ItemsData();
    const int64_t good = sampleFilters.front()["id"].get<int64_t>();
    const TSavedFilter saved = ReadSavedFilter(ToolkitAllData()->GetObject(ldFilter), good);

    // the saved filter (its menu item carries its id as tag) applies to its view
    TMenuItem item;
    // The item belongs to no menu. Filter takes the saved filter's id from the tag, so one item
    // serves for both filters in turn.
    item.Tag = static_cast<int>(good);
    const int total = grid->Binding()->RowCount;
    grid->Filter(&item);
    EXPECT_EQ(CurrentViewID(grid->ItemsTable()), saved.ViewID);
    EXPECT_TRUE(HasActiveFilters(items->Filters));
    EXPECT_TRUE(grid->PanelFilter->isVisible());
    EXPECT_TRUE(grid->PanelFilter->Caption().contains(saved.Name)) << grid->PanelFilter->Caption().toStdString();
    // Kept for the comparison after the refused filter, which must leave exactly this many rows
    // visible.
    const int filtered = grid->Binding()->VisibleCount();
    EXPECT_LT(filtered, total);
    EXPECT_TRUE(test::SaveScreenshot(&form, "file-grid-saved-filter"));

    // a saved filter whose condition names a column its view does not show is refused
    TFilterRecords conditions = items->Filters;
    test::TDialogConfirmer user;
    item.Tag = static_cast<int>(kFilterForMissingColumn);
    grid->Filter(&item);
    // The message is confirmed by user while events are processed, so the test waits for it before
    // it counts.
    WaitMs(3000, [&] { return !user.Shown.isEmpty(); });
    EXPECT_EQ(user.Shown.size(), 1);
    EXPECT_EQ(items->Filters.size(), conditions.size());
    EXPECT_TRUE(HasActiveFilters(items->Filters));
    EXPECT_EQ(grid->Binding()->VisibleCount(), filtered);
    EXPECT_TRUE(grid->PanelFilter->isVisible());

    // Escape during a filter run stops it: the close that follows is refused once
    grid->btn_filtercloseClick();
    EXPECT_FALSE(grid->PanelFilter->isVisible());
    EXPECT_EQ(grid->Binding()->VisibleCount(), total);
    // the user presses Esc while the run shows its progress
    const auto progress = items->OnFilterProgress;
    bool pressed = false;
    // The wrapper calls the previous handler first, so the progress is still shown. It presses Esc
    // a single time and ignores reports that come while no filter condition is active.
    items->OnFilterProgress = [&, progress](int shown, int total) {
      if (progress) progress(shown, total);
      if (pressed || !HasActiveFilters(items->Filters)) return;
      pressed = true;
      // The events are queued and not sent directly, so the run meets them when it next processes
      // events, as it would a real key. The event queue takes ownership of them, so they are
      // created with new and not deleted here.
      QApplication::postEvent(grid->vt, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      QApplication::postEvent(grid->vt, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    };
    item.Tag = static_cast<int>(good);
    grid->Filter(&item);
    // The wrapper holds references to local variables of this test, so the previous handler goes
    // back before they end.
    items->OnFilterProgress = progress;
    EXPECT_TRUE(pressed);
    // A stopped run leaves no half-filtered grid: all rows are visible, no condition is active and
    // the filter panel is hidden.
    EXPECT_EQ(grid->Binding()->VisibleCount(), total);
    EXPECT_FALSE(HasActiveFilters(items->Filters));
    EXPECT_FALSE(grid->PanelFilter->isVisible());
    // the user's next Esc does not close the file; the one after does
    QPointer<TFileGrid> window(grid);
    grid->vt->setFocus();
    QTest::keyClick(grid->vt, Qt::Key_Escape);
    // Gives a close that was wrongly accepted the time to be carried out, so the check that the
    // window still exists means something.
    QTest::qWait(100);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(form.Metro()->Files()->Count(), 1);
    QTest::keyClick(grid->vt, Qt::Key_Escape);
    // The grid is destroyed some time after the key, and the QPointer turns null by itself when
    // that happens.
    WaitMs(3000, [&] { return window.isNull(); });
    EXPECT_TRUE(window.isNull());
  }));
}

TEST_F(FileGridViewsTest, TheFilterAndSortDialogsSayTheyAreNotAvailable) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = Open(form, files[0].first);
    ASSERT_NE(grid, nullptr);
    // a build without the dialog (the program connects it at its start)
    TSeamOverride<IFilterDialogs> none(std::make_shared<IFilterDialogs::TNull>());
    test::TDialogConfirmer user;
    // Without a menu item there is no saved filter to apply, so this call asks for the filter
    // dialog.
    grid->Filter(nullptr);
    grid->Sort();
    WaitMs(500, [&] { return user.Shown.size() >= 2; });
    // A fatal check, since the lines below index both messages. They come in the order of the
    // calls: filter first, then sort.
    ASSERT_EQ(user.Shown.size(), 2);
    EXPECT_TRUE(user.Shown[0].contains(FilterDialogMissingText())) << user.Shown[0].toStdString();
    EXPECT_TRUE(user.Shown[1].contains(SortDialogMissingText())) << user.Shown[1].toStdString();
    EXPECT_FALSE(HasActiveFilters(grid->ItemsData()->Filters));
    EXPECT_FALSE(grid->Busy());
  }));
}

TEST_F(FileGridViewsTest, EachFileKeepsItsSearchTextAndColumnsAcrossTabSwitches) {
  ASSERT_GE(files.size(), 2u) << "the sample data set needs two register files (tests/peer/sample/files.json)";
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* a = Open(form, files[0].first);
    ASSERT_NE(a, nullptr);
    // A: a search text and its first column left out of the search
    a->OnSearchPopup();
    TPopupForm* window = a->SearchPopup->PopupWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Tag 1 is the column with index 1. All columns are searched at first, so the click takes this
    // one out.
    for (int i = 0; i < window->RowCount(); ++i)
      if (window->RowItem(i)->Tag == 1 && window->RowItem(i)->Count() == 0)
        QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(i).center());
    a->SearchPopup->CloseWindows();
    // A copy, taken before the second file is opened, so it can be compared after the switch back.
    const std::vector<int> searchedA = a->Binding()->SearchColumns;
    ASSERT_EQ(std::count(searchedA.begin(), searchedA.end(), 1), 0);
    form.edt_search->setFocus();
    QTest::keyClicks(form.edt_search, "et");

    TFileGrid* b = Open(form, files[1].first);
    ASSERT_NE(b, nullptr);
    // Both files use the one search edit of the form, so opening the second file has to replace
    // the text typed for the first.
    EXPECT_TRUE(form.edt_search->text().isEmpty());
    QTest::keyClicks(form.edt_search, "ac");

    // back to A by its tab
    TUlvekTabSet* tabs = form.TabSetData;
    ASSERT_NE(tabs, nullptr);
    // Clicks the middle of the tab, so the switch takes the way a user's click takes and not a
    // direct call.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, a->FileTab()->TabRect.ToQRect().center());
    QApplication::processEvents();
    EXPECT_EQ(form.edt_search->text(), QStringLiteral("et"));
    EXPECT_EQ(a->Binding()->SearchColumns, searchedA);
    // Starts as true, so the check below also fails when the menu has no item for column 1.
    bool columnOneChecked = true;
    TMenuItem* root = a->SearchPopup->Items();
    for (int i = 0; i < root->Count(); ++i)
      if (root->Item(i)->Tag == 1) columnOneChecked = root->Item(i)->Checked;
    EXPECT_FALSE(columnOneChecked);
    // and B again
    QTest::mouseClick(tabs, Qt::LeftButton, {}, b->FileTab()->TabRect.ToQRect().center());
    QApplication::processEvents();
    EXPECT_EQ(form.edt_search->text(), QStringLiteral("ac"));
  }));
}

}  // namespace
}  // namespace ulvek
