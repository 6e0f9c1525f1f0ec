// Poison-centre notifications after the program's own start against the
// stand-in server. The update-reason dialog is driven as a user does
// (reasons checked and typed, the kind chosen, Ok pressed); the
// notification list is opened from the ribbon for the sample register file
// "Sklad Praha": a checked mixture is sent and its dossier lands in the
// company's output folder with the notification in the item's history; a
// second send of an item notified before asks the update reasons and sends
// them; a gaseous item without a pH asks only the pH reason and, sent
// system-to-system, records the submission; a send while another is
// pending does nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/files/FileUtils.h"
#include "data/store/AllData.h"
#include "modules/notifications/forms/PcnEditForm.h"
#include "modules/notifications/forms/PcnForm.h"
#include "platform/MainThread.h"
#include "shell/MainForm.h"
#include "shell/ModuleWindows.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/SeamFakes.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kPcnPraha = 3860101;  // Sklad Praha
constexpr int64_t kPcnCleaner = 3917001, kPcnDegreaser = 3917002, kPcnGas = 3917003;

// The reasons' dialog of a notified item, as the list makes it.
std::unique_ptr<TPCN_edit> PcnUpdateDialog(QWidget* owner, bool isNew, bool phMissing, int phReason) {
  auto all = [](const char* field) {
    auto row = QuietSelect(ldTranslator, {"n"}, "", qfLimit1, {field}, {"cmb_pcn"});
    return row && row->HasRows() ? RawUTF8(row->GetU(1, field)) : RawUTF8();
  };
  return std::make_unique<TPCN_edit>(owner, 0, isNew, phReason, phMissing, true, all("v"),
                                     QString::fromUtf8(all("t")), QString::fromUtf8(all("t2")), TTexts{"PCN UUID"},
                                     TTexts{isNew ? "" : "5f1e0c2a-1111-4111-8111-000000000002"});
}

// Clicks a check box as the user does.
void PcnClick(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }

// Checks reasons and types their texts.
void PcnGiveReasons(TPCN_edit* panel, const std::vector<std::pair<int, QString>>& reasons) {
  for (const auto& [index, text] : reasons) {
    PcnClick(panel->chck_ufiupdate[static_cast<size_t>(index)]);
    TUlvekEdit* edit = panel->edt_reason[static_cast<size_t>(index)];
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
}

// The dialog that holds the update-reason panel.
bool PcnHolds(TUlvekQuery* d, TPCN_edit* panel) { return d && panel->cPanel && d->isAncestorOf(panel->cPanel); }

class PcnNotificationStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    LogInAsSampleAdministrator();
  }
};

