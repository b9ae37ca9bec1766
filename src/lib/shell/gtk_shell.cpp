#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge_call.h"
#include "navigation_policy.h"
#include "resize_border.h"
#include "shell.h"
#include "window_operation.h"

namespace qlr {
namespace {

// Chosen by scripts/bench-shell on a machine without a GPU: without accelerated compositing the
// first frame comes about a quarter sooner and all processes together take about 85 MB less.
constexpr WebKitHardwareAccelerationPolicy acceleration_policy =
    WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

struct Shell {
    const AppContext& context;
    CommandHandler& handler;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // The resize cursor is showing over the window's resize border.
    bool resize_cursor_shown = false;
};

// Runs `task` once on the UI thread (the default main context); callable from any thread.
void post_to_ui(std::function<void()> task) {
    using Task = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

// The way back to the page for one bridge call: answered at most once, from any thread, and
// delivered on the UI thread, the only thread that touches the page's reply and script context.
class PageReply {
  public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}

    ~PageReply() {
        if (!answered_.exchange(true)) {
            post_to_ui([reply = reply_, context = context_] { release(reply, context); });
        }
    }

    PageReply(const PageReply&) = delete;
    PageReply& operator=(const PageReply&) = delete;

    void resolve(const Json& value) { answer(true, value); }
    void reject(const Json& value) { answer(false, value); }

  private:
    static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }

    void answer(bool resolved, const Json& value) {
        if (answered_.exchange(true)) {
            return;
        }
        std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        post_to_ui([reply = reply_, context = context_, resolved, text = std::move(text)] {
            if (resolved) {
                JSCValue* result = jsc_value_new_from_json(context, text.c_str());
                webkit_script_message_reply_return_value(reply, result);
                g_object_unref(result);
            } else {
                // The page's bridge module reads the rejection value back from the JSON text.
                webkit_script_message_reply_return_error_message(reply, text.c_str());
            }
            release(reply, context);
        });
    }

    std::atomic<bool> answered_{false};
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// A move that starts after the button was released would stick to the pointer and swallow the
// next click: only start one while the primary button is still held.
void start_dragging(GtkWindow* window) {
    GdkWindow* root = gdk_screen_get_root_window(gtk_window_get_screen(window));
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(root)));
    int x = 0;
    int y = 0;
    GdkModifierType state{};
    gdk_window_get_device_position(root, pointer, &x, &y, &state);
    if ((state & GDK_BUTTON1_MASK) != 0) {
        gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    }
}

Json perform(WindowOperation operation, GtkWindow* window) {
    switch (operation) {
        case WindowOperation::minimize:
            gtk_window_iconify(window);
            break;
        case WindowOperation::is_maximized:
            return gtk_window_is_maximized(window) != FALSE;
        case WindowOperation::maximize:
            gtk_window_maximize(window);
            break;
        case WindowOperation::unmaximize:
            gtk_window_unmaximize(window);
            break;
        case WindowOperation::close:
            gtk_window_close(window);
            break;
        case WindowOperation::start_dragging:
            start_dragging(window);
            break;
        case WindowOperation::toggle_maximize:
            if (gtk_window_is_maximized(window)) {
                gtk_window_unmaximize(window);
            } else {
                gtk_window_maximize(window);
            }
            break;
    }
    return nullptr;
}

// The window has no frame, so the band along its edges (resize_border.h) takes the place of one:
// a press there starts the window manager's resize and the pointer shows the resize cursor. These
// handlers run before the web view's own, which never sees those events. No band while maximized.
std::optional<ResizeEdge> resize_edge_under(const Shell& shell, double x, double y) {
    if (gtk_window_is_maximized(shell.window)) {
        return std::nullopt;
    }
    auto* toplevel = GTK_WIDGET(shell.window);
    int window_x = 0;
    int window_y = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(shell.view), toplevel, static_cast<int>(x),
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
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

gboolean on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) {
        return FALSE;
    }
    auto edge = resize_edge_under(shell, event->x, event->y);
    if (!edge) {
        return FALSE;
    }
    gtk_window_begin_resize_drag(shell.window, gdk_edge(*edge), static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
}

