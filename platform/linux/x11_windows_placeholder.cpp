// Temporary placeholder until the X11 window code lands.
#include "platform/x11_windows.h"

namespace quarrow::platform {

bool HasViewableTopLevelWindow(uint32_t) { return false; }
int CloseTopLevelWindows(uint32_t) { return 0; }

}  // namespace quarrow::platform
