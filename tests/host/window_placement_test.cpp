/*
 * Checks the arithmetic behind window placement, border hits and zoom with plain numbers, without
 * opening a window. Stored values and the remember switches lead to a starting rectangle, and
 * clamping fits a rectangle to the monitor it belongs to. The sample screen is 1080 high but its
 * work area only 1040, so the expected top shows which of the two a window was centred in.
 */
#include <gtest/gtest.h>

#include "host/window_placement.h"

namespace quarrow::host {
namespace {

const PlacementLimits kLimits{};  // 880 x 660, at least 720 x 520
const WinRect kScreen{0, 0, 1920, 1080};
// A default window centred here has its top at (1040 - 660) / 2 = 190; centred on the full screen
// it would be 210.
const std::vector<MonitorArea> kOneMonitor = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};

struct ClampCase {
  const char* what;
  WinRect in;
  std::vector<MonitorArea> monitors;
  WinRect out;
};

TEST(WindowPlacement, ClampKeepsWindowsUsable) {
  const std::vector<MonitorArea> small = {{{0, 0, 1280, 720}, {0, 0, 1280, 720}}};
  const std::vector<MonitorArea> twoMonitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                                {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}}};
  // A width below the minimum resets both sides, so 500 x 700 becomes 880 x 660 although 700 is
  // high enough. The shrunk window lands at (1280 - 1200) / 2 = 40, and the one from the missing
  // monitor at 1920 + (1280 - 900) / 2 = 2110.
  const ClampCase cases[] = {
      {"fits: unchanged", {100, 100, 900, 700}, kOneMonitor, {100, 100, 900, 700}},
      {"larger than the work area: shrunk and centred", {50, 50, 1200, 900}, small, {40, 0, 1200, 720}},
      {"below the minimum: default size, centred", {10, 10, 500, 700}, kOneMonitor, {520, 190, 880, 660}},
      {"80 pixels left on the right edge: stays", {1840, 100, 900, 700}, kOneMonitor, {1840, 100, 900, 700}},
      {"50 pixels left on the right edge: centred", {1870, 100, 900, 700}, kOneMonitor, {510, 170, 900, 700}},
      {"on a monitor that is gone: nearest one, centred", {5000, 100, 900, 700}, twoMonitors, {2110, 150, 900, 700}},
      {"mostly on the second monitor: that one's work area", {2000, 100, 900, 700}, twoMonitors, {2000, 100, 900, 700}},
      {"no monitors, size reset: centred on the screen", {10, 10, 0, 0}, {}, {520, 210, 880, 660}},
      {"no monitors, valid size: unchanged", {-5000, 10, 900, 700}, {}, {-5000, 10, 900, 700}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClampToWorkArea(c.in, kLimits, c.monitors, kScreen), c.out) << c.what;
  }
}

TEST(WindowPlacement, FirstRunIsCentredDefault) {
  // The top of 210 shows centring on the screen; the result already fits the work area, so it is
  // not moved to 190.
  const InitialPlacement p = ComputeInitialPlacement(std::nullopt, true, true, kLimits, kOneMonitor, kScreen);
  EXPECT_EQ(p.rect, (WinRect{520, 210, 880, 660}));
  EXPECT_FALSE(p.startMaximized);
}

