/*
 * Keeps the list of open register files in step with the tabs and grids of the data screen, and
 * keeps a short history of closed files in the local settings table. Opening adds a file entry and
 * activates its tab, and the tab set's callbacks then hide one grid and show another. Closing
 * writes a recent-file row before the grid goes, and that write raises a settings notice which
 * refills the home screen's tiles. Entries, tabs and the current file must change in the order
 * used here, because the tab callbacks look a tab up among the entries.
 */
#include "shell/FileClass.h"

#include <QWidget>
#include <algorithm>
#include <charconv>

#include "controls/AlignLayout.h"
#include "controls/ButtonedEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekTabSet.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/LocalRows.h"
#include "data/store/QueryResult.h"
#include "hazard/HazardChecks.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kRecentFile = "recentfile";

QString FileQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Reads the leading digits and ignores what follows, so "12a" gives 12. Empty text, text with no
// leading number and a number too large for 64 bits all give 0.
int64_t ToInt64(std::string_view s) {
  int64_t v = 0;
  const auto* end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, v);
  return r.ec == std::errc() ? v : 0;
}

// The settings object is created on first use, and its table is ensured before any caller builds
// SQL with its name.
TBasicData* LocalIni(TAllData& all) {
  if (!all.GetObject(ldLocalIni)) all.CreateObject(ldLocalIni);
  TBasicData* ds = all.GetObject(ldLocalIni);
  if (ds) ds->EnsureTable();
  return ds;
}

// The first row's text of a one-column query, empty when none.
std::unique_ptr<TSQLUlvekTableDB> Query(TBasicData* ds, const std::string& sql, const TSqlParams& params) {
  // The result is null for a missing data set or a failed query, but a query that finds no rows
  // still returns an object with RowCount 0. Callers therefore test both before reading row 1.
  if (!ds) return nullptr;
  ds->EnsureTable();
  auto r = std::make_unique<TSQLUlvekTableDB>(ds, 0, sql, params);
  if (r->Failed) return nullptr;
  return r;
}

void DeleteRecentRow(int64_t rowId) {
  TAllData* all = GetAllData();
  if (!all || rowId <= 0) return;
  if (TBasicData* ds = LocalIni(*all)) ds->DeleteRow(rowId);
}

}  // namespace

bool StoreRecentFile(TAllData& all, const RawUTF8& customer, int64_t companyId, const RawUTF8& fileKey) {
  try {
    TBasicData* ds = LocalIni(all);
    if (!ds) return false;
    const std::string table = ds->TableName;
    // the customer's rows, the oldest first
    auto kept =
        Query(ds, "select ID from " + table + " where JsonGet(Data,'n')=? and JsonGet(Data,'lic')=? order by ID",
              {std::string(kRecentFile), customer});
    const int count = kept ? kept->RowCount() : 0;
    // Rows count from 1 and are sorted by ID, so row 1 is the oldest. It is noted before the
    // delete and the insert below change the table.
    const int64_t oldest = count > 0 ? kept->GetID(1) : 0;
    // This lookup goes by file key alone, without the customer, so the file's earlier row is
    // replaced whichever customer it was stored under. Writing a new row instead of updating the
    // old one moves the file to the newest place.
    auto same = Query(ds, "select ID from " + table + " where JsonGet(Data,'n')=? and JsonGet(Data,'lfile')=?",
                      {std::string(kRecentFile), fileKey});
    const bool replaced = same && same->RowCount() > 0;
    if (replaced)
      ds->DeleteWhere("JsonGet(Data,'n')=? and JsonGet(Data,'lfile')=?", {std::string(kRecentFile), fileKey});
    const json doc = {{"n", kRecentFile}, {"lic", customer}, {"fid", std::to_string(companyId)}, {"lfile", fileKey}};
    if (!WriteLocalRows(*ds, json::array({{{"data", doc}}}))) return false;
    all.Modified = true;
    // With six rows 11 to 16 and a new file, the new row makes seven and row 11 goes, leaving six.
    // A replaced row does not raise the number, so nothing is trimmed then.
    if (!replaced && count > 5) ds->DeleteRow(oldest);
    emit all.Notices.SettingsChanged(QString::fromLatin1(kRecentFile));
    return true;
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("RememberRecentFile: ") + e.what());
    return false;
  }
}

