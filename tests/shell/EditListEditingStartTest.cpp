// After the program's own start against the stand-in server, the editable
// list of producers edited as a user edits it: an editor registered for the
// table in the program's editor registry (as a subsystem registers its own)
// adds a producer and renames it, and the copy registered the same way copies
// one; each saved row is seen in the list after the save. Saved filters are
// picked from the filter button's menu, one whose text is not a filter says
// so and leaves the list usable, and the table's change history opens from
// the context menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/LabelPanel.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "server/RecordDocuments.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// --- the test table's editor and copy, as a subsystem would plug them in ---

// What the editor and the copy saved.
struct TSaveLog {
  std::vector<int64_t> Saved;  // row ids, in the order of the saves
  std::vector<TEditorArgs> Args;
  std::vector<std::string> Failed;  // what went wrong, to tell in a failure
};

// Writes a producer's name into its record and saves it through the central server.
bool SaveProducer(QObject* owner, TBasicData* ds, const RawUTF8& schema, int64_t id, const json& base,
                  const QString& name, TUpdateRecordArray& changed) {
  TJSONData record(owner, "ulvek", MainWindowTarget(), false, id, ds, schema);
  if (!record.Valid) return false;
  json doc = base.is_object() ? base : record.GetObject(0);
  doc["vyrobce"] = name.toStdString();
  record.SetObject(0, doc);
  if (id == -1) record.SetNewRecord(true);
  if (!record.Update(true)) return false;
  changed = record.ChangedRows;
  return true;
}

// A one-field dialog: the producer's name and Ok.
class TProducerDialog : public QDialog {
 public:
  explicit TProducerDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ProducerDialog"));
    setWindowTitle(QStringLiteral("Výrobce"));
    auto* layout = new QVBoxLayout(this);
    Name = new QLineEdit(this);
    Name->setObjectName(QStringLiteral("edt_vyrobce"));
    Ok = new QPushButton(QStringLiteral("Ok"), this);
    layout->addWidget(Name);
    layout->addWidget(Ok);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(320, 100);
  }
  QLineEdit* Name;
  QPushButton* Ok;
};

class TProducerEditor final : public IRecordEditor {
 public:
  TProducerEditor(const TEditorArgs& args, TSaveLog& log) : args_(args), log_(log), dialog_(args.Owner) {
    TJSONData record(&dialog_, "ulvek", MainWindowTarget(), false, args.ID, args.DataSet, args.Schema);
    ready_ = record.Valid;
    if (ready_) dialog_.Name->setText(QString::fromStdString(record.GetObject(0).value("vyrobce", std::string())));
  }
  bool Ready() const override { return ready_; }
  bool ShowModal() override {
    if (dialog_.exec() != QDialog::Accepted) return false;
    if (!SaveProducer(&dialog_, args_.DataSet, args_.Schema, args_.ID, json(), dialog_.Name->text(), changed_))
      return false;
    for (const TUpdateRecord& r : changed_) log_.Saved.push_back(r.ID);
    return true;
  }
  TUpdateRecordArray ChangedRows() const override { return changed_; }

 private:
  TEditorArgs args_;
  TSaveLog& log_;
  TProducerDialog dialog_;
  bool ready_ = false;
  TUpdateRecordArray changed_;
};

class TProducerEditors final : public IRecordEditorFactory {
 public:
  explicit TProducerEditors(TSaveLog& log) : log_(log) {}
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    log_.Args.push_back(args);
    return std::make_unique<TProducerEditor>(args, log_);
  }

 private:
  TSaveLog& log_;
};

