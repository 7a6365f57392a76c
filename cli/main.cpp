// Process entry: chooses the command-line face or the graphical face from
// the first argument.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/flows.h"
#include "cli/gui_face.h"
#include "cli/window_unavailable.h"
#include "base/text_utf16.h"
#include "host/host_config.h"
#include "platform/display_env.h"
#include "platform/locale_env.h"
#include "base/messages.h"
#include "base/command_line_quote.h"

namespace {

// Options start with '-'. A leading '/' marks the one slash option, "/?";
// any other argument that starts with '/' is an absolute path, which opens
// the window with that path, just as a relative path does.
bool WantsCommandLineFace(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return false;
  if (args[0] == "/?") return true;
  return args[0][0] == '-' && !quarrow::text::EqualsIgnoreAsciiCase(args[0], "--gui");
}

// Where no window can be made the run ends with one line on standard error
// and exit code 2, never the "holders found" 1 a script would misread.
// Without a display named in the environment the module is not even loaded.
int RunWindowFace(const std::vector<std::string>& args) {
  const quarrow::platform::NamedDisplays displays = quarrow::platform::DisplaysFromEnvironment();
  if (displays.any()) {
    // The arguments travel as one text (to the page, to a running
    // instance), quoted so that splitting it gives back exactly these
    // arguments.
    const int code = quarrow::cli::RunGraphicalFace(quarrow::JoinCommandLineArguments(args));
    if (code != quarrow::host::kHostNoDisplay) return code;
  }
  std::fputs(quarrow::cli::WindowUnavailableLine(displays).c_str(), stderr);
  return quarrow::cli::kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  quarrow::messages::SetLanguage(quarrow::ChooseLanguage(quarrow::platform::LocaleVariablesFromEnvironment()));
  if (WantsCommandLineFace(args)) return quarrow::cli::RunCommandLineFace(args);
  return RunWindowFace(args);
}
