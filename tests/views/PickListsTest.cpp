// Pick lists: the button of a picker edit opens the edit's list as a pick
// list (a fake form here, which reports what it was asked for and answers
// as the user would), with the rows the edit holds checked, and writes the
// picked keys back.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/store/VTFormList.h"
#include "data/text/TextContext.h"
#include "server/DataKeys.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/FakeVTForm.h"
#include "tests/support/SeamFakes.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"

namespace ulvek::test {
namespace {

// What a pick list was asked and told, kept after the form is gone.
struct TPickLog {
  int Made = 0;
  TVTFormArgs Args;
  // Row ids, not keys: the maker lambda in SetUp turns the preselected rows into this list, which
  // is empty when no rows were passed.
  std::vector<int64_t> Preselected;
  QObject* ParentForm = nullptr;
  QString TopPanel;
  bool ExposureLimits = false;
  int Shown = 0;
  std::vector<RawUTF8> FixedFields, FixedValues, VisibleColumns;
  RawUTF8 Title;
};

// A pick list that answers with a modal result and, on 1, the rows of the given ids.
struct TFakePickForm : TFakeVTForm {
  // The data set is read while the base is built, so it must not be null. The log belongs to the
  // fixture and outlives the form, which lets a test read it after the form is gone.
  TFakePickForm(TPickLog& log, TBasicData* dataSet, int result, std::vector<int64_t> picked)
      : TFakeVTForm(dataSet->Table), log_(log), dataSet_(dataSet), result_(result), picked_(std::move(picked)) {}
  QObject* FormObject() override { return &window_; }
  void SetParentForm(QObject* form) override { log_.ParentForm = form; }
  void SetTopPanelText(const QString& text) override { log_.TopPanel = text; }
  void SetExposureLimitMode(bool on) override { log_.ExposureLimits = on; }
  // Returns at once with the prepared result instead of running a modal loop, so a pick is over by
  // the time PressButton returns.
  int ShowModal() override {
    ++log_.Shown;
    // what the list reads from its column definitions when it loads
    if (dataSet_->Columns) {
      // Read at show time rather than in the constructor, so that changes made to the column
      // definitions after the form was created still count.
      log_.FixedFields = FixedFilterFields(*dataSet_->Columns);
      log_.FixedValues = FixedFilterValues(*dataSet_->Columns);
      log_.VisibleColumns = VisibleColumnNames(*dataSet_->Columns);
      log_.Title = TableTitle(*dataSet_->Columns);
    }
    return result_;
  }
  // The picked ids go through a real select on the store, with "n" as the column asked for. With
  // picked = {3850101, 3850102} the rows found are those of CZ and EN, and their keys are what the
  // edit receives.
  std::unique_ptr<TSQLUlvekTableDB> VTGetValues() override {
    return dataSet_->Select({"rowid"}, "", qfIn, {"n"}, {IntegersToSQLList(picked_)});
  }
  TPickLog& log_;
  // Not owned; it is the data set the form was asked to show.
  TBasicData* dataSet_;
  int result_;
  std::vector<int64_t> picked_;
  QObject window_;
};

// Every column starts visible and with a width, so a column that a test later finds missing was
// hidden by the pick itself.
TColumnsInfo Columns(std::initializer_list<const char*> keys) {
  TColumnsInfo c;
  for (const char* k : keys) {
    TColumnInfo i;
    i.Key = k;
    i.Caption = k;
    i.Visible = true;
    i.Width = i.DefinedWidth = 80;
    c.push_back(i);
  }
  return c;
}

// Without a function in Editable the answer is no, so a test that sets nothing runs without the
// right to edit a list.
struct TFakeListRights final : IListEditRights {
  using Interface = IListEditRights;
  std::function<bool(LoadData)> Editable;
  bool CanEditList(LoadData list) override { return Editable && Editable(list); }
};

class PickListsTest : public StoreFixture {
 protected:
  // The global pointers to toolkit, data and state have to be set before the edit is created and
  // set up. The pick list maker and the language rows must be there before the button is pressed.
  void SetUp() override {
    StoreFixture::SetUp();
    SetToolkitContext(all.get(), &pool);
    SetAllData(all.get());
    SetAppState(state.get());
    // The registry is global, so entries of an earlier test must not be found by this one.
    AllControls().Clear();
    state->SetLanguage("CZ");
    // The maker reads result and picked when the form is made, not here, so a test may set them at
    // any time before it presses the button.
    forms = std::make_unique<TVTFormList>(TVTFormMaker([this](const TVTFormArgs& a) -> std::unique_ptr<IVTForm> {
      ++log.Made;
      log.Args = a;
      log.Preselected = a.Preselected ? a.Preselected->GetIDArray() : std::vector<int64_t>{};
      return std::make_unique<TFakePickForm>(log, a.DataSet, result, picked);
    }));
    // A plain pointer is handed over; the fixture keeps the list and takes the pointer back in
    // TearDown before the list is destroyed.
    TStaticVTPick::SetFormList(forms.get());
    TBasicData* lang = Open(ldLang);
    lang->Columns = std::make_shared<TColumnsInfo>(Columns({"n", "t"}));
    // Ids count up in the order of the list: CZ is 3850101, EN 3850102 and DE 3850103. The tests
    // name these numbers directly.
    int64_t id = 3850101;
    for (const auto& [code, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"CZ", "Čeština"}, {"EN", "English"}, {"DE", "Deutsch"}})
      Insert(lang, id++, {{"n", code}, {"t", name}, {"n2", code}, {"ulvek", "1"}});
    window.resize(320, 120);
    edit = new TUlvekEdit(&window);
    edit->setObjectName("edt_lng");
    edit->setGeometry(10, 40, 260, 24);
    TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
    window.show();
    // The button must be visible on a shown window before PressButton can click it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The edit goes first, while the registry and the global state still exist. As a child of window
  // it would otherwise die with the fixture's members, after all of this has been cleared.
  void TearDown() override {
    delete edit;
    TStaticVTPick::SetFormList(nullptr);
    forms.reset();
    AllControls().Clear();
    SetAppState(nullptr);
    SetAllData(nullptr);
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  // Looks the entry up anew on each call, as the callbacks and the checks after a pick do.
  TControlData* Data() { return AllControls().GetObject(edit); }
  // The user presses the edit's button.
  void PressButton() {
    QWidget* glyph = edit->RightButton()->Glyph;
    ASSERT_TRUE(glyph->isVisible()) << "the picker edit shows no button";
    QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
  }

  TThreadPool pool;
  std::unique_ptr<TVTFormList> forms;
  TPickLog log;
  // The modal result of the next form: 1 accepts the rows in picked, 2 cancels.
  int result = 1;
  std::vector<int64_t> picked;
  QWidget window;
  TUlvekEdit* edit = nullptr;
  TFaked<TFakeListRights> rights;
};

// The whole way of a pick: the key CZ is turned into row 3850101 and checked in the list, rows
// 3850101 and 3850102 come back, and their keys become ["CZ","EN"].
TEST_F(PickListsTest, APickWritesThePickedKeysAndTheirTextIntoTheEdit) {
  TControlData* d = Data();
  d->SetKind(ldLang);
  d->FieldName = "lng";
  d->DataText = R"(["CZ"])";
  edit->setText("Čeština");
  std::vector<std::string> calls;
  d->OnBeforePick() = [&](QObject*) { calls.push_back("before"); };
  d->OnSelect() = [&](QObject* form) {
    calls.push_back(form ? "select" : "select without form");
    // keys typed while the list opens are collected for its search
    EXPECT_TRUE(TStaticVTPick::PickOpening());
    // Typed text is planted while the list is opening; the check at the end shows that opening
    // used it up.
    TStaticVTPick::TypeAheadText() = "ang";
  };
  d->OnValueChange() = [&](QObject* s) { calls.push_back(s == edit ? "change" : "change of another"); };
  d->OnAfterPick() = [&](QObject*) { calls.push_back("after " + std::to_string(Data()->PickResult)); };
  picked = {3850101, 3850102};

  PressButton();

  EXPECT_EQ(log.Made, 1);
  EXPECT_EQ(log.Shown, 1);
  EXPECT_EQ(log.Args.DataSet, all->GetObject(ldLang));
  EXPECT_EQ(log.Args.Owner, &window);
  EXPECT_EQ(log.ParentForm, &window);
  EXPECT_EQ(log.Preselected, std::vector<int64_t>{3850101}) << "the rows the edit holds are checked";
  // Of the lowest three bits, 2 and 4 are set and 1 is clear: 6. The fake rights have no Editable
  // function here, so bit 1 stays off.
  EXPECT_EQ(log.Args.Mode & 7, 6) << "not editable without the right, picking";
  EXPECT_EQ(Data()->DataText, R"(["CZ","EN"])");
  EXPECT_EQ(Data()->PickResult, 1);
  // The expected text comes from the same formatter the views use, so the test does not fix how
  // several names are joined.
  EXPECT_EQ(edit->text(), FormatDataValue(R"(["CZ","EN"])", "lng", ldLang, {}, DesktopTextContext()));
  EXPECT_FALSE(edit->text().isEmpty());
  // The order matters: the value is written before the after-pick runs, and "after 1" shows that
  // PickResult is already set by then.
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "select", "change", "after 1"}));
  EXPECT_FALSE(TStaticVTPick::PickOpening());
  EXPECT_TRUE(TStaticVTPick::TypeAheadText().isEmpty()) << "the list took what was typed";
  EXPECT_EQ(forms->Count(), 0) << "the form went back to the list, which let it go";
}

