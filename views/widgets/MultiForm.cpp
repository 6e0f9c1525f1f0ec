/*
 * Lets the user apply one bulk operation (copy, move, edit or delete) to the checked rows of a
 * list and sends it to the server as a background job. RunMultiForm checks the rights, builds the
 * window and shows it modally; the window rearranges the data set's shared columns for its
 * lifetime and puts them back when destroyed. RunOperation turns the controls into a TMultiRequest
 * and starts the job, while a timer moves the progress bar. The answer returns as a window message
 * to OperationAnswered, which closes the window on success or leaves it open for another try.
 */
#include "views/widgets/MultiForm.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <unordered_map>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/DialogResult.h"
#include "data/base/ErrorKinds.h"
#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "data/store/TableSettings.h"
#include "data/text/Identifiers.h"
#include "data/text/JsonDepth.h"
#include "data/text/Utf8Qt.h"
#include "server/DataKeys.h"
#include "server/ItemAmounts.h"
#include "server/PendingMessages.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "views/FileGridChoices.h"
#include "views/GridModel.h"
#include "views/RegisterFileState.h"
#include "views/TableViewLogic.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/GridView.h"
#include "views/widgets/GridViewColumns.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

// The message that tells the job was carried out.
constexpr int kMultiDoneMessage = 44;
constexpr int kMultiHelpContext = 2400;

// The two values differ only in bit 0x10000, which the register list goes without. A null data set
// counts as another list, so the constructor can evaluate this before it has checked its argument.
uint32_t MultiEditFlags(TBasicData* dataSet) {
  const bool register_ = dataSet && MultiListOf(dataSet->Table) == TMultiList::Register;
  // rows are picked with check marks, no edit bar; the other lists keep their filters
  return register_ ? 0x1042u : 0x11042u;
}

// The table-wide values live in the first column's record: they stay with the first.
void MoveTableWideValues(const TColumnInfo& from, TColumnInfo& to) {
  // Only these values move over; the key, caption, type and widths of the target column remain its
  // own. If the first column did not change place, the values are copied onto equal ones.
  to.Marks = from.Marks;
  to.TableTitle = from.TableTitle;
  to.FixedFields = from.FixedFields;
  to.FixedValues = from.FixedValues;
  to.IndexCharKey = from.IndexCharKey;
  to.IndexIntKey = from.IndexIntKey;
}

// The value of a translation row's field, from a result of GetTranslations.
QString MultiTranslation(const TSQLUlvekTableDB* rows, const RawUTF8& key, const char* field) {
  if (!rows) return {};
  // A result that lacks the key field or the asked field gives an empty text, the same as a
  // missing row. Callers such as BuildTargetChoice then put their built-in Czech text in its
  // place.
  const int n = rows->FieldIndex("n"), c = rows->FieldIndex(field);
  if (n < 0 || c < 0) return {};
  for (int r = 1; r <= rows->RowCount(); ++r)
    if (rows->GetU(r, n) == key) return Utf8ToQ(RawUTF8(rows->GetU(r, c)));
  return {};
}

// A field of a translation row other than its texts (the JSON array "v" of a list's entries).
RawUTF8 MultiTranslationField(const RawUTF8& key, const char* field) {
  // Asks the translator data set directly at each call, because texts_ is read through MultiText
  // and serves single texts. A missing translator, a missing row and a failed read all give an
  // empty value, which SetUpValueEditor treats as a list without entries.
  TAllData* all = GetAllData();
  TBasicData* translator = all ? all->GetObject(ldTranslator) : nullptr;
  if (!translator) return {};
  try {
    if (auto rows = translator->Select({"n"}, "", 0, {"n", field}, {key}); rows && rows->HasRows())
      return RawUTF8(rows->GetU(1, std::string_view(field)));
  } catch (const std::exception&) {
    LogDroppedException("reading a translation row's list");
  }
  return {};
}

// Compared as QString so that letters outside ASCII are also matched without regard to case, which
// a byte comparison of the UTF-8 text would not do.
bool MultiSameName(const RawUTF8& a, const RawUTF8& b) {
  return Utf8ToQ(a).compare(Utf8ToQ(b), Qt::CaseInsensitive) == 0;
}

// Bridges the tool registry to RunMultiForm: the tag of the tool's arguments is the operation
// code. A list that is not a TvtForm, or whose table has no data set, makes Open do nothing.
class TMultiFormTool final : public IListTool {
 public:
  void Open(const TListToolArgs& args) override {
    auto* list = dynamic_cast<TvtForm*>(args.List);
    TAllData* all = GetAllData();
    TBasicData* data = list && all ? all->GetObject(static_cast<LoadData>(list->Table())) : nullptr;
    if (!data) return;
    RunMultiForm(args.List, args.Tag, args.Caption, args.ItemCaption, data);
  }
};

}  // namespace

// --- the columns ---------------------------------------------------------------------

TMultiColumnsKeeper::TMultiColumnsKeeper(TBasicData* dataSet, int operation) : keptData_(dataSet) {
  // Rebuilds the data set's column list so that the grid of this window starts with the columns
  // the operation needs. The original list is copied first and restored by the destructor. When no
  // columns can be loaded, keptColumns_ stays null and both the change and the restoring are
  // skipped.
  if (!dataSet) return;
  try {
    if (!dataSet->Columns || dataSet->Columns->empty()) dataSet->LoadColumns();
  } catch (const std::exception&) {
    LogDroppedException("loading the columns of a bulk operation's list");
  }
  if (!dataSet->Columns || dataSet->Columns->empty()) return;
  keptColumns_ = std::make_unique<TColumnsInfo>(*dataSet->Columns);
  // For example, shown keys A, B and a definition C, A, D give the order A, B, C, D: A is copied
  // from the definition, B is made here because the definition lacks it, and C and D follow
  // behind. A then takes over the table-wide values that C held as the former first column.
  const TMultiGridColumns shown = MultiGridColumns(MultiListOf(dataSet->Table), operation);
  const TColumnsInfo& before = *keptColumns_;
  TColumnsInfo columns;
  // the shown columns first, in their order; the column of the current values
  // is one of the grid's even where the list's definition lacks it
  for (const RawUTF8& key : shown.Keys) {
    const int at = IndexOfColumn(before, key);
    TColumnInfo c;
    if (at >= 0) {
      c = before[static_cast<size_t>(at)];
    } else {
      c.Key = key;
      c.Caption = key;
      c.TypeCode = 1;
      c.DefinedWidth = c.Width = 200;
    }
    if (c.Key == "prod_id") c.SortType = soKod;
    columns.push_back(c);
  }
  // The remaining columns are appended, not dropped, so the data set keeps its full definition
  // while the window is open. Since the search runs on the growing list, a key already placed is
  // not added twice.
  for (const TColumnInfo& c : before)
    if (IndexOfColumn(columns, c.Key) < 0) columns.push_back(c);
  // columns cannot be empty here: before has at least one column, and its key is by now in the new
  // list, either as a shown column or as an appended one.
  MoveTableWideValues(before.front(), columns.front());
  ShowColumns(columns, shown.Keys);
  *dataSet->Columns = std::move(columns);
}

