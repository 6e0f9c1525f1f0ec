/*
 * Shows a register file's products and turns the checked ones into an exposure-scenario preview.
 * The public constructor settles the report right first and hands the result to the private one,
 * which gives the base a null table when the right is missing. FirstActivation and BuildReport
 * return at once unless that constructor ran to its end. BuildReport takes the checked rows,
 * settles the template owner and language, fetches the template and gives the exporter a function
 * that makes the preview.
 */
#include "modules/notifications/forms/ExpScenarioForm.h"

#include <QGuiApplication>
#include <memory>

#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/Utf8Qt.h"
#include "modules/notifications/ExpScenarioReport.h"
#include "modules/transport/CMRTexts.h"
#include "reports/engine/ReportPreview.h"
#include "server/ItemFiles.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

constexpr int kExpScenarioHelp = 800;

// Without a program state the answer is no, and the form is then built without a table.
bool ExpScenarioAllowed(QWidget* owner) {
  tState* state = GetState();
  return state && state->HasRight(TUserRights{urReport}, false, owner);
}

QString ExpScenarioTitle() {
  const RawUTF8 text = TranslatorField(kExpScenarioTitleKey, "t");
  return text.empty() ? QStringLiteral("Expoziční scénář") : Utf8ToQ(text);
}

}  // namespace

TvtExpScenarioForm::TvtExpScenarioForm(QWidget* owner, int64_t preselectId, TBasicData* listData)
    : TvtExpScenarioForm(owner, preselectId, listData, ExpScenarioAllowed(owner)) {}

TvtExpScenarioForm::TvtExpScenarioForm(QWidget* owner, int64_t preselectId, TBasicData* listData, bool allowed)
    : TvtModuleListForm(owner, nullptr, allowed ? listData : nullptr,
                        TModuleListSetup{"expscenario", preselectId, kExpScenarioHelp, QString(), kListOutputs}) {
  setObjectName(QStringLiteral("vtExpScenarioForm"));
  // A refused or failed list leaves ready_ false, which is what the other methods test before they
  // touch the wrapper.
  if (!allowed || !CreatedOk() || !Wrapper()) return;
  KeepColumns({"prod_id", "nazev_prod"}, {100, 300});
  ownTemplateFound_ = CheckReportTemplate(QString::fromLatin1(kExpScenarioTemplate));
  // fetched ahead, so that the export does not wait for them
  const QString language = Utf8ToQ(GetState() ? GetState()->GetLanguage() : RawUTF8("CZ"));
  (void)GetItemFile(this, QString::fromLatin1(kExpScenarioTemplate), language, CommonFileOwner, nullptr, 0);
  // The own template is fetched besides the common one, as the exporter's choice of owner is read
  // only in BuildReport.
  if (ownTemplateFound_)
    (void)GetItemFile(this, QString::fromLatin1(kExpScenarioTemplate), language, TemplateOwner(), nullptr, 0);
  ready_ = true;
}

TvtExpScenarioForm::~TvtExpScenarioForm() = default;

void TvtExpScenarioForm::FirstActivation() {
  if (!ready_) return;
  const QString title = ExpScenarioTitle();
  SetTopPanelText(title);
  if (gb_vt) gb_vt->setTitle(gb_vt->title() + QLatin1Char(' ') + title.toLower() + QLatin1Char(' '));
  if (TableSetting().ld == ldNone) KeepColumns({"prod_id", "nazev_prod"}, {100, 300});
  TVgWrap* wrap = Wrapper();
  // an item that is not in the list is not checked: the grid shows without a selection
  if (wrap && (PreselectId() <= 0 || wrap->FindNodeByID(PreselectId()) < 0)) vt->clearSelection();
  UpdateCheckState();
  if (edt_search) edt_search->setFocus();
}

void TvtExpScenarioForm::BuildReport() {
  IExporter* exporter = Exporter();
  TVgWrap* wrap = Wrapper();
  if (!ready_ || !wrap || !exporter) return;
  const std::vector<int64_t> checked = CheckedRowIdsForReport(exporter);
  if (checked.empty()) return;
  // An empty template owner means the common one. The member keeps the choice for the file request
  // below and for ReportOwner.
  reportOwner_ = exporter->ReportTemplateOwner().empty() ? RawUTF8(CommonFileOwner) : exporter->ReportTemplateOwner();
  reportLanguage_ = ReportLanguageOrProgram();
  // the rows in the grid's order, the product name for the output file
  std::unique_ptr<TSQLUlvekTableDB> rows = ReportRowNames(exporter, checked);
  if (!rows) return;
  rows->SortByIDList(checked);
  const QString path = GetItemFile(this, QString::fromLatin1(kExpScenarioTemplate), Utf8ToQ(reportLanguage_),
                                   reportOwner_, MessageTarget(), 1);
  // An empty path means there is no template to fill, so the exporter's preview is released and no
  // report is made.
  if (path.isEmpty()) {
    exporter->FreePreview();
    EUlvekException error({QString::fromLatin1(kExpScenarioTemplate)}, Err_Template, GetAllData(), this);
    error.Log();
    error.Show();
    return;
  }
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on each way out of the method, also when making the preview throws.
  struct TRestoreCursor {
    ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  // The function captures rows and path by reference, so it may run only before BuildReport
  // returns.
  HandPreviewToExporter(
      [&](const QString& caption) {
        auto preview = std::make_unique<TReportPreview>(this, caption, rows.get(), true, QStringLiteral("ExpScenario"),
                                                        MessageTarget(), reportLanguage_, GetAllData());
        preview->Title = caption;
        CreateExpScenario(*preview, *rows, static_cast<LoadData>(FData->Table), path);
        return preview;
      },
      "exposure scenarios");
}

}  // namespace ulvek
