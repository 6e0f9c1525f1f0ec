// The ribbon and the list tiles after the program's own start against the
// stand-in server, driven as a user does: the tiles open their lists, the
// file button lists the companies and their register files (one company for
// a restricted user), a file is chosen and chosen again, the UFI decoder
// shows what a code encodes, a module without its window in this build says
// so, and the label button needs an open register file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "reports/forms/ReportForm.h"
#include "controls/ButtonedEdit.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ProgramVersion.h"
#include "data/store/DataSets.h"
#include "server/Ufi.h"
#include "shell/FileClass.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/FileGrid.h"

namespace ulvek::test {
namespace {

// The sample data: the second company and its two register files.
constexpr int64_t kOstravaStore = 3892002;

QStringList ActionTexts(const QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isVisible()) out << a->text();
  return out;
}

QAction* ActionWithText(const QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// The user clicks an item of an open menu.
void ClickAction(QMenu* menu, QAction* action) {
  ASSERT_TRUE(menu && action);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// The user steps onto a company with the arrow keys and opens its sub-menu.
QMenu* OpenSubMenu(QMenu* menu, QAction* action) {
  if (!menu || !action || !action->menu()) return nullptr;
  for (int i = 0; i < menu->actions().size() && menu->activeAction() != action; ++i)
    QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Right);
  QTest::qWaitFor([&] { return action->menu()->isVisible(); }, 3000);
  return action->menu()->isVisible() ? action->menu() : nullptr;
}

// The text the next dialog shows; it is then closed with its first button.
void ReadNextDialog(QString& text, int waitMs = 10000) {
  OnNextDialog(
      [&text](TUlvekQuery* d) {
        text = d->TextLabel ? d->TextLabel->text() : QString();
        ClickButton(d->Buttons.empty() ? nullptr : d->Buttons.front());
      },
      nullptr, waitMs);
}

// The user types a code into the next input dialog and confirms it; the
// text of the dialog that follows is kept (its HTML when it shows HTML).
void EnterCode(const QString& code, QString& shownText, const QString& screenshot) {
  OnNextDialog([code, &shownText, screenshot](TUlvekQuery* d) {
    auto* edit = d->findChild<TUlvekEdit*>("edt_0");
    ASSERT_TRUE(edit);
    edit->setText(code);
    ClickButton(ButtonCaptioned(d, "Ok"));
    OnNextDialog(
        [&shownText, screenshot](TUlvekQuery* shown) {
          shownText = !shown->HTMLText.isEmpty() ? shown->HTMLText
                      : shown->TextLabel         ? shown->TextLabel->text()
                                                 : shown->MessageText;
          SaveScreenshot(shown, screenshot);
          ClickButton(shown->Buttons.empty() ? nullptr : shown->Buttons.front());
        },
        d);
  });
}

// The main window with the open menu and its open sub-menu drawn where they show.
QImage WindowWithMenus(TMainForm& form, const std::vector<QMenu*>& menus) {
  QImage image = form.grab().toImage();
  QPainter p(&image);
  for (QMenu* m : menus)
    if (m && m->isVisible()) p.drawPixmap(form.mapFromGlobal(m->pos()), m->grab());
  return image;
}

class CentralMenuStartTest : public DesktopFixture {
 protected:
  void LogInAs(const char* user, const char* password) { args << "/user" << user << "/pass" << password; }
};

TEST_F(CentralMenuStartTest, TheTilesOpenTheSafetyDataSheetsAndTheSubstanceCatalogue) {
  LogInAs("reditel", "reditel-sample-2026");
  std::vector<int> tables;
  bool shot = false, mainShot = false, busyMeanwhile = false;
  QWidget* secondList = nullptr;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    mainShot = SaveScreenshot(&form, "central_menu_main_window");
    for (TUlvekHTMLPanel* tile : {form.mtr_msdsmain, form.mtr_eccs}) {
      WhenModal<TvtEditForm>([&](TvtEditForm* list) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list));
        tables.push_back(list->Table());
        if (tables.size() == 1) {
          shot = SaveScreenshot(list, "central_menu_msds_list");
          // a second click while the first list is open is ignored
          busyMeanwhile = form.AppBusy;
          QTest::mouseClick(form.mtr_eccs, Qt::LeftButton, {}, QPoint(3, 3));
          QTest::qWait(50);
          if (QApplication::activeModalWidget() != list) secondList = QApplication::activeModalWidget();
        }
        list->close();
      });
      QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(3, 3));  // beside its caption
      EXPECT_FALSE(form.AppBusy) << "the busy flag stays set after the list";
    }
  }));
  EXPECT_EQ(tables, (std::vector<int>{ldMSDS, ldEccs}));
  EXPECT_TRUE(shot);
  EXPECT_TRUE(mainShot);
  EXPECT_TRUE(busyMeanwhile) << "the window is not busy while a list is open";
  EXPECT_EQ(secondList, nullptr) << "a second click opened a second list";
}

