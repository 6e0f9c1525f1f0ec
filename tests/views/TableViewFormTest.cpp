// The table-view window driven as a user drives it: a shown window, typing
// into the quick search, clicks on the header, its check box and the rows,
// the search and column popups, and the stored layout of the list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"
#include "views/widgets/TableViewSeams.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

struct TFakeConnection final : ITableViewConnection {
  bool Available = true;
  bool ServerAvailable(const QObject*) override { return Available; }
};

// The columns of an exposure-limit list: name, CAS, two limits.
std::shared_ptr<TColumnsInfo> LimitColumns(bool marks, const std::vector<RawUTF8>& fixed = {}) {
  auto c = std::make_shared<TColumnsInfo>();
  const std::tuple<const char*, const char*, int, TSortType> defs[] = {{"t", "Látka", 200, soString},
                                                                       {"cas", "CAS", 100, soString},
                                                                       {"pel", "PEL", 80, soMFloat},
                                                                       {"npk", "NPK-P", 80, soMFloat}};
  for (const auto& [key, caption, width, sort] : defs) {
    TColumnInfo col;
    col.Key = key;
    col.Caption = caption;
    col.DefinedWidth = col.Width = width;
    col.Visible = true;
    col.SortType = sort;
    c->push_back(col);
  }
  c->front().Marks = marks;
  c->front().TableTitle = "Expoziční limity";
  if (!fixed.empty()) {
    c->front().FixedFields = {"typ"};
    c->front().FixedValues = fixed;
  }
  return c;
}

std::shared_ptr<TSQLUlvekTableDB> LimitRows(int count) {
  static const char* names[] = {"Aceton", "Ethanol", "Toluen", "Benzen", "Xylen", "Methanol", "Čpavek", "Žíravina"};
  std::vector<std::optional<std::string>> cells;
  cells.reserve(static_cast<size_t>(count) * 5);
  for (int i = 1; i <= count; ++i) {
    cells.emplace_back(std::to_string(3860100 + i));
    cells.emplace_back(std::string(names[i % 8]) + " " + std::to_string(i));
    cells.emplace_back(std::to_string(50 + i % 40) + "-" + std::to_string(10 + i % 80) + "-" + std::to_string(i % 9));
    cells.emplace_back(std::to_string(i % 1000));
    cells.emplace_back(std::to_string(i % 700 + 1));
  }
  auto t = TSQLUlvekTableDB::FromCells({"ID", "t", "cas", "pel", "npk"}, std::move(cells));
  t->IDColumnHide();
  return t;
}

class TableViewFormTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetToolkitContext(all.get(), &pool);
    AllControls().Clear();
    // with a translator the errors reach the message seam with their codes;
    // the layouts are kept in the local settings table, as in the program
    ASSERT_TRUE(Open(ldTranslator));
    ASSERT_TRUE(Open(ldLocalIni));
    errors->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shown.push_back(e.Code);
      return mrDialogOk;
    };
  }
  void TearDown() override {
    pool.TerminateOwner(nullptr);
    AllControls().Clear();
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }

  TBasicData* List(LoadData ld, bool marks, const std::vector<RawUTF8>& fixed = {}) {
    TBasicData* ds = Open(ld);
    ds->Columns = LimitColumns(marks, fixed);
    return ds;
  }

  std::unique_ptr<TvtForm> Show(TBasicData* ds, std::shared_ptr<TSQLUlvekTableDB> rows, TvtFormOptions o = {}) {
    auto form = std::make_unique<TvtForm>(nullptr, std::move(rows), 0, ds, o);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QTest::qWait(30);
    return form;
  }

  static QString Panel(TvtForm& f, int i) {
    TLabelPanel* p = f.StatusBar() ? f.StatusBar()->GetPanel(i) : nullptr;
    return p ? p->Caption() : QString();
  }
  static QPoint HeaderPoint(TvtForm& f, int column, int dx = -1) {
    QHeaderView* h = f.vt->horizontalHeader();
    const int x = dx >= 0 ? h->sectionViewportPosition(column) + dx
                          : h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
    return {x, h->height() / 2};
  }
  // What a user's double click delivers: a click, then the double click.
  // QTest's double click alone sends only the second half, which an item
  // view takes for a press on a row that was never pressed.
  static void UserDoubleClick(QWidget* w, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
    QTest::mouseClick(w, b, m, p);
    QTest::mouseDClick(w, b, m, p);
  }
  static QPoint CellPoint(TvtForm& f, int row, int column) {
    return f.vt->visualRect(f.vt->model()->index(row, column)).center();
  }
  static void WaitSearch(TvtForm& f) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Wrapper()->SearchTimer.isActive(); }, 3000));
    QTest::qWait(20);
  }

  TThreadPool pool;
  TFaked<TFakeErrorUi> errors;
  std::shared_ptr<TFakeConnection> connection = std::make_shared<TFakeConnection>();
  TSeamOverride<ITableViewConnection> connected{connection};
  std::vector<int> shown;
};

