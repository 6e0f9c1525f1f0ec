// After the program's own start against the stand-in server, rows deleted
// from the editable list as an administrator deletes them: a substance that
// items of a register file use is shown with the list of its uses (and kept
// when the user says no), a free one goes after the question, from the
// central server and the list; a reference search the user cancels, one that
// fails twice and one that fails once; the last administrator, an SVHC list
// that substances carry, and a workplace that is the only place of a product.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "controls/LabelPanel.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "platform/Seams.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "views/EditListRules.h"
#include "views/widgets/FileGrid.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The sample's rows of these tests.
constexpr int64_t kUsedPigment = 3887001, kFreeThinner = 3887002;
const QString kPigment = QStringLiteral("Pigment modrý R1"), kThinner = QStringLiteral("Ředidlo T2");

// What a dialog showed: its header, its text and its answers (not its export button).
struct TShownDialog {
  QString Header, Text;
  QStringList Buttons;
  bool Shot = false;
};

TShownDialog Read(TUlvekQuery* d, const QString& shot = {}) {
  TShownDialog s;
  s.Header = d->HeaderLabel ? d->HeaderLabel->text() : QString();
  // the text of a message, or the table of an HTML one
  s.Text = (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText;
  for (TUlvekSVGButton* b : d->Buttons)
    if (b->objectName() != QLatin1String("btn_export")) s.Buttons << b->Caption();
  if (!shot.isEmpty()) s.Shot = SaveScreenshot(d, shot);
  return s;
}

// Answers the next dialog with its button at the index (0 the first), after
// reading it (and taking its screenshot when named).
void AnswerShownDialog(TShownDialog& shown, size_t button, const QString& shot = {}) {
  OnNextDialog([&shown, button, shot](TUlvekQuery* d) {
    shown = Read(d, shot);
    if (button < d->Buttons.size()) ClickButton(d->Buttons[button]);
  });
}

// Runs the action once the condition holds (checked every 20 ms, at most waitMs).
void WhenTrue(std::function<bool()> condition, std::function<void()> action, int waitMs = 10000) {
  QTimer::singleShot(20, TestScope(), [condition = std::move(condition), action = std::move(action), waitMs]() mutable {
    if (condition()) action();
    else if (waitMs > 0) WhenTrue(std::move(condition), std::move(action), waitMs - 20);
  });
}

QString StatusText(TvtEditForm& form, int panel) {
  TLabelPanel* p = form.StatusBar() ? form.StatusBar()->GetPanel(panel) : nullptr;
  return p ? p->Caption() : QString();
}

// Chooses the row and presses the delete button.
void DeleteRow(TvtEditForm& form, const QString& row) {
  ASSERT_TRUE(FocusRowWithText(form, row)) << "no row " << row.toStdString();
  ASSERT_TRUE(form.btn_del->isVisible()) << "an administrator sees no delete button";
  QTest::mouseClick(form.btn_del, Qt::LeftButton);
}

class EditListDeleteStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }
  // The list of a table, shown.
  TvtEditForm* Show(TMainForm& main, TDataModul& module, LoadData table) {
    TDialogConfirmer user;  // a message at the opening would be confirmed and told
    TvtEditForm* form = Open(module, &main, table, 0x01);
    EXPECT_TRUE(user.Shown.isEmpty()) << "the list said: " << user.Shown.join(" / ").toStdString();
    if (!form) return nullptr;
    form->resize(900, 520);
    form->show();
    if (!QTest::qWaitForWindowExposed(form)) return nullptr;
    if (!QTest::qWaitFor([&] { return form->Wrapper() && form->Wrapper()->VisibleCount() > 0; }, 5000))
      ADD_FAILURE() << "the list shows no rows";
    return form;
  }
  int LiveRows(const std::string& table, int64_t id, const std::string& schema = peer::SampleCustomerId) {
    int live = 0;
    for (const json& row : peer->Rows(table, schema))
      if (row.value("id", int64_t(0)) == id && row.value("state", int64_t(0)) != 0) ++live;
    return live;
  }
  int Requests(const std::string& function) {
    int n = 0;
    for (const peer::TPeerRequest& r : peer->Requests()) n += r.Function == function ? 1 : 0;
    return n;
  }
};

