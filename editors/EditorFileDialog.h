#pragma once
// The open dialog of the editors: a test seam whose default object shows the
// desktop's file dialog, so that tests choose the file themselves.

#include <QString>

#include "platform/Seams.h"

class QWidget;

namespace ulvek {

class IEditorFileDialog {
 public:
  static constexpr const char* kSeamName = "EditorFileDialog";
  class TDefault;
  virtual ~IEditorFileDialog() = default;
  // An existing file chosen in folder with the filter (Qt's form,
  // "Name (*.a *.b)"); empty when cancelled.
  virtual QString ChooseFile(QWidget* owner, const QString& folder, const QString& filter) = 0;
};
class IEditorFileDialog::TDefault final : public IEditorFileDialog {
 public:
  QString ChooseFile(QWidget* owner, const QString& folder, const QString& filter) override;
};

}  // namespace ulvek
