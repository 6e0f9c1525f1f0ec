// The editable list driven as a user drives it, with a registry of fake
// editors: what its edit flags show, which editor a table and a button open
// (and what they are given), the rows that cannot be edited or deleted, the
// last administrator, rows a save adds that the list does not show, a row the
// central server no longer has, and the check of preselected rows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/settings/State.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "views/widgets/PickLists.h"
#include "views/RowFilters.h"
#include "data/store/FilterRecords.h"
#include "data/store/VTFormList.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "tests/controls/DialogDriver.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewSeams.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Drives the real TvtEditForm with mouse and keyboard while the server connection, the error
// messages and the record editors are replaced by fakes. EditListFormTest installs the fakes, logs
// an administrator in and offers helpers that fill a table, select its rows and show them in a
// list. A click that asks for an editor goes through the registry to a TFakeFactory, which notes
// the request in the shared TEditorLog and returns a TFakeEditor answering from that same log. A
// test therefore sets the answers in the log before the click and reads the requests from it
// afterwards.
struct TFakeConnection final : ITableViewConnection {
  bool ServerAvailable(const QObject*) override { return true; }
};

// What the fake editors were asked for and how they answer.
struct TEditorLog {
  // One entry for each editor created, in order, with the kind of the registration that served it.
  // An editor that is not ready is entered as well.
  std::vector<std::pair<TEditorKind, TEditorArgs>> Made;
  bool Ready = true;
  bool Ok = true;
  bool Gone = false;
  TUpdateRecordArray Changes;
  // Counts the calls of ShowModal, so comparing it with Made tells an editor that was only created
  // from one that was shown.
  int Shown = 0;
};

class TFakeEditor final : public IRecordEditor {
 public:
  // Only a reference is kept: the log must outlive the editor, and a value changed in the log
  // applies to editors that already exist.
  explicit TFakeEditor(TEditorLog& log) : log_(log) {}
  bool Ready() const override { return log_.Ready; }
  bool ShowModal() override {
    ++log_.Shown;
    return log_.Ok;
  }
  TUpdateRecordArray ChangedRows() const override { return log_.Changes; }
  bool RowGone() const override { return log_.Gone; }

 private:
  TEditorLog& log_;
};

class TFakeFactory final : public IRecordEditorFactory {
 public:
  // Two factories may share one log; the kind given here is what tells their entries apart.
  TFakeFactory(TEditorLog& log, TEditorKind kind) : log_(log), kind_(kind) {}
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    log_.Made.emplace_back(kind_, args);
    return std::make_unique<TFakeEditor>(log_);
  }

 private:
  TEditorLog& log_;
  TEditorKind kind_;
};

// Builds visible string columns from pairs of key and caption. At least one pair is needed,
// because the table-wide settings are written to the first column and front() of an empty list is
// undefined.
std::shared_ptr<TColumnsInfo> Columns(const std::vector<std::pair<const char*, const char*>>& defs, bool marks) {
  auto c = std::make_shared<TColumnsInfo>();
  for (const auto& [key, caption] : defs) {
    TColumnInfo col;
    col.Key = key;
    col.Caption = caption;
    col.DefinedWidth = col.Width = 150;
    col.Visible = true;
    col.SortType = soString;
    c->push_back(col);
  }
  // Marks and the title are set on the first column only and concern the whole table.
  c->front().Marks = marks;
  c->front().TableTitle = "Seznam";
  return c;
}

