// The splash shown over the hidden main window while the web view starts:
// the icon, the title, a subtitle and a sweeping progress bar.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "host/window_placement.h"

namespace quarrow::host {

class SplashWindow {
 public:
  SplashWindow() = default;
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  // Shows the splash centred on over; does nothing while one is shown.
  void Show(const WinRect& over, const std::string& title, bool withIcon);
  void Close();

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data);

  GtkWidget* window_ = nullptr;
  GdkPixbuf* icon_ = nullptr;  // kept for later splashes
  guint frameTimer_ = 0;
  std::string title_;
};

}  // namespace quarrow::host
