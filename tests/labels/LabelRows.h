/*
 * Fills a test store with the rows a label is built from, through one call of PutLabelRows. The
 * fixtures call it in SetUp after the hazard rows are in place and before they make a TLabelData,
 * which takes its item from the table filled here. The rows refer to each other by the ids below
 * and by type texts such as "ETK_D7", so a change to one often needs a change to its partner.
 * Expected texts in the tests, such as company names and telephones, are copies of the values
 * written here.
 */
#pragma once
// Label rows for the headless label tests, on the hazard rows: the label
// rules and texts of Czech, the poison-information row, two companies and
// the items of a register table (a mixture with an EUH code, a substance,
// a gas, an item without any statements).

#include <nlohmann/json.hpp>

#include "data/store/AllData.h"
#include "data/text/JsonUtils.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {

// Ids of the item rows in ldtable0. Items, producers and distributors use separate ranges (11 to
// 17, 31 and 32, 21 and 22), so an id looked up in the wrong table does not hit one of these rows
// by chance.
constexpr int64_t kLabelMixture = 11, kLabelSubstance = 12, kLabelGas = 13, kLabelBare = 14, kLabelHarmful = 15,
                  kLabelSupplied = 16, kLabelFromSupplier = 17;
// producer rows (the item editor's producers), named by items
constexpr int64_t kItemProducer = 31, kItemSupplier = 32;
// Both are rows of ldDistributor, the first included despite its name. They are the companies set
// on a label by SetProducerID and the like, not those an item refers to.
constexpr int64_t kLabelProducer = 21, kLabelDistributor = 22;