TEST_F(TableViewFormTest, APickListSearchedSortedCheckedAndConfirmed) {
  TBasicData* ds = List(ldPelNpk, true);
  auto form = Show(ds, LimitRows(40));
  ASSERT_TRUE(form->CreatedOk());
  EXPECT_EQ(form->ListName(), "ldPelNpk");
  EXPECT_EQ(form->PanelTop->Caption(), QString::fromUtf8("Expoziční limity"));
  EXPECT_TRUE(form->IsPickMode());
  EXPECT_TRUE(form->btn_sortresult->isVisible());
  EXPECT_TRUE(Panel(*form, 0).startsWith("40")) << Panel(*form, 0).toStdString();
  // the search edit has the focus: typing searches
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->edt_search->hasFocus(); }, 2000));
  QTest::keyClicks(form->edt_search, "toluen");
  WaitSearch(*form);
  EXPECT_EQ(form->Wrapper()->VisibleCount(), 5);
  EXPECT_TRUE(Panel(*form, 2).endsWith(": 5")) << Panel(*form, 2).toStdString();
  // Down moves into the grid onto the first found row
  QTest::keyClick(form->edt_search, Qt::Key_Down);
  EXPECT_TRUE(form->vt->hasFocus());
  EXPECT_EQ(form->vt->currentIndex().row(), 0);
  // the header sorts: twice on the same column reverses
  QTest::mouseClick(form->vt->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(*form, 3));
  EXPECT_EQ(form->Wrapper()->SortedColumn(), 3);
  EXPECT_EQ(form->Wrapper()->SortedOrder(), Qt::AscendingOrder);
  QTest::mouseClick(form->vt->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(*form, 3));
  EXPECT_EQ(form->Wrapper()->SortedOrder(), Qt::DescendingOrder);
  // the header's check box checks the found rows; a second click unchecks them
  QTest::mouseClick(form->vt->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(*form, 0, 10));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 5);
  EXPECT_EQ(form->Wrapper()->HeaderCheckState, 1);  // 5 of 40 rows: the search hides rows, it does not remove them
  EXPECT_EQ(form->CheckState(), lcsSomeChecked);
  QTest::mouseClick(form->vt->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(*form, 0, 10));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 0);
  // two rows checked by double clicks, then Ok
  UserDoubleClick(form->vt->viewport(), Qt::LeftButton, {}, CellPoint(*form, 0, 1));
  UserDoubleClick(form->vt->viewport(), Qt::LeftButton, {}, CellPoint(*form, 2, 1));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 2);
  EXPECT_TRUE(Panel(*form, 1).endsWith(": 2"));
  QTest::mouseClick(form->btn_ok, Qt::LeftButton);
  EXPECT_EQ(form->ModalResult(), mrDialogOk);
  auto picked = form->VTGetValues();
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->RowCount(), 2);
  EXPECT_TRUE(picked->GetString(1, picked->FieldIndex("Látka")).startsWith("Toluen"));
  EXPECT_TRUE(shown.empty());
}

