// The media host in a process of its own, for tests that flood it, starve
// it of descriptors and weigh its memory.
//
//   quarrow_test_media_host FOLDER [NOFILE]
//
// Maps FOLDER and prints its base URL as one line. NOFILE, when given,
// lowers the descriptor limit first. Commands on standard input, one a
// line, each answered with one line:
//   hog      open /dev/null until no descriptor is left  -> "hogged N"
//   release  close them again                            -> "released"
// The host ends when its standard input closes.
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/gtk/media_server.h"

namespace {

struct Helper {
  GMainLoop* loop = nullptr;
  std::string input;
  std::vector<int> hogged;

  void Reply(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

  void Run(const std::string& command) {
    if (command == "hog") {
      for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        hogged.push_back(fd);
      }
      Reply("hogged " + std::to_string(hogged.size()));
    } else if (command == "release") {
      for (const int fd : hogged) ::close(fd);
      hogged.clear();
      Reply("released");
    }
  }

  gboolean OnInput() {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      g_main_loop_quit(loop);
      return G_SOURCE_REMOVE;
    }
    input.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
      Run(input.substr(0, end));
      input.erase(0, end + 1);
    }
    return G_SOURCE_CONTINUE;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2) {
    const auto limit = static_cast<rlim_t>(std::strtoul(argv[2], nullptr, 10));
    const rlimit nofile{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &nofile) != 0) return 3;
  }

  quarrow::host::MediaServer media;
  if (!media.Start()) return 4;
  std::optional<quarrow::host::MediaMapResult> mapped;
  media.MapFolder(argv[1], [&](const quarrow::host::MediaMapResult& r) { mapped = r; });
  while (!mapped) g_main_context_iteration(nullptr, TRUE);
  if (!mapped->ok) return 5;

  Helper helper;
  helper.loop = g_main_loop_new(nullptr, FALSE);
  g_unix_fd_add(
      STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer data) { return static_cast<Helper*>(data)->OnInput(); }, &helper);
  helper.Reply(mapped->baseUrl);
  g_main_loop_run(helper.loop);
  g_main_loop_unref(helper.loop);
  media.Stop();
  return 0;
}
