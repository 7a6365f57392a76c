// The page <-> host message texts: recognising the plain text commands and
// building the JSON replies. The dispatcher that acts on them lives with
// the window code; everything here is pure logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::host {

inline constexpr uint32_t kDarkThemeColor = 0x181514;   // #141518
inline constexpr uint32_t kLightThemeColor = 0xF9F5F3;  // #F3F5F9

// "__theme:light" gives the light colour; any other "__theme:" text the
// dark one. nullopt when text is not a theme message.
std::optional<uint32_t> ThemeColorFromMessage(std::string_view text);

struct BorderCommand {
  bool reset = false;
  uint32_t color = 0;  // 0x00BBGGRR, when not reset
};
// "__border:reset" or "__border:RRGGBB" (hex digits of either case);
// nullopt for anything else.
std::optional<BorderCommand> BorderCommandFromMessage(std::string_view text);

enum class PickMode { Open, Multi, Folder, Save };
// The dialog mode: `mode` when given ("save", "folder", "multi", anything
// else opens one file), else "folder" when kind is exactly "folder".
PickMode PickModeFrom(std::string_view mode, std::string_view kind);

// http:// or https://, the scheme compared ignoring ASCII case.
bool IsWebUrl(std::string_view url);

// {"type":"pick","id":"ID","cancel":B,"path":"FIRST","paths":[...]}
std::string PickReply(std::string_view id, bool canceled, const std::vector<std::string>& paths);
// {"type":"action","id":"ID","ok":B}
std::string ActionReply(std::string_view id, bool ok);
// {"type":"action","id":"ID","ok":true,"saveSize":B,"savePos":B}
std::string WinprefReply(std::string_view id, bool saveSize, bool savePos);
// {"type":"clipboard","id":"ID","ok":B,"text":"TEXT"}
std::string ClipboardReply(std::string_view id, bool ok, std::string_view text);
// {"type":"result","id":"ID","ok":true,"host":"HOST","baseUrl":"URL"} or
// {"type":"result","id":"ID","ok":false,"message":"TEXT"}
std::string MapFolderReply(std::string_view id, bool ok, std::string_view host, std::string_view baseUrl,
                           std::string_view message);
// {"type":"drop","paths":[...]}
std::string DropMessage(const std::vector<std::string>& paths);
// {"type":"window","maximized":B}: the window's state, for the page's
// maximise button.
std::string WindowStateMessage(bool maximized);
// {"type":"launch","args":"ARGS","paths":[...]}: the paths are those the
// page is to query at once (none for a launch it has already been given).
std::string LaunchMessage(std::string_view args, const std::vector<std::string>& paths);

}  // namespace quarrow::host
