// The ribbon's actions and menus without a window: the action table of the
// buttons and tiles, the module codes with their window arguments (a fake
// factory per code), and the drop-down models of the register files, views,
// workplaces and modules.

#include <gtest/gtest.h>

#include <QWidget>
#include <map>

#include "controls/ControlRegistry.h"
#include "controls/UlvekMenuPopup.h"
#include "shell/CentralMenu.h"
#include "shell/ModuleWindows.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/ShellFixture.h"

namespace ulvek::test {
namespace {

// Takes the direct items only, not those of sub-menus. A separator shows as "-" and an edit item
// as an empty text, so both can be checked by their place in the list.
QStringList Captions(const TMenuItem* menu) {
  QStringList out;
  for (int i = 0; i < menu->Count(); ++i) out << menu->Item(i)->Caption;
  return out;
}

QStringList Names(const TMenuItem* menu) {
  QStringList out;
  for (int i = 0; i < menu->Count(); ++i) out << menu->Item(i)->objectName();
  return out;
}

// Searches sub-menus too and returns null when no item has the name. Most callers use the result
// at once, so a missing item ends the test run rather than failing one check.
TMenuItem* Named(TMenuItem* menu, const QString& name) { return menu->findChild<TMenuItem*>(name); }

// --- the action table ---

struct TActionCase {
  const char* Control;
  // The values expected back from the control; -1 stands in a code or parameter that the action
  // does not use.
  int Table, Type, Code, P1, P2;
  bool Flag, DropDown;
};

// Takes each action from the table by control name, attaches it to a bare object and reads it
// back, so the table and the storing of its values are checked together.
TEST(CentralMenuActionsTest, EveryButtonAndTileCarriesItsAction) {
  const TActionCase cases[] = {
      {"btn_filemain", 87, 1, -1, -1, -1, false, true},    {"btn_repacc", 98, 5, 0, -1, -1, false, false},
      {"btn_label", 117, 5, 14, -1, -1, false, false},     {"btn_svhc", 40, 5, 3, -1, -1, true, false},
      {"btn_repuser", 98, 1, -1, -1, -1, false, true},     {"btn_risk", 24, 1, -1, -1, -1, false, true},
      {"btn_ches", 82, 1, -1, -1, -1, false, true},        {"btn_cmr", 6, 1, -1, -1, -1, false, true},
      {"btn_reportother", 8, 1, -1, -1, -1, false, true},  {"btn_view", 90, 2, 0, 6, 0, false, true},
      {"btn_aou", 167, 2, 0, 6, 0, false, true},           {"mtr_doctemplate", 39, 3, 5, 0, 0, false, false},
      {"mtr_legislativa", 14, 3, 5, 0, 0, false, false},   {"mtr_msdsmain", 38, 3, 5, 0, 0, false, false},
      {"mtr_eccs", 36, 3, 5, 0, 0, false, false},
  };
  // The sizes must match, so an action added to the table without a case here fails the test.
  ASSERT_EQ(ControlActions().size(), std::size(cases));
  // The registry is shared by the whole program, so entries left by earlier tests are dropped
  // first.
  AllControls().Clear();
  for (const TActionCase& c : cases) {
    SCOPED_TRACE(c.Control);
    const TControlAction* a = FindControlAction(QString::fromLatin1(c.Control));
    ASSERT_TRUE(a);
    QObject control;
    SetControlAction(&control, *a);
    const TReadAction read = ReadControlAction(&control);
    EXPECT_TRUE(read.Known);
    EXPECT_EQ(read.Table, c.Table);
    EXPECT_EQ(read.Type, c.Type);
    EXPECT_EQ(read.Code, c.Code);
    EXPECT_EQ(read.P1, c.P1);
    EXPECT_EQ(read.P2, c.P2);
    EXPECT_EQ(read.Flag, c.Flag);
    EXPECT_EQ(a->Trigger == TActionTrigger::atDropDown, c.DropDown);
    // The object dies at the end of this pass. Its entry has to go first, or the registry would
    // keep a pointer to a dead object, whose address the next pass may use again.
    AllControls().RemoveControls({&control});
  }
  EXPECT_EQ(FindControlAction("btnsetup"), nullptr);
  QObject unknown;
  EXPECT_FALSE(ReadControlAction(&unknown).Known);
}

// --- module codes and their windows ---

// Records what each code's window was given.
struct TOpened {
  // Keyed by module code, so a second opening of the same code replaces the first. Tests clear it
  // before each opening they want to look at.
  std::map<int, TModuleWindowArgs> Args;
  int Runs = 0;
};

// Stands in for a module window: it reports the readiness it was built with and only counts its
// runs. The log belongs to the fixture and must outlive the window.
class TFakeWindow final : public IModuleWindow {
 public:
  TFakeWindow(TOpened* log, bool ready) : log_(log), ready_(ready) {}
  bool Ready() const override { return ready_; }
  void Run() override { ++log_->Runs; }

