#pragma once
// The splash window shown while the data module starts: the version
// caption, the start-up step and the progress of the first synchronisation.

#include <QWidget>

#include "platform/Messages.h"

class QLabel;

namespace ulvek {

class TSplashForm : public QWidget {
  Q_OBJECT
 public:
  explicit TSplashForm(QWidget* parent = nullptr);
  ~TSplashForm() override;

  // Advances the caption animation by one step.
  void Step();
  // The start-up step text (label InitLbl).
  void SetInitText(const QString& text);
  QString InitText() const;
  // The progress text (label pctlabel).
  QString ProgressText() const;
  // Where the update thread sends its progress messages.
  TMessageTargetPtr Target() const { return target_; }

 protected:
  TMessageTargetPtr target_;
  QLabel* initLbl_ = nullptr;
  QLabel* pctLabel_ = nullptr;
};

// The program-wide splash reference (nullptr when none is shown).
extern TSplashForm* SplashForm;

}  // namespace ulvek
