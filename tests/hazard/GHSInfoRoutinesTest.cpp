// Display texts of hazard-information elements and the label part of a
// classification answer.

#include "hazard/GHSInfoRoutines.h"

#include <gtest/gtest.h>

namespace ulvek {
namespace {

// A closed pair of angle brackets is replaced, at each place it occurs, by the organs in
// parentheses with a blank on either side. That is why "organs <x>." becomes "organs  (y) ." with
// two blanks. Without a closed pair the addition goes to the end, and with no organs the text
// keeps its marker.
TEST(GHSInfoTextTest, OrganAdditionReplacesTheMarkerOrIsAppended) {
  struct Case {
    const char* text;
    const char* organs;
    const char* shown;
  };
  const Case cases[] = {
      {"Causes damage to organs <x>.", "y", "Causes damage to organs  (y) ."},
      {"May cause damage <state organs> if <state organs>", "liver", "May cause damage  (liver)  if  (liver) "},
      {"Causes damage to organs.", "liver, kidney", "Causes damage to organs. (liver, kidney) "},
      {"Causes damage to organs <x>.", "", "Causes damage to organs <x>."},
      {"Open <bracket only", "lungs", "Open <bracket only (lungs) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    THGHSInfoRecord record;
    record.htext = c.text;
    record.organs = c.organs;
    EXPECT_EQ(GHSInfoText(record), c.shown);
  }
}

TEST(ClassificationLabelTest, ReadsTheLabelMembers) {
  TClassificationLabel label;
  // The JSON below has no member for P, so this value must survive the read.
  label.P = {"P210"};
  ClassificationLabelFromJSON(label,
                              R"({"euh":["EUH066"],"other":["A","B"],"removed":[["H302","x"],["H312"]],"cl16":["1"]})");
  EXPECT_EQ(label.Euh, TTexts{"EUH066"});
  EXPECT_EQ(label.Other, (TTexts{"A", "B"}));
  // Each removed entry is a list of its own and its length may vary, here two texts and one.
  ASSERT_EQ(label.Removed.size(), 2u);
  EXPECT_EQ(label.Removed[0], (TTexts{"H302", "x"}));
  EXPECT_EQ(label.Cl16, TTexts{"1"});
  EXPECT_EQ(label.P, TTexts{"P210"});  // left alone

  // Broken JSON and valid JSON without the members are treated alike: what the label held stays,
  // so a caller cannot tell from the label that the read failed.
  for (const char* unusable : {"", "null", "{}", "[1,", "not json"}) {
    SCOPED_TRACE(unusable);
    TClassificationLabel kept = label;
    ClassificationLabelFromJSON(kept, unusable);
    EXPECT_EQ(kept.Euh, label.Euh);
    EXPECT_EQ(kept.Removed, label.Removed);
  }
}

}  // namespace
}  // namespace ulvek
