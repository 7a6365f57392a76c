// The frameless main window: placement, the 6-pixel resize border, the
// hidden start until the page has painted, and the close protocol.
#include <gtk/gtk.h>

#include <thread>

#include "host/gtk/embedded_assets.h"
#include "host/gtk/tool_host.h"
#include "base/shutdown_hook.h"

namespace WebView2ToolHost {

namespace {

constexpr int kPlacementSaveDelayMs = 400;
constexpr char kRuntimeFailureText[] = "未检测到 WebKitGTK 运行时。\n请安装 WebKitGTK（libwebkit2gtk-4.1）后重试。";

GdkRGBA ToRgba(uint32_t colorRef) {
  return GdkRGBA{static_cast<double>(colorRef & 0xFF) / 255.0, static_cast<double>((colorRef >> 8) & 0xFF) / 255.0,
                 static_cast<double>((colorRef >> 16) & 0xFF) / 255.0, 1.0};
}

WinRect ToWinRect(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

std::vector<MonitorArea> ListMonitors(GdkDisplay* display) {
  std::vector<MonitorArea> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    monitors.push_back({ToWinRect(geometry), ToWinRect(work)});
  }
  return monitors;
}

WinRect PrimaryScreen(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle geometry{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_geometry(monitor, &geometry);
  return ToWinRect(geometry);
}

GList* WindowIcons() {
  GList* icons = nullptr;
  for (const std::string_view png : {assets::IconPng16(), assets::IconPng24(), assets::IconPng32(), assets::IconPng48()}) {
    if (GdkPixbuf* pixbuf = PixbufFromBytes(png)) icons = g_list_append(icons, pixbuf);
  }
  return icons;
}

const char* CursorName(BorderHit hit) {
  switch (hit) {
    case BorderHit::Left: return "w-resize";
    case BorderHit::Right: return "e-resize";
    case BorderHit::Top: return "n-resize";
    case BorderHit::Bottom: return "s-resize";
    case BorderHit::TopLeft: return "nw-resize";
    case BorderHit::TopRight: return "ne-resize";
    case BorderHit::BottomLeft: return "sw-resize";
    case BorderHit::BottomRight: return "se-resize";
    case BorderHit::Client: break;
  }
  return "default";
}

bool EdgeOf(BorderHit hit, GdkWindowEdge& edge) {
  switch (hit) {
    case BorderHit::Left: edge = GDK_WINDOW_EDGE_WEST; return true;
    case BorderHit::Right: edge = GDK_WINDOW_EDGE_EAST; return true;
    case BorderHit::Top: edge = GDK_WINDOW_EDGE_NORTH; return true;
    case BorderHit::Bottom: edge = GDK_WINDOW_EDGE_SOUTH; return true;
    case BorderHit::TopLeft: edge = GDK_WINDOW_EDGE_NORTH_WEST; return true;
    case BorderHit::TopRight: edge = GDK_WINDOW_EDGE_NORTH_EAST; return true;
    case BorderHit::BottomLeft: edge = GDK_WINDOW_EDGE_SOUTH_WEST; return true;
    case BorderHit::BottomRight: edge = GDK_WINDOW_EDGE_SOUTH_EAST; return true;
    case BorderHit::Client: break;
  }
  return false;
}

BorderHit HitAt(ToolHost* host, double x, double y) {
  const int width = gtk_widget_get_allocated_width(host->mainWindow);
  const int height = gtk_widget_get_allocated_height(host->mainWindow);
  return HitTestBorder(static_cast<int32_t>(x), static_cast<int32_t>(y), width, height, host->maximized);
}

// Hides a mapped window without unmapping it: the web view only paints and
// runs animation frames while its window is mapped and not fully obscured,
// so the page can draw its first frame before anyone sees the window. The
// window keeps one pixel inside the web view's area (past the resize
// border) and is fully transparent where a compositor honours that.
void Cloak(GtkWidget* window) {
  gtk_widget_set_opacity(window, 0.0);
  cairo_rectangle_int_t dot{kResizeBorder + 2, kResizeBorder + 2, 1, 1};
  cairo_region_t* region = cairo_region_create_rectangle(&dot);
  gtk_widget_shape_combine_region(window, region);
  gtk_widget_input_shape_combine_region(window, region);
  cairo_region_destroy(region);
}

void Uncloak(GtkWidget* window) {
  gtk_widget_shape_combine_region(window, nullptr);
  gtk_widget_input_shape_combine_region(window, nullptr);
  gtk_widget_set_opacity(window, 1.0);
}

guint placementSaveTimer = 0;

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  const GdkRGBA color = ToRgba(static_cast<ToolHost*>(data)->frameColor);
  gdk_cairo_set_source_rgba(cr, &color);
  cairo_paint(cr);
  return FALSE;
}

gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  if (event->window != gtk_widget_get_window(widget) || event->type != GDK_BUTTON_PRESS || event->button != 1)
    return FALSE;
  GdkWindowEdge edge{};
  if (!EdgeOf(HitAt(host, event->x, event->y), edge)) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(widget), edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  if (event->window != gtk_widget_get_window(widget)) return FALSE;
  const BorderHit hit = HitAt(host, event->x, event->y);
  if (static_cast<int>(hit) == host->borderCursor) return FALSE;
  host->borderCursor = static_cast<int>(hit);
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), CursorName(hit));
  gdk_window_set_cursor(event->window, cursor);
  if (cursor) g_object_unref(cursor);
  return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  host->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  host->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // The resize border exists only while the window is not maximised.
  if (host->webView) {
    const int margin = host->maximized ? 0 : kResizeBorder;
    GtkWidget* view = GTK_WIDGET(host->webView);
    gtk_widget_set_margin_start(view, margin);
    gtk_widget_set_margin_end(view, margin);
    gtk_widget_set_margin_top(view, margin);
    gtk_widget_set_margin_bottom(view, margin);
  }
  return FALSE;
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  GdkWindow* window = gtk_widget_get_window(widget);
  const GdkWindowState state = window ? gdk_window_get_state(window) : GdkWindowState{};
  constexpr int kNotRestored = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                               GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_TILED;
  if ((state & kNotRestored) == 0 && !host->closing) {
    gint x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    host->restoredRect = {x, y, width, height};
  }
  // A move or resize has ended once the configure events stop for a moment.
  if (host->revealed && !host->closing) {
    if (placementSaveTimer) g_source_remove(placementSaveTimer);
    placementSaveTimer = g_timeout_add(
        kPlacementSaveDelayMs,
        [](gpointer d) -> gboolean {
          placementSaveTimer = 0;
          static_cast<ToolHost*>(d)->SavePlacement();
          return G_SOURCE_REMOVE;
        },
        host);
  }
  return FALSE;
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<ToolHost*>(data)->RequestClose();
  return TRUE;  // the close protocol decides when the window goes
}

