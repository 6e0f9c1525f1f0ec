#pragma once
// What the classification wizard needs of the report engine: a report of
// one kind filled from the wizard's document into a template and shown in
// the modal preview window. The program's start connects the engine's side;
// until then there are no reports and the wizard says so.

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

namespace ulvek {

// The wizard's reports: 0 the classification protocol, 1 the safety data
// sheet, 2 its second layout, 3 the data sheet.
enum class TWizardReportKind { wrProtocol = 0, wrSafetySheet = 1, wrSafetySheetSecond = 2, wrDataSheet = 3 };

class IWizardPreviews {
 public:
  static constexpr const char* kSeamName = "WizardPreviews";
  class TNull;
  virtual ~IWizardPreviews() = default;
  // Fills the report (its preview in the language, "EN" second) and shows it
  // modally over owner; false when there is no report engine.
  virtual bool ShowWizardPreview(QObject* owner, TWizardReportKind kind, const nlohmann::ordered_json& document,
                                 const QString& templatePath, const RawUTF8& language) = 0;
};
class IWizardPreviews::TNull final : public IWizardPreviews {
 public:
  bool ShowWizardPreview(QObject* owner, TWizardReportKind kind, const nlohmann::ordered_json& document,
                         const QString& templatePath, const RawUTF8& language) override;  // none
};

}  // namespace ulvek
