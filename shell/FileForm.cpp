/*
 * Edits one row of the register-file table in a modal window: a new file, empty or copied from
 * another, or an existing one whose name and company can change. The constructor builds the
 * controls, opens the row as TJSONData, binds its keys and fills the two combos from FLists; a
 * failed step leaves ready_ false. The first show completes the set-up through FormActivate. Edits
 * set FModified, and btn_okClick checks the values, writes them into the JSON record and closes
 * after a successful update. The last part registers the editor and the copy action for the file
 * list.
 */
#include "shell/FileForm.h"

#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include "controls/AlignLayout.h"
#include "controls/CloseBar.h"
#include "controls/Dpi.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/DialogResult.h"
#include "data/base/ThreadMessages.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "shell/MergeFileForm.h"
#include "shell/MetroClass.h"
#include "views/widgets/CopyItemForm.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/FormRecordEditor.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

constexpr int kFileFormWidth = 480;
constexpr int kFileEditHeight = 24;
// The box heights follow the unscaled positions in BuildControls: cmb_no ends at 84 + 24 = 108
// within the 124 of gb, and chck_remaou at 110 + 22 = 132 within the 150 of newfile_gb. A control
// added below them needs a larger height here.
constexpr int kFileGroupHeight = 124;
constexpr int kFileNewGroupHeight = 150;
// what the copy variant's group loses with its radio buttons
constexpr int kFileCopyShrink = 32;

}  // namespace

// An early return leaves ready_ false, which btn_okClick, showEvent and CreateCopy test before
// going on. The update thread is switched off before the first such return, so the destructor's
// switching on has its counterpart on every path.
TFileForm::TFileForm(QWidget* owner, int64_t rowId) : TUlvekAppForm(owner), FRowID(rowId) {
  setObjectName(QStringLiteral("FileForm"));
  setWindowFlag(Qt::Window, true);
  setWindowModality(Qt::ApplicationModal);
  BuildControls();
  // no synchronisation changes the file list under the open editor
  if (auto updates = ServerServices().UpdateThread) updates->SetEnabled(false);
  HelpContext = FRowID == -1 ? 2000 : 2005;
  newfile_gb->setVisible(FRowID == -1);

  TAllData* all = GetAllData();
  FFilesData = all ? all->GetObject(ldFiles) : nullptr;
  const tState* state = GetState();
  const TUser user = state ? state->GetActiveUser() : TUser{};
  permitted_ = user.Companies;
  // An empty company list counts as no restriction: LoadLists then hands on an empty filter.
  FRestricted = !permitted_.empty();
  if (!FFilesData) {
    ShowFormError(Err_connection_server, QStringLiteral("TFileForm"));
    return;
  }
  // BindRecordKeys needs the columns further on, so a table opened without them loads them now.
  if (!FFilesData->Columns || FFilesData->Columns->empty()) FFilesData->LoadColumns();
  FData = new TJSONData(this, "ulvek", MainWindowTarget(), false, FRowID, FFilesData, FFilesData->GetSchema(1));
  ready_ = FData->Valid;
  if (!ready_) return;

  // Texts are stored under key and column joined by a dot, such as "file_form.v", the same form
  // that Translation looks up.
  for (const auto& [key, column] : {std::pair{"file_form", "v"}, {"page_file", "t"}})
    FTranslations[std::string(key) + "." + column] = TranslatorValue(key, column);
  FillFromRecord();
  // the first four texts of "file_form": the title, the two choices and the check box
  const json texts = ParseJson<json>(StringToUTF8Text(Translation("file_form", "v")), nullptr, false);
  // Falls back for each text by itself: with the array ["A", "B"], text(1) gives B and text(2) the
  // Czech default. A translation that is not a JSON array gives the defaults throughout.
  auto text = [&](size_t i, const char* fallback) {
    return texts.is_array() && i < texts.size() && texts[i].is_string() ? UTF8ToText(texts[i].get<std::string>())
                                                                         : QString::fromUtf8(fallback);
  };
  title_ = text(0, "Soubor registru");
  PanelTop->SetCaption(title_);
  efile_rb->setText(text(1, "Nový prázdný soubor"));
  cfile_rb->setText(text(2, "Kopie souboru"));
  chck_remaou->SetCaption(text(3, "Odstranit provozní údaje"));
  if (TMYBoundLabel* l = cmb_file->LabelCaption()) l->setText(FileWord());

  // A new file counts as changed from the start; otherwise OK on an untouched form would take the
  // short way in btn_okClick and close without creating anything.
  if (FRowID == -1) FModified = true;
  const RawUTF8 customer = state ? state->GetCustomerId() : RawUTF8();
  LoadLists(customer, FRowID == -1 ? 0 : FRowID);
  if (FRowID != -1) PanelTop->SetCaption(edt_name->text());
  OnAfterDPIChanged = [this](TUlvekAppForm*) { DPIChanged(); };
  Loaded();
  SetFormStyle();
  DPIChanged();
}

