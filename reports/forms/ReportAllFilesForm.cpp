/*
 * Runs the dialog that searches the register files for one value in one column and hands the
 * result to the report preview. Picking a column sets SearchKind, which decides whether the value
 * is typed or picked and from which list. CheckInput demands both texts before BuildReport passes
 * SearchKind and the value to BuildAllFilesTable. The edits' hooks live in the control registry,
 * so the form has to take its edits out of it when it is destroyed.
 */
#include "reports/forms/ReportAllFilesForm.h"

#include <QCloseEvent>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekProgress.h"
#include "controls/WindowUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/text/TextUtils.h"
#include "data/base/ThreadMessages.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "hazard/VisualDataPrepare.h"
#include "modules/reportdata/AllFilesReportData.h"
#include "platform/MainThread.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportDialogParts.h"
#include "server/ItemFiles.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

constexpr int kAllFilesGroupHeight = 94;
constexpr int kAllFilesDotPauseMs = 100;
constexpr int kAllFilesMostDots = 6;
const char* const kAllFilesTemplate = "report.xlsx";

}  // namespace

TReportAllFilesForm::TReportAllFilesForm(QWidget* owner) : TReportForm(owner, QStringLiteral("ReportAllFilesForm")) {
  // Keeps whatever the base form added to its own client width: if it is 10 pixels wider than
  // kClientWidth, this form becomes 411 wide.
  resize(kAllFilesClientWidth + (width() - kClientWidth), kAllFilesClientHeight);
  HelpContext = kHelpContext;
  gb_copy = MakeAligned<TUlvekGroupBox>(this, "gb_copy", TAlign::alTop, kAllFilesGroupHeight);
  SetAlignMargins(gb_copy, QMargins(8, 8, 8, 0));
  edt_list = new TUlvekEdit(gb_copy);
  edt_list->setObjectName(QStringLiteral("edt_list"));
  edt_submenu = new TUlvekEdit(gb_copy);
  edt_submenu->setObjectName(QStringLiteral("edt_submenu"));
  FindFormControls();

  if (TAllData* all = GetAllData())
    Translations = all->GetTranslations({"btn_reportallfiles", "columns", "value", "reportoutput"});
  SetReportCaption(ReportDialogText(Translations.get(), "btn_reportallfiles"));
  ProgressText = ReportDialogText(Translations.get(), "reportoutput");
  SetReportEditLabel(edt_submenu, ReportDialogText(Translations.get(), "value"));
  SetReportEditLabel(edt_list, ReportDialogText(Translations.get(), "columns"));
  for (TUlvekEdit* edit : {edt_list, edt_submenu}) {
    TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
    TControlData* data = AllControls().GetObject(edit);
    data->SetKind(ldTemp);
    data->OnBeforePick() = [this](QObject* sender) { BeforePick(sender); };
  }
  AllControls().GetObject(edt_list)->OnAfterPick() = [this](QObject* sender) { ColumnChosen(sender); };
  SearchKind = 0;
  // the common template comes down while the user chooses; no own templates here
  FetchDialogTemplate(*this, QString::fromLatin1(kAllFilesTemplate), false);
  PlaceInputs();
  AdjustHeight({gb_copy}, 2, true);
  Dots.clear();
  Loaded();
}

// The hooks stored in the registry capture this form, so the edits are removed while both still
// exist; the child widgets go only later, in the base destructors.
TReportAllFilesForm::~TReportAllFilesForm() { AllControls().RemoveControls({edt_list, edt_submenu}); }

void TReportAllFilesForm::PlaceInputs() { PlaceReportInputs(gb_copy, {edt_list, edt_submenu}, kAllFilesGroupHeight); }

void TReportAllFilesForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  // gb_copy is null until the constructor has made it; a resize before that has nothing to place.
  if (gb_copy) PlaceInputs();
}

void TReportAllFilesForm::BeforePick(QObject* sender) {
  TControlData* data = AllControls().GetObject(sender);
  if (sender == edt_list) {
    FillPickerList("rallfiles", {}, ReportLanguage);
    // The value belongs to the column chosen before, so it is dropped as soon as the column list
    // opens, even if no new column is picked. SearchKind changes only in ColumnChosen.
    AllControls().GetObject(edt_submenu)->DataText.clear();
    edt_submenu->clear();
    return;
  }
  // a value needs its column first
  if (TrimText(edt_list->text()).isEmpty() || SearchKind == 0) {
    data->ContinuePick = false;
    ShowReportError(Err_value_required, {}, this);
    SafeSetFocus(edt_list);
    return;
  }
  // These two kinds have their choices built here in the report's language. For the other kinds
  // nothing is filled, and the pick uses the list set by ColumnChosen.
  if (SearchKind == kAllFilesYesNo || SearchKind == kAllFilesPictograms)
    FillKeyValueList(AllFilesLocalList(SearchKind, ReportLanguage), ReportEditLabel(edt_submenu).toStdString());
}

