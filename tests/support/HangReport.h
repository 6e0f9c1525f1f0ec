#pragma once
// A test that runs far longer than it should is mostly one waiting for a
// window nobody answers, or a thread waiting on another. Before CTest's
// timeout kills it, this listener writes what a developer would look at:
// the windows shown (the modal one first) and, where gdb is installed, the
// stacks of every thread. The report goes to the test's error output, which
// CTest shows with the failure.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ulvek::test {

class THangReportListener : public ::testing::EmptyTestEventListener {
 public:
  // ULVEK_HANG_REPORT_S sets the time; 0 turns the report off.
  THangReportListener();
  ~THangReportListener() override;

  void OnTestStart(const ::testing::TestInfo& info) override;
  void OnTestEnd(const ::testing::TestInfo& info) override;

 private:
  void Watch();
  void Report(const std::string& test, int seconds);

  std::chrono::seconds after_;
  std::mutex m_;
  std::condition_variable changed_;
  std::thread watcher_;
  std::string test_;  // the running test, empty between tests
  std::chrono::steady_clock::time_point started_;
  bool reported_ = false, stopping_ = false;
};

}  // namespace ulvek::test
