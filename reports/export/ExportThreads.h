#pragma once
// The outputs of a report workbook in background threads, so that the
// window that starts one stays responsive and shows progress: HTML, PDF,
// XLSX or text (and, in the printing library, the printer).
//
// Each thread exports a snapshot: a deep copy of the workbook taken when the
// thread is created (on the main thread), so that the window may go on
// using its workbook meanwhile. What a job leaves on the workbook (sheet 1
// active after an HTML export, a per-sheet export or a print) is set on the
// window's workbook by the end of the job on the main thread, after a
// successful run.
//
// Progress is queued to the main thread; the end of a job runs the final
// callback on the main thread and waits for it. The hand-over goes through
// a queue of the thread's own under its own lock, which a main-thread timer
// empties (so no data passes through the event queue of another thread). Destroying a thread waits
// for its end (and runs its final callback if the main thread is the one
// waiting). A thread created with FreeOnTerminate deletes itself after its
// final callback.

#include <QImage>
#include <QPainter>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/ReportEngine.h"

class QTimer;

namespace ulvek {

class TWorkbook;
class THTMLExporter;
class TPdfExport;
struct TPdfPage;

using TProgressCallback = std::function<void(int percent, const QString& text)>;
using TFinalCallback = std::function<void(bool success, const QString& text)>;

class TProgressThread : public QThread {
 public:
  // Creates the thread, not started: takes the snapshot of `workbook` and a
  // copy of the options. With a progress callback it is called at once with
  // 1 and "<page> 1 <of> ...". The caller starts the thread.
  TProgressThread(TWorkbook* workbook, const TPreviewOptions& options, TProgressCallback progress,
                  TFinalCallback final);
  ~TProgressThread() override;

  // Cancels: the running export stops at its next step and the final
  // callback reports failure with the cancel message.
  void Terminate();
  bool Cancelled() const { return cancelled_.load(); }
  const TPreviewOptions& Options() const { return options_; }

  // The percent of page `page` of `pages` (100 for no pages) and the text
  // "<page word> n <of word> m".
  static int PagePercent(int page, int pages);
  QString PageText(int page, int pages) const;

 protected:
  // The job, run in the thread on Snapshot(). Any exception ends it.
  virtual void Execute() = 0;
  // Terminate was called (any thread): stop the running export.
  virtual void TerminatedSet() {}
  // The thread's own end (main thread, before the final callback).
  virtual void OnTerminate() {}
  // Whether a successful job leaves sheet 1 active.
  virtual bool LeavesFirstSheetActive() const { return false; }

  // Progress reported on the main thread (queued), when there is a callback.
  void ShowProgress(int percent, const QString& text);
  // Runs on the main thread later, without waiting.
  void PostToMainThread(std::function<void()> job);
  TWorkbook& Snapshot() { return *snapshot_; }
  bool HasProgress() const { return bool(progress_); }
  // Runs on the main thread and waits for it.
  void RunOnMainThread(const std::function<void()>& job);
  // Waits for the end of the thread; on the main thread it runs the jobs the
  // thread waits for meanwhile. Every subclass's destructor calls it first.
  void WaitForEnd();

 private:
  void run() final;
  void DoTerminate(bool failed, const QString& error);
  // Main thread: runs the posted jobs and the job the thread waits for.
  void Pump();
  struct TMainJob;

  TProgressCallback progress_;
  TFinalCallback final_;
  TWorkbook* live_;
  std::unique_ptr<TWorkbook> snapshot_;
  TPreviewOptions options_;
  std::atomic<bool> cancelled_{false};
  QTimer* pump_ = nullptr;  // main thread; progress still queued goes with it
  std::mutex jobLock_;      // guards the two below
  std::vector<std::function<void()>> posted_;
  std::shared_ptr<TMainJob> pendingJob_;
};

// HTML through THTMLExporter. With a progress callback a main-thread timer
// reports every 250 ms: with one sheet a percent that climbs by 1 and
// starts again at 1 after 100, else the share of the sheet being converted.
class THTMLThread : public TProgressThread {
 public:
  THTMLThread(TWorkbook* workbook, const TPreviewOptions& options, TProgressCallback progress, TFinalCallback final);
  ~THTMLThread() override;
  static constexpr int kTimerInterval = 250;  // ms

 protected:
  void Execute() override;
  void TerminatedSet() override;
  void OnTerminate() override { FreeTimer(); }
  bool LeavesFirstSheetActive() const override { return true; }

 private:
  void TimerTick();
  void FreeTimer();
  QTimer* timer_ = nullptr;  // main thread
  int sheetCount_ = 0;
  int lastPercent_ = 0;
  std::mutex lock_;  // guards exporter_
  THTMLExporter* exporter_ = nullptr;
};

// PDF: all visible sheets into OutputFile with the outline under
// "BookMark", or one file "<folder>/<prefix><sheet>.pdf" per sheet; the
// watermark drawn over every page (none when it cannot be read).
class TPdfThread : public TProgressThread {
 public:
  using TProgressThread::TProgressThread;
  ~TPdfThread() override;

 protected:
  void Execute() override;
  void TerminatedSet() override;
  bool LeavesFirstSheetActive() const override { return Options().FilePerSheet; }

 private:
  void PdfProgress(int page, int pages);
  // The page event: the watermark over the whole page.
  void DrawWatermark(QPainter& painter, const TPdfPage& page);
  QImage watermark_;  // loaded while the thread runs
  std::mutex lock_;   // guards export_
  TPdfExport* export_ = nullptr;
};

// XLSX (whole, or one file per sheet, with the watermark as the centre
// header picture), or tab-separated text for any other extension.
class TExcelThread : public TProgressThread {
 public:
  using TProgressThread::TProgressThread;
  ~TExcelThread() override;

  // The active sheet of a workbook as tab-separated text into a file.
  static void WriteText(const TWorkbook& workbook, const QString& fileName);

 protected:
  void Execute() override;
  bool LeavesFirstSheetActive() const override { return Options().FilePerSheet; }
};

// The file of one sheet in a per-sheet export: the folder of OutputFile,
// the prefix, the sheet name and the extension.
QString PerSheetFileName(const TPreviewOptions& options, const QString& sheetName, const QString& extension);

}  // namespace ulvek
