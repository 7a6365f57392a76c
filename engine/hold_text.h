// Words and texts for how a holder holds its object and which locks it
// holds: machine words for the JSON documents and --ui replies (never
// translated), human texts for the reports and the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"

namespace quarrow {

// "fd", "mmap", "cwd", "root", "exe", "socket", "deleted", in that order.
std::vector<std::string_view> HowWords(uint32_t ways);
// "read", "write", "read-write", "append", "path-only".
std::string_view DescriptorModeWord(DescriptorMode mode);
// "code", "library", "data": an executable mapping of the process's own
// executable is its code, of any other file a library.
std::vector<std::string_view> MapKindWords(const LockOwner& owner);
// "FLOCK", "POSIX", "OFD".
std::string_view LockKindWord(LockKind kind);

// Short text: "写 (fd 3)", "映射", "工作目录", pieces joined.
std::string HowShortText(const LockOwner& owner);
// Full text, one way per line (no line end after the last).
std::string HowDetailText(const LockOwner& owner);
// The same appended to out, with lineBreak between the ways.
void AppendHowDetailText(std::string& out, const LockOwner& owner, std::string_view lineBreak);
// "" or "锁: 写, 整个文件", several locks joined.
std::string LockText(const LockOwner& owner);
// "" or the systemd unit of a service holder ("nginx.service").
std::string ServiceUnit(const LockOwner& owner);

}  // namespace quarrow
