/*
 * Prepares page text and startup scripts by plain string search and concatenation, without parsing
 * HTML. One group of functions edits or reads the page: icon replacement, title and meta readers,
 * stylesheet insertion. Another builds script text that sets globals on window, with values quoted
 * by JsonQuoteAscii. The functions keep no state, and the readers return an empty string when a
 * marker is missing.
 */
#include "host/page_assembly.h"

#include <array>
#include <cstddef>

#include "base/messages.h"
#include "host/json_fields.h"

namespace quarrow::host {

namespace {
constexpr std::string_view kIconPlaceholder = "{{APP_ICON}}";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Each started group of three bytes takes four characters, so 4 bytes reserve (4 + 2) / 3 * 4 =
  // 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Three bytes form one 24-bit number that is cut into four 6-bit indexes, highest first.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                       (uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                       uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes are left; the missing ones count as zero bits and '=' marks their places. "M"
  // (0x4D) gives indexes 19 and 16, hence "TQ==".
  if (rest > 0) {
    uint32_t v = uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) v |= uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string IconDataUrl(std::string_view iconFileBytes) {
  if (iconFileBytes.empty()) return {};
  return "data:image/x-icon;base64," + Base64Encode(iconFileBytes);
}

// The search runs over page and never over out, so a placeholder inside url would not be expanded
// again.
std::string ReplaceAppIcon(std::string_view page, std::string_view url) {
  std::string out;
  out.reserve(page.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t at = page.find(kIconPlaceholder, from);
    if (at == std::string_view::npos) break;
    out.append(page.substr(from, at - from));
    out.append(url);
    from = at + kIconPlaceholder.size();
  }
  out.append(page.substr(from));
  return out;
}

std::string ReadPageTitle(std::string_view page) {
  constexpr std::string_view kOpen = "<title>";
  const std::size_t open = page.find(kOpen);
  if (open == std::string_view::npos) return {};
  const std::size_t start = open + kOpen.size();
  const std::size_t close = page.find("</title>", start);
  if (close == std::string_view::npos) return {};
  return std::string(page.substr(start, close - start));
}

// Matches raw text, so the attributes must use double quotes and the exact letter case. The value
// comes back with HTML entities undecoded.
std::string ReadPageMeta(std::string_view page, std::string_view name) {
  std::string pattern = "name=\"";
  pattern += name;
  pattern += '"';
  const std::size_t at = page.find(pattern);
  if (at == std::string_view::npos) return {};
  constexpr std::string_view kContent = "content=\"";
  const std::size_t content = page.find(kContent, at);
  if (content == std::string_view::npos) return {};
  const std::size_t start = content + kContent.size();
  const std::size_t end = page.find('"', start);
  if (end == std::string_view::npos) return {};
  return std::string(page.substr(start, end - start));
}

// Placed at the end of the head, the block follows styles declared there and wins over them at
// equal specificity. css goes in verbatim, so it must not contain "</style>", which would end the
// block early.
std::string InlineStylesheet(std::string_view page, std::string_view css) {
  std::string block = "<style id=\"__inlineAppCss\">";
  block += css;
  block += "</style>";
  const std::size_t head = page.find("</head>");
  if (head == std::string_view::npos) return block + std::string(page);
  std::string out(page.substr(0, head));
  out += block;
  out += page.substr(head);
  return out;
}

std::string ColorHex(uint32_t colorRef) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  // Red sits in the lowest byte, so reading from there upwards gives RGB order: 0x00332211 becomes
  // "#112233". The masks keep each channel below 256 and both digit indexes below 16.
  const std::array<uint32_t, 3> channels = {colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF};
  std::string out = "#";
  for (const uint32_t c : channels) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string ErrorPage(uint32_t themeColor) {
  return "<body style='background:" + ColorHex(themeColor) +
         ";color:#eee;font:14px sans-serif;display:flex;align-items:center;justify-content:center'>" +
         quarrow::messages::PageResourceMissing() + "</body>";
}

// The bridge script comes last so that both globals are set when it runs. It is inserted as code,
// unquoted, unlike the two values.
std::string DocumentCreationScript(std::string_view toolExeName, std::string_view launchArgs,
                                   std::string_view bridgeScript) {
  std::string script = "window.__toolExeName=";
  script += JsonQuoteAscii(toolExeName);
  script += ";window.__toolLaunchArgs=";
  script += JsonQuoteAscii(launchArgs);
  script += ';';
  script += bridgeScript;
  return script;
}

// Assigns the same global as DocumentCreationScript, replacing its value in a page already loaded;
// the two names must stay in step.
std::string LaunchArgsScript(std::string_view launchArgs) {
  return "window.__toolLaunchArgs=" + JsonQuoteAscii(launchArgs) + ";";
}

std::string LanguageScript(std::string_view languageTag) {
  return "window.__toolLanguage=" + JsonQuoteAscii(languageTag) + ";";
}

}  // namespace quarrow::host