TEST_F(PcnNotificationStartTest, UpdateReasonDialog) {
  RawUTF8 reasonsAnswer, newAnswer, cancelled;
  int heightBefore = -1, heightChecked = -1, heightAfter = -1;
  bool reasonEditShown = false, onlyPh = false, stayedOpen = false;
  std::vector<TError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFaked<TFakeErrorUi> errorUi;
    errorUi->OnShowMessage = [&](const EUlvekException& e, const QString&) {
      errors.push_back(e.Code);
      return mrDialogOk;
    };
    // reasons 0 and 3 with their texts; a reason checked and unchecked again
    auto update = PcnUpdateDialog(&form, false, false, 0);
    OnNextDialog([&](TUlvekQuery* d) {
      TPCN_edit* p = update.get();
      heightBefore = d->height();
      PcnClick(p->chck_ufiupdate[5]);
      QApplication::processEvents();
      heightChecked = d->height();
      reasonEditShown = p->edt_reason[5]->isVisible();
      PcnClick(p->chck_ufiupdate[5]);
      QApplication::processEvents();
      heightAfter = d->height();
      PcnGiveReasons(p, {{0, QStringLiteral("New trade name")}, {3, QStringLiteral("Less ethanol")}});
      QApplication::processEvents();
      SaveScreenshot(d, "pcn_update_reasons");
      ClickButton(d->Buttons.front());
    });
    reasonsAnswer = update->Execute(&form);

    // an update without a reason is refused, the dialog stays; Cancel then
    auto empty = PcnUpdateDialog(&form, false, false, 0);
    OnNextDialog([&](TUlvekQuery* d) {
      ClickButton(d->Buttons.front());
      QApplication::processEvents();
      stayedOpen = d->isVisible();
      ClickButton(d->Buttons.back());
    });
    cancelled = empty->Execute(&form);

    // a new notification without a pH: only the pH reason, gaseous proposed
    auto fresh = PcnUpdateDialog(&form, true, true, 2);
    OnNextDialog([&](TUlvekQuery* d) {
      TPCN_edit* p = fresh.get();
      onlyPh = p->cmb_phreason->isVisible() && !p->cmb->isVisible() && !p->cmb->isEnabled() && p->cmb->ItemIndex() == 2;
      for (TUlvekCheckBox* box : p->chck_ufiupdate) onlyPh = onlyPh && !box->isVisible();
      SaveScreenshot(d, "pcn_update_ph_reason");
      ClickButton(d->Buttons.front());
    });
    newAnswer = fresh->Execute(&form);
  }));
  const json reasons = json::parse(reasonsAnswer);
  EXPECT_EQ(reasons["combo"], 0);
  EXPECT_EQ(reasons["ur"], json::array({1, 0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reasons["urn"], json::parse(R"(["New trade name","","","Less ethanol","","","","",""])"));
  EXPECT_EQ(reasons["value"], "5f1e0c2a-1111-4111-8111-000000000002");
  EXPECT_TRUE(reasonEditShown);
  EXPECT_GT(heightChecked, heightBefore);
  EXPECT_EQ(heightAfter, heightBefore) << "unchecking restores the height";
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(cancelled, "CANCEL");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Err_value_required);
  EXPECT_TRUE(onlyPh);
  const json fresh = json::parse(newAnswer);
  EXPECT_EQ(fresh["combo"], 2);
  EXPECT_EQ(fresh["ph"], 2);
  EXPECT_EQ(fresh["ur"], json::array({0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Checks the row of a product as the user does: the row selected, Space.
bool PcnCheckRow(TvtPCNForm* form, const QString& product) {
  const int row = RowWithText(*form, product);
  if (row < 0) return false;
  TVgWrap* wrap = form->Wrapper();
  const int node = wrap->NodeOfRow(row);
  wrap->SelectNode(node);
  form->vt->setFocus();
  QTest::keyClick(form->vt, Qt::Key_Space);
  return wrap->Tree()->Nodes[static_cast<size_t>(node)].CheckState == csCheckedNormal;
}

// Unchecks every checked row as the user does: the row selected, Space.
void PcnUncheckAll(TvtPCNForm* form) {
  TVgWrap* wrap = form->Wrapper();
  for (int node = 0; node < wrap->RowCount; ++node)
    if (wrap->Tree()->Nodes[static_cast<size_t>(node)].CheckState == csCheckedNormal) {
      wrap->SelectNode(node);
      form->vt->setFocus();
      QTest::keyClick(form->vt, Qt::Key_Space);
    }
}

// Presses the send button and waits until the send is over, answering the
// dialogs as a user: the update-reason dialog by the action, the others Ok.
void PcnSend(TvtPCNForm* form, const std::function<void(TUlvekQuery*, TPCN_edit*)>& reasons, QStringList& shown) {
  TPCN_edit* panel = nullptr;
  form->OnReasonDialog = [&panel](TPCN_edit* p) { panel = p; };
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    TUlvekQuery* d = ShownDialog();
    if (!d || !d->isVisible() || d->Buttons.empty()) return;
    if (panel && PcnHolds(d, panel)) {
      TPCN_edit* p = panel;
      panel = nullptr;
      reasons(d, p);
      return;
    }
    shown << (d->HeaderLabel ? d->HeaderLabel->text() : QString());
    ClickButton(d->Buttons.front());
  });
  answer.start(30);
  QTest::mouseClick(form->btn_export, Qt::LeftButton, {}, QPoint(5, 5));
  WaitMs(30000, [form] { return !form->Busy(); });
  answer.stop();
  form->OnReasonDialog = {};
}

// Opens the notification list from the ribbon's PCN menu; true once the
// list was shown (the caller's modal action sets opened).
bool PcnOpenFromRibbon(TMainForm& form, const bool& opened, int waitMs) {
  QTest::mouseClick(form.btn_ches, Qt::LeftButton, {}, form.btn_ches->rect().center());
  if (!QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000)) return false;
  QAction* item = form.menupopup->findChild<QAction*>("btn_pcn");
  if (!item) return false;
  QTest::mouseClick(form.menupopup, Qt::LeftButton, {}, form.menupopup->actionGeometry(item).center());
  return QTest::qWaitFor([&] { return opened; }, waitMs);
}

TEST_F(PcnNotificationStartTest, SendsFetchesAndRecordsNotifications) {
  QString folder, screenshotMode1;
  bool opened = false, checked = false, reentryIgnored = false, s2sEnabled = false;
  QStringList shown, errorTexts;
  std::vector<TError> errors;
  size_t requestsWhileBusy = 0, requestsAfterSecond = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFaked<TFakeErrorUi> errorUi;
    errorUi->OnShowMessage = [&](const EUlvekException& e, const QString&) {
      errors.push_back(e.Code);
      errorTexts << QString::fromUtf8(e.what());
      return mrDialogOk;
    };
    ASSERT_TRUE(OpenFileWindow(form, kPcnPraha)) << "the sample register file does not open";
    WhenModal<TvtPCNForm>([&](TvtPCNForm* list) {
      opened = true;
      QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }, 10000);
      s2sEnabled = list->chck_s2s->isEnabled();
      // 1. a new notification of a mixture with a pH: no dialog (the
      // register file's active item came checked: it is unchecked)
      PcnUncheckAll(list);
      checked = PcnCheckRow(list, QStringLiteral("Čistič povrchů PCN"));
      SaveScreenshot(list, "pcn_list_pcn");
      PcnSend(list, [](TUlvekQuery* d, TPCN_edit*) { ClickButton(d->Buttons.back()); }, shown);
      folder = IncludeTrailingDelimiter(GetOutputFolder(GetAllData(), QStringLiteral("pcn"), QStringLiteral("Sklad Praha")));

      // 2. an item notified before: reasons 0 and 3; a second press while
      // the job is pending does nothing
      PcnUncheckAll(list);
      PcnCheckRow(list, QStringLiteral("Odmašťovač PCN"));
      peer->SetJobPlan(6);
      PcnSend(
          list,
          [&](TUlvekQuery* d, TPCN_edit* p) {
            PcnGiveReasons(p, {{0, QStringLiteral("New trade name")}, {3, QStringLiteral("Less ethanol")}});
            ClickButton(d->Buttons.front());
            // pending now: the send button is pressed again
            QTimer::singleShot(300, list, [&, list] {
              requestsWhileBusy = peer->PcnRequests().size();
              QTest::mouseClick(list->btn_export, Qt::LeftButton, {}, QPoint(5, 5));
              reentryIgnored = list->Busy() && peer->PcnRequests().size() == requestsWhileBusy;
            });
          },
          shown);
      requestsAfterSecond = peer->PcnRequests().size();
      peer->SetJobPlan(0);

      // 3. a gaseous item without a pH, system-to-system: the pH reason only
      PcnUncheckAll(list);
      PcnCheckRow(list, QStringLiteral("Hnací plyn PCN"));
      PcnClick(list->chck_s2s);
      peer::TPeerPcnPlan plan;
      plan.S2SStatus = 201;
      peer->SetPcnPlan(plan);
      PcnSend(list, [](TUlvekQuery* d, TPCN_edit*) { ClickButton(d->Buttons.front()); }, shown);
      QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    ASSERT_TRUE(PcnOpenFromRibbon(form, opened, 20000)) << "no notification list";

    // the SCIP list through the program's window registry
    bool scip = false;
    WhenModal<TvtPCNForm>([&](TvtPCNForm* list) {
      scip = list->Mode() == 1;
      QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }, 10000);
      SaveScreenshot(list, "pcn_list_scip");
      QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    const TModuleWindowArgs args = ModuleArgs(17, &form, false, 0, 0, -1, ldtable0, {}, QString());
    EXPECT_EQ(ModuleWindows().Open(args), TOpenResult::orShown);
    EXPECT_TRUE(scip);
  }));
  ASSERT_TRUE(opened) << "no notification list";
  EXPECT_TRUE(checked);
  EXPECT_TRUE(s2sEnabled) << "the sample company holds the portal settings";
  EXPECT_TRUE(errors.empty()) << "errors shown: " << errorTexts.join(" / ").toStdString();

  const auto requests = peer->PcnRequests();
  ASSERT_EQ(requests.size(), 3u) << "one request per send";
  // 1. the new notification
  EXPECT_EQ(requests[0]["ids"], json::array({std::to_string(kPcnCleaner)}));
  EXPECT_EQ(requests[0]["uuid"], "");
  EXPECT_EQ(requests[0]["ur"], json::array());
  EXPECT_EQ(requests[0]["urn"], json::array());
  EXPECT_EQ(requests[0]["s2s"], 0);
  EXPECT_EQ(requests[0]["scip"], 0);
  EXPECT_EQ(requests[0]["file"], "sklad_praha");
  EXPECT_TRUE(QFileInfo::exists(folder + "PCN_101.i6z")) << folder.toStdString();
  const json cleaner = peer->GetRow("sklad_praha", "10001", kPcnCleaner);
  const json cleanerData = cleaner["data"].is_string() ? json::parse(cleaner["data"].get<std::string>()) : cleaner["data"];
  ASSERT_TRUE(cleanerData.contains("phist")) << cleanerData.dump();
  ASSERT_EQ(cleanerData["phist"].size(), 1u);
  EXPECT_EQ(cleanerData["phist"][0][2], cleanerData["uuid"]);
  EXPECT_FALSE(cleanerData["uuid"].get<std::string>().empty());
  // 2. the update with its reasons
  EXPECT_EQ(requests[1]["uuid"], "5f1e0c2a-1111-4111-8111-000000000002");
  EXPECT_EQ(requests[1]["ur"], json::array({1, 0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(requests[1]["urn"], json::parse(R"(["New trade name","","","Less ethanol","","","","",""])"));
  EXPECT_TRUE(reentryIgnored) << "a second press while pending sent " << requestsAfterSecond - requestsWhileBusy;
  const json degreaser = peer->GetRow("sklad_praha", "10001", kPcnDegreaser);
  const json degreaserData =
      degreaser["data"].is_string() ? json::parse(degreaser["data"].get<std::string>()) : degreaser["data"];
  EXPECT_EQ(degreaserData["phist"].size(), 2u) << degreaserData.dump();
  // the degreaser's registered component had its dossier fetched first
  bool dossierAsked = false;
  for (const auto& r : peer->Requests()) dossierAsked = dossierAsked || r.Function == "dossier";
  EXPECT_TRUE(dossierAsked);
  // 3. the gas: pH reason 2, submitted system-to-system
  EXPECT_EQ(requests[2]["ph"], 2);
  EXPECT_EQ(requests[2]["s2s"], 1);
  EXPECT_EQ(requests[2]["ur"], json::array());
  const json gas = peer->GetRow("sklad_praha", "10001", kPcnGas);
  const json gasData = gas["data"].is_string() ? json::parse(gas["data"].get<std::string>()) : gas["data"];
  ASSERT_EQ(gasData["phist"].size(), 1u) << gasData.dump();
  EXPECT_EQ(gasData["phist"][0][4], "SUB-103-3");
  EXPECT_TRUE(shown.contains(QStringLiteral("S2S"))) << shown.join(" / ").toStdString();
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

// The item's history at the stand-in server.
json PcnHistoryAt(peer::TPeerServer& server, int64_t id) {
  const json row = server.GetRow("sklad_praha", "10001", id);
  const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
  return data.is_object() && data.contains("phist") ? data["phist"] : json::array();
}

// Picks a workplace (or "Vše", all) in the list's workplace menu.
void PcnPickWorkplace(TvtPCNForm* list, const QString& workplace) {
  TPopupForm* menu = DropDown(list->btn_aou);
  if (!menu) return;
  const int row = RowOf(menu, workplace.isEmpty() ? QStringLiteral("Vše") : workplace);
  if (row < 0) return;
  QTest::mouseMove(menu, menu->RowRect(row).center());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
  QApplication::processEvents();
}

TEST_F(PcnNotificationStartTest, FailedSendsAreReportedAndLeaveTheHistoryAlone) {
  struct Case {
    const char* Name;
    peer::TPeerPcnPlan::TKind Kind;
    bool S2S;
    int Status;
    bool Report;
    bool NoFile;
    std::vector<TError> Errors;  // shown
    bool S2SShown;
    size_t History;  // entries afterwards
  };
  using K = peer::TPeerPcnPlan::TKind;
  const Case cases[] = {
      {"refused", K::Refused, false, 0, false, false, {ERR_PCN}, false, 0},
      {"not JSON", K::NotJson, false, 0, false, false, {ERR_PCN}, false, 0},
      {"file never stored", K::Dossier, false, 0, false, true, {ERR_PCN}, false, 0},
      {"portal 350 without report", K::Dossier, true, 350, false, false, {}, true, 0},
      {"portal 500", K::Dossier, true, 500, true, false, {}, true, 0},
      {"portal 350 with report", K::Dossier, true, 350, true, false, {}, true, 1},
  };
  std::vector<std::vector<TError>> errors(std::size(cases));
  std::vector<bool> s2sShown(std::size(cases)), busyAfter(std::size(cases));
  std::vector<size_t> history(std::size(cases));
  std::vector<TError> noRow;
  int storeroomRows = -1;
  QString storeroomCaption;
  bool storeroomShowsCleaner = false, storeroomShowsAcid = true, allAgain = false;
  bool opened = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFaked<TFakeErrorUi> errorUi;
    std::vector<TError>* sink = &noRow;
    errorUi->OnShowMessage = [&](const EUlvekException& e, const QString&) {
      sink->push_back(e.Code);
      return mrDialogOk;
    };
    ASSERT_TRUE(OpenFileWindow(form, kPcnPraha));
    WhenModal<TvtPCNForm>([&](TvtPCNForm* list) {
      opened = true;
      QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }, 10000);
      // the workplace filter: the storeroom's items only, then all again
      const int all = list->Wrapper()->VisibleCount();
      PcnPickWorkplace(list, QStringLiteral("Příruční sklad"));
      storeroomRows = list->Wrapper()->VisibleCount();
      storeroomCaption = list->btn_aou->Caption();
      storeroomShowsCleaner = RowWithText(*list, QStringLiteral("Čistič povrchů PCN")) >= 0;
      storeroomShowsAcid = RowWithText(*list, QStringLiteral("Kyselina citronová")) >= 0;
      PcnPickWorkplace(list, QString());
      allAgain = list->Wrapper()->VisibleCount() == all;
      // nothing checked: nothing to send
      PcnUncheckAll(list);
      QStringList ignored;
      PcnSend(list, [](TUlvekQuery* d, TPCN_edit*) { ClickButton(d->Buttons.back()); }, ignored);
      PcnCheckRow(list, QStringLiteral("Čistič povrchů PCN"));
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        sink = &errors[i];
        peer::TPeerPcnPlan plan;
        plan.Kind = c.Kind;
        plan.S2SStatus = c.Status;
        plan.S2SReport = c.Report;
        plan.NoFile = c.NoFile;
        peer->SetPcnPlan(plan);
        if (list->chck_s2s->Checked() != c.S2S) PcnClick(list->chck_s2s);
        QStringList shown;
        // an earlier notification asks its reasons: the first one, with a text
        PcnSend(
            list,
            [](TUlvekQuery* d, TPCN_edit* p) {
              PcnGiveReasons(p, {{0, QStringLiteral("Again")}});
              ClickButton(d->Buttons.front());
            },
            shown);
        s2sShown[i] = shown.contains(QStringLiteral("S2S"));
        busyAfter[i] = list->Busy();
        history[i] = PcnHistoryAt(*peer, kPcnCleaner).size();
      }
      QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    ASSERT_TRUE(PcnOpenFromRibbon(form, opened, 60000)) << "no notification list";
  }));
  ASSERT_TRUE(opened);
  EXPECT_EQ(storeroomCaption, QStringLiteral("Příruční sklad"));
  EXPECT_TRUE(storeroomShowsCleaner);
  EXPECT_FALSE(storeroomShowsAcid) << "an item of no storeroom is filtered out";
  EXPECT_GT(storeroomRows, 0);
  EXPECT_TRUE(allAgain);
  EXPECT_EQ(noRow, std::vector<TError>{Err_no_report_data});
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(errors[i], cases[i].Errors) << cases[i].Name;
    EXPECT_EQ(s2sShown[i], cases[i].S2SShown) << cases[i].Name;
    EXPECT_FALSE(busyAfter[i]) << cases[i].Name;
    EXPECT_EQ(history[i], cases[i].History) << cases[i].Name;
  }
  const json entries = PcnHistoryAt(*peer, kPcnCleaner);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0][5], "https://portal.example/report/6/Invalid") << "the report marked invalid";
  EXPECT_EQ(peer->PcnRequests().size(), std::size(cases)) << "nothing sent without a checked row";
}

}  // namespace
}  // namespace ulvek::test
