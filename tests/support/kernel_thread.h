// A kernel thread to test against, found by looking rather than assumed to
// be PID 2: in a PID namespace (a container) none may be visible at all.
//
//   const auto kthread = quarrow::testsupport::FindKernelThread();
//   if (!kthread) QUARROW_CANNOT_RUN("no kernel thread is visible here");
#pragma once

#include <cstdint>
#include <optional>

namespace quarrow::testsupport {

// The lowest PID under /proc whose stat flags carry PF_KTHREAD.
std::optional<uint32_t> FindKernelThread();

}  // namespace quarrow::testsupport
