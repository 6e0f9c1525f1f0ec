/*
 * Saves and restores window positions through a fake form, with the monitors passed in as plain
 * data. SaveFormPosition reads the form into a TScreen and, when its flag is set, stores it in the
 * local settings under a name. RestoreFormPosition reads that name back, compares the position
 * with the monitors now attached, scales it to their DPI and writes it to the form. The fixture
 * must publish the store and open ldLocalIni first.
 */
#include "data/settings/FormPosition.h"

#include <gtest/gtest.h>

#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

// A window without widgets.
class TFakeForm : public IPositionedForm {
 public:
  TWindowState state = TWindowState::Normal;
  TBounds bounds{100, 100, 900, 700};
  // The rectangle a maximised window returns to, kept apart from its current bounds.
  TBounds normal{100, 100, 900, 700};
  int32_t minHeight = 0;
  int32_t monitor = 0;
  int repaints = 0;
  TWindowState State() const override { return state; }
  void SetState(TWindowState s) override { state = s; }
  TBounds Bounds() const override { return bounds; }
  void SetBounds(const TBounds& b) override { bounds = b; }
  TBounds NormalBounds() const override { return normal; }
  void SetNormalBounds(const TBounds& b) override { normal = b; }
  int32_t MinHeight() const override { return minHeight; }
  void SetMinHeight(int32_t h) override { minHeight = h; }
  int32_t Monitor() const override { return monitor; }
  void RepaintFrame() override { ++repaints; }
};

// The work area is 40 lower than the screen: 1040 for a height of 1080, 560 for 600.
TMonitorInfo Monitor(int left, int width, int height, int dpi) {
  return {{left, 0, left + width, height}, {left, 0, left + width, height - 40}, dpi};
}

TEST(RectsIntersect, OverlapTouchAndApart) {
  struct Case {
    TBounds a, b;
    bool hit;
  } const cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, true},   {{0, 0, 10, 10}, {10, 0, 20, 10}, true},  // only an edge shared
      {{0, 0, 10, 10}, {0, 10, 10, 20}, true},  {{0, 0, 10, 10}, {11, 0, 20, 10}, false},
      {{0, 0, 10, 10}, {0, 11, 10, 20}, false}, {{0, 0, 100, 100}, {20, 20, 30, 30}, true},  // one inside the other
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RectsIntersect(c.a, c.b), c.hit);
    // The order of the two rectangles must not matter, so each pair is also tested swapped.
    EXPECT_EQ(RectsIntersect(c.b, c.a), c.hit);
  }
}

TEST(ScreenRecord, JSONRoundTripAndMalformed) {
  TScreen s{144, 2, {10, 20, 810, 620}, TWindowState::Maximized, 1, 96};
  TScreen back;
  ASSERT_TRUE(ScreenFromJSON(back, ScreenToJSON(s)));
  EXPECT_EQ(back, s);
  // Stays equal to a default TScreen through all three failed reads: the target is written only
  // when the whole object is valid.
  TScreen untouched;
  EXPECT_FALSE(ScreenFromJSON(untouched, nlohmann::ordered_json::parse(R"({"dpi":96})")));
  EXPECT_FALSE(ScreenFromJSON(untouched, "text"));
  auto bad = ScreenToJSON(s);
  // A number outside the window states must be refused and not cast to the enum.
  bad["state"] = 7;
  EXPECT_FALSE(ScreenFromJSON(untouched, bad));
  EXPECT_EQ(untouched, TScreen());
}

class FormPositionTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The base SetUp has to run first, because it creates the store published here.
    SetAllData(all.get());
    Open(ldLocalIni);
  }
  void TearDown() override {
    // The global pointer is cleared before the base class takes the store down.
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
  void SaveAt(TFakeForm& form, const std::vector<TMonitorInfo>& monitors) {
    TScreen s;
    SaveFormPosition(s, form, monitors, true, "Editor");
  }
};

TEST_F(FormPositionTest, SavedAndRestoredOnTheSameMonitors) {
  const std::vector<TMonitorInfo> monitors{Monitor(0, 1920, 1080, 96)};
  TFakeForm saved;
  saved.bounds = {50, 60, 850, 660};
  SaveAt(saved, monitors);

  TFakeForm form;
  TScreen s;
  bool restored = false;
  // The result is the DPI of the form's monitor, whether or not a position was restored.
  EXPECT_EQ(RestoreFormPosition(s, form, monitors, true, "Editor", &restored), 96);
  EXPECT_TRUE(restored);
  EXPECT_EQ(form.bounds, (TBounds{50, 60, 850, 660}));
  EXPECT_EQ(form.normal, form.bounds);
  EXPECT_EQ(form.repaints, 1);
}

