/*
 * Wraps the compiled-in pixels in a pixbuf without copying them; the caller owns the returned
 * reference and must release it.
 */
#include "window/icon.h"

#include "window/icon_data.h"

namespace pellam::shell {

GdkPixbuf* window_icon() {
  static_assert(sizeof kIconRgba == 32 * 32 * 4, "the window icon is 32 x 32 RGBA");
  g_autoptr(GBytes) bytes = g_bytes_new_static(kIconRgba, sizeof kIconRgba);
  return gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
}

}  // namespace pellam::shell
