// Workplaces, safety-data-sheet files, identifier and organ texts of an
// item's records.

#include <gtest/gtest.h>

#include "data/numbers/DateUtils.h"
#include "hazard/ItemInfo.h"
#include "hazard/MsdsFiles.h"
#include "hazard/Workplaces.h"
#include "platform/MainThread.h"
#include "tests/hazard/CatalogueFixture.h"

namespace ulvek {
namespace {

using test::CatalogueFixture;
using json = nlohmann::ordered_json;

// Checks how an item's records are read, sorted and turned into text: data sheet files,
// workplaces, an identifier line and organ texts. The plain tests build records by hand or from
// JSON rows and compare results directly. The fixture tests first insert rows into catalogue
// tables, then call the lookups that read them, so the inserts must come first. Dates are compared
// as day counts from ZeroDate(), which Day computes, so a date that cannot be read and yields 0
// equals ZeroDate() itself.
double Day(int y, int m, int d) { return static_cast<double>(ZeroDate().daysTo(QDate(y, m, d))); }

// Leaves filetyp at the record's own default, since the ordering and type code tests that use this
// helper do not look at it.
TMSDSFileRecord File(const char* name, int typmsds, double date, double revize) {
  TMSDSFileRecord f;
  f.file = name;
  f.typmsds = typmsds;
  f.datum_bl = date;
  f.revize = revize;
  return f;
}

// Reduces a list to its file names, so one comparison checks both the order and the number of
// entries.
TTexts Names(const TMSDSFiles& files) {
  TTexts names;
  for (const auto& f : files) names.push_back(f.file);
  return names;
}

// --- SDS files ---

TEST(MsdsFilesTest, OrderTypeTwoLastThenNewestThenHighestRevision) {
  struct Case {
    const char* name;
    TMSDSFiles files;
    TTexts order;
  };
  const Case cases[] = {
      {"type 2 after a later date",
       {File("a2020", 2, Day(2020, 1, 1), 1), File("b2019", 1, Day(2019, 1, 1), 1)},
       {"b2019", "a2020"}},
      {"newest first", {File("old", 1, Day(2019, 1, 1), 1), File("new", 0, Day(2021, 1, 1), 1)}, {"new", "old"}},
      {"same date: highest revision first",
       {File("r1", 1, Day(2020, 1, 1), 1), File("r3", 1, Day(2020, 1, 1), 3), File("r2", 1, Day(2020, 1, 1), 2.5)},
       {"r3", "r2", "r1"}},
      {"two of type 2 sort among themselves",
       {File("t2old", 2, Day(2018, 1, 1), 1), File("t2new", 2, Day(2022, 1, 1), 1), File("t0", 0, Day(2010, 1, 1), 1)},
       {"t0", "t2new", "t2old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sorting works in place and the cases are const, so each case sorts a copy.
    TMSDSFiles files = c.files;
    SortMSDSFiles(files);
    EXPECT_EQ(Names(files), c.order);
  }
  // Different names still compare as 0: the name is no tie-breaker, so equal rows have no order to
  // rely on.
  EXPECT_EQ(CompareMSDSFiles(File("x", 1, 5, 1), File("y", 1, 5, 1)), 0);
  // A positive result puts the first argument later. Type 2 outweighs the date here: day 9 is
  // newer than day 5, yet x goes behind y.
  EXPECT_GT(CompareMSDSFiles(File("x", 2, 9, 1), File("y", 1, 5, 1)), 0);
  EXPECT_LT(CompareMSDSFiles(File("x", 1, 5, 1), File("y", 2, 9, 1)), 0);
}

TEST(MsdsFilesTest, TypeCode) {
  struct Case {
    std::vector<int> types;
    int code;
  };
  // The code is neither simply the first type nor the highest: {0, 2} gives 2 although 0 comes
  // first, and {-1, 1} gives 0 although 1 is higher.
  const Case cases[] = {{{}, 0}, {{0, 2}, 2}, {{3, 2}, 3}, {{1}, 1}, {{0, 0}, 0}, {{2}, 2}, {{-1, 1}, 0}};
  for (const Case& c : cases) {
    TMSDSFiles files;
    for (int t : c.types) files.push_back(File("f", t, 0, 0));
    EXPECT_EQ(GetMSDSTypeCode(files), c.code) << c.types.size();
  }
}

TEST(MsdsFilesTest, ParseReadsRowsAndToleratesBadOnes) {
  TMSDSFiles files;
  // Columns are name, date, filetyp, revision and typmsds. The revision may be a number or numeric
  // text such as "1.5".
  ParseMSDSFiles(files, R"([["b.pdf","2019-01-01",1,2,1],["a.pdf","2020-01-01",3,"1.5",2]])", false);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].file, "b.pdf");  // type 2 goes last
  EXPECT_EQ(files[1].filetyp, 3);
  EXPECT_DOUBLE_EQ(files[1].revize, 1.5);
  EXPECT_DOUBLE_EQ(files[0].datum_bl, Day(2019, 1, 1));

  // appended to what the list holds, then sorted again
  ParseMSDSFiles(files, R"([["c.pdf","2021-06-30",1,1,0]])", false);
  // c.pdf leads with the newest date among the files not of type 2; a.pdf stays last although 2020
  // is later than b.pdf's 2019.
  EXPECT_EQ(Names(files), (TTexts{"c.pdf", "b.pdf", "a.pdf"}));

  for (const char* empty : {"", "  ", "[]", "{}", "null"}) {
    TMSDSFiles none;
    ParseMSDSFiles(none, empty, false);
    EXPECT_TRUE(none.empty()) << empty;
  }

  TMSDSFiles bad;
  // An impossible date, text for numbers, missing columns and even an empty row each still produce
  // a record, so the count stays 3.
  ParseMSDSFiles(bad, R"([["x.pdf","31.02.2020","a","b"],["y.pdf"],[]])", false);
  ASSERT_EQ(bad.size(), 3u);
  for (const TMSDSFileRecord& f : bad) {
    EXPECT_EQ(f.datum_bl, 0);
    EXPECT_EQ(f.revize, 0);
    EXPECT_EQ(f.typmsds, -1);
  }
  // Looked up by name because the three rows tie on type, date and revision, which leaves their
  // positions open.
  const auto x = std::find_if(bad.begin(), bad.end(), [](const auto& f) { return f.file == "x.pdf"; });
  ASSERT_NE(x, bad.end());
  EXPECT_EQ(x->filetyp, 0);  // text where a number belongs
}

TEST(MsdsFilesTest, TextsOfTheFirstFileAndOutOfRange) {
  TFormatSettings czech = CzechFormatSettings();
  TMSDSFiles files;
  ParseMSDSFiles(files, R"([["a.pdf","2020-03-04",1,2.5,1]])", false);
  EXPECT_EQ(GetMSDSFileDate(files, 0, czech), "04.03.2020");
  // The decimal sign comes from the format settings passed in: 2.5 reads "2,5" in Czech and "2.5"
  // in English.
  EXPECT_EQ(GetMSDSFileRevision(files, 0, czech), "2,5");
  EXPECT_EQ(GetMSDSFileRevision(files, 0, EnglishFormatSettings()), "2.5");
  EXPECT_EQ(GetMSDSFileType(files, 0), 1);
  // Index 1 is just past the single entry. Indexes outside the list give an empty text, or 0 for
  // the type, instead of failing.
  EXPECT_EQ(GetMSDSFileDate(files, 1, czech), "");
  EXPECT_EQ(GetMSDSFileRevision(files, -1, czech), "");
  EXPECT_EQ(GetMSDSFileType(files, 5), 0);

  EXPECT_EQ(MSDSFilesToJSON(files), R"([["a.pdf","2020-03-04",1,2.5,1]])");
  // The last number picks the JSON column, counted from 0. With an empty JSON text the value comes
  // from the list; otherwise the JSON row wins, as the b.pdf calls below show.
  EXPECT_EQ(GetMSDSFileText(files, "", 1, czech), "04.03.2020");
  EXPECT_EQ(GetMSDSFileText(files, "", 0, czech), "a.pdf");
  EXPECT_EQ(GetMSDSFileText(files, R"([["b.pdf","2021-12-31",4,1,3]])", 1, czech), "31.12.2021");
  EXPECT_EQ(GetMSDSFileText(files, R"([["b.pdf","2021-12-31",4,1,3]])", 4, czech), "3");
  EXPECT_EQ(GetMSDSFileText(files, R"([["b.pdf"]])", 3, czech), "");
  EXPECT_EQ(GetMSDSFileText({}, "", 1, czech), "");
}

// A separate suite name is needed because GoogleTest does not allow TEST and TEST_F in the same
// suite.
class ItemRecordsTest : public CatalogueFixture {};

TEST_F(ItemRecordsTest, SdsLibraryRowAndTheLocalTable) {
  Insert(Open(ldMSDS), 7,
         {{"eurl", "https://example.org/sds/7"},
          {"files", R"([["old.pdf","2019-01-01",1,1,1],["new.pdf","2022-02-02",1,4,0]])"}});
  EXPECT_EQ(GetMSDSUrl(7), "https://example.org/sds/7");
  EXPECT_EQ(GetMSDSUrl(0), "");
  EXPECT_EQ(GetMSDSUrl(8), "");

  // Seeds a row that must disappear, which shows that filling the local table replaces its content
  // and does not add to it.
  Insert(Open(ldMSDSI), 99, {{"file", "stale.pdf"}});
  TMSDSFiles files;
  // The table is only expected to be filled from the main thread, so the checks below depend on
  // this.
  ASSERT_TRUE(IsMainThread());
  GetMSDSFiles(files, true, 7);
  EXPECT_EQ(Names(files), (TTexts{"new.pdf", "old.pdf"}));

  TMSDSFiles back;
  LoadMSDSFileDetails(back);  // the stale row was replaced
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(Names(back), (TTexts{"new.pdf", "old.pdf"}));
  EXPECT_DOUBLE_EQ(back[0].datum_bl, Day(2022, 2, 2));
  EXPECT_DOUBLE_EQ(back[0].revize, 4);
  EXPECT_EQ(back[1].typmsds, 1);

  // another thread fills its list and leaves the table alone
  TMSDSFiles other;
  std::thread worker([&] { ParseMSDSFiles(other, R"([["t.pdf","2020-01-01",1,1,1]])", true); });
  // The join must come before other is read, as the worker writes to it through the captured
  // reference.
  worker.join();
  EXPECT_EQ(other.size(), 1u);
  // Two rows prove two things: the worker's single file did not reach the table, and loading
  // replaces what back already held, unlike ParseMSDSFiles, which appends.
  LoadMSDSFileDetails(back);
  EXPECT_EQ(back.size(), 2u);
}

TEST_F(ItemRecordsTest, SummaryNamesTheTypeInTheLanguage) {
  Insert(Open(ldTranslator), 1, {{"n", "msdstyp1"}, {"t", "Bezpečnostní list"}}, state->GetLanguage());
  Insert(Open(ldTranslator), 2, {{"n", "cmb_typmsds"}, {"t2", R"(["None","Safety data sheet","Supplier"])"}}, "EN");
  TMSDSFiles files;
  ParseMSDSFiles(files, R"([["a.pdf","2020-03-04",1,2,1]])", false);
  // Date, revision and type name are joined by line breaks. The type name is the text stored for
  // the current language, not the English list entry at position 1.
  const QString here = MSDSFilesSummary(files, state->GetLanguage());
  EXPECT_EQ(here, "04/03/2020\r\n2\r\nBezpečnostní list");
  EXPECT_EQ(MSDSFilesSummary({}, state->GetLanguage()), "");
}

// --- workplaces ---

TEST_F(ItemRecordsTest, WorkplacesWithNamesAmountsAndPersons) {
  Insert(Open(ldFiles), 1, {{"name", "Store"}, {"filename", "store"}, {"no", 1}});
  ASSERT_EQ(all->CreateObject(ldtable0, 1), ldtable0);
  // The object may already exist at this point, so it is created only when the lookup finds none.
  if (!all->GetObject(ldaou0)) all->CreateObject(ldaou0, 1);
  ASSERT_NE(all->GetObject(ldaou0), nullptr);
  Insert(Open(ldaou0), 1, {{"aou", "Sklad"}, {"fa", "FA-1"}, {"zo", 77}}, state->GetLanguage());
  Insert(Open(ldaou0), 2, {{"aou", "Laboratoř"}, {"fa", ""}}, state->GetLanguage());
  // Each inner array holds a workplace id followed by the rsp, skl and prmn amounts. Id 9 has no
  // workplace row, yet its entry is kept.
  Insert(Open(ldtable0), 5,
         {{"aou", json::array({json::array({1, 2.5, 10, 1}), json::array({2, 1, 3, 0}), json::array({9, 4, 4, 4})})}});
  TAouList list;
  GetAouList(list, ldtable0, {}, 5);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].aou, "Sklad");
  EXPECT_EQ(list[0].fa, "FA-1");
  EXPECT_EQ(list[0].zo, 77);
  EXPECT_DOUBLE_EQ(list[0].rsp, 2.5);
  EXPECT_DOUBLE_EQ(list[0].skl, 10);
  EXPECT_DOUBLE_EQ(list[0].prmn, 1);
  EXPECT_EQ(list[1].zo, -1);   // no person in the row
  EXPECT_EQ(list[2].aou, "");  // not in the workplace list
  EXPECT_EQ(list[2].zo, 0);
  // Joining names keeps the empty one, hence the trailing separator, while joining fa values skips
  // empty ones.
  EXPECT_EQ(JoinAouNames(list), "Sklad, Laboratoř, ");
  EXPECT_EQ(JoinAouFA(list), "FA-1");
}

