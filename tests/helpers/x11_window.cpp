// A test X11 client with real top-level windows, so tests can find and
// close them. It connects to $DISPLAY, creates its window, prints
// "ready <pid> <window id>" and then runs until its standard input reaches
// end of file. When asked to close through WM_DELETE_WINDOW it prints
// "deleted <window id>" and exits with 0.
//
//   --unmapped   create the window but never map it
//   --no-delete  do not list WM_DELETE_WINDOW in WM_PROTOCOLS
//   --framed     put the client inside a frame window, as a reparenting
//                window manager does (WM_STATE on the client only)
//   --churn      keep creating and destroying mapped windows until stdin
//                ends, so that windows vanish while others look at them
//   --watch-root create no window; print "close-request <window id>" for
//                every _NET_CLOSE_WINDOW request sent to the root window
//                (what a window manager would receive)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

struct Options {
  bool unmapped = false;
  bool noDelete = false;
  bool framed = false;
  bool churn = false;
  bool watchRoot = false;
};

void SetPid(Display* d, Window w) {
  const long pid = static_cast<long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

Window MakeWindow(Display* d, Window parent, int size) {
  return XCreateSimpleWindow(d, parent, 10, 10, static_cast<unsigned>(size), static_cast<unsigned>(size), 0, 0, 0);
}

bool StdinEnded(int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[256];
  return read(STDIN_FILENO, buf, sizeof buf) <= 0;
}

int Churn(Display* d, Atom wmDelete) {
  std::deque<Window> alive;
  std::printf("ready %d 0\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  for (;;) {
    const Window w = MakeWindow(d, DefaultRootWindow(d), 20);
    SetPid(d, w);
    XSetWMProtocols(d, w, &wmDelete, 1);
    XMapWindow(d, w);
    alive.push_back(w);
    if (alive.size() > 16) {
      XDestroyWindow(d, alive.front());
      alive.pop_front();
    }
    XFlush(d);
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);  // close requests are ignored here
    }
    if (StdinEnded(0)) return 0;
    usleep(500);
  }
}

int WatchRoot(Display* d) {
  const Atom netClose = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  std::printf("ready %d 0\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  const int xfd = ConnectionNumber(d);
  for (;;) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == netClose) {
        std::printf("close-request %lu\n", static_cast<unsigned long>(ev.xclient.window));
        std::fflush(stdout);
      }
    }
    pollfd fds[2] = {{xfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && StdinEnded(0)) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--unmapped") opt.unmapped = true;
    else if (a == "--no-delete") opt.noDelete = true;
    else if (a == "--framed") opt.framed = true;
    else if (a == "--churn") opt.churn = true;
    else if (a == "--watch-root") opt.watchRoot = true;
    else {
      std::fprintf(stderr, "x11_window: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x11_window: no display\n");
    return 2;
  }
  Atom wmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
  const Atom wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  if (opt.churn) return Churn(d, wmDelete);
  if (opt.watchRoot) return WatchRoot(d);

  Window parent = DefaultRootWindow(d);
  if (opt.framed) {
    parent = MakeWindow(d, parent, 120);  // the frame has no _NET_WM_PID
    XMapWindow(d, parent);
  }
  const Window w = MakeWindow(d, parent, 100);
  SetPid(d, w);
  XStoreName(d, w, "quarrow test window");
  if (!opt.noDelete) XSetWMProtocols(d, w, &wmDelete, 1);
  if (opt.framed) {
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    const long state[2] = {NormalState, None};
    XChangeProperty(d, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(state), 2);
  }
  if (!opt.unmapped) XMapWindow(d, w);
  XSync(d, False);
  std::printf("ready %d %lu\n", static_cast<int>(getpid()), static_cast<unsigned long>(w));
  std::fflush(stdout);

  const int xfd = ConnectionNumber(d);
  for (;;) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == ClientMessage && ev.xclient.window == w && ev.xclient.message_type == wmProtocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == wmDelete) {
        std::printf("deleted %lu\n", static_cast<unsigned long>(w));
        std::fflush(stdout);
        XCloseDisplay(d);
        return 0;
      }
    }
    pollfd fds[2] = {{xfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && StdinEnded(0)) break;
  }
  XCloseDisplay(d);
  return 0;
}
