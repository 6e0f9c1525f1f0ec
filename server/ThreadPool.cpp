/*
 * Keeps the list of running threads and stops those that match a condition. The removals all go
 * through RemoveWhere, which takes entries out under the lock and stops the threads after
 * releasing it. A registered thread gets a callback into the pool, so one that ends by itself
 * leaves the list through ThreadTerminated. An entry's index is its position and shifts on
 * removal, while its id is meant to stay.
 */
#include "server/ThreadPool.h"

#include <QUuid>

#include "data/base/LogDropped.h"
#include "platform/MainThread.h"

namespace ulvek {

std::string NewThreadId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

TThreadPool::~TThreadPool() {
  RemoveWhere([](const TThreadItem&) { return true; }, false);
}

// The returned index holds only until an earlier entry is removed; keep the id to find the thread
// later. The thread's registry methods run with mutex_ held, so they must not call back into the
// pool.
int TThreadPool::RegisterThread(std::shared_ptr<IPoolThread> thread, const QObject* owner, const QString& name) {
  if (!thread) return -1;
  std::lock_guard g(mutex_);
  TThreadItem item;
  item.Owner = owner;
  item.Name = !name.isEmpty() ? name : (owner ? owner->objectName() : QString());
  item.Thread = thread;
  items_.push_back(item);
  const int index = static_cast<int>(items_.size()) - 1;
  thread->SetRegistryEntry(index, NewThreadId());
  thread->SetOnTerminate([this](IPoolThread* t) { ThreadTerminated(t); });
  return index;
}

std::shared_ptr<IPoolThread> TThreadPool::GetObjectI(int index) const {
  std::lock_guard g(mutex_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[index].Thread;
}

std::shared_ptr<IPoolThread> TThreadPool::FindById(const std::string& id) const {
  std::lock_guard g(mutex_);
  for (const auto& item : items_)
    if (item.Thread->RegistryId() == id) return item.Thread;
  return nullptr;
}

int TThreadPool::Count() const {
  std::lock_guard g(mutex_);
  return static_cast<int>(items_.size());
}

// Passes an empty id, which the timer threads take as "keep the present one".
void TThreadPool::Renumber() {
  for (size_t i = 0; i < items_.size(); ++i) items_[i].Thread->SetRegistryEntry(static_cast<int>(i), {});
}

void TThreadPool::RemoveWhere(const std::function<bool(const TThreadItem&)>& pred, bool ended) {
  std::vector<std::shared_ptr<IPoolThread>> removed;
  {
    std::lock_guard g(mutex_);
    // Goes from the end so that erasing does not shift entries still to be tested. With three
    // entries, removing index 1 makes the last one index 1 in Renumber.
    for (int i = static_cast<int>(items_.size()) - 1; i >= 0; --i) {
      if (!pred(items_[i])) continue;
      items_[i].Thread->SetOnTerminate(nullptr);
      removed.push_back(items_[i].Thread);
      items_.erase(items_.begin() + i);
    }
    Renumber();
  }
  // stopped outside the lock: a thread's last cycle may itself use the registry
  if (!ended) {
    for (auto& t : removed) {
      // One thread that fails to stop must not keep the others running, nor let an exception out
      // of the destructor.
      try {
        t->SetRegistryEntry(-1, {});
        t->Terminate();
      } catch (...) {
        LogDroppedException("stopping a removed thread");
      }
    }
  }
}

void TThreadPool::ThreadTerminated(IPoolThread* thread) {
  RemoveWhere([thread](const TThreadItem& i) { return i.Thread.get() == thread; }, true);
}

void TThreadPool::TerminateThread(int index) {
  std::shared_ptr<IPoolThread> t = GetObjectI(index);
  // Goes on by object, since the index may belong to another thread once the lock is released. The
  // shared pointer keeps the object alive meanwhile.
  if (t) TerminateProcess(t.get());
}

void TThreadPool::TerminateOwner(const QObject* owner) {
  RemoveWhere([owner](const TThreadItem& i) { return i.Owner == owner; }, false);
}

void TThreadPool::TerminateName(const QString& name) {
  RemoveWhere([&name](const TThreadItem& i) { return i.Name == name; }, false);
}

void TThreadPool::TerminateOwnerName(const QObject* owner, const QString& name) {
  RemoveWhere([owner, &name](const TThreadItem& i) { return i.Owner == owner && i.Name == name; }, false);
}

void TThreadPool::TerminateId(const std::string& id) {
  RemoveWhere([&id](const TThreadItem& i) { return i.Thread->RegistryId() == id; }, false);
}

void TThreadPool::TerminateProcess(const IPoolThread* thread) {
  RemoveWhere([thread](const TThreadItem& i) { return i.Thread.get() == thread; }, false);
}

bool TThreadPool::WaitOwner(const QObject* owner, int timeoutMs) {
  // Takes the lock afresh at each check, so that ending threads can remove their entries between
  // checks. A thread already terminated but still listed does not count.
  auto left = [&] {
    std::lock_guard g(mutex_);
    for (const auto& i : items_)
      if (i.Owner == owner && !i.Thread->Terminated()) return true;
    return false;
  };
  WaitMs(timeoutMs, [&] { return !left(); });
  return !left();
}

}  // namespace ulvek
