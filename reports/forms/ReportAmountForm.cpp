/*
 * Runs the dialog for the amounts of the open register file and sends the result to the preview.
 * The open register decides the title and the list of workplaces. The substance edit steers the
 * rest: SubstanceChosen enables or disables the minimum, and both CheckInput and BuildReport go by
 * that enabled state instead of looking at the substance again. The picked values are read through
 * DataOf, which ignores data left behind in an edit whose text is blank.
 */
#include "reports/forms/ReportAmountForm.h"

#include <QCloseEvent>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "data/text/TextUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "modules/reportdata/AmountReportData.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportDialogParts.h"
#include "server/DataKeys.h"
#include "server/ItemFiles.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

constexpr int kAmountGroupHeight = 177;
const char* const kAmountTemplate = "report.xlsx";
const char* const kAmountDefaultMinimum = "1000";

// The open register file's item table and its name.
LoadData AmountFormRegister(QString* name) {
  // Gives ldNone when the open table is not a register and then leaves name as it was, so the
  // title ends after the dash and the workplace edit gets no list.
  const LoadData table = GetDataKeyContext().RegisterTable;
  if (!IsRegisterTable(table)) return ldNone;
  if (name)
    if (TAllData* all = GetAllData())
      if (const auto* file = dynamic_cast<const TTableData*>(all->GetObject(table))) *name = file->Name;
  return table;
}

}  // namespace

TReportAmountForm::TReportAmountForm(QWidget* owner) : TReportForm(owner, QStringLiteral("ReportAmountForm")) {
  resize(kAmountClientWidth + (width() - kClientWidth), kAmountClientHeight);
  HelpContext = kHelpContext;
  gb_copy = MakeAligned<TUlvekGroupBox>(this, "gb_copy", TAlign::alTop, kAmountGroupHeight);
  SetAlignMargins(gb_copy, QMargins(8, 8, 8, 0));
  edt_amount = new TUlvekEdit(gb_copy);
  edt_amount->setObjectName(QStringLiteral("edt_amount"));
  edt_aou = new TUlvekEdit(gb_copy);
  edt_aou->setObjectName(QStringLiteral("edt_aou"));
  edt_stav_pouzivani = new TUlvekEdit(gb_copy);
  edt_stav_pouzivani->setObjectName(QStringLiteral("edt_stav_pouzivani"));
  edt_ein = new TUlvekEdit(gb_copy);
  edt_ein->setObjectName(QStringLiteral("edt_ein"));
  FindFormControls();

  if (TAllData* all = GetAllData()) Translations = all->GetTranslations({"btn_repamount", "btn_eccs"});
  QString fileName;
  const LoadData items = AmountFormRegister(&fileName);
  SetReportCaption(ReportDialogText(Translations.get(), "btn_repamount") + QStringLiteral(" - ") + fileName);
  SetReportEditLabel(edt_amount, ReportDialogText(Translations.get(), "btn_repamount", "h") + QStringLiteral(" ( > kg )"));
  SetReportEditLabel(edt_ein, ReportDialogText(Translations.get(), "btn_eccs", "t2"));
  SetReportEditLabel(edt_aou, ReportColumnCaption(ReportColumnList("aoui", ReportLanguage), "aou"));
  SetReportEditLabel(edt_stav_pouzivani, ReportTranslation("edt_stav_pouzivani", "t", ReportLanguage));
  TStaticActions::SetupEdit(edt_amount, TEditControlType::AEExtendedFloat, -1);
  // Each register's workplace table lies MaxRegisterTables after its item table: if that were 100,
  // register 7 would use list 107. Without a register the sum would point to an unrelated list,
  // hence ldNone.
  const std::pair<TUlvekEdit*, LoadData> picks[] = {
      {edt_aou, items != ldNone ? static_cast<LoadData>(items + MaxRegisterTables) : ldNone},
      {edt_stav_pouzivani, ldStatus},
      {edt_ein, ldEccs}};
  for (const auto& [edit, list] : picks) {
    TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
    AllControls().GetObject(edit)->SetKind(list);
  }
  // Both hooks are needed: a substance can come from the list, and it can be cleared by editing
  // the text, which is no pick.
  AllControls().GetObject(edt_ein)->OnAfterPick() = [this](QObject*) { SubstanceChosen(); };
  AllControls().GetObject(edt_ein)->OnValueChange() = [this](QObject*) { SubstanceChosen(); };
  FetchDialogTemplate(*this, QString::fromLatin1(kAmountTemplate), true);
  edt_amount->setText(QString::fromLatin1(kAmountDefaultMinimum));
  PlaceInputs();
  AdjustHeight({gb_copy}, 2, true);
  Loaded();
}

// The registry holds hooks that capture this form, so the edits leave it before the widgets are
// destroyed.
TReportAmountForm::~TReportAmountForm() {
  AllControls().RemoveControls({edt_amount, edt_aou, edt_stav_pouzivani, edt_ein});
}

void TReportAmountForm::PlaceInputs() {
  PlaceReportInputs(gb_copy, {edt_amount, edt_aou, edt_stav_pouzivani, edt_ein}, kAmountGroupHeight);
}

void TReportAmountForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  if (gb_copy) PlaceInputs();
}

RawUTF8 TReportAmountForm::DataOf(TUlvekEdit* edit) const {
  const RawUTF8 data = AllControls().GetObject(edit)->DataText;
  // a cleared edit keeps no data
  return TrimText(edit->text()).isEmpty() ? RawUTF8() : data;
}

// Only the enabled state and the look change. The typed minimum stays in the edit and applies
// again once the substance is cleared.
void TReportAmountForm::SubstanceChosen() {
  const bool none = PickedDataValues(DataOf(edt_ein)).empty();
  edt_amount->setEnabled(none);
  edt_amount->SetFlat(none);
}

void TReportAmountForm::CheckInput(QObject*) {
  // The minimum is the only required input, and only while it can be typed. Workplaces, usage
  // states and substance may stay empty.
  if (edt_amount->isEnabled() && !RequireText(edt_amount, edt_amount->text(), ReportEditLabel(edt_amount))) return;
  BuildReport();
}

void TReportAmountForm::BuildReport() {
  TReportBuild build(*this);
  // A disabled edit still shows its last number, for example 1000, which must not limit the items
  // of a chosen substance; the fixed minimum for that case is used instead.
  const QString minimum = edt_amount->isEnabled() ? edt_amount->text() : QString::fromLatin1(kAmountSubstanceMinimum);
  TakeChosenOutput();
  const RawUTF8 workplaces = DataOf(edt_aou), states = DataOf(edt_stav_pouzivani), substance = DataOf(edt_ein);
  const auto result = BuildAmountTable(workplaces, states, substance, ReportLanguage, ProgressTarget(), minimum);
  // The table is built first, so an empty result ends here before a template is fetched or a
  // preview is made.
  if (NoReportData(result.get())) return;
  const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage), TemplateOwner,
                                           ProgressTarget(), 1);
  TReportPreview& preview = NewPreview(ReportCaption);
  const QStringList captions = BuildAmountCaptions(substance, ReportLanguage);
  SetupAmountPreview(preview, workplaces, states, ReportLanguage, substance);
  // The result is passed as a plain pointer and stays owned by this function until the call
  // returns.
  ReportList(preview, {result.get()}, {}, {}, {preview.Title}, captions, templatePath);
}

void TReportAmountForm::closeEvent(QCloseEvent* e) {
  // The list filled for this dialog's picks is cleared before the base form handles the closing.
  ClearDialogPickList();
  TReportForm::closeEvent(e);
}

}  // namespace ulvek
