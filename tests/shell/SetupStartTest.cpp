// The settings screen after the program's own start against the stand-in
// server, driven as a user does: the ribbon's settings button opens it, every
// tile shows its tabs and lists, a user is edited in the embedded user list,
// a register file's history is loaded, the refresh period and the proxy are
// changed and the connection tested, a standard safety card is copied and the
// sample card previewed, the screen is left with the save question answered,
// and the next start finds the settings kept. A restricted user sees only his
// tiles and his companies.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "platform/SeamOverride.h"
#include "server/DataModule.h"
#include "shell/GenericSetupForm.h"
#include "shell/MetroClass.h"
#include "shell/SetupForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/peer/PeerServer.h"
#include "tests/support/Artefacts.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

class TSetupRecordingOpener final : public IDesktopOpener {
 public:
  bool Open(const QString& target) override {
    Opened << target;
    return true;
  }
  QStringList Opened;
};

// The settings window shown in the main window.
TSetupForm* SetupWindow(TMainForm& form) { return form.findChild<TSetupForm*>(); }

// The user opens the settings screen with the ribbon's button.
TSetupForm* OpenSetup(TMainForm& form) {
  QTest::mouseClick(form.btnsetup, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWaitFor([&] { return SetupWindow(form) && SetupWindow(form)->isVisible(); }, 5000);
  return SetupWindow(form);
}

void ClickSetupTile(TSetupForm* setup, const char* name) {
  TUlvekHTMLPanel* tile = setup->Tile(name);
  ASSERT_TRUE(tile) << name;
  // on its caption, as a user would
  if (QWidget* caption = tile->HTML()) QTest::mouseClick(caption, Qt::LeftButton, {}, caption->rect().center());
  else QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  QTest::qWait(50);
}

void ClickSetupTab(TSetupForm* setup, int index) {
  // a tab scrolled out of the strip is chosen from the strip's list of tabs
  bool shown = false;
  for (const TTabPosition& p : setup->TabSet->CalcTabPositions()) shown = shown || (p.Index == index && p.Visible);
  if (!shown && index >= 0) {
    setup->TabSet->MenuClick(index);
    QTest::qWait(50);
    return;
  }
  for (const TTabPosition& p : setup->TabSet->CalcTabPositions())
    if (p.Index == index) {
      QTest::mouseClick(setup->TabSet, Qt::LeftButton, {}, p.Rect.ToQRect().center());
      QTest::qWait(50);
      return;
    }
  ADD_FAILURE() << "no tab " << index;
}

// What a tab shows: a general page or a list that loaded with its rows.
QString ShownContent(TSetupForm* setup) {
  if (setup->GeneralPage() && setup->GeneralPage()->isVisible())
    return QStringLiteral("page %1").arg(setup->GeneralPage()->Page());
  TvtEditForm* list = setup->EmbeddedList();
  if (list && list->isVisible() && list->Wrapper()) return QStringLiteral("list %1").arg(list->Table());
  return QStringLiteral("nothing");
}

void SetupTypeInto(TUlvekEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// The check boxes of the general pages whose caption does not fit their box
// (on one line, or on the lines of a wrapping box) or whose box leaves its group.
QStringList SetupCutCaptions(QWidget* page) {
  QStringList cut;
  for (TUlvekCheckBox* c : page->findChildren<TUlvekCheckBox*>()) {
    if (c->Caption().isEmpty()) continue;
    const QFontMetrics fm(c->font());
    const int textWidth = fm.horizontalAdvance(c->Caption());
    const int room = c->width() - (c->GetAutoWidth() - textWidth);
    const bool fits = c->WordWrap ? fm.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, c->Caption()).height() <=
                                        c->height()
                                  : textWidth <= room;
    const bool inside = !c->parentWidget() || c->geometry().right() < c->parentWidget()->width();
    if (!fits || !inside) cut << c->Caption();
  }
  return cut;
}

class SetupStartTest : public DesktopFixture {
 protected:
  void LogInAs(const char* user, const char* password) { args << "/user" << user << "/pass" << password; }
};

// The tab of a table in the strip; -1 when absent.
int SetupTabOf(TSetupForm* setup, int table) {
  const std::vector<int> tables = setup->TabTables();
  const auto it = std::find(tables.begin(), tables.end(), table);
  return it == tables.end() ? -1 : static_cast<int>(it - tables.begin());
}

// The text of the next dialog; it is then closed with the button of the result.
void AnswerSetupDialog(QString& text, int result) {
  OnNextDialog([&text, result](TUlvekQuery* d) {
    text = d->TextLabel ? d->TextLabel->text() : d->MessageText;
    TUlvekSVGButton* button = d->getButton(result);
    ASSERT_TRUE(button || result == mrDialogOk) << Captions(d).join(",").toStdString();
    ClickButton(button ? button : d->Buttons.front());
  });
}

// The user opens a sub-menu of an open menu with the keyboard.
QMenu* SetupOpenSubMenu(QMenu* menu, const QString& text) {
  if (!menu) return nullptr;
  QAction* action = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == text) action = a;
  if (!action || !action->menu()) return nullptr;
  for (int i = 0; i < menu->actions().size() && menu->activeAction() != action; ++i)
    QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Right);
  QTest::qWaitFor([&] { return action->menu()->isVisible(); }, 3000);
  return action->menu()->isVisible() ? action->menu() : nullptr;
}

