// The legislation list through the program's own start against the stand-in
// server, with the window connected as the program's main connects it: the
// home tile opens the list, the filters narrow it, documents open in the
// reader, are searched, exported to PDF through the export dialog, and
// closing them returns to the list.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include "browser/LegislativaForm.h"
#include "browser/LegitWebbrowser.h"
#include "browser/WebBrowser.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "modules/legislation/forms/FileExportForm.h"
#include "tests/browser/PageDriver.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/MenuSteps.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

// The ids stand in the same order in which LegislationRowsShown probes them, so the expected
// vectors below can be compared directly. The filter tests rest on the types and parts noted
// beside each id.
constexpr int64_t kSafetySheets = 3914001;  // type 1, parts 1 and 3
constexpr int64_t kDetergents = 3914002;    // type 2, part 2
constexpr int64_t kStorage = 3914003;       // type 2, part 8 (outside the default parts)
constexpr int64_t kNotice = 3914004;        // type 4 (outside the default types), part 1
constexpr int64_t kNoParts = 3914005;       // type 1, no parts
constexpr int64_t kPackaging = 3914006;     // type 1, part 2

// Logs in, connects the legislation window and drives it from the main window. The tests hand
// their steps to WithLegislationList, which runs them while the list is open, and they check most
// results after it has closed.
class LegislationListStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before logging in on a half-built fixture.
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
    // as the program's main connects it
    ConnectLegislationWindow();
  }

  // Opens the list from the home tile and runs the steps on it.
  bool WithLegislationList(const std::function<void(TvtLegislativaForm&)>& steps) {
    // Stays false if the modal handler never runs, so the caller can tell a list that did not open
    // from a main window that ran normally.
    bool shown = false;
    const bool ran = RunWithMainWindow([&](TMainForm& main, TDataModul&) {
      // The handler is registered before the click on the tile, because the click opens the list
      // as a modal window and the steps have to run while it is up.
      WhenModal<TvtLegislativaForm>([&](TvtLegislativaForm* form) {
        shown = QTest::qWaitForWindowExposed(form);
        form->resize(1100, 760);
        // Rows may arrive after the window is exposed, so wait up to 10 seconds for them. Without
        // rows the steps are skipped and a failure is recorded, but the function can still return
        // true: its result only says that the window appeared.
        if (!QTest::qWaitFor([&] { return form->Wrapper() && form->Wrapper()->VisibleCount() > 0; }, 10000))
          ADD_FAILURE() << "the list shows no rows";
        else steps(*form);
        // Runs also when a step gave up on an ASSERT, since that returns only from the steps'
        // lambda. Without it the list would stay open and hold up the main window's run.
        form->close();
      });
      QTest::mouseClick(main.mtr_legislativa, Qt::LeftButton, {}, QPoint(3, 3));
    });
    return ran && shown;
  }
};

// A row that the list does not hold and a row hidden by a filter both count as not shown. A null
// wrapper is treated like a missing row.
bool LegislationRowShown(TvtLegislativaForm& form, int64_t id) {
  TVgWrap* wrap = form.Wrapper();
  const int node = wrap ? wrap->FindNodeByID(id) : -1;
  // The sign is tested first: a node of -1 cast to size_t would become a huge index.
  return node >= 0 && !wrap->Tree()->Nodes[static_cast<size_t>(node)].Hidden;
}

// Probes a fixed set of ids instead of walking the grid, so the result does not depend on the
// grid's sorting. 40001 is in none of the expected vectors, so its appearance would fail a
// comparison.
std::vector<int64_t> LegislationRowsShown(TvtLegislativaForm& form) {
  std::vector<int64_t> shown;
  for (int64_t id : {kSafetySheets, kDetergents, kStorage, kNotice, kNoParts, kPackaging, int64_t(40001)})
    if (LegislationRowShown(form, id)) shown.push_back(id);
  return shown;
}

