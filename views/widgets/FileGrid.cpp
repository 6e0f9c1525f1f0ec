/*
 * Opens one register file in a window and shows its items in a grid with a toolbar, a filter bar
 * and status panels. The constructor does the whole opening in order: build the controls, open the
 * tables, wait until they have arrived, read the rows and bind them. The first step that fails
 * ends the opening, and the window then closes itself. FOpenState carries the state of the loading
 * between these steps. The items data set owns the binding between rows and grid, which calls back
 * into the window for cell texts, row heights and search counts, while a background thread
 * computes cell texts too.
 */
#include "views/widgets/FileGrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/ExporterSeam.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/PreviewOutput.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColViewItems.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"
#include "platform/MainThread.h"
#include "server/BackFillThread.h"
#include "server/DataModule.h"
#include "server/ItemAmounts.h"
#include "server/RegisterFiles.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "views/CellTexts.h"
#include "views/RegisterFileState.h"
#include "views/widgets/GridView.h"
#include "views/widgets/GridViewColumns.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {
namespace {

constexpr int kDefaultNodeHeight = 23;
constexpr int kPictogramSize = 45;
constexpr int kBackFillOpeningPeriodMs = 120;
constexpr int kUpdateWaitMs = 5000;


// The global update thread, none in a program without one.
std::shared_ptr<THTTPUpdateThread> GlobalUpdateThread() { return ServerServices().UpdateThread; }

void EnableGlobalUpdates(bool on) {
  if (auto thread = GlobalUpdateThread()) thread->SetEnabled(on);
}

// Starts the global update thread and waits for its answer; its state.
TRequestState TriggerGlobalUpdate(int timeoutMs) {
  // Without a thread the answer is rsCancel, which ReadItems takes as a failed update when it
  // needs one to get any rows. The thread stays enabled afterwards, so a call during the opening
  // ends the pause Construct has set.
  auto thread = GlobalUpdateThread();
  if (!thread) return rsCancel;
  thread->SetEnabled(true);
  return thread->TriggerAndWait(true, timeoutMs);
}

TUlvekStatusBar* HostStatusBar(IFileGridHost* host) { return host ? host->StatusBar() : nullptr; }

}  // namespace

// --- the text keys and the caption record ----------------------------------

const std::vector<RawUTF8>& FileGridTextKeys() {
  // ReadTexts selects exactly these keys and Text searches them by name, so the order is free, but
  // a key that is not listed here makes Text return an empty string.
  static const std::vector<RawUTF8> keys = {
      "cascade",     "tile",     "vtempty",     "items",  "selected", "deldlg",     "btn_aou",
      "btn_view",    "searched", "columns",     "all",    "flt",      "btn_filter", "fltcancel",
      "popup_words", "btn_file", "btn_company", "fixcol", "unfixcol", "fhistory",   "all"};
  return keys;
}

// The index serves both Values and Labels of the caption record, so the four labels given to
// InitCaptionRecord have to come in this order: company, file, view, workplace. Any other table
// falls into slot 0.
int CaptionIndex(LoadData table) {
  switch (table) {
    case ldCompany: return 0;
    case ldtable0: return 1;
    case ldView: return 2;
    case ldaou0: return 3;
    default: return 0;
  }
}

void InitCaptionRecord(TCaptionRecord& record, TTableData* itemsData, const RawUTF8& allText,
                       const std::array<QString, 4>& labels) {
  record.ItemsData = itemsData;
  record.AllText = allText;
  // Emptied values make the next CaptionText read each slot anew, since an empty slot counts as
  // not yet read.
  record.Values = {};
  record.Labels = labels;
}