TMultiColumnsKeeper::~TMultiColumnsKeeper() {
  // Assigns the contents back into the existing list and leaves the list object in place, so
  // pointers to it remain valid. It runs after the body of ~TvtMultiForm, as base destructors do.
  // Changes made to the columns while the window was open are lost here.
  if (keptData_ && keptColumns_ && keptData_->Columns) *keptData_->Columns = std::move(*keptColumns_);
}

// --- the window ----------------------------------------------------------------------

TvtMultiForm::TvtMultiForm(QWidget* owner, int operation, const QString& title, const QString& operationCaption,
                           TBasicData* dataSet)
    : TMultiColumnsKeeper(dataSet, operation),
      TvtEditForm(owner, nullptr, MultiEditFlags(dataSet), 0, nullptr, dataSet),
      Operation(operation),
      Title(title),
      OperationCaption(operationCaption),
      SourceData(dataSet) {
  // Each early return below leaves ready_ unset; RunMultiForm then discards the window without
  // showing it, and RunOperation refuses to work. Code added here must keep ready_ as the last
  // step.
  setObjectName(QStringLiteral("vtMultiForm"));
  list_ = MultiListOf(dataSet ? dataSet->Table : ldNone);
  OnRefreshed = [this] { ApplyLayout(); };
  // 1. the edit right, its refusal shown
  tState* state = GetState();
  if (!dataSet || MultiOperationName(operation).empty() || !state || !state->HasRight(TUserRights{uRedit}, false, this))
    return;
  // 2. the list's own name and layout; a new request id
  FListName = "multiform";
  viewName_ = FListName;
  // The setting is loaded for the list's table under the view name "multiform", and ApplyLayout
  // later applies it to the grid on each refresh.
  LoadTableSetting(FTableSetting, static_cast<LoadData>(dataSet->Table),
                   LayoutExcludedTables(static_cast<LoadData>(dataSet->Table)), 0, viewName_, GetAllData());
  ProgressTimer = new QTimer(this);
  connect(ProgressTimer, &QTimer::timeout, this, [this] { ProgressTick(); });
  // Made once for the window, so a repeated try after a failure carries the same id.
  // OperationAnswered compares the job's name with "multioperation" plus this id.
  RequestID = QToUtf8(NewGUIDText());
  ValueColumn = MultiGridColumns(list_, operation).ValueColumn;
  if (TAllData* all = GetAllData()) {
    // The labels are fetched in one call and then looked up in memory by MultiText. If the read
    // fails, texts_ stays null and MultiText returns empty texts, so the window can still be
    // built.
    try {
      texts_ = all->GetTranslations(
          {"columns", "reqvalue", "gb_targetfile", "all", "btn_aou", "value", "no", "yes", "cmb_operation"});
    } catch (const std::exception&) {
      LogDroppedException("loading the texts of the bulk operations");
    }
  }
  // 5.
  gb_vt->SetCaption(QString());
  BuildControls();
  // BuildTargetChoice has found no file to move to and has already shown the error, so the window
  // is given up here.
  if (Operation == moMove && targetFiles_.empty()) return;
  for (QWidget* w :
       {static_cast<QWidget*>(btn_export), static_cast<QWidget*>(btn_sortresult), static_cast<QWidget*>(PanelEdit)})
    w->setVisible(false);
  for (const char* name : {"popup_add2", "popup_adduser2", "popup_edititem", "popup_delitem", "popup_history",
                           "Popup_copy", "popup_showfile"})
    if (TMenuItem* item = PopupItem(name)) item->Visible = false;
  btn_ok->OnClick = [this] { RunOperation(); };
  ready_ = CreatedOk();
}

TvtMultiForm::~TvtMultiForm() {
  // A window closed before its answer came still holds job_, so the pool is told to end it; after
  // an answer job_ is empty and nothing is left to end. The timer stops first because its handler
  // uses this window.
  if (ProgressTimer) ProgressTimer->stop();
  if (job_)
    if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(job_.get());
}

QString TvtMultiForm::MultiText(const char* key, const char* field) const {
  return MultiTranslation(texts_.get(), key, field);
}

// Adds the row of controls that suits the operation: copy and move get a target file, edit gets a
// column and a value, and delete gets neither. Controls that were not created are still null,
// which is why the lists below are filtered before they are themed and translated.
void TvtMultiForm::BuildControls() {
  const double s = GetScaleFactor(this);
  auto sc = [s](int v) { return ScaleValue(v, s); };
  AddUlvekPanel({300}, false, 0);
  TUlvekPanel* panel = ButtonPanel();
  if (!panel) return;
  SetAlign(panel, TAlign::alTop);
  panel->resize(panel->width(), sc(55));
  if (PanelTop) StackTopControls({PanelTop, panel});
  const int top = sc(15);
  if (Operation == moCopy || Operation == moMove) BuildTargetChoice(top);
  else if (Operation == moEdit) BuildEditChoice(top);
  if (RegisterList()) BuildWorkplaceButton();
  std::vector<QObject*> made;
  std::vector<int> variants;
  for (QWidget* w : std::initializer_list<QWidget*>{ChoiceList, ValueEdit, ValueList, ModeList, FillCheck, ValuesCheck,
                                                    WorkplaceButton})
    if (w) {
      // made and variants are parallel lists: the variant at a position belongs to the control at
      // the same position, so both must grow together.
      made.push_back(w);
      variants.push_back(0);
    }
  ApplyThemeToControls(ActiveTheme(), made, variants);
  std::vector<QObject*> named;
  for (QObject* o : std::initializer_list<QObject*>{FillCheck, ValuesCheck, ModeList})
    if (o) named.push_back(o);
  if (TAllData* all = GetAllData(); all && !named.empty())
    TranslateComponents(this, all->GetObject(ldTranslator), named);
}

