/*
 * Carries the answer of a background thread to the code waiting for it. WaitAnswer opens an empty
 * slot in Waiting under the thread id and loops; HandleMessage fills that slot when the thread's
 * message is handled. The one handler is created on demand and can be released during a wait, so
 * the wait looks it up afresh at each step.
 */
#include "controls/BackgroundHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

#include "controls/ControlRegistry.h"
#include "data/base/ThreadMessages.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "server/RequestBuilders.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {

namespace {

std::unique_ptr<TBackgroundAnswerHandler>& Handler() {
  static std::unique_ptr<TBackgroundAnswerHandler> handler;
  return handler;
}

TBackgroundAnswerHandler& EnsureHandler() {
  auto& h = Handler();
  if (!h) {
    h = std::make_unique<TBackgroundAnswerHandler>();
    // freed with the application object at the latest
    static bool hooked = false;
    // The flag outlives the handler, so one created again after Release does not add a second exit
    // routine.
    if (!hooked && QCoreApplication::instance()) {
      hooked = true;
      qAddPostRoutine([] { TStaticBackgroundHandler::Release(); });
    }
  }
  return *h;
}

}  // namespace

TBackgroundAnswerHandler::TBackgroundAnswerHandler() {
  setObjectName(QStringLiteral("BackgroundAnswerHandler"));
  window_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });
}

TBackgroundAnswerHandler::~TBackgroundAnswerHandler() = default;

int64_t TBackgroundAnswerHandler::HandleMessage(const TWindowMessage& message) {
  if (message.Msg != WM_PENDING_CALLBACK) return 0;
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  // A message whose thread can no longer be found counts as handled, but delivers nothing.
  TThreadPool* pool = ToolkitThreadPool();
  if (!pool || info.ThreadId.empty()) return 1;
  auto thread = std::dynamic_pointer_cast<THTTPThread>(pool->FindById(info.ThreadId));
  if (!thread) return 1;
  const RawUTF8 answer = thread->GetAnswer();
  if (info.Text == "dossier" && !dynamic_cast<THTTPLocalPendingThread*>(thread.get()))
    TSeam<IDossierPool>::Get()->Add(answer);
  // An empty answer leaves the slot open, so the wait runs on until its timeout.
  auto waiting = Waiting.find(info.ThreadId);
  if (waiting != Waiting.end() && !answer.empty()) waiting->second = answer;
  return 1;
}

TMessageTargetPtr TStaticBackgroundHandler::Window() { return EnsureHandler().WindowHandle(); }

bool TStaticBackgroundHandler::WaitAnswer(const std::string& threadId, RawUTF8& answer, int timeoutMs) {
  answer.clear();
  if (threadId.empty()) return false;
  // The slot must exist before the loop, since answers without one are dropped; the reset clears
  // what an earlier wait on the same id left.
  EnsureHandler().Waiting[threadId].reset();
  QElapsedTimer started;
  started.start();
  // A missing handler or slot also ends the loop, and the result is then false.
  auto arrived = [&] {
    auto& h = Handler();
    if (!h) return true;  // released meanwhile
    auto it = h->Waiting.find(threadId);
    return it == h->Waiting.end() || it->second.has_value();
  };
  while (!arrived() && started.elapsed() <= timeoutMs) WaitMs(50, arrived);
  bool got = false;
  if (auto& h = Handler()) {
    auto it = h->Waiting.find(threadId);
    if (it != h->Waiting.end()) {
      if (it->second) {
        answer = *it->second;
        got = true;
      }
      // Removing the slot makes an answer that comes after the timeout go unclaimed.
      h->Waiting.erase(it);
    }
  }
  return got;
}

void TStaticBackgroundHandler::Release() { Handler().reset(); }

bool TStaticBackgroundHandler::Exists() { return Handler() != nullptr; }

}  // namespace ulvek
