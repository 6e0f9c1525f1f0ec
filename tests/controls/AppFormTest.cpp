// The application form base: caption buttons, translation, hints in the
// status bar, panels and tab sets, and what its destruction cleans up.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "WidgetEvents.h"
#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Themes.h"
#include "controls/UlvekAppForm.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "platform/SeamOverride.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

// A form as the application builds them: controls first, then Loaded.
class TSampleForm : public TUlvekAppForm {
 public:
  explicit TSampleForm(const RawUTF8& key = {}) : TUlvekAppForm(nullptr, key) {
    Save = new TUlvekSVGButton(this);
    // The translation finds its row by object name, so the name has to be set before Loaded runs.
    Save->setObjectName("btn_save");
    Loaded();
  }
  // Counts the calls and passes them on, so the form is still styled. Loaded is called from the
  // constructor of this class, where the override is already in force; a call from the base
  // constructor would not reach it.
  void SetFormStyle() override {
    ++styled;
    TUlvekAppForm::SetFormStyle();
  }
  void RemoteUpdate(LoadData table, const TUpdateRecord& update) override {
    lastTable = table;
    lastUpdate = update;
  }
  TUlvekSVGButton* Save = nullptr;
  int styled = 0;
  LoadData lastTable = ldNone;
  TUpdateRecord lastUpdate;
};

// A pool entry without a real thread behind it: Terminate just sets a flag, which lets a test see
// which entries the pool has stopped.
class FakeThread : public IPoolThread {
 public:
  void Terminate() override { stopped = true; }
  bool Terminated() const override { return stopped; }
  void SetRegistryEntry(int index, const std::string& id) override {
    index_ = index;
    // An empty id changes the index alone and keeps the id stored before.
    if (!id.empty()) id_ = id;
  }
  int RegistryIndex() const override { return index_; }
  std::string RegistryId() const override { return id_; }
  std::atomic<bool> stopped{false};

 private:
  int index_ = -1;
  std::string id_;
};

class AppFormTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // Comes before any form is built, because a form looks up its translation while it is being
    // constructed.
    SetToolkitContext(all.get(), &pool);
    // The registry is shared by all tests of the process, so it is emptied before and after each
    // one; leftovers would upset the counts in the destruction test.
    AllControls().Clear();
    TBasicData* ds = Open(ldTranslator);
    int64_t id = 1;
    // Here n is the name a control is looked up by, t its caption and h its hint. In the
    // ribbon_hints row t is a JSON array instead, whose fourth entry serves as the caption of the
    // help button.
    auto row = [&](const char* n, const char* t, const char* h) {
      Insert(ds, id++, {{"n", n}, {"typ", 2}, {"t", t}, {"h", h}, {"e", ""}, {"c", ""}, {"v", ""}}, "EN");
    };
    row("mtr_help", "", "Opens the help");
    row("edt_lang", "", "Language of the data");
    row("btn_readonly", "", "Read only");
    row("btn_save", "Save", "Saves the record");
    row("ribbon_hints", R"(["Home","Settings","Files","Help"])", "");
  }
  void TearDown() override {
    pool.TerminateOwner(nullptr);
    AllControls().Clear();
    // The context holds plain pointers to the fixture's store and pool, so it is cleared before
    // the base class takes the fixture down.
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  TThreadPool pool;
};

TEST_F(AppFormTest, CaptionButtonsTakeTheirHintsAndTheHelpCaption) {
  TSampleForm form;
  EXPECT_TRUE(form.Translated);
  TUlvekQuickButton* help = form.HelpButton();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->Caption(), "Help");  // the fourth ribbon hint
  EXPECT_EQ(help->toolTip(), "Opens the help");
  EXPECT_EQ(help->ImageMargin, 1);
  // Kinds 4 and 6 take their hints from the edt_lang and btn_readonly rows. Kind 5 ends up without
  // a hint.
  TUlvekQuickButton* lang = form.CreateCaptionButton(4);
  TUlvekQuickButton* more = form.CreateCaptionButton(5);
  TUlvekQuickButton* readOnly = form.CreateCaptionButton(6);
  EXPECT_EQ(lang->toolTip(), "Language of the data");
  EXPECT_EQ(readOnly->toolTip(), "Read only");
  EXPECT_EQ(readOnly->ImageMargin, 1);
  EXPECT_TRUE(more->toolTip().isEmpty());
  EXPECT_EQ(more->ImageMargin, 0);
  EXPECT_EQ(form.Save->Caption(), "Save");
  // the help button is as wide as its caption needs
  EXPECT_EQ(help->width(), 28 + help->GetCaptionWidth() + 5);
}

