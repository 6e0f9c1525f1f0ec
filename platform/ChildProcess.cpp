/*
 * Runs one child program and collects its output through a pipe, with a time limit on each wait.
 * Start sets the process id and the pipe's read end. Fill moves bytes from the pipe to the buffer,
 * from which ReadLine and ReadRest take their text. WaitFinished reaps the child and is the one
 * place that sets its exit code.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace ulvek {
namespace {

// The steady clock does not jump when the system time is changed, so deadlines hold.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int MsLeft(int64_t end) { return static_cast<int>(std::max<int64_t>(0, end - NowMs())); }

}  // namespace

TChildProcess::~TChildProcess() {
  Kill();
  if (out_ >= 0) ::close(out_);
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  // The process id is kept after the child ends, so an object starts one child in its life.
  if (pid_ > 0 || program.empty()) return false;
  std::vector<std::string> envText;
  for (char** e = environ; e && *e; ++e) {
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const auto& v) {
      // The sign after the name must match too: a given PATH replaces "PATH=..." but not
      // "PATHX=...".
      return std::strncmp(*e, v.first.c_str(), v.first.size()) == 0 && (*e)[v.first.size()] == '=';
    });
    if (!replaced) envText.emplace_back(*e);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> envp, argv;
  // These pointers lead into the strings above, so envText and argText must not change before the
  // spawn.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // the copy on 1 is inherited; the pipe's own descriptors close on exec
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  if (DiscardErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // Our copy of the write end is closed by now. While it stayed open, reading would never see the
  // end of the output.
  if (rc != 0) {
    ::close(pipeFds[0]);
    return false;
  }
  pid_ = pid;
  out_ = pipeFds[0];
  return true;
}

bool TChildProcess::Fill(int ms) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  // A closed pipe also wakes poll; read then gives 0 and the descriptor is closed below.
  if (::poll(&p, 1, std::max(ms, 0)) <= 0) return false;
  char chunk[4096];
  ssize_t n;
  do {
    n = ::read(out_, chunk, sizeof chunk);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    ::close(out_);
    out_ = -1;
    return false;
  }
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

std::string TChildProcess::ReadLine(int ms) {
  const int64_t end = NowMs() + ms;
  size_t eol;
  while ((eol = buffer_.find('\n')) == std::string::npos && out_ >= 0 && NowMs() < end) Fill(MsLeft(end));
  std::string line;
  if (eol == std::string::npos) {
    // No whole line came, so the partial text is handed out and leaves the buffer. Its remainder
    // would come as a separate line from the next call.
    line.swap(buffer_);
  } else {
    line = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 1);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string TChildProcess::ReadRest(int ms) {
  const int64_t end = NowMs() + ms;
  // read while waiting: a child blocked on a full pipe would never end
  while (out_ >= 0 && NowMs() < end) Fill(std::min(MsLeft(end), 50));
  WaitFinished(MsLeft(end));
  std::string rest;
  rest.swap(buffer_);
  return rest;
}

bool TChildProcess::WaitFinished(int ms) {
  if (pid_ <= 0) return false;
  const int64_t end = NowMs() + ms;
  // Polls without blocking, at most 5 ms apart, and checks at least once even when ms is 0. Once
  // ended_ is set, waitpid is not called again for a child already collected.
  while (!ended_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      ended_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if ((r < 0 && errno != EINTR) || NowMs() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(MsLeft(end), 5)));
  }
  return true;
}

void TChildProcess::Kill() {
  // The id of a collected child may belong to another process by now, so it must not be signalled.
  if (pid_ <= 0 || ended_) return;
  ::kill(pid_, SIGKILL);
  WaitFinished(10000);
}

}  // namespace ulvek
