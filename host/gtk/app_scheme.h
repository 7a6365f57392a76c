// The custom URI scheme that serves the page folder: toolhost://<appHost>/<name>
// answers with the file <name> directly inside the folder, anything else
// with 404.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quarrow::host {

inline constexpr const char* kAppScheme = "toolhost";

// What the scheme serves; must outlive the web context.
struct AppSchemeSource {
  std::string appHost;
  std::string folder;  // empty: nothing is served
};

// Registers the scheme on context as secure and CORS-enabled.
void ServeAppScheme(WebKitWebContext* context, const AppSchemeSource& source);

}  // namespace quarrow::host
