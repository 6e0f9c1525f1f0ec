// The splash window: its layout, the caption animation, the progress texts
// of the first synchronisation and the data module's step texts.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>

#include "controls/Colors.h"
#include "controls/LabelPanel.h"
#include "data/base/ProgramVersion.h"
#include "data/base/ThreadMessages.h"
#include "data/store/AllData.h"
#include "platform/SeamOverride.h"
#include "server/DataModule.h"
#include "server/DataModuleSeams.h"
#include "shell/ProgramBlock.h"
#include "shell/SplashForm.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

// The application's version for one test.
class VersionScope {
 public:
  // The old version is copied before the body overwrites it, so the destructor can put back
  // exactly what this scope found.
  explicit VersionScope(const QString& v) : old_(QCoreApplication::applicationVersion()) {
    QCoreApplication::setApplicationVersion(v);
  }
  // Runs on every way out of a test, also when an ASSERT returns early, so a made-up version
  // doesn't leak into the next test.
  ~VersionScope() { QCoreApplication::setApplicationVersion(old_); }

 private:
  QString old_;
};

// Runs this thread's event loop until the condition holds or ms have passed. Timers fire and
// posted messages arrive only while events are processed, so a test that depends on them has to
// wait through here.
bool ProcessUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more after the loop, so a state reached in the last pass before the deadline still
  // counts as success.
  return done();
}

TThreadProgressInfo Progress(bool downloading, int percent, const char* text = "") {
  TThreadProgressInfo info;
  info.Downloading = downloading;
  info.Percent = percent;
  info.Text = text;
  info.Kind = pkProgress;
  return info;
}

TEST(SplashTest, LayoutAndStartState) {
  VersionScope version("2.4.17.3");
  TSplashForm splash;
  EXPECT_EQ(splash.size(), QSize(SplashWidth, SplashHeight));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  const struct {
    const char* Name;
    QRect Geometry;
  } children[] = {
      {"PanelTop", {0, 0, 460, 26}},
      {"Image1", {13, 18, 100, 39}},
      {"LabelPanel1", {0, 106, 460, 66}},  // below PanelTop, 80 from the top and 100 from the bottom
  };
  for (const auto& c : children) {
    auto* w = splash.findChild<QWidget*>(c.Name);
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(w, nullptr) << c.Name;
    EXPECT_EQ(w->geometry(), c.Geometry) << c.Name;
  }
  EXPECT_EQ(splash.findChild<QLabel*>("pctlabel")->pos(), QPoint(24, 231));
  EXPECT_EQ(splash.findChild<QLabel*>("InitLbl")->pos(), QPoint(24, 245));
  EXPECT_EQ(splash.findChild<TLabelPanel*>("PanelTop")->Color(), SplashColor);
  // Pins the constant itself; the comparison above would still pass if SplashColor were changed by
  // mistake.
  EXPECT_EQ(SplashColor, RGBColor(0x4B, 0x71, 0x8A));

  EXPECT_EQ(splash.InitText(), QString::fromUtf8("Inicializuji aplikaci"));
  EXPECT_EQ(splash.ProgressText(), "");
  TLabelPanel* caption = splash.CaptionPanel();
  EXPECT_EQ(caption->Caption(), "ULVEK 2.4.17");
  EXPECT_EQ(caption->Indent(), 0) << "the name starts whole, at the panel's left edge";
  EXPECT_EQ(caption->FontColor(), DarkenColor(clWhite, 40));
  EXPECT_EQ(splash.InitTextColor(), DarkenColor(clWhite, 40));
  EXPECT_EQ(splash.ProgressTextColor(), DarkenColor(clWhite, 40));
  EXPECT_EQ(splash.Counter(), 0);
  // The animation counts as running from construction on, even for a splash that was never shown.
  // The counter is still 0 because no events have been processed that could let the timer fire.
  EXPECT_TRUE(splash.Animating());
}

// The ticks are made by calling Step directly and no events are processed here, so the timer can't
// add ticks of its own and the counts are exact.
TEST(SplashTest, CaptionSlidesAndBrightensOverEightyOneTicks) {
  TSplashForm splash;
  TLabelPanel* caption = splash.CaptionPanel();
  // the first tick brightens by 5 %, every later one by 3 %
  TColor expected = LightenColor(DarkenColor(clWhite, 40), 5);
  splash.Step();
  EXPECT_EQ(caption->Indent(), 1);
  EXPECT_EQ(caption->FontColor(), expected);
  EXPECT_EQ(splash.InitTextColor(), expected);
  EXPECT_EQ(splash.ProgressTextColor(), expected);
  EXPECT_EQ(splash.Counter(), 1);
  // Starts at 1 because the first tick is already done: 79 more make 80.
  for (int tick = 1; tick < 80; ++tick) {
    splash.Step();
    // Each tick brightens the result of the one before, so the expected colour has to be carried
    // along in the same steps, not worked out in one go from the start colour.
    expected = LightenColor(expected, 3);
  }
  // 80 ticks: still running, colour still the arithmetic's
  EXPECT_TRUE(splash.Animating());
  EXPECT_EQ(caption->FontColor(), expected);
  EXPECT_EQ(caption->Indent(), 80);
  // the tick with counter 80 stops the timer and makes the caption white
  splash.Step();
  EXPECT_FALSE(splash.Animating());
  // The 81st step finds the counter at 80, ends the animation and still raises both counter and
  // indent to 81.
  EXPECT_EQ(splash.Counter(), 81);
  EXPECT_EQ(caption->Indent(), 81);
  EXPECT_EQ(caption->FontColor(), clWhite);
  EXPECT_EQ(splash.InitTextColor(), clWhite);
}

