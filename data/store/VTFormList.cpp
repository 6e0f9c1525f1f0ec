/*
 * Pools table-view forms so that a later request for the same table can reuse one. GetForm reuses,
 * replaces or adds a form and stamps a record with its time and flags; CloseForm either frees the
 * form or leaves it pooled, and Sweep drops hidden forms whose record has grown old. Forms are
 * owned by one list and described by a second, matched by pointer and not by position. Both lists
 * change under one recursive mutex, because the methods call each other while holding it.
 */
#include "data/store/VTFormList.h"

#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

#include "data/base/LogDropped.h"
#include "data/base/SeamLog.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"

namespace ulvek {
namespace {
// The steady clock keeps the age of a form independent of changes to the system time.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::unique_ptr<TSQLUlvekTableDB> IVTForm::VTGetValues() { return nullptr; }

std::unique_ptr<IVTForm> IVTFormFactory::TNull::CreateForm(const TVTFormArgs&) {
  LogSeamNotConnected(kSeamName);
  return nullptr;
}

// Adapts the four-argument factory, which does not see the owner, the in-use flag or the
// preselected rows. An empty factory must become an empty maker, because AddNew tests for that
// before it turns to the connected seam.
TVTFormList::TVTFormList(TVTFormFactory factory, std::function<int64_t()> tickCount)
    : TVTFormList(factory ? TVTFormMaker([factory](const TVTFormArgs& a) {
                    return factory(a.DataSet, a.Mode, a.Options, a.Query);
                  })
                          : TVTFormMaker{},
                  std::move(tickCount)) {}

TVTFormList::TVTFormList(TVTFormMaker maker, std::function<int64_t()> tickCount)
    : factory_(std::move(maker)), tick_(tickCount ? std::move(tickCount) : SteadyMs) {
  // sysconf gives -1 when a value is unknown, and LowMemory then stays false. The product is
  // formed in double so that it cannot overflow a long.
  long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
  LowMemory = pages > 0 && pageSize > 0 && static_cast<double>(pages) * static_cast<double>(pageSize) < 2e9;
  StartTimer();
}

TVTFormList::~TVTFormList() {
  // The timer goes first, so that no timeout can start a Sweep while the forms are being closed.
  if (timer_) timer_->stop();
  timer_.reset();
  CloseAll();
}

void TVTFormList::StartTimer() {
  // a timer needs the event loop of the thread that made the list
  if (!QAbstractEventDispatcher::instance(QThread::currentThread())) return;
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(SweepIntervalMs);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Sweep(); });
  timer_->start();
}

bool TVTFormList::SweepTimerActive() const { return timer_ && timer_->isActive(); }

int TVTFormList::SweepTimerInterval() const { return timer_ ? timer_->interval() : -1; }

void TVTFormList::SetSweepTimerInterval(int ms) {
  if (timer_) timer_->setInterval(ms);
}

int TVTFormList::Count() const {
  std::lock_guard g(mutex_);
  return static_cast<int>(forms_.size());
}

std::vector<TObjectTimeoutRecord> TVTFormList::Records() const {
  std::lock_guard g(mutex_);
  return records_;
}

// Takes no lock itself; callers must hold mutex_.
int TVTFormList::IndexOfForm(const IVTForm* form) const {
  for (size_t i = 0; i < forms_.size(); ++i)
    if (forms_[i].get() == form) return static_cast<int>(i);
  return -1;
}

int TVTFormList::IndexOfDataSet(int table) const {
  std::lock_guard g(mutex_);
  for (size_t i = 0; i < forms_.size(); ++i)
    if (forms_[i]->Table() == table) return static_cast<int>(i);
  return -1;
}

int TVTFormList::IndexOfRecord(const IVTForm* form) const {
  std::lock_guard g(mutex_);
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].Form == form) return static_cast<int>(i);
  return -1;
}

bool TVTFormList::IsOpen(int table) const { return IndexOfDataSet(table) >= 0; }

// The form is made before the lock is taken, so a slow factory does not hold up other users of the
// lists. The list owns the form; the caller gets a plain pointer.
IVTForm* TVTFormList::AddNew(const TVTFormArgs& args) {
  auto form = factory_ ? factory_(args) : TSeam<IVTFormFactory>::Get()->CreateForm(args);
  if (!form) return nullptr;
  std::lock_guard g(mutex_);
  forms_.push_back(std::move(form));
  return forms_.back().get();
}

IVTForm* TVTFormList::GetForm(TBasicData* dataSet, bool inUse, int mode, int options, const RawUTF8& query) {
  return GetForm(TVTFormArgs{nullptr, dataSet, inUse, mode, options, query, nullptr});
}

IVTForm* TVTFormList::GetForm(QObject* owner, TBasicData* dataSet, bool inUse, int mode, int options,
                              const RawUTF8& query, const TSQLUlvekTableDB* preselected) {
  return GetForm(TVTFormArgs{owner, dataSet, inUse, mode, options, query, preselected});
}

