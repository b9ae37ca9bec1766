/*
 * Turns downloads of a web context into saved files. Each accepted download carries a PendingSave,
 * and control passes through the signal handlers: the start filters and attaches, the destination
 * request shows the dialog, and its answer stores the target and a staging folder. After that, the
 * end of the download replaces the target, or a failure cleans up. The settled flag keeps one save
 * from being reported twice. PageDownloads lists the staging folders so that destroying the window
 * can remove those still in use.
 */
#include "page_downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "file_replacement.h"
#include "navigation_policy.h"

namespace qlr {
namespace {

// Saving a file the page hands over (is_page_download): the desktop's save dialog chooses the
// target. WebKit writes the bytes into a private staging folder; once they are all there they
// replace the target through a temporary file beside it (file_replacement.h), so that a cancelled
// or failed save leaves nothing behind and a failure carries the system's own reason (WebKit
// reports a full disk as a cancelled load). A failure is told to the page, which shows it.
constexpr const char* save_failed_script =
    "window.dispatchEvent(new CustomEvent('qlr-save-failed', {detail: {name, reason}}))";
constexpr const char* pending_save_key = "qlr-pending-save";

// One for each accepted download, owned by the WebKitDownload and deleted with it. An empty target
// means no file has been chosen yet; an empty staging_folder means there is no folder on disk to
// remove.
struct PendingSave {
    PageDownloads& owner;
    std::string target{};
    std::string staging_folder{};
    // A failure has been told, or the user cancelled: nothing more to do.
    bool settled = false;
};

// Valid only for a download that on_download_started accepted; a refused one has no PendingSave
// attached.
PendingSave& pending_save(WebKitDownload* download) {
    return *static_cast<PendingSave*>(g_object_get_data(G_OBJECT(download), pending_save_key));
}

// The name inside the folder is fixed, so remove_staging_folder can empty the folder without
// listing it.
std::string staging_file(const std::string& folder) {
    return folder + "/file";
}

// The file goes first because rmdir removes only an empty folder. Results are ignored, since
// WebKit may not have created the file yet.
void remove_staging_folder(const std::string& folder) {
    g_unlink(staging_file(folder).c_str());
    g_rmdir(folder.c_str());
}

// Settles the save, then dispatches the event in the page. Name and reason travel as arguments
// rather than as script text, so quotes in a file name cannot alter the script. Both are converted
// to valid UTF-8 first, which GVariant strings require.
void tell_page_save_failed(PendingSave& save, const char* reason) {
    save.settled = true;
    gchar* name =
        save.target.empty() ? g_strdup("") : g_filename_display_basename(save.target.c_str());
    gchar* text = g_utf8_make_valid(reason, -1);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_take_string(name));
    g_variant_builder_add(&arguments, "{sv}", "reason", g_variant_new_take_string(text));
    // The builder's result is a floating reference; sinking it gives this function one of its own
    // to release after the call. The strings belong to the variant by now and are not freed here.
    GVariant* values = g_variant_ref_sink(g_variant_builder_end(&arguments));
    webkit_web_view_call_async_javascript_function(save.owner.view, save_failed_script, -1,
                                                   values, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
    g_variant_unref(values);
}

// May be called repeatedly: clearing the name makes a second call do nothing. The name must leave
// the owner's set before it is cleared.
void remove_leftovers(PendingSave& save) {
    if (!save.staging_folder.empty()) {
        remove_staging_folder(save.staging_folder);
        save.owner.staging_folders.erase(save.staging_folder);
        save.staging_folder.clear();
    }
}

// Points the download at a new staging folder: 0, or the system's error number.
int prepare(WebKitDownload* download, PendingSave& save) {
    gchar* staging = g_dir_make_tmp("quillora-save-XXXXXX", nullptr);
    if (staging == nullptr) {
        return errno;
    }
    save.staging_folder = staging;
    g_free(staging);
    // Registered before WebKit gets the destination, so a window destroyed during the download
    // still finds the folder.
    save.owner.staging_folders.insert(save.staging_folder);
    gchar* uri = g_filename_to_uri(staging_file(save.staging_folder).c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return 0;
}

// Three outcomes: an accepted target with a staging folder lets the download go on, a cancelled
// dialog ends it silently, and a folder that could not be made ends it with a message to the page.
void on_save_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* download = WEBKIT_DOWNLOAD(data);
    PendingSave& save = pending_save(download);
    gchar* target = response == GTK_RESPONSE_ACCEPT
                        ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                        : nullptr;
    // The download may have failed while the dialog was open; then the page has been told and only
    // the references are left to release.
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
            // Must be set before the cancel, which makes WebKit emit "failed": on_download_failed
            // would otherwise report the user's own choice as an error.
            save.settled = true;
            webkit_download_cancel(download);
        }
    }
    g_free(target);
    // Releases the dialog made in on_download_decide_destination and the download reference taken
    // there for this handler. The PendingSave may be gone afterwards.
    g_object_unref(dialog);
    g_object_unref(download);
}

