#pragma once

#include <optional>
#include <string_view>

namespace qlr {

// The operations the page may apply to its own window, called as "window.<name>".
enum class WindowOperation {
    minimize,
    is_maximized,
    maximize,
    unmaximize,
    close,
    start_dragging,
    toggle_maximize,
};

// The operation a bridge call names, or nothing for any other name (other "window.*" names
// included: those are not granted and go to the command handler like any unknown command).
std::optional<WindowOperation> window_operation_named(std::string_view call_name);

}  // namespace qlr
