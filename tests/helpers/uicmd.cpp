// Test driver for the --ui command service: runs one command text through
// RunUiCommand in this process, prints the reply on standard output and
// exits with the command's exit code.
//
//   uicmd [--capacity N] "--ui <command> ..."
#include <cstdio>
#include <cstdlib>
#include <string>

#include "uiservice/ui_command.h"

int main(int argc, char** argv) {
  std::size_t capacity = 262144;
  int i = 1;
  if (i + 1 < argc && std::string(argv[i]) == "--capacity") {
    capacity = static_cast<std::size_t>(std::strtoull(argv[i + 1], nullptr, 10));
    i += 2;
  }
  if (i + 1 != argc) {
    std::fprintf(stderr, "usage: uicmd [--capacity N] \"--ui <command> ...\"\n");
    return 64;
  }
  std::string out;
  const int32_t code = quarrow::ui::RunUiCommand(argv[i], out, capacity);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return code;
}