 private:
  TOpened* log_;
  bool ready_;
};

class ModuleWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory notes the arguments before it makes the window. An entry in Args therefore shows
    // that a window was made, and Runs shows that it was also run.
    for (int code = kFirstModuleCode; code <= kLastModuleCode; ++code)
      windows.Register(code, [this](const TModuleWindowArgs& a) {
        opened.Args[a.Code] = a;
        return std::make_unique<TFakeWindow>(&opened, a.Code != 7);  // 7 cannot load
      });
    // Both facts hold for a single item of ldtable3. The lambdas read adrItem and chesItem when
    // asked, so a test can change the answer after SetUp.
    facts.HasAdrEntry = [this](LoadData table, int64_t item) { return table == ldtable3 && item == adrItem; };
    facts.IsChesRelevant = [this](LoadData table, int64_t item) { return table == ldtable3 && item == chesItem; };
  }
  // Builds arguments through ModuleArgs, which already applies the rules for item, mode and table.
  // To get arguments that break a rule, a test has to change the result by hand.
  TModuleWindowArgs Args(int code, bool flag, int64_t item, int p1 = -1, int p2 = -1) {
    return ModuleArgs(code, &owner, flag, p1, p2, item, ldtable3, facts);
  }
  TModuleWindows windows;
  TOpened opened;
  TItemFacts facts;
  QWidget owner;
  int64_t adrItem = 42, chesItem = 42;
};

struct TCodeCase {
  int Code;
  bool Flag;
  // The item expected in the window's arguments, not the focused one: the loop passes 42 as the
  // focused item for every case, and -1 here means that the rules drop it.
  int64_t Item;
  int ExpectedMode;
  bool TakesTable;
};

// Opens each code with the same focused item and table and compares what reaches the window. Code
// 11 without its flag turns item 42 into -1 and mode 0 into 1; code 18 keeps mode 2 either way and
// only loses the item. Codes 7 and 9 are left out because they do not end in orShown.
TEST_F(ModuleWindowsTest, EachCodeOpensItsWindowWithTheArgumentsItsRulesGive) {
  const TCodeCase cases[] = {
      // report dialogs: the owner only (the ILNO report takes the item)
      {0, false, -1, -1, false},
      {1, false, -1, -1, false},
      {2, false, -1, -1, false},
      {3, true, -1, -1, false},
      {4, false, -1, -1, false},
      {5, false, -1, -1, false},
      {6, false, -1, -1, false},
      {8, false, 42, -1, false},
      // module windows
      {10, false, 42, -1, true},  // the item has an ADR entry
      {11, true, 42, 0, true},    // the safety card takes the item with its flag ...
      {11, false, -1, 1, true},   // ... and without it neither item nor mode 0
      {12, false, -1, -1, false},
      {13, true, 42, -1, true},  // relevant for CHES
      {14, false, 42, -1, true},
      {15, false, 42, -1, true},
      {16, false, 42, 0, true},
      {17, false, 42, 1, true},
      {18, true, 42, 2, true},
      {18, false, -1, 2, true},
  };
  for (const TCodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.Code << " flag " << c.Flag);
    opened.Args.clear();
    EXPECT_EQ(windows.Open(Args(c.Code, c.Flag, 42)), TOpenResult::orShown);
    ASSERT_EQ(opened.Args.count(c.Code), 1u);
    const TModuleWindowArgs& a = opened.Args[c.Code];
    EXPECT_EQ(a.Owner, &owner);
    EXPECT_EQ(a.ItemId, c.Item);
    EXPECT_EQ(a.Mode, c.ExpectedMode);
    // ldtable3 is handed in every time, so ldNone here shows that the table was removed for a code
    // that takes none.
    EXPECT_EQ(a.RegisterTable, c.TakesTable ? ldtable3 : ldNone);
    EXPECT_EQ(a.Flag, c.Flag);
  }
  // Args is cleared for each case but Runs is not, so the total has to equal the number of cases.
  EXPECT_EQ(opened.Runs, static_cast<int>(std::size(cases)));
}