TFileForm* TFileForm::CreateCopy(QWidget* owner, int64_t sourceId) {
  auto* form = new TFileForm(owner, -1);
  if (form->Ready()) form->MakeCopyOf(sourceId);
  return form;
}

// Turns a newly built form into a copy form: it selects the source, suggests a name and company,
// and removes the choice between empty and copy. copy_ is set before the source is looked up, so
// that after a failure TFileCopier can tell a vanished source from a form that never got ready.
void TFileForm::MakeCopyOf(int64_t sourceId) {
  copy_ = true;
  cfile_rb->setChecked(true);
  // setChecked reports a toggle only when the state changes; the direct call brings the combo and
  // the check box into line in either case.
  cfile_rbClick();
  int chosen = -1;
  // A source that is not in FLists.Files leaves chosen at -1 and ends the copy below, even when
  // its row can still be read.
  for (size_t i = 0; i < FLists.Files.size(); ++i)
    if (FLists.Files[i].ID == std::to_string(sourceId)) chosen = static_cast<int>(i);
  std::unique_ptr<TSQLUlvekTableDB> source;
  try {
    source = FFilesData->SelectByID({"no", "name"}, 0, sourceId);
  } catch (const std::exception&) {
    LogDroppedException("reading the source of a register-file copy");
  }
  if (chosen < 0 || !source || !source->HasRows()) {
    // the source has gone (or is not the user's): nothing to copy
    ready_ = false;
    return;
  }
  cmb_file->SetItemIndex(chosen);
  // The suggestion is not checked here: a source "Sklad" gives "Sklad (1)", and CheckFileName
  // decides on OK whether the company already has that name.
  edt_name->setText(UTF8ToText(source->GetU(1, "name")) + QStringLiteral(" (1)"));
  const RawUTF8 company = std::to_string(source->GetAsInt64(1, source->FieldIndex("no")));
  // Without a match the combo keeps the company that LoadLists selected.
  for (size_t i = 0; i < FLists.Companies.size(); ++i)
    if (FLists.Companies[i].ID == company) cmb_no->SetItemIndex(static_cast<int>(i));
  // Though hidden, cfile_rb stays checked, and btn_okClick still reads it to know that this is a
  // copy.
  efile_rb->hide();
  cfile_rb->hide();
  if (TMYBoundLabel* l = cmb_file->LabelCaption()) l->setText(cfile_rb->text());
  // The controls move up by 32 - 6 = 26 while the box loses 32. In unscaled numbers cmb_file goes
  // from 74 to 48, chck_remaou from 110 to 84 and the box from 150 to 118, which leaves 12 below
  // the check box.
  for (QWidget* w : std::initializer_list<QWidget*>{cmb_file, chck_remaou}) w->move(w->x(), w->y() - kFileCopyShrink + 6);
  if (TMYBoundLabel* l = cmb_file->LabelCaption()) l->move(l->x(), l->y() - kFileCopyShrink + 6);
  newfile_gb->resize(newfile_gb->width(), newfile_gb->height() - kFileCopyShrink);
  PanelTop->SetCaption(edt_name->text());
  DPIChanged();
}

// An exception that leaves a destructor ends the program, so a failure to stop the jobs is logged
// and the code goes on. The last step has to be reached, or synchronisation would stay off after
// the editor has closed.
TFileForm::~TFileForm() {
  // the form's jobs end with it
  if (TThreadPool* pool = ServerServices().Pool) {
    try {
      pool->TerminateOwner(this);
    } catch (const std::exception&) {
      LogDroppedException("stopping the register-file editor's jobs");
    }
  }
  if (auto updates = ServerServices().UpdateThread) updates->SetEnabled(true);
}

