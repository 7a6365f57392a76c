// The custom URI scheme that serves the page folder: toolhost://<appHost>/<name>
// answers with the file <name> directly inside the folder, and
// toolhost://<appHost>/reply/<n> with a task reply waiting to be fetched
// (once); anything else with 404.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/served_reply.h"

namespace quarrow::host {

inline constexpr const char* kAppScheme = "toolhost";

// What the scheme serves; must outlive the web context.
struct AppSchemeSource {
  std::string appHost;
  std::string folder;  // empty: nothing is served
};

// The replies the scheme serves, one set for the window's process (main
// loop only).
ServedReplies& AppSchemeReplies();

// Registers the scheme on context as secure and CORS-enabled.
void ServeAppScheme(WebKitWebContext* context, const AppSchemeSource& source);

}  // namespace quarrow::host