TEST_F(PickListsTest, ACancelledPickLeavesTheValueAndStillRunsTheAfterPick) {
  TControlData* d = Data();
  d->SetKind(ldLang);
  d->FieldName = "lng";
  d->DataText = R"(["DE"])";
  edit->setText("Deutsch");
  int changes = 0, after = 0;
  d->OnValueChange() = [&](QObject*) { ++changes; };
  d->OnAfterPick() = [&](QObject*) { ++after; };
  result = 2;
  // A row is on offer although the form is cancelled, so the unchanged value proves that the
  // result decides and not the presence of rows.
  picked = {3850101};

  PressButton();

  EXPECT_EQ(log.Shown, 1);
  EXPECT_EQ(Data()->DataText, R"(["DE"])");
  EXPECT_EQ(edit->text(), "Deutsch");
  // The cancel is recorded too, so an after-pick can tell it from an accepted pick.
  EXPECT_EQ(Data()->PickResult, 2);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(after, 1);
}

// No SetKind is called at first, so there is no list to open and the pick ends after the
// before-pick.
TEST_F(PickListsTest, AControlWithoutAListRunsOnlyItsBeforePick) {
  TControlData* d = Data();
  int before = 0, after = 0;
  d->OnBeforePick() = [&](QObject*) { ++before; };
  d->OnAfterPick() = [&](QObject*) { ++after; };
  TStaticVTPick::TypeAheadText() = "x";
  PressButton();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(log.Made, 0);
  EXPECT_EQ(TStaticVTPick::TypeAheadText(), "x") << "no list opened to take it";
  // The text is static and would be carried into the next test.
  TStaticVTPick::TypeAheadText().clear();

  // a before-pick that says no stops a pick of a list as well
  d->SetKind(ldLang);
  d->OnBeforePick() = [&](QObject*) {
    ++before;
    // The before-pick may veto: clearing ContinuePick ends the pick before a form is made.
    Data()->ContinuePick = false;
  };
  PressButton();
  EXPECT_EQ(before, 2);
  EXPECT_EQ(log.Made, 0);
}