// On the theme's dark caption the help button's image and text, and the
// glyphs of the other caption buttons, are drawn light (none of them black).
TEST_F(AppFormTest, CaptionButtonsAreLightOnTheDarkCaption) {
  TSampleForm form;
  ApplyThemeToControls(BuiltInColors(), {&form}, {0});
  // Guards the premise: on a light caption, dark ink would be correct and the pixel counts below
  // would prove nothing.
  ASSERT_FALSE(IsLightColor(BuiltInColors().Caption));
  form.resize(600, 300);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  SaveScreenshot(&form, "appform-caption-buttons");
  const struct {
    int Kind;
    const char* Name;
  } buttons[] = {{3, "help"}, {0, "close"}, {1, "maximise"}, {2, "minimise"}};
  for (const auto& b : buttons) {
    TUlvekQuickButton* button = form.GetCaptionButton(b.Kind);
    ASSERT_NE(button, nullptr) << b.Name;
    // Taken from the caption bar rather than from the button, so that the picture holds the glyph
    // together with the bar behind it.
    const QImage img = form.CaptionBar()->grab(button->geometry()).toImage();
    int dark = 0, light = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // Runs from 0 for black to 765 for white. Each comparison below adds 0 or 1, so dark and
        // light are pixel counts.
        const int sum = c.red() + c.green() + c.blue();
        dark += sum < 150;
        light += sum > 520;  // clearly lighter than the caption (sum 326)
      }
    EXPECT_EQ(dark, 0) << b.Name << ": dark ink on the dark caption";
    EXPECT_GT(light, 5) << b.Name << ": nothing light drawn";
  }
}

TEST_F(AppFormTest, AnUntranslatedFormCopiesTheMainHelpCaption) {
  TSampleForm main;
  // The first form alive is the main form, and it has to outlive the next one, which copies its
  // help caption.
  ASSERT_TRUE(main.IsMainForm);
  auto* plain = TUlvekAppForm::CreateTranslated<TSampleForm>(false);
  EXPECT_FALSE(plain->IsMainForm);
  EXPECT_FALSE(plain->Translated);
  // The store does have a btn_save row; the caption stays empty because this form was created with
  // translation off.
  EXPECT_TRUE(plain->Save->Caption().isEmpty());
  EXPECT_EQ(plain->HelpButton()->Caption(), main.HelpButton()->Caption());
  EXPECT_EQ(plain->HelpButton()->width(), main.HelpButton()->width());
  delete plain;
  // Translation off applied to the one form built by CreateTranslated and does not stick for later
  // ones.
  TSampleForm next;  // translated again
  EXPECT_TRUE(next.Translated);
  EXPECT_EQ(next.Save->Caption(), "Save");
}

TEST_F(AppFormTest, StyleOnceAndRemoteUpdatesReachTheForm) {
  TSampleForm form;
  EXPECT_EQ(form.styled, 1);
  form.show();
  EXPECT_EQ(form.styled, 1);  // Loaded runs once
  // Called through the base type, as a caller that knows nothing of TSampleForm would do it, so
  // the override is reached by virtual dispatch.
  TUlvekAppForm& base = form;
  TUpdateRecord r;
  r.Kind = 2;
  r.ID = 42;
  base.RemoteUpdate(ldMSDS, r);
  EXPECT_EQ(form.lastTable, ldMSDS);
  EXPECT_EQ(form.lastUpdate.ID, 42);
}

TEST_F(AppFormTest, AFormBuiltWithoutLoadedIsCompletedOnShow) {
  TUlvekAppForm form;
  // The button is added after the constructor has finished, and nobody calls Loaded. The first
  // show does, and finds the button by its name.
  auto* b = new TUlvekSVGButton(&form);
  b->setObjectName("btn_save");
  EXPECT_FALSE(form.IsLoaded());
  form.show();
  EXPECT_TRUE(form.IsLoaded());
  EXPECT_EQ(b->Caption(), "Save");
}

