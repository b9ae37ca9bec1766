/*
 * Gathers the names, window settings, origin and compiled-in content of the app into one value,
 * from which the address of the first page is then formed.
 */
#include "app_context.h"

#include "app_identity.h"

namespace qlr {

std::string AppContext::start_uri() const {
    // No slash is put between host and path, so the fallback path has to bring its own.
    return std::string(origin.scheme) + "://" + std::string(origin.host) +
           std::string(ContentTable::fallback_path);
}

AppContext build_app_context() {
    // The minimum size equals the starting size, so the window can grow but not shrink below it.
    return AppContext{
        .product_name = identity::product_name,
        .package_name = identity::package_name,
        .identifier = identity::identifier,
        .window =
            {
                .label = "main",
                .title = identity::product_name,
                .width = 1200,
                .height = 800,
                .min_width = 1200,
                .min_height = 800,
                .decorated = false,
                .resizable = true,
                .icon = compiled_window_icon(),
            },
        .origin = {.scheme = "app", .host = "localhost"},
        .content = ContentTable(compiled_content_files()),
    };
}

}  // namespace qlr
