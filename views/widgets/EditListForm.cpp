/*
 * Turns the basic table list into one where rows can be added, edited, copied, deleted, filtered
 * and picked. The edit flags are decoded once in Setup, and buttons, menu items and grid hooks
 * follow from them; Reload and ShowAgain bring an existing form to a new use. Editors, copiers,
 * tools and filter dialogs are reached through TSeam interfaces, and a missing editor, copier or
 * tool is reported to the user. Deleting first looks for references: the answer arrives as a
 * window message and is passed on through FPendingState, which the waiting loop watches. FEditing
 * and filterGuard_ keep these actions from being entered twice.
 */
#include "views/widgets/EditListForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <charconv>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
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
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/FilterRecords.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "platform/MainThread.h"
#include "server/Login.h"
#include "server/PendingMessages.h"
#include "server/Pictograms.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/TableLookups.h"
#include "server/ThreadPool.h"
#include "views/ChangeReactions.h"
#include "views/FileGridChoices.h"
#include "views/GridModel.h"
#include "views/RowFilters.h"
#include "views/widgets/FilterDialogSeam.h"
#include "views/widgets/GridView.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {


// The container the data set belongs to comes first; the toolkit's own is the substitute for a
// missing data set or one without a container.
TAllData* AllDataOfList(TBasicData* data) {
  if (data && data->AllData) return data->AllData;
  return ToolkitAllData();
}

// Translates the edit flags for the base form. Independent marks win over no marks when both are
// set, and CheckMarks is 0 when neither is.
TvtFormOptions EditListOptions(uint32_t editFlags, const RawUTF8& suffix) {
  TvtFormOptions o;
  o.PickMode = (editFlags & efPickList) ? 1 : -1;
  o.CheckMarks = (editFlags & efIndependentMarks) ? 1 : (editFlags & efNoMarks) ? -1 : 0;
  o.NameSuffix = suffix;
  o.ShowBusy = !(editFlags & efQuiet);
  return o;
}

// The busy cursor of one step, restored however it ends.
struct TBusyCursor {
  // Qt keeps override cursors on a stack, so a restore must match a set. The flag remembers
  // whether this object pushed one; a quiet list pushes none, and nested objects unwind in the
  // right order.
  bool On;
  explicit TBusyCursor(bool on = true) : On(on) {
    if (On) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyCursor() {
    if (On) QGuiApplication::restoreOverrideCursor();
  }
};

// Texts the list shows when the translation rows lack them.
QString Fallback(const RawUTF8& key, const RawUTF8& field) {
  // Last resort of ListText, used when neither set of loaded translations has the text. A pair
  // that is not in the table gives an empty string.
  static const std::map<std::pair<RawUTF8, RawUTF8>, const char*> texts = {
      {{"deldlg", "t"}, "Smazat záznam"},
      {{"deldlg", "t2"}, "Záznam je použit. Přesto smazat"},
      {{"obsolete", "t"}, "Zastaralé"},
      {{"flt", "t"}, "Filtr"},
      {{"delunable", "t"}, "Záznam nelze smazat"},
      {{"delcontains", "t"}, "Je použit u těchto látek"},
      {{"chckdel", "t"}, "Kontrola použití"},
      {{"btn_company", "t"}, "Firma"},
      {{"btn_file", "t"}, "Soubor"},
      {{"edt_prod_id", "t"}, "Číslo výrobku"},
      {{"edt_nazev_prod", "t"}, "Název"},
      {{"e76", "t2"}, "Položka je jedinou složkou těchto výrobků"},
  };
  auto it = texts.find({key, field});
  return it != texts.end() ? QString::fromUtf8(it->second) : QString();
}

// The tables whose rows can be drawn as obsolete.
bool HasObsoleteMarks(int table) {
  return table == ldAdr || table == ldClass || table == ldLegislativa || table == ldGHSHP;
}

// The column and the value of a row that carries the cell picture, and the picture.
constexpr const char* kPictureColumn = "adratest";
constexpr const char* kPictureName = "UNIMAGE";
constexpr int kPictureSize = 26;
constexpr int kPictureIndent = 8;

// The substance information rows. A program that has not opened them yet
// loads them from the central server first: without them an SVHC list in use
// would look unused. None when they cannot be loaded.
TBasicData* SubstanceInformation(TAllData& all) {
  // A data set that is already open is returned as it is, without asking the server again.
  if (TBasicData* info = all.GetObject(ldECCSInfo)) return info;
  if (all.CreateObject(ldECCSInfo) == ldNone) return nullptr;
  TBasicData* info = all.GetObject(ldECCSInfo);
  const RawUTF8 language = all.State ? all.State->GetLanguage() : RawUTF8();
  const nlohmann::ordered_json tables = nlohmann::ordered_json::array({info->GetSchema(1), info->ServerName, 0});
  if (!all.RequestIntoTable || !all.RequestIntoTable(ldECCSInfo, "requestupdate", tables, language)) {
    // The object created above is still empty. Left in place, it would be found by the next call
    // and every list would look unused; removed, the next call tries the load again.
    all.RemoveObject(ldECCSInfo);
    return nullptr;
  }
  return info;
}

// Reads the leading digits and gives 0 when there are none or the number does not fit: "12a" gives
// 12, "a12" and an empty text give 0. Leading spaces are not skipped, so " 12" also gives 0.
int64_t ToInt64(std::string_view s) {
  int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

}  // namespace

const std::vector<const char*>& EditListTextKeys() {
  static const std::vector<const char*> keys = {"deldlg", "obsolete", "flt", "delunable", "delcontains", "chckdel"};
  return keys;
}

// ---------------------------------------------------------------------------
// construction

TvtEditForm::TvtEditForm(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> resultTable, uint32_t editFlags,
                         uint16_t flags, const TSQLUlvekTableDB* preselected, TBasicData* data)
    : TvtEditForm(owner, std::move(resultTable), editFlags, flags, preselected, data, RawUTF8()) {}

// The options are worked out from the parameter because FEditFlags does not exist yet while the
// base form is being constructed. Setup comes last, when the base has made the grid, the bars and
// the menus it changes.
TvtEditForm::TvtEditForm(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> resultTable, uint32_t editFlags,
                         uint16_t flags, const TSQLUlvekTableDB* preselected, TBasicData* data,
                         const RawUTF8& suffix)
    : TvtForm(owner, std::move(resultTable), flags, data, EditListOptions(editFlags, suffix)), FEditFlags(editFlags) {
  setObjectName(QStringLiteral("vtEditForm"));
  Setup(preselected);
}

// Builds the form as usual and then moves the grid and its two bars out of the group box, so that
// it can live inside another window without a caption or frame.
TvtEditForm* TvtEditForm::CreateEmbedded(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> resultTable,
                                         uint32_t editFlags, uint16_t flags, const TSQLUlvekTableDB* preselected,
                                         TBasicData* data) {
  auto* form = new TvtEditForm(owner, std::move(resultTable), editFlags, flags, preselected, data, "_I");
  form->setWindowFlag(Qt::Window, false);
  if (QWidget* caption = form->CaptionBar()) caption->setVisible(false);
  // the grid and its bars sit on the form itself, aligned there as they were
  // in the group box (edit bar and filter bar under the top bar), and the group box goes
  TAlignLayout* box = TAlignLayout::Find(form->gb_vt);
  for (QWidget* w : {static_cast<QWidget*>(form->PanelEdit), static_cast<QWidget*>(form->PanelFilter),
                     static_cast<QWidget*>(form->vt)}) {
    // Alignment, margins and visibility are read while the control still sits in the group box.
    // setParent hides a widget, and the new parent's layout knows nothing of the old settings, so
    // they are put back afterwards.
    const TAlign align = box ? box->Align(w) : TAlign::alNone;
    const bool withMargins = box && box->AlignWithMargins(w);
    const QMargins margins = box ? box->Margins(w) : QMargins();
    const bool shown = w->isVisibleTo(form->gb_vt);
    w->setParent(form);
    w->setVisible(shown);
    SetAlign(w, align);
    if (withMargins) SetAlignMargins(w, margins);
  }
  // QRect's bottom is the last row inside the rectangle, hence the 1. With a top bar ending at 39,
  // the edit bar is placed at 40 and the filter bar at 41, which keeps the edit bar first of the
  // two.
  const int below = form->PanelTop->geometry().bottom() + 1;
  TAlignLayout::Of(form)->SetPosition(form->PanelFilter, QPoint(0, below + 1));
  TAlignLayout::Of(form)->SetPosition(form->PanelEdit, QPoint(0, below));
  form->gb_vt->setVisible(false);
  SetAlignMargins(form->PanelBottom, QMargins(16, 0, 16, 0));
  SetAlignMargins(form->PanelTop, QMargins(4, 4, 4, 0));
  if (form->PanelBottomRight) form->PanelBottomRight->setVisible(false);
  // Done after the last change of parent, position and margins, so that one pass sees the final
  // arrangement.
  TAlignLayout::Of(form)->Realign();
  return form;
}

TvtEditForm::~TvtEditForm() {
  // AfterRefresh and FirstActivation return at once while this is set, so a late call does not
  // touch a form that is going away. The progress hook lives on the data set, not on the form, and
  // has to be taken off here.
  FLoading = true;
  if (auto* visual = dynamic_cast<TVisualData*>(FData)) visual->OnFilterProgress = nullptr;
  delete FPendingDelete;
  FPendingDelete = nullptr;
}

// Runs from the constructor and again from Reload, so it must set each state it depends on and not
// assume a fresh form. The flags are decoded first because the later steps read features_.
void TvtEditForm::Setup(const TSQLUlvekTableDB* preselected) {
  features_ = DecodeEditFlags(FEditFlags);
  FChanged = false;
  RememberFixedCondition();
  FPreselected.clear();
  hasPreselected_ = false;
  // A list that is not for picking ignores the rows it is given; hasPreselected_ stays false then.
  if (features_.Picking && preselected) {
    FPreselected = preselected->GetIDArray();
    hasPreselected_ = true;
  }
  OnRefreshed = [this] { AfterRefresh(); };
  vtfilterpopup->BeforePopup = [this] { FilterMenuPopup(); };
  // a double click edits or opens the row's files: the view's own toggling goes
  disconnect(vt, &QAbstractItemView::doubleClicked, this, nullptr);
  // The disconnect above also removes the connection of an earlier Setup; without it one double
  // click after a reload would act twice. The view's row is translated to a tree node, since
  // sorting and filtering make the two differ.
  connect(vt, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (wrap_) RowDoubleClick(wrap_->NodeOfRow(index.row()));
  });
  // the popup items' tags, as PopupItemClick reads them
  const std::pair<const char*, int> tags[] = {{"popup_add2", 0},     {"popup_adduser2", 1}, {"popup_edititem", 2},
                                              {"Popup_copy", 3},     {"popup_delitem", 4},  {"popup_showfile", 6},
                                              {"popup_history", 7},  {"popup_export", 8},   {"popup_search", 9},
                                              {"popup_filter", 10},  {"popup_select", 12}};
  const std::pair<const char*, const char*> shortcuts[] = {
      {"popup_add2", "Ctrl+N"},   {"popup_adduser2", "Ctrl+U"}, {"popup_edititem", "Ctrl+E"},
      {"Popup_copy", "Ctrl+C"},   {"popup_delitem", "Ctrl+Del"}, {"popup_showfile", "Ctrl+S"},
      {"popup_history", "Ctrl+H"}, {"popup_export", "Ctrl+T"},  {"popup_search", "Ctrl+F"},
      {"popup_filter", "Ctrl+R"},  {"popup_select", "Ctrl+Space"}};
  // PopupItem gives null for a name the menu does not have, and such an entry is skipped.
  for (const auto& [name, tag] : tags)
    if (TMenuItem* item = PopupItem(name)) item->Tag = tag;
  for (const auto& [name, keys] : shortcuts)
    if (TMenuItem* item = PopupItem(name)) item->ShortCut = QString::fromLatin1(keys);
  // the edit bar's own buttons, made after the window's texts were read
  if (TAllData* all = AllDataOfList(FData)) {
    try {
      if (auto rows = all->GetTranslations({"btn_showfile", "btn_multiple"})) FTexts.Load(*rows);
    } catch (const std::exception&) {
      // Missing texts do not stop the list: the captions made from them have built-in substitutes.
      LogDroppedException("loading the texts of an edit list");
    }
  }
  SetUpEditing();
  RefreshFrame(false, 0);
  // Has to follow SetUpEditing, because the button of the files table depends on FShowEditPanel,
  // which is set there.
  SetUpSpecialButton();
  // The host is unknown until SetParentForm is called, also after a reload.
  FHostForm = nullptr;
}