TEST_F(EditListDeleteStartTest, ASubstanceInTheRegisterShowsItsUsesAndAFreeOneGoesAfterTheQuestion) {
  TShownDialog used, free;
  bool opened = false, keptInGrid = false, goneFromGrid = false, listShot = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* form = Show(main, module, ldEccs);
    ASSERT_TRUE(form);
    opened = true;
    listShot = SaveScreenshot(form, "edit_list_substances");
    // the pigment two paints of Sklad Praha are made with: its uses, and No
    AnswerShownDialog(used, 1, "edit_list_delete_with_references");
    DeleteRow(*form, kPigment);
    keptInGrid = RowWithText(*form, kPigment) >= 0;
    // the free thinner: the plain question, and Yes
    AnswerShownDialog(free, 0, "edit_list_delete_question");
    DeleteRow(*form, kThinner);
    goneFromGrid = QTest::qWaitFor([&] { return RowWithText(*form, kThinner) < 0; }, 5000);
    module.VTFormList()->CloseFormOf(ldEccs);
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(listShot);
  // the question with the uses: the company, the register file and each item's number
  EXPECT_EQ(used.Header, QStringLiteral("Záznam je použit. Přesto smazat?"));
  EXPECT_TRUE(used.Text.contains(QStringLiteral("Sklad Praha"))) << used.Text.toStdString();
  EXPECT_TRUE(used.Text.contains(QStringLiteral("3887010")) && used.Text.contains(QStringLiteral("3887011")))
      << used.Text.toStdString();
  EXPECT_TRUE(used.Text.contains(QStringLiteral("Vzorová chemie s.r.o."))) << used.Text.toStdString();
  EXPECT_EQ(used.Buttons, (QStringList{QStringLiteral("Ano"), QStringLiteral("Ne")}));
  EXPECT_TRUE(used.Shot);
  EXPECT_TRUE(keptInGrid);
  EXPECT_EQ(LiveRows("eccs", kUsedPigment), 2) << "the substance said No to was deleted";
  // the plain question, then gone from the central server (both languages) and the list
  EXPECT_EQ(free.Header, QStringLiteral("Smazat vybrané položky?"));
  EXPECT_TRUE(free.Text.contains(kThinner)) << free.Text.toStdString();
  EXPECT_TRUE(free.Shot);
  EXPECT_EQ(LiveRows("eccs", kFreeThinner), 0);
  EXPECT_TRUE(goneFromGrid);
}

