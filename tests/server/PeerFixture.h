#pragma once
// A fresh data store and a stand-in central server on a free loopback port
// per test.

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <mutex>
#include <vector>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "platform/Messages.h"
#include "server/HTTPThread.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::test {

// Collects the window messages posted to it.
class MessageSink {
 public:
  MessageSink() {
    target = TMessageTarget::Attach(&receiver, [this](const TWindowMessage& m) {
      std::lock_guard g(mutex);
      messages.push_back(m);
      return int64_t(0);
    });
  }
  std::vector<TWindowMessage> Of(int msg) {
    std::lock_guard g(mutex);
    std::vector<TWindowMessage> out;
    for (const auto& m : messages)
      if (m.Msg == msg) out.push_back(m);
    return out;
  }
  QObject receiver;
  TMessageTargetPtr target;
  std::mutex mutex;
  std::vector<TWindowMessage> messages;
};

class PeerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    peer::TPeerOptions o;
    peer = std::make_unique<peer::TPeerServer>(o);
    ASSERT_GT(peer->Start(), 0);
    state = std::make_unique<tState>();
    state->SetCustomerId("CUST1");
    state->SetSettings(nlohmann::ordered_json{{"URL", peer->URL()}});
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
  }
  void TearDown() override {
    all.reset();
    state.reset();
    peer.reset();
  }

  TBasicData* Open(LoadData t) {
    if (!all->GetObject(t)) all->CreateObject(t);
    return all->GetObject(t);
  }

  int64_t LocalCount(TBasicData* ds) {
    return std::stoll(state->Database()->Scalar("select count(*) from " + ds->TableName).value_or("0"));
  }
  std::string LocalData(TBasicData* ds, int64_t id) {
    return state->Database()->Scalar("select Data from " + ds->TableName + " where ID=?", {id}).value_or("");
  }

  std::unique_ptr<peer::TPeerServer> peer;
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
};

}  // namespace ulvek::test