TEST(SplashTest, TheNameShowsWholeAtEveryTickWithTheBuildsVersion) {
  VersionScope version("");  // not started from the program block: the build's own version
  TSplashForm splash;
  splash.show();
  TLabelPanel* caption = splash.CaptionPanel();
  EXPECT_EQ(caption->Caption(), "ULVEK " + ProgramVersion());
  EXPECT_NE(ProgramVersion(), "0.0.0");
  const int width = QFontMetrics(caption->font()).horizontalAdvance(caption->Caption());
  // Each pass checks first and steps afterwards, so tick 0 sees the start position and tick 81 the
  // resting one.
  for (int tick = 0; tick <= 81; ++tick) {
    EXPECT_GE(caption->Indent(), 0) << "tick " << tick;
    // The text's right edge must stay inside the panel. At the final indent of 81 the caption may
    // therefore be at most the panel's width less 81 pixels.
    EXPECT_LE(caption->Indent() + width, caption->width()) << "tick " << tick;
    if (tick == 0) EXPECT_TRUE(test::SaveScreenshot(&splash, "splash_start"));
    splash.Step();
  }
  EXPECT_TRUE(test::SaveScreenshot(&splash, "splash_end"));
}

TEST(SplashTest, TimerAloneRunsTheAnimationToItsEnd) {
  TSplashForm splash;
  // Step is not called here. Reaching 81 ticks within 10 seconds leaves the timer about 123 ms for
  // each.
  ASSERT_TRUE(ProcessUntil([&] { return !splash.Animating(); }, 10000));
  EXPECT_EQ(splash.CaptionPanel()->Indent(), 81);
  EXPECT_EQ(splash.CaptionPanel()->FontColor(), clWhite);
}

TEST(SplashTest, FinishAnimationPlaysTheRestAndTellsTheEndOnce) {
  TSplashForm splash;
  splash.show();
  // Ten ticks are played by hand, which leaves 71 for FinishAnimation to reach 81.
  for (int i = 0; i < 10; ++i) splash.Step();
  int ends = 0;
  // The lambda is called directly on this thread, so the count is up to date as soon as
  // FinishAnimation returns, with no events processed.
  QObject::connect(&splash, &TSplashForm::AnimationEnded, [&] { ++ends; });
  ASSERT_TRUE(splash.Animating());
  splash.FinishAnimation();
  EXPECT_FALSE(splash.Animating());
  EXPECT_EQ(splash.Counter(), 81);
  EXPECT_EQ(splash.CaptionPanel()->FontColor(), clWhite);
  EXPECT_EQ(splash.InitTextColor(), clWhite);
  EXPECT_EQ(ends, 1);
  // an ended animation is left as it is
  splash.FinishAnimation();
  EXPECT_EQ(splash.Counter(), 81);
  EXPECT_EQ(ends, 1);
}

// The rule behind the table: without a transfer the first text stands alone and percent and name
// are ignored. During one, anything below 100 shows the bare percentage, even if a name is given
// (99 with "x" gives "99 %"). From 100 on, 130 included, the first text is followed by a colon and
// the name.
TEST(SplashTest, ProgressTextOfARecord) {
  const QStringList builtIn = BuiltInSplashTexts();
  EXPECT_EQ(builtIn, (QStringList{QString::fromUtf8("Získávám data ze serveru"), "Zapisuji data"}));
  const QStringList own{"Stahuji", "Zapisuji"};
  const struct {
    TThreadProgressInfo Info;
    QStringList Texts;
    const char* Shown;
  } cases[] = {
      {Progress(false, 0), builtIn, "Získávám data ze serveru"},
      {Progress(false, 100, "cache_CZ.synlz"), own, "Stahuji"},  // no transfer: the first text only
      {Progress(true, 0), own, "0 %"},
      {Progress(true, 42), builtIn, "42 %"},
      {Progress(true, 99, "x"), own, "99 %"},
      {Progress(true, 100, "cache_base.synlz"), builtIn, "Získávám data ze serveru: cache_base.synlz"},
      {Progress(true, 130, "cache_CZ.synlz"), own, "Stahuji: cache_CZ.synlz"},
  };
  for (const auto& c : cases) EXPECT_EQ(SplashProgressText(c.Info, c.Texts), QString::fromUtf8(c.Shown)) << c.Shown;
}

