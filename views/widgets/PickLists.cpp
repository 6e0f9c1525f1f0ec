/*
 * Runs a pick from start to end: it takes the list, flags and key from the control's TControlData,
 * adapts the data set's columns, borrows a form from the form list, shows it modally and stores
 * the picked keys in DataText. The columns belong to the data set, so a condition, title or
 * visibility set here is not private to the pick. Callbacks and the modal loop can remove the
 * control, so its entry is looked up again in AllControls before it is used after them.
 * OpenSavedFilterList takes the same path with a temporary hidden edit.
 */
#include "views/widgets/PickLists.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <memory>

#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/LogDropped.h"
#include "data/base/SeamLog.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "data/text/TextContext.h"
#include "server/DataKeys.h"
#include "server/ServerRequests.h"
#include "server/TableLookups.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

std::atomic<bool> TStaticVTPick::opening_{false};

namespace {

// Returns a reference to the pointer, so that SetFormList can assign through it; while it is null,
// FormList falls back to the data module's list.
TVTFormList*& FormListOverride() {
  static TVTFormList* list = nullptr;
  return list;
}

// The text a control shows: an edit's text, a button's caption, else its "text" property.
QString ControlText(QObject* control) {
  if (auto* edit = qobject_cast<TUlvekEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<TUlvekSVGButton*>(control)) return button->Caption();
  return control ? control->property("text").toString() : QString();
}


// The data set's column definitions, built when they are missing.
TColumnsInfo* ListColumns(TBasicData* dataSet) {
  if (!dataSet) return nullptr;
  // An empty column set counts as missing. A failed load is only logged and the result can still
  // be null, which is why the helpers below accept null columns.
  if (!dataSet->Columns || dataSet->Columns->empty()) {
    try {
      dataSet->LoadColumns();
    } catch (const std::exception&) {
      LogDroppedException("loading the columns of a pick list");
    }
  }
  return dataSet->Columns.get();
}

void FixedCondition(TColumnsInfo* columns, const RawUTF8& field, const RawUTF8& value) {
  if (columns) SetFixedFilter(*columns, {field}, {value});
}

void Title(TColumnsInfo* columns, const QString& title) {
  if (columns) SetTableTitle(*columns, QToUtf8(title));
}

bool HasFixedCondition(const TColumnsInfo* columns) { return columns && !FixedFilterFields(*columns).empty(); }

// Only the column named key of the pair is visible.
void ShowOneOf(TColumnsInfo* columns, const RawUTF8& key, std::initializer_list<const char*> pair) {
  if (!columns) return;
  for (TColumnInfo& c : *columns)
    for (const char* name : pair)
      if (c.Key == name) {
        // The pair is exclusive: with key "npk", "pel" is hidden with width -1 and "npk" is shown.
        // A negative width marks a column hidden earlier, so showing it again takes DefinedWidth,
        // while a width that is already 0 or more is kept. A key outside the pair hides both.
        c.Visible = c.Key == key;
        if (!c.Visible) c.Width = -1;
        else if (c.Width < 0) c.Width = c.DefinedWidth;
      }
}

RawUTF8 CurrentLanguage(TAllData* all) {
  if (all && all->State) return all->State->GetLanguage();
  if (tState* s = GetState()) return s->GetLanguage();
  return {};
}

// Clears the flag however the pick ends, and the type-ahead text once the
// pick got as far as a list.
struct TPickRun {
  explicit TPickRun(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~TPickRun() {
    flag_ = false;
    if (ClearTypeAhead) TStaticVTPick::TypeAheadText().clear();
  }
  std::atomic<bool>& flag_;
  bool ClearTypeAhead = false;
};

}  // namespace

QString& TStaticVTPick::TypeAheadText() {
  static QString text;
  return text;
}

bool IListEditRights::TNull::CanEditList(LoadData) {
  LogSeamNotConnected(kSeamName);
  return false;
}

bool TStaticVTPick::MayEditList(LoadData list) { return TSeam<IListEditRights>::Get()->CanEditList(list); }

void TStaticVTPick::SetFormList(TVTFormList* list) { FormListOverride() = list; }

TVTFormList* TStaticVTPick::FormList() {
  if (TVTFormList* list = FormListOverride()) return list;
  return ServerServices().VTFormList;
}

bool IsPickConditionKey(const RawUTF8& key) { return IsSafeSQLName(key); }

void TStaticVTPick::EditButtonClick(QObject* sender) {
  if (!sender) return;
  TPickRun run(opening_);
  TControlData* data = AllControls().GetObject(sender);
  if (data->OnBeforePick()) {
    // Set before the callback runs, so the pick goes on unless the callback sets it to false.
    data->ContinuePick = true;
    data->OnBeforePick()(sender);
    // the callback may have removed the control and its entry
    const int index = AllControls().IndexOf(sender);
    if (index < 0) return;
    data = AllControls().Item(index);
    if (!data->ContinuePick) return;
  }
  const auto list = static_cast<LoadData>(data->ListID());
  if (list == ldNone) return;
  // Drops keys left from before; what is typed from here on belongs to this list, and the run
  // clears it again at the end.
  TypeAheadText().clear();
  run.ClearTypeAhead = true;

  using namespace pickflags;
  // 7 is kEditList, kPickMode and kFilesOff together; 6 is the same without the right to edit. The
  // control's own flags are added first and removed second, so a flag named in both ends up
  // cleared.
  uint32_t formFlags = MayEditList(list) ? 7 : 6;
  formFlags |= static_cast<uint32_t>(data->AddFlags());
  formFlags &= ~static_cast<uint32_t>(data->RemoveFlags());
  AddTableOptionFlags(list, formFlags);
  int viewFlags = data->PickViewFlags;

  TAllData* all = ToolkitAllData();
  TBasicData* dataSet = all ? all->GetObject(list) : nullptr;
  TColumnsInfo* columns = ListColumns(dataSet);
  const RawUTF8 key = data->DataKey;
  const QString text = ControlText(sender);
  auto* edit = qobject_cast<TUlvekEdit*>(sender);
  bool exposureLimits = false;

  if (!key.empty()) {
    switch (list) {
      case ldPCNList:
        FixedCondition(columns, "pcntyp", key);
        viewFlags |= kViewFixed;
        break;
      case ldStudy: {
        QString title = text;
        // The current language is cut out of the control's text, so that the title keeps only the
        // rest, trimmed.
        title.remove(QString::fromStdString(CurrentLanguage(all)));
        Title(columns, title.trimmed());
        FixedCondition(columns, "f", key);
        break;
      }
      case ldPelNpk:
        ShowOneOf(columns, key, {"pel", "npk"});
        exposureLimits = true;
        Title(columns, text);
        break;
      case ldPelNpkEU:
        ShowOneOf(columns, key, {"stel", "oel"});
        Title(columns, text);
        break;
      case ldLang:
        // the key names a column of the language table: nothing else may reach the statement
        if (!IsPickConditionKey(key)) {
          TUlvekLog::Family().Add(sllWarning, "pick list: refused language list key");
          return;
        }
        FixedCondition(columns, key, "1");
        viewFlags |= kViewFixed;
        break;
      // kViewDistributor (0x210) already contains the kViewFixed bit (0x200), so it need not be
      // added here.
      case ldDistributor: viewFlags |= kViewDistributor; break;
      case ldFilter: formFlags &= ~static_cast<uint32_t>(kPickMode); break;
      default:
        // Only the key "P" keeps the edit flag. With another key 7 becomes 6 and, with kFixedType,
        // 0x406; with "P" it becomes 0x407.
        if (key != "P") formFlags &= ~static_cast<uint32_t>(kEditList);
        formFlags |= kFixedType;
        FixedCondition(columns, "typ", key);
        // An edit without text leaves the title as it is, while a button sets its caption even
        // when that is empty.
        if (!edit || !text.isEmpty()) Title(columns, text);
        break;
    }
  } else {
    switch (list) {
      case ldSVHC:
        if (viewFlags & kViewSVHC) Title(columns, QStringLiteral("svhc"));
        break;
      case ldFiles:
        // The two flags swap: 7 becomes 3 and then 0x1003.
        formFlags &= ~static_cast<uint32_t>(kFilesOff);
        formFlags |= kFilesList;
        break;
      case ldAddon:
        if (edit && !text.isEmpty()) Title(columns, text);
        break;
      case ldDistributor:
        // Without a key of its own, the pick looks at whether the columns already carry a fixed
        // condition and shows the list as fixed if so.
        if (HasFixedCondition(columns)) viewFlags |= kViewFixed;
        break;
      case ldFilter: formFlags &= ~static_cast<uint32_t>(kPickMode); break;
      default: break;
    }
  }

  // the rows the control holds, checked in the list
  std::unique_ptr<TSQLUlvekTableDB> chosen;
  // A failed read does not stop the pick: the list then opens with no rows handed over as checked.
  try {
    chosen = QueryDataValues(data->DataText, key, QToUtf8(data->FieldName), list, true, {});
  } catch (const std::exception&) {
    LogDroppedException("reading the rows a pick list checks");
  }

  TVTFormList* forms = FormList();
  if (!forms || !dataSet) return;
  TVTFormArgs args;
  args.Owner = TControlData::GetOwnerForm(sender);
  args.DataSet = dataSet;
  args.Mode = static_cast<int>(formFlags);
  args.Options = viewFlags;
  // The form gets a plain pointer, so the rows must outlive it. They do because giveBack is
  // declared after chosen and is therefore destroyed first: CloseForm runs before the rows are
  // freed.
  args.Preselected = chosen.get();
  IVTForm* form = forms->GetForm(args);
  if (!form) return;
  // the form goes back to the list however the pick ends
  struct TGiveBack {
    TVTFormList* list;
    IVTForm* form;
    ~TGiveBack() { list->CloseForm(form); }
  } giveBack{forms, form};

  form->SetParentForm(TControlData::GetOwnerForm(sender));
  if (exposureLimits) form->SetExposureLimitMode(true);
  if (list == ldSVHC && (viewFlags & kViewSVHC)) form->SetTopPanelText(text);
  // Hears of the window before it is shown. The callback may remove the control, hence the new
  // lookup of its entry afterwards.
  if (data->OnSelect()) {
    data->OnSelect()(form->FormObject());
    const int index = AllControls().IndexOf(sender);
    if (index < 0) return;
    data = AllControls().Item(index);
  }
  // Stands for a pick that was not accepted; only a modal result of 1 replaces it, so OnAfterPick
  // can tell the two apart.
  data->PickResult = 2;

  const int result = form->ShowModal();
  // the control may be gone once the modal loop has run
  int index = AllControls().IndexOf(sender);
  if (index < 0) return;
  data = AllControls().Item(index);
  if (result == 1) {
    data->PickResult = result;
    // The wait cursor covers reading the rows, formatting them and OnValueChange; the guard takes
    // it off however the block is left, since override cursors stack and each one needs its own
    // restore.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestore {
      ~TRestore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    std::unique_ptr<TSQLUlvekTableDB> picked = form->VTGetValues();
    // An accepted pick without a result table empties DataText. The stored keys are set first
    // because the edit's text is formatted from them, and OnValueChange then finds both up to
    // date. A button gets only the new DataText; its caption is not touched here.
    data->DataText = picked ? RowKeyList(*picked, list) : RawUTF8();
    if (edit) edit->setText(FormatDataValue(data->DataText, QToUtf8(data->FieldName), list, {}, DesktopTextContext()));
    if (data->OnValueChange()) data->OnValueChange()(sender);
  } else {
    TStaticActions::WaitEscapeReleased();
  }
  // OnValueChange may have removed the control as well, so the index from before it cannot be
  // reused.
  index = AllControls().IndexOf(sender);
  if (index < 0) return;
  data = AllControls().Item(index);
  // Runs after accepted and cancelled picks alike, but not when the pick ended before the list was
  // shown.
  if (data->OnAfterPick()) data->OnAfterPick()(sender);
}

// Returns only once the pick is over, because EditButtonClick runs the list modally; the hidden
// edit therefore lives long enough as a local.
void OpenSavedFilterList(QWidget* owner, LoadData table, TAllData* all, std::function<void(QObject*)> onSelect) {
  auto edit = std::make_unique<TUlvekEdit>(owner);
  edit->hide();
  TControlData* data = AllControls().GetObject(edit.get());
  data->SetPickAction(ldFilter, 0, 0, 0);
  // Trailing digits are cut off, so names such as "abc1" and "abc12" both give the key "abc" and
  // share their filters.
  RawUTF8 key = LoadDataName(table);
  while (!key.empty() && key.back() >= '0' && key.back() <= '9') key.pop_back();
  data->DataKey = key;
  if (all)
    if (TBasicData* filters = all->GetObject(ldFilter); filters && filters->Columns) {
      // The column is hidden only when the filter columns are already loaded; this does not load
      // them.
      const int cv = IndexOfColumn(*filters->Columns, "cv");
      if (cv >= 0) (*filters->Columns)[static_cast<size_t>(cv)].Visible = false;
    }
  data->OnSelect() = std::move(onSelect);
  TStaticVTPick::EditButtonClick(edit.get());
  // The registry entry is removed while the edit still exists; the edit itself is freed when the
  // function returns.
  AllControls().RemoveControls({edit.get()});
}

}  // namespace ulvek
