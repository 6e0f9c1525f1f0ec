#pragma once
// What the toolkit needs of the report subsystem's export button controller:
// a controller that hangs the export outputs on a button and, before every
// export, lets its form fill the report. The report subsystem registers a
// factory; until it does, no controller exists and forms tell the user that
// reports are not available.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Seams.h"
#include "server/ReportEngine.h"

class QWidget;

namespace ulvek {

class TUlvekSVGButton;

// The output kinds offered, as bits of TPreviewOutput (bit 0 XLSX, 1 PDF,
// 2 HTML, 6 printer: 71).
inline constexpr uint32_t kListOutputs = 71;

struct TExporterSetup {
  QString ReportName;
  uint32_t Outputs = kListOutputs;
  bool TemplateMenu = false;
  TUlvekSVGButton* MainButton = nullptr;
  QWidget* SecondControl = nullptr;
};

class IExporter {
 public:
  virtual ~IExporter() = default;
  // Runs before every export; the form builds the report here.
  std::function<void()> OnBeforeExport;
  virtual TPreview* Preview() const = 0;
  virtual void SetPreview(std::unique_ptr<TPreview> preview) = 0;
  virtual void FreePreview() = 0;
  virtual void SetTitle(const QString& title) = 0;
  virtual void SetReportName(const QString& name) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetOutputsOnMainButton(bool on) = 0;
  // The report language and the templates' owner of the entry chosen last,
  // for the form that builds the report.
  virtual RawUTF8 ReportLanguage() const { return {}; }
  virtual RawUTF8 ReportTemplateOwner() const { return {}; }
};

// Makes the controllers; the report subsystem implements it.
class IExporterFactory {
 public:
  static constexpr const char* kSeamName = "ExporterFactory";
  class TNull;
  virtual ~IExporterFactory() = default;
  virtual std::unique_ptr<IExporter> CreateExporter(QWidget* owner, const TExporterSetup& setup) = 0;
};
class IExporterFactory::TNull final : public IExporterFactory {
 public:
  std::unique_ptr<IExporter> CreateExporter(QWidget* owner, const TExporterSetup& setup) override;  // none
};

// A controller for the owner, none without the report subsystem.
std::unique_ptr<IExporter> CreateExporter(QWidget* owner, const TExporterSetup& setup);

}  // namespace ulvek
