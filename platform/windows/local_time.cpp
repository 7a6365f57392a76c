/*
 * Converts a time to local calendar fields, applying the current time zone settings first.
 */
#include "platform/local_time.h"

namespace quarrow::platform {

bool LocalTimeOf(std::time_t t, std::tm& out) {
  _tzset();
  return localtime_s(&out, &t) == 0;
}

}  // namespace quarrow::platform