TEST_F(PickListsTest, APickWhoseListHasNoDataSetOpensNothing) {
  TControlData* d = Data();
  d->SetKind(ldStorageClass);  // never opened here
  d->DataText = R"(["1"])";
  int after = 0;
  d->OnAfterPick() = [&](QObject*) { ++after; };
  PressButton();
  EXPECT_EQ(log.Made, 0);
  EXPECT_EQ(Data()->DataText, R"(["1"])");
  // The early exit must not leave the opening state switched on.
  EXPECT_FALSE(TStaticVTPick::PickOpening());
}

// The data key names the limit to show. With "npk" the column pel is hidden, while n and cas stay.
TEST_F(PickListsTest, TheExposureLimitEditShowsOnlyItsOwnColumn) {
  TBasicData* limits = Open(ldPelNpk);
  limits->Columns = std::make_shared<TColumnsInfo>(Columns({"n", "pel", "npk", "cas"}));
  Insert(limits, 3850110, {{"n", "Aceton"}, {"pel", "800"}, {"npk", "1500"}});
  TControlData* d = Data();
  d->SetKind(ldPelNpk);
  d->DataKey = "npk";
  edit->setText("NPK-P");
  result = 2;
  PressButton();
  EXPECT_EQ(log.VisibleColumns, (std::vector<RawUTF8>{"n", "npk", "cas"}));
  EXPECT_TRUE(log.ExposureLimits);
  EXPECT_EQ(log.Title, "NPK-P");

  // the other limit next time
  d->DataKey = "pel";
  // The same data set is used again, so pel, hidden by the first pick, has to be shown once more
  // and npk hidden in its place.
  PressButton();
  EXPECT_EQ(log.VisibleColumns, (std::vector<RawUTF8>{"n", "pel", "cas"}));
}

