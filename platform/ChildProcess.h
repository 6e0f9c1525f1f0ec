#pragma once
// A child program started with posix_spawn: its standard input is the null
// device, its standard output comes back through a pipe, its standard error
// is ours or discarded.
//
// QProcess is not used for this: it starts children with a vfork-like clone
// that the thread sanitizer's runtime cannot follow (the sanitizer build dies
// in it); posix_spawn does the same inside the C library, out of its sight.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace ulvek {

class TChildProcess {
 public:
  TChildProcess() = default;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  // Kills a child that still runs and collects it.
  ~TChildProcess();

  // Set before Start: the child's standard error goes to the null device.
  bool DiscardErrors = false;

  // Starts program (a path) with its arguments and this process's environment
  // plus env (a name given there replaces the inherited value); false when it
  // could not start.
  bool Start(const std::string& program, const std::vector<std::string>& args = {},
             const std::vector<std::pair<std::string, std::string>>& env = {});
  pid_t Pid() const { return pid_; }
  // The next line of output without its line end; what there is (maybe
  // nothing) when no whole line came within ms or the output ended.
  std::string ReadLine(int ms);
  // The output not read yet, reading until the output ends or ms passed, then
  // waiting for the child's end in what is left of ms.
  std::string ReadRest(int ms);
  // Waits up to ms for the end; true when the child has ended.
  bool WaitFinished(int ms);
  // The exit code of an ended child; -1 while it runs or when a signal ended it.
  int ExitCode() const { return exitCode_; }
  void Kill();

 private:
  // Moves what the pipe has into buffer_, waiting up to ms for it; false when
  // nothing came or the output has ended.
  bool Fill(int ms);

  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
  std::string buffer_;
};

}  // namespace ulvek
