// quillora-dcp <command> ['<json arguments>']: see cli.h and the README.
// quillora-dcp watch: events on the link, see watch.h.
// quillora-dcp serve: the desktop window's raw-channel helper, see serve.h.

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli.h"
#include "command_handler.h"
#include "raw_capability.h"
#include "serve.h"
#include "serve_process.h"
#include "watch.h"
#include "watch_signals.h"

int main(int argc, char** argv) {
    qlr::lower_raw_capability();  // before the first thread: every thread starts without it
    std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (words.size() == 1 && words[0] == "serve") {
        qlr::prepare_serve_process();
        qlr::CommandHandler handler;
        auto open = [](const std::string& interface_name) {
            qlr::RaisedRawCapability raised;
            return duduvavi::Dcphandler::open(interface_name);
        };
        qlr::serve(handler, std::cin, std::cout, std::cerr,
                   [&open](const qlr::Json& arguments, const std::atomic<bool>& stop,
                           const std::function<void(qlr::Json)>& event) {
                       return qlr::serve_watch(arguments, open, stop, event);
                   });
        std::_Exit(0);  // calls still running are of no use to anyone now
    }
    if (!words.empty() && words[0] == "watch") {
        return qlr::watch_until_signalled(std::span(words).subspan(1));
    }
    qlr::CommandHandler handler;
    return qlr::run_cli(words, handler, std::cout, std::cerr);
}