TEST_F(ModuleWindowsTest, ItemsTheRulesRefuseGoAsNoItem) {
  adrItem = 7;  // the focused item 42 has no ADR entry
  chesItem = 7;  // nor is it relevant for CHES
  // Code 10 asks for an ADR entry and code 13 for CHES relevance. With both facts moved to item 7,
  // item 42 becomes -1 and 7 passes.
  EXPECT_EQ(ModuleItemId(10, false, 42, ldtable3, facts), -1);
  EXPECT_EQ(ModuleItemId(13, true, 42, ldtable3, facts), -1);
  EXPECT_EQ(ModuleItemId(10, false, 7, ldtable3, facts), 7);
  EXPECT_EQ(ModuleItemId(13, false, 7, ldtable3, facts), 7);
  // without a focused item nothing is asked
  EXPECT_EQ(ModuleItemId(14, false, -1, ldtable3, facts), -1);
  // An item of 0 counts as no item, just like -1.
  EXPECT_EQ(ModuleItemId(8, false, 0, ldtable3, facts), -1);
  // the list report's list mode comes from its parameters
  EXPECT_TRUE(Args(3, false, -1, 2048, 0).ListMode);
  // Only the second parameter differs from the check above: with 2048, a 0 turns the list mode on
  // and a 1 leaves it off. Without parameters, both -1, it is off too.
  EXPECT_FALSE(Args(3, false, -1, 2048, 1).ListMode);
  EXPECT_FALSE(Args(3, false, -1, -1, -1).ListMode);
}