TEST_F(TableViewFormTest, CheckLimitsAndSinglePicks) {
  // a limit of 3: the fourth row stays unchecked and the user is told why
  auto form = Show(List(ldPelNpk, true), LimitRows(10));
  form->SetCheckLimit(3);
  for (int row = 0; row < 4; ++row) UserDoubleClick(form->vt->viewport(), Qt::LeftButton, {}, CellPoint(*form, row, 1));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 3);
  EXPECT_EQ(shown, std::vector<int>{Err_Item_limit});
  UserDoubleClick(form->vt->viewport(), Qt::LeftButton, {}, CellPoint(*form, 0, 1));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 2) << "unchecking was refused";
  form.reset();
  // without independent marks a double click leaves exactly the clicked row checked
  TvtFormOptions single;
  single.CheckMarks = -1;
  auto one = Show(List(ldPelNpkEU, true), LimitRows(10), single);
  UserDoubleClick(one->vt->viewport(), Qt::LeftButton, {}, CellPoint(*one, 1, 1));
  UserDoubleClick(one->vt->viewport(), Qt::LeftButton, {}, CellPoint(*one, 4, 1));
  ASSERT_EQ(one->Wrapper()->CheckedCount(), 1);
  EXPECT_EQ(one->Wrapper()->RowOfNode(one->Wrapper()->FirstCheckedNode()), 4);
  UserDoubleClick(one->vt->viewport(), Qt::LeftButton, {}, CellPoint(*one, 4, 1));
  EXPECT_EQ(one->Wrapper()->CheckedCount(), 0);
}

TEST_F(TableViewFormTest, CheckAllStopsAtFifteenThousand) {
  auto form = Show(List(ldPelNpk, true), LimitRows(20000));
  QTest::mouseClick(form->vt->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(*form, 0, 10));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 15000);
  EXPECT_TRUE(Panel(*form, 1).endsWith(": 15000")) << Panel(*form, 1).toStdString();
  EXPECT_EQ(form->Wrapper()->HeaderCheckState, 1);
}

TEST_F(TableViewFormTest, TheSearchThreadStartsAboveHalfAMillionRows) {
  struct TCase {
    int Rows;
    bool Thread;
  } cases[] = {{500000, false}, {500001, true}};
  for (const TCase& c : cases) {
    TvtForm form(nullptr, LimitRows(c.Rows), 0, List(ldPelNpk, true));
    EXPECT_EQ(form.SearchThread() != nullptr, c.Thread) << c.Rows;
    if (c.Thread) {
      EXPECT_EQ(pool.Count(), 1);
    }
  }
  EXPECT_EQ(pool.Count(), 0) << "the search thread outlived its window";
}

TEST_F(TableViewFormTest, ViewOnlyExportAndMessages) {
  auto form = Show(List(ldPelNpk, true), LimitRows(0));
  const int width = form->PanelBottomRight->width();
  form->SetViewOnly(true);
  form->SetViewOnly(true);
  EXPECT_EQ(form->PanelBottomRight->width(), width - form->btn_ok->width() - 12) << "narrowed twice";
  EXPECT_TRUE(form->btn_close->isVisible());
  EXPECT_FALSE(form->btn_ok->isVisible());
  form->SetViewOnly(false);
  EXPECT_EQ(form->PanelBottomRight->width(), width);
  // an empty list has nothing to export
  QTest::mouseClick(form->btn_export, Qt::LeftButton);
  EXPECT_EQ(shown, std::vector<int>{Err_no_report_data});
  // message 1025 with LParam 100 repaints only; 0 reports the refresh
  int refreshed = 0;
  form->OnRefreshed = [&] { ++refreshed; };
  form->MessageTarget()->Post(WM_SEARCH_NOTIFICATION, {}, 100);
  QTest::qWait(20);
  EXPECT_EQ(refreshed, 0);
  form->MessageTarget()->Post(WM_SEARCH_NOTIFICATION, {}, 0);
  QTest::qWait(20);
  EXPECT_EQ(refreshed, 1);
  // a report's progress on the hint panel, sent as the report threads send it
  TThreadProgressInfo info;
  info.Kind = 1;
  info.Position = 40;
  info.Percent = 40;
  info.Text = "Export";
  EXPECT_EQ(form->MessageTarget()->Send(WM_REPORT_PROGRESS, info, 0), 1);
  TLabelPanel* hint = form->StatusBar()->GetPanel(3);
  EXPECT_EQ(hint->Typ(), TLabelPanelTyp::lptProgress);
  EXPECT_EQ(hint->Caption(), "Export");
  info.Kind = 2;
  form->MessageTarget()->Send(WM_REPORT_PROGRESS, info, 0);
  EXPECT_NE(hint->Typ(), TLabelPanelTyp::lptProgress);
  EXPECT_EQ(hint->Caption(), "");
}