TEST_F(FormPositionTest, MaximisedFormKeepsItsNormalBoundsAndMinimisedIsRestoredFirst) {
  const std::vector<TMonitorInfo> monitors{Monitor(0, 1920, 1080, 96)};
  TFakeForm form;
  form.state = TWindowState::Maximized;
  form.bounds = {0, 0, 1920, 1040};
  form.normal = {10, 10, 610, 410};
  TScreen s;
  SaveFormPosition(s, form, monitors, false, "X");
  // The normal bounds are saved, since the maximised ones would leave the window at screen size
  // after it is restored.
  EXPECT_EQ(s.Bounds, (TBounds{10, 10, 610, 410}));
  EXPECT_EQ(s.WindowState, TWindowState::Maximized);
  EXPECT_EQ(s.MonitorCount, 1);
  EXPECT_EQ(s.Dpi, 96);
  EXPECT_TRUE(all->GetLocalIni("screenX").is_null());  // not stored without the flag

  form.state = TWindowState::Minimized;
  SaveFormPosition(s, form, monitors, false, "X");
  // Saving changes a minimised form: it is set to Normal first, and that state is recorded.
  EXPECT_EQ(form.state, TWindowState::Normal);
  EXPECT_EQ(s.WindowState, TWindowState::Normal);
}

TEST_F(FormPositionTest, SavedAt96RestoredOn144IsEnlargedInsideTheWorkArea) {
  TFakeForm saved;
  saved.bounds = {100, 300, 900, 900};  // 800 x 600
  SaveAt(saved, {Monitor(0, 1920, 1080, 96)});

  const std::vector<TMonitorInfo> now{Monitor(0, 1920, 1080, 144)};
  TFakeForm form;
  form.minHeight = 700;
  TScreen s;
  // The factor is 144 / 96 = 1.5, so 800 x 600 becomes 1200 x 900.
  EXPECT_EQ(RestoreFormPosition(s, form, now, true, "Editor"), 144);
  // 1200 x 900 does not fit below 300 in a work area 1040 high: moved to the top
  EXPECT_EQ(form.bounds.Width(), 1200);
  EXPECT_EQ(form.bounds.Height(), 900);
  EXPECT_EQ(form.bounds.Left, 100);
  EXPECT_EQ(form.bounds.Top, 0);
  EXPECT_LE(form.bounds.Right, now[0].WorkArea.Right);
  EXPECT_LE(form.bounds.Bottom, now[0].WorkArea.Bottom);
  EXPECT_EQ(form.normal, form.bounds);
}

TEST_F(FormPositionTest, EnlargedWiderThanTheWorkAreaIsCut) {
  TFakeForm saved;
  saved.bounds = {200, 0, 1000, 400};  // 800 wide, 2x on a 1280-wide monitor
  SaveAt(saved, {Monitor(0, 1280, 1024, 96)});
  TFakeForm form;
  TScreen s;
  // At 192 / 96 = 2 the saved 800 x 400 becomes 1600 x 800. The width exceeds 1280, so the form
  // moves to the left edge and is cut; the height fits into 984.
  RestoreFormPosition(s, form, {Monitor(0, 1280, 1024, 192)}, true, "Editor");
  EXPECT_EQ(form.bounds.Left, 0);
  EXPECT_EQ(form.bounds.Width(), 1280);
  EXPECT_EQ(form.bounds.Height(), 800);
}

TEST_F(FormPositionTest, PositionOnAMonitorNoLongerAttachedIsIgnored) {
  TFakeForm saved;
  saved.bounds = {2000, 100, 2600, 500};
  saved.monitor = 1;
  SaveAt(saved, {Monitor(0, 1920, 1080, 96), Monitor(1920, 1920, 1080, 144)});

  TFakeForm form;
  const TBounds designed = form.bounds;
  TScreen s;
  // Starts as true, so the check below proves that the function itself writes false.
  bool restored = true;
  // The saved rectangle begins at 2000, beyond the right edge of the remaining monitor at 1920.
  // The current DPI is returned all the same.
  EXPECT_EQ(RestoreFormPosition(s, form, {Monitor(0, 1920, 1080, 120)}, true, "Editor", &restored), 120);
  EXPECT_FALSE(restored);
  EXPECT_EQ(form.bounds, designed);
}

TEST_F(FormPositionTest, NothingStoredLeavesTheDesignedPosition) {
  TFakeForm form;
  const TBounds designed = form.bounds;
  TScreen s;
  EXPECT_FALSE(LoadFormPosition(s, {Monitor(0, 1920, 1080, 96)}, "Missing"));
  // The monitor number, count and DPI are filled in even though nothing was loaded.
  EXPECT_EQ(s.MonitorNum, 0);
  EXPECT_EQ(s.MonitorCount, 1);
  EXPECT_EQ(s.CurrentDpi, 96);
  bool restored = true;
  RestoreFormPosition(s, form, {Monitor(0, 1920, 1080, 96)}, true, "Missing", &restored);
  EXPECT_FALSE(restored);
  EXPECT_EQ(form.bounds, designed);
}

TEST_F(FormPositionTest, MinimumHeightLoweredWhenTheWorkAreaIsLower) {
  TFakeForm saved;
  saved.bounds = {0, 0, 800, 500};
  SaveAt(saved, {Monitor(0, 1024, 600, 96)});
  TFakeForm form;
  form.minHeight = 700;  // more than the work area (560) and the saved height
  TScreen s;
  RestoreFormPosition(s, form, {Monitor(0, 1024, 600, 96)}, true, "Editor");
  // The minimum drops to the saved height of 500, not to the work area's 560; a minimum left at
  // 700 would not allow the saved height.
  EXPECT_EQ(form.minHeight, 500);
  EXPECT_EQ(form.bounds.Height(), 500);
}

}  // namespace
}  // namespace ulvek
