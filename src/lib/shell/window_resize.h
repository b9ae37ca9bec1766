#pragma once

#include <gtk/gtk.h>

namespace qlr {

// The window has no frame, so the band along its edges (resize_border.h) takes the place of one:
// a press there starts the window manager's resize and the pointer shows the resize cursor. The
// handlers run before the view's own, which never sees those events.
void add_resize_border(GtkWindow* window, GtkWidget* view);

}  // namespace qlr
