// The item editor's child grids as a user works them beyond their buttons:
// the grid menu with its copy entry, opening a sheet file, the exposure
// scenarios, the link of the sheet's address, the download messages, and the
// package unit change that converts every workplace's amounts.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/EditTypes.h"
#include "controls/LabelPanel.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUploads.h"
#include "data/files/FileUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditDetailShared.h"
#include "editors/EditorCursor.h"
#include "editors/ExpScenarioOpener.h"
#include "editors/ItemForm.h"
#include "editors/ItemUnitChange.h"
#include "platform/Seams.h"
#include "server/DataKeys.h"
#include "server/RequestState.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The grid menu's action entries: (name, tag, caption when the translator has none).
struct TChildMenuEntry {
  // Serves both as the translator key for the caption and as the entry's object name, which
  // vtPopupPopup matches against "popup_" and "popup_delitem" to decide what to show.
  const char* Name;
  // vtPopupClick switches on this number: 0 adds, 1 edits, 2 deletes. A new entry needs its own
  // case there, otherwise choosing it does nothing.
  int Tag;
  const char* Caption;
};
constexpr TChildMenuEntry kChildMenuEntries[] = {
    {"popup_add2", 0, "Přidat"}, {"popup_edititem", 1, "Upravit"}, {"popup_delitem", 2, "Smazat"}};

// The status panel that shows download progress.
constexpr int kDownloadPanel = 1;

}  // namespace

// Wires the grids, the sheet file button, the address link, the scenario button and the unit and
// class fields. The grids, btn_showfile1, html_url and PanelBottomLeft must exist before the call,
// while the fields looked up by name may be missing.
void TItemForm::SetupChildGridOperations() {
  vtPopup = new TUlvekMenuPopup(this);
  vtPopup->setObjectName(QStringLiteral("vtPopup"));
  for (const TChildMenuEntry& e : kChildMenuEntries) {
    QString caption = TranslatorText(e.Name);
    if (caption.isEmpty()) caption = QString::fromUtf8(e.Caption);
    TMenuItem* item = vtPopup->Items()->Add(caption, [this](TMenuItem* i) { vtPopupClick(i); });
    item->setObjectName(QString::fromLatin1(e.Name));
    item->Tag = e.Tag;
  }
  for (QTableWidget* grid : {aouvt, msdsvt, pcnvt, tnvt}) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { vtPopupPopup(grid, at); });
  }
  btn_showfile1->OnClick = [this] { btn_showfile1Click(); };
  // the sheet's address opens through its own handler
  disconnect(html_url, &QLabel::linkActivated, nullptr, nullptr);
  // SetupHtmlPanes connects a handler of its own to this signal, so this method has to run after
  // it. In the other order both handlers would stay connected and one click would open the address
  // twice.
  connect(html_url, &QLabel::linkActivated, this, [this](const QString& link) { html_urlHotSpotClick(link); });
  btn_expscenar = MakeAligned<TUlvekSVGButton>(PanelBottomLeft, "btn_expscenar", TAlign::alLeft, 130);
  SetAlignMargins(btn_expscenar, QMargins(0, 8, 6, 8));
  QString scenarios = TranslatorText("btn_expscenar");
  btn_expscenar->SetCaption(scenarios.isEmpty() ? QStringLiteral("Expoziční scénáře") : scenarios);
  btn_expscenar->OnClick = [this] { btn_expscenarClick(); };
  // only a stored item has scenarios
  btn_expscenar->setVisible(ItemID > 0);
  // The wider panel leaves room for the scenario button, which is hidden while ItemID is 0 or
  // less.
  PanelBottomLeft->setFixedWidth(ItemID > 0 ? 260 : 120);
  Realign(PanelBottomLeft);
  if (auto* unit = findChild<TUlvekComboList*>(QStringLiteral("cmb_jn"))) {
    // The starting unit is the first value cmb_jnChange can fall back to, so the combo must
    // already hold the item's unit here.
    LastUnit = unit->text();
    unit->OnChange = [this](TUlvekComboList* c) { cmb_jnChange(c); };
  }
  if (auto* cls = findChild<TUlvekEdit*>(QStringLiteral("edt_class"))) {
    // A key that ClassKeyDown reports as handled is set to 0 through the reference, so the edit
    // gets no key back to process.
    cls->OnKeyDown = [this](TUlvekEdit*, int& key) {
      if (ClassKeyDown(key)) key = 0;
    };
    // the classes are picked as class/H-statement pairs
    TControlData* data = editdetail::Entry(cls);
    data->ControlKind = static_cast<uint8_t>(ldCustomClass);
    data->OnBeforePick() = [this](QObject* sender) { beforeCustomClass(sender); };
    data->OnAfterPick() = [this](QObject* sender) { AfterCustomClass(sender); };
  }
  if (auto* statements = findChild<TUlvekEdit*>(QStringLiteral("edt_h")))
    editdetail::Entry(statements)->OnSelect() = [this](QObject* pickForm) { EUHEvent(pickForm); };
  SetupWorkplaceDrag();
}

