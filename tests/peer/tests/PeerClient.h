#pragma once
// A small client of the stand-in server for its own tests: it writes the
// requests by hand (envelope, bearer token, "synshaaes" body) and reads the
// answers itself, so that these tests do not lean on the program's request
// building. Only the codecs (token signing, body encoding) are shared.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "data/codec/Secrets.h"
#include "data/codec/Sha3Token.h"
#include "data/text/BodyEncoding.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::peer::test {

using json = nlohmann::ordered_json;

struct TPeerAnswer {
  int Status = 0;   // HTTP status; -1 when the request failed
  std::string Raw;  // the decoded body
  json Doc;         // the body as JSON (discarded when it is none)
};

class TPeerClient {
 public:
  explicit TPeerClient(int port)
      : http_("127.0.0.1", port),
        signer_(CurrentSecrets()->TransportSigningSecret, 20000,
                TJwtClaims{jrcIssuer, jrcSubject, jrcAudience, jrcExpirationTime, jrcJwtID}, {}, 120 * 60),
        key_(ShaAesKeyOf(CurrentSecrets()->ShaAesKeyText)) {
    http_.set_read_timeout(10, 0);
  }

  // The bearer token's claim "lic" (null: a token without it; unset: no token).
  json Lic = SampleCustomerId;
  bool WithToken = true;

  // The envelope of a request as the central server reads it.
  static json Envelope(const std::string& function, json data, const std::string& lang = "CZ",
                       const json& lic = SampleCustomerId, int log = 0) {
    json e = json::object();
    e["function"] = function;
    e["user"] = "spravce";
    e["ur"] = 255;
    e["lic"] = lic;
    e["lang"] = lang;
    e["ver"] = "1.0.0.0";
    e["os"] = "Linux DeM";
    e["log"] = log;
    e["data"] = json::array({std::move(data)});
    return e;
  }

  std::string Token(const std::string& subject) {
    json members = json::object();
    if (!Lic.is_null()) members["lic"] = Lic;
    std::string t = signer_.Compute(members, "Ulvek", subject, " ");
    return t.substr(TJwtS3512::HeaderBase64Dot().size());  // tokens travel without their header part
  }

  TPeerAnswer Post(const std::string& path, const json& envelope) {
    httplib::Headers h{{"Accept-Encoding", "synshaaes"}, {"Content-Encoding", "synshaaes"}};
    if (WithToken) h.emplace("Authorization", "Bearer " + Token(envelope.value("function", std::string("x"))));
    auto r = http_.Post(path, h, SynShaAesBodyEncode(envelope.dump(), key_), "application/json; charset=UTF-8");
    return Read(r);
  }

  TPeerAnswer Get(const std::string& path) { return Read(http_.Get(path)); }

 private:
  TPeerAnswer Read(const httplib::Result& r) {
    TPeerAnswer a;
    if (!r) {
      a.Status = -1;
      return a;
    }
    a.Status = r->status;
    const std::string ce = r->get_header_value("Content-Encoding");
    if (ce == "synshaaes") {
      EXPECT_TRUE(SynShaAesBodyDecode(r->body, key_, a.Raw));
    } else {
      EXPECT_EQ(ce, "");
      a.Raw = r->body;
    }
    a.Doc = json::parse(a.Raw, nullptr, false);
    return a;
  }

  httplib::Client http_;
  TJwtS3512 signer_;
  ShaAesKey key_;
};

// The rows of the answer's table objects, in order.
inline json RowsOfAnswer(const TPeerAnswer& a) {
  json rows = json::array();
  if (!a.Doc.is_object() || !a.Doc.contains("data") || !a.Doc["data"].is_array()) return rows;
  for (const auto& t : a.Doc["data"])
    if (t.is_object() && t.contains("rows") && t["rows"].is_array())
      for (const auto& r : t["rows"]) rows.push_back(r);
  return rows;
}

// A peer on a free port with a client of its own.
class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer = std::make_unique<TPeerServer>(Options());
    ASSERT_GT(peer->Start(), 0);
    client = std::make_unique<TPeerClient>(peer->Port());
  }
  virtual TPeerOptions Options() const { return {}; }
  void TearDown() override {
    client.reset();
    peer.reset();
  }
  static json AnswerRows(const TPeerAnswer& a) { return RowsOfAnswer(a); }

  std::unique_ptr<TPeerServer> peer;
  std::unique_ptr<TPeerClient> client;
};

}  // namespace ulvek::peer::test
