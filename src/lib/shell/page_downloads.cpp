#include "page_downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "navigation_policy.h"

namespace qlr {
namespace {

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

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    const auto& owner = *static_cast<const PageDownloads*>(data);
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (webkit_download_get_web_view(download) != owner.view ||
        !is_page_file_url(uri != nullptr ? uri : "", owner.origin)) {
        webkit_download_cancel(download);
        return;
    }
    g_object_set_data_full(G_OBJECT(download), pending_save_key,
                           new PendingSave{owner.view, owner.window},
                           [](gpointer save) { delete static_cast<PendingSave*>(save); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination),
                     nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

}  // namespace

void save_page_downloads(WebKitWebContext* web_context, PageDownloads& owner) {
    g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), &owner);
}

}  // namespace qlr
