// The register file's window: the messages of its threads, its safety timer
// and the changes made elsewhere that reach it.

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/store/AllData.h"
#include "data/store/ColViewItems.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "server/BackFillThread.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "views/RegisterFileState.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

// The upper bound is exclusive: if MaxRegisterTables were 3, ldaou0 to ldaou0 + 2 would pass and
// ldaou0 + 3 would not.
bool IsWorkplaceList(LoadData table) { return table >= ldaou0 && table < ldaou0 + MaxRegisterTables; }

// A menu item standing for a row, as the view and workplace menus make them:
// its registered item id is the row id.
class TRowItem final : public TMenuItem {
 public:
  explicit TRowItem(int64_t id) {
    Tag = static_cast<int>(id);
    AllControls().GetObject(this)->ItemID = id;
  }
  // The registry knows the item by its address, so the entry must go with the item; RemoteUpdate
  // makes one on the stack.
  ~TRowItem() override { AllControls().RemoveControls({this}); }
};

}  // namespace

// Returns 0 for a message not handled here and 1 from each handler. The end of the back fill comes
// under WM_SEARCH_NOTIFICATION, the id SafeTimerTimer also uses.
int64_t TFileGrid::HandleMessage(const TWindowMessage& message) {
  switch (message.Msg) {
    case WM_INFO_NOTIFICATION: return DownloadProgressNotification(message);
    case WM_SEARCH_NOTIFICATION: return InfoNotification(message);
    case WM_DOWNLOAD_NOTIFICATION: return FinishDownloadNotification(message);
    case WM_REPORT_PROGRESS: return ReportProgressNotification(message);
    case WM_OPEN_TABLE_NOTIFICATION: return OpenTableNotification(message);
    default: return 0;
  }
}

int64_t TFileGrid::OpenTableNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  // the opening waits as long as the loading thread reports
  if (!info.ThreadId.empty()) loadThreadId_ = info.ThreadId;
  loadQuiet_.restart();
  if (TLabelPanel* panel = StatusPanel(2)) {
    switch (info.Kind) {
      case pkStarted:
        panel->SetTyp(TLabelPanelTyp::lptProgress);
        panel->resize(80, panel->height());
        // Only a bar still at 0 is moved to 1, so a start reported late does not throw back
        // progress already shown.
        if (panel->Progress() && panel->Progress()->Position() == 0) panel->Progress()->SetPosition(1);
        break;
      case pkProgress: IncStatusProgress(4); break;
      case pkFailed: IncStatusProgress(100); break;
      default: break;
    }
  }
  if (TUlvekStatusBar* bar = Status()) bar->update();
  // With rsRequest the load goes on: open state, notify flags and thread stay untouched until a
  // message brings another state.
  if (info.State == rsRequest) return 1;
  // rsNA counts as success like rsOk, but either one with a null FItemsData still gives
  // fosLoadFailed.
  FOpenState = (info.State == rsOk || info.State == rsNA) && FItemsData ? fosReady : fosLoadFailed;
  for (TTableData* ds : {FItemsData, FWorkplaceData})
    if (ds) ds->SetFlag(rfNotifyRows, true);
  // the thread that loaded the tables is done
  try {
    if (TThreadPool* pool = ServerServices().Pool; pool && !info.ThreadId.empty()) pool->TerminateId(info.ThreadId);
  } catch (const std::exception&) {
  }
  return 1;
}

int64_t TFileGrid::InfoNotification(const TWindowMessage& message) {
  QWidget* mainWindow = host_ ? host_->MainWindow() : nullptr;
  if (FClosing) {
    if (mainWindow) mainWindow->update();
    return 1;
  }
  if (message.LParam == kBackFillEnded) {
    // The end can arrive twice, as a message and from SafeTimerTimer; FBackFilling lets only the
    // first one clear the search, so text typed later is kept.
    if (FBackFilling) {
      // typed while the texts were filled: not searched, so not kept
      if (ActiveItemsData() != FItemsData) {
        FSavedSearchText.clear();  // the search edit is another file's now
      } else if (host_ && host_->SearchEdit()) {
        const bool was = FSettingEvents;
        // Makes edt_filterChange return at once if clearing the edit reports a change. The former
        // value is put back, not false, in case a caller had set it.
        FSettingEvents = true;
        host_->SearchEdit()->clear();
        FSettingEvents = was;
      }
    }
    FBackFilling = false;
    vt->viewport()->update();
    if (binding_ && binding_->VisibleCount() > 0) {
      // a row chosen before the fill ended (the item kept across a view switch) stays chosen
      const TGridTree* tree = binding_->Tree();
      const int kept = tree->FirstSelected();
      // A negative index means no selection and is tested before it is used to index Nodes. A
      // selected but hidden row counts as none.
      if (kept < 0 || !tree->Nodes[static_cast<size_t>(kept)].Visible()) binding_->SelectIndex(0);
    }
  } else {
    vt->viewport()->update();
  }
  if (mainWindow) mainWindow->update();
  return 1;
}

// Polls the back fill. If it is done while FBackFilling is still set, the end has not been handled
// yet, so an equal message goes straight to InfoNotification.
void TFileGrid::SafeTimerTimer() {
  if (FClosing) {
    SafeTimer.stop();
    return;
  }
  if (!FBackFill || !FBackFill->Done()) return;
  if (FBackFilling) {
    TWindowMessage ended;
    ended.Msg = WM_SEARCH_NOTIFICATION;
    ended.LParam = kBackFillEnded;
    InfoNotification(ended);
  }
  SafeTimer.stop();
}