// ----- building ------------------------------------------------------------------

void TFileForm::BuildControls() {
  resize(kFileFormWidth, 420);
  const TDialogFrame frame = AddDialogFrame(this, [this] { btn_okClick(); });
  PanelTop = frame.Title;
  StatusBarPanel = frame.Status;
  PanelBottom = frame.Buttons.Panel;
  btn_ok = frame.Buttons.Ok;
  btn_cancel = frame.Buttons.Cancel;

  gb = MakeAligned<TUlvekGroupBox>(this, "gb", TAlign::alTop, kFileGroupHeight);
  SetAlignMargins(gb, QMargins(8, 5, 8, 0));
  gb->SetCaption(QStringLiteral(" "));
  edt_name = new TUlvekEdit(gb);
  edt_name->setObjectName(QStringLiteral("edt_name"));
  edt_name->SetLabelPosition(TLabelPosition::lpAbove);
  if (TMYBoundLabel* l = edt_name->LabelCaption()) l->setText(QStringLiteral("Název"));
  edt_name->setGeometry(10, 34, kFileFormWidth - 36, kFileEditHeight);
  TAlignLayout::Of(gb)->SetAnchors(edt_name, akLeft | akTop | akRight);
  cmb_no = new TUlvekComboList(gb);
  cmb_no->setObjectName(QStringLiteral("cmb_no"));
  cmb_no->SetLabelPosition(TLabelPosition::lpAbove);
  if (TMYBoundLabel* l = cmb_no->LabelCaption()) l->setText(QStringLiteral("Firma"));
  cmb_no->setGeometry(10, 84, kFileFormWidth - 36, kFileEditHeight);
  TAlignLayout::Of(gb)->SetAnchors(cmb_no, akLeft | akTop | akRight);
  TStaticActions::SetDropDownList(cmb_no);

  newfile_gb = MakeAligned<TUlvekGroupBox>(this, "newfile_gb", TAlign::alTop, kFileNewGroupHeight);
  SetAlignMargins(newfile_gb, QMargins(8, 5, 8, 0));
  newfile_gb->SetCaption(QStringLiteral(" "));
  efile_rb = new QRadioButton(newfile_gb);
  efile_rb->setObjectName(QStringLiteral("efile_rb"));
  efile_rb->setGeometry(10, 22, 200, 24);
  // Checked before the toggled handlers are connected: cfile_rbClick uses cmb_file and
  // chck_remaou, which are created further down.
  efile_rb->setChecked(true);
  cfile_rb = new QRadioButton(newfile_gb);
  cfile_rb->setObjectName(QStringLiteral("cfile_rb"));
  cfile_rb->setGeometry(220, 22, 200, 24);
  // The buttons share a parent, so Qt makes them exclusive and a switch toggles both. The handler
  // then runs twice, which changes nothing, as it works from the present state alone.
  for (QRadioButton* rb : {efile_rb, cfile_rb}) QObject::connect(rb, &QRadioButton::toggled, this, [this] { cfile_rbClick(); });
  cmb_file = new TUlvekComboList(newfile_gb);
  cmb_file->setObjectName(QStringLiteral("cmb_file"));
  cmb_file->SetLabelPosition(TLabelPosition::lpAbove);
  cmb_file->setGeometry(10, 74, kFileFormWidth - 36, kFileEditHeight);
  TAlignLayout::Of(newfile_gb)->SetAnchors(cmb_file, akLeft | akTop | akRight);
  chck_remaou = new TUlvekCheckBox(newfile_gb);
  chck_remaou->setObjectName(QStringLiteral("chck_remaou"));
  chck_remaou->setGeometry(10, 110, 300, 22);
  // Set before OnClick is assigned, so the default does not count as a change by the user.
  chck_remaou->SetChecked(true);
  chck_remaou->OnClick = [this](TUlvekCheckBox*) { chck_remaouClick(); };

  FindFormControls();
  StatusBarPanel->SetupPanels({300, 100}, {false, true}, true);
  // ShowFieldHint writes bold markup into this panel.
  if (TLabelPanel* first = StatusBarPanel->GetPanel(0)) first->SetTyp(TLabelPanelTyp::lptHTML);
  // Each call puts its second control right after its first, so the chain has to be built in this
  // order.
  setTabOrder(edt_name, cmb_no);
  setTabOrder(cmb_no, efile_rb);
  setTabOrder(efile_rb, cfile_rb);
  setTabOrder(cfile_rb, cmb_file);
  setTabOrder(cmb_file, chck_remaou);
  cfile_rbClick();
}

