#pragma once
// The main window as the register files' windows see it: its search edit,
// buttons, status bar, data screen and open-file list, and the handlers the
// active file lends them. Made by the main window on first use.

#include <QObject>

#include "views/widgets/FileGridHost.h"

namespace ulvek {

class TMainForm;

class TMainFileGridHost final : public IFileGridHost {
 public:
  explicit TMainFileGridHost(TMainForm* form);
  ~TMainFileGridHost() override;

  QWidget* MainWindow() const override;
  bool MainWindowMaximized() const override;
  int MainWindowWidth() const override;
  void ShowScreen(int screen) override;
  void ArrangeControls() override;
  void SetMainMenuButtonPositions() override;
  void FormResize() override;
  void RefreshFrame() override;
  void ArrangeForEditor(LoadData table, bool restore) override;
  void ShowChangeHistory() override;
  void CentralMenuClick(int kind, int functionCode) override;
  void LockUpdates(bool lock) override;

  TUlvekEdit* SearchEdit() const override;
  TUlvekSVGButton* WorkplaceButton() const override;
  TUlvekSVGButton* ViewButton() const override;
  QAction* SortItem() const override;
  QAction* FilterItem() const override;
  TUlvekStatusBar* StatusBar() const override;
  void ShowStatusGlyph(char16_t glyph) override;
  void SetStatusHint(const QString& hint) override;
  TLabelPanel* DataPanel() const override;
  TUlvekTabSet* TabSet() const override;
  void SetGridEvents(TFileGridEvents events) override;
  const TFileGridEvents& GridEvents() const override { return events_; }

  TUlvekTab* AddFile(LoadData itemsTable, IFileGrid* grid) override;
  bool CloseFile(int tabIndex) override;
  int TabIndexOf(const TUlvekTab* tab) const override;
  int64_t OpenFilesCompany() const override;
  void ActivateFirstTab() override;
  IFileGrid* GridOfTab(int tabIndex) const override;

 private:
  TMainForm* form_;
  TFileGridEvents events_;
  QObject context_;  // the connections to the main window's controls end with it
};

// Makes the register-file windows for the main window's file tiles.
void ConnectFileGridOpener();

}  // namespace ulvek
