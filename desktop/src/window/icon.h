// The window icon: the 32 x 32 RGBA application icon compiled into the
// executable (generated from icons/32x32.rgba at build time).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace pellam::shell {

// A new reference to the icon.
GdkPixbuf* window_icon();

}  // namespace pellam::shell
