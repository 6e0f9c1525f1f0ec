/*
 * Lets the user choose register files and workplaces and turns them into the major-accident,
 * water-hazard and environment reports. A shared base class owns the two edits: a pick comes back
 * as stored text, is resolved against the lists offered, and a file pick empties the workplaces
 * chosen before. Each dialog makes its controls first, has them found by FindFormControls, and
 * only then loads translations, sets up the edits and fetches the template. On building, the picks
 * go to a data builder, and its result is drawn with the template into a new preview. A result
 * without rows ends before a template or preview is asked for.
 */
#include "reports/forms/ReportRegulatoryForms.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QSpinBox>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "hazard/VisualDataPrepare.h"
#include "modules/reportdata/AccidentReportData.h"
#include "modules/reportdata/EnvironmentReportData.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportDialogParts.h"
#include "server/DataKeys.h"
#include "server/ItemFiles.h"
#include "server/RecordDocuments.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// Used both when a group box is made and when its inputs are placed, so the two steps must share
// this one value.
constexpr int kRegGroupHeight = 110;
constexpr int kRegRoundHeight = 64;
constexpr int kRegSpinWidth = 60;

// The register file open in the main window; none without one.
std::optional<TReportFile> RegOpenFile(const std::vector<TReportFile>& offered) {
  // The open table comes from the program-wide data key context, so the preset depends on what the
  // main window shows at the moment the dialog is made.
  const LoadData table = GetDataKeyContext().RegisterTable;
  TAllData* all = GetAllData();
  if (!IsRegisterTable(table) || !all) return std::nullopt;
  // The object kept under the key may be of another type; the cast then gives null and no file is
  // preset.
  const auto* file = dynamic_cast<const TTableData*>(all->GetObject(table));
  if (!file) return std::nullopt;
  // A match on either the id or the server table name is enough. A file that is open but not among
  // the offered ones is not preset.
  for (const TReportFile& f : offered)
    if (f.Id == file->FileID || f.FileName == file->ServerName) return f;
  return std::nullopt;
}

// The time is written with hyphens because Windows allows no colons in file names. Two calls with
// the same caption within one second give the same name.
QString RegOutputName(const QString& caption) {
  return caption + QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
}

}  // namespace

// --- the shared part ---

TReportWorkplaceForm::TReportWorkplaceForm(QWidget* owner, const QString& name, bool severalFiles)
    : TReportForm(owner, name), severalFiles_(severalFiles) {}

// The handlers set in SetupFileEdits capture this form, so the edits must leave the global
// registry before the form is gone.
TReportWorkplaceForm::~TReportWorkplaceForm() { AllControls().RemoveControls({edt_newfile, edt_aou}); }

// Makes the bare edits only. Labels, handlers and the preset file wait for SetupFileEdits, which
// needs the translations.
void TReportWorkplaceForm::CreateFileEdits(QWidget* box) {
  edt_newfile = new TUlvekEdit(box);
  edt_newfile->setObjectName(QStringLiteral("edt_newfile"));
  edt_aou = new TUlvekEdit(box);
  edt_aou->setObjectName(QStringLiteral("edt_aou"));
}

// Must run after CreateFileEdits and after Translations is filled, as the labels are read from it.
// The offered files are read once here, so a file added while the dialog is open does not appear
// in its list.
void TReportWorkplaceForm::SetupFileEdits() {
  SetReportEditLabel(edt_newfile, ReportDialogText(Translations.get(), "btn_file"));
  SetReportEditLabel(edt_aou, ReportDialogText(Translations.get(), "btn_aou"));
  OfferedFiles = ReadableRegisterFiles();
  for (TUlvekEdit* edit : {edt_newfile, edt_aou}) {
    TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
    TControlData* data = AllControls().GetObject(edit);
    // Both edits show rows that the handlers below write just before the list opens, so neither is
    // bound to a table of its own.
    data->SetKind(ldTemp);
    // a value cleared by key clears what was picked
    data->OnValueChange() = [this, edit](QObject* sender) {
      // Values that are not empty are left to OnAfterPick; without this test a pick could be
      // handled twice.
      if (!AllControls().GetObject(sender)->DataText.empty()) return;
      if (edit == edt_newfile) FileAfterPick(sender);
      else WorkplaceAfterPick(sender);
    };
  }
  TControlData* file = AllControls().GetObject(edt_newfile);
  file->OnBeforePick() = [this](QObject*) { FillRegisterFileChoice(OfferedFiles, ReportEditLabel(edt_newfile)); };
  file->OnAfterPick() = [this](QObject* sender) { FileAfterPick(sender); };
  TControlData* workplaces = AllControls().GetObject(edt_aou);
  workplaces->AddFlags() = 64;  // several workplaces are checked in the list
  workplaces->OnBeforePick() = [this](QObject* sender) {
    // The result decides whether the list opens: no file, or more than one, stops the pick with a
    // message.
    AllControls().GetObject(sender)->ContinuePick = BeforeWorkplacePick();
  };
  workplaces->OnAfterPick() = [this](QObject* sender) { WorkplaceAfterPick(sender); };
  // The picked files, the stored value and the visible text are set together, because the build
  // reads the first and CheckInput tests the last.
  if (const auto open = RegOpenFile(OfferedFiles)) {
    PickedFiles = {*open};
    file->DataText = json::array({open->FileName}).dump();
    edt_newfile->setText(open->Name);
  }
}

