#include "platform/local_time.h"

namespace quarrow::platform {

bool LocalTimeOf(std::time_t t, std::tm& out) {
  // localtime_r alone may keep a zone read earlier; tzset picks up TZ as it
  // is now.
  tzset();
  return localtime_r(&t, &out) != nullptr;
}

}  // namespace quarrow::platform