QString TFileForm::Translation(const char* key, const char* column) const {
  const auto it = FTranslations.find(std::string(key) + "." + column);
  return it == FTranslations.end() ? QString() : it->second;
}

QString TFileForm::FileWord() const {
  const QString t = Translation("page_file", "t");
  return t.isEmpty() ? QStringLiteral("Soubor") : t;
}

// Fills both combos in the order of FLists.Companies and FLists.Files, so a combo index is also
// the index into the vector. ChosenCompany, MakeCopyOf and btn_okClick depend on this; sorting or
// filtering a combo alone would make them take the wrong row.
void TFileForm::LoadLists(const RawUTF8& customer, int64_t fileId) {
  int64_t fileCompany = 0;
  if (fileId != 0) {
    try {
      auto row = FFilesData->SelectByID({"no"}, 0, fileId);
      if (row && row->HasRows()) fileCompany = row->GetAsInt64(1, row->FieldIndex("no"));
    } catch (const std::exception&) {
      LogDroppedException("reading the company of a register file");
    }
  }
  TAllData* all = GetAllData();
  TBasicData* companies = all ? all->GetObject(ldCompany) : nullptr;
  if (all && !companies) {
    all->CreateObject(ldCompany);
    companies = all->GetObject(ldCompany);
  }
  FLists = LoadFileFormLists(companies, FFilesData, FRestricted ? permitted_ : std::vector<int32_t>{}, customer);
  QStringList names;
  int selected = -1;
  for (size_t i = 0; i < FLists.Companies.size(); ++i) {
    const TRec& c = FLists.Companies[i];
    names << CompanyDisplayText(c.Name, c.Caption);
    if (fileCompany != 0 && c.ID == std::to_string(fileCompany)) selected = static_cast<int>(i);
  }
  cmb_no->SetItems(names);
  // The file's own company is preferred, then the first entry, and -1 stands for an empty list.
  // With companies 3, 5 and 8, a file of company 5 gets index 1 and a new file index 0.
  cmb_no->SetItemIndex(selected >= 0 ? selected : names.isEmpty() ? -1 : 0);
  QStringList files;
  for (const TRec& f : FLists.Files) files << SourceFileText(f);
  cmb_file->SetItems(files);
  cfile_rbClick();
}

void TFileForm::FillFromRecord() {
  TKeyBindingEvents events;
  events.Changed = [this](QWidget* w) { ShowFieldHint(w); };
  events.Entered = [this](QWidget* w) { ShowFieldHint(w); };
  // the company combo is filled from the company list, not bound as a key
  json doc = FData->GetObject(0);
  // Only the local copy loses the key; the record in FData keeps its company until btn_okClick
  // passes on the chosen one.
  doc.erase("no");
  bound_ = BindRecordKeys(this, doc, FFilesData->Columns.get(), events);
  for (const TBoundKey& b : bound_)
    if (auto* edit = qobject_cast<TUlvekEdit*>(b.Control)) TAlignLayout::Of(edit->parentWidget())->SetAnchors(edit, akLeft | akTop | akRight);
  cmb_no->OnChange = [this](TUlvekComboList*) {
    FModified = true;
    // settingUp_ holds until FormActivate, so values filled in while the form is being built get
    // no change mark.
    if (!settingUp_) SetControlModified(cmb_no, true);
  };
}

// ----- handlers ----------------------------------------------------------------------

