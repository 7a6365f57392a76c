/*
 * Builds and runs the frameless GTK window, from a cloaked start through the reveal to the destroy
 * signal. Create recalls the placement, connects the handlers, maps the window cloaked under a
 * splash and starts a timer, so that Reveal happens even if nobody asks for it. The handlers keep
 * the window state current: maximized_ and iconified_ follow state events, and restoredRect_
 * follows configure events in the normal state. WindUp freezes that rectangle. Destroying the
 * window clears window_, which most later calls check before they touch GTK.
 */
#include "host/gtk/main_window.h"

#include <vector>

#include "base/messages.h"
#include "host/gtk/color_ref.h"
#include "host/gtk/icon_pixbufs.h"
#include "host/gtk/main_loop.h"
#include "host/gtk/startup_trace.h"

namespace quarrow::host {

namespace {

constexpr int kPlacementSaveDelayMs = 400;

// The last two values are a width and a height, not a right and bottom edge.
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

// GDK may name no primary monitor; the first one then stands in, and 1024x768 at the origin is
// used when there is no monitor at all.
WinRect PrimaryScreen(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle geometry{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_geometry(monitor, &geometry);
  return ToWinRect(geometry);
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

// Returns false for Client and leaves edge untouched, so callers must check the result before they
// use edge.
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

// Coordinates are cut to whole pixels before the test: x = 5.9 counts as 5.
BorderHit HitAt(GtkWidget* window, bool maximized, double x, double y) {
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  return HitTestBorder(static_cast<int32_t>(x), static_cast<int32_t>(y), width, height, maximized);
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
  // The input shape is cut down as well, so that clicks on the hidden window reach whatever lies
  // beneath it.
  gtk_widget_input_shape_combine_region(window, region);
  cairo_region_destroy(region);
}

// A null region removes a shape, which gives the whole window back to drawing and input.
void Uncloak(GtkWidget* window) {
  gtk_widget_shape_combine_region(window, nullptr);
  gtk_widget_input_shape_combine_region(window, nullptr);
  gtk_widget_set_opacity(window, 1.0);
}

}  // namespace

// The window's signal handlers; data is the MainWindow.
struct MainWindow::Signals {
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    const GdkRGBA color = RgbaFromColorRef(static_cast<MainWindow*>(data)->frameColor_);
    gdk_cairo_set_source_rgba(cr, &color);
    cairo_paint(cr);
    // FALSE lets GTK go on and draw the child over the colour.
    return FALSE;
  }

  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    const auto* self = static_cast<MainWindow*>(data);
    // Events from a child's own GDK window have coordinates relative to that window, so only those
    // of the top-level count. GDK also sends separate double-click event types, which are left out
    // here.
    if (event->window != gtk_widget_get_window(widget) || event->type != GDK_BUTTON_PRESS || event->button != 1)
      return FALSE;
    GdkWindowEdge edge{};
    if (!EdgeOf(HitAt(widget, self->maximized_, event->x, event->y), edge)) return FALSE;
    gtk_window_begin_resize_drag(GTK_WINDOW(widget), edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    if (event->window != gtk_widget_get_window(widget)) return FALSE;
    const BorderHit hit = HitAt(widget, self->maximized_, event->x, event->y);
    // The cursor is set only when the hit changes; borderCursor_ starts at -1, which matches no
    // earlier hit, so that the first motion can set it.
    if (static_cast<int>(hit) == self->borderCursor_) return FALSE;
    self->borderCursor_ = static_cast<int>(hit);
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), CursorName(hit));
    gdk_window_set_cursor(event->window, cursor);
    // The GDK window keeps its own reference to the cursor, so this one is released.
    if (cursor) g_object_unref(cursor);
    return FALSE;
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // Runs on every state event, also when only another state such as iconified has changed, so
    // the receiver may get the same value twice.
    self->events_.stateChanged(self->maximized_);
    return FALSE;
  }

