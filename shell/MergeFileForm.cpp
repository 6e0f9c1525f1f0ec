/*
 * Collects the input for a merge of register files and sends it as one new record. RunMerge shows
 * cPanel in a dialog, which calls back OnQueryEnter when it opens and OnQueryClose when the user
 * wants to leave it. OnQueryClose checks the input and can keep the dialog open; only after an
 * accepted OK does SendMerge read the same edits again and build the record. The form itself stays
 * hidden throughout. At the end an editor and a factory wrap the form, so callers work with
 * IRecordEditor alone.
 */
#include "shell/MergeFileForm.h"

#include <QEvent>
#include <QKeyEvent>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/WindowUtils.h"
#include "data/base/DialogResult.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/text/TextUtils.h"
#include "server/RecordDocuments.h"
#include "server/RegisterFileRules.h"
#include "shell/MetroClass.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The OK button of the dialog: the first of its buttons.
constexpr int kMergeOkTag = 100;
// The pick applies the list's fixed condition (the user's companies), a
// list of ids matched as such, as the settings window's file list does.
constexpr int kMergePickFixed = 512 | qfIn;
constexpr int kMergePanelWidth = 440;

// Creates the file dataset on first use and loads its columns, because the constructor writes the
// fixed filter into them. Null without a data store, so callers test the result.
TBasicData* MergeFilesData() {
  TAllData* all = GetAllData();
  if (!all) return nullptr;
  if (!all->GetObject(ldFiles)) all->CreateObject(ldFiles);
  TBasicData* files = all->GetObject(ldFiles);
  if (files && (!files->Columns || files->Columns->empty())) files->LoadColumns();
  return files;
}

// The edit is 396 pixels wide (440 - 44) and anchored on both sides, so it follows the width of
// its parent.
TUlvekEdit* MergeEdit(QWidget* parent, const char* name, const QString& label, int top) {
  auto* edit = new TUlvekEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetLabelPosition(TLabelPosition::lpAbove);
  if (TMYBoundLabel* l = edit->LabelCaption()) l->setText(label);
  edit->setGeometry(12, top, kMergePanelWidth - 44, 24);
  TAlignLayout::Of(parent)->SetAnchors(edit, akLeft | akTop | akRight);
  return edit;
}

}  // namespace

TMergeFileForm::TMergeFileForm(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("MergeFileForm"));
  hide();
  cPanel = new QWidget(this);
  cPanel->setObjectName(QStringLiteral("cPanel"));
  cPanel->resize(kMergePanelWidth, 170);
  // The panel must accept focus at first: its FocusIn event is what triggers cPanelEnter.
  cPanel->setFocusPolicy(Qt::StrongFocus);
  gb_copy = new TUlvekGroupBox(cPanel);
  gb_copy->setObjectName(QStringLiteral("gb_copy"));
  gb_copy->setGeometry(8, 4, kMergePanelWidth - 16, 160);
  gb_copy->SetCaption(QStringLiteral(" "));
  // Loaded before the edits are made, as their captions already go through Translation.
  for (const char* key : {"edt_n", "btn_merge", "chck_merge", "items"}) FTranslations[key] = TranslatorValue(key, "t");
  edt_newfile = MergeEdit(gb_copy, "edt_newfile", Translation("edt_n", "Název"), 34);
  edt_merge = MergeEdit(gb_copy, "edt_merge", Translation("btn_merge", "Sloučit"), 86);
  chck_delaftermerge = new TUlvekCheckBox(gb_copy);
  chck_delaftermerge->setObjectName(QStringLiteral("chck_delaftermerge"));
  chck_delaftermerge->SetCaption(Translation("chck_merge", "Smazat zdrojový soubor"));
  chck_delaftermerge->setGeometry(12, 124, 300, 22);
  FCaption = Translation("btn_merge", "Sloučit");

  TBasicData* files = MergeFilesData();
  const tState* state = GetState();
  const TUser user = state ? state->GetActiveUser() : TUser{};
  FRestricted = !user.Companies.empty();
  TControlData* data = AllControls().GetObject(edt_merge);
  data->SetKind(static_cast<uint8_t>(ldFiles));
  if (FRestricted && files && files->Columns) {
    // only the files of his companies can be picked
    RawUTF8 ids = "(";
    // Companies 3 and 7 give "(3,7)"; the closing bracket is added in the call below.
    for (size_t i = 0; i < user.Companies.size(); ++i) ids += (i ? "," : "") + std::to_string(user.Companies[i]);
    SetFixedFilter(*files->Columns, {"no"}, {ids + ")"});
    // Added with OR, so flags the control already has stay set. An unrestricted user gets neither
    // the filter nor the flag.
    data->PickViewFlags |= kMergePickFixed;
  }
  ApplyThemeToControls(ActiveTheme(), {gb_copy, chck_delaftermerge, edt_newfile, edt_merge}, {});
  TStaticActions::SetupEdit(edt_merge, TEditControlType::AEButton, 0);
  TStaticActions::SetupEdit(edt_newfile, TEditControlType::AEText, 0);
  for (TUlvekEdit* e : {edt_newfile, edt_merge}) {
    e->ShowModified = false;
    // The filter sees Escape before the edit does.
    e->installEventFilter(this);
  }
  cPanel->installEventFilter(this);
}

