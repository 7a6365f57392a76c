// The process entry keeps the GUI toolkit out of command-line runs and
// fails cleanly when the graphical face cannot be loaded.
#include <gtest/gtest.h>

#include <string>

#include "support/process_runner.h"

namespace {

using quarrow::testsupport::RunProcess;

// What the dynamic loader maps for the executable before main (the list
// ldd prints), with nothing run.
TEST(GraphicalFaceStart, ExecutableNeedsNoGuiToolkitLibrary) {
  const auto r = RunProcess({"env", "LD_TRACE_LOADED_OBJECTS=1", QUARROW_EXE});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  for (const char* library : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libsoup"}) {
    EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
  }
}

#if QUARROW_WITH_HOST
// A file size limit of zero makes writing the module's image fail (with
// SIGXFSZ ignored, write reports EFBIG): the run ends with one line on
// standard error and exit code 2, not a crash. A display must be named, or
// the module is not even tried.
TEST(GraphicalFaceStart, ModuleThatCannotBeLoadedGivesOneLineAndExitCode2) {
  const auto r = RunProcess({"sh", "-c", "trap '' XFSZ; ulimit -f 0; export DISPLAY=${DISPLAY:-:0}; exec \"$0\" --gui",
                             QUARROW_EXE},
                            {.stdinText = "", .cwd = "", .timeoutMs = 30000});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err.rfind("quarrow: cannot load the graphical face: ", 0), 0u) << r.err;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}
#endif

}  // namespace
