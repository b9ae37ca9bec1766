// A stand-in for quillora-dcp serve in the tests of the window's helper client. It reads
// request lines from standard input and behaves as its first argument says:
//   echo            answers each request with {"command":..,"arguments":..}
//   lines <line>... writes the given lines for each request, "{id}" replaced by the request's id
//   delay <ms>      waits, then answers as echo
//   exit <status>   ends with that status at the first request, answering nothing
//   signal <n>      kills itself with that signal at the first request
//   linger          answers nothing and stays after its standard input has ended
//   stream          answers each request with two events, {"n":1} and {"n":2}, and its stop line
//                   with the answer null

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "helper_protocol.h"

namespace {

std::string with_id(std::string line, std::uint64_t id) {
    for (auto at = line.find("{id}"); at != std::string::npos; at = line.find("{id}")) {
        line.replace(at, 4, std::to_string(id));
    }
    return line + '\n';
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    const std::string mode = words.empty() ? "echo" : words[0];
    std::string text;
    while (std::getline(std::cin, text)) {
        auto request = qlr::parse_request_line(text);
        if (auto stopped = qlr::parse_stop_line(text); stopped && mode == "stream") {
            std::cout << qlr::answer_line(*stopped, true, nullptr) << std::flush;
            continue;
        }
        if (!request) {
            return 2;
        }
        if (mode == "stream") {
            std::cout << qlr::event_line(request->id, qlr::Json{{"n", 1}})
                      << qlr::event_line(request->id, qlr::Json{{"n", 2}}) << std::flush;
            continue;
        }
        if (mode == "exit") {
            return std::atoi(words.at(1).c_str());
        }
        if (mode == "signal") {
            kill(getpid(), std::atoi(words.at(1).c_str()));
        }
        if (mode == "delay") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(words.at(1).c_str())));
        }
        if (mode == "lines") {
            for (std::size_t i = 1; i < words.size(); ++i) {
                std::cout << with_id(words[i], request->id);
            }
        } else if (mode != "linger") {
            std::cout << qlr::answer_line(request->id, true,
                                          qlr::Json{{"command", request->command},
                                                    {"arguments", request->arguments}});
        }
        std::cout.flush();
    }
    while (mode == "linger") {
        pause();
    }
    return 0;
}