TEST(SplashTest, ProgressMessagesBeforeTheRegistryShowTheBuiltInTexts) {
  // A registry left behind by another test could supply other texts, so the test stops here if one
  // is set.
  ASSERT_EQ(GetAllData(), nullptr);
  TSplashForm splash;
  TMessageTargetPtr target = splash.Target();
  ASSERT_TRUE(PostProgressInfo(target, WM_INFO_NOTIFICATION, Progress(true, 37)));
  // Waits for the first message before posting the second, otherwise "37 %" could be replaced
  // before it was seen.
  ASSERT_TRUE(ProcessUntil([&] { return splash.ProgressText() == "37 %"; }));
  ASSERT_TRUE(PostProgressInfo(target, WM_INFO_NOTIFICATION, Progress(true, 100, "cache_base.synlz")));
  // Waits only for the name at the end; the whole text is compared below, so a wrong beginning is
  // reported as a difference and not as a timeout.
  ASSERT_TRUE(ProcessUntil([&] { return splash.ProgressText().endsWith("cache_base.synlz"); }));
  EXPECT_EQ(splash.ProgressText(), QString::fromUtf8("Získávám data ze serveru: cache_base.synlz"));
  // both messages are answered with 1
  EXPECT_EQ(target->Send(WM_INFO_NOTIFICATION, Progress(false, 0)), 1);
  // Send has done its work when it returns, so unlike after a post there is nothing to wait for.
  EXPECT_EQ(splash.ProgressText(), QString::fromUtf8("Získávám data ze serveru"));
  // an update record changes nothing on screen
  TUpdateRecord update;
  update.Kind = 2;
  update.ID = 15;
  EXPECT_EQ(target->Send(WM_UPDATE_NOTIFICATION, update, ldTranslator), 1);
  EXPECT_EQ(splash.ProgressText(), QString::fromUtf8("Získávám data ze serveru"));
  // a message of another kind is not the splash's
  EXPECT_EQ(target->Send(WM_SEARCH_NOTIFICATION), 0);
}

// Puts one translator row into the store, whose "v" array holds the two progress texts. The
// registry is not made program-wide here; the test does that itself midway.
class SplashTranslatorTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    TBasicData* ds = Open(ldTranslator);
    Insert(ds, 1, {{"n", "splash"}, {"t", ""}, {"v", nlohmann::ordered_json::array({"Stahuji data", "Zapisuji"})}},
           state->GetLanguage());
  }
  void TearDown() override {
    // The program-wide pointer refers to an object the fixture owns, so it is cleared before the
    // base class takes the fixture down.
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
};

TEST_F(SplashTranslatorTest, ProgressTextsComeFromTheTranslatorRowOnceTheRegistryExists) {
  TSplashForm splash;
  // the registry does not exist yet: the built-in text
  EXPECT_EQ(splash.Target()->Send(WM_INFO_NOTIFICATION, Progress(false, 0)), 1);
  // Falling back to the built-in text must not be remembered: the same splash has to pick up the
  // row after the next line.
  EXPECT_EQ(splash.ProgressText(), QString::fromUtf8("Získávám data ze serveru"));
  SetAllData(all.get());
  splash.Target()->Send(WM_INFO_NOTIFICATION, Progress(false, 0));
  EXPECT_EQ(splash.ProgressText(), "Stahuji data");
  splash.Target()->Send(WM_INFO_NOTIFICATION, Progress(true, 100, "cache_EN.synlz"));
  EXPECT_EQ(splash.ProgressText(), "Stahuji data: cache_EN.synlz");
  // the row is read once: a later change does not reach this splash
  state->Database()->Execute("delete from " + Open(ldTranslator)->TableName, {});
  splash.Target()->Send(WM_INFO_NOTIFICATION, Progress(false, 0));
  EXPECT_EQ(splash.ProgressText(), "Stahuji data");
}

TEST(SplashTest, DataModuleWritesItsStepTextsIntoTheSplash) {
  TSeamsSnapshot keep;
  ConnectSplashSeam();
  TDataModul module(QStringList{});
  // no splash shown: nothing to write to, no target
  ASSERT_EQ(SplashForm, nullptr);
  EXPECT_EQ(module.SetSplashText("Inicializuji data ..."), nullptr);
  {
    TSplashForm splash;
    // The module is never handed the splash; it finds it through this program-wide pointer, which
    // the test sets by hand.
    SplashForm = &splash;
    const TMessageTargetPtr target = module.SetSplashText("Inicializuji data ...");
    EXPECT_EQ(splash.InitText(), "Inicializuji data ...");
    EXPECT_EQ(target, splash.Target());
    module.SetSplashText("Web API ...");
    EXPECT_EQ(splash.InitText(), "Web API ...");
  }
  // the splash's end clears the program-wide reference
  EXPECT_EQ(SplashForm, nullptr);
  // The module outlives the splash on purpose: with a stale pointer this call would write into a
  // destroyed window.
  EXPECT_EQ(module.SetSplashText("x"), nullptr);
}

}  // namespace
}  // namespace ulvek
