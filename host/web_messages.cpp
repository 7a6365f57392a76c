/*
 * Recognises the page's plain text commands and builds the JSON texts sent back to it. The parsers
 * match a fixed prefix and return nullopt for text that is not theirs, so a caller can try one
 * after another. The builders join literal JSON pieces and send strings through AppendQuoted,
 * string lists through AppendPathList and flags through Bool. Nothing is kept between calls, so
 * they may be called in any order.
 */
#include "host/web_messages.h"

#include "base/hex_digit.h"
#include "host/json_fields.h"

namespace quarrow::host {

namespace {

// Every string value in the replies passes through here, so that a quote or backslash in a path or
// id is escaped instead of ending the JSON string early.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  out += JsonEscapeText(text);
  out += '"';
}

// The comma goes before each element but the first, so an empty list gives [] and no trailing
// comma can appear.
void AppendPathList(std::string& out, const std::vector<std::string>& paths) {
  out += '[';
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ',';
    AppendQuoted(out, paths[i]);
  }
  out += ']';
}

const char* Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

std::optional<uint32_t> ThemeColorFromMessage(std::string_view text) {
  if (!text.starts_with("__theme:")) return std::nullopt;
  // The comparison is exact and case-sensitive: "__theme:LIGHT" or a bare "__theme:" gives the
  // dark colour, not nullopt.
  return text == "__theme:light" ? kLightThemeColor : kDarkThemeColor;
}

std::optional<BorderCommand> BorderCommandFromMessage(std::string_view text) {
  constexpr std::string_view kPrefix = "__border:";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = text.substr(kPrefix.size());
  if (rest == "reset") return BorderCommand{true, 0};
  // The length check must come before the loop, which reads rest[0] to rest[5] without further
  // bounds checks.
  if (rest.size() != 6) return std::nullopt;
  uint32_t rgb[3] = {};
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigitValue(rest[static_cast<std::size_t>(i) * 2]);
    const int lo = HexDigitValue(rest[static_cast<std::size_t>(i) * 2 + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    rgb[i] = static_cast<uint32_t>(hi * 16 + lo);
  }
  // Red goes in the lowest byte, the reverse of the text order: "3366CC" is read as 0x33, 0x66,
  // 0xCC and becomes 0x00CC6633.
  return BorderCommand{false, rgb[0] | (rgb[1] << 8) | (rgb[2] << 16)};
}

PickMode PickModeFrom(std::string_view mode, std::string_view kind) {
  // kind counts only when mode is empty; an unknown mode opens one file even if kind is "folder".
  if (mode.empty()) return kind == "folder" ? PickMode::Folder : PickMode::Open;
  if (mode == "save") return PickMode::Save;
  if (mode == "folder") return PickMode::Folder;
  if (mode == "multi") return PickMode::Multi;
  return PickMode::Open;
}

bool IsWebUrl(std::string_view url) {
  auto startsIgnoringCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      // Only A to Z are folded, independent of locale, so the prefixes passed in must be lower
      // case.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsIgnoringCase("http://") || startsIgnoringCase("https://");
}

std::string PickReply(std::string_view id, bool canceled, const std::vector<std::string>& paths) {
  std::string out = "{\"type\":\"pick\",\"id\":";
  AppendQuoted(out, id);
  out += ",\"cancel\":";
  out += Bool(canceled);
  out += ",\"path\":";
  // "path" repeats the first entry of "paths" and is an empty string when there is none. canceled
  // does not clear either of them; the caller passes an empty list if none should be sent.
  AppendQuoted(out, paths.empty() ? std::string_view() : std::string_view(paths.front()));
  out += ",\"paths\":";
  AppendPathList(out, paths);
  out += '}';
  return out;
}

std::string ActionReply(std::string_view id, bool ok) {
  std::string out = "{\"type\":\"action\",\"id\":";
  AppendQuoted(out, id);
  out += ",\"ok\":";
  out += Bool(ok);
  out += '}';
  return out;
}

std::string WinprefReply(std::string_view id, bool saveSize, bool savePos) {
  std::string out = "{\"type\":\"action\",\"id\":";
  AppendQuoted(out, id);
  out += ",\"ok\":true,\"saveSize\":";
  out += Bool(saveSize);
  out += ",\"savePos\":";
  out += Bool(savePos);
  out += '}';
  return out;
}

std::string ClipboardReply(std::string_view id, bool ok, std::string_view text) {
  std::string out = "{\"type\":\"clipboard\",\"id\":";
  AppendQuoted(out, id);
  out += ",\"ok\":";
  out += Bool(ok);
  out += ",\"text\":";
  AppendQuoted(out, text);
  out += '}';
  return out;
}

std::string MapFolderReply(std::string_view id, bool ok, std::string_view host, std::string_view baseUrl,
                           std::string_view message) {
  std::string out = "{\"type\":\"result\",\"id\":";
  AppendQuoted(out, id);
  out += ",\"ok\":";
  out += Bool(ok);
  // A reply carries either host and baseUrl or message; the arguments of the other case are
  // ignored.
  if (ok) {
    out += ",\"host\":";
    AppendQuoted(out, host);
    out += ",\"baseUrl\":";
    AppendQuoted(out, baseUrl);
  } else {
    out += ",\"message\":";
    AppendQuoted(out, message);
  }
  out += '}';
  return out;
}

std::string DropMessage(const std::vector<std::string>& paths) {
  std::string out = "{\"type\":\"drop\",\"paths\":";
  AppendPathList(out, paths);
  out += '}';
  return out;
}

std::string WindowStateMessage(bool maximized) {
  std::string out = "{\"type\":\"window\",\"maximized\":";
  out += Bool(maximized);
  out += '}';
  return out;
}

std::string LaunchMessage(std::string_view args, const std::vector<std::string>& paths) {
  std::string out = "{\"type\":\"launch\",\"args\":";
  AppendQuoted(out, args);
  out += ",\"paths\":";
  AppendPathList(out, paths);
  out += '}';
  return out;
}

}  // namespace quarrow::host
