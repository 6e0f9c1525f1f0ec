// The sort, view and filter dialog through the program's own start against
// the stand-in central server: a list sorted by two columns from the quick
// search's popup, a register file's filter built with a range, a text and a
// pick list, saved, reopened from the list of saved filters and applied, a
// view made in the list of views, saved, reopened and applied, the quick
// filter of the marked rows, and picked rows put in a hand-made order.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/ControlRegistry.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/numbers/DateUtils.h"
#include "data/text/Utf8Qt.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "server/DataModule.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "tests/support/TypeText.h"
#include "views/FilterConditions.h"
#include "views/FilterSavedForm.h"
#include "views/EditListRules.h"
#include "views/GridModel.h"
#include "views/RegisterFileState.h"
#include "views/widgets/AdvFilter.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/FileGridHost.h"
#include "views/widgets/FilterDialogSeam.h"
#include "views/widgets/GridView.h"
#include "views/widgets/PickLists.h"

namespace ulvek::test {
namespace {

constexpr int64_t kBrno = 2000001;
constexpr int64_t kAllConditionsFilter = 3889000;

bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

// Drives the dialog once it is shown: a timer looks for it, so that waits
// inside the program's own event loops (before the dialog shows) are no harm.
void WhenDialogShown(std::function<void(TAdvFilterForm*)> drive) {
  auto* timer = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, started, drive] {
    TAdvFilterForm* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TAdvFilterForm*>(w); f && f->isVisible()) found = f;
    if (!found && started->elapsed() < 20000) return;
    timer->stop();
    timer->deleteLater();
    if (!found) {
      ADD_FAILURE() << "the dialog was not shown";
      return;
    }
    QPointer<TAdvFilterForm> dialog(found);
    drive(found);
    // every drive ends the dialog; one that stayed open is closed, not waited for
    if (dialog && dialog->isVisible()) {
      ADD_FAILURE() << "the dialog stayed open";
      dialog->close();
    }
  });
  timer->start();
}

// Chooses a column by typing its caption into the row's column list.
void ChooseColumn(TFilterPanel* p, QWidget* row, const QString& caption) {
  auto* list = qobject_cast<TUlvekComboList*>(p->FindRowControl(row, rowtag::kColumn));
  ASSERT_TRUE(list);
  list->setFocus();
  list->selectAll();
  // typed until the completion shows the column, as a user stops typing
  for (qsizetype typed = 1; typed <= caption.size() && list->text() != caption; ++typed)
    TypeText(list, caption.mid(typed - 1, 1));
  ASSERT_EQ(list->text(), caption);
}

// Chooses the first column whose condition offers the operation (and, with
// a date, whose value is a date); false when none does.
// A column whose operations offer the search (its value a date, or picked
// from a list through the value's button, when asked).
bool ChooseColumnWith(TFilterPanel* p, QWidget* row, tFilterSearch search, bool date = false, bool picked = false) {
  for (const QString& caption : p->ColumnList) {
    auto* list = qobject_cast<TUlvekComboList*>(p->FindRowControl(row, rowtag::kColumn));
    if (!list->Items().contains(caption)) continue;
    ChooseColumn(p, row, caption);
    auto* operation = qobject_cast<TUlvekComboList*>(p->FindRowControl(row, rowtag::kOperation));
    if (!operation || !TFilterPanel::SelectObject(operation, search)) continue;
    p->OperationChanged(operation);
    auto* value = qobject_cast<TUlvekEdit*>(p->FindRowControl(row, rowtag::kValue));
    if (date && (!value || value->EditType() != TEditControlType::AEDate)) continue;
    if (picked && (!value || value->EditType() != TEditControlType::AEButton ||
                   AllControls().GetObject(value)->ListID() == ldNone))
      continue;
    return true;
  }
  return false;
}

// Picks an entry of a list from its drop-down, as the mouse does.
void PickEntry(TUlvekComboList* list, int index) {
  QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->Menu()->PopupWindow() != nullptr; }, 2000)) << "no drop-down";
  TPopupForm* window = list->Menu()->PopupWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_LT(index, window->RowCount());
  QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(index).center());
}