namespace {

// The value of a slot read anew.
RawUTF8 ReadCaptionValue(const TCaptionRecord& record, int slot) {
  // A missing object, row or setting gives an empty string, and so does an exception; CaptionText
  // leaves such a part out instead of failing.
  TAllData* all = GetAllData();
  TTableData* items = record.ItemsData;
  if (!all || !items) return {};
  try {
    switch (slot) {
      case 0: {
        tState* state = AppState();
        TBasicData* companies = all->GetObject(ldCompany);
        if (!state || !companies) return {};
        auto row = companies->SelectByID({"n"}, 0, state->ActiveCompany.load());
        return row && row->HasRows() ? RawUTF8(row->GetU(1, "n")) : RawUTF8();
      }
      case 1: return QToUtf8(items->Name);
      case 2: {
        const int64_t view = CurrentViewID(items->Table);
        TBasicData* views = all->GetObject(ldView);
        if (view == kNoView || !views) return {};
        auto row = views->SelectByID({"n"}, 0, view);
        return row && row->HasRows() ? RawUTF8(row->GetU(1, "n")) : RawUTF8();
      }
      case 3: {
        const int64_t workplace = CurrentWorkplaceID(items->Table);
        // Tested before the negative ids below, so that the choice of all workplaces gets its text
        // whatever value the constant has.
        if (workplace == kAllWorkplaces) return record.AllText;
        TBasicData* list = all->GetObject(items->PairedAouList());
        if (workplace < 0 || !list) return {};
        auto row = list->SelectByID({"aou"}, 0, workplace);
        return row && row->HasRows() ? RawUTF8(row->GetU(1, "aou")) : RawUTF8();
      }
      default: return {};
    }
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// Joins one part for each table with a comma. Values are kept in the record between calls, so a
// change of company, view or workplace shows only after a call with refresh.
QString CaptionText(TCaptionRecord& record, const std::vector<LoadData>& tables, bool refresh, bool withAll, bool bold,
                    bool withLabel) {
  QStringList parts;
  for (LoadData table : tables) {
    const int slot = CaptionIndex(table);
    RawUTF8& value = record.Values[static_cast<size_t>(slot)];
    if (refresh || value.empty()) value = ReadCaptionValue(record, slot);
    if (value.empty()) continue;
    // With company, file and workplace asked for, all workplaces chosen and withAll off, the
    // caption has two parts instead of three.
    if (slot == 3 && !withAll && value == record.AllText) continue;
    QString text = Utf8ToQ(value);
    // the values are data: shown as text in labels that read markup
    if (bold) text = QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped());
    // Added after the escaping, so the label itself is neither bold nor escaped.
    if (withLabel) text = record.Labels[static_cast<size_t>(slot)] + text;
    parts << text;
  }
  return parts.join(QStringLiteral(", "));
}

// --- the binding ---------------------------------------------------------------

TFileGridBinding::TFileGridBinding(TFileGrid* window, LoadData itemsTable)
    : TVgWrap(nullptr, nullptr, itemsTable), window_(window) {}

// The kind arrives as a byte and is the table's LoadData value. False means that there is no
// window to pass the update to.
bool TFileGridBinding::RemoteUpdate(uint8_t kind, const TUpdateRecord& update) {
  if (!window_) return false;
  window_->RemoteUpdate(static_cast<LoadData>(kind), update);
  return true;
}

// --- construction ----------------------------------------------------------------

TFileGrid::TFileGrid(IFileGridHost* host, int64_t fileId, QWidget* parent)
    : TUlvekAppForm(parent), host_(host), FFileID(fileId) {
  // Closing deletes the object, which is why a failed opening must not call close() directly from
  // the constructor; see FailOpening.
  setAttribute(Qt::WA_DeleteOnClose);
  // Has to exist before Construct, because the loading and background threads are handed target_
  // to report to, and the wait for the tables depends on such a message.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });
  BuildControls();
  Loaded();
  Construct();
}

TFileGrid::~TFileGrid() {
  // a window freed without its close (the program ends) still lets go of its tables
  if (!FClosed) FormClose();
  // Released after FormClose, so the target still exists while the tables and threads are being
  // let go.
  target_.reset();
}

void TFileGrid::BuildControls() {
  resize(900, 600);
  PanelEdit = MakeAligned<TUlvekPanel>(this, "PanelEdit", TAlign::alTop, 41);
  LabelPanel1 = MakeAligned<TLabelPanel>(PanelEdit, "LabelPanel1", TAlign::alLeft, 560);
  const std::pair<const char*, TUlvekSVGButton**> buttons[] = {
      {"btn_add", &btn_add},   {"btn_edt", &btn_edt},   {"btn_del", &btn_del},
      {"btn_copy", &btn_copy}, {"btn_move", &btn_move}, {"btn_multiple", &btn_multiple}};
  // Pairs with the buttons above by position: the third name, remove, goes to btn_del. A button
  // added to one list needs its image at the same place in the other.
  const char* images[] = {"add", "edit", "remove", "copy", "cut", "more"};
  int i = 0;
  for (const auto& [name, slot] : buttons) {
    *slot = MakeAligned<TUlvekSVGButton>(LabelPanel1, name, TAlign::alLeft, 90);
    (*slot)->SetImageName(QString::fromLatin1(images[i++]));
    SetAlignMargins(*slot, QMargins(3, 4, 3, 4));
  }
  // Starting captions only; OpenTables runs TranslateComponents over the whole window once the
  // translator's texts are at hand.
  btn_add->SetCaption(QStringLiteral("Nová"));
  btn_edt->SetCaption(QStringLiteral("Upravit"));
  btn_del->SetCaption(QStringLiteral("Smazat"));
  btn_copy->SetCaption(QStringLiteral("Kopírovat"));
  btn_move->SetCaption(QStringLiteral("Přesunout"));
  btn_multiple->SetCaption(QStringLiteral("Hromadně"));
  btn_multiple->DropDownButton = true;
  LabelPanel3 = MakeAligned<TLabelPanel>(PanelEdit, "LabelPanel3", TAlign::alClient);
  LabelPanel4 = MakeAligned<TLabelPanel>(PanelEdit, "LabelPanel4", TAlign::alRight, 10);

  PanelFilter = MakeAligned<TLabelPanel>(this, "PanelFilter", TAlign::alTop, 32);
  PanelFilter->SetTyp(TLabelPanelTyp::lptHTML);
  PanelFilter->SetAlignment(TAlignment::taLeftJustify);
  btn_filterclose = MakeAligned<TUlvekSVGButton>(PanelFilter, "btn_filterclose", TAlign::alRight, 32);
  btn_filterclose->SetImageName(QStringLiteral("close"));
  PanelFilter->setVisible(false);

  SubPanel = MakeAligned<TLabelPanel>(this, "SubPanel", TAlign::alBottom, 4);
  SubPanel->SetColor(clWhite);
  PanelBottom = MakeAligned<TUlvekPanel>(this, "PanelBottom", TAlign::alBottom, 36);
  PanelBottomLeft = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomLeft", TAlign::alClient);
  LabelPanel2 = MakeAligned<TLabelPanel>(PanelBottom, "LabelPanel2", TAlign::alRight, 120);
  btn_export = MakeAligned<TUlvekSVGButton>(LabelPanel2, "btn_export", TAlign::alClient);
  btn_export->SetImageName(QStringLiteral("export"));
  btn_export->SetCaption(QStringLiteral("Export"));

  vt = MakeAligned<TGridView>(this, "vt", TAlign::alClient);
  vt->verticalHeader()->setDefaultSectionSize(kDefaultNodeHeight);
  vt->setContextMenuPolicy(Qt::CustomContextMenu);

  vtPopup = new TUlvekMenuPopup(this);
  vtPopup->setObjectName(QStringLiteral("vtPopup"));
  SearchPopup = new TUlvekMenuPopup(this);
  SearchPopup->setObjectName(QStringLiteral("SearchPopup"));
  multipopup = new TUlvekMenuPopup(this);
  multipopup->setObjectName(QStringLiteral("multipopup"));
  // The order matters: OpenTables later gives these four items the captions of the edit, delete,
  // copy and move buttons by position.
  for (const char* name : {"multi_edit", "multi_del", "multi_copy", "multi_move"}) {
    TMenuItem* item = multipopup->Items()->Add(QString::fromLatin1(name));
    item->setObjectName(QString::fromLatin1(name));
  }
  btn_multiple->DropDownPopup = multipopup;

  // The popup and drag timers only get their intervals here. SafeTimer alone is started, before
  // the tables are opened, so its handler has to cope with data sets that are still null.
  vtPopupTimer.setInterval(30);
  vtPopupTimer.setSingleShot(false);
  dragtimer.setInterval(250);
  SafeTimer.setInterval(500);
  connect(&SafeTimer, &QTimer::timeout, this, [this] { SafeTimerTimer(); });
  SafeTimer.start();
  btn_filterclose->OnClick = [this] { btn_filtercloseClick(); };
  BuildItemPopup();
  ConnectCellPainting();
  // Both are watched because Qt sends key events to the view itself but mouse events to its
  // viewport.
  vt->installEventFilter(this);
  vt->viewport()->installEventFilter(this);
}

// Runs the opening from start to end. Every way out passes FinishOpening exactly once, which
// undoes the wait cursor and the pause of the global updates set here; a new early return has to
// call it too, as the one after the login check does.
void TFileGrid::Construct() {
  TAllData* all = GetAllData();
  tState* state = AppState();
  // 1.
  if (host_) host_->ShowStatusGlyph(kGlyphBusy);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // 2.
  if (CaptionBar()) CaptionBar()->setVisible(false);
  FClosing = FBusy = FSettingEvents = FInSearchChange = false;
  // Stays set until FinishOpening, so TableLoading answers true for the whole construction, also
  // after the tables have arrived.
  FOpening = true;
  FSavedSearchChecks.assign(1, true);
  // 3. the global synchronisation waits until the file is open
  EnableGlobalUpdates(false);
  bool ok = false;
  try {
    // 4.
    multipopup->MinWidth = btn_multiple->width() - 4;
    FStatusBar = HostStatusBar(host_);
    if (host_) host_->SetStatusHint(QString());
    btn_multiple->setVisible(true);
    // 5.
    if (host_ && host_->MainWindow()) resize(host_->MainWindowWidth(), height());
    // 6.
    if (!all || !state || !host_) throw std::runtime_error("no data module");
    // A refusal ends the opening without an error message from this method. Missing data or a
    // missing host is thrown just before, so that the catch below reports it like any other
    // failure.
    if (!CheckServerAvailable(this, false) || !state->HasRight(TUserRights{urLogin}, false, this)) {
      FailOpening();
      FinishOpening();
      return;
    }
    // The order is fixed, as each step builds on the one before: the wait needs the state that
    // OpenTables sets, and ReadItems needs the data sets found there. BindGrid runs only when all
    // three have succeeded.
    ok = OpenTables() && WaitForTables() && ReadItems();
    if (ok) BindGrid();
  } catch (const std::exception& e) {
    EUlvekException error({QStringLiteral("%1.CreateForm").arg(QString::fromLatin1(metaObject()->className())),
                           QString::fromUtf8(e.what())},
                          Err_connection_server, all, this);
    error.Log();
    error.Show();
    ok = false;
  }
  if (!ok) FailOpening();
  FinishOpening();
}

bool TFileGrid::OpenTables() {
  TAllData* all = GetAllData();
  // 7.
  FPictograms = std::make_unique<TPresizedImageList>(kPictogramSize);
  // A table reported as not filled is closed and opened once more; only a second failure reaches
  // the user.
  int result = OpenRegisterFile(FItemsTable, FWorkplaceTable, this, FFileID, target_);
  if (result == rfrNotFilled) {
    CloseRegisterFile(FItemsTable, FWorkplaceTable);
    result = OpenRegisterFile(FItemsTable, FWorkplaceTable, this, FFileID, target_);
  }
  // The result code is stored directly as the open state, apart from rfrArriving. For tables that
  // are ready at once, rfrDone therefore has to have the value of fosReady, or WaitForTables would
  // report a failure.
  FOpenState = static_cast<uint8_t>(result == rfrArriving ? fosPending : result);
  const QString className = QString::fromLatin1(metaObject()->className());
  switch (result) {
    case rfrTooMany: {
      EUlvekException error(
          {QStringLiteral("Error MaxFiles"), QStringLiteral("MaxFiles: %1").arg(TTableData::OpenRegisterTables())},
          Err_open_filelimit, all, this);
      error.Show();
      break;
    }
    case rfrNoFile: {
      CloseRegisterFile(FItemsTable, FWorkplaceTable);
      EUlvekException error({QStringLiteral("CreateForm TAllData.Add failure"), QString::number(FFileID)},
                            Err_connection_server, all, this);
      error.Log();
      error.Show();
      break;
    }
    case rfrNotFilled: {
      // Read before the tables are closed, because the name comes from the data set that the next
      // line lets go.
      const QString name = all && all->GetObject(FItemsTable) ? Utf8ToQ(all->GetObject(FItemsTable)->ServerName) : QString();
      CloseRegisterFile(FItemsTable, FWorkplaceTable);
      // the user learns why the file did not open
      EUlvekException error({className + QStringLiteral(".CreateForm"), QStringLiteral("UpdThread failure"), name},
                            Err_connection_server, all, this);
      error.Log();
      error.Show();
      break;
    }
    default: break;
  }
  // Only finished or arriving tables go on. Both table numbers are reset so that nothing later
  // addresses a table this window failed to open.
  if (result != rfrDone && result != rfrArriving) {
    FItemsTable = FWorkplaceTable = ldNone;
    return false;
  }
  // 8. a file is shown through a saved view
  TBasicData* views = all->GetObject(ldView);
  if (!views || views->GetLastRowID() == 0) {
    EUlvekException error({QStringLiteral("TFileGrid.Create"), QStringLiteral("no view")}, Err_no_valid_view, all,
                          this);
    error.Show();
    return false;
  }
  // 9.
  FItemsData = dynamic_cast<TTableData*>(all->GetObject(FItemsTable));
  FWorkplaceData = dynamic_cast<TTableData*>(all->GetObject(FWorkplaceTable));
  if (!FItemsData) return false;
  LoadTableSetting(FTableSetting, FItemsTable, {}, host_->MainWindowMaximized() ? 2 : 1, {}, all);
  SelectView(nullptr);
  SelectAou(nullptr);
  // 10.
  ReadTexts();
  SearchPopup->StatusBarVisible = true;
  SearchPopup->SetStatusBarText(Text("columns"));
  InitCaptionRecord(FCaptionTexts, FItemsData, QToUtf8(Text("all")),
                    {Text("btn_company") + QStringLiteral(": "), Text("btn_file") + QStringLiteral(": "),
                     Text("btn_view") + QStringLiteral(": "), Text("btn_aou") + QStringLiteral(": ")});
  vt->setProperty("EmptyText", QStringLiteral(" ") + Text("vtempty"));
  TranslateComponents(this, all->GetObject(ldTranslator));
  // Runs after TranslateComponents so the menu takes over the translated button captions. The
  // array follows the order in which BuildControls adds the menu items.
  const TUlvekSVGButton* captions[] = {btn_edt, btn_del, btn_copy, btn_move};
  for (int i = 0; i < multipopup->Items()->Count() && i < 4; ++i)
    multipopup->Items()->Item(i)->Caption = captions[i]->Caption();
  // 11.
  TExporterSetup setup;
  setup.ReportName = QStringLiteral("r");
  // One bit for each output, at the position of its enum value: an output with the value 3 sets 1
  // << 3 = 8.
  setup.Outputs = (1u << static_cast<int>(TPreviewOutput::pfExcel)) | (1u << static_cast<int>(TPreviewOutput::pfPdf)) |
                  (1u << static_cast<int>(TPreviewOutput::pfHTML)) | (1u << static_cast<int>(TPreviewOutput::pfTxt)) |
                  (1u << static_cast<int>(TPreviewOutput::pfPrinter));
  setup.MainButton = btn_export;
  FExporter = CreateExporter(this, setup);
  if (FExporter) FExporter->OnBeforeExport = [this] { FileGridExport(); };
  auto hint = [this](QWidget*, QObject* sender) {
    if (host_) host_->SetStatusHint(ControlHint(sender));
  };
  for (QObject* control : std::initializer_list<QObject*>{btn_filterclose, PanelFilter, this})
    SetStatusHint(control, hint, this);
  FFilterCancelText = Text("fltcancel");
  vt->verticalScrollBar()->setSingleStep(2 * kDefaultNodeHeight);
  // 12. the binding, kept by the items data set
  auto binding = std::make_unique<TFileGridBinding>(this, FItemsTable);
  // Taken before the move below empties the unique pointer. From then on the data set owns the
  // binding and binding_ only refers to it, so the window must not delete it.
  binding_ = binding.get();
  binding_->Language = AppState() ? AppState()->GetLanguage() : RawUTF8("CZ");
  FItemsData->AddGrid(std::move(binding));
  CreateBindingColumns();
  binding_->SetCheckBoxes(false);
  binding_->OnCellText = [this](int node, const RawUTF8& value, int64_t id, int column, const RawUTF8& field,
                                LoadData list) { return VTGetText(node, value, id, column, field, list); };
  binding_->OnMeasureItem = [this](int node, int&) { vtMeasureItem(node); };
  // the binding counts the rows not hidden and, of them, those its search keeps
  binding_->OnSearchResult = [this](int shown, int visible, int checked, int total) {
    OnSearchResult(shown, visible, total, checked);
  };
  // rows that a save changes are read again as the view reads its rows
  binding_->RowSource = [this](const std::vector<int64_t>& ids) -> std::unique_ptr<TSQLUlvekTableDB> {
    // Merges the rows read one by one into the first one found. Ids that the file's condition no
    // longer selects give no row and are left out; the result is null when none is left.
    std::unique_ptr<TSQLUlvekTableDB> found;
    for (int64_t id : ids) {
      std::unique_ptr<TSQLUlvekTableDB> row = ReadGridData(id);
      if (!row || !row->HasRows()) continue;
      if (!found) found = std::move(row);
      else found->MergeRows(*row);
    }
    return found;
  };
  binding_->BuildColumns();
  vt->SetBinding(binding_);
  viewGrid_ = std::make_unique<TGridViewColumns>(vt);
  // Starts inactive, since there are no rows yet. BindGrid activates it once the grid is bound.
  StartBackFill(kBackFillOpeningPeriodMs, false);
  return true;
}

bool TFileGrid::WaitForTables() {
  // 13. message 1038 ends the pending state; a large file takes a while to
  // arrive and to be merged, so the wait lasts as long as the loading thread
  // moves on, and gives up only when it has been quiet for kTableStallMs
  loadQuiet_.start();
  int waits = 0;
  while (FOpenState == fosPending) {
    // The state is not set in this loop; it changes when the loading thread's message is handled
    // during the wait.
    WaitMs(kTableWaitStep);
    ++waits;
    if (waits % 8 == 0) {
      // Progress is looked at on every eighth step only. Movement restarts the quiet clock, so a
      // slow but steady load is never cut off, however long it takes.
      if (TableLoadMoved()) loadQuiet_.restart();
      // the first second's own steps; later the thread's messages advance the bar
      if (waits <= 500 && progress_ < 50) IncStatusProgress(5);
    }
    // The state is tested again because it may have changed during the wait just done; a load that
    // has finished must not count as stalled.
    if (FOpenState == fosPending && loadQuiet_.elapsed() > kTableStallMs) break;
  }
  if (FOpenState == fosReady) return true;
  TAllData* all = GetAllData();
  const QString name = FItemsData ? Utf8ToQ(FItemsData->ServerName) : QString();
  EUlvekException error(
      {QString::fromLatin1(metaObject()->className()) + QStringLiteral(".CreateForm"),
       FOpenState == fosPending ? QStringLiteral("UpdThread timeout") : QStringLiteral("UpdThread failure"), name},
      Err_connection_server, all, this);
  error.Log();
  error.Show();
  return false;
}

// Compares the thread's progress with what the last call saw and remembers the new values, so each
// call answers for the time since the one before. With the position at 4096 and the same text on
// two calls, the second returns false.
bool TFileGrid::TableLoadMoved() {
  TThreadPool* pool = ServerServices().Pool;
  // Without a pool, a thread id or the thread itself nothing counts as movement, and the wait then
  // ends after kTableStallMs.
  if (!pool || loadThreadId_.empty()) return false;
  auto thread = std::dynamic_pointer_cast<THTTPThread>(pool->FindById(loadThreadId_));
  if (!thread) return false;
  // the bytes of the answer so far, and the table being applied
  const TThreadProgressInfo progress = thread->GetProgress();
  if (progress.Position == loadPosition_ && progress.Text == loadText_) return false;
  loadPosition_ = progress.Position;
  loadText_ = progress.Text;
  return true;
}

namespace {

// The rows of the items table the data set's fixed condition selects.
int64_t SelectedRowCount(TTableData* items) {
  if (!items) return 0;
  const auto& columns = items->Columns;
  TTexts fields, values;
  if (columns && !columns->empty()) {
    fields = (*columns)[0].FixedFields;
    values = (*columns)[0].FixedValues;
  }
  try {
    // Asks for ids only under the same fixed condition as ReadGridData, which gives ReadItems an
    // independent number to hold the rows against. An error counts as 0.
    auto ids = items->Select(fields, "", qfIDsOnly, {"id"}, values);
    return ids ? ids->RowCount() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

// Reads the rows and compares their number with a separate count. Rows may still be changing
// between the two reads, so a mismatch is read again before it becomes an error. True may also
// mean an empty file.
bool TFileGrid::ReadItems() {
  TAllData* all = GetAllData();
  // 14.
  auto read = [this] { return std::shared_ptr<TSQLUlvekTableDB>(ReadGridData().release()); };
  FGridResult = read();
  int64_t count = SelectedRowCount(FItemsData);
  // Example: 180 rows read against a count of 200. The partial result is dropped, and after 200 ms
  // both numbers are taken anew.
  if (FGridResult && FGridResult->RowCount() != count && count > 0) {
    FGridResult.reset();
    WaitMs(200);
    FGridResult = read();
    count = SelectedRowCount(FItemsData);
  } else if (!FGridResult && count == 0) {
    // No result and no selected rows. Setting the modification dates back to zero comes before the
    // update is triggered, so that the update runs with the dates already reset for both tables.
    FItemsData->SetLastModifiedDate(0, "0");
    FItemsData->SetLastModifiedDate(1, "0");
    if (FWorkplaceData) {
      FWorkplaceData->SetLastModifiedDate(0, "0");
      FWorkplaceData->SetLastModifiedDate(1, "0");
    }
    if (TriggerGlobalUpdate(kUpdateWaitMs) == rsCancel) {
      EUlvekException error({QStringLiteral("Error OpenFile: UpdThread TimeOut")}, Err_open_filelimit, all, this);
      error.Log();
      error.Show();
      return false;
    }
    FGridResult = read();
    count = SelectedRowCount(FItemsData);
  }
  // A missing result counts as 0 rows here. If the count says 200 and nothing could be read, the
  // opening stops at this point.
  if ((FGridResult ? FGridResult->RowCount() : 0) != count) {
    EUlvekException error({QString::fromLatin1(metaObject()->className()) + QStringLiteral(".CreateForm"),
                           QStringLiteral("Read data vtInitData: %1 of %2 rows")
                               .arg(FGridResult ? FGridResult->RowCount() : 0)
                               .arg(count),
                           Utf8ToQ(FItemsData->ServerName)},
                          Err_connection_server, all, this);
    error.Log();
    error.Show();
    return false;
  }
  // Both numbers agree on nothing, so the file may really be empty. One more update and read are
  // tried, and the outcome is accepted either way; BindGrid handles a null result as 0 rows.
  if (count == 0 || !FGridResult || FGridResult->RowCount() == 0) {
    FGridResult.reset();
    TriggerGlobalUpdate(kUpdateWaitMs);
    WaitMs(100);
    FGridResult = read();
  }
  IncStatusProgress(5);
  return true;
}

void TFileGrid::BindGrid() {
  // 15.
  FItemsData->OnFilterProgress = [this](int shown, int total) { OnFilterGrid(shown, total); };
  // A null result is possible here after the last read in ReadItems, hence the separate row count
  // of 0 below.
  binding_->Bind(FGridResult);
  const int rows = FGridResult ? FGridResult->RowCount() : 0;
  bool applied = false;
  if (FTableSetting.lvid > 0) {
    // Attached a first time before the saved view is applied, since the layout works on the
    // columns of the grid.
    binding_->Attach();
    applied =
        ApplyViewColumns(FTableSetting, ViewGrid(), ColumnKeys(), host_->MainWindowWidth(), CurrentViewID(FItemsTable));
  }
  if (!applied) vt->SetFixedColumns(1);
  // The widths are read back from the grid after the view has been applied. They are set again
  // below, so the saved layout survives whatever the row count and the second Attach do to the
  // columns.
  std::vector<int> widths;
  if (applied)
    for (int c = 0; c < ViewGrid().ColumnCount(); ++c) widths.push_back(ViewGrid().Width(c));
  binding_->SetRowCount(rows);
  binding_->Attach();
  for (size_t c = 0; c < widths.size(); ++c) ViewGrid().SetWidth(static_cast<int>(c), widths[c]);
  IncStatusProgress(5);
  // Only now are the rows and columns in place that the background thread works on.
  FBackFilling = true;
  if (FBackFill) FBackFill->SetActive(true);
  // Both counts are equal, as no search is active yet, so the panel shows the number of rows.
  OnSearchResult(binding_->RowCount, binding_->RowCount, 0, 0);
  hide();
  FFileTab = host_->AddFile(FItemsTable, this);
  // AddFile may already have put the window into the data panel; it is activated here only if it
  // still has no parent.
  if (!parentWidget()) ActivateGrid(host_->DataPanel());
}

// Does not close the window itself, because the constructor is still running and closing would
// delete the object under it.
void TFileGrid::FailOpening() {
  // 15. out of sight in the data screen, closed once the construction has returned
  move(x(), 10000);
  if (host_ && host_->DataPanel() && !parentWidget()) setParent(host_->DataPanel(), Qt::Widget);
  // The queued call runs when control is back in the event loop. The guarded pointer makes it do
  // nothing if the window has been deleted by then.
  QMetaObject::invokeMethod(
      this,
      [self = QPointer<TFileGrid>(this)] {
        if (self) self->close();
      },
      Qt::QueuedConnection);
}

// The common end of a successful and a failed opening. The cursor call matches the one in
// Construct; Qt keeps override cursors on a stack, so a missing or an extra call would leave the
// wrong one.
void TFileGrid::FinishOpening() {
  // 16.
  if (host_) host_->ShowStatusGlyph(kGlyphReady);
  // A step of 100 or more resets the bar instead of filling it; see IncStatusProgress.
  IncStatusProgress(100);
  EnableGlobalUpdates(true);
  QApplication::restoreOverrideCursor();
  FOpening = false;
  if (!host_) return;
  host_->ArrangeControls();
  if (isVisible() && host_->SearchEdit()) host_->SearchEdit()->setFocus();
  host_->ActivateFirstTab();
}

void TFileGrid::CreateBindingColumns() {
  if (!binding_ || !FItemsData) return;
  // Four lists are filled in one pass, so index c means the same view column in each of them. A
  // column without a caption shows its key.
  const TColViewItems& columns = FItemsData->ViewColumns;
  QStringList captions;
  std::vector<uint8_t> alignments;
  std::vector<int> widths;
  TSortArray sorts;
  for (const TColViewItem& c : columns) {
    captions << (c.Caption.empty() ? Utf8ToQ(c.Key) : Utf8ToQ(c.Caption));
    alignments.push_back(c.Alignment);
    widths.push_back(c.Width);
    sorts.push_back(c.SortType);
  }
  binding_->SetColumns(captions);
  binding_->Alignments = alignments;
  binding_->ColumnWidths = widths;
  binding_->SetSortTypes(sorts);
}

void TFileGrid::StartBackFill(int periodMs, bool active) {
  // The old thread is stopped first, so the window never holds two that fill the same table.
  StopBackFill();
  if (!FItemsData) return;
  FBackFill = std::make_shared<TvtTableBackFillThread>(FItemsData, active, periodMs, target_);
  if (TThreadPool* pool = ServerServices().Pool) pool->RegisterThread(FBackFill, this, QStringLiteral("backfill"));
}

void TFileGrid::StopBackFill() {
  if (!FBackFill) return;
  // Moved out first, so FBackFill is null before the thread is told to stop. A second call finds
  // nothing to do, and VTGetText will not wake a thread that has been given up.
  std::shared_ptr<TvtTableBackFillThread> thread = std::move(FBackFill);
  thread->SetActive(false);
  thread->Terminate();
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(thread.get());
}

void TFileGrid::ReadTexts() {
  TAllData* all = GetAllData();
  TBasicData* translator = all ? all->GetObject(ldTranslator) : nullptr;
  if (!translator) return;
  // the keys as one list, every key bound
  std::string list = "(";
  const auto& keys = FileGridTextKeys();
  // Builds one SQL list of quoted texts, such as ('cascade','tile','vtempty'), for the IN
  // condition on the key.
  for (size_t i = 0; i < keys.size(); ++i) list += (i ? "," : "") + QuoteSQLText(keys[i]);
  list += ")";
  try {
    FTexts = translator->SelectInLanguage({"n"}, false, "", "", AppState() ? AppState()->GetLanguage() : "CZ",
                                          "order by n", qfOrderBy | qfIn, {"n", "t"}, {list});
  } catch (const std::exception&) {
    // A failed read is not reported: Text then returns empty strings and the window opens without
    // these labels.
    FTexts.reset();
  }
}

QString TFileGrid::Text(const RawUTF8& key) const {
  if (!FTexts) return {};
  const int n = FTexts->FieldIndex("n"), t = FTexts->FieldIndex("t");
  if (n < 0 || t < 0) return {};
  // Data rows count from 1 up to and including RowCount. The keys are few, so a plain search is
  // enough.
  for (int r = 1; r <= FTexts->RowCount(); ++r)
    if (FTexts->GetU(r, n) == key) return FTexts->GetString(r, t);
  return {};
}

// Reads all rows of the file, or with a positive onlyId the one row under the same condition plus
// its id. Reading both the same way keeps a refreshed row in the same columns as the rest. The
// caller gets null on failure.
std::unique_ptr<TSQLUlvekTableDB> TFileGrid::ReadGridData(int64_t onlyId) {
  if (!FItemsData) return nullptr;
  // the view's keys; a computed column reads the key it is computed from
  TTexts keys = ViewColumnNames(FItemsData->ViewColumns);
  TRawUTF8Array columns(keys.begin(), keys.end());
  const RawUTF8 mapped = MapColumnsToDataKeys(columns);
  TTexts fields = keys;
  // An empty mapping means that the view's own keys serve as data keys.
  if (!mapped.empty()) {
    TRawUTF8Array dataKeys = JSONArrayToRawUTF8Array(mapped);
    fields.assign(dataKeys.begin(), dataKeys.end());
  }
  // each result column named by its view column (a key that is no safe name reads as NULL)
  const TTexts& resultColumns = fields;
  TTexts aliases = keys;
  // Gives both lists the same length, as field and alias belong together by position.
  aliases.resize(fields.size());
  TTexts fixedFields, fixedValues;
  if (FItemsData->Columns && !FItemsData->Columns->empty()) {
    fixedFields = (*FItemsData->Columns)[0].FixedFields;
    fixedValues = (*FItemsData->Columns)[0].FixedValues;
  }
  // Added to the fixed condition rather than replacing it, so a row that has left the file's
  // selection is not found.
  if (onlyId > 0) {
    fixedFields.push_back("id");
    fixedValues.push_back(std::to_string(onlyId));
  }
  std::unique_ptr<TSQLUlvekTableDB> result;
  try {
    const nlohmann::ordered_json names = aliases;
    result = FItemsData->Select(fixedFields, names.dump(), qfAliasesFromSQL, resultColumns, fixedValues);
  } catch (const std::exception&) {
    result.reset();
  }
  // For a single row a failure is not logged, and an empty result is passed on; the RowSource
  // callback skips both.
  if (onlyId > 0) {
    if (result && !result->Failed) result->IDColumnHide();
    return result && !result->Failed ? std::move(result) : nullptr;
  }
  // No rows are a failure only if the data set has rows to offer. A table that is really empty
  // returns an empty result, which ReadItems tells apart from null.
  if (!result || result->Failed || (result->RowCount() == 0 && FItemsData->UpdateRowCount() > 0)) {
    EUlvekException error({QString::fromLatin1(metaObject()->className()) + QStringLiteral(".CreateForm"),
                           QStringLiteral("Read data vtInitData"), Utf8ToQ(FItemsData->ServerName)},
                          Err_connection_server, GetAllData(), this);
    error.Log();
    return nullptr;
  }
  // the row ids go with the rows, not into a column of the grid
  result->IDColumnHide();
  return result;
}

// --- status panels -------------------------------------------------------------------

TUlvekStatusBar* TFileGrid::Status() const { return FStatusBar ? FStatusBar : HostStatusBar(host_); }

TLabelPanel* TFileGrid::StatusPanel(int index) const {
  TUlvekStatusBar* bar = Status();
  return bar ? bar->ListItem(index) : nullptr;
}

namespace {

void SetPanelHTML(TLabelPanel* panel, const QString& html) {
  if (!panel) return;
  // Sets the type only when it differs; this also turns a panel showing a progress bar back into
  // text.
  if (panel->Typ() != TLabelPanelTyp::lptHTML) panel->SetTyp(TLabelPanelTyp::lptHTML);
  panel->SetCaption(html);
}

}  // namespace

// Advances the bar in the third status panel, turning the panel into a bar on the first step. A
// step of 100 or more ends it: the panel becomes text again, narrow, and the count starts from 0.
void TFileGrid::IncStatusProgress(int step) {
  TLabelPanel* panel = StatusPanel(2);
  if (!panel) return;
  if (step >= 100) {
    progress_ = 0;
    panel->SetTyp(TLabelPanelTyp::lptHTML);
    panel->resize(20, panel->height());
    if (panel->Progress()) panel->Progress()->SetPosition(0);
    return;
  }
  if (panel->Typ() != TLabelPanelTyp::lptProgress) {
    panel->SetTyp(TLabelPanelTyp::lptProgress);
    panel->resize(80, panel->height());
  }
  // Stops at 99, so only the closing step ends the bar: 97 plus 5 gives 99, not 102.
  progress_ = std::min(99, progress_ + step);
  if (panel->Progress()) panel->Progress()->SetPosition(progress_);
}

void TFileGrid::OnFilterGrid(int shown, int total) {
  SetPanelHTML(StatusPanel(2), QStringLiteral("%1: %2/%3").arg(Text("flt")).arg(shown).arg(total));
}

// Shows the row count in the second panel and the search result in the third. With 120 rows of
// which 7 are kept, the third shows 7 after its label; with all rows kept it is emptied.
void TFileGrid::OnSearchResult(int count, int shown, int ignored, int checked) {
  (void)ignored;
  (void)checked;
  const RawUTF8 language = AppState() ? AppState()->GetLanguage() : RawUTF8("CZ");
  SetPanelHTML(StatusPanel(1),
               QStringLiteral("%1 %2").arg(count).arg(Utf8ToQ(PluralForm(QToUtf8(Text("items")), count, language))));
  // Left alone while it is a progress bar, as during the opening, or the text would replace the
  // bar halfway.
  if (TLabelPanel* p2 = StatusPanel(2); p2 && p2->Typ() != TLabelPanelTyp::lptProgress)
    SetPanelHTML(p2, shown == count ? QString() : QStringLiteral("%1: %2").arg(Text("searched")).arg(shown));
}

// Works out which columns draw pictures after their text and passes two of the marks on to the
// binding. Pictograms need both the setting and the column, the sheet mark only the column. Call
// it again when the view's columns or the settings change.
uint8_t TFileGrid::SetAfterCellCols() {
  FAfterCellCols = 0;
  if (!FItemsData) return 0;
  // pictures of pictograms and labels, as the application's settings ask
  const bool adr = DataModul ? DataModul->AppSetting.ADRSymbol : true;
  const bool ghs = DataModul ? DataModul->AppSetting.GHSSymbol : true;
  const TColViewItems& columns = FItemsData->ViewColumns;
  if (adr && IndexOfViewColumn(columns, "adr") >= 0) FAfterCellCols |= accADR;
  if (ghs && IndexOfViewColumn(columns, "ghs") >= 0) FAfterCellCols |= accGHS;
  if (IndexOfViewColumn(columns, "bl") >= 0) FAfterCellCols |= accSheet;
  if (binding_) {
    binding_->GHSSymbol = (FAfterCellCols & accGHS) != 0;
    binding_->ADRSymbol = (FAfterCellCols & accADR) != 0;
  }
  return FAfterCellCols;
}

TTexts TFileGrid::ColumnKeys() const { return FItemsData ? ViewColumnNames(FItemsData->ViewColumns) : TTexts(); }

void TFileGrid::StoreLayout() {
  // Without a current view there is nothing to store the widths under.
  if (!FItemsData || !vt || CurrentViewID(FItemsTable) == kNoView) return;
  StoreViewColumns(FTableSetting, ViewGrid(), ColumnKeys(), host_ ? host_->MainWindowWidth() : width(),
                   CurrentViewID(FItemsTable));
}

IViewGrid& TFileGrid::ViewGrid() {
  // Made on demand, because callers may ask before OpenTables has created it.
  if (!viewGrid_) viewGrid_ = std::make_unique<TGridViewColumns>(vt);
  return *viewGrid_;
}

// --- cells -------------------------------------------------------------------------

QString TFileGrid::VTGetText(int node, const RawUTF8& value, int64_t id, int column, const RawUTF8& field,
                             LoadData list) {
  // the background fill computes the same texts: it waits while a painted cell asks
  std::shared_ptr<TvtTableBackFillThread> fill = FBackFill;
  // (a pass under way is not waited for: it works on copied rows)
  const bool wasActive = fill && fill->Active() && !fill->InPass();
  if (wasActive) fill->SetActive(false);
  QString text;
  try {
    // A node number outside the tree gives a null node, and the text is still asked for by value
    // and id.
    TGridNode* gridNode = binding_ && node >= 0 && node < static_cast<int>(binding_->Tree()->Nodes.size())
                              ? &binding_->Tree()->Nodes[static_cast<size_t>(node)]
                              : nullptr;
    text = TItemTexts::GetCellText(gridNode, value, {}, FItemsData, list == ldNone ? FItemsTable : list, field, column,
                                   id);
  } catch (const std::exception&) {
    text.clear();
  }
  // Resumed only if it is still the window's thread; one that was stopped or replaced meanwhile
  // must stay off. The local shared pointer keeps it alive until then.
  if (wasActive && fill == FBackFill) fill->SetActive(true);
  return text;
}

// --- IFileGrid -----------------------------------------------------------------------

void TFileGrid::ShowInMainWindow(QWidget* host) { ActivateGrid(host); }
void TFileGrid::HideFromMainWindow() { DeactivateGrid(); }

bool TFileGrid::FilterActive() const {
  if (!FItemsData) return false;
  return std::any_of(FItemsData->Filters.begin(), FItemsData->Filters.end(),
                     [](const TFilterRecord& f) { return f.Active; });
}

void TFileGrid::CloseFilter() { btn_filtercloseClick(); }

void TFileGrid::CloseGrid() {
  // Makes a second call harmless, as the window may already be on its way out. The deletion is
  // deferred because the caller may still be inside one of the window's own calls.
  if (FClosed) return;
  // the open-file list has dropped the file: the window closes unasked
  FormClose();
  deleteLater();
}

// The row the user clicked or stepped to (the view's current row), else the
// first selected one: the ribbon's modules work on the item the user sees
// focused.
int64_t TFileGrid::FocusedRowId() const {
  if (vt && binding_) {
    // A row of the view is not a node of the binding, so it is translated first. If that gives a
    // negative node, the binding's own focused row is used, and -1 without a binding.
    const QModelIndex current = vt->currentIndex();
    if (current.isValid())
      if (const int node = binding_->NodeOfRow(current.row()); node >= 0) return binding_->NodeID(node);
  }
  return binding_ ? binding_->FocusedID() : -1;
}

// True from the start of the construction, and beyond it for as long as the tables are still
// pending.
bool TFileGrid::TableLoading() const { return FOpening || FOpenState == fosPending; }

}  // namespace ulvek
