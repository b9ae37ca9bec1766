// The window's command path without its window, for the link test and the benchmark of the
// raw-channel helper: the command handler with a helper client, as the window builds it, but
// with the helper's path given on the command line. Never installed.
//
// usage: window_path_driver <helper program> | --in-process
// Reads lines "<command> <json arguments>" and answers each, in turn, with one line
// {"resolved":bool,"value":...,"seconds":...}; the line "helper_pid" gives the running helper's
// process id. watch_devices and stop_watch go to the window's watch, whose messages to the page
// come as lines {"push":<message>} whenever they come.

#include <chrono>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include "command_handler.h"
#include "helper_client.h"
#include "page_watch.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: window_path_driver <helper program> | --in-process\n";
        return 2;
    }
    const std::string program = argv[1];
    std::shared_ptr<qlr::HelperClient> helper;
    if (program != "--in-process") {
        helper = std::make_shared<qlr::HelperClient>(
            std::vector<std::string>{program, "serve"},
            [](const std::string& text) { std::cerr << "window_path_driver: " << text << '\n'; });
    }
    qlr::CommandHandler handler(qlr::make_engine_operations(), qlr::engine_interface_lister(),
                                helper);
    std::mutex output;
    auto print = [&output](const qlr::Json& value) {
        std::lock_guard lock(output);
        std::cout << value.dump(-1, ' ', false, qlr::Json::error_handler_t::replace) << std::endl;
    };
    qlr::PageWatch watch(helper, [&print](qlr::Json message) { print({{"push", message}}); });
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "helper_pid") {
            print(helper ? helper->helper_pid() : 0);
            continue;
        }
        auto space = line.find(' ');
        auto arguments = qlr::Json::parse(
            space == std::string::npos ? std::string("{}") : line.substr(space + 1), nullptr, false);
        auto answer = std::make_shared<std::promise<qlr::Json>>();
        auto answered = answer->get_future();
        auto start = std::chrono::steady_clock::now();
        auto name = line.substr(0, space);
        qlr::Reply reply{
            [answer](qlr::Json value) { answer->set_value({{"resolved", true}, {"value", value}}); },
            [answer](qlr::Json value) { answer->set_value({{"resolved", false}, {"value", value}}); }};
        if (qlr::PageWatch::handles(name)) {
            watch.handle(name, arguments, reply);
        } else {
            handler.handle(name, arguments, reply);
        }
        auto result = answered.get();
        result["seconds"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        print(result);
    }
    return 0;
}