void TFileForm::cfile_rbClick() {
  const bool copy = cfile_rb->isChecked();
  cmb_file->setEnabled(copy);
  chck_remaou->setEnabled(copy);
  // A source is preselected only where none is chosen yet, so switching between the two choices
  // keeps the user's pick.
  if (copy && !FLists.Files.empty() && cmb_file->ItemIndex() < 0) cmb_file->SetItemIndex(0);
}

void TFileForm::chck_remaouClick() {
  FModified = true;
  SetControlModified(chck_remaou, true);
}

void TFileForm::ShowFieldHint(QWidget* sender) {
  auto* edit = qobject_cast<TUlvekEdit*>(sender);
  if (!edit) return;
  const QString label = edit->LabelCaption() ? edit->LabelCaption()->text() : edit->objectName();
  // Label and text are escaped because the panel shows HTML, where an angle bracket in a name
  // would start a tag. Both go through one arg call, so a %2 inside the label stays as it is.
  SetStatusText(QStringLiteral("<b>%1: </b>%2").arg(label.toHtmlEscaped(), edit->text().toHtmlEscaped()), 0);
  // the title follows the name; without one it keeps the form's own
  if (edit == edt_name) PanelTop->SetCaption(edt_name->text().trimmed().isEmpty() ? title_ : edt_name->text());
  // entering an edit is enough to count as a change
  FModified = true;
  if (!settingUp_) SetControlModified(edit, true);
}

void TFileForm::ShowFormError(TError code, const QString& text) {
  EUlvekException e(text.isEmpty() ? QStringList() : QStringList{text}, code, GetAllData(), this);
  e.Log();
  e.Show();
}

// Sets the focus at once and again on the next turn of the event loop, so that a focus change
// still pending now does not win. The control is the timer's context: if it is destroyed
// meanwhile, the second call is dropped.
void TFileForm::FocusField(QWidget* control) {
  if (!control) return;
  SafeSetFocus(control);
  QTimer::singleShot(0, control, [control] { SafeSetFocus(control); });
}

// 0 stands for no company: nothing selected, an index outside the list, or an id that is not a
// number.
int64_t TFileForm::ChosenCompany() const {
  const int i = cmb_no->ItemIndex();
  if (i < 0 || i >= static_cast<int>(FLists.Companies.size())) return 0;
  return TextToInt64Def(FLists.Companies[static_cast<size_t>(i)].ID, 0);
}

// FRowID goes along so that an existing file does not collide with its own row. A result other
// than Ok and Empty is reported as a name already taken.
bool TFileForm::CheckFileName(int64_t company) {
  const TFileNameCheck check =
      CheckFileNameRows(edt_name->text(), company, FRowID, FilesNamed(FFilesData, edt_name->text()));
  if (check == TFileNameCheck::Ok) return true;
  ShowFormError(check == TFileNameCheck::Empty ? Err_Empty : Err_Unique_Value, FileWord());
  FocusField(edt_name);
  return false;
}

// Checks, fills the record and sends it, in that order. An unchanged form closes as accepted
// without a request. Otherwise the modal result is reset to 0 and set again only after Update
// succeeds, so a failed check leaves the window open with the typed values.
void TFileForm::btn_okClick() {
  if (!ready_ || !FData) return;
  if (!FModified) {
    SetModalResult(mrDialogOk);
    close();
    return;
  }
  SetModalResult(0);
  const bool copying = FRowID == -1 && cfile_rb->isChecked();
  const int source = cmb_file->ItemIndex();
  // The index is checked here because FLists.Files is read with it further down.
  if (copying && (source < 0 || source >= static_cast<int>(FLists.Files.size()))) {
    const QString label = cmb_file->LabelCaption() ? cmb_file->LabelCaption()->text() : FileWord();
    ShowFormError(Err_value_required, label);
    FocusField(cmb_file);
    return;
  }
  const int64_t company = ChosenCompany();
  if (!CheckFileName(company)) return;
  TFileRecordInput input;
  input.Name = edt_name->text();
  input.Company = company;
  input.NewFile = FRowID == -1;
  input.Copy = copying;
  if (copying) input.SourceFileName = FLists.Files[static_cast<size_t>(source)].FileName;
  input.Customer = FLists.Customer;
  input.LeaveOutOperations = chck_remaou->Checked();
  // The record is taken whole, changed and put back, so keys that WriteFileRecordKeys does not
  // touch keep their values.
  json doc = FData->GetObject(0);
  WriteFileRecordKeys(doc, input);
  FData->SetObject(0, doc);
  if (FRowID == -1) FData->SetNewRecord(true);
  FData->SetNotifyHandle(MainWindowTarget());
  if (FData->Update(true)) {
    SetModalResult(mrDialogOk);
    close();
  }
  // a failed save was reported by the request layer: the form stays with its values
}

