#pragma once
// The splash window shown while the data module starts: the version
// caption, the start-up step and the progress of the first synchronisation.
//
// A small borderless window (460 x 272) in the product colour. The version
// caption slides in and brightens over 81 animation ticks of 10 ms; the
// data module writes its step texts into InitLbl; the update thread posts its
// progress (WM_INFO_NOTIFICATION) to Target() and the splash shows it in
// pctlabel, with the texts of the translator row "splash".

#include <QWidget>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

class QLabel;
class QTimer;

namespace ulvek {

class TLabelPanel;
class TSQLUlvekTableDB;
struct TThreadProgressInfo;
struct TWindowMessage;

// The splash window's colour (#4B718A) and size.
inline constexpr TColor SplashColor = 9072971;
inline constexpr int SplashWidth = 460;
inline constexpr int SplashHeight = 272;

// The progress texts when the translator has no row "splash".
QStringList BuiltInSplashTexts();
// What pctlabel shows for a progress record, given the progress texts.
QString SplashProgressText(const TThreadProgressInfo& info, const QStringList& texts);

class TSplashForm : public QWidget {
  Q_OBJECT
 public:
  explicit TSplashForm(QWidget* parent = nullptr);
  ~TSplashForm() override;

  // Advances the caption animation by one step.
  void Step();
  // Lets a running animation play to its end (pumping messages, bounded by
  // the ticks it has left), so that the splash does not vanish half-way.
  void FinishAnimation();
  // The start-up step text (label InitLbl).
  void SetInitText(const QString& text);
  QString InitText() const;
  // The progress text (label pctlabel).
  QString ProgressText() const;
  // Where the update thread sends its progress messages.
  TMessageTargetPtr Target() const { return target_; }

  // The animation's state.
  int Counter() const { return counter_; }
  bool Animating() const;
  TLabelPanel* CaptionPanel() const { return labelPanel1_; }
  // The font colour of the labels (all three share it after a tick).
  TColor InitTextColor() const { return initColor_; }
  TColor ProgressTextColor() const { return pctColor_; }

 signals:
  // The caption animation has reached its end state.
  void AnimationEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

  TMessageTargetPtr target_;
  QLabel* initLbl_ = nullptr;
  QLabel* pctLabel_ = nullptr;

 private:
  int64_t HandleMessage(const TWindowMessage& message);
  QStringList ProgressTexts();
  void SetLabelColor(QLabel* label, TColor color, TColor& store);

  TLabelPanel* panelTop_ = nullptr;
  TLabelPanel* labelPanel1_ = nullptr;
  QLabel* image1_ = nullptr;
  QTimer* timer1_ = nullptr;
  int counter_ = 0;
  bool inStep_ = false;
  TColor initColor_ = 0, pctColor_ = 0;
  std::unique_ptr<TSQLUlvekTableDB> texts_;
};

// The program-wide splash reference (nullptr when none is shown).
extern TSplashForm* SplashForm;

}  // namespace ulvek