  // Records the rectangle only in the normal state. A window of 900x600 at 100,80 that is then
  // maximised to 1920x1080 keeps 100,80 and 900x600 in restoredRect_, and that is what a save
  // writes beside the maximised flag.
  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    GdkWindow* window = gtk_widget_get_window(widget);
    // Asked of GDK directly, because maximized_ changes only once the separate state event has
    // been handled.
    const GdkWindowState state = window ? gdk_window_get_state(window) : GdkWindowState{};
    constexpr int kNotRestored = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                 GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_TILED;
    if ((state & kNotRestored) == 0 && !self->closing_) {
      gint x = 0, y = 0, width = 0, height = 0;
      gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
      gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
      self->restoredRect_ = {x, y, width, height};
    }
    // A move or resize has ended once the configure events stop for a moment.
    if (self->revealed_ && !self->closing_) {
      // Each event restarts the wait: events at 0, 100 and 200 ms lead to one save at about 600
      // ms.
      StopTimer(self->placementSaveTimer_);
      self->placementSaveTimer_ = g_timeout_add(
          kPlacementSaveDelayMs,
          [](gpointer d) -> gboolean {
            auto* owner = static_cast<MainWindow*>(d);
            // The source ends with this call, so its id is cleared first; StopTimer would
            // otherwise try to remove a source that no longer exists.
            owner->placementSaveTimer_ = 0;
            owner->SavePlacement();
            return G_SOURCE_REMOVE;
          },
          self);
    }
    return FALSE;
  }

  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<MainWindow*>(data)->events_.closeAsked();
    return TRUE;  // the close protocol decides when the window goes
  }

  // The timers carry a bare pointer to this object and must stop here. window_ is cleared before
  // destroyed() runs, so that the receiver already finds IsOpen() false.
  static void OnDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    StopTimer(self->revealTimer_);
    StopTimer(self->placementSaveTimer_);
    self->splash_.Close();
    self->window_ = nullptr;
    self->events_.destroyed();
  }
};

bool MainWindow::Create(const std::string& appName, const std::string& title, uint32_t frameColor) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  // Both names must be set before the window is realised, because GDK writes the window's class
  // from them at that point.
  g_set_prgname(appName.c_str());
  gdk_set_program_class(appName.c_str());

  const InitialPlacement placement = memory_.Recall(ListMonitors(display), PrimaryScreen(display));
  // Only remembered here: the window is made at its restored size, and Reveal maximises it later.
  startMaximized_ = placement.startMaximized;
  restoredRect_ = placement.rect;
  title_ = title;
  frameColor_ = frameColor;

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return false;
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, title_.c_str());
  gtk_window_set_decorated(window, FALSE);
  // Turns off the theme's background, leaving OnDraw to fill the window.
  gtk_widget_set_app_paintable(window_, TRUE);
  if (config_.iconResourceId > 0) {
    if (GList* icons = WindowIconList()) {
      gtk_window_set_icon_list(window, icons);
      // The window holds its own references to the icons, so the list and the references in it are
      // released.
      g_list_free_full(icons, g_object_unref);
    }
  }
  GdkGeometry hints{};
  hints.min_width = memory_.Limits().minWidth;
  hints.min_height = memory_.Limits().minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(window, placement.rect.width, placement.rect.height);
  gtk_window_move(window, placement.rect.x, placement.rect.y);
  gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK | GDK_STRUCTURE_MASK);

  // The handlers get a bare this, so the MainWindow must live until the destroy signal has run.
  g_signal_connect(window_, "draw", G_CALLBACK(Signals::OnDraw), this);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(Signals::OnButtonPress), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(Signals::OnMotion), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(Signals::OnWindowState), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(Signals::OnConfigure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(Signals::OnDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(Signals::OnDestroy), this);

  // Realised and cloaked before it is shown, so that the window is never mapped in plain sight.
  gtk_widget_realize(window_);
  Cloak(window_);
  cloaked_ = true;
  gtk_widget_show(window_);

  splash_.Show(restoredRect_, title_, config_.iconResourceId > 0);
  // A timeout of zero or less in the configuration means 5000 ms.
  RevealWithin(config_.revealTimeoutMs > 0 ? config_.revealTimeoutMs : 5000);
  return true;
}

