/*
 * Draws a small borderless window by hand with cairo and Pango while a timer keeps asking for
 * repaints. Show creates the window and the timer, OnDraw paints a whole frame from the current
 * time, and Close takes both down again. No animation state is stored between frames, so a late or
 * skipped one only makes the bar jump ahead.
 */
#include "host/gtk/splash_window.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>

#include "base/messages.h"
#include "host/gtk/embedded_assets.h"
#include "host/gtk/icon_pixbufs.h"

namespace quarrow::host {

namespace {

constexpr int kSplashWidth = 440;
constexpr int kSplashHeight = 196;
constexpr guint kSplashFrameMs = 30;
constexpr uint64_t kSweepMs = 1450;
constexpr char kSplashFonts[] = "Microsoft YaHei UI, Noto Sans CJK SC, WenQuanYi Micro Hei, Droid Sans Fallback, sans-serif";

// Takes 0xRRGGBB: 0x4C8DFF gives 76/255, 141/255 and 255/255.
void SetColor(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, static_cast<double>((rgb >> 16) & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
                       static_cast<double>(rgb & 0xFF) / 255.0);
}

void FillRect(cairo_t* cr, uint32_t rgb, double left, double top, double right, double bottom) {
  // Callers may pass edges that have crossed, as the highlight does near the ends of its sweep;
  // nothing is drawn then.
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
  // An absolute size is in device pixels, so the text keeps to its fixed box whatever the screen's
  // font resolution.
  pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text, -1);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // Pango shortens text only when the layout has a width.
  pango_layout_set_width(layout, (right - left) * PANGO_SCALE);
  if (ellipsize) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  SetColor(cr, rgb);
  cairo_move_to(cr, left, top + (bottom - top - height) / 2);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace

gboolean SplashWindow::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto* splash = static_cast<const SplashWindow*>(data);
  const int w = gtk_widget_get_allocated_width(widget);
  const int h = gtk_widget_get_allocated_height(widget);

  FillRect(cr, 0x17191E, 0, 0, w, h);
  FillRect(cr, 0x4C8DFF, 0, 0, w, 3);
  if (splash->icon_) {
    gdk_cairo_set_source_pixbuf(cr, splash->icon_, 30, 34);
    cairo_paint(cr);
  }
  DrawLine(cr, splash->title_.c_str(), 21, PANGO_WEIGHT_SEMIBOLD, 0xF5F7FB, 96, 36, w - 24, 68, true);
  DrawLine(cr, quarrow::messages::StartingSubtitle(), 13, PANGO_WEIGHT_NORMAL, 0xA6B0BF, 96, 72, w - 24, 98, false);

  FillRect(cr, 0x2C3038, 30, h - 28, w - 30, h - 24);
  const uint64_t now = static_cast<uint64_t>(g_get_monotonic_time() / 1000);
  // p runs from 0 to just under w + 58 in each sweep. At w = 440 and 725 ms in, p is 725 * 498 /
  // 1450 = 249, so the bar spans 161 to 279 and its highlight 202 to 238. At p = 0 both bar edges
  // are 30 and nothing shows; the extra 58 lets the tail reach the track's right end before the
  // restart.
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
  // TRUE stops GTK from running further drawing over this frame.
  return TRUE;
}

void SplashWindow::Show(const WinRect& over, const std::string& title, bool withIcon) {
  if (window_) return;
  title_ = title;
  if (!icon_ && withIcon) icon_ = PixbufFromBytes(assets::IconPng48());
  window_ = gtk_window_new(GTK_WINDOW_POPUP);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_accept_focus(window, FALSE);
  // Keeps the theme from painting its own window background.
  gtk_widget_set_app_paintable(window_, TRUE);
  gtk_window_set_default_size(window, kSplashWidth, kSplashHeight);
  // Over a 1000 by 700 window at (100, 50) the splash lands at (380, 302).
  gtk_window_move(window, over.x + (over.width - kSplashWidth) / 2, over.y + (over.height - kSplashHeight) / 2);
  g_signal_connect(window_, "draw", G_CALLBACK(OnDraw), this);
  gtk_widget_show(window_);
  // The timer repeats until Close removes it and holds a bare pointer, so Close must run before
  // this object is destroyed.
  frameTimer_ = g_timeout_add(
      kSplashFrameMs,
      [](gpointer data) -> gboolean {
        auto* splash = static_cast<SplashWindow*>(data);
        if (splash->window_) gtk_widget_queue_draw(splash->window_);
        return G_SOURCE_CONTINUE;
      },
      this);
}

void SplashWindow::Close() {
  // The timer goes first, so no tick follows the window's destruction. Calling this with nothing
  // shown has no effect, and afterwards Show can be used again.
  if (frameTimer_) g_source_remove(frameTimer_);
  frameTimer_ = 0;
  if (GtkWidget* splash = window_) {
    // Cleared before the destroy, so code run by it already sees no splash.
    window_ = nullptr;
    gtk_widget_destroy(splash);
  }
}

}  // namespace quarrow::host