TEST_F(EditListDeleteStartTest, TheUserCancelsTheWaitForTheReferenceSearch) {
  // the search hangs; the user presses the list's cancel button while the list waits
  peer->SetFunctionHang("findinfiles", 4000, 1);
  bool opened = false, waited = false, waitShot = false, closed = false, usableAgain = false;
  QString waitText;
  uint8_t stateAfter = psAnswered;
  TShownDialog again;
  QStringList said;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* form = Show(main, module, ldEccs);
    ASSERT_TRUE(form);
    opened = true;
    auto user = std::make_unique<TDialogConfirmer>();  // any message would be confirmed and kept
    QPointer<TvtEditForm> list(form);
    WhenTrue([list] { return list && list->PendingState() == psWaiting && !StatusText(*list, 4).isEmpty(); },
             [&, list] {
               waited = true;
               waitText = StatusText(*list, 4);
               waitShot = SaveScreenshot(list, "edit_list_reference_wait");
               TUlvekSVGButton* cancel = list->btn_cancel->isVisible() ? list->btn_cancel : list->btn_close;
               QTest::mouseClick(cancel, Qt::LeftButton);
             });
    DeleteRow(*form, kPigment);
    closed = !list || !list->isVisible();
    if (list) stateAfter = list->PendingState();
    QTest::qWait(300);
    said = user->Shown;
    user.reset();
    // opened again, the list deletes as before: the question comes
    TvtEditForm* reopened = Show(main, module, ldEccs);
    ASSERT_TRUE(reopened);
    AnswerShownDialog(again, 1);
    DeleteRow(*reopened, kPigment);
    usableAgain = !again.Header.isEmpty();
    module.VTFormList()->CloseFormOf(ldEccs);
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(waited) << "the list never showed that it waits";
  EXPECT_TRUE(waitText.startsWith(QStringLiteral("Kontrola použití ."))) << waitText.toStdString();
  EXPECT_TRUE(waitShot);
  EXPECT_TRUE(closed) << "the cancel button did not close the list";
  EXPECT_EQ(stateAfter, psCancelled);
  EXPECT_TRUE(said.isEmpty()) << "a cancelled check says nothing: " << said.join(" / ").toStdString();
  EXPECT_EQ(LiveRows("eccs", kUsedPigment), 2);
  EXPECT_EQ(Requests("updatedata"), 0) << "a delete was sent after the cancel";
  EXPECT_TRUE(usableAgain) << "the list did not delete again after the cancel";
}

// A search that fails once is sent again and answers; one that fails twice
// ends with the connection error. Either way the list stays usable.
struct TFailedSearch {
  int Searches = 0;
  TShownDialog Shown;
  bool Visible = false, SearchWorks = false;
};

class EditListFailedSearchTest : public EditListDeleteStartTest {
 protected:
  TFailedSearch DeleteWhileTheSearchFails(int failures, const QString& shot) {
    peer->SetFunctionFault("findinfiles", 500, failures);
    TFailedSearch r;
    bool opened = false;
    EXPECT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
      TvtEditForm* form = Show(main, module, ldEccs);
      ASSERT_TRUE(form);
      opened = true;
      AnswerShownDialog(r.Shown, failures == 1 ? 1 : 0, shot);  // No to the question, Ok to the error
      DeleteRow(*form, kPigment);
      r.Searches = Requests("findinfiles");
      r.Visible = form->isVisible();
      // still usable: the search narrows the rows
      form->edt_search->setFocus();
      QTest::keyClicks(form->edt_search, "T2");
      r.SearchWorks = QTest::qWaitFor([&] { return form->Wrapper()->VisibleCount() == 1; }, 3000);
      module.VTFormList()->CloseFormOf(ldEccs);
    }));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(r.Visible);
    EXPECT_TRUE(r.SearchWorks) << "the list is not usable after the failed search";
    EXPECT_EQ(LiveRows("eccs", kUsedPigment), 2);
    return r;
  }
};

TEST_F(EditListFailedSearchTest, OneFailureIsRepeatedAndTheUsesAreShown) {
  const TFailedSearch r = DeleteWhileTheSearchFails(1, {});
  EXPECT_EQ(r.Searches, 2);
  EXPECT_EQ(r.Shown.Header, QStringLiteral("Záznam je použit. Přesto smazat?"));
  EXPECT_TRUE(r.Shown.Text.contains(QStringLiteral("3887010"))) << r.Shown.Text.toStdString();
}

TEST_F(EditListFailedSearchTest, TwoFailuresEndWithTheConnectionError) {
  const TFailedSearch r = DeleteWhileTheSearchFails(2, QStringLiteral("edit_list_reference_search_failed"));
  EXPECT_EQ(r.Searches, 2);
  EXPECT_TRUE((r.Shown.Header + r.Shown.Text).contains(QStringLiteral("Spojení s centrálním serverem selhalo")))
      << r.Shown.Header.toStdString() << " | " << r.Shown.Text.toStdString();
  EXPECT_TRUE(r.Shown.Shot);
}

