#include "host/gtk/helper_rendering.h"

#include "platform/helper_environment.h"

namespace quarrow::host {

void ChooseHelperRendering() {
  // The page is painted without the GPU (the view's hardware acceleration
  // policy is "never"), yet the DMA-BUF renderer would still open the GPU
  // devices and start EGL on the main thread while the web context is made,
  // before the web process is launched. Shared-memory frames need none of it.
  quarrow::platform::SetForHelperProcesses("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

}  // namespace quarrow::host
