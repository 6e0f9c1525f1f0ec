#pragma once
// A fresh data store with the toolkit pointed at it, for the tests that show
// the program's lists and grids on real windows.

#include "controls/ControlRegistry.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"

namespace ulvek::test {

class ToolkitFixture : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetToolkitContext(all.get(), &pool);
    AllControls().Clear();
  }
  void TearDown() override {
    pool.TerminateOwner(nullptr);
    AllControls().Clear();
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  TThreadPool pool;
};

}  // namespace ulvek::test
