// Reading a filled-in printf text back against its format, so that a text
// recorded in one language can be written in another with the same values.
// Only the directives the message texts use are known: %d, %u, %s, %ls,
// %lu, and %% for a percent sign. Pure logic.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// The values that fill format's directives to give text exactly, in order;
// nothing when text is not an instance of format. A numeric directive takes
// only an optional '-' and digits; a string directive takes the shortest
// text after which the rest still matches (the last one takes all that is
// left before the format's closing literal).
std::optional<std::vector<std::string>> MatchFormat(std::string_view format, std::string_view text);

// format with its directives replaced by values, in order (a directive
// without a value becomes empty); %% becomes %.
std::string FillFormat(std::string_view format, const std::vector<std::string>& values);

// Whether format holds a directive at all.
bool HasDirective(std::string_view format);

}  // namespace quarrow
