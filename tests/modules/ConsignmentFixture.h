#pragma once
// A consignment in the local store: the ADR rows 1 (road, sea and air) and 2
// (road carriage forbidden), the packaging rows 10 (plain), 11 (limited
// quantity) and 12 (tank), the translator rows of the calculation and the
// lines of ldCMR as a test writes them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "modules/transport/CMRClass.h"
#include "tests/hazard/CatalogueFixture.h"

namespace ulvek::test {

// One consignment line: name (also its prod_id), category, quantity, unit
// index (0 kg, 1 l) and the columns that differ from the defaults (adrid 1,
// adrpack 10, lq1 empty, baleni 1, hustota 0).
// The wording of the 1.1.3.6 summary (items 0 and 1 of "cmrvals" v2), as
// the sample data set has it.
inline const std::string kPointsWithinLimit = "Body podle 1.1.3.6 v limitu";
inline const std::string kPointsOverLimit = "Body podle 1.1.3.6 nad limit";

struct TConsignmentLine {
  std::string Name;
  std::string Category;
  double Quantity = 0;
  int Unit = 0;
  nlohmann::ordered_json Extra = nlohmann::ordered_json::object();
};

class ConsignmentFixture : public CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    state->SetLanguage("CZ");
    Insert(Open(ldAdr), 1,
           {{"un", "1263"}, {"a_c", "3"}, {"cbz", "3"}, {"t", "BARVA"}, {"cmr", 0}, {"z_u", "640C;601"}});
    Insert(Open(ldAdr), 2, {{"un", "1950"}, {"a_c", "2"}, {"cbz", "2.1"}, {"t", "AEROSOLY"}, {"cmr", 1}});
    Insert(Open(ldIATA), 1, {{"adr", 1}, {"t", "Paint"}, {"pkg", "353"}, {"cargo", "364"}, {"cmr", 0}});
    Insert(Open(ldIMDG), 1, {{"adr", 1}, {"t", "PAINT"}, {"cmr", 0}});
    Insert(Open(ldAdrPackaging), 10, {{"t", "Plechovka"}, {"lq", 0}, {"tank", 0}});
    Insert(Open(ldAdrPackaging), 11, {{"t", "Omezené množství"}, {"lq", 1}, {"tank", 0}});
    Insert(Open(ldAdrPackaging), 12, {{"t", "Cisterna"}, {"lq", 0}, {"tank", 1}});
    TBasicData* tr = Open(ldTranslator);
    Insert(tr, 1, {{"n", "cmb_jn"}, {"v", json::array({"kg", "l"})}});
    Insert(tr, 2, {{"n", "cmrvals"}, {"v2", json::array({kPointsWithinLimit, kPointsOverLimit})}});
    Insert(tr, 3, {{"n", "items"}, {"t", "položky"}});
    Insert(tr, 4, {{"n", "noulimit"}, {"t", "nemá limit"}});
    Insert(tr, 5, {{"n", "e54"}, {"t", "Nelze nakládat společně:"}, {"t2", "Silniční přeprava zakázána:"}});
    Open(ldCMR)->EnsureTable();
  }

  // Writes the lines as the rows 1, 2, ... of ldCMR (replacing earlier ones).
  void Lines(const std::vector<TConsignmentLine>& lines) {
    TBasicData* cmr = Open(ldCMR);
    state->Database()->Execute("delete from " + cmr->TableName);
    int64_t id = 0;
    for (const TConsignmentLine& l : lines) {
      json data = {{"prod_id", l.Name},
                   {"nazev_prod", "Výrobek " + l.Name},
                   {"podlimit", l.Category},
                   {"mnozstvi", l.Quantity},
                   {"jn", l.Unit},
                   {"un", "1263"},
                   {"ammount", "1"},
                   {"baleni", "1"},
                   {"hustota", "0"},
                   {"adrid", "1"},
                   {"adrpack", "10"},
                   {"lq1", ""},
                   {"iatalq", ""},
                   {"imdglq", ""},
                   {"cbz", "3"},
                   {"statno", ""}};
      for (const auto& [key, value] : l.Extra.items()) data[key] = value;
      Insert(cmr, ++id, data);
    }
  }

  TUlimitRecord Compute() {
    TUlimitRecord r;
    TItemInfoRecords components;
    TCMRClass::ComputeUnderLimit(components, nullptr, r);
    return r;
  }
};

}  // namespace ulvek::test
