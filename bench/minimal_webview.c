/* The floor for the window's first paint: the least a WebKitGTK program
 * does to put a page on screen. One window, one web view with default
 * settings, a static page whose panel has the window page's panel colour
 * (#1E2025), so bench/first_paint.py sees both paint the same way. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=utf-8><style>"
    "html,body{margin:0;height:100%;background:#141518;color:#F5F7FB;font:14px sans-serif}"
    ".panel{margin:16px;height:calc(100% - 32px);background:#1E2025;border:1px solid #2C3038}"
    "</style></head><body><div class=panel><p>floor</p></div></body></html>";

static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  gtk_main_quit();
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 880, 660);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