// Shows the resize cursor while the pointer is on the border; true when it is.
bool update_resize_cursor(Shell& shell, GdkWindow* window, double x, double y) {
    auto edge = resize_edge_under(shell, x, y);
    if (!edge) {
        if (shell.resize_cursor_shown) {
            shell.resize_cursor_shown = false;
            gdk_window_set_cursor(window, nullptr);
        }
        return false;
    }
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window),
                                                 std::string(resize_cursor_name(*edge)).c_str());
    gdk_window_set_cursor(window, cursor);
    if (cursor != nullptr) {
        g_object_unref(cursor);
    }
    shell.resize_cursor_shown = true;
    return true;
}

gboolean on_view_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    return update_resize_cursor(*static_cast<Shell*>(data), event->window, event->x, event->y)
               ? TRUE
               : FALSE;
}

// The web view answers a pointer entering it with the page's cursor, a moment later: one that
// enters onto the border must not reach it.
gboolean on_view_enter(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    return update_resize_cursor(*static_cast<Shell*>(data), event->window, event->x, event->y)
               ? TRUE
               : FALSE;
}

void add_resize_border(Shell& shell) {
    g_signal_connect(shell.view, "button-press-event", G_CALLBACK(on_view_button_press), &shell);
    g_signal_connect(shell.view, "motion-notify-event", G_CALLBACK(on_view_motion), &shell);
    g_signal_connect(shell.view, "enter-notify-event", G_CALLBACK(on_view_enter), &shell);
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    auto page = std::make_shared<PageReply>(reply, jsc_value_get_context(message));
    gchar* message_json = jsc_value_to_json(message, 0);
    auto call = parse_bridge_call(message_json != nullptr ? message_json : "");
    g_free(message_json);
    if (!call) {
        page->reject(Json(std::string(invalid_bridge_message)));
    } else if (auto operation = window_operation_named(call->name)) {
        page->resolve(perform(*operation, shell.window));
    } else {
        shell.handler.handle(call->name, call->arguments,
                             Reply{[page](Json value) { page->resolve(value); },
                                   [page](Json value) { page->reject(value); }});
    }
    return TRUE;
}

