#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>

#include "app_context.h"

namespace qlr {

// The window whose page may hand files over for saving.
struct PageDownloads {
    WebKitWebView* view;
    GtkWindow* window;
    Origin origin;
    // Staging folders of saves not yet over, removed when the window is destroyed.
    std::set<std::string> staging_folders{};
};

// Only files the page in `owner`'s view hands over are saved, through the desktop's save dialog;
// every other download is refused. `owner` outlives the web context's downloads.
void save_page_downloads(WebKitWebContext* web_context, PageDownloads& owner);

}  // namespace qlr
