// The process's own arguments and standard streams, for the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarrow::platform {

// The arguments after the program name, as UTF-8.
std::vector<std::string> ProcessArguments(int argc, char** argv);

// Writes UTF-8 text to standard output, each line ending as the system's
// text files do. False on a failed write; error then receives the errno
// (EPIPE when the reader has gone) or 0 when none was reported.
bool WriteStandardOutput(std::string_view text, int& error);
// Pushes out what is still buffered; the same result as a write.
bool FlushStandardOutput(int& error);

// One message for standard error, written as WriteStandardOutput would;
// a failure is ignored (there is nowhere left to report it).
void WriteStandardError(std::string_view text);

}  // namespace quarrow::platform
