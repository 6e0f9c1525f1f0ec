#pragma once
// TThreadPool: the registry of the program's background threads. It records
// each thread with its owner and a name, gives it an index and a random id
// that travel in its progress record, and stops threads by index, owner, id,
// name or object. The registry is locked: threads that end by themselves
// remove their entries from their own thread.

#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/PoolThread.h"

namespace ulvek {

struct TThreadItem {
  std::shared_ptr<IPoolThread> Thread;
  const QObject* Owner = nullptr;
  QString Name;
};

class TThreadPool {
 public:
  TThreadPool() = default;
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // Appends an entry (name: the owner's object name unless one is given);
  // returns its index.
  int RegisterThread(std::shared_ptr<IPoolThread> thread, const QObject* owner, const QString& name = {});
  // The thread of an index; none when out of range.
  std::shared_ptr<IPoolThread> GetObjectI(int index) const;
  // The thread whose id is given; none when there is no such entry.
  std::shared_ptr<IPoolThread> FindById(const std::string& id) const;
  template <class T>
  std::shared_ptr<T> Get(int index) const {
    return std::dynamic_pointer_cast<T>(GetObjectI(index));
  }
  int Count() const;

  void TerminateThread(int index);
  void TerminateOwner(const QObject* owner);
  void TerminateName(const QString& name);
  // Stops only the owner's threads of that name.
  void TerminateOwnerName(const QObject* owner, const QString& name);
  void TerminateId(const std::string& id);
  void TerminateProcess(const IPoolThread* thread);
  // Waits (up to timeoutMs) until no thread of the owner is left.
  bool WaitOwner(const QObject* owner, int timeoutMs);

 private:
  void ThreadTerminated(IPoolThread* thread);
  // Removes the entries matching pred, last first; stops them unless ended.
  void RemoveWhere(const std::function<bool(const TThreadItem&)>& pred, bool ended);
  void Renumber();  // with mutex_ held

  mutable std::mutex mutex_;
  std::vector<TThreadItem> items_;
};

// A new random id: 36 characters, upper-case hexadecimal GUID layout.
std::string NewThreadId();

}  // namespace ulvek