TEST_F(EditListDeleteStartTest, OfTwoAdministratorsOneGoesAndTheLastStays) {
  TShownDialog asked, refused;
  bool opened = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* form = Show(main, module, ldUser);
    ASSERT_TRUE(form);
    opened = true;
    AnswerShownDialog(asked, 0);
    DeleteRow(*form, QStringLiteral("vedouci"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowWithText(*form, QStringLiteral("vedouci")) < 0; }, 5000));
    AnswerShownDialog(refused, 0, "edit_list_last_administrator");
    DeleteRow(*form, QStringLiteral("spravce"));
    module.VTFormList()->CloseFormOf(ldUser);
  }));
  ASSERT_TRUE(opened);
  EXPECT_EQ(asked.Header, QStringLiteral("Smazat vybrané položky?"));
  EXPECT_EQ(LiveRows("users", 3887060), 0) << "the second administrator was not deleted";
  EXPECT_TRUE((refused.Header + refused.Text).contains(QStringLiteral("Posledního správce nelze smazat")))
      << refused.Header.toStdString() << " | " << refused.Text.toStdString();
  EXPECT_TRUE(refused.Text.contains(QStringLiteral("spravce"))) << refused.Text.toStdString();
  EXPECT_FALSE(refused.Text.contains(QStringLiteral("TvtEditForm"))) << "the program's inside shown to the user";
  EXPECT_TRUE(refused.Shot);
  EXPECT_EQ(LiveRows("users", 2000001), 1);
}

TEST_F(EditListDeleteStartTest, AnSvhcListThatSubstancesCarryIsNotDeleted) {
  TShownDialog carried, unused;
  bool opened = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* form = Show(main, module, ldSVHC);
    ASSERT_TRUE(form);
    opened = true;
    AnswerShownDialog(carried, 0, "edit_list_svhc_in_use");
    DeleteRow(*form, QStringLiteral("Vlastní seznam R"));
    AnswerShownDialog(unused, 0);
    DeleteRow(*form, QStringLiteral("Vlastní seznam X"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowWithText(*form, QStringLiteral("Vlastní seznam X")) < 0; }, 5000));
    module.VTFormList()->CloseFormOf(ldSVHC);
  }));
  ASSERT_TRUE(opened);
  // Ok only, with the substances that carry the list
  EXPECT_EQ(carried.Header, QStringLiteral("Záznam nelze smazat"));
  EXPECT_EQ(carried.Buttons.size(), 1);
  EXPECT_TRUE(carried.Text.contains(kPigment) && carried.Text.contains(QStringLiteral("Ethanol")))
      << carried.Text.toStdString();
  EXPECT_TRUE(carried.Shot);
  EXPECT_EQ(LiveRows("svhc", 3887040), 2);
  EXPECT_EQ(unused.Header, QStringLiteral("Smazat vybrané položky?"));
  EXPECT_EQ(LiveRows("svhc", 3887041), 0);
}