void TReportAllFilesForm::ColumnChosen(QObject* sender) {
  const TTexts ids = PickedDataValues(AllControls().GetObject(sender)->DataText);
  const int kind = ids.empty() ? 0 : static_cast<int>(TextToInt64Def(ids.front(), 0));
  // An empty pick or one that is not a number counts as kind 0. A kind that AllFilesKindInfo does
  // not know leaves the earlier column and value untouched.
  if (!AllFilesKindInfo(kind)) return;
  SearchKind = static_cast<uint8_t>(kind);
  TControlData* value = AllControls().GetObject(edt_submenu);
  value->DataText.clear();
  edt_submenu->clear();
  const LoadData list = AllFilesPickList(kind);
  if (list == ldNone) {
    // typed: no list behind the value
    TStaticActions::SetupEdit(edt_submenu, TEditControlType::AEText, -1);
    // The control's data is looked up again after SetupEdit, so nothing below relies on the
    // earlier pointer.
    value = AllControls().GetObject(edt_submenu);
    value->SetKind(ldNone);
  } else {
    TStaticActions::SetupEdit(edt_submenu, TEditControlType::AEButton, -1);
    value = AllControls().GetObject(edt_submenu);
    value->SetKind(list);
    value->AddFlags() = kValuePickFlags;
    value->DataKey = kind == 1 ? "H" : kind == 2 ? "P" : "";
    value->OnBeforePick() = [this](QObject* s) { BeforePick(s); };
  }
}

void TReportAllFilesForm::CheckInput(QObject*) {
  if (!RequireText(edt_list, edt_list->text(), ReportEditLabel(edt_list))) return;
  if (!RequireText(edt_submenu, edt_submenu->text(), ReportEditLabel(edt_submenu))) return;
  BuildReport();
}

void TReportAllFilesForm::BuildReport() {
  TReportBuild build(*this);
  TakeChosenOutput();
  const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage), TemplateOwner,
                                           ProgressTarget(), 1);
  TReportPreview& preview = NewPreview(ReportCaption);
  const RawUTF8 data = AllControls().GetObject(edt_submenu)->DataText;
  // Both forms of the value are passed on, since a column without a list has only the typed text;
  // ColumnChosen emptied DataText for it. The result stays owned here, as ReportList gets a plain
  // pointer to it.
  const auto result = BuildAllFilesTable(SearchKind, data, edt_submenu->text(), ProgressTarget(), ReportLanguage, this);
  if (NoReportData(result.get())) return;
  SetupAllFilesPreview(preview, SearchKind, data, ReportLanguage, edt_submenu->text());
  ReportList(preview, {result.get()}, {}, {}, {preview.Title}, BuildAllFilesCaptions(ReportLanguage), templatePath);
}

int64_t TReportAllFilesForm::ReportProgressNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  // A message that cannot be decoded changes nothing on the status bar; the answer is 1 in either
  // case.
  if (!DecodeProgressMessage(message, info)) return 1;
  TLabelPanel* panel = StatusBar->GetPanel(kProgressPanel);
  if (info.Kind == pkStarted || info.Kind == pkProgress) {
    if (panel) {
      panel->SetTyp(TLabelPanelTyp::lptHTML);
      panel->setFixedWidth(std::max(20, StatusBar->width() - 50));
    }
    // The text is shown before the next dot is added, so it runs from no dots to six: the seventh
    // dot empties the string and the following message starts over. The repaint is immediate
    // because the pause after it would otherwise delay the new text.
    SetStatusText(ProgressText + Dots, kProgressPanel);
    Dots += QLatin1Char('.');
    if (Dots.size() > kAllFilesMostDots) Dots.clear();
    StatusBar->repaint();
    WaitMs(kAllFilesDotPauseMs);
  } else {
    Dots.clear();
    SetStatusText(QString(), kProgressPanel);
    StatusBar->repaint();
  }
  return 1;
}

void TReportAllFilesForm::closeEvent(QCloseEvent* e) {
  ClearDialogPickList();
  TReportForm::closeEvent(e);
}

}  // namespace ulvek