// Fills ChoiceList and targetFiles_ side by side. RunOperation uses the chosen item's position as
// an index into targetFiles_, so a row must be added to both or to neither, and the combo must not
// be reordered afterwards.
void TvtMultiForm::BuildTargetChoice(int top) {
  const double s = GetScaleFactor(this);
  auto sc = [s](int v) { return ScaleValue(v, s); };
  TUlvekPanel* panel = ButtonPanel();
  QWidget* host = panel ? static_cast<QWidget*>(panel->GetPanel(0)) : this;
  ChoiceList = new TUlvekComboList(host);
  ChoiceList->setObjectName(QStringLiteral("cmb_targetfile"));
  ChoiceList->SetStyle(TComboBoxStyle::csDropDownList);
  ChoiceList->setGeometry(gb_vt->x(), top, sc(200), sc(24));
  ChoiceList->SetLabelPosition(TLabelPosition::lpAbove);
  const QString target = MultiText("gb_targetfile");
  ChoiceList->LabelCaption()->setText(target.isEmpty() ? QStringLiteral("Cílový soubor") : target);
  ChoiceList->LabelCaption()->show();
  ChoiceList->ShowModified = false;
  FillCheck = new TUlvekCheckBox(host);
  FillCheck->setObjectName(QStringLiteral("chck_aoufill"));
  FillCheck->SetCaption(QStringLiteral("Včetně provozů"));
  FillCheck->move(sc(230), sc(10));
  ValuesCheck = new TUlvekCheckBox(host);
  ValuesCheck->setObjectName(QStringLiteral("chck_aouvals"));
  ValuesCheck->SetCaption(QStringLiteral("Včetně množství v provozech"));
  ValuesCheck->move(sc(230), sc(28));
  for (TUlvekCheckBox* box : {FillCheck, ValuesCheck}) {
    box->ShowModified = false;
    box->SetAutoSize(true);
    box->show();
  }
  // the amounts go only with the workplaces
  FillCheck->OnClick = [this](TUlvekCheckBox*) {
    // Unticking the workplaces also clears the amounts, so a disabled box cannot keep a tick that
    // the user set earlier. The box starts disabled below, matching the first box before it is
    // clicked.
    ValuesCheck->setEnabled(FillCheck->Checked());
    if (!FillCheck->Checked()) ValuesCheck->SetChecked(false);
  };
  ValuesCheck->setEnabled(false);

  TAllData* all = GetAllData();
  TBasicData* files = all ? all->GetObject(ldFiles) : nullptr;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  // A failed read leaves rows null and the count at 0. A move then ends with the error below,
  // while a copy goes on with an empty list of files.
  try {
    if (files) rows = files->Select({}, "order by id", qfOrderBy, {"id", "name", "filename"}, {});
  } catch (const std::exception&) {
    LogDroppedException("reading the register files of a bulk operation");
  }
  const int count = rows ? rows->RowCount() : 0;
  // One of the register files is normally the source itself, so a move needs at least two. With a
  // single file there is nowhere to move the rows to.
  if (Operation == moMove && count < 2) {
    ShowMultiError(Err_file_move_item, {QStringLiteral("TvtMultiForm.BuildControls"), Utf8ToQ(SourceData->ServerName)});
    return;
  }
  const int name = rows ? rows->FieldIndex("name") : -1, file = rows ? rows->FieldIndex("filename") : -1;
  int selected = -1;
  for (int r = 1; r <= count; ++r) {
    const RawUTF8 fileName(rows->GetU(r, file));
    const bool source = MultiSameName(fileName, SourceData->ServerName);
    if (Operation == moMove && source) continue;
    // Taken before the file is appended, so the current size is the position this file is about to
    // get: with two files already listed, selected becomes 2. It stays -1 when no file bears the
    // source's name, and a copy then starts with none chosen.
    if (source) selected = static_cast<int>(targetFiles_.size());
    ChoiceList->AddItem(Utf8ToQ(RawUTF8(rows->GetU(r, name))), QVariant::fromValue<qlonglong>(rows->GetID(r)));
    targetFiles_.push_back(fileName);
  }
  // The count alone does not prove that a target exists: two rows whose file names both match the
  // source, differing perhaps in case, pass the first check and are then both skipped by the loop.
  if (Operation == moMove && targetFiles_.empty()) {
    ShowMultiError(Err_file_move_item, {QStringLiteral("TvtMultiForm.BuildControls"), Utf8ToQ(SourceData->ServerName)});
    return;
  }
  // a copy offers its own file first; a move starts with none chosen
  ChoiceList->SetItemIndex(Operation == moCopy ? selected : -1);
  ChoiceList->show();
}