// The copy: a new producer with the row's values and " (kopie)" after its name.
class TProducerCopier final : public IRowCopier {
 public:
  TProducerCopier(TSaveLog& log, TBasicData* ds) : log_(log), ds_(ds) {}
  bool Copy(const TCopyArgs& args) override {
    TJSONData source(nullptr, "ulvek", MainWindowTarget(), false, args.ID, ds_, ds_->GetRowSchema(args.ID));
    if (!source.Valid) {
      log_.Failed.push_back("the copied row " + std::to_string(args.ID) + " did not load");
      return false;
    }
    json doc = source.GetObject(0);
    const QString name = QString::fromStdString(doc.value("vyrobce", std::string())) + QStringLiteral(" (kopie)");
    TUpdateRecordArray changed;
    if (!SaveProducer(nullptr, ds_, ds_->GetSchema(1), -1, doc, name, changed)) {
      log_.Failed.push_back("the copy was not saved");
      return false;
    }
    for (const TUpdateRecord& r : changed) log_.Saved.push_back(r.ID);
    return true;
  }

 private:
  TSaveLog& log_;
  TBasicData* ds_;
};

// --- driving ---

// Types a name into the producer dialog and confirms it.
void TypeNameAndConfirm(TProducerDialog* dialog, const QString& name) {
  QTest::mouseClick(dialog->Name, Qt::LeftButton);
  dialog->Name->selectAll();
  QTest::keyClick(dialog->Name, Qt::Key_Delete);
  for (const QChar c : name) QTest::sendKeyEvent(QTest::Click, dialog->Name, Qt::Key_unknown, QString(c), {});
  QTest::mouseClick(dialog->Ok, Qt::LeftButton);
}

// The row of a menu window whose caption is the text; -1 when none.
int MenuRow(TPopupForm* window, const QString& caption) {
  for (int i = 0; window && i < window->RowCount(); ++i)
    if (window->RowItem(i)->Caption == caption) return i;
  return -1;
}

class EditListEditingStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
    // a producer of the customer's own, so that new rows follow it
    peer->PutRow("producer", peer::SampleCustomerId, 3884700,
                 {{"vyrobce", "Barvy Jih s.r.o."}, {"ulice", "Krátká 2"}, {"mesto", "Brno"}, {"stat", "CZ"}});
  }
};