TEST_F(TableViewFormTest, SearchPopupColumnsAndWholeWords) {
  auto form = Show(List(ldPelNpk, true), LimitRows(40));
  // Ctrl+W wherever the focus is
  form->vt->setFocus();
  QTest::keyClick(form->vt, Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(form->WholeWords());
  EXPECT_TRUE(form->Wrapper()->WholeWords);
  TMenuItem* words = nullptr;
  for (int i = 0; i < form->SearchPopup->Items()->Count(); ++i)
    if (form->SearchPopup->Items()->Item(i)->Tag == -1000) words = form->SearchPopup->Items()->Item(i);
  ASSERT_TRUE(words);
  EXPECT_TRUE(words->Checked);
  QTest::keyClick(form->edt_search, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(form->WholeWords());
  // the edit's right button opens the popup; the columns sub-menu's items
  QTest::mouseClick(form->edt_search->RightButton()->Glyph, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->SearchPopup->PopupWindow() != nullptr; }, 2000));
  TMenuItem* columns = form->SearchPopup->Items()->Item(0);
  ASSERT_EQ(columns->Count(), 6);  // four columns, a separator and "all"
  columns->Item(2)->Click();       // unticking the third of four: only the third is searched
  EXPECT_EQ(form->SearchColumns(), std::vector<int>{2});
  EXPECT_EQ(form->Wrapper()->SearchColumns, std::vector<int>{2});
  EXPECT_FALSE(columns->Item(5)->Checked);
  QTest::keyClicks(form->edt_search, "Toluen");
  WaitSearch(*form);
  EXPECT_EQ(form->Wrapper()->VisibleCount(), 0) << "the name column was searched";
  columns->Item(5)->Click();  // "all"
  EXPECT_EQ(form->SearchColumns(), (std::vector<int>{0, 1, 2, 3}));
  WaitSearch(*form);
  EXPECT_EQ(form->Wrapper()->VisibleCount(), 5);
  form->SearchPopup->CloseWindows();
  // a pasted line break is dropped, and the leading blanks
  form->edt_search->clear();
  form->edt_search->setFocus();
  form->edt_search->insert("  Tolu\nen");
  EXPECT_EQ(form->edt_search->text(), "Toluen");
  form->ClearQuickSearch();
  EXPECT_EQ(form->edt_search->text(), "");
  EXPECT_EQ(form->Wrapper()->VisibleCount(), 40);
}

TEST_F(TableViewFormTest, TheColumnPopupHidesAndShowsColumnsAndTheLayoutIsKept) {
  TBasicData* ds = List(ldPelNpk, true);
  {
    auto form = Show(ds, LimitRows(12));
    form->resize(700, 500);
    QTest::qWait(20);
    // a right click on the header opens the column popup
    QTest::mouseClick(form->vt->horizontalHeader()->viewport(), Qt::RightButton, {}, HeaderPoint(*form, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->HeaderPopupMenu->PopupWindow() != nullptr; }, 2000));
    TMenuItem* root = form->HeaderPopupMenu->Items();
    ASSERT_EQ(root->Count(), 6);  // four columns, a separator, "Reset"
    EXPECT_EQ(root->Item(5), form->popup_reset);
    EXPECT_EQ(root->Item(1)->Hint, "cas");
    EXPECT_TRUE(root->Item(1)->Checked);
    root->Item(1)->Click();
    EXPECT_TRUE(form->vt->isColumnHidden(1));
    EXPECT_FALSE(root->Item(1)->Checked);
    root->Item(2)->Click();
    root->Item(3)->Click();
    // the last shown column stays
    root->Item(0)->Click();
    EXPECT_EQ(shown, std::vector<int>{Err_onecolumn});
    EXPECT_FALSE(form->vt->isColumnHidden(0));
    root->Item(3)->Click();  // NPK-P back
    EXPECT_FALSE(form->vt->isColumnHidden(3));
    form->HeaderPopupMenu->CloseWindows();
    // the sort and the moved column go into the layout when the window closes
    QTest::mouseClick(form->vt->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(*form, 3));
    form->vt->horizontalHeader()->moveSection(3, 0);
    QTest::mouseClick(form->btn_cancel, Qt::LeftButton);
  }
  const json stored = all->GetLocalIni("view" + ds->TableName);
  ASSERT_TRUE(stored.is_object()) << "no layout was stored";
  auto again = Show(ds, LimitRows(12));
  EXPECT_TRUE(again->vt->isColumnHidden(1));
  EXPECT_TRUE(again->vt->isColumnHidden(2));
  EXPECT_EQ(again->vt->horizontalHeader()->logicalIndex(0), 3);
  EXPECT_EQ(again->Wrapper()->SortedColumn(), 3);
}

