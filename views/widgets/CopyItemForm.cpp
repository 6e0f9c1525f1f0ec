/*
 * Asks for a new name in a dialog and saves the data of one existing row as a new record under it.
 * The constructor builds the panel, reads the source row's name and proposes a free one; only when
 * that read succeeds does FReady let RunCopy continue. RunCopy shows the panel, with a close
 * callback that refuses a taken name, and on OK passes to CopyRecord, which loads the source
 * record, renames it, moves it to the customer's schema and posts it. For ldEccs rows a linked
 * ldECCSInfo row follows, because it needs the id the save returned. The copier at the end builds
 * one form per request.
 */
#include "views/widgets/CopyItemForm.h"

#include <QEvent>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>

#include "controls/ControlRegistry.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/WindowUtils.h"
#include "data/base/DialogResult.h"
#include "data/base/ThreadMessages.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"
#include "views/CopyItemRules.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The ButtonResult value for which OnQueryClose checks the name; closing with another value skips
// the check.
constexpr int kCopyOkTag = 100;
constexpr int kCopyPanelWidth = 380;
constexpr int kCopyNameMaxWidth = 560;

// The fallback covers a missing translation row as well as a row whose text is empty, so a caption
// with a fallback is never blank.
QString CopyItemText(const char* key, const char* field, const char* fallback = "") {
  auto rows = QuietSelect(ldTranslator, {"n"}, "", qfLimit1, {field}, {key});
  const QString t = rows && rows->HasRows() ? UTF8ToText(rows->GetU(1, field)) : QString();
  return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

// Creates the data set on first use and loads its columns if there are none yet, since the name
// key and the name's column type are looked up in them. Callers must expect null.
TBasicData* CopyDataSet(TAllData* all, int table) {
  if (!all) return nullptr;
  const auto ld = static_cast<LoadData>(table);
  if (!all->GetObject(ld)) all->CreateObject(ld);
  TBasicData* ds = all->GetObject(ld);
  if (ds && (!ds->Columns || ds->Columns->empty())) ds->LoadColumns();
  return ds;
}

RawUTF8 CopyCustomer() {
  const tState* state = GetState();
  return state ? state->GetCustomerId() : RawUTF8();
}

}  // namespace

TCopyItemForm::TCopyItemForm(QWidget* owner, uint16_t queryFlags, int table, int64_t rowId)
    : QWidget(owner), table_(table), rowId_(rowId), queryFlags_(queryFlags) {
  // All controls are built before the source row is looked up, so they exist even when one of the
  // returns below leaves the form not ready.
  setObjectName(QStringLiteral("CopyItemForm"));
  hide();
  cPanel = new QWidget(this);
  cPanel->setObjectName(QStringLiteral("cPanel"));
  cPanel->resize(kCopyPanelWidth, 130);
  gb_label = new TUlvekGroupBox(cPanel);
  gb_label->setObjectName(QStringLiteral("gb_label"));
  gb_label->setGeometry(8, 0, kCopyPanelWidth - 16, 40);
  lbl_olditem = new QLabel(gb_label);
  lbl_olditem->setObjectName(QStringLiteral("lbl_olditem"));
  QFont bold = lbl_olditem->font();
  bold.setBold(true);
  lbl_olditem->setFont(bold);
  lbl_olditem->setGeometry(12, 12, kCopyPanelWidth - 40, 22);
  gb_copy = new TUlvekGroupBox(cPanel);
  gb_copy->setObjectName(QStringLiteral("gb_copy"));
  gb_copy->setGeometry(8, 44, kCopyPanelWidth - 16, 78);
  gb_copy->SetCaption(QStringLiteral(" Nová položka "));
  edt_newitem = new TUlvekEdit(gb_copy);
  edt_newitem->setObjectName(QStringLiteral("edt_newitem"));
  edt_newitem->setGeometry(12, 34, kCopyPanelWidth - 40, 24);
  ApplyThemeToControls(ActiveTheme(), {gb_label, gb_copy, edt_newitem}, {});
  TStaticActions::SetupEdit(edt_newitem, TEditControlType::AEText, 0);
  edt_newitem->ShowModified = false;
  edt_newitem->installEventFilter(this);
  for (QWidget* box : std::initializer_list<QWidget*>{gb_label, gb_copy}) {
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, Qt::white);
    box->setPalette(p);
  }

  TAllData* all = GetAllData();
  dataSet_ = CopyDataSet(all, table_);
  if (!dataSet_ || rowId_ < 0) return;
  std::unique_ptr<TSQLUlvekTableDB> source;
  const TCopyNameKey name = CopyNameKeyOf(table_, dataSet_->Columns.get());
  FNameKey = name.Key;
  try {
    // The key is requested as a column, so an unsuitable name is not queried at all. Source then
    // stays null, just as after an exception, and FReady becomes false.
    if (IsSafeSQLName(FNameKey)) source = dataSet_->SelectByID({FNameKey}, 0, rowId_);
  } catch (const std::exception&) {
    LogDroppedException("reading the row to copy");
  }
  FReady = source && source->HasRows();
  if (!FReady) return;

  FDialogText = CopyItemText("btn_copy", "h", "Kopírovat");
  gb_copy->SetCaption(QStringLiteral(" ") + CopyItemText("newitem", "t", "Nová položka") + QStringLiteral(" "));
  FFilesOffered = name.DocumentsOffered;
  FUniqueName = true;
  if (FFilesOffered) FFilesCaption = CopyItemText("chck_copyfiles", "t", "Kopírovat i dokumenty");

  sourceName_ = UTF8ToText(source->GetU(1, FNameKey));
  // The edit starts 340 wide. A name of 400 pixels wants 410, so the panel grows to 470, the boxes
  // to 454 and edit and label to 430. The cap of 560 limits the panel to 620; a longer name is
  // elided and stays readable in the tooltip.
  const int wanted = std::min(lbl_olditem->fontMetrics().horizontalAdvance(sourceName_) + 10, kCopyNameMaxWidth);
  if (wanted > edt_newitem->width()) {
    cPanel->resize(wanted + 20 + 40, cPanel->height());
    for (QWidget* box : std::initializer_list<QWidget*>{gb_label, gb_copy})
      box->resize(cPanel->width() - 16, box->height());
    edt_newitem->resize(gb_copy->width() - 24, edt_newitem->height());
    lbl_olditem->setGeometry(lbl_olditem->x(), lbl_olditem->y() - 6, gb_label->width() - 2 * lbl_olditem->x(),
                             lbl_olditem->height());
  }
  lbl_olditem->setText(lbl_olditem->fontMetrics().elidedText(sourceName_, Qt::ElideRight, lbl_olditem->width()));
  lbl_olditem->setToolTip(sourceName_);
  edt_newitem->setText(UniqueName(sourceName_, 1, false));
}