// Each case starts from arguments that follow the rules and spoils one field, so the refusal can
// come from that field alone.
TEST_F(ModuleWindowsTest, ArgumentsAgainstTheRulesAreRefusedAndNothingIsMade) {
  struct TBad {
    const char* Why;
    int Code;
    std::function<void(TModuleWindowArgs&)> Spoil;
  };
  // Code 12 takes neither item nor table, code 16 has the fixed mode 0, and code 14 cannot do
  // without a register table.
  const TBad bad[] = {
      {"no owner", 12, [](TModuleWindowArgs& a) { a.Owner = nullptr; }},
      {"an item for a report without one", 12, [](TModuleWindowArgs& a) { a.ItemId = 5; }},
      {"another mode", 16, [](TModuleWindowArgs& a) { a.Mode = 1; }},
      {"a register table it does not take", 12, [](TModuleWindowArgs& a) { a.RegisterTable = ldtable0; }},
      {"no register table where it takes one", 14, [](TModuleWindowArgs& a) { a.RegisterTable = ldNone; }},
  };
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.Why);
    TModuleWindowArgs a = Args(b.Code, false, 42);
    b.Spoil(a);
    opened.Args.clear();
    EXPECT_EQ(windows.Open(a), TOpenResult::orRefused);
    // No entry means that the check comes before the factory is called, so a refused opening makes
    // no window.
    EXPECT_TRUE(opened.Args.empty());
  }
  TModuleWindowArgs label = Args(14, false, 42);
  label.RegisterTable = ldMSDS;
  // CheckModuleArgs returns the reason for a refusal, and an empty text when the arguments follow
  // the rules.
  EXPECT_FALSE(CheckModuleArgs(label).empty()) << "a table that is no register file";
  TModuleWindowArgs card = Args(11, false, 42);
  // The rules have already set the item to -1 because the flag is off; putting 42 back makes the
  // arguments contradict them.
  card.ItemId = 42;
  EXPECT_FALSE(CheckModuleArgs(card).empty()) << "the safety card takes no item without its flag";
  // unknown codes, and the code that opens nothing
  EXPECT_EQ(windows.Open(Args(19, false, 42)), TOpenResult::orRefused);
  EXPECT_EQ(windows.Open(Args(-1, false, 42)), TOpenResult::orRefused);
  // Code 9 is a known code without a window, so it gives orNothing, while 19 and -1 are refused as
  // unknown.
  EXPECT_EQ(windows.Open(Args(9, false, 42)), TOpenResult::orNothing);
  EXPECT_TRUE(opened.Args.empty());
  // a window that cannot load is made, not run
  EXPECT_EQ(windows.Open(Args(7, false, 42)), TOpenResult::orNotReady);
  EXPECT_EQ(opened.Runs, 0);
}

TEST_F(ModuleWindowsTest, ACodeWithoutItsWindowTellsTheUserAndDoesNothingElse) {
  TModuleWindows empty;
  QString shown;
  // The handler has to be set before the opening, since the message is shown and closed while Open
  // is still running.
  OnNextDialog([&](TUlvekQuery* d) {
    shown = d->TextLabel ? d->TextLabel->text() : QString();
    ClickButton(d->Buttons.empty() ? nullptr : d->Buttons.front());
  });
  // The last argument is the module's caption, which the message has to name.
  EXPECT_EQ(empty.Open(ModuleArgs(15, &owner, false, -1, -1, 42, ldtable3, facts, "Expoziční scénáře")),
            TOpenResult::orNotAvailable);
  EXPECT_TRUE(shown.contains("Expoziční scénáře")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("not available in this build")) << shown.toStdString();

  // the legislation register has a window of its own: never the generic list
  int lists = 0;
  // The factory returns no window, which is enough to count calls: a null result comes back as
  // orNotReady, and the counter shows which table got this far.
  empty.RegisterDefaultList([&](const TListWindowArgs&) -> std::unique_ptr<IListWindow> {
    ++lists;
    return nullptr;
  });
  EXPECT_TRUE(empty.ListRegistered(ldMSDS));
  EXPECT_FALSE(empty.ListRegistered(ldLegislativa));
  // Cleared so that the second check cannot pass on the text of the first dialog. The handler
  // serves one dialog, so it is set again as well.
  shown.clear();
  OnNextDialog([&](TUlvekQuery* d) {
    shown = d->TextLabel ? d->TextLabel->text() : QString();
    ClickButton(d->Buttons.empty() ? nullptr : d->Buttons.front());
  });
  TListWindowArgs args;
  args.Owner = &owner;
  EXPECT_EQ(empty.OpenList(ldLegislativa, args), TOpenResult::orNotAvailable);
  EXPECT_TRUE(shown.contains("not available in this build"));
  EXPECT_EQ(empty.OpenList(ldMSDS, args), TOpenResult::orNotReady);
  // Only ldMSDS reached the default factory; the legislation register was turned away before it.
  EXPECT_EQ(lists, 1);
}

// --- the drop-down models ---

