// The dispatcher and the commands whose replies do not depend on a holder.
#include "uiservice/ui_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/query_run.h"
#include "base/shutdown_hook.h"
#include "uiservice/ui_commands.h"

namespace quarrow {
namespace {

using namespace quarrow::ui;

// The exit code of one command and the text it left in the output string.
struct Reply {
  int32_t code;
  std::string out;
};

// Runs one command line through the dispatcher. The output starts as "untouched", so a test can
// tell a command that wrote an empty reply from one that wrote nothing at all.
Reply Ui(const std::string& args, std::size_t capacity = 262144) {
  Reply r{0, "untouched"};
  r.code = RunUiCommand(args, r.out, capacity);
  return r;
}

constexpr const char* kNotUi = "{\"ok\":false,\"message\":\"仅支持 --ui 子命令；命令行请直接运行 quarrow --help\"}";

TEST(UiDispatch, RefusesTextsThatAreNotUiCommands) {
  // The marker has to be the very first thing in the text and a subcommand has to follow: leading
  // blanks, a missing marker and a marker on its own are all refused with code 2.
  for (const char* text : {"", "--ui", "   --ui state", "state", "query --paths /tmp", "--gui state"}) {
    const Reply r = Ui(text);
    EXPECT_EQ(r.code, 2) << '"' << text << '"';
    EXPECT_EQ(r.out, kNotUi) << '"' << text << '"';
  }
}

TEST(UiDispatch, MarkerAndSubcommandIgnoreAsciiCase) {
  EXPECT_EQ(Ui("--UI CANCEL").out, "{\"ok\":true,\"canceled\":true}");
  // A quoted marker is accepted, and the extra option does not change the outcome. Only the codes
  // are compared, since what there is to copy depends on the queries run before.
  EXPECT_EQ(Ui("\"--Ui\" CopyText --x").code, Ui("--ui copytext").code);
  const Reply unknown = Ui("--ui querx");
  // A known marker with an unknown subcommand gives 1, which sets it apart from the 2 for texts
  // that are no UI command.
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.out, "{\"ok\":false,\"message\":\"未知子命令\"}");
}

TEST(UiDispatch, TinyBuffersKeepTheExitCode) {
  // Room for the terminating NUL only: the reply is emptied, but the code still tells success from
  // failure.
  const Reply one = Ui("--ui cancel", 1);
  EXPECT_EQ(one.code, 0);
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(Ui("--ui nope", 1).code, 1);
  EXPECT_EQ(Ui("--ui cancel", 12).out, "");  // cut, it would be no JSON: nothing instead
  // Zero capacity is refused as a call, with code 2 and the string left alone, unlike the capacity
  // of 1 above.
  const Reply none = Ui("--ui cancel", 0);
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "untouched");
}

TEST(UiProgress, IdleOutsideAQueryAndIdleAgainAfterOne) {
  const std::string idle = "{\"ok\":true,\"running\":false,\"phase\":\"idle\",";
  // rfind with position 0 tests for a prefix; the counters that follow are left open because
  // earlier queries in this process may have changed them.
  EXPECT_EQ(Ui("--ui progress").out.rfind(idle, 0), 0u) << Ui("--ui progress").out;
  // The progress record is shared by the whole process, so the test can pose as a running scan by
  // setting it directly, with no query and no second thread.
  RunningQueryProgress().Enter(QueryPhase::kDescriptorScan);
  RunningQueryProgress().processes.store(12);
  EXPECT_EQ(Ui("--ui progress").out,
            "{\"ok\":true,\"running\":true,\"phase\":\"scan\",\"processes\":12,\"descriptors\":0,\"matched\":0}");
  // The path does not exist, so the query is refused early. Even this way out has to reset the
  // phase, or the page would go on showing a running scan.
  Ui("--ui query --paths \"/nonexistent/quarrow-progress\"");
  EXPECT_EQ(Ui("--ui progress").out.rfind(idle, 0), 0u) << "a query leaves the phase idle";
}