// Takes over a changed file value. In the mode for several files, picking A and then B leaves "A,
// B", and files leave the list only when the edit is emptied; in the other mode B replaces A.
void TReportWorkplaceForm::FileAfterPick(QObject* sender) {
  TControlData* data = AllControls().GetObject(sender);
  if (data->DataText.empty()) {
    PickedFiles.clear();
  } else {
    if (!severalFiles_) PickedFiles.clear();
    for (TReportFile& f : PickedRegisterFiles(OfferedFiles, data->DataText)) {
      bool known = false;
      // Files are told apart by their server table name, so with A and B held, a pick of B and C
      // gives A, B, C and no second B.
      for (const TReportFile& p : PickedFiles) known = known || p.FileName == f.FileName;
      if (!known) PickedFiles.push_back(std::move(f));
      if (!severalFiles_) break;
    }
  }
  QStringList names;
  for (const TReportFile& f : PickedFiles) names << f.Name;
  edt_newfile->setText(names.join(QStringLiteral(", ")));
  // the workplaces belonged to the file before
  PickedWorkplaces.clear();
  workplaceNames_.clear();
  // The stored value holds row numbers of the former file's list. Left in place, they would point
  // at other workplaces once the next file's list is loaded.
  AllControls().GetObject(edt_aou)->DataText.clear();
  edt_aou->clear();
}

bool TReportWorkplaceForm::BeforeWorkplacePick() {
  // Both conditions count: text in the edit without a resolved pick behind it is refused as well.
  if (TrimText(edt_newfile->text()).isEmpty() || PickedFiles.empty()) {
    ShowReportError(Err_value_required, {ReportEditLabel(edt_newfile)}, this);
    edt_newfile->setFocus();
    return false;
  }
  // Workplaces are read for one file at a time and carry no mark of their file, so a choice of
  // workplaces is offered for a single file only.
  if (PickedFiles.size() > 1) {
    const tState* state = GetState();
    const RawUTF8 language = state ? state->GetLanguage() : RawUTF8();
    // The message states a limit of 1, so the noun is put in the form for one item in the
    // program's language.
    const QString items = QString::fromStdString(
        PluralForm(ReportDialogText(Translations.get(), "items").toStdString(), 1, language));
    ShowReportError(Err_max_multiple_values, {QStringLiteral("1"), items, ReportEditLabel(edt_newfile)}, this);
    edt_newfile->setFocus();
    return false;
  }
  // The list is read anew at each opening and its order is kept, because WorkplaceAfterPick finds
  // the entries by their position in it.
  offeredWorkplaces_ = RegisterFileWorkplaces(PickedFiles.front().FileName);
  TJSONRows rows;
  for (const auto& [id, name] : offeredWorkplaces_) AddKeyValue(std::to_string(id), name, rows);
  FillKeyValueList(rows, ReportEditLabel(edt_aou).toStdString());
  return true;
}

// The stored value holds row numbers counted from 1, not ids. With five workplaces offered, "3"
// takes the entry at index 2, while "0", "6" and unreadable text are skipped. An empty value
// leaves no workplace chosen.
void TReportWorkplaceForm::WorkplaceAfterPick(QObject* sender) {
  TControlData* data = AllControls().GetObject(sender);
  PickedWorkplaces.clear();
  workplaceNames_.clear();
  for (const RawUTF8& row : PickedDataValues(data->DataText)) {
    const int64_t n = TextToInt64Def(row, 0);
    if (n < 1 || n > static_cast<int64_t>(offeredWorkplaces_.size())) continue;
    const auto& [id, name] = offeredWorkplaces_[static_cast<size_t>(n - 1)];
    PickedWorkplaces.push_back(id);
    workplaceNames_ << QString::fromStdString(name);
  }
  ShowWorkplaces();
}