std::vector<TRecentFile> ReadRecentFiles(TAllData& all) {
  std::vector<TRecentFile> out;
  try {
    TBasicData* ds = LocalIni(all);
    auto r = Query(ds,
                   "select ID, JsonGet(Data,'lic') as lic, JsonGet(Data,'fid') as fid, JsonGet(Data,'lfile') as lfile "
                   "from " +
                       ds->TableName + " where JsonGet(Data,'n')=? order by ID desc",
                   {std::string(kRecentFile)});
    if (!r) return out;
    for (int row = 1; row <= r->RowCount(); ++row)
      out.push_back({r->GetID(row), std::string(r->GetU(row, "lic")), ToInt64(r->GetU(row, "fid")),
                     std::string(r->GetU(row, "lfile"))});
  } catch (const std::exception&) {
    // An error halfway through drops the rows already read, so callers get the full list or an
    // empty one.
    out.clear();
  }
  return out;
}

std::vector<TRecentFile> AcceptedRecentFiles(TAllData& all, const TUser& user, const RawUTF8& customer, size_t max) {
  std::vector<TRecentFile> out;
  for (TRecentFile& f : ReadRecentFiles(all)) {
    // The limit counts accepted rows only; rows of other customers or of barred companies do not
    // use it up.
    if (out.size() >= max) break;
    if (f.Customer != customer || !UserHasAccessTo(user, f.CompanyId)) continue;
    out.push_back(std::move(f));
  }
  return out;
}

int RecentTileFontSize(int nameLength) {
  if (nameLength <= 20) return 11;
  if (nameLength <= 23) return 10;
  if (nameLength <= 27) return 9;
  return 8;
}

QString ShortenToWidth(const QString& text, int maxWidth, const std::function<int(const QString&)>& width) {
  QString s = text;
  bool shortened = false;
  while (!s.isEmpty() && width(s) > maxWidth) {
    s.chop(1);
    shortened = true;
  }
  if (!shortened) return s;
  // If "Abcdefghij" first fits at eight characters, three more go and the result is "Abcde ...". A
  // text cut down to three characters or fewer becomes just " ...".
  s.chop(3);
  return s + QStringLiteral(" ...");
}

// --- TFileClass ---

TFileClass::TFileClass(TMetroClass* metro) : metro_(metro) {
  TMainForm* form = metro_->Owner();
  for (TUlvekHTMLPanel* tile : form->mtr_file) tiles_.push_back(tile);
  tabSet_ = form->TabSetData;
  if (tabSet_) {
    // Both callbacks capture this object, so the destructor has to clear them in case the tab set
    // outlives it.
    tabSet_->OnTabChanging = [this](int from, int to, bool& allow) { TabChanging(from, to, allow); };
    tabSet_->OnTabClose = [this](int index, bool& allow) { TabClose(index, allow); };
  }
  // the home screen's tiles follow the list of recent files whoever writes it
  if (TAllData* all = GetAllData())
    QObject::connect(
        &all->Notices, &TDataNotices::SettingsChanged, &listener_,
        [this](const QString& name) {
          if (name == QLatin1String(kRecentFile) && metro_->Screen() == scHome) RefreshRecentFiles();
        },
        Qt::QueuedConnection);
}

TFileClass::~TFileClass() {
  if (tabSet_) {
    tabSet_->OnTabChanging = nullptr;
    tabSet_->OnTabClose = nullptr;
  }
}

TUlvekTab* TFileClass::OpenTab(LoadData table, IFileGrid* grid) {
  TAllData* all = GetAllData();
  auto* ds = all ? dynamic_cast<TTableData*>(all->GetObject(table)) : nullptr;
  if (!ds || !tabSet_) return nullptr;
  TFileTab file;
  file.Table = table;
  file.FileKey = ds->Name.toStdString();
  file.FileId = ds->FileID;
  if (TBasicData* files = all->GetObject(ldFiles)) {
    auto r = Query(files, "select JsonGet(Data,'no') as no from " + files->TableName + " where ID=?", {ds->FileID});
    if (r && r->RowCount() > 0) file.CompanyId = ToInt64(r->GetU(1, "no"));
  }
  file.Grid = grid;
  file.Tab = tabSet_->AddTab(ds->Name);
  // The entry must be in the list before the tab is activated, since TabChanging refuses a tab
  // that has no file. With current_ already set to this file, TabChanging hides the previous grid
  // but does not call ShowInMainWindow for the new one.
  files_.push_back(file);
  current_ = file;
  tabSet_->SetActiveTabIndex(tabSet_->TabList()->IndexOf(file.Tab));
  return file.Tab;
}

