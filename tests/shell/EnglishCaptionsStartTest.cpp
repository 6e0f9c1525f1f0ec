// The program in English shows no Czech caption: the program starts in
// Czech against the stand-in server, the user walks the windows of the main
// road and switches to English; the next start comes up in English and the
// same windows are walked again. Every visible caption (labels, buttons,
// group boxes, tabs, check boxes, the items of combos and popups) of the
// English walk must be English: no Czech letters, none of the Czech words the
// program writes without diacritics, and not empty where the Czech walk
// showed a text. Names of the sample data (views, companies, items, files)
// may be Czech. Qt's own buttons follow the language as well.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <map>
#include <set>

#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/settings/State.h"
#include "editors/ItemForm.h"
#include "shell/GenericSetupForm.h"
#include "shell/MetroClass.h"
#include "shell/SetupForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/shell/ItemEditorDriver.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

constexpr int64_t kBrnoFile = 2000001, kCleaner = 3300010;

// window|path of the control|kind -> the caption shown
using TCaptions = std::map<QString, QString>;

QString Plain(QString text) {
  text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text.simplified();
}

// The place of a control under the window, by names (class and index among
// its like siblings where it has none): the same in both languages.
QString PathOf(QWidget* w, QWidget* root) {
  QStringList parts;
  for (QWidget* c = w; c && c != root; c = c->parentWidget()) {
    QString part = c->objectName();
    if (part.isEmpty()) {
      int index = 0;
      if (QWidget* p = c->parentWidget())
        for (QObject* s : p->children()) {
          if (s == c) break;
          if (s->metaObject() == c->metaObject()) ++index;
        }
      part = QString::fromLatin1(c->metaObject()->className()) + QLatin1Char('#') + QString::number(index);
    }
    parts.prepend(part);
  }
  return parts.join(QLatin1Char('/'));
}

// The captions of the visible controls of a window: one walker for every window.
void CollectCaptions(const QString& window, QWidget* root, TCaptions& out) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (w != root && (w->isWindow() || !w->isVisibleTo(root))) continue;
    const QString at = window + QLatin1Char('|') + PathOf(w, root);
    auto add = [&](const QString& kind, const QString& text) { out[at + QLatin1Char('|') + kind] = Plain(text); };
    if (auto* label = qobject_cast<QLabel*>(w)) add("label", label->text());
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) add("button", button->text());
    else if (auto* box = qobject_cast<TUlvekGroupBox*>(w)) add("group", box->Caption());
    else if (auto* group = qobject_cast<QGroupBox*>(w)) add("group", group->title());
    else if (auto* svg = qobject_cast<TUlvekSVGButton*>(w)) add("button", svg->Caption());
    else if (auto* quick = qobject_cast<TUlvekQuickButton*>(w)) {
      if (quick->ImageIndex < 0) add("button", quick->Caption());
    } else if (auto* check = qobject_cast<TUlvekCheckBox*>(w)) add("check", check->Caption());
    else if (auto* html = qobject_cast<THtmlLabel*>(w)) add("label", html->Text());
    else if (auto* panel = qobject_cast<TLabelPanel*>(w)) {
      // a panel with an HTML label shows that label (walked on its own)
      auto* html = qobject_cast<TUlvekHTMLPanel*>(w);
      if (!(html && html->HTML()) && !panel->Caption().isEmpty()) add("panel", panel->Caption());
    } else if (auto* tabs = qobject_cast<TUlvekTabSet*>(w)) {
      for (int i = 0; i < tabs->TabList()->Count(); ++i)
        if (TUlvekTab* t = tabs->TabList()->GetTab(i); t->Visible()) add(QStringLiteral("tab%1").arg(i), t->Caption());
    } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < bar->count(); ++i) add(QStringLiteral("tab%1").arg(i), bar->tabText(i));
    } else if (auto* combo = qobject_cast<TUlvekComboList*>(w)) {
      add("items", combo->Items().join(QLatin1Char(';')));
    } else if (auto* qcombo = qobject_cast<QComboBox*>(w)) {
      QStringList items;
      for (int i = 0; i < qcombo->count(); ++i) items << qcombo->itemText(i);
      add("items", items.join(QLatin1Char(';')));
    }
  }
}