TEST_F(EditListEditingStartTest, AProducerAddedAndRenamedThroughTheRegisteredEditorIsSeenAfterEachSave) {
  TSaveLog log;
  bool opened = false, addedSeen = false, renamedSeen = false, copiedSeen = false, shot = false, stillOpen = false;
  int64_t added = 0;
  QStringList said;
  size_t copies = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TDialogConfirmer user;  // a message would be confirmed, not hang the test
    TEditorRegistry* registry = ProgramEditorRegistry();
    ASSERT_TRUE(registry) << "the program connected no editor registry";
    TBasicData* producers = DataSet(module, ldProducer);
    registry->RegisterTable(ldProducer, std::make_shared<TProducerEditors>(log));
    registry->RegisterCopier(ldProducer, std::make_shared<TProducerCopier>(log, producers));
    TvtEditForm* form = Open(module, &main, ldProducer, 0x01);
    ASSERT_TRUE(form);
    form->resize(900, 520);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    opened = true;
    // add: the editor asks for the name, the save reaches the server, the row shows
    WhenModal<TProducerDialog>([](TProducerDialog* d) { TypeNameAndConfirm(d, QStringLiteral("Lak Nový a.s.")); });
    QTest::mouseClick(form->btn_add, Qt::LeftButton);
    ASSERT_EQ(log.Saved.size(), 1u) << "the add was not saved";
    added = log.Saved.front();
    addedSeen = QTest::qWaitFor([&] { return RowWithText(*form, QStringLiteral("Lak Nový a.s.")) >= 0; }, 5000);
    shot = SaveScreenshot(form, "edit_list_after_add");
    // edit: the new row chosen, its editor opened with a double click, renamed
    ASSERT_TRUE(FocusRowWithText(*form, QStringLiteral("Lak Nový a.s.")));
    WhenModal<TProducerDialog>([](TProducerDialog* d) { TypeNameAndConfirm(d, QStringLiteral("Lak Starý a.s.")); });
    const int row = RowWithText(*form, QStringLiteral("Lak Nový a.s."));
    const QPoint cell = form->vt->visualRect(form->vt->model()->index(row, 0)).center();
    QTest::mouseClick(form->vt->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(form->vt->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_EQ(log.Saved.size(), 2u) << "the edit was not saved";
    renamedSeen = QTest::qWaitFor(
        [&] {
          return RowWithText(*form, QStringLiteral("Lak Starý a.s.")) >= 0 &&
                 RowWithText(*form, QStringLiteral("Lak Nový a.s.")) < 0;
        },
        5000);
    // copy: the copy button on the focused row
    ASSERT_TRUE(FocusRowWithText(*form, QStringLiteral("Barvy Jih s.r.o.")));
    QTest::mouseClick(form->btn_copy, Qt::LeftButton);
    copies = log.Saved.size() - 2;
    copiedSeen =
        QTest::qWaitFor([&] { return RowWithText(*form, QStringLiteral("Barvy Jih s.r.o. (kopie)")) >= 0; }, 5000);
    stillOpen = form->isVisible();
    said = user.Shown;
    module.VTFormList()->CloseFormOf(ldProducer);
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(addedSeen) << "the added producer is not in the list after the save";
  EXPECT_TRUE(renamedSeen) << "the renamed producer is not in the list after the save";
  EXPECT_EQ(copies, 1u) << "the copy was not saved: " << said.join(" / ").toStdString() << " "
                        << (log.Failed.empty() ? std::string("(the copy was not asked for)") : log.Failed.back());
  EXPECT_TRUE(copiedSeen) << "the copy is not in the list";
  EXPECT_TRUE(stillOpen) << "the list closed although it shows the saved rows";
  EXPECT_TRUE(shot);
  ASSERT_GE(log.Args.size(), 2u);
  EXPECT_EQ(log.Args[0].ID, -1);
  EXPECT_EQ(log.Args[0].Flags, 0x400) << "the producers' editor flags";
  EXPECT_EQ(log.Args[0].Schema, peer::SampleCustomerId) << "a new producer belongs to the customer";
  EXPECT_EQ(log.Args[1].ID, added);
  const json row = peer->GetRow("producer", peer::SampleCustomerId, added);
  ASSERT_TRUE(row.is_object() && row.contains("data")) << row.dump();
  EXPECT_EQ(json::parse(row["data"].get<std::string>()).value("vyrobce", std::string()), "Lak Starý a.s.");
}

// Two saved filters of the producers' list: one by the town, one whose text is no filter.
constexpr int64_t kTownFilter = 3884710;
constexpr int64_t kBrokenFilter = 3884711;

void PutProducerFilters(peer::TPeerServer& peer) {
  const json town = json::array({{{"Column", 0},
                                  {"srJSON", ""},
                                  {"srColTyp", "c"},
                                  {"srLDName", ""},
                                  {"srLD", 0},
                                  {"VTFunction", 0},
                                  {"FilterCaption", "Město"},
                                  {"Description", "Město obsahuje „pardubice“"},
                                  {"FieldName", "mesto"},
                                  {"FilterType", 0},
                                  {"SearchType", 0},
                                  {"Active", true},
                                  {"FilterValue", "pardubice"},
                                  {"FilterValueDouble", 0},
                                  {"FilterValueRange", {{"Low", 0}, {"High", 0}}},
                                  {"FilterShowValue", "pardubice"},
                                  {"DBFilterName", ""}}});
  peer.PutRow("filter", peer::SampleCustomerId, kTownFilter,
              {{"n", "Pardubice"}, {"typ", "ldProducer"}, {"cv", 0}, {"filter", town}});
  peer.PutRow("filter", peer::SampleCustomerId, kBrokenFilter,
              {{"n", "Poškozený"}, {"typ", "ldProducer"}, {"cv", 0}, {"filter", "toto není filtr"}});
}

// Opens the filter button's menu as a user does; its window, or none.
TPopupForm* OpenFilterMenu(TvtEditForm& form) {
  QTest::mouseClick(form.btn_filter2, Qt::LeftButton);
  if (!QTest::qWaitFor([&] { return form.vtfilterpopup->PopupWindow() != nullptr; }, 3000)) return nullptr;
  TPopupForm* window = form.vtfilterpopup->PopupWindow();
  return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

TEST_F(EditListEditingStartTest, SavedFiltersArePickedFromTheFilterMenuAndABrokenOneLeavesTheListUsable) {
  PutProducerFilters(*peer);
  bool opened = false, barShown = false, shot = false, barAfterBroken = false, usable = false;
  int total = 0, filtered = 0, afterBroken = 0, afterClose = 0;
  QString bar;
  QStringList shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* form = Open(module, &main, ldProducer, 0x10001);
    ASSERT_TRUE(form);
    form->resize(900, 520);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_TRUE(form->btn_filter2->isVisible()) << "the list has no filter button";
    opened = true;
    total = form->Wrapper()->VisibleCount();
    // the town filter, clicked in the menu
    TPopupForm* menu = OpenFilterMenu(*form);
    ASSERT_TRUE(menu) << "the filter menu did not open";
    const int town = MenuRow(menu, QStringLiteral("Pardubice"));
    ASSERT_GE(town, 0) << "the saved filter is not in the menu";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(town).center());
    barShown = QTest::qWaitFor([&] { return form->PanelFilter->isVisible(); }, 3000);
    filtered = form->Wrapper()->VisibleCount();
    bar = form->PanelFilter->Caption();
    shot = SaveScreenshot(form, "edit_list_filter_bar");
    // the broken one, chosen with the keys: the message, and the filter before stays
    TDialogConfirmer user;
    menu = OpenFilterMenu(*form);
    ASSERT_TRUE(menu);
    const int broken = MenuRow(menu, QStringLiteral("Poškozený"));
    ASSERT_GE(broken, 0);
    menu->setFocus();
    for (int i = 0; i < menu->RowCount() && menu->ItemIndex() != broken; ++i) QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->ItemIndex(), broken);
    QTest::keyClick(menu, Qt::Key_Return);
    QTest::qWaitFor([&] { return !user.Shown.isEmpty(); }, 3000);
    shown = user.Shown;
    afterBroken = form->Wrapper()->VisibleCount();
    barAfterBroken = form->PanelFilter->isVisible();
    // still usable: the filter bar's close button shows every row again, and the search finds
    QTest::mouseClick(form->btn_filterclose, Qt::LeftButton);
    QTest::qWaitFor([&] { return !form->PanelFilter->isVisible(); }, 3000);
    afterClose = form->Wrapper()->VisibleCount();
    form->edt_search->setFocus();
    QTest::keyClicks(form->edt_search, "Olomouc");
    usable = QTest::qWaitFor([&] { return form->Wrapper()->VisibleCount() == 1; }, 3000);
    module.VTFormList()->CloseFormOf(ldProducer);
  }));
  ASSERT_TRUE(opened);
  EXPECT_GE(total, 3);
  EXPECT_TRUE(barShown) << "no filter bar after the saved filter";
  EXPECT_EQ(filtered, 1) << "the town filter kept other rows";
  EXPECT_TRUE(bar.contains(QStringLiteral("Pardubice"))) << bar.toStdString();
  EXPECT_TRUE(shot);
  ASSERT_EQ(shown.size(), 1) << "the broken filter said nothing";
  EXPECT_EQ(afterBroken, 1) << "the broken filter changed the rows shown";
  EXPECT_TRUE(barAfterBroken);
  EXPECT_EQ(afterClose, total);
  EXPECT_TRUE(usable) << "the search no longer works after the broken filter";
}

