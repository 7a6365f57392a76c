// The locale variables of this process's environment.
#pragma once

#include "base/language_choice.h"

namespace quarrow::platform {

// LANGUAGE, LC_ALL, LC_MESSAGES and LANG; "" for unset ones.
LocaleVariables LocaleVariablesFromEnvironment();

}  // namespace quarrow::platform
