/*
 * Decodes image bytes through a pixbuf loader and gathers the built-in PNG sizes into a list.
 */
#include "host/gtk/icon_pixbufs.h"

#include "host/gtk/embedded_assets.h"

namespace quarrow::host {

GdkPixbuf* PixbufFromBytes(std::string_view bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf, so a reference of our own must be taken before the loader is
    // released.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

GList* WindowIconList() {
  GList* icons = nullptr;
  for (const std::string_view png : {assets::IconPng16(), assets::IconPng24(), assets::IconPng32(), assets::IconPng48()}) {
    // A size that fails to decode is left out; the others keep their order.
    if (GdkPixbuf* pixbuf = PixbufFromBytes(png)) icons = g_list_append(icons, pixbuf);
  }
  return icons;
}

}  // namespace quarrow::host