QWidget* AddRow(TFilterPanel* p) {
  const TPanelRecords rows = p->SortedRows();
  QWidget* add = p->FindRowControl(rows.back().Row, rowtag::kAdd);
  EXPECT_TRUE(add && add->isVisible());
  if (!add) return nullptr;
  QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
  return p->SortedRows().back().Row;
}

bool SelectOperation(TFilterPanel* p, QWidget* row, tFilterSearch search) {
  auto* list = qobject_cast<TUlvekComboList*>(p->FindRowControl(row, rowtag::kOperation));
  if (!list || !TFilterPanel::SelectObject(list, search)) return false;
  p->OperationChanged(list);
  return true;
}

TUlvekEdit* ValueEditor(TFilterPanel* p, QWidget* row) {
  return qobject_cast<TUlvekEdit*>(p->FindRowControl(row, rowtag::kValue));
}

class FilterDialogStartTest : public DesktopFixture {
 protected:
  TFileGrid* OpenBrno(TMainForm& form, TDataModul& module) {
    const RawUTF8 customer = module.State()->GetCustomerId();
    EXPECT_TRUE(StoreRecentFile(*module.AllData(), customer, kBrno, "Sklad Brno"));
    form.Metro()->RefreshRecentFiles();
    QTest::qWait(50);
    if (form.Screen() != scHome) form.Metro()->ShowScreen(scHome);
    TUlvekHTMLPanel* tile = nullptr;
    for (TUlvekHTMLPanel* t : form.mtr_file)
      if (t && t->isVisible() && t->property("FileId").toLongLong() == kBrno) tile = t;
    if (!tile) {
      ADD_FAILURE() << "no tile of the file";
      return nullptr;
    }
    const QPoint middle(tile->width() / 2, tile->height() / 2);
    QWidget* under = tile->childAt(middle);
    if (under) QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(tile, middle));
    else QTest::mouseClick(tile, Qt::LeftButton, {}, middle);
    QTest::qWait(50);
    if (form.Metro()->Files()->Count() < 1) return nullptr;
    return dynamic_cast<TFileGrid*>(form.Metro()->Files()->Files().back().Grid);
  }
};

TEST_F(FilterDialogStartTest, AListSortedByTwoColumnsFromTheQuickSearchPopup) {
  std::vector<QString> firstOrder, restoredOrder;
  TExtendedSort sort, restored;
  bool shot = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TVTFormArgs args;
    args.Owner = &main;
    args.DataSet = module.AllData()->GetObject(ldPelNpk);
    args.Mode = pickflags::kPickMode | 4;
    auto* form = dynamic_cast<TvtForm*>(module.VTFormList()->GetForm(args));
    ASSERT_TRUE(form);
    auto rows = [form] {
      std::vector<QString> out;
      for (int r = 0; r < form->vt->model()->rowCount(); ++r)
        out.push_back(form->vt->model()->data(form->vt->model()->index(r, 0)).toString());
      return out;
    };
    auto openSort = [form] {
      QTest::mouseClick(form->edt_search->RightButton()->Glyph, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->SearchPopup->PopupWindow() != nullptr; }, 2000));
      TPopupForm* popup = form->SearchPopup->PopupWindow();
      int row = -1;
      for (int i = 0; i < popup->RowCount(); ++i)
        if (popup->RowItem(i)->objectName() == "popup_sort") row = i;
      ASSERT_GE(row, 0) << "no sort item in the popup";
      QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(row).center());
    };
    QTimer::singleShot(0, form, [&, form] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      // the dialog: the limit column ascending, then the name descending
      WhenDialogShown([&](TAdvFilterForm* dialog) {
        TFilterPanel* p = dialog->Panel;
        ASSERT_GE(p->ColumnList.size(), 2);
        const QString limit = p->ColumnList[2], name = p->ColumnList[0];
        ChooseColumn(p, p->SortedRows()[0].Row, limit);
        QWidget* second = AddRow(p);
        ChooseColumn(p, second, name);
        qobject_cast<TUlvekComboList*>(p->FindRowControl(second, rowtag::kValue))->SetItemIndex(1);
        shot = SaveScreenshot(dialog, "filter_dialog_sort");
        QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
      });
      openSort();
      sort = form->Wrapper()->ExtendedSort;
      firstOrder = rows();
      // the sort restored in the dialog gives the same order
      form->Wrapper()->SortColumn(0, Qt::AscendingOrder);
      WhenDialogShown([&](TAdvFilterForm* dialog) {
        QTest::mouseClick(dialog->Panel->RestoreButtonControl(), Qt::LeftButton);
        QTest::mouseClick(dialog->Panel->ApplyButtonControl(), Qt::LeftButton);
      });
      openSort();
      restored = form->Wrapper()->ExtendedSort;
      restoredOrder = rows();
      QTest::mouseClick(form->btn_cancel, Qt::LeftButton);
    });
    form->ShowModal();
    module.VTFormList()->CloseForm(form);
  }));
  ASSERT_EQ(sort.size(), 2u);
  EXPECT_EQ(sort[0].Column, 2);
  EXPECT_EQ(sort[1].Column, 0);
  EXPECT_EQ(sort[1].Direction, 1);
  EXPECT_EQ(restored, sort);
  EXPECT_FALSE(firstOrder.empty());
  EXPECT_EQ(restoredOrder, firstOrder);
  EXPECT_TRUE(shot);
}