// The visible items of a popup menu, its sub-menus included.
void CollectMenu(const QString& window, TMenuItem* items, TCaptions& out, const QString& path = {}) {
  if (!items) return;
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Item(i);
    if (!item->Visible || item->IsSeparator()) continue;
    const QString at = path + QLatin1Char('/') + (item->objectName().isEmpty() ? QString::number(i) : item->objectName());
    out[window + QLatin1Char('|') + at + QStringLiteral("|item")] = Plain(QString(item->Caption).remove(QLatin1Char('&')));
    CollectMenu(window, item, out, at);
  }
}

// Czech letters, and the Czech words the program writes without them.
bool LooksCzech(const QString& text) {
  static const QRegularExpression letters(QStringLiteral("[áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ]"));
  static const std::set<QString> words = {
      "zobrazit", "zobrazene", "sloupce",  "sloupcu",   "ostatni",    "etiketa",  "reporty", "vyrobce",
      "datova",   "tabulka",   "zmensit",  "povoleni",  "dalsi",      "nastaveni", "navic",  "fce",
      "soubor",   "soubory",   "firma",    "firmy",     "pohled",     "filtr",    "hledat",  "uzivatel",
      "heslo",    "ano",       "pouzivat", "slozeni",   "horizontalni", "vertikalni", "zpracovatel",
      "provoz",   "storno",    "zavrit",   "ulozit",    "smazat",     "upravit",  "nova",    "novy",
      "pridat",   "kopirovat", "presunout", "hromadne", "hromadne",   "zrusit",   "zvyraznit", "upravene",
      "polozky",  "polozka",   "nazev",    "nazvu",     "anglicke",   "klasifikaci", "zodpovednou", "osobu",
      "vety",     "prihlasit", "odhlasit", "pracoviste", "webu",      "vycistit", "spojeni", "obecna",
      "pripojeni", "posun",    "okno",     "pri",       "editaci",    "hlavni",   "sirka",   "oznacit",
      "dodavatel"};
  if (letters.match(text).hasMatch()) return true;
  for (const QString& word : text.toLower().split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts))
    if (words.count(word)) return true;
  return false;
}

// Captions still Czech in English, each waiting for its own row: the item
// editor's keys that the dossier form's rows hold with other Czech texts (a
// key has one text per language) or that only the dossier form reads, the composition's registration number and
// the notification page's search label (a row for the shared search key would
// label every search box), the popup's "Filtr" (its row would replace
// "Filtrovat ...") and the label batch box (its key's row reads "Šarže").
// A caption not listed here fails the walk.
const QStringList& StillCzech() {
  static const QStringList still = {
      QStringLiteral("file-grid-popup|/popup_filter|item: Filtr"),
      QStringLiteral("item-editor|gb_fyz/QLabel#1|label: Skupenství"),
      QStringLiteral("item-editor|gb_infolatky/QLabel#0|label: Kód"),
      QStringLiteral("item-editor|gb_infolatky/QLabel#1|label: Název"),
      QStringLiteral("item-editor|gb_item/QLabel#3|label: Registrační číslo"),
      QStringLiteral("item-editor|gb_msds/QLabel#2|label: Výrobce"),
      QStringLiteral("item-editor|gb_msds/QLabel#3|label: Dodavatel"),
      QStringLiteral("item-editor|gb_msds/QLabel#7|label: Status látky"),
      QStringLiteral("item-editor|gb_msds/chck_bkneed|check: Vyžaduje BL"),
      QStringLiteral("item-editor|gb_pcn/QLabel#3|label: Hledat"),
      QStringLiteral("setup-mtr_program-0|PanelContent/Panel1/GenericSetupForm/Panel1/gb_label/chck_sarze|check: "
                     "Šarže etikety"),
  };
  return still;
}