class EditListFormTest : public StoreFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first: the context and the services set next are given its registry
    // of tables.
    StoreFixture::SetUp();
    SetToolkitContext(all.get(), &pool);
    SetServerServices({all.get(), &pool, nullptr, nullptr});
    // Controls left over from an earlier test must not be found in this one.
    AllControls().Clear();
    TBasicData* translator = Open(ldTranslator);
    ASSERT_TRUE(translator);
    ASSERT_TRUE(Open(ldLocalIni));
    // the captions of the list's buttons, as the program reads them from the translator
    int64_t id = 3884500;
    // The nine captions take the IDs 3884500 to 3884508. They have to be stored before a list is
    // made, or its buttons have no translation to show.
    for (const auto& [name, text] : ButtonTexts())
      Insert(translator, id++, json{{"n", name}, {"t", text}, {"typ", 2}}, "CZ");
    // Messages are noted by their code and answered at once, so a refusal does not wait for a user
    // and a test can compare the codes in order.
    errors->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shown.push_back(e.Code);
      return mrDialogOk;
    };
    LogIn(TUserRights{urAdmin});
    // Any table without an editor of its own gets the ekRecord factory; a substance gets the
    // second one, which the kind in the log then proves.
    registry->SetDefault(std::make_shared<TFakeFactory>(log, TEditorKind::ekRecord));
    registry->RegisterKind(TEditorKind::ekSubstance, std::make_shared<TFakeFactory>(log, TEditorKind::ekSubstance));
  }
  void TearDown() override {
    // The pool's work is ended while controls, services and context still exist. The base fixture
    // goes last, since the steps before undo what was built on it.
    pool.TerminateOwner(nullptr);
    AllControls().Clear();
    SetServerServices({});
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }

  void LogIn(TUserRights rights) {
    // A user with the given rights replaces the active one. A test that changes the rights halfway
    // calls this again.
    TUser user;
    user.Active = true;
    user.Id = 3880900;
    user.UserName = "tester";
    user.UserRights = rights;
    state->SetActiveUser(user);
  }

  static const std::vector<std::pair<std::string, std::string>>& ButtonTexts() {
    // Built once and returned by reference, so the loop in SetUp can run over it without a copy.
    static const std::vector<std::pair<std::string, std::string>> texts = {
        {"btn_add", "Přidat"},     {"btn_edt", "Upravit"},   {"btn_del", "Smazat"},
        {"btn_copy", "Kopírovat"}, {"btn_check", "Označit"}, {"btn_export", "Export"},
        {"btn_close", "Zavřít"},   {"btn_ok", "Vybrat"},     {"btn_cancel", "Zrušit"}};
    return texts;
  }

  // A list of a table with rows of "n" and "t".
  TBasicData* Table(LoadData ld, const std::vector<std::pair<int64_t, std::string>>& rows, bool marks = false) {
    TBasicData* ds = Open(ld);
    // Each call sets a fresh column list, so the marks of one table do not carry over to another.
    ds->Columns = Columns({{"n", "Kód"}, {"t", "Text"}}, marks);
    // The code is made from the ID, 3880001 giving "K3880001", so rows stay distinct even when
    // their texts repeat.
    for (const auto& [id, text] : rows) Insert(ds, id, json{{"n", "K" + std::to_string(id)}, {"t", text}});
    ds->UpdateRowCount();
    return ds;
  }

  // The rows of a list as the grid shows them (ID, "n", "t"), read from its table.
  static std::shared_ptr<TSQLUlvekTableDB> Rows(TBasicData* ds) {
    // The ID is selected along with the fields and then hidden: the list can still find a row by
    // it, while the first column shown is "n" and the second "t".
    std::shared_ptr<TSQLUlvekTableDB> rows = ds->Select({}, "", 0, {"n", "t"}, {});
    rows->IDColumnHide();
    return rows;
  }

  std::unique_ptr<TvtEditForm> Show(TBasicData* ds, uint32_t editFlags, const TSQLUlvekTableDB* preselected = nullptr) {
    auto form = std::make_unique<TvtEditForm>(nullptr, Rows(ds), editFlags, 0, preselected, ds);
    form->show();
    // An EXPECT and not an ASSERT, because a fatal check returns without a value and cannot stand
    // in a function that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    // Lets the events posted by showing and activating the window run before the first click.
    QTest::qWait(30);
    return form;
  }

  static QPoint CellPoint(TvtForm& f, int row, int column) {
    // visualRect gives viewport coordinates, which is why the clicks are sent to the viewport and
    // not to the view.
    return f.vt->visualRect(f.vt->model()->index(row, column)).center();
  }
  static void SelectRow(TvtForm& f, int row) {
    QTest::mouseClick(f.vt->viewport(), Qt::LeftButton, {}, CellPoint(f, row, 1));
  }
  // Rows are looked up by ID since the order on the screen is the list's own affair. The result
  // holds only until the list changes.
  static int RowOfID(TvtForm& f, int64_t id) { return f.Wrapper()->RowOfNode(f.Wrapper()->FindNodeByID(id)); }

  TThreadPool pool;
  TFaked<TFakeErrorUi> errors;
  TSeamOverride<ITableViewConnection> connected{std::make_shared<TFakeConnection>()};
  std::shared_ptr<TEditorRegistry> registry = std::make_shared<TEditorRegistry>();
  // Initialised from registry and therefore declared after it. Both share one registry, so an
  // editor registered in the middle of a test is found by lists already open.
  TSeamOverride<IRecordEditors> editors{registry};
  TEditorLog log;
  std::vector<int> shown;
};