TEST_F(SetupStartTest, AnAdministratorWalksEveryTileAndTheSettingsAreKept) {
  LogInAsSampleAdministrator();
  auto opener = std::make_shared<TSetupRecordingOpener>();
  std::map<std::string, std::vector<int>> tabsOfTile;
  std::map<std::string, QString> shownOfTile;
  QStringList shots, companies, users, pickRows, historyCompanies;
  QString page2Caption, connection, question, proxyPort, webPort, userDialog;
  bool pageShown = false, defaults = false, stripOffDuringEdit = false, historyLoaded = false, copied = false;
  int64_t historyRows = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSeamOverride<IDesktopOpener> desktop(opener);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TSetupForm* setup = OpenSetup(form);
    ASSERT_TRUE(setup);
    // the program tile: its two pages
    EXPECT_EQ(setup->CurrentTile(), 0);
    EXPECT_EQ(setup->TabTables(), (std::vector<int>{kGeneralPage1, kGeneralPage2}));
    pageShown = ShownContent(setup) == "page 1";
    // the first start shows the default row
    defaults = setup->GeneralPage()->chck_ghssymbol->Checked() && setup->GeneralPage()->chck_adrsymbol->Checked() &&
               setup->GeneralPage()->edt_webport->text() == "8080" && module.AppSettingCreated;
    if (SaveScreenshot(&form, "setup_general_page1")) shots << "page1";
    const QStringList cut = SetupCutCaptions(setup->GeneralPage());
    EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
    ClickSetupTab(setup, 1);
    EXPECT_EQ(ShownContent(setup), "page 2");
    page2Caption = setup->TabCaptions().value(1);
    if (SaveScreenshot(&form, "setup_general_page2")) shots << "page2";

    // every other tile, with a screenshot of each
    for (const char* name : {"mtr_file", "mtr_user", "mtr_msds", "mtr_other", "mtr_history", "mtr_adr"}) {
      ClickSetupTile(setup, name);
      QTest::qWaitFor([&] { return !setup->Busy(); }, 5000);
      tabsOfTile[name] = setup->TabTables();
      shownOfTile[name] = ShownContent(setup);
      if (SaveScreenshot(&form, QString("setup_tile_%1").arg(name))) shots << name;
      // the list's title ends before its search box
      if (TvtEditForm* shown = setup->EmbeddedList(); shown && shown->isVisible() && shown->edt_search->isVisible()) {
        const QSize title(QFontMetrics(shown->PanelTop->font()).horizontalAdvance(shown->PanelTop->Caption()), 14);
        EXPECT_LT(shown->PanelTop->CaptionRect(title).Right, shown->edt_search->x()) << name;
      }
      if (std::string_view(name) == "mtr_file" && setup->EmbeddedList())
        for (int r = 0; r < setup->EmbeddedList()->Wrapper()->RowCount; ++r)
          companies << setup->EmbeddedList()->Wrapper()->CellText(r, 0);
    }

    // a user edited in the embedded user list (the user editor)
    ClickSetupTile(setup, "mtr_user");
    TvtEditForm* list = setup->EmbeddedList();
    ASSERT_TRUE(list);
    for (int r = 0; r < list->Wrapper()->RowCount; ++r) users << list->Wrapper()->CellText(r, 0);
    OnNextDialog([&](TUlvekQuery* d) {
      stripOffDuringEdit = !setup->TabSet->isEnabled();
      auto* mail = d->findChild<TUlvekEdit*>("edt_usermail");
      userDialog = d->findChild<TUlvekEdit*>("edt_user") ? d->findChild<TUlvekEdit*>("edt_user")->text() : QString();
      if (mail) SetupTypeInto(mail, "sklad@example.invalid");
      SaveScreenshot(d, "setup_user_editor");
      ClickButton(d->getButton(100));
    });
    // the user clicks the row and presses the edit button
    ASSERT_TRUE(FocusRowWithText(*list, "skladnik"));
    QTest::mouseClick(list->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWaitFor([&] { return setup->TabSet->isEnabled(); }, 5000);

    // the history of a register file
    ClickSetupTile(setup, "mtr_history");
    list = setup->EmbeddedList();
    ASSERT_TRUE(list && list->btn_function->isVisible());
    QTest::mouseClick(list->btn_function, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWaitFor([&] { return setup->HistoryPopup->isVisible(); }, 3000);
    QMenu* files = SetupOpenSubMenu(setup->HistoryPopup, setup->Tile("mtr_file")->Caption());
    if (files)
      for (QAction* a : files->actions())
        if (a->menu()) historyCompanies << a->text();
    QMenu* company = SetupOpenSubMenu(files, "Vzorová chemie s.r.o.");
    SaveScreenshot(company ? company : setup->HistoryPopup, "setup_history_menu");
    QAction* brno = nullptr;
    if (company)
      for (QAction* a : company->actions())
        if (a->text() == "Sklad Brno") brno = a;
    if (brno) {
      QTest::mouseClick(company, Qt::LeftButton, {}, company->actionGeometry(brno).center());
      QTest::qWaitFor([&] { return setup->EmbeddedList() && setup->EmbeddedList()->RowCount() > 0; }, 5000);
      historyRows = setup->EmbeddedList()->RowCount();
      historyLoaded = setup->EmbeddedList()->btn_function->Caption() == "Sklad Brno";
      SaveScreenshot(&form, "setup_history_loaded");
    }
    setup->HistoryPopup->close();

    // a standard card copied into the customer's cards, and the sample card previewed
    ClickSetupTile(setup, "mtr_other");
    ClickSetupTab(setup, SetupTabOf(setup, ldCustomCard));
    list = setup->EmbeddedList();
    ASSERT_TRUE(list && list->Table() == ldCustomCard);
    WhenModal<TvtEditForm>([&](TvtEditForm* pick) {
      QTest::qWaitFor([&] { return pick->Wrapper() && pick->Wrapper()->VisibleCount() > 0; }, 3000);
      for (int r = 0; r < pick->Wrapper()->RowCount; ++r)
        if (RowWithText(*pick, pick->Wrapper()->CellText(r, 0)) >= 0) pickRows << pick->Wrapper()->CellText(r, 0);
      SaveScreenshot(pick, "setup_card_pick");
      if (QTest::qWaitFor([&] { return RowWithText(*pick, "Ethanol") >= 0; }, 3000)) {
        const int node = pick->Wrapper()->NodeOfRow(RowWithText(*pick, "Ethanol"));
        pick->Wrapper()->SelectNode(node);
        QTest::keyClick(pick->vt, Qt::Key_Space);
        if (pick->Wrapper()->CheckedCount() == 0) pick->Wrapper()->ChangeCheck(node, csCheckedNormal);
        QTest::mouseClick(pick->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      }
      QPointer<TvtEditForm> open(pick);
      QTimer::singleShot(500, TestScope(), [open] {
        if (open && open->isVisible()) open->close();
      });
    });
    QTest::mouseClick(list->btn_function, Qt::LeftButton, {}, QPoint(5, 5));
    copied = QTest::qWaitFor([&] { return RowWithText(*setup->EmbeddedList(), "Ethanol") >= 0; }, 5000);
    QTest::mouseClick(setup->EmbeddedList()->btn_merge, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWaitFor([&] { return !opener->Opened.isEmpty(); }, 5000);

    // the refresh period and the proxy changed, the connection tested
    ClickSetupTile(setup, "mtr_program");
    ClickSetupTab(setup, 1);
    TGenericSetupForm* page = setup->GeneralPage();
    ASSERT_TRUE(page && page->Page() == 2);
    SetupTypeInto(page->edt_spin, "30");
    SetupTypeInto(page->edt_proxy, "proxy.example.invalid");
    SetupTypeInto(page->edt_proxyport, "80a80808");
    proxyPort = page->edt_proxyport->text();
    SetupTypeInto(page->edt_webport, "8x18181");
    webPort = page->edt_webport->text();
    SetupTypeInto(page->edt_webport, "8080");
    AnswerSetupDialog(connection, mrDialogOk);
    QTest::mouseClick(page->btn_connect, Qt::LeftButton, {}, QPoint(5, 5));
    SaveScreenshot(&form, "setup_general_page2_changed");
    // leaving the screen asks to save
    AnswerSetupDialog(question, mrDialogYes);
    QTest::mouseClick(form.btnsetup, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(100);
    (void)module;
  }));
  EXPECT_TRUE(pageShown);
  EXPECT_TRUE(defaults) << "the first start did not show the default settings";
  EXPECT_EQ(page2Caption, "Připojení a další");
  EXPECT_EQ(shots.size(), 8) << shots.join(",").toStdString();
  EXPECT_EQ(tabsOfTile["mtr_user"], std::vector<int>{ldUser});
  EXPECT_EQ(shownOfTile["mtr_user"], QString("list %1").arg(ldUser));
  EXPECT_EQ(shownOfTile["mtr_file"], QString("list %1").arg(ldCompany));
  EXPECT_EQ(shownOfTile["mtr_history"], QString("list %1").arg(ldChangeLog));
  EXPECT_EQ(tabsOfTile["mtr_adr"].size(), 6u);
  // the administrator of the sample company works for that company only
  EXPECT_EQ(companies, QStringList{"Vzorová chemie s.r.o."});
  EXPECT_TRUE(users.contains("skladnik") && !users.contains("technik")) << users.join(",").toStdString();
  EXPECT_EQ(userDialog, "skladnik");
  EXPECT_TRUE(stripOffDuringEdit) << "the tab strip stayed on during the edit";
  const std::string storedUser = peer->GetRow("users", "10001", 2000002).dump();
  EXPECT_NE(storedUser.find("sklad@example.invalid"), std::string::npos) << storedUser;
  // the history drop-down lists the administrator's company only, with its files
  EXPECT_EQ(historyCompanies, QStringList{"Vzorová chemie s.r.o."});
  EXPECT_TRUE(historyLoaded);
  EXPECT_GT(historyRows, 0);
  EXPECT_FALSE(pickRows.contains("Aceton")) << "a card copied already is offered again";
  EXPECT_TRUE(pickRows.contains("Ethanol")) << pickRows.join(",").toStdString();
  EXPECT_TRUE(copied) << "the copied card did not reach the list";
  ASSERT_EQ(opener->Opened.size(), 1);
  EXPECT_TRUE(opener->Opened[0].endsWith("safetycardpreview.pdf")) << opener->Opened[0].toStdString();
  EXPECT_EQ(proxyPort, "8080");
  EXPECT_EQ(webPort, "8181");
  EXPECT_TRUE(connection.contains("Server: připojeno")) << connection.toStdString();
  EXPECT_TRUE(connection.contains("DB: připojeno")) << connection.toStdString();
  EXPECT_EQ(question, "Uložit nastavení?");

  // the next start finds the settings kept
  nlohmann::ordered_json kept;
  QString shownSpin;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    kept = module.State()->GetSettings();
    TSetupForm* setup = OpenSetup(form);
    ASSERT_TRUE(setup);
    ClickSetupTab(setup, 1);
    if (setup->GeneralPage()) shownSpin = setup->GeneralPage()->edt_spin->text();
  }));
  EXPECT_EQ(shownSpin, "30");
  const auto member = [&](const char* key) {
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (QString::fromStdString(it.key()).compare(key, Qt::CaseInsensitive) == 0) return it.value();
    return nlohmann::ordered_json();
  };
  EXPECT_EQ(member("spin"), 30);
  EXPECT_EQ(member("proxy"), "proxy.example.invalid");
  EXPECT_EQ(member("proxyport"), "8080");
}

