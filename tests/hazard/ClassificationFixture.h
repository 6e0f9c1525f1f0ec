#pragma once
// A store for the classification tests: hazard statements of a few classes
// (class 1 the acute toxicity with the combined "H300/310"), substances with
// their Annex VI rows (one class with and without a specific limit), the
// note marks of the dossiers, set as the running registry and state.
//
// Classes: 1 Acute Tox. 2 (H300, H310, H300/310), 3 Met. Corr. 1 (H290),
// 5 Skin Corr. 1A (H314), 6 Skin Irrit. 2 (H315), 7 Eye Irrit. 2 (H319),
// 9 STOT SE 3 (H336), 12 Flam. Liq. 2 (H225).
// Substances: 1 "011-002-00-6" (H290; H314 with the limit 5-100 and without;
// H315 with 0.5-2), 2 "606-001-00-8" (H225 with an oral ATE, H319, H336),
// 3 "603-002-00-5" (H225, H319, note "B U").

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {

class ClassificationFixture : public ::testing::Test {
 protected:
  using json = nlohmann::ordered_json;

  void SetUp() override {
    reg.Open();
    reg.state->SetCustomerId("CUST1");
    SetAppState(reg.state.get());
    struct H {
      const char* h;
      int cls;
    };
    int64_t id = 1;
    for (const H& r : {H{"H300", 1}, H{"H310", 1}, H{"H300/310", 1}, H{"H290", 3}, H{"H314", 5}, H{"H315", 6},
                       H{"H319", 7}, H{"H336", 9}, H{"H225", 12}})
      Put(ldHGHS, id++, HazardStatementRow(r.h, r.cls), "A", r.h);
    Put(ldEccs, 1, {{"t", "Sodium hydroxide"}, {"c", "1310-73-2"}, {"i", "011-002-00-6"}}, "CZ");
    Put(ldEccs, 2, {{"t", "Acetone"}, {"c", "67-64-1"}, {"i", "606-001-00-8"}}, "CZ");
    Put(ldEccs, 3, {{"t", "Ethanol"}, {"c", "64-17-5"}, {"i", "603-002-00-5"}}, "CZ");
    id = 100;
    Annex(id++, "011-002-00-6", 3, "H290");
    Annex(id++, "011-002-00-6", 5, "H314", "5", "100");
    Annex(id++, "011-002-00-6", 5, "H314");
    Annex(id++, "011-002-00-6", 6, "H315", "0.5", "2");
    Annex(id++, "606-001-00-8", 12, "H225", "", "", "", "2000");
    Annex(id++, "606-001-00-8", 7, "H319");
    Annex(id++, "606-001-00-8", 9, "H336");
    Annex(id++, "603-002-00-5", 12, "H225", "", "", "B U");
    Annex(id++, "603-002-00-5", 7, "H319", "", "", "B");
    id = 200;
    for (const char* mark : {"B", "C", "U"}) Put(ldDossierNote, id++, {{"mark", mark}});
  }
  void TearDown() override {
    SetAppState(nullptr);
    reg.Close();
  }

  void Put(LoadData table, int64_t id, const json& data, const std::string& lang = "A",
           const std::string& indexChar = "") {
    PutRow(*reg.state, *reg.all, table, id, data, lang, indexChar);
  }
  void Annex(int64_t id, const char* index, int cls, const char* h, const char* low = "", const char* high = "",
             const char* note = "", const char* oral = "") {
    const bool scl = *low != 0;
    Put(ldAnnex, id,
        {{"i", index},
         {"classno", "[" + std::to_string(cls) + "]"},
         {"h", json::array({h}).dump()},
         {"hlabel", ""},
         {"haddon", ""},
         {"m", ""},
         {"l_limit", low},
         {"h_limit", high},
         {"scl", scl ? "1" : "0"},
         {"sclt", ""},
         {"o", ""},
         {"note", note},
         {"orl", oral},
         {"derm", ""},
         {"gas", ""},
         {"steam", ""},
         {"dust", ""}});
  }

  THazardRegistry reg;
};

}  // namespace ulvek::test