// FResult is deleted by hand; the QPointer is null if the answer is already gone, and deleting
// null does nothing. The registry entries go here, before the base destructor destroys the form's
// children. FData needs no delete, being a child.
TMergeFileForm::~TMergeFileForm() {
  delete FResult.data();
  AllControls().RemoveControls({edt_merge, edt_newfile, chck_delaftermerge});
}

// An empty translation counts as missing, so a caption falls back to the built-in text instead of
// staying blank.
QString TMergeFileForm::Translation(const char* key, const char* fallback) const {
  const auto it = FTranslations.find(key);
  return it == FTranslations.end() || it->second.isEmpty() ? QString::fromUtf8(fallback) : it->second;
}

// Reads the DataText of the edit's registry entry, not the text on screen; empty when the edit is
// not registered.
RawUTF8 TMergeFileForm::PickedText() const {
  const int i = AllControls().IndexOf(edt_merge);
  return i >= 0 ? AllControls().Item(i)->DataText : RawUTF8();
}

// Frees the answer of an earlier run, then waits for the new one. No answer gives an empty object,
// whose result reads as 0.
bool TMergeFileForm::RunMerge() {
  delete FResult.data();
  FResult = ShowValuesDialog(
      parentWidget(), {mrDialogOk, mrDialogCancel, 4}, cPanel, FCaption, 0, dkQuestion,
      [this](TUlvekQuery* d) { OnQueryEnter(d); }, [this](TUlvekQuery* d, bool& canClose) { OnQueryClose(d, canClose); },
      {}, false, QStringLiteral("mergefile"));
  // With the dialog gone, Escape is no longer handled and errors belong to the form again.
  dialog_ = nullptr;
  const json doc = FResult ? FResult->GetObject(0) : json::object();
  if (doc.value("result", 0) != mrDialogOk) return false;
  return SendMerge();
}

// The kept pointer lets Escape close the dialog and makes it the target of error messages.
void TMergeFileForm::OnQueryEnter(TUlvekQuery* dialog) {
  dialog_ = dialog;
  dialog->FocusEdit = edt_newfile;
}

// Works only once. The panel then gives up its focus policy, so tabbing and clicking no longer
// stop at the panel itself.
void TMergeFileForm::cPanelEnter() {
  if (panelEntered_) return;
  panelEntered_ = true;
  cPanel->setFocusPolicy(Qt::NoFocus);
  chck_delaftermerge->CheckBackGroundColor = ActiveTheme().Panel;
  chck_delaftermerge->update();
}

// True means the key is used up; without an open dialog Escape goes on to the edit.
bool TMergeFileForm::edt_mergeKeyPress(int key) {
  if (key != Qt::Key_Escape || !dialog_) return false;
  dialog_->close();
  return true;
}

// FocusIn is only watched and still reaches the panel, while a handled Escape ends here.
bool TMergeFileForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cPanel && event->type() == QEvent::FocusIn) cPanelEnter();
  if ((watched == edt_newfile || watched == edt_merge) && event->type() == QEvent::KeyPress &&
      edt_mergeKeyPress(static_cast<QKeyEvent*>(event)->key()))
    return true;
  return QWidget::eventFilter(watched, event);
}

void TMergeFileForm::ShowFormError(TError code, const QStringList& parts, QWidget* focus) {
  EUlvekException e(parts, code, GetAllData(), dialog_ ? static_cast<QObject*>(dialog_.data()) : this);
  e.Log();
  e.Show();
  if (focus) SafeSetFocus(focus);
}

