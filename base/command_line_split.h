// Splits a command text into arguments with the quoting rules the page's
// quote() and the host's launch arguments rely on:
//
//  * blanks and tabs outside quotes separate arguments; leading blanks give
//    an empty first argument, trailing blanks are ignored;
//  * the first argument is a program name: double quotes group blanks and
//    are dropped, backslashes are plain characters;
//  * in later arguments 2n backslashes before a double quote give n
//    backslashes and the quote opens or closes a quoted run; 2n+1
//    backslashes before a quote give n backslashes and a literal quote;
//    backslashes not before a quote stay as they are;
//  * inside a quoted run, two double quotes in a row give one literal quote
//    and end the run;
//  * a quoted run left open at the end ends with the text.
//
// The text ends at its first NUL character. Pure logic, no OS call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace quarrow
