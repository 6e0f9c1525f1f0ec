// The main road walked as a new user walks it, on real windows with the
// user's own mouse and keyboard (through the X server): the start, the log-in
// with Enter, a library sheet classified through the wizard, a register file
// from the file menu, a mixture of three components added through the pick
// lists and linked to the sheet, its label, safety card and consignment note
// printed to PDF; and the same program's web server. Each step checks what
// the user sees: the windows on the screen, the texts shown, the printed
// documents read back with pdftotext. A picture of the screen after each step
// goes to the test artefacts (walk-NN-step.png).

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>
#include <optional>
#include <QTableView>
#include <QTest>
#include <QLineEdit>

#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "shell/MainForm.h"
#include "data/files/PreviewOutput.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/PreviewForm.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/PrintedText.h"
#include "modules/cards/forms/SafetyCardForm.h"
#include "modules/transport/forms/CMRForm.h"
#include "modules/transport/forms/CMRSubForms.h"
#include "editors/EditDetailForm.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/WebLoginCookie.h"
#include "reports/labels/form/LabelForm.h"
#include "controls/UlvekTabSet.h"
#include "editors/ItemForm.h"
#include "controls/UlvekScrollBox.h"
#include "data/store/DataSets.h"
#include "hazard/wizard/ClassWizardForm.h"
#include "views/CellTexts.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"
#include "views/GridModel.h"
#include "data/store/GridTree.h"
#include "tests/walk/WalkFixture.h"

namespace ulvek::test {
namespace {

// The sample administrator and the sample register file.
const QString kUser = QStringLiteral("spravce"), kPassword = QStringLiteral("spravce-sample-2026");
const QString kFile = QStringLiteral("Sklad Brno");
// The mixture the walk adds, and its producer (a producer of the sample data).
const QString kMixture = QStringLiteral("Směs chůze W1"), kProducer = QStringLiteral("Chemie Vzorek a.s.");
// Its UN number (a row of the sample ADR table).
const QString kUnNumber = QStringLiteral("1263");
// The parties of the consignment note (parties of the sample data), and the
// sample product with that UN number the note carries when the new mixture
// could not be saved.
const QString kSender = QStringLiteral("Vzorová chemie s.r.o."), kCarrier = QStringLiteral("Rychlá doprava a.s."),
              kReceiver = QStringLiteral("Barvy Ostrava s.r.o."), kCarried = QStringLiteral("Syntetická barva S 2013");
// The library sheet the wizard classifies and the item links.
const QString kSheet = QStringLiteral("Odmašťovač B");
// The sample item labelled when the new one could not be saved.
const QString kLabelled = QStringLiteral("Čisticí směs E60"), kLabelledProducer = QStringLiteral("Chemie Vzorek a.s.");

class MainRoadWalk : public WalkFixture {
 protected:
  // A picture of the whole screen, as the user sees it.
  void Shot(const QString& step) {
    if (shots_ == 0) {
      // the pictures of an earlier run of this walk go first
      QDir dir(ArtefactsDir());
      for (const QString& old : dir.entryList({shotPrefix + "-[0-9][0-9]-*.png"}, QDir::Files)) dir.remove(old);
    }
    walker.Gui([&] {
      // what the program has changed is painted first: the screen shows the
      // windows as they are now, not as they were last drawn
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->repaint();
      const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
      screen.save(ArtefactsDir() +
                  QStringLiteral("/%1-%2-%3.png").arg(shotPrefix).arg(++shots_, 2, 10, QLatin1Char('0')).arg(step));
    });
  }
  // Every window the user sees lies on the screen.
  void CheckScreen(const QString& step) {
    const QStringList off = walker.Gui([] { return WindowsOffScreen(); });
    EXPECT_TRUE(off.isEmpty()) << step.toStdString() << ": " << off.join(QStringLiteral("; ")).toStdString();
  }
  void Step(const QString& step) {
    Shot(step);
    CheckScreen(step);
    steps << QStringLiteral("%1 %2 ms").arg(step).arg(clock.elapsed());
  }

  // The first shown top-level window that the test accepts.
  template <typename T>
  T* Window(const std::function<bool(T*)>& accept = nullptr) {
    return walker.WaitFor<T>([accept]() -> T* {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (!accept || accept(t))) return t;
      return nullptr;
    });
  }
  template <typename T>
  T* Child(QWidget* root, const QString& name) {
    QPointer<QWidget> guard(root);
    return walker.WaitFor<T>([guard, name]() -> T* { return guard ? guard->findChild<T*>(name) : nullptr; });
  }

  // Clicks the button, then the items of the menu it drops down, one in
  // each sub-menu, each named by its object name or a part of its text.
  bool ClickMenuItem(QWidget* button, const QStringList& path) {
    if (!walker.ClickOn(button)) return false;
    QPointer<QMenu> menu;
    for (const QString& name : path) {
      QPointer<QMenu> parent = menu;
      menu = Window<QMenu>([parent](QMenu* m) {
        return m != parent.data() && (!parent || m->parent() == parent.data());
      });
      EXPECT_TRUE(menu) << "no menu shown for " << name.toStdString();
      if (!menu) return false;
      QPoint itemAt;
      QStringList shown;
      const bool found = walker.Gui([&] {
        for (QAction* a : menu->actions()) {
          if (!a->isVisible() || a->isSeparator()) continue;
          const QString text = a->text().remove(QLatin1Char('&'));
          shown << a->objectName() + "=" + text;
          if (itemAt.isNull() && (a->objectName() == name || text.contains(name)))
            itemAt = menu->actionGeometry(a).center();
        }
        return !itemAt.isNull();
      });
      EXPECT_TRUE(found) << "the menu has no " << name.toStdString() << ": " << shown.join(", ").toStdString();
      if (!found) {
        walker.Key("Escape");
        return false;
      }
      if (!walker.ClickAt(menu, itemAt)) return false;
    }
    return walker.Until([&] { return !menu || !menu->isVisible(); });
  }
  bool ClickMenuItem(QWidget* button, const char* item) { return ClickMenuItem(button, QStringList{item}); }