void OnDestroy(GtkWidget*, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  for (guint* timer : {&host->revealTimer, &host->closeTimer, &placementSaveTimer}) {
    if (*timer) g_source_remove(*timer);
    *timer = 0;
  }
  host->DestroySplash();
  host->mainWindow = nullptr;
  host->webView = nullptr;
  gtk_main_quit();
}

void KillTimer(guint& timer) {
  if (timer) g_source_remove(timer);
  timer = 0;
}

}  // namespace

GdkPixbuf* PixbufFromBytes(std::string_view bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

bool ToolHost::CreateMainWindow() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  g_set_prgname(names.appName.c_str());
  gdk_set_program_class(names.className.c_str());

  prefs = settings.ReadWindowPrefs();
  const InitialPlacement placement = ComputeInitialPlacement(settings.ReadPlacement(), prefs.saveSize, prefs.savePos,
                                                             limits, ListMonitors(display), PrimaryScreen(display));
  startMaximized = placement.startMaximized;
  restoredRect = placement.rect;

  mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!mainWindow) return false;
  GtkWindow* window = GTK_WINDOW(mainWindow);
  gtk_window_set_title(window, windowTitle.c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_widget_set_app_paintable(mainWindow, TRUE);
  if (config.iconResourceId > 0) {
    if (GList* icons = WindowIcons()) {
      gtk_window_set_icon_list(window, icons);
      g_list_free_full(icons, g_object_unref);
    }
  }
  GdkGeometry hints{};
  hints.min_width = limits.minWidth;
  hints.min_height = limits.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(window, placement.rect.width, placement.rect.height);
  gtk_window_move(window, placement.rect.x, placement.rect.y);
  gtk_widget_add_events(mainWindow, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK | GDK_STRUCTURE_MASK);

  g_signal_connect(mainWindow, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(mainWindow, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(mainWindow, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(mainWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(mainWindow, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(mainWindow, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(mainWindow, "destroy", G_CALLBACK(OnDestroy), this);

  gtk_widget_realize(mainWindow);
  Cloak(mainWindow);
  cloaked = true;
  gtk_widget_show(mainWindow);

  CreateSplash();
  StartRevealTimer(config.revealTimeoutMs > 0 ? config.revealTimeoutMs : 5000);
  return true;
}

void ToolHost::StartRevealTimer(int milliseconds) {
  KillTimer(revealTimer);
  revealTimer = g_timeout_add(
      static_cast<guint>(milliseconds),
      [](gpointer data) -> gboolean {
        auto* host = static_cast<ToolHost*>(data);
        host->revealTimer = 0;
        host->Reveal();
        return G_SOURCE_REMOVE;
      },
      this);
}

void ToolHost::Reveal() {
  if (revealed || !mainWindow) return;
  revealed = true;
  KillTimer(revealTimer);
  DestroySplash();
  if (cloaked) {
    Uncloak(mainWindow);
    cloaked = false;
  }
  gtk_widget_show(mainWindow);
  if (startMaximized) {
    startMaximized = false;
    gtk_window_maximize(GTK_WINDOW(mainWindow));
  }
  gtk_window_present(GTK_WINDOW(mainWindow));
  if (webView) PostStringToPage("__hostShown");
}

void ToolHost::ApplyFrameColor() {
  if (mainWindow) gtk_widget_queue_draw(mainWindow);
}

void ToolHost::SavePlacement() {
  if (!mainWindow) return;
  // Minimised from a maximised state still counts as maximised: the window
  // keeps that state under the icon.
  settings.SavePlacement(restoredRect, maximized, prefs);
}

void ToolHost::SaveZoom() {
  if (webView) settings.SaveZoom(webkit_web_view_get_zoom_level(webView));
}

void ToolHost::RequestClose() {
  if (closing || !mainWindow) return;
  if (config.confirmClose && webView && !closeRequested) {
    closeRequested = true;
    SavePlacement();
    RunScript("window.__toolPrepareClose&&window.__toolPrepareClose()");
    KillTimer(closeTimer);
    closeTimer = g_timeout_add(
        static_cast<guint>(config.closeTimeoutMs > 0 ? config.closeTimeoutMs : 1500),
        [](gpointer data) -> gboolean {
          auto* host = static_cast<ToolHost*>(data);
          host->closeTimer = 0;
          host->RunCloseSequence();
          return G_SOURCE_REMOVE;
        },
        this);
    return;
  }
  RunCloseSequence();
}

void ToolHost::RunCloseSequence() {
  if (closing) return;
  closing = true;
  if (runner) runner->SetShuttingDown();
  KillTimer(revealTimer);
  KillTimer(closeTimer);
  DestroySplash();
  SavePlacement();
  SaveZoom();
  if (runner) runner->StopAll();
  if (!mainWindow) return;
  if (!HasShutdownHook() || !runner) {
    gtk_widget_destroy(mainWindow);
    return;
  }
  const int drainMs = config.closeTimeoutMs > 0 ? config.closeTimeoutMs : 2500;
  try {
    // The thread may outlive the host: it owns its share of the runner and
    // reaches the host only through the self pointer, on the main loop.
    std::thread([lane = runner, host = self, drainMs] {
      lane->WaitControlLaneIdle(std::chrono::milliseconds(drainMs));
      CallShutdownHook();
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            if (ToolHost* alive = **static_cast<std::shared_ptr<ToolHost*>*>(data)) alive->CloseFinished();
            return G_SOURCE_REMOVE;
          },
          new std::shared_ptr<ToolHost*>(host),
          [](gpointer data) { delete static_cast<std::shared_ptr<ToolHost*>*>(data); });
    }).detach();
  } catch (const std::system_error&) {
    gtk_widget_destroy(mainWindow);
    return;
  }
  // Back-stop: the window goes even if the drain does not finish.
  closeTimer = g_timeout_add(
      static_cast<guint>(drainMs + 300),
      [](gpointer data) -> gboolean {
        auto* host = static_cast<ToolHost*>(data);
        host->closeTimer = 0;
        if (host->mainWindow) gtk_widget_destroy(host->mainWindow);
        return G_SOURCE_REMOVE;
      },
      this);
}

void ToolHost::CloseFinished() {
  if (!mainWindow) return;
  KillTimer(closeTimer);
  gtk_widget_destroy(mainWindow);
}

void ToolHost::HandleRuntimeFailure() {
  if (!mainWindow) return;
  KillTimer(revealTimer);
  Reveal();
  const std::string& caption = windowTitle.empty() ? defaultTitle : windowTitle;
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(mainWindow), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", kRuntimeFailureText);
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // The close protocol is not run: placement and zoom stay as they were.
  if (mainWindow) gtk_widget_destroy(mainWindow);
}

void ToolHost::ToggleMaximize() {
  if (!mainWindow) return;
  if (maximized)
    gtk_window_unmaximize(GTK_WINDOW(mainWindow));
  else
    gtk_window_maximize(GTK_WINDOW(mainWindow));
}

void ToolHost::Minimize() {
  if (mainWindow) gtk_window_iconify(GTK_WINDOW(mainWindow));
}

void ToolHost::BeginMove() {
  if (!mainWindow) return;
  GdkDisplay* display = gtk_widget_get_display(mainWindow);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return;
  gint x = 0, y = 0;
  GdkScreen* screen = nullptr;
  gdk_device_get_position(pointer, &screen, &x, &y);
  // The page asks on a button press; if the button is already up, a move
  // would follow the mouse without it.
  GdkModifierType mask{};
  gdk_device_get_state(pointer, gdk_screen_get_root_window(screen), nullptr, &mask);
  if ((mask & GDK_BUTTON1_MASK) == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(mainWindow), 1, x, y, GDK_CURRENT_TIME);
}

void ToolHost::PresentWindow() {
  if (!mainWindow) return;
  if (iconified) gtk_window_deiconify(GTK_WINDOW(mainWindow));
  if (revealed) gtk_window_present(GTK_WINDOW(mainWindow));
}

}  // namespace WebView2ToolHost
