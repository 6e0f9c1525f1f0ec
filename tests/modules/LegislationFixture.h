#pragma once
// The stand-in server with its sample legislation register, the register's
// rows in the local store as the synchronisation brings them, and a data
// folder of the test's own for the document files.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <vector>

#include "data/store/DataSets.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {

class LegislationFixture : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    peer->FillSample();
    state->TempPath = dir.path().toStdString() + "/data/";
    StartServerServices(false);
    SetAllData(all.get());
  }
  void TearDown() override {
    SetAllData(nullptr);
    StopServerServices();
    PeerFixture::TearDown();
  }

  // Register rows into the local store as an update of the synchronisation.
  void PutLocalRows(const std::vector<nlohmann::ordered_json>& rows) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& r : rows)
      list.push_back({{"id", r["id"]}, {"data", r["data"]}, {"lang", "A"}, {"state", 1}, {"lastmodifieddate", 10}});
    int64_t md = 0;
    TUpdateRecordArray u;
    ASSERT_TRUE(Open(ldLegislativa)->ApplyUpdates(list.dump(), md, u));
  }

  QTemporaryDir dir;
};

}  // namespace ulvek::test