  // Clicks the tab of the tab set and waits until it is the active one.
  bool ClickTab(TUlvekTabSet* set, int index) {
    QPoint at;
    if (!walker.Gui([&] {
          const TUlvekTab* t = set->TabList()->GetTab(index);
          if (!t || !t->Visible()) return false;
          at = QPoint((t->TabRect.Left + t->TabRect.Right) / 2, (t->TabRect.Top + t->TabRect.Bottom) / 2);
          return true;
        }))
      return false;
    return walker.ClickAt(set, at) && walker.Until([&] { return set->ActiveTabIndex() == index; }, 5000);
  }
  // Clicks into the edit, selects what it holds and types the text over it:
  // runs of US-ASCII through the X server's keyboard, every other letter
  // through the window's handle (the X server's US keyboard has no key for
  // it), each run once the one before it has arrived.
  bool TypeInto(QLineEdit* edit, const QString& text) {
    if (!walker.ClickOn(edit) || !walker.Until([&] { return QApplication::focusWidget() == edit; }, 5000)) return false;
    if (!walker.Key("ctrl+a") || !walker.Until([&] { return edit->selectedText() == edit->text(); }, 5000)) return false;
    QString typed;
    for (int i = 0; i < text.size();) {
      int end = i;
      while (end < text.size() && text[end].unicode() < 0x80) ++end;
      const QString run = end > i ? text.mid(i, end - i) : text.mid(i, 1);
      if (end > i) {
        if (!walker.Type(run)) return false;
      } else {
        walker.Gui([&] {
          QTest::sendKeyEvent(QTest::Click, edit->window()->windowHandle(), Qt::Key_unknown, run, Qt::NoModifier);
        });
      }
      typed += run;
      i += run.size();
      // (an edit may rewrite what it is given, as a date edit its separators)
      if (!walker.Until([&] { return edit->text().size() == typed.size(); }, 5000)) {
        ADD_FAILURE() << "typed " << typed.toStdString() << ", the edit shows "
                      << walker.Gui([&] { return edit->text(); }).toStdString();
        return false;
      }
    }
    return true;
  }

  // The visible windows, for a failure message.
  std::string WindowsText() { return Windows().toStdString(); }
  QString Windows() {
    return walker.Gui([] {
      QStringList out;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) {
          QString text = QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName() + " \"" + w->windowTitle() + "\"";
          if (auto* q = qobject_cast<TUlvekQuery*>(w))
            text += " " + q->HeaderText + " " + q->MessageText + (q->TextLabel ? q->TextLabel->text() : QString());
          out << text;
        }
      return out.join(QStringLiteral(" | "));
    });
  }

  // In the pick list just opened: the row that shows the text, ticked by one
  // click on its check box, then OK. False (the list cancelled) when the
  // list has no such row.
  bool PickInList(const QString& text, const QString& what) {
    // the list just opened is the modal window (a form that is itself a list lies below it)
    TvtForm* pick = walker.WaitFor<TvtForm>([]() -> TvtForm* {
      auto* w = qobject_cast<TvtForm*>(QApplication::activeModalWidget());
      return w && w->isVisible() ? w : nullptr;
    });
    EXPECT_TRUE(pick) << "no pick list opened for " << what.toStdString();
    if (!pick) return false;
    walker.Until([&] { return pick->Wrapper() != nullptr; }, 5000);
    Step("pick-" + what);
    if (!TickRow(pick, text, "the pick list of " + what)) {
      QPointer<TvtForm> guard(pick);
      walker.ClickOn(pick->btn_cancel);
      walker.Until([&] { return !guard || !guard->isVisible(); }, 5000);
      return false;
    }
    QPointer<TvtForm> guard(pick);
    walker.ClickOn(pick->btn_ok);
    return walker.Until([&] { return !guard || !guard->isVisible(); }, 10000);
  }

  // Where a list shows a text: the node, and the point of its row to click
  // (its check box at the left edge, or the cell's middle); the row is
  // scrolled into view. False while no row shows it.
  struct TRowPlace {
    int Node = -1;
    QPoint At;
    int Rows = -1;
    bool operator==(const TRowPlace& o) const { return Node == o.Node && At == o.At && Rows == o.Rows; }
  };
  static bool PlaceOf(TVgWrap* wrap, QTableView* view, const QString& text, bool checkBox, TRowPlace& place) {
    if (!wrap) return false;
    for (int node = 0; node < wrap->Tree()->RootNodeCount(); ++node)
      for (int c = 0; c < wrap->columnCount(); ++c)
        if (wrap->CellText(node, c).trimmed() == text) {
          const QModelIndex index = wrap->index(wrap->RowOfNode(node), checkBox ? wrap->MainColumn : c);
          static_cast<QAbstractItemView*>(view)->scrollTo(index);
          const QRect cell = view->visualRect(index);
          place = {node, checkBox ? QPoint(cell.left() + 10, cell.center().y()) : cell.center(), wrap->RowCount};
          return true;
        }
    return false;
  }
  // The place of the row once the list holds still: the same place at two
  // looks one after the other (a list still filling moves its rows).
  bool SettledPlace(const std::function<TVgWrap*()>& wrap, QTableView* view, const QString& text, bool checkBox,
                    TRowPlace& place, int timeoutMs = 10000) {
    std::optional<TRowPlace> last;
    return walker.Until([&] {
      TRowPlace now;
      if (!PlaceOf(wrap(), view, text, checkBox, now)) return false;
      const bool still = last && *last == now;
      last = now;
      place = now;
      return still;
    }, timeoutMs);
  }

  // The row of the list that shows the text, ticked by one click on its
  // check box; false when the list has no such row.
  bool TickRow(TvtForm* list, const QString& text, const QString& what) {
    const auto wrap = [list] { return list->Wrapper(); };
    TRowPlace place;
    if (!SettledPlace(wrap, list->vt, text, true, place)) {
      const int rows = walker.Gui([&] { return list->Wrapper() ? list->Wrapper()->Tree()->RootNodeCount() : -1; });
      ADD_FAILURE() << what.toStdString() << " has no row " << text.toStdString() << " (" << rows << " rows)";
      return false;
    }
    const auto ticked = [&] {
      TRowPlace now;
      return PlaceOf(list->Wrapper(), list->vt, text, true, now) &&
             list->Wrapper()->Tree()->Nodes[static_cast<size_t>(now.Node)].CheckState == csCheckedNormal;
    };
    // a list may open with the row the user stands on already ticked
    if (walker.Gui(ticked)) return true;
    walker.ClickAt(list->vt->viewport(), place.At);
    if (walker.Until(ticked, 3000)) return true;
    // a row that moved under the pointer (the list refilled) is clicked where it is now
    TRowPlace now;
    if (SettledPlace(wrap, list->vt, text, true, now) && !(now == place)) {
      steps << "the row " + text + " of " + what + " moved under the pointer: clicked where it is now";
      walker.ClickAt(list->vt->viewport(), now.At);
      if (walker.Until(ticked, 3000)) return true;
    }
    ADD_FAILURE() << "one click on the check box of " << text.toStdString() << " in " << what.toStdString()
                  << " did not tick it";
    workarounds << "the check box of a row clicked twice (" + what + ")";
    walker.ClickAt(list->vt->viewport(), now.Node >= 0 ? now.At : place.At);
    EXPECT_TRUE(walker.Until(ticked, 3000)) << "a second click did not tick it either";
    return true;
  }