TEST_F(SetupStartTest, NoAfterASuccessfulConnectionTestLeavesTheSettingsAsBefore) {
  LogInAsSampleAdministrator();
  nlohmann::ordered_json before, afterTest, after;
  QString connection, question, resetQuestion;
  bool layoutKept = true, settingsKept = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSetupForm* setup = OpenSetup(form);
    ASSERT_TRUE(setup);
    ClickSetupTab(setup, 1);
    TGenericSetupForm* page = setup->GeneralPage();
    ASSERT_TRUE(page && page->Page() == 2);
    before = module.State()->GetSettings();
    SetupTypeInto(page->edt_proxy, "other-proxy.example.invalid");
    SetupTypeInto(page->edt_proxyuser, "proxyman");
    AnswerSetupDialog(connection, mrDialogOk);
    QTest::mouseClick(page->btn_connect, Qt::LeftButton, {}, QPoint(5, 5));
    afterTest = module.State()->GetSettings();
    // the saved layouts go, the settings row stays
    module.AllData()->SetLocalIni(nlohmann::ordered_json{{"cols", nlohmann::ordered_json::array()}}, "viewpel");
    AnswerSetupDialog(resetQuestion, mrDialogYes);
    QTest::mouseClick(page->btn_resetcol, Qt::LeftButton, {}, QPoint(5, 5));
    layoutKept = module.AllData()->GetLocalIni("viewpel").is_object();
    settingsKept = module.AllData()->GetLocalIni("ls").is_object();
    AnswerSetupDialog(question, mrDialogNo);
    QTest::mouseClick(form.btnsetup, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(100);
    after = module.State()->GetSettings();
  }));
  EXPECT_TRUE(connection.contains("připojeno")) << connection.toStdString();
  // the confirmed values stay in the document until the save cycle
  EXPECT_NE(afterTest, before);
  EXPECT_EQ(question, "Uložit nastavení?");
  EXPECT_EQ(after, before);
  EXPECT_EQ(resetQuestion, "Obnovit výchozí rozložení sloupců?");
  EXPECT_FALSE(layoutKept) << "a saved layout stayed";
  EXPECT_TRUE(settingsKept) << "the settings row went with the layouts";
}

