/*
 * Reads the four locale variables from the environment; an unset one becomes an empty string, the
 * same as one set empty.
 */
#include "platform/locale_env.h"

#include <cstdlib>

namespace quarrow::platform {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

LocaleVariables LocaleVariablesFromEnvironment() {
  return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

}  // namespace quarrow::platform