  // Opens the pick list of an edit through its inner button.
  bool OpenPicker(TUlvekEdit* edit) {
    QWidget* glyph = walker.Gui([&]() -> QWidget* { return edit->RightButton() ? edit->RightButton()->Glyph : nullptr; });
    return glyph && walker.ClickOn(glyph);
  }

  // --- the steps ---
  void LogIn() {
    TMainForm* form = Window<TMainForm>();
    ASSERT_TRUE(form) << "no main window";
    ASSERT_TRUE(walker.Until([form] { return QApplication::activeWindow() == form; }));
    Step("start");
    // the first start logs in as the guest: the user button's menu logs out, then in
    ASSERT_TRUE(ClickMenuItem(form->LoginButton, "popup_userlogout"));
    ASSERT_TRUE(walker.Until([&] { return AppState() && AppState()->GetActiveUser().UserName.empty(); }))
        << "the guest was not logged out";
    ASSERT_TRUE(ClickMenuItem(form->LoginButton, "popup_userlogin"));
    TUlvekQuery* dialog = Window<TUlvekQuery>([](TUlvekQuery* q) { return q->findChild<TUlvekEdit*>("edt_user"); });
    ASSERT_TRUE(dialog) << "the log-in item opened no dialog";
    TUlvekEdit* user = Child<TUlvekEdit>(dialog, "edt_user");
    ASSERT_TRUE(walker.Until([&] { return QApplication::focusWidget() == user; }))
        << "the user name does not have the focus";
    Step("login-dialog");
    ASSERT_TRUE(walker.Type(kUser));
    ASSERT_TRUE(walker.Key("Tab"));
    ASSERT_TRUE(walker.Type(kPassword));
    // Enter in the password field moves the focus on to Ok; Enter there logs in
    ASSERT_TRUE(walker.Key("Return"));
    EXPECT_TRUE(walker.Until([&] {
      auto* button = qobject_cast<TUlvekSVGButton*>(QApplication::focusWidget());
      return button && !dialog->Buttons.empty() && button == dialog->Buttons.front();
    }, 5000)) << "Enter in the password field did not move the focus to Ok: " << WindowsText();
    ASSERT_TRUE(walker.Key("Return"));
    const auto loggedIn = [&] { return AppState() && AppState()->GetActiveUser().UserName == kUser.toStdString(); };
    const bool in = walker.Until(loggedIn);
    if (!in) Shot("login-failed");
    ASSERT_TRUE(in) << "Enter on Ok did not log in: " << WindowsText();
    EXPECT_TRUE(walker.Until([&] { return form->LoginButton->Caption() == kUser; }))
        << "the user button does not name the user";
    Step("logged-in");
  }

  // The background updates a change set off have ended (the status bar no
  // longer shows the busy glyph): what the user then sees stays.
  void WaitForQuiet(const QString& step) {
    TMainForm* form = Window<TMainForm>();
    ASSERT_TRUE(form);
    EXPECT_TRUE(walker.Until([&] { return !form->StatusGlyphText().startsWith(QChar(kGlyphBusy)); }))
        << step.toStdString() << ": the program stays busy: "
        << walker.Gui([&] { return form->StatusGlyphText(); }).toStdString();
  }

  // Every row of the register file grows to show its pictograms and its
  // sheet's three lines whole; the rows are measured a moment after they
  // change, so this waits for it.
  void CheckRowHeights(TFileGrid* grid, const QString& step, int timeoutMs = 5000) {
    QString cut;
    const bool whole = walker.Until([&] {
      cut.clear();
      TVgWrap* wrap = grid->Binding();
      if (!wrap || !(grid->AfterCellCols() & accGHS)) return true;
      int ghs = -1;
      for (int c = 0; c < wrap->columnCount(); ++c)
        if (wrap->ColumnFieldName(c) == "ghs") ghs = c;
      if (ghs < 0) return true;
      for (int row = 0; row < wrap->rowCount(); ++row) {
        const int node = wrap->NodeOfRow(row);
        // waiting, the rows are first measured; a look at one moment takes
        // the heights as they are, a row waiting to be measured again included
        if (timeoutMs > 0 && wrap->Tree()->Nodes[node].Height == 0) {
          cut += QStringLiteral("%1 (not measured) ").arg(wrap->CellText(node, 1));
          continue;
        }
        const int64_t id = wrap->NodeID(node);
        const int count = static_cast<int>(grid->ItemGhsPictograms(id, grid->StoredCellValue(node, "ghs")).size());
        // a pictogram is 41 px high with its margins
        const int wanted = grid->PictogramRows(count, ghs, -3) * 41;
        if (grid->vt->rowHeight(row) < wanted)
          cut += QStringLiteral("%1 (%2 px of %3) ").arg(wrap->CellText(node, 1)).arg(grid->vt->rowHeight(row)).arg(wanted);
        // the sheet's date, revision and kind, each on its line
        const int lines = 3 * QFontMetrics(grid->vt->font()).height();
        if (StoredIdOf(grid->StoredCellValue(node, "bl")) > 0 && grid->vt->rowHeight(row) < lines)
          cut += QStringLiteral("%1 (%2 px of %3 for the sheet) ")
                     .arg(wrap->CellText(node, 1)).arg(grid->vt->rowHeight(row)).arg(lines);
      }
      return cut.isEmpty();
    }, timeoutMs);
    EXPECT_TRUE(whole) << step.toStdString() << ": rows cut their pictograms: " << cut.toStdString();
  }

  // The sample register file from the file button's menu; its window.
  TFileGrid* OpenRegisterFile(TMainForm* form) {
    EXPECT_TRUE(ClickMenuItem(form->btn_filemain, {kFile}));
    TFileGrid* grid = walker.WaitFor<TFileGrid>([]() -> TFileGrid* {
      for (QWidget* w : QApplication::allWidgets())
        if (auto* g = qobject_cast<TFileGrid*>(w); g && g->isVisible() && !g->Closing() && g->Binding() && !g->Opening())
          return g;
      return nullptr;
    });
    EXPECT_TRUE(grid) << "the register file did not open";
    if (grid) EXPECT_TRUE(walker.Until([grid] { return !grid->BackFilling() && grid->Binding()->rowCount() > 0; }));
    if (grid) CheckRowHeights(grid, "register-file");
    Step("register-file");
    return grid;
  }