TEST_F(EditListFormTest, EditFlagsShowTheListsParts) {
  struct Case {
    uint32_t Flags;
    bool EditBar, Copy, Export, Filter, Close, OkCancel, Independent, History;
  };
  // In the second row Copy is true but the edit bar is off, so the copy button must still be
  // hidden. It is also the only row with bit 0x02 (0x11042 ends in 0x42), so popup_select is
  // expected there alone.
  const Case cases[] = {
      {0x2401, true, false, false, false, true, false, false, false},
      {0x11042, false, true, true, true, false, true, true, false},
      {0x0005, true, true, true, false, true, false, false, true},
      {0x8001, true, true, true, false, false, true, false, false},
  };
  TBasicData* ds = Table(ldHP, {{3880001, "První"}, {3880002, "Druhý"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Flags);
    auto form = Show(ds, c.Flags);
    // The bar may appear or vanish only after the list is shown, so its state is waited for and
    // not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PanelEdit->isVisible() == c.EditBar; }, 2000));
    QTest::qWait(30);
    EXPECT_EQ(form->btn_copy->isVisibleTo(form.get()), c.Copy && c.EditBar);
    EXPECT_EQ(form->PopupItem("popup_export")->Visible, c.Export);
    EXPECT_EQ(form->PopupItem("popup_history")->Visible, c.History);
    EXPECT_EQ(form->btn_filter2->isVisibleTo(form.get()), c.Filter);
    EXPECT_EQ(form->btn_close->isVisibleTo(form.get()), c.Close);
    EXPECT_EQ(form->btn_ok->isVisibleTo(form.get()), c.OkCancel);
    EXPECT_EQ(form->btn_cancel->isVisibleTo(form.get()), c.OkCancel);
    EXPECT_EQ(form->Wrapper()->MultiCheck, c.Independent);
    EXPECT_EQ(form->PopupItem("popup_select")->Visible, (c.Flags & 0x02) != 0);
    if (c.EditBar) {
      EXPECT_TRUE(form->btn_add->isVisibleTo(form.get()));
      EXPECT_TRUE(form->btn_edt->isVisibleTo(form.get()));
      EXPECT_TRUE(form->btn_del->isVisibleTo(form.get())) << "an administrator deletes";
    }
    if (c.EditBar) EXPECT_GE(form->btn_add->height(), 20) << "the edit bar's buttons are squashed";
    if (c.EditBar)
      for (TUlvekSVGButton* b : {form->btn_add, form->btn_edt, form->btn_del})
        EXPECT_NE(b->Caption(), QStringLiteral("add")) << "untranslated: " << b->objectName().toStdString();
    if (c.Flags == 0x2401) EXPECT_TRUE(SaveScreenshot(form.get(), "edit_list_edit_bar"));
  }
  // without the administrator's right there is no delete
  LogIn(TUserRights{uRedit});
  auto form = Show(ds, 0x01);
  EXPECT_FALSE(form->btn_del->isVisibleTo(form.get()));
  EXPECT_FALSE(form->PopupItem("popup_delitem")->Visible);
}

TEST_F(EditListFormTest, ButtonsOpenTheTablesEditorWithItsArguments) {
  TBasicData* ds = Table(ldHP, {{3880001, "První"}, {3880002, "Druhý"}});
  auto form = Show(ds, 0x01);
  // The blanks around the caption are deliberate: the editor's title is expected without them.
  form->PanelTop->SetCaption(QStringLiteral("  Nebezpečné vlastnosti "));
  QTest::mouseClick(form->btn_add, Qt::LeftButton);
  ASSERT_EQ(log.Made.size(), 1u);
  EXPECT_EQ(log.Made[0].first, TEditorKind::ekRecord);
  EXPECT_EQ(log.Made[0].second.Table, ldHP);
  // A new row has no ID yet and is asked for with -1.
  EXPECT_EQ(log.Made[0].second.ID, -1);
  EXPECT_EQ(log.Made[0].second.Flags, 0x22);
  EXPECT_EQ(log.Made[0].second.Title, QStringLiteral("Nebezpečné vlastnosti"));
  EXPECT_EQ(log.Made[0].second.Owner, form.get());
  // a double click on a row edits it
  const QPoint cell = CellPoint(*form, RowOfID(*form, 3880002), 1);
  // The single click selects the row before the double click opens it. The two together must lead
  // to just one editor.
  QTest::mouseClick(form->vt->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(form->vt->viewport(), Qt::LeftButton, {}, cell);
  ASSERT_EQ(log.Made.size(), 2u);
  EXPECT_EQ(log.Made[1].second.ID, 3880002);
  EXPECT_EQ(log.Shown, 2);
  // ShowModal has returned, so the list must no longer count itself as editing; otherwise the next
  // request could be held back.
  EXPECT_FALSE(form->Editing());
  // the substance catalogue has an editor of its own; companies have none in this build
  TBasicData* eccs = Table(ldEccs, {{3880011, "Látka"}});
  auto substances = Show(eccs, 0x01);
  SelectRow(*substances, 0);
  QTest::mouseClick(substances->btn_edt, Qt::LeftButton);
  ASSERT_EQ(log.Made.size(), 3u);
  EXPECT_EQ(log.Made[2].first, TEditorKind::ekSubstance);
  // The flags differ from the 0x22 of the general editor, so they depend on the table and not only
  // on the button.
  EXPECT_EQ(log.Made[2].second.Flags, 0x1008);
  TBasicData* companies = Table(ldCompany, {{3880021, "Firma"}});
  auto list = Show(companies, 0x01);
  SelectRow(*list, 0);
  QString said;
  // The answer has to be prepared before the click: the click opens a modal dialog and does not
  // return until that is closed.
  OnNextDialog([&](TUlvekQuery* d) {
    // The sentence may stand in either text, so both are searched.
    said = d->MessageText + d->HTMLText;
    ClickButton(d->Buttons.front());
  });
  QTest::mouseClick(list->btn_function, Qt::LeftButton);
  EXPECT_TRUE(said.contains(QStringLiteral("not available in this build"))) << said.toStdString();
  // The count is still 3: with no company editor available nothing was created, although a default
  // factory is registered.
  EXPECT_EQ(log.Made.size(), 3u);
  // with a company editor registered, the extra-functions button gives its mode
  registry->RegisterKind(TEditorKind::ekCompany, std::make_shared<TFakeFactory>(log, TEditorKind::ekCompany));
  QTest::mouseClick(list->btn_function, Qt::LeftButton);
  ASSERT_EQ(log.Made.size(), 4u);
  // Mode 1 comes from the extra-functions button, together with the ID of the row selected.
  EXPECT_EQ(log.Made[3].second.Mode, 1);
  EXPECT_EQ(log.Made[3].second.ID, 3880021);
}

TEST_F(EditListFormTest, ReferenceRowsOfTablesWithLocalRowsCannotBeEditedOrDeleted) {
  // The two IDs are neighbours on the border: 1999999 still belongs to the reference rows, 2000000
  // is the first of the user's own.
  TBasicData* ds = Table(ldProducer, {{1999999, "Referenční"}, {2000000, "Vlastní"}});
  auto form = Show(ds, 0x01);
  SelectRow(*form, RowOfID(*form, 1999999));
  QTest::mouseClick(form->btn_edt, Qt::LeftButton);
  // The refusal comes before the registry is asked, so the log stays empty.
  EXPECT_TRUE(log.Made.empty());
  QTest::mouseClick(form->btn_del, Qt::LeftButton);
  // Editing and deleting are refused with the same code, once for each click.
  EXPECT_EQ(shown, (std::vector<int>{Err_baselist_edit, Err_baselist_edit}));
  SelectRow(*form, RowOfID(*form, 2000000));
  QTest::mouseClick(form->btn_edt, Qt::LeftButton);
  ASSERT_EQ(log.Made.size(), 1u);
  EXPECT_EQ(log.Made[0].second.ID, 2000000);
  // a new row beyond the limit
  form->FRowLimit = 2;
  QTest::mouseClick(form->btn_add, Qt::LeftButton);
  EXPECT_EQ(shown.back(), Err_Item_limit);
  EXPECT_EQ(log.Made.size(), 1u);
  // without the edit right nothing is deleted
  LogIn(TUserRights{urReport});
  bool refused = false;
  OnNextDialog([&](TUlvekQuery* d) {
    refused = true;
    ClickButton(d->Buttons.front());
  });
  QTest::mouseClick(form->btn_del, Qt::LeftButton);
  (void)refused;
  // A found node has an index of 0 or more, so this says that the row is still in the list.
  EXPECT_GE(form->Wrapper()->FindNodeByID(2000000), 0);
}

TEST_F(EditListFormTest, TheLastAdministratorIsNotDeleted) {
  TBasicData* users = Open(ldUser);
  users->Columns = Columns({{"username", "Uživatel"}, {"mail", "E-mail"}}, false);
  // The level is neither a column of the list nor among the fields selected for it, so the check
  // for administrators has to read the table. Level 255 counts as an administrator here and 5 does
  // not, which leaves one.
  Insert(users, 3880031, json{{"username", "spravce"}, {"mail", "a@example.invalid"}, {"userlevel", 255}});
  Insert(users, 3880032, json{{"username", "skladnik"}, {"mail", "b@example.invalid"}, {"userlevel", 5}});
  users->UpdateRowCount();
  auto form = Show(users, 0x01);
  SelectRow(*form, RowOfID(*form, 3880031));
  QTest::mouseClick(form->btn_del, Qt::LeftButton);
  // The delete stops at the check, before any question is asked, and the reason can be read from
  // the pending state.
  EXPECT_EQ(form->PendingState(), psLastAdmin);
  EXPECT_EQ(shown, (std::vector<int>{Err_UnableDeleteAdmin}));
  // with a second administrator the delete is asked (and refused here)
  Insert(users, 3880033, json{{"username", "spravce2"}, {"mail", "c@example.invalid"}, {"userlevel", 128}});
  QString header;
  OnNextDialog([&](TUlvekQuery* d) {
    header = d->HeaderText;
    // The last button declines; the row must therefore still be found at the end.
    ClickButton(d->Buttons.back());
  });
  QTest::mouseClick(form->btn_del, Qt::LeftButton);
  EXPECT_EQ(form->PendingState(), psAnswered);
  EXPECT_TRUE(header.endsWith(QLatin1Char('?'))) << header.toStdString();
  // Still the one message from the first attempt: the second brought a question and no error.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_GE(form->Wrapper()->FindNodeByID(3880031), 0);
}

TEST_F(EditListFormTest, SavesThatAddRowsTheListDoesNotShowCloseIt) {
  TBasicData* ds = Table(ldHP, {{3880001, "První"}});
  auto form = Show(ds, 0x01);
  // a row the grid holds: the list stays
  log.Changes = {{ukUpdated, 3880001}, {ukAdded, 3880001}};
  QTest::mouseClick(form->btn_add, Qt::LeftButton);
  // The kind ukAdded alone is not enough to close the list. What counts is whether its ID is found
  // in the grid, and 3880001 is.
  EXPECT_FALSE(form->Changed());
  EXPECT_TRUE(form->isVisible());
  int recorded = 0;
  // Set only after the first save, so the count covers the second one alone.
  form->OnRecordChanged = [&](QObject*) { ++recorded; };
  // This ID is in no row of the grid, so the list can no longer show what was saved.
  log.Changes = {{ukAdded, 3880099}};
  QTest::mouseClick(form->btn_add, Qt::LeftButton);
  EXPECT_EQ(recorded, 1);
  EXPECT_TRUE(form->Changed());
  // Closing may take place after the click has been handled, so it is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000)) << "the changed list stays open";
  EXPECT_TRUE(form->FreeOnCloseRequested());
}

TEST_F(EditListFormTest, ARowGoneFromTheServerLeavesTheEmbeddedList) {
  TBasicData* ds = Table(ldHP, {{3880001, "První"}, {3880002, "Druhý"}});
  QWidget window;
  window.resize(700, 500);
  auto* panel = new QWidget(&window);
  panel->setGeometry(0, 0, 700, 500);
  TvtEditForm* form = TvtEditForm::CreateEmbedded(&window, Rows(ds), 0x01, 0, nullptr, ds);
  // The panel, not the form, becomes the host; it is sized and filled before the window is shown.
  form->EmbedInPanel(panel);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(form->Host(), panel);
  EXPECT_TRUE(form->IsEmbedded());
  SelectRow(*form, RowOfID(*form, 3880002));
  // The editor is created but reports that it is not ready because its row has gone. The list must
  // not show it and has to drop the row instead.
  log.Ready = false;
  log.Gone = true;
  QTest::mouseClick(form->btn_edt, Qt::LeftButton);
  EXPECT_EQ(log.Shown, 0);
  // A negative index means that the node was not found.
  EXPECT_LT(form->Wrapper()->FindNodeByID(3880002), 0) << "the row stays in the grid";
  // The row has left the table as well as the grid: of two rows one remains.
  EXPECT_EQ(ds->UpdateRowCount(), 1);
  EXPECT_TRUE(form->isVisible());
  // another table in the same window
  TBasicData* other = Table(ldPelNpk, {{3880041, "Limit"}, {3880042, "Druhý"}, {3880043, "Třetí"}});
  // The same form changes to another table without being made again, so the new table and its
  // three rows are read from the old pointer.
  ASSERT_TRUE(form->Reload(ldPelNpk, 0, Rows(other), 0x01, nullptr));
  EXPECT_EQ(form->Table(), ldPelNpk);
  EXPECT_EQ(form->Wrapper()->RowCount, 3);
  (void)other;
}

TEST_F(EditListFormTest, PreselectedRowsAreCheckedInTheOpenersOrder) {
  std::vector<std::pair<int64_t, std::string>> rows;
  // The IDs run from 3880100 to 3880129.
  for (int i = 0; i < 30; ++i) rows.emplace_back(3880100 + i, "Řádek " + std::to_string(i));
  TBasicData* ds = Table(ldPelNpk, rows, true);
  // A table of one column with four cells, thus four rows. The last ID, 3889999, is not in the
  // list and must be passed over, which leaves three checks.
  auto pre = TSQLUlvekTableDB::FromCells({"ID"}, {std::string("3880120"), std::string("3880103"),
                                                  std::string("3880111"), std::string("3889999")});
  auto form = Show(ds, 0x02, pre.get());
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 3);
  auto picked = form->VTGetValues();
  ASSERT_TRUE(picked);
  // The order is that of the preselection: 3880120 comes first although the rows were inserted as
  // 3880103, 3880111, 3880120.
  EXPECT_EQ(picked->GetIDArray(), (std::vector<int64_t>{3880120, 3880103, 3880111}));
  // a new preselection replaces the checks; none clears them
  auto other = TSQLUlvekTableDB::FromCells({"ID"}, {std::string("3880101")});
  form->SetPreselected(other.get());
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 1);
  form->SetPreselected(nullptr);
  EXPECT_EQ(form->Wrapper()->CheckedCount(), 0);
}