const TFileTab* TFileClass::FileOfTab(int tabIndex) const {
  if (!tabSet_) return nullptr;
  // Only -1 stands for the active tab. Callers that must not fall back to it turn negative indexes
  // into -2 first.
  if (tabIndex == -1) tabIndex = tabSet_->ActiveTabIndex();
  TUlvekTab* tab = tabSet_->TabList()->GetTab(tabIndex);
  if (!tab) return nullptr;
  const int i = IndexOfTab(tab);
  return i < 0 ? nullptr : &files_[static_cast<size_t>(i)];
}

void TFileClass::CloseAll() {
  // Files are taken from the back, so the first entry is remembered last and becomes the newest
  // recent file. The entries are gone before the tabs are deleted, so a TabChanging call during
  // the deletion finds no file and shows no grid.
  while (!files_.empty()) {
    TFileTab file = files_.back();
    RememberRecentFile(file);
    if (file.Grid) file.Grid->CloseGrid();
    files_.pop_back();
  }
  current_ = {};
  if (tabSet_)
    while (tabSet_->TabList()->Count() > 0) tabSet_->TabList()->Delete(tabSet_->TabList()->Count() - 1);
}

IFileGrid* TFileClass::GridOfTab(int tabIndex) const {
  const TFileTab* f = FileOfTab(tabIndex < 0 ? -2 : tabIndex);
  return f ? f->Grid : nullptr;
}

int TFileClass::TabIndexOfFile(int64_t fileId) const {
  for (const TFileTab& f : files_)
    if (f.FileId == fileId && tabSet_) return tabSet_->TabList()->IndexOf(f.Tab);
  return -1;
}

int TFileClass::IndexOfTab(const TUlvekTab* tab) const {
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i].Tab == tab && tab) return static_cast<int>(i);
  return -1;
}

bool TFileClass::CloseFile(int tabIndex) {
  const TFileTab* found = FileOfTab(tabIndex);
  if (!found || (found->Grid && !found->Grid->CanClose())) return false;
  // A copy is needed because found points into files_, and the erase below invalidates it.
  const TFileTab file = *found;
  RememberRecentFile(file);
  // An exception from the grid is swallowed so that the entry is still removed.
  try {
    if (file.Grid) file.Grid->CloseGrid();
  } catch (const std::exception&) {
  }
  files_.erase(files_.begin() + IndexOfTab(file.Tab));
  tState* state = AppState();
  // the tab change below shows the file that takes the closed one's place
  if (current_.Tab == file.Tab) current_ = {};
  // With a negative index the tab is removed here. Otherwise the call came with a tab's own index,
  // and the true result lets the tab set drop the tab itself.
  if (tabIndex < 0 && tabSet_) {
    tabSet_->TabList()->Delete(tabSet_->TabList()->IndexOf(file.Tab));
    if (files_.empty()) {
      tabSet_->SetActiveTabIndex(-1);
    } else {
      tabSet_->SetActiveTabIndex(0);
    }
  }
  if (files_.empty()) {
    current_ = {};
    metro_->ShowScreen(scHome);
  } else {
    // If no tab change has set a current file by now, the first remaining one is taken, so the
    // active company always comes from an open file.
    if (!current_.Tab) current_ = files_.front();
    if (state) state->SetActiveCompany(current_.CompanyId);
  }
  return true;
}