void TvtMultiForm::BuildEditChoice(int top) {
  const double s = GetScaleFactor(this);
  auto sc = [s](int v) { return ScaleValue(v, s); };
  TUlvekPanel* panel = ButtonPanel();
  QWidget* host = panel ? static_cast<QWidget*>(panel->GetPanel(0)) : this;
  // EditColumns is a definition of its own, separate from the columns of the grid. The Index of a
  // choice points into EditColumns, not into the grid's columns.
  LoadTableColumns(GetAllData(), EditColumns, MultiColumnsDefinition(list_));
  auto labelled = [](TUlvekEdit* edit, const QString& text) {
    edit->SetLabelPosition(TLabelPosition::lpAbove);
    edit->LabelCaption()->setText(text);
    edit->LabelCaption()->show();
    edit->ShowModified = false;
  };
  ChoiceList = new TUlvekComboList(host);
  ChoiceList->setObjectName(QStringLiteral("cmb_column"));
  ChoiceList->SetStyle(TComboBoxStyle::csDropDown);
  ChoiceList->setGeometry(gb_vt->x(), top, sc(200), sc(24));
  const QString columns = MultiText("columns");
  labelled(ChoiceList, columns.isEmpty() ? QStringLiteral("Sloupce") : columns);
  ValueEdit = new TUlvekEdit(host);
  ValueEdit->setObjectName(QStringLiteral("edt_value"));
  // QRect::right() is the last pixel inside the rectangle, hence the added 1. At scale 1 a combo
  // at x 10 with width 200 has right() 209, so the edit starts at 209 + 1 + 12 = 222.
  ValueEdit->setGeometry(ChoiceList->geometry().right() + 1 + sc(12), top, sc(200), sc(24));
  const QString value = MultiText("reqvalue");
  labelled(ValueEdit, value.isEmpty() ? QStringLiteral("Nová hodnota") : value);
  ModeList = new TUlvekComboList(host);
  ModeList->setObjectName(QStringLiteral("cmb_operation"));
  ModeList->SetStyle(TComboBoxStyle::csDropDownList);
  ModeList->setGeometry(ValueEdit->geometry().right() + 1 + sc(12), top, sc(150), sc(24));
  labelled(ModeList, MultiText("cmb_operation"));
  FillComboList(ModeList, MultiTranslationField("cmb_operation", "v"), QVariant(0));
  ValueList = new TUlvekComboList(host);
  ValueList->setObjectName(QStringLiteral("cmb_value"));
  ValueList->SetStyle(TComboBoxStyle::csDropDownList);
  // Lies exactly over ValueEdit; SetUpValueEditor shows one of the two, depending on the column's
  // type. It starts hidden, with its label.
  ValueList->setGeometry(ValueEdit->geometry());
  const QString valueLabel = MultiText("value");
  labelled(ValueList, valueLabel.isEmpty() ? QStringLiteral("Hodnota") : valueLabel);
  ValueList->hide();
  ValueList->LabelCaption()->hide();
  QStringList captions;
  QList<QVariant> objects;
  // The items are added in the order of ColumnChoices, since ColumnChosen builds the same choices
  // again and finds the chosen one by its position in the combo.
  for (const TMultiColumnChoice& c : ColumnChoices()) {
    captions << c.Caption;
    objects << c.Index;
  }
  ChoiceList->SetItems(captions, objects);
  ChoiceList->OnChange = [this](TUlvekComboList*) { ColumnChosen(); };
  if (!captions.isEmpty()) ChoiceList->SetItemIndex(0);
  for (QWidget* w : std::initializer_list<QWidget*>{ChoiceList, ValueEdit, ModeList}) w->show();
}

void TvtMultiForm::BuildWorkplaceButton() {
  WorkplaceMenu = new TUlvekMenuPopup(this);
  WorkplaceMenu->setObjectName(QStringLiteral("WorkplaceMenu"));
  // The menu is filled anew before it pops up, so its check mark follows the workplace that is
  // current at that moment.
  WorkplaceMenu->BeforePopup = [this] { BuildWorkplaceMenu(); };
  WorkplaceButton = new TUlvekSVGButton(PanelTop);
  WorkplaceButton->setObjectName(QStringLiteral("btn_workplace"));
  WorkplaceButton->SetImageName(QStringLiteral("aou"));
  WorkplaceButton->DropDownPopup = WorkplaceMenu;
  WorkplaceButton->DropDownButton = true;
  WorkplaceButton->resize(edt_search->width() / 2, edt_search->height());
  WorkplaceButton->setFont(edt_search->font());
  SetAlign(WorkplaceButton, TAlign::alRight);
  SetAlignMargins(WorkplaceButton, QMargins(4, 6, 4, 6));
  WorkplaceLabel = new QLabel(PanelTop);
  WorkplaceLabel->setObjectName(QStringLiteral("lbl_aou"));
  const QString aou = MultiText("btn_aou");
  WorkplaceLabel->setText(aou.isEmpty() ? QStringLiteral("Provoz") : aou);
  WorkplaceLabel->resize(WorkplaceLabel->sizeHint().width() + 8, edt_search->height());
  SetAlign(WorkplaceLabel, TAlign::alRight);
  SetAlignMargins(WorkplaceLabel, QMargins(4, 6, 8, 6));
  WorkplaceButton->show();
  WorkplaceLabel->show();
  setMinimumWidth(808);
  TAlignLayout::Of(PanelTop)->Realign();
  // Forced, because all workplaces may already be the current choice; without that the call would
  // return early and leave the button without a caption.
  FilterByWorkplace(true, kAllWorkplaces);
}

std::vector<TMultiColumnChoice> TvtMultiForm::ColumnChoices() const { return MultiColumnChoices(EditColumns, list_); }

void TvtMultiForm::ColumnChosen() {
  if (!ChoiceList || !ValueEdit) return;
  // Goes through two indexes: the position in the combo gives a choice, and the choice's Index
  // gives the column in EditColumns. Position 1 with a choice whose Index is 4 means
  // EditColumns[4]. Both are checked, as the combo reports -1 when nothing is chosen.
  const int at = ChoiceList->ItemIndex();
  const std::vector<TMultiColumnChoice> choices = ColumnChoices();
  if (at < 0 || at >= static_cast<int>(choices.size())) return;
  const int index = choices[static_cast<size_t>(at)].Index;
  if (index < 0 || index >= static_cast<int>(EditColumns.size())) return;
  // Qt keeps override cursors on a stack, so each one set must be restored. It is set after the
  // last early return; a new return below this line would have to restore it too.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TColumnInfo& column = EditColumns[static_cast<size_t>(index)];
  // The key and caption must be stored before FillCurrentValues runs, because it reads the values
  // for ChosenKey and writes ChosenCaption into the header.
  ChosenKey = column.Key;
  ChosenCaption = Utf8ToQ(column.Caption);
  SetUpValueEditor(column);
  if (wrap_ && ValueColumn >= 0 && ValueColumn < wrap_->ColumnCount) FillCurrentValues();
  QApplication::restoreOverrideCursor();
}