gboolean on_download_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    PendingSave& save = pending_save(download);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Save File", save.owner.window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Drops any folder from the suggestion, so "a/b.csv" is offered as "b.csv".
    gchar* name =
        g_path_get_basename(suggested != nullptr && *suggested != '\0' ? suggested : "download");
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(name);
    // The extra reference keeps the download and its PendingSave alive until the user answers.
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_dialog_response),
                     g_object_ref(download));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    // TRUE tells WebKit that the destination is decided later; the download waits until
    // on_save_dialog_response sets one or cancels.
    return TRUE;
}

// Also reached after a cancel from the dialog handler; the save is settled then, so only the
// cleanup applies.
void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
    PendingSave& save = pending_save(download);
    remove_leftovers(save);
    if (!save.settled) {
        tell_page_save_failed(save, error->message);
    }
}

// Called after "failed" too; only a download that ran to its end replaces the target.
void on_download_finished(WebKitDownload* download, gpointer) {
    PendingSave& save = pending_save(download);
    if (save.settled || save.staging_folder.empty()) {
        return;
    }
    save.settled = true;
    std::optional<std::string> failure;
    // O_NOFOLLOW makes the open fail if a symbolic link stands at the staging name.
    int source = open(staging_file(save.staging_folder).c_str(),
                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) {
        failure = g_strerror(errno);
    } else {
        failure = replace_file(save.target, source);
        close(source);
    }
    // The reason is already copied into failure, so the cleanup cannot change it.
    remove_leftovers(save);
    if (failure) {
        tell_page_save_failed(save, failure->c_str());
    }
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto& owner = *static_cast<PageDownloads*>(data);
    // Calls remove_staging_folder directly because remove_leftovers would erase from the set being
    // walked.
    for (const auto& folder : owner.staging_folders) {
        remove_staging_folder(folder);
    }
    owner.staging_folders.clear();
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto& owner = *static_cast<PageDownloads*>(data);
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    // Refused before anything is attached, so the handlers below never see a download without a
    // PendingSave.
    if (webkit_download_get_web_view(download) != owner.view ||
        !is_page_file_url(uri != nullptr ? uri : "", owner.origin)) {
        webkit_download_cancel(download);
        return;
    }
    g_object_set_data_full(G_OBJECT(download), pending_save_key,
                           new PendingSave{owner},
                           [](gpointer save) { delete static_cast<PendingSave*>(save); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination),
                     nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

}  // namespace

// Both signals keep the address of owner, so it must not move, and its view, window and origin
// must be set before downloads start.
void save_page_downloads(WebKitWebContext* web_context, PageDownloads& owner) {
    g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), &owner);
    g_signal_connect(owner.window, "destroy", G_CALLBACK(on_window_destroy), &owner);
}

}  // namespace qlr
