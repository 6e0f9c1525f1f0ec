/*
 * Copies or moves one item into another file through the central server, after asking the user for
 * the target file and whether workplaces and amounts go along. The constructor builds the panel
 * and looks the item up; Execute must follow, and does nothing if the item was not found. Execute
 * fills the file list, shows the panel inside a question dialog, sends the request on a thread of
 * its own and waits for it. The answer is then applied locally, and a synchronisation fetches the
 * workplaces when needed. LastMessage and LastRequest keep the outcome of the latest run.
 */
#include "views/widgets/CopyForm.h"

#include <QApplication>

#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekGroupBox.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonDepth.h"
#include "data/text/Utf8Qt.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "views/widgets/FileGrid.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The product code and name of the item ("" when it is gone).
bool ReadCopyItemNames(TBasicData* items, int64_t id, QString& code, QString& name) {
  // The two texts are written only on success. A failed read looks the same as a deleted item, and
  // callers stop in both cases.
  if (!items) return false;
  try {
    auto row = items->SelectByID({"prod_id", "nazev_prod"}, 0, id);
    if (!row || !row->HasRows()) return false;
    code = Utf8ToQ(row->GetU(1, "prod_id")).trimmed();
    name = Utf8ToQ(row->GetU(1, "nazev_prod")).trimmed();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Ignores case, so "Stock" and "stock" are one file, both when a move leaves out its own file and
// when the target is preselected.
bool SameFileName(const RawUTF8& a, const RawUTF8& b) {
  return QString::fromUtf8(a.data(), static_cast<int>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<int>(b.size())), Qt::CaseInsensitive) == 0;
}

}  // namespace

TCopyFrm::TCopyFrm(TFileGrid* owner, bool moveItem, int64_t itemId, TTableData* target, TTableData* source)
    : QWidget(owner, Qt::Window) {
  // This widget never appears as a window; the user sees only cPanel, which Execute hands to the
  // question dialog.
  setAttribute(Qt::WA_DontShowOnScreen);
  const double s = GetScaleFactor(owner);
  // The sizes below are written for scale factor 1 and adjusted to the owner's.
  auto sc = [s](int v) { return ScaleValue(v, s); };
  cPanel = new QWidget(this);
  cPanel->setObjectName(QStringLiteral("cPanel"));
  gb_targetfile = new TUlvekGroupBox(cPanel);
  gb_targetfile->setObjectName(QStringLiteral("gb_targetfile"));
  gb_targetfile->setGeometry(0, 0, sc(400), sc(62));
  cmb_file = new TUlvekComboList(gb_targetfile);
  cmb_file->setObjectName(QStringLiteral("cmb_file"));
  cmb_file->SetStyle(TComboBoxStyle::csDropDownList);
  cmb_file->setGeometry(sc(10), sc(24), sc(380), sc(26));
  gb_aou = new TUlvekGroupBox(cPanel);
  gb_aou->setObjectName(QStringLiteral("gb_aou"));
  gb_aou->setGeometry(0, sc(68), sc(400), sc(74));
  chck_aoufill = new TUlvekCheckBox(gb_aou);
  chck_aoufill->setObjectName(QStringLiteral("chck_aoufill"));
  chck_aoufill->setGeometry(sc(10), sc(22), sc(380), sc(20));
  chck_aoufill->SetCaption(QStringLiteral("Včetně provozů"));
  chck_aouvals = new TUlvekCheckBox(gb_aou);
  chck_aouvals->setObjectName(QStringLiteral("chck_aouvals"));
  chck_aouvals->setGeometry(sc(10), sc(46), sc(380), sc(20));
  chck_aouvals->SetCaption(QStringLiteral("Včetně množství"));
  chck_aoufill->OnClick = [this](TUlvekCheckBox*) { chck_aoufillClick(); };
  gb_targetfile->SetCaption(QStringLiteral(" Soubor "));
  for (TUlvekCheckBox* box : {chck_aoufill, chck_aouvals}) box->ShowModified = false;

  Source = source;
  ItemID = itemId;
  QString code, name;
  Exists = ReadCopyItemNames(source, itemId, code, name);
  // Leaves the form half set up on purpose of the check in Execute, which returns at once while
  // Exists is false.
  if (!Exists) return;
  MoveItem = moveItem;
  Target = target;
  Grid = owner;
  TAllData* all = GetAllData();
  // Read once for the life of the form. If there is no data object, Texts stays unset and the
  // built-in wording is used.
  if (all) Texts = all->GetTranslations({"copy_item", "move_item", "btn_aou", "copy_wait"});
  if (all) TranslateComponents(this, all->GetObject(ldTranslator));
  const QString aou = TextOf("btn_aou", "t");
  gb_aou->SetCaption(QStringLiteral(" ") + (aou.isEmpty() ? QStringLiteral("Provozy") : aou) + QStringLiteral(" "));
  gb_targetfile->move(0, gb_targetfile->y());
  gb_aou->move(0, gb_aou->y());
  // Fits the panel to the lower box plus a 2 pixel margin: at scale factor 1 that is 402 wide and
  // 68 + 74 + 2 = 144 high.
  cPanel->resize(gb_aou->width() + 2, gb_aou->y() + gb_aou->height() + 2);
  // a copy with no target named goes into the item's own file
  if (!MoveItem && !Target) Target = source;
  ApplyThemeToControls(ActiveTheme(), {gb_targetfile, gb_aou, cmb_file, chck_aoufill, chck_aouvals}, {0, 0, 0, 0, 0});
  gb_targetfile->SetColor(clWhite);
  gb_aou->SetColor(clWhite);
  // Run once by hand so that the amounts box starts in step with the workplaces box, before any
  // click.
  chck_aoufillClick();
}

