// Temporary entry until the GTK backend lands: the graphical face is not
// available yet.
#include <cstdio>

#include "host/host_config.h"

namespace WebView2ToolHost {

int RunHost(const HostConfig&) {
  std::fputs("quarrow: the graphical face is not available in this build\n", stderr);
  return 2;
}

}  // namespace WebView2ToolHost
