// The water-hazard class of a mixture: points and precedence of the
// statements per component, weighting by M-factors, the concentration bands
// and the mixture's highest class.

#include <gtest/gtest.h>

#include "hazard/WaterHazardClass.h"

namespace ulvek {
namespace {

// Points and precedence covering the calculator's rules: H400 scores 6 (so
// an M-factor decides between WGK2 and WGK3), H410 takes precedence over
// H400, H411 has a rival (H412) without points.
TWgkTables Tables() {
  return {{{"H400", "6"}, {"H410", "6"}, {"H411", "4"}, {"H300", "3"}, {"H310", "3"}, {"H350", "9"},
           {"H350i", "9"}, {"H302", "1"}, {"H315", "x"}},
          {{"H400", "H410"}, {"H411", "H412"}}};
}

TItemInfoRecord Component(int source, TTexts codes, std::vector<int> factors, double upper) {
  TItemInfoRecord r;
  r.Source = source;
  r.ConcTo = upper;
  TTexts* h = source == 0 ? &r.Dossier.h : source == 2 ? &r.StudyDossier.h : &r.Annex.h;
  std::vector<int>* m = source == 0 ? &r.Dossier.m : source == 2 ? &r.StudyDossier.m : &r.Annex.m;
  *h = std::move(codes);
  *m = std::move(factors);
  return r;
}

TEST(WaterHazardClassTest, CombinedCodesSplitAndOnlyPlainCodesTakeTheirFactor) {
  TTexts single;
  std::vector<int> factors;
  ComponentCodes({"H300/310", "H400", " H410 "}, {10, 10, 1}, single, factors);
  EXPECT_EQ(single, (TTexts{"H300", "H310", "H400", "H410"}));
  EXPECT_EQ(factors, (std::vector<int>{1, 1, 10, 1})) << "the combined code's factor is not applied";
  EXPECT_TRUE(HasCarcinogen({"H302", "H350i"}));
  EXPECT_FALSE(HasCarcinogen({"H351"}));
}

TEST(WaterHazardClassTest, ComponentClassesByPointsPrecedenceAndWeight) {
  struct Case {
    TTexts codes;
    std::vector<int> factors;
    const char* expected;
  };
  const Case cases[] = {
      {{}, {}, ""},
      {{"H302"}, {1}, "WGK1"},
      {{"H315"}, {1}, ""},                            // unreadable points count 0
      {{"H999"}, {1}, ""},                            // no row
      {{"H400"}, {1}, "WGK2"},                        // 6 points, weighted by 1
      {{"H400"}, {10}, "WGK3"},                       // 6 points x 10
      {{"H300/310"}, {10}, "WGK2"},                   // both codes score, the factor is not applied
      {{"H400", "H410"}, {10, 1}, "WGK2"},            // H400 waits for H410, which scores 6
      {{"H410", "H400"}, {1, 10}, "WGK3"},            // H410 taken first: H400 scores too (12 points)
      {{"H411"}, {1}, "WGK1"},                        // the rival H412 is not in the list
      {{"H411", "H412"}, {1, 1}, ""},                 // a rival without points is never taken
      {{"H400", "H300", "H302"}, {1, 1, 1}, "WGK3"},  // 10 points
  };
  for (const Case& c : cases) {
    TTexts single;
    std::vector<int> factors;
    ComponentCodes(c.codes, c.factors, single, factors);
    EXPECT_EQ(ComponentClass(Tables(), single, factors, false), c.expected)
        << (c.codes.empty() ? std::string("none") : c.codes.front()) << " x" << c.codes.size();
  }
}

TEST(WaterHazardClassTest, ConcentrationBandsAtTheirEdges) {
  struct Case {
    const char* cls;
    bool carcinogen;
    double upper;
    bool several;
    const char* expected;
  };
  const Case cases[] = {
      {"WGK1", false, 2.9, false, ""},      {"WGK1", false, 3, false, "WGK1"},    {"WGK1", false, -1, false, "WGK1"},
      {"WGK2", false, 0.19, false, ""},     {"WGK2", false, 0.2, false, "WGK1"},  {"WGK2", false, 5, false, "WGK1"},
      {"WGK2", false, 6, false, "WGK2"},    {"WGK3", false, 3, false, "WGK3"},    {"WGK3", false, 2.5, false, "WGK2"},
      {"WGK3", false, 0.1, false, ""},      {"WGK3", false, 0.1, true, "WGK1"},   {"", false, 50, false, ""},
      {"", true, 0.1, false, "WGK3"},       {"WGK2", true, 0.1, false, "WGK2"},   {"WGK3", true, 0.05, false, ""},
      {"WGK3", true, 0.05, true, "WGK1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConcentrationClass(c.cls, c.carcinogen, c.upper, c.several), c.expected)
        << c.cls << " " << c.carcinogen << " " << c.upper << " " << c.several;
}

TEST(WaterHazardClassTest, TheMixtureTakesItsHighestClassFromTheClassificationOfEachComponentsKind) {
  // the kinds read their own classification: own dossier, Annex VI, received dossier; others none
  EXPECT_EQ(CalculateWGK({Component(1, {"H400"}, {10}, 10)}, Tables()), "WGK3");
  EXPECT_EQ(CalculateWGK({Component(-1, {"H400"}, {1}, 10)}, Tables()), "WGK2");
  EXPECT_EQ(CalculateWGK({Component(0, {"H302"}, {1}, 10)}, Tables()), "WGK1");
  EXPECT_EQ(CalculateWGK({Component(2, {"H400"}, {1}, 10)}, Tables()), "WGK2");
  EXPECT_EQ(CalculateWGK({Component(5, {"H400"}, {10}, 10)}, Tables()), "");
  // one WGK3 at 0.1 % counts nothing; beside a second WGK3 it becomes WGK1
  const TItemInfoRecord small = Component(1, {"H400"}, {10}, 0.1);
  EXPECT_EQ(CalculateWGK({small, Component(1, {"H302"}, {1}, 50)}, Tables()), "WGK1");
  EXPECT_EQ(CalculateWGK({small}, Tables()), "");
  EXPECT_EQ(CalculateWGK({small, Component(1, {"H410", "H300"}, {1, 1}, 1)}, Tables()), "WGK2");
  // a carcinogen of 0.1 % makes the mixture WGK3
  EXPECT_EQ(CalculateWGK({Component(1, {"H350i"}, {1}, 0.1), Component(1, {"H302"}, {1}, 50)}, Tables()), "WGK3");
  // no statements, no tables: no class
  EXPECT_EQ(CalculateWGK({Component(1, {}, {}, 50)}, Tables()), "");
  EXPECT_EQ(CalculateWGK({Component(1, {"H400"}, {10}, 50)}, TWgkTables{}), "");
  EXPECT_EQ(CalculateWGK({}, Tables()), "");
}

}  // namespace
}  // namespace ulvek