class DropDownModelTest : public ShellFixture {
 protected:
  // Connects each kind of click to its own list, so a test can tell which handler an item called.
  // Module clicks are noted by object name because the edit items have no caption.
  void SetUp() override {
    ShellFixture::SetUp();
    Open(ldView);
    Open(ldFilter);
    context.All = all.get();
    context.FileClick = [this](TMenuItem* i) { fileClicks << i->Caption; };
    context.ModuleClick = [this](TMenuItem* i) { moduleClicks << i->objectName(); };
    context.UfiClick = [this](TMenuItem*) { ++ufiClicks; };
    context.ViewClick = [this](TMenuItem* i) { viewClicks << i->Caption; };
    context.WorkplaceClick = [this](TMenuItem* i) { workplaceClicks << i->Caption; };
  }
  // Puts the same user into the program state and into the menu context, so that the two agree. An
  // empty company list means no restriction: a user with urLogin alone still sees both companies.
  void LogIn(TUserRights rights, std::vector<int32_t> companies) {
    TUser u;
    u.Active = true;
    u.UserName = "u";
    u.UserRights = rights;
    u.Companies = std::move(companies);
    state->SetActiveUser(u);
    context.User = u;
  }
  // Companies and files are added out of name order, so a sorted menu shows that the builder
  // sorts. Only Bystrá has a place, which appears in brackets after its name.
  void TwoCompanies() {
    PutCompany(3892001, "Bystrá chemie a.s.", "Ostrava");
    PutCompany(2000001, "Alfa s.r.o.");
    PutFile(3892002, "Sklad Ostrava", "ostrava", 3892001);
    PutFile(3892003, "Laboratoř", "lab", 3892001);
    PutFile(2000001, "Sklad Brno", "brno", 2000001);
  }
  TMenuItem menu;
  TDropDownContext context;
  QStringList fileClicks, moduleClicks, viewClicks, workplaceClicks;
  int ufiClicks = 0;
};

TEST_F(DropDownModelTest, SeveralCompaniesEachWithTheirFilesAndEditItems) {
  TwoCompanies();
  LogIn({urAdmin}, {});
  BuildFileMenu(&menu, context);
  // the companies by name, then the company list's edit item
  EXPECT_EQ(Captions(&menu), QStringList({"Alfa s.r.o.", "Bystrá chemie a.s. (Ostrava)", "-", ""}));
  EXPECT_EQ(menu.Item(3)->objectName(), "btn_edtmenu");
  EXPECT_EQ(ReadControlAction(menu.Item(3)).Table, ldCompany);
  EXPECT_EQ(ReadControlAction(menu.Item(3)).Type, kActionList);
  TMenuItem* bystra = menu.Item(1);
  EXPECT_EQ(Captions(bystra), QStringList({"Laboratoř", "Sklad Ostrava", "-", ""}));
  EXPECT_EQ(ReadControlAction(bystra->Item(3)).Table, ldFiles);
  // The edit items of the companies are numbered in menu order, Alfa 1 and Bystrá 2, so their
  // names differ from each other and from the unnumbered one at the top level.
  EXPECT_EQ(Names(menu.Item(0)).last(), "btn_edtmenu1");
  EXPECT_EQ(Names(bystra).last(), "btn_edtmenu2");
  // a file carries the register table, the open action and its id
  const TReadAction file = ReadControlAction(bystra->Item(1));
  EXPECT_EQ(file.Table, ldtable0);
  EXPECT_EQ(file.Type, kActionOpen);
  EXPECT_EQ(file.ItemID, 3892002);
  // The file's id travels both as the item and as the first parameter.
  EXPECT_EQ(file.P1, 3892002);
  EXPECT_EQ(file.P2, 0);
  bystra->Item(1)->Click();
  EXPECT_EQ(fileClicks, QStringList({"Sklad Ostrava"}));
  // An edit item goes to the module handler, not to the file handler, although it stands among the
  // files.
  bystra->Item(3)->Click();
  EXPECT_EQ(moduleClicks, QStringList({"btn_edtmenu2"}));
}