TEST_F(EditListFormTest, TheEditBarShowsTheTranslatedCaptions) {
  TBasicData* ds = Table(ldHP, {{3884510, "První"}});
  auto form = Show(ds, 0x01);
  // Captions are read only once the bar is visible, since it may appear after the window does.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->PanelEdit->isVisible(); }, 2000));
  // The texts equal those SetUp put into the translator under the names of the buttons, so a
  // caption that was never translated fails here.
  const std::pair<TUlvekSVGButton*, const char*> buttons[] = {{form->btn_add, "Přidat"},
                                                              {form->btn_edt, "Upravit"},
                                                              {form->btn_del, "Smazat"},
                                                              {form->btn_copy, "Kopírovat"},
                                                              {form->btn_export, "Export"}};
  for (const auto& [button, text] : buttons)
    EXPECT_EQ(button->Caption(), QString::fromUtf8(text)) << button->objectName().toStdString();
}

// Packagings tested to the UN standard carry the UN mark in their "adratest"
// cell when the list shows cell pictures; the others, and lists without the
// flag, show none.
TEST_F(EditListFormTest, CellPicturesMarkTheRowsWhoseValueSaysSo) {
  TBasicData* ds = Open(ldAdrPackaging);
  ds->Columns = Columns({{"n", "Obal"}, {"adratest", "UN"}}, false);
  // The value comes once as the text "1" and once, in the third row, as the number 1; both must
  // earn the picture.
  Insert(ds, 3884520, json{{"n", "Sud 1A1"}, {"adratest", "1"}});
  Insert(ds, 3884521, json{{"n", "Kanystr 3H1"}, {"adratest", "0"}});
  Insert(ds, 3884522, json{{"n", "Pytel 5H4"}, {"adratest", 1}});
  ds->UpdateRowCount();
  // Selected here and not through Rows(), which would fetch "t" and leave out the field that
  // decides about the picture.
  auto rows = ds->Select({}, "", 0, {"n", "adratest"}, {});
  rows->IDColumnHide();
  // The list takes over the rows, so the second list below needs a selection of its own. Its flags
  // are 0x01, which lacks the bit 0x0200 set here.
  auto form = std::make_unique<TvtEditForm>(nullptr, std::move(rows), 0x0201, 0, nullptr, ds);
  form->resize(700, 400);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The set holds the IDs of the marked rows, not their row numbers, so sorting the list does not
  // affect it.
  EXPECT_EQ(form->PictureIDs(), (std::set<int64_t>{3884520, 3884522}));
  // the mark's dark circle lies 8 pixels in from the cell's left edge
  auto darkInCell = [&](int64_t id) {
    // Measured anew for each row, as the picture is searched in the cell where that row stands
    // now.
    const QRect cell = form->vt->visualRect(form->vt->model()->index(RowOfID(*form, id), 1));
    const QImage image = form->vt->viewport()->grab().toImage();
    int dark = 0;
    // Looks at a strip 26 pixels wide from the mark's left edge and stops at the cell's edge if
    // the cell is narrower. Pixels with a grey value under 60 count as dark.
    for (int x = cell.left() + 8; x < cell.left() + 8 + 26 && x <= cell.right(); ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        if (qGray(image.pixel(x, y)) < 60) ++dark;
    return dark;
  };
  // The limits 20 and 10 leave a gap, so the few dark pixels of a digit are not taken for a
  // picture and a drawn mark is not missed.
  EXPECT_GT(darkInCell(3884520), 20) << "no picture in a row whose value is 1";
  EXPECT_GT(darkInCell(3884522), 20);
  EXPECT_LT(darkInCell(3884521), 10) << "a picture in a row whose value is 0 (its text is no more than a digit)";
  EXPECT_TRUE(SaveScreenshot(form.get(), "edit_list_cell_pictures"));
  // without the flag no cell carries it
  auto rowsAgain = ds->Select({}, "", 0, {"n", "adratest"}, {});
  rowsAgain->IDColumnHide();
  auto plain = std::make_unique<TvtEditForm>(nullptr, std::move(rowsAgain), 0x01, 0, nullptr, ds);
  plain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(plain.get()));
  EXPECT_TRUE(plain->PictureIDs().empty());
}

