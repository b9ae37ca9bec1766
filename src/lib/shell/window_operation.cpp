/*
 * Looks up a bridge call's name in a fixed table of granted window operations.
 */
#include "window_operation.h"

#include <array>
#include <utility>

namespace qlr {

std::optional<WindowOperation> window_operation_named(std::string_view call_name) {
    // A new enumerator stays out of the page's reach until it has a row here. Names must match
    // exactly, case included: "window.Close" gives nothing.
    static constexpr std::array<std::pair<std::string_view, WindowOperation>, 7> granted{{
        {"window.minimize", WindowOperation::minimize},
        {"window.is_maximized", WindowOperation::is_maximized},
        {"window.maximize", WindowOperation::maximize},
        {"window.unmaximize", WindowOperation::unmaximize},
        {"window.close", WindowOperation::close},
        {"window.start_dragging", WindowOperation::start_dragging},
        {"window.toggle_maximize", WindowOperation::toggle_maximize},
    }};
    for (const auto& [name, operation] : granted) {
        if (name == call_name) {
            return operation;
        }
    }
    return std::nullopt;
}

}  // namespace qlr
