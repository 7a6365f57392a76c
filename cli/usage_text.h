#pragma once

#include <string_view>

namespace quarrow::cli {

// The usage text of the command-line face, line ends included.
std::string_view UsageText();

}  // namespace quarrow::cli
