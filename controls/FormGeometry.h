#pragma once
// Window positions of the toolkit's forms: the attached monitors and a form
// as the position helpers of the data store see them, and the connection of
// the application forms' position hooks to those helpers.

#include <vector>

#include "data/settings/FormPosition.h"

class QWidget;

namespace ulvek {

// The attached monitors in the order of the application's screens.
std::vector<TMonitorInfo> CurrentMonitors();

// A top-level widget seen by the position helpers; the normal bounds of a
// base window are its remembered bounds.
class TWidgetPosition : public IPositionedForm {
 public:
  explicit TWidgetPosition(QWidget* form) : form_(form) {}
  TWindowState State() const override;
  void SetState(TWindowState state) override;
  TBounds Bounds() const override;
  void SetBounds(const TBounds& bounds) override;
  TBounds NormalBounds() const override;
  void SetNormalBounds(const TBounds& bounds) override;
  int32_t MinHeight() const override;
  void SetMinHeight(int32_t height) override;
  int32_t Monitor() const override;
  void RepaintFrame() override;

 private:
  QWidget* form_;
};

// Application forms with a position key restore their saved position when
// created and save it when destroyed.
void ConnectFormPositions();

}  // namespace ulvek
