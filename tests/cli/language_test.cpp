// The command-line face in the language the locale variables choose, and
// the documents scripts read in the same words whatever the language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/language_choice.h"
#include "base/messages.h"
#include "cli/text_report.h"
#include "engine/process_facts.h"
#include "support/owner_fixtures.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quarrow::cli {
namespace {

using testsupport::RunProcess;

// The executable run with exactly these variables (and nothing else).
testsupport::ProcessResult RunWith(const std::vector<std::string>& env, std::vector<std::string> args) {
  std::vector<std::string> argv = {"env", "-i"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(QUARROW_EXE);
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

TEST(CommandLineLanguage, TheVariablesChooseTheLanguageOfReportAndUsage) {
  struct Case {
    std::vector<std::string> env;
    bool english;
  };
  // None of these locales needs to be generated on the machine.
  const std::vector<Case> cases = {
      {{"LANG=en_US.UTF-8"}, true},
      {{"LANG=zh_CN.UTF-8"}, false},
      {{"LANG=C.UTF-8"}, false},
      {{}, false},
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, false},
      {{"LC_MESSAGES=en_GB.UTF-8", "LANG=zh_CN.UTF-8"}, true},
      {{"LANGUAGE=zh_CN", "LANG=en_US.UTF-8"}, false},
      {{"LANGUAGE=en", "LANG=C.UTF-8"}, false},
  };
  const std::string missing = "/nonexistent-quarrow-language/file";
  for (const Case& c : cases) {
    std::string label;
    for (const auto& v : c.env) label += v + " ";

    const auto report = RunWith(c.env, {"--path", missing});
    EXPECT_EQ(report.exitCode, 2) << label;
    EXPECT_EQ(report.out, c.english ? "[error] No such path: " + missing + "\n" : "[错误] 路径不存在：" + missing + "\n")
        << label;

    const auto usage = RunWith(c.env, {"--help"});
    EXPECT_EQ(usage.out.rfind(c.english ? "Orvanta 1.0.0 - which processes hold a file open\n\nUsage:\n"
                                        : "Orvanta 1.0.0 - 文件占用查询\n\n用法:\n",
                              0),
              0u)
        << label << usage.out;

    const auto unknown = RunWith(c.env, {"--no-such-option"});
    EXPECT_EQ(unknown.out.rfind(c.english ? "[error] unknown argument: --no-such-option\n"
                                          : "[错误] 未知参数: --no-such-option\n",
                                0),
              0u)
        << label << unknown.out;
  }
}

TEST(CommandLineLanguage, TheJsonDocumentIsTheSameInEveryLanguage) {
  const testsupport::TempDir dir;
  const std::vector<std::string> args = {"--path", "/nonexistent-quarrow-language/file", "--path", dir.Write("unheld"),
                                         "--json"};
  // One road for both runs: left to itself, each run picks its road from
  // the load of the moment.
  auto english = RunWith({"LANG=en_US.UTF-8", "QUARROW_ROAD=proc"}, args);
  auto chinese = RunWith({"LANG=zh_CN.UTF-8", "QUARROW_ROAD=proc"}, args);
  // Times, and the processes that ended while a walk read them, differ from
  // run to run; everything else must not.
  for (auto* out : {&english.out, &chinese.out}) {
    for (const char* key : {"\"totalMs\":", "\"rmMs\":", "\"handleMs\":", "\"uninspected\":"}) {
      for (auto at = out->find(key); at != std::string::npos; at = out->find(key, at + 1)) {
        const auto end = out->find_first_not_of("0123456789", at + std::char_traits<char>::length(key));
        out->replace(at, end - at, key);
      }
    }
  }
  EXPECT_EQ(english.out, chinese.out);
  EXPECT_EQ(english.exitCode, chinese.exitCode);
  EXPECT_NE(english.out.find("\"路径不存在：/nonexistent-quarrow-language/file\""), std::string::npos) << english.out;
}

class EnglishReport : public ::testing::Test {
 protected:
  void SetUp() override { messages::SetLanguage(Language::English); }
  void TearDown() override { messages::SetLanguage(Language::Chinese); }
};

// The labels and failures kept in Chinese in the records are shown in
// English by the text report.
TEST_F(EnglishReport, RecordedLabelsAndFailuresAreTranslated) {
  OwnerList owners;
  testsupport::AddOwner(owners, 77, "/srv/b.db",
                        {.name = "tail",
                         .exe = "/usr/bin/tail",
                         .appType = kAppTypeOrdinary,
                         .handleType = "File",
                         .access = "读|写",
                         .sources = kSourceRestartManager | kSourceHandleView,
                         .handleCount = 1});
  QueryStats stats;
  const std::vector<std::string> paths = {"/srv/b.db"};
  const std::vector<std::string> failures = {"无法访问路径（权限不足，错误 5）：/root/x"};
  QueryReport report;
  report.targetPaths = &paths;
  report.failureMessages = &failures;
  report.ok = true;
  report.owners = &owners;
  report.stats = &stats;
  const std::string text = QueryReportText(report);
  for (const char* want : {"Path: /srv/b.db\n", "[error] Cannot access the path (permission denied, error 5): /root/x\n",
                           "Held by: 1 processes (1 records)\n", "Type: Ordinary process    Restartable: no\n",
                           "Source: File view + descriptors    Descriptors: File / read|write (1)\n",
                           "Time: total 0 ms, file view 0 ms, descriptors 0 ms\n"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n--- in ---\n" << text;
  }
  EXPECT_EQ(text.find_first_of("\xe4\xe5\xe6\xe7\xe8\xe9"), std::string::npos) << "Chinese left in:\n" << text;
}

}  // namespace
}  // namespace quarrow::cli
