/*
 * Saves a window's placement and puts it back on the monitors attached now. SaveFormPosition
 * copies the window's state into a TScreen and can store it as JSON; RestoreFormPosition loads
 * that record or uses the caller's, compares it with the monitors, places the window and rescales
 * it when the density differs. The same TScreen passes through these steps and is changed on the
 * way, so the caller sees the adjusted monitor number and density. Storage goes through the shared
 * TAllData; when there is none, saving stores nothing and loading finds no record.
 */
#include "data/settings/FormPosition.h"

#include <algorithm>

#include "data/store/AllData.h"
#include "platform/Rounding.h"

namespace ulvek {

namespace {

RawUTF8 StoreName(const RawUTF8& name) { return "screen" + name; }

// An index out of range, such as -1 for unknown, falls back to the first monitor, and an empty
// list gives 96.
int32_t MonitorDpi(const std::vector<TMonitorInfo>& monitors, int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(monitors.size())) return monitors[static_cast<size_t>(index)].Dpi;
  return monitors.empty() ? 96 : monitors.front().Dpi;
}

bool AnyMonitorUnder(const std::vector<TMonitorInfo>& monitors, const TBounds& bounds) {
  return std::any_of(monitors.begin(), monitors.end(),
                     [&bounds](const TMonitorInfo& m) { return RectsIntersect(m.Bounds, bounds); });
}

// Also gives 0 when count is 0, so the result may index the list only after a test that it is not
// empty.
int32_t ValidMonitor(int32_t index, int32_t count) { return index >= 0 && index < count ? index : 0; }

}  // namespace

bool RectsIntersect(const TBounds& a, const TBounds& b) {
  // Edges are inclusive: a window whose Left is 1920 counts as on a monitor whose Right is 1920.
  return a.Right >= b.Left && b.Right >= a.Left && a.Bottom >= b.Top && b.Bottom >= a.Top;
}

nlohmann::ordered_json ScreenToJSON(const TScreen& s) {
  // The key names and the order left, top, right, bottom must stay in step with ScreenFromJSON,
  // which refuses a record lacking one of them.
  return {{"dpi", s.Dpi},
          {"monitors", s.MonitorCount},
          {"bounds", {s.Bounds.Left, s.Bounds.Top, s.Bounds.Right, s.Bounds.Bottom}},
          {"state", static_cast<int>(s.WindowState)},
          {"monitor", s.MonitorNum},
          {"currentdpi", s.CurrentDpi}};
}

bool ScreenFromJSON(TScreen& screen, const nlohmann::ordered_json& value) {
  auto intOf = [&value](const char* key, int32_t& out) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_number_integer()) return false;
    out = it->get<int32_t>();
    return true;
  };
  if (!value.is_object()) return false;
  TScreen s;
  int32_t state = 0;
  const auto bounds = value.find("bounds");
  // The state range is tested before the cast below, since a value such as 3 matches no
  // TWindowState.
  if (!intOf("dpi", s.Dpi) || !intOf("monitors", s.MonitorCount) || !intOf("state", state) ||
      !intOf("monitor", s.MonitorNum) || !intOf("currentdpi", s.CurrentDpi) || bounds == value.end() ||
      !bounds->is_array() || bounds->size() != 4 || state < 0 || state > 2)
    return false;
  for (const auto& b : *bounds)
    if (!b.is_number_integer()) return false;
  s.Bounds = {(*bounds)[0].get<int32_t>(), (*bounds)[1].get<int32_t>(), (*bounds)[2].get<int32_t>(),
              (*bounds)[3].get<int32_t>()};
  s.WindowState = static_cast<TWindowState>(state);
  // Assigned only after the checks, so a malformed record leaves the caller's screen unchanged.
  screen = s;
  return true;
}

void SaveFormPosition(TScreen& screen, IPositionedForm& form, const std::vector<TMonitorInfo>& monitors, bool save,
                      const RawUTF8& name) {
  // This changes the window itself: it is brought back to normal first, so that a minimised state
  // is not what gets recorded.
  if (form.State() == TWindowState::Minimized) form.SetState(TWindowState::Normal);
  screen.WindowState = form.State();
  // For a maximised window the bounds it returns to are kept, not the ones filling the monitor.
  screen.Bounds = screen.WindowState == TWindowState::Maximized ? form.NormalBounds() : form.Bounds();
  screen.MonitorCount = static_cast<int32_t>(monitors.size());
  screen.MonitorNum = ValidMonitor(form.Monitor(), screen.MonitorCount);
  // This density is the divisor of the ratio in RestoreFormPosition. CurrentDpi is not set here;
  // LoadFormPosition works it out anew.
  screen.Dpi = MonitorDpi(monitors, screen.MonitorNum);
  if (!save) return;
  if (TAllData* all = GetAllData()) all->SetLocalIni({{"position", ScreenToJSON(screen)}}, StoreName(name));
}