TEST_F(AppFormTest, DestructionForgetsItsControlsAndStopsOnlyItsManualThreads) {
  // On the heap, so that it can be destroyed in the middle of the test while the other form lives
  // on.
  auto* form = new TSampleForm;
  TSampleForm other;
  auto* edit = new TUlvekEdit(form);
  // Called for its side effect: it enters the control in the registry. Of the three entries, the
  // two belonging to the deleted form must go.
  AllControls().GetObject(edit);
  AllControls().GetObject(form->Save);
  AllControls().GetObject(other.Save);
  // The test keeps its own shared pointers, so the flags can still be read once the pool has let
  // an entry go.
  auto mine = std::make_shared<FakeThread>();
  auto mineOther = std::make_shared<FakeThread>();
  auto theirs = std::make_shared<FakeThread>();
  // Both the owner and the id have to match: the upload has the right owner but another id, the
  // last entry the right id but another owner. That leaves 2 in the pool.
  pool.RegisterThread(mine, form, "manualthread");
  pool.RegisterThread(mineOther, form, "upload");
  pool.RegisterThread(theirs, &other, "manualthread");
  delete form;
  EXPECT_TRUE(mine->stopped);
  EXPECT_FALSE(mineOther->stopped);
  EXPECT_FALSE(theirs->stopped);
  EXPECT_EQ(pool.Count(), 2);
  EXPECT_EQ(AllControls().Count(), 1);
  EXPECT_EQ(AllControls().Item(0)->Control.data(), other.Save);
}

TEST_F(AppFormTest, HintsGoToTheMessagePanel) {
  struct THintForm : TUlvekAppForm {
    THintForm() {
      Bar = new TUlvekStatusBar(this);
      // With the marquee on, a text too long for its panel would scroll instead of standing in the
      // caption that is checked here.
      Bar->EnableMarquee = false;
      Edit = new TUlvekEdit(this);
      Edit->setToolTip("Name of the item");
      Slider = new QSlider(Qt::Horizontal, this);
      Slider->setToolTip("Zoom");
      Slider->setValue(40);
      Loaded();
    }
    TUlvekStatusBar* Bar;
    TUlvekEdit* Edit;
    QSlider* Slider;
  } form;
  ASSERT_EQ(form.StatusBar(), form.Bar);
  Move(form.Edit, {2, 2});
  TLabelPanel* panel = form.Bar->GetPanel(form.MessagePanel);
  ASSERT_NE(panel, nullptr);
  // Trimmed, because the status text is padded with trailing spaces.
  EXPECT_EQ(panel->Caption().trimmed(), "Name of the item");
  Move(form.Slider, {2, 2});
  // A slider's hint is followed by its current value, here 40.
  EXPECT_EQ(panel->Caption().trimmed(), "Zoom 40%");
  // The caption bar has no hint of its own, so moving onto it empties the panel instead of leaving
  // the old text there.
  Move(form.CaptionBar(), {50, 5});
  EXPECT_TRUE(panel->Caption().isEmpty());
  // the help button's hint goes there too
  Move(form.HelpButton(), {2, 2});
  EXPECT_EQ(panel->Caption().trimmed(), "Opens the help");
}

TEST_F(AppFormTest, ButtonPanelWithWidthsAndASpacer) {
  TUlvekAppForm form;
  form.resize(600, 400);
  // A width above 0 is taken as it is; the 0 makes a panel that is aligned alClient and fills what
  // 120 and 200 leave.
  form.AddUlvekPanel({120, 200, 0}, true, 2);
  TUlvekPanel* panel = form.ButtonPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->objectName(), "UlvekPanel");
  EXPECT_EQ(panel->height(), 110);
  ASSERT_EQ(panel->ListCount(), 3);
  EXPECT_EQ(panel->ListItem(0)->width(), 120);
  EXPECT_EQ(panel->ListItem(1)->width(), 200);
  EXPECT_EQ(GetAlign(panel->ListItem(2)), TAlign::alClient);
  EXPECT_EQ(TAlignLayout::Of(panel)->Margins(panel->ListItem(2)).right(), 0);
  ASSERT_NE(form.SpacerPanel(), nullptr);
  EXPECT_EQ(form.SpacerPanel()->height(), 10);
  form.AddUlvekPanel({50}, false, 0);  // only once
  EXPECT_EQ(form.ButtonPanel(), panel);
  EXPECT_EQ(panel->ListCount(), 3);
}

TEST_F(AppFormTest, TabSetFromAJsonArrayName) {
  TUlvekAppForm form;
  // An empty list of names creates nothing, and the form can still be given a tab set afterwards.
  form.AddTabSet({}, {}, nullptr);
  EXPECT_EQ(form.TabSet(), nullptr);
  int changes = 0;
  // A single name that is a JSON array is unpacked into one tab per entry, here two. Separate
  // names, as in the second form, are used as they stand.
  form.AddTabSet(
      {R"(["A","B"])"}, [&] { ++changes; }, nullptr);
  TUlvekTabSet* tabs = form.TabSet();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->TabList()->Count(), 2);
  EXPECT_EQ(tabs->TabList()->GetTab(0)->Caption(), "A");
  EXPECT_EQ(tabs->TabList()->GetTab(1)->Caption(), "B");
  EXPECT_EQ(tabs->ActiveTabIndex(), 0);
  EXPECT_EQ(tabs->height(), 23);
  TUlvekAppForm plain;
  plain.AddTabSet({"One", "Two", "Three"}, {}, nullptr);
  ASSERT_NE(plain.TabSet(), nullptr);
  EXPECT_EQ(plain.TabSet()->TabList()->Count(), 3);
}