TEST_F(TableViewFormTest, StoredLayoutsThatDoNotFitAreRepaired) {
  TBasicData* ds = List(ldPelNpk, true);
  // a layout naming a column that is gone, a width of 0 and one below -1
  all->SetLocalIni(json::parse(R"({"n":"viewpelnpk","lvid":0,"vtwidth":876,"ld":68,"views":[{"ID":0,"SC":-1,"SD":0,
      "ColPositions":["cas","old","t","pel","npk"],"ColWidths":[150,90,0,-5,-1],"ColFixed":""}]})"),
                   "view" + ds->TableName);
  auto form = Show(ds, LimitRows(5));
  ASSERT_TRUE(form->CreatedOk());
  EXPECT_EQ(form->vt->horizontalHeader()->logicalIndex(0), 1) << "CAS is not first";
  EXPECT_FALSE(form->vt->isColumnHidden(0));
  EXPECT_GT(form->vt->columnWidth(0), 100) << "the width of 0 was not replaced by the default";
  EXPECT_FALSE(form->vt->isColumnHidden(2));
  EXPECT_TRUE(form->vt->isColumnHidden(3));
  form.reset();
  // a stored text that is not JSON: the defaults
  all->SetLocalIni(json("not a layout"), "view" + ds->TableName);
  auto plain = Show(ds, LimitRows(5));
  ASSERT_TRUE(plain->CreatedOk());
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(plain->vt->isColumnHidden(c));
  EXPECT_EQ(plain->vt->columnWidth(1), 100);
}

TEST_F(TableViewFormTest, ListsWithRulesOfTheirOwn) {
  // the substance catalogue stores no sort column
  TBasicData* eccs = List(ldEccs, true);
  {
    auto form = Show(eccs, LimitRows(6));
    QTest::mouseClick(form->vt->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(*form, 1));
    EXPECT_EQ(form->Wrapper()->SortedColumn(), 1);
  }
  const json stored = all->GetLocalIni("view" + eccs->TableName);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["views"][0]["SC"], -1);
  // the attachments of safety data sheets sort descending by their first column without a layout
  auto files = Show(List(ldMSDSI, true), LimitRows(6));
  EXPECT_EQ(files->Wrapper()->SortedColumn(), 0);
  EXPECT_EQ(files->Wrapper()->SortedOrder(), Qt::DescendingOrder);
  // a descendant's list name stays; an in-list fixed value is stored under "list"
  TvtFormOptions named;
  named.ListName = "cmr";
  EXPECT_EQ(TvtForm(nullptr, LimitRows(1), 0, List(ldCMR, true), named).ListName(), "cmr");
  EXPECT_EQ(TvtForm(nullptr, LimitRows(1), 0, List(ldStudy, true, {"(1,2)"})).ListName(), "ldStudylist");
}

TEST_F(TableViewFormTest, FailedSetUpsCloseTheWindow) {
  // no columns at all
  TBasicData* none = Open(ldPelNpk);
  none->Columns = std::make_shared<TColumnsInfo>();
  auto form = std::make_unique<TvtForm>(nullptr, LimitRows(3), 0, none);
  EXPECT_FALSE(form->CreatedOk());
  EXPECT_EQ(shown, std::vector<int>{Err_table_headers});
  QTest::qWait(20);  // the queued close of a window never shown
  form.reset();
  // columns, none of them visible
  shown.clear();
  TBasicData* hidden = List(ldPelNpkEU, true);
  for (TColumnInfo& c : *hidden->Columns) c.Visible = false;
  TvtForm no(nullptr, LimitRows(3), 0, hidden);
  EXPECT_FALSE(no.CreatedOk());
  EXPECT_EQ(shown, std::vector<int>{Err_vt_no_headers});
  // no connection: the window goes on without texts and layout
  shown.clear();
  connection->Available = false;
  auto offline = Show(List(ldEccs, true), LimitRows(3));
  EXPECT_TRUE(offline->CreatedOk());
  EXPECT_FALSE(offline->ServerAvailable());
  EXPECT_EQ(offline->TableSetting().ld, ldNone);
}