TEST_F(CentralMenuStartTest, TheFileButtonListsBothCompaniesWithTheirFilesAndOpensOneOnce) {
  LogInAs("reditel", "reditel-sample-2026");
  QStringList companies, ostrava;
  bool shot = false, opened = false;
  int openFiles = 0, openFilesAgain = 0;
  QString label;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // without an open file the label window has no item to label
    ReadNextDialog(label);
    form.btn_label->Click();
    QTest::qWaitFor([&] { return !label.isEmpty(); }, 3000);

    QTest::mouseClick(form.btn_filemain, Qt::LeftButton, {}, form.btn_filemain->rect().center());
    QMenu* menu = form.menupopup;
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 3000)) << "the file menu did not drop down";
    companies = ActionTexts(menu);
    QAction* bystra = ActionWithText(menu, "Bystrá chemie a.s. (závod Ostrava)");
    QMenu* files = OpenSubMenu(menu, bystra);
    ASSERT_TRUE(files) << companies.join(" | ").toStdString();
    ostrava = ActionTexts(files);
    shot = SaveArtefact(WindowWithMenus(form, {menu, files}), "central_menu_file_menu");
    ClickAction(files, ActionWithText(files, "Sklad Ostrava"));
    opened = QTest::qWaitFor(
        [&] {
          for (QWidget* w : QApplication::allWidgets())
            if (auto* g = qobject_cast<TFileGrid*>(w);
                g && g->FileID() == kOstravaStore && !g->Closing() && g->Binding() && !g->Opening())
              return true;
          return false;
        },
        10000);
    openFiles = form.Metro()->Files()->Count();
    // chosen again: its tab is activated, no second window
    QTest::mouseClick(form.btn_filemain, Qt::LeftButton, {}, form.btn_filemain->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 3000));
    QAction* company = ActionWithText(menu, "Bystrá chemie a.s. (závod Ostrava)");
    QMenu* again = OpenSubMenu(menu, company);
    ASSERT_TRUE(again) << ActionTexts(menu).join(" | ").toStdString() << " " << (company && company->menu());
    QAction* store = ActionWithText(again, "Sklad Ostrava");
    EXPECT_TRUE(store && store->isChecked()) << "the open file is not checked";
    ClickAction(again, store);
    QTest::qWait(200);
    openFilesAgain = form.Metro()->Files()->Count();
  }));
  EXPECT_EQ(companies.mid(0, 2), QStringList({"Bystrá chemie a.s. (závod Ostrava)", "Vzorová chemie s.r.o."}));
  EXPECT_EQ(ostrava.mid(0, 2), QStringList({"Laboratoř Ostrava", "Sklad Ostrava"}));
  EXPECT_TRUE(shot);
  EXPECT_TRUE(opened) << "the chosen register file did not open";
  EXPECT_EQ(openFiles, 1);
  EXPECT_EQ(openFilesAgain, 1) << "a file chosen again was opened twice";
  EXPECT_EQ(label, "Tato funkce vyžaduje otevřený soubor registru.");
}

TEST_F(CentralMenuStartTest, ARestrictedUserSeesOnlyTheFilesOfHisCompany) {
  LogInAs("technik", "technik-sample-2026");
  QStringList items;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    QTest::mouseClick(form.btn_filemain, Qt::LeftButton, {}, form.btn_filemain->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000));
    items = ActionTexts(form.menupopup);
    SaveArtefact(WindowWithMenus(form, {form.menupopup}), "central_menu_file_menu_restricted");
    form.menupopup->close();
  }));
  // one company: its files straight in the menu, no company, no edit item without the right
  EXPECT_EQ(items, QStringList({"Laboratoř Ostrava", "Sklad Ostrava"}));
}