TCopyFrm::~TCopyFrm() = default;

// Finds the row whose "n" column equals the key and returns the given column. A missing table,
// column or row gives an empty string, which callers use as the sign to take their own wording.
QString TCopyFrm::TextOf(const char* key, const char* column) const {
  if (!Texts) return {};
  const int n = Texts->FieldIndex("n"), c = Texts->FieldIndex(column);
  if (n < 0 || c < 0) return {};
  for (int r = 1; r <= Texts->RowCount(); ++r)
    if (Texts->GetU(r, n) == key) return Utf8ToQ(Texts->GetU(r, c));
  return {};
}

// The texts of the wait: t the copy on the central server, t2 the
// synchronisation of the workplaces, t3 the message after a cancelled copy.
QString TCopyFrm::WaitText(const char* column) const {
  const QString text = TextOf("copy_wait", column);
  if (!text.isEmpty()) return text;
  // Reached only when the translations have no text; any column other than t2 and t3 gets the
  // wording for the first wait.
  const std::string c = column;
  if (c == "t2") return QStringLiteral("Načítám provozy položky z centrálního serveru …");
  if (c == "t3")
    return QStringLiteral("Čekání bylo zrušeno. Pokud centrální server položku už zkopíroval nebo přesunul, objeví "
                          "se v souboru při příští synchronizaci.");
  return QStringLiteral("Čekám na odpověď centrálního serveru …");
}

void TCopyFrm::ShowError(int code, const QStringList& parts) {
  EUlvekException error(parts, static_cast<TError>(code), GetAllData(), Grid ? static_cast<QObject*>(Grid) : this);
  // Kept as well as shown, so that the text can still be read from the form after the error window
  // has closed.
  LastMessage = error.Message;
  error.Log();
  error.Show();
}

// Amounts depend on workplaces: clearing the workplaces box also clears and disables the amounts
// box, so no tick stays behind in a box the user cannot reach.
void TCopyFrm::chck_aoufillClick() {
  const bool on = chck_aoufill->Checked();
  chck_aouvals->setEnabled(on);
  if (!on) chck_aouvals->SetChecked(false);
}

void TCopyFrm::SetupQuery(TUlvekQuery* dialog) {
  if (!dialog) return;
  // Puts the keyboard focus on the file list, while the panel around it takes none.
  dialog->FocusEdit = cmb_file;
  cPanel->setFocusPolicy(Qt::NoFocus);
}

