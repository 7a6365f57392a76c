// Turning the page carried in the executable into the page the web view
// shows: the icon placeholder, the title and tool-name readers, the inline
// stylesheet of the fallback navigation, the error page and the scripts
// that run before any page script. Pure logic, no OS call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::host {

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string Base64Encode(std::string_view bytes);

// "data:image/x-icon;base64," + Base64 of the icon file; "" without bytes.
std::string IconDataUrl(std::string_view iconFileBytes);

// Replaces every "{{APP_ICON}}" by url, left to right, resuming after the
// inserted text (an empty url removes the placeholders).
std::string ReplaceAppIcon(std::string_view page, std::string_view url);

// Text between the first "<title>" and the next "</title>", untrimmed and
// undecoded; "" when either tag is missing.
std::string ReadPageTitle(std::string_view page);

// Content of the first name="NAME" ... content="VALUE" pair; "" when a
// piece is missing. name must come before content.
std::string ReadPageMeta(std::string_view page, std::string_view name);

// The page with <style id="__inlineAppCss">css</style> put before the first
// "</head>" (or in front of the whole page when there is none).
std::string InlineStylesheet(std::string_view page, std::string_view css);

// "#RRGGBB" (uppercase) of a 0x00BBGGRR colour.
std::string ColorHex(uint32_t colorRef);

// The page shown when the executable carries no page.
std::string ErrorPage(uint32_t themeColor);

// window.__toolExeName=...;window.__toolLaunchArgs=...;<bridge script>
std::string DocumentCreationScript(std::string_view toolExeName, std::string_view launchArgs,
                                   std::string_view bridgeScript);

// window.__toolLaunchArgs=...; (after a hand-over from a second start)
std::string LaunchArgsScript(std::string_view launchArgs);

// window.__toolLanguage="en"; the page's language ("zh" or "en"), set
// before any page script runs.
std::string LanguageScript(std::string_view languageTag);

}  // namespace quarrow::host