TCopyItemForm::~TCopyItemForm() {
  // FResult is a QPointer: if the answer was already destroyed elsewhere it reads null, and
  // deleting null does nothing.
  delete FResult.data();
  AllControls().RemoveControls({edt_newitem});
}

QString TCopyItemForm::UniqueName(const QString& name, int n, bool strict) const {
  TBasicData* data = dataSet_;
  const RawUTF8 key = FNameKey;
  return UniqueCopyName(name, n, strict, [data, key](const QString& candidate) {
    return CopyNameTaken(data, key, candidate);
  });
}

bool TCopyItemForm::RunCopy() {
  if (!FReady) return false;
  // Frees the answer of an earlier run before the pointer is overwritten.
  delete FResult.data();
  FResult = ShowValuesDialog(
      parentWidget(), {mrDialogOk, mrDialogCancel, 4}, cPanel, FDialogText, 0, dkQuestion,
      [this](TUlvekQuery* d) { OnQueryStart(d); }, [this](TUlvekQuery* d, bool& canClose) { OnQueryClose(d, canClose); },
      FFilesOffered ? FFilesCaption : QString(), FFilesOffered, QStringLiteral("copy32"));
  dialog_ = nullptr;
  // Without an answer an empty object stands in, because value() throws on a null JSON. Its
  // "result" then reads 0 and the run ends as not confirmed.
  const json doc = FResult ? FResult->GetObject(0) : json::object();
  if (doc.value("result", 0) != mrDialogOk) return false;
  return CopyRecord(FFilesOffered && doc.value("verify", false));
}

void TCopyItemForm::OnQueryStart(TUlvekQuery* dialog) {
  dialog_ = dialog;
  dialog->FocusEdit = edt_newitem;
  cPanel->setFocusPolicy(Qt::NoFocus);
}

void TCopyItemForm::OnQueryClose(TUlvekQuery* dialog, bool& canClose) {
  if (dialog->ButtonResult != kCopyOkTag || !FUniqueName) return;
  // The strict form returns an empty string when the name is taken. The text is trimmed here as it
  // is when stored, so the name checked is the name saved.
  if (!UniqueName(edt_newitem->text().trimmed(), 1, true).isEmpty()) return;
  canClose = false;
  // a refused OK is no answer: closed later without a button, the dialog must not report it
  dialog->ButtonResult = mrDialogCancel;
  EUlvekException e({edt_newitem->text().trimmed()}, Err_Unique_Value, GetAllData(), dialog);
  e.Log();
  e.Show();
  SafeSetFocus(edt_newitem);
}

bool TCopyItemForm::edt_newitemKeyPress(int key) {
  if (key != Qt::Key_Escape || !dialog_) return false;
  // Returning true afterwards makes eventFilter swallow the key, so the edit does not handle
  // Escape as well.
  dialog_->close();
  return true;
}

bool TCopyItemForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edt_newitem && event->type() == QEvent::KeyPress &&
      edt_newitemKeyPress(static_cast<QKeyEvent*>(event)->key()))
    return true;
  return QWidget::eventFilter(watched, event);
}