struct TFlagCase {
  const char* Name;
  LoadData List;
  RawUTF8 Key;
  // Bits the control brings along itself; the candidate list case expects its 0x100 to arrive in
  // the form's options.
  int ViewFlags;  // the control's
  bool EditableList;
  // expected
  int FormFlagsSet, FormFlagsClear;
  int ViewFlagsSet;
  // Either empty, when the fixed filter is not checked, or exactly a field and its value.
  std::vector<RawUTF8> Fixed;  // field, value
  RawUTF8 Title;
};

TEST_F(PickListsTest, WhatEachListIsToldBeforeItOpens) {
  // In the flag columns, bits named in neither mask are left unchecked. The two storage cases
  // differ only in the type: with the edit right granted, "A" still has bit 1 cleared (0x406),
  // while "P" keeps it (0x407).
  const TFlagCase cases[] = {
      {"poison-centre list by type", ldPCNList, "mix", 0, false, 6, 0, 0x200, {"pcntyp", "mix"}, ""},
      {"studies of one kind", ldStudy, "tox", 0, false, 6, 0, 0, {"f", "tox"}, "Toxicita"},
      {"languages of a list key", ldLang, "pcnlang", 0, false, 6, 0, 0x200, {"pcnlang", "1"}, ""},
      {"distributors", ldDistributor, "x", 0, false, 6, 0, 0x210, {}, ""},
      {"saved filters", ldFilter, "ldtable", 0, true, 5, 2, 0, {}, ""},
      {"another list by type", ldStorage, "A", 0, true, 0x406, 1, 0, {"typ", "A"}, "Toxicita CZ"},
      {"another list, type P stays editable", ldStorage, "P", 0, true, 0x407, 0, 0, {"typ", "P"}, "Toxicita CZ"},
      {"register files", ldFiles, "", 0, true, 0x1003, 4, 0, {}, ""},
      {"candidate list", ldSVHC, "", 0x100, false, 6, 0, 0x100, {}, "svhc"},
  };
  for (const TFlagCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBasicData* ds = Open(c.List);
    ds->Columns = std::make_shared<TColumnsInfo>(Columns({"n", "t"}));
    // Replaced in each round, so the right is granted for that round's list alone.
    rights->Editable = [&](LoadData l) { return c.EditableList && l == c.List; };
    TControlData* d = Data();
    d->SetKind(c.List);
    d->DataKey = c.Key;
    d->PickViewFlags = c.ViewFlags;
    // One text for every round shows how titles differ: studies drop the " CZ" and become
    // "Toxicita", storage keeps the whole text, and the candidate list is titled "svhc" with the
    // text in its top panel.
    edit->setText("Toxicita CZ");
    result = 2;
    // Made must count this round's form only.
    log = {};
    PressButton();
    ASSERT_EQ(log.Made, 1);
    EXPECT_EQ(log.Args.Mode & c.FormFlagsSet, c.FormFlagsSet);
    EXPECT_EQ(log.Args.Mode & c.FormFlagsClear, 0);
    EXPECT_EQ(log.Args.Options & c.ViewFlagsSet, c.ViewFlagsSet);
    if (!c.Fixed.empty()) {
      EXPECT_EQ(log.FixedFields, std::vector<RawUTF8>{c.Fixed[0]});
      EXPECT_EQ(log.FixedValues, std::vector<RawUTF8>{c.Fixed[1]});
    }
    EXPECT_EQ(log.Title, c.Title);
    EXPECT_EQ(log.TopPanel, c.List == ldSVHC ? QString("Toxicita CZ") : QString());
    forms->CloseAll();
  }
}

// The language key becomes the field name of a fixed condition, as "pcnlang" = "1" above, so a key
// with quotes, spaces or other punctuation must open no list.
TEST_F(PickListsTest, ALanguageKeyThatIsNoColumnNameIsRefused) {
  TControlData* d = Data();
  d->SetKind(ldLang);
  for (const char* key : {"n\") or 1=1 --", "a b", "x;drop", "ulvek'"}) {
    d->DataKey = key;
    PressButton();
    EXPECT_EQ(log.Made, 0) << key;
  }
  // An empty key is no condition key either, yet the first test opens the languages without
  // setting one.
  EXPECT_FALSE(IsPickConditionKey(""));
  EXPECT_TRUE(IsPickConditionKey("pcn_lang2"));
}

}  // namespace
}  // namespace ulvek::test