// Looks at the top level of the menu, not into submenus, and compares names with their case, so
// "Popup_copy" must be written with its capital.
TMenuItem* TvtEditForm::PopupItem(const char* name) const {
  TMenuItem* root = vtPopup->Items();
  for (int i = 0; i < root->Count(); ++i)
    if (root->Item(i)->objectName() == QLatin1String(name)) return root->Item(i);
  return nullptr;
}

// The result can be null; callers test it and treat a missing state as a missing right.
tState* TvtEditForm::State() const {
  TAllData* all = AllDataOfList(FData);
  return all && all->State ? all->State : GetState();
}

// Three sources in order: the texts loaded at first activation, those loaded by the base form and
// Setup, then the built-in table. The first one that is not empty wins.
QString TvtEditForm::ListText(const char* key, const char* field) const {
  QString text = editTexts_.Text(key, field);
  if (text.isEmpty()) text = FTexts.Text(key, field);
  return text.isEmpty() ? Fallback(key, field) : text;
}

QString TvtEditForm::ListTitle() const { return PanelTop->Caption().trimmed(); }

// The error is logged before it is shown, so it is on record while the message box is still open.
void TvtEditForm::ShowListError(int code, const QStringList& parts) {
  EUlvekException error(parts, static_cast<TError>(code), AllDataOfList(FData), this);
  error.Log();
  error.Show();
}

void TvtEditForm::SetUpEditing() {
  const auto table = FData ? static_cast<LoadData>(FData->Table) : ldNone;
  // 1. cell pictures: rows whose "adratest" is "1" carry the picture (the grid draws it)
  if (features_.CellPictures) {
    // The image list doubles as the switch for cell pictures: BindGridHooks, ReadPictureRows and
    // IsPictureCell test it for null instead of reading the flag again.
    if (!FImages) {
      FImages = std::make_unique<TPictogramImageList>();
      FImages->Add(QString::fromLatin1(kPictureName),
                   RenderImageResource(QString::fromLatin1(kPictureName), kPictureSize, kPictureSize));
    }
  } else {
    FImages.reset();
  }
  // 2. the extra check box beside the check button
  if (features_.ExtraCheck && !FExtraCheck) {
    // Made once per set of flags; Reload deletes it before Setup runs, so a second box cannot pile
    // up beside the first.
    FExtraCheck = MakeAligned<TUlvekCheckBox>(btn_check->parentWidget(), "chck_extra", TAlign::alLeft, 150);
    FExtraCheck->move(0, 0);
  }
  // 3.
  FShowBusy = !features_.Quiet;
  FHost = this;
  // 4. without the central server the list goes at once
  if (!FServerAvailable) {
    // Queued, because this can run inside the constructor, where the caller does not hold the form
    // yet. The QPointer covers a form deleted before the event loop gets to the call. The
    // remaining steps are skipped.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TvtEditForm>(this)] {
          if (self) self->close();
        },
        Qt::QueuedConnection);
    return;
  }
  // 5. filters
  auto* visual = dynamic_cast<TVisualData*>(FData);
  // Conditions are stored in TVisualData, so a data set of another kind gets no filter button even
  // when the flag asks for one.
  const bool filters = features_.Filters && visual;
  if (TMenuItem* item = PopupItem("popup_filter")) item->Visible = filters;
  btn_filter2->setVisible(filters);
  if (filters) {
    btn_filter2->OnClick = [this] { OpenFilterMenu(); };
    // The data set holds this hook, so it captures a guarded pointer and falls silent once the
    // form is gone.
    visual->OnFilterProgress = [self = QPointer<TvtEditForm>(this)](int done, int total) {
      if (self) self->FilterProgress(done, total);
    };
    // With the filter button beside it the search field needs a right margin of 5; without the
    // button it keeps 16.
    SetAlignMargins(edt_search, QMargins(4, 6, 5, 6));
  } else {
    btn_filter2->OnClick = nullptr;
    SetAlignMargins(edt_search, QMargins(4, 6, 16, 6));
  }
  // 6. row height
  vt->verticalHeader()->setDefaultSectionSize(EditListNodeHeight(FEditFlags, FDefaultNodeHeight));
  // 8. the context menu
  OnPopupItemClick = [this](TMenuItem* item) { PopupItemClick(item); };
  // 9. the edit bar
  FShowEditPanel = features_.EditBar;
  if (FShowEditPanel) {
    // The add button offers its menu for substances alone. The other branch clears it again, as
    // the form may have shown substances before a reload.
    if (table == ldEccs) {
      btn_add->DropDownPopup = edtAddPopup;
      btn_add->DropDownButton = true;
    } else {
      btn_add->DropDownPopup = nullptr;
      btn_add->DropDownButton = false;
    }
    btn_add->setVisible(features_.Add);
    btn_del->setVisible(features_.Delete);
    btn_edt->setVisible(features_.Edit);
    btn_copy->setVisible(features_.Copy);
    if (features_.Copy) {
      btn_copy->OnClick = [this] { CopyRecord(); };
      // Dragging rows goes with the copy feature and is switched off together with it.
      FDragEnabled = true;
      vt->EnableDrag(true);
    } else {
      btn_copy->OnClick = nullptr;
      FDragEnabled = false;
      vt->EnableDrag(false);
    }
    // deleting is for administrators
    tState* state = State();
    const bool admin = state && state->HasRight(TUserRights{urAdmin}, true, this);
    // A missing state counts as not being an administrator. This overrides the feature flag set
    // above and must therefore come after it.
    if (!admin) btn_del->setVisible(false);
    btn_add->OnClick = [this] { EditRecord(TEditSender::esAdd); };
    btn_edt->OnClick = [this] { EditRecord(TEditSender::esEdit); };
    btn_function->OnClick = [this] { EditRecord(TEditSender::esFunction); };
    btn_del->OnClick = [this] { Delete(); };
    // The position of an item decides the schema of the new row: the first gets tag 0, the later
    // ones tag 1, and EditRecord passes that number to GetSchema. The click leaves it in
    // addMenuSchema_ together with the mixture mark, since EditRecord takes nothing but the
    // sender.
    for (int i = 0; i < edtAddPopup->Items()->Count(); ++i) {
      TMenuItem* item = edtAddPopup->Items()->Item(i);
      item->Tag = i == 0 ? 0 : 1;
      item->Visible = item->objectName() != QLatin1String("popup_addmim") || table == ldEccs;
      const bool mixture = item->objectName() == QLatin1String("popup_addmim");
      item->OnClick = [this, mixture](TMenuItem* it) {
        addMenuSchema_ = it->Tag;
        addMixture_ = mixture;
        EditRecord(TEditSender::esAddMenu);
      };
    }
  } else {
    btn_copy->OnClick = nullptr;
  }
  // The delete item of the menu follows the delete button, so the buttons must have their final
  // visibility before this call.
  ApplyItemVisibility();
  // 11. the show-file button
  if (features_.ShowFile && !FShowFileButton) {
    FShowFileButton = MakeAligned<TUlvekSVGButton>(PanelBottomLeft, "btn_showfile", TAlign::alLeft, 120);
    SetAlignMargins(FShowFileButton, QMargins(16, 0, 0, 0));
    FShowFileButton->SetImageName(QStringLiteral("file"));
    FShowFileButton->SetHotTrack(true);
    const QString caption = FTexts.Text("btn_showfile");
    // Used when the translation has no caption for the button, so that it is never blank.
    FShowFileButton->SetCaption(caption.isEmpty() ? QStringLiteral("Zobrazit") : caption);
    FShowFileButton->OnClick = [this] { ShowFile(); };
    FShowFileButton->move(0, 0);
    TAlignLayout::Of(PanelBottomLeft)->Realign();
  }
  // 12. the order of the picked values
  btn_sortresult->setVisible(features_.OrderPicked && IsPickMode());
  // The explicit std::function gives both branches of the conditional a common type; a lambda and
  // nullptr have none.
  btn_sortresult->OnClick = features_.OrderPicked ? std::function<void()>([this] { OrderPicked(); }) : nullptr;
  // 13. obsolete rows
  BindGridHooks();
  // 14.
  gb_vt->SetCaption(QString());
}

