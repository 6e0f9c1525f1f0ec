/*
 * Carries messages from other threads to a handler in the receiver's thread, through Qt's event
 * queue. Target and sink point at each other: the sink is a child of the receiver and holds the
 * target weakly, while the target holds a raw sink pointer that its mutex guards and the sink's
 * destructor clears. Post queues an event and returns; Send queues one with a shared SyncState and
 * blocks until the event is handled or destroyed, or calls the handler directly when already in
 * the receiver's thread.
 */
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <exception>

namespace ulvek {

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct SyncState {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  int64_t result = 0;
  // Only the first call counts, so a release with 0 cannot overwrite a result already given.
  void Finish(int64_t r) {
    std::lock_guard g(mutex);
    if (done) return;
    result = r;
    done = true;
    cv.notify_all();
  }
};

class MessageEvent : public QEvent {
 public:
  MessageEvent(TWindowMessage m, std::shared_ptr<SyncState> sync)
      : QEvent(kMessageEvent), message(std::move(m)), sync(std::move(sync)) {}
  // Qt deletes a posted event after delivery, and also when its receiver is destroyed with the
  // event still queued.
  ~MessageEvent() override {
    if (sync) sync->Finish(0);  // never handled: release the sender
  }
  TWindowMessage message;
  std::shared_ptr<SyncState> sync;
};

}  // namespace

class TMessageSink : public QObject {
 public:
  TMessageSink(QObject* receiver, TMessageHandler handler, std::shared_ptr<TMessageTarget> target)
      : QObject(receiver), handler_(std::move(handler)), target_(std::move(target)) {}
  ~TMessageSink() override {
    // Clearing the pointer under the lock waits for a Post or Send that is just queueing to this
    // sink; later ones find null and refuse.
    if (auto t = target_.lock()) {
      std::lock_guard g(t->mutex_);
      t->sink_ = nullptr;
    }
  }
  int64_t Handle(const TWindowMessage& m) { return handler_ ? handler_(m) : 0; }

 protected:
  bool event(QEvent* e) override {
    // Messages are made and posted under the target's lock; taking it before
    // the event is read makes that hand-over visible to the thread sanitizer
    // (Qt's own queue is not instrumented).
    if (auto t = target_.lock()) {
      std::lock_guard g(t->mutex_);
    }
    if (e->type() != kMessageEvent) return QObject::event(e);
    auto* me = static_cast<MessageEvent*>(e);
    // Stays 0 when the handler throws, and Finish still passes it on, so a blocked sender wakes
    // either way.
    int64_t r = 0;
    try {
      r = Handle(me->message);
    } catch (const std::exception& ex) {
      // a failing handler must not take the event loop down; the program's
      // log lies above this layer, so Qt's debug output takes the note
      qDebug("window message %d: the handler failed: %s", me->message.Msg, ex.what());
    } catch (...) {
      qDebug("window message %d: the handler failed", me->message.Msg);
    }
    if (me->sync) {
      me->sync->Finish(r);
      me->sync.reset();
    }
    return true;
  }

 private:
  TMessageHandler handler_;
  std::weak_ptr<TMessageTarget> target_;
};

std::shared_ptr<TMessageTarget> TMessageTarget::Attach(QObject* receiver, TMessageHandler handler) {
  auto target = std::make_shared<TMessageTarget>();
  if (!receiver) return target;
  auto* sink = new TMessageSink(receiver, std::move(handler), target);
  std::lock_guard g(target->mutex_);
  target->sink_ = sink;
  return target;
}

bool TMessageTarget::Post(int msg, std::any wparam, int64_t lparam) {
  std::lock_guard g(mutex_);
  if (!sink_) return false;
  QCoreApplication::postEvent(sink_, new MessageEvent({msg, std::move(wparam), lparam}, nullptr));
  return true;
}

int64_t TMessageTarget::Send(int msg, std::any wparam, int64_t lparam) {
  auto sync = std::make_shared<SyncState>();
  {
    std::unique_lock g(mutex_);
    if (!sink_) return 0;
    if (sink_->thread() == QThread::currentThread()) {
      TMessageSink* sink = sink_;
      // The mutex is not recursive: it is released first so that the handler can itself Post or
      // Send to this target.
      g.unlock();
      return sink->Handle({msg, std::move(wparam), lparam});
    }
    QCoreApplication::postEvent(sink_, new MessageEvent({msg, std::move(wparam), lparam}, sync));
  }
  // mutex_ is released by now, because event() takes it before handling and could not reach Finish
  // otherwise. The predicate covers a Finish that came before the wait began.
  std::unique_lock w(sync->mutex);
  sync->cv.wait(w, [&] { return sync->done; });
  return sync->result;
}

bool TMessageTarget::Alive() const {
  std::lock_guard g(mutex_);
  return sink_ != nullptr;
}

bool PostMessageTo(const TMessageTargetPtr& target, int msg, std::any wparam, int64_t lparam) {
  return target && target->Post(msg, std::move(wparam), lparam);
}

}  // namespace ulvek
