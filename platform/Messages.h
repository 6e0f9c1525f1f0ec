#pragma once
// The bridge from background threads to windows: window messages (1024 and
// up) posted as events to a receiver, carrying value records.
//
// A receiver registers a handler on a QObject and hands out a
// TMessageTarget. Posting through the target is safe from any thread at any
// time: once the receiver is destroyed, posts are refused (false) and
// pending messages are dropped with it.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace ulvek {

struct TWindowMessage {
  int Msg = 0;
  std::any WParam;  // a value record (progress info, update record, ...)
  int64_t LParam = 0;
};

using TMessageHandler = std::function<int64_t(const TWindowMessage&)>;

class TMessageSink;

class TMessageTarget {
 public:
  // Attaches a handler to a receiver; the handler runs in the receiver's thread.
  static std::shared_ptr<TMessageTarget> Attach(QObject* receiver, TMessageHandler handler);

  // Posts a message; false when the receiver is gone.
  bool Post(int msg, std::any wparam = {}, int64_t lparam = 0);
  // Delivers a message and waits until it has been handled (directly when
  // called in the receiver's thread); 0 when the receiver is gone.
  int64_t Send(int msg, std::any wparam = {}, int64_t lparam = 0);
  bool Alive() const;

 private:
  friend class TMessageSink;
  mutable std::mutex mutex_;
  TMessageSink* sink_ = nullptr;
};

using TMessageTargetPtr = std::shared_ptr<TMessageTarget>;

// Posts to a target that may be empty; false when it is empty or gone.
bool PostMessageTo(const TMessageTargetPtr& target, int msg, std::any wparam = {}, int64_t lparam = 0);

}  // namespace ulvek
