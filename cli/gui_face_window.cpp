#include "cli/window_face.h"

#include <cstdio>

#include "base/command_line_quote.h"
#include "cli/flows.h"
#include "cli/gui_face.h"
#include "cli/window_unavailable.h"
#include "host/host_config.h"
#include "platform/display_env.h"

namespace quarrow::cli {

// Where no window can be made the run ends with one line on standard error
// and exit code 2, never the "holders found" 1 a script would misread.
// Without a display named in the environment the module is not even loaded.
int RunWindowFace(const std::vector<std::string>& args) {
  const platform::NamedDisplays displays = platform::DisplaysFromEnvironment();
  if (displays.any()) {
    // The arguments travel as one text (to the page, to a running
    // instance), quoted so that splitting it gives back exactly these
    // arguments.
    const int code = RunGraphicalFace(JoinCommandLineArguments(args));
    if (code != host::kHostNoDisplay) return code;
  }
  std::fputs(WindowUnavailableLine(displays).c_str(), stderr);
  return kExitError;
}

}  // namespace quarrow::cli
