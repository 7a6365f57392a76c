/*
 * Hooks GTK signals on the web view so that zoom keys, Ctrl with the wheel, the context menu and
 * file drops are handled here ahead of the view's own handlers. Returning TRUE ends a signal's
 * handling and FALSE lets the view have it. A file drop passes through motion, drop and data
 * received, and each step tests for text/uri-list so that other drags keep the view's behaviour.
 */
#include "host/gtk/view_input.h"

#include <gtk/gtk.h>

#include "host/window_placement.h"

namespace quarrow::host {

namespace {

void StepZoom(WebKitWebView* view, bool larger) {
  webkit_web_view_set_zoom_level(view, NextZoomStep(webkit_web_view_get_zoom_level(view), larger));
}

gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool control = (modifiers & GDK_CONTROL_MASK) != 0;
  const guint key = event->keyval;
  // Ctrl+R would reload and throw the page's state away. F5 goes to the
  // page, which runs its query again with it (the web view itself binds no
  // reload to F5).
  if (control && (key == GDK_KEY_r || key == GDK_KEY_R)) return TRUE;
  if (!control) return FALSE;
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  switch (key) {
    case GDK_KEY_plus:
    // On many layouts plus is Shift with the equals key, so accepting equal lets Ctrl zoom in
    // without Shift. Underscore below is the shifted minus in the same way.
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      StepZoom(view, true);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      StepZoom(view, false);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  if (event->direction == GDK_SCROLL_UP) {
    StepZoom(view, true);
  } else if (event->direction == GDK_SCROLL_DOWN) {
    StepZoom(view, false);
  } else if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0.0) {
    // A negative delta_y means upwards. Its size is ignored, so -0.1 and -3.0 both give one step.
    StepZoom(view, event->delta_y < 0.0);
  }
  // Sideways or zero movement with Ctrl held changes no zoom but is still consumed, so the page
  // does not scroll.
  return TRUE;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

GdkAtom UriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool OffersFiles(GdkDragContext* context) {
  // Atoms are interned, so equal names give equal pointers and no text is compared.
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == UriListAtom()) return true;
  return false;
}

gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!OffersFiles(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!OffersFiles(context)) return FALSE;
  // The data arrives later in OnDragDataReceived, which also finishes the drag.
  gtk_drag_get_data(widget, context, UriListAtom(), time);
  return TRUE;
}

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                        guint time, gpointer data) {
  if (gtk_selection_data_get_target(selection) != UriListAtom()) return;
  // This signal has no return value to claim it with, so the emission is stopped by name to keep
  // the view's own handler from taking the data too.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u) {
      // A URI that is not a local file gives null and is skipped, and escapes are decoded, so
      // a%20b becomes "a b". g_free accepts the null.
      gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
      if (path && path[0] != '\0') paths.emplace_back(path);
      g_free(path);
    }
    g_strfreev(uris);
  }
  // FALSE tells the source not to delete its files, as this is a copy. The handler below runs even
  // when paths is empty.
  gtk_drag_finish(context, TRUE, FALSE, time);
  (*static_cast<const DropHandler*>(data))(std::move(paths));
}

void OnDragLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  // The view never saw this drag's motion, so it must not see the leave either.
  if (OffersFiles(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

}  // namespace

void TameViewInput(WebKitWebView* view, const DropHandler& onDrop) {
  GtkWidget* widget = GTK_WIDGET(view);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  g_signal_connect(widget, "scroll-event", G_CALLBACK(OnScroll), nullptr);
  g_signal_connect(widget, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  auto* dropHandler = const_cast<DropHandler*>(&onDrop);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(OnDragDrop), nullptr);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(OnDragDataReceived), dropHandler);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(OnDragLeave), nullptr);
}

}  // namespace quarrow::host
