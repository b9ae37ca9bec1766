#pragma once

#include <string_view>

#include "app_context.h"

namespace qlr {

enum class NavigationVerdict {
    allow,            // the app's own origin
    open_externally,  // a clicked link for the system's default handler
    refuse,
};

// Judges a navigation of any frame to `uri`. Only the app's own origin is shown in the window; a
// link the user clicked with an http, https, mailto or tel address goes to the system instead.
NavigationVerdict judge_navigation(std::string_view uri, const Origin& own_origin,
                                   bool user_clicked_link);

// Whether `uri` holds a file the page itself made: a `blob:` URL of the app's own origin, or a
// `data:` URL, which carries no origin (every frame that could make one is kept on the own origin
// by judge_navigation).
bool is_page_file_url(std::string_view uri, const Origin& own_origin);

// Whether a navigation is a file the page hands over for saving: a followed link (the page's
// download links are) to such a URL. It is taken as a download, never shown.
bool is_page_download(std::string_view uri, const Origin& own_origin, bool link_followed);

}  // namespace qlr