TEST_F(EditListEditingStartTest, TheChangeHistoryOpensFromTheContextMenu) {
  // the central server's change log of the producers, and the log's columns
  // (when, which row, what kind of change, what changed, who)
  peer->PutRow("updatelog", peer::ReferenceSchema, 3884720,
               {{"o", "producer"},
                {"ido", 3840080},
                {"typ", "U"},
                {"log", R"({"vyrobce":"Chemie Vzorek a.s."})"},
                {"user", "eva"}});
  peer->PutRow("updatelog", peer::ReferenceSchema, 3884721,
               {{"o", "producer"}, {"ido", 3840081}, {"typ", "U"}, {"log", R"({"mesto":"Olomouc"})"}, {"user", "jan"}});
  peer->PutRow("tableinfo", peer::ReferenceSchema, 3884722,
               {{"n", "updatelog"},
                {"cols", json::array({json::array({"lastmodifieddate", "d", 130, 0}),
                                      json::array({"ido", "c", 90, 0}), json::array({"typ", "c", 70, 0}),
                                      json::array({"log", "m", 320, 0}), json::array({"user", "c", 100, 0})})}});
  peer->PutRow("translator", peer::ReferenceSchema, 3884723,
               {{"n", "updatelog"},
                {"typ", 1},
                {"t", "Historie změn"},
                {"cols", json::array({json::array({"lastmodifieddate", "Datum", 130}), json::array({"ido", "Řádek", 90}),
                                      json::array({"typ", "Změna", 70}), json::array({"log", "Hodnoty", 320}),
                                      json::array({"user", "Uživatel", 100})})}},
               "CZ");
  bool opened = false, historyShown = false, shot = false;
  int table = ldNone, rows = 0;
  QStringList said, changes;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TDialogConfirmer user;  // a message instead of the history would be confirmed, not hang the test
    TvtEditForm* form = Open(module, &main, ldProducer, 0x05);
    ASSERT_TRUE(form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    opened = true;
    WhenModal<TvtEditForm>([&](TvtEditForm* history) {
      historyShown = QTest::qWaitForWindowExposed(history);
      table = history->Table();
      rows = history->Wrapper() ? history->Wrapper()->VisibleCount() : -1;
      for (int node = 0; history->Wrapper() && node < history->Wrapper()->Tree()->RootNodeCount(); ++node)
        changes << history->Wrapper()->CellText(node, 3);
      shot = SaveScreenshot(history, "edit_list_history");
      QTest::mouseClick(history->btn_close, Qt::LeftButton);
    });
    // a right click on a row, then the history item
    const QPoint cell = form->vt->visualRect(form->vt->model()->index(0, 0)).center();
    QTest::mousePress(form->vt->viewport(), Qt::RightButton, {}, cell);
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell, form->vt->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(form->vt->viewport(), &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->vtPopup->PopupWindow() != nullptr; }, 3000));
    TPopupForm* popup = form->vtPopup->PopupWindow();
    int item = -1;
    for (int i = 0; i < popup->RowCount(); ++i)
      if (popup->RowShown(i) && popup->RowItem(i)->objectName() == QLatin1String("popup_history")) item = i;
    ASSERT_GE(item, 0) << "the menu has no history item";
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(item).center());
    QTest::qWaitFor([&] { return historyShown; }, 5000);
    said = user.Shown;
    module.VTFormList()->CloseFormOf(ldProducer);
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(historyShown) << "the history did not open: " << said.join(" / ").toStdString();
  EXPECT_EQ(table, ldChangeLog);
  EXPECT_EQ(rows, 2);
  // the changed values read with the producers' column captions
  EXPECT_TRUE(changes.contains(QStringLiteral("Výrobce: Chemie Vzorek a.s."))) << changes.join(" | ").toStdString();
  EXPECT_TRUE(shot);
}

}  // namespace
}  // namespace ulvek::test
