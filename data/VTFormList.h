#pragma once
// TVTFormList: the pool of open table-view forms, which keeps expensive grid
// forms alive between uses. The forms themselves are windows of the table
// views; here they are reached through IVTForm and made by a factory that
// the table views provide. The owner calls Sweep every SweepIntervalMs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "data/UlvekTypes.h"

namespace ulvek {

class TBasicData;

class IVTForm {
 public:
  virtual ~IVTForm() = default;
  virtual int Table() const = 0;                   // the table of its data set
  virtual int Mode() const = 0;                    // bit 1: the mode that needs another form
  virtual bool IsVisible() const = 0;
  virtual bool FreeOnCloseRequested() const = 0;   // the form asks to be freed on close
  virtual int64_t RowCount() const = 0;            // rows of its data set
  virtual void Reload(const RawUTF8& query, int mode) = 0;
  virtual void WaitForRefresh(int timeoutMs) = 0;  // the pending grid refresh, bounded
  // Captures its grid's layout into its table setting and stores it.
  virtual void SaveView() {}
};

using TVTFormFactory =
    std::function<std::unique_ptr<IVTForm>(TBasicData* dataSet, int mode, int options, const RawUTF8& query)>;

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
  ~TVTFormList();
  TVTFormList(const TVTFormList&) = delete;
  TVTFormList& operator=(const TVTFormList&) = delete;

  int TimeoutMinutes = 15;
  int64_t RowLimit = 5000;
  bool LowMemory = false;  // physical memory below 2,000,000,000 bytes, measured at creation

  IVTForm* GetForm(TBasicData* dataSet, bool inUse, int mode, int options, const RawUTF8& query);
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
  int Count() const;
  std::vector<TObjectTimeoutRecord> Records() const;

 private:
  IVTForm* AddNew(TBasicData* dataSet, int mode, int options, const RawUTF8& query);
  int IndexOfForm(const IVTForm* form) const;

  TVTFormFactory factory_;
  std::function<int64_t()> tick_;
  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<IVTForm>> forms_;
  std::vector<TObjectTimeoutRecord> records_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> timerBusy_{false};
};

}  // namespace ulvek
