// Recent register files: the rows kept per customer, which of them become
// tiles and how a tile reads; the open files of the data screen.

#include <gtest/gtest.h>

#include "controls/ButtonedEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekTabSet.h"
#include "hazard/HazardChecks.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "tests/shell/ShellFixture.h"

namespace ulvek::test {
namespace {

// Checks the recent-file list kept per customer and the open-file tabs that feed it. The tests
// write rows with StoreRecentFile into the fixture's store, all, and read them back through
// ReadRecentFiles or AcceptedRecentFiles. Tests with a TMainForm then look at the tiles and tabs
// the form makes from the same store. Rows are read newest first, and the expected key lists rely
// on that order. Where a tile is expected, the file is put in before the form is created, because
// a row whose file is missing gets dropped when the tiles are filled.
class FileClassTest : public ShellFixture {
 protected:
  int RowsOf(const RawUTF8& customer) {
    int n = 0;
    for (const TRecentFile& f : ReadRecentFiles(*all)) n += f.Customer == customer;
    return n;
  }
  // Keeps the order in which ReadRecentFiles returns the rows, so comparing the result checks the
  // newest-first order as well as the keys.
  std::vector<RawUTF8> KeysOf(const RawUTF8& customer) {
    std::vector<RawUTF8> keys;
    for (const TRecentFile& f : ReadRecentFiles(*all))
      if (f.Customer == customer) keys.push_back(f.FileKey);
    return keys;
  }
};

// The eight files stored for CUST1 leave file8 down to file3, so file1 and file2 are pushed out.
// The row of OTHER is stored first and is the oldest of all: a limit counted over all customers
// together would drop it.
TEST_F(FileClassTest, AtMostSixRowsPerCustomerTheOldestGoes) {
  ASSERT_TRUE(StoreRecentFile(*all, "OTHER", 5, "foreign"));
  for (int i = 1; i <= 8; ++i) ASSERT_TRUE(StoreRecentFile(*all, "CUST1", 7, "file" + std::to_string(i)));
  EXPECT_EQ(KeysOf("CUST1"), (std::vector<RawUTF8>{"file8", "file7", "file6", "file5", "file4", "file3"}));
  EXPECT_EQ(RowsOf("OTHER"), 1);  // another customer's row is neither counted nor dropped
  const auto rows = ReadRecentFiles(*all);
  ASSERT_FALSE(rows.empty());
  // The front row comes from the last store call, so it carries company 7 and not the 5 of the
  // foreign row.
  EXPECT_EQ(rows.front().CompanyId, 7);
}

// The list is filled to its limit of six first. If the reopened file2 were added as a new row,
// file1 would be pushed out; the expected list still ends with it.
TEST_F(FileClassTest, ReopeningAListedFileReplacesItsRow) {
  for (int i = 1; i <= 6; ++i) StoreRecentFile(*all, "CUST1", 7, "file" + std::to_string(i));
  ASSERT_TRUE(StoreRecentFile(*all, "CUST1", 8, "file2"));
  // no row added, none dropped: the file moves to the front with its new company
  EXPECT_EQ(KeysOf("CUST1"), (std::vector<RawUTF8>{"file2", "file6", "file5", "file4", "file3", "file1"}));
  EXPECT_EQ(ReadRecentFiles(*all).front().CompanyId, 8);
}

// The user may access companies 1 and 2, and 1 + i % 2 gives company 2 for odd i and 1 for even i,
// so f1 to f7 are all accessible. The noaccess row is the oldest of eight CUST1 rows and leaves
// together with f1 at the limit of six; the rule for company 3 is checked on its own in the last
// line.
TEST_F(FileClassTest, AcceptedRowsAreTheCustomersAndAccessibleOnes) {
  TUser user;
  user.Active = true;
  user.Companies = {1, 2};
  StoreRecentFile(*all, "CUST1", 3, "noaccess");
  StoreRecentFile(*all, "OTHER", 1, "foreign");
  for (int i = 1; i <= 7; ++i) StoreRecentFile(*all, "CUST1", 1 + i % 2, "f" + std::to_string(i));
  // seven accepted rows were stored; six kept; the tiles take all six
  auto accepted = AcceptedRecentFiles(*all, user, "CUST1");
  ASSERT_EQ(accepted.size(), 6u);
  EXPECT_EQ(accepted.front().FileKey, "f7");
  for (const TRecentFile& f : accepted) EXPECT_NE(f.FileKey, "foreign");
  // a user without a company list may access every company
  TUser all_access;
  StoreRecentFile(*all, "OTHER", 99, "another");
  EXPECT_EQ(AcceptedRecentFiles(*all, all_access, "OTHER").size(), 2u);
  EXPECT_TRUE(UserHasAccessTo(all_access, 12345));
  EXPECT_FALSE(UserHasAccessTo(user, 3));
}

// The lengths sit on both sides of each step: up to 20 characters give size 11, 21 to 23 give 10,
// 24 to 27 give 9, and from 28 on it is 8.
TEST(RecentTileRules, FontSizeByNameLength) {
  const std::pair<int, int> cases[] = {{0, 11}, {20, 11}, {21, 10}, {23, 10}, {24, 9}, {27, 9}, {28, 8}, {200, 8}};
  for (auto [length, size] : cases) EXPECT_EQ(RecentTileFontSize(length), size) << length;
}

TEST(RecentTileRules, CompanyTextShortenedToTheTile) {
  // Ten pixels per character keep the cases independent of fonts: "Company" takes exactly 70
  // pixels, and a text that just fits stays whole.
  auto width = [](const QString& s) { return static_cast<int>(s.size()) * 10; };
  EXPECT_EQ(ShortenToWidth("Company", 70, width), "Company");
  // 12 characters into 100 pixels: 10 fit, three more dropped, " ..." appended
  EXPECT_EQ(ShortenToWidth("Chemie s.r.o", 100, width), "Chemie  ...");
  EXPECT_EQ(ShortenToWidth("", 0, width), "");
  EXPECT_EQ(FormatWithBrackets("Chemie", "Brno"), "Chemie (Brno)");
  EXPECT_EQ(FormatWithBrackets("Chemie", ""), "Chemie");
}

TEST_F(FileClassTest, TilesShowTheNewestFilesAndDropRowsOfMissingFiles) {
  PutCompany(2000001, "Vzorová chemie s.r.o.", "Brno");
  PutFile(11, "Sklad Brno", "sklad_brno", 2000001);
  PutFile(12, "Sklad Praha", "a_very_long_register_file_name", 2000001);
  StoreRecentFile(*all, "CUST1", 2000001, "Gone");
  StoreRecentFile(*all, "CUST1", 2000001, "Sklad Praha");
  StoreRecentFile(*all, "CUST1", 2000001, "Sklad Brno");
  TMainForm form;
  const auto& tiles = form.Metro()->Files()->Tiles();
  ASSERT_EQ(tiles.size(), 6u);
  // isVisibleTo tells whether the tile would show if the form were shown, so the test never has to
  // show the form.
  EXPECT_TRUE(tiles[0]->isVisibleTo(&form));
  EXPECT_TRUE(tiles[0]->Caption().contains("<FS: 11><B>sklad_brno</B></FS><br><FS: 8>"));
  EXPECT_EQ(tiles[0]->property("FileId").toLongLong(), 11);
  EXPECT_TRUE(tiles[0]->toolTip().endsWith("sklad_brno, Vzorová chemie s.r.o. (Brno)"));
  // The name has 30 characters, which gives font size 8, while the 10 characters of sklad_brno
  // gave 11.
  EXPECT_TRUE(tiles[1]->Caption().startsWith("<FS: 8><B>a_very_long_register_file_name</B>"));
  for (size_t i = 2; i < tiles.size(); ++i) EXPECT_FALSE(tiles[i]->isVisibleTo(&form)) << i;
  // the row of the missing file is gone
  EXPECT_EQ(KeysOf("CUST1"), (std::vector<RawUTF8>{"Sklad Brno", "Sklad Praha"}));
  // logged off: no tile at all
  state->SetActiveUser(TUser{});
  form.Metro()->RefreshRecentFiles();
  for (auto* tile : tiles) EXPECT_FALSE(tile->isVisibleTo(&form));
}

TEST_F(FileClassTest, TheHomeScreenFollowsRecentFilesWrittenElsewhere) {
  PutCompany(2000001, "Vzorová chemie s.r.o.", "Brno");
  PutFile(11, "Sklad Brno", "sklad_brno", 2000001);
  TMainForm form;
  ASSERT_EQ(form.Metro()->Screen(), scHome);
  TUlvekHTMLPanel* first = form.Metro()->Files()->Tiles().at(0);
  EXPECT_FALSE(first->isVisibleTo(&form));
  // No refresh is called here, unlike in the test above: the change in the store has to bring it
  // about.
  StoreRecentFile(*all, "CUST1", 2000001, "Sklad Brno");
  QCoreApplication::processEvents();  // the refresh comes after the writer is done
  EXPECT_TRUE(first->isVisibleTo(&form));
  EXPECT_EQ(first->property("FileId").toLongLong(), 11);
}

// Two FakeGrid objects count the hide, show and close calls and let the test set the busy and
// filter states. The steps build on each other, so their order matters.
TEST_F(FileClassTest, OpenSwitchAndCloseFiles) {
  PutCompany(2000001, "Chemie");
  PutFile(11, "Sklad Brno", "sklad_brno", 2000001);
  PutFile(12, "Sklad Praha", "sklad_praha", 2000001);
  TMainForm form;
  TFileClass* files = form.Metro()->Files();
  FakeGrid brno, praha;
  const LoadData t1 = OpenItems(11), t2 = OpenItems(12);
  ASSERT_NE(t1, ldNone);
  ASSERT_NE(t2, ldNone);
  files->OpenTab(t1, &brno);
  files->OpenTab(t2, &praha);
  ASSERT_EQ(files->Count(), 2);
  EXPECT_EQ(files->Files()[0].FileKey, "Sklad Brno");
  EXPECT_EQ(files->Files()[0].CompanyId, 2000001);
  EXPECT_EQ(files->TabIndexOfFile(12), 1);
  EXPECT_EQ(files->TabIndexOfFile(99), -1);
  EXPECT_EQ(files->GridOfTab(0), &brno);
  EXPECT_EQ(files->Current().Grid, &praha);
  form.Metro()->ShowScreen(scData);
  EXPECT_EQ(form.Screen(), scData);

  // switching tabs hides one grid and shows the other
  form.TabSetData->SetActiveTabIndex(0);
  EXPECT_EQ(praha.hidden, 1);
  EXPECT_EQ(brno.shown, 1);
  EXPECT_EQ(files->Current().Grid, &brno);
  bool allow = true;
  // With two tabs open, 7 is no valid tab, so allow goes in as true and comes back false.
  files->TabChanging(0, 7, allow);
  EXPECT_FALSE(allow);

  // a busy grid is not closed
  brno.busy = true;
  EXPECT_FALSE(files->CloseFile(0));
  brno.busy = false;
  // a filter closes before the file
  praha.filter = true;
  EXPECT_TRUE(files->CloseActiveFilter(1));
  // The first call has already closed the filter, so the second finds none and returns false.
  EXPECT_FALSE(files->CloseActiveFilter(1));
  form.TabSetData->CloseTab(1);
  EXPECT_EQ(praha.closed, 1);
  EXPECT_EQ(files->Count(), 1);
  EXPECT_EQ(form.TabSetData->TabList()->Count(), 1);
  EXPECT_EQ(form.Screen(), scData);
  // closing the last file returns to the home screen; both are remembered
  EXPECT_TRUE(files->CloseFile(-1));
  EXPECT_EQ(brno.closed, 1);
  EXPECT_EQ(files->Count(), 0);
  EXPECT_EQ(form.TabSetData->TabList()->Count(), 0);
  EXPECT_EQ(form.Screen(), scHome);
  // praha was closed first and brno last, which puts Sklad Brno in front.
  EXPECT_EQ(KeysOf("CUST1"), (std::vector<RawUTF8>{"Sklad Brno", "Sklad Praha"}));
  EXPECT_TRUE(form.mtr_file[0]->isVisibleTo(&form));
  // With -1 the current file is closed; with no file open there is nothing to close and the result
  // is false.
  EXPECT_EQ(files->CloseFile(-1), false);
}

TEST_F(FileClassTest, CloseAllRemembersEveryFile) {
  PutFile(11, "A", "a", 2000001);
  PutFile(12, "B", "b", 2000001);
  TMainForm form;
  FakeGrid a, b;
  form.Metro()->Files()->OpenTab(OpenItems(11), &a);
  form.Metro()->Files()->OpenTab(OpenItems(12), &b);
  form.Metro()->Files()->CloseAll();
  EXPECT_EQ(a.closed + b.closed, 2);
  EXPECT_EQ(form.Metro()->Files()->Count(), 0);
  EXPECT_EQ(form.TabSetData->TabList()->Count(), 0);
  // A stands in front although it was opened first, so its row was stored after that of B.
  EXPECT_EQ(KeysOf("CUST1"), (std::vector<RawUTF8>{"A", "B"}));
}

}  // namespace
}  // namespace ulvek::test
