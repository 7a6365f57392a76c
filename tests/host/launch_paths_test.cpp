/*
 * Checks two start-up decisions with tables of cases: which paths a launch command line names, and
 * which GDK backend order suits the displays at hand. Both functions get their surroundings as
 * arguments, so no real folder or display is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/display_backend.h"
#include "host/launch_paths.h"

namespace quarrow::host {
namespace {

using Paths = std::vector<std::string>;

TEST(LaunchPaths, RelativePathsAreTakenBelowTheStartingFolder) {
  struct Case {
    const char* args;
    const char* folder;
    Paths paths;
  };
  // Joining is purely textual: "../c" keeps its dots, and the root folder adds no second slash. An
  // empty quoted argument yields no path.
  const Case cases[] = {
      {"", "/home/u", {}},
      {"--gui", "/home/u", {}},
      {"--GUI /srv/a \"\"", "/home/u", {"/srv/a"}},
      {"a.txt \"two words\" ./b ../c", "/home/u", {"/home/u/a.txt", "/home/u/two words", "/home/u/b", "/home/u/../c"}},
      {"a.txt", "/", {"/a.txt"}},
      {"/abs --gui", "/home/u", {"/abs", "/home/u/--gui"}},  // only a leading --gui is the switch
      {"\"q\\\"uote\"", "/w", {"/w/q\"uote"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LaunchPaths(c.args, c.folder), c.paths) << c.args;
}

TEST(GdkBackend, X11FirstWhereADisplayIsNamedAndTheUsersChoiceWins) {
  struct Case {
    platform::NamedDisplays displays;
    const char* order;
  };
  // An empty order means nothing is to be imposed, which leaves the user's own backend choice in
  // force.
  const Case cases[] = {
      {{":0", "", ""}, "x11,wayland"},
      {{":0", "wayland-0", ""}, "x11,wayland"},  // a Wayland desktop with XWayland
      {{"", "wayland-0", ""}, "wayland"},
      {{":0", "wayland-0", "wayland"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GdkBackendOrder(c.displays), c.order) << c.displays.wayland;
}

}  // namespace
}  // namespace quarrow::host
