// The splash shown over the hidden main window while the web view starts:
// title, subtitle and a sweeping progress bar.
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>

#include "host/gtk/embedded_assets.h"
#include "host/gtk/tool_host.h"

namespace WebView2ToolHost {

namespace {

constexpr int kSplashWidth = 440;
constexpr int kSplashHeight = 196;
constexpr guint kSplashFrameMs = 30;
constexpr uint64_t kSweepMs = 1450;
constexpr char kSplashFonts[] = "Microsoft YaHei UI, Noto Sans CJK SC, WenQuanYi Micro Hei, Droid Sans Fallback, sans-serif";
constexpr char kSubtitle[] = "正在启动，请稍候…";

void SetColor(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, static_cast<double>((rgb >> 16) & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
                       static_cast<double>(rgb & 0xFF) / 255.0);
}

void FillRect(cairo_t* cr, uint32_t rgb, double left, double top, double right, double bottom) {
  if (right <= left || bottom <= top) return;
  SetColor(cr, rgb);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_fill(cr);
}

// One line of text in the box (left, top, right, bottom), centred
// vertically; ellipsize cuts it at the right end.
void DrawLine(cairo_t* cr, const char* text, int pixelSize, PangoWeight weight, uint32_t rgb, int left, int top,
              int right, int bottom, bool ellipsize) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(kSplashFonts);
  pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text, -1);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_width(layout, (right - left) * PANGO_SCALE);
  if (ellipsize) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  SetColor(cr, rgb);
  cairo_move_to(cr, left, top + (bottom - top - height) / 2);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

gboolean OnSplashDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  const int w = gtk_widget_get_allocated_width(widget);
  const int h = gtk_widget_get_allocated_height(widget);

  FillRect(cr, 0x17191E, 0, 0, w, h);
  FillRect(cr, 0x4C8DFF, 0, 0, w, 3);
  if (host->splashIcon) {
    gdk_cairo_set_source_pixbuf(cr, host->splashIcon, 30, 34);
    cairo_paint(cr);
  }
  const std::string& title = host->windowTitle.empty() ? host->defaultTitle : host->windowTitle;
  DrawLine(cr, title.c_str(), 21, PANGO_WEIGHT_SEMIBOLD, 0xF5F7FB, 96, 36, w - 24, 68, true);
  DrawLine(cr, kSubtitle, 13, PANGO_WEIGHT_NORMAL, 0xA6B0BF, 96, 72, w - 24, 98, false);

  FillRect(cr, 0x2C3038, 30, h - 28, w - 30, h - 24);
  const uint64_t now = static_cast<uint64_t>(g_get_monotonic_time() / 1000);
  const int64_t p = static_cast<int64_t>((now % kSweepMs) * static_cast<uint64_t>(w + 58) / kSweepMs);
  const int64_t left = std::max<int64_t>(p - 88, 30);
  const int64_t right = std::min<int64_t>(p + 30, w - 30);
  if (right > left) {
    FillRect(cr, 0x4C8DFF, static_cast<double>(left), h - 28, static_cast<double>(right), h - 24);
    FillRect(cr, 0x9CC0FF, static_cast<double>(std::max<int64_t>(p - 47, 30)), h - 28,
             static_cast<double>(std::min<int64_t>(p - 11, w - 30)), h - 24);
  }
  // The 1-pixel border.
  SetColor(cr, 0x30353F);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0);
  cairo_stroke(cr);
  return TRUE;
}

}  // namespace

void ToolHost::CreateSplash() {
  if (splashWindow || !mainWindow) return;
  if (!splashIcon && config.iconResourceId > 0) splashIcon = PixbufFromBytes(assets::IconPng48());
  splashWindow = gtk_window_new(GTK_WINDOW_POPUP);
  GtkWindow* window = GTK_WINDOW(splashWindow);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_widget_set_app_paintable(splashWindow, TRUE);
  gtk_window_set_default_size(window, kSplashWidth, kSplashHeight);
  gtk_window_move(window, restoredRect.x + (restoredRect.width - kSplashWidth) / 2,
                  restoredRect.y + (restoredRect.height - kSplashHeight) / 2);
  g_signal_connect(splashWindow, "draw", G_CALLBACK(OnSplashDraw), this);
  gtk_widget_show(splashWindow);
  splashTimer = g_timeout_add(
      kSplashFrameMs,
      [](gpointer data) -> gboolean {
        auto* host = static_cast<ToolHost*>(data);
        if (host->splashWindow) gtk_widget_queue_draw(host->splashWindow);
        return G_SOURCE_CONTINUE;
      },
      this);
}

void ToolHost::DestroySplash() {
  if (splashTimer) g_source_remove(splashTimer);
  splashTimer = 0;
  if (GtkWidget* splash = splashWindow) {
    splashWindow = nullptr;
    gtk_widget_destroy(splash);
  }
}

}  // namespace WebView2ToolHost
