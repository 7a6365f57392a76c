/*
 * Splits the launch text into arguments and turns each one kept into a path, by text alone and in
 * the order given, duplicates included.
 */
#include "host/launch_paths.h"

#include "base/command_line_quote.h"
#include "base/text_utf16.h"

namespace quarrow::host {

namespace {

// path must not be empty, as front() is read at once; LaunchPaths skips empty arguments first.
std::string BelowFolder(std::string_view folder, std::string path) {
  if (path.front() == '/' || folder.empty()) return path;
  // "./name" and "name" are the same entry of the folder.
  while (path.starts_with("./")) path.erase(0, 2);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  if (path != ".") out += path;
  return out;
}

}  // namespace

std::vector<std::string> LaunchPaths(std::string_view launchArgs, std::string_view folder) {
  std::vector<std::string> args = SplitCommandLineArguments(launchArgs);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Only the first argument can be the switch; a later --gui is taken as a path.
    if (i == 0 && text::EqualsIgnoreAsciiCase(args[i], "--gui")) continue;
    if (args[i].empty()) continue;
    paths.push_back(BelowFolder(folder, std::move(args[i])));
  }
  return paths;
}

}  // namespace quarrow::host