// Checks the rows of a pick list that show the texts (and unchecks nothing).
void CheckPickRows(TvtForm& list, const QStringList& texts) {
  for (const QString& text : texts) {
    ASSERT_TRUE(FocusRowWithText(list, text)) << "the pick list has no " << text.toStdString();
    // The rectangle is in viewport coordinates, so it is read only after the row was focused,
    // which may scroll the list. The click goes 10 pixels in from the left edge of the first
    // column, at the row's mid height.
    const QRect cell = list.vt->visualRect(list.vt->model()->index(RowWithText(list, text), 0));
    QTest::mouseClick(list.vt->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
  }
}

// Runs the action on the pick list shown over the legislation list (from
// inside its modal loop).
void OnLegislationPickShown(QWidget* over, std::function<void(TvtForm*)> action, int waitMs = 10000) {
  // Polls every 20 ms by starting itself again with 20 ms less, so the default 10000 allows about
  // 500 tries. When the time is used up it stops without a failure; the caller has to notice that
  // its action did not run. The lambda is mutable so that the action can be moved on to the next
  // try.
  QTimer::singleShot(20, TestScope(), [over, action = std::move(action), waitMs]() mutable {
    auto* pick = qobject_cast<TvtForm*>(QApplication::activeModalWidget());
    // The legislation list is itself a modal window and remains the active one until the pick
    // opens, so it must not be taken for the pick.
    if (!pick || pick == over || !pick->isVisible()) {
      if (waitMs > 0) OnLegislationPickShown(over, std::move(action), waitMs - 20);
      return;
    }
    // The action may close and destroy the pick, so the later cleanup holds a guarded pointer,
    // which turns null in that case.
    QPointer<TvtForm> guard(pick);
    action(pick);
    // If the action left the pick open, for instance because its OK click had no effect, it is
    // closed on the next turn of the event loop so that its modal loop can end.
    QTimer::singleShot(0, TestScope(), [guard] {
      if (guard && guard->isVisible()) guard->close();
    });
  });
}

// A pick through the filter edit's button, as a user does.
void PickInFilter(TUlvekEdit* edit, const QStringList& texts, const QString& shot) {
  // Set only from within the pick's own loop. The action is scheduled before the button is clicked
  // because the click does not come back until the pick is closed.
  bool listShown = false;
  OnLegislationPickShown(edit->window(), [&](TvtForm* list) {
    listShown = QTest::qWaitForWindowExposed(list);
    CheckPickRows(*list, texts);
    SaveScreenshot(list, shot);
    QTest::mouseClick(list->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
  });
  QTest::mouseClick(edit->RightButton()->Glyph, Qt::LeftButton);
  EXPECT_TRUE(listShown) << "no pick list for " << edit->objectName().toStdString();
}

// Goes back to the list tab first, as the grid is there. True means only that the reader tab came
// to the front; the page may still be loading, so callers wait for its text. A row whose document
// the server lacks also gives true.
bool OpenRowByEnter(TvtLegislativaForm& form, const QString& citation) {
  form.SetWindowTab(0);
  if (!FocusRowWithText(form, citation)) return false;
  QTest::keyClick(form.vt, Qt::Key_Return);
  return form.WindowTab() == 1;
}

// Types text as keys (also letters beyond ASCII).
void TypeLegislationText(QWidget* edit, const QString& text) {
  // Each character travels as the event's text under an unknown key code. QTest's keyClicks works
  // from Latin-1, which has no place for letters such as "š".
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
}

// A picture of the window once the reader's view has painted.
void SaveReaderPicture(TvtLegislativaForm& form, const QString& name) {
  QTest::qWait(400);
  EXPECT_TRUE(SaveScreenshot(&form, name));
}

// Results are collected in locals inside the modal steps and compared once the window has closed.
// ASSERTs inside the steps guard what later steps depend on, such as page pointers and loaded
// text.
TEST_F(LegislationListStartTest, NarrowedOpenedSearchedExportedAndClosedBackToTheList) {
  std::vector<int64_t> byDefault, typesCleared, narrowed;
  QString typeText, partText, statusMany, statusNone, statusOne, exportTitle, exportName, pdfText;
  bool firstOpened = false, secondOpened = false, backOnList = false, listShot = false;
  int documentsOpen = 0;
  const QString folder = home + "vystupy";
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(WithLegislationList([&](TvtLegislativaForm& form) {
    byDefault = LegislationRowsShown(form);
    typeText = form.edt_typ->text();
    listShot = SaveScreenshot(&form, "legislation_list_tab");

    // both filters: the types cleared and picked anew, a part added
    form.edt_typ->setFocus();
    QTest::keyClick(form.edt_typ, Qt::Key_Delete);
    // Only the type filter is cleared, the default parts still apply: the type 4 notice with part
    // 1 appears, while the storage row with part 8 and the row with no parts stay hidden.
    typesCleared = LegislationRowsShown(form);
    PickInFilter(form.edt_typ, {QString::fromUtf8("Vyhláška"), QString::fromUtf8("Nařízení")}, "legislation_type_pick");
    PickInFilter(form.edt_part, {QString::fromUtf8("Skladování")}, "legislation_part_pick");
    // The part pick adds to the default parts, so the part 8 row joins those with parts 1 to 3.
    // The type 4 notice drops out again because only two types were picked.
    narrowed = LegislationRowsShown(form);
    partText = form.edt_part->text();

    // two documents: Enter on one row, a double click on another
    firstOpened = OpenRowByEnter(form, "460/2025");
    TLegitWebbrowser* first = form.ActivePage();
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitForPageText(*first, QString::fromUtf8("o bezpečnostních listech")));
    // Keys for a page go to the browser's focus proxy, the widget that takes keyboard input on its
    // behalf.
    QTest::keyClick(first->Browser()->focusProxy(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(form.WindowTab(), 0) << "Ctrl+1 returns to the list";
    ASSERT_TRUE(FocusRowWithText(form, "648/2004"));
    const int row = RowWithText(form, "648/2004");
    const QPoint cell = form.vt->visualRect(form.vt->model()->index(row, 0)).center();
    QTest::mouseDClick(form.vt->viewport(), Qt::LeftButton, {}, cell);
    // The double click is given time to open the page, and both conditions are needed: the reader
    // tab alone could still be showing only the first document.
    secondOpened = QTest::qWaitFor([&] { return form.Pages().size() == 2 && form.WindowTab() == 1; }, 10000);
    ASSERT_TRUE(secondOpened);
    TLegitWebbrowser* second = form.ActivePage();
    ASSERT_TRUE(WaitForPageText(*second, "detergentech"));
    EXPECT_EQ(second->DocumentId(), kDetergents);

    // search in the first document: Ctrl+F in its page, then typing
    QTest::keyClick(form.DocumentTabs, Qt::Key_Left, Qt::ControlModifier);
    // The hit counts and the export name expected below belong to the first document, so it must
    // be the active one.
    ASSERT_EQ(form.ActivePage(), first);
    QTest::keyClick(first->Browser()->focusProxy(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(form.focusWidget(), form.edt_docsearch) << "Ctrl+F goes to the search box";
    TypeLegislationText(form.edt_docsearch, QString::fromUtf8("látka"));
    statusMany = form.StatusText(0);
    SaveReaderPicture(form, "legislation_reader_tab");
    // With everything selected, the first typed character replaces the previous search text
    // instead of adding to it.
    form.edt_docsearch->selectAll();
    TypeLegislationText(form.edt_docsearch, "xyzzy");
    statusNone = form.StatusText(0);
    form.edt_docsearch->selectAll();
    TypeLegislationText(form.edt_docsearch, QString::fromUtf8("šestnáct"));
    statusOne = form.StatusText(0);

    // export of the first document to a PDF in a chosen folder
    OnNextDialog([&](TUlvekQuery* d) {
      exportTitle = d->HeaderText;
      TFileExportForm* dialog = nullptr;
      // The handler is given the surrounding dialog, not the export form in it, so the form is
      // looked up among the application's widgets.
      for (QWidget* w : QApplication::allWidgets())
        if (auto* f = qobject_cast<TFileExportForm*>(w)) dialog = f;
      ASSERT_TRUE(dialog);
      exportName = dialog->edt_file->text();
      // the folder through the path edit's browse button
      WhenModal<QFileDialog>([&](QFileDialog* browse) {
        // "fileNameEdit" is the object name of the name field in Qt's own file dialog; a native
        // system dialog has no such child.
        auto* name = browse->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        // the folder pasted into the name field (typing would open its completer)
        name->setFocus();
        name->setText(folder);
        QTest::keyClick(name, Qt::Key_Return);
      });
      // Opens the folder dialog, so the handler above has to be waiting already.
      QTest::mouseClick(dialog->edt_path->RightButton()->Glyph, Qt::LeftButton);
      dialog->edt_file->setFocus();
      dialog->edt_file->selectAll();
      QTest::keyClicks(dialog->edt_file, "chemicke-latky");
      QTest::mouseClick(dialog->chck_openfile, Qt::LeftButton, {}, QPoint(6, 8));
      SaveScreenshot(d, "legislation_export_dialog");
      ClickButton(d->Buttons.front());
    });
    QTest::mouseClick(form.btn_docexport, Qt::LeftButton, {}, QPoint(5, 5));
    QProcess text;
    text.start("pdftotext", {"-enc", "UTF-8", folder + "/chemicke-latky.pdf", "-"});
    // The final "-" sends the text to standard output. If the tool cannot start or takes over 30
    // seconds, pdfText stays empty and the content check below fails.
    if (text.waitForFinished(30000)) pdfText = QString::fromUtf8(text.readAllStandardOutput());

    // closing both documents returns to the list
    documentsOpen = static_cast<int>(form.Pages().size());
    QTest::keyClick(first->Browser()->focusProxy(), Qt::Key_Escape);
    EXPECT_EQ(form.Pages().size(), 1u) << "Escape closes the active document";
    // One document is still open, so the reader tab stays in front; only closing the last one
    // leads back to the list.
    EXPECT_EQ(form.WindowTab(), 1);
    QTest::keyClick(form.DocumentTabs, Qt::Key_F4, Qt::ControlModifier);
    backOnList = form.Pages().empty() && form.WindowTab() == 0 && form.vt->isVisible();
  }));
  EXPECT_TRUE(listShot);
  EXPECT_EQ(byDefault, (std::vector<int64_t>{kSafetySheets, kDetergents, kPackaging})) << "the default filters";
  EXPECT_TRUE(typeText.contains(QString::fromUtf8("Vyhláška"))) << typeText.toStdString();
  EXPECT_EQ(typesCleared, (std::vector<int64_t>{kSafetySheets, kDetergents, kNotice, kPackaging}))
      << "a cleared type filter shows every type";
  EXPECT_EQ(narrowed, (std::vector<int64_t>{kSafetySheets, kDetergents, kStorage, kPackaging}));
  EXPECT_TRUE(partText.contains(QString::fromUtf8("Skladování"))) << partText.toStdString();
  EXPECT_TRUE(firstOpened);
  EXPECT_TRUE(secondOpened);
  EXPECT_EQ(statusMany, QString::fromUtf8("Nalezeno: > 50 (<b>1</b>/...)"));
  EXPECT_EQ(statusNone, QString::fromUtf8("Nalezeno: 0"));
  EXPECT_EQ(statusOne, QString::fromUtf8("Nalezeno: 1 (<b>1</b>/1)")) << statusOne.toStdString();
  EXPECT_EQ(exportTitle, "Export: PDF");
  // The suggested name is the citation with its slash, which a file name cannot hold, turned into
  // a dash.
  EXPECT_EQ(exportName, "460-2025");
  // Line breaks in the extracted text depend on the page layout, so whitespace is collapsed before
  // the title is looked for.
  EXPECT_TRUE(pdfText.simplified().contains(QString::fromUtf8("460/2025 Sb., o bezpečnostních listech")))
      << "pdf: " << pdfText.left(400).toStdString();
  EXPECT_EQ(documentsOpen, 2);
  EXPECT_TRUE(backOnList) << "closing the last document returns to the list";
}

// Later steps build on earlier ones: the link followed in the second document fills the history,
// and the entry picked there decides the caption that the document menu shows at the end.
TEST_F(LegislationListStartTest, TheReadersKeysMenuAndNavigation) {
  int activeAfterLeft = -1, activeAfterRight = -1;
  // Each flag starts at the opposite of its expected value, so a step that was never reached fails
  // its check.
  bool backAtStart = true, forwardAtStart = true, backAfterLink = false, forwardAfterLink = true;
  bool backAfterBack = true, forwardAfterBack = false, menuShown = false;
  QStringList captions, shortcuts;
  std::vector<int> tags;
  QList<bool> checked;
  QString missingSaid, missingCaption;
  QStringList historyRows, contentRows;
  QList<bool> historyChecked;
  bool historyWent = false, scrolledTo = false;
  int missingTabs = 0;
  ASSERT_TRUE(WithLegislationList([&](TvtLegislativaForm& form) {
    ASSERT_TRUE(OpenRowByEnter(form, "460/2025"));
    ASSERT_TRUE(WaitForPageText(*form.ActivePage(), QString::fromUtf8("o bezpečnostních listech")));
    ASSERT_TRUE(OpenRowByEnter(form, "648/2004"));
    TLegitWebbrowser* second = form.ActivePage();
    ASSERT_TRUE(WaitForPageText(*second, "detergentech"));
    QTest::keyClick(second->Browser()->focusProxy(), Qt::Key_Left, Qt::ControlModifier);
    activeAfterLeft = form.DocumentTabs->ActiveTabIndex();
    // Sent to the search box on purpose: there too Ctrl+Right has to switch documents and not just
    // move the text cursor.
    QTest::keyClick(form.edt_docsearch, Qt::Key_Right, Qt::ControlModifier);
    activeAfterRight = form.DocumentTabs->ActiveTabIndex();
    ASSERT_EQ(form.ActivePage(), second);

    backAtStart = form.btn_back->isEnabled();
    forwardAtStart = form.btn_forward->isEnabled();
    ASSERT_TRUE(ClickPageLink(*second, QString::fromUtf8("zákon o ochraně veřejného zdraví")));
    EXPECT_TRUE(WaitUntilTrue([&] { return second->Info().lid == "258/2000"; }));
    // The button is awaited separately, as it may be enabled later than the document's info
    // changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.btn_back->isEnabled(); }, 5000));
    backAfterLink = form.btn_back->isEnabled();
    forwardAfterLink = form.btn_forward->isEnabled();
    QTest::mouseClick(form.btn_back, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(WaitForPageText(*second, "detergentech"));
    backAfterBack = form.btn_back->isEnabled();
    forwardAfterBack = form.btn_forward->isEnabled();

    // the history menu: its entries, the current one checked; a pick goes there
    if (TPopupForm* menu = DropDown(form.btn_history)) {
      for (int i = 0; i < menu->RowCount(); ++i) {
        historyRows << menu->RowItem(i)->Caption;
        historyChecked << menu->RowItem(i)->Checked;
      }
      SaveScreenshot(menu, "legislation_history_menu");
      const int row = RowOf(menu, "258/2000");
      if (row >= 0) QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
      // After Back the history still holds both entries with 648/2004 as the current one. This
      // pick moves the second tab to 258/2000, where it stays for the rest of the test.
      historyWent = WaitUntilTrue([&] { return second->Info().lid == "258/2000"; }, 10000);
    }
    // the contents of the first document; a pick scrolls to its part
    QTest::keyClick(form.DocumentTabs, Qt::Key_Left, Qt::ControlModifier);
    TLegitWebbrowser* first = form.ActivePage();
    if (TPopupForm* menu = DropDown(form.btn_content)) {
      for (int i = 0; i < menu->RowCount(); ++i) contentRows << menu->RowItem(i)->Caption;
      const int row = RowOf(menu, QString::fromUtf8("Část druhá"));
      if (row >= 0) QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
      // Scrolling takes effect in the page some time after the click, so its offset is polled
      // until it passes 100 pixels.
      scrolledTo = WaitUntilTrue([&] { return PageScript(*first, "window.scrollY").toDouble() > 100; }, 5000);
    }
    QTest::keyClick(form.DocumentTabs, Qt::Key_Right, Qt::ControlModifier);

    // the document menu from the page's context menu
    QWidget* surface = second->Browser()->focusProxy();
    // The right click is queued so that the wait below is already running when the menu opens.
    QTimer::singleShot(0, [&] {
      QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(200, 200));
    });
    menuShown = QTest::qWaitFor([&] { return form.DocumentMenu->isVisible(); }, 10000);
    for (QAction* a : form.DocumentMenu->actions()) {
      // Separators are left out of all four lists alike, so one index addresses the same entry in
      // captions, shortcuts, tags and checked.
      if (a->isSeparator()) continue;
      captions << a->text();
      shortcuts << a->shortcut().toString();
      tags.push_back(a->data().toInt());
      checked << a->isChecked();
    }
    if (menuShown) SaveScreenshot(form.DocumentMenu, "legislation_document_menu");
    form.DocumentMenu->hide();

    // a row whose document the central server does not have: told, its tab stays
    TDialogConfirmer user;
    EXPECT_TRUE(OpenRowByEnter(form, "15/2026"));
    // The refusal comes after the tab has opened, so the message is awaited before the tabs are
    // counted: two documents plus the one that failed make three.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !user.Shown.isEmpty(); }, 10000));
    missingSaid = user.Shown.join(" / ");
    missingTabs = form.DocumentTabs->TabList()->Count();
    missingCaption = form.DocumentTabs->TabList()->GetTab(form.DocumentTabs->ActiveTabIndex())->Caption();
  }));
  EXPECT_TRUE(missingSaid.contains(QString::fromUtf8("centrálním serverem"))) << "told: " << missingSaid.toStdString();
  EXPECT_EQ(missingTabs, 3);
  EXPECT_EQ(missingCaption, "15/2026");
  EXPECT_EQ(activeAfterLeft, 0) << "Ctrl+Left selects the previous document";
  EXPECT_EQ(activeAfterRight, 1) << "Ctrl+Right selects the next document";
  EXPECT_FALSE(backAtStart);
  EXPECT_FALSE(forwardAtStart);
  EXPECT_TRUE(backAfterLink);
  EXPECT_FALSE(forwardAfterLink);
  EXPECT_FALSE(backAfterBack);
  EXPECT_TRUE(forwardAfterBack);
  EXPECT_EQ(historyRows, (QStringList{"648/2004", "258/2000"}));
  EXPECT_EQ(historyChecked, (QList<bool>{true, false}));
  EXPECT_TRUE(historyWent) << "a history entry picked is shown";
  EXPECT_EQ(contentRows, (QStringList{QString::fromUtf8("Část první"), QString::fromUtf8("Část druhá")}));
  EXPECT_TRUE(scrolledTo) << "a part picked from the contents is scrolled to";
  ASSERT_TRUE(menuShown) << "the page's context menu is the document menu";
  // Guards the indexing from the end of the lists below.
  ASSERT_GE(captions.size(), 9);
  EXPECT_EQ(captions.front(), QString::fromUtf8("Vybrat vše"));
  EXPECT_EQ(shortcuts.front(), "Ctrl+A");
  const int close = static_cast<int>(captions.indexOf(QString::fromUtf8("Zavřít dokument")));
  ASSERT_GE(close, 0);
  EXPECT_EQ(shortcuts[close], "Ctrl+F4");
  EXPECT_EQ(tags[static_cast<size_t>(close)], 1008);
  EXPECT_EQ(tags.front(), 1000);
  // the two open documents last, the active one checked
  EXPECT_EQ(captions[captions.size() - 2], "460/2025");
  EXPECT_EQ(captions.back(), "258/2000") << "the tab is captioned with the document it shows now";
  // Document entries carry their tab index as data, here 0 and 1, while the two commands checked
  // above carry 1000 and 1008.
  EXPECT_EQ(tags[tags.size() - 2], 0);
  EXPECT_EQ(tags.back(), 1);
  EXPECT_FALSE(checked[checked.size() - 2]);
  EXPECT_TRUE(checked.back());
}

}  // namespace
}  // namespace ulvek::test
