// The graphical host with a runner that also understands a few test-only
// commands, so end-to-end tests can make commands that take a known time:
//   --ui test-sleep MS     sleeps, then answers {"slept":MS}
//   --ui test-touch PATH   creates PATH (proves that a command ran)
//   --ui test-big N        answers {"ok":true,"items":[...]} with N items
//                          "<index>é<byte 0xFF>" (a large reply of text
//                          that is not all valid UTF-8)
// Every other command goes to the real UI command service. The host code
// is the product's; only the runner and two settings differ:
// QUARROW_E2E_NO_CONFIRM=1 closes without asking the page first.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "host/host_config.h"
#include "base/command_line_quote.h"
#include "uiservice/ui_command.h"

namespace {

int32_t TestRunner(std::string_view args, std::string& out, std::size_t capacity) {
  const auto words = quarrow::SplitCommandLineArguments(args);
  if (words.size() == 3 && words[0] == "--ui" && words[1] == "test-sleep") {
    const int ms = std::atoi(words[2].c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    out = "{\"slept\":" + std::to_string(ms) + "}";
    return 0;
  }
  if (words.size() == 3 && words[0] == "--ui" && words[1] == "test-touch") {
    std::ofstream(words[2]) << "ran\n";
    out = "{\"ok\":true}";
    return 0;
  }
  if (words.size() == 3 && words[0] == "--ui" && words[1] == "test-big") {
    const int n = std::atoi(words[2].c_str());
    out = "{\"ok\":true,\"items\":[";
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += ',';
      out += "\"" + std::to_string(i) + "\xC3\xA9\xFF\"";
    }
    out += "]}";
    return 0;
  }
  return quarrow::ui::RunUiCommand(args, out, capacity);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  quarrow::host::HostConfig config;
  config.launchArgs = quarrow::JoinCommandLineArguments(args);
  config.runner = &TestRunner;
  if (const char* v = std::getenv("QUARROW_E2E_NO_CONFIRM"); v && std::string_view(v) == "1") config.confirmClose = false;
  return quarrow::host::RunHost(config);
}
