/*
 * Picks a language by comparing the leading part of locale names. ChooseLanguage first settles the
 * message locale, which may already decide the answer, and only then lets Recognise test the
 * LANGUAGE entries and, last, that locale. The views passed around point into the caller's
 * variables, so no text is copied.
 */
#include "base/language_choice.h"

namespace quarrow {

namespace {

// "en_US.UTF-8@euro" -> "en"; "C.UTF-8" -> "C".
std::string_view LanguagePart(std::string_view locale) {
  const auto end = locale.find_first_of("_.@");
  return end == std::string_view::npos ? locale : locale.substr(0, end);
}

bool IsPlainLocale(std::string_view locale) {
  const std::string_view language = LanguagePart(locale);
  return language == "C" || language == "POSIX";
}

// English or Chinese when the entry names one of them.
bool Recognise(std::string_view entry, Language& out) {
  const std::string_view language = LanguagePart(entry);
  if (language == "zh") {
    out = Language::Chinese;
    return true;
  }
  if (language == "en") {
    out = Language::English;
    return true;
  }
  return false;
}

}  // namespace

Language ChooseLanguage(const LocaleVariables& variables) {
  std::string_view locale = variables.lcAll;
  if (locale.empty()) locale = variables.lcMessages;
  if (locale.empty()) locale = variables.lang;
  if (locale.empty() || IsPlainLocale(locale)) return Language::Chinese;

  Language found = Language::English;
  std::string_view list = variables.language;
  // Entries that Recognise rejects, empty ones included, are passed over. With lang "de_DE" and
  // the list "fr:en_GB:zh", fr is skipped and en_GB gives English before zh is reached.
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    if (Recognise(entry, found)) return found;
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  if (Recognise(locale, found)) return found;
  return Language::English;
}

std::string_view LanguageTag(Language language) { return language == Language::English ? "en" : "zh"; }

}  // namespace quarrow
