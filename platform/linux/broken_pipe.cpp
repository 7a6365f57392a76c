/*
 * Makes a write to a closed pipe fail with EPIPE instead of ending the process.
 */
#include "platform/broken_pipe.h"

#include <csignal>

namespace quarrow::platform {

void FailWritesToClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quarrow::platform
