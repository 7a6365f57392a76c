// What a write to a pipe whose reader has gone does to this process.
#pragma once

namespace quarrow::platform {

// From now on such a write fails with EPIPE instead of ending the process
// by SIGPIPE, whatever disposition the process inherited, so the command
// line ends through its own exit path and exit code.
void FailWritesToClosedPipes();

}  // namespace quarrow::platform
