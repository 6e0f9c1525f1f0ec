#pragma once
// A small modal window that shows one HTML text, and the window of the ADR
// 1.1.3.6 calculation of a consignment built on it (one table row per
// line, one summary line per transport category). The consignment-note
// window opens the latter from the link of its status label.

#include <QString>

#include "controls/UlvekAppForm.h"
#include "data/base/UlvekTypes.h"

class QTimer;

namespace ulvek {

class TLabelPanel;
class THtmlViewer;
class TUlvekGroupBox;
class TUlvekPanel;
class TUlvekSVGButton;
class TUlvekStatusBar;

class THTMLViewForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  explicit THTMLViewForm(QWidget* owner);
  ~THTMLViewForm() override;

  // Fills the viewer (the base shows nothing).
  virtual void SetContent(const RawUTF8& text);
  // Called once while the form is created (the base changes nothing).
  virtual void AdjustLayout();

  TLabelPanel* PanelTop = nullptr;
  TUlvekGroupBox* gb = nullptr;
  THtmlViewer* htmlinfo = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TUlvekSVGButton* btn_export = nullptr;
  TUlvekSVGButton* btn_close = nullptr;
  TUlvekStatusBar* StatusBarPanel = nullptr;
  QTimer* timer = nullptr;

 protected:
  // Runs the layout hook of the most derived form; constructors of derived
  // forms call it once they are built.
  void FinishCreate();
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  bool centred_ = false;
};

class TPodlimitViewForm : public THTMLViewForm {
  Q_OBJECT
 public:
  explicit TPodlimitViewForm(QWidget* owner);

  // Text: the rows of the under-limit view (JSON array).
  void SetContent(const RawUTF8& text) override;
  // The table needs 100 pixels more than the plain view.
  void AdjustLayout() override;
};

}  // namespace ulvek
