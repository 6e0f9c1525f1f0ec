// The main window's ribbon and list tiles: the actions they carry, the
// drop-down menus of the ribbon buttons, the dispatch of a clicked button,
// tile or menu item to its list or module window, the register-file menu's
// choice, the UFI decoder and the change history of the active file.

#include <QApplication>
#include <QMenu>
#include <exception>
#include <memory>

#include "controls/ButtonedEdit.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "server/DataModule.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/TableLookups.h"
#include "server/UfiLookups.h"
#include "shell/CentralMenu.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "shell/ModuleWindows.h"
#include "views/ChangeReactions.h"
#include "views/RegisterFileState.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/FileGridHost.h"

namespace ulvek {
namespace {

// The view options every list of the ribbon starts with.
constexpr int kListViewOptions = 0x403D;
// The list flags of a list narrowed to the user's companies (an id list, typed values).
constexpr int kCompanyListFlags = 0x210;
// The change log opens without its edit bar.
constexpr uint32_t kChangeLogFlags = 0x5000;

// Busy flag, busy cursor and type-ahead text of one menu action: cleared
// again in every outcome.
class TBusyAction {
 public:
  // The cursor goes onto Qt's stack of override cursors, so code that pops it while the action
  // runs must push one again before the destructor pops its own.
  TBusyAction(TMainForm* form, bool cursor) : form_(form), cursor_(cursor) {
    TypeAheadText().clear();
    form_->SetBusy(true);
    if (cursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyAction() {
    if (cursor_) QApplication::restoreOverrideCursor();
    form_->SetBusy(false);
    TypeAheadText().clear();
  }
  // A copy would run the destructor twice, popping a cursor that belongs to someone else and
  // ending the busy state early.
  TBusyAction(const TBusyAction&) = delete;
  TBusyAction& operator=(const TBusyAction&) = delete;

 private:
  TMainForm* form_;
  bool cursor_;
};

void ShowMenuError(TError code, QObject* owner, const QStringList& parts = {}) {
  // The exception object is built only to log and show the message; it is never thrown, so the
  // caller has to return by itself.
  EUlvekException error(parts, code, GetAllData(), owner);
  error.Log();
  error.Show();
}

QString ControlCaption(QObject* sender) {
  // Menu captions carry '&' as the shortcut mark, so "&Labels" becomes "Labels". A tile has no
  // caption here and gives an empty string.
  if (auto* item = qobject_cast<TMenuItem*>(sender)) return QString(item->Caption).remove(QLatin1Char('&'));
  if (auto* button = qobject_cast<TUlvekSVGButton*>(sender)) return button->Caption();
  return {};
}

// The company list of the user as an SQL list of ids: "(1,2)".
RawUTF8 CompanyIdList(const TUser& user) {
  // An empty company list would give "()", so the caller asks for the list only when the user has
  // companies.
  RawUTF8 list = "(";
  for (size_t i = 0; i < user.Companies.size(); ++i) list += (i ? "," : "") + std::to_string(user.Companies[i]);
  return list + ")";
}

// The real answers of the item rules: the active file's item asked in its table.
TItemFacts ProgramItemFacts() {
  TItemFacts facts;
  // The store is fetched at the moment of the question, not when the rules are built, and a
  // missing store answers false.
  facts.HasAdrEntry = [](LoadData table, int64_t item) {
    TAllData* all = GetAllData();
    return all && HasAdrEntry(all->GetObject(table), item);
  };
  facts.IsChesRelevant = [](LoadData table, int64_t item) {
    TAllData* all = GetAllData();
    return all && IsChesRelevant(all->GetObject(table), item);
  };
  return facts;
}

// The open register file of the active tab; none without one.
const TFileTab* ActiveFile(const TMainForm& form) {
  if (!form.Metro() || !form.TabSetData) return nullptr;
  const int tab = form.TabSetData->ActiveTabIndex();
  const auto& files = form.Metro()->Files()->Files();
  // Tab index and position in the file list are the same number. The pointer leads into that list,
  // so it must not be kept across a call that opens or closes files.
  return tab >= 0 && tab < static_cast<int>(files.size()) ? &files[static_cast<size_t>(tab)] : nullptr;
}

}  // namespace

void TMainForm::InitControls() {
  for (const TControlAction& action : ControlActions()) {
    // Actions are matched to controls by object name; an action whose control this window lacks is
    // skipped.
    QObject* control = findChild<QObject*>(QString::fromLatin1(action.Control));
    if (!control) continue;
    // Stores the action on the control itself, where ReadControlAction finds it again at the
    // click.
    SetControlAction(control, action);
    if (auto* button = qobject_cast<TUlvekSVGButton*>(control)) {
      if (action.Trigger == TActionTrigger::atDropDown) {
        button->DropDownButton = true;
        button->OnClick = [this, button] { CentralDropDown(button); };
      } else {
        button->OnClick = [this, button] { CentralMenuClick(button); };
      }
    } else if (auto* tile = qobject_cast<TUlvekHTMLPanel*>(control)) {
      tile->OnClick = [this, tile] { CentralMenuClick(tile); };
    }
  }
  ShowRibbonImages();
}

void TMainForm::ShowRibbonImages() {
  for (const TRibbonLook& look : RibbonLooks()) {
    auto* button = findChild<TUlvekSVGButton*>(QString::fromLatin1(look.Control));
    if (!button) continue;
    button->SetSVG(RibbonIcon(look.Icon, ToQColor(button->ColorFont).name()));
    // Only an empty caption is filled, so a caption already set survives another run of this
    // method.
    if (button->Caption().isEmpty()) button->SetCaption(QString::fromUtf8(look.Caption));
  }
}

void TMainForm::CentralDropDown(TUlvekSVGButton* sender) {
  if (!sender || !CheckServerAvailable(this, false)) return;
  TAllData* all = GetAllData();
  tState* state = AppState();
  // The company table serves as the sign that the base data is there; without it the user gets the
  // connection error instead of a menu.
  if (!all || !state || !all->GetObject(ldCompany)) {
    ShowMenuError(Err_connection_server, this, {QStringLiteral("CentralDropDown")});
    return;
  }
  // the module buttons are placed again after the menu, whatever happened
  struct TPlaceAfter {
    TMainForm* form;
    ~TPlaceAfter() { form->SetMainMenuButtonPositions(); }
  } placeAfter{this};
  const TReadAction action = ReadControlAction(sender);
  // Only the company menu asks for the login right before opening. The file and module items of
  // the other menus are checked when clicked, in menuPopupClick and CentralMenuClick.
  if (action.Table == ldCompany && !state->HasRight({urLogin}, false, this)) return;

  TDropDownContext context;
  context.All = all;
  context.User = state->GetActiveUser();
  context.ActionType = action.Type;
  if (const TFileTab* file = ActiveFile(*this)) context.ActiveTable = file->Table;
  // View and workplace belong to a register file, so they stay at their defaults when no file tab
  // is active.
  if (context.ActiveTable != ldNone) {
    context.SelectedView = CurrentViewID(context.ActiveTable);
    context.SelectedWorkplace = CurrentWorkplaceID(context.ActiveTable);
  }
  // The handlers live in the menu model and may be called late; the guarded pointer turns null
  // with the window, and the click then does nothing.
  QPointer<TMainForm> self(this);
  context.FileClick = [self](TMenuItem* item) {
    if (self) self->menuPopupClick(item);
  };
  context.ModuleClick = [self](TMenuItem* item) {
    if (self) self->CentralMenuClick(item);
  };
  context.UfiClick = [self](TMenuItem*) {
    if (self) self->DecodeUFI();
  };
  // the active file's window lends its handlers
  const TFileGridEvents& events = GridHost()->GridEvents();
  context.ViewClick = events.View;
  context.WorkplaceClick = events.Workplace;
  context.FilterClick = events.Filter;

  if (!menuModel_) menuModel_ = std::make_unique<TMenuItem>();
  try {
    // On failure the method leaves before the popup is touched, so the popup keeps its former
    // items.
    if (!BuildDropDown(menuModel_.get(), action.Table, context)) {
      TUlvekLog::Family().Add(sllWarning, "no drop-down for table " + std::to_string(action.Table));
      return;
    }
  } catch (EUlvekException& e) {
    e.Log();
    e.Show();
    return;
  }
  // The old actions, those of submenus included, leave the control registry before clear() deletes
  // them; otherwise the registry would keep pointers to dead objects.
  std::vector<const QObject*> old;
  for (QAction* a : menupopup->findChildren<QAction*>()) old.push_back(a);
  if (!old.empty()) AllControls().RemoveControls(old);
  menupopup->clear();
  // QMenu::clear() does not delete submenus. Direct children are enough, as deeper ones go with
  // their parents, and deleteLater lets a handler still running in one finish.
  for (QMenu* sub : menupopup->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
  MirrorMenu(menuModel_.get(), menupopup);
  // popup() returns at once, so the clicks arrive after this method has ended; the model is a
  // member for that reason.
  if (!menupopup->isEmpty()) menupopup->popup(sender->mapToGlobal(QPoint(0, sender->height())));
}

void TMainForm::menuPopupClick(TMenuItem* item) {
  if (!CheckServerAvailable(this, false)) return;
  tState* state = AppState();
  if (!state || !state->HasRight({urLogin}, false, this)) return;
  // Must come before the TBusyAction: its destructor would otherwise end the busy state of the
  // action that is already running.
  if (AppBusy) return;
  TBusyAction busy(this, false);
  const TReadAction action = ReadControlAction(item);
  if (!action.Known || action.Type != kActionOpen || action.Table != ldtable0) {
    TUlvekLog::Family().Add(sllInfo, "register-file menu: an item without a file");
    return;
  }
  const int64_t fileId = action.ItemID;
  try {
    // -1 means the file is not open yet. An open file is only brought to the front, so it never
    // gets a second tab here.
    const int tab = metro_ ? metro_->Files()->TabIndexOfFile(fileId) : -1;
    if (tab >= 0) {
      if (metro_->Screen() != scData) metro_->ShowScreen(scData);
      TabSetData->SetActiveTabIndex(tab);
    } else {
      TSeam<IFileGridOpener>::Get()->OpenFileGrid(this, fileId);
      SetMainMenuButtonPositions();
    }
  } catch (const std::exception&) {
    LogDroppedException("opening a register file from the file menu");
  }
}

void TMainForm::CentralMenuClick(QObject* sender) {
  if (!CheckServerAvailable(this, false)) return;
  tState* state = AppState();
  if (!state || !state->HasRight({urLogin}, false, this)) return;
  TAllData* all = GetAllData();
  if (!all || !all->GetObject(ldCompany)) {
    ShowMenuError(Err_connection_server, this, {QStringLiteral("CentralMenuClick")});
    return;
  }
  TypeAheadText().clear();
  if (AppBusy) return;
  TBusyAction busy(this, true);

  const TReadAction action = ReadControlAction(sender);
  // Also keeps table numbers above the last known list out of the lookups below.
  if (!action.Known || action.Table > ldaou49) {
    TUlvekLog::Family().Add(sllWarning, "a menu action without its data or with an unknown table");
    return;
  }
  LoadData table = action.Table;
  const QString caption = ControlCaption(sender);
  uint32_t options = kListViewOptions;
  AddTableOptionFlags(table, options);
  int listFlags = 0;
  const TUser user = state->GetActiveUser();
  QString title;

  try {
    if (table == ldGHSHP) {
      // Several buttons can share this one table; the fixed filter on "typ" narrows it to the
      // clicked button's key, and the caption names the list accordingly.
      if (TBasicData* ds = all->GetObject(ldGHSHP); ds && ds->Columns) {
        SetFixedFilter(*ds->Columns, {"typ"}, {action.DataKey});
        SetTableTitle(*ds->Columns, caption.toStdString());
      }
      title = caption;
    } else if (table == ldCompany || table == ldFiles) {
      // the lists of a user restricted to some companies hold only theirs
      if (!user.Companies.empty()) {
        if (TBasicData* ds = all->GetObject(table)) {
          // The fixed filter is kept in the column information, which therefore has to be loaded
          // first.
          if (!ds->Columns) ds->LoadColumns();
          if (ds->Columns) SetFixedFilter(*ds->Columns, {table == ldCompany ? "id" : "no"}, {CompanyIdList(user)});
        }
        listFlags = kCompanyListFlags;
      }
    }

    // ldtable0 and the aou lists stand in for whichever register file is active, so they cannot be
    // opened without one.
    const bool needsFile = table == ldtable0 || IsAouList(table);
    LoadData activeTable = ldNone;
    if (needsFile) {
      if (!QApplication::activeWindow()) activateWindow();
      // Waits for the active file's table to load; the file is looked up only afterwards.
      if (!CheckActiveTableForModule()) {
        ShowMenuError(Err_open_File_needed, this);
        return;
      }
      const TFileTab* file = ActiveFile(*this);
      if (!file) {
        ShowMenuError(Err_open_File_needed, this);
        return;
      }
      activeTable = file->Table;
      // Both table ranges run in parallel. With the active file at ldtable0 + 3, adding the
      // distance ldaou0 - ldtable0 gives ldaou0 + 3, the matching aou list.
      table = IsAouList(table) ? static_cast<LoadData>(activeTable + (ldaou0 - ldtable0)) : activeTable;
    }

    // Uses the final table number, so it has to follow the mapping above. The guard below undoes
    // the placement on leaving the try block, before a caught error is shown.
    PlaceForList(table, false);
    struct TRestorePlacement {
      TMainForm* form;
      LoadData table;
      ~TRestorePlacement() { form->PlaceForList(table, true); }
    } restore{this, table};

    if (action.Type == kActionModule) {
      const TModuleWindowArgs args = ModuleArgs(action.Code, this, action.Flag, action.P1, action.P2, ActiveItemId(),
                                                activeTable, ProgramItemFacts(), caption);
      // Takes away the wait cursor while the user works in the window; it is pushed again
      // afterwards because the destructor of TBusyAction pops one.
      QApplication::restoreOverrideCursor();
      ModuleWindows().Open(args);
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (table != ldNone) {
      TBasicData* ds = all->GetObject(table);
      // A table not yet in the store is created on demand and then fetched again.
      if (!ds && all->CreateObject(table) != ldNone) ds = all->GetObject(table);
      TListWindowArgs args;
      args.Owner = this;
      args.DataSet = ds;
      args.Options = static_cast<int>(options);
      args.ListFlags = listFlags;
      args.Title = title;
      QApplication::restoreOverrideCursor();
      // Tables with a list window of their own open even without a data set; for others a missing
      // data set opens nothing.
      if (ds || HasOwnListWindow(table)) ModuleWindows().OpenList(table, args);
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
  } catch (EUlvekException& e) {
    e.Log();
    e.Show();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("CentralMenuClick: ") + e.what());
  }
  // Reached after a handled error too, but not after the early returns above.
  ArrangeControls();
}

void TMainForm::DecodeUFI() {
  const RawUTF8 entered = ShowInputDialog(QStringLiteral("UFI"), {}, this, {});
  const QString code = QString::fromStdString(entered).trimmed();
  // A cancelled or blank input ends here without a message.
  if (code.isEmpty()) return;
  const QString details = ShowUfiDetails(code.toStdString(), this);
  if (!details.isEmpty()) ShowMessageText(details, QStringLiteral("UFI"), {}, dkInformation, this);
}

void TMainForm::btn_historyClick() {
  if (AppBusy) return;
  // No wait cursor, since the busy state lasts until the user closes the change log.
  TBusyAction busy(this, false);
  tState* state = AppState();
  TAllData* all = GetAllData();
  if (!state || !all || !state->HasRight({urLogin}, false, this)) return;
  const TFileTab* active = ActiveFile(*this);
  if (!active) return;
  const TFileTab& file = *active;
  TBasicData* items = all->GetObject(file.Table);
  // Fetches the history of the active file first; the change log table is opened only when that
  // succeeds.
  if (!items || !GetDataSetHistory(*items, state->GetCustomerId(), true, false, 0)) return;
  TBasicData* log = all->GetObject(ldChangeLog);
  if (!log) return;
  // The local pointer deletes the form when the method ends, before its parent window could.
  auto form = std::make_unique<TvtEditForm>(this, nullptr, kChangeLogFlags, 0, nullptr, log);
  form->SetTopPanelText(QString::fromStdString(file.FileKey));
  form->ShowModal();
}

}  // namespace ulvek