// Works in two steps: first it brings the controls back to a plain, empty, enabled edit, then it
// adjusts them to the column. Without the reset, a disabled edit or a visible list left by the
// previous column would carry over to the next one.
void TvtMultiForm::SetUpValueEditor(const TColumnInfo& column) {
  TControlData* data = AllControls().GetObject(ValueEdit);
  // DataText is what TakeValue passes on as the picked value, so a record picked for the previous
  // column must not remain here.
  data->DataText.clear();
  data->DataKey.clear();
  data->SetPickAction(0, 0, 0, 0);
  if (ModeList) ModeList->SetItemIndex(ModeList->Items().isEmpty() ? -1 : 0);
  ValueList->hide();
  ValueList->LabelCaption()->hide();
  ValueList->Clear();
  ValueList->setText(QString());
  ValueEdit->show();
  ValueEdit->LabelCaption()->show();
  ValueEdit->setEnabled(true);
  ValueEdit->setReadOnly(false);
  ValueEdit->setText(QString());

  // Finds the table whose records the column refers to; "lng" is named here separately, other keys
  // go through DataKeyTable. Whether that table has marks is one of the inputs from which
  // MultiEditorOf picks the editor. Without such a table marks stays false.
  const LoadData pickTable = column.Key == "lng" ? ldLang : DataKeyTable(std::string_view(column.Key));
  bool marks = false;
  if (TAllData* all = GetAllData(); all && pickTable != ldNone)
    if (TBasicData* picked = all->GetObject(pickTable)) {
      TColumnsInfo pickedColumns;
      LoadTableColumns(all, pickedColumns, std::string_view(picked->TableName));
      marks = TableHasMarks(pickedColumns);
    }
  ChosenEditor = MultiEditorOf(column.TypeCode, std::string_view(column.Key), marks);
  if (ModeList) {
    ModeList->setVisible(ChosenEditor.ModeList);
    ModeList->LabelCaption()->setVisible(ChosenEditor.ModeList);
  }
  // Puts the list in the place of the edit. The selected index is held within the items: asking
  // for 1 in a list of one entry gives 0, and an empty list gives -1.
  auto showList = [this](const QStringList& items, int selected) {
    ValueEdit->hide();
    ValueEdit->LabelCaption()->hide();
    ValueList->SetItems(items);
    ValueList->SetItemIndex(items.isEmpty() ? -1 : std::min(selected, static_cast<int>(items.size()) - 1));
    ValueList->show();
    ValueList->LabelCaption()->show();
  };
  // Looks for the entries under the translation row "cmb_" plus the key and, if that holds no JSON
  // array, under "btn_" plus the key. Entries that are not strings are shown as their JSON text,
  // so a number 5 becomes "5". With no array in either row the list is empty.
  auto listOfRow = [](const RawUTF8& key) {
    RawUTF8 v = MultiTranslationField("cmb_" + key, "v");
    if (!ParseJson<nlohmann::ordered_json>(v, nullptr, false).is_array()) v = MultiTranslationField("btn_" + key, "v");
    QStringList items;
    const nlohmann::ordered_json a = ParseJson<nlohmann::ordered_json>(v, nullptr, false);
    if (a.is_array())
      for (const auto& e : a) items << (e.is_string() ? Utf8ToQ(e.get<std::string>()) : Utf8ToQ(e.dump()));
    return items;
  };
  switch (ChosenEditor.Editor) {
    case TMultiEditor::Text: TStaticActions::SetupEdit(ValueEdit, TEditControlType::AEText, -1); break;
    case TMultiEditor::Pick:
      data->SetFieldName(Utf8ToQ(column.Key));
      data->SetPickAction(static_cast<uint8_t>(pickTable), 0, 0, 0);
      data->DataKey = ChosenEditor.PickType;
      TStaticActions::SetupEdit(ValueEdit, TEditControlType::AEButton, -1);
      break;
    case TMultiEditor::Integer: TStaticActions::SetupEdit(ValueEdit, TEditControlType::AEInteger, -1); break;
    // The order matters: "no" is item 0 and "yes" is item 1, and the list opens with "yes"
    // selected.
    case TMultiEditor::YesNo: {
      const QString no = MultiText("no"), yes = MultiText("yes");
      showList({no.isEmpty() ? QStringLiteral("Ne") : no, yes.isEmpty() ? QStringLiteral("Ano") : yes}, 1);
      break;
    }
    case TMultiEditor::Float: TStaticActions::SetupEdit(ValueEdit, TEditControlType::AEFloat, -1); break;
    case TMultiEditor::ExtendedFloat:
      TStaticActions::SetupEdit(ValueEdit, TEditControlType::AEExtendedFloat, -1);
      ValueEdit->SetFloatRange(2, 2, false, 1e12, 0);
      break;
    case TMultiEditor::ExtendedFloatNegative:
      TStaticActions::SetupEdit(ValueEdit, TEditControlType::AEExtendedFloatNegative, -1);
      ValueEdit->SetFloatRange(2, 2, false, 1e12, -1e12);
      break;
    // The states are listed in the order of their ids, so an item's position follows that order. A
    // failed read is logged and leaves the list as far as it was filled.
    case TMultiEditor::StateList: {
      QStringList states;
      if (TAllData* all = GetAllData())
        if (TBasicData* set = all->GetObject(ldState)) try {
            if (auto rows = set->Select({}, "order by id", qfOrderBy, {"t"}, {}))
              for (int r = 1; r <= rows->RowCount(); ++r) states << Utf8ToQ(RawUTF8(rows->GetU(r, "t")));
          } catch (const std::exception&) {
            LogDroppedException("reading the physical states");
          }
      showList(states, 0);
      break;
    }
    case TMultiEditor::Date:
      TStaticActions::SetupEdit(ValueEdit, TEditControlType::AEDate, -1);
      ValueEdit->SetDate(QDate::currentDate());
      break;
    // Both kinds look the same to the user. They part only in MultiEditValue, which TakeValue
    // gives the chosen index as well as the text.
    case TMultiEditor::TextList:
    case TMultiEditor::IndexList: showList(listOfRow(column.Key), 0); break;
    case TMultiEditor::None:
      // nothing of this column can be typed: the value sent is empty
      TStaticActions::SetupEdit(ValueEdit, TEditControlType::AEText, -1);
      ValueEdit->setReadOnly(true);
      ValueEdit->setEnabled(false);
      break;
  }
  ValueEdit->UpdateButtons();
}

