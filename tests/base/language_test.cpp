/*
 * Checks three steps between the user's locale and the words shown: choosing a language from the
 * locale variables, reading values back out of a formatted text, and turning recorded Chinese
 * texts into English with their values kept. The language set through messages is shared state, so
 * the tests that change it run in a fixture that puts Chinese back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format_match.h"
#include "base/language_choice.h"
#include "base/messages.h"

namespace quarrow {
namespace {

TEST(ChooseLanguage, FollowsTheLocaleVariablesAsGettextDoes) {
  struct Case {
    // Designated initialisers must follow declaration order, so the rows name language, lcAll,
    // lcMessages and lang in that sequence.
    LocaleVariables env;
    Language want;
  };
  const Language zh = Language::Chinese;
  const Language en = Language::English;
  // The first non-empty one of LC_ALL, LC_MESSAGES and LANG gives the locale. C and POSIX end the
  // choice at Chinese, with or without a charset suffix; for other locales LANGUAGE is read first,
  // so "fr:en_GB" skips fr and gives English.
  const std::vector<Case> cases = {
      {{}, zh},                                               // nothing set: the C locale
      {{.lang = "en_US.UTF-8"}, en},
      {{.lang = "zh_CN.UTF-8"}, zh},
      {{.lang = "zh_TW.Big5"}, zh},
      {{.lang = "C.UTF-8"}, zh},
      {{.lang = "POSIX"}, zh},
      {{.lang = "C"}, zh},
      {{.lcAll = "C", .lang = "en_US.UTF-8"}, zh},             // LC_ALL first
      {{.lcAll = "en_GB.UTF-8", .lang = "zh_CN.UTF-8"}, en},
      {{.lcMessages = "en_GB.UTF-8", .lang = "zh_CN.UTF-8"}, en},  // then LC_MESSAGES
      {{.lcAll = "", .lcMessages = "", .lang = "en_US.UTF-8"}, en},  // empty counts as unset
      {{.language = "zh_CN:en", .lang = "en_US.UTF-8"}, zh},   // LANGUAGE leads a real locale
      {{.language = "fr:en_GB", .lang = "zh_CN.UTF-8"}, en},   // its first known entry wins
      {{.language = "fr:de", .lang = "zh_CN.UTF-8"}, zh},      // none known: the locale's own
      {{.language = "en", .lang = "C.UTF-8"}, zh},             // but never over C
      {{.language = "en", .lcAll = "POSIX"}, zh},
      {{.lang = "de_DE.UTF-8"}, en},                           // no catalogue: English
      {{.lang = "en_US.UTF-8@euro"}, en},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLanguage(c.env), c.want) << "LANGUAGE=" << c.env.language << " LC_ALL=" << c.env.lcAll
                                             << " LC_MESSAGES=" << c.env.lcMessages << " LANG=" << c.env.lang;
  }
}

TEST(FormatMatch, ReadsTheValuesBackAndRefillsThem) {
  struct Case {
    const char* format;
    const char* text;
    // One text per directive, in order, numbers included; %% yields no value.
    std::vector<std::string> values;
  };
  // A string directive may be empty and stops at the first place where the next literal fits:
  // "%s/%s" on "a/b/c" gives "a" and "b/c", because the last directive takes the rest.
  const std::vector<Case> matches = {
      {"路径不存在：%ls", "路径不存在：/tmp/a b", {"/tmp/a b"}},
      {"路径不存在：%ls", "路径不存在：", {""}},
      // The value holds the literal that follows the directive.
      {"无法访问路径（错误 %d）：%ls", "无法访问路径（错误 13）：/x（错误 1）：y", {"13", "/x（错误 1）：y"}},
      {"进程 PID %u 在 %d 秒内", "进程 PID 42 在 -5 秒内", {"42", "-5"}},
      {"%s/%s", "a/b/c", {"a", "b/c"}},
      {"100%% 完成 %d", "100% 完成 7", {"7"}},
  };
  for (const Case& c : matches) {
    const auto values = MatchFormat(c.format, c.text);
    // Ends the test before an empty result is dereferenced below.
    ASSERT_TRUE(values.has_value()) << c.format << " | " << c.text;
    EXPECT_EQ(*values, c.values) << c.format;
    EXPECT_EQ(FillFormat(c.format, *values), c.text) << c.format;
  }
  // A number needs at least one digit, the literals must agree, and the format must cover the
  // whole text: the full stop left over in the last row is enough to refuse it.
  const std::vector<std::pair<const char*, const char*>> misses = {
      {"结束进程失败（错误 %d）", "结束进程失败（错误 x）"},
      {"结束进程失败（错误 %d）", "结束进程失败（错误 ）"},
      {"路径不存在：%ls", "路径为空"},
      {"占用: %d 个进程", "占用: 3 个进程。"},
  };
  for (const auto& [format, text] : misses) EXPECT_FALSE(MatchFormat(format, text).has_value()) << text;
}

class Translated : public ::testing::Test {
 protected:
  // Runs even after a failed assertion, so a test that stops early cannot leave English set for
  // the tests that follow.
  void TearDown() override { messages::SetLanguage(Language::Chinese); }
};

TEST_F(Translated, RecordedTextsReadInEnglishWithTheirValues) {
  messages::SetLanguage(Language::English);
  // The third path contains "）：", which is also literal text in the error formats, and must come
  // back untouched. A text that fits no known format is returned unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"读", "read"},
      {"系统服务", "System service"},
      {"路径不存在：/srv/数据）：x", "No such path: /srv/数据）：x"},
      {"无法访问路径（权限不足，错误 5）：/root/a", "Cannot access the path (permission denied, error 5): /root/a"},
      {"拒绝结束本程序自己的进程（PID 4242）", "Refusing to end this program's own process (PID 4242)"},
      {"不在目录里的文字", "不在目录里的文字"},
      {"", ""},
  };
  for (const auto& [recorded, english] : cases) EXPECT_EQ(messages::Translated(recorded), english) << recorded;
  // The untranslated section stays the source text in English too.
  EXPECT_STREQ(messages::untranslated::AppTypeService(), "系统服务");
  EXPECT_STREQ(messages::AppTypeService(), "System service");
}

TEST_F(Translated, ChineseLeavesEveryTextAsItIs) {
  messages::SetLanguage(Language::Chinese);
  EXPECT_EQ(messages::Translated("路径不存在：/a"), "路径不存在：/a");
  EXPECT_STREQ(messages::AppTypeService(), "系统服务");
  EXPECT_STREQ(messages::ReportNoOwners(), "占用: 无\n");
}

}  // namespace
}  // namespace quarrow
