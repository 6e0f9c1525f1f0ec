#pragma once
// A fresh store made the program's own (state and data-set registry), with
// a guest logged in, and helpers for the main window's tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>
#include <utility>
#include <vector>

#include "controls/ControlRegistry.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "server/ThreadPool.h"
#include "shell/FileClass.h"
#include "tests/data/StoreFixture.h"

namespace ulvek::test {

// Runs the event loop for a while.
inline void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A grid stand-in that records what the data screen asks of it.
class FakeGrid : public IFileGrid {
 public:
  void ShowInMainWindow(QWidget*) override { ++shown; }
  void HideFromMainWindow() override { ++hidden; }
  void SetCaption(bool) override { ++captions; }
  bool Busy() const override { return busy; }
  bool FilterActive() const override { return filter; }
  void CloseFilter() override { filter = false; }
  void CloseGrid() override { ++closed; }
  int64_t FocusedRowId() const override { return focusedRow; }
  bool TableLoading() const override { return loading; }
  void CopyRowsToFile(int mode, int tabIndex) override { copies.push_back({mode, tabIndex}); }
  int shown = 0, hidden = 0, captions = 0, closed = 0;
  bool busy = false, filter = false, loading = false;
  int64_t focusedRow = -1;
  std::vector<std::pair<int, int>> copies;  // mode and target tab of each drop
};

class ShellFixture : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAppState(state.get());
    SetAllData(all.get());
    SetToolkitContext(all.get(), &pool);
    AllControls().Clear();
    state->VersionText = "2.0.63";
    TUser guest;
    guest.Active = true;
    guest.UserName = "guest";
    guest.Companies = {2000001};
    state->SetActiveUser(guest);
    Open(ldLocalIni);
    Open(ldTranslator);
    Open(ldCompany);
    Open(ldFiles);
    Open(ldNews);
    Open(ldChat);
  }
  void TearDown() override {
    for (int t = ldtable0; t <= ldtable49; ++t)
      if (all->GetObject(static_cast<LoadData>(t))) all->RemoveObject(static_cast<LoadData>(t));
    SetToolkitContext(nullptr, nullptr);
    SetAllData(nullptr);
    SetAppState(nullptr);
    StoreFixture::TearDown();
  }
  // A company, a register file of it and the file's item table opened.
  void PutCompany(int64_t id, const std::string& n, const std::string& p = "") {
    Insert(Open(ldCompany), id, {{"n", n}, {"p", p}});
  }
  void PutFile(int64_t id, const std::string& name, const std::string& fileName, int64_t company) {
    Insert(Open(ldFiles), id, {{"name", name}, {"filename", fileName}, {"no", company}});
  }
  LoadData OpenItems(int64_t fileId) { return all->CreateObject(ldtable0, fileId); }

  TThreadPool pool;
};

}  // namespace ulvek::test