  // A library sheet classified through the wizard: the safety data sheets'
  // tile lists the library, the sheet's row is opened for editing, its
  // classify button opens the wizard, Next goes through the pages and Finish
  // hands the outputs back to the editor, which then shows the product name
  // (as text, not as the wizard's text object); OK saves the sheet.
  void ClassifyLibrarySheet(TMainForm* form) {
    ASSERT_TRUE(walker.ClickAt(form->mtr_msdsmain, QPoint(3, 3)));
    TvtEditForm* library = Window<TvtEditForm>([](TvtEditForm* f) { return f->Table() == ldMSDS; });
    ASSERT_TRUE(library) << "the safety data sheets' tile opened no list: " << WindowsText();
    ASSERT_TRUE(walker.Until([&] { return library->Wrapper() && library->Wrapper()->RowCount > 0; }));
    Step("library");
    QPoint at;
    ASSERT_TRUE(walker.Until([&] {
      TVgWrap* wrap = library->Wrapper();
      for (int node = 0; node < wrap->Tree()->RootNodeCount(); ++node)
        for (int c = 0; c < wrap->ColumnCount; ++c)
          if (wrap->CellText(node, c).trimmed() == kSheet) {
            const QModelIndex index = wrap->index(wrap->RowOfNode(node), c);
            static_cast<QAbstractItemView*>(library->vt)->scrollTo(index);
            at = library->vt->visualRect(index).center();
            return true;
          }
      return false;
    })) << "the library does not list " << kSheet.toStdString();
    ASSERT_TRUE(walker.ClickAt(library->vt->viewport(), at));
    ASSERT_TRUE(walker.ClickOn(library->btn_edt));
    TItemForm* editor = Window<TItemForm>();
    ASSERT_TRUE(editor) << "the edit button opened no sheet editor: " << WindowsText();
    Step("sheet-editor");
    // the classify button is on the tab of the physical data
    const auto classify = [&] { return editor->btn_classm->isVisible() && editor->btn_classm->isEnabled(); };
    for (int tab = 1; tab < 4 && !walker.Gui(classify); ++tab) ClickTab(editor->TabSet(), tab);
    ASSERT_TRUE(walker.Until(classify, 5000)) << "the sheet editor shows no enabled classify button";
    ASSERT_TRUE(walker.ClickOn(editor->btn_classm));
    // the wizard's dialog: its scroll box of panels and the buttons Back, Next, Finish
    TUlvekQuery* dialog = Window<TUlvekQuery>([](TUlvekQuery* q) { return q->findChild<TUlvekScrollBox*>("cPanel"); });
    ASSERT_TRUE(dialog) << "the classify button opened no wizard: " << WindowsText();
    TClassWizardFrm* wizard = walker.Gui([]() -> TClassWizardFrm* {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TClassWizardFrm*>(w)) return f;
      return nullptr;
    });
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(walker.Until([&] { return dialog->Buttons.size() >= 3; }));
    Step("wizard-page-1");
    for (int step = 0; step < 10 && walker.Gui([&] { return wizard->CurrentPage(); }) < 8; ++step) {
      const int page = walker.Gui([&] { return wizard->CurrentPage(); });
      ASSERT_TRUE(walker.ClickOn(dialog->Buttons[1]));
      ASSERT_TRUE(walker.Until([&] { return wizard->CurrentPage() != page; }, 30000))
          << "Next did not leave page " << page << ": " << WindowsText();
      Step(QStringLiteral("wizard-page-%1").arg(walker.Gui([&] { return wizard->CurrentPage(); })));
    }
    ASSERT_EQ(walker.Gui([&] { return wizard->CurrentPage(); }), 8);
    QPointer<TUlvekQuery> shown(dialog);
    ASSERT_TRUE(walker.ClickOn(dialog->Buttons[2]));
    ASSERT_TRUE(walker.Until([&] { return !shown || !shown->isVisible(); }, 30000)) << "Finish did not close the wizard";
    // the name field, on the first tab
    ASSERT_TRUE(ClickTab(editor->TabSet(), 0));
    auto* name = Child<TUlvekEdit>(editor, QStringLiteral("edt_nazev_prod"));
    ASSERT_TRUE(name);
    const QString after = walker.Gui([&] { return name->text(); });
    EXPECT_EQ(after.toStdString(), kSheet.toStdString()) << "the product name after the wizard";
    Step("wizard-finished");
    QPointer<TItemForm> open(editor);
    ASSERT_TRUE(walker.ClickOn(editor->btn_ok));
    EXPECT_TRUE(walker.Until([&] { return !open || !open->isVisible(); }, 20000))
        << "the classified sheet was not saved: " << WindowsText();
    // the pointer is looked at where the window lives: it may go between two looks
    if (walker.Gui([&] { return open && open->isVisible(); })) return;
    QPointer<TvtEditForm> list(library);
    walker.ClickOn(library->btn_close);
    EXPECT_TRUE(walker.Until([&] { return !list || !list->isVisible(); }, 5000));
  }

  // A mixture of three components, its producer and its dates, through the
  // add button of the register file.
  void AddMixture(TFileGrid* grid) {
    ASSERT_TRUE(walker.ClickOn(grid->btn_add));
    TItemForm* editor = Window<TItemForm>();
    ASSERT_TRUE(editor) << "the add button opened no item editor";
    Step("item-editor");
    const auto edit = [&](const char* name) { return Child<TUlvekEdit>(editor, QString::fromLatin1(name)); };
    ASSERT_TRUE(TypeInto(edit("edt_nazev_prod"), kMixture));
    TUlvekEdit* producer = edit("edt_producer_id");
    ASSERT_TRUE(OpenPicker(producer));
    PickInList(kProducer, "producer");
    EXPECT_TRUE(walker.Until([&] { return producer->text().contains(kProducer); }, 5000))
        << "the producer field does not show the producer picked";
    // the safety data sheet classified before, from the sheets' pick list
    TUlvekEdit* sheet = edit("edt_bl");
    ASSERT_TRUE(OpenPicker(sheet));
    PickInList(kSheet, "safety data sheet");
    // the list of the sheet's data to take over: its texts as a user reads
    // them; cancelled, so that the item keeps its own name
    if (walker.Until([] {
          const auto* w = qobject_cast<TvtEditForm*>(QApplication::activeModalWidget());
          return w && w->objectName() == QLatin1String("TransferList");
        }, 5000)) {
      auto* transfer = walker.Gui([] { return qobject_cast<TvtEditForm*>(QApplication::activeModalWidget()); });
      walker.Until([&] { return transfer->Wrapper() && transfer->Wrapper()->RowCount > 0; }, 5000);
      Step("sheet-transfer");
      const QStringList cells = walker.Gui([&] {
        QStringList out;
        TVgWrap* wrap = transfer->Wrapper();
        for (int node = 0; wrap && node < wrap->Tree()->RootNodeCount(); ++node)
          for (int c = 0; c < wrap->ColumnCount; ++c) out << wrap->CellText(node, c);
        return out;
      });
      for (const QString& cell : cells)
        EXPECT_FALSE(cell.contains(QLatin1Char('{')) || cell.contains(QLatin1String("\"key\"")))
            << "the take-over list shows program text: " << cell.toStdString();
      QPointer<TvtEditForm> guard(transfer);
      walker.ClickOn(transfer->btn_cancel);
      EXPECT_TRUE(walker.Until([&] { return !guard || !guard->isVisible(); }, 5000));
    }
    EXPECT_TRUE(walker.Until([&] { return sheet->text().contains(kSheet); }, 5000))
        << "the sheet field shows " << walker.Gui([&] { return sheet->text(); }).toStdString();
    EXPECT_EQ(walker.Gui([&] { return Child<TUlvekEdit>(editor, "edt_nazev_prod")->text(); }).toStdString(),
              kMixture.toStdString())
        << "the item's name after the sheet was linked";
    // the sheet's date comes with it, before anything is saved
    EXPECT_FALSE(walker.Gui([&] { return Child<TUlvekEdit>(editor, "dt_datum_bl")->text(); }).trimmed().isEmpty())
        << "the linked sheet's date is not shown";
    Step("sheet-linked");
    // three components, each from the substances' pick list of the next row
    ASSERT_TRUE(ClickTab(editor->TabSet(), 1)) << "the composition's tab: " << WindowsText();
    const QStringList components = {QStringLiteral("Ethanol"), QStringLiteral("Aceton"), QStringLiteral("Methanol")};
    for (int row = 1; row <= components.size(); ++row) {
      TUlvekEdit* es = edit(QStringLiteral("edt_ein%1").arg(row).toLatin1().constData());
      ASSERT_TRUE(es);
      ASSERT_TRUE(OpenPicker(es));
      PickInList(components[row - 1], "component " + QString::number(row));
    }
    EXPECT_TRUE(walker.Until([&] { return editor->Components.size() == 3; }, 5000))
        << "the composition holds " << walker.Gui([&] { return editor->Components.size(); }) << " components";
    Step("composition");
    // the UN number for the transport and the date of use
    ASSERT_TRUE(ClickTab(editor->TabSet(), 2));
    TUlvekEdit* adr = edit("edt_adr");
    ASSERT_TRUE(OpenPicker(adr));
    PickInList(kUnNumber, "ADR");
    EXPECT_TRUE(walker.Until([&] { return adr->text().contains(kUnNumber); }, 5000))
        << "the ADR field shows " << walker.Gui([&] { return adr->text(); }).toStdString();
    // a mixture's density (a save without one is refused)
    EXPECT_TRUE(TypeInto(edit("edt_hustota"), QStringLiteral("0,87")));
    auto* date = Child<QLineEdit>(editor, QStringLiteral("dt_datum_uziti"));
    ASSERT_TRUE(date);
    EXPECT_TRUE(TypeInto(date, QStringLiteral("16.12.2026")));
    EXPECT_EQ(walker.Gui([&] { return date->text(); }).toStdString(), "16.12.2026") << "the Czech date as typed";
    Step("item-page-2");
    // OK saves the item and closes the editor
    QPointer<TItemForm> guard(editor);
    ASSERT_TRUE(walker.ClickOn(editor->btn_ok));
    const bool saved = walker.Until([&] { return !guard || !guard->isVisible(); }, 20000);
    if (!saved) Step("item-not-saved");
    EXPECT_TRUE(saved) << "the item was not saved: " << WindowsText();
    if (!saved) {
      // the message shown and the editor are closed: the walk goes on with the items there are
      workarounds << "the new item could not be saved: the message answered and the editor cancelled";
      const auto query = [&]() -> TUlvekQuery* { return qobject_cast<TUlvekQuery*>(QApplication::activeModalWidget()); };
      if (TUlvekQuery* message = walker.Gui(query)) {
        QPointer<TUlvekQuery> m(message);
        walker.ClickOn(message->Buttons.front());
        walker.Until([&] { return !m || !m->isVisible(); }, 5000);
      }
      walker.ClickOn(editor->btn_cancel);
      // the question whether to drop the changes: its first button drops them
      if (walker.Until([&] { return query() != nullptr; }, 5000)) {
        TUlvekQuery* ask = walker.Gui(query);
        Step("discard-question");
        walker.ClickOn(ask->Buttons.front());
      }
      EXPECT_TRUE(walker.Until([&] { return !guard || !guard->isVisible(); }, 10000)) << WindowsText();
      return;
    }
    EXPECT_TRUE(walker.Until([&] {
      TVgWrap* wrap = grid->Binding();
      for (int node = 0; node < wrap->Tree()->RootNodeCount(); ++node)
        for (int c = 0; c < wrap->columnCount(); ++c)
          if (wrap->CellText(node, c) == kMixture) return true;
      return false;
    })) << "the register file does not show the new item";
    WaitForQuiet("item-saved");
    // the saved item is the current row, in view
    QString current;
    EXPECT_TRUE(walker.Until([&] {
      TVgWrap* wrap = grid->Binding();
      const QModelIndex index = grid->vt->currentIndex();
      if (!index.isValid()) return false;
      const int node = wrap->NodeOfRow(index.row());
      current.clear();
      for (int c = 0; c < wrap->columnCount(); ++c) current += wrap->CellText(node, c) + " ";
      return current.contains(kMixture) &&
             grid->vt->viewport()->rect().intersects(grid->vt->visualRect(index));
    }, 5000)) << "after the save the register file stands on " << current.toStdString();
    // it alone is selected (the dark rows are the sample's marked ones)
    EXPECT_TRUE(walker.Gui([&] {
      const QModelIndexList selected = grid->vt->selectionModel()->selectedRows();
      return selected.size() == 1 && selected.front().row() == grid->vt->currentIndex().row();
    })) << "more rows than the saved one are selected";
    CheckRowHeights(grid, "item-saved");
    // its sheet cell, "[id]" as the picker wrote it, makes room for the date, revision and kind labels
    EXPECT_TRUE(walker.Gui([&] {
      TVgWrap* wrap = grid->Binding();
      for (int c = 0; c < wrap->columnCount(); ++c) {
        if (wrap->ColumnFieldName(c) != "bl") continue;
        const QModelIndex index = wrap->index(grid->vt->currentIndex().row(), c);
        QStyleOptionViewItem option;
        option.rect = grid->vt->visualRect(index);
        const int left = option.rect.left();
        grid->VTPaintText(option, index);
        return option.rect.left() > left;
      }
      return false;
    })) << "the saved item's sheet cell has no labels";
    // rows above it that grew to their pictograms have not pushed it away
    EXPECT_TRUE(walker.Until([&] {
      const QModelIndex index = grid->vt->currentIndex();
      return index.isValid() && grid->vt->viewport()->rect().contains(grid->vt->visualRect(index));
    }, 5000)) << "the saved item went out of sight as the rows were measured";
    Step("item-saved");
    // and as the user sees it on the picture
    EXPECT_TRUE(walker.Gui([&] {
      const QModelIndex index = grid->vt->currentIndex();
      return index.isValid() && grid->vt->viewport()->rect().contains(grid->vt->visualRect(index));
    })) << "the saved item is not wholly in sight";
    // the fixed column left of the separator shows the same rows beside them
    EXPECT_TRUE(walker.Gui([&] {
      QTableView* fixed = grid->vt->FixedView();
      const int row = grid->vt->currentIndex().row();
      return !fixed->isVisible() || fixed->rowViewportPosition(row) == grid->vt->rowViewportPosition(row);
    })) << "the fixed column and the rows stand apart";
    CheckRowHeights(grid, "item-saved, as shot", 0);
  }

  // Clicks the item's row in the register file's grid.
  bool ClickRow(TFileGrid* grid, const QString& name) {
    const auto wrap = [grid] { return grid->Binding(); };
    const auto current = [&] {
      const QModelIndex index = grid->vt->currentIndex();
      TVgWrap* w = grid->Binding();
      if (!index.isValid() || !w) return false;
      const int node = w->NodeOfRow(index.row());
      for (int c = 0; c < w->columnCount(); ++c)
        if (w->CellText(node, c) == name) return true;
      return false;
    };
    TRowPlace place;
    if (!SettledPlace(wrap, grid->vt, name, false, place)) return false;
    if (!walker.ClickAt(grid->vt->viewport(), place.At)) return false;
    if (walker.Until(current, 3000)) return true;
    TRowPlace now;
    if (SettledPlace(wrap, grid->vt, name, false, now) && !(now == place)) {
      steps << "the row " + name + " of the register file moved under the pointer: clicked where it is now";
      walker.ClickAt(grid->vt->viewport(), now.At);
      if (walker.Until(current, 3000)) return true;
    }
    ADD_FAILURE() << "a click on " << name.toStdString() << " in the register file did not make it the current row";
    return false;
  }

  // The label of the item, from the ribbon's label button, exported to PDF.
  void LabelToPdf(TMainForm* form, TFileGrid* grid) {
    if (!walker.Gui([&] { return grid->isVisible(); })) return;
    labelled = kMixture;
    if (!ClickRow(grid, kMixture)) {
      workarounds << "the label and card are made for the sample item " + kLabelled + " instead of the new mixture";
      labelled = kLabelled;
      ASSERT_TRUE(ClickRow(grid, kLabelled));
    }
    ASSERT_TRUE(walker.ClickOn(form->btn_label));
    TLabelForm* label = Window<TLabelForm>();
    ASSERT_TRUE(label) << "the label button opened no label window: " << WindowsText();
    Step("label-form");
    // the label form names the item's producer (a label must)
    EXPECT_TRUE(walker.Until([&] {
      for (QLineEdit* e : label->findChildren<QLineEdit*>())
        if (e->isVisible() && !e->text().trimmed().isEmpty() && e->text().contains(kLabelledProducer)) return true;
      return false;
    }, 5000)) << "the label form does not name the producer " << kLabelledProducer.toStdString();
    ASSERT_TRUE(walker.ClickOn(label->btn_export));
    TPreviewForm* preview = Window<TPreviewForm>();
    ASSERT_TRUE(preview) << "the label's export opened no preview: " << WindowsText();
    Step("label-preview");
    const QString pdf = PdfFromPreview(preview, "label");
    ASSERT_TRUE(QFileInfo(pdf).size() > 0) << "no PDF of the label: " << pdf.toStdString();
    KeepArtefact(pdf, "walk-label.pdf");
    CheckPrinted(pdf, "label", {labelled, kLabelledProducer});
    QPointer<TPreviewForm> p(preview);
    walker.Gui([&] { preview->close(); });
    walker.Until([&] { return !p || !p->isVisible(); }, 5000);
    QPointer<TLabelForm> l(label);
    walker.ClickOn(label->btn_close);
    walker.Until([&] { return !l || !l->isVisible(); }, 5000);
  }

  // The preview's PDF button: the file it names in its folder once the
  // export has ended and the preview offers to open it.
  QString PdfFromPreview(TPreviewForm* preview, const QString& what) {
    QPointer<TPreviewForm> p(preview);
    EXPECT_TRUE(walker.Until([&] { return p && p->btn_pdf0->isVisible() && p->btn_pdf0->isEnabled(); }, 10000))
        << "the preview of " << what.toStdString() << " shows no PDF button";
    if (!walker.ClickOn(preview->btn_pdf0)) return {};
    const bool made = walker.Until([&] { return p && !p->ExportRunning && p->btn_openfile->isVisible(); }, 60000);
    Step(what + "-pdf");
    EXPECT_TRUE(made) << "the PDF of " << what.toStdString() << " was not made: " << WindowsText();
    return made ? walker.Gui([&] { return p ? p->OutputFolder + p->OutputFileName : QString(); }) : QString();
  }

  // The message that a report's file was made: its file, once the user has
  // answered it (empty when none came).
  QString FileMadeMessage(const QString& what) {
    TUlvekQuery* made = walker.WaitFor<TUlvekQuery>(
        []() -> TUlvekQuery* { return qobject_cast<TUlvekQuery*>(QApplication::activeModalWidget()); }, 120000);
    EXPECT_TRUE(made) << "no message named the file of " << what.toStdString() << ": " << WindowsText();
    if (!made) return {};
    const QString text = walker.Gui([&] {
      return made->HeaderText + "\n" + made->MessageText + "\n" + (made->TextLabel ? made->TextLabel->text() : QString());
    });
    Step(what + "-made");
    QPointer<TUlvekQuery> guard(made);
    walker.ClickOn(made->Buttons.front());
    walker.Until([&] { return !guard || !guard->isVisible(); }, 5000);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(/[^\\n<>\"]+?\\.pdf)")).match(text);
    EXPECT_TRUE(m.hasMatch()) << "the message names no PDF: " << text.toStdString();
    return m.captured(1);
  }

  // The safety card of the item from the ribbon's card menu: its row ticked
  // in the card list, the export's PDF entry.
  void SafetyCardToPdf(TMainForm* form, const QString& item) {
    ASSERT_TRUE(ClickMenuItem(form->btn_risk, {"btn_safcard"}));
    TvtSafetyCardForm* list = Window<TvtSafetyCardForm>();
    ASSERT_TRUE(list) << "the card menu opened no safety card list: " << WindowsText();
    ASSERT_TRUE(walker.Until([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }));
    Step("safety-card-list");
    // the list opens with the item the user stands on in the register file ticked, and no other
    const QStringList preticked = walker.Gui([&] {
      QStringList out;  // a row's texts, one entry a row
      TVgWrap* wrap = list->Wrapper();
      for (int node = 0; node < wrap->Tree()->RootNodeCount(); ++node)
        if (wrap->Tree()->Nodes[static_cast<size_t>(node)].CheckState == csCheckedNormal) {
          QStringList cells;
          for (int c = 0; c < wrap->ColumnCount; ++c) cells << wrap->CellText(node, c).trimmed();
          out << cells.join(QStringLiteral(" | "));
        }
      return out;
    });
    EXPECT_TRUE(preticked.size() == 1 && preticked.front().split(QStringLiteral(" | ")).contains(item))
        << "the card list opened with [" << preticked.join("; ").toStdString() << "] ticked, not the item "
        << item.toStdString();
    ASSERT_TRUE(TickRow(list, item, "the safety card list"));
    ASSERT_TRUE(walker.ClickOn(list->btn_output));
    TPopupForm* menu = walker.WaitFor<TPopupForm>([list]() -> TPopupForm* {
      return list->btn_output->DropDownPopup ? list->btn_output->DropDownPopup->PopupWindow() : nullptr;
    });
    ASSERT_TRUE(menu) << "the output button dropped no menu down";
    Step("safety-card-outputs");
    QPoint pdfRow;
    ASSERT_TRUE(walker.Gui([&] {
      const int row = RowOf(menu, QStringLiteral("Pdf"));
      if (row >= 0) pdfRow = menu->RowRect(row).center();
      return row >= 0;
    })) << "the output menu has no Pdf";
    ASSERT_TRUE(walker.ClickAt(menu, pdfRow));
    const QString pdf = FileMadeMessage("safety-card");
    ASSERT_TRUE(QFileInfo(pdf).size() > 0) << "no PDF of the safety card: " << pdf.toStdString();
    KeepArtefact(pdf, "walk-safety-card.pdf");
    CheckPrinted(pdf, "the safety card", {item, QStringLiteral("Bezpečnostní karta")});
    QPointer<TvtSafetyCardForm> guard(list);
    walker.ClickOn(list->btn_close);
    EXPECT_TRUE(walker.Until([&] { return !guard || !guard->isVisible(); }, 5000));
  }

  // The consignment note from the ribbon's transport menu: a line of the
  // item through the add button's editor and its product pick list, the
  // sender, carrier and receiver from their pick lists on the header's tab,
  // the export's preview written to PDF.
  void ConsignmentNoteToPdf(TMainForm* form, const QString& item) {
    ASSERT_TRUE(ClickMenuItem(form->btn_cmr, {"btn_cmr"}));
    TvtCMRForm* note = Window<TvtCMRForm>();
    ASSERT_TRUE(note) << "the transport menu opened no consignment note: " << WindowsText();
    ASSERT_TRUE(walker.Until([&] { return note->Wrapper() != nullptr; }));
    Step("consignment");
    ASSERT_TRUE(walker.ClickOn(note->btn_add));
    TvtEditDetailForm* line = Window<TvtEditDetailForm>();
    ASSERT_TRUE(line) << "the add button opened no line editor: " << WindowsText();
    Step("consignment-line");
    TUlvekEdit* product = walker.Gui([&] { return line->FieldEdit(QStringLiteral("prod_id")); });
    ASSERT_TRUE(product);
    ASSERT_TRUE(OpenPicker(product));
    PickInList(item, "consignment product");
    for (const auto& [key, value] : {std::pair{"ammount", "2"}, std::pair{"baleni", "10"}}) {
      TUlvekEdit* e = walker.Gui([&] { return line->FieldEdit(QString::fromLatin1(key)); });
      if (e && walker.Gui([&] { return e->isVisible() && e->isEnabled() && !e->isReadOnly(); }))
        EXPECT_TRUE(TypeInto(e, QString::fromLatin1(value))) << key;
    }
    Step("consignment-line-filled");
    QPointer<TvtEditDetailForm> open(line);
    ASSERT_TRUE(walker.ClickOn(line->btn_ok));
    ASSERT_TRUE(walker.Until([&] { return !open || !open->isVisible(); }, 20000))
        << "the line was not saved: " << WindowsText();
    ASSERT_TRUE(walker.Until([&] { return note->Wrapper()->RowCount == 1; }, 10000)) << "the note shows no line";
    // the parties on the header's tab
    ASSERT_TRUE(ClickTab(note->TabSet, 2));
    Tcmrsubform* head = note->HeaderForm;
    for (const auto& [edit, party] : {std::pair{head->edt_supl, kSender}, std::pair{head->edt_carrier, kCarrier},
                                      std::pair{head->edt_recip, kReceiver}}) {
      ASSERT_TRUE(OpenPicker(edit));
      PickInList(party, "party " + party);
      EXPECT_TRUE(walker.Until([&] { return edit->text().contains(party); }, 5000))
          << "the party field shows " << walker.Gui([&] { return edit->text(); }).toStdString();
    }
    Step("consignment-header");
    ASSERT_TRUE(walker.ClickOn(note->btn_export));
    TPreviewForm* preview = Window<TPreviewForm>();
    ASSERT_TRUE(preview) << "the export opened no preview: " << WindowsText();
    Step("consignment-preview");
    const QString pdf = PdfFromPreview(preview, "consignment");
    ASSERT_TRUE(QFileInfo(pdf).size() > 0) << "no PDF of the consignment note: " << pdf.toStdString();
    KeepArtefact(pdf, "walk-consignment.pdf");
    CheckPrinted(pdf, "the consignment note", {kUnNumber, kSender, kReceiver});
    QPointer<TPreviewForm> p(preview);
    walker.Gui([&] { preview->close(); });
    walker.Until([&] { return !p || !p->isVisible(); }, 5000);
    QPointer<TvtCMRForm> n(note);
    walker.ClickOn(note->btn_close);
    EXPECT_TRUE(walker.Until([&] { return !n || !n->isVisible(); }, 5000));
  }

  // A copy of a printed document among the artefacts (the last run's replaced).
  static void KeepArtefact(const QString& file, const QString& name) {
    const QString kept = ArtefactsDir() + "/" + name;
    QFile::remove(kept);
    QFile::copy(file, kept);
  }

  // What a reader of the printed document checks: the texts it must hold,
  // and the shared check of every exported report (no program text in it,
  // JSON, placeholders or raw keys, and every word inside its page).
  void CheckPrinted(const QString& pdf, const std::string& what, const QStringList& must) {
    const TPrintedPdf printed = ReadPrintedPdf(pdf);
    ASSERT_TRUE(printed.Error.isEmpty()) << what << ": " << printed.Error.toStdString();
    const QString text = printed.Simplified();
    for (const QString& m : must)
      EXPECT_TRUE(text.contains(m)) << what << " does not print " << m.toStdString() << ":\n" << text.toStdString();
    EXPECT_TRUE(PrintedTextIsClean(pdf)) << what;
  }

  // the item the label and the card are made for
  QString labelled;
  int shots_ = 0;
  QString shotPrefix = QStringLiteral("walk");
  QElapsedTimer clock;
  QStringList steps, workarounds;
};