// Walks the menu in three zones separated by the items N1 and N2. Up to N1 the items follow the
// edit bar and its features, between the two some items follow their own feature, and from N2 on
// they follow picking. A middle item not named here keeps the visibility it had, for example the
// one SetUpEditing gave to the filter item if it stands there.
void TvtEditForm::ApplyItemVisibility() {
  TMenuItem* root = vtPopup->Items();
  const bool editBar = features_.EditBar;
  bool beforeN1 = true, fromN2 = false;
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Item(i);
    const QString n = item->objectName();
    // N2 is tested before the zones are used and N1 at the end of the pass, so each separator is
    // shown or hidden with its own zone: N1 with the edit items, N2 with the picking items.
    if (n == QLatin1String("N2")) fromN2 = true;
    if (beforeN1) {
      // the edit items follow the edit bar and its buttons
      bool shown = editBar;
      if (n == QLatin1String("popup_add2")) shown = editBar && features_.Add;
      else if (n == QLatin1String("popup_adduser2")) shown = false;
      else if (n == QLatin1String("popup_edititem")) shown = editBar && features_.Edit;
      else if (n == QLatin1String("Popup_copy")) shown = editBar && features_.Copy;
      else if (n == QLatin1String("popup_delitem")) shown = editBar && features_.Delete && btn_del->isVisibleTo(this);
      item->Visible = shown;
    } else if (fromN2) {
      item->Visible = features_.Picking;
    } else if (n == QLatin1String("popup_history")) {
      item->Visible = features_.History;
    } else if (n == QLatin1String("popup_export")) {
      item->Visible = features_.Export;
    } else if (n == QLatin1String("popup_showfile")) {
      item->Visible = features_.ShowFile;
    }
    if (n == QLatin1String("N1")) beforeN1 = false;
  }
  // The right is asked for once more here, so the item disappears for other users even where the
  // features would show it.
  if (TMenuItem* del = PopupItem("popup_delitem")) {
    tState* state = State();
    if (del->Visible && !(state && state->HasRight(TUserRights{urAdmin}, true, this))) del->Visible = false;
  }
}

// One button has a different job for each kind of table. It starts hidden, since after a reload it
// may still carry the role of the previous table.
void TvtEditForm::SetUpSpecialButton() {
  const auto table = FData ? static_cast<LoadData>(FData->Table) : ldNone;
  btn_merge->setVisible(false);
  btn_merge->SetImageName(QStringLiteral("merge"));
  if (table == ldEccs || table == ldMSDS || table == ldAddon) {
    // the bulk-operations button with its menu
    btn_merge->setVisible(true);
    btn_merge->DropDownPopup = multipopup;
    btn_merge->DropDownButton = true;
    const QString caption = FTexts.Text("btn_multiple");
    btn_merge->SetCaption(caption.isEmpty() ? QStringLiteral("Hromadné operace") : caption);
    btn_merge->OnClick = nullptr;
    for (int i = 0; i < multipopup->Items()->Count(); ++i) {
      TMenuItem* item = multipopup->Items()->Item(i);
      item->OnClick = [this](TMenuItem* it) {
        // The tool is looked up at the click and not when the menu is set up, so it need not be
        // registered yet when the list opens. The menu item's tag tells it which operation was
        // chosen.
        IListTool* tool = TSeam<IRecordEditors>::Get()->Tool("multi");
        if (!tool) {
          ShowMessageText(ToolMissingText("multi"), {}, {}, dkInformation, this);
          return;
        }
        // The ampersand marks the shortcut letter in a menu caption and is taken out for use as
        // plain text: "&Delete" becomes "Delete".
        tool->Open({this, qobject_cast<QWidget*>(FHostForm.data()), it->Tag, btn_merge->Caption(),
                    QString(it->Caption).remove(QLatin1Char('&'))});
      };
      if (item->objectName() == QLatin1String("popup_delitem2")) {
        tState* state = State();
        item->Visible = state && state->HasRight(TUserRights{urAdmin}, true, this);
      }
    }
  } else if (table == ldLZV) {
    // the water-hazard class calculator
    btn_merge->setVisible(true);
    btn_merge->DropDownPopup = nullptr;
    btn_merge->DropDownButton = false;
    btn_merge->SetCaption(QStringLiteral("AWsV (WGK)"));
    btn_merge->SetImageName(QStringLiteral("calculator"));
    btn_merge->OnClick = [this] {
      IListTool* tool = TSeam<IRecordEditors>::Get()->Tool("wgk");
      if (!tool) {
        ShowMessageText(ToolMissingText("wgk"), {}, {}, dkInformation, this);
        return;
      }
      // There is no menu behind this button, so the operation is 0 and its caption empty.
      tool->Open({this, qobject_cast<QWidget*>(FHostForm.data()), 0, btn_merge->Caption(), {}});
    };
  } else if (table == ldFiles && FShowEditPanel) {
    btn_merge->setVisible(true);
    btn_merge->OnClick = [this] { EditRecord(TEditSender::esMerge); };
  } else {
    btn_merge->OnClick = nullptr;
  }
}

// Connects the grid's drawing to the rows marked as obsolete and to the cell pictures. Hooks that
// are not needed are set to null, which removes those of an earlier table. The row sets are read
// at the end, because the hooks consult them when painting.
void TvtEditForm::BindGridHooks() {
  const auto table = FData ? static_cast<LoadData>(FData->Table) : ldNone;
  const bool marks = HasObsoleteMarks(table);
  // Obsolete legislation is merely drawn differently; in the other marked tables an obsolete row
  // also cannot be picked.
  obsoleteDisables_ = table != ldLegislativa;
  if (marks || FImages) {
    vt->ChainedPaintText = [this](QStyleOptionViewItem& option, const QModelIndex& index) {
      MarkObsolete(option, index);
      // the picture stands in for the value's text
      if (IsPictureCell(index)) option.text.clear();
    };
  } else {
    vt->ChainedPaintText = nullptr;
  }
  if (FImages) {
    vt->ChainedAfterCellPaint = [this](QPainter& painter, const QModelIndex& index, const QRect& cell) {
      PaintCellPicture(painter, index, cell);
    };
  } else {
    vt->ChainedAfterCellPaint = nullptr;
  }
  if (marks) ReadObsoleteRows();
  else obsolete_.clear();
  ReadPictureRows();
}

// ---------------------------------------------------------------------------
// cell pictures

void TvtEditForm::ReadPictureRows() {
  // The ids are collected once, so painting a cell needs a set lookup and no query. A failed read
  // may leave the set empty or partly filled, which costs pictures but does not stop the list.
  // Rows of a result are counted from 1.
  pictureRows_.clear();
  if (!FImages || !FData) return;
  try {
    // the value may be stored as a number or as its text
    if (auto rows = FData->Select({}, "", 0, {kPictureColumn}, {}))
      for (int r = 1; r <= rows->RowCount(); ++r)
        if (std::string_view(rows->GetU(r, kPictureColumn)) == "1") pictureRows_.insert(rows->GetID(r));
  } catch (const std::exception&) {
    LogDroppedException("reading the rows of a list that carry a cell picture");
  }
}

