// The program block. For now it opens the data store and reports what it
// holds; the desktop window, the service and the central-server client join
// as they are built.

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "data/AllData.h"
#include "data/State.h"
#include "data/TableRegistry.h"

using namespace ulvek;

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "?") || !std::strcmp(argv[i], "help") || !std::strcmp(argv[i], "--help") ||
        !std::strcmp(argv[i], "/?")) {
      std::puts("Ulvek - register of hazardous chemical substances and mixtures.\n"
                "This build opens the local data store and reports its tables.");
      return 0;
    }
  }
  QCoreApplication app(argc, argv);
  tState state;
  SetAppState(&state);
  TAllData all(nullptr, &state);
  SetAllData(&all);
  all.CreateTables = true;
  int opened = 0;
  for (int t = 1; t < LoadDataCount; ++t) {
    if (state.Registry[t].Flags & rfUserData) continue;
    if (all.CreateObject(static_cast<LoadData>(t))) ++opened;
  }
  std::printf("Ulvek data store: %d tables open in the in-memory database (%d known table ids).\n", opened,
              LoadDataCount - 1);
  SetAllData(nullptr);
  SetAppState(nullptr);
  return 0;
}
