#pragma once
// The main window: home, settings, data and tray screens, the status bar,
// the background threads' messages and the orderly close.

#include "controls/UlvekAppForm.h"
#include "platform/Messages.h"

namespace ulvek {

class TMainForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // After the splash is gone: task-bar presence, start in the tray or close
  // (HTML mode), and the update thread's notifications pointed here.
  virtual void AfterCreate();
  // Message 1032 (another copy was started): restore and raise the window,
  // or answer from the tray.
  virtual int64_t EnsureRestored();
  TMessageTargetPtr Target() const { return target_; }

 protected:
  TMessageTargetPtr target_;
};

// The application's main window (nullptr before it exists).
extern TMainForm* MainForm;

}  // namespace ulvek