// Called while cells are painted, so the tests that need no lookup come first. Both hooks ask
// here, which keeps the hidden text and the drawn picture on the same cells.
bool TvtEditForm::IsPictureCell(const QModelIndex& index) const {
  if (!FImages || !wrap_ || pictureRows_.empty()) return false;
  if (wrap_->ColumnFieldName(index.column()) != kPictureColumn) return false;
  const int node = wrap_->NodeOfRow(index.row());
  return node >= 0 && pictureRows_.count(wrap_->NodeID(node)) > 0;
}

void TvtEditForm::PaintCellPicture(QPainter& painter, const QModelIndex& index, const QRect& cell) {
  if (!IsPictureCell(index)) return;
  painter.save();
  // Keeps the picture inside a column narrower than itself. The save and restore around it stop
  // the clip from reaching the cells painted next.
  painter.setClipRect(cell);
  PictogramRowCount(painter, cell.left() + kPictureIndent, cell.top(), true, 0, cell.height(), cell.width(),
                    *FImages, {QString::fromLatin1(kPictureName)});
  painter.restore();
}

// ---------------------------------------------------------------------------
// obsolete rows

void TvtEditForm::ReadObsoleteRows() {
  obsolete_.clear();
  if (!FData) return;
  const bool legislation = FData->Table == ldLegislativa;
  try {
    // The tables mark obsolete rows in opposite ways: legislation has "valid" equal to 0, the
    // others have "o" equal to 1.
    auto rows = FData->Select({legislation ? "valid" : "o"}, "", 0, {"id"}, {legislation ? "0" : "1"});
    if (rows)
      for (int64_t id : rows->GetIDArray()) obsolete_.insert(id);
  } catch (const std::exception&) {
    LogDroppedException("reading the obsolete rows of a list");
  }
  // Blocks the rows in the grid as well, but just in pick mode, where choosing one would matter;
  // elsewhere they stay usable.
  if (wrap_ && obsoleteDisables_ && IsPickMode() && !obsolete_.empty())
    wrap_->DisableIDs(std::vector<int64_t>(obsolete_.begin(), obsolete_.end()));
}

void TvtEditForm::MarkObsolete(QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!wrap_ || obsolete_.empty()) return;
  const int node = wrap_->NodeOfRow(index.row());
  if (node < 0 || !obsolete_.count(wrap_->NodeID(node))) return;
  // A selected row keeps its normal look, so the grey text is never drawn on the highlight colour.
  if (option.state & QStyle::State_Selected) return;
  option.font.setBold(true);
  option.font.setStrikeOut(true);
  option.palette.setColor(QPalette::Text, QColor(0x99, 0x99, 0x99));
}

// ---------------------------------------------------------------------------
// showing, activation, closing and reuse

void TvtEditForm::showEvent(QShowEvent* e) {
  TvtForm::showEvent(e);
  // The first activation happens once in the life of the form, not at each show. The zero timer
  // puts it after the show event has been handled, when the focus can be set.
  if (!activated_) {
    activated_ = true;
    QTimer::singleShot(0, this, [self = QPointer<TvtEditForm>(this)] {
      if (self) self->FirstActivation();
    });
  }
}

void TvtEditForm::FirstActivation() {
  if (FLoading) return;
  edt_search->setFocus();
  // keys typed while the pick opened go into the search
  QString& preset = TStaticVTPick::TypeAheadText();
  // The text is a reference to a shared string: it is moved into the search field with the cursor
  // behind it, so typing goes on where it stopped, and is cleared so the next list does not get it
  // too.
  if (!preset.isEmpty()) {
    edt_search->setText(preset);
    edt_search->setCursorPosition(static_cast<int>(edt_search->text().size()));
    preset.clear();
  }
  // A list that is not for picking starts as view only. The flag tested next is applied second and
  // therefore wins when both hold.
  if (!features_.Picking) TvtForm::SetViewOnly(true);
  if (FEditFlags & efLeaveViewOnly) TvtForm::SetViewOnly(false);
  btn_filter2->SetCaption(QString());
  if (TAllData* all = AllDataOfList(FData)) {
    try {
      TTexts keys;
      for (const char* k : EditListTextKeys()) keys.emplace_back(k);
      for (const char* k : {"btn_company", "btn_file", "edt_prod_id", "edt_nazev_prod", "e76"}) keys.emplace_back(k);
      // These go into editTexts_, which ListText asks first; until then it uses the base texts or
      // the built-in ones.
      if (auto rows = all->GetTranslations(keys)) editTexts_.Load(*rows);
    } catch (const std::exception&) {
      LogDroppedException("loading the texts of an editable list");
    }
  }
  PanelEdit->setVisible((FData && FData->Table == ldLZV) || FShowEditPanel);
  // The marks could not be set earlier with certainty, as the rows may have come in after
  // construction.
  CheckPreselected();
  if (FData && FData->Table == ldMSDS) HelpContext = 900;
  else if (FData && FData->Table == ldDocTemplate) HelpContext = 1100;
  RefreshFrame(false, 0);
}

void TvtEditForm::changeEvent(QEvent* e) { TvtForm::changeEvent(e); }

void TvtEditForm::closeEvent(QCloseEvent* e) {
  // a close ends a reference check that is waiting
  if (FPendingState == psWaiting || FPendingState == psRepeat) FPendingState = psCancelled;
  TvtForm::closeEvent(e);
  // A refused close leaves the list in use, so its condition, filter hook and checks must stay.
  if (e->isAccepted()) CloseList();
}

void TvtEditForm::ClearFixedCondition() {
  if (!FData || !FData->Columns || FData->Columns->empty()) return;
  TColumnsInfo& columns = *FData->Columns;
  // only the condition this list was opened with: one another opener set since stays
  if (FixedFilterFields(columns) != openedFixedFields_ || FixedFilterValues(columns) != openedFixedValues_) return;
  SetFixedFilter(columns, {}, {});
}

// Takes a copy of the condition found at opening. ClearFixedCondition compares it with the present
// one, so it has to be taken again at each reopening, or the condition of the new use would stay
// on the columns.
void TvtEditForm::RememberFixedCondition() {
  openedFixedFields_.clear();
  openedFixedValues_.clear();
  if (FData && FData->Columns) {
    openedFixedFields_ = FixedFilterFields(*FData->Columns);
    openedFixedValues_ = FixedFilterValues(*FData->Columns);
  }
}

void TvtEditForm::CloseList() {
  if (features_.ClearFixedOnClose) ClearFixedCondition();
  if (auto* visual = dynamic_cast<TVisualData*>(FData)) visual->OnFilterProgress = nullptr;
  TVTFormList* list = TStaticVTPick::FormList();
  // A form that may be freed needs no cleaning. One that is kept must lose its search text and
  // marks, or the next user would see them.
  if (!list || list->MayFree(this)) return;
  // kept for the next use: its search and checks are cleared a moment later
  FResetPending = true;
  StartResetTimer();
}

// The timer is made on first use and belongs to the form. Starting it again while it runs begins
// the 300 ms anew, so the reset still happens once. ShowAgain stops it when the list is wanted
// sooner.
void TvtEditForm::StartResetTimer() {
  if (!FResetTimer) {
    FResetTimer = new QTimer(this);
    FResetTimer->setSingleShot(true);
    FResetTimer->setInterval(300);
    connect(FResetTimer, &QTimer::timeout, this, [this] {
      FResetTimer->stop();
      ClearQuickSearch();
      SetPreselected(nullptr);
      FResetPending = false;
    });
  }
  FResetTimer->start();
}

// Prepares a kept form for its next use: finishes a pending reset, drops filters, sets how marks
// behave, and restores picks, position and title. Showing the window is left to the caller.
void TvtEditForm::ShowAgain(QObject* owner, const TSQLUlvekTableDB* preselected, int options) {
  if (owner) SetParentForm(owner);
  closed_ = false;
  RememberFixedCondition();
  // The list came back before the 300 ms were over. The timer is stopped first, otherwise it would
  // later wipe the search and the marks of the new use.
  if (FResetPending) {
    TBusyCursor busy(FShowBusy);
    if (FResetTimer) FResetTimer->stop();
    ClearQuickSearch(true);
    FResetPending = false;
    vt->setVisible(false);
    vt->setVisible(true);
  }
  // filters that were on go (running them again over every row only when one was on)
  if (auto* visual = dynamic_cast<TVisualData*>(FData); visual && HasActiveFilters(visual->Filters))
    ClearFilters(*visual);
  PanelFilter->setVisible(false);
  if (wrap_) {
    if (TColumnInfo* c = FData && FData->Columns && !FData->Columns->empty() ? &FData->Columns->front() : nullptr)
      wrap_->MultiCheck = IndependentMarks(FCheckMarks, c->Marks);
    // The opener can override the column's setting: 0x40 turns several marks on, 0x80 turns them
    // off. The second test wins, so 0xC0 ends as off.
    if (options & 0x40) wrap_->MultiCheck = true;
    if (options & 0x80) wrap_->MultiCheck = false;
  }
  if (preselected && features_.Picking) {
    SetPreselected(preselected);
    if (wrap_) {
      // Goes to the first marked row, so a long list does not open at the top with its picks out
      // of sight. FirstCheckedNode is negative when none of the wanted rows is in the list.
      const int first = wrap_->FirstCheckedNode();
      if (first >= 0) wrap_->SelectNode(first);
    }
  } else if (wrap_) {
    wrap_->UncheckAll();
    if (wrap_->VisibleCount() > 0) wrap_->SelectIndex(0);
  }
  LastKey = 0;
  if (FData && FData->Columns && !FData->Columns->empty())
    PanelTop->SetCaption(ulvek::ListTitle(TableTitle(*FData->Columns)));
  FWholeWords = false;
  unsetCursor();
}

