// The start-up record of the graphical face: everything that makes the
// generic tool host this program's host. Filled by the process entry,
// read-only afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace quarrow::host {

// Runs one task's argument text inside the process. The reply goes to out,
// cut to capacity - 1 UTF-16 units; the result is the task's exit code.
using InProcessRunner = int32_t (*)(std::string_view args, std::string& out, std::size_t capacity);

struct HostConfig {
  std::string windowClass = "Hollin.WebView2ToolHost";
  std::string defaultTitle = quarrow::messages::DefaultWindowTitle();
  std::string userDataSubfolder;
  std::string appHost = "app.local";
  std::string mediaHost = "media.local";
  std::string browserArguments;
  std::string toolExeName;
  std::string launchArgs;
  int32_t pageResourceId = 100;
  int32_t iconResourceId = 1;
  int32_t iconFileResourceId = 2;
  int32_t defaultWidth = 880;
  int32_t defaultHeight = 660;
  int32_t minWidth = 720;
  int32_t minHeight = 520;
  uint32_t backgroundColor = 0x181514;  // 0x00BBGGRR, that is #141518
  int32_t revealTimeoutMs = 5000;
  int32_t revealAfterNavigationMs = 1500;
  int32_t closeTimeoutMs = 2500;
  InProcessRunner runner = nullptr;
  bool confirmClose = true;
  bool pageFolderEnabled = true;
  bool singleInstance = true;
};

// RunHost's result when the toolkit cannot open a display: no window was
// made and nothing was written, so the caller can say what is missing.
inline constexpr int kHostNoDisplay = 4;

// Runs the whole graphical face on the calling thread; returns the process
// exit code, or kHostNoDisplay.
int RunHost(const HostConfig& config);

}  // namespace quarrow::host