void MainWindow::Embed(GtkWidget* child) {
  gtk_container_add(GTK_CONTAINER(window_), child);
  // Showing the window does not show its children, so the child needs its own call.
  gtk_widget_show(child);
  gtk_widget_grab_focus(child);
}

// The new wait counts from now: a call with 2000 made 1 s into a 5 s wait reveals the window at
// about 3 s. After the reveal the timer has no effect, as Reveal returns at once.
void MainWindow::RevealWithin(int milliseconds) {
  StopTimer(revealTimer_);
  revealTimer_ = g_timeout_add(
      static_cast<guint>(milliseconds),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<MainWindow*>(data);
        self->revealTimer_ = 0;
        self->Reveal();
        return G_SOURCE_REMOVE;
      },
      this);
}

void MainWindow::Reveal() {
  if (revealed_ || !window_) return;
  // Set first, so that a repeated call returns above; from here on OnConfigure also schedules
  // placement saves.
  revealed_ = true;
  StartupMark("revealed");
  StopTimer(revealTimer_);
  splash_.Close();
  if (cloaked_) {
    Uncloak(window_);
    cloaked_ = false;
  }
  gtk_widget_show(window_);
  // Maximising comes after the window has had its restored size, so that unmaximising can return
  // to it. The flag is used up here.
  if (startMaximized_) {
    startMaximized_ = false;
    gtk_window_maximize(GTK_WINDOW(window_));
  }
  gtk_window_present(GTK_WINDOW(window_));
  // Comes last, so that the receiver finds the window uncloaked and the splash closed.
  events_.revealed();
}

void MainWindow::SetFrameColor(uint32_t color) {
  frameColor_ = color;
  if (window_) gtk_widget_queue_draw(window_);
}

// Saves nothing once the window is gone, so a save on closing has to come before Destroy.
void MainWindow::SavePlacement() const {
  if (!window_) return;
  // Minimised from a maximised state still counts as maximised: the window
  // keeps that state under the icon.
  memory_.SavePlacement(restoredRect_, maximized_);
}

// closing_ makes OnConfigure ignore further moves and start no new save. A save already waiting is
// not stopped here; it runs unless OnDestroy comes first.
void MainWindow::WindUp() {
  closing_ = true;
  StopTimer(revealTimer_);
  splash_.Close();
}

// GTK emits the destroy signal within this call, so window_ is null afterwards and a second call
// does nothing.
void MainWindow::Destroy() {
  if (window_) gtk_widget_destroy(window_);
}

void MainWindow::ShowRuntimeFailure() {
  if (!window_) return;
  StopTimer(revealTimer_);
  // The dialog belongs to the window, which must therefore be visible and free of the splash
  // first.
  Reveal();
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                             "%s", quarrow::messages::WebRuntimeMissing());
  gtk_window_set_title(GTK_WINDOW(dialog), title_.c_str());
  // Runs a nested main loop until the user answers, so other handlers can run meanwhile; Destroy
  // checks window_ again for that reason.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // The close protocol is not run: placement and zoom stay as they were.
  Destroy();
}

// maximized_ follows the state event, not this request, so a second call before that event asks
// for the same change again.
void MainWindow::ToggleMaximize() {
  if (!window_) return;
  if (maximized_)
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
}

void MainWindow::Minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}

void MainWindow::BeginMove() {
  if (!window_) return;
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return;
  gint x = 0, y = 0;
  GdkScreen* screen = nullptr;
  // Also yields the screen the pointer is on, whose root window the button query below needs.
  gdk_device_get_position(pointer, &screen, &x, &y);
  // The page asks on a button press; if the button is already up, a move
  // would follow the mouse without it.
  GdkModifierType mask{};
  gdk_device_get_state(pointer, gdk_screen_get_root_window(screen), nullptr, &mask);
  if ((mask & GDK_BUTTON1_MASK) == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
}

// Before the reveal a cloaked window is at most deiconified; Reveal itself brings it forward
// later.
void MainWindow::Present() {
  if (!window_) return;
  if (iconified_) gtk_window_deiconify(GTK_WINDOW(window_));
  if (revealed_) gtk_window_present(GTK_WINDOW(window_));
}

}  // namespace quarrow::host