TEST_F(DropDownModelTest, OneAccessibleCompanyListsItsFilesStraightAway) {
  TwoCompanies();
  LogIn({urFiles}, {3892001});  // restricted to one company
  BuildFileMenu(&menu, context);
  // With one company left the company level is dropped, and its files and edit item move up into
  // the menu itself.
  EXPECT_EQ(Captions(&menu), QStringList({"Laboratoř", "Sklad Ostrava", "-", ""}));
  EXPECT_EQ(ReadControlAction(menu.Item(3)).Table, ldFiles) << "the one edit item is the file list's";
  // without the right to edit the files, no edit item
  LogIn({uRedit}, {2000001});
  // The menu is built again in the same object. The old entries have to go, or the four from
  // before would still be listed.
  BuildFileMenu(&menu, context);
  EXPECT_EQ(Captions(&menu), QStringList({"Sklad Brno"}));
}

TEST_F(DropDownModelTest, OpenFilesAndTheirCompaniesAreChecked) {
  TwoCompanies();
  LogIn({urLogin}, {});
  // The file is opened before the menu is built, because the check marks are set during building.
  // The mark on the file also marks its company.
  OpenItems(3892003);
  BuildFileMenu(&menu, context);
  ASSERT_EQ(menu.Count(), 2);
  EXPECT_FALSE(menu.Item(0)->Checked);
  EXPECT_TRUE(menu.Item(1)->Checked);
  EXPECT_TRUE(menu.Item(1)->Item(0)->Checked);   // Laboratoř
  EXPECT_FALSE(menu.Item(1)->Item(1)->Checked);  // Sklad Ostrava
}

TEST_F(DropDownModelTest, ManyCompaniesAreGroupedByFirstLetterWithTheOpenOnesGroupChecked) {
  const char* names[] = {"Adam", "Alba", "Beta", "Cyan", "Delta", "Echo", "Fox", "Golf", "Hotel",
                         "India", "Juliet", "Kilo", "Lima", "Mike", "Nova", "Oscar", "Papa"};
  int64_t id = 3892100;
  for (const char* n : names) {
    PutCompany(id, n);
    PutFile(id + 1000, std::string("Sklad ") + n, n, id);
    ++id;
  }
  LogIn({urLogin}, {});
  // Files get their company's id plus 1000, and Mike is at index 13 of the names, so his file is
  // 3893113.
  OpenItems(3892100 + 1000 + 13);  // Mike's file
  BuildFileMenu(&menu, context);
  ASSERT_GT(menu.Count(), 1);
  // Adam and Alba share a letter, so even one group per letter makes 16 entries. The bounds leave
  // open how the builder divides the letters.
  ASSERT_LT(menu.Count(), 17) << "17 companies grouped by letter";
  TMenuItem* mike = nullptr;
  TMenuItem* mikeGroup = nullptr;
  // Looks for Mike one level down only, so he stays null, and the test stops, if the companies are
  // not grouped.
  for (int g = 0; g < menu.Count(); ++g)
    for (int i = 0; i < menu.Item(g)->Count(); ++i)
      if (menu.Item(g)->Item(i)->Caption == "Mike") {
        mike = menu.Item(g)->Item(i);
        mikeGroup = menu.Item(g);
      }
  ASSERT_TRUE(mike) << Captions(&menu).join("|").toStdString();
  EXPECT_TRUE(mikeGroup->Checked);
  EXPECT_TRUE(mike->Checked);
  ASSERT_EQ(mike->Count(), 1);
  EXPECT_EQ(mike->Item(0)->Caption, "Sklad Mike");
  EXPECT_TRUE(mike->Item(0)->Checked);
  int checkedGroups = 0;
  for (int g = 0; g < menu.Count(); ++g) checkedGroups += menu.Item(g)->Checked ? 1 : 0;
  // The mark climbs from the file through its company to one group, and no other group may carry
  // it.
  EXPECT_EQ(checkedGroups, 1);
}