void TReportWorkplaceForm::ShowWorkplaces() { edt_aou->setText(workplaceNames_.join(QStringLiteral(", "))); }

// Two picked files give a text like ["a","b"], and no file gives [].
RawUTF8 TReportWorkplaceForm::FilesData() const {
  json files = json::array();
  for (const TReportFile& f : PickedFiles) files.push_back(f.FileName);
  return files.dump();
}

// The ids are written as JSON numbers, for example [4,7]. Without a choice the builders receive
// [].
RawUTF8 TReportWorkplaceForm::WorkplacesData() const {
  json ids = json::array();
  for (int64_t id : PickedWorkplaces) ids.push_back(id);
  return ids.dump();
}

// Only the file is required; the workplaces may stay empty. BuildReport is virtual, so this one
// check serves all three dialogs.
void TReportWorkplaceForm::CheckInput(QObject*) {
  if (!RequireText(edt_newfile, edt_newfile->text(), ReportEditLabel(edt_newfile))) return;
  BuildReport();
}

// --- major accidents ---

TReportAccidentForm::TReportAccidentForm(QWidget* owner)
    : TReportWorkplaceForm(owner, QStringLiteral("ReportAccidentForm"), true) {
  HelpContext = kHelpContext;
  gb_accident = MakeAligned<TUlvekGroupBox>(this, "gb_accident", TAlign::alTop, kRegGroupHeight);
  SetAlignMargins(gb_accident, QMargins(8, 8, 8, 0));
  CreateFileEdits(gb_accident);
  gb_round = MakeAligned<TUlvekGroupBox>(this, "gb_round", TAlign::alTop, kRegRoundHeight);
  SetAlignMargins(gb_round, QMargins(8, 8, 8, 0));
  // Makes a spin edit together with its label and stores the label through the reference, so the
  // label member is set before the spin member.
  auto spin = [this](const char* name, QLabel*& label) {
    auto* s = new QSpinBox(gb_round);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, 100);
    s->setValue(0);
    label = new QLabel(gb_round);
    // Dropping the four characters of "edt_" turns "edt_spinn" into "lbl_spinn".
    label->setObjectName(QStringLiteral("lbl_") + QString::fromLatin1(name).mid(4));
    return s;
  };
  edt_spinammount = spin("edt_spinammount", lbl_spinammount);
  edt_spinn = spin("edt_spinn", lbl_spinn);
  FindFormControls();
  if (TAllData* all = GetAllData())
    Translations = all->GetTranslations({"btn_file", "btn_aou", "items", "btn_repacc", "edt_spinammount", "edt_spinn"});
  SetReportCaption(ReportDialogText(Translations.get(), "btn_repacc"));
  SetupFileEdits();
  FetchDialogTemplate(*this, QStringLiteral("reportacc.xlsx"), true);
  // the major-accident report also goes to the printer and to HTML
  if (Exporter) Exporter->SetOutputs(kReportOutputs & ~PreviewOutputBit(TPreviewOutput::pfTxt));
  PlaceInputs();
  AdjustHeight({gb_accident, gb_round}, 2, true);
  Loaded();
}

TReportAccidentForm::~TReportAccidentForm() = default;

void TReportAccidentForm::PlaceInputs() {
  PlaceReportInputs(gb_accident, {edt_newfile, edt_aou}, kRegGroupHeight);
  // the amount decimals at the left, the share decimals at the right
  const int w = gb_round->width();
  lbl_spinammount->setGeometry(12, 18, w / 2 - 20, 18);
  edt_spinammount->setGeometry(12, 36, kRegSpinWidth, 22);
  // In a box 400 wide the right label runs from 200 to 388 and its spin edit from 328 to 388, so
  // both end 12 before the edge. The left label ends at 192, which keeps 8 free between the two.
  lbl_spinn->setGeometry(w / 2, 18, w / 2 - 12, 18);
  edt_spinn->setGeometry(w - kRegSpinWidth - 12, 36, kRegSpinWidth, 22);
  lbl_spinn->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TReportAccidentForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  // Resize events can come while the constructor is still at work. This spin edit is created last,
  // so once it is set the other inputs exist too.
  if (edt_spinn) PlaceInputs();
}

