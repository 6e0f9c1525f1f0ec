#pragma once
// The panel host (a label panel with an indexed row of sub-panels between a
// top and a bottom margin strip) and the status bar built on it, with status
// panels created on demand, a size grip and a scrolling marquee.

#include <QPointer>
#include <vector>

#include "controls/LabelPanel.h"
#include "controls/UlvekProgress.h"

namespace ulvek {

class TUlvekMarquee;

class TUlvekPanel : public TLabelPanel {
  Q_OBJECT
 public:
  explicit TUlvekPanel(QWidget* parent = nullptr);

  // Sub-panel Index, none when beyond the list (or negative).
  virtual TLabelPanel* GetPanel(int index);
  // A new left-aligned sub-panel at the right end; returns its index.
  int AddPanel();
  // Frees every listed sub-panel and empties the list.
  void ClearPanels();
  // Lists the label panels placed in the host that are not listed yet, in child order.
  void SyncPanelList();
  int ListCount() const { return static_cast<int>(list_.size()); }
  // The listed sub-panel, none beyond the list.
  TLabelPanel* ListItem(int index) const;

  int TabIndexGroup() const { return tabIndex_; }
  void SetTabIndexGroup(int value);
  bool AutoHideTabs() const { return autoHideTabs_; }
  void SetAutoHideTabs(bool on);
  bool UseRightMargin() const { return useRightMargin_; }
  void SetUseRightMargin(bool on);
  int RightMargin() const { return rightMargin_; }
  void SetRightMargin(int value);
  // A host never shows tabs of its own: always false.
  bool TabVisible() const { return false; }
  void SetTabVisible(bool) {}
  bool PanelVisible() const { return panelVisible_; }
  void SetPanelVisible(bool on);
  // Child label panels less the two strips.
  int PanelCount() const;
  TColor ColorPanel() const { return colorPanel_; }
  void SetColorPanel(TColor c);
  TColor ColorMargin() const { return colorMargin_; }
  void SetColorMargin(TColor c);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  TLabelPanel* TopPanel() const { return topPanel_; }
  TLabelPanel* BottomPanel() const { return bottomPanel_; }

 protected:
  TLabelPanel* CreateSubPanel(QWidget* parent);
  void ApplyTabIndex();
  std::vector<QPointer<TLabelPanel>> list_;

 private:
  void ApplyMargins();
  int tabIndex_ = 0;
  bool autoHideTabs_ = false;
  bool useRightMargin_ = true;
  int rightMargin_ = 2;
  bool panelVisible_ = true;
  TColor colorPanel_ = clWhite;
  TColor colorMargin_ = clWhite;
  int margin_ = 7;
  TLabelPanel* topPanel_ = nullptr;
  TLabelPanel* bottomPanel_ = nullptr;
};

// Where a point of the status bar lets the mouse act.
enum class TStatusHit { Client, Transparent, BottomRight };

class TUlvekStatusBar : public TUlvekPanel {
  Q_OBJECT
 public:
  explicit TUlvekStatusBar(QWidget* parent = nullptr);

  // With AutoSetPanel, creates panels up to the index and prepares the last as a status panel.
  TLabelPanel* GetPanel(int index) override;
  int LastPanelIndex() const;
  TColor GripColor = clWhite;
  TColor ProgressColor = 0;
  bool AutoSetPanel = true;
  bool EnableMarquee = true;

  void SetupPanels(const std::vector<int>& widths, const std::vector<bool>& autoWidths, bool clear);
  void ShowMarquee(bool show, const QString& text);
  TUlvekMarquee* Marquee() const { return marquee_; }
  bool MarqueeShown() const { return marqueeShown_; }
  const TProgressStyle& ProgressStyle() const { return progressStyle_; }
  void SetProgressStyle(const TProgressStyle& style);
  // The OnSetTyp handler of the status panels.
  void PanelSetTyp(TLabelPanel* panel);
  // The six dots of the grip in the rectangle, light then dark.
  void DrawGrip(QPainter& p, const TRect& r);
  static std::vector<TRect> GripDots(const TRect& r, bool shadow);
  TStatusHit HitTest(const QPoint& p);

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  void PaintGrip(QPainter& p, const TRect& r);
  TProgressStyle progressStyle_;
  TUlvekMarquee* marquee_ = nullptr;
  bool marqueeShown_ = false;
};

}  // namespace ulvek
