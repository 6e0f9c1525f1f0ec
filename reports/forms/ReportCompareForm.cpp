/*
 * Runs the dialog that compares one column across several register files. Both edits pick from the
 * same temporary list, which BeforePick refills for the edit about to open. AfterPick turns the
 * picks into PickedFiles and ColumnKey, and BuildReport works from these two, not from the texts
 * shown. CheckInput has to pass first, as it is what ensures that at least two files are picked.
 */
#include "reports/forms/ReportCompareForm.h"

#include <QCloseEvent>
#include <QStringList>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "hazard/VisualDataPrepare.h"
#include "modules/reportdata/CompareReportData.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportDialogParts.h"
#include "server/ItemFiles.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

constexpr int kCompareGroupHeight = 113;
const char* const kCompareTemplate = "report.xlsx";

}  // namespace

TReportCompareForm::TReportCompareForm(QWidget* owner) : TReportForm(owner, QStringLiteral("ReportCompareForm")) {
  resize(kCompareClientWidth + (width() - kClientWidth), kCompareClientHeight);
  HelpContext = kHelpContext;
  gb_compare = MakeAligned<TUlvekGroupBox>(this, "gb_compare", TAlign::alTop, kCompareGroupHeight);
  SetAlignMargins(gb_compare, QMargins(8, 8, 8, 0));
  edt_column = new TUlvekEdit(gb_compare);
  edt_column->setObjectName(QStringLiteral("edt_column"));
  edt_newfile = new TUlvekEdit(gb_compare);
  edt_newfile->setObjectName(QStringLiteral("edt_newfile"));
  chck_difonly = new TUlvekCheckBox(gb_compare);
  chck_difonly->setObjectName(QStringLiteral("chck_difonly"));
  chck_difonly->SetCaption(QStringLiteral("Zobrazit pouze rozdílné položky"));
  FindFormControls();
  // A form that is not ready gets no texts, hooks or files, but Loaded still runs for it at the
  // end.
  if (Ready) {
    if (TAllData* all = GetAllData())
      Translations = all->GetTranslations({"btn_file", "columns", "items", "btn_repcomp", "chck_difonly"});
    SetReportCaption(ReportDialogText(Translations.get(), "btn_repcomp"));
    SetReportEditLabel(edt_newfile, ReportDialogText(Translations.get(), "btn_file"));
    SetReportEditLabel(edt_column, ReportDialogText(Translations.get(), "columns"));
    // A text equal to its own key counts as not translated, and the caption set above stays.
    if (const QString own = ReportDialogText(Translations.get(), "chck_difonly", "t"); own != "chck_difonly")
      chck_difonly->SetCaption(own);
    for (TUlvekEdit* edit : {edt_column, edt_newfile}) {
      TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
      TControlData* data = AllControls().GetObject(edit);
      data->SetKind(ldTemp);
      data->OnBeforePick() = [this](QObject* sender) { BeforePick(sender); };
      data->OnAfterPick() = [this](QObject* sender) { AfterPick(sender); };
      // a value cleared by key clears what was picked
      data->OnValueChange() = [this](QObject* sender) {
        // A change made while DataText still holds a pick is ignored, such as one raised when
        // AfterPick writes the joined names.
        if (AllControls().GetObject(sender)->DataText.empty()) AfterPick(sender);
      };
    }
    // Read once for the whole dialog: the list shown by BeforePick and the lookup in AfterPick
    // have to use the same files for a pick to be matched correctly.
    OfferedFiles = ReadableRegisterFiles();
    FetchDialogTemplate(*this, QString::fromLatin1(kCompareTemplate), true);
    PlaceInputs();
    AdjustHeight({gb_compare}, 2, true);
  }
  Loaded();
}

// The hooks in the registry capture this form, so the edits are taken out before they are
// destroyed. The check box was given no hooks here.
TReportCompareForm::~TReportCompareForm() { AllControls().RemoveControls({edt_column, edt_newfile}); }

void TReportCompareForm::PlaceInputs() {
  PlaceReportInputs(gb_compare, {edt_column, edt_newfile, chck_difonly}, kCompareGroupHeight);
}

void TReportCompareForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  if (gb_compare) PlaceInputs();
}

void TReportCompareForm::BeforePick(QObject* sender) {
  // both edits pick from the temporary list: it gets the list of the one that opens
  if (sender == edt_newfile) FillRegisterFileChoice(OfferedFiles, ReportEditLabel(edt_newfile));
  else FillPickerList("rcompare", {}, ReportLanguage);
}

void TReportCompareForm::AfterPick(QObject* sender) {
  TControlData* data = AllControls().GetObject(sender);
  if (sender == edt_newfile) {
    // the list picks one file at a time: each pick adds its file; a cleared edit starts anew
    if (data->DataText.empty()) PickedFiles.clear();
    // Files are told apart by FileName, so two files with the same shown name can both be picked.
    // Picking A, then B, then A again leaves A and B, and the edit shows "A, B".
    for (TReportFile& f : PickedRegisterFiles(OfferedFiles, data->DataText)) {
      bool known = false;
      for (const TReportFile& p : PickedFiles) known = known || p.FileName == f.FileName;
      if (!known) PickedFiles.push_back(std::move(f));
    }
    QStringList names;
    for (const TReportFile& f : PickedFiles) names << f.Name;
    // The edit shows all files picked so far, while DataText is only read for the latest pick.
    // That is why the files are kept in PickedFiles.
    edt_newfile->setText(names.join(QStringLiteral(", ")));
  } else {
    ColumnKey = PickedTempKey(data->DataText);
  }
}

void TReportCompareForm::CheckInput(QObject*) {
  if (!RequireText(edt_newfile, edt_newfile->text(), ReportEditLabel(edt_newfile))) return;
  // at least two files, counted as picked (a file's name may hold ", ")
  if (PickedFiles.size() < 2) {
    const RawUTF8 language = GetState() ? GetState()->GetLanguage() : RawUTF8("CZ");
    const RawUTF8 items = ReportDialogText(Translations.get(), "items").toStdString();
    // The word for the items is put into the form that goes with the number 2 in the program's
    // language, with CZ when there is no state to ask.
    const QString word = QString::fromStdString(PluralForm(items, 2, language));
    ShowReportError(Err_multiple_Values, {QStringLiteral("2"), word}, this);
    SafeSetFocus(edt_newfile);
    return;
  }
  if (!RequireText(edt_column, edt_column->text(), ReportEditLabel(edt_column))) return;
  BuildReport();
}

void TReportCompareForm::BuildReport() {
  TReportBuild build(*this);
  TakeChosenOutput();
  // CheckInput looks only at the text of the column edit, so the key behind it is tested here. A
  // missing key is treated like a search without a result.
  if (ColumnKey.empty()) {
    NoReportData(nullptr);
    return;
  }
  TTexts files;
  // The order of picking is kept, and the same list goes to the table, the captions and the
  // preview, so that they agree on which file comes where.
  for (const TReportFile& f : PickedFiles) files.push_back(f.FileName);
  const auto result = BuildCompareTable(files, ColumnKey, ReportLanguage, ProgressTarget(), chck_difonly->Checked());
  // Leaving here on an empty result avoids fetching the template and making a preview for nothing.
  if (NoReportData(result.get())) return;
  const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage), TemplateOwner,
                                           ProgressTarget(), 1);
  TReportPreview& preview = NewPreview(ReportCaption);
  const QStringList captions = BuildCompareCaptions(files, ColumnKey, ReportLanguage);
  SetupComparePreview(preview, files, ColumnKey, ReportLanguage);
  ReportList(preview, {result.get()}, {}, {}, {preview.Title}, captions, templatePath);
}

void TReportCompareForm::closeEvent(QCloseEvent* e) {
  ClearDialogPickList();
  TReportForm::closeEvent(e);
}

void TReportCompareForm::SetFormStyle() {
  TReportForm::SetFormStyle();
  const tState* state = GetState();
  // The check box is themed here by the form itself, with the built-in colours when there is no
  // state. The test covers a style change that arrives before the box is made.
  if (chck_difonly) ApplyThemeToControls(state ? state->GetActiveColors() : BuiltInColors(), {chck_difonly}, {});
}

}  // namespace ulvek
