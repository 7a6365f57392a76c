// Colours arrive as 0x00BBGGRR values (the configuration's and the page's
// theme colours); GTK wants them as RGBA.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>

namespace quarrow::host {

inline GdkRGBA RgbaFromColorRef(uint32_t color) {
  return GdkRGBA{static_cast<double>(color & 0xFF) / 255.0, static_cast<double>((color >> 8) & 0xFF) / 255.0,
                 static_cast<double>((color >> 16) & 0xFF) / 255.0, 1.0};
}

}  // namespace quarrow::host
