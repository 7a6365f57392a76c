// The page's colours as the window shows them: the theme colour behind the
// web view and the colour of the frame around it, which follows the theme
// until the page sets a border colour of its own (and again after a reset).
#pragma once

#include <cstdint>

#include "host/web_messages.h"

namespace quarrow::host {

class WindowTheme {
 public:
  explicit WindowTheme(uint32_t color) : theme_(color), frame_(color) {}

  // False when the theme already has this colour.
  bool SetTheme(uint32_t color) {
    if (color == theme_) return false;
    theme_ = color;
    if (!frameCustom_) frame_ = theme_;
    return true;
  }
  void SetBorder(const BorderCommand& border) {
    frameCustom_ = !border.reset;
    frame_ = border.reset ? theme_ : border.color;
  }

  uint32_t Theme() const { return theme_; }
  uint32_t Frame() const { return frame_; }

 private:
  uint32_t theme_;
  uint32_t frame_;
  bool frameCustom_ = false;
};

}  // namespace quarrow::host