// A register file sorted by two columns from the filter menu's sort item;
// the sort restored in the dialog puts the items in the same order.
TEST_F(FilterDialogStartTest, ARegisterFileSortedByTwoColumnsAndTheSortRestored) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TDialogConfirmer dialogs;
    TFileGrid* brno = OpenBrno(form, module);
    ASSERT_TRUE(brno);
    ASSERT_TRUE(form.filterpopup);
    QAction* sortItem = form.filterpopup->findChild<QAction*>(QStringLiteral("btn_sort"));
    ASSERT_TRUE(sortItem) << "the filter menu has no sort item";
    auto order = [brno] {
      std::vector<int64_t> ids;
      TVgWrap* wrap = brno->Binding();
      for (int r = 0; r < wrap->Tree()->RootNodeCount(); ++r) ids.push_back(wrap->NodeID(wrap->NodeOfRow(r)));
      return ids;
    };
    const std::vector<int64_t> before = order();
    ASSERT_GE(before.size(), 2u);
    QStringList chosen;
    WhenDialogShown([&](TAdvFilterForm* dialog) {
      TFilterPanel* p = dialog->Panel;
      ASSERT_GE(p->ColumnList.size(), 2);
      // the unit, then the name from Z to A
      const QString unit = p->ColumnList.filter(QStringLiteral("Jednotka")).value(0);
      ASSERT_FALSE(unit.isEmpty()) << p->ColumnList.join(", ").toStdString();
      ChooseColumn(p, p->SortedRows()[0].Row, unit);
      QWidget* second = AddRow(p);
      ChooseColumn(p, second, p->ColumnList.filter(QStringLiteral("Název")).value(0));
      PickEntry(qobject_cast<TUlvekComboList*>(p->FindRowControl(second, rowtag::kValue)), 1);
      for (const TPanelRecord& r : p->SortedRows())
        chosen << qobject_cast<TUlvekComboList*>(p->FindRowControl(r.Row, rowtag::kColumn))->text();
      QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
    });
    sortItem->trigger();
    const TExtendedSort sort = brno->Binding()->ExtendedSort;
    const std::vector<int64_t> sorted = order();
    ASSERT_EQ(sort.size(), 2u) << chosen.join(", ").toStdString();
    EXPECT_EQ(sort[1].Direction, 1);
    EXPECT_NE(sorted, before) << "the items kept their order";
    // shuffled by one column, then the sort restored in the dialog
    brno->Binding()->SortColumn(0, Qt::DescendingOrder);
    WhenDialogShown([&](TAdvFilterForm* dialog) {
      ASSERT_TRUE(dialog->Panel->RestoreButtonControl()->isVisible());
      QTest::mouseClick(dialog->Panel->RestoreButtonControl(), Qt::LeftButton);
      QTest::mouseClick(dialog->Panel->ApplyButtonControl(), Qt::LeftButton);
    });
    sortItem->trigger();
    EXPECT_EQ(brno->Binding()->ExtendedSort, sort);
    EXPECT_EQ(order(), sorted);
    EXPECT_TRUE(dialogs.Shown.isEmpty()) << dialogs.Shown.join("\n").toStdString();
  }));
}

