/*
 * Turns termination signals into calls on the thread of the event loop. The handler writes the
 * signal's number into a pipe, the notifier sees the other end become readable, and Deliver passes
 * each byte to the callback. Pipe and saved handlers are globals, because a signal handler gets no
 * object.
 */
#include "shell/SessionEnd.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace ulvek {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
// The pipe between the handler and the notifier: [0] read, [1] write.
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[kSignals.size()];

void OnTerminationSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // a full pipe drops the signal: one pending is enough to end the program
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  // The interrupted code may be about to read errno, so the handler leaves it as found.
  errno = saved;
}

bool MakePipe() {
  if (::pipe(gPipe) != 0) return false;
  // Both ends are non-blocking: the handler cannot hang on a full pipe, and the loop in Deliver
  // ends when the pipe is empty.
  for (int fd : gPipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void ClosePipe() {
  for (int& fd : gPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  // An open pipe means another object is at work; this one then stays inactive.
  if (gPipe[0] >= 0 || !MakePipe()) return;
  notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::Deliver);
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &sa, &gPrevious[i]);
  active_ = true;
}

TTerminationSignals::~TTerminationSignals() {
  // The handlers go back first, so that none writes into the closed pipe.
  if (!active_) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
  delete notifier_;
  notifier_ = nullptr;
  ClosePipe();
}

void TTerminationSignals::Deliver() {
  unsigned char byte = 0;
  while (::read(gPipe[0], &byte, 1) == 1) {
    ++count_;
    if (onSignal_) onSignal_(byte);
  }
}

}  // namespace ulvek
