// The inverse of SplitCommandLine for the arguments after the program name:
// the launch arguments arrive as an argument vector and travel as one text
// (to the page, to a running instance, to a relaunch), so each argument is
// quoted such that splitting the text gives back exactly the same vector.
// Pure logic, no OS call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// One argument as it must appear after the program name: unchanged when it
// is not empty and holds no blank, tab, line break or quote; otherwise in
// double quotes with backslashes doubled where they precede a quote.
std::string QuoteCommandLineArgument(std::string_view arg);

// The arguments quoted and joined by single blanks ("" for none).
std::string JoinCommandLineArguments(const std::vector<std::string>& args);

// Splits text made by JoinCommandLineArguments (or typed by a user after a
// program name) back into arguments.
std::vector<std::string> SplitCommandLineArguments(std::string_view text);

}  // namespace quarrow