TEST_F(DropDownModelTest, ViewsAndWorkplacesOfTheActiveFile) {
  LogIn({uRedit, urCiselnik}, {});
  Insert(Open(ldView), 3892200, {{"n", "Základní"}});
  Insert(Open(ldView), 3892201, {{"n", "Amounts"}});
  // The selected view is given by its id and not by its place, so the mark follows "Základní" to
  // the second position after sorting.
  context.SelectedView = 3892200;
  BuildViewMenu(&menu, context);
  EXPECT_EQ(Captions(&menu), QStringList({"Amounts", "Základní", "-", ""}));
  EXPECT_TRUE(menu.Item(1)->Checked);
  EXPECT_FALSE(menu.Item(0)->Checked);
  EXPECT_EQ(ReadControlAction(menu.Item(3)).Table, ldView);
  menu.Item(0)->Click();
  EXPECT_EQ(viewClicks, QStringList({"Amounts"}));

  PutCompany(2000001, "Alfa");
  PutFile(2000001, "Sklad", "sklad", 2000001);
  context.ActiveTable = OpenItems(2000001);
  // The workplaces of a file are in the table 50 places after its register table, so this table
  // follows from the one that OpenItems returned.
  const auto workplaces = static_cast<LoadData>(context.ActiveTable + 50);
  ASSERT_EQ(all->CreateObject(workplaces, 2000001), workplaces);
  Insert(Open(workplaces), 5, {{"aou", "Sklad"}});
  Insert(Open(workplaces), 6, {{"aou", "Laboratoř"}});
  // The special id for all workplaces belongs to no row; it selects the fixed item "all" below the
  // list.
  context.SelectedWorkplace = kAllWorkplacesId;
  BuildWorkplaceMenu(&menu, context);
  // The first two names belong to the workplaces and are skipped, as those are checked by their
  // captions.
  EXPECT_EQ(Names(&menu).mid(2), QStringList({"delim", "all", "btn_edtmenu_delim", "btn_edtmenu"}));
  EXPECT_EQ(Captions(&menu).mid(0, 2), QStringList({"Laboratoř", "Sklad"}));
  EXPECT_TRUE(Named(&menu, "all")->Checked);
  EXPECT_EQ(ReadControlAction(Named(&menu, "all")).ItemID, kAllWorkplacesId);
  EXPECT_EQ(ReadControlAction(Named(&menu, "all")).P1, kAllWorkplacesId);
  EXPECT_EQ(ReadControlAction(Named(&menu, "btn_edtmenu")).Table, ldaou0);
  // without an active file there are no workplaces
  context.ActiveTable = ldNone;
  BuildWorkplaceMenu(&menu, context);
  // Not even the edit item remains, although the user has the right to it.
  EXPECT_EQ(menu.Count(), 0);
}

