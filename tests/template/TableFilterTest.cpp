// The filter language and the sort of config-sheet tables.

#include "reports/template/TableFilter.h"

#include <gtest/gtest.h>

#include "reports/template/TemplateError.h"
#include "tests/template/TemplateTestSupport.h"

namespace ulvek::test {
namespace {


// Runs filter and sort texts against one small table and compares the names of the rows kept, or
// their order. Both kinds of text are first compiled against the table, which is where unknown
// fields and bad syntax throw ETemplateError, and the compiled form is then applied to the rows.
// SetUp gives the four rows different kinds of value as well as different values: dates and a date
// text in Day, and empty text, no value and a number text in Note.
class TableFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = TDataTable({QStringLiteral("Name"), QStringLiteral("Filter"), QStringLiteral("Valid"),
                        QStringLiteral("Day"), QStringLiteral("My Field"), QStringLiteral("Note")});
    // Day holds serial dates: 45394 is 12 April 2024.
    table.AddRow({T("Acetone"), N(4), N(1), TTemplateValue::FromDate(45394), T("a"), T("")});
    table.AddRow({T("benzene"), N(4), N(0), TTemplateValue::FromDate(45000), T("b"), T("it's")});
    // The .5 is noon, so a comparison with the bare date 2024-04-12 keeps Acetone alone, and
    // Chlorine is found by naming the time as well. The {} in Note is no value, as against the
    // empty text of the first row.
    table.AddRow({T("Chlorine"), N(6), N(1), TTemplateValue::FromDate(45394.5), T("c"), {}});
    // Day is a text here, which YEAR, MONTH and DAY still have to read as a date.
    table.AddRow({T("acetone"), N(10), N(1), T("2023-01-05"), T("d"), T("12")});
  }
  // The names of the rows a filter keeps, joined by ",".
  QString Kept(const QString& filter) {
    const TTableFilter f = TTableFilter::Compile(filter, table);
    QStringList out;
    for (const auto& row : table.Rows())
      if (f.Matches(*row)) out << TemplateValueText((*row)[0]);
    return out.join(',');
  }
  TDataTable table;
};

