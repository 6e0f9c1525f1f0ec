#pragma once
// TVTFormList: the pool of open table-view forms, which keeps expensive grid
// forms alive between uses. The forms themselves are windows of the table
// views; here they are reached through IVTForm and made by a factory that
// the table views provide. Its own timer runs Sweep every SweepIntervalMs
// (on the thread that made the list, when that thread runs an event loop).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

class QObject;
class QString;
class QTimer;

namespace ulvek {

class TBasicData;
class TSQLUlvekTableDB;

class IVTForm {
 public:
  virtual ~IVTForm() = default;
  virtual int Table() const = 0;  // the table of its data set
  virtual int Mode() const = 0;   // bit 1: the mode that needs another form
  virtual bool IsVisible() const = 0;
  virtual bool FreeOnCloseRequested() const = 0;  // the form asks to be freed on close
  virtual int64_t RowCount() const = 0;           // rows of its data set
  virtual void Reload(const RawUTF8& query, int mode) = 0;
  virtual void WaitForRefresh(int timeoutMs) = 0;  // the pending grid refresh, bounded
  // Captures its grid's layout into its table setting and stores it.
  virtual void SaveView() {}
  // A kept form handed out again: shown for owner, with the rows of
  // preselected (none: no preselection) checked, after options.
  virtual void ShowAgain(QObject* owner, const TSQLUlvekTableDB* preselected, int options) {}

  // --- as a pick list ---
  // The list reads its fixed condition and title from its data set's column
  // definitions when it loads; the pick sets them there before asking for
  // the form. The view flags and the rows to check come with the arguments.
  // The window object of the form (handed to a control's OnSelect); none for
  // a form without one.
  virtual QObject* FormObject() { return nullptr; }
  // The form the picking control sits on.
  virtual void SetParentForm(QObject* form) {}
  // The text of the panel above the grid.
  virtual void SetTopPanelText(const QString& text) {}
  // Exposure limits: the list shows the one limit column the pick asked for.
  virtual void SetExposureLimitMode(bool on) {}
  // The record whose documents the list shows.
  virtual void SetOwnerID(int64_t id) {}
  // Hides the rows of these ids.
  virtual void HideIDs(const std::vector<int64_t>& ids) {}
  // Shows the form modally; its modal result (1 picked, 2 cancelled).
  virtual int ShowModal() { return 2; }
  // The rows the user picked (the caller owns them); none when nothing was picked.
  virtual std::unique_ptr<TSQLUlvekTableDB> VTGetValues();
};

// What a form is asked for: the window it is shown for, its data set, its
// mode (bit 1: the mode that needs another form) and options, the query and
// the rows to check (read during the call only).
struct TVTFormArgs {
  QObject* Owner = nullptr;
  TBasicData* DataSet = nullptr;
  bool InUse = true;
  int Mode = 0;
  int Options = 0;
  RawUTF8 Query;
  const TSQLUlvekTableDB* Preselected = nullptr;
};

using TVTFormFactory =
    std::function<std::unique_ptr<IVTForm>(TBasicData* dataSet, int mode, int options, const RawUTF8& query)>;
// The factory that sees every argument of GetForm.
using TVTFormMaker = std::function<std::unique_ptr<IVTForm>(const TVTFormArgs& args)>;

// Makes the forms of a list that has no factory of its own: the table views
// connect their window here at the program's start. Not connected: no form.
class IVTFormFactory {
 public:
  static constexpr const char* kSeamName = "VTFormFactory";
  class TNull;
  virtual ~IVTFormFactory() = default;
  virtual std::unique_ptr<IVTForm> CreateForm(const TVTFormArgs& args) = 0;
};
class IVTFormFactory::TNull final : public IVTFormFactory {
 public:
  std::unique_ptr<IVTForm> CreateForm(const TVTFormArgs& args) override;
};

struct TObjectTimeoutRecord {
  IVTForm* Form = nullptr;
  bool InUse = false;
  bool FreeOnClose = false;
  int64_t Tick = 0;
};

class TVTFormList {
 public:
  static constexpr int SweepIntervalMs = 300000;

  explicit TVTFormList(TVTFormFactory factory, std::function<int64_t()> tickCount = {});
  explicit TVTFormList(TVTFormMaker maker, std::function<int64_t()> tickCount = {});
  ~TVTFormList();
  TVTFormList(const TVTFormList&) = delete;
  TVTFormList& operator=(const TVTFormList&) = delete;

  int TimeoutMinutes = 15;
  int64_t RowLimit = 5000;
  bool LowMemory = false;  // physical memory below 2,000,000,000 bytes, measured at creation

  IVTForm* GetForm(TBasicData* dataSet, bool inUse, int mode, int options, const RawUTF8& query);
  // For a window (the form's owner), with rows to check; a kept form is shown again.
  IVTForm* GetForm(QObject* owner, TBasicData* dataSet, bool inUse, int mode, int options, const RawUTF8& query,
                   const TSQLUlvekTableDB* preselected = nullptr);
  IVTForm* GetForm(const TVTFormArgs& args);
  int CloseForm(IVTForm* form);
  int CloseFormOf(int table);
  bool IsOpen(int table) const;
  void WaitAll();
  void CloseAll();
  // Stores the grid layout of every form in the list; a form that fails is skipped.
  void SaveViews();
  int IndexOfDataSet(int table) const;
  int IndexOfRecord(const IVTForm* form) const;
  bool MayFree(const IVTForm* form) const;
  void MarkForClose(int table);
  void Sweep();
  // The sweep timer: running, and its interval (tests shorten it).
  bool SweepTimerActive() const;
  int SweepTimerInterval() const;
  void SetSweepTimerInterval(int ms);
  int Count() const;
  std::vector<TObjectTimeoutRecord> Records() const;

 private:
  IVTForm* AddNew(const TVTFormArgs& args);
  int IndexOfForm(const IVTForm* form) const;
  void StartTimer();

  TVTFormMaker factory_;
  std::unique_ptr<QTimer> timer_;
  std::function<int64_t()> tick_;
  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<IVTForm>> forms_;
  std::vector<TObjectTimeoutRecord> records_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> timerBusy_{false};
};

}  // namespace ulvek