bool TCopyFrm::Execute() {
  // Both are cleared first, so that an early return does not leave the results of an earlier run.
  LastMessage.clear();
  LastRequest = json();
  if (!Exists || !Source) return false;
  TAllData* all = GetAllData();
  TBasicData* files = all ? all->GetObject(ldFiles) : nullptr;
  if (!files) return false;
  const char* key = MoveItem ? "move_item" : "copy_item";
  QString question = TextOf(key, "t");
  if (question.isEmpty()) question = MoveItem ? QStringLiteral("Přesunout položku") : QStringLiteral("Kopírovat položku");
  question += QStringLiteral(":\n\n");

  std::unique_ptr<TSQLUlvekTableDB> list;
  try {
    list = files->Select({}, "order by id", qfOrderBy, {"id", "name", "filename"}, {});
  } catch (const std::exception&) {
    // A failed read counts as an empty list, so it ends in one of the two Err_file_move_item
    // messages below.
    list.reset();
  }
  const int count = list ? list->RowCount() : 0;
  // One of the files is the source itself, so a move needs at least two. A copy may go into the
  // item's own file and is stopped further down only if the list is empty.
  if (MoveItem && count < 2) {
    ShowError(Err_file_move_item, {QStringLiteral("TCopyFrm.Execute"), Utf8ToQ(Source->ServerName)});
    return false;
  }
  cmb_file->Clear();
  fileNames_.clear();
  const int nameColumn = list ? list->FieldIndex("name") : -1;
  const int fileColumn = list ? list->FieldIndex("filename") : -1;
  int selected = -1;
  for (int r = 1; r <= count; ++r) {
    const RawUTF8 fileName(list->GetU(r, fileColumn));
    // a move goes into another file
    if (MoveItem && SameFileName(fileName, Source->ServerName)) continue;
    // The size before the push is the position this row is about to get in the list.
    if (Target && SameFileName(fileName, Target->ServerName)) selected = static_cast<int>(fileNames_.size());
    cmb_file->AddItem(Utf8ToQ(list->GetU(r, nameColumn)), QVariant::fromValue<qlonglong>(list->GetID(r)));
    // Must stay in step with the entries of cmb_file, because the chosen position is used as an
    // index into fileNames_. Moving out of B with files A, B and C leaves A and C in both, so
    // position 1 means C.
    fileNames_.push_back(fileName);
  }
  if (fileNames_.empty()) {
    ShowError(Err_file_move_item, {QStringLiteral("TCopyFrm.Execute"), Utf8ToQ(Source->ServerName)});
    return false;
  }
  // Falls back to the first file when no target was given or it is not in the list.
  cmb_file->SetItemIndex(selected >= 0 ? selected : 0);

  QString code, name;
  if (!ReadCopyItemNames(Source, ItemID, code, name)) {
    // deleted meanwhile: nothing is sent
    Exists = false;
    return false;
  }
  question += code + QLatin1Char(' ') + name;
  TJSONData* answer =
      ShowValuesDialog(Grid ? static_cast<QWidget*>(Grid) : this, {mrDialogYes, mrDialogNo}, cPanel, question, 0,
                       dkQuestion, [this](TUlvekQuery* d) { SetupQuery(d); }, {}, {}, false, QStringLiteral("copy32"));
  // The answer belongs to this method, so its content is copied into doc before the delete.
  // Without an answer, doc is an empty object and result falls back to 0, which is not taken as a
  // yes.
  const json doc = answer ? answer->GetObject(0) : json::object();
  delete answer;
  if (doc.value("result", 0) != mrDialogYes) return false;
  // the item may have gone while the question was open
  if (!ReadCopyItemNames(Source, ItemID, code, name)) {
    Exists = false;
    return false;
  }
  const int chosen = cmb_file->ItemIndex();
  if (chosen < 0 || chosen >= static_cast<int>(fileNames_.size())) return false;

  TCopyItemRequest request;
  request.Move = MoveItem;
  request.ItemID = ItemID;
  request.Schema = Source->GetSchema(1);
  request.SourceTable = Source->ServerName;
  request.TargetTable = fileNames_[static_cast<size_t>(chosen)];
  request.AddWorkplaces = chck_aoufill->Checked();
  request.UseAmounts = chck_aouvals->Checked();
  // Kept after the call too: the same body is sent below and is written into the error details.
  LastRequest = CopyItemBody(request);
  const bool workplaces = request.AddWorkplaces || request.UseAmounts;
  // the chosen file's items table, when that file is open
  auto* target = dynamic_cast<TTableData*>(all->GetObject(std::string_view(request.TargetTable)));

  const TServerServices services = ServerServices();
  // The request gets its own thread, registered with the pool when there is one and held by shared
  // pointers until this method ends.
  auto thread = std::make_shared<THTTPStaticThread>(all, rkDb, kRequestTimeoutMs, -1);
  if (services.Pool) services.Pool->RegisterThread(thread, this);
  // Ends the thread on every way out below, including a cancel or an error. The pool does it if
  // present, otherwise the thread is told directly. The guard's own shared pointer keeps the
  // thread alive for that call.
  struct TRelease {
    TServerServices s;
    std::shared_ptr<THTTPStaticThread> t;
    ~TRelease() {
      if (s.Pool) s.Pool->TerminateProcess(t.get());
      else t->Terminate();
    }
  } release{services, thread};

  // the central server's copy and the synchronisation that brings its
  // workplaces may take a while: the user sees the wait and may end it
  QWidget* owner = Grid ? static_cast<QWidget*>(Grid) : this;
  const QString waitHeader = TextOf(key, "t");
  // Starts as an error, so a request that could not be started (number 0) takes the same path as a
  // failed one.
  TRequestState state = rsError;
  {
    // Lives only in this block, so the wait window is gone before any message below appears.
    TWaitDialog wait(owner, waitHeader, WaitText("t"));
    try {
      const uint64_t seq = thread->StartRequest("copyitem", {LastRequest}, {}, std::nullopt, false);
      if (seq != 0) state = thread->WaitServed(seq, -1, [&wait] { return wait.Cancelled(); });
    } catch (const std::exception& e) {
      TUlvekLog::Family().Add(sllError, std::string("copyitem: ") + e.what());
      state = rsError;
    }
  }
  const QStringList details = {QStringLiteral("TCopyFrm.Copy"),
                               QStringLiteral("table: ") + Utf8ToQ(Source->ServerName) + QStringLiteral(" ") +
                                   Utf8ToQ(Source->TableName),
                               Utf8ToQ(LastRequest.dump())};
  if (state == rsCancel) {
    // the server may have made the copy before the user gave up: say so
    LastMessage = WaitText("t3");
    TUlvekLog::Family().Add(sllInfo, "copyitem: the user stopped waiting for the central server");
    ShowMessageText(LastMessage, waitHeader, {}, dkInformation, owner);
    return false;
  }
  if (state != rsOk) {
    // Status 503 is reported as no connection; every other failure becomes a server error with the
    // tables and the request in its details.
    ShowError(thread->GetHTTPStatus() == 503 ? Err_no_connection : Err_connection_server, details);
    return false;
  }
  // Bad JSON gives a discarded value instead of an exception, and the data wrapper is removed if
  // present. Assigning a member to its own document works because json takes the right side by
  // value, copying it before the old content goes.
  json answerData = ParseJson<json>(thread->GetAnswer(), nullptr, false);
  if (answerData.is_object() && answerData.contains("data")) answerData = answerData["data"];
  const TCopiedItem copied = CopiedItemOfAnswer(answerData, request.TargetTable);
  try {
    // The server has already answered Ok, so a failure to apply its rows here is logged and does
    // not end the run.
    thread->ApplyAnswer();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("copyitem answer: ") + e.what());
  }
  // A plain copy whose new row is in the answer skips this whole step. Resetting the workplace
  // list's date must come before the trigger, or the synchronisation would still start from the
  // old date.
  if (workplaces || !copied.Found) {
    // the target's workplace list is fetched whole by the next synchronisation
    if (target)
      if (TBasicData* aou = all->GetObject(target->PairedAouList())) aou->SetLastModifiedDate(1, "0");
    if (auto update = services.UpdateThread) {
      update->SetEnabled(true);
      TWaitDialog wait(owner, waitHeader, WaitText("t2"));
      // Waits for the run that this trigger asked for, at most kSyncWaitMs. A timeout or a cancel
      // here is only logged, since the copy itself is already done.
      const TRequestState synced =
          update->WaitServed(update->Trigger(), kSyncWaitMs, [&wait] { return wait.Cancelled(); });
      if (synced != rsOk) TUlvekLog::Family().Add(sllInfo, "copyitem: the synchronisation goes on in the background");
    }
  }
  if (!copied.Found) {
    // an Ok without the new row is no answer the program can show
    ShowError(Err_connection_server, details + QStringList{QStringLiteral("no row in the answer")});
    return false;
  }
  // Shows the old and new code around the same name, for instance "A1 Paint", "..", "A7 Paint" on
  // three lines.
  LastMessage = code + QLatin1Char(' ') + name + QStringLiteral("\n..\n") + copied.ProductCode + QLatin1Char(' ') + name;
  QString title = TextOf(key, "t2");
  if (title.isEmpty()) title = MoveItem ? QStringLiteral("Přesunuto") : QStringLiteral("Zkopírováno");
  ShowMessageText(LastMessage, title + QLatin1Char(':'), {}, dkInformation, Grid ? static_cast<QWidget*>(Grid) : this);
  return true;
}

}  // namespace ulvek
