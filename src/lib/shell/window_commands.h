#pragma once

#include <memory>

#include "command_handler.h"

namespace qlr {

// The window's command handler: the commands that open a raw channel go to quillora-dcp serve,
// started from the path fixed when building; the others run in the window's process, which
// holds no capability.
std::unique_ptr<CommandHandler> make_window_command_handler();

}  // namespace qlr
