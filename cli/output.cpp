/*
 * Passes text on to the platform's standard output and keeps the first failure in one variable,
 * which silences later writes and decides what FlushOut and OutputFailureSeen return.
 */
#include "cli/output.h"

#include <cerrno>
#include <string>

#include "cli/control_escape.h"
#include "platform/console.h"

namespace quarrow::cli {

namespace {

// The first failure of standard output; the command line is one thread.
OutputFailure failure = OutputFailure::None;

// A later error never replaces the first, so EPIPE on a write still reads as ReaderGone after a
// failing flush.
void Remember(int error) {
  if (failure == OutputFailure::None) failure = error == EPIPE ? OutputFailure::ReaderGone : OutputFailure::Other;
}

}  // namespace

void WriteOut(std::string_view bytes) {
  if (bytes.empty() || failure != OutputFailure::None) return;
  int error = 0;
  if (!platform::WriteStandardOutput(bytes, error)) Remember(error);
}

void WriteOutShown(std::string_view text) {
  if (!HasControlByte(text)) return WriteOut(text);
  std::string shown;
  AppendEscapedControls(shown, text);
  WriteOut(shown);
}

bool FlushOut() {
  int error = 0;
  if (!platform::FlushStandardOutput(error)) Remember(error);
  return failure == OutputFailure::None;
}

OutputFailure OutputFailureSeen() { return failure; }

}  // namespace quarrow::cli
