// Window geometry rules of the host: the first placement from stored
// values, the clamp to a monitor's work area, the resize-border hit test
// and the zoom value conversion. Pure logic, no OS call.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quarrow::host {

struct WinRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const WinRect&) const = default;
};

struct MonitorArea {
  WinRect geometry;
  WinRect workArea;
};

// What the settings key holds about the last window.
struct PlacementRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool positionValid = false;
  bool sizeValid = false;  // both values present and non-zero
  bool maximized = false;
};

struct PlacementLimits {
  int32_t defaultWidth = 880;
  int32_t defaultHeight = 660;
  int32_t minWidth = 720;
  int32_t minHeight = 520;
};

// Replaces zero or negative configuration values by the built-in ones.
PlacementLimits ResolveLimits(int32_t defaultWidth, int32_t defaultHeight, int32_t minWidth,
                              int32_t minHeight);

// The monitor nearest to rect: the one sharing the largest area with it,
// else the one closest to it; nullopt when the list is empty.
std::optional<MonitorArea> NearestMonitor(const WinRect& rect, const std::vector<MonitorArea>& monitors);

// Keeps a window rectangle usable: a size below the minimum becomes the
// default size, a size larger than the work area shrinks to it, and a
// window that would show less than min(width, 80) x min(height, 40) pixels
// inside the work area (or was resized) is centred in it. Without monitors
// a reset size is centred on the primary screen.
WinRect ClampToWorkArea(const WinRect& rect, const PlacementLimits& limits,
                        const std::vector<MonitorArea>& monitors, const WinRect& primaryScreen);

struct InitialPlacement {
  WinRect rect;
  bool startMaximized = false;
};

// The first window rectangle: the defaults centred on the primary screen,
// replaced by the stored position and/or size where remembering them is on
// and the stored values are valid, then clamped.
InitialPlacement ComputeInitialPlacement(const std::optional<PlacementRecord>& stored, bool saveSize,
                                         bool savePos, const PlacementLimits& limits,
                                         const std::vector<MonitorArea>& monitors,
                                         const WinRect& primaryScreen);

// Edges of the 6-pixel resize border under a point of the window.
enum class BorderHit { Client, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
inline constexpr int32_t kResizeBorder = 6;
BorderHit HitTestBorder(int32_t x, int32_t y, int32_t width, int32_t height, bool maximized);

// Page zoom <-> the stored ZoomPermille value (rounded half up, 250..5000).
uint32_t ZoomToPermille(double zoom);
double PermilleToZoom(uint32_t permille);
// The next zoom step up or down from the current factor (the usual browser
// steps between 0.25 and 5).
double NextZoomStep(double current, bool larger);

}  // namespace quarrow::host
