#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fd_scan.h"

namespace quarrow::platform {
namespace {

// Each way of opening a file must come back with the access mode that the
// access text is built from: read-only and O_PATH descriptors are answered
// from the /proc link's mode, writable ones from fdinfo (for O_APPEND).
TEST(FdFlags, EveryOpenModeIsReadBack) {
  char path[] = "/tmp/quarrow-fdflags-XXXXXX";
  const int made = mkstemp(path);
  ASSERT_GE(made, 0);
  close(made);
  struct Case {
    const char* name;
    int flags;
    int accessMode;  // O_RDONLY / O_WRONLY / O_RDWR, or -1 for O_PATH
    bool append;
  } cases[] = {
      {"read", O_RDONLY, O_RDONLY, false},
      {"write", O_WRONLY, O_WRONLY, false},
      {"read-write", O_RDWR, O_RDWR, false},
      {"append", O_WRONLY | O_APPEND, O_WRONLY, true},
      {"read-write append", O_RDWR | O_APPEND, O_RDWR, true},
      {"path only", O_PATH, -1, false},
  };
  int error = 0;
  const FdDirectory dir = FdDirectory::Open(static_cast<uint32_t>(getpid()), &error);
  ASSERT_TRUE(dir.valid()) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open(path, c.flags | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint32_t flags = 0xFFFFFFFF;
    EXPECT_EQ(dir.ReadFlags(fd, flags), 0);
    if (c.accessMode < 0) {
      EXPECT_NE(flags & static_cast<uint32_t>(O_PATH), 0u);
    } else {
      EXPECT_EQ(flags & static_cast<uint32_t>(O_PATH), 0u);
      EXPECT_EQ(flags & O_ACCMODE, static_cast<uint32_t>(c.accessMode));
      EXPECT_EQ((flags & static_cast<uint32_t>(O_APPEND)) != 0, c.append);
    }
    close(fd);
  }
  unlink(path);
}

}  // namespace
}  // namespace quarrow::platform