TEST_F(FilterDialogStartTest, TheMarkedRowsQuickFilterAndTheHandWrittenSavedFilterReopened) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TDialogConfirmer dialogs;
    TFileGrid* brno = OpenBrno(form, module);
    ASSERT_TRUE(brno);
    TTableData* items = brno->ItemsData();
    ASSERT_TRUE(items);

    // the quick filter of the marked rows: no dialog shown
    TFilterDialogArgs quick;
    quick.Owner = &form;
    quick.DataSet = items;
    quick.PresetValue = "<#Row>";
    ASSERT_TRUE(TSeam<IFilterDialogs>::Get()->EditFilters(quick));
    ASSERT_EQ(quick.Filters.size(), 1u);
    EXPECT_EQ(quick.Filters[0].Column, kMarkedColumn);
    EXPECT_EQ(quick.Filters[0].SearchType, fsMark);
    EXPECT_TRUE(quick.Filters[0].Active);

    // the filter the central server keeps, reopened from the list of saved
    // filters: its conditions on columns of the shown view come back as rows
    int reopenedRows = 0;
    QStringList values;
    WhenDialogShown([&](TAdvFilterForm* dialog) {
      reopenedRows = static_cast<int>(dialog->Panel->Rows().size());
      for (const TPanelRecord& r : dialog->Panel->SortedRows())
        if (TUlvekEdit* value = ValueEditor(dialog->Panel, r.Row)) values << value->text();
      EXPECT_TRUE(SaveScreenshot(dialog, "filter_dialog_saved"));
      test::PressEscape(dialog);
    });
    TEditorArgs editorArgs;
    editorArgs.Owner = &form;
    editorArgs.Table = ldFilter;
    editorArgs.DataSet = module.AllData()->GetObject(ldFilter);
    editorArgs.ID = kAllConditionsFilter;
    auto editor = ProgramEditorRegistry()->CreateEditor(TEditorKind::ekFilter, editorArgs);
    ASSERT_TRUE(editor && editor->Ready());
    EXPECT_FALSE(editor->ShowModal());
    // twelve conditions, "baleni" not among the view's columns
    EXPECT_EQ(reopenedRows, 11);

  }));
}

