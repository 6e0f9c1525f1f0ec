/*
 * Fills the classification wizard's document into a report template and shows it in a modal
 * window. The report kind selects the routine that fills the preview.
 */
#include "reports/forms/WizardPreviewWindow.h"

#include <QWidget>

#include "data/text/JsonDepth.h"
#include "reports/engine/ItemReports.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/PreviewForm.h"
#include "server/WizardPreviews.h"

namespace ulvek {

namespace {

class TWizardPreviewWindow final : public IWizardPreviews {
 public:
  bool ShowWizardPreview(QObject* owner, TWizardReportKind kind, const nlohmann::ordered_json& document,
                         const QString& templatePath, const RawUTF8& language) override {
    TReportPreview preview(owner, QString(), nullptr, true, QStringLiteral("msds"), nullptr, language);
    // Going through text turns the ordered document into the plain JSON type, which sorts its
    // keys, so the wizard's key order is lost here.
    const nlohmann::json data = ParseJson<nlohmann::json>(document.dump());
    switch (kind) {
      case TWizardReportKind::wrProtocol: CreateClassificationPreview(preview, data, templatePath); break;
      case TWizardReportKind::wrSafetySheet:
      case TWizardReportKind::wrSafetySheetSecond: SetItemReportValues(preview, data, templatePath); break;
      case TWizardReportKind::wrDataSheet: CreateDataDataSheetPreview(preview, data, templatePath); break;
    }
    // The form points to the preview, so it is declared after it and destroyed first.
    TPreviewForm form(qobject_cast<QWidget*>(owner), &preview);
    form.ShowModal();
    return true;
  }
};

}  // namespace

void ConnectWizardPreviews() { TSeam<IWizardPreviews>::Connect(std::make_shared<TWizardPreviewWindow>()); }

}  // namespace ulvek