bool LoadFormPosition(TScreen& screen, const std::vector<TMonitorInfo>& monitors, const RawUTF8& name) {
  screen.Bounds = {};
  bool found = false;
  if (TAllData* all = GetAllData()) {
    const nlohmann::ordered_json doc = all->GetLocalIni(StoreName(name));
    if (doc.is_object() && doc.contains("position")) found = ScreenFromJSON(screen, doc["position"]);
  }
  if (!found) {
    screen.Bounds = {};
    screen.MonitorNum = 0;
  }
  screen.MonitorCount = static_cast<int32_t>(monitors.size());
  // The saved monitor may be gone: number 2 with two monitors attached becomes 0.
  screen.MonitorNum = ValidMonitor(screen.MonitorNum, screen.MonitorCount);
  screen.CurrentDpi = MonitorDpi(monitors, screen.MonitorNum);
  return found;
}

int RestoreFormPosition(TScreen& screen, IPositionedForm& form, const std::vector<TMonitorInfo>& monitors, bool load,
                        const RawUTF8& name, bool* restored) {
  if (restored) *restored = false;
  // Without load the density stays -1, so the scaling block below is skipped and the bounds are
  // used as they are.
  screen.Dpi = -1;
  bool restore = true;
  if (load) restore = LoadFormPosition(screen, monitors, name);
  else screen.CurrentDpi = MonitorDpi(monitors, screen.MonitorNum);

  const auto count = static_cast<int32_t>(monitors.size());
  // Overlap alone does not prove a usable position: the zero bounds of a failed load touch a
  // monitor that starts at 0,0, so restore is tested as well.
  const bool onSomeMonitor = AnyMonitorUnder(monitors, screen.Bounds);
  if (!onSomeMonitor) screen.CurrentDpi = MonitorDpi(monitors, 0);
  // a position lying on no monitor now is ignored
  if (!restore || !onSomeMonitor || monitors.empty()) {
    form.RepaintFrame();
    return screen.CurrentDpi;
  }
  if (count == screen.MonitorCount) {
    screen.MonitorNum = ValidMonitor(screen.MonitorNum, count);
    if (!RectsIntersect(monitors[static_cast<size_t>(screen.MonitorNum)].Bounds, screen.Bounds)) return screen.Dpi;
  } else {
    // the window's monitor is the first one under its bounds
    for (int32_t i = 0; i < count; ++i)
      if (RectsIntersect(monitors[static_cast<size_t>(i)].Bounds, screen.Bounds)) {
        screen.MonitorNum = i;
        break;
      }
    screen.CurrentDpi = MonitorDpi(monitors, screen.MonitorNum);
  }
  TBounds bounds = screen.Bounds;
  form.SetBounds(bounds);
  form.SetState(screen.WindowState);
  form.SetNormalBounds(bounds);

  const TBounds work = monitors[static_cast<size_t>(screen.MonitorNum)].WorkArea;
  // The minimum gives way only when both the saved height and the work area are below it: minimum
  // 700, saved 650 and work area 680 lower it to 650.
  if (bounds.Height() < form.MinHeight() && work.Height() < form.MinHeight()) {
    form.SetMinHeight(bounds.Height());
  }

  if (screen.Dpi > 0 && screen.CurrentDpi != screen.Dpi) {  // 0 would be no density at all
    // Saved at 96 and shown at 144 gives 1.5, so 800 x 600 becomes 1200 x 900, while left and top
    // stay.
    const double ratio = static_cast<double>(screen.CurrentDpi) / screen.Dpi;
    int32_t width = static_cast<int32_t>(RoundHalfEven(bounds.Width() * ratio));
    int32_t height = static_cast<int32_t>(RoundHalfEven(bounds.Height() * ratio));
    int32_t left = bounds.Left;
    int32_t top = bounds.Top;
    // With left 800, width 1200 and a work area from 0 to 1920, the right edge of 2000 is too far,
    // so left becomes 0. The width shrinks only if it exceeds the work area.
    if (left + width > work.Right) {
      left = work.Left;
      width = std::min(width, work.Width());
    }
    if (top + height > work.Bottom) {
      top = work.Top;
      height = std::min(height, work.Height());
      // Otherwise the minimum height would exceed the height about to be set.
      if (form.MinHeight() > height) form.SetMinHeight(height);
    }
    bounds = {left, top, left + width, top + height};
    form.SetBounds(bounds);
    form.SetNormalBounds(bounds);
    form.SetState(screen.WindowState);
  }
  // Set only here, so the early returns above report false.
  if (restored) *restored = true;
  form.RepaintFrame();
  return screen.CurrentDpi;
}

}  // namespace ulvek
