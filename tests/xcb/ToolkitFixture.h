#pragma once
// A fresh data store with the toolkit pointed at it, for the tests that show
// the program's lists and grids on real windows.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/ControlRegistry.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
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
  // The rows of a one-column list: ids from firstId, texts "<prefix> <n>".
  static std::shared_ptr<TSQLUlvekTableDB> OneColumnRows(const std::string& prefix, int64_t firstId, int count) {
    std::vector<std::optional<std::string>> cells;
    for (int i = 1; i <= count; ++i) {
      cells.emplace_back(std::to_string(firstId + i));
      cells.emplace_back(prefix + " " + std::to_string(i));
    }
    auto t = TSQLUlvekTableDB::FromCells({"ID", "t"}, std::move(cells));
    t->IDColumnHide();
    return t;
  }
  // A list's data set whose one shown column is "t", with its caption and title.
  TBasicData* OneColumnList(const std::string& caption, const std::string& title) {
    TBasicData* ds = Open(ldPelNpk);
    auto columns = std::make_shared<TColumnsInfo>();
    TColumnInfo name;
    name.Key = "t";
    name.Caption = caption;
    name.DefinedWidth = name.Width = 300;
    name.Visible = true;
    name.TableTitle = title;
    columns->push_back(name);
    ds->Columns = columns;
    return ds;
  }
  TThreadPool pool;
};

}  // namespace ulvek::test
