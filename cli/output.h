#pragma once

#include <string_view>

namespace quarrow::cli {

// Writes the bytes to standard output as they are (UTF-8, LF line ends).
void WriteOut(std::string_view bytes);
void FlushOut();

}  // namespace quarrow::cli