TEST_F(TableViewFormTest, ClearingTheSearchShowsTheRowsAgainBatchByBatch) {
  auto form = Show(List(ldPelNpk, true), LimitRows(25000));
  form->SetRowsHidden({3860100 + 8, 3860100 + 16}, true);  // two rows named Aceton, hidden by id
  QTest::keyClicks(form->edt_search, "aceton");
  WaitSearch(*form);
  EXPECT_EQ(form->Wrapper()->VisibleCount(), 3125 - 2);
  // the window stays responsive between the batches
  int ticks = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start();
  form->ClearQuickSearch();
  ticker.stop();
  EXPECT_EQ(form->edt_search->text(), "");
  EXPECT_EQ(form->Wrapper()->VisibleCount(), 25000 - 2) << "rows stayed hidden after the search was cleared";
  EXPECT_GT(ticks, 0) << "the rows came back in one go";
  EXPECT_LT(form->Wrapper()->RowOfNode(form->Wrapper()->FindNodeByID(3860100 + 8)), 0)
      << "a row hidden by id came back";
  EXPECT_TRUE(Panel(*form, 2).isEmpty()) << Panel(*form, 2).toStdString();
  // whole words go off with the search
  QTest::keyClick(form->edt_search, Qt::Key_W, Qt::ControlModifier);
  QTest::keyClicks(form->edt_search, "Toluen");
  WaitSearch(*form);
  form->ClearQuickSearch();
  EXPECT_FALSE(form->WholeWords());
  EXPECT_EQ(form->Wrapper()->VisibleCount(), 25000 - 2);
}

TEST_F(TableViewFormTest, ClickingTheSearchEditSelectsItsWholeText) {
  auto form = Show(List(ldPelNpk, true), LimitRows(40));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->edt_search->hasFocus(); }, 2000));
  QTest::keyClicks(form->edt_search, "tolu");
  WaitSearch(*form);
  QTest::mouseClick(form->vt->viewport(), Qt::LeftButton, {}, CellPoint(*form, 0, 1));
  EXPECT_TRUE(form->vt->hasFocus());
  QTest::mouseClick(form->edt_search, Qt::LeftButton, {}, QPoint(10, form->edt_search->height() / 2));
  QTest::qWait(20);
  EXPECT_EQ(form->edt_search->selectedText(), "tolu");
  // typing replaces it
  QTest::keyClicks(form->edt_search, "xyl");
  EXPECT_EQ(form->edt_search->text(), "xyl");
}

TEST_F(TableViewFormTest, TheColumnMovedToTheFirstPlaceCarriesTheCheckBoxes) {
  auto form = Show(List(ldPelNpk, true), LimitRows(20));
  QHeaderView* header = form->vt->horizontalHeader();
  QWidget* headerView = header->viewport();
  // the user drags the CAS column in front of the name
  const QPoint from = HeaderPoint(*form, 1);
  QTest::mousePress(headerView, Qt::LeftButton, {}, from);
  for (int x = from.x(); x >= 2; x -= 10) QTest::mouseMove(headerView, QPoint(x, from.y()));
  QTest::mouseMove(headerView, QPoint(2, from.y()));
  QTest::mouseRelease(headerView, Qt::LeftButton, {}, QPoint(2, from.y()));
  ASSERT_EQ(header->logicalIndex(0), 1) << "the column was not moved";
  EXPECT_EQ(form->Wrapper()->MainColumn, 1);
  const QAbstractItemModel* model = form->vt->model();
  EXPECT_FALSE(model->data(model->index(0, 0), Qt::CheckStateRole).isValid());
  EXPECT_TRUE(model->data(model->index(0, 1), Qt::CheckStateRole).isValid());
  // its check box checks the row; the header's box checks them all
  const QRect cell = form->vt->visualRect(model->index(2, 1));
  QTest::mouseClick(form->vt->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 1);
  EXPECT_EQ(form->Wrapper()->RowOfNode(form->Wrapper()->FirstCheckedNode()), 2);
  QTest::mouseClick(headerView, Qt::LeftButton, {}, HeaderPoint(*form, 1, 10));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 0) << "the header box did not uncheck";
  QTest::mouseClick(headerView, Qt::LeftButton, {}, HeaderPoint(*form, 1, 10));
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 20);
}

