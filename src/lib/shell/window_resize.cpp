/*
 * Makes the edges of a frameless window resizable by handling the view's pointer events. Each
 * handler converts the event position to window coordinates and asks resize_edge_at for an edge. A
 * press on one starts the window manager's drag, while motion and entry switch the cursor.
 * Returning TRUE keeps the event from the web view, and FALSE lets it through. The handlers share
 * one ResizeBorder, which lives as long as the view.
 */
#include "window_resize.h"

#include <optional>
#include <string>

#include "resize_border.h"

namespace qlr {
namespace {

// The state shared by the three handlers, owned by the view through add_resize_border.
struct ResizeBorder {
    GtkWindow* window;
    GtkWidget* view;
    // The resize cursor is showing over the border.
    bool cursor_shown = false;
};

// No band while maximized.
std::optional<ResizeEdge> resize_edge_under(const ResizeBorder& border, double x, double y) {
    if (gtk_window_is_maximized(border.window)) {
        return std::nullopt;
    }
    auto* toplevel = GTK_WIDGET(border.window);
    int window_x = 0;
    int window_y = 0;
    // The band runs along the window, not the view, so the position is translated first. If that
    // is impossible, the point counts as off the border.
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(border.view), toplevel, static_cast<int>(x),
                                          static_cast<int>(y), &window_x, &window_y)) {
        return std::nullopt;
    }
    return resize_edge_at(window_x, window_y, gtk_widget_get_allocated_width(toplevel),
                          gtk_widget_get_allocated_height(toplevel));
}

GdkWindowEdge gdk_edge(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::north_west:
            return GDK_WINDOW_EDGE_NORTH_WEST;
        case ResizeEdge::north:
            return GDK_WINDOW_EDGE_NORTH;
        case ResizeEdge::north_east:
            return GDK_WINDOW_EDGE_NORTH_EAST;
        case ResizeEdge::west:
            return GDK_WINDOW_EDGE_WEST;
        case ResizeEdge::east:
            return GDK_WINDOW_EDGE_EAST;
        case ResizeEdge::south_west:
            return GDK_WINDOW_EDGE_SOUTH_WEST;
        case ResizeEdge::south:
            return GDK_WINDOW_EDGE_SOUTH;
        case ResizeEdge::south_east:
            return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
    // Reached only for a value outside the enumerators.
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

gboolean on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& border = *static_cast<ResizeBorder*>(data);
    // GDK reports a double click as an extra event with its own type. Only a plain press of the
    // primary button may start a resize; the rest goes to the page.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) {
        return FALSE;
    }
    auto edge = resize_edge_under(border, event->x, event->y);
    if (!edge) {
        return FALSE;
    }
    // The drag takes the pointer's root coordinates, not those of the view, along with the button
    // and time of the press that started it.
    gtk_window_begin_resize_drag(border.window, gdk_edge(*edge), static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
}

// Shows the resize cursor while the pointer is on the border; true when it is.
bool update_resize_cursor(ResizeBorder& border, GdkWindow* window, double x, double y) {
    auto edge = resize_edge_under(border, x, y);
    if (!edge) {
        // The cursor is reset once, on leaving the border. Later moves inside the page leave it
        // alone, so that the page's own cursor is not overwritten.
        if (border.cursor_shown) {
            border.cursor_shown = false;
            gdk_window_set_cursor(window, nullptr);
        }
        return false;
    }
    // The name is copied into a string because a string_view does not promise the terminating zero
    // that GDK needs.
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window),
                                                 std::string(resize_cursor_name(*edge)).c_str());
    gdk_window_set_cursor(window, cursor);
    // GDK gives null when the cursor theme lacks the name. The window holds its own reference to
    // the cursor, so this one is released.
    if (cursor != nullptr) {
        g_object_unref(cursor);
    }
    border.cursor_shown = true;
    return true;
}

// A pointer moving with a button held belongs to what the press started in the page (a text
// selection, a scrollbar drag), also where it crosses the border.
constexpr auto held_buttons = static_cast<guint>(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK |
                                                 GDK_BUTTON3_MASK | GDK_BUTTON4_MASK |
                                                 GDK_BUTTON5_MASK);

bool button_held(guint state) {
    // One held button is enough, whatever modifier keys the state also carries.
    return (state & held_buttons) != 0;
}

gboolean on_view_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    // Passed on without touching the cursor or cursor_shown, so a drag begun in the page keeps its
    // look across the border.
    if (button_held(event->state)) {
        return FALSE;
    }
    return update_resize_cursor(*static_cast<ResizeBorder*>(data), event->window, event->x, event->y)
               ? TRUE
               : FALSE;
}

// The web view answers a pointer entering it with the page's cursor, a moment later: one that
// enters onto the border must not reach it.
gboolean on_view_enter(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    if (button_held(event->state)) {
        return FALSE;
    }
    return update_resize_cursor(*static_cast<ResizeBorder*>(data), event->window, event->x, event->y)
               ? TRUE
               : FALSE;
}

}  // namespace

void add_resize_border(GtkWindow* window, GtkWidget* view) {
    auto* border = new ResizeBorder{window, view};
    // The view frees the border when it is destroyed, so the pointer given to the handlers below
    // needs no other owner.
    g_object_set_data_full(G_OBJECT(view), "qlr-resize-border", border,
                           [](gpointer data) { delete static_cast<ResizeBorder*>(data); });
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button_press), border);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_view_motion), border);
    g_signal_connect(view, "enter-notify-event", G_CALLBACK(on_view_enter), border);
}

}  // namespace qlr