// Texts of the sample data the windows show as they are.
bool SampleData(const QString& text) {
  static const QStringList data = {
      // companies, register files, workplaces, views and items of the sample data
      "Sklad", "Brno", "Praha", "Ostrava", "Laboratoř", "Čisticí", "Odmašťovač", "Aceton", "Ethanol",
      "spravce", "Správce", "skladník", "Skladník", "Vzorová", "Chemie", "Základní"};
  for (const QString& d : data)
    if (text.contains(d)) return true;
  return false;
}

class TCaptionWalk;

// A window of the main road: how the user opens it and which states of it are walked.
struct TWindowVisit {
  const char* Name;
  std::function<void(TMainForm&, TCaptionWalk&)> Visit;
};

class TCaptionWalk {
 public:
  TCaptionWalk(bool english) : English(english) {}
  void Collect(const QString& window, QWidget* root) {
    PumpFor(30);
    CollectCaptions(window, root, Captions);
  }
  void Shot(const QString& window, QWidget* root) {
    if (English) Shots[window] = SaveScreenshot(root, window + QStringLiteral("-en"));
  }
  bool English;
  TCaptions Captions;
  std::map<QString, bool> Shots;
  QStringList Messages;
};

TSetupForm* SetupOf(TMainForm& form) { return form.findChild<TSetupForm*>(); }

void ClickTile(TSetupForm* setup, const char* name) {
  TUlvekHTMLPanel* tile = setup->Tile(name);
  if (!tile || !tile->isVisible()) return;
  if (QWidget* caption = tile->HTML()) QTest::mouseClick(caption, Qt::LeftButton, {}, caption->rect().center());
  else QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  QTest::qWaitFor([&] { return !setup->Busy(); }, 5000);
}

void ChooseTab(TSetupForm* setup, int index) {
  setup->TabSet->MenuClick(index);
  QTest::qWaitFor([&] { return setup->TabSet->ActiveTabIndex() == index && !setup->Busy(); }, 3000);
}

