// The substance editor's overview page (the pictograms of the harmonised
// classification and of the dossier with their markers, and the page that
// sets both classifications side by side) and the substance's report
// through the "eccs.xlsx" template.

#include <QEvent>
#include <QLabel>
#include <QPixmap>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/ExporterSeam.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/files/PreviewOutput.h"
#include "data/settings/State.h"
#include "data/text/JsonDepth.h"
#include "data/text/Utf8Qt.h"
#include "editors/EccsEditDetailForm.h"
#include "editors/EditorCursor.h"
#include "hazard/DossierTerms.h"
#include "hazard/SubstancePages.h"
#include "server/ItemFiles.h"
#include "server/ItemReportSeam.h"
#include "server/Pictograms.h"

namespace ulvek {

namespace {

constexpr const char* kSubstanceTemplate = "eccs.xlsx";
// A marker is half a pictogram, so two marker rows fill the height of the band: 2 x 46 = 92.
constexpr int kPictogramSize = 92, kMarkerSize = 46;

// The picture is rendered at the size it is shown in. A resource that gives a null image leaves an
// empty label, which still keeps its place in the band. The box is the Qt parent, but
// BuildSubstanceInfoHtml deletes the labels itself on a rebuild.
QLabel* PictogramLabel(QWidget* box, const QString& name, const QString& resource, int size, const QString& hint) {
  auto* image = new QLabel(box);
  image->setObjectName(QStringLiteral("pict_") + name);
  image->setFixedSize(size, size);
  image->setScaledContents(true);
  const QImage picture = RenderImageResource(resource, size, size);
  if (!picture.isNull()) image->setPixmap(QPixmap::fromImage(picture));
  image->setProperty("ulvekHint", hint);
  image->setToolTip(hint);
  return image;
}

}  // namespace

// Can run again for the same form: it throws the old labels away, builds the band from the current
// entry and dossier, and then gives the viewer the room that is left. It does nothing without the
// box or the viewer, or once the editor is closing.
void TvtEccsEditDetailForm::BuildSubstanceInfoHtml() {
  TUlvekGroupBox* box = Sections[ssOverview];
  if (!box || !InfoViewer || EditorClosing) return;
  // 1. the viewer in the overview box, above the pictogram band
  InfoViewer->setParent(box);
  SetAlign(InfoViewer, TAlign::alClient);
  InfoViewer->show();
  // 2. the pictograms
  for (QWidget* w : PictogramImages) delete w;
  // The labels are gone by now; a pointer left in the list would be deleted a second time on the
  // next rebuild.
  PictogramImages.clear();
  TSubstanceOverviewInput in;
  in.Annex = &AnnexEntry;
  in.Dossier = &SubstanceDossier;
  in.AnnexMark = AnnexMark;
  in.DossierMark = DossierMark;
  in.InventoryMark = InventoryMark;
  in.Texts = LoadSubstanceOverviewTexts();
  in.Texts.LinkColor = QToUtf8(ColorToHTML(0xC16305));
  in.Formats = LocalFormatSettings();
  const TSubstanceOverview page = BuildSubstanceOverview(in);
  // The hint is the first type name that begins with the code; rfind from position 0 tests the
  // prefix. An unknown code gives an empty hint.
  const auto hintOf = [this](const RawUTF8& code) {
    for (const RawUTF8& t : GhsTypeNames)
      if (t.rfind(code, 0) == 0) return Utf8ToQ(t);
    return QString();
  };
  // Top edge of the pictogram row, which ends 4 pixels above the box's bottom: a box 300 high
  // gives 300 - 4 - 92 = 204.
  const int bottom = box->height() - 4 - kPictogramSize;
  int x = 8;
  for (const RawUTF8& code : page.AnnexPictograms) {
    QLabel* image = PictogramLabel(box, Utf8ToQ(code), Utf8ToQ(code), kPictogramSize, hintOf(code));
    image->move(x, bottom);
    // Neighbours overlap by 8 pixels, so these stand at 8, 92 and 176. The dossier's pictograms
    // below step by the full 92.
    x += kPictogramSize - 8;
    PictogramImages.push_back(image);
  }
  if (AnnexMark && !page.AnnexPictograms.empty()) x += 12;
  for (const RawUTF8& code : page.DossierPictograms) {
    // The "D" keeps the object name apart from the harmonised pictogram of the same code; the
    // resource is the same.
    QLabel* image = PictogramLabel(box, Utf8ToQ(code) + "D", Utf8ToQ(code), kPictogramSize, hintOf(code));
    image->move(x, bottom);
    x += kPictogramSize;
    PictogramImages.push_back(image);
  }
  // the markers: upper half of the band, then the lower half, then a row above
  const int start = (PictogramImages.empty() ? 8 : x) + 4;
  int mx = start, row = 0;
  bool above = false;
  for (const TNamedPicture& marker : page.Markers) {
    // A box 300 wide with start at 180 takes markers at 180 and 230; the next at 280 would end at
    // 326 and opens a new row.
    if (mx + kMarkerSize > box->width() && row < 2) {
      ++row;
      mx = start;
    }
    // With bottom at 204 the rows lie at 204, 250 and 158; the last is the one above the band.
    const int y = row == 0 ? bottom : row == 1 ? bottom + kMarkerSize : bottom + kMarkerSize - kPictogramSize;
    above = above || row == 2;
    QLabel* image =
        PictogramLabel(box, Utf8ToQ(marker.Name), Utf8ToQ(marker.Name), kMarkerSize, Utf8ToQ(marker.Text));
    image->move(mx, y);
    mx += kMarkerSize + 4;
    PictogramImages.push_back(image);
  }
  for (QWidget* w : PictogramImages) {
    w->installEventFilter(this);
    w->show();
  }
  // 9. the page above the band
  const int band = PictogramImages.empty() ? 8 : kPictogramSize + 4 + (above ? kMarkerSize : 0);
  // The bottom margin keeps the viewer off the band: 92 + 4 = 96, or 142 when a marker went into
  // the row above.
  SetAlignMargins(InfoViewer, QMargins(1, 8, 1, band));
  Realign(box);
  InfoViewer->LoadFromString(Utf8ToQ(page.Html));
}

// On success this also sets ExportSchema to the customer, which SetupExporter and the export then
// use to fetch the template. Without a state the schema stays as it was.
bool TvtEccsEditDetailForm::SetupTemplateMenu(const RawUTF8& name) {
  if (name.empty() || !HasOwnTemplate(Utf8ToQ(name))) return false;
  if (const tState* state = GetState()) ExportSchema = state->GetCustomerId();
  return true;
}

// Runs from the exporter's OnBeforeExport hook. Controls that are laid out and filled take
// precedence over the stored row; with neither, EditedInfo is used as it stands.
void TvtEccsEditDetailForm::ExportSubstanceReport() {
  if (!Exporter) return;
  // 1. the information as edited, else as stored
  if (LayoutDone && InfoBuilt) CollectEditedInfo();
  else if (InfoRowID > 0) LoadDossierInfo(EditedInfo, -1, InfoRowID);
  // 3. the template of the language and owner the exporter holds
  if (const RawUTF8 language = Exporter->ReportLanguage(); !language.empty()) ReportLanguage = language;
  if (const RawUTF8 owner = Exporter->ReportTemplateOwner(); !owner.empty()) ExportSchema = owner;
  TTextContext text = DesktopTextContext();
  // The document is written in the report's language, which may differ from that of the desktop.
  text.Language = ReportLanguage;
  // 2. the report data
  const nlohmann::ordered_json document = EccsDossierDocument(text, AnnexEntry, SubstanceDossier, &EditedInfo, RecordID);
  if (!document.is_object() || document.empty()) return;
  const QString path =
      GetItemFile(this, QString::fromLatin1(kSubstanceTemplate), Utf8ToQ(ReportLanguage), ExportSchema, nullptr, 1);
  // 4.
  if (path.isEmpty()) {
    EUlvekException e({QString::fromLatin1(kSubstanceTemplate)}, Err_Template, GetAllData(), this);
    e.Log();
    e.Show();
    return;
  }
  // From here on the cursor must be set back on each way out; the handlers do so before a message
  // opens.
  SetEditorBusyCursor(true);
  try {
    // 5.
    std::unique_ptr<TPreview> preview =
        TSeam<IReportPreviews>::Get()->CreatePreview(this, QStringLiteral("eccs"), ReportLanguage);
    if (!preview) {
      SetEditorBusyCursor(false);
      return;
    }
    // The exporter takes ownership on the next line, so the raw pointer is what remains for
    // filling the preview.
    TPreview* shown = preview.get();
    Exporter->SetPreview(std::move(preview));
    nlohmann::json data = ParseJson<nlohmann::json>(document.dump());
    // the template names the substance "n", the document "t"
    if (!data.contains("n") && data.contains("t")) data["n"] = data["t"];
    TSeam<IItemReports>::Get()->CreateEccsPreview(*shown, data, ActivePage(), path);
    shown->Title = PanelTop->Caption();
    Exporter->SetTitle(shown->Title);
  } catch (EUlvekException& e) {
    // 6.
    SetEditorBusyCursor(false);
    e.Log();
    // The exporter may already hold a half-filled preview when the error comes, so it is freed
    // before the message is shown.
    Exporter->FreePreview();
    e.Show();
    return;
  } catch (const std::exception& e) {
    SetEditorBusyCursor(false);
    LogDroppedException(std::string("substance report: ") + e.what());
    Exporter->FreePreview();
    return;
  }
  SetEditorBusyCursor(false);
}

// SetupTemplateMenu has to run first: it decides the menu flag and sets the schema used for the
// second fetch below.
void TvtEccsEditDetailForm::SetupExporter() {
  HasTemplateMenu = SetupTemplateMenu(kSubstanceTemplate);
  TExporterSetup setup;
  setup.ReportName = QStringLiteral("r");
  setup.Outputs = 103;
  setup.TemplateMenu = HasTemplateMenu;
  setup.MainButton = btn_export;
  Exporter = CreateExporter(this, setup);
  if (Exporter) {
    Exporter->OnBeforeExport = [this] { ExportSubstanceReport(); };
    Exporter->SetVisible(false);
  }
  // fetched ahead, so that the first export does not wait for the download
  const QString language = Utf8ToQ(ReportLanguage);
  GetItemFile(this, QString::fromLatin1(kSubstanceTemplate), language, "ulvek", nullptr, 0);
  if (HasTemplateMenu) GetItemFile(this, QString::fromLatin1(kSubstanceTemplate), language, ExportSchema, nullptr, 0);
}

}  // namespace ulvek