TEST_F(SetupStartTest, ATabWhoseListCannotLoadActivatesAnother) {
  LogInAsSampleAdministrator();
  int activeAfter = -1, firstTable = 0;
  QString shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSetupForm* setup = OpenSetup(form);
    ASSERT_TRUE(setup);
    ClickSetupTile(setup, "mtr_other");
    firstTable = setup->TabTables().front();
    // the storage-way list lost its column definitions
    TBasicData* broken = module.AllData()->GetObject(ldZPSK);
    if (!broken) broken = DataSet(module, ldZPSK);
    ASSERT_TRUE(broken);
    auto kept = broken->Columns;
    broken->Columns = nullptr;
    ClickSetupTab(setup, SetupTabOf(setup, ldZPSK));
    QTest::qWaitFor([&] { return !setup->Busy(); }, 5000);
    activeAfter = setup->TabSet->ActiveTabIndex();
    shown = ShownContent(setup);
    broken->Columns = kept;
  }));
  EXPECT_EQ(activeAfter, 0);
  EXPECT_EQ(shown, QString("list %1").arg(firstTable));
}

TEST_F(SetupStartTest, ARestrictedUserSeesOnlyHisTilesAndCompanies) {
  LogInAs("ostrava", "ostrava-sample-2026");
  QStringList tiles, companies, users;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSetupForm* setup = OpenSetup(form);
    ASSERT_TRUE(setup);
    for (const TSetupTile& t : SetupTiles())
      if (setup->Tile(t.Name)->isVisible()) tiles << t.Name;
    ClickSetupTile(setup, "mtr_file");
    if (TvtEditForm* list = setup->EmbeddedList())
      for (int r = 0; r < list->Wrapper()->RowCount; ++r) companies << list->Wrapper()->CellText(r, 0);
    SaveScreenshot(&form, "setup_restricted_companies");
    ClickSetupTile(setup, "mtr_user");
    if (TvtEditForm* list = setup->EmbeddedList())
      for (int r = 0; r < list->Wrapper()->RowCount; ++r) users << list->Wrapper()->CellText(r, 0);
  }));
  EXPECT_EQ(tiles, (QStringList{"mtr_system", "mtr_program", "mtr_usetting", "mtr_file", "mtr_user", "mtr_msds",
                                "mtr_other"}));
  EXPECT_EQ(companies, QStringList{"Bystrá chemie a.s."});
  users.sort();
  EXPECT_EQ(users, (QStringList{"ostrava", "reditel", "technik"}));
}

}  // namespace
}  // namespace ulvek::test