// Closing a list with edit flag 0x4000 clears the fixed condition its query
// was opened with, and nothing else of the table's columns; a condition that
// another opener set meanwhile stays, and so does one of a list without it.
TEST_F(EditListFormTest, ClosingClearsOnlyTheFixedConditionTheListWasOpenedWith) {
  TBasicData* ds = Table(ldPCNList, {{3884530, "Seznam"}, {3884531, "Druhý"}});
  // A copy and not a pointer: the conditions set below change the table's own columns, and this is
  // what they are compared with.
  const TColumnsInfo before = *ds->Columns;
  struct Case {
    uint32_t Flags;
    bool OtherOpenerMeanwhile;
    std::vector<RawUTF8> Left;
  };
  // The condition is "A" in each case at opening. With 0x4000 it is cleared, unless "B" has
  // replaced it by then, and "B" stays. Without the flag "A" itself stays.
  const Case cases[] = {
      {0x4001, false, {}},
      {0x4001, true, {"B"}},
      {0x0001, false, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Flags << " other " << c.OtherOpenerMeanwhile);
    // Set before the list is made, because the list has to know the condition it was opened with.
    // It also overwrites what the case before left behind.
    SetFixedFilter(*ds->Columns, {"pcntyp"}, {"A"});
    auto form = Show(ds, c.Flags);
    if (c.OtherOpenerMeanwhile) SetFixedFilter(*ds->Columns, {"pcntyp"}, {"B"});
    QTest::mouseClick(form->btn_close, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));
    EXPECT_EQ(FixedFilterValues(*ds->Columns), c.Left);
    // Fields and values are cleared together; a field without its value would leave half a
    // condition.
    EXPECT_EQ(FixedFilterFields(*ds->Columns).size(), c.Left.size());
    // the rest of the columns is as the table defines it
    TColumnsInfo after = *ds->Columns;
    SetFixedFilter(after, {}, {});
    EXPECT_EQ(after, before);
  }
}

