#pragma once
// The store of a list bench: the exposure-limit list with the given columns
// (the first carries the check boxes), the central server taken as
// reachable, so the table-view window opens as it does for a user.

#include <memory>
#include <vector>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "platform/SeamOverride.h"
#include "views/widgets/TableViewSeams.h"

namespace ulvek::bench {

struct TListColumn {
  const char* Key;
  const char* Caption;
  int Width;
  TSortType Sort;
};

struct TListBenchStore {
  explicit TListBenchStore(const std::vector<TListColumn>& defs) {
    state.SetCustomerId("BENCH");
    all = std::make_unique<TAllData>(nullptr, &state);
    all->CreateTables = true;
    all->CreateObject(ldPelNpk);
    List = all->GetObject(ldPelNpk);
    auto columns = std::make_shared<TColumnsInfo>();
    for (const TListColumn& def : defs) {
      TColumnInfo col;
      col.Key = def.Key;
      col.Caption = def.Caption;
      col.DefinedWidth = col.Width = def.Width;
      col.Visible = true;
      col.SortType = def.Sort;
      columns->push_back(col);
    }
    columns->front().Marks = true;
    columns->front().TableTitle = "Seznam";
    List->Columns = columns;
  }

  struct TConnected final : ITableViewConnection {
    bool ServerAvailable(const QObject*) override { return true; }
  };

  tState state;
  std::unique_ptr<TAllData> all;
  TBasicData* List = nullptr;
  TSeamOverride<ITableViewConnection> connection{std::make_shared<TConnected>()};
};

}  // namespace ulvek::bench