// Checks the input only for the OK button; closing in another way passes unchecked.
void TMergeFileForm::OnQueryClose(TUlvekQuery* dialog, bool& canClose) {
  if (dialog->ButtonResult != kMergeOkTag) return;
  const QString name = edt_newfile->text();
  const std::vector<RawUTF8> picked = PickedFileNames(PickedText());
  // A blank name is not looked up among the files, so it reaches CheckMerge as not taken.
  const TMergeCheck check = CheckMerge(name, !name.trimmed().isEmpty() && AnyFileNamed(MergeFilesData(), name),
                                       edt_merge->text(), picked);
  auto label = [](TUlvekEdit* e) { return e->LabelCaption() ? e->LabelCaption()->text() : e->objectName(); };
  switch (check) {
    case TMergeCheck::Ok: return;
    case TMergeCheck::NameEmpty: ShowFormError(Err_value_required, {label(edt_newfile)}, edt_newfile); break;
    case TMergeCheck::NameTaken: ShowFormError(Err_Unique_Value, {label(edt_newfile)}, edt_newfile); break;
    case TMergeCheck::NoFiles: ShowFormError(Err_value_required, {label(edt_merge)}, edt_merge); break;
    // The message needs the number 2 and the word for items in its form for 2, which depends on
    // the language; without a state "CZ" is assumed.
    case TMergeCheck::TooFewFiles: {
      const tState* state = GetState();
      const RawUTF8 language = state ? state->GetLanguage() : RawUTF8("CZ");
      const QString items = UTF8ToText(PluralForm(StringToUTF8Text(Translation("items", "položky")), 2, language));
      ShowFormError(Err_multiple_Values, {QStringLiteral("2"), items}, edt_merge);
      break;
    }
  }
  // Reached only after a failed check, since Ok returns above.
  canClose = false;
  // a refused OK is no answer: closed later without a button, the dialog must not report it
  dialog->ButtonResult = mrDialogCancel;
}

// Builds a fresh record for each sending, so Record() gives the rows of the last attempt. False
// when the data, a valid record or the picked files are missing, or when Update fails.
bool TMergeFileForm::SendMerge() {
  TBasicData* files = MergeFilesData();
  if (!files) return false;
  const tState* state = GetState();
  delete FData;
  FData = new TJSONData(this, "ulvek", MainWindowTarget(), false, -1, files,
                        state ? state->GetCustomerId() : RawUTF8());
  if (!FData->Valid) return false;
  // Tested again although the dialog checked it, because front() below needs at least one name.
  const std::vector<RawUTF8> picked = PickedFileNames(PickedText());
  if (picked.empty()) return false;
  json doc = FData->GetObject(0);
  // The new file takes the company of the first picked file: with A and B picked in that order, A
  // decides.
  WriteMergeRecordKeys(doc, CompanyOfFile(files, picked.front()), edt_newfile->text(), picked,
                       chck_delaftermerge->Checked());
  // doc is a copy, so the changed keys must be put back before Update.
  FData->SetObject(0, doc);
  FData->SetNewRecord(true);
  FData->SetNotifyHandle(MainWindowTarget());
  return FData->Update(true);
}

// ----- the editor registry ------------------------------------------------------

namespace {

// Owns the form but holds it in a QPointer, because the owner widget, as its Qt parent, may delete
// it first. Each method therefore tests for null.
class TMergeFileEditor final : public IRecordEditor {
 public:
  explicit TMergeFileEditor(QWidget* owner) : form_(new TMergeFileForm(owner)) {}
  ~TMergeFileEditor() override { delete form_.data(); }
  bool Ready() const override { return form_ != nullptr; }
  bool ShowModal() override { return form_ && form_->RunMerge(); }
  // Empty until SendMerge has made a record.
  TUpdateRecordArray ChangedRows() const override {
    return form_ && form_->Record() ? form_->Record()->ChangedRows : TUpdateRecordArray{};
  }

 private:
  QPointer<TMergeFileForm> form_;
};

class TMergeFileFactory final : public IRecordEditorFactory {
 public:
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    return std::make_unique<TMergeFileEditor>(args.Owner);
  }
};

}  // namespace

std::unique_ptr<IRecordEditorFactory> MakeMergeFileFactory() { return std::make_unique<TMergeFileFactory>(); }

}  // namespace ulvek