// A kept list opened again before its reset runs: the search typed and the
// filter on when it closed are gone at once, and every row shows.
TEST_F(EditListFormTest, AKeptListShownAgainAtOnceHasNoSearchAndNoFilter) {
  std::vector<std::pair<int64_t, std::string>> rows;
  // Odd numbers are "Toluen", even ones "Aceton": 20 rows of each, which is the count expected
  // under the filter.
  for (int i = 0; i < 40; ++i) rows.emplace_back(3884540 + i, i % 2 ? "Toluen" : "Aceton");
  TBasicData* ds = Table(ldPelNpk, rows);
  // The filters belong to TVisualData, so the table is needed under that type as well.
  auto* visual = dynamic_cast<TVisualData*>(ds);
  ASSERT_TRUE(visual);
  // The maker is called when the form list has no list to give out. It captures ds by reference,
  // so ds must stay valid as long as forms is used.
  TVTFormList forms(TVTFormMaker([&](const TVTFormArgs& a) -> std::unique_ptr<IVTForm> {
    auto form = std::make_unique<TvtEditForm>(nullptr, Rows(ds), static_cast<uint32_t>(a.Mode), 0, a.Preselected,
                                              a.DataSet);
    form->SetMode(a.Mode);
    return form;
  }));
  forms.RowLimit = 1;  // kept however short
  TStaticVTPick::SetFormList(&forms);
  // Takes the pointer back in a destructor, so that it happens even when an ASSERT leaves the test
  // early. Declared after forms, it is destroyed before it, and the static pointer does not
  // outlive the object.
  struct TRestore {
    ~TRestore() { TStaticVTPick::SetFormList(nullptr); }
  } restore;
  TVTFormArgs args;
  args.DataSet = ds;
  args.Mode = 0x10001;
  auto* form = dynamic_cast<TvtEditForm*>(forms.GetForm(args));
  ASSERT_TRUE(form);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  // a search typed (it ends any filter), then a filter on: the toluene rows
  form->edt_search->setFocus();
  QTest::keyClicks(form->edt_search, "Tol");
  // The typed search starts by timer. Without this wait it could run after the filter is applied
  // and end it again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Wrapper()->SearchTimer.isActive(); }, 3000));
  // Looks for "toluen" in the second column shown; the rows hold "Toluen", so the match has to
  // ignore case.
  TFilterRecord toluene;
  toluene.FilterType = fText;
  toluene.SearchType = fsContains;
  toluene.Column = 1;
  toluene.FieldName = QStringLiteral("t");
  toluene.FilterValue = QStringLiteral("toluen");
  toluene.Active = true;
  visual->Filters = {toluene};
  ApplyFilters(*visual);
  // Filter and search text must both be there before closing, or the checks at the end would prove
  // nothing.
  ASSERT_EQ(form->Wrapper()->VisibleCount(), 20);
  ASSERT_FALSE(form->edt_search->text().isEmpty());
  QTest::mouseClick(form->btn_close, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));
  // The reset is still to come: the list was kept when it closed and has not been cleaned yet.
  ASSERT_TRUE(form->ResetPending()) << "the closed list was not kept";
  forms.CloseForm(form);
  // opened again at once: nothing of the last use is left
  auto* again = dynamic_cast<TvtEditForm*>(forms.GetForm(args));
  EXPECT_EQ(again, form) << "the kept list was made anew";
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->edt_search->text().isEmpty());
  // The reset must not stay pending either, or it could later wipe what the user types into the
  // list now open.
  EXPECT_FALSE(again->ResetPending());
  EXPECT_FALSE(HasActiveFilters(visual->Filters));
  // All 40 rows are back, not only the 20 that passed the filter.
  EXPECT_EQ(again->Wrapper()->VisibleCount(), 40);
  EXPECT_FALSE(again->PanelFilter->isVisibleTo(again));
  // The kept list is closed while its table and the fixture's services still exist.
  forms.CloseAll();
}

}  // namespace
}  // namespace ulvek::test
