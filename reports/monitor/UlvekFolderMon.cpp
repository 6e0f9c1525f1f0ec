/*
 * Hands a report workbook to a spreadsheet program as a copy in an edit folder and tells a window
 * when the copy is saved or closed. The copy is written first, then the folder is watched and the
 * file opened. The spreadsheet program's lock file marks the editing session: its appearance
 * starts it, saves count only while it exists, and its removal ends the watch. Reopen begins a new
 * session with a fresh copy unless the current one is still in use.
 */
#include "reports/monitor/UlvekFolderMon.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "data/base/ThreadMessages.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "reports/workbook/Xlsx.h"
#include "server/ReportEngine.h"

namespace ulvek {

namespace {

QString& EditFolderOverride() {
  static QString folder;
  return folder;
}

// The modification time and size of a file, as one text.
QString FileStamp(const QString& path) {
  // A missing file gives an empty stamp. Otherwise it looks like "1700000000000/5120", so a save
  // that keeps the size still shows by its time.
  const QFileInfo info(path);
  if (!info.exists()) return {};
  return QString::number(info.lastModified().toMSecsSinceEpoch()) + '/' + QString::number(info.size());
}

}  // namespace

bool IsLockFileOf(const QString& name, const QString& fileName) {
  // Without this test an empty file name would match a bare "~$" or ".~lock.#".
  if (fileName.isEmpty()) return false;
  if (name == QStringLiteral(".~lock.") + fileName + '#') return true;
  // "~$" before the name; a long name loses its first two characters to it
  if (!name.startsWith(QStringLiteral("~$"))) return false;
  // For "1700000000000.xlsx" both "~$1700000000000.xlsx" and "~$00000000000.xlsx" match. The size
  // test keeps a name of one or two characters from being reduced to a bare "~$".
  return name == QStringLiteral("~$") + fileName ||
         (fileName.size() > 2 && name == QStringLiteral("~$") + fileName.mid(2));
}

bool IsLockFileName(const QString& name) {
  return name.startsWith(QStringLiteral("~$")) || (name.startsWith(QStringLiteral(".~lock.")) && name.endsWith('#'));
}

// --- one folder, one file ---

TUlvekFolderThread::TUlvekFolderThread(TMessageTargetPtr window, bool openFile, const QString& fileName,
                                       const QString& folder, QObject* parent)
    : TFolderMon(parent), window_(std::move(window)), folderPath_(folder) {
  // The folder must exist before Activate, which refuses a missing one.
  QDir().mkpath(folder);
  SetFolder(folder);
  // File names show lock files coming and going and saves by rename; last write shows a file
  // closed after writing, so half-written contents bring no notice.
  SetEvents(FolderEventBit(feFileName) | FolderEventBit(feLastWrite));
  try {
    Activate();
  } catch (const EFolderMonError& error) {
    // the caller sees the monitor inactive and tells the user
    watchError_ = error.Message();
    TUlvekLog::Family().Add(sllError, "Edit folder watch: " + watchError_.toStdString());
  }
  if (fileName.isEmpty()) return;
  fileName_ = fileName;
  // Opened only under a running watch, as saves would otherwise go unnoticed.
  if (openFile && Active()) ExecuteFile(Folder() + fileName_);
}

// --- the copy of a report workbook ---

void TUlvekPreviewFolderThread::SetEditFolderForTests(const QString& folder) { EditFolderOverride() = folder; }

QString TUlvekPreviewFolderThread::EditFolder() {
  if (!EditFolderOverride().isEmpty()) return IncludeTrailingDelimiter(EditFolderOverride());
  const tState* state = GetState();
  const QString cache = state ? QString::fromStdString(state->CachePath) : QString();
  return IncludeTrailingDelimiter(cache) + QString::fromLatin1(kEditPreviewFolder) + '/';
}

QString TUlvekPreviewFolderThread::NewCopyName() {
  return QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".xlsx");
}

