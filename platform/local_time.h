// Calendar time in the user's time zone.
#pragma once

#include <ctime>

namespace quarrow::platform {

// The local calendar time of t, in the time zone as it is set now (TZ
// included); false when t cannot be converted.
bool LocalTimeOf(std::time_t t, std::tm& out);

}  // namespace quarrow::platform
