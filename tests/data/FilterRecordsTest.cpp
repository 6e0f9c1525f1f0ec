/*
 * Checks a list of column filters in which adding a filter for a column already present replaces
 * its record. Descriptions and counts take in only the active records, and a name set with
 * SetFilterName takes the place of the joined descriptions.
 */
#include "data/store/FilterRecords.h"

#include <gtest/gtest.h>

namespace ulvek {
namespace {

TFilterRecord Filter(int column, const char* description, bool active) {
  TFilterRecord f;
  f.Column = column;
  f.Description = description;
  f.Active = active;
  return f;
}

TEST(FilterRecords, AddFilterKeepsOneRecordPerColumn) {
  TFilterRecords filters;
  EXPECT_EQ(AddFilter(filters, Filter(3, "A", true)), 0);
  EXPECT_EQ(AddFilter(filters, Filter(5, "B", true)), 1);
  // Column 3 already sits at index 0, so its record is overwritten in place: the index comes back
  // unchanged and the list stays at two.
  EXPECT_EQ(AddFilter(filters, Filter(3, "A2", false)), 0);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].Description, "A2");
  EXPECT_FALSE(filters[0].Active);
}

TEST(FilterRecords, DescriptionOfActiveFiltersOrTheStoredName) {
  TFilterRecords filters;
  EXPECT_EQ(FilterDescription(filters), "");
  SetFilterName(filters, "ignored");  // nothing for an empty list
  EXPECT_TRUE(filters.empty());
  AddFilter(filters, Filter(1, "A", true));
  AddFilter(filters, Filter(2, "X", false));
  AddFilter(filters, Filter(3, "B", true));
  EXPECT_EQ(FilterDescription(filters), "A, B");
  SetFilterName(filters, "N");
  EXPECT_EQ(FilterDescription(filters), "N");
}

TEST(FilterRecords, ActiveCounts) {
  TFilterRecords filters;
  EXPECT_FALSE(HasActiveFilters(filters));
  EXPECT_EQ(ActiveFilterCount(filters), 0);
  AddFilter(filters, Filter(1, "A", false));
  // A list holding only inactive filters counts as unfiltered, so being non-empty is not enough.
  EXPECT_FALSE(HasActiveFilters(filters));
  AddFilter(filters, Filter(2, "B", true));
  AddFilter(filters, Filter(3, "C", true));
  EXPECT_TRUE(HasActiveFilters(filters));
  EXPECT_EQ(ActiveFilterCount(filters), 2);
  ClearFilterRecords(filters);
  EXPECT_TRUE(filters.empty());
}

}  // namespace
}  // namespace ulvek
