/*
 * Wires the command handler to the engine operations, the interface lister and a helper client
 * whose messages go to standard error with the program's name in front.
 */
#include "window_commands.h"

#include <cstdio>

#include "helper_client.h"

namespace qlr {

std::unique_ptr<CommandHandler> make_window_command_handler() {
    auto helper = std::make_shared<HelperClient>(
        std::vector<std::string>{QLR_RAW_CHANNEL_HELPER, "serve"}, [](const std::string& text) {
            std::fprintf(stderr, "quillora_profinet_configurator: %s\n", text.c_str());
        });
    return std::make_unique<CommandHandler>(make_engine_operations(), engine_interface_lister(),
                                            std::move(helper));
}

}  // namespace qlr
