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
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "tests/peer/PeerSampleFiles.h"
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

  // The thread pool that requests run on, with the update thread where asked
  // for, made known to the central-server client; claims, where given, are
  // the login token's.
  void StartServerServices(bool withUpdateThread = true, const char* claims = R"({"lic":"CUST1"})") {
    pool = std::make_unique<TThreadPool>();
    TServerServices s;
    s.AllData = all.get();
    s.Pool = pool.get();
    if (withUpdateThread) {
      update = std::make_shared<THTTPUpdateThread>(all.get(), 30000, -1);
      if (claims) update->SetClaims(claims);
      s.UpdateThread = update;
    }
    SetServerServices(s);
  }
  void StopServerServices() {
    SetServerServices({});
    update.reset();
    pool.reset();
  }

  // Puts the sample data's rows of the given tables (languages "A" and
  // "CZ") into the local database, as the synchronisation would, and returns
  // the sample register file's document (null when the sample has none).
  nlohmann::json LoadSampleRows(const std::vector<std::pair<LoadData, const char*>>& tables) {
    nlohmann::json registerFile;
    for (const peer::TSampleFile& f : peer::SampleFiles()) {
      const nlohmann::json doc = nlohmann::json::parse(f.Text, nullptr, false);
      if (!doc.is_object() || !doc.contains("table")) continue;
      if (doc["table"] == "sklad_brno") registerFile = doc;
      for (const auto& [table, name] : tables) {
        if (doc["table"] != name) continue;
        TBasicData* ds = Open(table);
        ds->EnsureTable();
        for (const nlohmann::json& r : doc["rows"]) {
          const std::string lang = r.value("lang", std::string("A"));
          if (lang != "A" && lang != "CZ") continue;
          // a file marked "merge" adds its members to a row another file holds
          if (doc.value("merge", false)) {
            const auto stored = state->Database()->Scalar(
                "select Data from " + ds->TableName + " where ID=? and Lang=?", {r["id"].get<int64_t>(), lang});
            if (stored) {
              nlohmann::json merged = nlohmann::json::parse(*stored, nullptr, false);
              if (!merged.is_object()) merged = nlohmann::json::object();
              for (auto& [key, value] : r["data"].items()) merged[key] = value;
              state->Database()->Execute("update " + ds->TableName + " set Data=? where ID=? and Lang=?",
                                         {merged.dump(), r["id"].get<int64_t>(), lang});
              continue;
            }
          }
          state->Database()->Execute(
              "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
              {r["id"].get<int64_t>(), lang, r["data"].dump(), r.value("indexchar", std::string())});
        }
      }
    }
    return registerFile;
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
  std::unique_ptr<TThreadPool> pool;
  std::shared_ptr<THTTPUpdateThread> update;
};

}  // namespace ulvek::test
