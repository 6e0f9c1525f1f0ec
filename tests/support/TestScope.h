#pragma once
// The context of the current test's pending timers (the helpers that wait
// for a window to show): freed when the test ends, which cancels whatever a
// test left waiting, so it cannot reach into the next test's windows or the
// finished test's variables.

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

namespace ulvek::test {

inline QPointer<QObject>& TestScopeObject() {
  static QPointer<QObject> scope;
  return scope;
}

inline QObject* TestScope() {
  QPointer<QObject>& scope = TestScopeObject();
  if (!scope) scope = new QObject;
  return scope;
}

inline void EndTestScope() { delete TestScopeObject().data(); }

// Appended to the listeners by each test program's main.
class TTestScopeListener : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { EndTestScope(); }
};

}  // namespace ulvek::test