TEST_F(EditListDeleteStartTest, AWorkplaceThatIsTheOnlyPlaceOfAProductStays) {
  constexpr int64_t kPraha = 3860101;
  TShownDialog refused, asked;
  bool opened = false;
  QString otherProducts;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    // the register file Sklad Praha opened as its tile opens it
    TSeam<IFileGridOpener>::Get()->OpenFileGrid(&main, kPraha);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.Metro()->Files()->Count() == 1; }, 10000));
    auto* grid = dynamic_cast<TFileGrid*>(main.Metro()->Files()->Files().back().Grid);
    ASSERT_TRUE(grid);
    TvtEditForm* form = Show(main, module, grid->WorkplaceTable());
    ASSERT_TRUE(form);
    opened = true;
    // the only workplace of the blue paint: refused, with that paint
    AnswerShownDialog(refused, 0, "edit_list_workplace_only_place");
    DeleteRow(*form, QStringLiteral("Příruční sklad"));
    // the showroom shares the violet paint with others: the question names the paint
    AnswerShownDialog(asked, 0);
    DeleteRow(*form, QStringLiteral("Vzorkovna"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowWithText(*form, QStringLiteral("Vzorkovna")) < 0; }, 5000));
    module.VTFormList()->CloseFormOf(grid->WorkplaceTable());
  }));
  ASSERT_TRUE(opened);
  const QString said = refused.Header + " | " + refused.Text;
  EXPECT_TRUE(said.contains(QStringLiteral("Provoz nelze smazat"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Barva modrá R1"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("Barva fialová R1"))) << "a product with other workplaces was listed";
  EXPECT_TRUE(refused.Shot);
  EXPECT_EQ(LiveRows("sklad_praha_aoulist", 3887020), 1);
  EXPECT_EQ(asked.Header, QStringLiteral("Záznam je použit. Přesto smazat?"));
  EXPECT_TRUE(asked.Text.contains(QStringLiteral("Barva fialová R1"))) << asked.Text.toStdString();
  EXPECT_EQ(LiveRows("sklad_praha_aoulist", 3887021), 0);
}

// A legislation row is deleted through the central server's job and leaves
// the list when the job's answer comes; a central server too busy to take the
// delete (503, also to the client's repeats) is told of and closes the list.
TEST_F(EditListDeleteStartTest, ALegislationRowGoesWhenTheServersJobAnswersAndA503ClosesTheList) {
  TShownDialog deleted, busyQuestion;
  bool opened = false, goneFromGrid = false, closedWhenBusy = false;
  QStringList busySaid;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* form = Show(main, module, ldLegislativa);
    ASSERT_TRUE(form);
    opened = true;
    AnswerShownDialog(deleted, 0);
    DeleteRow(*form, QStringLiteral("Chemický zákon"));
    goneFromGrid = QTest::qWaitFor([&] { return RowWithText(*form, QStringLiteral("Chemický zákon")) < 0; }, 10000);
    // now the central server is too busy, also for the client's repeats
    peer->SetFunctionFault("updatedata", 503, -1);
    QPointer<TvtEditForm> list(form);
    // the question is answered first; only then does the user confirm (and
    // keep) the message of the busy server, so that no one else takes the question
    std::optional<TDialogConfirmer> user;
    OnNextDialog([&](TUlvekQuery* d) {
      busyQuestion = Read(d);
      ClickButton(d->Buttons.front());
      user.emplace();
    });
    DeleteRow(*form, QStringLiteral("Nařízení REACH"));
    closedWhenBusy = QTest::qWaitFor([&] { return !list || !list->isVisible(); }, 10000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return user && !user->Shown.isEmpty(); }, 3000)) << "the busy server was not told of";
    if (user) busySaid = user->Shown;
    peer->SetFunctionFault("updatedata", 0);
    module.VTFormList()->CloseFormOf(ldLegislativa);
  }));
  ASSERT_TRUE(opened);
  EXPECT_EQ(deleted.Header, QStringLiteral("Smazat vybrané položky?"));
  EXPECT_TRUE(goneFromGrid) << "the deleted row stayed in the list";
  EXPECT_EQ(LiveRows("legislativa", 40002, peer::ReferenceSchema), 0);
  EXPECT_EQ(busyQuestion.Header, QStringLiteral("Smazat vybrané položky?"));
  EXPECT_TRUE(closedWhenBusy) << "the list stayed open after the 503";
  ASSERT_EQ(busySaid.size(), 1) << busySaid.join(" / ").toStdString();
  EXPECT_TRUE(busySaid.front().contains(QStringLiteral("Centrální server není dostupný")))
      << busySaid.front().toStdString();
  EXPECT_EQ(LiveRows("legislativa", 40003, peer::ReferenceSchema), 1);
}

}  // namespace
}  // namespace ulvek::test
