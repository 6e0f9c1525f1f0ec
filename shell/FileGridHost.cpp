/*
 * Gives the register files' windows their way to the main window: queries and commands are passed
 * on to the form's controls, and input in the main window goes back to the active file through
 * events_. The constructor connects the search edit and the sort and filter actions once; the
 * handlers look into events_ when they fire, so SetGridEvents changes the receiver without new
 * connections. Tabs are opened and closed through the file list behind Metro(), and while that is
 * absent the functions answer null, false or 0.
 */
#include "shell/FileGridHost.h"

#include <QAction>
#include <QMenu>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/UlvekLog.h"
#include "platform/Seams.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "views/widgets/FileGrid.h"

namespace ulvek {

TMainFileGridHost::TMainFileGridHost(TMainForm* form) : form_(form) {
  // the main window's controls lead to the active file's window
  if (TUlvekEdit* edit = form_->edt_search) {
    QObject::connect(edit, &QLineEdit::textChanged, &context_, [this] {
      if (events_.SearchChange) events_.SearchChange();
    });
    // These callbacks are function objects stored in the edit and are not tied to context_ as the
    // signal connections are, so the destructor has to take them back.
    edit->OnKeyDown = [this](TUlvekEdit*, int& key) {
      if (events_.SearchKeyDown) events_.SearchKeyDown(key);
    };
    edit->OnRightButtonClick = [this](TButtonedEdit2*) {
      if (events_.SearchRightButton) events_.SearchRightButton();
    };
    // a pasted text broken over lines is searched as one line, not cut at its first break
    edit->OnPaste = [this](TUlvekEdit*, QString& text) {
      // The breaks are removed only while a file listens for searches; otherwise the text is
      // pasted as it came.
      if (events_.SearchChange) text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    };
  }
  if (QAction* sort = SortItem())
    QObject::connect(sort, &QAction::triggered, &context_, [this] {
      if (events_.SortClick) events_.SortClick();
    });
  if (QAction* filter = FilterItem())
    QObject::connect(filter, &QAction::triggered, &context_, [this, filter] {
      if (events_.FilterClick) events_.FilterClick(filter);
    });
}

// Takes back what still points to this object: the host of the grids under PanelData, and the
// callbacks that capture this. A callback added to the constructor needs its reset here too.
TMainFileGridHost::~TMainFileGridHost() {
  // the windows of open files outlive the main window's members by a moment
  if (form_->PanelData)
    for (TFileGrid* grid : form_->PanelData->findChildren<TFileGrid*>()) grid->DetachHost();
  if (form_->edt_search) {
    form_->edt_search->OnKeyDown = nullptr;
    form_->edt_search->OnRightButtonClick = nullptr;
    form_->edt_search->OnPaste = nullptr;
  }
}

QWidget* TMainFileGridHost::MainWindow() const { return form_; }
bool TMainFileGridHost::MainWindowMaximized() const { return form_->isMaximized(); }
int TMainFileGridHost::MainWindowWidth() const { return form_->width(); }

void TMainFileGridHost::ShowScreen(int screen) {
  if (form_->Metro()) form_->Metro()->ShowScreen(screen);
}

void TMainFileGridHost::ArrangeControls() { form_->ArrangeControls(); }
void TMainFileGridHost::SetMainMenuButtonPositions() { form_->SetMainMenuButtonPositions(); }
void TMainFileGridHost::FormResize() { form_->FormResize(); }
void TMainFileGridHost::RefreshFrame() { form_->RefreshFrame(true, 0); }
void TMainFileGridHost::ArrangeForEditor(LoadData table, bool restore) { form_->PlaceForList(table, restore); }

void TMainFileGridHost::ShowChangeHistory() { form_->btn_historyClick(); }

void TMainFileGridHost::CentralMenuClick(int kind, int functionCode) {
  // the grid's own menu item, dispatched as the ribbon's items are
  TMenuItem item;
  item.setObjectName(QStringLiteral("gridmodule"));
  // The item lives on the stack while its action data sits in the control registry, so
  // RemoveControls has to run before the function ends; otherwise the registry would keep an entry
  // for a destroyed item. kind is narrowed to 8 bits and must lie within 0 to 255.
  AllControls().GetObject(&item)->SetAction(ldtable0, static_cast<uint8_t>(kind), functionCode, -1, -1);
  form_->CentralMenuClick(&item);
  AllControls().RemoveControls({&item});
}

// Stops repainting of the whole main window. Calls do not nest: a single LockUpdates(false) ends
// the lock, however many calls set it.
void TMainFileGridHost::LockUpdates(bool lock) { form_->setUpdatesEnabled(!lock); }

TUlvekEdit* TMainFileGridHost::SearchEdit() const { return form_->edt_search; }
TUlvekSVGButton* TMainFileGridHost::WorkplaceButton() const { return form_->btn_aou; }
TUlvekSVGButton* TMainFileGridHost::ViewButton() const { return form_->btn_view; }

// Null as long as the popup or an action of that name is missing; the constructor then connects
// nothing for it.
QAction* TMainFileGridHost::SortItem() const {
  return form_->filterpopup ? form_->filterpopup->findChild<QAction*>(QStringLiteral("btn_sort")) : nullptr;
}

QAction* TMainFileGridHost::FilterItem() const {
  return form_->filterpopup ? form_->filterpopup->findChild<QAction*>(QStringLiteral("btn_filter2")) : nullptr;
}

TUlvekStatusBar* TMainFileGridHost::StatusBar() const { return form_->Status; }
void TMainFileGridHost::ShowStatusGlyph(char16_t glyph) { form_->ShowStatusGlyph(glyph); }
void TMainFileGridHost::SetStatusHint(const QString& hint) { form_->SetStatusText(hint, form_->MessagePanel); }
TLabelPanel* TMainFileGridHost::DataPanel() const { return form_->PanelData; }
TUlvekTabSet* TMainFileGridHost::TabSet() const { return form_->TabSetData; }
void TMainFileGridHost::SetGridEvents(TFileGridEvents events) { events_ = std::move(events); }

TUlvekTab* TMainFileGridHost::AddFile(LoadData itemsTable, IFileGrid* grid) {
  return form_->Metro() ? form_->Metro()->Files()->OpenTab(itemsTable, grid) : nullptr;
}

bool TMainFileGridHost::CloseFile(int tabIndex) {
  if (!form_->Metro() || !form_->TabSetData || tabIndex < 0) return false;
  TFileClass* files = form_->Metro()->Files();
  // the active file closes with its tab; another one's tab is dropped here
  if (tabIndex == form_->TabSetData->ActiveTabIndex()) return files->CloseFile(-1);
  TUlvekTabSet* tabs = form_->TabSetData;
  // Tabs are remembered by pointer because closing shifts the indexes. With tabs A, B and C and C
  // active at 2, closing A removes index 0, and SelectTab then gets 1, where C now stands. A
  // refused close returns before the tab set is changed here.
  TUlvekTab* tab = tabs->TabList()->GetTab(tabIndex);
  TUlvekTab* active = tabs->TabList()->GetTab(tabs->ActiveTabIndex());
  if (!files->CloseFile(tabIndex)) return false;
  // the active file stays the active one, wherever its tab now is
  if (tab) tabs->TabList()->Delete(tabs->TabList()->IndexOf(tab));
  tabs->SelectTab(active ? tabs->TabList()->IndexOf(active) : -1);
  tabs->update();
  return true;
}

int TMainFileGridHost::TabIndexOf(const TUlvekTab* tab) const {
  // -1 also stands for a missing tab or tab set, and CloseFile refuses it.
  return form_->TabSetData && tab ? form_->TabSetData->TabList()->IndexOf(tab) : -1;
}

IFileGrid* TMainFileGridHost::GridOfTab(int tabIndex) const {
  return form_->Metro() ? form_->Metro()->Files()->GridOfTab(tabIndex) : nullptr;
}

int64_t TMainFileGridHost::OpenFilesCompany() const {
  return form_->Metro() ? form_->Metro()->Files()->Current().CompanyId : 0;
}

void TMainFileGridHost::ActivateFirstTab() {
  TUlvekTabSet* tabs = form_->TabSetData;
  // An active tab is left alone; the first one is chosen only while none is active.
  if (tabs && tabs->ActiveTabIndex() < 0 && tabs->TabList()->Count() > 0) tabs->SetActiveTabIndex(0);
}

namespace {

class TFileGridOpener final : public IFileGridOpener {
 public:
  void OpenFileGrid(TMainForm* form, int64_t fileId) override {
    if (!form) return;
    // the window docks itself into the data screen, or closes itself
    new TFileGrid(form->GridHost(), fileId);
  }
};

}  // namespace

void ConnectFileGridOpener() { TSeam<IFileGridOpener>::Connect(std::make_shared<TFileGridOpener>()); }

}  // namespace ulvek