TEST_F(MainRoadWalk, FromTheLogInToThePrintedDocuments) {
  BeforeTeardownClose = [](QWidget* w) {
    if (auto* editor = qobject_cast<TItemForm*>(w)) editor->Modified = false;
  };
  clock.start();
  const int code = RunWalk([&](TWalker&) {
    LogIn();
    if (HasFatalFailure()) return;
    TMainForm* form = Window<TMainForm>();
    // the library's tile is on the start page, before a file is open
    ClassifyLibrarySheet(form);
    if (HasFatalFailure()) return;
    TFileGrid* grid = OpenRegisterFile(form);
    if (!grid) return;
    AddMixture(grid);
    if (HasFatalFailure()) return;
    LabelToPdf(form, grid);
    if (HasFatalFailure()) return;
    SafetyCardToPdf(form, labelled);
    ConsignmentNoteToPdf(form, labelled == kMixture ? kMixture : kCarried);
  });
  EXPECT_EQ(code, 0);
  RecordProperty("duration_ms", static_cast<int>(clock.elapsed()));
  std::cout << "walk: " << clock.elapsed() << " ms\n  " << steps.join("\n  ").toStdString() << "\n";
  if (!workarounds.isEmpty()) std::cout << "worked around:\n  " << workarounds.join("\n  ").toStdString() << "\n";
}

