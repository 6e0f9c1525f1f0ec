// Saved grid layouts: stored as LOCALINI rows, checked against the saved
// views, captured from a grid and applied to it again.

#include "data/store/TableSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/store/GridTree.h"
#include "data/store/VTFormList.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/FakeVTForm.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// A grid of columns a..e at their index positions, 100 pixels wide each.
struct Grid {
  // Captions are capital letters and Keys returns the small letter for the same index, so column 2
  // has caption C and key c. The tests use both ways of naming a column.
  explicit Grid(int count = 4) : view(tree) {
    for (int i = 0; i < count; ++i) {
      TGridColumn c;
      c.Index = i;
      c.Position = i;
      c.Caption = QString(QChar('A' + i));
      c.Width = 100;
      tree.Columns.push_back(c);
    }
  }
  TTexts Keys() const {
    TTexts k;
    for (size_t i = 0; i < tree.Columns.size(); ++i) k.push_back(std::string(1, static_cast<char>('a' + i)));
    return k;
  }
  // The keys in display order, hidden ones in brackets.
  std::string Layout() {
    // Walks the display positions but names each column by its index, so c moved to the front and
    // d hidden reads cab(d).
    std::string out;
    for (int p = 0; p < view.ColumnCount(); ++p) {
      const int c = view.ColumnAtPosition(p);
      const std::string k(1, static_cast<char>('a' + c));
      out += view.Visible(c) ? k : "(" + k + ")";
    }
    return out;
  }
  // The tree has to stay declared before the view: members are constructed in this order, and the
  // view's constructor is handed the tree.
  TGridTree tree;
  TTreeViewGrid view;
};

// StoreViewColumns and SaveTableSetting ignore a setting whose id is ldNone, so tests that expect
// a result start from this one.
TLastTableSetting SettingOf(LoadData table) {
  TLastTableSetting s;
  s.ld = table;
  return s;
}

class TableSettingsTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // Settings are stored as LOCALINI rows, so this table must be open before anything is loaded
    // or saved.
    Open(ldLocalIni);
    Open(ldMSDS);
  }
};

TEST(TableSettingJson, StoredFormKeepsTheFieldOrderAndReadsBack) {
  TLastTableSetting s;
  s.n = "viewmsds";
  s.lvid = 3;
  s.vtwidth = 900;
  s.ld = ldMSDS;
  s.views.push_back({3, 1, sdDescending, {"a", "b"}, {120, -1}, "a"});
  const json doc = TableSettingToJson(s);
  // The text pins the names and the order of the fields; ordered_json dumps them as inserted,
  // where plain json would sort them. Enum values are written as numbers, ldMSDS as 38 and
  // sdDescending as 1, so renumbering them would change what stored rows mean.
  EXPECT_EQ(doc.dump(), R"({"n":"viewmsds","lvid":3,"vtwidth":900,"ld":38,"views":[{"ID":3,"SC":1,"SD":1,)"
                        R"("ColPositions":["a","b"],"ColWidths":[120,-1],"ColFixed":"a"}]})");
  TLastTableSetting back;
  ASSERT_TRUE(TableSettingFromJson(back, doc));
  EXPECT_EQ(back.n, s.n);
  EXPECT_EQ(back.lvid, 3);
  EXPECT_EQ(back.vtwidth, 900);
  EXPECT_EQ(back.ld, ldMSDS);
  EXPECT_EQ(back.views, s.views);
  EXPECT_FALSE(TableSettingFromJson(back, json::array()));
}

TEST_F(TableSettingsTest, SavedSettingLoadsUnderItsKeyWithTheViewName) {
  TLastTableSetting s;
  // A failed load still prepares the setting: it builds the key from table and view name, sets
  // lvid to -1 and fills in the table id, without which the save below would store nothing.
  ASSERT_FALSE(LoadTableSetting(s, ldMSDS, {}, 0, "Mine", all.get()));  // nothing stored yet
  EXPECT_EQ(s.n, "viewmsdsMine");
  EXPECT_EQ(s.lvid, -1);
  s.views.push_back({0, -1, sdAscending, {"a", "b"}, {50, 60}, ""});
  s.lvid = 0;
  SaveTableSetting(s, 0, all.get());
  EXPECT_TRUE(all->GetLocalIni("viewmsdsMine").is_object());
  EXPECT_TRUE(all->GetLocalIni("viewmsds").is_null());

  TLastTableSetting back;
  ASSERT_TRUE(LoadTableSetting(back, ldMSDS, {}, 0, "Mine", all.get()));
  EXPECT_EQ(back.lvid, 0);
  EXPECT_EQ(back.ld, ldMSDS);
  EXPECT_EQ(back.views, s.views);
}

