#pragma once
// The report dialog that a register-file window shows before it exports a
// filtered grid (workplaces, totals, rounding, sort). The report forms
// connect it at the program's start; without it the export says that the
// dialog is not available and builds nothing.

#include <QString>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

namespace ulvek {

class TFileGrid;
class TPreview;

class IFileGridReports {
 public:
  static constexpr const char* kSeamName = "FileGridReports";
  class TNull;
  virtual ~IFileGridReports() = default;
  // Shows the dialog for the window's filtered grid; it fills the preview.
  // True when it ended with Ok (the preview then holds the report).
  virtual bool RunFilterReport(TFileGrid* grid, const QString& reportName, const RawUTF8& language,
                               TPreview& preview) = 0;
};

class IFileGridReports::TNull final : public IFileGridReports {
 public:
  bool RunFilterReport(TFileGrid* grid, const QString& reportName, const RawUTF8& language, TPreview& preview) override;
};

}  // namespace ulvek
