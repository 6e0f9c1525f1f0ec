#pragma once
// The edit-report round trip: a copy of a report workbook is saved into the
// folder "edtpreview" of the cache folder and opened in the desktop's
// spreadsheet program; the folder is watched, and the preview window learns
// through WM_WORKBOOK_CHANGED (a TThreadProgressInfo with the copy's path in
// Text) when the user saved the copy (State 3) and when he closed it
// (State 4).
//
// A spreadsheet program marks an open workbook with a lock file beside it:
// "~$" + name, or ".~lock." + name + "#". A save is a rename of a temporary
// file onto the workbook or the workbook closed after writing; one save
// gives one State 3, and only while the lock file is there.

#include <QString>
#include <cstdint>

#include "platform/Messages.h"
#include "reports/monitor/FolderMon.h"

namespace ulvek {

class TPreview;

// The states the round trip posts.
inline constexpr uint8_t kWorkbookSaved = 3;
inline constexpr uint8_t kWorkbookClosed = 4;
// The folder of the copies, under the cache folder.
inline constexpr const char* kEditPreviewFolder = "edtpreview";

// True when name is the lock file the spreadsheet programs make for the
// workbook fileName ("~$" + name or ".~lock." + name + "#").
bool IsLockFileOf(const QString& name, const QString& fileName);
// True when name looks like a lock file of any workbook.
bool IsLockFileName(const QString& name);

// Watches one folder for one file and tells a window by posted message.
class TUlvekFolderThread : public TFolderMon {
  Q_OBJECT
 public:
  // Takes the folder (made with its parents when missing), watches file
  // names and writes, and activates. With a file name that file is the
  // watched one and, with openFile, it is opened with the desktop.
  TUlvekFolderThread(TMessageTargetPtr window, bool openFile, const QString& fileName, const QString& folder,
                     QObject* parent = nullptr);

  TMessageTargetPtr Window() const { return window_; }
  QString FolderPath() const { return folderPath_; }
  QString FileName() const { return fileName_; }
  QString LockFileName() const { return lockFileName_; }

 protected:
  TMessageTargetPtr window_;
  QString folderPath_;
  QString fileName_;
  QString lockFileName_;
  // Why the watch could not be started (empty when it runs).
  QString watchError_;

 public:
  QString WatchError() const { return watchError_; }
};

class TUlvekPreviewFolderThread : public TUlvekFolderThread {
  Q_OBJECT
 public:
  // Saves the preview's workbook as "<UTC milliseconds>.xlsx" into the
  // folder "edtpreview" of the cache folder, opens it and watches it.
  // Saving errors reach the caller.
  TUlvekPreviewFolderThread(TMessageTargetPtr window, TPreview& preview, QObject* parent = nullptr);

  // A fresh copy under a new name, opened and watched, unless the current
  // copy is still open (watched and present): then nothing happens.
  void Reopen(TPreview& preview);

  // The round trip's reading of a change (main thread).
  void OnFolderChange(TFolderMon& sender, const TFolderItemInfo& info);

  // The folder of the copies (cache folder + "edtpreview/").
  static QString EditFolder();
  // A new copy's name: the UTC time in milliseconds + ".xlsx".
  static QString NewCopyName();
  // For tests: the folder of the copies instead of the cache folder's.
  static void SetEditFolderForTests(const QString& folder);

 private:
  static QString SaveCopy(TPreview& preview, const QString& folder);
  void Post(uint8_t state);
  // The modification time and size of the copy when its last save was
  // posted: a save that writes the file in place closes it more than once.
  QString lastSave_;
};

}  // namespace ulvek
