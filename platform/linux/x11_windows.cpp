// Top-level X11 client windows of a process.
//
// This code runs in both faces; in the graphical one it runs on a worker
// thread while GDK owns its own X connection and has installed Xlib's one
// process-wide error handler. Every call therefore opens a private Display
// and closes it again, and never touches the process-wide handler: errors
// on the private connection (a window that vanishes between listing and
// reading gives BadWindow) are swallowed by per-connection hooks set with
// XESetWireToError, which Xlib consults before it would call the
// process-wide handler. Those hooks live in the private Display and die
// with it, so GDK's handling is never disturbed. libX11 1.8 turns on its
// thread support (XInitThreads) by itself when it is loaded, so a second
// connection on another thread is sound.
//
// Left as it is: if the X server goes away in the middle of a call, Xlib's
// process-wide I/O error handler runs, as it does for GDK's own connection.
#include "platform/x11_windows.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/x11_api.h"

namespace quarrow::platform {

namespace {

Bool IgnoreError(Display*, XErrorEvent*, xError*) { return False; }

// The loaded library; only called once a display is open, which needs it.
const X11Api& X() { return *LoadX11(); }

struct DisplayCloser {
  void operator()(Display* d) const {
    // Pending requests are flushed and their errors still go through the
    // hooks installed below.
    X().CloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr OpenPrivateDisplay() {
  // No display named: nothing to connect to, so no library to load.
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0' || LoadX11() == nullptr) return nullptr;
  DisplayPtr display(X().OpenDisplay(nullptr));
  if (!display) return display;
  // Every error code, core and extension alike (1..255), is ignored on
  // this connection; results are read from each call's return status.
  for (int code = 1; code <= 255; ++code) X().SetWireToError(display.get(), code, &IgnoreError);
  return display;
}

template <typename T>
struct XFreeDeleter {
  void operator()(T* p) const {
    if (p != nullptr) X().Free(p);
  }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter<T>>;

struct Atoms {
  Atom netWmPid = None;
  Atom wmState = None;
  Atom wmProtocols = None;
  Atom wmDeleteWindow = None;
  Atom netCloseWindow = None;
};

Atoms InternAtoms(Display* d) {
  // Only atoms that exist already: if _NET_WM_PID has never been interned,
  // no window can carry it.
  char names[][20] = {"_NET_WM_PID", "WM_STATE", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_CLOSE_WINDOW"};
  char* list[] = {names[0], names[1], names[2], names[3], names[4]};
  Atom found[5] = {None, None, None, None, None};
  X().InternAtoms(d, list, 5, True, found);
  return {found[0], found[1], found[2], found[3], found[4]};
}

std::vector<Window> Children(Display* d, Window w) {
  Window root = None;
  Window parent = None;
  Window* raw = nullptr;
  unsigned int count = 0;
  if (X().QueryTree(d, w, &root, &parent, &raw, &count) == 0) return {};
  const XPtr<Window> owned(raw);
  return std::vector<Window>(raw, raw + count);
}

bool HasProperty(Display* d, Window w, Atom property) {
  if (property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = X().GetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format,
                                           &items, &after, &data);
  const XPtr<unsigned char> owned(data);
  return status == Success && type != None;
}

// The client window inside a top-level window: the window itself or the
// first descendant with WM_STATE (a reparenting window manager puts the
// client inside a frame). Without a window manager nothing has WM_STATE
// and the top-level window is the client.
Window ClientWindow(Display* d, Window topLevel, Atom wmState) {
  if (wmState == None || HasProperty(d, topLevel, wmState)) return topLevel;
  std::vector<Window> pending = Children(d, topLevel);
  for (std::size_t i = 0; i < pending.size() && i < 4096; ++i) {
    if (HasProperty(d, pending[i], wmState)) return pending[i];
    const auto more = Children(d, pending[i]);
    pending.insert(pending.end(), more.begin(), more.end());
  }
  return topLevel;
}

// The _NET_WM_PID of a window, or 0 when it has none.
unsigned long WindowPid(Display* d, Window w, Atom netWmPid) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = X().GetWindowProperty(d, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &after, &data);
  const XPtr<unsigned char> owned(data);
  if (status != Success || type != XA_CARDINAL || format != 32 || items < 1 || data == nullptr) return 0;
  // Format-32 data arrives as an array of C longs.
  return *reinterpret_cast<const unsigned long*>(static_cast<const void*>(data));
}

bool IsViewableClient(Display* d, Window w) {
  XWindowAttributes attrs{};
  if (X().GetWindowAttributes(d, w, &attrs) == 0) return false;
  // Menus, tooltips and other override-redirect popups are not client
  // windows; input-only windows show nothing.
  return attrs.map_state == IsViewable && attrs.override_redirect == False && attrs.c_class == InputOutput;
}

// Every viewable top-level client window of pid, on every screen.
// Every viewable top-level client window, on every screen, with the PID
// its _NET_WM_PID names (windows without one are left out).
struct PidWindow {
  Window window;
  unsigned long pid;
};
std::vector<PidWindow> ViewableClients(Display* d, const Atoms& atoms) {
  std::vector<PidWindow> found;
  if (atoms.netWmPid == None) return found;
  for (int screen = 0; screen < ScreenCount(d); ++screen) {
    for (const Window top : Children(d, RootWindow(d, screen))) {
      const Window client = ClientWindow(d, top, atoms.wmState);
      const unsigned long pid = WindowPid(d, client, atoms.netWmPid);
      if (pid != 0 && IsViewableClient(d, client)) found.push_back({client, pid});
    }
  }
  return found;
}

std::vector<Window> ViewableClientWindows(Display* d, const Atoms& atoms, uint32_t pid) {
  std::vector<Window> windows;
  for (const PidWindow& pw : ViewableClients(d, atoms)) {
    if (pw.pid == pid) windows.push_back(pw.window);
  }
  return windows;
}

bool ListsDeleteProtocol(Display* d, Window w, Atom wmDeleteWindow) {
  if (wmDeleteWindow == None) return false;
  Atom* protocols = nullptr;
  int count = 0;
  if (X().GetWMProtocols(d, w, &protocols, &count) == 0) return false;
  const XPtr<Atom> owned(protocols);
  for (int i = 0; i < count; ++i) {
    if (protocols[i] == wmDeleteWindow) return true;
  }
  return false;
}

void SendDeleteWindow(Display* d, Window w, const Atoms& atoms) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = atoms.wmProtocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(atoms.wmDeleteWindow);
  ev.xclient.data.l[1] = CurrentTime;
  X().SendEvent(d, w, False, NoEventMask, &ev);
}

// Asks the window manager to close the window (EWMH); the source
// indication 2 says the request comes from a pager-like tool.
void SendNetCloseWindow(Display* d, Window root, Window w, Atom netCloseWindow) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = netCloseWindow;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = 2;
  X().SendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

Window RootOf(Display* d, Window w) {
  XWindowAttributes attrs{};
  if (X().GetWindowAttributes(d, w, &attrs) == 0 || attrs.root == None) return DefaultRootWindow(d);
  return attrs.root;
}

}  // namespace

namespace {

// The PIDs of every viewable top-level client window, sorted.
std::vector<uint32_t> ViewableWindowPids() {
  std::vector<uint32_t> pids;
  const DisplayPtr display = OpenPrivateDisplay();
  if (!display) return pids;
  for (const PidWindow& pw : ViewableClients(display.get(), InternAtoms(display.get()))) {
    if (pw.pid <= UINT32_MAX) pids.push_back(static_cast<uint32_t>(pw.pid));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace

bool ViewableWindows::HasTopLevelWindow(uint32_t pid) {
  std::call_once(walked_, [this] { pids_ = ViewableWindowPids(); });
  return std::binary_search(pids_.begin(), pids_.end(), pid);
}

bool X11DisplayReachable() { return OpenPrivateDisplay() != nullptr; }

int CloseTopLevelWindows(uint32_t pid) {
  const DisplayPtr display = OpenPrivateDisplay();
  if (!display) return 0;
  Display* d = display.get();
  Atoms atoms = InternAtoms(d);
  int asked = 0;
  for (const Window w : ViewableClientWindows(d, atoms, pid)) {
    if (atoms.wmProtocols != None && ListsDeleteProtocol(d, w, atoms.wmDeleteWindow)) {
      SendDeleteWindow(d, w, atoms);
    } else {
      if (atoms.netCloseWindow == None) atoms.netCloseWindow = X().InternAtom(d, "_NET_CLOSE_WINDOW", False);
      SendNetCloseWindow(d, RootOf(d, w), w, atoms.netCloseWindow);
    }
    ++asked;  // a request that goes nowhere is counted all the same
  }
  X().Sync(d, False);
  return asked;
}

}  // namespace quarrow::platform