IVTForm* TVTFormList::GetForm(const TVTFormArgs& args) {
  TBasicData* dataSet = args.DataSet;
  if (!dataSet) return nullptr;
  for (int waited = 0; busy_.load(); waited += 10) {
    if (waited >= 10000) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  busy_ = true;
  // Clears the flag on every way out, including an exception from the factory or the form.
  struct Clear {
    std::atomic<bool>& b;
    ~Clear() { b = false; }
  } clear{busy_};
  const int64_t now = tick_();
  const int table = dataSet->Table;

  IVTForm* form = nullptr;
  bool freeOnClose = false;
  int idx = IndexOfDataSet(table);
  if (idx >= 0) {
    std::lock_guard g(mutex_);
    int r = IndexOfRecord(forms_[idx].get());
    if (r >= 0 && records_[r].InUse) freeOnClose = true;  // handed out already: a second form, freed when closed
    else form = forms_[idx].get();
  }
  if (!form) {
    form = AddNew(args);
  } else if ((form->Mode() & 2) != (args.Mode & 2)) {
    CloseFormOf(table);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    form = AddNew(args);
  } else {
    form->Reload(args.Query, args.Mode);
    form->ShowAgain(args.Owner, args.Preselected, args.Options);
  }
  if (!form) return nullptr;
  std::lock_guard g(mutex_);
  TObjectTimeoutRecord rec{form, args.InUse, freeOnClose, now};
  // A reused form gets its record overwritten, which restarts its age and drops an earlier mark
  // for closing.
  int r = IndexOfRecord(form);
  if (r >= 0) records_[r] = rec;
  else records_.push_back(rec);
  return form;
}

// With enough memory, an unmarked form stays pooled only if it has at least RowLimit rows and does
// not ask to be freed: by default 4999 rows are freed and 5000 are kept.
bool TVTFormList::MayFree(const IVTForm* form) const {
  if (LowMemory) return true;
  std::lock_guard g(mutex_);
  int r = IndexOfRecord(form);
  if (r < 0 || records_[r].FreeOnClose) return true;
  return form->FreeOnCloseRequested() || form->RowCount() < RowLimit;
}

// Returns the former position of a freed form, or -1 both for an unknown pointer and for a form
// that stays pooled. The pointer is only compared until it is found in the list, so a stale one is
// not dereferenced.
int TVTFormList::CloseForm(IVTForm* form) {
  std::lock_guard g(mutex_);
  int pos = IndexOfForm(form);
  if (pos < 0) return -1;
  int r = IndexOfRecord(form);
  // Cleared before the decision, so that a form that stays can be handed out again.
  if (r >= 0) records_[r].InUse = false;
  if (!MayFree(form)) return -1;
  if (r >= 0) records_.erase(records_.begin() + r);
  forms_.erase(forms_.begin() + pos);
  return pos;
}

void TVTFormList::MarkForClose(int table) {
  std::lock_guard g(mutex_);
  int idx = IndexOfDataSet(table);
  if (idx < 0) return;
  int r = IndexOfRecord(forms_[idx].get());
  if (r >= 0) records_[r].FreeOnClose = true;
}

int TVTFormList::CloseFormOf(int table) {
  std::lock_guard g(mutex_);
  int idx = IndexOfDataSet(table);
  if (idx < 0) return -1;
  // The mark makes MayFree agree whatever the row count, so the first form of the table is freed
  // here even if it is in use.
  MarkForClose(table);
  return CloseForm(forms_[idx].get());
}

void TVTFormList::Sweep() {
  if (timerBusy_.exchange(true)) return;
  const int64_t now = tick_();
  // The default of 15 minutes gives 900000 ms, counted from the last GetForm, as closing does not
  // renew the tick. With a sweep every 5 minutes, a hidden form goes roughly 15 to 20 minutes
  // after that.
  const int64_t limit = int64_t(TimeoutMinutes) * 60000;
  {
    std::lock_guard g(mutex_);
    // Runs backwards so that erasing a record does not shift those still to be visited.
    for (int r = static_cast<int>(records_.size()) - 1; r >= 0; --r) {
      IVTForm* form = records_[r].Form;
      if (now - records_[r].Tick < limit || form->IsVisible()) continue;
      int pos = IndexOfForm(form);
      if (pos >= 0) forms_.erase(forms_.begin() + pos);
      records_.erase(records_.begin() + r);
    }
  }
  timerBusy_ = false;
}

void TVTFormList::WaitAll() {
  std::lock_guard g(mutex_);
  for (int i = static_cast<int>(forms_.size()) - 1; i >= 0; --i) {
    try {
      forms_[i]->WaitForRefresh(1000);
    } catch (...) {
      LogDroppedException("waiting for a table view");
    }
  }
}

void TVTFormList::SaveViews() {
  std::lock_guard g(mutex_);
  for (const auto& form : forms_) {
    try {
      if (form) form->SaveView();
    } catch (...) {
      LogDroppedException("saving a table view");
    }
  }
}

// Gives pending refreshes a bounded time to end, then destroys the forms from newest to oldest
// without asking MayFree. Pointers handed out earlier are invalid afterwards.
void TVTFormList::CloseAll() {
  WaitAll();
  std::lock_guard g(mutex_);
  while (!forms_.empty()) {
    try {
      forms_.pop_back();
    } catch (...) {
      LogDroppedException("closing a table view");
    }
  }
  records_.clear();
}

}  // namespace ulvek
