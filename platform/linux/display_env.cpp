/*
 * Reads the environment anew on each call; an unset variable gives an empty string, like one set
 * to nothing.
 */
#include "platform/display_env.h"

#include <cstdlib>

namespace quarrow::platform {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

NamedDisplays DisplaysFromEnvironment() { return {Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"), Variable("GDK_BACKEND")}; }

}  // namespace quarrow::platform
