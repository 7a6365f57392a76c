/*
 * Builds the page from the built-in assets, then tries to mirror it into the user's data folder.
 * Title and tool name are read from the text after the icon has been put in. The folder field is
 * filled in last, so every early return hands back a page that can still be served inline.
 */
#include "host/gtk/page_files.h"

#include <glib.h>

#include <string_view>

#include "base/messages.h"
#include "host/gtk/embedded_assets.h"
#include "host/gtk/user_folders.h"
#include "host/page_assembly.h"

namespace quarrow::host {

namespace {

constexpr int kPageResourceId = 100;

// The page as text: invalid UTF-8 becomes U+FFFD, a byte-order mark stays.
std::string DecodePage(std::string_view bytes) {
  // An empty view may hold a null pointer, which g_utf8_make_valid does not accept.
  if (bytes.empty()) return {};
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text = valid ? valid : "";
  g_free(valid);
  return text;
}

}  // namespace

PageFiles AssemblePageFiles(const HostConfig& config, const HostNames& names) {
  PageFiles page;
  page.text = DecodePage(config.pageResourceId == kPageResourceId ? assets::PageHtml() : std::string_view());
  const std::string iconUrl = IconDataUrl(config.iconFileResourceId > 0 ? assets::IconFile() : std::string_view());
  page.text = ReplaceAppIcon(page.text, iconUrl);
  page.title = messages::Translated(ReadPageTitle(page.text));
  page.toolExeName = config.toolExeName.empty() ? ReadPageMeta(page.text, "tool-cli") : config.toolExeName;

  if (!config.pageFolderEnabled || page.text.empty()) return page;
  const std::string home = UserDataHome();
  if (home.empty()) return page;
  const std::string candidate = home + "/" + names.appName + "/web";
  if (!MakeFolders(candidate)) return page;
  WriteFileIfDifferent(candidate + "/index.html", page.text);
  if (!IsRegularFile(candidate + "/index.html")) return page;
  WriteFileIfDifferent(candidate + "/app.js", assets::BridgeScript());
  WriteFileIfDifferent(candidate + "/app.css", assets::SharedCss());
  // The folder counts as usable only once both the page and its stylesheet are on disk; otherwise
  // the caller falls back to inline text.
  if (IsRegularFile(candidate + "/app.css")) page.folder = candidate;
  return page;
}

}  // namespace quarrow::host
