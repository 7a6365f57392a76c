// Temporary placeholder until the per-file view's classification lands.
#include "platform/process_class.h"

namespace quarrow::platform {

ProcessClass ClassifyProcess(uint32_t) { return {}; }

}  // namespace quarrow::platform
