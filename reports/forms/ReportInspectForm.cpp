/*
 * Gathers the choices of an inspection, checks them and builds the resulting table into a preview.
 * The constructor makes the controls and, when Ready, fills their texts, the list of kinds and the
 * handlers of the file edit. A picked file is kept twice: its table name in FileName for the data,
 * its display name in the edit. CheckInput validates and hands over to BuildReport, which reads
 * the controls and waits for the table. closing_, set on closing and on destruction, tells that
 * wait to give up.
 */
#include "reports/forms/ReportInspectForm.h"

#include <QCloseEvent>
#include <QPointer>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "modules/reportdata/InspectReportData.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportDialogParts.h"
#include "server/ItemFiles.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

constexpr int kInspectGroupHeight = 92;
const char* const kInspectTemplate = "report.xlsx";
// The entry of the data-type list that this dialog leaves out.
constexpr int kInspectDroppedEntry = 2;

}  // namespace

TReportInspectForm::TReportInspectForm(QWidget* owner) : TReportForm(owner, QStringLiteral("ReportInspectForm")) {
  // Keeps whatever width the base constructor added to its own design: if the base stands 30 wider
  // than kClientWidth, this dialog becomes 401 + 30 = 431 wide.
  resize(kInspectClientWidth + (width() - kClientWidth), kInspectClientHeight);
  HelpContext = kHelpContext;
  gb_compare = MakeAligned<TUlvekGroupBox>(this, "gb_compare", TAlign::alTop, kInspectGroupHeight);
  SetAlignMargins(gb_compare, QMargins(8, 8, 8, 0));
  cmb_datatyp = new TUlvekComboList(gb_compare);
  cmb_datatyp->setObjectName(QStringLiteral("cmb_datatyp"));
  edt_newfile = new TUlvekEdit(gb_compare);
  edt_newfile->setObjectName(QStringLiteral("edt_newfile"));
  gb_check = MakeAligned<TUlvekGroupBox>(this, "gb_check", TAlign::alTop, kInspectGroupHeight);
  SetAlignMargins(gb_check, QMargins(8, 8, 8, 0));
  auto box = [this](const char* name, bool checked) {
    auto* c = new TUlvekCheckBox(gb_check);
    c->setObjectName(QString::fromLatin1(name));
    c->SetChecked(checked);
    return c;
  };
  chck_class = box("chck_class", true);
  chck_pel = box("chck_pel", true);
  chck_stel = box("chck_stel", false);
  chck_bozp = box("chck_bozp", true);
  chck_th = box("chck_th", true);
  FindFormControls();
  if (Ready) {
    if (TAllData* all = GetAllData())
      Translations = all->GetTranslations({"btn_file", "cmb_datatyp", "items", "btn_repinspection", "chck_pel"});
    SetReportCaption(ReportDialogText(Translations.get(), "btn_repinspection"));
    SetReportEditLabel(edt_newfile, ReportDialogText(Translations.get(), "btn_file"));
    SetReportEditLabel(cmb_datatyp, ReportDialogText(Translations.get(), "cmb_datatyp"));
    gb_check->SetCaption(QStringLiteral(" ") + ReportDialogText(Translations.get(), "btn_repinspection", "t2") +
                         QStringLiteral(" "));
    const TColumnsInfo items = ReportColumnList("table", ReportLanguage);
    chck_class->SetCaption(ReportColumnCaption(items, "class"));
    chck_bozp->SetCaption(InspectCheckCaption(items, 1, ReportLanguage));
    chck_th->SetCaption(InspectCheckCaption(items, 6, ReportLanguage));
    chck_stel->SetCaption(QStringLiteral("STEL / OEL"));
    // the exposure limits keep the caption the application gives them by name
    chck_pel->SetCaption(ReportDialogText(Translations.get(), "chck_pel"));
    // what is inspected: the list's third entry is not offered here
    QStringList kinds;
    for (const RawUTF8& t : ReportTranslationList("cmb_datatyp", "v", ReportLanguage)) kinds << QString::fromStdString(t);
    // Entries behind the dropped one move down: a, b, c, d becomes a, b, d, and d now has index 2.
    // BuildReport passes this shifted index as the kind. The size test leaves a list of two or
    // fewer entries as it is.
    if (kinds.size() > kInspectDroppedEntry) kinds.removeAt(kInspectDroppedEntry);
    cmb_datatyp->SetStyle(TComboBoxStyle::csDropDownList);
    cmb_datatyp->SetItems(kinds);
    cmb_datatyp->SetItemIndex(0);
    // Attached after the first selection, so that filling the list cannot run the handler while
    // the dialog is still being set up.
    cmb_datatyp->OnChange = [this](TUlvekComboList*) { cmb_datatypChange(); };
    OfferedFiles = ReadableRegisterFiles();
    TStaticActions::SetupEdit(edt_newfile, TEditControlType::AEButton, -1);
    TControlData* data = AllControls().GetObject(edt_newfile);
    data->SetKind(ldTemp);
    data->AddFlags() = 64;  // one file
    data->OnBeforePick() = [this](QObject*) { FillRegisterFileChoice(OfferedFiles, ReportEditLabel(edt_newfile)); };
    // The picked value is resolved against the same OfferedFiles that filled the pick list. With
    // no match both FileName and the text are emptied, so the two cannot disagree.
    data->OnAfterPick() = [this](QObject* sender) {
      const auto picked = PickedRegisterFiles(OfferedFiles, AllControls().GetObject(sender)->DataText);
      FileName = picked.empty() ? RawUTF8() : picked.front().FileName;
      edt_newfile->setText(picked.empty() ? QString() : picked.front().Name);
    };
    FetchDialogTemplate(*this, QString::fromLatin1(kInspectTemplate), true);
    PlaceInputs();
    AdjustHeight({gb_compare, gb_check}, 2, true);
  }
  Loaded();
}