int64_t TFileGrid::DownloadProgressNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  if (TLabelPanel* panel = StatusPanel(ProgressPanel)) {
    panel->SetTyp(TLabelPanelTyp::lptProgress);
    if (panel->Progress()) panel->Progress()->SetPosition(info.Percent);
    if (info.Kind == pkStarted) {
      if (info.Percent < 100) panel->SetTyp(TLabelPanelTyp::lptProgress);
      // A start overrides the reported percentage: with Percent 0 the bar is set to 0 above and to
      // 20 here.
      if (panel->Progress()) panel->Progress()->SetPosition(20);
    } else if (info.Kind == pkFinished || info.Kind == pkFailed) {
      panel->SetTyp(TLabelPanelTyp::lptHTML);
    }
  }
  if (TUlvekStatusBar* bar = Status()) bar->update();
  return 1;
}

int64_t TFileGrid::ReportProgressNotification(const TWindowMessage& message) {
  return DownloadProgressNotification(message);
}

int64_t TFileGrid::FinishDownloadNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  try {
    if (info.State == rsOk) {
      const QString path = QString::fromStdString(info.Text);
      // only a document inside the program's folders opens; anything else is said
      if (!ExecuteFile(path)) {
        EUlvekException error({QStringLiteral("FinishDownloadNotification"), QFileInfo(path).fileName()},
                              Err_Unable_Read_File, GetAllData(), this);
        error.Log();
        error.Show();
      }
    } else if (info.State == rsError) {
      // the position carries the error kind; below 5 it is a connection failure
      const int code = info.Total >= Err_connection_server      ? static_cast<int>(info.Total)
                       : info.Position >= Err_connection_server ? static_cast<int>(info.Position)
                                                                : Err_connection_server;
      EUlvekException error({QStringLiteral("FinishDownloadNotification"), QString::fromStdString(info.Text)},
                            static_cast<TError>(code), GetAllData(), this);
      error.Log();
      error.Show();
    }
  } catch (const std::exception&) {
  }
  // Also reached after an exception above, so the panel still leaves its progress form; with
  // rsRequest it is left alone.
  if (info.State != rsRequest)
    if (TLabelPanel* panel = StatusPanel(ProgressPanel)) panel->SetTyp(TLabelPanelTyp::lptHTML);
  return 1;
}

// Brings a change made elsewhere into this window. A deletion is announced, then closes the file
// or drops the choice; an update reads the row again and refreshes what depends on it.
void TFileGrid::RemoteUpdate(LoadData table, const TUpdateRecord& update) {
  if (FClosing) return;
  TAllData* all = GetAllData();
  if (!all) return;
  const bool workplaces = IsWorkplaceList(table);
  if (table != ldCompany && table != ldFiles && table != ldView && !workplaces) return;
  if (update.Kind == ukDeleted) {
    const LoadData slot = workplaces ? ldaou0 : table == ldFiles ? ldtable0 : table;
    const QString name = CaptionText(FCaptionTexts, {slot}, false, true, false, false);
    const int message = table == ldCompany ? 7 : table == ldFiles ? 6 : 8;
    ShowTranslatedMessage(message, host_ ? host_->MainWindow() : this, name.toStdString());
    if (table == ldCompany || table == ldFiles) {
      // closed once the change has been delivered: its data set is still on the way
      QTimer::singleShot(0, this, [this] {
        const int tab = host_ && FFileTab ? host_->TabIndexOf(FFileTab) : -1;
        if (!host_ || tab < 0 || !host_->CloseFile(tab)) CloseGrid();
      });
    } else if (table == ldView) {
      SelectView(nullptr);
    } else {
      SelectAou(nullptr);
    }
    return;
  }
  if (update.Kind != ukUpdated) return;
  TBasicData* ds = all->GetObject(table);
  if (!ds) return;
  RawUTF8 data;
  try {
    auto row = ds->SelectByID({"data"}, 0, update.ID);
    if (!row || !row->HasRows()) return;
    data = RawUTF8(row->GetU(1, "data"));
  } catch (const std::exception&) {
    return;
  }
  // Anything but a filled JSON object ends the update here, so the member lookups below have an
  // object to search.
  const nlohmann::ordered_json doc = ParseJson<nlohmann::ordered_json>(data, nullptr, false);
  if (!doc.is_object() || doc.empty()) return;
  auto member = [&](const char* name) -> const nlohmann::ordered_json* {
    const auto* found = FindMemberNoCase(doc, name);
    return found;
  };
  if (table == ldCompany || workplaces) {
    SetCaption(false);
  } else if (table == ldFiles) {
    if (const auto* name = member("name"); name && name->is_string() && FItemsData)
      FItemsData->Name = QString::fromStdString(name->get<std::string>());
    SetCaption(false);
  } else if (table == ldView) {
    const auto* name = member("n") ? member("n") : member("name");
    const auto* cols = member("cols");
    if (name && name->is_string() &&
        QString::fromStdString(FCaptionTexts.Values[static_cast<size_t>(CaptionIndex(ldView))]) !=
            QString::fromStdString(name->get<std::string>()))
      SetCaption(false);
    if (cols && FItemsData) {
      // The columns may come as a string or as nested JSON. Only the nested form is dumped;
      // dumping a string would add quotes and spoil the comparison.
      const RawUTF8 colsText = cols->is_string() ? cols->get<std::string>() : cols->dump();
      if (!SameViewColumns(FItemsData->ViewColumns, colsText, FItemsData)) {
        // The same view is chosen again with changed columns, so the stored id is cleared before
        // SelectView is called.
        SetCurrentViewID(FItemsTable, kNoView);
        // Lives until the end of this block, after SelectView has returned; its destructor then
        // takes it out of the registry.
        TRowItem item(update.ID);
        SelectView(&item);
      }
    }
  }
}

}  // namespace ulvek