TEST_F(DropDownModelTest, TheModuleMenusCarryTheirCodes) {
  LogIn({urLogin}, {});
  // BuildDropDown picks the menu by table and returns false for a table that has none, as ldMSDS
  // at the end shows.
  ASSERT_TRUE(BuildDropDown(&menu, ldReportSpec, context));
  EXPECT_EQ(Names(&menu), QStringList({"btn_repamount", "btn_replist", "btn_repcomp", "btn_reportallfiles",
                                       "btn_repinspection", "btn_replzv", "btn_repeco", "ILNO", "btn_ufi"}));
  EXPECT_FALSE(Named(&menu, "btn_repamount")->Enabled) << "the amounts need an open register file";
  EXPECT_TRUE(Named(&menu, "btn_replist")->Enabled);
  EXPECT_EQ(Named(&menu, "ILNO")->Caption, "ILNO");
  const TReadAction list = ReadControlAction(Named(&menu, "btn_replist"));
  EXPECT_EQ(list.Table, ldReport);
  EXPECT_EQ(list.Type, kActionModule);
  EXPECT_EQ(list.Code, 3);
  EXPECT_EQ(ReadControlAction(Named(&menu, "btn_repamount")).Table, ldtable0);
  // The UFI item has a handler of its own. The module list below holds only btn_repeco, so the
  // click did not go to both.
  Named(&menu, "btn_ufi")->Click();
  Named(&menu, "btn_repeco")->Click();
  EXPECT_EQ(ufiClicks, 1);
  EXPECT_EQ(moduleClicks, QStringList({"btn_repeco"}));

  context.ActiveTable = ldtable0;
  // Whether an item is enabled is settled during building, so a change of the active table shows
  // only after a new build.
  BuildDropDown(&menu, ldReportSpec, context);
  EXPECT_TRUE(Named(&menu, "btn_repamount")->Enabled);

  ASSERT_TRUE(BuildDropDown(&menu, ldCard, context));
  EXPECT_EQ(Captions(&menu).at(3), "-");
  struct TItemCase {
    const char* Name;
    int Code;
    bool Flag;
  };
  // The safety card and btn_khs share code 11 and differ only in the flag, so a lost flag would
  // open the window in its other mode.
  for (const TItemCase& c : {TItemCase{"btn_safcard", 11, true}, TItemCase{"btn_khs", 11, false},
                             TItemCase{"btn_ecard", 18, true}, TItemCase{"btn_expscenar", 15, false}}) {
    const TReadAction a = ReadControlAction(Named(&menu, c.Name));
    EXPECT_EQ(a.Code, c.Code) << c.Name;
    EXPECT_EQ(a.Flag, c.Flag) << c.Name;
    EXPECT_EQ(a.Table, ldtable0) << c.Name;
  }
  ASSERT_TRUE(BuildDropDown(&menu, ldAdr, context));
  EXPECT_EQ(Captions(&menu).at(0), "CMR");
  EXPECT_EQ(ReadControlAction(Named(&menu, "btn_adrform")).Code, 10);
  ASSERT_TRUE(BuildDropDown(&menu, ldAnnex, context));
  EXPECT_EQ(ReadControlAction(Named(&menu, "btn_ches")).Code, 13);
  EXPECT_TRUE(ReadControlAction(Named(&menu, "btn_ches")).Flag);
  EXPECT_EQ(ReadControlAction(Named(&menu, "btn_pcn")).Code, 16);
  EXPECT_FALSE(BuildDropDown(&menu, ldMSDS, context));
}

TEST_F(DropDownModelTest, AddMenuItemNamesAndEditItemsNeedTheRight) {
  int counter = 0;
  TMenuItem* named = AddMenuItem(&menu, "btn_x", "X", {}, counter);
  TMenuItem* unnamed = AddMenuItem(&menu, "", "Y", {}, counter);
  EXPECT_EQ(named->objectName(), "btn_x");
  // The counter also moves on for an item that has a name, so the second item becomes menuitem2
  // and not menuitem1.
  EXPECT_EQ(unnamed->objectName(), "menuitem2");
  LogIn({urLogin}, {});
  EXPECT_EQ(AddEditItem(&menu, "btn_edtmenu", ldFiles, {}), nullptr);
  // Without the right, the separator is left out together with the edit item, so no line hangs at
  // the end of the menu.
  EXPECT_EQ(menu.Count(), 2);
  LogIn({urFiles}, {});
  TMenuItem* edit = AddEditItem(&menu, "btn_edtmenu", ldFiles, {});
  ASSERT_TRUE(edit);
  // The two items from before, then a separator and the edit item, make four.
  EXPECT_EQ(menu.Count(), 4);
  EXPECT_TRUE(menu.Item(2)->IsSeparator());
  const TReadAction a = ReadControlAction(edit);
  EXPECT_EQ(a.Table, ldFiles);
  EXPECT_EQ(a.Type, kActionList);
  EXPECT_EQ(a.Code, -1);
  EXPECT_EQ(a.P1, -1);
  EXPECT_EQ(a.P2, -1);
}

}  // namespace
}  // namespace ulvek::test