// ----- grid menu --------------------------------------------------------------------

void TItemForm::vtPopupPopup(QTableWidget* grid, const QPoint& at) {
  if (grid != pcnvt && grid != tnvt && grid != aouvt && grid != msdsvt) return;
  PopupGrid = grid;
  tState* state = GetState();
  // Without a state object the user counts as having no admin right, and the delete entry stays
  // hidden.
  const bool admin = state && state->HasRight(TUserRights{urAdmin});
  TMenuItem* root = vtPopup->Items();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Item(i);
    // The menu object is reused, and an earlier opening on a read-only item may have left its
    // entries disabled.
    item->Enabled = true;
    // The delete entry is tested first because its name also starts with "popup_" and would
    // otherwise lose the admin condition. On pcnvt none of the three action entries is shown.
    if (item->objectName() == QLatin1String("popup_delitem")) item->Visible = grid != pcnvt && admin;
    else if (item->objectName().startsWith(QLatin1String("popup_"))) item->Visible = grid != pcnvt;
  }
  // A click below the last row gives -1. The text is then empty and the selection stays as it was.
  PopupRow = grid->rowAt(at.y());
  const int column = grid->columnAt(at.x());
  const QTableWidgetItem* cell = PopupRow >= 0 && column >= 0 ? grid->item(PopupRow, column) : nullptr;
  const QString text = cell ? cell->text() : QString();
  // The edit and delete actions take their row from the grid's selection, so the clicked row has
  // to be selected before the menu opens.
  if (PopupRow >= 0) grid->selectRow(PopupRow);
  AddCopyItemMenu(text, vtPopup);
  grid->viewport()->unsetCursor();
  if (ReadOnlyMode) {
    // a read-only item offers nothing but the copy entry
    const bool copy = !text.trimmed().isEmpty();
    // This relies on the copy entry being the last one. With three actions and a copy entry the
    // count is 4, so indexes 0 to 2 are disabled and 3 stays usable. For a blank cell all entries
    // are disabled.
    for (int i = 0; i < root->Count(); ++i)
      if (!(copy && i == root->Count() - 1)) root->Item(i)->Enabled = false;
  }
  const QPoint global = grid->viewport()->mapToGlobal(at);
  vtPopup->Popup(global.x(), global.y());
}

// Runs the chosen action through the same handlers as the buttons. The tag is copied first, so the
// delayed call doesn't hold a pointer to the menu item.
void TItemForm::vtPopupClick(TMenuItem* item) {
  if (!item || !item->Visible || !item->Enabled) return;
  vtPopup->CloseWindows();
  const int tag = item->Tag;
  // the action runs once the menu is gone
  QTimer::singleShot(0, this, [this, tag] {
    if (ReadOnlyMode) return;
    switch (tag) {
      // Add and edit share one handler, which tells them apart by the object name of the button
      // passed in.
      case 0: btn_addClick(btn_add); break;
      case 1: btn_addClick(btn_edt); break;
      case 2: btn_delClick(btn_del); break;
      default: break;
    }
  });
}

// ----- files, scenarios and links ----------------------------------------------------

void TItemForm::btn_showfile1Click() {
  if (!msdsvt || SheetFileRows.empty()) return;
  const QModelIndexList selected = msdsvt->selectionModel() ? msdsvt->selectionModel()->selectedRows() : QModelIndexList();
  // With nothing selected the first sheet file is taken. The grid row is used directly as an index
  // into SheetFileRows, so both must keep the same order.
  const int row = selected.isEmpty() ? 0 : selected.front().row();
  if (row < 0 || row >= static_cast<int>(SheetFileRows.size())) return;
  const int64_t rowId = SheetFileRows[static_cast<size_t>(row)].first;
  if (rowId <= 0) return;
  // a file not saved yet is not on the server to be shown
  if (ItemID == -1 || IndexOfUploadID(Uploads, rowId) >= 0) {
    ShowError({Utf8ToQ(VariantToUTF8Text(SheetFileRows[static_cast<size_t>(row)].second.value("file", json(""))))},
              err_show_edited_msds);
    return;
  }
  // Items numbered from kFirstLocalItemId upwards are read from the customer's own schema, the
  // others from the common one. If there is no state, the common schema is kept.
  RawUTF8 schema = "ulvek";
  if (ItemID >= kFirstLocalItemId)
    if (tState* state = GetState()) schema = state->GetCustomerId();
  // the sheet files are read from the editor's working table
  if (!WriteChildTable(ldMSDSI)) return;
  TStaticActions::ShowVtFile(this, ldMSDSI, {}, schema, ldNone, ItemID, rowId);
}

