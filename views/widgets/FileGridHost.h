#pragma once
// What a register file's window and the main window need of each other.
// The window lives in the table views, which cannot see the main window: it
// reaches the main window's search edit, buttons, status bar, data screen,
// tab strip and open-file list through IFileGridHost, which the shell
// implements. The main window reaches an open file's window through
// IFileGrid.

#include <QString>
#include <cstdint>
#include <functional>

#include "data/base/UlvekTypes.h"

class QAction;
class QObject;
class QWidget;

namespace ulvek {

class TLabelPanel;
class TMenuItem;
class TUlvekEdit;
class TUlvekSVGButton;
class TUlvekStatusBar;
class TUlvekTab;
class TUlvekTabSet;

// A register file's grid window as the data screen handles it.
class IFileGrid {
 public:
  virtual ~IFileGrid() = default;
  // Docks the grid in the data screen's host and shows it.
  virtual void ShowInMainWindow(QWidget* host) = 0;
  virtual void HideFromMainWindow() = 0;
  // The caption of the grid, with the mark of an active filter when asked.
  virtual void SetCaption(bool filterMark) = 0;
  // A long operation of the grid is running.
  virtual bool Busy() const = 0;
  // Asked before the file closes: false refuses (a busy grid refuses).
  virtual bool CanClose() { return !Busy(); }
  virtual bool FilterActive() const = 0;
  // Closes the filter bar (as its close button does).
  virtual void CloseFilter() = 0;
  // Closes the grid window; it frees itself.
  virtual void CloseGrid() = 0;
  // The id of the focused row: the first selected row, else the first row;
  // -1 without rows.
  virtual int64_t FocusedRowId() const = 0;
  // The grid's table is still being loaded.
  virtual bool TableLoading() const = 0;
  // The rows dragged from the grid go into the register file of a tab of the
  // data screen; mode 0 lets the copy dialog ask whether to copy or move them.
  virtual void CopyRowsToFile(int mode, int tabIndex) = 0;
  // The grid's items table (nullptr while it has none).
  virtual class TTableData* ItemsDataSet() const { return nullptr; }
};

// The handlers the active file's window lends the main window's controls.
// The main window calls them from its search edit, its filter menu and its
// workplace, view and filter menus; empty ones do nothing.
struct TFileGridEvents {
  std::function<void()> SearchChange;                // the search edit's text changed
  std::function<void(int& key)> SearchKeyDown;       // a key in the search edit (0: taken)
  std::function<void()> SearchRightButton;           // the search edit's right button
  std::function<void()> SortClick;                   // the filter menu's sort item
  std::function<void(QObject* sender)> FilterClick;  // the filter menu's filter item
  std::function<void(TMenuItem* item)> Workplace;    // a workplace was chosen (nullptr: all)
  std::function<void(TMenuItem* item)> View;         // a view was chosen (nullptr: the last one)
  std::function<void(TMenuItem* item)> Filter;       // a saved filter (its tag) was chosen
};

// Screens of the main window that the file windows show.
constexpr int kDataScreen = 2;

// The main window as a register file's window sees it.
class IFileGridHost {
 public:
  virtual ~IFileGridHost() = default;

  // --- the main window ---
  virtual QWidget* MainWindow() const = 0;
  virtual bool MainWindowMaximized() const = 0;
  virtual int MainWindowWidth() const = 0;
  // Shows a screen (kDataScreen: the register-file tabs).
  virtual void ShowScreen(int screen) = 0;
  // Re-lays the top bar, places the main menu buttons, runs the resize handler.
  virtual void ArrangeControls() = 0;
  virtual void SetMainMenuButtonPositions() = 0;
  virtual void FormResize() = 0;
  // Repaints the window's frame.
  virtual void RefreshFrame() = 0;
  // Keeps the main window to the left half of its monitor while an editor of
  // the table is open (restore false), and puts it back (true).
  virtual void ArrangeForEditor(LoadData table, bool restore) = 0;
  // The change history of the active register file.
  virtual void ShowChangeHistory() = 0;
  // A report or module form of the central menu (kind 5 with a function code
  // works on the active file's focused item).
  virtual void CentralMenuClick(int kind, int functionCode) = 0;
  // Locks and unlocks the painting of the main window during a switch.
  virtual void LockUpdates(bool lock) = 0;

  // --- borrowed controls ---
  virtual TUlvekEdit* SearchEdit() const = 0;
  virtual TUlvekSVGButton* WorkplaceButton() const = 0;
  virtual TUlvekSVGButton* ViewButton() const = 0;
  virtual QAction* SortItem() const = 0;
  virtual QAction* FilterItem() const = 0;
  virtual TUlvekStatusBar* StatusBar() const = 0;
  // Shows a glyph of the icon font in status panel 0 (busy, ready).
  virtual void ShowStatusGlyph(char16_t glyph) = 0;
  // The hint of a control in the status bar's message panel.
  virtual void SetStatusHint(const QString& hint) = 0;
  // The data screen's panel the active file's window is docked into.
  virtual TLabelPanel* DataPanel() const = 0;
  virtual TUlvekTabSet* TabSet() const = 0;
  // The handlers of the search edit, the filter menu and the three menus of
  // workplaces, views and filters now lead to these.
  virtual void SetGridEvents(TFileGridEvents events) = 0;
  virtual const TFileGridEvents& GridEvents() const = 0;

  // --- the open files ---
  // Registers an opened file, adds its tab and activates it; the tab.
  virtual TUlvekTab* AddFile(LoadData itemsTable, IFileGrid* grid) = 0;
  // Closes an open file by its tab index (saves and closes its window).
  virtual bool CloseFile(int tabIndex) = 0;
  virtual int TabIndexOf(const TUlvekTab* tab) const = 0;
  // The company the open files belong to.
  virtual int64_t OpenFilesCompany() const = 0;
  // Activates the first tab when none is active.
  virtual void ActivateFirstTab() = 0;
  // The open file's grid on a tab (nullptr when none).
  virtual IFileGrid* GridOfTab(int tabIndex) const {
    (void)tabIndex;
    return nullptr;
  }
};

}  // namespace ulvek