TEST_F(TableSettingsTest, ExcludedTableAndEmptySettingsStoreNothing) {
  TLastTableSetting s;
  EXPECT_FALSE(LoadTableSetting(s, ldMSDS, {ldEccs, ldMSDS}, 0, "", all.get()));
  // An excluded table leaves the id at ldNone, which turns the next save into a no-op although a
  // view is present.
  EXPECT_EQ(s.ld, ldNone);
  s.views.push_back({});
  SaveTableSetting(s, 0, all.get());  // no table id
  TLastTableSetting none = SettingOf(ldMSDS);
  SaveTableSetting(none, 0, all.get());  // no view
  EXPECT_TRUE(all->GetLocalIni("viewmsds").is_null());
}

TEST_F(TableSettingsTest, FullScreenKeyGetsOneSuffix) {
  TLastTableSetting s = SettingOf(ldMSDS);
  s.views.push_back({});
  // The setting has no key yet, so the save builds it from the table id and adds the suffix for
  // mode 2. Once loaded, the key already ends in _fscr: saving in mode 2 must not add it again,
  // and saving in mode 0 must take it off.
  SaveTableSetting(s, 2, all.get());
  TLastTableSetting loaded;
  ASSERT_TRUE(LoadTableSetting(loaded, ldMSDS, {}, 2, "", all.get()));
  EXPECT_EQ(loaded.n, "viewmsds_fscr");
  SaveTableSetting(loaded, 2, all.get());
  EXPECT_TRUE(all->GetLocalIni("viewmsds_fscr").is_object());
  EXPECT_TRUE(all->GetLocalIni("viewmsds_fscr_fscr").is_null());
  SaveTableSetting(loaded, 0, all.get());  // back to the normal key
  EXPECT_TRUE(all->GetLocalIni("viewmsds").is_object());
}

TEST_F(TableSettingsTest, RegisterTableFallsBackToASavedView) {
  Open(ldView);
  TBasicData* views = all->GetObject(ldView);
  Insert(views, 7, {{"n", "seven"}});
  TLastTableSetting s = SettingOf(ldtable0);
  s.n = "viewtable0";
  s.lvid = 5;
  // Views of a register table count only while a row with their ID exists in the view table. Just
  // 7 was inserted, so the load has to drop view 5 and move lvid, which points at it, to 7.
  s.views = {{5, -1, sdAscending, {}, {}, ""}, {7, -1, sdAscending, {}, {}, ""}};
  all->SetLocalIni(TableSettingToJson(s), "viewtable0");

  TLastTableSetting loaded;
  EXPECT_TRUE(LoadTableSetting(loaded, ldtable0, {}, 0, "", all.get()));
  ASSERT_EQ(loaded.views.size(), 1u);  // view 5 no longer exists
  EXPECT_EQ(loaded.views[0].ID, 7);
  EXPECT_EQ(loaded.lvid, 7);

  views->DeleteAll();
  // The stored row still lists both views, but neither has a row now. The load then fails and also
  // clears what the previous load left in the setting.
  EXPECT_FALSE(LoadTableSetting(loaded, ldtable0, {}, 0, "", all.get()));
  EXPECT_TRUE(loaded.views.empty());
  EXPECT_EQ(loaded.lvid, -1);
}

