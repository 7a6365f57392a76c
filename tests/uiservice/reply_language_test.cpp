// The --ui replies are read by the page and by scripts: their words are the
// same whichever language the user reads (the page translates them).
#include <gtest/gtest.h>

#include <string>

#include "base/language_choice.h"
#include "base/messages.h"
#include "uiservice/ui_command.h"

namespace quarrow {
namespace {

std::string Reply(Language language, const std::string& args) {
  messages::SetLanguage(language);
  std::string out;
  ui::RunUiCommand(args, out, 262144);
  messages::SetLanguage(Language::Chinese);
  return out;
}

TEST(UiReplyLanguage, RepliesKeepTheirChineseWordsInEnglish) {
  const struct {
    const char* args;
    const char* words;
  } cases[] = {
      {"state", "仅支持 --ui 子命令"},
      {"--ui querx", "未知子命令"},
      {"--ui close", "缺少有效的 --pid"},
      {"--ui config set Nope 1", "未知配置键"},
      {"--ui query --paths \"/nonexistent-quarrow-reply/x\" --handles 0 --timeout 1000",
       "路径不存在：/nonexistent-quarrow-reply/x"},
      {"--ui query --paths \"\" --handles 0 --timeout 1000", "请先选择或拖入要查询的文件、目录或卷。"},
  };
  for (const auto& c : cases) {
    const std::string english = Reply(Language::English, c.args);
    EXPECT_EQ(english, Reply(Language::Chinese, c.args)) << c.args;
    EXPECT_NE(english.find(c.words), std::string::npos) << c.args << " -> " << english;
  }
}

}  // namespace
}  // namespace quarrow