// Collects what each kind of editor could hold and leaves it to MultiEditValue to use what fits
// ChosenEditor. On an error it shows the message, returns false and leaves value unchanged, so the
// caller must simply stop.
bool TvtMultiForm::TakeValue(nlohmann::ordered_json& value) {
  TMultiValueInput in;
  in.Editor = ChosenEditor.Editor;
  in.LanguageCode = ChosenEditor.LanguageCode;
  in.Text = ValueEdit ? ValueEdit->text() : QString();
  in.Picked = ValueEdit ? AllControls().GetObject(ValueEdit)->DataText : RawUTF8();
  in.Index = ValueList ? ValueList->ItemIndex() : -1;
  // The index is checked against the items because an empty or unused list reports -1; the text is
  // then empty.
  in.ListText =
      ValueList && in.Index >= 0 && in.Index < ValueList->Items().size() ? ValueList->Items()[in.Index] : QString();
  in.Format = ValueEdit ? ValueEdit->FormatSettings() : LocalFormatSettings();
  const TMultiValue v = MultiEditValue(in);
  if (v.Error != 0) {
    // ValueEdit is hidden when the list stands in its place, so the focus goes to whichever of the
    // two the user can see.
    QWidget* focus = ValueList && ValueList->isVisible() ? static_cast<QWidget*>(ValueList) : ValueEdit;
    ShowMultiError(v.Error, {QStringLiteral("TvtMultiForm.RunOperation"), Utf8ToQ(ChosenKey), in.Text}, focus);
    return false;
  }
  value = v.Value;
  return true;
}

// Writes the present values of the chosen column into the grid's value column, so the user sees
// what the operation would change. It runs when a column is chosen and again after a refresh, and
// does not touch the new value the user has entered.
void TvtMultiForm::FillCurrentValues() {
  if (!wrap_ || ValueColumn < 0 || ChosenKey.empty() || ValueColumn >= wrap_->ColumnCount) return;
  const std::vector<TMultiRowValue> values = MultiCurrentValues(SourceData, list_, ChosenKey);
  // Rows are matched by record id, not by position, as the nodes of the grid need not come in the
  // order of the values read. Should an id occur twice, emplace keeps the first value.
  std::unordered_map<int64_t, size_t> byId;
  byId.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) byId.emplace(values[i].ID, i);
  TGridTree* tree = wrap_->Tree();
  for (int node = 0; node < tree->RootNodeCount(); ++node) {
    auto it = byId.find(wrap_->NodeID(node));
    TDataRow* row = NodeDataRow(*tree, node);
    if (it == byId.end() || !row) continue;
    // the row's texts start with its first column; the others show as the grid has them
    if (!FindDataShowRow(*row, 0)) SetDataShowRow(*row, 0, wrap_->CellText(node, 0));
    SetDataShowRow(*row, ValueColumn, values[it->second].Text);
    // The row's texts have just changed, so the search line held by the node is emptied and does
    // not go on describing the old value.
    tree->Nodes[static_cast<size_t>(node)].SearchLine.clear();
  }
  if (ValueColumn < wrap_->Captions.size()) {
    wrap_->Captions[ValueColumn] = ChosenCaption;
    emit wrap_->headerDataChanged(Qt::Horizontal, ValueColumn, ValueColumn);
  }
  // The texts were written straight into the rows with no dataChanged signal, so the view has to
  // be told to repaint. The viewport is updated because Qt's scroll areas draw their contents
  // there.
  vt->viewport()->update();
}

void TvtMultiForm::showEvent(QShowEvent* e) {
  TvtEditForm::showEvent(e);
  // The zero timer lets the event loop finish the current events first. The window may be gone by
  // then, hence the QPointer. Being shown twice before the timer fires is harmless, as
  // FirstActivate returns at once the second time.
  if (!firstActivated_)
    // after the editable list's own first activation
    QTimer::singleShot(0, this, [self = QPointer<TvtMultiForm>(this)] {
      if (self) self->FirstActivate();
    });
}

void TvtMultiForm::FirstActivate() {
  if (firstActivated_) return;
  firstActivated_ = true;
  if (ValueEdit) ValueEdit->UpdateButtons();
  ApplyLayout();
  SetTopPanelText(Title);
  // Joins the list's caption with the operation in lower case: a caption "Items" and an operation
  // "Delete" give "Items delete". If the caption is empty, the operation stands alone and
  // capitalised. Two spaces are added on each side.
  const QString caption = gb_vt->Caption().trimmed();
  const QString text = caption.isEmpty() ? CapitalisedText(OperationCaption)
                                         : CapitalisedText(caption) + QLatin1Char(' ') + OperationCaption.toLower();
  gb_vt->SetCaption(QStringLiteral("  ") + text + QStringLiteral("  "));
  HelpContext = kMultiHelpContext;
  if (Operation == moEdit) {
    if (ModeList && ModeList->isVisible()) ModeList->setFocus();
    else if (ChoiceList) ChoiceList->setFocus();
    // Must come after ApplyLayout, which may set another width for the same column.
    if ((list_ == TMultiList::Msds || list_ == TMultiList::Addon) && vt) vt->setColumnWidth(0, 400);
  }
}

// Runs after each refresh of the list and once at the first activation. If no stored setting was
// loaded, or applying it fails, the first column gets a plain width of 100.
void TvtMultiForm::ApplyLayout() {
  if (!wrap_ || !columns_) return;
  const TTexts keys = GridKeys();
  const int width = this->width();
  bool applied = false;
  if (FTableSetting.ld != ldNone) {
    try {
      applied = ApplyViewColumns(FTableSetting, *columns_, keys, width, DefaultViewID);
    } catch (const std::exception&) {
      LogDroppedException("applying the layout of the bulk operations");
    }
  }
  if (!applied && vt) vt->setColumnWidth(0, 100);
  // An empty ChosenKey means no column has been set up yet, so the first pass prepares the editor
  // for the item preselected in the combo. For the other operations the search box takes the focus
  // only before the first activation, so that a later refresh does not pull it away from the user.
  if (Operation == moEdit) {
    // a refresh gives the rows their texts again: the values of the chosen
    // column come back without losing the value the user gave
    if (ChosenKey.empty()) ColumnChosen();
    else FillCurrentValues();
  } else if (!firstActivated_ && edt_search) {
    edt_search->setFocus();
  }
}

// --- workplaces ------------------------------------------------------------------------

