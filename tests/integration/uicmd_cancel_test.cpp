// cancel while a query runs: the query answers with what it found so far,
// and the next query runs to the end again.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "uiservice/ui_command.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "uicmd_support.h"

namespace quarrow {
namespace {

using namespace quarrow::ui;

using quarrow::testsupport::HeldProcess;
using quarrow::testsupport::TempDir;
using namespace quarrow::uitest;

// A few folders: each path is checked in a child process of its own, which
// takes a while in sanitizer builds, and a cancel that lands while the
// paths are checked refuses them instead of stopping a running scan.
constexpr int kFolders = 8;
constexpr int kFilesPerFolder = 512;

TEST(UicmdCancel, StopsARunningQueryWithPartialOwners) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // Folders of 512 files each; one holder keeps the first file of every
  // folder.
  std::string pathText;
  std::vector<std::string> holderArgs = {QUARROW_HOLDER};
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = dir.path() + "/d" + std::to_string(f);
    std::filesystem::create_directory(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) std::ofstream(folder + "/f" + std::to_string(i));
    pathText += folder + ";";
    holderArgs.push_back("--open");
    holderArgs.push_back(folder + "/f0");
  }
  HeldProcess holder(holderArgs);
  ASSERT_TRUE(holder.ready()) << holder.error();
  // A generous time-out: only the cancel may cut these queries short.
  const std::string query = "--ui query --paths " + PageQuote(pathText) + " --handles 0 --timeout 120000";

  std::string full;
  ASSERT_EQ(RunUiCommand(query, full, 262144), 0) << full;
  ASSERT_EQ(NumberMember(full, "ownerCount"), kFolders) << full;

  // Cancel again and again from a second thread while the query runs: the
  // query forgets cancels sent before its start, so only the later ones stop it.
  std::atomic<bool> done{false};
  std::string partial;
  int32_t code = -1;
  std::thread runner([&] {
    code = RunUiCommand(query, partial, 262144);
    done = true;
  });
  // Failures are only collected while the runner thread lives: an
  // assertion that returned here would leave it joinable and terminate.
  std::string cancelReply;
  std::vector<int32_t> refusedCancels;
  while (!done) {
    const int32_t cancelCode = RunUiCommand("--ui cancel", cancelReply, 64);
    if (cancelCode != 0) refusedCancels.push_back(cancelCode);
    // Spaces the cancels out so the query thread gets to run between them.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  runner.join();
  ASSERT_TRUE(refusedCancels.empty()) << "cancel answered " << refusedCancels.front() << ": " << cancelReply;
  std::string state;
  RunUiCommand("--ui state", state, 262144);
  if (code == 1) {
    // The cancel came while the paths were still being checked (each check
    // is a child process, slow in sanitizer builds): they are refused as
    // cancelled (error 125), and state keeps that answer.
    const std::string cancelled = "（操作已取消，错误 " + std::to_string(ECANCELED) + "）";
    EXPECT_NE(partial.find(cancelled), std::string::npos) << partial;
    EXPECT_NE(state.find(cancelled), std::string::npos) << state;
  } else {
    EXPECT_EQ(code, 0) << partial;
    EXPECT_EQ(partial.rfind("{\"ok\":true,\"has\":true,\"error\":\"\",", 0), 0u) << partial;
    EXPECT_LT(NumberMember(partial, "ownerCount").value_or(kFolders), kFolders) << partial;
    // state keeps the partial result.
    EXPECT_EQ(state, partial);
  }

  // The next query runs to the end.
  std::string again;
  ASSERT_EQ(RunUiCommand(query, again, 262144), 0) << again;
  EXPECT_EQ(NumberMember(again, "ownerCount"), kFolders) << again;
}

}  // namespace
}  // namespace quarrow
