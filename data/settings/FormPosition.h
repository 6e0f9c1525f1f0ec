#pragma once
// The saved position, size, state and pixel density of a window, kept in
// the local settings under "screen" + the window's name, and its restoring
// on the monitors attached now (enlarged or reduced when the density of the
// monitor changed, kept inside the work area). The window itself is reached
// through IPositionedForm, which the toolkit implements for its forms.

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TBounds&) const = default;
};

// True when the rectangles overlap or touch.
bool RectsIntersect(const TBounds& a, const TBounds& b);

enum class TWindowState : uint8_t { Normal = 0, Minimized = 1, Maximized = 2 };

struct TScreen {
  int32_t Dpi = -1;  // density of the window's monitor when saved; -1 unknown
  int32_t MonitorCount = 0;
  TBounds Bounds;
  TWindowState WindowState = TWindowState::Normal;
  int32_t MonitorNum = 0;
  int32_t CurrentDpi = 96;  // after loading or restoring: the density of the monitor used
  bool operator==(const TScreen&) const = default;
};

// The stored form of a position record, and back (false for a malformed one).
nlohmann::ordered_json ScreenToJSON(const TScreen& screen);
bool ScreenFromJSON(TScreen& screen, const nlohmann::ordered_json& value);

// One attached monitor.
struct TMonitorInfo {
  TBounds Bounds;
  TBounds WorkArea;
  int32_t Dpi = 96;
};

// What the position helpers need of a window.
class IPositionedForm {
 public:
  virtual ~IPositionedForm() = default;
  virtual TWindowState State() const = 0;
  virtual void SetState(TWindowState state) = 0;
  virtual TBounds Bounds() const = 0;
  virtual void SetBounds(const TBounds& bounds) = 0;
  // The bounds a maximised window returns to.
  virtual TBounds NormalBounds() const = 0;
  virtual void SetNormalBounds(const TBounds& bounds) = 0;
  virtual int32_t MinHeight() const = 0;
  virtual void SetMinHeight(int32_t height) = 0;
  // The number of the monitor that shows the window (-1 when unknown).
  virtual int32_t Monitor() const = 0;
  virtual void RepaintFrame() {}
};

// Describes the window in the record; with save, stores it under the name.
void SaveFormPosition(TScreen& screen, IPositionedForm& form, const std::vector<TMonitorInfo>& monitors, bool save,
                      const RawUTF8& name);
// Reads the record stored under the name (true when there was one) and
// fits its monitor number and current density to the monitors.
bool LoadFormPosition(TScreen& screen, const std::vector<TMonitorInfo>& monitors, const RawUTF8& name);
// Places the window by the record (loaded first with load); answers the
// density to use for the window. restored tells whether the window was placed.
int RestoreFormPosition(TScreen& screen, IPositionedForm& form, const std::vector<TMonitorInfo>& monitors, bool load,
                        const RawUTF8& name, bool* restored = nullptr);

}  // namespace ulvek