TEST(WindowPlacement, StoredValuesHonourTheRememberSwitches) {
  PlacementRecord stored{300, 200, 1000, 800, true, true, true};
  auto both = ComputeInitialPlacement(stored, true, true, kLimits, kOneMonitor, kScreen);
  EXPECT_EQ(both.rect, (WinRect{300, 200, 1000, 800}));
  EXPECT_TRUE(both.startMaximized);

  // The switches are size first, then position. Without the position the window is centred: (1920
  // - 1000) / 2 = 460 and (1080 - 800) / 2 = 140.
  auto sizeOnly = ComputeInitialPlacement(stored, true, false, kLimits, kOneMonitor, kScreen);
  EXPECT_EQ(sizeOnly.rect, (WinRect{460, 140, 1000, 800}));  // centred on the screen
  EXPECT_TRUE(sizeOnly.startMaximized);

  auto positionOnly = ComputeInitialPlacement(stored, false, true, kLimits, kOneMonitor, kScreen);
  EXPECT_EQ(positionOnly.rect, (WinRect{300, 200, 880, 660}));
  EXPECT_FALSE(positionOnly.startMaximized) << "maximised only comes with the stored size";

  // An invalid stored size acts like a size switch that is off: default size, not maximised, while
  // the stored position still counts.
  stored.sizeValid = false;
  auto invalidSize = ComputeInitialPlacement(stored, true, true, kLimits, kOneMonitor, kScreen);
  EXPECT_EQ(invalidSize.rect, (WinRect{300, 200, 880, 660}));
  EXPECT_FALSE(invalidSize.startMaximized);
}

TEST(WindowPlacement, ZeroConfigurationValuesMeanBuiltInOnes) {
  // Each value is judged alone: zero and negative ones fall back, while the 600 is kept beside
  // them.
  const PlacementLimits l = ResolveLimits(0, -1, 0, 600);
  EXPECT_EQ(l.defaultWidth, 880);
  EXPECT_EQ(l.defaultHeight, 660);
  EXPECT_EQ(l.minWidth, 720);
  EXPECT_EQ(l.minHeight, 600);
}

TEST(WindowPlacement, ResizeBorderHitTest) {
  struct Case {
    int x, y;
    BorderHit hit;
  } cases[] = {
      {0, 0, BorderHit::TopLeft},      {799, 0, BorderHit::TopRight},   {0, 599, BorderHit::BottomLeft},
      {799, 599, BorderHit::BottomRight}, {5, 300, BorderHit::Left},   {6, 300, BorderHit::Client},
      {794, 300, BorderHit::Right},    {793, 300, BorderHit::Client},   {400, 5, BorderHit::Top},
      {400, 594, BorderHit::Bottom},   {400, 300, BorderHit::Client},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HitTestBorder(c.x, c.y, 800, 600, false), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(HitTestBorder(c.x, c.y, 800, 600, true), BorderHit::Client) << "maximised: no border";
  }
}

TEST(WindowPlacement, ZoomIsStoredAsClampedPermille) {
  EXPECT_EQ(ZoomToPermille(1.1), 1100u);
  EXPECT_EQ(ZoomToPermille(1.0), 1000u);
  EXPECT_EQ(ZoomToPermille(0.6666), 667u);
  EXPECT_EQ(ZoomToPermille(0.1), 250u);
  EXPECT_EQ(ZoomToPermille(6.0), 5000u);
  // A negative zoom must end at the lower bound and not wrap to a huge unsigned value, which would
  // come out as 5000.
  EXPECT_EQ(ZoomToPermille(-3.0), 250u);
  EXPECT_DOUBLE_EQ(PermilleToZoom(100), 0.25);
  EXPECT_DOUBLE_EQ(PermilleToZoom(9000), 5.0);
  EXPECT_DOUBLE_EQ(PermilleToZoom(1250), 1.25);
}

TEST(WindowPlacement, ZoomStepsStopAtTheEnds) {
  EXPECT_DOUBLE_EQ(NextZoomStep(1.0, true), 1.1);
  EXPECT_DOUBLE_EQ(NextZoomStep(1.0, false), 0.9);
  // From between two steps the move goes to the neighbour on that side, 1.25 or 1.1, and does not
  // round to a step first.
  EXPECT_DOUBLE_EQ(NextZoomStep(1.17, true), 1.25);  // from between two steps
  EXPECT_DOUBLE_EQ(NextZoomStep(1.17, false), 1.1);
  EXPECT_DOUBLE_EQ(NextZoomStep(5.0, true), 5.0);
  EXPECT_DOUBLE_EQ(NextZoomStep(0.25, false), 0.25);
}

}  // namespace
}  // namespace quarrow::host