TEST(ViewColumns, CapturedLayoutComesBackOnAFreshGrid) {
  Grid g;
  g.view.SetPosition(2, 0);  // c a b d
  g.view.SetVisible(3, false);
  g.view.SetWidth(0, 150);
  g.view.SetFixed(2, true);
  g.view.SetSortColumn(1);
  g.view.SetSortDirection(sdDescending);
  TLastTableSetting s = SettingOf(ldMSDS);
  StoreViewColumns(s, g.view, g.Keys(), 1000, DefaultViewID);
  ASSERT_EQ(s.views.size(), 1u);
  EXPECT_EQ(s.lvid, 0);
  EXPECT_EQ(s.vtwidth, 1000);
  const TViewSetting& v = s.views[0];
  EXPECT_EQ(v.ColPositions, (TTexts{"c", "a", "b", "d"}));
  // Widths run parallel to ColPositions, not to the column index: c 100, a 150, b 100 and -1 for
  // the hidden d.
  EXPECT_EQ(v.ColWidths, (std::vector<int32_t>{100, 150, 100, -1}));
  EXPECT_EQ(v.ColFixed, "c");
  EXPECT_EQ(v.SC, 1);
  EXPECT_EQ(v.SD, sdDescending);

  Grid fresh;
  // The grid is as wide as at capture, so widths come back unscaled. The calls below read columns
  // by index: Width(0) is a, although a is now displayed second.
  ASSERT_TRUE(ApplyViewColumns(s, fresh.view, fresh.Keys(), 1000, 0));
  EXPECT_EQ(fresh.Layout(), "cab(d)");
  EXPECT_EQ(fresh.view.Width(0), 150);
  EXPECT_EQ(fresh.view.Width(3), 0);  // hidden comes back hidden with width 0
  EXPECT_EQ(fresh.view.MinWidth(3), 0);
  // the fixed flag goes to the columns up to the remembered one (by index)
  EXPECT_TRUE(fresh.view.Fixed(0));
  EXPECT_TRUE(fresh.view.Fixed(2));
  EXPECT_FALSE(fresh.view.Fixed(3));
  EXPECT_EQ(fresh.view.SortColumn(), 1);
  EXPECT_EQ(fresh.view.SortDirection(), sdDescending);
  EXPECT_TRUE(fresh.view.AutoSort());
  EXPECT_EQ(fresh.view.Sorts, 1);  // sorted once, after the options came back
  EXPECT_EQ(fresh.view.HeaderNotifications, 1);
  EXPECT_FALSE(fresh.tree.Updating());
}

TEST(ViewColumns, WidthsScaleWithTheGrid) {
  struct Case {
    int captured, applied, stored, expected;
  };
  // A stored width is multiplied by applied / captured, and halves go to the even neighbour: 75 *
  // 1.5 = 112.5 gives 112, while 85 * 1.5 = 127.5 gives 128. If either grid width is 0 there is no
  // usable ratio and the stored width is taken as it is.
  const Case cases[] = {{1000, 1500, 100, 150}, {1000, 1500, 75, 112}, {1000, 1500, 85, 128},
                        {0, 1500, 90, 90},      {1000, 0, 90, 90},     {800, 400, 100, 50}};
  for (const auto& c : cases) {
    Grid g(2);
    TLastTableSetting s = SettingOf(ldMSDS);
    s.vtwidth = c.captured;
    s.views.push_back({0, -1, sdAscending, {"a", "b"}, {c.stored, 40}, ""});
    ASSERT_TRUE(ApplyViewColumns(s, g.view, g.Keys(), c.applied, DefaultViewID));
    EXPECT_EQ(g.view.Width(0), c.expected) << c.captured << " -> " << c.applied << ": " << c.stored;
  }
}

