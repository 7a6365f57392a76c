// Process entry: chooses the command-line face or the graphical face from
// the first argument.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/window_face.h"
#include "base/text_utf16.h"
#include "platform/console.h"
#include "platform/locale_env.h"
#include "base/messages.h"

namespace {

// Options start with '-'. A leading '/' marks the one slash option, "/?";
// any other argument that starts with '/' is an absolute path, which opens
// the window with that path, just as a relative path does.
bool WantsCommandLineFace(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return false;
  if (args[0] == "/?") return true;
  return args[0][0] == '-' && !quarrow::text::EqualsIgnoreAsciiCase(args[0], "--gui");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = quarrow::platform::ProcessArguments(argc, argv);
  quarrow::messages::SetLanguage(quarrow::ChooseLanguage(quarrow::platform::LocaleVariablesFromEnvironment()));
  if (WantsCommandLineFace(args)) return quarrow::cli::RunCommandLineFace(args);
  return quarrow::cli::RunWindowFace(args);
}