// The host is kept here as well, since the bulk and calculator tools are handed it when they open.
void TvtEditForm::SetParentForm(QObject* form) {
  TvtForm::SetParentForm(form);
  FHostForm = form;
}

// ---------------------------------------------------------------------------
// embedding and reloading

void TvtEditForm::EmbedInPanel(QWidget* panel) {
  if (!panel) return;
  setParent(panel);
  setWindowFlag(Qt::Window, false);
  // From here on the panel is the owner handed to editors and copiers.
  FHost = panel;
  SetAlign(this, TAlign::alClient);
  TAlignLayout::Of(panel)->Realign();
  show();
  // A visible panel has already caused a show event, which set the flag and queued the activation.
  // In a hidden one no such event came, so it is done here. The flag keeps it to one run either
  // way.
  if (!activated_) {
    activated_ = true;
    FirstActivation();
  }
}

// Switches the form to another table. The order matters: filters and hooks are taken off while
// FData is still the old data set, a running refresh is waited for before its data changes, and
// the new options are in place before LoadTable reads them. Setup follows even when loading
// failed, and the result tells the caller.
bool TvtEditForm::Reload(LoadData ld, uint16_t flags, std::shared_ptr<TSQLUlvekTableDB> resultTable,
                         uint32_t editFlags, const TSQLUlvekTableDB* preselected) {
  if (auto* visual = dynamic_cast<TVisualData*>(FData)) {
    ClearFilters(*visual);
    visual->OnFilterProgress = nullptr;
  }
  PanelFilter->setVisible(false);
  if (wrap_) wrap_->WaitForRefresh();
  vt->ChainedPaintText = nullptr;
  vt->ChainedAfterCellPaint = nullptr;
  // The pictures and the two extra controls are made on demand by SetUpEditing, which skips what
  // already exists, so the old ones must go first.
  FImages.reset();
  delete FShowFileButton;
  FShowFileButton = nullptr;
  delete FExtraCheck;
  FExtraCheck = nullptr;
  FEditFlags = editFlags;
  const TvtFormOptions options = EditListOptions(editFlags, FNameSuffix);
  FPickMode = options.PickMode;
  FCheckMarks = options.CheckMarks;
  const bool ok = LoadTable(ld, flags, std::move(resultTable));
  Setup(preselected);
  PanelEdit->setVisible(FShowEditPanel);
  CheckPreselected();
  return ok;
}

// Showing again does not bring back everything: the edit bar and the filter button return just
// where the list has them.
void TvtEditForm::SetListVisible(bool visible) {
  vt->setVisible(visible);
  PanelEdit->setVisible(visible && FShowEditPanel);
  edt_search->setVisible(visible);
  btn_filter2->setVisible(visible && features_.Filters);
  PanelBottom->setVisible(visible);
  if (!visible)
    for (int p = 0; p <= 2; ++p)
      if (TLabelPanel* panel = StatusBar() ? StatusBar()->GetPanel(p) : nullptr) panel->SetCaption(QString());
}

// ---------------------------------------------------------------------------
// preselection

void TvtEditForm::SetPreselected(const TSQLUlvekTableDB* rows) {
  FPreselected.clear();
  hasPreselected_ = rows != nullptr;
  if (rows) {
    FPreselected = rows->GetIDArray();
    if (wrap_) wrap_->UncheckAll();
    CheckPreselected();
    return;
  }
  if (!wrap_) return;
  // Events are held back so that clearing many marks leads to one count notification at the end,
  // not one for each row.
  wrap_->SuspendEvents(true);
  wrap_->UncheckAll();
  wrap_->SuspendEvents(false);
  wrap_->NotifyCountChange();
}

// Marks the wanted rows by a binary search in a sorted copy without duplicates, dropping each id
// once found, so the walk ends early. For {7, 3, 7} the copy is {3, 7}; nodes with the ids 1, 7, 3
// leave {3, 7}, {3} and then nothing. CheckedOrder still receives 7, 3, 7.
void TvtEditForm::CheckPreselected() {
  if (!wrap_ || FPreselected.empty()) return;
  std::vector<int64_t> ids = FPreselected;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  TGridTree* tree = wrap_->Tree();
  wrap_->SuspendEvents(true);
  const int count = tree->RootNodeCount();
  for (int node = 0; node < count && !ids.empty(); ++node) {
    const int64_t id = wrap_->NodeID(node);
    auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) continue;
    ids.erase(it);
    // Written straight into the tree, past the wrapper's own handling. That is why the view is
    // told of the change and the count is announced by hand below.
    tree->Nodes[static_cast<size_t>(node)].CheckState = csCheckedNormal;
  }
  wrap_->SuspendEvents(false);
  // the values keep the order the opener held them in
  wrap_->CheckedOrder = FPreselected;
  wrap_->ForceEndUpdates();
  // An empty model has no last row to name, hence the test.
  if (wrap_->rowCount() > 0)
    emit wrap_->dataChanged(wrap_->index(0, 0), wrap_->index(wrap_->rowCount() - 1, 0), {Qt::CheckStateRole});
  wrap_->NotifyCountChange();
}

// A refresh can bring new nodes without marks, so the picks are set again. Without picks the first
// row is selected if none has the focus, except for substances. The obsolete and picture sets are
// read anew because the rows may have changed.
void TvtEditForm::AfterRefresh() {
  if (FLoading || !wrap_) return;
  if (!FPreselected.empty()) {
    CheckPreselected();
    UpdateCheckState();
  } else if (FData && FData->Table != ldEccs && wrap_->Tree()->FocusedNode < 0 && wrap_->VisibleCount() > 0) {
    wrap_->SelectIndex(0);
  }
  if (FData && HasObsoleteMarks(FData->Table)) ReadObsoleteRows();
  ReadPictureRows();
}

// ---------------------------------------------------------------------------
// rights and rows

bool TvtEditForm::CheckEditRight() {
  tState* state = State();
  return state && state->HasRight(TUserRights{uRedit}, false, this);
}

QStringList TvtEditForm::RowTexts(int node) {
  QStringList texts;
  if (!wrap_ || node < 0) return texts;
  // Texts of a node are filled in when first needed. A row that was never initialised would
  // otherwise give empty cells here.
  if (!wrap_->Tree()->Nodes[static_cast<size_t>(node)].Initialised) wrap_->InitNodeTexts(node);
  for (int c = 0; c < wrap_->ColumnCount; ++c) texts << wrap_->CellText(node, c);
  return texts;
}

bool TvtEditForm::RowsChanged(const TUpdateRecordArray& records) const {
  if (!wrap_) return true;
  // The qualified name calls the free function; without it the member would be found. It is given
  // a test for whether an id is already in the grid. With no grid to ask, the rows count as
  // changed.
  return ulvek::RowsChanged(records, [this](int64_t id) { return wrap_->FindNodeByID(id) >= 0; });
}

// ---------------------------------------------------------------------------
// editing

void TvtEditForm::FinishEdit(bool editStateCall) {
  if (editStateCall && OnEditState) OnEditState(this, true);
  // Keys and clicks that piled up while the editor was open are thrown away, so they do not act on
  // the list. FEditing is cleared last, which keeps a new edit from starting in between.
  FlushKeyboardMessages();
  FlushMouseMessages();
  FEditing = false;
}