TEST_F(TableViewFormTest, ResizingTheLastColumnHandsTheRestOfTheWidthToTheWidest) {
  auto form = Show(List(ldPelNpk, true), LimitRows(200));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->vt->verticalScrollBar()->isVisible(); }, 2000));
  QHeaderView* header = form->vt->horizontalHeader();
  QWidget* headerView = header->viewport();
  const int viewport = form->vt->viewport()->width();
  auto total = [&] {
    int sum = 0;
    for (int c = 0; c < header->count(); ++c) sum += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
    return sum;
  };
  ASSERT_EQ(total(), viewport);
  auto drag = [&](int column, int dx) {
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const QPoint at(edge, header->height() / 2);
    QTest::mouseMove(headerView, at);
    QTest::mousePress(headerView, Qt::LeftButton, {}, at);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(headerView, at + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(headerView, Qt::LeftButton, {}, at + QPoint(dx, 0));
    QTest::qWait(200);
  };
  // the last column (NPK-P) made narrower: the name column, the widest, takes the rest
  const int last = header->sectionSize(3), name = header->sectionSize(0);
  drag(3, -60);
  EXPECT_EQ(form->AutoSizeColumn(), 0);
  EXPECT_NEAR(header->sectionSize(3), last - 60, 2) << "the last column could not be resized";
  EXPECT_NEAR(header->sectionSize(0), name + 60, 2);
  EXPECT_EQ(total(), viewport);
  // another column resized: the last takes the rest again
  drag(1, -30);
  EXPECT_EQ(form->AutoSizeColumn(), 3);
  EXPECT_EQ(total(), viewport);
}

TEST_F(TableViewFormTest, RightClicksOpenTheGridMenuWithTheCellToCopy) {
  auto form = Show(List(ldPelNpk, true), LimitRows(12));
  // on a panel of the window
  // (the menu opens on the press, as a context menu does)
  const QPoint panel(form->PanelBottom->width() / 2, 5);
  QTest::mousePress(form->PanelBottom, Qt::RightButton, {}, panel);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->vtPopup->PopupWindow() != nullptr; }, 2000));
  form->vtPopup->CloseWindows();
  QTest::mouseRelease(form->PanelBottom, Qt::RightButton, {}, panel);
  QTest::qWait(20);
  // on a cell: its text can be copied
  const QPoint cell = CellPoint(*form, 1, 1);
  const QString text = form->vt->model()->data(form->vt->indexAt(cell)).toString();
  ASSERT_FALSE(text.isEmpty());
  // a right click there: the window system's context-menu event after the press
  QTest::mousePress(form->vt->viewport(), Qt::RightButton, {}, cell);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, cell, form->vt->viewport()->mapToGlobal(cell));
  QApplication::sendEvent(form->vt->viewport(), &menu);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->vtPopup->PopupWindow() != nullptr; }, 2000));
  TMenuItem* items = form->vtPopup->Items();
  TMenuItem* copy = items->Item(items->Count() - 1);
  EXPECT_EQ(copy->Tag, kCopyItemTag);
  EXPECT_EQ(copy->Hint, text);
  // the items reach the descendants' hook
  TMenuItem* clicked = nullptr;
  form->OnPopupItemClick = [&](TMenuItem* item) { clicked = item; };
  TPopupForm* popup = form->vtPopup->PopupWindow();
  int search = -1;
  for (int i = 0; i < popup->RowCount(); ++i)
    if (popup->RowShown(i) && popup->RowItem(i)->objectName() == "popup_search") search = i;
  ASSERT_GE(search, 0);
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(search).center());
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->objectName(), "popup_search");
}

}  // namespace
}  // namespace ulvek::test