// The same program in HTML mode: a browser logs in through the login route
// with the sample administrator's name and password, and with the session's
// cookie fetches the register file list, the file's rows and an item's
// safety card, read back as the user reads the PDF.
TEST_F(MainRoadWalk, TheWebApiLogsInAndServesTheFileListAndTheCard) {
  shotPrefix = QStringLiteral("web-walk");
  const int port = FreePort();
  ASSERT_GT(port, 0);
  args << QStringLiteral("/html") << QStringLiteral("/port") << QString::number(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  clock.start();
  const int code = RunWalk([&](TWalker&) {
    // it listens once the browser client is unpacked: the status route answers
    ASSERT_TRUE(walker.UntilOutside(
        [&] { return Fetch(base + "/api/status/").Body.find("\"status\":200") != std::string::npos; }, 60000))
        << "the local web server does not answer " << base;
    Step("web-server");
    const TWebLogin login = WebLogIn(base, kUser.toStdString(), kPassword.toStdString());
    EXPECT_EQ(login.Answer.Status, 200);
    ASSERT_FALSE(login.Cookie.empty()) << "the login set no session cookie: " << login.Answer.Body;
    THttpRequest r;
    r.Headers.push_back(login.Cookie);
    // the register files the session may see name the sample file
    const THttpAnswer init = Fetch(base + "/api/init/", r);
    const nlohmann::json start = nlohmann::json::parse(init.Body, nullptr, false);
    ASSERT_TRUE(start.is_object() && start.contains("files") && start["files"].is_array()) << init.Body;
    int64_t file = 0;
    for (const auto& f : start["files"])
      if (f.value("name", std::string()) == kFile.toStdString()) file = f.value("id", int64_t(0));
    ASSERT_NE(file, 0) << "the session's register files do not list " << kFile.toStdString() << ": " << init.Body;
    // the file's rows, among them the sample item
    const THttpAnswer files = Fetch(base + "/api/files/" + std::to_string(file), r);
    EXPECT_EQ(files.Status, 200);
    const nlohmann::json rows = nlohmann::json::parse(files.Body, nullptr, false);
    ASSERT_TRUE(rows.is_object() && rows.contains("rows") && rows["rows"].is_array()) << files.Body;
    EXPECT_EQ(rows.value("name", std::string()), kFile.toStdString());
    int64_t item = 0;
    for (const auto& row : rows["rows"])
      if (row.value("nazev_prod", std::string()) == kLabelled.toStdString()) item = row.value("id", int64_t(0));
    ASSERT_NE(item, 0) << "the file's rows do not show " << kLabelled.toStdString() << ": " << files.Body.substr(0, 2000);
    // the item's safety card, built as a PDF inside the request
    THttpRequest slow = r;
    slow.TimeoutMs = 120000;
    const THttpAnswer card = Fetch(base + "/api/scard/" + std::to_string(file) + "/" + std::to_string(item), slow);
    EXPECT_EQ(card.Status, 200);
    ASSERT_EQ(card.Body.rfind("%PDF", 0), 0u) << "the safety card is no PDF: " << card.Body.substr(0, 300);
    const QString pdf = root + "web-card.pdf";
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(card.Body.data(), qint64(card.Body.size()));
    out.close();
    KeepArtefact(pdf, "walk-web-card.pdf");
    CheckPrinted(pdf, "the safety card from the web", {kLabelled});
    Step("web-card");
  });
  EXPECT_EQ(code, 0);
  RecordProperty("duration_ms", static_cast<int>(clock.elapsed()));
  std::cout << "web walk: " << clock.elapsed() << " ms\n  " << steps.join("\n  ").toStdString() << "\n";
}

}  // namespace
}  // namespace ulvek::test
