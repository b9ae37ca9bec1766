/*
 * Opens one GTK window around a WebKit view and runs the main loop until the window is destroyed.
 * run_shell() keeps a Shell on its stack and passes its address to the callbacks as their shared
 * state. Content is served from the content table through the app's own URI scheme. Calls from the
 * page arrive in on_bridge_message(), which passes each to a window operation, the watch or the
 * command handler, and they are answered through PageReply. Replies and watch messages may come
 * from other threads, so post_to_ui() queues them on the main loop.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge_call.h"
#include "navigation_policy.h"
#include "page_watch.h"
#include "page_downloads.h"
#include "shell.h"
#include "window_operation.h"
#include "window_resize.h"

namespace qlr {
namespace {

// Chosen by scripts/bench-shell on a machine without a GPU: without accelerated compositing the
// first frame comes about a quarter sooner and all processes together take about 85 MB less.
constexpr WebKitHardwareAccelerationPolicy acceleration_policy =
    WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

// State for the callbacks, which hold its address, so it must stay in place while gtk_main() runs.
// The pointers start as null because the web context and the view are created with that address
// before the view, window and watch exist.
struct Shell {
    const AppContext& context;
    CommandHandler& handler;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    PageWatch* watch = nullptr;
};

// Runs `task` once on the UI thread (the default main context); callable from any thread.
void post_to_ui(std::function<void()> task) {
    using Task = std::function<void()>;
    // The default priority is higher than the usual idle one, so a task does not wait behind
    // redrawing. The last argument frees the task once its source is removed, whether or not it
    // ran.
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
    // Takes references of its own, so the reply and the context outlive the signal handler that
    // received them. One posted task gives both back: the one from answer(), or else the one from
    // the destructor.
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}

    // Runs when the last callback holding this object is gone. Without an answer only the
    // references are left to release, and that is posted as well because the last holder may be on
    // another thread.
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
        // exchange() lets one caller through even when resolve() and reject() race on two threads;
        // later answers are dropped.
        if (answered_.exchange(true)) {
            return;
        }
        // Serialised on the caller's thread, so the task carries plain text. Invalid UTF-8 is
        // replaced, since dump() would throw on it by default.
        std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        // The task copies the two pointers and not `this`, because the PageReply may be destroyed
        // before the task runs. The destructor then finds answered_ set and leaves the references
        // to the task.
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
    // Asking relative to the root window gives the pointer's position in screen coordinates, which
    // the move drag expects.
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

// The result is what the page's call resolves to: a boolean for is_maximized, null for the other
// operations. Changes of state are requests to the window manager, so is_maximized asked right
// after maximize may still give false.
Json perform(WindowOperation operation, GtkWindow* window) {
    switch (operation) {
        case WindowOperation::minimize:
            gtk_window_iconify(window);
            break;
        case WindowOperation::is_maximized:
            // gboolean is an int; without the comparison the page would get the number 1 instead
            // of true.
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

// Names are tried in a fixed order: window operations, then the watch, then the command handler. A
// name known to an earlier one never reaches a later one, so a new command must not reuse such a
// name.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // Shared, because both callbacks of a Reply hold it and a handler may keep them after this
    // function has returned.
    auto page = std::make_shared<PageReply>(reply, jsc_value_get_context(message));
    gchar* message_json = jsc_value_to_json(message, 0);
    // A value with no JSON form, such as undefined, gives null here. It is parsed as empty text,
    // which is not valid JSON, so the call is rejected like any other malformed one.
    auto call = parse_bridge_call(message_json != nullptr ? message_json : "");
    g_free(message_json);
    if (!call) {
        page->reject(Json(std::string(invalid_bridge_message)));
    } else if (auto operation = window_operation_named(call->name)) {
        // Window operations run right here, as signal handlers are already on the UI thread.
        page->resolve(perform(*operation, shell.window));
    } else if (PageWatch::handles(call->name)) {
        shell.watch->handle(call->name, call->arguments,
                            Reply{[page](Json value) { page->resolve(value); },
                                  [page](Json value) { page->reject(value); }});
    } else {
        shell.handler.handle(call->name, call->arguments,
                             Reply{[page](Json value) { page->resolve(value); },
                                   [page](Json value) { page->reject(value); }});
    }
    // TRUE tells WebKit that the message is taken care of, even if the reply is sent later.
    return TRUE;
}

// A message of the watch (page_watch.h) for the page's bridge module, as the detail of an event
// on its window. The text goes over as an argument, never as part of the script.
constexpr const char* watch_message_script =
    "window.dispatchEvent(new CustomEvent('qlr-watch', {detail: JSON.parse(message)}))";

void push_watch_message(WebKitWebView* view, const Json& message) {
    // The text is made before posting, so the task does not depend on the caller's `message`.
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Held by the task: a window closing in the same turn of the loop may be freeing the view.
    g_object_ref(view);
    post_to_ui([view, text = std::move(text)] {
        GVariantBuilder arguments;
        // Each key of this dictionary becomes a variable in the script, so "message" must match
        // the name used in watch_message_script.
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(text.c_str()));
        // The builder gives a floating value. Sinking it makes the reference this function's own,
        // to be dropped after the call.
        GVariant* values = g_variant_ref_sink(g_variant_builder_end(&arguments));
        webkit_web_view_call_async_javascript_function(view, watch_message_script, -1, values,
                                                       nullptr, nullptr, nullptr, nullptr,
                                                       nullptr);
        g_variant_unref(values);
        // Pairs with the g_object_ref() made before posting.
        g_object_unref(view);
    });
}

// Serves the compiled-in content; a path that is not in the table gets the page itself.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& shell = *static_cast<const Shell*>(data);
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    const ContentFile& file = shell.context.content.resolve(path != nullptr ? path : "");
    auto bytes = decompress(file);
    if (!bytes) {
        // A string_view need not end in a null byte, so its length is passed along with the
        // pointer.
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%.*s is damaged",
                                    static_cast<int>(file.path.size()), file.path.data());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // Moved to the heap because WebKit may read the stream after this function has returned. The
    // free function deletes the vector when the last reference to `body` goes.
    auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer vector) { delete static_cast<std::vector<std::uint8_t>*>(vector); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_content_type(response, std::string(file.mime).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request, the response and the stream hold references to what they still need; these
    // calls drop only the ones made here.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

// Keeps every frame on the app's own origin; a link the user clicked to a web, mail or telephone
// address is handed to the system's default handler instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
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
    // Leaving the app takes a user gesture as well as a followed link, so a click made by a script
    // without a gesture does not count.
    bool user_clicked_link = webkit_navigation_action_get_navigation_type(action) ==
                                 WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                             webkit_navigation_action_is_user_gesture(action);
    switch (judge_navigation(uri != nullptr ? uri : "", shell.context.origin, user_clicked_link)) {
        case NavigationVerdict::allow:
            webkit_policy_decision_use(decision);
            break;
        case NavigationVerdict::open_externally:
            webkit_policy_decision_ignore(decision);
            // `uri` is not null here: this verdict is given only for an address with a scheme from
            // the list in navigation_policy.cpp.
            gtk_show_uri_on_window(shell.window, uri, GDK_CURRENT_TIME, nullptr);
            break;
        case NavigationVerdict::refuse:
            webkit_policy_decision_ignore(decision);
            break;
    }
    // TRUE stops further handlers, as each verdict above has already settled the decision.
    return TRUE;
}

// A WebDriver session that asks for a view gets the one already in the window, which
// create_web_view() has marked as controlled by automation.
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

// Called when the page closes itself with window.close(). Destroying the window emits "destroy",
// which ends the main loop.
void on_view_close(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(GTK_WIDGET(static_cast<Shell*>(data)->window));
}

// Nothing is kept between runs: no cache, cookies or storage on disk.
WebKitWebContext* create_web_context(Shell& shell, const ShellOptions& options) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Done before the first load, so that the scheme is known when the page is requested. No
    // destroy function is given for the Shell: WebKit only borrows it. The temporary string adds
    // the null byte that a string_view does not promise.
    webkit_web_context_register_uri_scheme(web_context,
                                           std::string(shell.context.origin.scheme).c_str(),
                                           on_app_request, &shell, nullptr);
    if (options.automation) {
        // Automation takes two settings: this one on the context and "is-controlled-by-automation"
        // on the view.
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started),
                         &shell);
    }
    return web_context;
}

WebKitWebView* create_web_view(Shell& shell, WebKitWebContext* web_context,
                               const ShellOptions& options) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Gives the page window.webkit.messageHandlers.bridge, whose postMessage() returns a promise.
    // The detail after "::" in the signal name below has to be the same name.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bridge",
                     G_CALLBACK(on_bridge_message), &shell);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy);
    // The context, the content manager and the automation flag can be set only during
    // construction, so they are passed here and not through setters.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                              "user-content-manager", content, "settings", settings,
                                              "is-controlled-by-automation",
                                              options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), &shell);
    // The view is still a floating object; adding it to the window in run_shell() takes ownership
    // of it.
    return view;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
    // The pixels are used in place and not copied, so the icon's data must stay valid for as long
    // as GTK may use the pixbuf.
    GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    // Rows have four bytes a pixel and no padding: an icon 32 pixels wide has rows of 128 bytes.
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
    // GDK_HINT_MIN_SIZE says which fields count, so the ones left at zero set no limit.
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
    // Set before GTK is initialised, because GDK takes the window class or the Wayland application
    // id from the program name.
    g_set_prgname(std::string(context.identifier).c_str());
    g_set_application_name(std::string(context.product_name).c_str());
    // Unlike gtk_init(), this returns when there is no display instead of ending the process, so
    // the caller gets a reason to report.
    if (!gtk_init_check(nullptr, nullptr)) {
        return "cannot open the display";
    }
    // Nothing is kept between runs, the save dialog's list of recent files included.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    // view, window and watch are filled in below, before the page is loaded, so a callback caused
    // by the page finds them set.
    Shell shell{context, handler};
    WebKitWebContext* web_context = create_web_context(shell, options);
    shell.view = create_web_view(shell, web_context, options);
    shell.window = create_window(context.window);
    // Its messages run on the UI thread, which takes no more tasks once the window is gone.
    PageWatch watch(handler.raw_channel_relay(),
                    [view = shell.view](Json message) { push_watch_message(view, message); });
    // The watch lives in this frame like the Shell, so the pointer holds until run_shell()
    // returns.
    shell.watch = &watch;
    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    add_resize_border(shell.window, GTK_WIDGET(shell.view));
    PageDownloads downloads{shell.view, shell.window, context.origin};
    save_page_downloads(web_context, downloads);
    // Closing by the user, by a window operation or by the page leads to "destroy", and that makes
    // gtk_main() return.
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Comes after the handlers are connected and the downloads are set up, so the first request
    // already passes through them.
    webkit_web_view_load_uri(shell.view, context.start_uri().c_str());
    gtk_widget_show_all(GTK_WIDGET(shell.window));
    gtk_main();
    g_object_unref(web_context);
    return std::nullopt;
}

}  // namespace qlr
