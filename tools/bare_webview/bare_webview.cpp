// A bare WebKitGTK window showing the built web content straight from its folder: the baseline
// that scripts/bench-shell measures the application against.
//   bare_webview <content dir> [never|always]   (hardware-acceleration policy; WebKit's default
//                                                when not given)

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

// Chooses by case-sensitive suffix; anything unlisted, including a path with no extension, is
// served as HTML.
const char* mime_type(const std::string& path) {
    auto ends_with = [&path](const char* suffix) {
        std::size_t n = std::strlen(suffix);
        // The length test keeps path.size() - n from wrapping around on paths shorter than the
        // suffix.
        return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
    };
    if (ends_with(".js"))
        return "text/javascript";
    if (ends_with(".css"))
        return "text/css";
    if (ends_with(".svg"))
        return "image/svg+xml";
    if (ends_with(".png"))
        return "image/png";
    if (ends_with(".ttf"))
        return "font/ttf";
    if (ends_with(".woff2"))
        return "font/woff2";
    return "text/html";
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    std::string path = static_cast<const char*>(data);
    path += webkit_uri_scheme_request_get_path(request);
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    // A missing file ends the request with the GLib error, which is still ours to free afterwards.
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The stream takes over the buffer and releases it with g_free, so contents must not be freed
    // here.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime_type(path));
    // Drops only our own reference; WebKit holds its own while it reads.
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        g_printerr("usage: bare_webview <content dir> [never|always]\n");
        return 2;
    }
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    // The folder is passed as a bare pointer with no destroy callback, which works because argv
    // outlives the main loop. The scheme must be registered before the load below.
    webkit_web_context_register_uri_scheme(context, "app", on_request, argv[1], nullptr);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // Any word other than "never" selects the always policy.
    if (argc > 2) {
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(view), std::strcmp(argv[2], "never") == 0
                                                    ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                    : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // Closing the window ends gtk_main, which lets the process exit.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, "app://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