// A filter built in the register file's dialog, saved to the central server,
// reopened from the list of saved filters and applied.
TEST_F(FilterDialogStartTest, ARegisterFilterSavedReopenedAndApplied) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TDialogConfirmer dialogs;
    TFileGrid* brno = OpenBrno(form, module);
    ASSERT_TRUE(brno);
    TTableData* items = brno->ItemsData();
    ASSERT_TRUE(items);
    // a filter built in the dialog and saved under a name
    QString name = QStringLiteral("Hořlaviny v rozsahu");
    int64_t savedId = 0;
    bool refused = false, listShown = false, picked = false;
    QString pickedText;
    RawUTF8 pickedIds;
    WhenDialogShown([&](TAdvFilterForm* dialog) {
      TFilterPanel* p = dialog->Panel;
      // the special conditions stand among the columns, in caption order, numbered from 1000
      const QStringList specials = {QStringLiteral("Označené"), QStringLiteral("Potřebuje BK"),
                                    QStringLiteral("SVHC"), QStringLiteral("Obsahuje látku"),
                                    QStringLiteral("Obsahuje text látky")};
      for (int i = 0; i < specials.size(); ++i) {
        const qsizetype at = p->ColumnList.indexOf(specials[i]);
        ASSERT_GE(at, 0) << specials[i].toStdString();
        EXPECT_EQ(p->ColumnObjects[static_cast<size_t>(at)], 1000 + i) << specials[i].toStdString();
      }
      for (qsizetype i = 1; i < p->ColumnList.size(); ++i)
        EXPECT_LE(QString::localeAwareCompare(p->ColumnList[i - 1], p->ColumnList[i]), 0)
            << p->ColumnList.join(", ").toStdString();
      // a range of amounts, a text and a pick list of pictograms
      QWidget* row = p->SortedRows()[0].Row;
      ASSERT_TRUE(ChooseColumnWith(p, row, fsRange)) << "no column with a range";
      ValueEditor(p, row)->setText("5-10");
      row = AddRow(p);
      ASSERT_TRUE(ChooseColumnWith(p, row, fsContains)) << "no text column";
      ValueEditor(p, row)->setText(QStringLiteral("Žluť"));
      row = AddRow(p);
      ASSERT_TRUE(ChooseColumnWith(p, row, fsIs, false, true)) << "no list column with a pick button";
      TUlvekEdit* pick = ValueEditor(p, row);
      ASSERT_TRUE(pick);
      // the state is picked from its list: the row of "kapalné" checked, then OK
      OnPickListShown([&](TvtForm* list) {
        listShown = QTest::qWaitForWindowExposed(list);
        const int at = RowWithText(*list, QStringLiteral("kapalné"));
        auto* view = static_cast<QAbstractItemView*>(list->vt);
        if (at >= 0) {
          const QRect rect = view->visualRect(view->model()->index(at, 0));
          QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
          picked = true;
        }
        SaveScreenshot(list, "filter_dialog_pick");
        QTest::mouseClick(list->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(pick->RightButton()->Glyph, Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !pick->text().isEmpty(); }, 5000))
          << "nothing came back from the pick list (shown " << listShown << ") data "
          << AllControls().GetObject(pick)->DataText << " result " << AllControls().GetObject(pick)->PickResult;
      pickedText = pick->text();
      pickedIds = AllControls().GetObject(pick)->DataText;
      EXPECT_TRUE(SaveScreenshot(dialog, "filter_dialog_filter"));
      p->NameEdit->setFocus();
      TypeText(p->NameEdit, name);
      auto* save = dialog->findChild<TUlvekSVGButton*>("btn_save");
      ASSERT_TRUE(save && save->isVisible());
      // the central server fails the first save: told, and the dialog stays
      peer->SetFunctionFault("updatedata", 513, 1);
      const qsizetype before = dialogs.Shown.size();
      QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
      refused = dialogs.Shown.size() == before + 1 && dialog->isVisible();
      QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    });
    // the view "Sklad a přeprava" shows the physical state, a column picked from a list
    brno->SelectViewByID(3860111);
    brno->setProperty("unused", 0);
    ASSERT_TRUE(form.GridHost()->GridEvents().FilterClick);
    form.GridHost()->GridEvents().FilterClick(nullptr);
    QTest::qWait(100);
    TBasicData* filters = module.AllData()->GetObject(ldFilter);
    ASSERT_TRUE(filters);
    auto named = filters->Select({}, "", 0, {"n", "filter"}, {});
    for (int r = 1; named && r <= named->RowCount(); ++r)
      if (QString::fromStdString(std::string(named->GetU(r, "n"))) == name) savedId = named->GetID(r);
    ASSERT_GT(savedId, 0) << "the filter was not saved: " << dialogs.Shown.join("\n").toStdString();
    EXPECT_TRUE(refused) << "the failed save was not told, or the dialog closed";
    TFilterRecords saved;
    const auto stored = peer->GetRow("filter", peer::SampleCustomerId, savedId);
    ASSERT_TRUE(stored.is_object() && stored.contains("data") && stored["data"].is_string()) << stored.dump();
    const auto document = nlohmann::ordered_json::parse(stored["data"].get<std::string>());
    ASSERT_TRUE(FilterRecordsFromJson(document["filter"].dump(), saved)) << stored.dump();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].SearchType, fsRange);
    EXPECT_DOUBLE_EQ(saved[0].FilterValueRange.High, 10);
    EXPECT_EQ(saved[1].FilterShowValue, QStringLiteral("Žluť"));
    EXPECT_EQ(saved[1].FilterValue, "zlut");
    EXPECT_TRUE(listShown && picked) << "the state was not picked from its list";
    EXPECT_EQ(pickedText, QStringLiteral("kapalné"));
    EXPECT_FALSE(pickedIds.empty());
    EXPECT_EQ(saved[2].srJSON, pickedIds);

    // reopened from the list of saved filters: its rows come back
    int reopenedRows = 0;
    QString reopenedValue;
    WhenDialogShown([&](TAdvFilterForm* dialog) {
      reopenedRows = static_cast<int>(dialog->Panel->Rows().size());
      if (TUlvekEdit* value = ValueEditor(dialog->Panel, dialog->Panel->SortedRows()[0].Row))
        reopenedValue = value->text();
      EXPECT_TRUE(SaveScreenshot(dialog, "filter_dialog_saved"));
      test::PressEscape(dialog);
    });
    TvtEditForm* saved_filters = Open(module, &form, ldFilter, 0x01);
    ASSERT_TRUE(saved_filters);
    saved_filters->resize(900, 520);
    saved_filters->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(saved_filters)) << dialogs.Shown.join("\n").toStdString();
    ASSERT_TRUE(FocusRowWithText(*saved_filters, name));
    const int listRow = RowWithText(*saved_filters, name);
    const QPoint cell = saved_filters->vt->visualRect(saved_filters->vt->model()->index(listRow, 0)).center();
    QTest::mouseDClick(saved_filters->vt->viewport(), Qt::LeftButton, {}, cell);
    module.VTFormList()->CloseFormOf(ldFilter);
    EXPECT_EQ(reopenedRows, 3);
    EXPECT_EQ(reopenedValue, "5-10");

    // and applied from the filter menu
    TMenuItem item;
    item.Tag = static_cast<int>(savedId);
    form.GridHost()->GridEvents().Filter(&item);
    QTest::qWait(100);
    EXPECT_TRUE(brno->FilterActive()) << dialogs.Shown.join("\n").toStdString();
    EXPECT_LT(brno->Binding()->VisibleCount(), brno->Binding()->RowCount);
  }));
}