TEST_F(AppFormTest, ADensityChangeToTheSameDpiScalesNothing) {
  TUlvekAppForm form;
  int after = 0;
  form.OnAfterDPIChanged = [&](TUlvekAppForm*) { ++after; };
  // The result 1 means handled, even though nothing was scaled and the callback did not run.
  EXPECT_EQ(form.DPIChanged(form.PixelsPerInch()), 1);
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(form.InDPIChange);
  // Set by hand to stand for a change already under way. The nested call returns 0, and the same
  // call goes through once the flag is cleared.
  form.InDPIChange = true;  // nested: left unhandled
  EXPECT_EQ(form.DPIChanged(144), 0);
  form.InDPIChange = false;
  EXPECT_EQ(form.DPIChanged(144), 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(form.PixelsPerInch(), 144);
}

TEST_F(AppFormTest, ModifiedMarksOnlyInputControls) {
  QWidget parent;
  auto* edit = new TUlvekEdit(&parent);
  auto* combo = new TUlvekComboList(&parent);
  auto* check = new TUlvekCheckBox(&parent);
  auto* line = new QLineEdit(&parent);
  // The null entry must be skipped. The plain QLineEdit has a modified flag of its own, yet it is
  // not one of the toolkit's input controls and stays untouched.
  TUlvekAppForm::SetControlsModified({edit, combo, check, line, nullptr}, true);
  EXPECT_TRUE(edit->Modified());
  EXPECT_TRUE(combo->Modified());
  EXPECT_TRUE(check->Modified());
  EXPECT_FALSE(line->isModified());
  TUlvekAppForm::SetControlModified(edit, false);
  EXPECT_FALSE(edit->Modified());
}

TEST_F(AppFormTest, PositionIsKeptOnlyUnderAKey) {
  struct TRecordedPositions final : IFormPositionStore {
    std::vector<std::string> calls;
    bool Load(QWidget*, const RawUTF8& k) override {
      calls.push_back("load " + k);
      return true;
    }
    void Save(QWidget*, const RawUTF8& k) override { calls.push_back("save " + k); }
  };
  auto store = std::make_shared<TRecordedPositions>();
  // Declared before the forms, so that they meet the recording store both when they are built and
  // when they are destroyed.
  TSeamOverride<IFormPositionStore> positions(store);
  const std::vector<std::string>& calls = store->calls;
  { TSampleForm none; }
  EXPECT_TRUE(calls.empty());
  { TSampleForm keyed("Editor  "); }
  // The trailing spaces of the key are cut off. The inner block ends the form's life before this
  // check, which is why the save is already in the list.
  EXPECT_EQ(calls, (std::vector<std::string>{"load Editor", "save Editor"}));
}

// The key preview records the last key of the form, whichever control has the focus.
TEST_F(AppFormTest, KeyPreviewKeepsTheLastKey) {
  TSampleForm form;
  auto* edit = new QLineEdit(&form);
  TSampleForm other;
  form.show();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  edit->setFocus();
  // Letters and digits give their character code, the others the Windows virtual key code. F12
  // gives 0 here, and as it follows Down it also shows that the earlier 40 is overwritten, not
  // kept.
  struct Case {
    Qt::Key key;
    int last;
  } const cases[] = {{Qt::Key_A, 'A'}, {Qt::Key_Escape, 27}, {Qt::Key_Return, 13},
                     {Qt::Key_5, '5'}, {Qt::Key_Down, 40},   {Qt::Key_F12, 0}};
  for (const Case& c : cases) {
    QTest::keyClick(edit, c.key);
    EXPECT_EQ(form.LastKey, c.last) << c.key;
  }
  EXPECT_EQ(other.LastKey, 0);  // keys of another form are its own
  // The two must differ, or a real Escape could not be told from the cancel value.
  EXPECT_NE(TUlvekAppForm::VirtualKeyOf(Qt::Key_Escape), TUlvekAppForm::kLastKeyCancel);
}

}  // namespace
}  // namespace ulvek::test
