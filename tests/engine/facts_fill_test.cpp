// FillProcessFacts on real processes: only empty fields are filled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "engine/owner_model.h"
#include "engine/process_facts.h"

namespace quarrow {
namespace {

std::string OwnExe() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

const uint32_t kSelf = static_cast<uint32_t>(getpid());

TEST(FactsFill, EmptyRecordGetsImageNameAndStartTime) {
  LockOwner owner;
  FillProcessFacts(kSelf, owner);
  ASSERT_TRUE(owner.exe.has_value());
  EXPECT_EQ(*owner.exe, OwnExe());
  EXPECT_EQ(owner.name.str(), OwnExe().substr(OwnExe().rfind('/') + 1));
  EXPECT_NE(owner.startTime, 0u);
}

TEST(FactsFill, FieldsAlreadySetAreKept) {
  LockOwner named;
  named.name = "cups";  // a name from the per-file view wins
  named.startTime = 42;
  FillProcessFacts(kSelf, named);
  EXPECT_EQ(named.name.str(), "cups");
  EXPECT_EQ(named.startTime, 42u);
  ASSERT_TRUE(named.exe.has_value());
  EXPECT_EQ(*named.exe, OwnExe());

  LockOwner withExe;
  withExe.exe = "/opt/other";
  FillProcessFacts(kSelf, withExe);
  EXPECT_EQ(*withExe.exe, "/opt/other");
  EXPECT_TRUE(withExe.name.empty());  // the name comes only with a freshly read image path
  EXPECT_NE(withExe.startTime, 0u);
}

TEST(FactsFill, MissingProcessLeavesTheRecordAlone) {
  for (const uint32_t pid : {0u, 4294967295u, static_cast<uint32_t>(INT_MAX)}) {
    LockOwner owner;
    owner.name = "kept";
    FillProcessFacts(pid, owner);
    EXPECT_EQ(owner.name.str(), "kept");
    EXPECT_FALSE(owner.exe.has_value());
    EXPECT_EQ(owner.startTime, 0u);
  }
}

}  // namespace
}  // namespace quarrow
