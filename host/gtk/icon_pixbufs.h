// The program's icons, decoded from the PNG bytes built into it.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <string_view>

namespace quarrow::host {

// A decoded image from PNG (or other) bytes, or nullptr; the caller owns it.
GdkPixbuf* PixbufFromBytes(std::string_view bytes);

// The window icon in every built-in size (16, 24, 32, 48), as a list the
// caller frees with g_list_free_full(list, g_object_unref); nullptr when
// none decodes.
GList* WindowIconList();

}  // namespace quarrow::host
