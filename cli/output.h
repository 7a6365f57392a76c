#pragma once

#include <string_view>

namespace quarrow::cli {

// Writes the bytes to standard output (UTF-8 text, LF line ends, which the
// platform writes as the system's line ends).
// Once a write has failed nothing more is written.
void WriteOut(std::string_view bytes);

// Writes text from outside (a path, a message quoting one) with its
// control characters escaped, as the text report shows names.
void WriteOutShown(std::string_view text);

// False once a write or flush of standard output has failed.
bool FlushOut();

enum class OutputFailure { None, ReaderGone, Other };
OutputFailure OutputFailureSeen();

}  // namespace quarrow::cli
