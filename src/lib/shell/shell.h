#pragma once

// The window shell: the one window, its web view and the command bridge. Only its
// implementation (gtk_shell.cpp) sees GTK and WebKit.

#include <optional>
#include <string>

#include "app_context.h"
#include "command_handler.h"

namespace qlr {

struct ShellOptions {
    // Lets WebKit's WebDriver drive the window. Only the test build sets it.
    bool automation = false;
};

// Builds the application from `context`, opens its window and runs the event loop on the calling
// thread until the window is closed. Gives the reason when the application cannot be built.
std::optional<std::string> run_shell(const AppContext& context, CommandHandler& handler,
                                     const ShellOptions& options);

}  // namespace qlr