TEST(UiDispatch, HookCancelsQueriesEvenAfterARefusedCall) {
  // A call without room is refused, yet the shutdown hook must be in place after it.
  Ui("--ui cancel", 0);
  // Clears the flag, so that the 1 found below can only come from the hook. The same is done
  // before CancelRunningQuery is tried.
  ui::QueryCancelFlag().exchange(0);
  quarrow::host::CallShutdownHook();
  EXPECT_EQ(ui::QueryCancelFlag().load(), 1);
  ui::QueryCancelFlag().exchange(0);
  CancelRunningQuery();
  EXPECT_EQ(ui::QueryCancelFlag().load(), 1);
}

TEST(UiDispatch, CancelRaisesTheFlagWithoutAQuery) {
  // Starts from a cleared flag, as other tests in this process raise it too.
  ui::QueryCancelFlag().exchange(0);
  const Reply r = Ui("--ui cancel");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(ui::QueryCancelFlag().load(), 1);
}

TEST(UiQuery, RefusalsAnswerTheirOwnShapeAndAreKept) {
  const std::string missing = "/nonexistent-quarrow-dir/none.txt";
  // Takes the expected words from the resolver itself, so the test checks that the message is
  // passed on and does not depend on its wording.
  const std::string resolverMessage = ResolveQueryPath(missing).message;
  ASSERT_FALSE(resolverMessage.empty());
  struct Case {
    std::string args;
    std::string error;
  };
  // No --paths at all and a text of nothing but separators get the same answer; the third case has
  // a path, but one that cannot be resolved.
  const Case cases[] = {
      {"--ui query", "请先选择或拖入要查询的文件、目录或卷。"},
      {"--ui query --paths \" ;; ; \r\n\"", "请先选择或拖入要查询的文件、目录或卷。"},
      {"--ui query --paths " + missing, resolverMessage},
  };
  for (const auto& c : cases) {
    const Reply r = Ui(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    // The query's own reply carries has as false at the end, while the state reply below shows the
    // same refusal with has true at the front.
    EXPECT_EQ(r.out, "{\"ok\":false,\"error\":\"" + c.error +
                         "\",\"paths\":[],\"owners\":[],\"stats\":{\"rmMs\":0,\"handleMs\":0,\"handlesTotal\":0,"
                         "\"fileHandles\":0,\"probed\":0,\"matched\":0,\"accessDenied\":0,\"timedOut\":false,"
                         "\"unavailable\":false,\"totalMs\":0,\"uninspected\":0},\"ownerCount\":0,\"has\":false}")
        << c.args;
    // state shows the refusal as a query that has run.
    EXPECT_EQ(Ui("--ui state").out,
              "{\"ok\":true,\"has\":true,\"error\":\"" + c.error +
                  "\",\"paths\":[],\"owners\":[],\"stats\":{\"rmMs\":0,\"handleMs\":0,\"handlesTotal\":0,"
                  "\"fileHandles\":0,\"probed\":0,\"matched\":0,\"accessDenied\":0,\"timedOut\":false,"
                  "\"unavailable\":false,\"totalMs\":0,\"uninspected\":0},\"ownerCount\":0}")
        << c.args;
    // A refused query leaves no owners, so there is no table to copy even though state has
    // something to show.
    const Reply copy = Ui("--ui copytext");
    EXPECT_EQ(copy.code, 1);
    EXPECT_EQ(copy.out, "{\"ok\":false,\"message\":\"没有可复制的结果。\"}");
  }
}

TEST(UiActions, PidAndPathValidation) {
  struct Case {
    std::string args;
    int32_t code;
    std::string out;
  };
  const std::string self = std::to_string(getpid());
  // Without a usable number the reply has no pid field; process 1 is a valid number, so it is
  // named and then refused as protected. The own number followed by "xyz" must count as missing:
  // read up to its first letter, it would be aimed at this test process. Close replies carry
  // windows as -1 when nothing was sent, kill replies have no such field.
  const Case cases[] = {
      {"--ui close", 1, "{\"ok\":false,\"windows\":-1,\"message\":\"缺少有效的 --pid\"}"},
      {"--ui close --pid 0", 1, "{\"ok\":false,\"windows\":-1,\"message\":\"缺少有效的 --pid\"}"},
      {"--ui close --pid -5", 1, "{\"ok\":false,\"windows\":-1,\"message\":\"缺少有效的 --pid\"}"},
      {"--ui close --pid abc", 1, "{\"ok\":false,\"windows\":-1,\"message\":\"缺少有效的 --pid\"}"},
      {"--ui close --pid 1", 1,
       "{\"ok\":false,\"pid\":1,\"windows\":-1,\"message\":\"该进程受系统保护，无法发送关闭请求。\"}"},
      {"--ui close --pid " + self + "xyz", 1, "{\"ok\":false,\"windows\":-1,\"message\":\"缺少有效的 --pid\"}"},
      {"--ui kill --pid", 1, "{\"ok\":false,\"message\":\"缺少有效的 --pid\"}"},
      {"--ui kill --pid 0", 1, "{\"ok\":false,\"message\":\"缺少有效的 --pid\"}"},
      {"--ui reveal", 1, "{\"ok\":false,\"message\":\"缺少 --path\"}"},
      {"--ui reveal --path \"\"", 1, "{\"ok\":false,\"message\":\"缺少 --path\"}"},
  };
  for (const auto& c : cases) {
    const Reply r = Ui(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  // Ending this very process is refused with the engine's message.
  const Reply self_kill = Ui("--ui kill --pid " + self);
  EXPECT_EQ(self_kill.code, 1);
  // Checks the reply only up to the start of the message, whose words belong to the engine. The
  // next check makes sure that it does not claim the process was ended.
  EXPECT_NE(self_kill.out.find("\"pid\":" + self + ",\"message\":\""), std::string::npos) << self_kill.out;
  EXPECT_EQ(self_kill.out.find("已结束进程"), std::string::npos);
}

// Points the per-user settings store at a fresh folder for one test.
class UiConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quarrow-uiconfig-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may make the pointer from getenv invalid.
    if (old != nullptr) saved_ = old;
    hadOld_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  // Puts the variable back first and then deletes the folder. The error code overload keeps a
  // failed removal from throwing out of the teardown.
  void TearDown() override {
    if (hadOld_) {
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
  std::string saved_;
  // Tells an unset variable from an empty one; saved_ is an empty string in both cases.
  bool hadOld_ = false;
};

TEST_F(UiConfig, GetGivesDefaultsThenStoredValues) {
  EXPECT_EQ(Ui("--ui config").out, "{\"ok\":true,\"IncludeHandles\":0,\"HandleTimeoutMs\":8000}");
  EXPECT_EQ(Ui("--ui config GET").out, "{\"ok\":true,\"IncludeHandles\":0,\"HandleTimeoutMs\":8000}");
  // A positive number is stored as 1. The key is found in any letter case and echoed as it was
  // typed, while get lists it in its own spelling.
  EXPECT_EQ(Ui("--ui config set includehandles 7").out, "{\"ok\":true,\"key\":\"includehandles\",\"value\":1}");
  // Text after the digits is ignored, so "3000ms" is read as 3000.
  EXPECT_EQ(Ui("--ui config set HandleTimeoutMs 3000ms").out,
            "{\"ok\":true,\"key\":\"HandleTimeoutMs\",\"value\":3000}");
  EXPECT_EQ(Ui("--ui config get").out, "{\"ok\":true,\"IncludeHandles\":1,\"HandleTimeoutMs\":3000}");
  EXPECT_EQ(Ui("--ui config set IncludeHandles 0").code, 0);
  EXPECT_EQ(Ui("--ui config get").out, "{\"ok\":true,\"IncludeHandles\":0,\"HandleTimeoutMs\":3000}");
}

TEST_F(UiConfig, SetClampsOrRefusesValues) {
  struct Case {
    std::string args;
    std::string out;
  };
  const std::string usage = "{\"ok\":false,\"message\":\"用法：config set IncludeHandles|HandleTimeoutMs <值>\"}";
  const std::string positive = "{\"ok\":false,\"message\":\"HandleTimeoutMs 需要正整数\"}";
  const std::string zeroOrOne = "{\"ok\":false,\"message\":\"IncludeHandles 需要 0 或 1\"}";
  // All cases write to the same store, so the order matters for the last check. A time-out of 100
  // is raised to 500 and a huge one lowered to 120000, but zero, negative numbers and text without
  // digits are refused instead of clamped. For IncludeHandles a negative number or a word is
  // refused, and a missing value brings the usage text.
  const Case cases[] = {
      {"set HandleTimeoutMs 100", "{\"ok\":true,\"key\":\"HandleTimeoutMs\",\"value\":500}"},
      {"set handletimeoutms 99999999999", "{\"ok\":true,\"key\":\"handletimeoutms\",\"value\":120000}"},
      {"set HandleTimeoutMs 0", positive},
      {"set HandleTimeoutMs -20", positive},
      {"set HandleTimeoutMs abc", positive},
      {"set HandleTimeoutMs \"\"", positive},
      {"set IncludeHandles -1", zeroOrOne},
      {"set IncludeHandles on", zeroOrOne},
      {"set IncludeHandles", usage},
      {"set", usage},
      {"set Zoom 1", "{\"ok\":false,\"message\":\"未知配置键\"}"},
      {"delete IncludeHandles 1", "{\"ok\":false,\"message\":\"config 只支持 get/set\"}"},
  };
  for (const auto& c : cases) {
    const Reply r = Ui("--ui config " + c.args);
    EXPECT_EQ(r.out, c.out) << c.args;
    // The expected code is derived from the expected text: 0 if it starts with an ok reply,
    // otherwise 1.
    EXPECT_EQ(r.code, c.out.rfind("{\"ok\":true", 0) == 0 ? 0 : 1) << c.args;
  }
  // Refused values left the stored one alone.
  EXPECT_EQ(Ui("--ui config get").out, "{\"ok\":true,\"IncludeHandles\":0,\"HandleTimeoutMs\":120000}");
}

TEST_F(UiConfig, ColumnWidthsAreStoredClampedAndListedOnlyOnceSet) {
  const std::string positive = "{\"ok\":false,\"message\":\"列宽需要正整数\"}";
  const struct {
    std::string args;
    std::string out;
  } cases[] = {
      {"set colwidthpid 120", "{\"ok\":true,\"key\":\"colwidthpid\",\"value\":120}"},
      {"set ColWidthFile 5", "{\"ok\":true,\"key\":\"ColWidthFile\",\"value\":32}"},
      {"set ColWidthExe 90000", "{\"ok\":true,\"key\":\"ColWidthExe\",\"value\":2000}"},
      {"set ColWidthHow 0", positive},
      {"set ColWidthHow wide", positive},
      {"set ColWidthNothing 100", "{\"ok\":false,\"message\":\"未知配置键\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ui("--ui config " + c.args).out, c.out) << c.args;
  // In column order after the two options, under their own spelling.
  EXPECT_EQ(Ui("--ui config get").out,
            "{\"ok\":true,\"IncludeHandles\":0,\"HandleTimeoutMs\":8000,\"ColWidthFile\":32,\"ColWidthPid\":120,"
            "\"ColWidthExe\":2000}");
}

TEST_F(UiConfig, UnwritableStoreIsReported) {
  // /dev/null is not a folder, so nothing can be created below it, even as root. Saving reports
  // the failure while get still answers with the defaults. TearDown restores the variable, so this
  // override ends with the test.
  setenv("XDG_CONFIG_HOME", "/dev/null/cannot-be-a-folder", 1);
  EXPECT_EQ(Ui("--ui config set IncludeHandles 1").out, "{\"ok\":false,\"message\":\"无法写入注册表配置\"}");
  EXPECT_EQ(Ui("--ui config get").out, "{\"ok\":true,\"IncludeHandles\":0,\"HandleTimeoutMs\":8000}");
}

}  // namespace
}  // namespace quarrow
