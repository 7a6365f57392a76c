// Process entry: chooses the command-line face or the graphical face from
// the first argument.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/gui_face.h"
#include "engine/text_utf16.h"
#include "uiservice/command_line_quote.h"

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
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (WantsCommandLineFace(args)) return quarrow::cli::RunCommandLineFace(args);

  // The arguments travel as one text (to the page, to a running instance),
  // quoted so that splitting it gives back exactly these arguments.
  return quarrow::cli::RunGraphicalFace(quarrow::JoinCommandLineArguments(args));
}