TEST_F(TableFilterTest, Grammar) {
  struct Case {
    const char* filter;
    const char* kept;
  };
  // With AND and OR on one level, "Filter = 10 or Filter = 4 and Valid = 0" reads as (Filter = 10
  // or Filter = 4) and Valid = 0 and keeps benzene alone. If AND bound tighter, acetone with
  // Filter 10 would stay too. Serial 45000 is 15 March 2023, so benzene passes YEAR(Day) = 2023.
  const Case cases[] = {
      {"", "Acetone,benzene,Chlorine,acetone"},
      {"Filter = 4", "Acetone,benzene"},
      {"filter=4 AND Valid = 1", "Acetone"},
      {"Filter = 4 and valid = 1 or Filter = 10", "Acetone,acetone"},  // AND and OR: one level, left to right
      {"Filter = 10 or Filter = 4 and Valid = 0", "benzene"},
      {"Filter = 10 or (Filter = 4 and Valid = 1)", "Acetone,acetone"},
      {"NOT (Filter = 4)", "Chlorine,acetone"},
      {"NOT Filter = 4", ""},  // NOT binds to its operand: (NOT Filter) = 4
      {"Filter <> 4", "Chlorine,acetone"},
      {"Filter >= 6", "Chlorine,acetone"},
      {"Filter < 6", "Acetone,benzene"},
      {"Filter <= 6 and Filter > 4", "Chlorine"},
      {"Filter * 2 = 12", "Chlorine"},
      {"Filter + 1 = 5", "Acetone,benzene"},
      {"Filter / 2 - 1 = 4", "acetone"},
      {"-Filter = -6", "Chlorine"},
      {"Name = 'acetone'", "Acetone,acetone"},  // text without regard to case
      {"STREQUALS(Name, 'acetone', samecase)", "acetone"},
      {"STREQUALS(Name, 'ACETONE', ignorecase)", "Acetone,acetone"},
      {"Name > 'b'", "benzene,Chlorine"},
      {"Note = 'it''s'", "benzene"},
      {"[My Field] = 'c'", "Chlorine"},
      {"Note = null", "Acetone,Chlorine"},  // empty text and no value are null
      {"Note <> null", "benzene,acetone"},
      {"ISNULL(Note)", "Acetone,Chlorine"},
      {"null = null", "Acetone,benzene,Chlorine,acetone"},
      {"Note = 12", "acetone"},         // a text that reads as a number compares as one
      {"Note > 5", "benzene,acetone"},  // other text against a number compares as text
      {"Day = DATE '2024-04-12'", "Acetone"},
      {"Day = {d '2024-04-12'}", "Acetone"},
      {"Day = TIMESTAMP '2024-04-12 12:00:00'", "Chlorine"},
      {"Day = {ts '2024-04-12 12:00:00'}", "Chlorine"},
      {"YEAR(Day) = 2024", "Acetone,Chlorine"},
      {"YEAR(Day) = 2023", "benzene,acetone"},
      {"MONTH(Day) = 1 and DAY(Day) = 5", "acetone"},
      {"Valid = true", "Acetone,Chlorine,acetone"},
      {"Valid = false", "benzene"},
      {"Filter = 4.0", "Acetone,benzene"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    // Caught inside the loop, so a filter that throws is reported under its own trace and the
    // others still run.
    try {
      EXPECT_EQ(Kept(QString::fromUtf8(c.filter)), QString::fromUtf8(c.kept));
    } catch (const ETemplateError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST_F(TableFilterTest, BadFiltersAreErrors) {
  struct Case {
    const char* filter;
    TTemplateErrorClass kind;
    const char* message;
  };
  // Text left over after a complete condition is an error, be it a second name or what follows a
  // ";"; it is not ignored.
  const Case cases[] = {
      {"Nosuch = 1", TTemplateErrorClass::Name, "no field \"Nosuch\""},
      {"Filter = ", TTemplateErrorClass::Syntax, "value expected"},
      {"Name = 'open", TTemplateErrorClass::Syntax, "closing quote missing"},
      {"(Filter = 4", TTemplateErrorClass::Syntax, "\")\" missing"},
      {"Filter = 4 Valid", TTemplateErrorClass::Syntax, "unexpected"},
      {"LOWER(Name) = 'a'", TTemplateErrorClass::Syntax, "unknown function LOWER"},
      {"Day = DATE '12.4.2024'", TTemplateErrorClass::Syntax, "not a date"},
      {"STREQUALS(Name, 'a')", TTemplateErrorClass::Syntax, "ignorecase or samecase"},
      {"[My Field = 1", TTemplateErrorClass::Syntax, "\"]\" missing"},
      {"Filter = 4; DROP TABLE x", TTemplateErrorClass::Syntax, "unexpected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    try {
      // No row is matched here: compiling alone has to throw.
      TTableFilter::Compile(QString::fromUtf8(c.filter), table);
      ADD_FAILURE() << "no error";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(int(e.Kind), int(c.kind)) << e.what();
      EXPECT_TRUE(e.What.contains(QString::fromUtf8(c.message))) << e.what();
    }
  }
}

TEST_F(TableFilterTest, SortIsStableAndCaseBlind) {
  struct Case {
    const char* sort;
    const char* order;
  };
  // DESC turns the comparison, not the finished list: Acetone and acetone count as equal and stay
  // in table order in both directions. With "Filter desc, Name" the filters run 10, 6, 4, 4, and
  // the name decides between the two fours.
  const Case cases[] = {
      {"Name", "Acetone,acetone,benzene,Chlorine"},  // equal without case: kept in table order
      {"Name DESC", "Chlorine,benzene,Acetone,acetone"},
      {"Filter desc, Name", "acetone,Chlorine,Acetone,benzene"},
      {"Filter, Name DESC", "benzene,Acetone,Chlorine,acetone"},
      {"Valid ASC", "benzene,Acetone,Chlorine,acetone"},
      {"[My Field] desc", "acetone,Chlorine,benzene,Acetone"},
      // numbers before text; empty values last in either direction
      {"Note", "acetone,benzene,Acetone,Chlorine"},
      {"Note DESC", "benzene,acetone,Acetone,Chlorine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sort);
    // A copy, since SortRows reorders the vector it is given and each case has to start from table
    // order; otherwise ties would follow the case before.
    std::vector<TDataTable::TRow> rows = table.Rows();
    SortRows(rows, CompileSort(QString::fromUtf8(c.sort), table));
    QStringList names;
    for (const auto& r : rows) names << TemplateValueText((*r)[0]);
    EXPECT_EQ(names.join(','), QString::fromUtf8(c.order));
  }
  // The first key is valid, so the throw shows that later keys are looked up too.
  EXPECT_THROW(CompileSort(QStringLiteral("Name, Nothing"), table), ETemplateError);
}

}  // namespace
}  // namespace ulvek::test