// Serves the compiled-in content; a path that is not in the table gets the page itself.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& shell = *static_cast<const Shell*>(data);
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    const ContentFile& file = shell.context.content.resolve(path != nullptr ? path : "");
    auto bytes = decompress(file);
    if (!bytes) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%.*s is damaged",
                                    static_cast<int>(file.path.size()), file.path.data());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer vector) { delete static_cast<std::vector<std::uint8_t>*>(vector); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_content_type(response, std::string(file.mime).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

// Keeps every frame on the app's own origin; a link the user clicked to a web, mail or telephone
// address is handed to the system's default handler instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    const auto& shell = *static_cast<const Shell*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool link_followed =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        is_page_download(uri != nullptr ? uri : "", shell.context.origin, link_followed)) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    bool user_clicked_link = webkit_navigation_action_get_navigation_type(action) ==
                                 WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                             webkit_navigation_action_is_user_gesture(action);
    switch (judge_navigation(uri != nullptr ? uri : "", shell.context.origin, user_clicked_link)) {
        case NavigationVerdict::allow:
            webkit_policy_decision_use(decision);
            break;
        case NavigationVerdict::open_externally:
            webkit_policy_decision_ignore(decision);
            gtk_show_uri_on_window(shell.window, uri, GDK_CURRENT_TIME, nullptr);
            break;
        case NavigationVerdict::refuse:
            webkit_policy_decision_ignore(decision);
            break;
    }
    return TRUE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell*>(data)->view;
}

// WebDriver's session names the browser it expects: the application's package name.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& shell = *static_cast<const Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(shell.context.package_name).c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

void on_view_close(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(GTK_WIDGET(static_cast<Shell*>(data)->window));
}

// Saving a file the page hands over (is_page_download): the desktop's save dialog chooses the
// target. WebKit writes the bytes into a private staging folder; they are then written to a
// temporary file beside the target, flushed, and renamed over it, so that a cancelled or failed
// save leaves nothing behind and a failure carries the system's own reason (WebKit reports a
// full disk as a cancelled load). A failure is told to the page, which shows it to the user.
constexpr const char* save_failed_script =
    "window.dispatchEvent(new CustomEvent('qlr-save-failed', {detail: {name, reason}}))";
constexpr const char* pending_save_key = "qlr-pending-save";

struct PendingSave {
    WebKitWebView* view;
    GtkWindow* window;
    std::string target{};
    std::string temporary{};
    std::string staging_folder{};
    // A failure has been told, or the user cancelled: nothing more to do.
    bool settled = false;
};

PendingSave& pending_save(WebKitDownload* download) {
    return *static_cast<PendingSave*>(g_object_get_data(G_OBJECT(download), pending_save_key));
}

std::string staging_file(const PendingSave& save) {
    return save.staging_folder + "/file";
}

void tell_page_save_failed(PendingSave& save, const char* reason) {
    save.settled = true;
    gchar* name =
        save.target.empty() ? g_strdup("") : g_filename_display_basename(save.target.c_str());
    gchar* text = g_utf8_make_valid(reason, -1);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_take_string(name));
    g_variant_builder_add(&arguments, "{sv}", "reason", g_variant_new_take_string(text));
    GVariant* values = g_variant_ref_sink(g_variant_builder_end(&arguments));
    webkit_web_view_call_async_javascript_function(save.view, save_failed_script, -1, values,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    g_variant_unref(values);
}

void remove_leftovers(PendingSave& save) {
    if (!save.temporary.empty()) {
        g_unlink(save.temporary.c_str());
        save.temporary.clear();
    }
    if (!save.staging_folder.empty()) {
        g_unlink(staging_file(save).c_str());
        g_rmdir(save.staging_folder.c_str());
        save.staging_folder.clear();
    }
}

// Reserves the temporary file in the target's folder, which shows at once whether the folder
// takes files, and points the download at the staging folder: 0, or the system's error number.
int prepare(WebKitDownload* download, PendingSave& save) {
    gchar* folder = g_path_get_dirname(save.target.c_str());
    gchar* base = g_path_get_basename(save.target.c_str());
    gchar* pattern = g_strdup_printf("%s/.%s.XXXXXX", folder, base);
    g_free(base);
    g_free(folder);
    int fd = g_mkstemp_full(pattern, O_RDWR | O_CLOEXEC, 0666);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        close(fd);
        save.temporary = pattern;
    }
    g_free(pattern);
    if (error != 0) {
        return error;
    }
    gchar* staging = g_dir_make_tmp("quillora-save-XXXXXX", nullptr);
    if (staging == nullptr) {
        return errno;
    }
    save.staging_folder = staging;
    g_free(staging);
    gchar* uri = g_filename_to_uri(staging_file(save).c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return 0;
}

void on_save_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* download = WEBKIT_DOWNLOAD(data);
    PendingSave& save = pending_save(download);
    gchar* target = response == GTK_RESPONSE_ACCEPT
                        ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                        : nullptr;
    if (!save.settled) {
        if (target != nullptr) {
            save.target = target;
        }
        int error = target != nullptr ? prepare(download, save) : 0;
        if (error != 0) {
            remove_leftovers(save);
            tell_page_save_failed(save, g_strerror(error));
        }
        if (target == nullptr || error != 0) {
            save.settled = true;
            webkit_download_cancel(download);
        }
    }
    g_free(target);
    g_object_unref(dialog);
    g_object_unref(download);
}

gboolean on_download_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    PendingSave& save = pending_save(download);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Save File", save.window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gchar* name =
        g_path_get_basename(suggested != nullptr && *suggested != '\0' ? suggested : "download");
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(name);
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_dialog_response),
                     g_object_ref(download));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
    PendingSave& save = pending_save(download);
    remove_leftovers(save);
    if (!save.settled) {
        tell_page_save_failed(save, error->message);
    }
}

