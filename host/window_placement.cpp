/*
 * Decides where a window opens, which edge the pointer is on and how zoom values are rounded and
 * stepped. ComputeInitialPlacement builds a rectangle from stored values and defaults, then
 * ClampToWorkArea picks a monitor through NearestMonitor and corrects size and position against
 * its work area. Limits are used as given, so configuration values should go through ResolveLimits
 * first. The functions share no state and work only on their arguments.
 */
#include "host/window_placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quarrow::host {

namespace {

// Edges are summed in 64 bits because x + width can exceed the int32_t range. Rectangles that only
// touch share no area and give 0.
int64_t OverlapArea(const WinRect& a, const WinRect& b) {
  const int64_t left = std::max<int64_t>(a.x, b.x);
  const int64_t top = std::max<int64_t>(a.y, b.y);
  const int64_t right = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
  const int64_t bottom = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

// Distance between two rectangles along one axis (0 when they overlap).
int64_t AxisGap(int64_t aStart, int64_t aEnd, int64_t bStart, int64_t bEnd) {
  if (aEnd < bStart) return bStart - aEnd;
  if (bEnd < aStart) return aStart - bEnd;
  return 0;
}

// The squared distance is enough for comparing monitors and avoids a square root; it combines both
// axis gaps, so a diagonal neighbour counts as farther than one with either gap alone.
int64_t DistanceSquared(const WinRect& a, const WinRect& b) {
  const int64_t dx = AxisGap(a.x, int64_t{a.x} + a.width, b.x, int64_t{b.x} + b.width);
  const int64_t dy = AxisGap(a.y, int64_t{a.y} + a.height, b.y, int64_t{b.y} + b.height);
  return dx * dx + dy * dy;
}

// An 880 x 660 window on a 1920 x 1080 area at 0,0 lands at 520,210. A size larger than the area
// gives an origin left of or above it.
WinRect CentredOn(const WinRect& area, int32_t width, int32_t height) {
  return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

}  // namespace

PlacementLimits ResolveLimits(int32_t defaultWidth, int32_t defaultHeight, int32_t minWidth,
                              int32_t minHeight) {
  PlacementLimits limits;
  if (defaultWidth > 0) limits.defaultWidth = defaultWidth;
  if (defaultHeight > 0) limits.defaultHeight = defaultHeight;
  if (minWidth > 0) limits.minWidth = minWidth;
  if (minHeight > 0) limits.minHeight = minHeight;
  return limits;
}

std::optional<MonitorArea> NearestMonitor(const WinRect& rect, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return std::nullopt;
  const MonitorArea* best = nullptr;
  int64_t bestArea = 0;
  for (const auto& m : monitors) {
    const int64_t area = OverlapArea(rect, m.geometry);
    // The strict comparison keeps the first listed monitor on a tie, and leaves best null when no
    // monitor overlaps, which leads to the distance pass below.
    if (area > bestArea) {
      bestArea = area;
      best = &m;
    }
  }
  if (best) return *best;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (const auto& m : monitors) {
    const int64_t d = DistanceSquared(rect, m.geometry);
    if (d < bestDistance) {
      bestDistance = d;
      best = &m;
    }
  }
  return *best;
}

WinRect ClampToWorkArea(const WinRect& rect, const PlacementLimits& limits,
                        const std::vector<MonitorArea>& monitors, const WinRect& primaryScreen) {
  WinRect r = rect;
  bool sizeReset = false;
  // One bad dimension resets both: with the built-in limits 700 x 900 becomes 880 x 660, not 720 x
  // 900.
  if (r.width <= 0 || r.height <= 0 || r.width < limits.minWidth || r.height < limits.minHeight) {
    r.width = limits.defaultWidth;
    r.height = limits.defaultHeight;
    sizeReset = true;
  }
  // The monitor is chosen by the rectangle as it came in.
  const std::optional<MonitorArea> monitor = NearestMonitor(rect, monitors);
  // With no monitor to measure against, a rectangle of acceptable size is returned unchanged,
  // wherever it lies.
  if (!monitor) {
    if (sizeReset) return CentredOn(primaryScreen, r.width, r.height);
    return r;
  }
  const WinRect& work = monitor->workArea;
  bool shrunk = false;
  // The work area wins over the minimum size, so on a small screen the result may be smaller than
  // minWidth x minHeight.
  if (r.width > work.width) {
    r.width = work.width;
    shrunk = true;
  }
  if (r.height > work.height) {
    r.height = work.height;
    shrunk = true;
  }
  // Taken after shrinking, so a window narrower than 80 or lower than 40 need only be wholly
  // visible. For a width of 880 on a work area from 0 to 1920, x may run from -800 to 1840.
  const int64_t visibleX = std::min(r.width, 80);
  const int64_t visibleY = std::min(r.height, 40);
  const int64_t workRight = int64_t{work.x} + work.width;
  const int64_t workBottom = int64_t{work.y} + work.height;
  const bool offScreen = int64_t{r.x} + r.width < work.x + visibleX || r.x > workRight - visibleX ||
                         int64_t{r.y} + r.height < work.y + visibleY || r.y > workBottom - visibleY;
  // Any change of size also discards the incoming position, since it belonged to a rectangle of
  // another size.
  if (sizeReset || shrunk || offScreen) return CentredOn(work, r.width, r.height);
  return r;
}

InitialPlacement ComputeInitialPlacement(const std::optional<PlacementRecord>& stored, bool saveSize,
                                         bool savePos, const PlacementLimits& limits,
                                         const std::vector<MonitorArea>& monitors,
                                         const WinRect& primaryScreen) {
  InitialPlacement placement;
  WinRect r = CentredOn(primaryScreen, limits.defaultWidth, limits.defaultHeight);
  const bool found = stored && (stored->positionValid || stored->sizeValid);
  // found comes first in both conditions, so stored is not dereferenced when it holds no record.
  const bool usePos = found && savePos && stored->positionValid;
  const bool useSize = found && saveSize && stored->sizeValid;
  if (usePos || useSize) {
    const int32_t width = useSize ? stored->width : limits.defaultWidth;
    const int32_t height = useSize ? stored->height : limits.defaultHeight;
    // A remembered size without a remembered position is centred using that size, not placed at
    // the origin of the default rectangle.
    r = usePos ? WinRect{stored->x, stored->y, width, height} : CentredOn(primaryScreen, width, height);
  }
  placement.rect = ClampToWorkArea(r, limits, monitors, primaryScreen);
  // The maximized state follows the size preference, not the position one. rect still holds the
  // normal, unmaximized bounds.
  placement.startMaximized = useSize && stored->maximized;
  return placement;
}

BorderHit HitTestBorder(int32_t x, int32_t y, int32_t width, int32_t height, bool maximized) {
  if (maximized) return BorderHit::Client;
  const bool left = x < kResizeBorder;
  // Coordinates are relative to the window and the far edge is exclusive: at width 880 the right
  // border covers x 874 to 879.
  const bool right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder;
  const bool bottom = y >= height - kResizeBorder;
  // Corners are tested before the edges, because a corner point also satisfies both single-edge
  // tests.
  if (top && left) return BorderHit::TopLeft;
  if (top && right) return BorderHit::TopRight;
  if (bottom && left) return BorderHit::BottomLeft;
  if (bottom && right) return BorderHit::BottomRight;
  if (left) return BorderHit::Left;
  if (right) return BorderHit::Right;
  if (top) return BorderHit::Top;
  if (bottom) return BorderHit::Bottom;
  return BorderHit::Client;
}

uint32_t ZoomToPermille(double zoom) {
  const double scaled = zoom * 1000.0 + 0.5;
  // Both bounds are checked before the cast, since converting a double outside the uint32_t range
  // is undefined. Within them, adding 0.5 and truncating rounds: 1.1 gives 1100.5 and then 1100.
  if (!(scaled >= 250.0)) return 250;  // also catches NaN
  if (scaled >= 5000.0) return 5000;
  return static_cast<uint32_t>(scaled);
}

double PermilleToZoom(uint32_t permille) {
  // A stored value out of range is pulled in: 0 gives 0.25 and 9000 gives 5.0.
  return static_cast<double>(std::clamp<uint32_t>(permille, 250, 5000)) / 1000.0;
}

double NextZoomStep(double current, bool larger) {
  static constexpr std::array<double, 17> kSteps = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                    1.25, 1.5,  1.75, 2.0, 2.5,  3.0,  4.0, 5.0};
  // A factor that is almost on a step counts as being on it: going up from 1.0999 gives 1.25,
  // where a plain comparison would give 1.1 and seem to do nothing.
  constexpr double kSlack = 0.001;
  if (larger) {
    for (const double step : kSteps)
      if (step > current + kSlack) return step;
    return kSteps.back();
  }
  // Walking from the largest step down finds the nearest smaller one, so 1.05 goes to 1.0. At
  // either end of the table the end value is returned again.
  for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
    if (*it < current - kSlack) return *it;
  return kSteps.front();
}

}  // namespace quarrow::host