void TItemForm::btn_expscenarClick() {
  if (ItemID <= 0) return;
  TSeam<IExpScenarioOpener>::Get()->OpenExpScenarios(this, ItemID, ListData);
}

void TItemForm::html_urlHotSpotClick(const QString& link) {
  // the opener refuses programs and anything outside the program's folders
  if (!link.trimmed().isEmpty()) ExecuteFile(link.trimmed());
}

// ----- download messages ---------------------------------------------------------------

int64_t TItemForm::DownloadProgressNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  TUlvekStatusBar* bar = StatusBar();
  if (TLabelPanel* panel = bar ? bar->GetPanel(kDownloadPanel) : nullptr) {
    // The reported percentage is set first and a start message then overrides it. A start with 0
    // percent therefore shows 20, while a start with 100 leaves the panel type as it was.
    if (panel->Progress()) panel->Progress()->SetPosition(info.Percent);
    if (info.Kind == pkStarted) {
      if (info.Percent < 100) panel->SetTyp(TLabelPanelTyp::lptProgress);
      if (panel->Progress()) panel->Progress()->SetPosition(20);
    } else if (info.Kind == pkFinished || info.Kind == pkFailed) {
      panel->SetTyp(TLabelPanelTyp::lptText);
    }
  }
  if (bar) bar->update();
  return 1;
}

// Ends a download: a good result opens the file named in the message, an error is shown. The panel
// goes back to text unless the state is rsRequest.
int64_t TItemForm::FinishDownloadNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  if (info.State == rsOk) {
    ExecuteFile(Utf8ToQ(info.Text));
  } else if (info.State == rsError) {
    // the position carries the error kind; below 5 the server was not reached
    const int code = info.Position >= Err_connection_server ? static_cast<int>(info.Position) : Err_connection_server;
    ShowError({QStringLiteral("FinishDownloadNotification"), Utf8ToQ(info.Text)}, code);
  }
  TUlvekStatusBar* bar = StatusBar();
  if (info.State != rsRequest)
    if (TLabelPanel* panel = bar ? bar->GetPanel(kDownloadPanel) : nullptr) panel->SetTyp(TLabelPanelTyp::lptText);
  if (bar) bar->update();
  return 1;
}

// ----- unit change ----------------------------------------------------------------------

void TItemForm::cmb_jnChange(QObject* sender) {
  // Converts all workplace rows to the new package size, or restores the old unit if that fails.
  // The method also accepts senders other than the unit combo, and the difference matters further
  // down.
  if (Initialising || IsLibraryItem || ReadOnlyMode) return;
  auto* unit = findChild<TUlvekComboList*>(QStringLiteral("cmb_jn"));
  auto* size = findChild<TUlvekEdit*>(QStringLiteral("edt_baleni"));
  if (!unit) return;
  const QString unitText = unit->text().trimmed();
  auto refuse = [this, unit](const QStringList& parts, int code) {
    // the unit shown stays the one the amounts were converted with
    const bool wasBusy = Initialising;
    // While this flag is set, a change event fired by restoring the combo returns at the top of
    // cmb_jnChange. The earlier value is put back afterwards, so an outer initialisation isn't
    // ended too soon.
    Initialising = true;
    // If the old unit isn't in the list the index is -1, and the text set afterwards still shows
    // it.
    const int at = unit->Items().indexOf(LastUnit);
    unit->SetItemIndex(at);
    unit->setText(LastUnit);
    Initialising = wasBusy;
    ShowError(parts, code);
  };
  const double packageSize = size ? ParseEditNumber(size->text(), 0, LocalFormatSettings()) : 0;
  const std::optional<double> factor = PackageSizeInBaseUnit(QToUtf8(unitText), packageSize);
  if (!factor) {
    // a package size typed for an item of an unknown unit converts nothing
    if (sender != unit) {
      LogEditorError("workplace amounts not converted: unknown unit " + QToUtf8(unitText));
      return;
    }
    refuse({unitText}, Err_invalid_value);
    return;
  }
  // The conversion works on the table, not on WorkplaceRows. When it fails the table isn't read
  // back, so the form keeps its unconverted amounts.
  TBasicData* workplaces = WriteChildTable(ldAouI);
  if (!workplaces) {
    refuse({QStringLiteral("aou")}, Err_data_parse);
    return;
  }
  const TUnitChangeResult result = ConvertWorkplaceRows(*workplaces, *factor);
  if (!result.Ok) {
    refuse({Utf8ToQ(result.Argument)}, result.Error);
    return;
  }
  ReadChildTable(ldAouI);
  // Set only after a successful conversion, because a later refusal returns to this unit and it
  // must match the stored amounts.
  LastUnit = unitText;
  SetupGrids();
  RefreshWorkplaceSums();
  // the amounts decide the under-limit transport texts
  RefreshTransport();
  // The field change is reported here only for the unit combo, not for other senders.
  if (sender == unit) FieldChange(unit);
}

}  // namespace ulvek
