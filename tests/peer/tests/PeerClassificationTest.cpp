// The stand-in server's classification of a mixture, from a request written
// by hand: the rule table's thresholds, specific limits and M-factors, the
// pH rule, the shape of the answer, and the job answers asked for on demand.

#include <gtest/gtest.h>

#include "tests/peer/tests/PeerClient.h"

namespace ulvek::peer::test {
namespace {

// Posts mixtures to the classification function and checks what comes back: classes, returned
// components and wording. Item builds one component, Classify puts a request into its envelope and
// hands back the whole answer, and Classes boils the class list down to a map that can be compared
// in one step. Callers take the inner "data" object out of the envelope before they read classes
// from it. Tests that look at substance names or at wording by language fill the sample data
// first.
class PeerClassificationTest : public PeerTest {
 protected:
  // The rows are the component's own classes, each an array led by a class code and the H code; an
  // empty array stands for a component without any. The concentration c is in percent.
  static json Item(int64_t id, double c, json rows) {
    return {{"id", id}, {"hmotnost", c}, {"classforcalculation", std::move(rows)}};
  }
  // Gives back the full envelope even when the status check fails, because a gtest ASSERT cannot
  // be used in a function that returns a value. The requests that follow SetJobAnswer are sent
  // with pending set.
  json Classify(json request, bool pending = false) {
    json env = TPeerClient::Envelope("classification", std::move(request));
    if (pending) env["functiontyp"] = "pending";
    const TPeerAnswer a = client->Post("/api/script/", env);
    EXPECT_EQ(a.Status, 200) << a.Raw;
    return a.Doc;
  }
  // The typ of each class in the answer by its H code.
  static std::map<std::string, int> Classes(const json& answer) {
    std::map<std::string, int> out;
    // Only the first H code of a class is the key, so a second class with that code would
    // overwrite the first. The map sorts by code, which keeps comparisons independent of the order
    // in the answer.
    for (const json& c : answer["class"]) out[c["h"][0]] = c["typ"];
    return out;
  }
};

TEST_F(PeerClassificationTest, ThresholdsLimitsAndFactors) {
  const json flam = json::parse(R"([[1,"H225",0,0,0,0,"",""]])");
  const json eye = json::parse(R"([[7,"H319",0,0,0,0,"",""]])");
  // The fourth element is the specific limit, here 5 %; the third is the M-factor, which is 2 in
  // the next row.
  const json corr = json::parse(R"([[5,"H314",0,5,100,1,"C > 5%",""]])");
  const json corrM = json::parse(R"([[5,"H314",2,0,0,0,"",""]])");
  struct Case {
    json items;
    double ph;
    std::map<std::string, int> classes;
  };
  // A typ of 0 marks a class the mixture gets, 1 a class that was only considered. With M-factor
  // 2, 2.5 % of H314 counts as 5 % and gives 0. The pH of -1000 adds no class in the cases that
  // use it.
  const Case cases[] = {
      // 6 + 4 % of H225 reach the 10 % of the rule; H319 at 9.9 % only considered
      {json::array({Item(1, 6, flam), Item(2, 4, flam), Item(3, 9.9, eye)}), -1000, {{"H225", 0}, {"H319", 1}}},
      {json::array({Item(1, 9.9, flam)}), -1000, {{"H225", 1}}},
      // a specific limit of 5 % over the rule's own
      {json::array({Item(1, 5, corr)}), -1000, {{"H314", 0}}},
      {json::array({Item(1, 4.9, corr)}), -1000, {{"H314", 1}}},
      // an M-factor multiplies the concentration
      {json::array({Item(1, 2.5, corrM)}), -1000, {{"H314", 0}}},
      // the pH alone
      {json::array({Item(1, 50, json::array())}), 12, {{"H314", 0}}},
      {json::array({Item(1, 50, json::array())}), 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.dump());
    const json a = Classify({{"items", c.items}, {"ph", c.ph}, {"npk", {{"pel", json::array()}}}});
    ASSERT_EQ(a["status"], "Ok");
    const json& data = a["data"];
    EXPECT_EQ(data["status"], "Ok");
    // Equal maps also mean that no further class came back, so the case with pH 7 demands an empty
    // class list.
    EXPECT_EQ(Classes(data), c.classes);
    EXPECT_EQ(data["items"].size(), c.items.size());
    EXPECT_EQ(data["npk"], json::parse(R"({"pel":[]})"));
  }
}

TEST_F(PeerClassificationTest, AnswerOfAFlammableMixture) {
  const json a = Classify(
      {{"items", json::array({Item(1, 60, json::parse(R"([[1,"H225",0,0,0,0,"",""],[7,"H319",0,0,0,0,"",""]])")),
                              Item(2, 40, json::array())})}})["data"];
  // Stops here on a wrong count, since the checks below index the first class, which has to be the
  // H225 one.
  ASSERT_EQ(a["class"].size(), 2u);
  const json& c = a["class"][0];
  EXPECT_EQ(c["code"], 1);
  EXPECT_EQ(c["cltyp"], "Flam. Liq. 2");
  EXPECT_EQ(c["htext"][0], "Highly flammable liquid and vapour.");
  EXPECT_EQ(c["pdur"], json::parse(R"(["P210","P233"])"));
  EXPECT_EQ(c["pdurtext"].size(), 2u);
  EXPECT_EQ(a["euh"][0]["veta"], "EUH066");
  EXPECT_EQ(a["euh"][0]["o"], 1);
  EXPECT_EQ(
      a["plist"][0],
      json::parse(
          R"({"veta":"P210","t":"Keep away from heat, hot surfaces, sparks, open flames and other ignition sources. No smoking.","o":0})"));
  EXPECT_EQ(a["items"][0]["hdisplay"], "H225, H319");
  // A component without classes comes back with an empty array, not without the member.
  EXPECT_EQ(a["items"][1]["h"], json::array());
  EXPECT_EQ(a["adr"], "UN 1993, FLAMMABLE LIQUID, N.O.S., 3, II");
  EXPECT_TRUE(a["label"].is_object());
  // the same request, the same answer
  EXPECT_EQ(Classify({{"items",
                       json::array({Item(1, 60, json::parse(R"([[1,"H225",0,0,0,0,"",""],[7,"H319",0,0,0,0,"",""]])")),
                                    Item(2, 40, json::array())})}})["data"],
            a);
}

TEST_F(PeerClassificationTest, ReturnedComponentsAreNamedInTheRequestsLanguage) {
  peer->FillSample();
  // The ids 3, 1, 999 are not sorted, so the checks by position also prove that the answer keeps
  // the order of the request.
  const json items = json::array({Item(3, 5, json::array()), Item(1, 10, json::array()), Item(999, 1, json::array())});
  const json en = Classify({{"items", items}, {"lang", "EN"}})["data"]["items"];
  ASSERT_EQ(en.size(), 3u);
  EXPECT_EQ(en[0]["text"], "Sodium hydroxide");
  EXPECT_EQ(en[0]["cas"], "1310-73-2");
  EXPECT_EQ(en[0]["einec"], "215-185-5");
  EXPECT_EQ(en[0]["index"], "011-002-00-6");
  EXPECT_EQ(en[1]["text"], "Ethanol");
  EXPECT_FALSE(en[2].contains("text"));  // not in the catalogue
  const json cz = Classify({{"items", items}, {"lang", "CZ"}})["data"]["items"];
  EXPECT_EQ(cz[0]["text"], "Hydroxid sodný");
  // without a language: Czech, as the client sends by default
  EXPECT_EQ(Classify({{"items", items}})["data"]["items"][0]["text"], "Hydroxid sodný");
}

TEST_F(PeerClassificationTest, ClassesAndStatementsAreWordedInTheRequestsLanguage) {
  peer->FillSample();
  const json items =
      json::array({Item(1, 60, json::parse(R"([[1,"H225",0,0,0,0,"",""]])")), Item(2, 40, json::array())});
  struct TCase {
    const char* lang;
    const char* ctext;
    const char* htext;
    const char* p210;
    const char* word;
  };
  const TCase cases[] = {
      {"CZ", "Hořlavá kapalina, kategorie 2", "Vysoce hořlavá kapalina a páry.", "Chraňte před teplem", "Nebezpečí"},
      {"EN", "Flammable liquid, category 2", "Highly flammable liquid and vapour.", "Keep away from heat", "Danger"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.lang);
    const json a = Classify({{"items", items}, {"lang", c.lang}})["data"];
    ASSERT_FALSE(a["class"].empty());
    const json& flam = a["class"][0];
    EXPECT_EQ(flam["ctext"], c.ctext);
    EXPECT_EQ(flam["htext"][0], c.htext);
    EXPECT_EQ(flam["et"], c.htext);
    EXPECT_EQ(flam["ec"], c.word);
    // rfind with position 0 can match only at the start, so this is a prefix test: the table holds
    // just the opening words of P210.
    EXPECT_EQ(flam["pdurtext"][0].get<std::string>().rfind(c.p210, 0), 0u) << flam["pdurtext"][0];
    EXPECT_EQ(a["plist"][0]["t"].get<std::string>().rfind(c.p210, 0), 0u) << a["plist"][0];
  }
}

TEST_F(PeerClassificationTest, BadRequestsAndJobAnswersOnDemand) {
  // Envelope wraps its data in an array, so the function finds an empty array where it expects the
  // request object. The next request has a number in place of the item list.
  const TPeerAnswer bad = client->Post("/api/script/", TPeerClient::Envelope("classification", json::array()));
  EXPECT_EQ(bad.Doc["status"], "Error");
  EXPECT_EQ(client->Post("/api/script/", TPeerClient::Envelope("classification", {{"items", 5}})).Doc["status"],
            "Error");
  const json request = {{"items", json::array({Item(1, 50, json::parse(R"([[1,"H225",0,0,0,0,"",""]])"))})}};
  peer->SetJobAnswer(TPeerServer::TJobAnswer::Short);
  json a = Classify(request, true);
  EXPECT_EQ(a["data"].dump().size(), 20u);
  peer->SetJobAnswer(TPeerServer::TJobAnswer::StatusError);
  a = Classify(request, true);
  // There are two levels of status: the envelope says Ok while the job's result inside it reports
  // the error, so a reader has to look at both.
  EXPECT_EQ(a["status"], "Ok");
  EXPECT_EQ(a["data"]["status"], "Error");
  a = Classify(request, true);  // one job each
  EXPECT_EQ(a["data"]["status"], "Ok");
}

}  // namespace
}  // namespace ulvek::peer::test