// Adds a row or edits the focused one, depending on the sender. It settles the row id and the
// schema, checks locks and limits, has the matching editor made and shown, and then decides
// whether the list is out of date and should close.
void TvtEditForm::EditRecord(TEditSender sender) {
  if (FEditing || !FData || !wrap_) return;
  FEditing = true;
  bool editStateCall = false;
  // Runs FinishEdit on every way out, early returns included. It holds a reference to the mark
  // because its value is settled only after the editor has been made.
  struct TEnd {
    TvtEditForm* f;
    bool& call;
    ~TEnd() { f->FinishEdit(call); }
  } end{this, editStateCall};
  if (OnEditState) OnEditState(this, false);
  const auto table = static_cast<LoadData>(FData->Table);
  const uint16_t registry = FData->Flags.load();
  // An id of -1 stands for a new row up to the end of the method; the add senders never change it.
  int64_t id = -1;
  RawUTF8 schema;
  bool mixture = false;
  if (sender == TEditSender::esAddMenu) {
    schema = FData->GetSchema(addMenuSchema_);
    mixture = addMixture_;
  } else if (sender == TEditSender::esAdd) {
    schema = FData->GetSchema(NewRowSchemaIndex(registry));
  } else {
    const int node = wrap_->Tree()->FocusedNode;
    if (node < 0) return;
    id = wrap_->NodeID(node);
    if (id == -1) return;
    // In some tables edits go to the customer's schema wherever the row came from; otherwise the
    // row's own schema is used.
    schema = EditsInCustomerSchema(registry) ? FData->GetSchema(1) : FData->GetRowSchema(id);
    if (IsReferenceRowLocked(table, registry, id, false)) {
      ShowListError(Err_baselist_edit, {QStringLiteral("TvtEditForm.EditRecord"), QString::number(id)});
      return;
    }
  }
  // The limit concerns new rows, so a full table can still be edited.
  if (id == -1 && ExceedsRowLimit(FData->UpdateRowCount(), FRowLimit)) {
    ShowListError(Err_Item_limit, {QString::number(FRowLimit)});
    return;
  }
  const TEditorChoice choice = EditorOf(table, sender);
  TEditorArgs args;
  args.Owner = FHost;
  args.Table = table;
  args.Flags = EditorFlagsOf(table, FFlags);
  args.DataSet = FData;
  args.Title = ListTitle();
  args.Schema = schema;
  args.ID = id;
  args.Mode = choice.Mode;
  args.Mixture = mixture;
  args.QueryFlags = FFlags;
  std::unique_ptr<IRecordEditor> editor;
  try {
    editor = TSeam<IRecordEditors>::Get()->CreateEditor(choice.Kind, args);
  } catch (const std::exception& e) {
    // A failed creation is logged and leaves the editor null, which then gives the same message as
    // an editor that does not exist.
    TUlvekLog::Family().Add(sllError, std::string("TvtEditForm.EditRecord: ") + e.what());
  }
  if (!editor) {
    ShowMessageText(EditorMissingText(choice.Kind), {}, {}, dkInformation, this);
    return;
  }
  editStateCall = choice.Kind != TEditorKind::ekView && choice.Kind != TEditorKind::ekFilter;
  if (StatusBar()) StatusBar()->update();
  // Such an editor is just shown: no changed rows are read from it and the list stays open.
  if (!editor->IsRecordEditor()) {
    if (editor->Ready()) editor->ShowModal();
    else if (choice.Kind == TEditorKind::ekUser) ShowListError(Err_connection_server, {QStringLiteral("TEditUserForm")});
  } else if (editor->Ready()) {
    if (editor->ShowModal()) {
      // Once set, the mark stays, so a later edit without changes does not undo it. A list in a
      // window of its own closes after a change, an embedded one has no window to close and stays.
      if (!FChanged) FChanged = RowsChanged(editor->ChangedRows());
      if (OnRecordChanged) OnRecordChanged(this);
      if (FChanged && !IsEmbedded()) close();
    }
  } else if (editor->RowGone() && id != -1) {
    // the central server no longer has the row: it goes here too
    FData->DeleteRow(id);
    FChanged = true;
    // An embedded list stays open and must take the row out of its grid; a list in its own window
    // closes instead.
    if (IsEmbedded()) wrap_->DeleteRow(id);
    else close();
  }
  try {
    // Freed before the search field takes the focus, so that the closing editor does not interfere
    // with it.
    editor.reset();
  } catch (...) {
    LogDroppedException("freeing an editor of a list");
  }
  edt_search->setFocus();
}

void TvtEditForm::CopyRecord() {
  if (!CheckEditRight() || FEditing || !wrap_ || !FData) return;
  const int node = wrap_->Tree()->FocusedNode;
  if (node < 0) return;
  const int64_t id = wrap_->NodeID(node);
  if (id == -1) return;
  FEditing = true;
  // Resets the mark on each return; unlike EditRecord, copying reports no edit state and discards
  // no pending input.
  struct TEnd {
    TvtEditForm* f;
    ~TEnd() { f->FEditing = false; }
  } end{this};
  IRowCopier* copier = TSeam<IRecordEditors>::Get()->Copier(FData->Table);
  if (!copier) {
    ShowMessageText(CopyMissingText(), {}, {}, dkInformation, this);
    return;
  }
  try {
    if (copier->Copy({FHost, FData->Table, id, FFlags}) && OnRecordChanged) OnRecordChanged(this);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("TvtEditForm.CopyRecord: ") + e.what());
  }
}

// ---------------------------------------------------------------------------
// deleting

void TvtEditForm::Delete() {
  // Deletes the focused row after a rights check, a lock check, a search for references and a
  // question to the user. Any of them can end it before something is changed.
  if (!CheckEditRight() || FEditing || !wrap_ || !FData) return;
  FEditing = true;
  struct TEnd {
    TvtEditForm* f;
    ~TEnd() {
      f->edt_search->setFocus();
      f->edt_search->setCursorPosition(static_cast<int>(f->edt_search->text().size()));
      f->FEditing = false;
    }
  } end{this};
  // 1.
  int node = wrap_->Tree()->FocusedNode;
  if (node < 0) return;
  const int64_t id = wrap_->NodeID(node);
  if (id == -1) return;
  // Read before the reference check, which can wait for the server while other messages are
  // handled; the question then describes the row that was chosen.
  const QStringList texts = RowTexts(node);
  const auto table = static_cast<LoadData>(FData->Table);
  const uint16_t registry = FData->Flags.load();
  // 2.
  if (IsReferenceRowLocked(table, registry, id, true)) {
    ShowListError(Err_baselist_edit, {QStringLiteral("TvtEditForm.Delete"), QString::number(id)});
    return;
  }
  // 3.
  const RawUTF8 schema = (registry & rfCustomerSchema) ? FData->GetSchema(1) : FData->GetRowSchema(id);
  // 4.
  FPendingState = psAnswered;
  TReferences references;
  // Gives its verdict through FPendingState and not as a return value; references holds what was
  // found.
  IsAllowedToDelete(table, schema, references, id);
  lastReferences_ = references;
  // 5.
  switch (FPendingState) {
    // Closing the list or an error during the check ends up here: the row stays and no message
    // follows.
    case psCancelled: return;
    case psNoAnswer:
      ShowListError(Err_connection_server,
                    {QStringLiteral("TvtEditForm.Delete IsAllowedToDelete ") + Utf8ToQ(FData->TableName) +
                     QStringLiteral(" ID ") + QString::number(id)});
      return;
    case psUnableAou:
      ShowListError(Err_UnableDeleteAou,
                    {TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(references, -1, -1), Utf8ToQ(FData->TableName)});
      return;
    case psLastAdmin:
      // the user is told whom it concerns, not where in the program
      ShowListError(Err_UnableDeleteAdmin, {DeleteDescription(texts, wrap_->ColumnCount, false)});
      return;
    default: break;
  }
  // 6. the question
  QString description = DeleteDescription(texts, wrap_->ColumnCount, table == ldEccs).toHtmlEscaped();
  std::vector<int> buttons{mrDialogYes, mrDialogNo};
  QString header, body = description;
  if (!HasReferences(references)) {
    header = ListText("deldlg") + QLatin1Char('?');
  } else {
    header = ListText("deldlg", "t2") + QLatin1Char('?');
    if (table == ldSVHC) {
      // A listed substance still in use cannot be deleted. With OK as the one button, the answer
      // is not yes and the test after the dialog stops the deletion.
      buttons = {mrDialogOk};
      header = ListText("delunable");
      body = description + QStringLiteral("<br>") + ListText("delcontains") + QLatin1Char(':');
    }
    // The text travels in the same object as the references, so the table builder receives both.
    // The copy in lastReferences_ was taken earlier and does not contain it.
    references["label"] = body.toStdString();
    body = TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(references, -1, -1);
    if (!body.startsWith(QLatin1String("<html>"))) body = QStringLiteral("<html>") + body;
  }
  if (!HasReferences(references)) body = QStringLiteral("<html>") + body;
  const TDialogResult answer =
      ShowQueryDialog(body.toStdString(), header.toStdString(), buttons, this, {}, dkQuestion);
  if (answer != mrDialogYes) return;
  // 7.
  TBusyCursor busy;
  TAllData* all = AllDataOfList(FData);
  const bool legislation = table == ldLegislativa;
  // Legislation is deleted by a background request whose answer comes to PendingThreadCallBack, so
  // its record must outlive this method and is kept in FPendingDelete. For other tables the result
  // is known here and the record is freed at once.
  auto* record = new TJSONData(this, "ulvek", legislation ? target_ : MainWindowTarget(), false, id, FData, schema);
  if (legislation) {
    auto thread = std::make_shared<THTTPPendingThread>(all, target_, rkDb, 500, 120);
    thread->SetJobName("legislativa");
    record->SetThread(thread);
    delete FPendingDelete;
    FPendingDelete = record;
    // When the request could not be started no answer will come, so the record is freed right
    // away.
    if (!record->Delete(false)) {
      delete FPendingDelete;
      FPendingDelete = nullptr;
    }
  } else {
    if (record->Valid) {
      if (record->Delete(true)) wrap_->DeleteRow(id);
    }
    delete record;
  }
  if (OnRecordChanged) OnRecordChanged(this);
}

bool TvtEditForm::SendReferenceSearch(const RawUTF8& column, const RawUTF8& id) {
  tState* state = State();
  const RawUTF8 customer = state ? state->GetCustomerId() : RawUTF8();
  // Returns without waiting: the answer comes as a message to target_, under the job name the
  // callback looks for. An empty customer number is sent as 0.
  RequestFindInFiles(this, column, id, target_, 1000, ToInt64(customer));
  return true;
}