bool TFileClass::CloseActiveFilter(int tabIndex) {
  try {
    const TFileTab* f = FileOfTab(tabIndex);
    if (!f || !f->Grid || !f->Grid->FilterActive()) return false;
    f->Grid->CloseFilter();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TFileClass::RememberRecentFile(const TFileTab& file) {
  TAllData* all = GetAllData();
  tState* state = AppState();
  if (!all || !state) return;
  StoreRecentFile(*all, state->GetCustomerId(), file.CompanyId, file.FileKey);
}

void TFileClass::RefreshRecentFiles() {
  TAllData* all = GetAllData();
  tState* state = AppState();
  size_t used = 0;
  if (all && state && state->GetActiveUser().Active) {
    // Up to 100 rows are requested, far more than there are tiles, because rows whose file no
    // longer exists are skipped and later ones move up.
    for (const TRecentFile& f : AcceptedRecentFiles(*all, state->GetActiveUser(), state->GetCustomerId(), 100)) {
      if (used >= tiles_.size()) break;
      // a row whose file is gone is removed and its tile taken by the next row
      if (FillRecentFileTile(f.FileKey, tiles_[used], f.RowId, f.CompanyId)) ++used;
    }
  }
  for (size_t i = used; i < tiles_.size(); ++i)
    if (tiles_[i]) tiles_[i]->setVisible(false);
  // Runs backwards from the last filled tile, so the newest file's tile is positioned last.
  for (size_t i = used; i-- > 0;) {
    TUlvekHTMLPanel* tile = tiles_[i];
    if (tile && tile->parentWidget()) TAlignLayout::Of(tile->parentWidget())->SetPosition(tile, QPoint(tile->x(), -1));
  }
}

bool TFileClass::FillRecentFileTile(const RawUTF8& fileKey, TUlvekHTMLPanel* tile, int64_t rowId, int64_t companyId) {
  TAllData* all = GetAllData();
  if (!all || !tile) return false;
  QString company;
  if (TBasicData* companies = all->GetObject(ldCompany)) {
    auto r = Query(companies,
                   "select JsonGet(Data,'n') as n, JsonGet(Data,'p') as p from " + companies->TableName + " where ID=?",
                   {companyId});
    if (r && r->RowCount() > 0) company = FormatWithBrackets(FileQ(r->GetU(1, "n")), FileQ(r->GetU(1, "p")));
  }
  const int maxWidth = tile->width() - 60;
  const QString shortCompany = ShortenToWidth(
      company, maxWidth, [](const QString& s) { return TextWidthInFont(s, QStringLiteral("SEGOE UI"), 0, 9, -500); });
  QString fileName;
  int64_t fileId = 0;
  if (TBasicData* files = all->GetObject(ldFiles)) {
    auto r = Query(files,
                   "select ID, JsonGet(Data,'filename') as filename from " + files->TableName +
                       " where JsonGet(Data,'name')=? limit 1",
                   {fileKey});
    if (r && r->RowCount() > 0) {
      fileId = r->GetID(1);
      fileName = FileQ(r->GetU(1, "filename"));
    }
  }
  // No matching file row was found, so the stale recent-file row is deleted and the false result
  // lets the caller reuse this tile for the next row.
  if (fileId == 0) {
    tile->setVisible(false);
    DeleteRecentRow(rowId);
    return false;
  }
  tile->setProperty("FileId", QVariant::fromValue<qlonglong>(fileId));
  const int size = RecentTileFontSize(static_cast<int>(fileName.size()));
  // The caption is markup, so both names are escaped. They are passed in one arg call, so a file
  // name containing "%3" is not taken for a placeholder.
  tile->SetCaption(QStringLiteral("<FS: %1><B>%2</B></FS><br><FS: 8>%3</FS>")
                       .arg(size)
                       .arg(fileName.toHtmlEscaped(), shortCompany.toHtmlEscaped()));
  tile->setVisible(true);
  QString open = TranslatorValue("openfile", "t");
  if (open.isEmpty()) open = QStringLiteral("openfile");
  tile->setToolTip(QStringLiteral("%1: %2, %3").arg(open, fileName, company));
  return true;
}

void TFileClass::TabChanging(int fromTab, int toTab, bool& allowChange) {
  const TFileTab* to = FileOfTab(toTab < 0 ? -2 : toTab);
  allowChange = to != nullptr;
  if (!to) return;
  // after a closed tab the same position may name the file that is now to be shown
  const TFileTab* from = FileOfTab(fromTab < 0 ? -2 : fromTab);
  if (from && from->Grid && from->Tab != to->Tab) from->Grid->HideFromMainWindow();
  // The grid is shown when the target is not yet the current file, or when both positions name the
  // same file, as can happen after a close. In that second case the grid was not hidden above
  // either.
  if (to->Tab != current_.Tab || (from && from->Tab == to->Tab)) {
    current_ = *to;
    if (current_.Grid) current_.Grid->ShowInMainWindow(metro_->PanelData());
  }
}

void TFileClass::TabClose(int tabIndex, bool& allow) { allow = CloseFile(tabIndex < 0 ? -2 : tabIndex); }

}  // namespace ulvek