// A view made in the list of views: its name and three columns with their
// alignment and sum, refused once by the central server (the dialog stays
// open and says so), then saved in the server's form; reopened with the same
// rows and confirmed unchanged without another save; applied to a register file.
TEST_F(FilterDialogStartTest, AViewSavedReopenedAndApplied) {
  const QString name = QStringLiteral("Množství ve skladu");
  const std::vector<RawUTF8> keys = {"nazev_prod", "rspa", "bl"};
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TDialogConfirmer dialogs;
    TFileGrid* brno = OpenBrno(form, module);
    ASSERT_TRUE(brno);
    TvtEditForm* views = Open(module, &form, ldView, 0x01);
    ASSERT_TRUE(views);
    views->resize(900, 520);
    views->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(views));
    int refusals = 0;
    bool stayedOpen = false;
    WhenDialogShown([&](TAdvFilterForm* dialog) {
      TFilterPanel* p = dialog->Panel;
      ASSERT_EQ(dialog->Mode, 1);
      EXPECT_EQ(p->NameEdit->LabelCaption()->text(), QStringLiteral("Název"));
      p->NameEdit->setFocus();
      TypeText(p->NameEdit, name);
      QWidget* row = p->SortedRows()[0].Row;
      for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) row = AddRow(p);
        const int at = IndexOfColumn(p->PanelColumns, keys[i]);
        ASSERT_GE(at, 0) << keys[i];
        ChooseColumn(p, row, Utf8ToQ(p->PanelColumns[static_cast<size_t>(at)].Caption));
      }
      const TPanelRecords rows = p->SortedRows();
      // the name right-aligned, the amount summed; a file column aligns one way only
      auto* align = qobject_cast<TUlvekComboList*>(p->FindRowControl(rows[0].Row, rowtag::kAlignment));
      ASSERT_TRUE(align && align->Items().size() >= 2);
      PickEntry(align, 1);
      EXPECT_EQ(align->ItemIndex(), 1);
      auto* sum = qobject_cast<TUlvekCheckBox*>(p->FindRowControl(rows[1].Row, rowtag::kSum));
      ASSERT_TRUE(sum && sum->isVisible());
      QTest::mouseClick(sum, Qt::LeftButton, {}, QPoint(6, sum->height() / 2));
      EXPECT_TRUE(sum->Checked());
      EXPECT_FALSE(p->FindRowControl(rows[0].Row, rowtag::kSum)->isVisible()) << "a sum of names";
      auto* fileAlign = qobject_cast<TUlvekComboList*>(p->FindRowControl(rows[2].Row, rowtag::kAlignment));
      EXPECT_EQ(fileAlign->Items().size(), 1);
      EXPECT_TRUE(SaveScreenshot(dialog, "filter_dialog_view"));
      // the central server fails the first save
      peer->SetFunctionFault("updatedata", 513, 1);
      QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
      refusals = static_cast<int>(dialogs.Shown.size());
      stayedOpen = dialog->isVisible();
      QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
    });
    QTest::mouseClick(views->btn_add, Qt::LeftButton);
    EXPECT_EQ(refusals, 1) << "the failed save was not told";
    EXPECT_TRUE(stayedOpen);
    TBasicData* rows = module.AllData()->GetObject(ldView);
    int64_t id = 0;
    auto named = rows->Select({}, "", 0, {"n"}, {});
    for (int r = 1; named && r <= named->RowCount(); ++r)
      if (Utf8ToQ(named->GetU(r, "n")) == name) id = named->GetID(r);
    ASSERT_GT(id, 0) << "the view was not saved: " << dialogs.Shown.join("\n").toStdString();
    const auto stored = peer->GetRow("view", peer::SampleCustomerId, id);
    ASSERT_TRUE(stored.is_object() && stored["data"].is_string()) << stored.dump();
    const auto document = nlohmann::ordered_json::parse(stored["data"].get<std::string>());
    EXPECT_EQ(document["n"], name.toStdString());
    EXPECT_EQ(document["cols"].dump(), R"([["nazev_prod",1,0,0,0],["rspa",0,1,7,0],["bl",0,0,7,0]])");

    // reopened: the same rows; confirmed unchanged, nothing is sent
    QStringList reopened;
    int sums = 0, alignment = -1;
    peer->ClearRequests();
    WhenDialogShown([&](TAdvFilterForm* dialog) {
      TFilterPanel* p = dialog->Panel;
      for (const TPanelRecord& r : p->SortedRows()) {
        reopened << qobject_cast<TUlvekComboList*>(p->FindRowControl(r.Row, rowtag::kColumn))->text();
        if (auto* sum = qobject_cast<TUlvekCheckBox*>(p->FindRowControl(r.Row, rowtag::kSum)); sum && sum->Checked())
          ++sums;
      }
      alignment = qobject_cast<TUlvekComboList*>(p->FindRowControl(p->SortedRows()[0].Row, rowtag::kAlignment))
                      ->ItemIndex();
      QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
    });
    ASSERT_TRUE(FocusRowWithText(*views, name));
    const int row = RowWithText(*views, name);
    const QPoint cell = views->vt->visualRect(views->vt->model()->index(row, 0)).center();
    QTest::mouseDClick(views->vt->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_EQ(reopened.size(), 3);
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(sums, 1);
    int saves = 0;
    for (const peer::TPeerRequest& r : peer->Requests()) saves += r.Function == "updatedata";
    EXPECT_EQ(saves, 0) << "an unchanged view was saved again";
    module.VTFormList()->CloseFormOf(ldView);

    // applied to the register file: its grid shows the view's columns
    brno->SelectViewByID(id);
    std::vector<RawUTF8> shown;
    for (const TColViewItem& c : brno->ItemsData()->ViewColumns) shown.push_back(c.Key);
    EXPECT_EQ(shown, keys);
    EXPECT_EQ(CurrentViewID(brno->ItemsData()->Table), id);
    const TColViewItems& applied = brno->ItemsData()->ViewColumns;
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[0].Alignment, 1);
    EXPECT_TRUE(applied[1].Sum);
    EXPECT_EQ(applied[1].SortType, soMFloat);
    EXPECT_FALSE(applied[2].Sum);
  }));
}