TEST_F(ItemRecordsTest, WorkplaceRowsOfOtherShapes) {
  struct Case {
    const char* json;
    size_t count;
    double prmn0;
  };
  const Case cases[] = {
      {"[[1,2],[2,3]]", 0, 0},        // first row with two items: nothing
      {"[[1,2,3],[2,3,4,5]]", 2, 0},  // a missing amount counts 0
      {"[[\"\",1,1,1]]", 1, 1},       // no id
      {"[[1,\"x\",2,3]]", 1, 3},      // text where a number belongs
      {"", 0, 0},
      {"[1,2]", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TAouList list;
    ParseAouList(list, c.json, ldNone, {});
    ASSERT_EQ(list.size(), c.count);
    // Some cases expect an empty list, where reading list[0] would be undefined behaviour.
    if (c.count) {
      EXPECT_DOUBLE_EQ(list[0].prmn, c.prmn0);
    }
  }
  TAouList list;
  ParseAouList(list, "[[\"\",1,1,1]]", ldNone, {});
  EXPECT_EQ(list[0].id, -1);
  // The list is replaced on each call: had this row been appended, list[0] would still be the
  // earlier one with rsp 1.
  ParseAouList(list, "[[1,\"x\",2,3]]", ldNone, {});
  EXPECT_EQ(list[0].rsp, 0);
}

// --- composition ---

TEST(ItemInfoIdentifierTest, FirstIdentifierWithItsLabel) {
  struct Case {
    const char *c, *e, *i, *text;
  };
  // The order of preference is CAS, EINECS, then index number. A value of only spaces counts as
  // missing, so the second case moves on to "200-578-6".
  const Case cases[] = {{"64-17-5", "200-578-6", "603-002-00-5", "CAS: 64-17-5"},
                        {" ", "200-578-6", "603-002-00-5", "EINECS: 200-578-6"},
                        {"", "", "603-002-00-5", "Index N°: 603-002-00-5"},
                        {"", " ", "", ""}};
  for (const Case& c : cases) {
    TItemInfoRecord r;
    r.CASNumber = c.c;
    r.ECNumber = c.e;
    r.IndexNumber = c.i;
    EXPECT_EQ(ItemInfoIdentifierText(r), c.text);
  }
}

TEST_F(ItemRecordsTest, OrganTextsOfAnnexRowsJoinTheHazardRows) {
  Insert(Open(ldAnnexOrgan), 1, {{"key", "cns"}, {"t", "central nervous system"}}, state->GetLanguage());
  Insert(Open(ldAnnexOrgan), 2, {{"key", "eyes"}, {"t", "Eyes, Central nervous system"}}, state->GetLanguage());
  THGHSInfo info(2);
  info[0].h = "H370";
  info[0].organs = "Eyes";
  info[1].h = "H225";
  TItemInfoRecords components(2);
  // The three Annex lists run in parallel, one position per hazard. "H999" matches no row in info,
  // so its organ text is dropped.
  components[0].Annex.h = {"H370", "H225", "H999"};
  components[0].Annex.o = {"cns", "", "cns"};
  components[0].Annex.classno = {"8", "1", "1"};
  components[1].Annex.h = {"H370"};
  components[1].Annex.o = {"eyes"};
  components[1].Annex.classno = {"8"};
  // For H370, "cns" adds one text to "Eyes"; the second component's text is then split at the
  // comma and both pieces are already present, the first spelling being kept.
  AddComponentsToHGHSInfo(info, components);
  EXPECT_EQ(info[0].organs, "Eyes, central nervous system");  // each piece once, case ignored
  EXPECT_EQ(info[1].organs, "");
  THGHSInfo empty;
  // Components only extend existing hazard rows and never create new ones, so an empty list stays
  // empty.
  AddComponentsToHGHSInfo(empty, components);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace ulvek