TReportInspectForm::~TReportInspectForm() {
  // The child controls still exist here, since Qt deletes them after this body; their registry
  // entries are taken out while the pointers are valid.
  closing_ = true;
  AllControls().RemoveControls({edt_newfile, cmb_datatyp});
}

void TReportInspectForm::PlaceInputs() {
  PlaceReportInputs(gb_compare, {cmb_datatyp, edt_newfile}, kInspectGroupHeight);
  PlaceReportInputs(gb_check, {chck_class, chck_pel, chck_stel, chck_bozp, chck_th}, kInspectGroupHeight);
}

void TReportInspectForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  // gb_check is null until the constructor has made it, and a resize before that has nothing to
  // place.
  if (gb_check) PlaceInputs();
}

void TReportInspectForm::cmb_datatypChange() {
  // The edit is hidden but not cleared, so returning to entry 0 finds the earlier pick again.
  // BuildReport therefore has to ignore FileName for the other kinds.
  edt_newfile->setVisible(cmb_datatyp->ItemIndex() == 0);
  PlaceInputs();
  AdjustHeight({gb_compare, gb_check}, 2, false);
}

void TReportInspectForm::CheckInput(QObject*) {
  bool any = false;
  for (TUlvekCheckBox* c : {chck_class, chck_pel, chck_stel, chck_bozp, chck_th}) any = any || c->Checked();
  if (!any) {
    ShowReportError(Err_one_item, {}, this);
    SetModalResult(0);
    return;
  }
  // The index is tested first, so the hidden, perhaps empty, file edit does not hold up the kinds
  // that need no file.
  if (cmb_datatyp->ItemIndex() == 0 && !RequireText(edt_newfile, edt_newfile->text(), ReportEditLabel(edt_newfile)))
    return;
  BuildReport();
}

void TReportInspectForm::BuildReport() {
  QPointer<TReportInspectForm> self(this);
  TReportBuild build(*this);
  // With nothing selected the index is -1 and counts as 0. The file name goes along for a register
  // file alone; a pick left over from before is replaced by an empty name.
  const int kind = std::max(0, cmb_datatyp->ItemIndex());
  const RawUTF8 file = kind == kInspectRegister ? FileName : RawUTF8();
  TakeChosenOutput();
  TInspectChecks checks;
  checks.Class = chck_class->Checked();
  checks.Pel = chck_pel->Checked();
  checks.Bozp = chck_bozp->Checked();
  checks.Th = chck_th->Checked();
  checks.Stel = chck_stel->Checked();
  // the wait for a register file ends when the dialog goes
  const auto wanted = [self] { return self && !self->closing_ && self->isVisible(); };
  const auto result = BuildInspectTable(kind, checks, ProgressTarget(), ReportLanguage, file, wanted);
  // Asked again because the dialog may have been closed or destroyed during the wait. In wanted,
  // self is tested first, so that closing_ is not read from a destroyed form.
  if (!wanted()) return;
  if (NoReportData(result.get())) return;
  const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage), TemplateOwner,
                                           ProgressTarget(), 1);
  TReportPreview& preview = NewPreview(ReportCaption);
  const QStringList captions = BuildInspectCaptions(file, ReportLanguage, kind);
  SetupInspectPreview(preview, file, ReportLanguage, kind);
  ReportList(preview, {result.get()}, {}, {}, {preview.Title}, captions, templatePath, kind == kInspectRegister);
}

void TReportInspectForm::closeEvent(QCloseEvent* e) {
  // Set before the base handles the close, so that a build still waiting sees it at its next
  // check.
  closing_ = true;
  ClearDialogPickList();
  TReportForm::closeEvent(e);
}

void TReportInspectForm::SetFormStyle() {
  TReportForm::SetFormStyle();
  const tState* state = GetState();
  const TUlvekColors colors = state ? state->GetActiveColors() : BuiltInColors();
  // chck_th is the last control the constructor makes; once it is set, the others in the list
  // exist too.
  if (chck_th)
    ApplyThemeToControls(colors, {cmb_datatyp, edt_newfile, gb_compare, gb_check, chck_class, chck_pel, chck_stel,
                                  chck_bozp, chck_th},
                         {});
}

}  // namespace ulvek