TEST(ViewColumns, MismatchedViewsAreNotApplied) {
  Grid g(3);
  TLastTableSetting s = SettingOf(ldMSDS);
  s.views.push_back({0, -1, sdAscending, {"c", "b"}, {10, 20}, ""});  // two widths for three keys
  EXPECT_FALSE(ApplyViewColumns(s, g.view, g.Keys(), 0, 0));
  EXPECT_FALSE(ApplyViewColumns(s, g.view, {"a"}, 0, 0));     // fewer than two keys
  EXPECT_FALSE(ApplyViewColumns(s, g.view, g.Keys(), 0, 9));  // no such view
  // The refused calls must leave the grid untouched, so the checks have to come before the first
  // column is moved or resized.
  EXPECT_EQ(g.Layout(), "abc");
  EXPECT_EQ(g.view.Width(2), 100);

  // a stored key the grid no longer has is skipped
  s.views[0] = {0, -1, sdAscending, {"c", "zz", "a"}, {30, 40, 50}, ""};
  // The three stored widths match the number of keys, so the view is accepted. The unknown key
  // still uses up its place: c goes to 0, a to 2, and b, which the view does not name, ends up
  // between them.
  ASSERT_TRUE(ApplyViewColumns(s, g.view, g.Keys(), 0, 0));
  EXPECT_EQ(g.view.Position(2), 0);
  EXPECT_EQ(g.view.Position(0), 2);
  EXPECT_EQ(g.view.Width(2), 30);
  EXPECT_EQ(g.view.Width(0), 50);
}

TEST(ViewColumns, CheckBoxesStayInTheFirstDisplayedColumn) {
  Grid g(3);
  g.view.Checks = true;
  TLastTableSetting s = SettingOf(ldMSDS);
  s.views.push_back({0, -1, sdAscending, {"b", "a", "c"}, {10, 20, 30}, ""});
  ASSERT_TRUE(ApplyViewColumns(s, g.view, g.Keys(), 0, 0));
  // MainColumn is an index, not a position: b is displayed first and has index 1.
  EXPECT_EQ(g.view.MainColumn(), 1);
}

TEST(ViewColumns, NothingIsCapturedWithoutTableOrView) {
  Grid g;
  TLastTableSetting s;
  StoreViewColumns(s, g.view, g.Keys(), 500, 0);  // no table id
  EXPECT_TRUE(s.views.empty());
  s.ld = ldMSDS;
  StoreViewColumns(s, g.view, g.Keys(), 500, -1);
  // A layout needs at least two keys to be captured, the same minimum that applying asks for.
  StoreViewColumns(s, g.view, {"a"}, 500, 0);
  EXPECT_TRUE(s.views.empty());
  StoreViewColumns(s, g.view, g.Keys(), 500, 4);
  // Storing under an ID already in the list replaces that entry, so repeated saves do not pile up
  // copies.
  StoreViewColumns(s, g.view, g.Keys(), 500, 4);  // the same view again
  ASSERT_EQ(s.views.size(), 1u);
  EXPECT_EQ(s.views[0].ID, 4);
  EXPECT_EQ(GetLastViewID(s), 4);
  EXPECT_TRUE(DeleteView(s, 4));
  EXPECT_FALSE(DeleteView(s, 4));
}

TEST(ViewColumns, ShownColumnsFollowTheCurrentView) {
  Grid g(3);
  TLastTableSetting s = SettingOf(ldMSDS);
  // Without a current view there is nothing to count, so a fixed 100 is returned and any column
  // passes as shown.
  EXPECT_EQ(ShownColumnCount(s), 100);  // no current view
  EXPECT_TRUE(IsColumnShown(s, g.view, "zz", "nothing"));
  s.views.push_back({0, -1, sdAscending, {"a", "b", "x"}, {10, -1, 0}, ""});
  s.lvid = 0;
  EXPECT_TRUE(HasCurrentView(s));
  // Only widths above 0 count as shown: of 10, -1 and 0 that is one.
  EXPECT_EQ(ShownColumnCount(s), 1);
  // The caption is looked up in the grid first. If no column carries it, the stored width decides,
  // and -1 for b means hidden.
  EXPECT_FALSE(IsColumnShown(s, g.view, "b", "no caption"));  // from the view
  EXPECT_TRUE(IsColumnShown(s, g.view, "b", "B"));            // the grid column decides

  SetColumnShown(s, g.view, "b", false, "B");
  EXPECT_FALSE(g.view.Visible(1));
  EXPECT_EQ(g.view.Width(1), 0);
  EXPECT_EQ(s.views[0].ColWidths[1], -1);
  // Key and caption are used separately: C finds grid column 2, while x finds the third entry of
  // the view. Both sides are updated, and the stored width rises from 0 to 100, which makes the
  // count below 2.
  SetColumnShown(s, g.view, "x", true, "C");
  EXPECT_TRUE(g.view.Visible(2));
  EXPECT_EQ(g.view.Width(2), 100);
  EXPECT_EQ(g.view.MinWidth(2), 10);
  EXPECT_EQ(s.views[0].ColWidths[2], 100);
  EXPECT_EQ(ShownColumnCount(s), 2);
  EXPECT_EQ(IndexOfGridColumnByCaption(g.view, "C"), 2);
  EXPECT_EQ(IndexOfGridColumnByCaption(g.view, "Z"), -1);
}