// Does its work for the first show only. DPIChanged goes first because it finds the height that is
// then fixed as the minimum; the width may shrink to half, from 480 to 240 in unscaled numbers.
void TFileForm::FormActivate() {
  if (activated_) return;
  activated_ = true;
  DPIChanged();
  setMinimumSize(width() / 2, height());
  settingUp_ = false;
  FocusField(edt_name);
}

// Fits the height to the parts now in use: 8, plus each part's height and a gap of 5. Unscaled, gb
// adds 129 and newfile_gb 155, which drops out for an existing file. isVisibleTo also works before
// the window is shown, when isVisible would be false for every part.
void TFileForm::DPIChanged() {
  int height = 8;
  for (QWidget* w : std::initializer_list<QWidget*>{CaptionBar(), PanelTop, gb, newfile_gb, PanelBottom, StatusBarPanel})
    if (w && w->isVisibleTo(this)) height += w->height() + 5;
  // The minimum set by FormActivate would otherwise keep the form from getting lower.
  setMinimumHeight(0);
  resize(width(), height);
}

void TFileForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  ApplyThemeToControls(ActiveTheme(),
                       {btn_ok, btn_cancel, edt_name, cmb_file, cmb_no, chck_remaou, PanelBottom, gb, newfile_gb}, {});
  TStaticActions::SetupEdit(edt_name, TEditControlType::AEText, 0);
  // Leaves the same margin on the right as edt_name has on the left.
  edt_name->resize(gb->width() - 2 * edt_name->x(), edt_name->height());
  TStaticActions::SetupEdit(cmb_file, TEditControlType::AeComboWritable, 0);
}

// Escape is handled here and does not reach the base class. The result is set before close() so
// that the caller finds a cancel.
void TFileForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    SetModalResult(mrDialogCancel);
    close();
    return;
  }
  TUlvekAppForm::keyPressEvent(e);
}

void TFileForm::showEvent(QShowEvent* e) {
  TUlvekAppForm::showEvent(e);
  // Put off until the event loop runs again, so the handling of the show has ended when
  // FormActivate resizes the form and sets the focus.
  if (ready_) QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// ----- the editor registry ------------------------------------------------------

namespace {

using TFileEditor = TFormRecordEditor<TFileForm>;

class TFileEditorFactory final : public IRecordEditorFactory {
 public:
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    return std::make_unique<TFileEditor>(new TFileForm(args.Owner, args.ID));
  }
};

// The copy action of the register-file list: a new file as a copy of the chosen one.
class TFileCopier final : public IRowCopier {
 public:
  bool Copy(const TCopyArgs& args) override {
    TFileForm* form = TFileForm::CreateCopy(args.Owner, args.ID);
    TFileEditor editor(form);
    // Ready() is false both for a form whose constructor gave up and for a vanished source.
    // IsCopy() separates them: it stays false in the first case, where a message about the source
    // would be wrong.
    if (!editor.Ready()) {
      // the source has gone meanwhile: the user hears why nothing is copied
      if (form && form->IsCopy()) ShowCopySourceGone(QStringLiteral("TFileForm"), args.ID, args.Owner);
      return false;
    }
    return editor.ShowModal();
  }
};

}  // namespace

void ConnectRegisterFileEditors() {
  TEditorRegistry* registry = ProgramEditorRegistry();
  if (!registry) return;
  registry->RegisterKind(TEditorKind::ekFile, std::make_shared<TFileEditorFactory>());
  registry->RegisterKind(TEditorKind::ekFileMerge, std::shared_ptr<IRecordEditorFactory>(MakeMergeFileFactory()));
  registry->RegisterCopier(ldFiles, std::make_shared<TFileCopier>());
}

}  // namespace ulvek
