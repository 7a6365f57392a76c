// Names the host derives from the executable's own file name, so a renamed
// copy runs as a separate tool (own instance socket, settings key and
// folders). Pure logic, no OS call.
#pragma once

#include <string>
#include <string_view>

namespace quarrow::host {

inline constexpr std::string_view kFallbackAppName = "WebView2Tool";

// The file name part of exePath, cut before its last dot unless that dot is
// the first character ("a/Tool.x64.bin" -> "Tool.x64", ".bin" stays).
// An empty result gives kFallbackAppName.
std::string AppNameFromExePath(std::string_view exePath);

struct HostNames {
  std::string appName;
  std::string className;         // windowClass, plus "." + appName with single instance
  std::string splashClassName;   // className + ".Splash"
  std::string instanceName;      // "Caskel.Single." + appName: the instance socket's name
  std::string settingsKey;       // "Software\Tamsel\" + appName
  std::string userDataSubfolder; // relative to the per-user data folder
};

HostNames DeriveHostNames(std::string_view exePath, std::string_view windowClass,
                          std::string_view userDataSubfolder, bool singleInstance);

}  // namespace quarrow::host
