// Entry of builds made without the GUI toolkit (QUARROW_WITH_HOST=OFF).
#include <cstdio>

#include "host/host_config.h"

namespace quarrow::host {

int RunHost(const HostConfig&) {
  std::fputs("quarrow: the graphical face is not available in this build\n", stderr);
  return 2;
}

}  // namespace quarrow::host
