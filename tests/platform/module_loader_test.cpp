// Loading a shared object from bytes in memory: images that are not
// loadable give an error text, no entry, and leave no descriptor behind.
#include <dirent.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/module_loader.h"

namespace {

// The count includes the "." and ".." entries and the descriptor opendir itself uses. That surplus
// is the same on each call, so only the difference between two counts means anything.
int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

TEST(ModuleLoader, ImagesThatCannotLoadReportWhyAndKeepNoDescriptor) {
  // The data starts like an ELF file but stops at 40 bytes, short of the 64 a 64-bit ELF header
  // takes, so it gets past a check of the first bytes alone.
  std::vector<unsigned char> truncatedElf = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
  truncatedElf.resize(40, 0);
  const std::string text = "not a shared object\n";
  const struct {
    const char* name;
    std::vector<unsigned char> image;
    const char* errorPart;
  } cases[] = {
      {"empty", {}, "empty"},
      {"text", std::vector<unsigned char>(text.begin(), text.end()), "dlopen"},
      {"truncated ELF header", truncatedElf, "dlopen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting afresh for each case ties a leaked descriptor to the image that caused it.
    const int before = OpenDescriptorCount();
    const quarrow::platform::ModuleEntry entry =
        quarrow::platform::LoadModuleFromMemory(c.image, "quarrow-test-module", "quarrow_gui_main");
    EXPECT_EQ(entry.address, nullptr);
    EXPECT_NE(entry.error.find(c.errorPart), std::string::npos) << entry.error;
    EXPECT_EQ(entry.error.find('\n'), std::string::npos) << entry.error;
    EXPECT_EQ(OpenDescriptorCount(), before);
  }
}

}  // namespace