TEST_F(CentralMenuStartTest, TheUfiDecoderAndAReportWithoutItsWindow) {
  LogInAs("reditel", "reditel-sample-2026");
  const QString ufi = GenerateUFI("CZ12345678", 4711);
  QString details, notAvailable, malformed;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    auto chooseOther = [&](const char* name) {
      QTest::mouseClick(form.btn_reportother, Qt::LeftButton, {}, form.btn_reportother->rect().center());
      ASSERT_TRUE(QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000));
      QAction* item = form.menupopup->findChild<QAction*>(name);
      ASSERT_TRUE(item) << name;
      ClickAction(form.menupopup, item);
    };
    // the code asked for, then what it encodes
    EnterCode(ufi, details, "central_menu_ufi_details");
    chooseOther("btn_ufi");
    QTest::qWaitFor([&] { return !details.isEmpty(); }, 10000);
    // a malformed code: the decoder's error, nothing else
    EnterCode("ABC", malformed, "central_menu_ufi_malformed");
    chooseOther("btn_ufi");
    QTest::qWaitFor([&] { return !malformed.isEmpty(); }, 10000);
    // the water-hazard report opens its dialog, which closes with its button
    auto* poll = new QTimer(&form);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, &form, [poll, &notAvailable] {
      auto* dialog = qobject_cast<TReportForm*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      notAvailable = dialog->ReportCaption;
      QTest::mouseClick(dialog->btn_close, Qt::LeftButton, {}, QPoint(5, 5));
    });
    poll->start();
    chooseOther("btn_replzv");
    QTest::qWaitFor([&] { return !notAvailable.isEmpty() && !QApplication::activeModalWidget(); }, 10000);
    EXPECT_FALSE(form.AppBusy);
  }));
  EXPECT_TRUE(details.contains("CZ12345678")) << details.toStdString();
  EXPECT_TRUE(details.contains("Chemie Vzorek a.s.")) << details.toStdString();
  EXPECT_FALSE(malformed.isEmpty());
  EXPECT_FALSE(malformed.contains("Chemie Vzorek")) << malformed.toStdString();
  EXPECT_EQ(notAvailable, QStringLiteral("Report LZV")) << "the water-hazard report showed no dialog";
}

TEST_F(CentralMenuStartTest, TheRibbonShowsItsPicturesAndCaptionsInBothLanguagesAndTheBuildsVersion) {
  LogInAs("reditel", "reditel-sample-2026");
  QString title;
  QStringList czech, english;
  bool pictures = true;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    title = form.windowTitle();
    auto captions = [&form] {
      QStringList out;
      for (TUlvekSVGButton* b : {form.btn_filemain, form.btn_repuser, form.btn_repacc, form.btn_risk, form.btn_label,
                                 form.btn_svhc, form.btn_cmr, form.btn_reportother})
        out << b->Caption();
      return out;
    };
    for (TUlvekSVGButton* b : form.ModuleButtons) pictures = pictures && !b->GetSVGText().isEmpty();
    czech = captions();
    EXPECT_TRUE(SaveScreenshot(&form, "central_menu_ribbon_cz"));
    QTest::mouseClick(form.LanguageButton, Qt::LeftButton, {}, form.LanguageButton->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.lngPopup->isVisible(); }, 3000));
    QAction* en = nullptr;
    for (QAction* a : form.lngPopup->actions())
      if (a->data().toString() == "EN") en = a;
    ClickAction(form.lngPopup, en);
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.AppSetting.Language == "EN" && !form.LanguageChanging(); }, 20000));
    QTest::qWait(100);
    english = captions();
    EXPECT_TRUE(SaveScreenshot(&form, "central_menu_ribbon_en"));
  }));
  EXPECT_EQ(title, "ULVEK v " + ProgramVersion());
  EXPECT_TRUE(pictures) << "a module button without its picture";
  EXPECT_EQ(czech, QStringList({"Vyberte soubor", "Filtry", "Závažné havárie", "Karty", "Etikety", "Látky SVHC",
                                "Přeprava", "Další reporty"}));
  EXPECT_EQ(english, QStringList({"Choose a file", "Filters", "Major accidents", "Cards", "Labels", "SVHC substances",
                                  "Transport", "Other reports"}));
}

TEST_F(CentralMenuStartTest, WithoutALoginATileOpensNothing) {
  LogInAs("reditel", "reditel-sample-2026");
  QString refusal;
  bool listShown = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    // the user logs out from the login menu
    QTest::mouseClick(form.LoginButton, Qt::LeftButton, {}, form.LoginButton->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.loginpopup->isVisible(); }, 3000));
    ClickAction(form.loginpopup, form.loginpopup->findChild<QAction*>("popup_userlogout"));
    WhenModal<TvtEditForm>([&](TvtEditForm* list) {
      listShown = true;
      list->close();
    }, 1500);
    ReadNextDialog(refusal, 3000);
    QTest::mouseClick(form.mtr_eccs, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWaitFor([&] { return !refusal.isEmpty(); }, 3000);
    QTest::qWait(100);
    EXPECT_FALSE(form.AppBusy);
  }));
  EXPECT_FALSE(refusal.isEmpty()) << "no refusal shown";
  EXPECT_FALSE(listShown) << "a list opened without a login";
}

}  // namespace
}  // namespace ulvek::test
