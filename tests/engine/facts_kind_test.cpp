// The kind of a holder decided from its facts: critical, system service,
// window, console or unknown, in that order of precedence.
#include <gtest/gtest.h>

#include <string>

#include "engine/process_kind.h"

namespace quarrow {
namespace {

// The three flags are positional: user-owned, terminal, kernel thread. Facts("", false, true)
// therefore means a terminal process with no unit. The pid is not a fact here; tests pass it
// separately.
platform::ProcessFacts Facts(std::string unit, bool userOwned = false, bool terminal = false,
                             bool kernelThread = false) {
  platform::ProcessFacts facts;
  facts.unit = std::move(unit);
  facts.userOwned = userOwned;
  facts.controllingTerminal = terminal;
  facts.kernelThread = kernelThread;
  return facts;
}

TEST(FactsKind, TableOfFactSets) {
  const struct {
    const char* what;
    uint32_t pid;
    platform::ProcessFacts facts;
    // What the window callback would answer; true in critical and service rows, where it must not
    // change the kind.
    bool window;
    int32_t appType;
    // The unit minus its final ".service" only, so "systemd-journald.socket.service" gives
    // "systemd-journald.socket"; empty for every kind but a service.
    const char* service;
  } cases[] = {
      {"init, even in a service", 1, Facts("init.service"), true, kAppCritical, ""},
      {"kernel thread", 57, Facts("", false, true, true), true, kAppCritical, ""},
      {"system service", 300, Facts("cups.service"), true, kAppService, "cups"},
      {"dots inside the unit name", 301, Facts("systemd-journald.socket.service"), false, kAppService,
       "systemd-journald.socket"},
      {"service of a user's session", 302, Facts("app.service", true), false, kAppUnknown, ""},
      {"user manager", 303, Facts("user@1000.service"), false, kAppUnknown, ""},
      {"user runtime directory", 304, Facts("user-runtime-dir@1000.service"), false, kAppUnknown, ""},
      {"nothing before the suffix", 305, Facts(".service"), false, kAppUnknown, ""},
      {"a scope is no service", 306, Facts("session-2.scope"), false, kAppUnknown, ""},
      {"suffix not at the end", 307, Facts("a.service.d"), false, kAppUnknown, ""},
      {"window beats terminal", 400, Facts("", false, true), true, kAppMainWindow, ""},
      {"user's service with a window", 401, Facts("app.service", true), true, kAppMainWindow, ""},
      {"terminal", 402, Facts("", false, true), false, kAppConsole, ""},
      {"nothing known", 403, Facts(""), false, kAppUnknown, ""},
  };
  for (const auto& c : cases) {
    const ProcessKind kind = ClassifyProcess(c.pid, c.facts, [&] { return c.window; });
    EXPECT_EQ(kind.appType, c.appType) << c.what;
    EXPECT_EQ(kind.service, c.service) << c.what;
    // Restartable must hold for services and for no other kind.
    EXPECT_EQ(kind.restartable, c.appType == kAppService) << c.what;
  }
}

// The window tree is walked only for a holder that is neither critical nor
// a service: asking it for those would connect to the display for nothing.
TEST(FactsKind, WindowsAreAskedOnlyWhenTheyDecide) {
  // The count runs across all calls below, so the zero check must precede the pid 400 call.
  int asked = 0;
  const auto hasWindow = [&] {
    ++asked;
    return false;
  };
  // Critical by pid alone, since its facts are empty.
  ClassifyProcess(1, Facts(""), hasWindow);
  ClassifyProcess(9, Facts("", false, false, true), hasWindow);
  ClassifyProcess(300, Facts("cups.service"), hasWindow);
  EXPECT_EQ(asked, 0);
  // The callback says no window, so classification goes on to the terminal; exactly one question
  // is allowed.
  ClassifyProcess(400, Facts("", false, true), hasWindow);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace quarrow