// Writes all of `bytes` to `path` and flushes them to the disk: 0, or the system's error number.
int write_fully(const std::string& path, const gchar* bytes, gsize length) {
    int fd = g_open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    while (length > 0 && error == 0) {
        ssize_t written = write(fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<gsize>(written);
        } else if (written == 0 || errno != EINTR) {
            error = written == 0 ? EIO : errno;
        }
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Called after "failed" too; only a download that ran to its end replaces the target.
void on_download_finished(WebKitDownload* download, gpointer) {
    PendingSave& save = pending_save(download);
    if (save.settled || save.temporary.empty()) {
        return;
    }
    gchar* bytes = nullptr;
    gsize length = 0;
    GError* read_error = nullptr;
    int error = 0;
    if (g_file_get_contents(staging_file(save).c_str(), &bytes, &length, &read_error)) {
        error = write_fully(save.temporary, bytes, length);
        if (error == 0 && g_rename(save.temporary.c_str(), save.target.c_str()) != 0) {
            error = errno;
        }
        g_free(bytes);
    }
    if (error == 0 && read_error == nullptr) {
        save.temporary.clear();
        save.settled = true;
    }
    remove_leftovers(save);
    if (read_error != nullptr) {
        tell_page_save_failed(save, read_error->message);
        g_error_free(read_error);
    } else if (error != 0) {
        tell_page_save_failed(save, g_strerror(error));
    }
}

// Only files the page in this window hands over are saved; every other download is refused.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    const auto& shell = *static_cast<const Shell*>(data);
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (webkit_download_get_web_view(download) != shell.view ||
        !is_page_file_url(uri != nullptr ? uri : "", shell.context.origin)) {
        webkit_download_cancel(download);
        return;
    }
    g_object_set_data_full(G_OBJECT(download), pending_save_key,
                           new PendingSave{shell.view, shell.window},
                           [](gpointer save) { delete static_cast<PendingSave*>(save); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination),
                     nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

// Nothing is kept between runs: no cache, cookies or storage on disk.
WebKitWebContext* create_web_context(Shell& shell, const ShellOptions& options) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web_context,
                                           std::string(shell.context.origin.scheme).c_str(),
                                           on_app_request, &shell, nullptr);
    g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), &shell);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started),
                         &shell);
    }
    return web_context;
}

WebKitWebView* create_web_view(Shell& shell, WebKitWebContext* web_context,
                               const ShellOptions& options) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bridge",
                     G_CALLBACK(on_bridge_message), &shell);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                              "user-content-manager", content, "settings", settings,
                                              "is-controlled-by-automation",
                                              options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), &shell);
    return view;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
    GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(pixels);
}

// Placed by the window manager (no position of its own, not centred).
GtkWindow* create_window(const WindowSettings& settings) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_role(window, std::string(settings.label).c_str());
    gtk_window_set_title(window, std::string(settings.title).c_str());
    gtk_window_set_default_size(window, settings.width, settings.height);
    GdkGeometry limits{};
    limits.min_width = settings.min_width;
    limits.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(window, settings.decorated ? TRUE : FALSE);
    gtk_window_set_resizable(window, settings.resizable ? TRUE : FALSE);
    set_icon(window, settings.icon);
    return window;
}

}  // namespace

std::optional<std::string> run_shell(const AppContext& context, CommandHandler& handler,
                                     const ShellOptions& options) {
    g_set_prgname(std::string(context.identifier).c_str());
    g_set_application_name(std::string(context.product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return "cannot open the display";
    }
    Shell shell{context, handler};
    WebKitWebContext* web_context = create_web_context(shell, options);
    shell.view = create_web_view(shell, web_context, options);
    shell.window = create_window(context.window);
    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    add_resize_border(shell);
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(shell.view, context.start_uri().c_str());
    gtk_widget_show_all(GTK_WIDGET(shell.window));
    gtk_main();
    g_object_unref(web_context);
    return std::nullopt;
}

}  // namespace qlr
