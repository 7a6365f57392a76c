/*
 * Builds every name by concatenation, mostly around the executable's base name. Folders play no
 * part, so two executables with the same base name in different folders share the instance name
 * and settings key.
 */
#include "host/host_names.h"

namespace quarrow::host {

std::string AppNameFromExePath(std::string_view exePath) {
  std::string_view name = exePath;
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
  // ".tool" stays whole because of dot > 0; the name is therefore empty only when the path is
  // empty or ends in a slash.
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  if (name.empty()) return std::string(kFallbackAppName);
  return std::string(name);
}

HostNames DeriveHostNames(std::string_view exePath, std::string_view windowClass,
                          std::string_view userDataSubfolder, bool singleInstance) {
  HostNames names;
  names.appName = AppNameFromExePath(exePath);
  names.className = windowClass.empty() ? std::string("Hollin.WebView2ToolHost") : std::string(windowClass);
  // Has to run before the splash name is made, which extends the finished class name.
  if (singleInstance) names.className += "." + names.appName;
  names.splashClassName = names.className + ".Splash";
  names.instanceName = "Caskel.Single." + names.appName;
  names.settingsKey = "Software\\Tamsel\\" + names.appName;
  // On this system the web view's data lives beside the page folder.
  names.userDataSubfolder =
      userDataSubfolder.empty() ? names.appName + "/webkit" : std::string(userDataSubfolder);
  return names;
}

}  // namespace quarrow::host