void TReportAccidentForm::SetFormStyle() {
  TReportForm::SetFormStyle();
  const tState* state = GetState();
  const TUlvekColors colors = state ? state->GetActiveColors() : BuiltInColors();
  // This box is made after the first box and the two edits, so testing it covers all four.
  if (gb_round) ApplyThemeToControls(colors, {gb_accident, gb_round, edt_newfile, edt_aou}, {});
  if (lbl_spinammount) {
    // The spin labels get their text here and not in the constructor, so this method has to run
    // once after the translations are loaded.
    lbl_spinammount->setText(ReportDialogText(Translations.get(), "edt_spinammount"));
    lbl_spinn->setText(ReportDialogText(Translations.get(), "edt_spinn"));
    // the spin labels look like the labels of the edits above them
    if (const QLabel* like = edt_newfile ? edt_newfile->LabelCaption() : nullptr)
      for (QLabel* l : {lbl_spinammount, lbl_spinn}) {
        l->setFont(like->font());
        l->setPalette(like->palette());
      }
  }
}

void TReportAccidentForm::BuildReport() {
  TReportBuild build(*this);
  TakeChosenOutput();
  // All picked files are passed on here, while the other two reports take one. The amount decimals
  // come before the share decimals.
  std::unique_ptr<TJSONData> doc = BuildAccidentReport(FilesData(), WorkplacesData(), ReportLanguage,
                                                       edt_spinammount->value(), edt_spinn->value(), ProgressTarget());
  if (doc && doc->Count() > 0) {
    const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage),
                                             TemplateOwner, ProgressTarget(), 1);
    TReportPreview& preview = NewPreview(ReportCaption);
    CreateAccidentPreview(preview, *doc, templatePath, PanelTop->Caption().trimmed());
    if (Exporter) Exporter->SetTitle(RegOutputName(PanelTop->Caption().trimmed()));
  } else {
    NoReportData(nullptr);
  }
  // Runs with and without data. The other two dialogs empty the pick list when they close instead.
  ClearDialogPickList();
}

// --- water hazard ---

TReportLZVForm::TReportLZVForm(QWidget* owner) : TReportWorkplaceForm(owner, QStringLiteral("ReportLZVForm"), false) {
  HelpContext = kHelpContext;
  gb_compare = MakeAligned<TUlvekGroupBox>(this, "gb_compare", TAlign::alTop, kRegGroupHeight);
  SetAlignMargins(gb_compare, QMargins(8, 8, 8, 0));
  CreateFileEdits(gb_compare);
  cmb_total = new TUlvekComboList(gb_compare);
  cmb_total->setObjectName(QStringLiteral("cmb_total"));
  FindFormControls();
  // A form that is not ready skips the whole setup but still reaches Loaded.
  if (Ready) {
    if (TAllData* all = GetAllData())
      Translations = all->GetTranslations({"btn_file", "btn_aou", "items", "btn_replzv", "cmb_total"});
    SetReportCaption(ReportDialogText(Translations.get(), "btn_replzv"));
    SetupFileEdits();
    SetReportEditLabel(cmb_total, ReportDialogText(Translations.get(), "cmb_total"));
    QStringList totals;
    // The order of these texts carries meaning: the index of the chosen one is the mode that
    // BuildReport passes on.
    for (const RawUTF8& t : ReportTranslationList("cmb_total", "v", ReportLanguage)) totals << QString::fromStdString(t);
    cmb_total->SetStyle(TComboBoxStyle::csDropDownList);
    cmb_total->SetItems(totals);
    cmb_total->SetItemIndex(0);
    FetchDialogTemplate(*this, QStringLiteral("reportlzv.xlsx"), true);
    PlaceInputs();
    AdjustHeight({gb_compare}, 2, true);
  }
  Loaded();
}

// Removes only the control added here; the base destructor runs afterwards and takes out the two
// shared edits.
TReportLZVForm::~TReportLZVForm() { AllControls().RemoveControls({cmb_total}); }

void TReportLZVForm::PlaceInputs() {
  PlaceReportInputs(gb_compare, {edt_newfile, edt_aou, cmb_total}, kRegGroupHeight);
}

void TReportLZVForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  // The combo list is created last, so its presence means that all three inputs can be placed.
  if (cmb_total) PlaceInputs();
}

void TReportLZVForm::closeEvent(QCloseEvent* e) {
  ClearDialogPickList();
  TReportForm::closeEvent(e);
}

void TReportLZVForm::SetFormStyle() {
  TReportForm::SetFormStyle();
  const tState* state = GetState();
  const TUlvekColors colors = state ? state->GetActiveColors() : BuiltInColors();
  if (cmb_total) ApplyThemeToControls(colors, {edt_newfile, edt_aou, cmb_total}, {});
}

void TReportLZVForm::BuildReport() {
  // This object lives until the method returns, by whichever return, so the whole build runs
  // within its lifetime.
  TReportBuild build(*this);
  TakeChosenOutput();
  // This dialog keeps at most one picked file; without one the name stays empty.
  const RawUTF8 file = PickedFiles.empty() ? RawUTF8() : PickedFiles.front().FileName;
  // An index of -1, when no entry is chosen, becomes mode 0.
  const int mode = std::max(0, cmb_total->ItemIndex());
  const auto table = BuildLZVReport(file, ReportLanguage, mode, WorkplacesData(), ProgressTarget());
  // A true result ends the build before the template is fetched or a preview is made.
  if (NoReportData(table.get())) return;
  const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage), TemplateOwner,
                                           ProgressTarget(), 1);
  TReportPreview& preview = NewPreview(ReportCaption);
  PrepareLZVPreview(preview, file, ReportLanguage);
  // The mode must be the one the table was built with, or the drawing would not fit its totals.
  CreateLZVPreview(preview, *table, templatePath, mode);
}

// --- environment ---

TReportEcoForm::TReportEcoForm(QWidget* owner) : TReportWorkplaceForm(owner, QStringLiteral("ReportEcoForm"), false) {
  HelpContext = kHelpContext;
  gb_compare = MakeAligned<TUlvekGroupBox>(this, "gb_compare", TAlign::alTop, kRegGroupHeight);
  SetAlignMargins(gb_compare, QMargins(8, 8, 8, 0));
  CreateFileEdits(gb_compare);
  FindFormControls();
  if (Ready) {
    if (TAllData* all = GetAllData())
      Translations = all->GetTranslations({"btn_file", "btn_aou", "items", "btn_repeco"});
    SetReportCaption(ReportDialogText(Translations.get(), "btn_repeco"));
    SetupFileEdits();
    if (Exporter) Exporter->SetReportName(QStringLiteral("eco"));
    FetchDialogTemplate(*this, QStringLiteral("reporteco.xlsx"), true);
    PlaceInputs();
    AdjustHeight({gb_compare}, 2, true);
  }
  Loaded();
}

TReportEcoForm::~TReportEcoForm() = default;

void TReportEcoForm::PlaceInputs() { PlaceReportInputs(gb_compare, {edt_newfile, edt_aou}, kRegGroupHeight); }

void TReportEcoForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  if (gb_compare) PlaceInputs();
}

void TReportEcoForm::closeEvent(QCloseEvent* e) {
  // The list is emptied before the base class handles the event, so this happens whatever the base
  // class decides about closing.
  ClearDialogPickList();
  TReportForm::closeEvent(e);
}

void TReportEcoForm::SetFormStyle() {
  TReportForm::SetFormStyle();
  const tState* state = GetState();
  const TUlvekColors colors = state ? state->GetActiveColors() : BuiltInColors();
  // This edit is made after the file edit, so one test covers both.
  if (edt_aou) ApplyThemeToControls(colors, {edt_newfile, edt_aou}, {});
}

void TReportEcoForm::BuildReport() {
  TReportBuild build(*this);
  TakeChosenOutput();
  const RawUTF8 file = PickedFiles.empty() ? RawUTF8() : PickedFiles.front().FileName;
  std::unique_ptr<TJSONData> doc = BuildEcoReport(file, WorkplacesData(), ReportLanguage, ProgressTarget());
  // A missing document and one without entries are treated alike.
  if (!doc || doc->Count() == 0) {
    NoReportData(nullptr);
    return;
  }
  const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage), TemplateOwner,
                                           ProgressTarget(), 1);
  TReportPreview& preview = NewPreview(ReportCaption);
  PrepareEcoPreview(preview, file, ReportLanguage);
  CreateECOPreview(preview, *doc, templatePath);
}

}  // namespace ulvek
