#pragma once
// The first register table of a one-file register (its "files" row and the
// item set ldtable0) with a grid of its own whose rows are given as a query
// result, the shown texts in place as after the grid has shown them once.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/GridBinding.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"

namespace ulvek::bench {

class TBenchGrid : public IGridBinding {
 public:
  TGridTree tree;
  TGridTree* Tree() override { return &tree; }
};

struct TRegisterBenchStore {
  tState state;
  TAllData all{nullptr, &state};
  TVisualData* items = nullptr;
  TBenchGrid* grid = nullptr;

  TRegisterBenchStore() {
    all.CreateTables = true;
    SetAllData(&all);
    all.CreateObject(ldFiles);
    TBasicData* files = all.GetObject(ldFiles);
    files->EnsureTable();
    state.Database()->Execute(
        "insert into " + files->TableName + "(ID,Lang,Data) values(?,?,?)",
        {int64_t{1}, std::string("A"), std::string(R"({"name":"Store","filename":"table_1","no":1})")});
    all.CreateObject(ldtable0, 1);
    items = dynamic_cast<TVisualData*>(all.GetObject(ldtable0));
  }

  // Stores a document as a row of a table, created when missing.
  void PutDocument(LoadData t, int64_t id, const nlohmann::ordered_json& data, const std::string& lang = "A",
                   const std::string& indexChar = {}) {
    if (!all.GetObject(t)) all.CreateObject(t);
    TBasicData* ds = all.GetObject(t);
    ds->EnsureTable();
    state.Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
        {id, lang, data.dump(), indexChar});
  }

  // The item set's grid showing the rows (the id first, then the columns).
  void ShowRows(std::vector<std::string> names, std::vector<std::optional<std::string>> cells) {
    const int columns = static_cast<int>(names.size());
    auto result =
        std::shared_ptr<TSQLUlvekTableDB>(TSQLUlvekTableDB::FromCells(std::move(names), std::move(cells)).release());
    auto binding = std::make_unique<TBenchGrid>();
    grid = binding.get();
    grid->tree.LoadResult(result);
    for (int n = 0; n < grid->tree.RootNodeCount(); ++n) {
      TDataRow& row = grid->tree.Nodes[static_cast<size_t>(n)].Data;
      for (int c = 0; c < columns; ++c)
        SetDataShowRow(row, c, QString::fromUtf8(std::string(result->GetU(row.Row, c))));
    }
    items->AddGrid(std::move(binding));
  }
};

}  // namespace ulvek::bench