// A date condition built in the filter dialog of the safety-data-sheet list,
// opened from the list's filter menu: the date typed as the program writes
// dates; no sheet of the sample has a file of that day, so none is shown,
// and the filter bar tells the condition until it is closed.
TEST_F(FilterDialogStartTest, ADateConditionFromTheFilterMenuOfAList) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TDialogConfirmer dialogs;
    TvtEditForm* list = Open(module, &form, ldMSDS, 0x10001);
    ASSERT_TRUE(list);
    list->resize(900, 520);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Wrapper()->VisibleCount() > 0; }, 5000))
        << "missing fixture tests/peer/sample/msds.json";
    const int all = list->Wrapper()->VisibleCount();
    ASSERT_TRUE(list->btn_filter2->isVisible()) << "the list has no filter button";
    QString description;
    double day = 0;
    WhenDialogShown([&](TAdvFilterForm* dialog) {
      TFilterPanel* p = dialog->Panel;
      QWidget* row = p->SortedRows()[0].Row;
      QString dated;
      for (size_t i = 0; i < p->ColumnObjects.size(); ++i)
        if (FilterTypeOf(p->ColumnInfoOf(p->ColumnList[static_cast<int>(i)]), p->ColumnObjects[i], ldMSDS) == fDate)
          dated = p->ColumnList[static_cast<int>(i)];
      ASSERT_FALSE(dated.isEmpty()) << "no date column: " << p->ColumnList.join(", ").toStdString();
      ChooseColumn(p, row, dated);
      TUlvekEdit* date = ValueEditor(p, row);
      ASSERT_TRUE(date && date->EditType() == TEditControlType::AEDate);
      date->setFocus();
      date->selectAll();
      TypeText(date, FormatDate(QDate(2024, 3, 15), date->FormatSettings()));
      EXPECT_TRUE(SaveScreenshot(dialog, "filter_dialog_date"));
      QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
      ASSERT_EQ(dialog->Filters.size(), 1u);
      day = dialog->Filters[0].FilterValueDouble;
      description = dialog->Filters[0].Description;
    });
    QTest::mouseClick(list->btn_filter2, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->vtfilterpopup->PopupWindow() != nullptr; }, 3000));
    TPopupForm* menu = list->vtfilterpopup->PopupWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(0).center());
    EXPECT_DOUBLE_EQ(day, 45366);
    EXPECT_TRUE(description.contains(QStringLiteral(" = \""))) << description.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->PanelFilter->isVisible(); }, 3000))
        << dialogs.Shown.join("\n").toStdString();
    EXPECT_TRUE(list->PanelFilter->Caption().endsWith(description)) << list->PanelFilter->Caption().toStdString();
    EXPECT_EQ(list->Wrapper()->VisibleCount(), 0);
    QTest::mouseClick(list->btn_filterclose, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->Wrapper()->VisibleCount() == all; }, 3000));
    module.VTFormList()->CloseFormOf(ldMSDS);
  }));
}