TEST_F(TableSettingsTest, ResetRebuildsTheViewFromTheDataSetColumns) {
  TBasicData* msds = all->GetObject(ldMSDS);
  auto cols = std::make_shared<TColumnsInfo>();
  TColumnInfo a, b, hidden, c;
  a.Key = "a", a.Caption = "A", a.Width = 120, a.Visible = true;
  hidden.Key = "h", hidden.Visible = false;
  // A visible column with width 0 gets one computed from its caption: "Bee" has three characters,
  // so 3 * 7 + 65 = 86.
  b.Key = "b", b.Caption = "Bee", b.Width = 0, b.Visible = true;
  c.Key = "c", c.Caption = "C", c.Width = 70, c.Visible = true;
  *cols = {a, hidden, b, c};
  msds->Columns = cols;
  Grid g(3);
  g.view.SetPosition(2, 0);
  g.view.SetVisible(1, false);
  TLastTableSetting s = SettingOf(ldMSDS);
  s.views.push_back({0, 2, sdDescending, {"x"}, {5}, "x"});
  s.lvid = 0;
  // The reset overwrites the current view and then the grid. Hidden data set columns are left out,
  // so h takes no place in the lists and the remaining three keys line up with the three grid
  // columns.
  ResetViewColumns(s, g.view, all.get());
  EXPECT_EQ(s.views[0].ColPositions, (TTexts{"a", "b", "c"}));
  EXPECT_EQ(s.views[0].ColWidths, (std::vector<int32_t>{120, 3 * 7 + 65, 70}));
  EXPECT_EQ(s.views[0].ColFixed, "");
  EXPECT_EQ(s.views[0].SC, 0);
  EXPECT_EQ(s.views[0].SD, sdAscending);
  EXPECT_EQ(g.Layout(), "abc");
  EXPECT_EQ(g.view.Width(1), 86);
}

// The open-view list stores the layout of each form it holds.
struct LayoutForm : test::TFakeVTForm {
  LayoutForm(int table, TAllData* all, bool fails) : TFakeVTForm(table), all_(all), fails_(fails) {}
  void SaveView() override {
    // Throws before anything is written, so a failing form leaves no row behind.
    if (fails_) throw std::runtime_error("grid gone");
    Grid g;
    TLastTableSetting s = SettingOf(static_cast<LoadData>(table_));
    StoreViewColumns(s, g.view, g.Keys(), 640, DefaultViewID);
    SaveTableSetting(s, 0, all_);
  }
  TAllData* all_;
  bool fails_;
};

TEST_F(TableSettingsTest, OpenViewListSavesEveryFormItCan) {
  Open(ldEccs);
  Open(ldCompany);
  TVTFormList list([this](TBasicData* ds, int, int, const RawUTF8&) {
    return std::make_unique<LayoutForm>(ds->Table, all.get(), ds->Table == ldEccs);
  });
  // The failing form is opened first, so the rows of the other two show that SaveViews catches the
  // exception for that form and carries on with the rest.
  list.GetForm(all->GetObject(ldEccs), true, 0, 0, "");
  list.GetForm(all->GetObject(ldMSDS), true, 0, 0, "");
  list.GetForm(all->GetObject(ldCompany), true, 0, 0, "");
  list.SaveViews();
  EXPECT_TRUE(all->GetLocalIni("vieweccs").is_null());
  ASSERT_TRUE(all->GetLocalIni("viewmsds").is_object());
  EXPECT_EQ(all->GetLocalIni("viewmsds")["vtwidth"], 640);
  EXPECT_TRUE(all->GetLocalIni("viewcompany").is_object());
}

}  // namespace
}  // namespace ulvek