void TvtMultiForm::BuildWorkplaceMenu() {
  if (!WorkplaceMenu || !RegisterList()) return;
  TStaticActions::ClearMenu(WorkplaceMenu->Items());
  auto* items = dynamic_cast<TTableData*>(SourceData);
  TAllData* all = GetAllData();
  TBasicData* workplaces = items && all ? all->GetObject(items->PairedAouList()) : nullptr;
  const QString allText = MultiText("all").isEmpty() ? QStringLiteral("Vše") : MultiText("all");
  std::vector<TChoiceItem> choices =
      WorkplaceChoices(workplaces, CurrentWorkplaceID(static_cast<LoadData>(SourceData->Table)), allText);
  if (choices.empty()) return;
  // WorkplaceChoices puts the entry for all workplaces last. It is taken off and added again
  // behind a separator: three workplaces give four choices, shown as three items, the line and the
  // entry for all.
  const TChoiceItem allItem = choices.back();
  choices.pop_back();
  for (const TChoiceItem& c : choices) AddWorkplaceItem(WorkplaceMenu->Items(), c.Caption, c.ID, c.Checked);
  WorkplaceMenu->Items()->Add(QStringLiteral("-"));
  AddWorkplaceItem(WorkplaceMenu->Items(), allItem.Caption, kAllWorkplaces, allItem.Checked);
}

void TvtMultiForm::AddWorkplaceItem(TMenuItem* parent, const QString& caption, int64_t id, bool checked) {
  if (!parent) return;
  TMenuItem* item = parent->Add(caption, [this](TMenuItem* i) { WorkplaceChosen(i); });
  item->Checked = checked;
  // The id travels with the menu item in its control data, which lets a single handler,
  // WorkplaceChosen, serve the whole menu.
  AllControls().GetObject(item)->ItemID = id;
}

void TvtMultiForm::WorkplaceChosen(TMenuItem* item) {
  if (!item) return;
  FilterByWorkplace(false, AllControls().GetObject(item)->ItemID);
}

void TvtMultiForm::FilterByWorkplace(bool force, int64_t id) {
  if (!RegisterList() || !SourceData) return;
  const auto items = static_cast<LoadData>(SourceData->Table);
  // Choosing the current workplace again does nothing, unless the caller forces it, as
  // BuildWorkplaceButton does for the first filling.
  if (id == CurrentWorkplaceID(items) && !force) return;
  TGridTree* tree = wrap_ ? wrap_->Tree() : nullptr;
  if (tree) tree->BeginUpdate();
  ShowWorkplaceItems(SourceData, items, id);
  if (tree) tree->EndUpdate();
  // The row selected before may now be hidden by the filter, so the selection moves to the first
  // row still visible.
  if (wrap_ && tree) wrap_->SelectNode(tree->FirstVisible());
  if (!WorkplaceButton) return;
  QString caption = MultiText("all").isEmpty() ? QStringLiteral("Vše") : MultiText("all");
  // Ids from 0 up are real workplaces, and a negative id stands for all of them;
  // ShowWorkplaceItems divides them in the same way.
  if (id >= 0) {
    auto* table = dynamic_cast<TTableData*>(SourceData);
    TAllData* all = GetAllData();
    if (TBasicData* workplaces = table && all ? all->GetObject(table->PairedAouList()) : nullptr) try {
        if (auto row = workplaces->SelectByID({"aou"}, 0, id); row && row->HasRows())
          caption = Utf8ToQ(RawUTF8(row->GetU(1, "aou")));
      } catch (const std::exception&) {
        LogDroppedException("reading a workplace's name");
      }
  }
  WorkplaceButton->SetCaption(caption);
}

// --- the job -----------------------------------------------------------------------------

void TvtMultiForm::ShowMultiError(int code, const QStringList& parts, QWidget* focus) {
  EUlvekException error(parts, static_cast<TError>(code), GetAllData(), this);
  error.Log();
  error.Show();
  // Focus is set after the message has been shown, and only on a visible control, so the user
  // comes back to the field to correct.
  if (focus && focus->isVisible()) focus->setFocus();
}

// Checks and gathers everything before the job starts, so each refusal leaves the window open and
// unchanged. The answer does not come back here: this method ends once the job is running, and
// OperationAnswered continues from the message.
void TvtMultiForm::RunOperation() {
  if (!ready_ || !wrap_ || !SourceData) return;
  // one job at a time: a second press while it runs sends nothing
  if (job_) return;
  // The window has to stay open until the server answers. The result is therefore cleared here,
  // and OperationAnswered sets mrDialogOk once the operation has succeeded.
  SetModalResult(0);
  TMultiRequest request;
  request.Operation = Operation;
  // The rows that count are those with a check mark; a row that is merely selected is not sent.
  if (std::unique_ptr<TSQLUlvekTableDB> checked = wrap_->GetCheckedTable()) request.Ids = checked->GetIDArray();
  if (request.Ids.empty()) {
    ShowMultiError(Err_one_item, {QStringLiteral("TvtMultiForm.RunOperation")});
    return;
  }
  request.Schema = SourceData->GetSchema(1);
  request.Source = SourceData->ServerName;
  if (Operation == moEdit) {
    // A hidden mode list, or one with nothing chosen (-1), is sent as mode 0.
    request.Mode = ModeList && ModeList->isVisible() ? std::max(0, ModeList->ItemIndex()) : 0;
    request.Column = ChosenKey;
    if (!TakeValue(request.Value)) return;
  } else if (Operation == moCopy || Operation == moMove) {
    // The position in the combo is the position in targetFiles_. With nothing chosen Target stays
    // empty, and MultiRequestRefusal below gets to judge the request as it is.
    const int chosen = ChoiceList ? ChoiceList->ItemIndex() : -1;
    if (chosen >= 0 && chosen < static_cast<int>(targetFiles_.size()))
      request.Target = targetFiles_[static_cast<size_t>(chosen)];
    request.AddWorkplaces = FillCheck && FillCheck->Checked();
    request.UseAmounts = request.AddWorkplaces && ValuesCheck && ValuesCheck->Checked();
  }
  if (const int refusal = MultiRequestRefusal(request); refusal != 0) {
    ShowMultiError(refusal, {QStringLiteral("TvtMultiForm.RunOperation"), Utf8ToQ(request.Source)}, ChoiceList);
    return;
  }
  // Kept in a member because OperationAnswered adds it to the error message if the server does not
  // confirm the operation.
  LastRequest = MultiOperationBody(request);
  const TMultiProgressStart start = MultiProgressStart(RegisterList());
  // The counter and interval are set before the timer starts, as its first tick already uses the
  // counter. The progress runs before the request is made, so a job that could not be started has
  // to be followed by StopProgress.
  ProgressCounter = start.Counter;
  ProgressTimer->setInterval(start.IntervalMs);
  ProgressTimer->start();
  setCursor(Qt::BusyCursor);
  job_ = RequestMultiOperation(this, MessageTarget(), LastRequest, start.IntervalMs, RequestID);
  if (!job_) {
    StopProgress();
    ShowMultiError(Err_connection_server,
                   {QStringLiteral("TvtMultiForm.RunOperation"), QStringLiteral("no connection")});
  }
}