// Throws EFolderMonError when the folder, the workbook or the file fails, so a returned name
// always stands for a written copy. The name comes without its folder.
QString TUlvekPreviewFolderThread::SaveCopy(TPreview& preview, const QString& folder) {
  if (!QDir().mkpath(folder)) throw EFolderMonError(QStringLiteral("%1: the folder cannot be made").arg(folder));
  TWorkbook* workbook = preview.GetWorkbook();
  if (!workbook) throw EFolderMonError(QStringLiteral("The report has no workbook"));
  // two copies within a millisecond get the next number
  int64_t number = QDateTime::currentMSecsSinceEpoch();
  QString name = QString::number(number) + QStringLiteral(".xlsx");
  while (QFileInfo::exists(folder + name)) name = QString::number(++number) + QStringLiteral(".xlsx");
  QString error;
  if (!WriteXlsxFile(*workbook, folder + name, &error))
    throw EFolderMonError(QStringLiteral("%1: the file could not be written (%2)").arg(folder + name, error));
  return name;
}

// SaveCopy runs before the base part exists, so it cannot rely on members, and its errors leave
// this constructor instead of ending up in watchError_. Writing first also keeps the copy's own
// creation out of the watch.
TUlvekPreviewFolderThread::TUlvekPreviewFolderThread(TMessageTargetPtr window, TPreview& preview, QObject* parent)
    : TUlvekFolderThread(std::move(window), true, SaveCopy(preview, EditFolder()), EditFolder(), parent) {
  OnChange = [this](TFolderMon& sender, const TFolderItemInfo& info) { OnFolderChange(sender, info); };
}

void TUlvekPreviewFolderThread::Reopen(TPreview& preview) {
  // the copy is still being edited
  if (Active() && QFileInfo::exists(Folder() + fileName_)) return;
  // A lock name left from the last session would keep the new copy's lock file from being
  // recognised.
  lockFileName_.clear();
  lastSave_.clear();
  // If this throws, fileName_ still names the previous copy.
  fileName_ = SaveCopy(preview, Folder());
  try {
    Activate();
    watchError_.clear();
  } catch (const EFolderMonError& error) {
    watchError_ = error.Message();
    TUlvekLog::Family().Add(sllError, "Edit folder watch: " + watchError_.toStdString());
    return;
  }
  ExecuteFile(Folder() + fileName_);
}

void TUlvekPreviewFolderThread::OnFolderChange(TFolderMon&, const TFolderItemInfo& info) {
  const QString& name = info.FileName;
  switch (info.Action) {
    case faAdded:
    case faRenamedNew:
      if (lockFileName_.isEmpty() && IsLockFileOf(name, fileName_)) {
        lockFileName_ = name;
        // what is on disk now is the copy as handed out
        lastSave_ = FileStamp(Folder() + fileName_);
        return;
      }
      // Some programs save to another file and rename it over the copy; only the new name matters
      // here.
      if (info.Action == faRenamedNew && name == fileName_) break;  // a save by rename
      return;
    case faModified:
      if (name == fileName_) break;  // a save that closed the file after writing
      return;
    case faRemoved:
      if (!lockFileName_.isEmpty() && name == lockFileName_) {
        // The watch stops before the window is told, so notices still queued are dropped. The
        // folder and file name remain set, and Post needs them for the path.
        lockFileName_.clear();
        Deactivate();
        Post(kWorkbookClosed);
      }
      return;
    default: return;
  }
  // a save counts only while the spreadsheet program holds the copy open
  if (lockFileName_.isEmpty() || name != fileName_) return;
  const QString stamp = FileStamp(Folder() + fileName_);
  // One save can bring several notices. The first changes the stamp and is posted; the next finds
  // the same stamp and is dropped. An empty stamp means the file is absent at this moment.
  if (stamp.isEmpty() || stamp == lastSave_) return;
  lastSave_ = stamp;
  Post(kWorkbookSaved);
}

void TUlvekPreviewFolderThread::Post(uint8_t state) {
  TThreadProgressInfo info;
  // The window gets the full path as text, and the state tells a save from a close.
  info.Text = (Folder() + fileName_).toStdString();
  info.State = state;
  PostMessageTo(window_, WM_WORKBOOK_CHANGED, info, 0);
}

}  // namespace ulvek