// Has to return void because of the ASSERT_NE inside. When that fails, only this function ends:
// the caller goes on without the item rows unless it checks for itself.
inline void PutLabelRows(tState& state, TAllData& all) {
  int64_t id = 100;
  // Writes one label rule under the next free id, counting from 100, so rules can be added
  // anywhere without numbering them. The type goes in twice, as the field "typ" and as the last
  // argument of PutRow.
  auto rule = [&](const char* typ, const char* p1, const char* p2, const char* p3, const char* p4, const char* t) {
    PutRow(state, all, ldLabel, id++, {{"typ", typ}, {"p1", p1}, {"p2", p2}, {"p3", p3}, {"p4", p4}, {"t", t}}, "CZ",
           typ);
  };
  // One line per label size, in the order p1 to p4; the position in the table is the size number.
  // The last column is a JSON text of font names and sizes, with two pairs in most lines, one pair
  // for size 5 and none for size 6. Sizes 1 and 7 agree except for their fonts.
  const char* sizes[][4] = {{"10", "52", "74", R"(["Arial","9","Arial","6"])"},
                            {"16", "74", "105", R"(["Arial","11","Arial","7"])"},
                            {"23", "105", "148", R"(["Arial","12","Arial","8"])"},
                            {"46", "148", "210", R"(["Arial","14","Arial","9"])"},
                            {"16", "148", "210", R"(["Arial","12","Arial","7"])"},
                            {"10", "30", "60", R"(["Arial","8"])"},
                            {"16", "105", "148", ""},
                            {"16", "74", "105", R"(["Arial","10","Arial","6"])"}};
  // For n = 4 this writes the rule ETKR4 with 16, 148 and 210 and the text "Velikost 4".
  for (int n = 0; n < 8; ++n) {
    const std::string typ = "ETKR" + std::to_string(n);
    rule(typ.c_str(), sizes[n][0], sizes[n][1], sizes[n][2], sizes[n][3], ("Velikost " + std::to_string(n)).c_str());
  }
  // This row and the next two share the type ETK and are told apart by p3.
  rule("ETK", "", "", "9", "", "Obsahuje <a>látku</a>. Může vyvolat alergickou reakci.");
  rule("ETK", "", "", "2", "", "EUH066: Opakovaná expozice může způsobit vysušení kůže.");
  rule("ETK", "", "", "10", "", "Balení ... obsahuje dávkovač.");
  rule("ETKA1", "", "", "1", "", "Obsahuje plyn pod tlakem.");
  rule("ETKA2", "", "", "1", "", "Může explodovat při zahřátí.");
  rule("ETK5R", R"(["H225"])", R"(["H226"])", R"(["P233"])", "", "");
  // The third list holds pairs: "7" leads to the text ETK_D7 and "8" to ETK_D8, both written
  // further down. The codes 6, 7 and 8 are the classes of the item kLabelHarmful.
  rule("ETKHMDECL", R"(["6"])", R"(["7","8"])", R"(["7","ETK_D7","8","ETK_D8"])", "", "");
  rule("ETKHMDEKON", R"(["603-001-00-X","10"])", "", "", "", "");
  rule("REGNO", "", "", "", "", "Registrační číslo:");
  rule("REGUFI", "", "", "", "", "UFI:");
  const std::pair<const char*, const char*> texts[] = {
      {"OTYP", "Množství"},       {"ETK_OBS", "Obsahuje"},        {"ETK_DI", "Doplňující informace"},
      {"ETK_HM", "Zdraví škodlivý."}, {"ETK_Deti", "Uchovávejte mimo dosah dětí."},
      {"ETK_PU", "Pouze pro profesionální uživatele."}, {"ETK_ROZM2", "(úhlopříčka"},
      {"ETKPERM", "Povolení"},    {"ETKRT1", "do 50 l"},          {"ETK_D0", "Výrobce"},
      {"ETK_D1", "Distributor"},  {"ETK_D2", "Dovozce"},          {"ETK_V2", "dovozcem"},
      {"ETK_D7", "Žíravé."},      {"ETK_D8", "Toxické pro vodní organismy."},
      {"ETKA11", "Obsahuje plyn pod tlakem; při zahřátí může vybuchnout."}};
  // These texts have no parameters, so the type alone identifies each of them.
  for (const auto& [typ, t] : texts) rule(typ, "", "", "", "", t);

  PutRow(state, all, ldTIS, 1, {{"lng", "CZ"}, {"t", "TIS Praha, tel. 224 919 293"}});
  PutRow(state, all, ldProducer, kItemProducer,
         {{"vyrobce", "Chemie Vzorek a.s."}, {"ulice", "Průmyslová 5"}, {"mesto", "Pardubice"}, {"psc", "530 02"},
          {"stat", "CZ"}, {"ic", "12345678"}, {"tel1", "+420 466 000 000"}, {"mail1", "info@chemievzorek.cz"}});
  // Unlike the producer above, this one has its telephone in "tel" instead of "tel1" and no
  // postcode, country or mail address, which covers a sparsely filled row.
  PutRow(state, all, ldProducer, kItemSupplier,
         {{"vyrobce", "Distribuce Morava s.r.o."}, {"ulice", "Nádražní 7"}, {"mesto", "Olomouc"},
          {"tel", "+420 585 000 000"}});
  PutRow(state, all, ldLang, 1, {{"n", "CZ"}, {"label", 1}}, "A", "CZ");
  PutRow(state, all, ldDistributor, kLabelProducer,
         {{"n", "Vzorová chemie s.r.o."}, {"street", "Průmyslová 5"}, {"city", "Brno"}, {"dtyp", 2}});
  PutRow(state, all, ldDistributor, kLabelDistributor, {{"n", "Barvy Ostrava s.r.o."}, {"dtyp", 1}});

  // the register file whose item table the labels read
  PutRow(state, all, ldFiles, 1, {{"name", "Sklad"}, {"filename", "sklad"}, {"no", 1}});
  // The table object may exist already from the fixture and is created only if it does not. The
  // check below then covers both ways before any item is written.
  if (!all.GetObject(ldtable0)) all.CreateObject(ldtable0, 1);
  ASSERT_NE(all.GetObject(ldtable0), nullptr);
  // The item most label tests use. It has an EUH code beside an ordinary H statement, and "urceni"
  // in brackets, where the other items have the bare number.
  PutRow(state, all, ldtable0, kLabelMixture,
         {{"prod_id", "M-1"},
          {"nazev_prod", "Ředidlo R"},
          {"H", {"H225", "EUH066"}},
          {"P", {"P210", "P233"}},
          {"class", {"H225"}},
          {"ghs", 0},
          {"baleni", "5"},
          {"jn", "l"},
          {"reg_no", "UFI-1"},
          {"Sarze", "B-7"},
          {"urceni", "[2]"},
          {"pno", "CZ-123"}});
  // The package size has a decimal comma, so reading it as a number with a point would not give
  // 2.5.
  PutRow(state, all, ldtable0, kLabelSubstance,
         {{"prod_id", "S-1"}, {"nazev_prod", "Aceton"}, {"H", {"H225"}}, {"P", {"P210"}}, {"class", {"H225"}},
          {"substance", "[1]"}, {"urceni", "1"}, {"baleni", "2,5"}, {"jn", "kg"}});
  PutRow(state, all, ldtable0, kLabelGas,
         {{"prod_id", "G-1"}, {"nazev_prod", "Propan"}, {"H", {"H225"}}, {"class", {"H225"}}, {"skupenstvi", 3},
          {"urceni", "1"}, {"baleni", "11"}, {"jn", "kg"}});
  // Has nothing but a name: no statements, classes, package or unit, so each of those must be
  // allowed to be absent.
  PutRow(state, all, ldtable0, kLabelBare, {{"nazev_prod", "Bez údajů"}});
  // Names a producer and a different supplier, so a test can tell which of the two the label
  // prints.
  PutRow(state, all, ldtable0, kLabelSupplied,
         {{"prod_id", "V-1"}, {"nazev_prod", "Odmašťovač V"}, {"H", {"H225"}}, {"P", {"P210"}}, {"class", {"H225"}},
          {"urceni", "1"}, {"baleni", "5"}, {"jn", "l"}, {"producer_id", kItemProducer}, {"supplier", kItemSupplier}});
  // The counterpart: producer_id is 0, which leaves the supplier as the one company named, given
  // in braces as a list where the item above has a plain number.
  PutRow(state, all, ldtable0, kLabelFromSupplier,
         {{"prod_id", "V-2"}, {"nazev_prod", "Odmašťovač D"}, {"H", {"H225"}}, {"class", {"H225"}}, {"urceni", "1"},
          {"baleni", "5"}, {"jn", "l"}, {"producer_id", 0}, {"supplier", {kItemSupplier}}});
  PutRow(state, all, ldtable0, kLabelHarmful,
         {{"prod_id", "H-1"}, {"nazev_prod", "Čistič"}, {"H", {"H315", "H314"}}, {"class", {"6", "7", "8"}},
          {"urceni", "1"}, {"baleni", "1"}, {"jn", "l"}});
}

}  // namespace ulvek::test