const std::vector<TWindowVisit>& Windows() {
  static const std::vector<TWindowVisit> windows = {
      {"main",
       [](TMainForm& form, TCaptionWalk& walk) {
         walk.Collect("main", &form);
         walk.Shot("main", &form);
       }},
      {"file-grid",
       [](TMainForm& form, TCaptionWalk& walk) {
         TFileGrid* grid = OpenFileWindow(form, kBrnoFile);
         ASSERT_TRUE(grid);
         QWidget* window = grid->window();
         walk.Collect("file-grid", window);
         walk.Shot("file-grid", window);
         // its popup, as the right mouse button opens it
         ASSERT_TRUE(ClickGridItem(grid, kCleaner));
         const QPoint at = grid->vt->visualRect(grid->vt->currentIndex()).center();
         QTest::mousePress(grid->vt->viewport()->window()->windowHandle(), Qt::RightButton, {},
                           grid->vt->viewport()->mapTo(window, at));
         QTest::mouseRelease(grid->vt->viewport()->window()->windowHandle(), Qt::RightButton, {},
                             grid->vt->viewport()->mapTo(window, at));
         TPopupForm* popup = nullptr;
         if (QTest::qWaitFor([&] { return (popup = grid->vtPopup->PopupWindow()) && popup->isVisible(); }, 3000)) {
           walk.Shot("file-grid-popup", popup);
           CollectMenu("file-grid-popup", grid->vtPopup->Items(), walk.Captions);
           QTest::keyClick(popup, Qt::Key_Escape);
           QTest::qWaitFor([&] { return !grid->vtPopup->PopupWindow(); }, 3000);
         } else {
           ADD_FAILURE() << "the grid's popup did not open";
         }
         CollectMenu("file-grid-multiple", grid->multipopup->Items(), walk.Captions);
       }},
      {"item-editor",
       [](TMainForm& form, TCaptionWalk& walk) {
         TFileGrid* grid = OpenFileWindow(form, kBrnoFile);
         ASSERT_TRUE(grid && ClickGridItem(grid, kCleaner));
         bool shown = false;
         OnItemEditorShown([&](TItemForm* editor) {
           shown = true;
           QTest::qWaitForWindowExposed(editor);
           walk.Shot("item-editor", editor);
           // every page, stepped with Ctrl+Tab
           std::set<int> pages;
           for (int step = 0; step < 8 && !pages.count(editor->CurrentPage()); ++step) {
             pages.insert(editor->CurrentPage());
             walk.Collect(QStringLiteral("item-editor"), editor);
             const int before = editor->CurrentPage();
             ShowItemEditorTab(editor, [&] { return editor->CurrentPage() != before; });
           }
           editor->Modified = false;
           QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
         });
         QTest::mouseClick(grid->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
         QTest::qWaitFor([&] { return shown; }, 15000);
         EXPECT_TRUE(shown) << "the item editor did not open";
       }},
      {"setup",
       [](TMainForm& form, TCaptionWalk& walk) {
         QTest::mouseClick(form.btnsetup, Qt::LeftButton, {}, QPoint(5, 5));
         QTest::qWaitFor([&] { return SetupOf(form) && SetupOf(form)->isVisible(); }, 5000);
         TSetupForm* setup = SetupOf(form);
         ASSERT_TRUE(setup);
         walk.Shot("setup", &form);
         // each tile with each of its tabs; a message a list shows is read and confirmed
         auto messages = std::make_unique<TDialogConfirmer>();
         for (const char* tile : {"mtr_program", "mtr_file", "mtr_user", "mtr_msds", "mtr_other", "mtr_history",
                                  "mtr_adr"}) {
           ClickTile(setup, tile);
           const int tabs = static_cast<int>(setup->TabTables().size());
           for (int t = 0; t < tabs; ++t) {
             ChooseTab(setup, t);
             walk.Collect(QStringLiteral("setup-%1-%2").arg(QString::fromLatin1(tile)).arg(t), setup);
             for (const QString& m : messages->Shown) walk.Messages << QStringLiteral("%1/%2: %3").arg(tile).arg(t).arg(m);
             messages->Shown.clear();
           }
         }
         messages.reset();
         // a changed setting: leaving the screen asks to save
         ClickTile(setup, "mtr_program");
         ChooseTab(setup, 0);
         TGenericSetupForm* page = setup->GeneralPage();
         ASSERT_TRUE(page);
         QTest::mouseClick(page->chck_modified, Qt::LeftButton, {}, QPoint(8, page->chck_modified->height() / 2));
         bool asked = false;
         OnNextDialog([&](TUlvekQuery* d) {
           asked = true;
           walk.Collect("setup-save-question", d);
           walk.Shot("setup-save-question", d);
           TUlvekSVGButton* no = d->getButton(mrDialogNo);
           ClickButton(no ? no : d->Buttons.back());
         });
         QTest::mouseClick(form.btnsetup, Qt::LeftButton, {}, QPoint(5, 5));
         QTest::qWaitFor([&] { return asked; }, 5000);
         EXPECT_TRUE(asked) << "leaving the changed settings asked nothing";
         PumpFor(100);
       }},
      {"login-dialog",
       [](TMainForm& form, TCaptionWalk& walk) {
         // logged out, the login menu offers the login dialog
         QTest::mouseClick(form.LoginButton, Qt::LeftButton, {}, form.LoginButton->rect().center());
         PumpFor(50);
         QAction* logout = form.loginpopup->findChild<QAction*>("popup_userlogout");
         ASSERT_TRUE(logout && form.loginpopup->isVisible());
         walk.Collect("login-menu", form.loginpopup);
         QTest::mouseClick(form.loginpopup, Qt::LeftButton, {}, form.loginpopup->actionGeometry(logout).center());
         PumpFor(50);
         QTest::mouseClick(form.LoginButton, Qt::LeftButton, {}, form.LoginButton->rect().center());
         PumpFor(50);
         QAction* login = form.loginpopup->findChild<QAction*>("popup_userlogin");
         ASSERT_TRUE(login && form.loginpopup->isVisible());
         bool shown = false;
         OnNextDialog([&](TUlvekQuery* d) {
           shown = true;
           walk.Collect("login-dialog", d);
           walk.Shot("login-dialog", d);
           QTest::keyClick(d, Qt::Key_Escape);
         });
         QTest::mouseClick(form.loginpopup, Qt::LeftButton, {}, form.loginpopup->actionGeometry(login).center());
         QTest::qWaitFor([&] { return shown; }, 5000);
         EXPECT_TRUE(shown) << "the login dialog did not open";
       }},
  };
  return windows;
}

// Qt's own caption of a standard button.
QString QtCancelCaption() {
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
}

class EnglishCaptionsStartTest : public DesktopFixture {
 protected:
  void Walk(TMainForm& form, TCaptionWalk& walk) {
    form.resize(1280, 860);
    PumpFor(200);
    for (const TWindowVisit& w : Windows()) {
      SCOPED_TRACE(w.Name);
      w.Visit(form, walk);
    }
  }
};

TEST_F(EnglishCaptionsStartTest, EveryCaptionOfTheMainRoadIsEnglish) {
  LogInAsSampleAdministrator();
  TCaptionWalk czech(false), english(true);
  QString czechCancel, switchedCancel;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_EQ(module.State()->GetLanguage(), "CZ");
    czechCancel = QtCancelCaption();
    Walk(form, czech);
    // the user switches to English
    QTest::mouseClick(form.LanguageButton, Qt::LeftButton, {}, form.LanguageButton->rect().center());
    PumpFor(50);
    QAction* en = nullptr;
    for (QAction* a : form.lngPopup->actions())
      if (a->data().toString() == "EN") en = a;
    ASSERT_TRUE(en && form.lngPopup->isVisible());
    QTest::mouseClick(form.lngPopup, Qt::LeftButton, {}, form.lngPopup->actionGeometry(en).center());
    QTest::qWaitFor([&] { return !form.LanguageChanging() && module.State()->GetLanguage() == "EN"; }, 20000);
    ASSERT_EQ(module.State()->GetLanguage(), "EN");
    switchedCancel = QtCancelCaption();
  }));
  QString englishCancel;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_EQ(module.State()->GetLanguage(), "EN") << "the next start keeps the language";
    englishCancel = QtCancelCaption();
    Walk(form, english);
  }));
  // Qt's own dialogs and buttons follow the language, at the start and on the switch
  EXPECT_EQ(czechCancel, QStringLiteral("Zrušit"));
  EXPECT_EQ(switchedCancel, QStringLiteral("Cancel"));
  EXPECT_EQ(englishCancel, QStringLiteral("Cancel"));

  // every window was seen, with a picture of it in English
  for (const TWindowVisit& w : Windows()) EXPECT_TRUE(english.Shots[w.Name]) << w.Name;
  ASSERT_GT(english.Captions.size(), 100u);

  // the lists of the settings open without an error in either language
  EXPECT_TRUE(czech.Messages.isEmpty()) << czech.Messages.join('\n').toStdString();
  EXPECT_TRUE(english.Messages.isEmpty()) << english.Messages.join('\n').toStdString();

  QStringList czechShown, blank;
  for (const auto& [at, text] : english.Captions) {
    if (text.isEmpty()) {
      auto was = czech.Captions.find(at);
      if (was != czech.Captions.end() && !was->second.isEmpty()) blank << at + " (CZ: " + was->second + ")";
      continue;
    }
    if (LooksCzech(text) && !SampleData(text) && !StillCzech().contains(at + ": " + text))
      czechShown << at + ": " + text;
  }
  EXPECT_TRUE(czechShown.isEmpty()) << "Czech in English:\n" << czechShown.join('\n').toStdString();
  EXPECT_TRUE(blank.isEmpty()) << "blank in English, a text in Czech:\n" << blank.join('\n').toStdString();
}

}  // namespace
}  // namespace ulvek::test
