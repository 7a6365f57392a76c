// Start-up marks for the first-paint bench (bench/first_paint.py). Only when
// the variable QUARROW_STARTUP_TRACE names a descriptor that the bench
// opened for this process does a mark write one line, "label microseconds"
// on CLOCK_MONOTONIC, to it; otherwise marks do nothing.
#pragma once

#include <string_view>

namespace quarrow::host {

inline constexpr char kStartupTraceVariable[] = "QUARROW_STARTUP_TRACE";

bool StartupTracing();
void StartupMark(std::string_view label);

}  // namespace quarrow::host
