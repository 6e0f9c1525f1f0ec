// The item editor's export button: the report of the item through the
// "itemform.xlsx" template of the shared templates or of this installation.

#include <QPointer>
#include <exception>

#include "controls/ExporterSeam.h"
#include "controls/UlvekEdit.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/files/PreviewOutput.h"
#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "data/text/JsonUtils.h"
#include "server/RecordDocuments.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditorCursor.h"
#include "editors/ItemForm.h"
#include "server/ItemFiles.h"
#include "server/ItemReportSeam.h"

namespace ulvek {

namespace {

constexpr const char* kItemTemplate = "itemform.xlsx";

// Packs the offered outputs into one mask, one bit per enum value at the position of its number: a
// value numbered 3 would set 1 << 3, which is 8. The result goes to the exporter as Outputs.
uint32_t ItemExportOutputs() {
  uint32_t outputs = 0;
  for (TPreviewOutput o : {TPreviewOutput::pfExcel, TPreviewOutput::pfPdf, TPreviewOutput::pfHTML,
                           TPreviewOutput::pfTxt, TPreviewOutput::pfPrinter})
    outputs |= 1u << static_cast<int>(o);
  return outputs;
}

}  // namespace

// Besides answering, it sets TemplateSchema to the customer's id, which the later GetItemFile
// calls use. Without a state the answer is still true and TemplateSchema keeps its former value.
bool TItemForm::UseOwnTemplate(const RawUTF8& name) {
  if (!HasOwnTemplate(Utf8ToQ(name))) return false;
  if (const tState* state = GetState()) TemplateSchema = state->GetCustomerId();
  return true;
}

void TItemForm::SetupExporter() {
  // Has to come first: the template menu and the second fetch below both depend on OwnTemplate and
  // on the TemplateSchema set along with it.
  OwnTemplate = UseOwnTemplate(kItemTemplate);
  TExporterSetup setup;
  setup.ReportName = QStringLiteral("r");
  setup.Outputs = ItemExportOutputs();
  setup.TemplateMenu = OwnTemplate;
  setup.MainButton = btn_export;
  Exporter = CreateExporter(this, setup);
  if (Exporter) {
    // The preview is built on demand: the exporter calls back before an export, and
    // btn_exportClick hands it the filled preview.
    Exporter->OnBeforeExport = [this] { btn_exportClick(); };
    Exporter->SetVisible(false);
  }
  // fetched ahead, so that the first export does not wait for the download
  const QString language = Utf8ToQ(Language);
  // The returned path is dropped here; btn_exportClick asks again, with 1 as the last argument,
  // and uses that result.
  GetItemFile(this, QString::fromLatin1(kItemTemplate), language, "ulvek", nullptr, 0);
  if (OwnTemplate) GetItemFile(this, QString::fromLatin1(kItemTemplate), language, TemplateSchema, nullptr, 0);
}

void TItemForm::btn_exportClick() {
  // a new item has nothing stored to print yet
  if (!Exporter || !ItemRecord || ItemID <= 0) return;
  try {
    // The choices made in the exporter are kept in the form's own fields, so they also hold for
    // the next export. An empty answer leaves the previous language or schema in place.
    if (const RawUTF8 language = Exporter->ReportLanguage(); !language.empty()) Language = language;
    if (const RawUTF8 owner = Exporter->ReportTemplateOwner(); !owner.empty()) TemplateSchema = owner;
    const QString path =
        GetItemFile(this, QString::fromLatin1(kItemTemplate), Utf8ToQ(Language), TemplateSchema, nullptr, 1);
    if (path.isEmpty()) {
      ShowError({QString::fromLatin1(kItemTemplate)}, Err_Template);
      return;
    }
    std::unique_ptr<TPreview> preview =
        TSeam<IReportPreviews>::Get()->CreatePreview(this, QStringLiteral("item"), Language);
    if (!preview) return;
    // Taken before the move, because the unique_ptr is null afterwards. The exporter owns the
    // preview from then on, so this pointer must not be used after FreePreview.
    TPreview* shown = preview.get();
    Exporter->SetPreview(std::move(preview));
    SetEditorBusyCursor(true);
    // A local document, so adding the id below does not alter the record itself. A record that is
    // not an object is replaced by an empty one, which can still take the id.
    nlohmann::json data = ItemRecord->GetObject(0);
    if (!data.is_object()) data = nlohmann::json::object();
    // the report finds the item's workplaces by its row
    data["id"] = ItemID;
    TSeam<IItemReports>::Get()->CreateItemPreview(*shown, data, ListData ? static_cast<LoadData>(ListData->Table) : ldNone,
                                                  path, HasPCNData, IsLibraryItem);
    auto* name = findChild<TUlvekEdit*>(QStringLiteral("edt_nazev_prod"));
    shown->Title = name ? name->text() : QString();
    Exporter->SetTitle(shown->Title);
    SetEditorBusyCursor(false);
  } catch (EUlvekException& e) {
    Exporter->FreePreview();
    SetEditorBusyCursor(false);
    e.Log();
    e.Show();
  } catch (const std::exception& e) {
    LogEditorError(std::string("item export: ") + e.what());
    Exporter->FreePreview();
    SetEditorBusyCursor(false);
    // The name is read from the record again because the data document of the try block no longer
    // exists here.
    ShowError({Utf8ToQ(VariantToUTF8Text(DocGetVar(ItemRecord->GetObject(0), "nazev_prod")))}, Err_report_create);
  }
}

}  // namespace ulvek
