#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "content_table.h"
#include "window_icon.h"

namespace qlr {

struct WindowSettings {
    std::string_view label;
    std::string_view title;
    int width;
    int height;
    int min_width;
    int min_height;
    bool decorated;
    bool resizable;
    WindowIcon icon;
};

// Where the page is served from: scheme://host/ (the app's own origin).
struct Origin {
    std::string_view scheme;
    std::string_view host;
};

// Everything the shell is started with, fixed when the program is built.
struct AppContext {
    std::string_view product_name;
    std::string_view package_name;
    std::string_view identifier;
    WindowSettings window;
    Origin origin;
    ContentTable content;

    std::string start_uri() const;
};

using ContextBuilder = std::function<AppContext()>;

// The program's own context: its identity, the main window and the compiled-in content.
AppContext build_app_context();

}  // namespace qlr