// Ends the progress on the failure paths: the final report at 100 finishes the bar, and the cursor
// set by RunOperation is taken back. The success path in OperationAnswered does its own, shorter
// clean-up.
void TvtMultiForm::StopProgress() {
  if (ProgressTimer) ProgressTimer->stop();
  TThreadProgressInfo done;
  done.Kind = pkFinished;
  done.Position = 100;
  done.Percent = 100;
  ReportProgress(done);
  unsetCursor();
}

void TvtMultiForm::ProgressTick() {
  // Called from a Qt timer, and exceptions must not pass through Qt's event loop. An error stops
  // the timer, so it is logged once and not at every tick.
  try {
    const TMultiProgressStep step = MultiProgressTick(ProgressCounter, RegisterList());
    if (step.Post) PostProgress(QString(), step.Kind, step.Position, 100, MessageTarget(), WM_REPORT_PROGRESS, 0);
    if (step.Stop) ProgressTimer->stop();
  } catch (const std::exception&) {
    ProgressTimer->stop();
    LogDroppedException("the progress of a bulk operation");
  }
}

// Replaces the position in the job's notices with the window's own count. For instance, a notice
// of 10 percent arriving while ProgressCounter is 35 is shown as 35, so the bar does not jump
// back. Notices at 100 percent or of another kind pass unchanged.
int64_t TvtMultiForm::ProgressNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  // the job's own notices show the window's count, so that the bar moves evenly
  if ((info.Kind == pkStarted || info.Kind == pkProgress) && info.Percent < 100) {
    info.Kind = pkProgress;
    info.Position = ProgressCounter;
    info.Percent = ProgressCounter;
  }
  ReportProgress(info);
  return 1;
}

int64_t TvtMultiForm::OperationAnswered(const TWindowMessage& message) {
  TThreadProgressInfo info;
  const std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  // only the job this window started counts; another window's answer is not ours
  if (!thread || !job_ || thread != job_ || thread->Terminated() ||
      thread->GetJobName() != "multioperation" + RequestID)
    return TvtEditForm::HandleMessage(message);
  // Both texts are read before the job is ended. The local shared pointer keeps the job object
  // alive to the end of this method, even after job_ is reset.
  const RawUTF8 result = thread->GetAnswerValue("result");
  const RawUTF8 answer = thread->GetAnswer();
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(thread.get());
  // Releasing the job here is what lets RunOperation start again: after a failure the window stays
  // open, and the next press must not be taken for a second job.
  job_.reset();
  // the changes come with the next synchronisation, asked for now without waiting
  if (auto update = ServerServices().UpdateThread) update->TriggerAndWait(false, 1000000);
  if (result == "Ok") {
    // ProgressNotification shows this counter, so a notice of the job that arrives late finds it
    // at 100 and cannot move the bar back.
    ProgressCounter = 100;
    ProgressTimer->stop();
    unsetCursor();
    ShowTranslatedMessage(kMultiDoneMessage, this);
    SetModalResult(mrDialogOk);
    close();
    return 1;
  }
  // Whatever is not exactly "Ok", an empty result included, counts as a failure. The error carries
  // the request and the raw answer, and the window remains open with its settings.
  StopProgress();
  ShowMultiError(Err_connection_server,
                 {QStringLiteral("TvtMultiForm.OperationAnswered"), Utf8ToQ(LastRequest.dump()), Utf8ToQ(answer)});
  return 1;
}

int64_t TvtMultiForm::HandleMessage(const TWindowMessage& message) {
  switch (message.Msg) {
    case WM_INFO_NOTIFICATION: return ProgressNotification(message);
    case WM_PENDING_CALLBACK: return OperationAnswered(message);
    default: return TvtEditForm::HandleMessage(message);
  }
}

void ShowWorkplaceItems(TBasicData* items, LoadData itemsTable, int64_t workplaceId) {
  // The choice is recorded first, so CurrentWorkplaceID already returns the new workplace while
  // the rows are filtered, and also if the filtering fails.
  SetCurrentWorkplaceID(itemsTable, workplaceId);
  try {
    // every row shown again; a workplace then hides the items not kept there
    if (workplaceId >= 0) FilterByWorkplaceIds(items, {std::to_string(workplaceId)});
    else FilterByWorkplaces(items, "[]");
  } catch (const std::exception&) {
    LogDroppedException("showing the items of a workplace");
  }
}

// --- opening -------------------------------------------------------------------------------

bool RunMultiForm(QWidget* owner, int operation, const QString& title, const QString& operationCaption,
                  TBasicData* dataSet) {
  // Returns true when the window was shown and closed again, whether or not an operation was
  // carried out. False means it did not open or an error ended it.
  if (!dataSet) return false;
  tState* state = GetState();
  // the edit right first, and a bulk delete only for administrators; the
  // central server decides again
  if (!state || !state->HasRight(TUserRights{uRedit}, false, owner)) return false;
  if (operation == moDelete && !state->HasRight(TUserRights{urAdmin}, false, owner)) return false;
  try {
    // The window is owned here and destroyed when this block is left, also by an exception. Its
    // destructor then ends a running job and gives the data set its former columns back before the
    // opener goes on.
    auto form = std::make_unique<TvtMultiForm>(owner, operation, title, operationCaption, dataSet);
    if (!form->Ready()) return false;
    form->ShowModal();
    return true;
  } catch (const std::exception& e) {
    // errors of the window are logged; the opener goes on
    TUlvekLog::Family().Add(sllError, std::string("bulk operations: ") + e.what());
    return false;
  }
}

void ConnectMultiForm() {
  // Without a registry nothing is registered, and the tool named "multi" is then simply not
  // available.
  if (TEditorRegistry* registry = ProgramEditorRegistry())
    registry->RegisterTool("multi", std::make_shared<TMultiFormTool>());
}

}  // namespace ulvek
