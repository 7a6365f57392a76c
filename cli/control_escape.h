// Control characters in text from outside (file names, process names,
// messages that quote paths) shown as escapes in the text report, so a name
// can neither fake report lines nor drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace quarrow::cli {

// True when text holds a C0 control byte (0x00-0x1F) or DEL (0x7F).
bool HasControlByte(std::string_view text);

// Appends text with every control byte escaped: "\n", "\t", "\r", the
// others as "\x1b" (two lowercase hex digits). Every other byte, a
// backslash or a byte that is not UTF-8 included, is appended as it is.
void AppendEscapedControls(std::string& out, std::string_view text);

// Appends text as the report shows it: unchanged unless it holds a control
// byte, which costs only the check.
inline void AppendShown(std::string& out, std::string_view text) {
  if (HasControlByte(text)) [[unlikely]] {
    AppendEscapedControls(out, text);
  } else {
    out.append(text);
  }
}

// The same as a new string.
std::string Shown(std::string_view text);

}  // namespace quarrow::cli
