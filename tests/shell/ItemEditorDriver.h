#pragma once
// Drives the item editor in tests of the program's start: an action runs on
// the editor once it is shown (from inside its modal loop), and a library
// sheet opens as the program's editor registry opens it.

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "data/store/AllData.h"
#include "controls/LabelPanel.h"
#include "editors/ItemForm.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "views/widgets/EditorRegistry.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {

// Runs the action on the item editor once it is shown; an editor the action
// leaves open is closed unchanged, so that a failing test cannot hang.
inline void OnItemEditorShown(std::function<void(TItemForm*)> action, int waitMs = 15000) {
  QTimer::singleShot(20, TestScope(), [action = std::move(action), waitMs]() mutable {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TItemForm*>(w); editor && editor->isVisible()) {
        QPointer<TItemForm> guard(editor);
        action(editor);
        QTimer::singleShot(0, TestScope(), [guard] {
          if (guard && guard->isVisible()) {
            guard->Modified = false;
            guard->close();
          }
        });
        return;
      }
    if (waitMs > 0) OnItemEditorShown(std::move(action), waitMs - 20);
  });
}

// Runs the action on the next shown top-level window of the kind (from
// inside its modal loop), looking for it every 20 ms up to waitMs.
template <typename T>
void OnItemChildWindowShown(std::function<void(T*)> action, int waitMs = 10000) {
  QTimer::singleShot(20, TestScope(), [action = std::move(action), waitMs]() mutable {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* shown = dynamic_cast<T*>(w); shown && shown->isVisible()) {
        action(shown);
        return;
      }
    if (waitMs > 0) OnItemChildWindowShown<T>(std::move(action), waitMs - 20);
  });
}

// Steps the editor's pages with Ctrl+Tab, as a user does, until shown()
// holds (at most eight steps); back from a window it opened, the editor is
// made the active window first.
inline void ShowItemEditorTab(TItemForm* editor, const std::function<bool()>& shown) {
  editor->activateWindow();
  (void)QTest::qWaitForWindowActive(editor, 2000);
  for (int i = 0; i < 8 && !shown(); ++i) {
    QWidget* target = editor->focusWidget() ? editor->focusWidget() : editor;
    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    QTest::qWait(30);
  }
}

// Opens a library sheet as the program's editor registry does and runs the
// action on the editor shown; false when the sheet did not load.
inline bool OpenLibrarySheetEditor(TMainForm& form, TDataModul& module, int64_t id,
                                   std::function<void(TItemForm*)> action) {
  TEditorRegistry* registry = ProgramEditorRegistry();
  if (!registry) return false;
  TAllData* all = module.AllData();
  if (!all->GetObject(ldMSDS)) all->CreateObject(ldMSDS);
  TEditorArgs editorArgs;
  editorArgs.Owner = &form;
  editorArgs.Table = ldMSDS;
  editorArgs.DataSet = all->GetObject(ldMSDS);
  editorArgs.ID = id;
  auto editor = registry->CreateEditor(TEditorKind::ekItem, editorArgs);
  if (!editor || !editor->Ready()) return false;
  OnItemEditorShown(std::move(action));
  editor->ShowModal();
  return true;
}

// The sum shown under the workplace column of the key; empty when the grid
// has no such column.
inline QString WorkplaceSumOf(const TItemForm* editor, const char* key) {
  for (size_t c = 0; c < editor->WorkplaceColumns.size() && c < editor->aousubpanels.size(); ++c)
    if (editor->WorkplaceColumns[c] == key) return editor->aousubpanels[c]->Caption();
  return {};
}

// An error the editor showed: its code and its text with its parts.
struct TShownEditorError {
  TError Code = Err_Unique_Value;
  QString Text;
};

// An error display that keeps what it is asked to show and answers Ok.
inline std::shared_ptr<TFakeErrorUi> EditorErrorsInto(std::vector<TShownEditorError>& shown) {
  auto ui = std::make_shared<TFakeErrorUi>();
  ui->OnShowMessage = [&shown](const EUlvekException& e, const QString&) {
    shown.push_back({e.Code, e.Message + QLatin1Char(' ') + e.Parts.join(QLatin1Char(' '))});
    return mrDialogOk;
  };
  return ui;
}

}  // namespace ulvek::test
