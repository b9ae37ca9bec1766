// quillora-dcp <command> ['<json arguments>']: see cli.h and the README.

#include <iostream>
#include <string_view>
#include <vector>

#include "cli.h"
#include "command_handler.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    qlr::CommandHandler handler;
    return qlr::run_cli(words, handler, std::cout, std::cerr);
}
