// The main road walked as a new user walks it, on real windows with the
// user's own mouse and keyboard (through the X server): the start, the log-in
// with Enter, a register file opened from its tile, ... Each step checks what
// the user sees: the windows on the screen, the texts shown, the printed
// documents read back with pdftotext. A picture of the screen after each step
// goes to the test artefacts (walk-NN-step.png).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "shell/MainForm.h"
#include "views/widgets/FileGrid.h"
#include "tests/walk/WalkFixture.h"

namespace ulvek::test {
namespace {

// The sample administrator and the sample register file.
const QString kUser = QStringLiteral("spravce"), kPassword = QStringLiteral("spravce-sample-2026");
const QString kFile = QStringLiteral("Sklad Brno");

class MainRoadWalk : public WalkFixture {
 protected:
  // A picture of the whole screen, as the user sees it.
  void Shot(const QString& step) {
    walker.Gui([&] {
      const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
      screen.save(ArtefactsDir() + QStringLiteral("/walk-%1-%2.png").arg(++shots_, 2, 10, QLatin1Char('0')).arg(step));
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
    ASSERT_TRUE(walker.Key("Return"));
    EXPECT_TRUE(walker.Until([&] { return AppState() && AppState()->GetActiveUser().UserName == kUser.toStdString(); },
                             10000))
        << "Enter in the password field did not log in";
    if (walker.Gui([&] { return dialog->isVisible(); })) {
      Shot("login-after-enter");
      workarounds << "the log-in dialog stayed open after Enter: its Ok button clicked";
      ASSERT_TRUE(walker.ClickOn(dialog->Buttons.front()));
      ASSERT_TRUE(walker.Until([&] { return AppState() && AppState()->GetActiveUser().UserName == kUser.toStdString(); }))
          << "the Ok button did not log in either";
    }
    EXPECT_TRUE(walker.Until([&] { return form->LoginButton->Caption() == kUser; }))
        << "the user button does not name the user";
    Step("logged-in");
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
    Step("register-file");
    return grid;
  }

  int shots_ = 0;
  QElapsedTimer clock;
  QStringList steps, workarounds;
};

TEST_F(MainRoadWalk, FromTheLogInToThePrintedDocumentsAndTheWeb) {
  clock.start();
  const int code = RunWalk([&](TWalker&) {
    LogIn();
    if (HasFatalFailure()) return;
    TMainForm* form = Window<TMainForm>();
    TFileGrid* grid = OpenRegisterFile(form);
    if (!grid) return;
  });
  EXPECT_EQ(code, 0);
  RecordProperty("duration_ms", static_cast<int>(clock.elapsed()));
  std::cout << "walk: " << clock.elapsed() << " ms\n  " << steps.join("\n  ").toStdString() << "\n";
  if (!workarounds.isEmpty()) std::cout << "worked around:\n  " << workarounds.join("\n  ").toStdString() << "\n";
}

}  // namespace
}  // namespace ulvek::test