// Sends the search and waits until another part of the form changes FPendingState: the callback on
// an answer or closeEvent on a close. The search is sent at most twice, the second time when the
// callback asks for a repeat.
void TvtEditForm::WaitForReferences(const RawUTF8& column, const RawUTF8& id) {
  const QString text = ListText("chckdel");
  int pass = 0;
  auto waitWhile = [&](uint8_t state) {
    while (FPendingState == state) {
      if (auto shown = WaitProgressText(pass, text)) SetStatusPanel(4, *shown);
      ++pass;
      // The condition ends the pause as soon as the state changes, so an answer is not held up for
      // the rest of the 100 ms.
      WaitMs(100, std::function<bool()>([this, state] { return FPendingState != state; }));
    }
  };
  SendReferenceSearch(column, id);
  waitWhile(psWaiting);
  if (FPendingState == psRepeat) {
    SendReferenceSearch(column, id);
    waitWhile(psRepeat);
  }
  SetStatusPanel(4, QString());
}

// Finds out whether something still uses the row. Three tables ask the server, the substance lists
// and composition items search local data, users are checked for the last administrator, and other
// tables are free to delete at once. It starts as waiting, and each branch has to leave a final
// state.
void TvtEditForm::IsAllowedToDelete(LoadData table, const RawUTF8& schema, TReferences& references, int64_t id) {
  (void)schema;
  references = TReferences();
  FPendingState = psWaiting;
  TBusyCursor busy(FShowBusy);
  TAllData* all = AllDataOfList(FData);
  const char* column = table == ldEccs ? "items" : table == ldProducer ? "prod_id" : table == ldMSDS ? "bl" : nullptr;
  try {
    if (column) {
      // Removes the answer of an earlier search, so that it cannot be taken for this one.
      FAnswer.clear();
      WaitForReferences(column, std::to_string(id));
      if (FPendingState == psCancelled) return;
      if (FPendingState == psAnswered) {
        const TReferenceAnswer answer = ParseReferenceAnswer(
            FAnswer, {ListText("btn_company"), ListText("btn_file"), ListText("edt_prod_id")});
        FPendingState = answer.State;
        references = answer.References;
      }
      return;
    }
    // Applies to rows with local ids; a lower id falls through to the end and counts as unused.
    if (table == ldSVHC && id >= kFirstLocalRowId && all) {
      RawUTF8 mark;
      if (auto row = FData->SelectByID({"mark"}, 0, id); row && row->RowCount() > 0) mark = RawUTF8(row->GetU(1, "mark"));
      TBasicData* info = SubstanceInformation(*all);
      if (!info) {
        // Without the information rows nobody can tell whether the list is in use, so this is
        // reported as no answer and the row is kept.
        FPendingState = psNoAnswer;
        return;
      }
      std::vector<TSubstanceUse> uses;
      if (auto rows = info->Select({}, "", 0, {"du", "eccsid"}, {}))
          for (int r = 1; r <= rows->RowCount(); ++r)
            uses.push_back({MarksOfValue(RawUTF8(rows->GetU(r, "du"))), ToInt64(rows->GetU(r, "eccsid"))});
      TBasicData* substances = all->GetObject(ldEccs);
      // The function passed in looks up a substance's numbers and name when asked. It gives
      // nothing for a substance that is no longer there.
      references = SvhcReferences(
          mark, uses,
          [substances](int64_t eccs) -> std::optional<QStringList> {
            if (!substances) return std::nullopt;
            auto row = substances->SelectByID({"e", "c", "t"}, 0, eccs);
            if (!row || row->RowCount() == 0) return std::nullopt;
            return QStringList{Utf8ToQ(row->GetU(1, "e")), Utf8ToQ(row->GetU(1, "c")), Utf8ToQ(row->GetU(1, "t"))};
          },
          {QStringLiteral("EINECS"), QStringLiteral("CAS"), ListText("edt_nazev_prod")});
      FPendingState = psAnswered;
      return;
    }
    if (table == ldUser) {
      int64_t level = 0;
      if (auto row = FData->SelectByID({"userlevel"}, 0, id); row && row->RowCount() > 0)
        level = ToInt64(row->GetU(1, "userlevel"));
      const bool admin = TUserRights(static_cast<uint16_t>(level)).Has(urAdmin);
      // The count covers the table as it is now, including the user about to be deleted.
      if (IsLastAdministrator(admin, CountUsersWithRight(urAdmin))) {
        references = "XXX";
        FPendingState = psLastAdmin;
        return;
      }
      FPendingState = psAnswered;
      return;
    }
    if (table >= ldaou0 && table <= ldaou49 && all) {
      // The fifty item tables pair with the product tables by position: ldaou0 + 3 belongs to
      // ldtable0 + 3.
      const auto products = static_cast<LoadData>(ldtable0 + (table - ldaou0));
      std::vector<TProductUse> uses;
      if (TBasicData* register_ = all->GetObject(products))
        if (auto rows = register_->Select({}, "", 0, {"aou", "prod_id", "nazev_prod"}, {}))
          for (int r = 1; r <= rows->RowCount(); ++r)
            uses.push_back({ItemIdsOfComposition(nlohmann::ordered_json(std::string(rows->GetU(r, "aou")))),
                            RawUTF8(rows->GetU(r, "prod_id")), RawUTF8(rows->GetU(r, "nazev_prod"))});
      const TProductReferences found =
          ProductReferences(id, uses, {ListText("edt_prod_id"), ListText("edt_nazev_prod")}, ListText("e76", "t2"));
      references = found.References;
      FPendingState = found.State;
      return;
    }
    FPendingState = psAnswered;
  } catch (const std::exception& e) {
    // An error counts as cancelled, not as unused, so Delete stops without touching the row. It is
    // logged but not shown.
    FPendingState = psCancelled;
    EUlvekException error({QStringLiteral("TvtEditForm.IsAllowedToDelete ") + Utf8ToQ(FAnswer), QString::fromUtf8(e.what())},
                          Err_connection_server, all, this);
    error.Log();
  }
}

// Takes out the one message that carries server answers and leaves the others to the base form.
int64_t TvtEditForm::HandleMessage(const TWindowMessage& message) {
  if (message.Msg == WM_PENDING_CALLBACK) return PendingThreadCallBack(message);
  return TvtForm::HandleMessage(message);
}

int64_t TvtEditForm::PendingThreadCallBack(const TWindowMessage& message) {
  TThreadProgressInfo info;
  const std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  TThreadPool* pool = ServerServices().Pool;
  // The job name tells which request is answered. If the thread is already gone, the text sent
  // with the message stands in for it.
  const RawUTF8 name = thread ? thread->GetJobName() : RawUTF8(info.Text);
  try {
    if (name == "legislativa") {
      if (FPendingDelete) {
        if (FPendingDelete->GetRequestState() != rsOk) {
          // On 503 the list closes with the result for going back; after other failures it stays
          // open with the row in place.
          if (FPendingDelete->ShowHttpFailure() == 503) {
            SetModalResult(mrDialogPrevious);
            close();
          }
        } else {
          // The server has deleted the row, so the local data follows first and the grid after it.
          // The id is read from the record before it is freed below.
          FPendingDelete->ApplyServerResult();
          if (wrap_) wrap_->DeleteRow(FPendingDelete->ID);
        }
        delete FPendingDelete;
        FPendingDelete = nullptr;
      }
    } else if (name == "findinfiles" && thread) {
      SetStatusPanel(4, QString());
      // An answer that comes after the check was cancelled is dropped, so it cannot revive a
      // deletion the user left. The thread is ended in either case.
      if (FPendingState == psWaiting || FPendingState == psRepeat) {
        if (thread->GetRequestState() != rsOk) {
          FPendingState = PendingStateAfterFailure(FPendingState);
        } else {
          FAnswer = thread->GetAnswerValue("result");
          FPendingState = psAnswered;
        }
      }
      if (pool) pool->TerminateProcess(thread.get());
    }
  } catch (const std::exception& e) {
    if (FPendingState == psWaiting) FPendingState = psCancelled;
    EUlvekException error({QStringLiteral("TvtEditForm.PendingThreadCallBack "), QString::fromUtf8(e.what())},
                          Err_connection_server, AllDataOfList(FData), this);
    error.Log();
  }
  unsetCursor();
  return 1;
}

// ---------------------------------------------------------------------------
// menu, double click, files, history, order