void TCopyItemForm::SetNewName() {
  const tState* state = GetState();
  const RawUTF8 language = state ? state->GetLanguage() : RawUTF8();
  // The whole document of the user's language is read, changed in one field and written back, so
  // its other fields carry over to the copy.
  json doc = FData->GetObjectL(language);
  doc[FNameKey] = StringToUTF8Text(edt_newitem->text().trimmed());
  FData->SetObjectL(language, doc);
  FData->SetNewRecord(true);
}

bool TCopyItemForm::CopyRecord(bool copyDocuments) {
  if (!dataSet_) return false;
  // 1. the source's record set
  const RawUTF8 sourceSchema = dataSet_->GetRowSchema(rowId_);
  RawUTF8 listKey;
  LanguageListKey(table_, listKey);
  // Frees the record of an earlier call; a pointer obtained from Record() before is invalid from
  // here on.
  delete FData;
  FData = new TJSONData(this, listKey, MainWindowTarget(), true, rowId_, dataSet_, sourceSchema);
  if (!FData->Valid) return false;
  // 2. a name shared by the languages goes into each of them
  const TColumnInfo column =
      dataSet_->Columns ? ColumnByName(*dataSet_->Columns, FNameKey) : TColumnInfo{};
  if (CopyRenamesEveryLanguage(FData->MultiLanguage && FData->Count() > 1, column.TypeCode))
    for (int i = 0; i < FData->Count(); ++i)
      FData->SetValue(i, FNameKey, StringToUTF8Text(edt_newitem->text().trimmed()));
  // 3. the new name, as a new row
  SetNewName();
  // 4. into the customer's own data
  const RawUTF8 customer = CopyCustomer();
  // Set only after loading: the record is read from the source's schema and written to the
  // customer's.
  FData->Schema = customer;
  // 5. the documents: copied along, or left behind
  if (CopyCarriesDocuments(table_)) {
    if (copyDocuments) {
      FData->UploadsJSON = UploadsToJSON(CopyDocumentOperations(table_, rowId_, sourceSchema, customer, GetAllData()));
    } else {
      // Each language has its own document, so the references are removed from every one of them.
      for (int i = 0; i < FData->Count(); ++i) {
        json doc = FData->GetObject(i);
        LeaveDocumentsBehind(table_, doc);
        FData->SetObject(i, doc);
      }
    }
  }
  // 6. posted and waited for
  FData->SetNotifyHandle(MainWindowTarget());
  const bool saved = FData->Update(true);
  FData->UploadsJSON.clear();
  if (!saved) return false;
  // 7. a catalogue substance keeps its additional information
  if (table_ == ldEccs && !FData->ReturnedIDs.empty()) CopyEccsInfo(FData->ReturnedIDs.front());
  return true;
}

// Finds the information row whose eccsid is the source row and posts it again for the copy. With
// source 17 and newId 42, the row holding eccsid 17 is loaded, gets 42 in every language and is
// saved as a new record. A substance without such a row is left alone.
void TCopyItemForm::CopyEccsInfo(int64_t newId) {
  TBasicData* info = CopyDataSet(GetAllData(), ldECCSInfo);
  if (!info) return;
  int64_t infoId = -1;
  try {
    auto rows = info->Select({"eccsid"}, "", qfTypedValues | qfLimit1, {"eccsid"}, {std::to_string(rowId_)});
    if (rows && rows->HasRows()) infoId = rows->GetID(1);
  } catch (const std::exception&) {
    LogDroppedException("reading the information of a copied substance");
  }
  if (infoId < 0) return;
  RawUTF8 listKey;
  LanguageListKey(ldECCSInfo, listKey);
  const RawUTF8 customer = CopyCustomer();
  delete infoData_;
  infoData_ = new TJSONData(this, listKey, MainWindowTarget(), true, infoId, info, customer);
  if (!infoData_->Valid) return;
  for (int i = 0; i < infoData_->Count(); ++i) infoData_->SetValue(i, "eccsid", newId);
  infoData_->SetNewRecord(true);
  infoData_->Schema = customer;
  infoData_->SetNotifyHandle(MainWindowTarget());
  infoData_->Update(true);
}

// ----- the editor registry ------------------------------------------------------

namespace {

class TCopyItemCopier final : public IRowCopier {
 public:
  bool Copy(const TCopyArgs& args) override {
    // The form lives only for this call, so no name or answer carries over from one copy to the
    // next.
    TCopyItemForm form(args.Owner, args.QueryFlags, args.Table, args.ID);
    if (!form.Ready()) {
      ShowCopySourceGone(QStringLiteral("TCopyItemForm"), args.ID, args.Owner);
      return false;
    }
    return form.RunCopy();
  }
};

}  // namespace

void ShowCopySourceGone(const QString& form, int64_t id, QWidget* owner) {
  EUlvekException e({form, QString::number(id)}, Err_Item_NotAvailable, GetAllData(), owner);
  e.Log();
  e.Show();
}

void ConnectCopyItemForm() {
  // One copier is registered under ldNone instead of one per table; the table arrives with each
  // call in args.Table.
  if (TEditorRegistry* registry = ProgramEditorRegistry())
    registry->RegisterCopier(ldNone, std::make_shared<TCopyItemCopier>());
}

}  // namespace ulvek