TEST_F(FilterDialogStartTest, PickedRowsPutInAHandMadeOrder) {
  std::vector<int64_t> order;
  bool orderShown = false, shot = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    auto pre = TSQLUlvekTableDB::FromCells({"ID"}, {std::string("10002"), std::string("10004")});
    TVTFormArgs args;
    args.Owner = &main;
    args.DataSet = module.AllData()->GetObject(ldPelNpk);
    args.Mode = pickflags::kPickMode | 4;
    args.Preselected = pre.get();
    // rows with marks of their own: the list offers the order of the picked ones
    args.Mode |= efIndependentMarks;
    auto* form = dynamic_cast<TvtEditForm*>(module.VTFormList()->GetForm(args));
    ASSERT_TRUE(form);
    QTimer::singleShot(0, form, [&, form] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->Wrapper()->CheckedCount() == 2; }, 3000));
      orderShown = bool(form->btn_sortresult->OnClick);
      if (orderShown) {
        WhenDialogShown([&](TAdvFilterForm* dialog) {
          TFilterPanel* p = dialog->Panel;
          ASSERT_EQ(p->Rows().size(), 2u);
          // the second row dropped above the first
          p->StackRows(p->SortedRows(p->SortedRows()[1].Row, -1), 1.0);
          shot = SaveScreenshot(dialog, "filter_dialog_order");
          QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
        });
        form->btn_sortresult->Click();
        order = form->Wrapper()->CheckedOrder;
      }
      QTest::mouseClick(form->btn_cancel, Qt::LeftButton);
    });
    form->ShowModal();
    module.VTFormList()->CloseForm(form);
  }));
  ASSERT_TRUE(orderShown) << "the list offers no order of the picked rows";
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order.front(), 10004);
  EXPECT_TRUE(shot);
}

}  // namespace
}  // namespace ulvek::test
