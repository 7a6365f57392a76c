// Entry of the graphical-face module (a shared object that the quarrow
// executable carries as data and loads only when the window is wanted, so
// that command-line runs never load the GUI toolkit).
//
// The module holds its own copies of the host, the UI command service, the
// task runner, the shutdown-hook slot and the engine. It is linked with its
// symbols hidden and bound to themselves (-fvisibility=hidden,
// --exclude-libs,ALL, -Bsymbolic) and loaded RTLD_LOCAL, and the executable
// calls nothing but this entry once it has chosen the window. So in a GUI
// process exactly one copy of each piece of process-wide state is in use,
// the module's: the UI service stores its cancel function in the same
// shutdown-hook slot that the host calls on close, and every task goes
// through the same runner. The executable links no copy of the host, the
// runner, the hook slot or the UI service at all; its engine copy serves the
// command line and sits idle in a GUI process. Were two copies of the hook
// slot both in use, the hook stored through one would never be seen by the
// other and closing the window would not stop running work.
#include <cstdio>
#include <exception>

#include "host/gtk/module/gui_module_entry.h"
#include "base/messages.h"
#include "host/host_config.h"
#include "platform/locale_env.h"
#include "uiservice/ui_command.h"

extern "C" __attribute__((visibility("default"))) int quarrow_gui_main(const char* launchArgs) {
  try {
    // The module's own copy of the language, chosen as the executable's was.
    quarrow::messages::SetLanguage(quarrow::ChooseLanguage(quarrow::platform::LocaleVariablesFromEnvironment()));
    quarrow::host::HostConfig config;
    config.launchArgs = launchArgs != nullptr ? launchArgs : "";
    config.runner = &quarrow::ui::RunUiCommand;
    return quarrow::host::RunHost(config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quarrow: the graphical face failed: %s\n", e.what());
  } catch (...) {
    std::fputs("quarrow: the graphical face failed\n", stderr);
  }
  return 2;
}