void TvtEditForm::PopupItemClick(TMenuItem* item) {
  // A hidden item does nothing, so what ApplyItemVisibility took away cannot be started from here
  // either.
  if (!item || !item->Visible) return;
  vtPopup->CloseWindows();
  // Items with this tag copy their text: the hint if there is one, otherwise the caption.
  if (item->Tag == 200000) {
    QApplication::clipboard()->setText(item->Hint.isEmpty() ? item->Caption : item->Hint);
    return;
  }
  // Lets the closed menu disappear from the screen before an editor opens and blocks the method.
  QCoreApplication::processEvents();
  // Goes through the button's own handler, so menu and edit bar do the same. A feature that is off
  // has no handler and the click has no effect.
  auto click = [](TUlvekSVGButton* b) {
    if (b && b->OnClick) b->OnClick();
  };
  switch (item->Tag) {
    case 0: click(btn_add); break;
    case 1: EditRecord(TEditSender::esAddMenu); break;
    case 2: click(btn_edt); break;
    case 3:
      // The copy shortcut belongs to the search field while that has the focus; it then takes the
      // selected text and not the row.
      if (edt_search->hasFocus()) QApplication::clipboard()->setText(edt_search->selectedText());
      else click(btn_copy);
      break;
    case 4: click(btn_del); break;
    case 6: ShowFile(); break;
    case 7: History(); break;
    case 9:
      edt_search->setFocus();
      edt_search->selectAll();
      break;
    case 10: FilterMenuClick(nullptr); break;
    default: break;  // export (8) and select (12) run through the base list's own items
  }
}

void TvtEditForm::RowDoubleClick(int node) {
  if (!wrap_ || node < 0 || wrap_->NodeID(node) == -1) return;
  // Set before the call, since EditRecord and ShowFile work on the focused node. Editing takes
  // precedence where the list offers both.
  wrap_->Tree()->FocusedNode = node;
  if (FShowEditPanel) EditRecord(TEditSender::esEdit);
  else if (features_.ShowFile) ShowFile();
  dblclicktimer.start();
}

void TvtEditForm::ShowFile() {
  if (!wrap_ || !FData) return;
  const int node = wrap_->Tree()->FocusedNode;
  if (node < 0) return;
  FActiveNode.DataSet = FData;
  FActiveNode.Node = node;
  FillActiveNode(FActiveNode, *wrap_->Tree());
  const int64_t id = wrap_->NodeID(node);
  const auto table = static_cast<LoadData>(FData->Table);
  tState* state = State();
  if (table == ldMSDSI) {
    // A row of this table belongs to an entry of another one. The caller's value names that entry,
    // and 0 means it was not given, so the row's own id is used. The schema is then that of the
    // entry.
    const int64_t owner = FCallerValue != 0 ? FCallerValue : id;
    RawUTF8 schema;
    if (TAllData* all = AllDataOfList(FData))
      if (TBasicData* items = all->GetObject(ldMSDS)) schema = items->GetRowSchema(owner);
    TStaticActions::ShowVtFile(this, table, {}, schema, ldNone, owner, id);
  } else {
    TStaticActions::ShowVtFile(this, table, {}, state ? state->GetCustomerId() : RawUTF8(), ldNone, id, id);
  }
}

void TvtEditForm::History() {
  // Shares its guard with FilterMenuClick, so neither can start while the other is still open.
  if (filterGuard_ || !FData) return;
  filterGuard_ = true;
  struct TEnd {
    bool& g;
    ~TEnd() { g = false; }
  } end{filterGuard_};
  TAllData* all = AllDataOfList(FData);
  if (!all) return;
  RawUTF8 schema;
  tState* state = State();
  // The higher bit is tested first: flags of 0x180 give the customer's schema, 0x80 alone the
  // common one, and neither bit the data set's first.
  if (FFlags & 0x100) schema = state ? state->GetCustomerId() : RawUTF8();
  else if (FFlags & 0x80) schema = "ulvek";
  else schema = FData->GetSchema(0);
  bool loaded = false;
  {
    // The block ends the busy cursor before the modal window opens, which would otherwise show it
    // the whole time.
    TBusyCursor busy;
    loaded = GetDataSetHistory(*FData, schema, true, false, 0);
    if (loaded && FData->Table == ldEccs)
      if (TBasicData* info = all->GetObject(ldECCSInfo))
        GetDataSetHistory(*info, state ? state->GetCustomerId() : RawUTF8(), false, true, 0);
  }
  if (!loaded) return;
  TBasicData* log = all->GetObject(ldChangeLog);
  if (!log) return;
  // The history is an ordinary list over the change log, opened without edit flags and titled like
  // this one. It is freed before the focus returns to the grid.
  auto form = std::make_unique<TvtEditForm>(this, nullptr, 0, 0, nullptr, log);
  form->PanelTop->SetCaption(ListTitle());
  form->ShowModal();
  form.reset();
  vt->setFocus();
}

void TvtEditForm::OrderPicked() {
  // Fewer than two values have no order to choose. The new order is stored only when the dialog
  // reports success.
  if (!wrap_ || wrap_->CheckedCount() < 2) return;
  auto checked = wrap_->GetCheckedTable();
  std::vector<int64_t> order = checked ? checked->GetIDArray() : std::vector<int64_t>{};
  if (TSeam<IFilterDialogs>::Get()->OrderValues(this, dynamic_cast<TVisualData*>(FData), checked.get(), order))
    wrap_->CheckedOrder = order;
}

// ---------------------------------------------------------------------------
// filters

void TvtEditForm::FilterMenuPopup() {
  // Built again at each opening, so the items match the table shown at that moment.
  if (!FData) return;
  TStaticActions::BuildFilterMenu(vtfilterpopup->Items(), static_cast<LoadData>(FData->Table), {},
                                  [this](TMenuItem* item) { FilterMenuClick(item); });
}

void TvtEditForm::OpenFilterMenu() { vtfilterpopup->PopupAtControl(btn_filter2, 0, 0, 0); }

// Brings the bar in line with the conditions; without an active one it disappears.
void TvtEditForm::ApplyFilterBar() {
  auto* visual = dynamic_cast<TVisualData*>(FData);
  if (!visual) return;
  PanelFilter->SetCaption(ListText("flt") + QStringLiteral(": ") + FilterDescription(visual->Filters));
  PanelFilter->setVisible(HasActiveFilters(visual->Filters));
  PanelFilter->update();
}

// Carries out a choice from the filter menu. Called without an item, as the context menu does, it
// opens the filter dialog. The branches that changed the conditions go on to refresh the bar; the
// others return before it.
void TvtEditForm::FilterMenuClick(TMenuItem* item) {
  auto* visual = dynamic_cast<TVisualData*>(FData);
  if (filterGuard_ || !visual) return;
  filterGuard_ = true;
  struct TEnd {
    bool& g;
    ~TEnd() { g = false; }
  } end{filterGuard_};
  const int index = item ? AllControls().IndexOf(item) : -1;
  // The saved filter's id is kept with the item in the control registry; an item not registered
  // there gives 0.
  const int64_t registered = index >= 0 ? AllControls().Item(index)->ItemID : 0;
  const TFilterCommand command = item ? FilterCommandOfTag(item->Tag, registered)
                                      : TFilterCommand{TFilterCommandKind::fcDialog, 0};
  switch (command.Kind) {
    case TFilterCommandKind::fcDialog: {
      TFilterDialogArgs args;
      args.Owner = IsEmbedded() ? DialogMainForm() : this;
      args.DataSet = visual;
      // The dialog works on a copy, so cancelling leaves the present conditions as they are.
      args.Filters = visual->Filters;
      if (!TSeam<IFilterDialogs>::Get()->EditFilters(args)) return;
      // The old conditions are taken off before the new ones are stored, as clearing afterwards
      // would empty them too.
      ClearFilters(*visual);
      visual->Filters = std::move(args.Filters);
      {
        TBusyCursor busy;
        ApplyFilters(*visual);
      }
      break;
    }
    case TFilterCommandKind::fcSavedList: {
      // The list of saved filters gets the data set as its target and applies the choice itself,
      // so there is no bar to refresh yet.
      OpenSavedFilterList(this, static_cast<LoadData>(FData->Table), AllDataOfList(FData), [visual](QObject* form) {
        if (auto* pick = dynamic_cast<IFilterPickForm*>(form)) {
          pick->SetFilterTarget(visual);
          pick->SetViewOnly(true);
        }
      });
      return;
    }
    case TFilterCommandKind::fcSavedFilter: {
      TAllData* all = AllDataOfList(FData);
      const TSavedFilter saved = ReadSavedFilter(all ? all->GetObject(ldFilter) : nullptr, command.FilterID);
      if (!saved.Found) return;
      // A saved filter is taken whole or not at all. If one of three conditions names a missing
      // column, applying the other two would show more rows than the filter promises, so nothing
      // changes.
      bool dropped = !saved.Readable;
      TFilterRecords built;
      if (saved.Readable) BuildFilterRecords(saved.Records, FData, dropped, built);
      // a condition of the saved form that could not be read counts as one for a missing column
      dropped = dropped || saved.Dropped > 0;
      if (dropped) {
        // not a filter of this list's columns: the conditions stay as they were
        ShowListError(Err_invalid_view_for_filter, {QStringLiteral("Filter"), saved.Name});
        return;
      }
      ClearFilters(*visual);
      visual->Filters = std::move(built);
      SetFilterName(visual->Filters, saved.Name);
      {
        TBusyCursor busy;
        ApplyFilters(*visual);
      }
      break;
    }
    case TFilterCommandKind::fcNone: return;
  }
  ApplyFilterBar();
}

void TvtEditForm::FilterProgress(int done, int total) {
  SetStatusPanel(2, QStringLiteral("\u29D6  %1/%2").arg(done).arg(total));
  // Repaints the counter while a long filter runs. User input is held back, so no click can start
  // another action in the middle of the pass.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace ulvek
