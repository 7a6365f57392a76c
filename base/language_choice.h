// Which of the two languages a user reads, decided from the locale
// variables alone. setlocale() is never asked: the locale named may not be
// generated on the machine (a minimal system often has only C.UTF-8), and
// the choice must still follow what the user set.
#pragma once

#include <string>
#include <string_view>

namespace quarrow {

enum class Language { Chinese, English };

// The variables as the environment holds them; an unset variable is "".
struct LocaleVariables {
  std::string language{};    // LANGUAGE: a priority list, "en_GB:zh"
  std::string lcAll{};       // LC_ALL
  std::string lcMessages{};  // LC_MESSAGES
  std::string lang{};        // LANG
};

// The locale of messages is the first non-empty of LC_ALL, LC_MESSAGES and
// LANG. When that is C or POSIX (with or without a codeset), or nothing is
// set, the texts are Chinese and LANGUAGE is not looked at. Otherwise the
// entries of LANGUAGE, then the locale itself, are tried in order: the
// first whose language is zh gives Chinese, en gives English. A locale of
// any other language, with no entry naming zh or en, reads English.
Language ChooseLanguage(const LocaleVariables& variables);

// "zh" or "en", as the page is told.
std::string_view LanguageTag(Language language);

}  // namespace quarrow
